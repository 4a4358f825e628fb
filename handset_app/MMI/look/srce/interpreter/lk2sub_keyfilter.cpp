// The key filter table.
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"

#include "handset_app/trace/trace.h"

namespace {

enum Rule : uint8_t {
  kNever,        // no press passes
  kPlain,        // short: mask bit; long: second-mask bit
  kLongOrShort,  // long: second-mask bit, else judged as a short press
  kShortOnly,    // short: mask bit; long never
  kSecondOnly,   // any press: second-mask bit
};

struct KeyRow {
  Rule rule;
  uint8_t short_bit;   // bit of the key mask
  uint8_t second_bit;  // bit of the second mask
};

// By key code 0 to 22; codes above 22 never pass.
constexpr KeyRow kKeyRows[] = {
    {kNever, 0, 0},         // 0
    {kLongOrShort, 3, 3},   // 1
    {kPlain, 2, 2},         // 2
    {kShortOnly, 14, 0},    // 3 a digit key
    {kPlain, 4, 4},         // 4
    {kPlain, 5, 5},         // 5
    {kPlain, 6, 6},         // 6
    {kPlain, 7, 7},         // 7
    {kPlain, 0, 0},         // 8
    {kLongOrShort, 1, 1},   // 9 EDP_KEY_SOFTKEY2
    {kNever, 0, 0},         // 10
    {kNever, 0, 0},         // 11
    {kNever, 0, 0},         // 12
    {kNever, 0, 0},         // 13
    {kPlain, 8, 8},         // 14
    {kPlain, 9, 9},         // 15 EDP_KEY_END
    {kPlain, 10, 10},       // 16 EDP_KEY_VOLUP
    {kPlain, 15, 15},       // 17
    {kPlain, 12, 12},       // 18
    {kPlain, 11, 11},       // 19 EDP_KEY_VOLDOWN
    {kSecondOnly, 0, 28},   // 20
    {kSecondOnly, 0, 26},   // 21
    {kSecondOnly, 0, 27},   // 22
};
constexpr uint8_t kKeyRowCount = sizeof(kKeyRows) / sizeof(kKeyRows[0]);

bool Bit16(uint16_t mask, uint8_t bit) { return (mask >> bit & 1u) != 0; }
bool Bit32(uint32_t mask, uint8_t bit) { return (mask >> bit & 1u) != 0; }

}  // namespace

uint8_t lk2_33key_in_filter(uint8_t key_code, uint8_t /*key_value*/, uint16_t mask, uint32_t second_mask,
                            uint8_t press_kind) {
  upv2_0SpvTrace("\tMMI - Execute lk2_33key_in_filter ()");
  if (key_code >= kKeyRowCount) return 0;
  const KeyRow& row = kKeyRows[key_code];
  const bool long_press = press_kind == kLkLongPress;
  switch (row.rule) {
    case kNever:
      return 0;
    case kPlain:
      return (long_press ? Bit32(second_mask, row.second_bit) : Bit16(mask, row.short_bit)) ? 1 : 0;
    case kLongOrShort:
      if (long_press && Bit32(second_mask, row.second_bit)) return 1;
      return Bit16(mask, row.short_bit) ? 1 : 0;
    case kShortOnly:
      return !long_press && Bit16(mask, row.short_bit) ? 1 : 0;
    case kSecondOnly:
      return Bit32(second_mask, row.second_bit) ? 1 : 0;
  }
  return 0;
}
