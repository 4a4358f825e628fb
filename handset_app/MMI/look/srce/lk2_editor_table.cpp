// The editor type table: the parameter record and the edit display layout
// of each of the 90 editor types.
#include <array>

#include "handset_app/MMI/look/srce/lk2_editor.h"

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint8_t kLeft = 6;   // key types of the cursor keys
constexpr uint8_t kRight = 7;
constexpr uint8_t kSecret = 10;
constexpr uint8_t kDialDisplay = 27;  // dial layout with service-string masking

constexpr LkEditorParam P(uint8_t kind, uint16_t maximum, uint16_t second, uint8_t display = 0, uint8_t option = 0,
                          uint8_t width = 1) {
  return LkEditorParam{kind, {0, 0, 0}, maximum, second, display, width, kLeft, kRight, option, 0};
}

// A predictive row: no cursor keys given back, so that up and down go
// through the candidates.
constexpr LkEditorParam Predictive(uint8_t kind, uint16_t maximum) {
  return LkEditorParam{kind, {0, 0, 0}, maximum, kNone, 0, 1, 0, 0, 0, 0};
}

constexpr std::array<LkEditorParam, kLkEditorTypeCount> MakeParams() {
  std::array<LkEditorParam, kLkEditorTypeCount> t{};
  // Rows no screen names: a plain multi-tap text field.
  for (auto& p : t) p = P(kEdpAlpha, 100, kNone);
  // Secret code entries.
  constexpr uint8_t kOptions[11] = {1, 2, 17, 18, 3, 67, 66, 65, 64, 0, 0};
  for (uint8_t type = 0; type <= 10; ++type) t[type] = P(kEdpPassword, 8, kNone, kSecret, kOptions[type]);
  t[11] = P(kEdpPassword, 4, kNone, kSecret);
  t[12] = P(kEdpPhone, 40, kNone, kDialDisplay);
  t[13] = P(kEdpPhoneTone, 100, kNone, kDialDisplay);
  t[14] = P(kEdpPhoneTone, 3, kNone);
  t[15] = P(kEdpNumeric, 10, kNone);
  t[16] = P(kEdpIpAddress, 15, kNone);
  t[17] = P(kEdpHex, 32, kNone);
  t[18] = P(kEdpDate, 10, 10);
  t[19] = P(kEdpTime, 5, 5);
  t[20] = P(kEdpCalculator, 50, kNone);
  t[21] = P(kEdpConversion, 15, kNone);
  t[22] = P(kEdpTimeStep, 5, kNone);
  t[23] = P(20, kLkLengthCodeM15, kNone);
  t[24] = P(20, 20, kNone);
  t[25] = P(kEdpNumericPoint, 10, kNone);
  t[27] = P(kEdpPhone, 64, kNone, kDialDisplay);
  t[28] = P(kEdpPhoneWildcard, 40, kNone);
  t[29] = P(kEdpNumericStarHash, 40, kNone);
  t[34] = P(kEdpPhone, 22, kNone);  // a message's recipient
  t[31] = Predictive(19, 100);  // the phonebook's name
  t[32] = Predictive(21, 100);  // the predictive input's add-word editor
  t[38] = P(23, kLkLengthCodeM15, kLkLengthCodeM14);
  t[39] = P(kEdpNumericStarHash, kLkLengthCodeM15, kLkLengthCodeM14);
  t[40] = P(19, kLkLengthCodeM15, kLkLengthCodeM14);
  t[46] = P(kEdpCalculator, 50, kNone);  // the calculator screen
  t[47] = P(kEdpConversion, 15, kNone);  // the unit conversion screen
  t[56] = P(kEdpTessan, 50, kNone);
  t[66] = P(19, 70, kNone, 0, 0, 0);
  t[70] = P(20, 1000, kNone, 0, 0, 0);
  t[75] = P(kEdpPhone3, 1000, kNone);
  t[88] = P(kEdpTextView, 1000, kNone);
  return t;
}

constexpr std::array<LkEditorParam, kLkEditorTypeCount> kParams = MakeParams();

