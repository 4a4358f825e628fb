// Text line layout: the line breaker and its line table, the overflow
// treatments (cut, ticker, scroll, width cut), and the text shown for an
// edited string (password masks, digit groups, the large-digit dial
// layout). Buffers are kernel memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>

// Text style (24 bytes): font size, style, effects, alignments, mode word
// (low byte wrap mode, next byte overflow treatment) and end anchor.
struct LkTextStyle {
  uint32_t font;
  uint32_t style;
  uint32_t effects;
  uint8_t valign;  // 1 top, 2 centre, 4 bottom
  uint8_t halign;  // 0 left, 1 centre, 2 right
  uint16_t reserved;
  uint32_t mode;
  uint32_t end_anchor;
};
static_assert(sizeof(LkTextStyle) == 24);

constexpr uint8_t kLkWrapSingle = 0;
constexpr uint8_t kLkWrapChars = 1;
constexpr uint8_t kLkWrapWords = 2;
constexpr uint8_t kLkOverflowCut = 0x01;
constexpr uint8_t kLkOverflowTicker = 0x02;
constexpr uint8_t kLkOverflowScroll = 0x04;
constexpr uint8_t kLkOverflowWidthCut = 0x08;
constexpr uint8_t kLkAlignTop = 1;
constexpr uint8_t kLkAlignMiddle = 2;
constexpr uint8_t kLkAlignBottom = 4;

struct LkLineItem {
  uint16_t start;
  uint16_t length;
};

// The line table (pointers at native width).
struct LkLineTable {
  uint16_t line_count;
  uint16_t reserved0;
  LkLineItem* items;  // kernel block, owned
  char* text;         // kernel block when the layout replaced it
  uint8_t fits;
  uint8_t scroll;
  uint16_t first_visible;
  uint16_t cursor_line;
  uint16_t visible_lines;
  uint8_t strip;
  uint8_t reserved1;
  uint16_t scroll_offset;
  uint16_t overhang;
  uint16_t reserved2;
};

// Most lines one layout gives.
constexpr uint16_t kLkMaxLines = 256;

uint16_t kreLayoutText(uint32_t box, const LkTextStyle& style, LkLineTable* table);
void kreReleaseLineTable(LkLineTable* table);
uint16_t kreBreakLines(uint16_t width, const LkTextStyle& style, const char* text, LkLineItem* items);
uint16_t kreFitLineBytes(uint16_t width, uint16_t font, const char* text);
uint16_t kreBreakLinesByChar(uint16_t width, uint16_t font, const char* text, LkLineItem* items,
                             uint32_t end_anchor);
uint16_t kreBreakLinesByWord(uint16_t width, uint16_t font, const char* text, LkLineItem* items);
uint16_t kreMeasureWord(uint16_t font, const char* text, uint16_t* width);

// The same fit for a font size and style.
uint16_t lk_FitLineBytes(uint16_t width, uint16_t size, uint16_t style, const char* text);

// Cuts the text to the lines of the box that font_id fits, its last line
// ending in "..." when the text does not fit.
extern "C" void StringAbbreviation(char* text, uint8_t font_id, uint16_t box_width, uint16_t box_height);

// The running editor as the shown-text conversion needs it.
struct LkEditorView {
  bool active;
  uint8_t type;        // editor type (2, 3, 27, ...)
  uint8_t kind;        // editor kind (17, 19 to 21, ...)
  uint8_t input_mode;
  uint16_t cursor;     // cursor position, characters
};
using LkEditorQuery = LkEditorView (*)();
// The supplementary-service pattern masking of the editor process: writes
// the masked form of text (length bytes) into out (length + 1 bytes).
using LkSsPatternMask = void (*)(const char* text, uint16_t length, char* out);
// Installed by the edit display and the editor process; by default no
// editor is active and the pattern masking masks every character.
void kcp_SetEditorQuery(LkEditorQuery query);
void kcp_SetSsPatternMask(LkSsPatternMask mask);

constexpr uint8_t kLkDisplaySecret = 10;
constexpr uint8_t kLkDisplayPattern = 11;
constexpr uint8_t kLkDisplayDial = 0x10;

void kcp_ChangeDisplayData(LkLineTable* table, const char* text, uint16_t length, uint8_t display_type);
void kcp_MakePasswordFormat(LkLineTable* table, const char* text, uint16_t length);
void kcp_MakeAbcPasswordFormat(LkLineTable* table, const char* text, uint16_t length, uint16_t cursor);
void kcp_MakeHiddenFormat(LkLineTable* table, const char* text, uint16_t length);
// Inserts a space after every n-th character, in place (the buffer holds
// the grown text).
void kcp_GroupDigits(char* text, uint16_t every);

// The part of an edit display layout the dial layout sets.
struct LkDialLayout {
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
  LkTextStyle style;
};
void kcp_SetDialDisplayLayout(LkDialLayout* layout, uint16_t characters);
