"""Start-up of a real self-extractor under Wine: the -info switch, the
start-up checks that refuse a damaged or unfinished file with one message box
before any dialog exists, the start-up message, and the folder the program
works in.

Every case builds a small self-extractor with mksfx from the x86_64 stub,
damages a copy where the case says, runs it, reads the one box it shows,
answers it and checks the exit code (0 after -info or a plain Close, 1 after
a declined start-up message, 2 after a refusal)."""

import shutil

import sfxtest
import stub_facts

INFO_TEXT = "Some text"
HEADER_CORRUPT = "Ambrel Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
MSG_INCOMPLETE = "This is an incomplete self-extractor;\nplease re-create the file and try again."
MSG_DAMAGED = ("Zip file is damaged, truncated, or has been changed since it was created.   "
               "If you downloaded this file, try downloading again.")
EXIT_DECLINED = 1
EXIT_REFUSED = 2
START_MESSAGE = "Ready to install the sample files?"
FOLDER_FIELD, CLOSE = stub_facts.IDC_FOLDER, sfxtest.IDCANCEL

# The DOS stub's message lies in the executable headers, which the loader
# never runs: a safe byte to damage inside the self-checked region.
DOS_STUB_TEXT = b"This program cannot be run in DOS mode"


class StartupTest(sfxtest.SfxTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.make_folder("source", {"a.txt": "alpha\n", "sub/b.txt": "beta\n"})

    def build(self, name, *args):
        return self.build_sfx(name, folder=self.source, info=INFO_TEXT, args=args)

    def copy(self, exe, name):
        target = self.tmp / name
        shutil.copy(exe, target)
        return target

    def run_to_single_box(self, exe, *args):
        """Runs the program, reads the one box it shows (caption "Ambrel
        Self-Extractor", only OK), answers it; returns (text, icon, exit code)."""
        process = self.start_sfx(exe, *args)
        box = self.expect_box(process)
        text, icon = box.message, box.has_icon()
        self.assertEqual(box.buttons(), ["OK"], f"buttons of the box saying {text!r}")
        box.answer(sfxtest.IDOK)
        return text, icon, self.wait_exit(process)

    def test_info_switch_is_a_word_of_its_own(self):
        exe = self.build("info.exe")
        for args in (["-info"], ["-auto", "C:\\x", "-info"]):
            with self.subTest(args=args):
                text, icon, code = self.run_to_single_box(exe, *args)
                self.assertEqual((text, icon, code), (INFO_TEXT, False, 0))
        with self.subTest("inside a folder name it unzips"):
            out = self.tmp / "my-information"
            process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
            self.assertEqual(self.wait_exit(process), 0)
            self.assertEqual((out / "sub" / "b.txt").read_text(), "beta\n")

    def test_info_switch_is_case_sensitive(self):
        exe = self.build("upper.exe")
        process = self.start_sfx(exe, "-INFO")
        dialog = self.wait_window(title=f"{sfxtest.CAPTION} - upper.exe", process=process)
        dialog.press(2)  # Close
        self.assertEqual(self.wait_exit(process), 0)

    def test_self_check_covers_the_headers_code_and_text_block(self):
        exe = self.build("good.exe", "--crc-whole-file")
        data = exe.read_bytes()
        settings = sfxtest.read_settings(exe)
        self.assertNotEqual(settings["StubCrc"], 0, "mksfx writes a self-check CRC")
        code = next(s for s in sfxtest.pe_sections(data) if s.name == ".text")
        dos_byte = data.index(DOS_STUB_TEXT) + 5
        cases = [("a byte of the DOS stub", dos_byte),
                 ("a byte of the text block", data.index(INFO_TEXT.encode()) + 2)]
        if code.raw_size > code.virtual_size:
            cases.append(("a padding byte of the code section", code.raw_offset + code.raw_size - 1))
        for what, offset in cases:
            with self.subTest(damaged=what):
                self.assertLess(offset, settings["ArchiveStart"])
                bad = self.copy(exe, "bad.exe")
                sfxtest.flip_byte(bad, offset)
                # -info does not get past a damaged file.
                self.assertEqual(self.run_to_single_box(bad, "-info"), (HEADER_CORRUPT, True, EXIT_REFUSED))

        # Without a CRC, or with the headers left out of it (the default),
        # the same DOS stub byte goes unnoticed; the default still notices
        # a damaged text block.
        for option in ("--no-crc", "--crc-skip-headers", None):
            with self.subTest(built_with=option or "defaults"):
                lax = self.build(f"lax{option}.exe", *([option] if option else []))
                sfxtest.flip_byte(lax, dos_byte)
                self.assertEqual(self.run_to_single_box(lax, "-info"), (INFO_TEXT, False, 0))
                if option is None:
                    sfxtest.flip_byte(lax, data.index(INFO_TEXT.encode()) + 2)
                    self.assertEqual(self.run_to_single_box(lax, "-info"), (HEADER_CORRUPT, True, EXIT_REFUSED))

    def test_refuses_an_unfinished_or_changed_file(self):
        exe = self.build("plain.exe", "--no-crc")
        settings = sfxtest.read_settings(exe)
        cases = [
            ("CompleteMarker 0", {"CompleteMarker": 0}, MSG_INCOMPLETE),
            ("EndRecordOffset one byte early", {"EndRecordOffset": settings["EndRecordOffset"] - 1}, MSG_DAMAGED),
            ("EntryPointRva not the header's", {"EntryPointRva": settings["EntryPointRva"] + 1}, MSG_DAMAGED),
        ]
        for what, patch, expected in cases:
            with self.subTest(case=what):
                bad = self.copy(exe, "bad.exe")
                sfxtest.patch_settings(bad, **patch)
                self.assertEqual(self.run_to_single_box(bad), (expected, True, EXIT_REFUSED))

    def test_startup_message_buttons_caption_and_answers(self):
        # Name, mksfx options, caption, buttons, answer, and the exit code
        # (None: the answer lets the main dialog open).
        cases = [
            ("OK only", [], sfxtest.CAPTION, ["OK"], sfxtest.IDOK, None),
            ("yes-no with a caption, No", ["--startup-ask", "yes-no", "--caption", "Sample Setup"],
             "Sample Setup", ["Yes", "No"], sfxtest.IDNO, EXIT_DECLINED),
            ("yes-no, Yes", ["--startup-ask", "yes-no"], sfxtest.CAPTION, ["Yes", "No"], sfxtest.IDYES, None),
            ("ok-cancel, Cancel", ["--startup-ask", "ok-cancel"], sfxtest.CAPTION, ["OK", "Cancel"],
             sfxtest.IDCANCEL, EXIT_DECLINED),
            ("SFXF_STARTMSG_OKCANCEL alone", ["--flags-raw", "100000"], sfxtest.CAPTION, ["OK"], sfxtest.IDOK, None),
            ("empty caption", ["--caption", ""], sfxtest.CAPTION, ["OK"], sfxtest.IDOK, None),
        ]
        for number, (what, options, caption, buttons, answer, code) in enumerate(cases):
            with self.subTest(case=what):
                exe = self.build(f"message{number}.exe", "--startup-message", START_MESSAGE, *options)
                process = self.start_sfx(exe)
                # Windows are found by their titles: a box that a failed case
                # leaves open must not be taken for the next case's.
                try:
                    box = self.expect_box(process, caption=caption)
                    self.assertEqual((box.message, box.buttons(), box.has_icon()), (START_MESSAGE, buttons, False))
                    box.answer(answer)
                    if code is None:
                        dialog = self.wait_window(title=f"{sfxtest.CAPTION} - {exe.name}", process=process)
                        dialog.press(CLOSE)
                        code = 0
                    self.assertEqual(self.wait_exit(process), code)
                finally:
                    process.kill()

    def test_works_in_the_program_folder_whatever_the_current_one(self):
        (self.tmp / "program").mkdir()
        exe = self.build_sfx(self.tmp / "program" / "here.exe", folder=self.source, args=["--default-folder", "."])
        elsewhere = self.make_folder("elsewhere", {})
        process = self.start_sfx(exe, cwd=elsewhere)
        dialog = self.wait_window(title=f"{sfxtest.CAPTION} - here.exe", process=process)
        # "." is shown as the current folder, which start-up made the program's.
        self.assertEqual(dialog.text(FOLDER_FIELD).lower(), self.wine.wine_path(exe.parent).lower())
        dialog.press(CLOSE)
        self.assertEqual(self.wait_exit(process), 0)
