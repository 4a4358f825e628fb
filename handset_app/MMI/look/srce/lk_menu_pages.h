// The pages of the main menu: one page (tab) per main-menu item, each
// page's entries from a static definition table with their texts, value
// ids and scripts, kept in each set (outside calls, in a call).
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
