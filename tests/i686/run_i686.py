#!/usr/bin/env python3
"""Runs the cases of cases.py on the i686 stub, all in one boot of the guest
machine (scripts/i686-vm.sh), and prints one line per case as it ends.

    run_i686.py --mksfx build/host/mksfx --build build/win32 [-k PATTERN] [--keep DIR]

The self-extractors are built on the host with mksfx and the i686 stub
(<build>/ambrel-stub.exe; <build>/cmdrecorder.exe serves as the program
started after unzipping, <build>/nostdlaunch.exe starts a program with no
standard handles, <build>/uidriver.exe answers the windows of cases that
have driver commands).  The guest runs them one after the other with
scripts/i686-guest.sh and writes each one's results into the shared folder;
this runner checks a case as soon as its results are there.  The guest image
must exist (scripts/setup-i686.sh).  The last line is "N passed, N failed";
the exit code is 0 only when every case passed.  --keep keeps the shared
folder (programs, results, the guest's console and job log) for a look.
"""

import argparse
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
SCRIPTS = HERE.parents[1] / "scripts"
sys.path.insert(0, str(HERE))

import cases as table  # noqa: E402

CASE_SECONDS = 300


def make_folder(root, files, recorder_exe, recorder):
    for rel, content in files.items():
        path = root / rel
        if content is None:
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content.encode() if isinstance(content, str) else content)
    if recorder:
        target = root / recorder
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copy(recorder_exe, target)
    for path in root.rglob("*"):
        os.utime(path, (table.FILE_TIME, table.FILE_TIME))
    os.utime(root, (table.FILE_TIME, table.FILE_TIME))


def build_case(case, number, mksfx, build, xfer):
    """Builds the case's self-extractor and its folder in the shared folder;
    answers the guest's line of the job script."""
    work = pathlib.Path(tempfile.mkdtemp(prefix="ambrel-i686-src-"))
    try:
        source = work / "source"
        source.mkdir()
        make_folder(source, case.files, build / "cmdrecorder.exe", case.recorder)
        folder = xfer / "cases" / f"{number:02d}-{case.name}"
        folder.mkdir(parents=True)
        exe = folder / f"{case.name}.exe"
        packed = ["--folder", str(source)]
        if case.zip_with:
            archive = work / "packed.zip"
            subprocess.run([str(archive) if a == "{zip}" else a for a in case.zip_with], cwd=source, check=True,
                           capture_output=True)
            packed = ["--zip", str(archive)]
        command = [str(mksfx), "--stub", str(build / "ambrel-stub.exe"), "-o", str(exe), *packed, *case.mksfx]
        result = subprocess.run(command, capture_output=True, text=True, env={**os.environ, "TZ": "UTC"})
        if result.returncode != 0:
            raise RuntimeError(f"mksfx failed for {case.name}: {result.stderr}")
    finally:
        shutil.rmtree(work)
    if case.damage:
        exe.write_bytes(case.damage(exe.read_bytes()))
    if case.before:
        make_folder(folder / "before", case.before, None, None)
    if case.driver:
        (folder / "driver").write_text("".join(" ".join(shlex.quote(a) for a in command) + "\n"
                                               for command in case.driver))
    guest = f"/xfer/cases/{folder.name}"
    env = " ".join(f"{k}={v}" for k, v in case.env.items())
    launcher = "/xfer/nostdlaunch.exe" if case.no_std else ""
    line = (f"I686_ENV={shlex.quote(env)} I686_LAUNCHER={launcher} i686_run {guest} "
            f"{shlex.quote(case.winver)} {int(case.xvfb)} {CASE_SECONDS} {guest}/{exe.name} "
            + " ".join(shlex.quote(a) for a in case.args))
    return folder, line


def tree_of(root):
    found = {}
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root).as_posix()
        found[rel + "/" if path.is_dir() else rel] = path
    return found


