// The message editor's side in the MMI: the message size and its limit of
// four segments, the writing style and its EMS text-format byte, the
// title bar with characters left and segments, the editor's frame, and the
// small bands and texts the SMS module's screens draw.
#pragma once

#include <cstdint>

// Engine events of the editor (their meaning is the engine's).
inline constexpr uint32_t kTsnEventMsgSize = 11;
inline constexpr uint32_t kTsnEventDeleteChars = 16;
inline constexpr uint32_t kTsnEventInsertText = 18;
inline constexpr uint32_t kTsnEventTextStyle = 19;

// The answer of a refused input: "n".
inline constexpr uint16_t kTsnInputRefused = 110;
// Segments a message may take.
inline constexpr uint8_t kTsnMaxSegments = 4;
// The engine's codings: 0 and 17 count 7-bit characters, 25 UCS-2 bytes.
inline constexpr uint8_t kTsnCoding7Bit = 0, kTsnCoding7BitAlt = 17, kTsnCodingUcs2 = 25;
// Characters of one insert.
inline constexpr uint16_t kTsnInsertChars = 50;

// The size of the message (engine event 11).
struct TsnMsgSizeRecord {
  uint8_t nbTpdu;   // segments the message needs
  uint8_t numByte;  // units used in the last segment
  uint8_t iDCS;     // coding
  uint8_t spare;
};
static_assert(sizeof(TsnMsgSizeRecord) == 4);
extern TsnMsgSizeRecord TsnMsgSize;

// 1 when the message is full; 1 when it is in its last segment.
struct TsnBlockStateRecord {
  uint8_t block;
  uint8_t isLast;
};
extern TsnBlockStateRecord TsnBlockState;

// The data of engine event 18.
struct TsnInsertData {
  const uint16_t* text;
  uint8_t composing;  // 1: a word still being composed
};

// Units a segment holds.
uint16_t tsn_SegmentCapacity(uint8_t nbTpdu, uint8_t iDCS);

// Asks the engine for the size: 1 while the message has fewer than four
// segments, else 0; block and isLast also kept in TsnBlockState.
uint16_t tsn_CalculateMsgSize(uint8_t* block, uint8_t* isLast, void* unused);
// The same with TsnBlockState as the outputs (the editor process's call).
uint16_t tsn_CheckMsgSize();
// After an input: 0 when it is taken, kTsnInputRefused when it made a
// fifth segment (then taken back) or the engine failed.
uint16_t Tsn_ClientBlockInput(uint8_t check, uint8_t clearCount, const uint16_t* previous, uint16_t previousLength);

// n characters before the cursor deleted; text inserted (at most 50
// characters); nothing for n = 0.
void tsn_DeleteChars(uint16_t n);
void tsn_InsertText(const uint16_t* text, uint16_t n, uint8_t composing);

// The writing style of new text.
struct TsnWriteStyleRecord {
  uint8_t size;    // 0 small, 1 normal, 2 large
  uint8_t mode;    // 0 none, 1 underlined, 2 struck through, 3 as shown
  uint8_t bold;
  uint8_t italic;
  uint8_t align;   // 0 default, 1 and 2 passed on
  uint8_t format;  // the last text-format byte sent
};
extern TsnWriteStyleRecord TsnWriteStyle;
enum : uint8_t { kTsnStyleSize, kTsnStyleMode, kTsnStyleBold, kTsnStyleItalic, kTsnStyleAlign };
void tsn_ResetWriteStyle();
void tsn_SetWriteStyle(uint8_t which, uint8_t value);
// The EMS text-format byte of the style.
uint8_t tsn_TextFormatByte(const TsnWriteStyleRecord& style);
// Stores the byte and sends it (engine event 19); the engine's result.
uint8_t tsn_ApplyWriteStyle();

// The title bar's texts: characters left and segments.
struct TsnTitleCounts {
  uint16_t left;
  uint8_t segments;
};
TsnTitleCounts tsn_TitleCounts();
void tsn_DrawEditorTitle(uint8_t refresh);
void tsn_RefreshTitle(uint8_t recalc, uint8_t refresh);
// The editor's frame when its screen is restored.
void tsn_DrawEditorFrame();

// The editor's header band with the date and time texts.
void tsn_DrawEditorHeader();
// The band of a long message being sent: "Sending" and current/total.
void sms_DrawCountBar(uint16_t current, uint16_t total);
// A plain title, refreshed.
void tsn_DrawPlainTitle(const char* text);

// The date and time texts of the message on show (at most 14 characters).
inline constexpr unsigned kTsnDateTextSize = 15;
extern char TsnDateText[kTsnDateTextSize];
extern char TsnTimeText[kTsnDateTextSize];
// The time stamp: year, month, day, hour, minute, second, each two
// characters and a 0.
struct TsnTimeStamp {
  char field[6][3];
};
void tsn_SetDateTimeTexts(const TsnTimeStamp& stamp);

// The protocol-identifier character of a message kind: 1 '2', 2 '"',
// 3 '$', any other 0.
uint8_t tsn_MessageKindChar(uint8_t kind);
