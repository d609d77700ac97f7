"""Encrypted self-extractors under Wine: AES-256 (mksfx's default for a
password) and traditional ZIP encryption (--encryption zipcrypto).  The
right password gives the files byte for byte; a wrong one writes nothing; a
byte changed in an entry's data is caught by its authentication code and
nothing of that entry is left; 7-Zip reads mksfx's AES self-extractors, and
the stub reads 7-Zip's AES zips."""

import random
import subprocess
import zipfile

import sfxtest

PASSWORD = "open sesame"
CHUNK = 65536
FILES = {
    "small.txt": "the treasure",
    "empty.txt": "",
    "sub/random.bin": random.Random(20).randbytes(3 * CHUNK + 123),
    "sub/text.txt": "".join(f"line {i}\n" for i in range(20000)),
}


class EncryptionTest(sfxtest.SfxTestCase):
    def build(self, name, *args, files=FILES):
        return self.build_sfx(self.tmp / name, folder=self.make_folder(name + ".src", files), args=args)

    def unzip(self, exe, out, password):
        return self.unzip_with_password(exe, out, password)

    def assertFilesExact(self, out, files):
        for rel, content in files.items():
            data = content.encode() if isinstance(content, str) else content
            self.assertEqual((out / rel).read_bytes(), data, rel)

    def files_below(self, folder):
        return sorted(str(p.relative_to(folder)) for p in folder.rglob("*") if p.is_file()) if folder.exists() else []

    def test_aes_right_and_wrong_password(self):
        exe = self.build("aes.exe", "--password", PASSWORD)
        with zipfile.ZipFile(exe) as z:
            self.assertEqual({i.compress_type for i in z.infolist() if not i.is_dir()}, {99}, "AES entries")
        # 7-Zip tests and extracts what mksfx wrote.
        listing = subprocess.run(["7z", "t", "-p" + PASSWORD, str(exe)], capture_output=True, text=True)
        self.assertEqual(listing.returncode, 0, listing.stdout + listing.stderr)
        seven = self.tmp / "7z-out"
        subprocess.run(["7z", "x", "-bso0", "-p" + PASSWORD, "-o" + str(seven), str(exe)], check=True)
        self.assertFilesExact(seven, FILES)

        out = self.tmp / "wrong"
        self.assertEqual(self.unzip(exe, out, "open Sesame"), ("Incorrect password specified", 2))
        self.assertEqual(self.files_below(out), [], "a wrong password writes nothing")

        out = self.tmp / "right"
        self.assertEqual(self.unzip(exe, out, PASSWORD), ("4 file(s) unzipped successfully", 0))
        self.assertFilesExact(out, FILES)

    def test_changed_byte_is_caught(self):
        exe = self.build("changed.exe", "--password", PASSWORD, "--level", "0")
        with zipfile.ZipFile(exe) as z:
            info = z.getinfo("sub/random.bin")
        data = bytearray(exe.read_bytes())
        header = data[info.header_offset:info.header_offset + 30]
        assert header[:4] == b"PK\x03\x04", header
        data_start = info.header_offset + 30 + int.from_bytes(header[26:28], "little") + \
            int.from_bytes(header[28:30], "little")
        data[data_start + 18 + 2 * CHUNK + 7] ^= 0x01
        exe.write_bytes(bytes(data))
        out = self.tmp / "out"
        text, code = self.unzip(exe, out, PASSWORD)
        self.assertEqual(text, f"ZIP damaged: file {self.wine.wine_path(out)}\\sub\\random.bin: its authentication "
                               "code does not match.  The file has been changed or damaged, or the password is wrong.")
        self.assertEqual(code, 2)
        self.assertNotIn("sub/random.bin", self.files_below(out), "nothing of the changed entry is left")

    def test_zipcrypto_still_works(self):
        files = {"a.txt": "traditional", "b.bin": bytes(range(256)) * 300}
        folder = self.make_folder("zc.src", files)
        result = subprocess.run([str(sfxtest.mksfx_path()), "--stub", str(sfxtest.stub_path()), "-o",
                                 str(self.tmp / "zc.exe"), "--folder", str(folder), "--password", PASSWORD,
                                 "--encryption", "zipcrypto"], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("is weak", result.stderr)
        with zipfile.ZipFile(self.tmp / "zc.exe") as z:
            self.assertEqual({i.compress_type for i in z.infolist()} - {0, 8}, set(), "no AES entries")
        out = self.tmp / "out"
        self.assertEqual(self.unzip(self.tmp / "zc.exe", out, PASSWORD), ("2 file(s) unzipped successfully", 0))
        self.assertFilesExact(out, files)

    def test_7z_aes_zip_wrapped(self):
        src = self.make_folder("7z.src", FILES)
        made = self.tmp / "made.zip"
        subprocess.run(["7z", "a", "-tzip", "-bso0", "-mem=AES256", "-p" + PASSWORD, str(made), "."], cwd=src,
                       check=True)
        exe = self.build_sfx(self.tmp / "wrapped.exe", zip=made)
        out = self.tmp / "out"
        text, code = self.unzip(exe, out, PASSWORD)
        self.assertEqual((text, code), ("4 file(s) unzipped successfully", 0))
        self.assertFilesExact(out, FILES)
