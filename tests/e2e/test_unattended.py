"""Unattended and installer-style runs under Wine: -silent (no window, no
box, messages to the caller's console, exit codes), the program started
after unzipping (--run), the temporary unzip folder (--temp), folder
variables (--expand-folder) and a close request during a run.

The program started after unzipping is cmdrecorder.exe packed into the
archive: it records its command line and current folder into files named by
AMBREL_CMDRECORD_FILE and exits with AMBREL_CMDRECORD_EXIT."""

import shutil
import time

import sfxtest
import stub_facts
from sfxtest import CAPTION, IDNO, IDOK, IDYES

FOLDER, UNZIP, FOLDER_LABEL, BROWSE = stub_facts.IDC_FOLDER, IDOK, stub_facts.IDC_FOLDER_LABEL, stub_facts.IDC_BROWSE
WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN = 0x104, 0x73, 1 << 29
DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
           "If you downloaded this file, try downloading again.")
FILES = {"a.txt": "new a", "sub/b.txt": "new b"}


class UnattendedTestCase(sfxtest.SfxTestCase):
    def build(self, name, *args, files=FILES, recorder=None):
        """A self-extractor of files; recorder names the place of the
        command recorder inside the archive."""
        folder = self.make_folder(name + ".src", files)
        if recorder:
            target = folder / recorder
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(sfxtest.build_dir() / "cmdrecorder.exe", target)
        return self.build_sfx(self.tmp / name, folder=folder, args=args)

    def recorder_env(self, exit_code):
        record = self.tmp / "record.txt"
        for old in (record, record.with_name("record.txt.cwd")):
            old.unlink(missing_ok=True)
        env = {"AMBREL_CMDRECORD_FILE": self.wine.wine_path(record), "AMBREL_CMDRECORD_EXIT": str(exit_code)}
        return record, env

    def assertFiles(self, folder, files):
        for rel, text in files.items():
            self.assertEqual((folder / rel).read_text(), text, rel)

    def assertNoWindows(self):
        titles = [w.title for w in self.wine.windows() if w.visible and w.title.startswith(CAPTION)]
        self.assertEqual(titles, [], "no window of the self-extractor")


class SilentTest(UnattendedTestCase):
    def test_silent_overwrites_without_a_window(self):
        # A start-up question would block any run that showed it.
        exe = self.build("silent.exe", "--startup-message", "Install?", "--startup-ask", "yes-no")
        for switch in ("-silent", "/SILENT"):
            with self.subTest(switch=switch):
                out = self.make_folder("out" + switch[0], {"a.txt": "old", "sub/b.txt": "old"})
                process = self.start_sfx(exe, switch, self.wine.wine_path(out), capture=True)
                self.assertEqual(self.wait_exit(process), 0)
                self.assertFiles(out, FILES)
                self.assertNoWindows()
        with self.subTest("-auto keeps its overwrite prompt"):
            out = self.make_folder("out-auto", {"a.txt": "old"})
            process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
            self.expect_box(process).answer(IDYES)   # the start-up question
            box = self.expect_box(process)
            self.assertIn("already exists", box.message)
            box.answer(IDNO)
            self.assertEqual(self.wait_exit(process), 0)
            self.assertEqual((out / "a.txt").read_text(), "old")

    def test_silent_failures_show_nothing_and_reach_the_console(self):
        exe = self.build("bad.exe")
        truncated = self.tmp / "truncated.exe"
        truncated.write_bytes(exe.read_bytes()[:-30])
        locked = self.build("locked.exe", "--password", "pw", "--ask-password")
        cases = (
            (truncated, DAMAGED),
            (locked, "This self-extractor needs a password, which a silent run cannot ask for."),
        )
        for program, said in cases:
            with self.subTest(program=program.name):
                out = self.tmp / ("out-" + program.stem)
                process = self.start_sfx(program, "-silent", self.wine.wine_path(out), capture=True)
                self.assertEqual(self.wait_exit(process), 2)
                self.assertNoWindows()
                self.assertIn(f"{CAPTION}: {said}", "".join(process.output()))
                self.assertFalse((out / "a.txt").exists())
        with self.subTest("started from a console"):
            process = self.start_raw(f'cmd /c "{self.wine.wine_path(truncated)}" -silent & echo code %errorlevel%',
                                     image=truncated.name)
            self.wait_exit(process)
            out, err = process.output()
            self.assertIn(f"{CAPTION}: {DAMAGED}", out + err)


    def test_only_a_run_that_shows_a_window_loads_user32_and_gdi32(self):
        exe = self.build("dlls.exe", "--startup-message", "Install?", "--startup-ask", "yes-no")
        truncated = self.tmp / "truncated.exe"
        truncated.write_bytes(exe.read_bytes()[:-30])
        trace = {"WINEDEBUG": "+loaddll"}

        def loaded(process):
            said = "".join(process.output()).lower()
            return {dll for dll in ("user32.dll", "gdi32.dll") if "\\" + dll in said}

        for program, code in ((exe, 0), (truncated, 2)):   # a silent failure still reaches the console
            with self.subTest(program=program.name):
                out = self.tmp / ("out-" + program.stem)
                process = self.start_sfx(program, "-silent", self.wine.wine_path(out), capture=True, env=trace)
                self.assertEqual(self.wait_exit(process), code)
                self.assertEqual(loaded(process), set())
        with self.subTest("a box loads them"):
            process = self.start_sfx(exe, "-auto", self.wine.wine_path(self.tmp / "out-auto"), capture=True, env=trace)
            self.expect_box(process).answer(IDNO)   # the start-up question
            self.wait_exit(process)
            self.assertEqual(loaded(process), {"user32.dll", "gdi32.dll"})


