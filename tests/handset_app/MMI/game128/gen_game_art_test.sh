#!/bin/sh
# The art generator refuses pictures the format does not allow and builds
# the shipped art.
set -u
gen="$1"
data="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
run() {
  python3 "$gen" --palettes "$data/palettes.txt" --fonts "$data/fonts.txt" --images "$1" --output "$work/out.cpp"
}
run "$data/images.txt" || { echo "the shipped art is refused"; fail=1; }
python3 "$gen" --palettes "$data/palettes.txt" --fonts "$data/fonts.txt" --images "$data/images.txt" \
  --images "$data/daziv_images.txt" --output "$work/out.cpp" || { echo "the shipped art is refused"; fail=1; }
run "$data/hamster.txt" || { echo "the hamster's art is refused"; fail=1; }
python3 "$gen" --palettes "$data/palettes.txt" --fonts "$data/fonts.txt" --images "$data/images.txt" \
  --images "$data/bowling.txt" --output "$work/out.cpp" || { echo "the bowling art is refused"; fail=1; }
bad() {
  printf '%s\n' "$2" > "$work/bad.txt"
  if run "$work/bad.txt" 2>/dev/null; then echo "accepted: $1"; fail=1; fi
}
good() {
  printf '%s\n' "$2" > "$work/good.txt"
  run "$work/good.txt" || { echo "refused: $1"; fail=1; }
}
good "a type-6 picture" "$(printf 'image a 6 1 1\nmap 0 4 181 3\n0123\n3210\nend')"
good "a type-12 picture" "$(printf 'image a 12 0 0\nrgb 1\ncolour 0 0 0\ncolour 255 128 0\n0001\nend')"
good "a centred text" "textc a 20 9 3 1 OK"
good "two lines of text" "text a 20 16 3 1 OK | NO"
good "a text box" "textbox a 40 20 3 1 OK | YES"
good "a tiled picture" "$(printf 'tile a 5 0 0 20 7\nmap 0 3\n01\n10\nend')"
bad "type 13" "$(printf 'image a 13 0 0\n0\nend')"
bad "type 1" "$(printf 'image a 1 0 0\n0\nend')"
bad "palette index 182" "$(printf 'image a 5 0 0\nmap 182 3\n01\nend')"
bad "nibble map above 15" "$(printf 'image a 2 0 0\nmap 16 3\n01\nend')"
bad "pixel beyond the colours" "$(printf 'image a 6 0 0\nmap 1 2 3 0\n04\nend')"
bad "ragged rows" "$(printf 'image a 4 0 0\n012\n01\nend')"
bad "too wide" "$(printf 'image a 4 0 0\n%0129d\nend' 0)"
bad "rgb colour above 255" "$(printf 'image a 9 0 0\nrgb 0\ncolour 256 0 0\ncolour 0 0 0\n01\nend')"
bad "text too long" "text a 10 14 0 4 TOO LONG"
bad "no end" "$(printf 'image a 4 0 0\n01')"
bad "lines too many for the height" "text a 20 14 3 1 A | B | C"
bad "a tile larger than 128" "$(printf 'tile a 5 0 0 129 7\nmap 0 3\n01\nend')"
bad "ragged tile rows" "$(printf 'tile a 5 0 0 20 7\nmap 0 3\n01\n1\nend')"
good "a scene" "$(printf 'scene a 20 10 0 0 3\nrect 0 0 19 2 168\nframe 0 0 19 9 0\nchecks 1 3 18 8 2 140\ndisc 10 5 3 161\ntextc 10 2 0 OK\nend')"
bad "a scene colour 182" "$(printf 'scene a 20 10 0 0 3\nrect 0 0 19 2 182\nend')"
bad "a scene shape outside" "$(printf 'scene a 20 10 0 0 3\nrect 0 0 20 2 1\nend')"
bad "a scene text outside" "$(printf 'scene a 20 10 0 0 3\ntext 10 2 0 TOO LONG\nend')"
bad "a scene of 129" "$(printf 'scene a 129 10 0 0 3\nend')"
bad "an unknown shape" "$(printf 'scene a 20 10 0 0 3\nstar 1 1 1 1\nend')"
good "a drawn picture" "$(printf 'shape a 10 20 10 0 0\nrgb 1\ncolour 0 0 0\ncolour 9 9 9\nfill 0\nrect 1 1 5 5 1\nring 10 5 4 4 1\nquad 2 4 0 0 8 9 1\ntext 0 1 1 AB\nend')"
good "a picture 144 high" "$(printf 'shape a 12 8 144 0 0\nrgb 0\ncolour 0 0 0\nfill 0\nend')"
bad "a drawn value beyond the colours" "$(printf 'shape a 6 4 4 0 0\nmap 0 1 2 3\nfill 4\nend')"
bad "an unknown drawing step" "$(printf 'shape a 6 4 4 0 0\nmap 0 1 2 3\nblob 1\nend')"
bad "145 high" "$(printf 'shape a 12 8 145 0 0\nrgb 0\ncolour 0 0 0\nend')"
exit $fail
