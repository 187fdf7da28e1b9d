#!/usr/bin/env bash
# Builds the client and starts it in a window, against the local store with its
# demo catalogue unless VARNHOLT_STORE_URL points elsewhere.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
./scripts/setup-deps.sh
./scripts/build.sh default

client="$top/build/Varnholt.app/Contents/MacOS/Varnholt"
# The build folder is no Applications folder; the client is not to offer to move
# itself out of it.
run_flags=(-DebugSkipMoveOffer YES)
if [[ -n "${VARNHOLT_STORE_URL:-}" ]]; then
  exec "$client" "${run_flags[@]}" "$@"
fi

# The local store prints the client's settings for it ("NAME=value" lines, then
# "ready"); the client is pointed at it through those variables, and the store
# is stopped when the client exits.
state=$(mktemp -d "${TMPDIR:-/tmp}/varnholt-run-XXXXXX")
"$top/build/varnholt-store" --catalogue "$top/tests/fixtures/store/demo-catalogue.plist" \
  --ca-file "$state/store-ca.pem" >"$state/store.out" 2>"$state/store.err" &
store_pid=$!
stop_store() {
  kill "$store_pid" 2>/dev/null || true
  wait "$store_pid" 2>/dev/null || true
  rm -rf "$state"
}
trap stop_store EXIT

for _ in $(seq 1 100); do
  grep -qx ready "$state/store.out" 2>/dev/null && break
  if ! kill -0 "$store_pid" 2>/dev/null; then
    echo "The local store did not start:" >&2
    cat "$state/store.err" >&2
    exit 1
  fi
  sleep 0.1
done
grep -qx ready "$state/store.out" || { echo "The local store did not answer in time." >&2; exit 1; }

while IFS='=' read -r name value; do
  case "$name" in
    VARNHOLT_STORE_URL|VARNHOLT_STORE_HTTP_URL|VARNHOLT_STORE_DOMAIN|VARNHOLT_CA_FILE) export "$name=$value" ;;
  esac
done <"$state/store.out"
echo "Local store at $VARNHOLT_STORE_URL (and $VARNHOLT_STORE_HTTP_URL)"

status=0
"$client" "${run_flags[@]}" "$@" || status=$?
exit "$status"
