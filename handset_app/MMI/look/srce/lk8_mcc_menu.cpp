// The menu opcodes: the menu set-up, the item records and lk_Navig, the
// navigation engine of the menu waits and the single-screen items.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub_keyfilter.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv_window.h"
#include "handset_app/MMI/look/srce/lk5msg.h"
#include "handset_app/MMI/look/srce/lk7_dsptext.h"
#include "handset_app/MMI/look/srce/lk8_mcc_menu_items.h"
#include "handset_app/MMI/look/srce/lk8_mcc_modcall.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk8_mcc_services.h"
#include "handset_app/MMI/look/srce/lk_idle.h"
#include "handset_app/MMI/look/srce/toolkit/lk9_anim.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_menu_icon.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_services.h"
#include "handset_app/MMI/look/srce/lk_texts_service.h"
#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace {

using namespace lk_menu;

constexpr uint16_t kNavigKeyMask = 0x5FFF;
constexpr uint16_t kNavigVolumeKeyMask = 0xDFFF;
constexpr uint32_t kNavigVolumeLongMask = 0x4008000;
constexpr uint16_t kSingleScreenKeyMask = 0x1F3F;
constexpr uint8_t kDefaultIcons[2] = {83, 15};
constexpr uint8_t kMenuTypeVolumeKeys = 3;
constexpr uint8_t kMelVolMax = 5;
constexpr uint8_t kMelVolMin = 1;
constexpr uint8_t kStarKeyValue = 11;
constexpr uint8_t kDigitZeroValue = 10;
constexpr uint8_t kSingleScreenWindow = 39;
constexpr uint8_t kCurrentContext = 3;
constexpr uint8_t kCallSituationStack = 2;
constexpr uint16_t kMmsOperationNotification = 45;
constexpr uint8_t kMmsPid = 42;

// ---- The event -----------------------------------------------------------------

bool IsTimer() { return p_mes.kind == 1; }
bool IsMessage(uint16_t id) { return p_mes.kind == 0 && p_mes.v_OpType == id; }
bool IsKey() { return IsMessage(APPI_EDP_KEY_INFO_IND); }
bool IsIndication() { return p_mes.kind == 0 && p_mes.msg_class == LK_CLASS_IND; }

void Tone(uint8_t tone) { gs_lk_DriverServices.generate_key_tone(tone); }

void StopMenuTimers() { lk_StopMenuTimers(); }
// A move stops the moving-text timers and the main menu's highlight timer;
// the header's animation goes on.
void StopMoveTimers() {
  lk_StopIconMenuHighlight();
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
}
// ---- The model -------------------------------------------------------------------

uint8_t SetIndex() { return lk_IsInCall(); }
uint8_t Highlight() {
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  if (gs_lk_Menu.MaxItemMenu == 0) return 0;
  return static_cast<uint8_t>((l.MenuId + l.ScrollDspIndex) % gs_lk_Menu.MaxItemMenu);
}
void ScrollDown(LkMenuLevel& l) { lk_MenuScrollDown(l); }
void ScrollUp(LkMenuLevel& l) { lk_MenuScrollUp(l); }

const char* ItemText(uint8_t n) {
  const LkMenuList* list = gs_lk_Menu.list;
  if (list != nullptr) {
    if (n >= list->count || list->items == nullptr) return "";
    return list->items[n].text != nullptr ? list->items[n].text : "";
  }
  if (n >= gs_lk_Menu.family_count || gs_lk_Menu.family_start == nullptr) return "";
  return ItemRecordText(gs_lk_Menu.family_start + n);
}
bool Selectable(uint8_t n) { return ItemText(n)[0] != '\0' && lk_IsMenuItemAvailable(static_cast<uint16_t>(n + 1)) != 0; }

// ---- Set-up ------------------------------------------------------------------------

