// The MMS engine's drawing on the 128 x 128 display: the client area, text
// in the look engine's fonts, lines, bitmaps, region clearing and refresh,
// the viewer's title and softkeys and the scroll bar, all into screen
// memory page 0 while the MMS module allows drawing.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/mmsctr/srce/display/mmsdal_display_status.h"

inline constexpr int16_t kMmsScreenSide = 128;
inline constexpr int16_t kMmsClientTop = 18;
inline constexpr int16_t kMmsClientBottom = 109;
inline constexpr int16_t kMmsTextLimit = 110;
inline constexpr int16_t kMmsScrollBarX = 122;
inline constexpr int16_t kMmsScrollBarWidth = 6;
inline constexpr int16_t kMmsScrollBarHeight = 90;
inline constexpr uint32_t kMmsLanguageDefence = 0xE8000800;
// Softkey texts of the viewer.
inline constexpr uint16_t kMmsSoftkeyEdit = 155;
inline constexpr uint16_t kMmsSoftkeySend = 156;
inline constexpr uint16_t kMmsSoftkeyOptions = 158;
inline constexpr uint16_t kMmsSoftkeyExit = 152;

extern uint16_t gv_MmsCurrentPenColour;
extern uint16_t gv_MmsBackBroundColour;

// The client width last reported (122 or 128).
int16_t mmsdal_ClientWidth();
// The look engine's font of a style byte (bits 2-3).
uint8_t mmsdal_FontOfStyle(uint8_t style);

void DeviceMMSGetClientRect(MmsDeviceRect* rect);
void DeviceMMSRequestDisplay();
void DeviceMMSReleaseDisplay();
void DeviceEnableScroll();
void DeviceDisableScroll();
void DeviceMMSClearRegion(const MmsDeviceRegion* region);
void DeviceUpdateScreen();
void DeviceUpdateScreenRegion(const MmsDeviceRect* rect);
void DeviceMMSTextMeasure(const uint16_t* text, uint16_t count, uint8_t style, uint16_t* width, uint16_t* height);
int DeviceMMSDrawText(const MmsDevicePoint* pos, const uint16_t* text, uint16_t count, uint8_t style, uint16_t colour);
void DeviceMMSDrawLine(const MmsDevicePoint* from, const MmsDevicePoint* to);
int DeviceDrawMMSBitStruct(const MmsDevicePoint* pos, const MmsBitStruct* bits);
int DeviceSetTitle(const void* title);
int DeviceSetScroll(const void* scroll);
void DeviceMMSGetCurrentLanguage(char* language);

// The drawing entries of the engine's device table.
void mmsdal_FillDrawOps(MmsDeviceOps* ops);
