#!/usr/bin/env bash
# The demo removes its working folder when the program ends, but never what
# the user exported: the program here is a stand-in that "exports" one file
# into the folder the demo told it about, then ends.
set -euo pipefail
SCRIPT="$1"
FAKE="$(mktemp -d)"
TMP_FOR_DEMO="$(mktemp -d)"
trap 'rm -rf "$FAKE" "$TMP_FOR_DEMO"' EXIT
mkdir -p "$FAKE/Bin" "$FAKE/tools/bin"

cat > "$FAKE/tools/bin/cloudserver" <<'SH'
#!/bin/sh
echo "PORT 9"
exec sleep 60
SH
cat > "$FAKE/tools/bin/recordcard" <<'SH'
#!/bin/sh
exit 0
SH
# The export folder is the last of the demo's volumes.
cat > "$FAKE/Bin/LumeviaExport" <<'SH'
#!/bin/sh
target="${LUMEVIA_TEST_VOLUMES##*:}"
printf 'recording' > "$target/2023_08_10 07_43_35.mp4"
SH
chmod +x "$FAKE/tools/bin/cloudserver" "$FAKE/tools/bin/recordcard" "$FAKE/Bin/LumeviaExport"

out="$(DISPLAY=:fake TMPDIR="$TMP_FOR_DEMO" bash "$SCRIPT" "$FAKE" 2>&1)" || { echo "$out"; echo "FAIL: the demo failed"; exit 1; }

kept="$(find "$TMP_FOR_DEMO" -name '2023_08_10 07_43_35.mp4' -print -quit)"
if [ -z "$kept" ] || [ "$(cat "$kept")" != recording ]; then
    echo "$out"
    echo "FAIL: the exported file did not outlive the demo"
    exit 1
fi
folder="$(dirname "$kept")"
if ! grep -qF "$folder" <<<"$(tail -n 3 <<<"$out")"; then
    echo "$out"
    echo "FAIL: the demo does not say at its end where the exported files are ($folder)"
    exit 1
fi
echo "PASS: kept in $folder"