uint8_t SetUpMenu(LkMeState* me, bool dynamic) {
  const MccRecord* rec = me->p_mcc;
  lk_StopMmiTimer(MMI_DMENU_TIMER);
  std::memset(gs_lk_Menu.ga_MenuIndexImage, 0, sizeof gs_lk_Menu.ga_MenuIndexImage);
  std::memset(gs_lk_Menu.update_events, 0, sizeof gs_lk_Menu.update_events);
  gs_lk_Menu.update_in_use = 0;
  gs_lk_Menu.update_pending = 0;

  uint16_t flags = rec->v_attrib4;
  uint8_t level = static_cast<uint8_t>(flags & LK_MENU_LEVEL_MASK);
  // Level 11 sets up the main menu from the icon-menu table that the low
  // byte of the link names, with the default icon pair.
  const bool icon_table = flags != 0xFF && level == kLkMenuIconTableLevel;
  if (icon_table) {
    level = 0;
    flags = static_cast<uint16_t>(flags & ~LK_MENU_LEVEL_MASK);
  }
  if (flags == 0xFF) {
    gs_lk_Menu.CurrentMenu = 255;
    FillBoxColorInvalid(0, 0, 128, 14, 0xFFFF);
    lk_ApplyColorTheme();
    level = 0;
  }
  if (level >= kLkMenuLevelCount) level = kLkMenuLevelCount - 1;

  uint16_t count = rec->v_attrib3;
  if (dynamic) {
    const LkMenuList* list = gp_CurMenuList;
    count = list != nullptr ? list->count : 0;
    if (count == 0) {
      // Nothing to choose from: the script after the list record decides.
      upv2_0SpvTrace("\tMMI - MCC_DYNMENU: empty list");
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefMenuEmptyList);
      gs_lk_Menu.list = nullptr;
      me->p_mcc = rec + 1;
      const LkScript* script = lk_ScriptOf(rec);
      for (const MccRecord* r = rec + 1; script != nullptr && r < script->first + script->count; ++r) {
        if (IsListItem(r->v_ctrl_code)) {
          me->p_mcc = r + 1;
          break;
        }
      }
      return MCC_CONTINUE;
    }
    gs_lk_Menu.list = list;
    std::memset(gs_lk_Menu.operations, 0, sizeof gs_lk_Menu.operations);
    std::memset(gv_MenuValueIds, 0, sizeof gv_MenuValueIds);
  } else {
    gs_lk_Menu.list = nullptr;
  }
  const MccRecord* first = rec + 1;
  uint8_t family = 1;
  if (!dynamic) {
    // Items left out at the end of the menu shorten it.
    const uint8_t all = CountFamily(first);
    family = ShownFamily(first, all);
    const uint8_t left_out = static_cast<uint8_t>(all - family);
    count = count > left_out ? static_cast<uint16_t>(count - left_out) : 0;
  }
  if (count > kLkMenuItemRows && !dynamic) count = kLkMenuItemRows;
  if (count > 255) count = 255;

  if (flags != 0xFF) gs_lk_Menu.CurrentMenu = level;
  LkMenuLevel& l = gs_lk_Menu.sets[SetIndex()].levels[level];
  const bool plain_link = rec->p_link != 0 && rec->p_link != kMccNoLink && !MccIsTextLink(rec->p_link);
  if (plain_link && !icon_table) {
    l.icons[0] = static_cast<uint8_t>(rec->p_link >> 16);
    l.icons[1] = static_cast<uint8_t>(rec->p_link);
  } else {
    l.icons[0] = kDefaultIcons[0];
    l.icons[1] = kDefaultIcons[1];
  }
  l.module = rec->v_attrib1;
  l.title = rec->v_attrib2;
  l.count = count;
  l.flags = flags;
  if (level >= 1 && level <= 10 && (flags & LK_MENU_UNNUMBERED) == 0) l.flags |= LK_MENU_NUMBERED;
  l.extra_text = rec->v_attrib5;
  if ((flags & LK_MENU_KEEP_BASE) == 0) l.number_base = 0;
  gs_lk_Menu.MaxItemMenu = static_cast<uint8_t>(count);

  if (icon_table) {
    lk_BuildIconMenuItems(plain_link && (rec->p_link & 0xFF) == 1 ? 1 : 0);
  } else if (flags != 0xFF && level == 0) {
    lk_BuildIconMenuItems(count == 1 ? 1 : 0);
  }

  gs_lk_Menu.family_start = first;
  gs_lk_Menu.family_count = family;
  if (!dynamic) BuildItemTexts(first, gs_lk_Menu.family_count, l.flags, level);
  if (flags != 0xFF) lk_EnterMenuLevel(0, 0, static_cast<uint16_t>(count), l.flags, l.MenuId, 0);

  // A deeper menu met again on the stack cuts the stack back to it.
  if (gs_lk_Menu.CurrentMenu > 1 && me->menu_depth >= gs_lk_Menu.CurrentMenu) {
    for (uint8_t i = 0; i < me->menu_depth; ++i) {
      if (me->menu_stack[i].current_menu == gs_lk_Menu.CurrentMenu) {
        me->menu_depth = i;
        break;
      }
    }
  }

  if (l.MenuStartId != LK_MENU_REENTRY && l.MenuStartId != LK_MENU_REENTRY_MAIN) {
    if (dynamic) {
      // A pending request to open on the remembered item is consumed.
      uint16_t n = gs_lk_Menu.list->v_SelectedItem;
      gs_lk_Menu.set_selected_request = -1;
      if (n > count - 1) n = static_cast<uint16_t>(count - 1);
      PlaceHighlight(l, n);
    } else if ((flags & LK_MENU_CHOICE) == 0) {
      l.MenuId = 0;
      l.ScrollDspIndex = 0;
    }
    l.MenuStartId = LK_MENU_PLACED;
  } else if (dynamic) {
    if (l.MenuId + l.ScrollDspIndex > count - 1) PlaceHighlight(l, static_cast<uint16_t>(count - 1));
    if (count > kLkMenuWindowRows) l.MenuId = static_cast<uint8_t>(l.MenuId % count);
  }
  me->p_mcc = first;
  return MCC_CONTINUE;
}