// Text style bytes: font size, style and effects words, vertical and
// horizontal alignment, the mode word (low byte the wrap mode) and the end
// anchor, each in native order.
constexpr void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr LkEditLayout L(uint16_t fx, uint16_t fy, uint16_t fw, uint16_t fh, uint16_t tx, uint16_t ty, uint16_t tw,
                         uint16_t th, uint8_t frame, uint8_t scrollbar, uint8_t cursor, uint32_t font, uint8_t valign,
                         uint8_t halign, uint8_t wrap, uint32_t end_anchor) {
  LkEditLayout l{};
  l.frame[0] = fx, l.frame[1] = fy, l.frame[2] = fw, l.frame[3] = fh;
  l.text[0] = tx, l.text[1] = ty, l.text[2] = tw, l.text[3] = th;
  l.frame_flag = frame;
  l.scrollbar_flag = scrollbar;
  l.cursor_kind = cursor;
  Put32(&l.style[0], font);
  l.style[12] = valign;
  l.style[13] = halign;
  Put32(&l.style[16], wrap);
  Put32(&l.style[20], end_anchor);
  return l;
}

constexpr std::array<LkEditLayout, kLkEditorTypeCount> MakeLayouts() {
  std::array<LkEditLayout, kLkEditorTypeCount> t{};
  const LkEditLayout plain = L(0, 20, 128, 90, 2, 20, 124, 90, 0, 1, 1, 2, 1, 0, 1, 0);
  for (auto& l : t) l = plain;
  const LkEditLayout code = L(11, 84, 106, 20, 11, 84, 106, 20, 1, 0, 1, 3, 2, 1, 0, 0);
  for (uint8_t type = 0; type <= 11; ++type) t[type] = code;
  // The scrollbar shows how much of a long number is scrolled away.
  const LkEditLayout dial = L(0, 20, 128, 90, 5, 22, 123, 86, 0, 1, 1, 13, 4, 2, 1, 1);
  t[12] = dial;
  t[13] = dial;
  t[27] = dial;
  for (uint8_t type : {26, 45, 57, 58, 64, 69, 70, 75}) t[type] = L(0, 20, 128, 90, 2, 20, 124, 90, 0, 1, 1, 2, 1, 0, 2, 0);
  t[24] = L(0, 90, 128, 20, 0, 90, 128, 20, 0, 0, 1, 2, 2, 0, 0, 1);
  t[18] = L(16, 40, 96, 23, 16, 40, 96, 23, 1, 0, 2, 3, 2, 1, 0, 0);
  t[19] = t[18];
  // The calculator's entry above its expression line; the conversion's
  // amount in its value box.
  t[46] = L(0, 20, 128, 32, 2, 20, 124, 32, 0, 1, 1, 2, 1, 0, 1, 0);
  t[47] = L(0, 70, 128, 20, 4, 73, 120, 14, 0, 0, 1, 2, 1, 0, 0, 0);
  // The text edit screen's area inside its box, above the compact softkeys.
  t[30] = L(14, 40, 100, 56, 14, 40, 100, 56, 0, 0, 1, 2, 1, 0, 1, 0);
  return t;
}

}  // namespace

constinit const std::array<LkEditLayout, kLkEditorTypeCount> ga_lk_EditLayout = MakeLayouts();

namespace {
constexpr std::array<LkEditorTypeRow, kLkEditorTypeCount> MakeRows() {
  std::array<LkEditorTypeRow, kLkEditorTypeCount> t{};
  for (uint8_t i = 0; i < kLkEditorTypeCount; ++i) t[i] = LkEditorTypeRow{&kParams[i], &ga_lk_EditLayout[i]};
  return t;
}
}  // namespace

constinit const std::array<LkEditorTypeRow, kLkEditorTypeCount> ga_lk_EditorTypeTable = MakeRows();

const LkEditorTypeRow& lk_EditorTypeRow(uint8_t type) {
  return ga_lk_EditorTypeTable[type < kLkEditorTypeCount ? type : 0];
}
