/*
 * Keeps the editor's view of the message size in step with the engine and draws it in the title
 * bar. Sizes are asked from the engine, cached in TsnMsgSize and turned into the full and
 * last-segment flags of TsnBlockState; the title reads the cache, so it must be refreshed before
 * drawing. After an input, Tsn_ClientBlockInput checks the size and takes back what made a fifth
 * segment. The writing style is collected in TsnWriteStyle and reaches the engine when
 * tsn_ApplyWriteStyle packs it into one byte. The remaining functions draw fixed bands and format
 * the date and time texts.
 */
#include "handset_app/MMI/sms/tsn/tsn_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk7_title.h"
#include "handset_app/MMI/look/srce/lk_icons.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font.h"
#include "handset_app/MMI/look/srce/toolkit/lk_common_font_draw.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_input.h"
#include "handset_app/MMI/sms/tsn/tsn_trace.h"
#include "handset_app/uitexts/lk_texts.h"

TsnMsgSizeRecord TsnMsgSize{0, 0, 0, 0};
TsnBlockStateRecord TsnBlockState{0, 0};
// Normal size with nothing else set; tsn_ResetWriteStyle restores the same values.
TsnWriteStyleRecord TsnWriteStyle{1, 0, 0, 0, 0, 0};
char TsnDateText[kTsnDateTextSize] = {};
char TsnTimeText[kTsnDateTextSize] = {};

namespace {

constexpr uint8_t kFullStop = '.';
// The title bar: its band, the icons of characters left, segments and
// style, and the text options of its counters.
constexpr int16_t kTitleHeight = 20;
constexpr uint16_t kIconLeft = 11, kIconSegments = 12, kIconStyle = 13;
constexpr int16_t kStyleLetterX = 108;
constexpr uint8_t kCounterFont = 7;
constexpr int16_t kCounterHeight = 16;
constexpr uint16_t kCounterOption = 1173;
// Up to the segments icon: "160" fits in font 7.
constexpr int16_t kLeftWidth = 27;
// The header band and the count bar.
constexpr uint16_t kBandOption = 133;
constexpr uint16_t kSendingText = 1204;
constexpr uint16_t kPlainTitleGrey = 0x8410;
constexpr uint8_t kPlainTitleFont = 4;
// The editor's softkeys: "Options" and an id past the softkey texts.
constexpr uint8_t kEditorSoftkeys = 8;
constexpr uint16_t kSoftkeyOptions = 49, kSoftkeyNone = 1186;
constexpr int16_t kScrollY = 20, kScrollHeight = 90;

void Write(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t font, const char* text, uint16_t option) {
  // The length comes from strlen, so text must not be null; callers with an optional text replace
  // or skip a null one first.
  lk4_10WriteWindow1(x, y, width, height, font, text, static_cast<uint16_t>(std::strlen(text)), option, 0, 0, 0);
}

int16_t IconWidth(uint16_t id) {
  const LkIconRow* row = lk_IconRow(id);
  // An unknown icon counts as 0 wide, so the title's next item moves left and nothing is read
  // through a null row.
  return row != nullptr ? row->width : 0;
}
int16_t IconHeight(uint16_t id) {
  const LkIconRow* row = lk_IconRow(id);
  return row != nullptr ? row->height : 0;
}

// Block and isLast of a size of fewer than five segments.
void LimitsOf(const TsnMsgSizeRecord& s, uint8_t* block, uint8_t* isLast) {
  *isLast = s.nbTpdu == kTsnMaxSegments ? 1 : 0;
  *block = s.nbTpdu == kTsnMaxSegments && s.numByte >= tsn_SegmentCapacity(s.nbTpdu, s.iDCS) ? 1 : 0;
}

// Drops the word being composed and the key tracking, so that the next key starts afresh once the
// text they referred to was refused.
void ResetInput() {
  tsn_EditorInput().clear_word();
  TsnKeyTracking = TsnKeyTrackingRecord{0, 0, 0};
}

// The letter's text attributes of the writing style.
LkTextStyle LetterStyle(const TsnWriteStyleRecord& w) {
  LkTextStyle s{};
  // These are look font numbers 1, 3 and 4, not the 1 to 3 that tsn_DecodeFont stores for the
  // engine's text.
  s.font = w.size == 0 ? 1u : w.size == 1 ? 3u : 4u;
  // Bold is bit 0 and italic bit 1, so both together give 3.
  s.style = w.bold != 0 && w.italic != 0 ? 3u : w.bold != 0 ? 1u : w.italic != 0 ? 2u : 0u;
  s.effects = w.mode == 1 || w.mode == 2 ? w.mode : w.mode == 3 ? kLkEffectWhiteInk : 0u;
  s.valign = kLkAlignTop;
  return s;
}

}  // namespace

