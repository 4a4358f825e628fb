// The pages of the main menu: the definition tables and the entries built
// from them.
#include "handset_app/MMI/look/srce/lk_menu_pages.h"

#include <cstdio>

#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/uitexts/lk_texts.h"

// Copies the main menu's pages out of constant tables and answers lookups on them.
// lk_BuildIconMenuItems selects a table in g_table and fills both sets from it, so
// lk_CurrentIconMenuTab can follow the call state without a rebuild. Scripts are not copied:
// lk_GetMenuDefinition reads them from the selected table, so pages and scripts agree only while
// g_table changes together with a build.
LkIconMenuSet gs_lk_IconMenu[2];

namespace {

// The pages of the main menu: the three-row table (messages, calls,
// settings) and the one-row table. Entries without a script of their own
// are shown with their value and choose nothing.
constexpr uint16_t kThemeValue = 0x0503;
constexpr LkIconMenuDefinition kThreeRowTable[][6] = {
    {{0, 1252, "mcc_sms_new_message_view"},
     {0, 1356, "mcc_mms_notification_view"},
     {0, 2047, "mcc_mms_general_information"},
     {kLkIconMenuRowEnd, 0, nullptr}},
    {{0, 623, "mcc_call_missed_calls_view"},
     {0, 1045, "mcc_dir_open"},
     {0, 3194, "mcc_lk_feature_menu"},
     {kLkIconMenuRowEnd, 0, nullptr}},
    {{0, 949, "mcc_lk_volume_screen"},
     {kThemeValue, 686, nullptr},
     {0, 647, "mcc_net_scan_screen"},
     {0, 3036, nullptr},
     {0, 1371, "mcc_lk_audio_screen"},
     {kLkIconMenuRowEnd, 0, nullptr}},
};
constexpr LkIconMenuDefinition kOneRowTable[][4] = {
    {{0, 3194, "mcc_lk_feature_menu"},
     {0, 949, "mcc_lk_volume_screen"},
     {kThemeValue, 686, nullptr},
     {kLkIconMenuRowEnd, 0, nullptr}},
};

struct Table {
  const LkIconMenuDefinition* entries;
  size_t columns;
  size_t rows;
};
template <size_t R, size_t C>
constexpr Table TableOf(const LkIconMenuDefinition (&t)[R][C]) {
  return Table{&t[0][0], C, R};
}
Table g_table = TableOf(kThreeRowTable);

// Null stands for a position outside the table and for the end mark alike, so a row is walked from
// column 0 up to the first null. In the three-row table, row 1, column 3 is offset 1 * 6 + 3 = 9,
// an end mark.
const LkIconMenuDefinition* Definition(uint8_t row, uint8_t column) {
  if (row >= g_table.rows || column >= g_table.columns) return nullptr;
  const LkIconMenuDefinition* d = g_table.entries + row * g_table.columns + column;
  return d->value_id == kLkIconMenuRowEnd ? nullptr : d;
}

}  // namespace

LkIconMenuTab& lk_CurrentIconMenuTab() {
  LkIconMenuSet& set = gs_lk_IconMenu[lk_IsInCall() != 0 ? 1 : 0];
  const uint8_t tab = lk_MenuLevel(0).MenuId;
  return set.tabs[tab < kLkIconMenuTabs ? tab : 0];
}

void lk_BuildIconMenuItems(uint8_t selector) {
  g_table = selector == 1 ? TableOf(kOneRowTable) : TableOf(kThreeRowTable);
  for (LkIconMenuSet& set : gs_lk_IconMenu) {
    for (uint8_t row = 0; row < kLkIconMenuTabs; ++row) {
      LkIconMenuTab& tab = set.tabs[row];
      uint8_t n = 0;
      for (; n < kLkIconMenuEntries; ++n) {
        const LkIconMenuDefinition* d = Definition(row, n);
        if (d == nullptr) break;
        const char* text = lk_get_text(d->text_id);
        std::snprintf(tab.texts[n], sizeof tab.texts[n], "%s", text != nullptr ? text : "");
        tab.values[n] = d->value_id;
      }
      tab.count = n;
      // A rebuild keeps the position where it still fits: with n = 3, a first of 2 stays and a
      // first of 3 returns to 0.
      if (n == 0 || tab.first >= n) tab.first = 0;
      if (tab.row >= kLkIconMenuRows || tab.row >= n) tab.row = 0;
    }
  }
}

bool lk_GetMenuDefinition(uint8_t row, uint8_t column, uint16_t* text_id, const char** script) {
  const LkIconMenuDefinition* d = Definition(row, column);
  if (d == nullptr) return false;
  *text_id = d->text_id;
  *script = d->script;
  return true;
}

// The window wraps: with 5 entries, first 4 and row 2 give 6 % 5 = 1. An empty tab also answers 0,
// which avoids a modulo by zero, so callers check count before they rely on the entry.
uint8_t lk_IconMenuEntry(const LkIconMenuTab& tab) {
  if (tab.count == 0) return 0;
  return static_cast<uint8_t>((tab.first + tab.row) % tab.count);
}