uint8_t McMenu(LkMeState* me) { return SetUpMenu(me, false); }
uint8_t McDynMenu(LkMeState* me) { return SetUpMenu(me, true); }

uint8_t McItem(LkMeState* me) {
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_StopMmiTimer(MMI_ICON_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  return lk_Navig(me);
}

// ---- Navigation engine ------------------------------------------------------------------------

uint8_t Move(LkMeState* me, bool down) {
  LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint8_t max = gs_lk_Menu.MaxItemMenu;
  if (max == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefMenuNoItems);
    return MCC_TAKEN;
  }
  const MccRecord* highlighted = IsListItem(me->p_mcc->v_ctrl_code) ? me->p_mcc : me->p_mcc;
  const bool preview = IsPreviewItem(highlighted);
  for (uint8_t tries = 0; tries < max; ++tries) {
    if (gs_lk_Menu.CurrentMenu == 0) {
      if (down) {
        lk_IconMenuNextTab();
      } else {
        lk_IconMenuPrevTab();
      }
    } else if (down) {
      ScrollDown(l);
    } else {
      ScrollUp(l);
    }
    if (Selectable(Highlight())) break;
  }
  if (!preview) Tone(kLkToneAccepted);
  StopMoveTimers();
  if (!IsListItem(me->p_mcc->v_ctrl_code) && gs_lk_Menu.family_start != nullptr &&
      Highlight() < gs_lk_Menu.family_count) {
    me->p_mcc = gs_lk_Menu.family_start + Highlight();
  }
  return MCC_CONTINUE;
}

// Keys 4 and 5 of the main menu: the highlight moves inside the page,
// whose rows, value and softkeys are drawn again here (the header with
// its animation stays).
uint8_t MovePage(LkMeState* me, bool down) {
  if (!IsPreviewItem(me->p_mcc)) Tone(kLkToneAccepted);
  StopMoveTimers();
  if (down) {
    lk_IconMenuNextItem();
  } else {
    lk_IconMenuPrevItem();
  }
  lk_DisplayIconMenu();
  lk_DisplayMenuValue(0);
  lk_DrawMenuSoftkeys();
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
  return MCC_TAKEN;
}

uint8_t Choose(LkMeState* me, uint8_t n) {
  lk_StopMmiTimer(MMI_DMENU_TIMER);
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  if (gs_lk_Menu.MaxItemMenu == 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kLkDefMenuNoItems);
    return MCC_TAKEN;
  }
  if (IsPreviewItem(me->p_mcc)) StopPreviews();
  const bool list_screen = me->state == MCC_NAVIGSD_S;
  gs_lk_Menu.selected_index = n;
  const MccRecord* item = me->p_mcc;
  if (!list_screen && gs_lk_Menu.family_start != nullptr && n < gs_lk_Menu.family_count) {
    item = gs_lk_Menu.family_start + n;
  }
  const MccRecord* target = lk_LinkRecord(item);
  if (target == nullptr) return MCC_TAKEN;
  if (me->menu_depth >= kLkMenuStackSize) {
    upv2_0SpvTrace("\tMMI - Menu stack full");
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kLkDefMenuStackFull);
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  LkMenuStackEntry entry{item, me->state, gs_lk_Menu.CurrentMenu, nullptr, nullptr};
  if (list_screen || gs_lk_Menu.update_in_use != 0) {
    const MccRecord* indicator = WalkBack(item, MCC_DYNMENU_INDICATOR);
    if (indicator != nullptr) {
      entry.record = indicator;
      entry.state = MCC_DYNMENU_INDICATOR;
    }
    if (list_screen) entry.list = gs_lk_Menu.list;
  }
  me->menu_stack[me->menu_depth++] = entry;
  me->p_mcc = target;
  return MCC_CONTINUE;
}

