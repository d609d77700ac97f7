#!/usr/bin/env python3
"""Sizes of self-extractors against other formats, and a solid extraction
under wine64 against native 7z x, on payloads made from this machine's files.

Payloads (copied into a temporary folder, sizes bounded so that the run
takes a few minutes): ELF binaries from /usr/lib, text from /usr/share/doc
(compressed files left out), and a mixed folder of both.  For each:

  mksfx                 today's default (deflate, level 9), i686 stub included
  mksfx --method lzma   LZMA per file, stub included
  mksfx --solid         one LZMA entry holding a tar, stub included
  zip -9                Info-ZIP, the same folder
  7z -mx=9              a solid 7z archive (no stub)
  tar | xz -9           the same folder as a tar, compressed

Each size is printed with its ratio to `mksfx` (deflate).  Before that,
the deflate encoders side by side on each payload, each timed by wall clock
in turns on the same folder: mksfx as it is (libdeflate for files of up to
8 MiB, --threads at its default), the same on one thread, at --level 8 on
one thread, mksfx with
MKSFX_DEFLATE_ENCODER=zlib on one thread (what earlier builds wrote), and
Info-ZIP `zip -r -9` (one thread); sizes with their ratio to the zlib
output, times with their ratio to zip -9.  --deflate-only stops after that
table.  Then the solid
self-extractor of the mixed payload is unpacked under wine64 (-silent, the
x86_64 twin) and the 7z archive by native `7z x`, each timed by wall clock,
best of three, with one wine start-up (`cmd /c exit`) measured in the same
run and reported beside it, and the floors (bench/floors: the fewest Win32
calls that write the same files from a stored zip, plain and with a rename
per file as the stub makes) beside them.  --solid-only prints no more than
`--solid` against the 7z archive (sizes and build times, wall clock and
CPU), --payloads limits the payloads.  A
measurement, not a test."""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

LIMIT_BINARIES = 51 << 20
LIMIT_TEXT = 31 << 20
LIMIT_MIXED = 37 << 20


def collect(dest, roots, limit, accept):
    total = 0
    for root in roots:
        for dirpath, dirnames, filenames in os.walk(root):
            dirnames.sort()
            for name in sorted(filenames):
                src = os.path.join(dirpath, name)
                if os.path.islink(src) or not os.path.isfile(src) or not accept(src):
                    continue
                size = os.path.getsize(src)
                if size == 0 or total + size > limit:
                    continue
                rel = os.path.relpath(src, "/")
                target = dest / rel
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(src, target)
                total += size
                if total >= limit * 0.98:
                    return total
    return total


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def is_text(path):
    if path.endswith((".gz", ".bz2", ".xz", ".zst", ".png", ".jpg")):
        return False
    with open(path, "rb") as f:
        head = f.read(4096)
    return b"\0" not in head


def run(args, **kw):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kw)


def timed(fn, rounds=3):
    best = None
    for _ in range(rounds):
        t0 = time.perf_counter()
        fn()
        t = time.perf_counter() - t0
        best = t if best is None or t < best else best
    return best


def deflate_table(a, work, payloads):
    """The deflate encoders against each other and zip -9, in turns."""
    print(f"Deflate encoders, {time.strftime('%Y-%m-%d')} ({os.cpu_count()} processors; sizes include the stub)")
    print(f"{'payload':10} {'bytes':>10}  {'output':34} {'size':>10} {'/zlib':>6} {'seconds':>8} {'MB/s':>6} "
          f"{'time/zip':>8}")
    runs = (("mksfx (libdeflate, threads)", {}, []),
            ("mksfx --threads 1", {}, ["--threads", "1"]),
            ("mksfx --level 8 --threads 1", {}, ["--level", "8", "--threads", "1"]),
            ("mksfx, zlib only, --threads 1", {"MKSFX_DEFLATE_ENCODER": "zlib"}, ["--threads", "1"]))
    for name, folder in payloads.items():
        plain = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file())
        rows = []
        for label, env, extra in runs:
            out = work / f"{name}-deflate.exe"
            t0 = time.perf_counter()
            run([a.mksfx, "--stub", a.stub, "-o", str(out), "--folder", str(folder)] + extra,
                env=dict(os.environ, **env))
            rows.append((label, out.stat().st_size, time.perf_counter() - t0))
        zipped = work / f"{name}-deflate.zip"
        zipped.unlink(missing_ok=True)
        t0 = time.perf_counter()
        run(["zip", "-q", "-r", "-9", str(zipped), "."], cwd=folder)
        rows.append(("zip -r -9 (reference)", zipped.stat().st_size, time.perf_counter() - t0))
        zlib_size, zip_time = rows[-2][1], rows[-1][2]
        for i, (label, size, seconds) in enumerate(rows):
            print(f"{name if i == 0 else '':10} {plain if i == 0 else '':>10}  {label:34} {size:>10} "
                  f"{size / zlib_size:6.3f} {seconds:8.2f} {plain / seconds / 1e6:6.1f} {seconds / zip_time:8.2f}")
        sys.stdout.flush()
    print()


