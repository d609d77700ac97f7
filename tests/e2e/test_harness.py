"""The harness itself: the driver finds, reads and answers a real message box,
the command recorder with the driver's exact-command-line start gives back
the command line byte for byte, and a program's output is kept however Wine
holds its standard handles.  These need neither mksfx nor a working
archive, so a broken harness shows up as such and not as a stub failure."""

import shutil

import sfxtest


class HarnessTest(sfxtest.SfxTestCase):
    def test_driver_reads_and_answers_the_box_of_an_uncompleted_stub(self):
        # The bare stub has never been completed by the builder, so it refuses
        # to run with message 0.
        stub = self.tmp / "bare.exe"
        shutil.copy(sfxtest.stub_path(), stub)
        process = self.start_sfx(stub)
        box = self.expect_box(process)
        self.assertTrue(box.has_icon(), "start-up errors carry the error icon")
        self.assertEqual(box.buttons(), ["OK"])
        self.assertEqual(
            box.message,
            "This is an incomplete self-extractor;\nplease re-create the file and try again.")
        listed = [w for w in self.wine.windows() if w.hwnd == box.hwnd]
        self.assertEqual([(w.cls, w.title) for w in listed], [("#32770", sfxtest.CAPTION)])
        box.answer(sfxtest.IDOK)
        self.assertEqual(self.wait_exit(process), 2)

    def test_recorder_gets_the_exact_command_line(self):
        # Wine quotes an unquoted program path that holds a blank by itself,
        # so the unquoted case uses a path without one.
        for folder, quoted in (("sub dir", True), ("plain", False)):
            with self.subTest(folder=folder):
                recorder = self.tmp / folder / "rec.exe"
                recorder.parent.mkdir()
                shutil.copy(sfxtest.build_dir() / "cmdrecorder.exe", recorder)
                program = self.wine.wine_path(recorder)
                line = (f'"{program}"' if quoted else program) + '  -a "b c" d\\"e'
                process = self.start_raw(line, cwd=self.tmp, image="rec.exe")
                self.assertEqual(self.wait_exit(process), 0, process.output())
                self.assertEqual((recorder.parent / "cmdrecorder.txt").read_bytes().decode(), line)

    def test_output_is_kept_when_the_program_starts_the_wineserver(self):
        # A program that finds no wineserver for its prefix starts one, and
        # with it Wine's background services (services.exe, explorer.exe and
        # others).  They all inherit its standard handles and hold them as
        # long as the server runs, that is while any program of the prefix
        # does.  A runner that reads a pipe to its end then waits long after
        # the program ended and, timed out, is left with an exit code and no
        # text: a failing silent run under load once looked exactly so (exit
        # 2 and no message).  The harness collects output in files instead,
        # read once the program has ended.
        exe = self.build_sfx(self.tmp / "whole.exe", folder=self.make_folder("src", {"a.txt": "a"}))
        truncated = self.tmp / "truncated.exe"
        truncated.write_bytes(exe.read_bytes()[:-30])
        self.wine.end_server()
        keeper = None
        try:
            process = self.start_sfx(truncated, "-silent", self.wine.wine_path(self.tmp / "out"), capture=True)
            # Another program keeps the server, and with it the handles, alive.
            keeper = self.wine.start([self.wine.driver_exe, "wait", "title=no such window", "120000"],
                                     name="keeper")
            self.assertEqual(self.wait_exit(process), 2)
            self.assertIn(f"{sfxtest.CAPTION}: Zip file is damaged", "".join(process.output()))
        finally:
            if keeper:
                keeper.kill()
            self.wine.end_server()
            self.wine.start_server()
