// The icon menu of the top menu level: the header with the page's name,
// the position bar and four rows of entries of the page (tab).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/lk_menu_pages.h"

void lk_DisplayIconMenu();
void lk_DrawIconMenuHeader();
void lk_DrawMenuPositionBar(uint8_t a);
void lk_IconMenuPrevItem();
void lk_IconMenuNextItem();
// Switches the main menu to the previous or next tab.
void lk_IconMenuPrevTab();
void lk_IconMenuNextTab();
// MMI_DMENU_TIMER: the position bar blinks three times, then the page is
// drawn again.
void lk_IconMenuHighlightStep();
void lk_StartIconMenuHighlight();
// The animation of the current main-menu item (display images 1 to 3)
// in the header: its first frame drawn, the others on MMI_ANIMATION_TIMER.
void lk_StartIconMenuAnimation();
void lk_StopIconMenuHighlight();

constexpr uint32_t kLkDefIconMenuNoTabs = 0x86090022;
constexpr uint32_t kLkDefPositionBarNoItems = 0x86090021;
constexpr uint32_t kLkDefIconMenuEmptyTab = 0x8609002D;
