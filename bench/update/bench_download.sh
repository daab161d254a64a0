#!/usr/bin/env bash
# Peak memory of the installer download (UpdateModel, as the program runs it)
# against a hostile HTTPS server on the loopback, through bench_download:
#   fast          a valid installer of SIZE_MB MiB, as fast as the client reads
#   endless-body  a chunked body without end, ended by the 1 GiB installer cap
#   endless-head  a head without end (at most HEAD_MB MiB), ended by the head's time bound
# Each case runs under /usr/bin/time -v; the script prints the end code, the
# time and the peak resident memory. Goal: the peak does not grow with what
# the server sends (well below 100 MiB in every case).
#
#   bench/update/bench_download.sh [size_mb] [head_mb]
# The process runs under ulimit -v (VMEM_KB, default 6 GiB), so that an
# unbounded build cannot take the machine's memory.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-3}"
SIZE_MB="${1:-1024}"
HEAD_MB="${2:-1536}"
VMEM_KB="${VMEM_KB:-6291456}"

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench_download >/dev/null
BENCH="$BUILD_DIR/bench/bench_download"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

run() {
    local name=$1 bytes=$2
    mkdir -p "$WORK/$name"
    local line rss
    line=$( (ulimit -v "$VMEM_KB"; /usr/bin/time -v "$BENCH" "$name" "$bytes" "$WORK/$name" 2>"$WORK/$name.time" \
        | grep '^case=') || true)
    rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$WORK/$name.time")
    status=$(awk -F': ' '/Exit status/ {print $2}' "$WORK/$name.time")
    echo "${line:-case=$name (no result; $(grep -m1 -E 'signal|Command terminated' "$WORK/$name.time" || true))} time_v_peak_rss_mib=${rss:-?} exit=${status:-?}"
    rm -rf "${WORK:?}/$name"
}

run fast $((SIZE_MB * 1024 * 1024))
run endless-body $((4 * 1024 * 1024 * 1024))
run endless-head $((HEAD_MB * 1024 * 1024))
