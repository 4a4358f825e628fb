// The icon menu of the top menu level: one page (tab) per main-menu item,
// each page's entries from a static definition table with their texts,
// value ids and scripts; the header with the tab's name, the position bar
// and four rows of entries.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint8_t kLkIconMenuTabs = 10;
constexpr uint8_t kLkIconMenuEntries = 51;
constexpr uint8_t kLkIconMenuRows = 4;
constexpr size_t kLkIconMenuTextSize = 151;
constexpr uint16_t kLkIconMenuRowEnd = 0xFFFF;

// An entry of a definition table: a value id of kLkIconMenuRowEnd ends
// the row.
struct LkIconMenuDefinition {
  uint16_t value_id;
  uint16_t text_id;
  const char* script;
};

struct LkIconMenuTab {
  uint8_t count;
  uint8_t first;  // first visible entry
  uint8_t row;    // highlighted row, 0 to 3
  char texts[kLkIconMenuEntries][kLkIconMenuTextSize];
  uint16_t values[kLkIconMenuEntries];
};
struct LkIconMenuSet {
  LkIconMenuTab tabs[kLkIconMenuTabs];
};
// [0] outside calls, [1] in a call.
extern LkIconMenuSet gs_lk_IconMenu[2];

// The tab of the current main-menu item in the set in force.
LkIconMenuTab& lk_CurrentIconMenuTab();
// Selector 1: the one-row table, 0: the three-row table; fills the
// entries of every row and their counts.
void lk_BuildIconMenuItems(uint8_t selector);
// The text id and script of an entry of the selected table; false for an
// entry the table does not hold.
bool lk_GetMenuDefinition(uint8_t row, uint8_t column, uint16_t* text_id, const char** script);
// The highlighted entry of a tab ((first + row) modulo its count).
uint8_t lk_IconMenuEntry(const LkIconMenuTab& tab);

void lk_DisplayIconMenu();
void lk_DrawIconMenuHeader();
void lk_DrawMenuPositionBar(uint8_t a);
void lk_IconMenuPrevItem();
void lk_IconMenuNextItem();
// Switches the main menu to the previous or next tab.
void lk_IconMenuPrevTab();
void lk_IconMenuNextTab();
// The whole icon-menu screen: header, page, the value of the highlighted
// entry and the softkeys, refreshed.
void lk_DrawIconMenuScreen();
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
