#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang 14 (libFuzzer, ASan, UBSan)
# in build-fuzz/ and runs each for a number of executions, a few at a time.
#
#   scripts/fuzz.sh [target ...]      every target when none is named
#
# Settings (environment):
#   FUZZ_RUNS      executions per target (default 10000000)
#   FUZZ_PARALLEL  targets fuzzed at once, one process each (default 4)
#   FUZZ_SECONDS   stop a target after this many seconds as well (default: no limit)
#
# Seeds come from tests/fuzz/seeds/<target>; new inputs the fuzzer finds go to
# build-fuzz/corpus/<target>, crashes to build-fuzz/artifacts/, logs to
# build-fuzz/logs/. Ends with one line per target: executions, seconds, speed,
# coverage, corpus size and whether it crashed. Exits non-zero when any did.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
runs=${FUZZ_RUNS:-10000000}
parallel=${FUZZ_PARALLEL:-4}
seconds=${FUZZ_SECONDS:-0}
build=build-fuzz

# clang and libFuzzer's runtime are needed only here, so this script installs
# them rather than the project's package list.
missing=()
command -v clang++-14 >/dev/null || missing+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get install -y "${missing[@]}" || exit 1
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVH_FUZZ=ON \
  -DVH_BUILD_BENCH=OFF >/dev/null || exit 1
cmake --build "$build" --target fuzz_targets -j "$(nproc)" || exit 1

targets=("$@")
if ((${#targets[@]} == 0)); then
  for f in "$build"/tests/fuzz/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
mkdir -p "$build/logs" "$build/artifacts"

fuzz_one() {
  local t=$1 seeds="tests/fuzz/seeds/$1"
  mkdir -p "$build/corpus/$t"
  local limit=()
  ((seconds > 0)) && limit=(-max_total_time="$seconds")
  "$build/tests/fuzz/fuzz_$t" -runs="$runs" "${limit[@]}" -max_len=16384 -timeout=20 -rss_limit_mb=2560 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "$seeds" \
    >"$build/logs/$t.log" 2>&1
  echo "$t exit $?" >>"$build/logs/$t.log"
}

running=0
for t in "${targets[@]}"; do
  echo "fuzzing $t ($runs runs)"
  fuzz_one "$t" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
printf '%-16s %12s %8s %10s %8s %8s %s\n' target executions seconds exec/s cov corpus result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
  secs=$(grep -o 'Done [0-9]* runs in [0-9]* second' "$log" | grep -o 'in [0-9]*' | grep -o '[0-9]*')
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  corp=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  result=ok
  if grep -q "run interrupted" "$log"; then
    # libFuzzer's own exit on SIGINT: stopped by hand, nothing found.
    result=interrupted
  elif grep -q "exit [1-9]" "$log"; then
    result="CRASH (see $log)"
    status=1
  fi
  printf '%-16s %12s %8s %10s %8s %8s %s\n' "$t" "${execs:-?}" "${secs:-?}" "${speed:-?}" "${cov:-?}" "${corp:-?}" \
    "$result"
done
exit $status