def solid_table(a, work, payloads):
    """--solid against the bare 7z archive: sizes, and build times by wall
    clock and CPU time (user + system of the child), one after the other."""
    print(f"--solid against 7z -mx=9, {time.strftime('%Y-%m-%d')} (bytes, the self-extractor with the stub; "
          f"build seconds, wall / CPU; load average {os.getloadavg()[0]:.1f} at the start)")
    print(f"{'payload':10} {'files':>6} {'bytes':>10} {'--solid':>10} {'7z -mx=9':>10} {'ratio':>6} "
          f"{'--solid s':>12} {'7z s':>12} {'wall ratio':>10}")
    for name, folder in payloads.items():
        files = [p for p in folder.rglob("*") if p.is_file()]
        out, seven = work / f"{name}-solid.exe", work / f"{name}.7z"
        seven.unlink(missing_ok=True)
        t_solid = timed_child(lambda: run([a.mksfx, "--stub", a.stub, "-o", str(out), "--folder", str(folder),
                                           "--solid"]))
        t_7z = timed_child(lambda: run(["7z", "a", "-t7z", "-mx=9", "-bd", str(seven), "."], cwd=folder))
        solid, sz = out.stat().st_size, seven.stat().st_size
        print(f"{name:10} {len(files):>6} {sum(p.stat().st_size for p in files):>10} {solid:>10} {sz:>10} "
              f"{solid / sz:6.3f} {t_solid[0]:5.1f} /{t_solid[1]:5.1f} {t_7z[0]:5.1f} /{t_7z[1]:5.1f} "
              f"{t_solid[0] / t_7z[0]:10.2f}")
        sys.stdout.flush()


