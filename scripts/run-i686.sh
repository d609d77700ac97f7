#!/bin/sh
# Runs one 32-bit Windows program under 32-bit Wine in a throwaway copy of
# the guest machine (see scripts/i686-vm.sh) and gives back its results:
#
#   scripts/run-i686.sh [--winver VER] [--xvfb] [--timeout SECONDS] [--out DIR] PROGRAM.exe [ARGS...]
#
# The program runs as C:\run\PROGRAM.exe with the arguments as given; C:\out
# is an empty folder for it to write to (pass it in ARGS, e.g. -silent C:\out)
# and is copied back to DIR afterwards, file times kept.  The temporary
# folder is C:\users\root\Temp.  --winver sets the Windows version Wine reports (win98, win95,
# winxp, win7...; default: Wine's own, an NT version); --xvfb gives the
# program an X server, which windows and message boxes need; --timeout
# bounds the program's run (default 600 s).  The program's standard output
# and error are printed on ours, and the exit code is the program's (124
# when it ran out of time), or 125 when the machine itself failed.
# Builds the guest image first when it is missing (scripts/setup-i686.sh).
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/i686-vm.sh"

usage() { echo "usage: $0 [--winver VER] [--xvfb] [--timeout SECONDS] [--out DIR] PROGRAM.exe [ARGS...]" >&2; exit 125; }
winver= xvfb=0 secs=600 out=
while [ $# -gt 0 ]; do
  case $1 in
    --winver) [ $# -ge 2 ] || usage; winver=$2; shift 2 ;;
    --xvfb) xvfb=1; shift ;;
    --timeout) [ $# -ge 2 ] || usage; secs=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || usage
program=$1
shift
[ -f "$program" ] || { echo "run-i686: no such program: $program" >&2; exit 125; }

sh "$here/setup-i686.sh" || { echo "run-i686: no guest image" >&2; exit 125; }
image=$(i686_image_dir)

xfer=$(mktemp -d "${TMPDIR:-/tmp}/ambrel-i686-XXXXXX")
trap 'rm -rf "$xfer"' EXIT
mkdir -p "$xfer/result"
cp "$here/i686-guest.sh" "$xfer/guest.sh"
cp "$program" "$xfer/$(basename "$program")"

quote() { printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"; }
{
  echo ". /xfer/guest.sh"
  printf 'i686_run /xfer/result %s %s %s %s' "$(quote "$winver")" "$xvfb" "$secs" "$(quote "/xfer/$(basename "$program")")"
  for arg in "$@"; do printf ' %s' "$(quote "$arg")"; done
  echo
} > "$xfer/job.sh"

i686_boot "$image" "$xfer" $((secs + 600))
result=$xfer/result
if [ ! -f "$result/rc" ]; then
  echo "run-i686: the machine failed before the program ended; the end of its console and job log:" >&2
  tail -n 30 "$xfer/console.log" "$xfer/job.log" >&2 2>/dev/null
  exit 125
fi
cat "$result/stdout"
cat "$result/stderr" >&2
if [ -n "$out" ]; then
  mkdir -p "$out"
  cp -a "$result/out/." "$out/"
fi
exit "$(cat "$result/rc")"