uint8_t Leave(LkMeState* me, uint8_t code) {
  if (IsPreviewItem(me->p_mcc)) StopPreviews();
  Tone(kLkToneAccepted);
  StopMenuTimers();
  if (code == kLkKeySoftkey2) {
    for (LkMenuSet& set : gs_lk_Menu.sets) {
      for (LkMenuLevel& l : set.levels) {
        l.MenuId = 0;
        l.ScrollDspIndex = 0;
      }
    }
  }
  lk_ReloadColorTheme();
  if (me->state == MCC_NAVIGSD_S || gs_lk_Menu.family_start == nullptr) {
    me->p_mcc = me->p_mcc + 1;
  } else {
    me->p_mcc = gs_lk_Menu.family_start + CountFamily(gs_lk_Menu.family_start);
  }
  lk_Mms().control_memory_full_icon();
  return MCC_CONTINUE;
}

// A digit in the main menu chooses entry n of the current page.
uint8_t MainMenuDigit(LkMeState* me, uint8_t value) {
  LkIconMenuTab& tab = lk_CurrentIconMenuTab();
  const uint8_t page = lk_MenuLevel(0).MenuId;
  if (value == 0 || value > tab.count || lk_IsMenuItemAvailable(static_cast<uint16_t>(page + 1)) == 0) {
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  const uint8_t n = static_cast<uint8_t>(value - 1);
  if (n < kLkIconMenuRows) {
    tab.first = 0;
    tab.row = n;
  } else {
    tab.row = kLkIconMenuRows - 1;
    tab.first = static_cast<uint8_t>(n - (kLkIconMenuRows - 1));
  }
  Tone(kLkToneAccepted);
  return Choose(me, Highlight());
}

uint8_t Digit(LkMeState* me) {
  LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint8_t value = p_mes.key_char == kDigitZeroValue ? 0 : p_mes.key_char;
  if (gs_lk_Menu.CurrentMenu == 0) return MainMenuDigit(me, value);
  const bool numbered = (l.flags & LK_MENU_NUMBERED) != 0 && (l.flags & kLkMenuPreviewFlags) == 0;
  if (!numbered || value > 9 || value <= l.number_base || value > l.number_base + l.count) {
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  const LkMenuLevel saved = l;
  const uint8_t n = static_cast<uint8_t>(value - l.number_base - 1);
  PlaceHighlight(l, n);
  if (lk_IsMenuItemAvailable(static_cast<uint16_t>(n + 1)) == 0) {
    l = saved;
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  Tone(kLkToneAccepted);
  return Choose(me, n);
}

uint8_t NavigKey(LkMeState* me) {
  if (lk2_33key_in_filter(p_mes.key_code, p_mes.key_char, me->key_mask, me->long_key_mask, p_mes.key_type) != 1) {
    Tone(kLkToneRefused);
    return MCC_TAKEN;
  }
  LkMenuLevel& l = lk_CurrentMenuLevel();
  const bool preview_item = IsPreviewItem(me->p_mcc);
  const bool volume_keys = gs_lk_Menu.menu_type == kMenuTypeVolumeKeys && gs_lk_Menu.volume_keys_option != 0;
  const uint8_t code = p_mes.key_code;
  switch (code) {
    case 5:
    case 4:
      if (gs_lk_Menu.CurrentMenu == 0) return MovePage(me, code == 5);
      return Move(me, code == 5);
    case 6:
    case 7:
      if (gs_lk_Menu.CurrentMenu == 0) return Move(me, code == 7);
      if (!preview_item) Tone(kLkToneRefused);
      return MCC_TAKEN;
    case kLkKeyDigit:
      return Digit(me);
    case 14:
    case 18:
      Tone(kLkToneAccepted);
      return Choose(me, Highlight());
    case 8:
    case 21:
      if (gs_lk_Menu.menu_type == kMenuTypeVolumeKeys) return Choose(me, Highlight());
      return MCC_CONTINUE;
    case kLkKeySoftkey2:
    case 1:
    case 2:
    case kLkKeyEnd:
      return Leave(me, code);
    case kLkKeyVolUp:
    case kLkKeyVolDown:
      if (volume_keys) return Move(me, code == kLkKeyVolDown);
      if ((l.flags & LK_MENU_VOLUME_PREVIEW) != 0) {
        if (code == kLkKeyVolUp && mel_vol < kMelVolMax) ++mel_vol;
        if (code == kLkKeyVolDown && mel_vol > kMelVolMin) --mel_vol;
        gs_lk_Menu.preview_tone = 1;
        return MCC_CONTINUE;
      }
      if ((l.flags & kLkMenuSilentPreviewFlags) != 0) return MCC_TAKEN;
      if (!preview_item) Tone(kLkToneRefused);
      return MCC_TAKEN;
    case 17:
      if (me->menu_depth != 0) return MCC_TAKEN;
      gs_lk_Menu.selected_index = Highlight();
      gv_lk_AnimationByte = 1;
      Tone(kLkToneAccepted);
      me->p_mcc = me->p_mcc + 1;
      return MCC_CONTINUE;
    default:
      if (p_mes.key_char == kStarKeyValue) {
        gs_look.v_flag.fetch_or(FL_KEYPAD_LOCKED);
        gs_lk_ContextServices.lk6_ClearOneContext(kCurrentContext, 0);
        lk3_0InitEditBuffer();
      }
      return MCC_TAKEN;
  }
}

void StopScreenTimers() {
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_StopMmiTimer(MMI_ICON_TIMER);
  lk_StopMmiTimer(MMI_DMENU_TIMER);
  hmel1_21SendStopMessage(0, 3);
}

uint8_t Rebuild(LkMeState* me) {
  const MccRecord* indicator = WalkBack(me->p_mcc, MCC_DYNMENU_INDICATOR);
  if (indicator == nullptr) return MCC_TAKEN;
  me->p_mcc = indicator;
  me->state = MCC_DYNMENU_INDICATOR;
  gs_lk_Menu.update_pending = 0;
  return MCC_CONTINUE;
}

bool IsNotice() {
  static constexpr uint16_t kNotices[] = {
      APPI_CALL_NOTIFICATION_IND, APPI_STK_NOTIFICATION_IND, APPI_STK_SETUP_CALL_IND, APPI_STK_DISPLAY_TEXT_IND,
      APPI_STK_GET_INPUT_IND,     APPI_STK_PLAY_TONE_IND,    APPI_STK_SELECT_ITEM_IND, MOBI_CLK_ALARM_EVENT_IND,
      MAPI_IRMC_INBOX_OBJECT_IND, MMI_DISP_TIMER_IND,
  };
  for (uint16_t id : kNotices) {
    if (IsMessage(id)) return true;
  }
  return p_mes.kind == 0 && RtkPidOf(p_mes.sender) == kMmsPid && (p_mes.v_OpType >> 3 & 0x3F) == kMmsOperationNotification;
}

uint8_t StoreAndGiveWay(LkMeState* me, uint8_t flag) {
  gs_lk_ContextServices.lk6_0StoreContext(kCallSituationStack, flag);
  return lk_DropOut(me);
}

// A preview menu's melody starts once the highlight rests on its item.
void PreviewRested(const LkMeState* me) {
  const uint8_t op = me->p_mcc->v_ctrl_code;
  if (!IsChoiceItem(op) && op != MCC_ENAVIGSD) return;
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  if (gs_lk_Menu.CurrentMenu == 0 || (l.flags & LK_MENU_UNNUMBERED) == 0) return;
  lk_DrawMenuListPreview(1);
  lk4_InvalidateRect(0, 0, kLcdWidth, kLcdHeight, 0);
}

uint8_t McNavigS(LkMeState* me) {
  if (IsTimer()) {
    if (p_mes.timer_id == MMI_USER_DELAY) PreviewRested(me);
    return MCC_TAKEN;
  }
  if (IsKey()) return NavigKey(me);
  if (IsIndication() && gs_lk_Menu.update_in_use != 0 && gs_lk_Menu.update_pending != 0) return Rebuild(me);
  if (IsMessage(APPI_CALL_ASYNC_DISCONNECT_IND)) {
    StopScreenTimers();
    StopMenuTimers();
    return StoreAndGiveWay(me, 1);
  }
  if (IsMessage(APPI_CALL_USER_ALERT_IND) || IsMessage(APPI_CALL_MO_SETUP_IND)) {
    StopScreenTimers();
    if ((gs_look.v_flag.load() & FL_INCALL) != 0) return lk_DropOut(me);
    return StoreAndGiveWay(me, 1);
  }
  if (IsNotice()) {
    StopScreenTimers();
    return StoreAndGiveWay(me, 1);
  }
  if (IsMessage(APPI_NET_REGISTRATION_IND)) {
    lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
    return MCC_TO_ROOT;
  }
  if (IsMessage(APPI_NET_NO_REGISTRATION_IND) && net_NoRegistration == 1) {
    StopPreviews();
    hmel1_SetMultiPolyMelodyVibrator(0);
    StopScreenTimers();
    return StoreAndGiveWay(me, 1);
  }
  if (IsMessage(MOBI_CLK_EVENT_IND) || IsMessage(APPI_PAP_BAT_FIELD_STATUS_IND)) {
    if (lk_IsBatteryInfoPending() == 0) {
      gs_lk_ContextServices.lk6_0StoreContext(kCallSituationStack, 0);
      return MCC_TO_ROOT;
    }
    StopScreenTimers();
    return StoreAndGiveWay(me, 1);
  }
  if (IsIndication()) {
    gs_lk_ContextServices.lk6_0StoreContext(kCallSituationStack, 0);
    gs_lk_ContextServices.lk6_ClearOneContext(kCurrentContext, 0);
    return lk_DropOut(me);
  }
  if (IsMessage(APPI_NET_REGISTRATION_CNF)) {
    gs_lk_ContextServices.lk6_0StoreContext(kCallSituationStack, 0);
    return MCC_TO_ROOT;
  }
  lk5_0StoreMsg();
  return MCC_TAKEN;
}

uint8_t McEnavigS(LkMeState*) { return MCC_TAKEN; }

// ---- Single-screen items ------------------------------------------------------------------------

uint8_t McSingleScreen(LkMeState* me) {
  const MccRecord* r = me->p_mcc;
  if (r->v_ctrl_code == MCC_CNAVIG && AskModule(r) == 0) {
    me->p_mcc = p_mes.key_code == 4 ? r - 1 : r + 1;
    return MCC_CONTINUE;
  }
  char text[kLkMenuItemTextSize];
  const char* item = gs_lk_TextServices.lk_get_text(r->v_attrib5);
  const bool choice = r->v_ctrl_code >= MCC_ENAVIG && r->v_ctrl_code <= MCC_ENAVIGE;
  std::snprintf(text, sizeof text, choice && AskModule(r) == 1 ? "* %s" : "%s", item);
  lk4_7WriteWindow(kSingleScreenWindow, text, static_cast<uint16_t>(std::strlen(text)), 2, 1, 0);
  me->state = MCC_NAVIG_S;
  me->event_mask = LK_CLASS_IND;
  me->key_mask = kSingleScreenKeyMask;
  me->long_key_mask = 0;
  return MCC_TAKEN;
}

uint8_t McAdvance(LkMeState* me) {
  lk_NextRecord(me);
  return MCC_CONTINUE;
}

const char* CheckLevel(const MccRecord* r) {
  if (r->v_attrib4 != 0xFF && (r->v_attrib4 & LK_MENU_LEVEL_MASK) > 11) return "menu level above 11";
  return nullptr;
}
const LkMccRegistration kMenuOpcodes{
    {MCC_MENU, McMenu, CheckLevel},
    {MCC_DYNMENU, McDynMenu, CheckLevel},
    {MCC_NAVIGSA, McItem},
    {MCC_NAVIGA, McItem},
    {MCC_NAVIGEA, McItem},
    {MCC_INAVIGSA, McItem},
    {MCC_INAVIGA, McItem},
    {MCC_INAVIGEA, McItem},
    {MCC_ENAVIGSA, McItem},
    {MCC_ENAVIGA, McItem},
    {MCC_ENAVIGEA, McItem},
    {MCC_NAVIGSD, McItem},
    {MCC_ENAVIGSD, McItem},
    {MCC_INAVIGSD, McItem},
    {MCC_NAVIG, McSingleScreen},
    {MCC_NAVIGS, McSingleScreen},
    {MCC_NAVIGE, McSingleScreen},
    {MCC_ENAVIG, McSingleScreen},
    {MCC_ENAVIGS, McSingleScreen},
    {MCC_ENAVIGE, McSingleScreen},
    {MCC_CNAVIG, McSingleScreen},
    {MCC_NAVIG_S, McNavigS},
    {MCC_NAVIGSD_S, McNavigS},
    {MCC_ENAVIG_S, McEnavigS},
    {MCC_DYNMENU_INDICATOR, McAdvance},
    {MCC_JUMPMENU, McAdvance},
};

}  // namespace

// ---- lk_Navig ----------------------------------------------------------------------------

uint8_t lk_Navig(LkMeState* me) {
  const bool list_screen = IsListItem(me->p_mcc->v_ctrl_code);
  LkMenuLevel& l = lk_CurrentMenuLevel();
  const uint8_t max = gs_lk_Menu.MaxItemMenu;
  // Onto a selectable item (texts that are empty and hidden items are passed).
  for (uint8_t tries = 0; tries < max && !Selectable(Highlight()); ++tries) ScrollDown(l);
  const uint8_t h = Highlight();
  if (!list_screen && gs_lk_Menu.family_start != nullptr && h < gs_lk_Menu.family_count) {
    me->p_mcc = gs_lk_Menu.family_start + h;
  }
  if (gs_lk_Menu.CurrentMenu > 0 && gs_lk_Menu.CurrentMenu < kLkMenuLevelCount && !list_screen) {
    l.item_texts[h % kLkMenuLevelTexts] = me->p_mcc->v_attrib5;
    lk_StopMmiTimer(MMI_DMENU_TIMER);
  }
  lk_DrawMenuScreen();
  if (gs_lk_Menu.CurrentMenu == 0) {
    gs_lk_Menu.main_menu_timer_id = l.MenuId;
    lk_StartIconMenuAnimation();
    lk_StartIconMenuHighlight();
  }
  upv2_0SpvTrace("lk_Navig: MainMenuTimerId = %d, MenuStartId = %d", gs_lk_Menu.main_menu_timer_id, l.MenuStartId);
  l.MenuStartId = LK_MENU_DRAWN;
  if (!list_screen) Preview(me->p_mcc, h);
  upv2_0SpvTrace("lk_Navig: CurrentMenu(%d), MenuId(%d), ScrollDspIndex(%d), MaxItemMenu(%d)",
                 gs_lk_Menu.CurrentMenu, l.MenuId, l.ScrollDspIndex, gs_lk_Menu.MaxItemMenu);

  me->state = list_screen ? MCC_NAVIGSD_S : MCC_NAVIG_S;
  me->event_mask = LK_CLASS_IND;
  const bool volume_keys = gs_lk_Menu.menu_type == kMenuTypeVolumeKeys && gs_lk_Menu.volume_keys_option != 0;
  me->key_mask = volume_keys ? kNavigVolumeKeyMask : kNavigKeyMask;
  me->long_key_mask = volume_keys ? kNavigVolumeLongMask : 0;
  lk_SetKeyboardConfig(gs_lk_Menu.CurrentMenu == 0 ? 3 : (gs_lk_Menu.menu_type != 0 ? 2 : 1));
  return MCC_TAKEN;
}

// ---- Model access ----------------------------------------------------------------------

namespace {

bool Paged(const LkMenuLevel& l) { return (l.flags & (LK_MENU_UNNUMBERED | LK_MENU_NUMBERED)) != 0; }

}  // namespace

void lk_MenuScrollDown(LkMenuLevel& l) {
  const uint8_t max = gs_lk_Menu.MaxItemMenu;
  if (max == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, Paged(l) ? kLkDefScrollDownPagedEmpty : kLkDefScrollDownRollingEmpty);
    return;
  }
  if (!Paged(l)) {
    l.MenuId = static_cast<uint8_t>((l.MenuId + 1) % max);
  } else if (max < kLkMenuWindowRows) {
    l.MenuId = 0;
    l.ScrollDspIndex = static_cast<uint8_t>(l.ScrollDspIndex + 1 >= max ? 0 : l.ScrollDspIndex + 1);
  } else if (l.ScrollDspIndex + 1 < kLkMenuWindowRows) {
    ++l.ScrollDspIndex;
  } else {
    l.MenuId = static_cast<uint8_t>((l.MenuId + 1) % max);
    l.ScrollDspIndex = kLkMenuWindowRows - 1;
    if (max == l.MenuId + (kLkMenuWindowRows - 1)) {
      l.MenuId = 0;
      l.ScrollDspIndex = 0;
    }
  }
}

void lk_MenuScrollUp(LkMenuLevel& l) {
  const uint8_t max = gs_lk_Menu.MaxItemMenu;
  if (max == 0) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, Paged(l) ? kLkDefScrollUpPagedEmpty : kLkDefScrollUpRollingEmpty);
    return;
  }
  if (!Paged(l)) {
    l.MenuId = static_cast<uint8_t>((l.MenuId + max - 1) % max);
  } else if (max < kLkMenuWindowRows) {
    l.MenuId = 0;
    l.ScrollDspIndex = static_cast<uint8_t>(l.ScrollDspIndex == 0 || l.ScrollDspIndex >= max ? max - 1
                                                                                            : l.ScrollDspIndex - 1);
  } else if (l.ScrollDspIndex > 0) {
    --l.ScrollDspIndex;
  } else if (l.MenuId > 0) {
    --l.MenuId;
  } else {
    l.ScrollDspIndex = kLkMenuWindowRows - 1;
    l.MenuId = static_cast<uint8_t>(max - kLkMenuWindowRows);
  }
}

