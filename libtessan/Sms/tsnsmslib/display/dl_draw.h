// The display-list drawing primitives: the engine's drawing area, font
// heights, rectangles and regions, 8 x 8 glyphs, item and title bars,
// multi-line edit text, pictures converted to the device's depth, GUI
// components and multi-tap key entry. Everything is drawn through the
// device table.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/heap/engine_result.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

inline constexpr uint8_t kDLGlyphCount = 16;
inline constexpr uint16_t kDLGlyphSide = 8;
// Glyph id i: eight rows of one byte from the top.
extern const uint8_t GlyphResources[kDLGlyphCount][8];
// The bitmap of a glyph id; glyph 0 (empty) for an id outside the set.
const uint8_t* GetGlyph(uint16_t id);

// A glyph word of an item bar.
inline constexpr uint32_t kDLGlyphPresent = 1u << 16;
inline constexpr uint32_t kDLGlyphInverted = 1u << 17;

// Edit-text flags.
inline constexpr uint16_t kDLEditInvert = 1u << 0;
inline constexpr uint16_t kDLEditWrap = 1u << 2;
inline constexpr uint16_t kDLEditCursor = 1u << 7;
inline constexpr uint16_t kDLEditTruncate = 1u << 8;
inline constexpr uint16_t kDLEditMaxLines = 20;

struct DLEditText {
  uint16_t* text;  // UCS-2, 0-terminated
  uint8_t font;
  DeviceRect rect;
  uint16_t firstChar;
  uint16_t cursor;
  uint8_t alignment;  // 0 left, 1 centre, 2 right
  uint16_t flags;
  uint16_t linesDrawn;
  uint16_t charsDrawn;
  uint16_t lastLineLength;
};

struct DLItemBar {
  uint32_t glyphs[4];  // left outer, left inner, right inner, right outer
  DLEditText* text;
  uint8_t highlight;  // 1 or 2 invert the bar
};

// The GUI component the engine asked for last, with its parameter words.
struct DLGuiComponent {
  uint32_t component;
  int32_t words[6];
  const uint16_t* text;
};
extern DLGuiComponent DL_GuiComponent;

uint16_t DL_RectWidth(const DeviceRect& r);
uint16_t DL_RectHeight(const DeviceRect& r);
DeviceRegion DL_RectToRegion(const DeviceRect& r);
DeviceRect DL_RegionToRect(const DeviceRegion& g);
void DL_AdjustRectSize(DeviceRect* r, int16_t dx, int16_t dy);
void DL_RectOffset(DeviceRect* r, int16_t dx, int16_t dy);
void DL_InvertRect(const DeviceRect& r);
void DL_ClearRect(const DeviceRect& r);
void DL_DrawRect(const DeviceRect& r);

void DL_Reset();
void DL_ClearDisplay();
void DL_RefreshDisplay();
DeviceRect DL_GetAvailableRect();
void DL_GetClientMetrics(uint16_t* width, uint16_t* height);
uint8_t DL_GetFontMap(uint8_t bold, uint8_t italic, uint8_t format);
uint16_t DL_GetFontHeight(uint8_t font);
// The font-height cache emptied (tests).
void DL_ResetFontCache();

void DL_DrawGlyph(uint32_t glyph, const DeviceRect& r);
void DL_PlaceGlyph(const DeviceRegion& g, uint32_t glyph);
void DL_DrawItemBar(const DLItemBar* bar, const DeviceRect& r);
uint16_t DL_GetItemBarHeight(const DLEditText* text, uint16_t minimum);
void DL_DrawTitleBar(const DLItemBar* bar);
void DL_FreeDrawTextInfo(DLEditText* text, bool free_record);
void DL_FreeDrawItembarInfo(DLItemBar* bar, bool free_record);

void DL_EditText(DLEditText* text);
uint8_t DL_IsBreakChar(uint16_t c);

EngineResult DL_DrawPicture(const DevicePoint& at, const DeviceBitmap& picture);
EngineResult DL_ColourToGrey(const DeviceBitmap& in, DeviceBitmap* out);
EngineResult DL_ColourToMono(const DeviceBitmap& in, DeviceBitmap* out);
EngineResult DL_GreyToMono(const DeviceBitmap& in, DeviceBitmap* out);
void DL_DestroyPictureData(DeviceBitmap* picture);

// Component 7 with the error text of `code`.
void DL_DrawErrorDialog(EngineResult code);
void DL_DrawMessageDialog(const uint16_t* text);
void DL_DrawScrollBar(int32_t position);
void DL_DrawTitle(const uint16_t* text);
void DL_DrawBackground();

// Multi-tap: the character a key press enters, `*replace` 1 when it takes
// the place of the last character; `timer` the running key timer slot.
uint16_t DL_HandleKeyPress(int key, uint8_t* timer, uint8_t* replace);
void DL_HandleKeyTimer(uint8_t* timer);
uint8_t DL_CreateKeyTimer();
// The multi-tap memory emptied (tests).
void DL_ResetMultiTap();
