// The cluster test of the predictive editor's cursor moves: whether a
// character forms one cluster with the one before it. The class tables are
// generated from data/predictive/join_classes.txt.
#pragma once

#include <cstdint>

struct P9Range {
  uint16_t first, last;
};

constexpr uint16_t kP9LowClassEnd = 0x230;
constexpr int kP9ThaiClassCount = 17;
enum : uint8_t { kP9ThaiNon = 0, kP9ThaiCons = 1 };
constexpr uint8_t kP9ClassDiacritic = 8;
constexpr uint8_t kP9ClassNever = 1;

extern const uint8_t kP9LowClass[kP9LowClassEnd];
extern const P9Range kP9Diacritics[];
extern const int kP9DiacriticCount;
// WTT 2.0 class of the TIS-620 cells A0..FF.
extern const uint8_t kP9ThaiClass[96];
extern const uint32_t kP9ThaiJoins[kP9ThaiClassCount];

// The class of a character outside Thai.
uint8_t p9_CharClass(uint16_t c);
// 1 when c joins prev.
int p9_Joins(uint16_t c, uint16_t prev);
