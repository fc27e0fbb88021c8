#!/usr/bin/env bash
# Makes the seed corpus of the decoder fuzz targets with ImageMagick: a few tiny pictures of each
# format in the layouts the decoders treat apart. Run once; the pictures are committed. The
# corpus also keeps, as "reproducer-*", inputs that once made a decoder fail; they are not made
# here.
set -euo pipefail
out=$(dirname "$0")/corpus
mkdir -p "$out"/{jpeg,png,bmp,gif,webp,tiff}
src=(-size 6x4 gradient:red-blue)
grey=(-size 6x4 gradient:white-black -colorspace Gray)
convert "${src[@]}" -quality 80 "$out/jpeg/rgb.jpg"
convert "${grey[@]}" "$out/jpeg/grey.jpg"
convert "${src[@]}" -interlace Plane "$out/jpeg/progressive.jpg"
convert "${src[@]}" -colorspace CMYK "$out/jpeg/cmyk.jpg"
convert "${src[@]}" "PNG24:$out/png/rgb.png"
convert "${src[@]}" -alpha set -channel A -evaluate set 50% "PNG32:$out/png/rgba.png"
convert "${grey[@]}" -depth 16 "$out/png/grey16.png"
convert "${src[@]}" -colors 4 "PNG8:$out/png/palette.png"
convert "${src[@]}" -interlace PNG "PNG24:$out/png/interlaced.png"
convert "${src[@]}" "BMP3:$out/bmp/rgb24.bmp"
convert "${src[@]}" -colors 4 -type Palette "BMP3:$out/bmp/palette.bmp"
convert "${src[@]}" -alpha set "BMP:$out/bmp/rgba32.bmp"
convert "${grey[@]}" -monochrome "BMP3:$out/bmp/mono.bmp"
convert "${src[@]}" -colors 4 -type Palette -compress RLE "BMP3:$out/bmp/palette-rle.bmp"
convert "${src[@]}" -colors 8 "$out/gif/still.gif"
convert -delay 10 "${src[@]}" -size 6x4 xc:green -loop 0 "$out/gif/animated.gif"
convert "${src[@]}" -quality 50 "$out/webp/lossy.webp"
convert "${src[@]}" -alpha set -define webp:lossless=true "$out/webp/lossless-alpha.webp"
convert "${src[@]}" -compress LZW "$out/tiff/rgb-lzw.tif"
convert "${grey[@]}" -monochrome -compress Group4 "$out/tiff/fax-g4.tif"
convert "${grey[@]}" -depth 16 "$out/tiff/grey16.tif"
convert "${src[@]}" -size 6x4 xc:white -compress Zip "$out/tiff/two-frames.tif"
convert "${src[@]}" -alpha set -define tiff:tile-geometry=16x16 "$out/tiff/tiled-rgba.tif"
