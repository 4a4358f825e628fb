// The display manager: a message's tag chain turned into a display list of
// elements, each one text run or one object on a numbered display line
// with its position and size. Lines are laid out lazily, one at a time,
// when a reader asks for an element not yet laid out; an edit invalidates
// from the first affected line on.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_tagedit.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"

// Element kinds.
inline constexpr uint32_t kDLFree = 1;
inline constexpr uint32_t kDLBof = 2;
inline constexpr uint32_t kDLEof = 3;
inline constexpr uint32_t kDLText = 4;
inline constexpr uint32_t kDLPicture = 5;
inline constexpr uint32_t kDLSound = 6;
inline constexpr uint32_t kDLVCard = 7;
inline constexpr uint32_t kDLVCalendar = 8;
inline constexpr uint32_t kDLData = 9;

inline constexpr uint16_t kDLBlockElements = 20;
inline constexpr uint16_t kDLNoLine = 0xFFFF;
// A line after the end of the message.
inline constexpr EngineResult kEngineNoSuchLine = 17;

struct DLElement {
  uint32_t kind;
  uint16_t index;
  uint8_t valid;
  uint16_t line;
  uint16_t x;
  uint16_t y;
  uint16_t height;
  uint16_t width;
  uint16_t textStart;
  uint16_t textLength;
  uint8_t swallowed;  // a leading space or line break that takes no room
  uint8_t highlight;  // 1 the pending word, 2 the text after it
  TInfo* tag;
};

struct DLBlock {
  DLElement elements[kDLBlockElements];
  DLBlock* next;
};

struct DisplayMgr {
  DLBlock* first;
  DLElement* current;
  uint16_t capacity;
  uint8_t forward;
};

struct DisplayPosition {
  DLElement* element;
  uint16_t offset;
  uint16_t line;
};

// A glyph or picture as an item hands it out.
struct DisplayPicture {
  uint16_t height;
  uint16_t width;
  const uint8_t* data;
  uint16_t bitsPerPixel;
  uint8_t frames;
  uint16_t frameTime;
};

// A sound an item refers to: kind 0 none, 1 predefined, 2 iMelody, 3
// polyphonic melody.
struct DisplaySoundRef {
  const uint8_t* data;
  uint16_t length;
  uint8_t kind;
};

struct DisplayItem {
  uint32_t kind;
  uint16_t index;
  uint16_t line;
  uint16_t x;
  uint16_t y;
  uint16_t width;
  uint16_t height;
  // Text runs.
  const uint16_t* text;
  uint16_t length;  // 0 for a swallowed run
  uint8_t format;
  // Pictures, and the glyphs of the other objects.
  DisplayPicture picture;
  uint8_t loopCount;
  DisplaySoundRef sound;
  DLElement* element;
};

// The window onto the laid-out message.
struct ViewWindow {
  uint16_t topY;            // the top line's y from the start of the message
  uint16_t width;
  uint16_t height;
  uint16_t step;            // scroll step inside a line taller than the view
  uint16_t firstLine;       // the lowest top line allowed
  uint16_t lastLine;        // the message's last line while visible, else kDLNoLine
  uint16_t visibleLines;
  uint16_t topLine;         // kDLNoLine before the first update
  uint16_t topOffset;       // pixels of the top line above the view
  uint16_t topLineHeight;
  uint16_t bottomLine;      // the last line at least partly visible
  uint16_t bottomOverflow;  // pixels of the bottom line below the view
  uint16_t aim;             // the x the cursor aims for on line moves
};

// Render modes.
inline constexpr uint32_t kRenderFull = 1;
inline constexpr uint32_t kRenderBlink = 3;
inline constexpr uint32_t kRenderAnimate = 4;
// Scroll state bits.
inline constexpr uint32_t kRenderContentAbove = 1u << 0;
inline constexpr uint32_t kRenderContentBelow = 1u << 3;
inline constexpr uint8_t kRenderCursorDrawn = 1u << 0;