uint16_t tsn_SegmentCapacity(uint8_t nbTpdu, uint8_t iDCS) {
  // The fourth segment counts one 7-bit character fewer, so the message reads as full at 159 units
  // there. Codings other than the two 7-bit ones get 140 units, which are bytes for UCS-2.
  if (iDCS == kTsnCoding7Bit || iDCS == kTsnCoding7BitAlt) return nbTpdu == kTsnMaxSegments ? 159 : 160;
  return 140;
}

uint16_t tsn_CalculateMsgSize(uint8_t* block, uint8_t* isLast, void*) {
  if (TsnLayoutIndex != TSN_LAYOUT_EDITOR) {
    // Outside the editor the cached size is cleared, but the outputs and TsnBlockState keep their
    // old values. A caller must therefore not take a return of 0 as proof that they were set.
    TsnMsgSize = TsnMsgSizeRecord{0, 0, 0, 0};
    return 0;
  }
  TsnMsgSizeRecord s{0, 0, 0, 0};
  // On an engine failure the cache, the outputs and TsnBlockState all stay as they were, and the 0
  // returned looks the same as for a message with no segment left.
  if (tsn_EngineMessage(kTsnEventMsgSize, 0, reinterpret_cast<uintptr_t>(&s)) != 0) {
    TSN_TRACE("** CalculateMsgSize (1) : Err !! **");
    return 0;
  }
  TsnMsgSize = s;
  // These starting values stand for a message of more than four segments: full, in its last
  // segment, result 0.
  uint8_t b = 1, last = 1;
  uint16_t result = 0;
  if (s.nbTpdu > kTsnMaxSegments) {
    TSN_TRACE("** CalculateMsgSize (1) : BLOCK **");
  } else {
    // In 7-bit coding, segment 4 with 159 units gives block 1 and isLast 1; with 158 units block
    // is 0 and isLast stays 1. Three segments give 0 for both.
    LimitsOf(s, &b, &last);
    result = s.nbTpdu < kTsnMaxSegments ? 1 : 0;
  }
  // Either output may be null, as TsnBlockState is updated below in any case.
  if (block != nullptr) *block = b;
  if (isLast != nullptr) *isLast = last;
  TsnBlockState = TsnBlockStateRecord{b, last};
  TSN_TRACE("tsn_CalculateMsgSize(nbTpdu:%d, numByte:%d, iDCS:%d, Block:%d, IsLast:%d, max:%d Return:%d)", s.nbTpdu,
            s.numByte, s.iDCS, b, last, tsn_SegmentCapacity(s.nbTpdu, s.iDCS), result);
  return result;
}

// The outputs point into TsnBlockState itself. That is harmless because the callee stores the same
// two values there again.
uint16_t tsn_CheckMsgSize() { return tsn_CalculateMsgSize(&TsnBlockState.block, &TsnBlockState.isLast, nullptr); }

