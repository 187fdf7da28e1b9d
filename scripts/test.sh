#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite under a private X server
# and a private D-Bus session, the headless tests again in a sanitizer build, and
# each headless test program once more whole, in shuffled order, in one process
# (tests must pass in any order; VH_TEST_SEED=<n> repeats an order).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/setup-deps.sh || exit 1
./scripts/build.sh default || exit 1
./scripts/build.sh sanitize || exit 1

jobs=$(nproc)
status=0
echo "== sanitizer build: headless tests =="
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- ctest --preset sanitize -LE gui -j "$jobs" || status=1
echo "== whole suite =="
xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
  dbus-run-session -- ctest --preset default -j "$jobs" || status=1

seed=${VH_TEST_SEED:-$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))}
echo "== headless test programs, each whole and shuffled (seed $seed) =="
logs=$(mktemp -d)
# Each program runs with its own private bus (the test main starts one); the
# programs run side by side.
xargs -a build/tests/headless-test-programs.txt -P "$jobs" -I{} sh -c '
  program="$1"; log="$2/$(basename "$program").log"
  if timeout 900 "$program" --gtest_shuffle --gtest_random_seed="$3" >"$log" 2>&1; then
    echo "$(basename "$program"): passed"
  else
    echo "$(basename "$program"): FAILED (seed $3)"; grep -E "^\[  FAILED  \]|Failure" "$log" | head -40
    exit 1
  fi' _ {} "$logs" "$seed" || status=1
rm -rf "$logs"
exit $status
