// The menu stack opcodes: the returns to a menu, to the main menu and to
// the scene start, the stack's reset and reductions, the jump into the main
// menu's page, and the menu screen's update events.
#include <cstring>

#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk8_mcc_menu_items.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_menu_pages.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/din/din3_defense.h"

namespace {

using namespace lk_menu;

constexpr uint8_t kCurrentContext = 3;

uint8_t SetIndex() { return lk_IsInCall(); }
void StopMenuTimers() { lk_StopMenuTimers(); }

void ClearPositions(LkMenuSet& set) {
  for (LkMenuLevel& l : set.levels) {
    l.MenuId = 0;
    l.ScrollDspIndex = 0;
  }
}

// The operation numbers of the main menu's current page, from its
// definition table.
void RefillMainPageOperations() {
  const uint8_t page = lk_MenuLevel(0).MenuId;
  for (uint8_t i = 0; i < kLkMenuItemRows; ++i) {
    uint16_t text_id = 0;
    const char* script = nullptr;
    gs_lk_Menu.operations[i] = lk_GetMenuDefinition(page, i, &text_id, &script) ? text_id : 0;
  }
}

uint8_t McRetMenu(LkMeState* me) {
  const uint8_t n = me->p_mcc->v_attrib1;
  const uint8_t mode = static_cast<uint8_t>(me->p_mcc->v_attrib2 & 0xFF);
  const MccRecord* from = me->p_mcc;
  gs_lk_ContextServices.lk6_ClearOneContext(kCurrentContext, 0);
  if (me->menu_depth == 0) return lk_CallMccHandler(MCC_EXIT, me);
  if (me->menu_depth < n) {
    for (LkMenuSet& set : gs_lk_Menu.sets) {
      for (LkMenuLevel& l : set.levels) {
        l.MenuStartId = LK_MENU_PLACED;
        l.MenuId = 0;
        l.ScrollDspIndex = 0;
      }
    }
    gs_lk_Menu.list = nullptr;
    lk_EndScript(me);
    return MCC_TAKEN;
  }
  const uint8_t shown = gs_lk_Menu.CurrentMenu;
  me->menu_depth = static_cast<uint8_t>(me->menu_depth - n);
  const LkMenuStackEntry& e = me->menu_stack[me->menu_depth];
  me->p_mcc = e.record;
  if (e.choice_list != nullptr) me->choice_list = e.choice_list;
  gs_lk_Menu.list = e.list;
  gp_CurMenuList = e.list != nullptr ? e.list : gp_CurMenuList;
  gs_lk_Menu.CurrentMenu = e.current_menu;
  if (mode == 1) {
    const MccRecord* begin = WalkBack(e.record, MCC_SCEN_BEGIN);
    if (begin == nullptr) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefMenuRecordOutside);
      const LkScript* script = lk_ScriptOf(e.record);
      begin = script != nullptr ? script->first : from;
    }
    me->p_mcc = begin;
    me->state = MCC_SCEN_BEGIN;
    if (e.current_menu < kLkMenuLevelCount) lk_CurrentMenuLevel().MenuStartId = LK_MENU_REENTRY;
    return MCC_CONTINUE;
  }
  if (e.current_menu < shown && shown < kLkMenuLevelCount) {
    LkMenuLevel& left = gs_lk_Menu.sets[SetIndex()].levels[shown];
    left.MenuId = 0;
    left.ScrollDspIndex = 0;
  }
  StopMenuTimers();
  if (IsMenuItem(e.record->v_ctrl_code) && e.current_menu < kLkMenuLevelCount &&
      (lk_CurrentMenuLevel().flags & LK_MENU_KEEP_TEXTS) == 0) {
    const MccRecord* start = e.record;
    const LkScript* script = lk_ScriptOf(start);
    while (script != nullptr && start != script->first && !IsFamilyStart(start->v_ctrl_code) &&
           IsMenuItem((start - 1)->v_ctrl_code)) {
      --start;
    }
    gs_lk_Menu.family_start = start;
    const uint8_t all = CountFamily(start);
    gs_lk_Menu.family_count = ShownFamily(start, all);
    // An item left out since the menu was built shortens it.
    LkMenuLevel& menu = lk_CurrentMenuLevel();
    if (gs_lk_Menu.family_count < all && menu.count > gs_lk_Menu.family_count) menu.count = gs_lk_Menu.family_count;
    gs_lk_Menu.MaxItemMenu = static_cast<uint8_t>(lk_CurrentMenuLevel().count);
    BuildItemTexts(start, gs_lk_Menu.family_count, lk_CurrentMenuLevel().flags & ~LK_MENU_CHOICE,
                   gs_lk_Menu.CurrentMenu);
  }
  if (gs_lk_Menu.CurrentMenu == 0) RefillMainPageOperations();
  // The saved state resumes on the saved record: it runs again and
  // re-enters the menu.
  me->state = e.state;
  return MCC_CONTINUE;
}

