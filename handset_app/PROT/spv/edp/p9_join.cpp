// The cluster test.
#include "handset_app/PROT/spv/edp/p9_join.h"

namespace {

// Decides whether a character forms one cluster with the one before it. Thai pairs are looked up
// in a bit table by class; other characters join only as a diacritic after a character of class 2
// to 5.
bool IsThai(uint16_t c) { return c >= 0x0E00 && c <= 0x0E7F; }

// The WTT class of a Thai character by its TIS-620 cell.
uint8_t ThaiClass(uint16_t c) {
  // U+0E01 gives cell 0xA1 and index 1; from U+0E60 the byte wraps below 0xA0 and the class is
  // kP9ThaiNon.
  const uint8_t cell = static_cast<uint8_t>(c - 0x0E00 + 0xA0);
  return cell >= 0xA0 ? kP9ThaiClass[cell - 0xA0] : static_cast<uint8_t>(kP9ThaiNon);
}

}  // namespace

uint8_t p9_CharClass(uint16_t c) {
  if (c == 0x0340 || c == 0x0341) c = static_cast<uint16_t>(c - 0x40);
  for (int i = 0; i < kP9DiacriticCount; ++i) {
    if (c >= kP9Diacritics[i].first && c <= kP9Diacritics[i].last) return kP9ClassDiacritic;
  }
  return c < kP9LowClassEnd ? kP9LowClass[c] : kP9ClassNever;
}

int p9_Joins(uint16_t c, uint16_t prev) {
  if (IsThai(c)) {
    if (!IsThai(prev)) return 0;
    const uint8_t next = ThaiClass(c);
    // The row is the previous character's class, the bit the new one's.
    return (kP9ThaiJoins[ThaiClass(prev)] >> next & 1u) != 0 ? 1 : 0;
  }
  if (p9_CharClass(c) != kP9ClassDiacritic) return 0;
  const uint8_t before = p9_CharClass(prev);
  return before >= 2 && before <= 5 ? 1 : 0;
}
