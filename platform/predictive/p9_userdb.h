// The user words in the 1014-byte body of the user-database image (the
// layout is in README.md). Every read checks the whole body; a body that
// fails reads as empty and is formatted by the next open or store.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/predictive/p9_engine.h"

constexpr uint32_t kP9UserWordMax = 32;  // characters of a word

struct P9UserWord {
  uint8_t language = 0;  // primary language
  std::vector<uint16_t> text;
};

// The words of a valid image, oldest first; false (and no words) when the
// header or the body fails the checks.
bool p9_UserDbRead(const uint8_t* image, std::vector<P9UserWord>* words);
// Formats the body when it fails the checks; true when it was valid.
bool p9_UserDbOpen(uint8_t* image);
// Stores a word as the newest one (an equal word moves up; the oldest
// words make room). False when the word is empty, longer than
// kP9UserWordMax or holds a space or a character below it.
bool p9_UserDbStore(uint8_t* image, uint8_t language, const uint16_t* text, uint32_t n);
