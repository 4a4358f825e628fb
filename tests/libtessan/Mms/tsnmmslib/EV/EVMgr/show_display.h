// The slide show test's display: the engine's display calls over the look
// engine's page 0 (the client area, narrowed to 122 pixels while the scroll
// bar shows; text in the look engine's fonts; regions cleared white; the
// title and the scroll bar; the display status; pictures through the image
// codec table), the screen pushed to the panel.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"

// Display status bits: the engine holds the display, the view scrolls, a
// view is shown.
inline constexpr uint8_t kMmsDisplayHeld = 1;
inline constexpr uint8_t kMmsDisplayScrollable = 2;
inline constexpr uint8_t kMmsDisplayShown = 4;
// The client area and the scroll bar.
inline constexpr int16_t kMmsClientTop = 18;
inline constexpr int16_t kMmsClientBottom = 109;
inline constexpr int16_t kMmsClientRight = 127;
inline constexpr int16_t kMmsScrollBarX = 122;
inline constexpr int16_t kMmsScrollBarWidth = 6;
inline constexpr int16_t kMmsScrollBarHeight = 90;
// The last y a text line may start at.
inline constexpr int16_t kMmsTextLastY = 110;
inline constexpr uint32_t kMmsMaxCharsToDisplay = 5120;
inline constexpr uint16_t kMmsDefaultPictureSide = 34;

// The look engine's font of a style byte (bit 2 large, bit 3 small, bit 4
// bold, bit 5 italic).
uint8_t show_FontOfStyle(uint8_t style);
uint8_t show_DisplayStatus();
void show_SetDisplayStatus(uint8_t status);
// The last message size the title was given.
uint32_t show_TitleMessageSize();
// The default picture as a decoded picture (16-byte header, 5-6-5 rows).
const uint8_t* show_DefaultPicture();
// Fills the display entries of the table.
void show_DisplayOps(MmsDeviceOps* ops);
