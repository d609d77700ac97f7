"""Installer-grade runs under Wine: scripts that redirect the output of an
unattended run, words for the program after "--", a program that hands over
to a second stage, console programs and the caller's console, -list, -test
and -extract, and the hidden archiver button.

The program started after unzipping is stagetool.exe (a console program,
tests/e2e/stagetool) or cmdrecorder.exe, packed into the archive."""

import shutil
import struct

import sfxtest
from sfxtest import CAPTION

RUN_ARCHIVER = 113
FILES = {"a.txt": "alpha", "sub/b.txt": "b" * 3000}


class InstallerTestCase(sfxtest.SfxTestCase):
    def build(self, name, *args, files=FILES, tool=None):
        """A self-extractor of files; tool names stagetool's place inside."""
        folder = self.make_folder(name + ".src", files)
        if tool:
            shutil.copy(sfxtest.build_dir() / "stagetool.exe", folder / tool)
        return self.build_sfx(self.tmp / name, folder=folder, args=args)

    def run_batch(self, name, lines):
        """Runs a batch file under cmd; its standard output as text."""
        batch = self.tmp / name
        batch.write_text("@echo off\r\n" + "\r\n".join(lines) + "\r\n")
        return self.wine.run_wine("cmd", "/c", self.wine.wine_path(batch), timeout=180).stdout

    def temp_folder(self):
        return self.wine.host_path(self.wine.run_wine("cmd", "/c", "echo %TEMP%").stdout.strip())


class ScriptTest(InstallerTestCase):
    def test_unquoted_folder_before_a_redirection(self):
        exe = self.wine.wine_path(self.build("script.exe"))
        log = self.tmp / "log.txt"
        out = [self.tmp / f"out{i}" for i in range(2)]
        stdout = self.run_batch("script.bat", [
            f'"{exe}" -silent {self.wine.wine_path(out[0])} 2> {self.wine.wine_path(log)}',
            "echo code0 %errorlevel%",
            f'"{exe}" -silent {self.wine.wine_path(out[1])} >NUL 2>&1',
            "echo code1 %errorlevel%",
        ])
        self.assertIn("code0 0", stdout)
        self.assertIn("code1 0", stdout)
        for folder in out:
            self.assertEqual((folder / "a.txt").read_text(), "alpha")
        self.assertEqual(log.read_text(), "")

    def test_words_after_double_hyphen_go_to_the_program(self):
        exe = self.build("args.exe", "--run", "stagetool.exe args first", tool="stagetool.exe")
        record = self.tmp / "args.txt"
        out = self.tmp / "out"
        process = self.start_raw(f'"{self.wine.wine_path(exe)}" -silent {self.wine.wine_path(out)} -- extra '
                                 f'"two words"', image=exe.name,
                                 env={"AMBREL_STAGE_ARGS": self.wine.wine_path(record)})
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual(record.read_text().splitlines(), ["first", "extra", "two words"])
        self.assertEqual((out / "a.txt").read_text(), "alpha")

        with self.subTest("a file that starts no program"):
            plain = self.build("plain.exe")
            process = self.start_raw(f'"{self.wine.wine_path(plain)}" -silent {self.wine.wine_path(out)} -- x',
                                     image=plain.name)
            self.assertEqual(self.wait_exit(process), 2)
            self.assertIn(f'{CAPTION}: No program takes the words after "--": x', "".join(process.output()))


