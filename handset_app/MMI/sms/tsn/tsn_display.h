// The display half of the device calls the handset serves to the messaging
// engine: the client area of the current window layout, text measured and
// drawn with the look engine's fonts, 1-bit pictures in page format, the
// predefined animations' frames, inverted regions, the focus line and the
// scrollbar. Everything is drawn into the look engine's screen memory and
// clipped to it; only the refresh, the region clear and the scrollbar
// reach the LCD.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/lk9_image.h"
#include "handset_app/MMI/sms/tsn/tsn_layouts.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"

struct TsnLayoutRect {
  int16_t x;
  int16_t y;
  uint16_t width;
  uint16_t height;
};
extern const TsnLayoutRect TsnWindowLayout[kTsnLayoutCount];

// Frame f of predefined animation n is image 4n + f.
extern const LkImageFrame PredefinedAnimationImages[kTsnPredefinedAnimations * kTsnPredefinedAnimationFrames];
// The message viewer's header icons (kTsnIconStorageSim ...).
extern const LkImageFrame TsnViewerIcons[kTsnViewerIconCount];
// The predefined EMS pictures: 16 x 16 at 1 bit in page format.
extern const LkImageFrame TsnPredefinedPictures[kTsnPredefinedPictures];

// The text attributes and flags shared with the adapter. The first three
// fields are the text style the look's text calls take.
struct TsnDisplayStateRecord {
  int32_t fontSize;        // 1 small, 2 normal, 3 large
  int32_t fontStyle;       // bit 0 bold, bit 1 italic
  int32_t fontDecoration;  // 0 none, 1 underlined, 2 struck through
  uint8_t offscreenClear;  // DeviceClearOffscreenBuffer clears the client area
  uint8_t melodyEnabled;   // DevicePlayMelody plays
  uint8_t refreshEnabled;  // low four bits: refreshes and the scrollbar reach the LCD
};
extern TsnDisplayStateRecord TsnDisplayState;
// The start values (the program's start; tests).
void tsn_ResetDisplayState();

// The engine's font byte (bits 2-3 size, 4-5 style, 6-7 decoration) into
// TsnDisplayState.
void tsn_DecodeFont(uint8_t font);

// The 5-pixel scrollbar column of the viewer and editor layouts.
inline constexpr int16_t kTsnScrollbarX = 123;
inline constexpr uint16_t kTsnScrollbarWidth = 5;
// The placeholder of a predefined animation frame: "PRE", animation, frame.
inline constexpr uint8_t kTsnPlaceholderMark[3] = {'P', 'R', 'E'};
inline constexpr uint16_t kTsnPlaceholderSide = 48;
// The defence of a layout index out of range.
inline constexpr uint32_t kTsnBadLayoutDefence = 0x8C0C0201;
// Characters of one text run drawn at a time (three UTF-8 bytes each).
inline constexpr uint16_t kTsnDrawTextChars = 160;

void DeviceGetClientRect(DeviceRect* rect);
int DeviceGetMaxBitsPerPixel();
void DeviceClearOffscreenBuffer();
void DeviceClearRegion(const DeviceRegion* region, uint8_t mode);
void DeviceInvertRegion(const DeviceRegion* region);
void DeviceTextMeasure(const uint16_t* text, uint16_t length, uint8_t font, uint16_t* width, uint16_t* height);
void DeviceDrawText(const DevicePoint* pos, const uint16_t* text, uint16_t length, uint8_t font);
void DeviceDrawLine();
void DeviceDrawRawBits(const DevicePoint* pos, const DeviceBitmap* bitmap);
void DeviceRefreshScreen();
void DeviceDrawScrollbarUpdate(uint8_t type);
void DeviceDrawGUIComponent();
void DeviceDrawFocusLine(const DevicePoint* from, const DevicePoint* to);

// The scrollbar's counters and saved position back to their start (tests).
void tsn_ResetScrollbar();
