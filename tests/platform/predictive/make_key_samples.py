#!/usr/bin/env python3
"""Writes a sample of each word list with the key sequence of each word, by
the ITU E.161 letters of a phone keypad (accented letters on the key of
their base letter), for the engine's reachability test.

Input: the languages table (its word-list column only), the word-list
folder, the output. Output rows: language index, word, keys."""

import sys
import unicodedata

KEYPAD = {"2": "abc", "3": "def", "4": "ghi", "5": "jkl", "6": "mno", "7": "pqrs", "8": "tuv", "9": "wxyz"}
SPECIAL = {"ß": "7", "æ": "2", "œ": "6", "ø": "6", "ð": "3", "þ": "8"}
STEP = 97


def key(ch):
    low = ch.lower()
    if low in SPECIAL:
        return SPECIAL[low]
    base = unicodedata.normalize("NFD", low)[0]
    for k, letters in KEYPAD.items():
        if base in letters:
            return k
    return None


def main():
    languages, dict_dir, out = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(languages, encoding="utf-8") as f:
        lists = [line.split("\t")[4] for line in f if line[:1].isdigit()]
    rows = []
    for index, name in enumerate(lists):
        with open(f"{dict_dir}/{name}", encoding="utf-8") as f:
            words = [w.strip() for w in f if w.strip()]
        for n, w in enumerate(words):
            if n % STEP or len(w) > 32:
                continue
            keys = [key(c) for c in w]
            if None in keys:
                continue
            rows.append(f"{index}\t{w}\t{''.join(keys)}")
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
