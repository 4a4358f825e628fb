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

  size_t Bytes() const { return data.size() + words.size() * sizeof(uint32_t); }
  uint32_t Length(size_t i) const { return data[words[i]]; }
  const uint8_t* Letters(size_t i) const { return data.data() + words[i] + 1; }
  // Index range of the words whose key sequence starts with keys[0..n)
  // (exact: equals it).
  void Range(const uint8_t* keys, uint32_t n, bool exact, size_t* first, size_t* last) const;
};

// Checks and indexes a database; null when it fails the checks.
std::shared_ptr<const P9Dictionary> p9_ParseDictionary(std::vector<uint8_t> data);