uint8_t McRetMainMenu(LkMeState* me) {
  if (me->menu_depth == 0) {
    lk_NextRecord(me);
    return MCC_CONTINUE;
  }
  me->menu_depth = 0;
  const LkMenuStackEntry& e = me->menu_stack[0];
  me->p_mcc = e.record;
  gs_lk_Menu.list = e.list;
  gs_lk_Menu.CurrentMenu = e.current_menu;
  me->state = e.state;
  StopMenuTimers();
  return MCC_CONTINUE;
}

uint8_t McResetMenuStack(LkMeState* me) {
  me->menu_depth = 0;
  ClearPositions(gs_lk_Menu.sets[SetIndex()]);
  for (LkIconMenuTab& tab : gs_lk_IconMenu[SetIndex()].tabs) {
    tab.first = 0;
    tab.row = 0;
  }
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

// Into the highlighted entry of the main menu's current page: its
// position becomes the current level's (below the main menu), and the
// entry's script runs.
uint8_t McJumpMain(LkMeState* me) {
  const uint8_t tab_index = lk_MenuLevel(0).MenuId;
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  if (tab.count == 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kLkDefJumpMainEmptyPage);
    lk_NextRecord(me);
    return MCC_CONTINUE;
  }
  const uint8_t entry = lk_IconMenuEntry(tab);
  LkMenuLevel& l = lk_CurrentMenuLevel();
  // Level 0's own position names the page.
  if (gs_lk_Menu.CurrentMenu != 0) {
    l.MenuId = tab.first;
    l.ScrollDspIndex = tab.row;
  }
  uint16_t text_id = 0;
  const char* name = nullptr;
  const MccRecord* script = nullptr;
  if (lk_GetMenuDefinition(tab_index, entry, &text_id, &name)) {
    l.item_texts[entry % kLkMenuLevelTexts] = text_id;
    if (name != nullptr) script = lk_FindScript(name);
  }
  if (script == nullptr) {
    lk_NextRecord(me);
  } else {
    me->p_mcc = script;
  }
  return MCC_CONTINUE;
}

uint8_t McReduceMenuStack(LkMeState* me) {
  const uint8_t n = me->p_mcc->v_attrib1;
  if (me->menu_depth >= n) me->menu_depth = static_cast<uint8_t>(me->menu_depth - n);
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

uint8_t McReduceCallStack(LkMeState* me) {
  const uint8_t n = me->p_mcc->v_attrib1;
  if (me->call_depth >= n) me->call_depth = static_cast<uint8_t>(me->call_depth - n);
  lk_NextRecord(me);
  return MCC_CONTINUE;
}


uint8_t McSetUpdateEvent(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  if (r->v_attrib3 < kLkUpdateEventRows && r->v_attrib4 < kLkUpdateEventRows) {
    gs_lk_Menu.update_events[r->v_attrib3][r->v_attrib4] = r->v_attrib5;
    gs_lk_Menu.update_in_use = 1;
  }
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

const char* CheckUpdateCell(const MccRecord* r) {
  if (r->v_attrib3 >= kLkUpdateEventRows || r->v_attrib4 >= kLkUpdateEventRows) return "update cell out of range";
  return nullptr;
}

const LkMccRegistration kMenuStackOpcodes{
    {MCC_RETMENU, McRetMenu},
    {MCC_RET_MAINMENU, McRetMainMenu},
    {MCC_RESET_MENU_STACK, McResetMenuStack},
    {MCC_REDUCE_MENU_STACK, McReduceMenuStack},
    {MCC_REDUCE_CALL_STACK, McReduceCallStack},
    {MCC_JUMPMAIN, McJumpMain},
    {MCC_SET_UPDATE_EVENT, McSetUpdateEvent, CheckUpdateCell},
};

}  // namespace
