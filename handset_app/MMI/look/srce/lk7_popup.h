// The popup box that reports, confirmations and the volume popup share:
// the screen around it shaded, the themed box picture, an optional title
// and an optional softkey bar; a text wrapped in a rectangle; the report
// icon on the theme's report colour.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_common_layout.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

constexpr LookRect kLkPopupBox = {8, 25, 112, 55};
constexpr LookRect kLkReportArea = {10, 39, 108, 55};
constexpr uint16_t kLkReportColours[kLkColorThemes] = {0xCE9F, 0xFD9A, 0xA79F, 0x95B3};

// Set once a locked screen has been shaded.
extern uint8_t gv_lk_ShadeOnce;

void lk_DrawReportBox(const char* title, const char* left, uint8_t left_icon, const char* right,
                      uint8_t right_icon);
void lk_DrawWrappedText(const LookRect& box, const LkTextStyle& style, const char* text);
void lk_DrawReportIcon(uint8_t image_id);
