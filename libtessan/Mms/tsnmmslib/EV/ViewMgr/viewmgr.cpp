/*
 * Converts colours between text and RGB 5-6-5 in both directions. Text that starts with '#' is
 * decoded directly; other text is looked up in the name table without regard to case, and the
 * row's hex value goes through the same decoder. The reverse direction writes hex digits, never a
 * name.
 */
#include "libtessan/Mms/tsnmmslib/EV/ViewMgr/viewmgr.h"

#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/PP/pp_colour.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

int HexValue(uint16_t unit) {
  if (unit >= '0' && unit <= '9') return unit - '0';
  if (unit >= 'A' && unit <= 'F') return unit - 'A' + 10;
  if (unit >= 'a' && unit <= 'f') return unit - 'a' + 10;
  return -1;
}

// The colour of the six digits after '#'.
int FromHex(const uint16_t* hash, uint16_t* colour) {
  // The terminator of a short text is not a hex digit, so decoding stops there; characters after
  // the sixth digit are ignored. The colour is written only once all six digits are good.
  int bytes[3];
  for (int k = 0; k < 3; ++k) {
    const int high = HexValue(hash[1 + 2 * k]);
    if (high < 0) return EInvalidCharacters;
    const int low = HexValue(hash[2 + 2 * k]);
    if (low < 0) return EInvalidCharacters;
    bytes[k] = high * 16 + low;
  }
  *colour = static_cast<uint16_t>((bytes[0] >> 3) << 11 | (bytes[1] >> 2) << 5 | (bytes[2] >> 3));
  return 0;
}

}  // namespace

int GetColorFromColorStr(const uint16_t* text, uint16_t* colour) {
  if (colour == nullptr) return 1;
  if (text == nullptr) return EInvalidCharacters;
  if (text[0] == '#') return FromHex(text, colour);
  for (size_t row = 0; row < kMmsColourNameCount; ++row) {
    if (CompareCaseInSensitiveStr(text, kMmsColourNames[row].name) != kMmsStringsEqual) continue;
    uint16_t* value = GetUcs2String(kMmsColourNames[row].value);
    if (value == nullptr) return 1;
    const int result = FromHex(value, colour);
    MMS_MemMgr_Deallocate(value);
    return result;
  }
  return EInvalidCharacters;
}

int GetColorStrFromColor(uint16_t colour, uint16_t** text) {
  // Scaling to 0..255 can change the text but keeps the colour: "#FF8000" decodes to 0xFC00, which
  // is written as "#FF8100" and decodes to 0xFC00 again.
  const unsigned red = (colour >> 11) * 255u / 31u;
  const unsigned green = ((colour >> 5) & 63u) * 255u / 63u;
  const unsigned blue = (colour & 31u) * 255u / 31u;
  uint16_t* out = CreateString(8);
  if (out == nullptr) return 1;
  static const char kDigits[] = "0123456789ABCDEF";
  const unsigned parts[3] = {red, green, blue};
  out[0] = '#';
  for (int k = 0; k < 3; ++k) {
    out[1 + 2 * k] = static_cast<uint16_t>(kDigits[parts[k] >> 4]);
    out[2 + 2 * k] = static_cast<uint16_t>(kDigits[parts[k] & 15u]);
  }
  *text = out;
  return 0;
}

void vm_BindColourNames() {
  PpColourNames names;
  names.read = GetColorFromColorStr;
  names.write = GetColorStrFromColor;
  pp_InstallColourNames(names);
}
