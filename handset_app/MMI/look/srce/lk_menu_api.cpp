// The menu API: the menu state of a screen stored in a navigation wait is
// saved with its context, put back when the context comes back, and
// released when the context ends. Each saved record holds its own copy of
// the item texts, so that every stored menu keeps its own.
#include <cstring>
#include <new>

#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/context/lk6_screen_kind.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

// The menu state of one stored context.
struct LkMenuSaved {
  uint8_t menu;        // CurrentMenu
  uint8_t start_id;    // MenuStartId of the level
  uint8_t level;
  uint8_t selected;    // highlighted item
  uint8_t menu_id;     // the level's first shown item (levels above 5)
  uint8_t row;         // the level's highlighted row (levels above 5)
  uint8_t dynamic;     // 1 while a dynamic menu is shown
  uint8_t max_items;
  const LkMenuList* list;
  const MccRecord* family_start;
  uint8_t family_count;
  uint16_t operations[kLkMenuItemRows];
  char items[kLkMenuItemRows][kLkMenuItemTextSize];
};

namespace {

constexpr uint8_t kLevelWithPositions = 5;
constexpr uint8_t kMenuTypeVoiceMailbox = 3;

void Release(LkMeState* context) {
  delete context->menu_saved;
  context->menu_saved = nullptr;
}

void Save(LkMeState* context) {
  Release(context);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  auto* saved = new (std::nothrow) LkMenuSaved{};
  if (saved == nullptr) return;
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  saved->menu = gs_lk_Menu.CurrentMenu;
  saved->start_id = l.MenuStartId;
  saved->level = gs_lk_Menu.CurrentMenu;
  saved->selected = static_cast<uint8_t>(l.MenuId + l.ScrollDspIndex);
  if (saved->level > kLevelWithPositions) {
    saved->menu_id = l.MenuId;
    saved->row = l.ScrollDspIndex;
  }
  saved->dynamic = gs_lk_Menu.list != nullptr ? 1 : 0;
  saved->max_items = gs_lk_Menu.MaxItemMenu;
  saved->list = gs_lk_Menu.list;
  saved->family_start = gs_lk_Menu.family_start;
  saved->family_count = gs_lk_Menu.family_count;
  std::memcpy(saved->operations, gs_lk_Menu.operations, sizeof saved->operations);
  std::memcpy(saved->items, gs_lk_Menu.items, sizeof saved->items);
  context->menu_saved = saved;
}

void Restore(LkMeState* context) {
  LkMenuSaved* saved = context->menu_saved;
  if (saved == nullptr) return;
  gs_lk_Menu.CurrentMenu = saved->menu;
  LkMenuLevel& l = lk_CurrentMenuLevel();
  l.MenuStartId = saved->start_id;
  gs_lk_Menu.list = saved->list;
  gs_lk_Menu.MaxItemMenu = saved->max_items;
  gs_lk_Menu.family_start = saved->family_start;
  gs_lk_Menu.family_count = saved->family_count;
  if (saved->dynamic != 0) {
    // The list is the module's: the menu is built again from the
    // MCC_DYNMENU_INDICATOR before the stored record, keeping its position.
    l.MenuStartId = LK_MENU_REENTRY_MAIN;
    const LkScript* script = lk_ScriptOf(context->p_mcc);
    const MccRecord* r = context->p_mcc;
    while (script != nullptr && r != script->first && r->v_ctrl_code != MCC_DYNMENU_INDICATOR) --r;
    Release(context);
    if (script == nullptr || r->v_ctrl_code != MCC_DYNMENU_INDICATOR) return;
    context->p_mcc = r;
    context->state = MCC_DYNMENU_INDICATOR;
    lk_RunInterpreter();
    return;
  }
  if (saved->level > kLevelWithPositions) {
    l.MenuId = saved->menu_id;
    l.ScrollDspIndex = saved->row;
  }
  std::memcpy(gs_lk_Menu.operations, saved->operations, sizeof gs_lk_Menu.operations);
  std::memcpy(gs_lk_Menu.items, saved->items, sizeof gs_lk_Menu.items);
  Release(context);
  l.MenuStartId = LK_MENU_REENTRY_MAIN;
  lk_MenuResume(context);
}

void Terminate(LkMeState* context) {
  Release(context);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  lk_StopMmiTimer(MMI_DMENU_TIMER);
  lk_StopMmiTimer(MMI_INCOMING_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_SMS_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_MMS_ALERT_SET_MENU_TIMER);
  mmi_vib_on_flag = 0;
  hmel1_SetMultiPolyMelodyVibrator(0);
  if (lk_GetMenuType() == kMenuTypeVoiceMailbox && gs_lk_Menu.mailbox_byte == 1) gs_lk_Menu.mailbox_byte = 0;
}

struct MenuStateInstall {
  MenuStateInstall() { lk6_SetMenuState({Save, Restore, Terminate}); }
} const kMenuStateInstall;

}  // namespace

void lk_MenuResume(LkMeState* context) {
  gs_lk_Menu.menu_shown = gs_lk_Menu.family_start != nullptr || gs_lk_Menu.list != nullptr ? 1 : 0;
  if (context->p_mcc == nullptr) return;
  context->state = context->p_mcc->v_ctrl_code;
  if (context == &gs_look.s_me) {
    lk_RunInterpreter();
  } else {
    lk_Navig(context);
  }
}
