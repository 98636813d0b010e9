#!/bin/sh
# Makes the comparison corpus: every symbology from a real encoder (zint, qrencode) at 2, 3
# and 4 pixels per module, turned by quarter turns, slanted up to 10 degrees, blurred and
# noised; each page as a one-bit PBM (for the engine) and PNG (for ZXingReader, zbarimg).
# Writes DIR/manifest.tsv: stem, symbology, condition, engine type, checksum, expected text.
# Usage: make_corpus.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
manifest="$dir/manifest.tsv"
: > "$manifest"

# name | engine type | checksum (-1 default) | encoder (uses $S zint scale, $Q qrencode size, $OUT) | data | expected
symbols() {
cat <<'TABLE'
ean13|1|1|zint -b EANX --scale=$S -d "$DATA" -o $OUT|400638133393|4006381333931
ean13|1|1|zint -b EANX --scale=$S -d "$DATA" -o $OUT|590123412345|5901234123457
ean8|2|0|zint -b EANX --scale=$S -d "$DATA" -o $OUT|9638507|96385074
upca|7|0|zint -b UPCA --scale=$S -d "$DATA" -o $OUT|03600029145|036000291452
upce|8|0|zint -b UPCE --scale=$S -d "$DATA" -o $OUT|0425261|4252614
code128|16|-1|zint -b CODE128 --scale=$S -d "$DATA" -o $OUT|Qune-128/abc|Qune-128/abc
code128|16|-1|zint -b CODE128 --scale=$S -d "$DATA" -o $OUT|123456789012|123456789012
code39|12|-1|zint -b CODE39 --scale=$S -d "$DATA" -o $OUT|CODE-39 42|CODE-39 42
code39ascii|13|-1|zint -b EXCODE39 --scale=$S -d "$DATA" -o $OUT|Mixed case!|Mixed case!
code93|15|-1|zint -b CODE93 --scale=$S -d "$DATA" -o $OUT|Code93 test|Code93 test
i2of5|10|0|zint -b C25INTER --scale=$S -d "$DATA" -o $OUT|12345678|12345678
codabar|9|0|zint -b CODABAR --scale=$S -d "$DATA" -o $OUT|A40156B|A40156B
msi|5|-1|zint -b MSI_PLESSEY --vers=1 --scale=$S -d "$DATA" -o $OUT|80523|80523
postnet|18|-1|zint -b POSTNET --scale=$S -d "$DATA" -o $OUT|555551237|555551237
pdf417|17|-1|zint -b PDF417 --scale=$S -d "$DATA" -o $OUT|PDF417 of the kit, 2026|PDF417 of the kit, 2026
pdf417|17|-1|zint -b PDF417 --scale=$S -d "$DATA" -o $OUT|0123456789012345678901234567890123456789|0123456789012345678901234567890123456789
qr_numeric|28|-1|qrencode -l L -s $Q -o $OUT "$DATA"|31415926535897932384|31415926535897932384
qr_alnum|28|-1|qrencode -l M -s $Q -o $OUT "$DATA"|QUNE KIT-41 $%*+./:|QUNE KIT-41 $%*+./:
qr_byte|28|-1|qrencode -l Q -s $Q -o $OUT "$DATA"|bytes: hello, world|bytes: hello, world
qr_byte_h|28|-1|qrencode -l H -s $Q -o $OUT "$DATA"|https://example.org/qune?id=41&x=y|https://example.org/qune?id=41&x=y
qr_kanji|28|-1|qrencode -k -l H -s $Q -o $OUT "$(printf %s "$DATA" | iconv -t SJIS)"|漢字テスト|漢字テスト
TABLE
}

# condition | pixels per module | ImageMagick steps
conditions() {
cat <<'TABLE'
2ppm|2|
3ppm|3|
4ppm|4|
rot90|3|-rotate 90
rot180|3|-rotate 180
rot270|2|-rotate 270
slant5|3|-background white -rotate 5
slant10|3|-background white -rotate -10
blur_noise|3|-blur 0x0.8 -attenuate 0.3 +noise Gaussian
blur_noise_2ppm|2|-blur 0x0.6 -attenuate 0.2 +noise Gaussian
TABLE
}

n=0
symbols | while IFS='|' read -r name type checksum encoder data expected; do
    n=$((n + 1))
    conditions | while IFS='|' read -r cond ppm steps; do
        stem="${name}_${n}_${cond}"
        S=$(echo "$ppm" | awk '{print $1 / 2}')
        Q=$ppm
        OUT="$dir/$stem.raw.png"
        DATA=$data S=$S Q=$Q OUT=$OUT sh -c "$encoder" >/dev/null 2>&1
        # shellcheck disable=SC2086
        convert "$OUT" -flatten -bordercolor white -border 40 $steps -colorspace Gray -threshold 50% \
            -type bilevel "$dir/$stem.png"
        convert "$dir/$stem.png" "$dir/$stem.pbm"
        rm -f "$OUT"
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$stem" "$name" "$cond" "$type" "$checksum" "$expected" >> "$manifest"
    done
done