def timed_child(fn):
    """Wall seconds and CPU seconds of the children (user + system) of fn."""
    before = os.times()
    t0 = time.perf_counter()
    fn()
    wall = time.perf_counter() - t0
    after = os.times()
    return wall, (after.children_user - before.children_user) + (after.children_system - before.children_system)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mksfx", required=True)
    p.add_argument("--stub", required=True, help="the i686 stub (sizes)")
    p.add_argument("--build", required=True, help="build/win64 (the twin run under wine64)")
    p.add_argument("--deflate-only", action="store_true", help="only the table of deflate encoders")
    p.add_argument("--solid-only", action="store_true", help="only --solid against 7z -mx=9, sizes")
    p.add_argument("--payloads", default="binaries,text,mixed", help="some of binaries,text,mixed")
    a = p.parse_args()
    wanted = a.payloads.split(",")
    work = pathlib.Path(tempfile.mkdtemp(prefix="compression-bench-"))
    try:
        sources = {"binaries": (["/usr/lib/x86_64-linux-gnu", "/usr/lib"], LIMIT_BINARIES, is_elf),
                   "text": (["/usr/share/doc", "/usr/share/perl", "/usr/share/common-licenses"], LIMIT_TEXT, is_text),
                   "mixed": (["/usr/lib/python3"], LIMIT_MIXED, lambda f: True)}
        payloads = {}
        for name, (roots, limit, accept) in sources.items():
            if name in wanted:
                collect(work / name, roots, limit, accept)
                payloads[name] = work / name
        if a.solid_only:
            solid_table(a, work, payloads)
            return
        deflate_table(a, work, payloads)
        if a.deflate_only:
            return
        print(f"Self-extractor sizes (bytes; ratio to mksfx deflate), {time.strftime('%Y-%m-%d')}")
        print(f"{'payload':10} {'files':>6} {'bytes':>10} {'mksfx':>10} {'--method lzma':>18} {'--solid':>18} "
              f"{'zip -9':>18} {'7z -mx=9':>18} {'tar|xz -9':>18}")
        for name, folder in payloads.items():
            files = sum(1 for p in folder.rglob("*") if p.is_file())
            plain = sum(p.stat().st_size for p in folder.rglob("*") if p.is_file())
            sizes = {}
            for label, extra in (("deflate", []), ("lzma", ["--method", "lzma"]), ("solid", ["--solid"])):
                out = work / f"{name}-{label}.exe"
                run([a.mksfx, "--stub", a.stub, "-o", str(out), "--folder", str(folder)] + extra)
                sizes[label] = out.stat().st_size
            zipped = work / f"{name}.zip"
            run(["zip", "-q", "-r", "-9", str(zipped), "."], cwd=folder)
            sizes["zip"] = zipped.stat().st_size
            seven = work / f"{name}.7z"
            run(["7z", "a", "-t7z", "-mx=9", "-bd", str(seven), "."], cwd=folder)
            sizes["7z"] = seven.stat().st_size
            xz = work / f"{name}.tar.xz"
            with open(xz, "wb") as f:
                tar = subprocess.Popen(["tar", "-c", "-C", str(folder), "."], stdout=subprocess.PIPE)
                subprocess.run(["xz", "-9", "-c"], stdin=tar.stdout, stdout=f, check=True)
                tar.wait()
            sizes["xz"] = xz.stat().st_size
            base = sizes["deflate"]
            cells = "".join(f" {sizes[k]:>10} ({sizes[k] / base:.3f})" for k in ("lzma", "solid", "zip", "7z", "xz"))
            print(f"{name:10} {files:>6} {plain:>10} {base:>10}{cells}")
            print(f"{'':10} solid / 7z: {sizes['solid'] / sizes['7z']:.3f}   lzma / deflate: "
                  f"{sizes['lzma'] / base:.3f}")
            sys.stdout.flush()

        # Whole extraction: the solid self-extractor under wine64 against 7z x.
        if "mixed" not in payloads:
            return
        twin = pathlib.Path(a.build) / "ambrel-stub.exe"
        exe = work / "mixed-solid-twin.exe"
        run([a.mksfx, "--stub", str(twin), "-o", str(exe), "--folder", str(payloads["mixed"]), "--solid"])
        env = dict(os.environ, WINEPREFIX=str(work / "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        wine = "/usr/lib/wine/wine64"
        run([wine, "wineboot", "-i"], env=env)

        def wine_unzip():
            out = work / "out-wine"
            shutil.rmtree(out, ignore_errors=True)
            run([wine, str(exe), "-silent", "Z:" + str(out).replace("/", "\\")], env=env)

        def seven_x():
            out = work / "out-7z"
            shutil.rmtree(out, ignore_errors=True)
            run(["7z", "x", "-bd", f"-o{out}", str(work / "mixed.7z")])

        # The floors: the fewest Win32 calls that write the same files from a
        # stored zip, without and with a rename per file (bench/floors).
        floor = pathlib.Path(a.build).resolve() / "floor-extract.exe"
        stored = work / "mixed-stored.zip"
        stored.unlink(missing_ok=True)
        run(["zip", "-q", "-r", "-0", str(stored), "."], cwd=payloads["mixed"])

        def floor_run(*extra):
            def go():
                out = work / "out-floor"
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir()
                run([wine, str(floor), "Z:" + str(stored).replace("/", "\\"),
                     "Z:" + str(out).replace("/", "\\"), *extra], env=env)
            return go

        wine_start = timed(lambda: run([wine, "cmd", "/c", "exit"], env=env))
        t_wine = timed(wine_unzip)
        t_7z = timed(seven_x)
        t_floor = timed(floor_run())
        t_renaming = timed(floor_run("rename"))
        print(f"\nWhole extraction of the mixed payload ({sum(1 for p in payloads['mixed'].rglob('*') if p.is_file())} "
              f"files), best of 3, wall clock:")
        print(f"  solid self-extractor under wine64 -silent: {t_wine:.2f} s (wine start-up alone {wine_start:.2f} s; "
              f"less start-up {t_wine - wine_start:.2f} s)")
        print(f"  native 7z x of the 7z archive:             {t_7z:.2f} s")
        print(f"  ratio: {t_wine / t_7z:.2f} (less wine start-up: {(t_wine - wine_start) / t_7z:.2f})")
        print(f"  floor under wine64 (stored zip, no decoding): {t_floor:.2f} s, {t_floor / t_7z:.2f} of 7z x")
        print(f"  renaming floor (a rename per file, as the stub): {t_renaming:.2f} s, {t_renaming / t_7z:.2f} of 7z x;"
              f" the stub is {t_wine / t_renaming:.2f} of it")
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
