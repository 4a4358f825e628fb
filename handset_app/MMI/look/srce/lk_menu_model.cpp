// The menu model: the two level sets, the menu on screen, the menu type,
// the option word and the availability of items through the hidden paths.
#include <cstring>

#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/eep/hfd/hfd_store.h"

LkMenuModel gs_lk_Menu{};
const LkMenuList* gp_CurMenuList = nullptr;

namespace {

// A -1 in the first cell of a row ends the table, so it starts out empty.
int32_t g_hidden_paths[kLkHiddenPathRows][kLkHiddenPathLength] = {{-1}};

}  // namespace

// A level past the last falls back to level 0. The set is picked at the moment of the call, so a
// reference kept while a call starts or ends still points into the former set.
LkMenuLevel& lk_MenuLevel(uint8_t level) {
  if (level >= kLkMenuLevelCount) level = 0;
  return gs_lk_Menu.sets[lk_IsInCall()].levels[level];
}
LkMenuLevel& lk_CurrentMenuLevel() { return lk_MenuLevel(gs_lk_Menu.CurrentMenu); }

void lk_ResetMenuModel() {
  gs_lk_Menu = LkMenuModel{};
  // Zero would be a request for an item, so "none" has to be written after the clearing.
  gs_lk_Menu.set_selected_request = -1;
  gp_CurMenuList = nullptr;
  g_hidden_paths[0][0] = -1;
}

// The returned slot belongs to the model and changes with the next copy to that level. A null text
// empties it.
const char* CopyMenuTextTitle(const char* text, uint8_t level) {
  if (text == nullptr) text = "";
  if (level == 0 || level >= kLkMenuLevelCount) return text;
  char* slot = gs_lk_Menu.sets[lk_IsInCall()].levels[level].title_text;
  const size_t n = strnlen(text, kLkMenuTitleTextMax);
  std::memcpy(slot, text, n);
  slot[n] = '\0';
  return slot;
}

void lk_CopyMenuItemText(const char* text, uint8_t flag, uint8_t item) {
  if (flag == 0 || item >= kLkMenuItemRows) return;
  if (text == nullptr) text = "";
  char* slot = gs_lk_Menu.items[item];
  const size_t n = strnlen(text, kLkMenuItemTextMax);
  std::memcpy(slot, text, n);
  slot[n] = '\0';
}

const char* lk_MenuTitleText(const LkMenuLevel& l) {
  if ((l.flags & LK_MENU_COPIED_TITLE) != 0) return l.title_text;
  const char* text = gs_lk_TextServices.lk_get_text(l.title);
  return text != nullptr ? text : "";
}

void lk_SetMenuType(uint8_t type) { gs_lk_Menu.menu_type = type <= 5 ? type : 0; }
uint8_t lk_GetMenuType() { return gs_lk_Menu.menu_type; }
uint16_t GetSelectedIndex() { return gs_lk_Menu.selected_index; }

uint16_t lk_MenuOptionWord() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kLkMenuOptionBlock);
  if (block == nullptr) return 0;
  // High byte first: bytes 0x01 and 0x20 give 0x0120. A missing block reads as 0, the same as an
  // option word with no bit set.
  return static_cast<uint16_t>(block[6] << 8 | block[7]);
}

void lk_SetHiddenPaths(const int32_t (*rows)[kLkHiddenPathLength], size_t count) {
  // One row is reserved for the end mark, so at most 99 paths are kept.
  if (count >= kLkHiddenPathRows) count = kLkHiddenPathRows - 1;
  for (size_t i = 0; i < count; ++i) std::memcpy(g_hidden_paths[i], rows[i], sizeof g_hidden_paths[i]);
  g_hidden_paths[count][0] = -1;
}

uint8_t lk_IsMenuItemAvailable(uint16_t n) {
  if (n == 0) return 0;
  const uint16_t option = lk_MenuOptionWord();
  // The operation 0xFFFF hides an item only in a static menu and only while the option word is 0.
  if (option == 0 && gs_lk_Menu.list == nullptr && n <= kLkMenuItemRows && gs_lk_Menu.operations[n - 1] == 0xFFFF) {
    return 0;
  }
  const LkMenuList* list = gs_lk_Menu.list;
  if (list != nullptr && list->items != nullptr && n <= list->count && list->items[n - 1].marker == kLkMenuHiddenMarker) {
    return 0;
  }
  // In a call, and for menu types other than 1 and 2, the hidden paths are not consulted.
  if ((gs_look.v_flag.load() & FL_INCALL) != 0) return 1;
  const uint8_t type = gs_lk_Menu.menu_type;
  if (type != 1 && type != 2) return 1;
  // The item's path: main-menu entry, the highlighted item of each level,
  // the candidate at the current level's position, then -1.
  int32_t path[kLkHiddenPathLength];
  for (int32_t& p : path) p = -1;
  const uint8_t current = gs_lk_Menu.CurrentMenu < kLkMenuLevelCount ? gs_lk_Menu.CurrentMenu : 0;
  const LkMenuSet& set = gs_lk_Menu.sets[lk_IsInCall()];
  if (current == 0) {
    path[0] = set.levels[0].MenuId + 1;
    path[1] = static_cast<int32_t>(n);
  } else {
    path[0] = set.levels[0].MenuId + 1;
    for (uint8_t level = 1; level < current && level < kLkHiddenPathLength; ++level) {
      const LkMenuLevel& l = set.levels[level];
      // Path numbers count from 1. At level 2 with main entry 1, level 1 at MenuId 3 and row 1,
      // and n = 4, the path is 2, 5, 4, then -1.
      path[level] = l.MenuId + l.ScrollDspIndex + 1;
    }
    if (current < kLkHiddenPathLength) path[current] = static_cast<int32_t>(n);
  }
  for (const auto& row : g_hidden_paths) {
    if (row[0] == -1) break;
    bool equal = true;
    // The comparison stops at the row's -1, so a row matches as a prefix: 2, 5 hides item 5 of
    // main entry 2 and also everything below it.
    for (uint8_t i = 0; i < kLkHiddenPathLength && row[i] != -1; ++i) {
      if (row[i] != path[i]) {
        equal = false;
        break;
      }
    }
    if (equal) return 0;
  }
  // A fixed rule for type 1 with option word 0: in the second main entry, item 2 with all below it
  // and the third item under item 1 are hidden.
  if (type == 1 && option == 0 && path[0] == 2 && (path[1] == 2 || (path[1] == 1 && path[2] == 3))) return 0;
  return 1;
}
