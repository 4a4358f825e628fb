// Shading of page 0 of the screen: the background of reports, popups and
// confirmations, and the washed-out rows of menus.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"

// Inside or (outside set) outside the rectangle; mode 0 darkens, 1 lifts
// toward white, 2 stipples the inside.
void lk_ShadeScreen(const LookRect& rect, uint8_t outside, uint8_t mode);
uint16_t lk_ShadePixel(uint16_t pixel, uint8_t mode);
