#!/usr/bin/env bash
# Builds everything and runs every test: the whole suite under a private X server
# and a private D-Bus session, and the headless tests again in a sanitizer build.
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
exit $status
