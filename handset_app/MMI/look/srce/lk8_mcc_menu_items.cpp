// The item records of the menu scripts and the item table built from them.
#include "handset_app/MMI/look/srce/lk8_mcc_menu_items.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"

namespace lk_menu {

void PlaceHighlight(LkMenuLevel& l, uint16_t n) {
  if (n < kLkMenuWindowRows) {
    l.MenuId = 0;
    l.ScrollDspIndex = static_cast<uint8_t>(n);
  } else {
    l.ScrollDspIndex = kLkMenuWindowRows - 1;
    l.MenuId = static_cast<uint8_t>(n - (kLkMenuWindowRows - 1));
  }
}

uint8_t AskModule(const MccRecord* r) {
  if (!LkIsModuleColumn(r->v_attrib1)) return 0;
  const MmiModuleEntry* m = lk_GetMmiModule(r->v_attrib1);
  return m != nullptr && m->cond != nullptr ? m->cond(nullptr, r) : 0;
}

void BuildItemTexts(const MccRecord* first, uint8_t count, uint16_t flags, uint8_t level) {
  LkMenuLevel& l = lk_CurrentMenuLevel();
  bool marked = false;
  if (level > 0) std::memset(gv_MenuValueIds, 0, sizeof gv_MenuValueIds);
  for (uint8_t i = 0; i < count && i < kLkMenuItemRows; ++i) {
    const MccRecord* r = first + i;
    gs_lk_Menu.operations[i] = level > 0 ? r->v_attrib2 : 0;
    if (level > 0) gv_MenuValueIds[i] = static_cast<uint16_t>(r->v_attrib3);
    const char* text = ItemRecordText(r);
    char* row = gs_lk_Menu.items[i];
    if ((flags & LK_MENU_CHOICE) != 0 && IsChoiceItem(r->v_ctrl_code)) {
      const bool current = AskModule(r) == 1;
      std::snprintf(row, kLkMenuItemTextSize, current ? "* %s" : "  %s", text);
      if (current && !marked && l.MenuStartId != LK_MENU_REENTRY && l.MenuStartId != LK_MENU_REENTRY_MAIN) {
        PlaceHighlight(l, i);
        marked = true;
      }
    } else if ((flags & LK_MENU_INDEX) != 0 && IsIndexItem(r->v_ctrl_code)) {
      if (LkIsModuleColumn(r->v_attrib1)) {
        const MmiModuleEntry* m = lk_GetMmiModule(r->v_attrib1);
        if (m != nullptr && m->bs != nullptr) m->bs(r);
      }
      std::snprintf(row, kLkMenuItemTextSize, "%c %s", gs_lk_Menu.ga_MenuIndexImage[i], text);
    } else if ((flags & (LK_MENU_MODULE_TEXTS | LK_MENU_KEEP_TEXTS)) == 0) {
      std::snprintf(row, kLkMenuItemTextSize, "%s", text);
    }
  }
}

const char* ItemRecordText(const MccRecord* r) {
  if ((r->v_attrib4 & LK_ITEM_MODULE_TEXT) != 0 && LkIsModuleColumn(r->v_attrib1)) {
    const MmiModuleEntry* m = lk_GetMmiModule(r->v_attrib1);
    const char* text = m != nullptr && m->text != nullptr ? m->text(r) : nullptr;
    if (text != nullptr && text[0] != '\0') return text;
  }
  const char* text = gs_lk_TextServices.lk_get_text(r->v_attrib5);
  return text != nullptr ? text : "";
}

uint8_t ShownFamily(const MccRecord* first, uint8_t count) {
  while (count > 0 && (first[count - 1].v_attrib4 & LK_ITEM_WHILE_MODULE) != 0 && AskModule(first + count - 1) == 0)
    --count;
  return count;
}

uint8_t CountFamily(const MccRecord* first) {
  const LkScript* script = lk_ScriptOf(first);
  if (script == nullptr) return 0;
  const MccRecord* end = script->first + script->count;
  uint8_t n = 0;
  for (const MccRecord* r = first; r < end && n < kLkMenuItemRows; ++r) {
    if (!IsMenuItem(r->v_ctrl_code)) break;
    ++n;
    if (IsFamilyEnd(r->v_ctrl_code)) break;
  }
  return n;
}

const MccRecord* WalkBack(const MccRecord* from, uint8_t opcode) {
  const LkScript* script = lk_ScriptOf(from);
  if (script == nullptr) return nullptr;
  for (const MccRecord* r = from;; --r) {
    if (r->v_ctrl_code == opcode) return r;
    if (r == script->first) return nullptr;
  }
}

}  // namespace lk_menu
