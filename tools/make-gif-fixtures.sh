#!/usr/bin/env bash
# Makes the GIF87a fixtures of the decoder's differential tests with ImageMagick's encoder.
# The files are committed; run this only to rebuild them (needs imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../tests/fixtures/gif"
im=convert
[ -x /usr/bin/convert ] && im=/usr/bin/convert

# name, colours, size, offset, source
make() {
  local name=$1 colours=$2 size=$3 offset=$4 source=$5
  "$im" -seed 11 -size "$size" "$source" -colors "$colours" -interlace none \
    -page "$offset" "GIF87:$name.gif"
}

make c2-71x54-at10x5 2 71x54 +10+5 plasma:fractal
make c3-90x60 3 90x60 +0+0 plasma:fractal
make c4-100x80-at40x20 4 100x80 +40+20 gradient:navy-gold
make c8-120x90 8 120x90 +0+0 plasma:fractal
make c16-160x100-at80x50 16 160x100 +80+50 plasma:fractal
make c32-160x100-at200x150 32 160x100 +200+150 plasma:fractal
make c64-200x150-at60x25 64 200x150 +60+25 plasma:fractal
make c256-320x200 256 320x200 +0+0 plasma:fractal
"$im" -seed 5 -size 160x120 plasma:fractal -attenuate 4 +noise Gaussian -colors 256 -interlace none \
  -page +0+0 GIF87:c256-noise-160x120.gif
"$im" -size 320x200 xc:red -fill blue -draw "rectangle 100,50 200,150" -colors 2 \
  -interlace none -page +0+0 GIF87:c2-flat-320x200.gif
