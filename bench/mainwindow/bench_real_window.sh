#!/usr/bin/env bash
# Opening a disk of many devices through the real program, as a user does it:
# the built program (a copy of Bin, with its resource folder) logs in against
# the local cloud (tools/cloudserver, confirming at once) and shows its main
# window under Xvfb over a card made by tools/recordcard, with DEVICES devices
# of two recordings each. bench_window_probe then double-clicks the disk tile
# with X input events and times until the list's first row is on the screen,
# RUNS times (going back to the disk page in between).
#
#   bench/mainwindow/bench_real_window.sh [devices] [runs]     (default 5000, 5)
#
# BUILD_DIR (default build) is built first: the program, the tools, the probe.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
. "$ROOT/tools/demo/local-cloud.sh"
BUILD_DIR="$(cd "${BUILD_DIR:-$ROOT/build}" 2>/dev/null && pwd || echo "${BUILD_DIR:-$ROOT/build}")"
JOBS="${JOBS:-3}"
DEVICES="${1:-5000}"
RUNS="${2:-5}"
ACCOUNT=100000123

if [ -z "${BENCH_UNDER_XVFB:-}" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS" --target LumeviaExport cloudserver recordcard bench_window_probe \
        app_resources >/dev/null
    # One X server for the program and the probe, which reads its screen.
    BENCH_UNDER_XVFB=1 BUILD_DIR="$BUILD_DIR" exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$DEVICES" "$RUNS"
fi

WORK="$(mktemp -d)"
SERVER_PID=""
PROGRAM_PID=""
cleanup() {
    [ -n "$PROGRAM_PID" ] && kill "$PROGRAM_PID" 2>/dev/null && wait "$PROGRAM_PID" 2>/dev/null || true
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"

make_cloud_certificates "Bench Cloud CA"
start_local_cloud "$BUILD_DIR" "$ACCOUNT" --version 1.0.0.3 --auto-confirm

# One device of two real recordings, the others hard links of it.
RECORD="$WORK/card/corvenix/record/$ACCOUNT"
"$BUILD_DIR/tools/bin/recordcard" card --root "$WORK/card" --twins "$WORK/twins" --account "$ACCOUNT" \
    --device 100000 --count 2 >/dev/null
for ((i = 1; i < DEVICES; i++)); do
    echo "$((100000 + i))"
done | (cd "$RECORD" && xargs -P 4 -n 200 sh -c 'for d; do cp -al 100000 "$d"; done' sh)
[ "$(ls "$RECORD" | wc -l)" -eq "$DEVICES" ] || { echo "the card is incomplete" >&2; exit 1; }

copy_program "$BUILD_DIR" "$WORK"
export LUMEVIA_TEST_VOLUMES="$WORK/card"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
"$WORK/Bin/LumeviaExport" > program.log 2>&1 &
PROGRAM_PID=$!

echo "devices=$DEVICES runs=$RUNS"
"$BUILD_DIR/bench/bench_window_probe" "$PROGRAM_PID" "$RUNS"
