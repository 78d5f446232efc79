#!/usr/bin/env bash
# Renders the desktop icons (hicolor theme sizes) from our own program icon:
#   assets/icon/hicolor/<n>x<n>/apps/jp.tqoboe.tqoboe.png              the program
#   assets/icon/hicolor/<n>x<n>/mimetypes/application-x-tqoboe-*.png   its two file types
# The scalable program icon (hicolor/scalable/apps) is drawn by hand as SVG.
# Needs ImageMagick; the results are committed.
set -euo pipefail
icons="$(cd "$(dirname "$0")/../assets/icon" && pwd)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A sheet of paper with a folded corner and, below right, the program icon: text lines
# for a question data file, a bar chart for a grade file.
page() {
    convert -size 256x256 xc:none -fill white -stroke '#6d7480' -strokewidth 6 \
        -draw "path 'M 40,12 L 170,12 L 220,62 L 220,244 L 40,244 Z'" \
        -fill '#dfe3ea' -draw "path 'M 170,12 L 170,62 L 220,62 Z'" "$work/page.png"
}
page
convert "$work/page.png" -stroke none -fill '#25408f' \
    -draw 'rectangle 64,80 150,94' -draw 'rectangle 64,112 196,124' -draw 'rectangle 64,140 176,152' \
    -draw 'rectangle 64,168 120,180' "$work/data.png"
convert "$work/page.png" -stroke none \
    -fill '#2e9b45' -draw 'rectangle 64,110 84,180' -fill '#d8312f' -draw 'rectangle 96,80 116,180' \
    -fill '#25408f' -draw 'rectangle 128,130 148,180' -fill '#6d7480' -draw 'rectangle 58,184 180,190' \
    "$work/grades.png"
for kind in data grades; do
    convert "$work/$kind.png" \( "$icons/tqoboe.png" -resize 128x128 \) -geometry +124+124 -composite \
        "$work/$kind.png"
done

for n in 16 22 24 32 48 64 128 256; do
    dir="$icons/hicolor/${n}x${n}"
    mkdir -p "$dir/apps" "$dir/mimetypes"
    if [ "$n" = 32 ]; then
        cp "$icons/tqoboe-32.png" "$dir/apps/jp.tqoboe.tqoboe.png"   # drawn for this size
    else
        convert "$icons/tqoboe.png" -filter Lanczos -resize "${n}x${n}" -strip "$dir/apps/jp.tqoboe.tqoboe.png"
    fi
    for kind in data grades; do
        convert "$work/$kind.png" -filter Lanczos -resize "${n}x${n}" -strip \
            "$dir/mimetypes/application-x-tqoboe-$kind.png"
    done
done
echo "icons written under $icons/hicolor"