// Runs after the input has reached the engine: the size is measured with the new text in place,
// and a text too long is then removed again.
uint16_t Tsn_ClientBlockInput(uint8_t check, uint8_t clearCount, const uint16_t* previous, uint16_t previousLength) {
  if (check == 0) return 0;
  TsnMsgSizeRecord s{0, 0, 0, 0};
  if (tsn_EngineMessage(kTsnEventMsgSize, 0, reinterpret_cast<uintptr_t>(&s)) != 0) {
    // The size is unknown here, so the input is refused and the word dropped, but no characters
    // are deleted from the message.
    ResetInput();
    return kTsnInputRefused;
  }
  uint16_t result = 0;
  if (s.nbTpdu <= kTsnMaxSegments) {
    TsnMsgSize = s;
    LimitsOf(s, &TsnBlockState.block, &TsnBlockState.isLast);
  } else {
    TSN_TRACE("TSN OVERFLOW(nbTpdu:%d, nbByte:%d, Clear:%d)", s.nbTpdu, s.numByte, clearCount);
    // Deletion comes before any reinsertion, since it removes the characters in front of the
    // cursor and would otherwise hit the restored text.
    tsn_DeleteChars(clearCount);
    ResetInput();
    TSN_TRACE("TSN REMOVE(nbTpdu:%d, nbByte:%d, Clear:%d)", s.nbTpdu, s.numByte, clearCount);
    // When more than one character was replaced, the text that stood there before is put back. A
    // single character has nothing to restore.
    if (clearCount != 1 && previous != nullptr && previousLength != 0) {
      TsnMsgSizeRecord again{0, 0, 0, 0};
      // Measured between deletion and reinsertion, so the cached size does not count the restored
      // text. If the engine fails, the earlier cached size stays.
      if (tsn_EngineMessage(kTsnEventMsgSize, 0, reinterpret_cast<uintptr_t>(&again)) == 0 &&
          again.nbTpdu <= kTsnMaxSegments)
        TsnMsgSize = again;
      // A previous text ending in a full stop gets just the stop back: "ab." restores ".", while
      // "ab" is restored whole.
      if (previous[previousLength - 1] == kFullStop)
        tsn_InsertText(previous + previousLength - 1, 1, 0);
      else
        tsn_InsertText(previous, previousLength, 0);
    }
    // The flags come from the cached size and not from s, which still describes the message with
    // its fifth segment.
    if (TsnMsgSize.nbTpdu < kTsnMaxSegments)
      TsnBlockState = TsnBlockStateRecord{0, 0};
    else
      LimitsOf(TsnMsgSize, &TsnBlockState.block, &TsnBlockState.isLast);
    result = kTsnInputRefused;
  }
  TSN_TRACE("Tsn_ClientBlockInput(nbTpdu:%d, numByte:%d, iDCS:%d, Block:%d, IsLast:%d, max:%d Return:%d)", s.nbTpdu,
            s.numByte, s.iDCS, TsnBlockState.block, TsnBlockState.isLast, tsn_SegmentCapacity(s.nbTpdu, s.iDCS),
            result);
  return result;
}

void tsn_DeleteChars(uint16_t n) {
  if (n == 0) return;
  // The count itself travels as the event's parameter, not a pointer to it.
  tsn_EngineMessage(kTsnEventDeleteChars, 0, n);
}

void tsn_InsertText(const uint16_t* text, uint16_t n, uint8_t composing) {
  if (text == nullptr || n == 0) return;
  // The record passes no length, so the text must end in a 0. The buffer has one zeroed place
  // beyond the 50 characters copied at most; longer texts are cut. Buffer and record live on the
  // stack and are valid only during the call.
  uint16_t buffer[kTsnInsertChars + 1] = {};
  const uint16_t count = std::min(n, kTsnInsertChars);
  std::memcpy(buffer, text, count * sizeof(uint16_t));
  const TsnInsertData data{buffer, composing};
  tsn_EngineMessage(kTsnEventInsertText, 0, reinterpret_cast<uintptr_t>(&data));
}

void tsn_ResetWriteStyle() {
  TsnWriteStyle = TsnWriteStyleRecord{1, 0, 0, 0, 0, 0};
  TsnBlockState = TsnBlockStateRecord{0, 0};
}

// Only stores the value, without a range check, and ignores an unknown selector. The engine hears
// of it when tsn_ApplyWriteStyle is called.
void tsn_SetWriteStyle(uint8_t which, uint8_t value) {
  switch (which) {
    case kTsnStyleSize: TsnWriteStyle.size = value; break;
    case kTsnStyleMode: TsnWriteStyle.mode = value; break;
    case kTsnStyleBold: TsnWriteStyle.bold = value; break;
    case kTsnStyleItalic: TsnWriteStyle.italic = value; break;
    case kTsnStyleAlign: TsnWriteStyle.align = value; break;
    default: break;
  }
}

// Normal size and mode 3 set no bits, and an alignment other than 1 or 2 is sent as 3. Large,
// bold, underlined text with default alignment gives 3 + 0x04 + 0x10 + 0x40 = 0x57. tsn_DecodeFont
// reads the size, style and decoration bits back the same way.
uint8_t tsn_TextFormatByte(const TsnWriteStyleRecord& w) {
  uint8_t b = w.align == 1 || w.align == 2 ? w.align : 3;
  if (w.size == 0) b |= 0x08;
  if (w.size == 2) b |= 0x04;
  if (w.bold != 0) b |= 0x10;
  if (w.italic != 0) b |= 0x20;
  if (w.mode == 1) b |= 0x40;
  if (w.mode == 2) b |= 0x80;
  return b;
}