class ProgramTest(InstallerTestCase):
    def test_temp_waits_for_a_second_stage(self):
        exe = self.build("stage.exe", "--run", "stagetool.exe", "--temp", tool="stagetool.exe")
        marker = self.tmp / "marker.txt"
        process = self.start_raw(f'"{self.wine.wine_path(exe)}" -silent -- stage {self.wine.wine_path(marker)}',
                                 image=exe.name)
        self.assertEqual(self.wait_exit(process), 0, "".join(process.output()))
        self.assertTrue(marker.exists(), "the stub returned before the second stage ended")
        folder = self.wine.host_path(marker.read_text())
        self.assertRegex(folder.name, r"^ambrel-[0-9a-f]{8}$")
        self.assertFalse(folder.exists(), f"{folder} is removed")

    def test_console_program_writes_to_the_callers_redirection(self):
        exe = self.build("console.exe", "--run", "stagetool.exe print hello", "--temp", tool="stagetool.exe")
        out, err = self.tmp / "out.txt", self.tmp / "err.txt"
        stdout = self.run_batch("console.bat", [
            f'"{self.wine.wine_path(exe)}" -silent > {self.wine.wine_path(out)} 2> {self.wine.wine_path(err)}',
            "echo code %errorlevel%",
        ])
        self.assertIn("code 0", stdout)
        self.assertIn("out:hello", out.read_text())
        self.assertIn("err:hello", err.read_text())
        folder = next(line[4:] for line in out.read_text().splitlines() if line.startswith("cwd:"))
        self.assertFalse(self.wine.host_path(folder.strip()).exists(), "nothing is left behind")
        self.assertEqual([w.title for w in self.wine.windows() if w.visible], [], "no console window")

        with self.subTest("started with pipes"):
            process = self.start_sfx(exe, "-silent", capture=True)
            self.assertEqual(self.wait_exit(process), 0)
            printed, errors = process.output()
            self.assertIn("out:hello", printed)
            self.assertIn("err:hello", errors)
            folder = next(line[4:] for line in printed.splitlines() if line.startswith("cwd:"))
            self.assertFalse(self.wine.host_path(folder.strip()).exists(), "nothing is left behind")


class ListTestExtractTest(InstallerTestCase):
    def test_list_test_and_extract(self):
        folder = self.make_folder("lte.src", FILES)
        shutil.copy(sfxtest.build_dir() / "cmdrecorder.exe", folder / "rec.exe")
        exe = self.build_sfx(self.tmp / "lte.exe", folder=folder, args=("--run", "rec.exe", "--temp"))
        temp_before = set(self.temp_folder().iterdir())

        process = self.start_sfx(exe, "-list", capture=True)
        self.assertEqual(self.wait_exit(process), 0)
        listing = process.output()[0].splitlines()
        names = [line.split("  ")[-1] for line in listing]
        self.assertEqual(sorted(names), ["a.txt", "rec.exe", "sub/", "sub/b.txt"], listing)
        self.assertTrue(any(line.lstrip().startswith("3000 ") for line in listing), listing)

        process = self.start_sfx(exe, "-test", capture=True)
        self.assertEqual(self.wait_exit(process), 0)
        self.assertIn(f"{CAPTION}: 3 file(s) tested, no errors", "".join(process.output()))

        # A byte inside the data of sub/b.txt (its local header is the first
        # place the name appears in the archive).
        damaged = self.tmp / "damaged.exe"
        data = bytearray(exe.read_bytes())
        name = data.index(b"sub/b.txt", sfxtest.read_settings(exe)["ArchiveStart"])
        extra = struct.unpack_from("<H", data, name - 2)[0]
        data[name + len("sub/b.txt") + extra + 4] ^= 0xFF
        damaged.write_bytes(bytes(data))
        process = self.start_sfx(damaged, "/TEST", capture=True)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertIn("ZIP damaged: file sub/b.txt: Bad CRC", "".join(process.output()))
        self.assertEqual(set(self.temp_folder().iterdir()), temp_before, "-list and -test write nothing")

        out = self.tmp / "out"
        record = self.tmp / "record.txt"
        process = self.start_sfx(exe, "-extract", self.wine.wine_path(out),
                                 env={"AMBREL_CMDRECORD_FILE": self.wine.wine_path(record)})
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual((out / "sub" / "b.txt").read_text(), "b" * 3000)
        self.assertFalse(record.exists(), "-extract never starts the program")


class ArchiverButtonTest(InstallerTestCase):
    def test_the_archiver_button_can_be_hidden(self):
        for args, shown in (((), True), (("--no-archiver-button",), False)):
            with self.subTest(args=args):
                exe = self.build("button.exe", *args)
                process = self.start_sfx(exe)
                dialog = self.wait_window(title=f"{CAPTION} - button.exe", process=process)
                ids = [c.id for c in dialog.children()]
                self.assertEqual(RUN_ARCHIVER in ids, shown, ids)
                dialog.press(2)   # Close
                self.assertEqual(self.wait_exit(process), 0)
