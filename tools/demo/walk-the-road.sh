#!/usr/bin/env bash
# Walk the whole road by hand: starts the local cloud (tools/cloudserver) with
# a CA of its own, makes a sample record card (tools/recordcard) and starts the
# program from a copy of the built Bin folder pointed at both. Then it prints
# how to confirm the log-in as the phone app would.
#
#   tools/demo/walk-the-road.sh [build folder]     (default: build)
#
# Build first (scripts/run, or cmake --build build). Everything the demo makes
# lives in a temporary folder that is removed when the program ends, except
# the folder you export into: it is kept (when anything was exported) and its
# place is printed at the end.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$ROOT/tools/demo/local-cloud.sh"
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
ACCOUNT=100000123

for f in "$BUILD/Bin/LumeviaExport" "$BUILD/tools/bin/cloudserver" "$BUILD/tools/bin/recordcard"; do
    [ -x "$f" ] || { echo "missing $f: build first (scripts/run or cmake --build $BUILD)" >&2; exit 1; }
done

WORK="$(mktemp -d)"
# Outside WORK, so that what the user exported outlives the demo.
EXPORTED="$(mktemp -d "${TMPDIR:-/tmp}/lumevia-demo-exported.XXXXXX")"
SERVER_PID=""
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
    if [ -z "$(ls -A "$EXPORTED" 2>/dev/null)" ]; then
        rmdir "$EXPORTED" 2>/dev/null || true
    else
        echo "Your exported files are kept in $EXPORTED"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

echo "Working in $WORK"
cd "$WORK"

make_cloud_certificates "Demo Cloud CA"

# The cloud answers the program's own version, so no update dialog comes up;
# set CLOUD_VERSION=1.0.0.4 to walk the update road as well.
start_local_cloud "$BUILD" "$ACCOUNT" --version "${CLOUD_VERSION:-1.0.0.3}"

# A sample card for the demo account: encrypted pieces of one device and plain
# pieces of another, with plain twins to compare exports against.
"$BUILD/tools/bin/recordcard" card --root "$WORK/card" --twins "$WORK/twins" \
    --account "$ACCOUNT" --count 4 >/dev/null
"$BUILD/tools/bin/recordcard" card --root "$WORK/card" --twins "$WORK/twins" \
    --account "$ACCOUNT" --device 100024 --date 20230811 --count 2 --plain >/dev/null

copy_program "$BUILD" "$WORK"

cat <<TEXT

The local cloud listens on https://127.0.0.1:$PORT (log: $WORK/cloud.log).
The sample card is the folder $WORK/card (account $ACCOUNT); plain twins in $WORK/twins.

When the QR code shows, confirm the log-in as the phone app would:

    curl --cacert $WORK/ca.pem -X POST https://127.0.0.1:$PORT/control/confirm

Export into $EXPORTED (the demo's volumes are the card and that folder); it is
kept when the demo ends.
The program's log is in $WORK/Bin/log. Close the program to end the demo.

TEXT

# The card is a folder, not a mounted volume: the program is told about it
# through its test-only setting, with a folder to export into beside it (with
# the setting, only the listed folders are volumes).
export LUMEVIA_TEST_VOLUMES="$WORK/card:$EXPORTED"
# A runtime folder of its own, so a program already running elsewhere does not
# turn this start into a second instance.
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb (nothing to see; use a desktop session to walk the road)." >&2
    xvfb-run -a "$WORK/Bin/LumeviaExport" || true
else
    "$WORK/Bin/LumeviaExport" || true
fi