class WholeEntriesTest(UnattendedTestCase):
    def files_in(self, folder):
        return {str(p.relative_to(folder)): p.read_bytes() for p in folder.rglob("*") if p.is_file()}

    def test_a_damaged_entry_leaves_nothing_and_keeps_the_old_file(self):
        big = bytes(range(256)) * 2000
        exe = self.build("good.exe", files={"big.bin": big, "z.txt": "after"})
        damaged = self.tmp / "damaged.exe"
        data = bytearray(exe.read_bytes())
        data[sfxtest.read_settings(exe)["ArchiveStart"] + 200] ^= 0xFF   # inside big.bin's data
        damaged.write_bytes(bytes(data))
        for old in (None, b"the good old file"):
            with self.subTest(existing=old is not None):
                out = self.make_folder(f"out-{old is not None}", {"big.bin": old} if old else {})
                process = self.start_sfx(damaged, "-silent", self.wine.wine_path(out), capture=True)
                self.assertEqual(self.wait_exit(process), 2)
                said = "".join(process.output())
                self.assertIn("ZIP damaged: file " + self.wine.wine_path(out / "big.bin") + ": Bad CRC", said)
                self.assertEqual(self.files_in(out), {"big.bin": old} if old else {})


    def test_a_folder_that_has_the_entry_name_stays(self):
        # No rename replaces a folder: the file is then given its name in
        # steps (what has the name set aside, the file moved in, the old one
        # deleted last), and a folder, which is not deleted, is put back.
        exe = self.build("folder.exe")
        out = self.make_folder("out", {"a.txt/inside.txt": "mine"})
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertIn(f"{CAPTION}: Can't create output file: {self.wine.wine_path(out / 'a.txt')}",
                      "".join(process.output()))
        self.assertEqual(self.files_in(out), {"a.txt/inside.txt": b"mine"})

    def test_an_abort_in_the_middle_of_a_large_entry_leaves_the_folder_as_it_was(self):
        # a.txt is written and checked before the abort, but lands only with
        # the whole run.
        exe = self.build("large.exe", files={"a.txt": "new", "big.bin": bytes(600 * 1024 * 1024), "z.txt": "after"})
        out = self.make_folder("out", {"a.txt": "old", "big.bin": "old"})
        process = self.start_sfx(exe)
        dialog = self.wait_window(title=f"{CAPTION} - large.exe", process=process)
        dialog.set_text(FOLDER, self.wine.wine_path(out))
        dialog.click(stub_facts.IDC_OVERWRITE)
        dialog.press(UNZIP)
        deadline = time.monotonic() + 30
        while not list(out.glob("~sfx*")) and time.monotonic() < deadline:
            time.sleep(0.02)
        dialog.mouse(0)
        box = self.expect_box(process)
        self.assertBoxText(box, "Abort unzip operation?")
        self.assertLess(next(out.glob("~sfx*")).stat().st_size, 600 * 1024 * 1024, "the entry is unfinished")
        box.answer(IDYES)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertEqual(self.files_in(out), {"a.txt": b"old", "big.bin": b"old"})


