"""Entry names under Wine: UTF-8 names (general purpose bit 11) from mksfx,
7z and Python builds and from an unmarked DOS zip that mksfx recodes come
out with every character, through the wide-character calls; and names that
Windows cannot hold as files (device names, trailing dots and blanks,
reserved characters) are refused as unsafe before anything of their entry
exists.

mksfx refuses such names itself, so the test builds a self-extractor with a
harmless placeholder name of the same length and then writes the hostile
name over it in the archive (the local header and the central record); the
self-check covers only the stub and the text block, so the file still
starts."""

import subprocess
import zipfile

import sfxtest

UNSAFE = "Unsafe file name in Zip: {} - unzip operation cancelled."


def replace_in_archive(path, old, new):
    """Replaces both copies of an entry name (local header, central record)
    behind ArchiveStart."""
    assert len(old) == len(new)
    data = bytearray(path.read_bytes())
    start = sfxtest.read_settings(path)["ArchiveStart"]
    head, archive = data[:start], bytes(data[start:])
    assert archive.count(old) == 2, f"{old!r} occurs {archive.count(old)} times"
    path.write_bytes(bytes(head) + archive.replace(old, new))


class NameRulesTest(sfxtest.SfxTestCase):
    def test_names_windows_cannot_hold_are_refused_before_anything_is_created(self):
        cases = ["what?.txt", "CON", "sub/nul.txt", "trailing.", "pipe|d/x.txt", "Lpt1"]
        for number, name in enumerate(cases):
            with self.subTest(name=name):
                placeholder = "".join("z" if c != "/" else c for c in name)
                archive = self.tmp / f"names{number}.zip"
                with zipfile.ZipFile(archive, "w") as z:  # stored, and no folder entries
                    z.writestr("first.txt", "harmless\n")
                    z.writestr(placeholder, "payload\n")
                exe = self.build_sfx(f"names{number}.exe", zip=archive)
                replace_in_archive(exe, placeholder.encode(), name.encode())
                out = self.tmp / f"out{number}"
                process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
                box = self.expect_box(process)
                self.assertEqual(box.message, UNSAFE.format(name))
                box.answer(sfxtest.IDOK)
                self.assertEqual(self.wait_exit(process), 2)
                # The run lands whole or not at all: first.txt does not stay.
                written = sorted(str(p.relative_to(out)) for p in out.rglob("*"))
                self.assertEqual(written, [])


UNICODE_FILES = {"caf\u00e9.txt": "cafe\n", "\u65e5\u672c\u8a9e/\u30c7\u30fc\u30bf.txt": "data\n",
                 "plain.txt": "ascii\n"}


class Utf8NamesTest(sfxtest.SfxTestCase):
    def unzip(self, exe, name):
        out = self.tmp / name
        process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
        self.assertEqual(self.wait_exit(process), 0)
        return out

    def assertFiles(self, out, files):
        found = {str(p.relative_to(out)): p.read_text() for p in out.rglob("*") if p.is_file()}
        self.assertEqual(found, files)

    def test_utf8_names_from_mksfx_7z_and_python_keep_every_character(self):
        source = self.make_folder("source", UNICODE_FILES)
        archive7z = self.tmp / "seven.zip"
        subprocess.run(["7z", "a", "-tzip", "-bd", "-mcu=on", str(archive7z), "."], cwd=source, check=True,
                       capture_output=True)
        archivepy = self.tmp / "python.zip"
        with zipfile.ZipFile(archivepy, "w") as z:
            for rel, text in UNICODE_FILES.items():
                z.writestr(rel, text)
        builds = [("mksfx", {"folder": source}), ("7z", {"zip": archive7z}), ("python", {"zip": archivepy})]
        for name, source_args in builds:
            with self.subTest(built_by=name):
                exe = self.build_sfx(f"{name}.exe", **source_args)
                self.assertFiles(self.unzip(exe, f"out-{name}"), UNICODE_FILES)

    def test_unmarked_names_are_recoded_by_mksfx(self):
        # Zips without the UTF-8 mark, written with a placeholder name and
        # then patched: made on DOS (CP437), made on Unix with CP437 bytes
        # that are not UTF-8, and made on Japanese Windows (Shift-JIS, whose
        # 0x5C second byte in "\u8868" must not split the name) with
        # --name-codepage 932.
        cp437 = "\u00fc\u00e9\u00e2\u00e4\u00e0\u00e5\u00e7\u00ea\u00eb\u00e8\u00ef\u00ee\u00ec\u00c4\u00c5\u00c9"
        cases = (
            ("dos", 0, "caf\u00e9.txt", "cp437", [], "1 entry name without the UTF-8 mark read as CP437"),
            ("unix", 3, cp437 + ".txt", "cp437", [], "1 entry name without the UTF-8 mark read as CP437"),
            ("sjis", 0, "\u65e5\u672c/\u8868.txt", "cp932", ["--name-codepage", "932"],
             "1 entry name without the UTF-8 mark read as code page 932"),
        )
        for name, host, unicode_name, codec, args, said in cases:
            with self.subTest(made=name):
                raw = unicode_name.encode(codec)
                placeholder = bytes(b if b in b"/." else ord("Q") for b in raw)
                archive = self.tmp / f"{name}.zip"
                with zipfile.ZipFile(archive, "w") as z:
                    info = zipfile.ZipInfo(placeholder.decode())
                    info.create_system = host
                    z.writestr(info, name + "\n")
                data = archive.read_bytes()
                self.assertEqual(data.count(placeholder), 2)
                archive.write_bytes(data.replace(placeholder, raw))
                command = [str(sfxtest.mksfx_path()), "--stub", str(sfxtest.stub_path()), "-o",
                           str(self.tmp / f"{name}.exe"), "--zip", str(archive), *args]
                result = subprocess.run(command, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(said, result.stderr)
                self.assertFiles(self.unzip(self.tmp / f"{name}.exe", f"out-{name}"), {unicode_name: name + "\n"})

    def test_the_overwrite_question_shows_the_name(self):
        exe = self.build_sfx("ask.exe", folder=self.make_folder("source", UNICODE_FILES))
        out = self.make_folder("out", {"caf\u00e9.txt": "old\n"})
        process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
        box = self.expect_box(process)
        self.assertEqual(box.message,
                         f"File {self.wine.wine_path(out)}\\caf\u00e9.txt already exists.  Overwrite file?")
        box.answer(sfxtest.IDNO)
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual((out / "caf\u00e9.txt").read_text(), "old\n")
        self.assertEqual((out / "plain.txt").read_text(), "ascii\n")
