"""Large payloads under Wine: self-extractors past 2 GiB and past 4 GiB.

These tests write several GB to disk and take minutes, so they live apart
from the quick end-to-end tests: `run_e2e.py --large` runs this module (ctest
runs it as the test `e2e-large`, label `large`).  Big inputs are sparse files
(zeros with a few marked bytes near their ends), so they cost little to make;
the stub checks every entry's CRC-32 itself, and each test looks at sizes and
the marked bytes of what it wrote.  Every step prints a line, since the whole
module runs for several minutes.

- A self-extractor just past 2 GiB (a stored file, then a small file whose
  local header and the end record lie past 2 GiB) extracts.
- A 4.5 GiB entry zipped with ZIP64 by Info-ZIP `zip`, wrapped by
  `mksfx --zip`, extracts with the right size and bytes.
- `mksfx --folder` of a 4.5 GiB file builds a ZIP64 self-extractor that
  `unzip -t` accepts and the stub extracts.
"""

import shutil
import subprocess
import sys
import time

import sfxtest

GIB = 1 << 30
BUILD_TIMEOUT = 1200
RUN_TIMEOUT = 1200
MARK = b"marked bytes near the end"


def note(text):
    print(f"  [large] {time.strftime('%H:%M:%S')} {text}", flush=True)
    sys.stdout.flush()


def make_sparse(path, size):
    """A file of `size` zero bytes with MARK written 1000 bytes before its end."""
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as f:
        f.truncate(size)
        f.seek(size - 1000)
        f.write(MARK)
    return path


def check_sparse_copy(test, path, size):
    test.assertEqual(path.stat().st_size, size, path.name)
    with open(path, "rb") as f:
        f.seek(size - 1000)
        test.assertEqual(f.read(len(MARK)), MARK, path.name)
        f.seek(size // 2)
        test.assertEqual(f.read(4096), bytes(4096), path.name)


def run(command, cwd, timeout=BUILD_TIMEOUT):
    note(" ".join(map(str, command)))
    result = subprocess.run(list(map(str, command)), cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, timeout=timeout)
    if result.returncode != 0:
        raise sfxtest.E2EError(f"failed ({result.returncode}): {command}\n{result.stdout}{result.stderr}")
    return result.stdout + result.stderr


class LargePayloadTest(sfxtest.SfxTestCase):
    def mksfx(self, out, *args):
        run([sfxtest.mksfx_path(), "--stub", sfxtest.stub_path(), "-o", out, *args], cwd=self.tmp)
        return out

    def extract(self, exe):
        out = self.tmp / "out"
        note(f"extracting {exe.name} ({exe.stat().st_size} bytes) under Wine")
        started = time.monotonic()
        process = self.start_sfx(exe, "-auto", self.wine.wine_path(out))
        self.assertEqual(self.wait_exit(process, RUN_TIMEOUT), 0)
        note(f"extracted in {time.monotonic() - started:.0f} s")
        return out

    def test_a_self_extractor_just_past_2_gib(self):
        source = self.tmp / "source"
        big = make_sparse(source / "a-big.bin", 2 * GIB + (64 << 20))
        (source / "z-after.txt").write_text("behind the 2 GiB mark\n")
        # Stored, so that the archive really is that long.
        exe = self.mksfx(self.tmp / "past2g.exe", "--folder", source, "--level", "0")
        self.assertGreater(exe.stat().st_size, 2 * GIB)
        shown = run([sfxtest.mksfx_path(), "--show", exe], cwd=self.tmp)
        self.assertIn("(end record found there)", shown)
        self.assertNotIn("SFXF_LARGE", shown)
        out = self.extract(exe)
        check_sparse_copy(self, out / "a-big.bin", big.stat().st_size)
        self.assertEqual((out / "z-after.txt").read_text(), "behind the 2 GiB mark\n")

    def test_a_zip64_entry_zipped_by_info_zip_and_wrapped(self):
        if not shutil.which("zip"):
            self.skipTest("Info-ZIP zip is not installed")
        size = 4 * GIB + GIB // 2
        source = self.tmp / "source"
        make_sparse(source / "huge.bin", size)
        run(["zip", "-q", "-1", self.tmp / "in.zip", "huge.bin"], cwd=source)
        (source / "huge.bin").unlink()
        exe = self.mksfx(self.tmp / "wrapped.exe", "--zip", self.tmp / "in.zip")
        shown = run([sfxtest.mksfx_path(), "--show", exe], cwd=self.tmp)
        self.assertIn(f"TotalUncompressed   {size}", shown)
        self.assertIn("SFXF_LARGE", shown)
        out = self.extract(exe)
        check_sparse_copy(self, out / "huge.bin", size)

    def test_a_zip64_self_extractor_built_from_a_folder(self):
        size = 4 * GIB + GIB // 2
        source = self.tmp / "source"
        make_sparse(source / "huge.bin", size)
        (source / "small.txt").write_text("small one\n")
        exe = self.mksfx(self.tmp / "folder64.exe", "--folder", source, "--level", "1")
        if shutil.which("unzip"):
            run(["unzip", "-tq", exe], cwd=self.tmp)
        out = self.extract(exe)
        check_sparse_copy(self, out / "huge.bin", size)
        self.assertEqual((out / "small.txt").read_text(), "small one\n")
