#!/usr/bin/env bash
# Export speed: a card with MINUTES minutes of 10-second 720p pieces for one
# device (60 minutes: about 470 MB), encrypted, with plain twins. Times the
# export of all its recordings through the engine (bench_export) against
#   (a) `ffmpeg -f concat -safe 0 -c copy` once per recording over the plain twins,
#   (b) `cp` of the same piece bytes,
# on a warm page cache, and prints MB/s, both ratios and the export's peak memory.
# Goals: engine time at most 0.1 x the ffmpeg time; peak memory below 64 MiB.
#
#   bench/export/bench_export.sh [minutes] [runs] [NAL length prefix: 4, 2 or 1]
# The card is cached in $BUILD_DIR/bench-export-card-<minutes>m (with 1- or
# 2-byte prefixes: ...-<minutes>m-nal<n>). Short prefixes are where the
# export decodes the first key frame of every piece.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
JOBS="${JOBS:-3}"
MINUTES="${1:-60}"
RUNS="${2:-3}"
NAL_LENGTH="${3:-4}"
ACCOUNT=123456789
DEVICE=100023
DATE=20230810
PIECE_MS=10000

cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$JOBS" --target bench_export recordcard >/dev/null
BENCH="$BUILD_DIR/bench/bench_export"
RECORDCARD="$BUILD_DIR/tools/bin/recordcard"

CARD="$BUILD_DIR/bench-export-card-${MINUTES}m"
[ "$NAL_LENGTH" = 4 ] || CARD="$CARD-nal$NAL_LENGTH"
PIECES=$(( MINUTES * 60000 / PIECE_MS ))
if [ ! -f "$CARD/.complete" ]; then
    echo "Generating $PIECES pieces of 720p in $CARD ..."
    rm -rf "$CARD"
    # 12 distinct encodes, reused for the other pieces: the content does not
    # change what the export does per byte.
    "$RECORDCARD" card --root "$CARD/card" --twins "$CARD/twins" --account "$ACCOUNT" --device "$DEVICE" \
        --date "$DATE" --count "$PIECES" --distinct 12 --piece-ms "$PIECE_MS" \
        --width 1280 --height 720 --fps 25 --gop 50 --bitrate-k 1000 --nal-length "$NAL_LENGTH"
    touch "$CARD/.complete"
fi
RECORD_ROOT="$CARD/card/corvenix/record"
PIECE_DIR="$RECORD_ROOT/$ACCOUNT/$DEVICE/$DATE"
TWIN_DIR="$CARD/twins/$DEVICE/$DATE"
BYTES=$(du -sb "$PIECE_DIR" | cut -f1)

WORK="$(mktemp -d "$BUILD_DIR/bench-export-work.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# Warm the page cache, so every contender reads from memory.
cat "$PIECE_DIR"/* "$TWIN_DIR"/* >/dev/null

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

engine_times=()
peak_kb=0
for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/engine"; mkdir -p "$WORK/engine"
    /usr/bin/time -v -o "$WORK/time.txt" "$BENCH" "$RECORD_ROOT" "$ACCOUNT" "$DEVICE" "$WORK/engine" >"$WORK/engine.txt"
    cat "$WORK/engine.txt"
    engine_times+=("$(sed -n 's/.* seconds=\([0-9.]*\).*/\1/p' "$WORK/engine.txt")")
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$WORK/time.txt")
    [ "$kb" -gt "$peak_kb" ] && peak_kb=$kb
done
RECORDINGS=$(ls "$WORK/engine" | wc -l)

# (a) by hand: one concat per recording of three consecutive 10 s pieces.
mkdir -p "$WORK/lists" "$WORK/ffmpeg"
ls "$TWIN_DIR" | sort -n | awk -v dir="$TWIN_DIR" -v lists="$WORK/lists" \
    '{ f = sprintf("%s/%05d.txt", lists, int((NR - 1) / 3)); printf "file '\''%s/%s'\''\n", dir, $0 > f }'
t0=$(now)
for list in "$WORK"/lists/*.txt; do
    ffmpeg -nostdin -hide_banner -loglevel error -y -f concat -safe 0 -i "$list" -c copy \
        "$WORK/ffmpeg/$(basename "$list" .txt).mp4"
done
ffmpeg_s=$(echo "$(now) - $t0" | bc -l)

# (b) cp of the same piece bytes.
cp_times=()
for _ in $(seq "$RUNS"); do
    rm -rf "$WORK/cp"
    t0=$(now)
    cp -r "$PIECE_DIR" "$WORK/cp"
    cp_times+=("$(echo "$(now) - $t0" | bc -l)")
done

engine_s=$(printf '%s\n' "${engine_times[@]}" | median)
cp_s=$(printf '%s\n' "${cp_times[@]}" | median)
mb=$(echo "$BYTES / 1000000" | bc -l)
printf '\ncard: %d pieces, %d recordings, %.1f MB (%d minutes of 720p, %d-byte NAL lengths)\n' "$PIECES" "$RECORDINGS" \
    "$mb" "$MINUTES" "$NAL_LENGTH"
printf 'engine export:     %7.3f s  %7.1f MB/s  (median of %d)\n' "$engine_s" "$(echo "$mb / $engine_s" | bc -l)" "$RUNS"
printf 'ffmpeg concat:     %7.3f s  %7.1f MB/s\n' "$ffmpeg_s" "$(echo "$mb / $ffmpeg_s" | bc -l)"
printf 'cp:                %7.3f s  %7.1f MB/s  (median of %d)\n' "$cp_s" "$(echo "$mb / $cp_s" | bc -l)" "$RUNS"
printf 'engine / ffmpeg:   %7.3f  (goal <= 0.1)\n' "$(echo "$engine_s / $ffmpeg_s" | bc -l)"
printf 'engine / cp:       %7.3f\n' "$(echo "$engine_s / $cp_s" | bc -l)"
printf 'peak memory:       %7.1f MiB (goal < 64)\n' "$(echo "$peak_kb / 1024" | bc -l)"
