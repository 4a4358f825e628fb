#!/bin/sh
# The stage generator builds the shipped stages and refuses brick values,
# shapes and numbering the game does not allow.
set -u
gen="$1"
stages="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
python3 "$gen" --stages "$stages" --output "$work/out.cpp" || { echo "the shipped stages are refused"; fail=1; }
grep -q 'kDazivStages' "$work/out.cpp" || { echo "no table"; fail=1; }
# A file of the shipped stages with one line replaced by $2.
bad() {
  awk -v n="$3" -v line="$2" 'NR == n { print line; next } { print }' "$stages" > "$work/bad.txt"
  if python3 "$gen" --stages "$work/bad.txt" --output "$work/bad.cpp" 2>/dev/null; then
    echo "accepted: $1"
    fail=1
  fi
}
first_row=$(grep -n '^stage 1$' "$stages" | cut -d: -f1)
row=$((first_row + 1))
bad "brick value 5" "5............" "$row"
bad "a letter" "a............" "$row"
bad "a short row" "............" "$row"
bad "a long row" ".............." "$row"
bad "a stage out of order" "stage 2" "$first_row"
# Stage 50 missing, and a stage 51.
head -n $(($(wc -l < "$stages") - 10)) "$stages" > "$work/short.txt"
if python3 "$gen" --stages "$work/short.txt" --output "$work/bad.cpp" 2>/dev/null; then
  echo "accepted: 50 stages"
  fail=1
fi
{ cat "$stages"; echo "stage 51"; } > "$work/long.txt"
if python3 "$gen" --stages "$work/long.txt" --output "$work/bad.cpp" 2>/dev/null; then
  echo "accepted: stage 51"
  fail=1
fi
exit $fail
