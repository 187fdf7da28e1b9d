#!/usr/bin/env bash
# Builds the client and starts it in a window, against the local store with its
# demo catalogue unless VARNHOLT_STORE_URL points elsewhere.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/setup-deps.sh
./scripts/build.sh default
exec "$top/build/Varnholt.app/Contents/MacOS/Varnholt" "$@"
