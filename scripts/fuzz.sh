#!/bin/sh
# Runs every fuzz target for FUZZ_SECONDS (default 60) seconds, one after
# the other, and prints one line per target:
#     target NAME: N runs, 0 crashes (cov C, corpus K inputs)
# A finding stops nothing else; its input is kept in build/fuzz/findings
# and the script exits non-zero at the end.  Each target starts from its
# committed seeds, the regression inputs and what earlier runs on this
# machine found (build/fuzz/corpus/NAME, which grows from run to run).
# FUZZ_TARGETS limits the run to some targets ("inflate zip_reader").
set -u
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
# ccache speeds up rebuilds where the machine has it; nothing needs it.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
fi

cmake --preset fuzz >/dev/null || exit 1
targets=${FUZZ_TARGETS:-$(ls tests/fuzz/fuzz_*.cpp | sed 's|.*/fuzz_||; s|\.cpp$||')}
for t in $targets; do
  cmake --build build/fuzz --target "fuzz_$t" -j "${JOBS:-2}" >/dev/null || { echo "fuzz: cannot build fuzz_$t" >&2; exit 1; }
done

failed=0
for t in $targets; do
  work=build/fuzz/corpus/$t
  findings=build/fuzz/findings
  mkdir -p "$work" "$findings"
  log=build/fuzz/$t.log
  seeds=tests/fuzz/corpus/$t
  regressions=tests/fuzz/regressions/$t
  [ -d "$regressions" ] || regressions=
  # stdout and stderr of the code under test are closed (the builder prints
  # warnings); libFuzzer and the sanitizers report on their own copy.
  build/fuzz/fuzz_$t -max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=3 \
      -timeout=20 -rss_limit_mb=1536 -artifact_prefix="$findings/$t-" \
      "$work" "$seeds" $regressions >"$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
  corpus=$(ls "$work" | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "target $t: ${runs:-0} runs, 0 crashes (cov ${cov:-?}, corpus $corpus inputs)"
  else
    failed=1
    found=$(ls -t "$findings"/"$t"-* 2>/dev/null | head -1)
    kind=crash
    grep -q 'ERROR: libFuzzer: timeout' "$log" && kind="crash (a timeout)"
    grep -q 'ERROR: libFuzzer: out-of-memory' "$log" && kind="crash (out of memory)"
    echo "target $t: ${runs:-?} runs, 1 $kind (input ${found:-not saved}; log $log)"
  fi
done
exit $failed
