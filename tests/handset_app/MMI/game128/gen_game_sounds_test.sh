#!/bin/sh
# The sound generator builds the shipped sounds and refuses programs,
# pitches, lengths and names a sound may not have.
set -u
gen="$1"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for sounds in "$@"; do
  python3 "$gen" --sounds "$sounds" --output "$work/out.cpp" || { echo "the shipped sounds $sounds are refused"; fail=1; }
done
bad() {
  printf '%s\n' "$2" > "$work/bad.txt"
  if python3 "$gen" --sounds "$work/bad.txt" --output "$work/bad.cpp" 2>/dev/null; then
    echo "accepted: $1"
    fail=1
  fi
}
bad "program 128" "sound a 128 C5/10"
bad "a pitch above the keys" "sound a 1 A9/10"
bad "a bad pitch" "sound a 1 H5/10"
bad "a note of 0 ticks" "sound a 1 C5/0"
bad "a note too long" "sound a 1 C5/1001"
bad "only rests" "sound a 1 R/10"
bad "a name twice" "$(printf 'sound a 1 C5/10\nsound a 1 D5/10')"
bad "a name with a capital" "sound A 1 C5/10"
exit $fail
