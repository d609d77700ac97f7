#!/usr/bin/env python3
"""Peak memory of mksfx on a multi-GB folder (a benchmark, not a test).

    bench/mksfx_memory.py --mksfx build/host/mksfx --stub build/win32/ambrel-stub.exe [--gib N]

Makes a folder in a temporary place with one sparse file of N GiB (zeros
with a marked tail; default 3) and 256 MiB of random bytes, builds a
self-extractor from it with mksfx at its default level, and zips the same
folder with Info-ZIP `zip -r -9` as the reference measured in the same run.
Prints each one's peak resident memory (from wait4's ru_maxrss) and time.
Everything it wrote is removed at the end.
"""

import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

GIB = 1 << 30
MIB = 1 << 20


def measure(command, cwd):
    started = time.monotonic()
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.monotonic() - started
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}\n{process.stderr.read().decode()}")
    return usage.ru_maxrss / 1024.0, elapsed  # ru_maxrss is in KiB on Linux


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mksfx", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--gib", type=int, default=3)
    parser.add_argument("--where", default=None, help="folder for the temporary files (default: system temp)")
    args = parser.parse_args()
    args.mksfx, args.stub = os.path.abspath(args.mksfx), os.path.abspath(args.stub)

    root = tempfile.mkdtemp(prefix="mksfx-bench-", dir=args.where)
    try:
        source = os.path.join(root, "folder")
        os.mkdir(source)
        with open(os.path.join(source, "sparse.bin"), "wb") as f:
            f.truncate(args.gib * GIB)
            f.seek(args.gib * GIB - 100)
            f.write(b"tail")
        with open(os.path.join(source, "random.bin"), "wb") as f:
            for _ in range(256):
                f.write(os.urandom(MIB))
        total = sum(os.path.getsize(os.path.join(source, n)) for n in os.listdir(source))
        print(f"folder: {total / GIB:.2f} GiB in 2 files ({args.gib} GiB sparse zeros, 256 MiB random)", flush=True)

        rows = []
        out = os.path.join(root, "setup.exe")
        rss, seconds = measure([args.mksfx, "--stub", args.stub, "-o", out, "--folder", source], root)
        rows.append(("mksfx --folder (level 9)", rss, seconds, os.path.getsize(out)))
        os.unlink(out)
        if shutil.which("zip"):
            ref = os.path.join(root, "ref.zip")
            rss, seconds = measure(["zip", "-q", "-r", "-9", ref, "."], source)
            rows.append(("zip -r -9 (reference)", rss, seconds, os.path.getsize(ref)))
            os.unlink(ref)
        print(f"{'program':28} {'peak RSS MiB':>12} {'seconds':>8} {'output MiB':>11}")
        for name, rss, seconds, size in rows:
            print(f"{name:28} {rss:12.1f} {seconds:8.1f} {size / MIB:11.1f}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