struct RenderRecord {
  uint32_t mode;
  DisplayItem cursorItem;
  uint16_t cursorOffset;
  uint16_t cursorLineY;  // the cursor line's y in the view, kDLNoLine above the top line
  uint16_t frame;
  uint16_t repeat;       // loops left, 0 endless
  uint8_t blinkTimer;
  uint8_t animTimer;
  int32_t melody;
  uint8_t flags;
  uint32_t scrollState;
};

// Cursor modes.
inline constexpr uint32_t kCursorHidden = 0;
inline constexpr uint32_t kCursorText = 1;
inline constexpr uint32_t kCursorFocus = 2;
inline constexpr uint32_t kCursorSelecting = 3;

struct Softkey;

// The part of the editor node the display manager, the view window and the
// renderer use: the list, the cursor's place in it, the tags with the
// cursor and mode, the selection's anchor, the view and the render state.
struct DisplayView {
  DisplayMgr mgr;
  DisplayPosition cursor;
  TagEditContext* tags;
  uint16_t width;         // the line width in pixels
  uint16_t firstLine;     // the first line shown
  uint16_t cursorLineTop;  // pixels from the first shown line to the cursor's, kDLNoLine above it
  uint32_t cursorMode;
  TagPosition anchorTag;   // the other end of a selection
  DisplayPosition anchor;
  uint8_t selecting;
  Softkey* thirdSoftkey;   // enabled while the cursor has a tag (editor mode)
  ViewWindow view;
  RenderRecord render;
};

// The glyphs of the objects without a picture of their own.
extern const DisplayPicture kDLMusicNote;
extern const DisplayPicture kDLInvalidMusicNote;
extern const DisplayPicture kDLVCardGlyph;
extern const DisplayPicture kDLVCalGlyph;
extern const DisplayPicture kDLBlobGlyph;

// Calls of DL_GetFittingChars (diagnostics).
extern uint32_t DL_GFCCalls;

void DisplayMgr_Preset(DisplayView* view);
EngineResult DisplayMgr_Set(DisplayView* view);
void DisplayMgr_Reset(DisplayView* view);
DLElement* DisplayMgr_GetDLElement(const DisplayView* view, uint16_t index);
DLElement* DisplayMgr_GetNextDLElement(const DisplayView* view, const DLElement* element);
DLElement* DisplayMgr_GetPrevDLElement(const DisplayView* view, const DLElement* element);
DLElement* DisplayMgr_GetBOF(const DisplayView* view);
uint16_t DisplayMgr_SetAtLineStart(DisplayView* view, uint16_t line);
uint16_t DisplayMgr_SetAtLineEnd(DisplayView* view, uint16_t line);
uint16_t DisplayMgr_SetAtCursor(DisplayView* view);
void DisplayMgr_SetReadForward(DisplayView* view);
void DisplayMgr_SetReadBackward(DisplayView* view);
EngineResult DisplayMgr_Read(DisplayView* view, DisplayItem* item);
EngineResult DisplayMgr_GetDisplayInfo(DisplayView* view, const TagPosition* position, DisplayPosition* out);
EngineResult DisplayMgr_UpdateCursor(DisplayView* view);
uint16_t DisplayMgr_GetCursor(DisplayView* view, DisplayItem* item);
EngineResult DisplayMgr_GetLineHeight(DisplayView* view, uint16_t line, uint16_t* height);
EngineResult DisplayMgr_GetLinePosition(DisplayView* view, uint16_t line, uint16_t* y);
void DisplayMgr_Invalidate(DisplayView* view, const TInfo* tag);
void DisplayMgr_InvalidateLine(DisplayView* view, uint16_t line);
void DisplayMgr_InvalidateCursorLine(DisplayView* view);

// How many characters of `text` fit into (lineWidth - used) pixels in the
// font, by words (wordMode) or characters; length 0: up to the first 0.
void DL_GetFittingChars(const uint16_t* text, uint8_t font, uint16_t lineWidth, uint16_t used, uint16_t* count,
                        uint16_t* width, uint16_t length, bool wordMode);
