#!/usr/bin/env python3
"""Whole-extraction benchmark: the x86_64 stub under wine64 with -silent against
native Info-ZIP unzip and 7z, and against the floor (bench/floors: the fewest
Win32 calls that extract a stored zip), on the same archives in the same run.

Archives (made once into build/bench/extract and reused while the size
settings stay the same):
  deflated   --mb MB of this machine's files (binaries from /usr/bin and
             /usr/lib, text from /usr/share) in 8 MB files, zipped by Info-ZIP
             zip at level 6
  stored     the same files, zipped with -0
  small      --small N small text files (100 to 3000 bytes) in 100 folders,
             level 6
  one        a single 3-byte file (start-up cost of one -silent run)
  docs       the first --docs files of /usr/share/doc and /usr/share/man in
             their folders, level 6
  mixed      the big files and the docs folder together, level 6
The landing table runs the stub on `small`, `docs` and `deflated` as a
whole run (the default) and built with --land-each, in turns; the check
table runs `stored` and `deflated` with the payload's CRC-32 (the default)
and built with --no-payload-crc.
The floor extracts stored archives only: its rows use `one`, `docs` zipped
with -0 and `stored`, and the stub extracts the same archives.  The renaming
floor writes each file under a temporary name and renames it, as the stub
does so that no file is ever half-written under its own name.
Each archive becomes a self-extractor with `mksfx --zip`.  For the small
files wine's own `xcopy` copying the unpacked folder is measured too, as the
cost of creating that many files under Wine at all.

Every tool writes into an empty folder; the best wall time of --rounds runs
counts (the page cache is warm after the first).  Three untimed runs of the
one-file self-extractor come first, so that Wine's first starts in the fresh
prefix are not counted; the one-file archive is measured first, and each
later line also gives the stub's time less that start-up against unzip.  The machine is shared, so
absolute times are noisy: read the ratios, which come from runs side by
side.  This is a measurement, never a test.

    python3 bench/extract_bench.py [--mb 150] [--small 20000] [--docs 4000] [--rounds 2]
"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import sfxtest  # noqa: E402

PIECE = 8 << 20


def corpus_files(kind):
    roots = {"bin": ["/usr/bin", "/usr/lib"], "text": ["/usr/share/doc", "/usr/share"]}[kind]
    for root in roots:
        for folder, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                path = pathlib.Path(folder, name)
                try:
                    if path.is_symlink() or not path.is_file():
                        continue
                    with open(path, "rb") as handle:
                        head = handle.read(4)
                except OSError:
                    continue
                is_elf = head == b"\x7fELF"
                if kind == "bin" and is_elf:
                    yield path
                elif kind == "text" and not is_elf and path.suffix in (".txt", ".html", ".py", ".pl", ".h", ".xml", ""):
                    yield path


def make_big(folder, total):
    """total bytes of files in PIECE-sized pieces, two thirds binaries."""
    folder.mkdir(parents=True)
    written = 0
    index = 0
    for kind, share in (("bin", total * 2 // 3), ("text", total - total * 2 // 3)):
        budget = share
        piece = bytearray()
        for path in corpus_files(kind):
            if budget <= 0:
                break
            try:
                data = path.read_bytes()[:budget]
            except OSError:
                continue
            piece += data
            budget -= len(data)
            while len(piece) >= PIECE:
                (folder / f"{kind}{index:03d}.dat").write_bytes(piece[:PIECE])
                del piece[:PIECE]
                index += 1
        if piece:
            (folder / f"{kind}{index:03d}.dat").write_bytes(piece)
            index += 1
        written += share - max(budget, 0)
    return written


def make_small(folder, count):
    words = b"alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
    folder.mkdir(parents=True)
    for i in range(count):
        sub = folder / f"d{i % 100:02d}"
        sub.mkdir(exist_ok=True)
        n = 100 + (i * 7919) % 2900
        line = b" ".join(words[(i + k) % len(words)] for k in range(12)) + b"\n"
        (sub / f"f{i:05d}.txt").write_bytes((line * (n // len(line) + 1))[:n])


def make_docs(folder, count):
    """The first count files of the doc and man trees, in their folders."""
    folder.mkdir(parents=True)
    made = 0
    taken = set()  # Windows names are case-insensitive: one file per name
    for root in ("/usr/share/doc", "/usr/share/man"):
        for parent, _, names in sorted(os.walk(root)):
            for name in sorted(names):
                if made >= count:
                    return
                path = pathlib.Path(parent, name)
                if path.is_symlink() or not path.is_file() or not name.isascii():
                    continue
                target = folder / path.relative_to("/usr/share")
                if str(target).lower() in taken:
                    continue
                taken.add(str(target).lower())
                target.parent.mkdir(parents=True, exist_ok=True)
                shutil.copyfile(path, target)
                made += 1


def zip_folder(folder, archive, level):
    subprocess.run(["zip", "-q", "-r", f"-{level}", str(archive), "."], cwd=folder, check=True)


LANDING_SETS = ("small", "docs", "deflated")
CHECK_SETS = ("stored", "deflated")


def prepare(work, args, mksfx, stub):
    stamp = work / f"ready-{args.mb}-{args.small}-{args.docs}"
    sets = {
        "one": (work / "one", 6),
        "deflated": (work / "big", 6),
        "stored": (work / "big", 0),
        "small": (work / "small", 6),
        "docs": (work / "docs", 6),
        "docs0": (work / "docs", 0),
        "mixed": (work / "mixed", 6),
    }
    if not stamp.exists():
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True)
        print(f"making the data in {work} (once) ...", flush=True)
        make_big(work / "big", args.mb * 1000 * 1000)
        make_small(work / "small", args.small)
        make_docs(work / "docs", args.docs)
        # zip and diff follow these links: the archive holds the files.
        (work / "mixed").mkdir()
        (work / "mixed" / "libs").symlink_to(work / "big")
        (work / "mixed" / "docs").symlink_to(work / "docs")
        (work / "one").mkdir()
        (work / "one" / "one.txt").write_bytes(b"abc")
        for name, (folder, level) in sets.items():
            print(f"  zip {name} ...", flush=True)
            zip_folder(folder, work / f"{name}.zip", level)
        stamp.touch()
    for name in sets:
        subprocess.run([str(mksfx), "--stub", str(stub), "-o", str(work / f"{name}.exe"),
                        "--zip", str(work / f"{name}.zip"), "--overwrite"],
                       check=True, stdout=subprocess.DEVNULL)
    # The same archives landing each entry as it is checked, for the cost
    # of the pass that gives a whole run's entries their names at the end.
    # And without the payload's CRC-32, for what that check costs a run.
    for names, suffix, option in ((LANDING_SETS, "each", "--land-each"), (CHECK_SETS, "nocrc", "--no-payload-crc")):
        for name in names:
            subprocess.run([str(mksfx), "--stub", str(stub), "-o", str(work / f"{name}-{suffix}.exe"),
                            "--zip", str(work / f"{name}.zip"), "--overwrite", option],
                           check=True, stdout=subprocess.DEVNULL)
    return sets


def folder_figures(folder):
    """(files, MB) of a folder, through the links that zip follows too."""
    sizes = [os.path.getsize(os.path.join(parent, name))
             for parent, _, names in os.walk(folder, followlinks=True) for name in names]
    return len(sizes), sum(sizes) / 1e6


def best_of(rounds, out, run):
    best = None
    for _ in range(rounds):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        subprocess.run(["sync"])
        start = time.monotonic()
        run()
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def in_turns(rounds, out, sides):
    """The best time of each (name, run) side, the sides taken in turns so
    that all of them see the same load."""
    times = {side: None for side, _ in sides}
    for _ in range(rounds):
        for side, run in sides:
            elapsed = best_of(1, out, run)
            times[side] = elapsed if times[side] is None else min(times[side], elapsed)
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--mb", type=int, default=150, help="size of the big data set in MB")
    parser.add_argument("--small", type=int, default=20000, help="number of small files")
    parser.add_argument("--docs", type=int, default=4000, help="number of doc and man files")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--mksfx", default=str(ROOT / "build/host/mksfx"))
    parser.add_argument("--build", default=str(ROOT / "build/win64"))
    parser.add_argument("--work", default=str(ROOT / "build/bench/extract"))
    parser.add_argument("--only", default="", help="comma-separated archive names")
    args = parser.parse_args()

    work = pathlib.Path(args.work).resolve()
    # Absolute: the Windows programs run with the work folder as their
    # current folder.
    mksfx = pathlib.Path(args.mksfx).resolve()
    stub = pathlib.Path(args.build).resolve() / "ambrel-stub.exe"
    floor = pathlib.Path(args.build).resolve() / "floor-extract.exe"
    sets = prepare(work, args, mksfx, stub)
    out = work / "out"

    sfxtest.configure(mksfx=mksfx, build=pathlib.Path(args.build), artifacts=work)
    try:
        print("starting Xvfb and a fresh Wine prefix ...", flush=True)
        wine = sfxtest.session()
        # Xvfb runs no window manager, and Wine waits up to 2 s for one to
        # withdraw each closing managed window; tell Wine that none manages
        # them (a setting of this private prefix only).
        wine.reg_add(r"HKCU\Software\Wine\X11 Driver", "Managed", "N")
        target = wine.wine_path(out)

        def wine_run(args, what):
            def run():
                code = wine.start(args, cwd=work).wait(1800)
                if code != 0:
                    raise SystemExit(f"extract_bench: {what} ended with {code}")
            return run

        def stub_run(name):
            return wine_run([work / f"{name}.exe", "-silent", target], f"{name}.exe")

        def floor_run(name, rename=False):
            return wine_run([floor, wine.wine_path(work / f"{name}.zip"), target] + (["rename"] if rename else []),
                            f"floor of {name}")

        def same_files(folder):
            check = subprocess.run(["diff", "-rq", str(folder), str(out)], capture_output=True, text=True)
            return "" if check.returncode == 0 else "  OUTPUT DIFFERS"

        # Warm-up, not counted: the first starts in a fresh prefix can take
        # seconds longer while Wine finishes setting it up.
        for _ in range(3):
            best_of(1, out, stub_run("one"))
        print(f"{'archive':<9} {'MB':>7} {'files':>6} {'stub s':>8} {'unzip s':>8} {'7z s':>7}"
              f" {'stub/unzip':>10} {'stub/7z':>8} {'(stub-start)/unzip':>18}", flush=True)
        only = [n for n in args.only.split(",") if n]
        start_up = None
        for name, (folder, _) in sets.items():
            if (only and name not in only) or name == "docs0":
                continue
            files, size = folder_figures(folder)
            archive = work / f"{name}.zip"
            times = {
                "unzip": best_of(args.rounds, out, lambda: subprocess.run(
                    ["unzip", "-q", "-o", str(archive), "-d", str(out)], check=True)),
                "7z": best_of(args.rounds, out, lambda: subprocess.run(
                    ["7z", "x", "-y", "-bd", f"-o{out}", str(archive)], check=True,
                    stdout=subprocess.DEVNULL)),
                "stub": best_of(args.rounds, out, stub_run(name)),
            }
            note = same_files(folder)
            if name == "one":
                start_up = times["stub"]
            less = (f"{(times['stub'] - start_up) / times['unzip']:18.2f}"
                    if start_up is not None and name != "one" else f"{'':18}")
            print(f"{name:<9} {size:7.1f} {files:6d} {times['stub']:8.2f} {times['unzip']:8.2f} {times['7z']:7.2f}"
                  f" {times['stub'] / times['unzip']:10.2f} {times['stub'] / times['7z']:8.2f}{less}{note}", flush=True)
            if name == "small":
                source = wine.wine_path(folder)
                xcopy = best_of(args.rounds, out, lambda: wine.run_wine(
                    "xcopy", "/e", "/i", "/q", "/y", source, target + "\\copy", timeout=1800))
                print(f"{'':<9} wine xcopy of the unpacked folder: {xcopy:.2f} s;"
                      f" stub/xcopy {times['stub'] / xcopy:.2f}", flush=True)
            if name == "one":
                started = time.monotonic()
                wine.run_wine("cmd", "/c", "exit")
                print(f"{'':<9} wine64 cmd /c exit: {time.monotonic() - started:.2f} s", flush=True)

        print(f"\n{'floor':<9} {'MB':>7} {'files':>6} {'stub s':>8} {'floor s':>8} {'stub/floor':>10}"
              f" {'renaming floor s':>16} {'stub/renaming':>13}", flush=True)
        for name in ("one", "docs0", "stored"):
            if only and name not in only:
                continue
            folder = sets[name][0]
            files, size = folder_figures(folder)
            sides = (("floor", floor_run(name)), ("renaming", floor_run(name, rename=True)), ("stub", stub_run(name)))
            times = in_turns(args.rounds, out, sides)
            note = same_files(folder)
            print(f"{name:<9} {size:7.1f} {files:6d} {times['stub']:8.2f} {times['floor']:8.2f}"
                  f" {times['stub'] / times['floor']:10.2f} {times['renaming']:16.2f}"
                  f" {times['stub'] / times['renaming']:13.2f}{note}", flush=True)

        def paired_table(title, names, suffix, label, other_label):
            """The stub on each archive against the same archive built with
            an option (f"{name}-{suffix}.exe"): same bytes in and out."""
            print(f"\n{title:<9} {'MB':>7} {'files':>6} {label + ' s':>8} {other_label + ' s':>8}"
                  f" {label + '/' + other_label:>10}", flush=True)
            for name in names:
                if only and name not in only:
                    continue
                folder = sets[name][0]
                files, size = folder_figures(folder)
                times = in_turns(args.rounds, out, ((label, stub_run(name)), (other_label, stub_run(f"{name}-{suffix}"))))
                note = same_files(folder)
                print(f"{name:<9} {size:7.1f} {files:6d} {times[label]:8.2f} {times[other_label]:8.2f}"
                      f" {times[label] / times[other_label]:10.2f}{note}", flush=True)

        # A whole run (every entry named in one pass at the end) against the
        # same archive landing each entry at once; the payload's CRC-32 kept
        # over every byte read against the same archive built without it.
        paired_table("landing", LANDING_SETS, "each", "whole", "each")
        paired_table("check", CHECK_SETS, "nocrc", "crc", "none")
    finally:
        sfxtest.shutdown()
        shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
