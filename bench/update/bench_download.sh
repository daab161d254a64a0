#!/usr/bin/env bash
# Time and peak memory of the installer download (UpdateModel, as the program
# runs it) against a hostile HTTPS server on the loopback, through
# bench_download:
#   fast          a valid installer of SIZE_MB MiB, as fast as the client
#                 reads: RUNS runs with the model's own read-ahead (how far
#                 the download may run ahead of its file before the network is
#                 held back) and as many with each read-ahead of COMPARE_KIB,
#                 interleaved
#   endless-body  a chunked body without end, ended by an installer cap of 4 GiB
#   endless-head  a head without end (at most HEAD_MB MiB), ended by the head's time bound
# Each case runs under /usr/bin/time -v; the script prints the end code, the
# time and the peak resident memory of every run, then the median, lowest and
# highest time and the highest peak of the valid installer for each
# read-ahead. Goals: with the model's read-ahead the valid installer is not
# slower than with the network held back from the first byte, as it was
# (median against median; the machine's load shows in single runs), and the
# peak does not grow with what the server sends (well below 100 MiB in every
# case).
#
#   bench/update/bench_download.sh [size_mb] [head_mb]
# RUNS (default 5): runs of the valid installer per read-ahead.
# COMPARE_KIB (default 0, the network held back from the first byte):
# read-aheads in KiB to compare with, separated by blanks.
# The process runs under ulimit -v (VMEM_KB, default 6 GiB), so that an
# unbounded build cannot take the machine's memory. The installer is written
# below TMPDIR (default /tmp).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-3}"
SIZE_MB="${1:-1024}"
HEAD_MB="${2:-1536}"
VMEM_KB="${VMEM_KB:-6291456}"
RUNS="${RUNS:-5}"
COMPARE_KIB="${COMPARE_KIB-0}"

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench_download >/dev/null
BENCH="$BUILD_DIR/bench/bench_download"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
RESULTS="$WORK/results"
: > "$RESULTS"

# run <case> <bytes> [read-ahead in bytes]
run() {
    local name=$1 bytes=$2 bound=${3:-}
    mkdir -p "$WORK/$name"
    local line rss status
    line=$( (ulimit -v "$VMEM_KB"; /usr/bin/time -v "$BENCH" "$name" "$bytes" "$WORK/$name" ${bound:+"$bound"} \
        2>"$WORK/$name.time" | grep '^case=') || true)
    rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.1f", $2 / 1024}' "$WORK/$name.time")
    status=$(awk -F': ' '/Exit status/ {print $2}' "$WORK/$name.time")
    line="${line:-case=$name (no result; $(grep -m1 -E 'signal|Command terminated' "$WORK/$name.time" || true))} time_v_peak_rss_mib=${rss:-?} exit=${status:-?}"
    echo "$line"
    echo "$line" >> "$RESULTS"
    rm -rf "${WORK:?}/$name"
}

for _ in $(seq 1 "$RUNS"); do
    run fast $((SIZE_MB * 1024 * 1024))
    for kib in $COMPARE_KIB; do
        run fast $((SIZE_MB * 1024 * 1024)) $((kib * 1024))
    done
done
run endless-body $((4 * 1024 * 1024 * 1024))
run endless-head $((HEAD_MB * 1024 * 1024))

echo "valid installer of $SIZE_MB MiB, $RUNS runs per read-ahead:"
awk '
    /^case=fast / {
        for (i = 1; i <= NF; i++) {
            split($i, kv, "=")
            v[kv[1]] = kv[2]
        }
        b = v["read_ahead"]
        times[b] = times[b] " " v["seconds"]
        if (v["end"] != 200) failed[b]++
        if (v["time_v_peak_rss_mib"] + 0 > peak[b]) peak[b] = v["time_v_peak_rss_mib"] + 0
    }
    END {
        for (b in times) {
            n = split(substr(times[b], 2), t, " ")
            # sort the times
            for (i = 2; i <= n; i++) {
                x = t[i]
                for (j = i - 1; j >= 1 && t[j] > x; j--) t[j + 1] = t[j]
                t[j + 1] = x
            }
            median = n % 2 ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
            printf "  read-ahead %s: median %.2f s (%.2f to %.2f), peak %.1f MiB%s\n",
                   b == 0 ? "0 (held back from the first byte)" : b / 1024 " KiB", median, t[1], t[n], peak[b],
                   failed[b] ? ", " failed[b] " runs failed" : ""
        }
    }' "$RESULTS" | sort
