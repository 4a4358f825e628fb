// A language database as the engine reads it (layout in README.md): the
// letters with their keys, the multi-tap letters of each key and the words
// sorted by key sequence, best first within a sequence.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct P9Dictionary {
  uint16_t language = 0;
  uint16_t letters[256] = {};  // by letter index (1-based)
  uint8_t keys[256] = {};      // engine key 2..9 of each letter
  std::vector<uint16_t> multitap[10];  // keys 1..9 then 0
  std::vector<uint8_t> data;
  std::vector<uint32_t> words;  // offsets of the word records in data
  // The beginnings of one and two letters of each key sequence of one and
  // two keys (8 + 64 sequences), the one that starts the most words first.
  std::vector<std::vector<uint16_t>> short_stems[8 + 64];

  size_t Bytes() const {
    size_t b = data.size() + words.size() * sizeof(uint32_t);
    for (const auto& list : short_stems) {
      for (const auto& s : list) b += sizeof s + s.size() * sizeof(uint16_t);
    }
    return b;
  }
  uint32_t Length(size_t i) const { return data[words[i]]; }
  const uint8_t* Letters(size_t i) const { return data.data() + words[i] + 1; }
  // Index range of the words whose key sequence starts with keys[0..n)
  // (exact: equals it).
  void Range(const uint8_t* keys, uint32_t n, bool exact, size_t* first, size_t* last) const;
  // short_stems of keys[0..n), n 1 or 2; null otherwise.
  const std::vector<std::vector<uint16_t>>* ShortStems(const uint8_t* keys, uint32_t n) const;
};

// The order of word beginnings: the one that begins more words first, then
// one without a capital first, then by code point.
inline bool p9_StemBefore(uint32_t count_a, const std::vector<uint16_t>& a, uint32_t count_b,
                          const std::vector<uint16_t>& b) {
  if (count_a != count_b) return count_a > count_b;
  auto capitals = [](const std::vector<uint16_t>& t) {
    for (uint16_t c : t) {
      if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE)) return true;
    }
    return false;
  };
  const bool ca = capitals(a), cb = capitals(b);
  if (ca != cb) return cb;
  return a < b;
}

// Checks and indexes a database; null when it fails the checks.
std::shared_ptr<const P9Dictionary> p9_ParseDictionary(std::vector<uint8_t> data);