uint8_t tsn_ApplyWriteStyle() {
  TsnWriteStyle.format = tsn_TextFormatByte(TsnWriteStyle);
  return static_cast<uint8_t>(tsn_ClientEvent(kTsnEventTextStyle, 0, TsnWriteStyle.format));
}

TsnTitleCounts tsn_TitleCounts() {
  // Other layouts show the counts of an empty 7-bit message, whatever the cache holds.
  if (TsnLayoutIndex != TSN_LAYOUT_EDITOR) return TsnTitleCounts{160, 1};
  const TsnMsgSizeRecord& s = TsnMsgSize;
  if (s.nbTpdu > kTsnMaxSegments) return TsnTitleCounts{0, kTsnMaxSegments};
  const uint16_t capacity = tsn_SegmentCapacity(s.nbTpdu, s.iDCS);
  // More units than the segment holds read as none left.
  uint16_t left = s.numByte < capacity ? static_cast<uint16_t>(capacity - s.numByte) : 0;
  // UCS-2 units are bytes, two to a character: 100 used of 140 leaves 40 bytes, shown as 20
  // characters.
  if (s.iDCS == kTsnCodingUcs2) left = static_cast<uint16_t>(left / 2);
  return TsnTitleCounts{left, s.nbTpdu};
}

// Draws from the cached size without asking the engine; tsn_RefreshTitle with recalc 1 brings the
// cache up to date first.
void tsn_DrawEditorTitle(uint8_t refresh) {
  FillBoxColorInvalid(0, 0, kLcdWidth, kTitleHeight, TitleColor);
  FillBoxColorInvalid(0, kTitleHeight - 1, kLcdWidth, 1, TitleBottomLineColor);
  const TsnTitleCounts counts = tsn_TitleCounts();
  char text[12];
  const int16_t w11 = IconWidth(kIconLeft);
  lk_DrawIconAt(kIconLeft, 1, 0, 0);
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(counts.left));
  Write(static_cast<int16_t>(w11 + 1), 2, kLeftWidth, kCounterHeight, kCounterFont, text, kCounterOption);
  // The left counter starts at w11 + 1 and is 27 wide, so this icon begins exactly where it ends.
  const int16_t x12 = static_cast<int16_t>(w11 + 28);
  lk_DrawIconAt(kIconSegments, x12, 0, 0);
  std::snprintf(text, sizeof text, "%u/%u", static_cast<unsigned>(counts.segments), kTsnMaxSegments);
  Write(static_cast<int16_t>(x12 + IconWidth(kIconSegments)), 2, 48, kCounterHeight, kCounterFont, text,
        kCounterOption);
  lk_DrawIconAt(kIconStyle, kStyleLetterX, 0, 0);
  TSN_TRACE("<TSN TITLE> gv_TsnWriteStyleSize:%d, gv_TsnWriteStyleMode%d, gv_TsnWriteStyleBold:%d, "
            "gv_TsnWriteStyleItalic%d",
            TsnWriteStyle.size, TsnWriteStyle.mode, TsnWriteStyle.bold, TsnWriteStyle.italic);
  // The sample letter "A" is laid over the style icon in the current writing style, in the editor
  // layout only.
  if (TsnLayoutIndex == TSN_LAYOUT_EDITOR) {
    const LkTextStyle style = LetterStyle(TsnWriteStyle);
    int height = IconHeight(kIconStyle);
    if (TsnWriteStyle.mode == 1) height -= 2;
    // A letter taller than the icon still shows, within the title band.
    height = std::min<int>(std::max<int>(height, kreGetFontHeight(static_cast<uint16_t>(style.font))), kTitleHeight);
    const KreRect rect{static_cast<uint16_t>(kStyleLetterX), 0, static_cast<uint16_t>(IconWidth(kIconStyle)),
                       static_cast<uint16_t>(height)};
    kdxDisplayStr(&rect, &style, "A", 0, 1, 0);
  }
  // A caller that goes on drawing, like tsn_DrawEditorFrame, passes 0 here.
  if (refresh != 0) lk4_9LcdInvalidate(0, 0, kLcdWidth, kTitleHeight, 0, 0);
}

