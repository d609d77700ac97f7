# Runs inside the guest (sourced by the job script the host writes into the
# shared folder /xfer): runs Windows programs under 32-bit Wine, one after
# the other in one Wine session.
#
#   i686_run DIR WINVER XVFB SECONDS PROGRAM.exe [ARGS...]
#
# copies PROGRAM.exe to C:\run\, empties C:\out and the temporary folder
# (C:\users\root\Temp: Wine sets TMP and TEMP itself), copies DIR/before/
# (when present) into C:\out, runs the program with ARGS (Windows paths such
# as C:\out are passed as written) under Windows version WINVER ("" for
# Wine's default, an NT version) with an X server when XVFB is 1, and writes
# into DIR: rc (the exit code, 124 after SECONDS), stdout, stderr, out/
# (C:\out afterwards, times kept) and tmp.txt (what was left in the
# temporary folder).  Extra environment variables for the program come from
# I686_ENV ("NAME=VALUE ...", no blanks inside a value).  When I686_LAUNCHER
# names a Windows program, that program is run instead, with
# C:\run\PROGRAM.exe and ARGS as its arguments (for example one that starts
# the program with no standard handles).  When DIR/driver exists, its lines
# are uidriver.exe commands, run one after the other beside the program.

export WINEPREFIX=/root/.wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" TZ=UTC LANG=C.UTF-8 HOME=/root
unset DISPLAY
I686_DRIVE=$WINEPREFIX/drive_c
I686_TEMP=$I686_DRIVE/users/root/Temp
I686_WINVER=
I686_XVFB=

i686_log() { echo "[$(cut -d' ' -f1 /proc/uptime)s] $*"; }

# The wineserver stays up for the whole boot, so each program after the
# first starts in about a second instead of Wine's cold start.
wineserver -p

i686_winver() {
  [ "$1" = "$I686_WINVER" ] && return 0
  if [ -n "$1" ]; then
    wine reg add 'HKCU\Software\Wine' /v Version /d "$1" /f >/dev/null 2>&1
  else
    wine reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1
  fi
  I686_WINVER=$1
}

i686_xvfb() {
  [ -n "$I686_XVFB" ] && return 0
  Xvfb :9 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  I686_XVFB=$!
  n=0
  while [ ! -S /tmp/.X11-unix/X9 ] && [ $n -lt 300 ]; do sleep 0.1; n=$((n + 1)); done
}

i686_run() {
  dir=$1 winver=$2 xvfb=$3 secs=$4 program=$5
  shift 5
  i686_winver "$winver"
  rm -rf "$I686_DRIVE/run" "$I686_DRIVE/out" "$I686_TEMP"
  mkdir -p "$I686_DRIVE/run" "$I686_DRIVE/out" "$I686_TEMP"
  [ -d "$dir/before" ] && cp -a "$dir/before/." "$I686_DRIVE/out/"
  name=$(basename "$program")
  cp "$program" "$I686_DRIVE/run/$name"
  display=
  if [ "$xvfb" = 1 ]; then
    i686_xvfb
    display=DISPLAY=:9
  fi
  i686_log "start $name $*"
  set -- "C:\\run\\$name" "$@"
  if [ -n "${I686_LAUNCHER:-}" ]; then
    cp "$I686_LAUNCHER" "$I686_DRIVE/run/"
    set -- "C:\\run\\$(basename "$I686_LAUNCHER")" "$@"
  fi
  # The case's uidriver commands (one per line, shell-quoted) answer the
  # program's windows while it runs.
  driver=
  if [ -f "$dir/driver" ]; then
    (while read -r line; do
       eval "set -- $line"
       env $display timeout -k 5 "$secs" wine /xfer/uidriver.exe "$@" || echo "uidriver $line: exit $?"
     done <"$dir/driver") >"$dir/driver.log" 2>&1 &
    driver=$!
  fi
  # shellcheck disable=SC2086
  (cd "$I686_DRIVE/run" && env $display ${I686_ENV:-} timeout -k 5 "$secs" wine "$@") \
    >"$dir/stdout" 2>"$dir/stderr" </dev/null
  rc=$?
  [ -n "$driver" ] && wait "$driver"
  i686_log "exit $rc"
  if [ $rc = 124 ] || [ $rc = 137 ]; then
    rc=124
    wineserver -k
    wineserver -p
  fi
  rm -rf "$dir/out"
  cp -a "$I686_DRIVE/out" "$dir/out"
  ls -A "$I686_TEMP" >"$dir/tmp.txt"
  echo $rc >"$dir/rc"
}
