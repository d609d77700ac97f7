"""The harness itself: the driver finds, reads and answers a real message box,
and the command recorder with the driver's exact-command-line start gives back
the command line byte for byte.  These need neither mksfx nor a working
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
