"""LZMA entries (ZIP method 14) and solid payloads under Wine: a folder
packed with `--method lzma` or `--solid` comes out byte-exact (a solid one
with exact times), 7z reads the same file to the same bytes (for a solid
one a tar that tar unpacks), and damaged data ends the run with exit code
2, leaving nothing of what it damaged."""

import io
import os
import random
import subprocess
import tarfile

import sfxtest


def mixed_files():
    """Text, random bytes, a repetitive binary, an empty file and a nested
    folder: every kind of LZMA symbol, and files larger than a window."""
    rng = random.Random(19)
    text = "".join(f"line {i}: the quick brown fox jumps over the lazy dog\n" for i in range(20000))
    return {
        "readme.txt": text.encode(),
        "empty.txt": b"",
        "one.bin": b"x",
        "random.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "sub/deeper/pattern.bin": bytes((i * 7 + (i >> 9)) & 0xFF for i in range(300000)),
    }


class CompressionTestCase(sfxtest.SfxTestCase):
    def write_tree(self, name, files):
        root = self.tmp / name
        for rel, data in files.items():
            path = root / rel
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        return root

    def read_tree(self, root):
        return {str(p.relative_to(root)): p.read_bytes() for p in root.rglob("*") if p.is_file()}


class LzmaTest(CompressionTestCase):
    def test_lzma_folder_is_byte_exact_under_wine_and_in_7z(self):
        files = mixed_files()
        source = self.write_tree("source", files)
        exe = self.build_sfx("lzma.exe", folder=source, args=["--method", "lzma"])
        out = self.tmp / "out"
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        self.assertEqual(self.wait_exit(process), 0, "".join(process.output()))
        self.assertEqual(self.read_tree(out), files)

        listing = subprocess.run(["7z", "l", "-slt", str(exe)], capture_output=True, text=True, check=True).stdout
        self.assertIn("Method = LZMA", listing)
        seven = self.tmp / "seven"
        subprocess.run(["7z", "x", "-bd", f"-o{seven}", str(exe)], capture_output=True, check=True)
        self.assertEqual(self.read_tree(seven), files)

    def test_damaged_lzma_entry_exits_2(self):
        files = {"a.txt": b"first file\n" * 2000, "b.txt": b"second file\n" * 2000}
        exe = self.build_sfx("damaged.exe", folder=self.write_tree("source-d", files), args=["--method", "lzma"])
        data = bytearray(exe.read_bytes())
        start = sfxtest.read_settings(exe)["ArchiveStart"]
        # The middle of the first entry's stream: behind its 30-byte header,
        # its name and the 9 bytes of LZMA header.
        data[start + 30 + len("a.txt") + 9 + 40] ^= 0x5A
        exe.write_bytes(bytes(data))
        out = self.tmp / "out-d"
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertIn("Bad CRC", "".join(process.output()))
        self.assertFalse((out / "b.txt").exists())


class SolidTest(CompressionTestCase):
    def test_solid_folder_is_byte_exact_with_times_and_7z_gives_the_tar(self):
        files = mixed_files()
        # 125 bytes: ustar holds it as prefix and name, without a pax path.
        long_name = "p" * 60 + "/" + "n" * 60 + ".txt"
        files[long_name] = b"long name\n"
        source = self.write_tree("source-s", files)
        (source / "empty-folder").mkdir()
        # Times in ns: with a fraction (a pax mtime, cut to 100 ns steps)
        # and whole seconds (the ustar field alone).
        times = {"readme.txt": 1700000000_123456700, "random.bin": 1650000000_987654321,
                 "one.bin": 1600000000_000000000, long_name: 1600000000_000000050}
        for rel, ns in times.items():
            os.utime(source / rel, ns=(ns, ns))
        expected_times = {rel: ns // 100 * 100 for rel, ns in times.items()}
        exe = self.build_sfx("solid.exe", folder=source, args=["--solid"])
        out = self.tmp / "out-s"
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        self.assertEqual(self.wait_exit(process), 0, "".join(process.output()))
        self.assertEqual(self.read_tree(out), files)
        self.assertTrue((out / "empty-folder").is_dir())
        self.assertEqual({rel: (out / rel).stat().st_mtime_ns for rel in times}, expected_times)

        tar = subprocess.run(["7z", "x", "-so", str(exe)], capture_output=True, check=True).stdout
        unpacked = self.tmp / "tar-x"
        unpacked.mkdir()
        subprocess.run(["tar", "-x", "-C", str(unpacked)], input=tar, capture_output=True, check=True)
        self.assertEqual(self.read_tree(unpacked), files)
        self.assertEqual({rel: (unpacked / rel).stat().st_mtime_ns for rel in times}, expected_times)
        # Pax records only where ustar falls short: the CRC-32 of every
        # file, a time's fraction; none for folders.
        records = {m.name: m.pax_headers for m in tarfile.open(fileobj=io.BytesIO(tar))}
        self.assertEqual(records["readme.txt"].get("mtime"), "1700000000.1234567")
        self.assertEqual(records["random.bin"].get("mtime"), "1650000000.9876543")
        self.assertEqual(set(records["one.bin"]), {"comment"})
        self.assertEqual(set(records[long_name]), {"comment"})
        self.assertEqual(records["empty-folder"], {})

    def test_damaged_solid_payload_exits_2_and_leaves_nothing_of_it(self):
        files = {"a.txt": b"first file\n" * 2000, "b.txt": b"second file\n" * 2000}
        exe = self.build_sfx("damaged-s.exe", folder=self.write_tree("source-ds", files), args=["--solid"])
        data = bytearray(exe.read_bytes())
        start = sfxtest.read_settings(exe)["ArchiveStart"]
        data[start + 30 + len("payload.tar") + 9 + 60] ^= 0x5A
        exe.write_bytes(bytes(data))
        out = self.tmp / "out-ds"
        process = self.start_sfx(exe, "-silent", self.wine.wine_path(out), capture=True)
        self.assertEqual(self.wait_exit(process), 2)
        self.assertEqual([p.name for p in out.rglob("*")] if out.exists() else [], [])
