// The kit's display and drawing calls: background colours and box clearing
// by box style, text in the device fonts with measurement and the text
// cursor, the special glyphs, "CF" bitmap copies, the clip and scroll
// rectangles, the font list and the built-in localsrc icons. The calls take
// the kit's coordinates (origin at screen row 14) and draw into page 4,
// leaving the refresh to DevCheckScreen.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/WAP/wctr/wui_screen.h"
#include "handset_app/browser/core/dev_ops.h"

struct BrowserDevOps;

// The "CF" header (big-endian).
inline constexpr size_t kCfHeaderBytes = 16;
inline constexpr uint8_t kCfFlagLittleEndian = 0x01;
inline constexpr uint8_t kCfFlagTransparent = 0x02;
// The right limit of text runs and the most bytes one run draws.
inline constexpr int kWuiTextEnd = 117;
inline constexpr size_t kWuiTextBytes = 49;
inline constexpr size_t kWuiTextChars = 80;
inline constexpr size_t kWuiMeasureBytes = 80;
// Fonts in the list.
inline constexpr int kWuiFontCount = 5;
// The kit's contexts the cursor calls read (DevCurrentContext).
inline constexpr int kWuiContextText = 4;

// The kit's current context as last reported.
void wui_SetCurrentContext(int context);
int wui_CurrentContext();

// The font index (1 to 9) of a kit style record; its pixel height.
uint8_t wui_FontIndex(const DevTextStyle* style);
int wui_FontHeight(uint8_t font);

// The clip rectangle's right edge in screen columns, when one is set.
bool wui_ClipRight(int* right);
bool wui_ClipActive();
bool wui_ScrollActive();

uint32_t DevGetClearColor(int style);
void DevClearAreaColor(int16_t x, int16_t y, int16_t width, int16_t height, uint32_t style, uint32_t colour);
void DevIFontTextDraw(int16_t x, int16_t baseline, const char* text, int32_t bytes, const void* style);
void DevIFontTextMeasure(const char* text, int32_t bytes, const void* style, int16_t* width, int16_t* height,
                         int16_t* baseline);
void DevIFontCursorMeasure(const void* style, int16_t* width, int16_t* baseline, int16_t* height);
void DevIFontCursorDraw(int16_t x, int16_t baseline, const void* style);
void DevIFontTextDrawCursor(const char* text, int32_t bytes, const void* style, int16_t x, int16_t baseline,
                            int insert);
void DevSpecialMeasure(int type, const void* style, int16_t* width, int16_t* height, int16_t* baseline);
void DevSpecialDraw(int type, const void* style, int16_t x, int16_t baseline);
void DevBitBlt(int16_t x, int16_t y, int16_t width, int16_t height, int16_t sourceX, int16_t sourceY,
               const void* image, size_t length);
int DevPushClipRect(int16_t x, int16_t y, int16_t width, int16_t height);
void DevPopClipRect(int token);
void DevBeginScroll(int16_t x, int16_t y, int16_t width, int16_t height, int16_t columns, int16_t lines);
void DevEndScroll();
const DevFontEntry* DevGetFontList(int* count);
int DevLocalSrcIndex(const char* reference);
const void* DevGetLocalSrcImage(int code, int32_t* size);
int DevDecoderDetect(const void* data, uint32_t length, void* pixels, uint32_t pixelBytes);
void DevProgressMeasure(int16_t* width, int16_t* height);
void DevProgressDraw(int16_t x, int16_t y, int percent);
void DevActionCompleted(int action);

// Copies the RGB565 pixels of a "CF" image into page 4: the destination in
// screen coordinates, cut to columns 0-127 and rows 14-109 (127 in
// soft-key mode); source rows are read only inside `length`.
void wui_UPCBMPDisplay(WuiRect destination, int srcX, int srcY, const void* image, size_t length, bool softkey);

// Puts the screen and drawing calls into the kit's porting table.
void wctr_WuiFill(BrowserDevOps* ops);
