#!/usr/bin/env bash
# Strength and cost of the key check for pieces with 1- and 2-byte NAL length
# prefixes: one enciphered piece of every such framing, and of every first key
# frame cameras make besides an IDR picture of the stored size, each run
# through bench_keycheck with KEYS random keys and NOISE packets of noise that
# frames. Prints one row a piece: the right key taken or not and its cost in
# microseconds, wrong keys whose noise frames and wrong keys taken, framed
# noise taken. Goals: the right key taken everywhere, nothing else taken with
# 1-byte prefixes, no more than before with 2-byte ones.
#
#   bench/export/bench_keycheck.sh [keys] [noise packets] [seed]
# The pieces are cached in $BUILD_DIR/bench-keycheck-pieces; BENCH_KEYCHECK
# names another bench_keycheck binary to run on them (an older build).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-3}"
KEYS="${1:-1000000}"
NOISE="${2:-100000}"
SEED="${3:-1}"
ACCOUNT=1234567890

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench_keycheck recordcard >/dev/null
BENCH="${BENCH_KEYCHECK:-$BUILD_DIR/bench/bench_keycheck}"
RECORDCARD="$BUILD_DIR/tools/bin/recordcard"
PIECES="$BUILD_DIR/bench-keycheck-pieces"
mkdir -p "$PIECES"

# name|recordcard options
ROWS=(
    "H.264 1-byte|--nal-length 1"
    "H.264 2-byte|--nal-length 2"
    "HEVC 1-byte|--hevc --nal-length 1 --width 64 --height 64 --bitrate-k 8"
    "HEVC 2-byte|--hevc --nal-length 2"
    "H.264 1-byte, private first unit|--nal-length 1 --private-unit"
    "H.264 1-byte, intra refresh|--nal-length 1 --intra-refresh"
    "H.264 2-byte, intra refresh|--nal-length 2 --intra-refresh"
    "H.264 1-byte, I not IDR|--nal-length 1 --non-idr-key"
    "H.264 2-byte, I not IDR|--nal-length 2 --non-idr-key"
    "H.264 1-byte, malformed SEI|--nal-length 1 --malformed-sei"
    "H.264 2-byte, malformed SEI|--nal-length 2 --malformed-sei"
    "HEVC 1-byte, malformed SEI|--hevc --nal-length 1 --width 64 --height 64 --bitrate-k 8 --malformed-sei"
    "H.264 1-byte, coded size stored|--nal-length 1 --width 320 --height 180 --stored-size 320x192"
    "H.264 2-byte, coded size stored|--nal-length 2 --width 320 --height 180 --stored-size 320x192"
    "HEVC 1-byte, coded size stored|--hevc --nal-length 1 --width 64 --height 60 --bitrate-k 4 --stored-size 64x64"
    "HEVC 2-byte, coded size stored|--hevc --nal-length 2 --width 320 --height 180 --stored-size 320x192"
    # The same picture with the size stored as it is, for the row above.
    "HEVC 2-byte, 320x180|--hevc --nal-length 2 --width 320 --height 180"
)

printf '%-34s %6s %6s %9s %8s %8s %9s %9s\n' "piece" "bytes" "right" "right_us" "framed" "taken" "noise" "taken"
for row in "${ROWS[@]}"; do
    name="${row%%|*}"
    options="${row#*|}"
    piece="$PIECES/$(echo "$name" | tr -c 'A-Za-z0-9' '_').mp4"
    if [ ! -f "$piece.enc" ]; then
        # shellcheck disable=SC2086
        "$RECORDCARD" piece --out "$piece" --piece-ms 400 $options
        "$RECORDCARD" encipher --account "$ACCOUNT" "$piece" "$piece.enc"
    fi
    # A non-zero exit only says that something was taken that should not
    # have been, or the other way round: the row shows which.
    # Noise taken is written to the working folder for a closer look.
    mkdir -p "$piece.taken"
    out=$(cd "$piece.taken" && "$BENCH" "$piece.enc" "$ACCOUNT" "$KEYS" "$SEED" "$NOISE" | tail -1 || true)
    value() { echo " $out" | sed -n "s/.* $1=\([0-9.]*\).*/\1/p"; }
    printf '%-34s %6s %6s %9s %8s %8s %9s %9s\n' "$name" "$(value frame_bytes)" "$(value right_key_accepted)" \
        "$(value right_key_us)" "$(value framed)" "$(value accepted)" "$(value framed_noise)" \
        "$(value framed_noise_accepted)"
done
