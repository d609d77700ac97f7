"""A run lands whole or not at all, under Wine: a damaged last entry, a
rename that fails in the pass, a volume too small, and a stored entry whose
sizes are only in its descriptor all leave the target folder byte for byte
as it was; the overwrite question's "to all" answers.

The folder holds older versions of some of the archive's files and a file
of the user's own; "as it was" compares every file's bytes and every
folder."""

import os
import random
import subprocess
import zipfile

import sfxtest
import stub_facts
from sfxtest import CAPTION, IDCANCEL, IDNO, IDOK, IDYES
from test_unattended import UnattendedTestCase

FOLDER, UNZIP = stub_facts.IDC_FOLDER, IDOK
# The last file is random, so it is stored and its bytes can be found in the
# self-extractor.
LAST = random.Random(29).randbytes(20000)
NEW = {"a.txt": "new a", "sub/b.txt": "new b", "new/deeper/c.txt": "new c", "z.bin": LAST}
OLD = {"a.txt": "old a", "sub/b.txt": "old b", "mine.txt": "the user's own"}


def snapshot(folder):
    """Every file with its bytes and every folder below folder."""
    return {str(p.relative_to(folder)): p.read_bytes() if p.is_file() else "<folder>" for p in folder.rglob("*")}


class WholeRunTest(UnattendedTestCase):
    def run_silent(self, exe, out):
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        return self.wait_exit(process), "".join(process.output())

    def test_failures_leave_the_folder_as_it_was(self):
        exe = self.build("whole.exe", files=NEW)
        data = exe.read_bytes()
        damaged = self.tmp / "damaged.exe"
        at = data.index(LAST) + len(LAST) // 2
        damaged.write_bytes(data[:at] + bytes([data[at] ^ 0xFF]) + data[at + 1:])

        def read_only_last(out):
            (out / "z.bin").write_bytes(b"old z")
            os.chmod(out / "z.bin", 0o444)

        cases = [
            ("a damaged last entry", damaged, lambda out: None,
             lambda out: f"ZIP damaged: file {self.wine.wine_path(out / 'z.bin')}: Bad CRC"),
            ("a read-only file under the last name: the pass fails at its last rename", exe, read_only_last,
             lambda out: f"Can't create output file: {self.wine.wine_path(out / 'z.bin')}"),
        ]
        for what, program, arrange, said in cases:
            with self.subTest(what):
                out = self.make_folder("out-" + what.split()[1], OLD)
                arrange(out)
                before = snapshot(out)
                code, output = self.run_silent(program, out)
                self.assertEqual(code, 2)
                self.assertIn(said(out), output)
                self.assertEqual(snapshot(out), before)
        with self.subTest("the same file lands whole"):
            out = self.make_folder("out-good", OLD)
            self.assertEqual(self.run_silent(exe, out)[0], 0)
            expected = {name: text if isinstance(text, bytes) else text.encode() for name, text in NEW.items()}
            expected["mine.txt"] = OLD["mine.txt"].encode()
            self.assertEqual({k: v for k, v in snapshot(out).items() if v != "<folder>"}, expected)

    def test_a_volume_too_small_is_refused_before_anything_is_written(self):
        mount = self.tmp / "small"
        mount.mkdir()
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", str(mount)]).returncode != 0:
            self.skipTest("no tmpfs can be mounted here (the native test FreeSpaceIsCheckedFirst covers it)")
        try:
            big = {f"f{i}.bin": random.Random(i).randbytes(1000000) for i in range(3)}
            exe = self.build("big.exe", files=big)
            out = mount / "out"
            code, output = self.run_silent(exe, out)
            self.assertEqual(code, 2)
            self.assertIn(f"There is not enough free disk space to unzip to {self.wine.wine_path(out)}: "
                          "the files need 2930 KB, the disk has 1024 KB free.", output)
            self.assertEqual(list(mount.iterdir()), [])
        finally:
            subprocess.run(["umount", str(mount)])

    def test_a_stored_entry_with_sizes_only_in_its_descriptor_is_refused(self):
        # A zip whose second entry says its sizes come in a descriptor, in a
        # self-extractor whose archive was not rewritten: the local header
        # is changed in place behind mksfx (bit 3 set, sizes and CRC 0).
        source = self.tmp / "in.zip"
        with zipfile.ZipFile(source, "w") as z:   # stored
            z.writestr("a.txt", "new a")
            z.writestr("b.txt", "the replacement")
        exe = self.build_sfx(self.tmp / "descriptor.exe", zip=source)
        data = bytearray(exe.read_bytes())
        start = sfxtest.read_settings(exe)["ArchiveStart"]
        local = data.index(b"PK\x03\x04", data.index(b"PK\x03\x04", start) + 4)
        assert data[local + 30:local + 35] == b"b.txt"
        data[local + 6] |= 8
        data[local + 14:local + 26] = bytes(12)
        exe.write_bytes(bytes(data))
        out = self.make_folder("out", {"a.txt": "old a", "b.txt": "good"})
        before = snapshot(out)
        code, output = self.run_silent(exe, out)
        self.assertEqual(code, 2)
        self.assertIn("Unsupported compression method", output)
        self.assertEqual(snapshot(out), before)

    def test_the_overwrite_question_answers_for_every_later_file(self):
        files = {"a.txt": "new a", "b.txt": "new b", "c.txt": "new c"}
        exe = self.build("all.exe", files=files)
        for answers, landed in (([IDC_YES_TO_ALL], "nnn"), ([IDNO, stub_facts.IDC_NO_TO_ALL], "ooo")):
            with self.subTest(landed=landed):
                out = self.make_folder("out-" + landed, {name: "old" for name in files})
                process = self.start_sfx(exe)
                dialog = self.wait_window(title=f"{CAPTION} - all.exe", process=process)
                dialog.set_text(FOLDER, self.wine.wine_path(out))
                dialog.press(UNZIP)
                for answer in answers:
                    box = self.expect_box(process)
                    self.assertIn("already exists.  Overwrite file?", box.message)
                    self.assertEqual(box.buttons(), ["Yes", "Yes to All", "No", "No to All", "Cancel"])
                    box.answer(answer)
                done = self.expect_box(process)
                self.assertEqual(done.message, "3 file(s) unzipped successfully" if landed == "nnn" else
                                 f"No file was unzipped: no file in {self.wine.wine_path(out)} was changed.")
                done.answer(IDOK)
                dialog.press(IDCANCEL)
                self.assertEqual(self.wait_exit(process), 0)
                got = "".join("n" if (out / name).read_text() == files[name] else "o" for name in files)
                self.assertEqual(got, landed)


IDC_YES_TO_ALL = stub_facts.IDC_YES_TO_ALL
