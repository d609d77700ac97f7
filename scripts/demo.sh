#!/bin/sh
# The demo: build a self-extractor from a sample folder, take a screenshot
# of the dialog it shows (build/demo/dialog.png), run it unattended under
# Wine; then show what it unzipped and compare it with the source.
#
# It uses the x86_64 twin of the stub (build/win64), because this host runs
# only 64-bit Windows programs, and the host mksfx (build/host).  Wine runs on
# a private Xvfb display in a fresh prefix, set up and torn down by the
# end-to-end fixture module (tests/e2e/sfxtest.py).  Everything the demo makes
# stays in build/demo for a look afterwards.
#
#   sh scripts/demo.sh            (what `make demo` runs after building)
#   MKSFX=... BUILD=... sh scripts/demo.sh
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
mksfx=${MKSFX:-$root/build/host/mksfx}
build=${BUILD:-$root/build/win64}
demo=$root/build/demo

step() { printf '\n== %s\n' "$*"; }
fail() { echo "demo: $*" >&2; exit 1; }

[ -x "$mksfx" ] || fail "no mksfx at $mksfx (run make first)"
[ -f "$build/ambrel-stub.exe" ] || fail "no stub at $build/ambrel-stub.exe (run make first)"

step "1. A sample folder: text files, a sub-folder, a binary file"
rm -rf "$demo"
mkdir -p "$demo/sample/docs/notes"
printf 'Ambrel Self-Extractor demo.\r\nThis file was packed on Linux and unzipped by the stub under Wine.\r\n' \
  > "$demo/sample/readme.txt"
seq 1 2000 | sed 's/^/line /' > "$demo/sample/docs/numbers.txt"
printf 'A note in a sub-sub-folder.\n' > "$demo/sample/docs/notes/note.txt"
# 200 KB of pseudo-random bytes (fixed seed): data that does not compress.
python3 -c "import random, sys; r = random.Random(1); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range(200000)))" \
  > "$demo/sample/random.bin"
touch -d '2001-02-03 04:05:06 UTC' "$demo/sample/readme.txt"
(cd "$demo/sample" && find . -type f -printf '  %10s  %P\n' | sort -k2)

step "2. Build the self-extractor with mksfx"
"$mksfx" --stub "$build/ambrel-stub.exe" -o "$demo/demo.exe" --folder "$demo/sample" \
  --info "Ambrel Self-Extractor demo archive"
"$mksfx" --show "$demo/demo.exe" | sed 's/^/  /'

step "3. Run it under wine64: the dialog (screenshot), then demo.exe -auto <folder>"
mkdir -p "$demo/unzipped"
python3 - "$demo" "$mksfx" "$build" <<'EOF'
import pathlib, subprocess, sys, time
demo, mksfx, build = map(pathlib.Path, sys.argv[1:4])
sys.path.insert(0, str(pathlib.Path.cwd() / "tests" / "e2e"))
import sfxtest

sfxtest.configure(mksfx=mksfx, build=build, artifacts=demo)
try:
    print("  starting Xvfb and a fresh Wine prefix ...", flush=True)
    wine = sfxtest.session()
    print(f"  display {wine.display}, prefix ready in {wine.boot_seconds:.1f} s")
    print("  wine64 demo.exe: the dialog a user would see", flush=True)
    process = wine.start([demo / "demo.exe"], cwd=demo)
    try:
        dialog = wine.wait_window(title=f"{sfxtest.CAPTION} - demo.exe", process=process, timeout=60)
        time.sleep(0.5)  # let it finish painting
        shot = wine.screenshot(demo / "dialog.png")
        # The screen is black around the dialog: keep only the dialog.
        subprocess.run(["convert", str(shot), "-trim", "+repage", str(shot)], check=False, timeout=60)
        print(f"  screenshot of the dialog: {shot}")
        dialog.press(2)
        process.wait(60)
    finally:
        process.kill()
    target = wine.wine_path(demo / "unzipped")
    print(f"  wine64 demo.exe -auto {target}", flush=True)
    started = time.monotonic()
    process = wine.start([demo / "demo.exe", "-auto", target], cwd=demo)
    try:
        code = process.wait(120)
    except sfxtest.E2EError as error:
        shot = wine.screenshot(demo / "demo-timeout.png")
        process.kill()
        sys.exit(f"demo: the self-extractor did not finish: {error}\n  screenshot: {shot}")
    print(f"  finished in {time.monotonic() - started:.1f} s with exit code {code}")
    if code != 0:
        sys.exit(f"demo: exit code {code}, expected 0")
finally:
    sfxtest.shutdown()
EOF

step "4. What it unzipped (build/demo/unzipped)"
(cd "$demo/unzipped" && find . -type f -printf '  %10s  %TY-%Tm-%Td %TH:%TM:%TS  %P\n' | sed 's/\.[0-9]*  /  /' | sort -k4)

step "5. Compare with the source (diff -r)"
if diff -r "$demo/sample" "$demo/unzipped"; then
  echo "  identical: $(find "$demo/unzipped" -type f | wc -l) files"
else
  fail "the unzipped files differ from the source"
fi
echo
echo "demo: done; the sample, demo.exe, the dialog's screenshot (dialog.png) and the unzipped files are in build/demo"
