#!/bin/sh
# qune-ocr --detect-orientation refuses bad usage, missing and damaged models and unreadable
# pictures with their exit codes, each with a message; a page without text answers
# UNKNOWN_ALPHABET. usage: check_detect_orientation.sh QUNE_OCR MODEL_DIR
set -u
tool="$1"
model="$2"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$model/orientation.xml" ] || { echo "no model in $model: skipped"; exit 77; }
convert -size 600x400 xc:white "$dir/blank.png" || fail "convert"
"$tool" --detect-orientation 2>/dev/null; [ $? -eq 2 ] || fail "no picture accepted"
"$tool" --detect-orientation "$dir/blank.png" "$dir/b.png" 2>/dev/null; [ $? -eq 2 ] || fail "two pictures accepted"
"$tool" --resources "$dir/none" --detect-orientation "$dir/blank.png" 2>"$dir/err"; [ $? -eq 4 ] || fail "missing model"
grep -q "no script-and-orientation model" "$dir/err" || fail "missing model not told"
mkdir -p "$dir/res/rnn"
cp "$model"/* "$dir/res/rnn/"
out=$("$tool" --resources "$dir/res" --detect-orientation "$dir/blank.png") || fail "blank page failed"
[ "$out" = "alphabet=UNKNOWN_ALPHABET orientation=0 confidence=0.000" ] || fail "blank page gave '$out'"
printf 'not a picture' > "$dir/bad.png"
"$tool" --resources "$dir/res" --detect-orientation "$dir/bad.png" 2>/dev/null; [ $? -eq 3 ] || fail "bad picture"
# A weights file cut in half and a description that is not one are refused, not read.
head -c 1000 "$model/orientation_weights.caffemodel" > "$dir/res/rnn/orientation_weights.caffemodel"
"$tool" --resources "$dir/res" --detect-orientation "$dir/blank.png" 2>"$dir/err"; [ $? -eq 4 ] || fail "cut weights"
cp "$model/orientation_weights.caffemodel" "$dir/res/rnn/"
printf 'layer { name: ' > "$dir/res/rnn/orientation_net.prototxt"
"$tool" --resources "$dir/res" --detect-orientation "$dir/blank.png" 2>/dev/null; [ $? -eq 4 ] || fail "broken net"
echo ok