void tsn_RefreshTitle(uint8_t recalc, uint8_t refresh) {
  if (recalc == 1) tsn_CheckMsgSize();
  tsn_DrawEditorTitle(refresh);
}

void tsn_DrawEditorFrame() {
  tsn_CheckMsgSize();
  tsn_DrawEditorTitle(0);
  SoftkeyDisplayInvalid(kEditorSoftkeys, kSoftkeyOptions, kSoftkeyNone);
  // The fill must precede the outline and the two inner lines, as it covers the whole column. The
  // track spans columns 123 to 127 and rows 20 to 109; the lines run in columns 124 and 126,
  // inside the outline.
  FillBoxColorInvalid(kTsnScrollbarX, kScrollY, kTsnScrollbarWidth, kScrollHeight, ScrollTrackColor);
  DrawBoxColorInvalid(kTsnScrollbarX, kScrollY, kTsnScrollbarWidth, kScrollHeight, 1, ScrollTrackEdgeColor);
  DrawVLine(kTsnScrollbarX + 1, kScrollY + 1, kScrollHeight - 2, 1, ScrollTrackLineColor);
  DrawVLine(kTsnScrollbarX + kTsnScrollbarWidth - 2, kScrollY + 1, kScrollHeight - 2, 1, ScrollTrackLineColor);
}

void tsn_DrawEditorHeader() {
  FillBoxColorInvalid(0, 0, kLcdWidth, 40, ListNormalColor);
  DrawHLine(0, 19, kLcdWidth, 1, TitleBottomLineColor);
  DrawHLine(0, 38, kLcdWidth, 1, TitleBottomLineColor);
  Write(0, 1, kLcdWidth, kCounterHeight, kCounterFont, TsnDateText, kBandOption);
  Write(0, 20, kLcdWidth, kCounterHeight, kCounterFont, TsnTimeText, kBandOption);
}

void sms_DrawCountBar(uint16_t current, uint16_t total) {
  FillBoxColorInvalid(0, 94, kLcdWidth, 34, 0xFFFF);
  const char* sending = lk_get_text(kSendingText);
  // Write measures its text with strlen, so a missing text is replaced by an empty one.
  Write(0, 94, kLcdWidth, kCounterHeight, kCounterFont, sending != nullptr ? sending : "", kBandOption);
  char text[16];
  std::snprintf(text, sizeof text, "%u/%u", static_cast<unsigned>(current), static_cast<unsigned>(total));
  // Two five-digit numbers would make 11 characters, so "65535/65535" loses its last digit;
  // shorter texts are unaffected.
  text[10] = '\0';  // at most 10 characters
  Write(0, 110, kLcdWidth, kCounterHeight, kCounterFont, text, kBandOption);
}

void tsn_DrawPlainTitle(const char* text) {
  FillBoxColorInvalid(0, 0, kLcdWidth, kTitleHeight, TitleColor);
  FillBoxColorInvalid(0, kTitleHeight - 1, kLcdWidth, 1, kPlainTitleGrey);
  // Without a text the band is still cleared and refreshed, which removes an older title.
  if (text != nullptr) Write(0, 2, kLcdWidth, 14, kPlainTitleFont, text, kCounterOption);
  lk4_9LcdInvalidate(0, 0, kLcdWidth, kTitleHeight, 0, 0);
}

void tsn_SetDateTimeTexts(const TsnTimeStamp& t) {
  bool terminated = true;
  // Each field must have its 0 in the third place. One bad field empties both texts, so a
  // half-valid stamp is never shown.
  for (const auto& f : t.field) terminated = terminated && f[2] == '\0';
  if (!terminated) {
    TsnDateText[0] = TsnTimeText[0] = '\0';
    return;
  }
  std::snprintf(TsnDateText, sizeof TsnDateText, "20%.2s/%.2s/%.2s", t.field[0], t.field[1], t.field[2]);
  // Fields "09", "05" and "30" give "09:05:30". The precision of 2 also limits what is read from a
  // field.
  std::snprintf(TsnTimeText, sizeof TsnTimeText, "%.2s:%.2s:%.2s", t.field[3], t.field[4], t.field[5]);
}

uint8_t tsn_MessageKindChar(uint8_t kind) {
  switch (kind) {
    case 1: return '2';
    case 2: return '"';
    case 3: return '$';
    default: return 0;
  }
}