class RunAfterUnzipTest(UnattendedTestCase):
    def test_run_starts_the_unpacked_program_with_its_arguments(self):
        exe = self.build("run.exe", "--run", '"My Bin\\rec.exe" -a "b c" d', recorder="My Bin/rec.exe")
        for mode in ("-auto", "-silent"):
            with self.subTest(mode=mode):
                out = self.tmp / ("out" + mode)
                record, env = self.recorder_env(7)
                process = self.start_sfx(exe, mode, self.wine.wine_path(out), env=env)
                self.assertEqual(self.wait_exit(process), 7, "the program's exit code is passed on")
                program = self.wine.wine_path(out / "My Bin" / "rec.exe")
                self.assertEqual(record.read_text(), f'"{program}" -a "b c" d')
                self.assertEqual(record.with_name("record.txt.cwd").read_text(), self.wine.wine_path(out))
                self.assertFiles(out, FILES)
        with self.subTest("interactive: the dialog closes and the program starts"):
            out = self.tmp / "out-dialog"
            record, env = self.recorder_env(9)
            process = self.start_sfx(exe, env=env)
            dialog = self.wait_window(title=f"{CAPTION} - run.exe", process=process)
            dialog.set_text(FOLDER, self.wine.wine_path(out))
            dialog.press(UNZIP)
            self.assertEqual(self.wait_exit(process), 0)
            deadline = time.monotonic() + sfxtest.EXIT_TIMEOUT
            while not record.exists() and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertTrue(record.exists(), "the program was started")

    def test_a_program_that_cannot_start_says_so(self):
        exe = self.build("missing.exe", "--run", "nothere.exe")
        out = self.tmp / "out"
        process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
        box = self.expect_box(process)
        program = self.wine.wine_path(out / "nothere.exe")
        self.assertBoxText(box, f"Cannot start {program} after unzipping.")
        box.answer(IDOK)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertFiles(out, FILES)

    def test_temp_runs_from_a_folder_that_is_gone_afterwards(self):
        # A name outside the ANSI code page is written with wide-character
        # calls; the clean-up must find and remove it too.
        exe = self.build("temp.exe", "--run", "rec.exe x", "--temp", files={**FILES, "日本/語.txt": "x"},
                         recorder="rec.exe")
        record, env = self.recorder_env(5)
        process = self.start_sfx(exe, "-silent", env=env)
        self.assertEqual(self.wait_exit(process), 5)
        folder = record.with_name("record.txt.cwd").read_text()
        self.assertRegex(folder, r"\\ambrel-[0-9a-f]{8}$")
        self.assertTrue(record.read_text().endswith('rec.exe" x'))
        self.assertFalse(self.wine.host_path(folder).exists(), f"{folder} is removed")

        with self.subTest("after a failure"):
            temp = self.wine.host_path(folder).parent
            before = set(temp.iterdir())
            damaged = self.tmp / "damaged.exe"
            data = bytearray(exe.read_bytes())
            settings = sfxtest.read_settings(exe)
            data[settings["ArchiveStart"] + 40] ^= 0xFF   # inside the first entry's data
            damaged.write_bytes(bytes(data))
            process = self.start_sfx(damaged, "-silent", env=env, capture=True)
            self.assertEqual(self.wait_exit(process), 2)
            self.assertEqual(set(temp.iterdir()), before, "nothing is left in the temporary folder")

        with self.subTest("with the dialog: no folder choice"):
            # Enough files that the dialog stays up long enough to be seen.
            many = {f"many/{i:04d}.txt": "x" for i in range(1500)}
            slow = self.build("slow.exe", "--run", "rec.exe x", "--temp", files={**FILES, **many},
                              recorder="rec.exe")
            process = self.start_sfx(slow, env=env)
            dialog = self.wait_window(title=f"{CAPTION} - slow.exe", process=process)
            shown = [dialog.state(i)["visible"] for i in (FOLDER, FOLDER_LABEL)]
            self.assertEqual(self.wait_exit(process), 5)
            self.assertEqual(shown, [False, False])


class FolderAndCloseTest(UnattendedTestCase):
    def test_expand_folder_shows_the_expanded_folder(self):
        env = {"AMBREL_E2E_ROOT": "C:\\Ambrel Test"}
        for args, shown in ((["--expand-folder"], "C:\\Ambrel Test\\App"), ([], "%AMBREL_E2E_ROOT%\\App")):
            with self.subTest(args=args):
                exe = self.build("expand.exe", "--default-folder", "%AMBREL_E2E_ROOT%\\App", *args)
                process = self.start_sfx(exe, env=env)
                dialog = self.wait_window(title=f"{CAPTION} - expand.exe", process=process)
                self.assertEqual(dialog.text(FOLDER), shown)
                dialog.press(2)
                self.assertEqual(self.wait_exit(process), 0)

    def test_alt_f4_during_a_long_run_asks_whether_to_abort(self):
        # A big file first, then enough small ones that the run lasts well
        # past the first poll however fast the machine writes (each file
        # costs about a millisecond under Wine).
        many = {f"many/{i:04d}.txt": bytes(100) for i in range(1500)}
        exe = self.build("long.exe", files={"big.bin": bytes(40 * 1024 * 1024), **many, "z.txt": "last"})
        for answer, code in ((IDNO, 0), (IDYES, 2)):
            with self.subTest(answer=answer):
                out = self.tmp / f"out{answer}"
                process = self.start_sfx(exe)
                dialog = self.wait_window(title=f"{CAPTION} - long.exe", process=process)
                dialog.set_text(FOLDER, self.wine.wine_path(out))
                # Alt+F4 queued right behind the Unzip command waits for the
                # run's first poll.
                dialog.press(UNZIP)
                dialog.post(0, WM_SYSKEYDOWN, VK_F4, KF_ALTDOWN | 1)
                box = self.expect_box(process)
                self.assertBoxText(box, "Abort unzip operation?")
                self.assertTrue(any(w.hwnd == dialog.hwnd and w.visible for w in self.wine.windows()),
                                "the dialog stays visible while files are written")
                self.assertTrue(any(out.iterdir()), "the run had begun")
                box.answer(answer)
                if answer == IDNO:
                    done = self.expect_box(process, timeout=300)
                    self.assertBoxText(done, f"{len(many) + 2} file(s) unzipped successfully")
                    done.answer(IDOK)
                    self.assertEqual((out / "z.txt").read_text(), "last")
                    dialog.press(2)
                self.assertEqual(self.wait_exit(process), code)
                if answer == IDYES:
                    self.assertEqual(list(out.glob("**/~sfx*")), [], "nothing is left of the entry cut short")
