#!/usr/bin/env bash
# Fails when the library LIB refers to a symbol that one of the settings
# store's libraries defines: the symbols both name are printed.
# usage: calls_no_store.sh LIB STORE-LIB...
set -euo pipefail
lib="$1"
shift
both="$(comm -12 <(nm -u "$lib" | awk '{ print $NF }' | sort -u) \
  <(nm -g --defined-only "$@" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBRVW]$/ { print $3 }' | sort -u))"
if [ -n "$both" ]; then
  echo "$lib calls the settings store:"
  c++filt <<<"$both"
  exit 1
fi
echo "$lib calls nothing of the settings store ($# libraries)"