def check(case, folder):
    """The case's faults, as lines; empty when it passed."""
    faults = []
    code = int((folder / "rc").read_text().strip() or -1)
    if code != case.exit:
        faults.append(f"exit code {code}, expected {case.exit}")
    stdout = (folder / "stdout").read_text(errors="replace")
    stderr = (folder / "stderr").read_text(errors="replace")
    if case.stderr == "" and (stdout or stderr):
        faults.append(f"expected no output, got {(stdout + stderr)[:300]!r}")
    elif case.stderr and case.stderr not in stderr:
        faults.append(f"standard error lacks {case.stderr!r}: {stderr[:300]!r}")
    if case.out is not None:
        found = tree_of(folder / "out")
        if set(found) != set(case.out):
            faults.append(f"C:\\out holds {sorted(found)}, expected {sorted(case.out)}")
        for rel in sorted(set(found) & set(case.out)):
            want, path = case.out[rel], found[rel]
            if want is None or want is ...:
                continue
            data = path.read_bytes()
            if isinstance(want, re.Pattern):
                if not want.fullmatch(data.decode(errors="replace")):
                    faults.append(f"{rel}: {data[:200]!r} does not match {want.pattern!r}")
                continue
            if data != (want.encode() if isinstance(want, str) else want):
                faults.append(f"{rel}: content differs ({len(data)} bytes)")
            elif rel in case.files and int(path.stat().st_mtime) != table.FILE_TIME:
                faults.append(f"{rel}: time {int(path.stat().st_mtime)}, expected {table.FILE_TIME}")
    if case.driver_says is not None:
        said = (folder / "driver.log").read_text(errors="replace")
        if case.driver_says not in said:
            faults.append(f"the driver's output lacks {case.driver_says!r}: {said[:300]!r}")
    left = (folder / "tmp.txt").read_text().split()
    if left and not case.temp_left:
        faults.append(f"left in the temporary folder: {left}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mksfx", required=True, type=pathlib.Path)
    parser.add_argument("--build", required=True, type=pathlib.Path, help="the win32 build folder")
    parser.add_argument("-k", dest="patterns", action="append", help="only cases whose name contains this")
    parser.add_argument("--keep", type=pathlib.Path, help="keep the shared folder here")
    args = parser.parse_args()

    chosen = [c for c in table.CASES if not args.patterns or any(p in c.name for p in args.patterns)]
    if not chosen:
        print("run_i686: no case matches")
        return 1
    helpers = ("ambrel-stub.exe", "cmdrecorder.exe", "nostdlaunch.exe", "uidriver.exe")
    for needed in (args.mksfx, *(args.build / name for name in helpers)):
        if not needed.is_file():
            print(f"run_i686: {needed} is missing (make test-i686 builds it)")
            print("0 passed, 1 failed")
            return 1
    image = subprocess.run(["sh", "-c", f". {SCRIPTS}/i686-vm.sh && i686_image_dir"], capture_output=True,
                           text=True).stdout.strip()
    if not (pathlib.Path(image) / "ready").exists():
        print(f"run_i686: no guest image in {image} (run scripts/setup-i686.sh)")
        print("0 passed, 1 failed")
        return 1

    started = time.monotonic()
    xfer = pathlib.Path(tempfile.mkdtemp(prefix="ambrel-i686-"))
    try:
        job = [". /xfer/guest.sh"]
        folders = []
        for number, case in enumerate(chosen, 1):
            folder, line = build_case(case, number, args.mksfx.resolve(), args.build.resolve(), xfer)
            folders.append(folder)
            job.append(line)
        shutil.copy(SCRIPTS / "i686-guest.sh", xfer / "guest.sh")
        shutil.copy(args.build / "nostdlaunch.exe", xfer)
        shutil.copy(args.build / "uidriver.exe", xfer)
        (xfer / "job.sh").write_text("\n".join(job) + "\n")
        print(f"i686: {len(chosen)} case(s) built in {time.monotonic() - started:.0f} s; booting the guest "
              f"({image})", flush=True)

        seconds = 600 + CASE_SECONDS * len(chosen)
        boot = subprocess.Popen(["sh", "-c", f'. "{SCRIPTS}/i686-vm.sh" && i686_boot "$1" "$2" "$3"', "boot",
                                 image, str(xfer), str(seconds)])
        passed = failed = 0
        last = time.monotonic()
        for case, folder in zip(chosen, folders):
            while not (folder / "rc").exists() and boot.poll() is None:
                time.sleep(0.5)
            now = time.monotonic()
            if not (folder / "rc").exists():
                print(f"i686 {case.name}: FAIL (the machine stopped first)", flush=True)
                failed += 1
                continue
            faults = check(case, folder)
            if faults:
                failed += 1
                print(f"i686 {case.name}: FAIL ({now - last:.1f} s)", flush=True)
                for fault in faults:
                    print(f"    {fault}", flush=True)
            else:
                passed += 1
                print(f"i686 {case.name}: ok ({now - last:.1f} s)", flush=True)
            last = now
        boot.wait()
        if failed:
            for name in ("console.log", "job.log"):
                path = xfer / name
                if path.exists():
                    print(f"--- the end of the guest's {name}")
                    print("\n".join(path.read_text(errors="replace").splitlines()[-25:]))
        print(f"i686 time: {time.monotonic() - started:.1f} s")
        print(f"{passed} passed, {failed} failed")
        return 0 if failed == 0 else 1
    finally:
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(xfer, args.keep)
        shutil.rmtree(xfer, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
