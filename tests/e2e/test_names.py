"""Entry names under Wine: names that Windows cannot hold as files (device
names, trailing dots and blanks, reserved characters) are refused as unsafe
before anything of their entry exists.

mksfx refuses such names itself, so the test builds a self-extractor with a
harmless placeholder name of the same length and then writes the hostile
name over it in the archive (the local header and the central record); the
self-check covers only the stub and the text block, so the file still
starts."""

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
                written = sorted(str(p.relative_to(out)) for p in out.rglob("*"))
                self.assertEqual(written, ["first.txt"])