void lk_EnterMenuLevel(uint32_t, uint32_t, uint16_t count, uint16_t flags, uint8_t first, uint8_t kind) {
  const uint8_t level = static_cast<uint8_t>(flags & LK_MENU_LEVEL_MASK);
  if (level >= kLkMenuLevelCount) return;
  gs_lk_Menu.previous_menu = gs_lk_Menu.CurrentMenu;
  gs_lk_Menu.MaxItemMenu = static_cast<uint8_t>(count > 255 ? 255 : count);
  gs_lk_Menu.CurrentMenu = level;
  LkMenuLevel& l = gs_lk_Menu.sets[lk_IsInCall()].levels[level];
  const LkMenuList* list = gs_lk_Menu.list;
  if ((flags & LK_MENU_INDEX) != 0 && list == nullptr) {
    if (kind != kLkEnterReentry && l.MenuStartId != LK_MENU_REENTRY) l.MenuId = first;
    return;
  }
  if ((flags & (LK_MENU_CHOICE | LK_MENU_KEEP_TEXTS)) == 0 && list != nullptr && list->items != nullptr) {
    const uint16_t n = list->count < kLkMenuItemRows ? list->count : kLkMenuItemRows;
    for (uint16_t i = 0; i < n; ++i) {
      char* slot = gs_lk_Menu.items[i];
      const char* text = list->items[i].text != nullptr ? list->items[i].text : "";
      const size_t length = strnlen(text, kLkMenuDynamicTextMax);
      std::memcpy(slot, text, length);
      slot[length] = '\0';
      if (kind == kLkEnterFitTexts) dir2_FitTextWithEllipsis(slot, kLkMenuFitWidth, kLkMenuFitFont);
    }
  }
  // A dynamic menu built again keeps the position its set-up gives it.
  const bool refreshing = list != nullptr && (l.MenuStartId == LK_MENU_REENTRY || l.MenuStartId == LK_MENU_REENTRY_MAIN);
  if (!refreshing) l.MenuId = level != 0 || first != 0 ? first : 0;
}

void lk_StopMenuTimers() {
  lk_StopCursorTimer();
  lk_StopMmiTimer(MMI_ANIMATION_TIMER);
  lk_StopMmiTimer(MMI_TITLE_SLIDING_TIMER);
  lk_StopIconMenuHighlight();
  lk_StopMmiTimer(MMI_DISP_TIMER);
  lk_StopMmiTimer(MMI_DEFAULT_TIMER);
  AnimationTimerId = 0;
  const uint8_t level = gs_lk_Menu.CurrentMenu;
  if (level >= kLkMenuLevelCount) return;
  const LkMenuLevel& l = lk_CurrentMenuLevel();
  const auto flags = static_cast<uint16_t>((l.flags & ~LK_MENU_LEVEL_MASK) | level);
  lk_EnterMenuLevel(0, 0, l.count, flags, l.MenuId, kLkEnterReentry);
}
