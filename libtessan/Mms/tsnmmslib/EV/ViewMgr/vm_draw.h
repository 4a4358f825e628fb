// The view manager's drawing: the edit view redraws the whole slide, the
// play view what the draw states ask for, through the device table's
// drawing calls; and the set-up of the display information and of an
// opened document's layout.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/EV/Globals/dm_display.h"

inline constexpr uint32_t ESmallScreenWidth = 65;
inline constexpr uint32_t EVmUnknownStorage = 18;
// The narrowest view.
inline constexpr uint16_t kVmMinViewWidth = 13;
// Play state of a paused viewer whose screen is left as it is.
inline constexpr uint32_t kVmPlayNoRefresh = 5;
// The device layer's title record: the display's title information as it
// stands when the title is drawn.
using VmTitle = DmTitleInfo;
// The device layer's scroll record.
struct VmScroll {
  uint16_t position;
  uint16_t range;  // content height
  uint16_t view;   // view height
};

uint32_t InitDisplayInfo(DmEditor* editor);
void ResetDisplayInfo(DmEditor* editor);
// Releases the laid-out lines, the image data and decoder, and the
// extractable record.
void FreeDisplayInfo(DmEditor* editor);

uint32_t VM_DisplayMessage(DmEditor* editor);
uint32_t VM_PlayMessage(DmEditor* editor);
uint32_t VM_DrawText(DmEditor* editor);
uint32_t VM_DrawImage(DmEditor* editor);
uint32_t VM_DrawCursor(DmEditor* editor);
uint32_t VM_DrawGuardBand(DmEditor* editor);
uint32_t VM_SetScrollBarInfo(DmEditor* editor);
uint32_t VM_UpdateTitleBar(DmEditor* editor);
void VM_UpdateRegion(DmEditor* editor, const DmRegion& region);
void VM_ClearOffScreenBuffer(DmEditor* editor);
void VM_RefreshScreen(DmEditor* editor);

// Percentages of the root size into pixels, for both regions.
void MTM_ConvertPercentageToPixel(SmilDoc* doc);
// The object order from the regions, and the root size from the view.
void MTM_InitLayoutInfo(DmEditor* editor);
