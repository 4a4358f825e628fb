// The opcode table: names by opcode and the handlers registered by the
// opcode families.
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"

#include <cstring>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

namespace {

constexpr const char* kOpcodeNames[kMccOpcodeCount] = {
    "MCC_ZERO_S",
    "MCC_START",
    "MCC_LONGFILTER",
    "MCC_EBUF",
    "MCC_SET_EDIT_PARAM",
    "MCC_EDIT",
    "MCC_EDIT_CURRENT",
    "MCC_EDIT_START",
    "MCC_EDIT_S",
    "MCC_EDIT_END",
    "MCC_EDIT_START_S",
    "MCC_NAVIG",
    "MCC_NAVIGS",
    "MCC_NAVIGE",
    "MCC_NAVIG_S",
    "MCC_LIST",
    "MCC_LIST_S",
    "MCC_BSRP",
    "MCC_IBSRP",
    "MCC_CBSRP",
    "MCC_ICBSRP",
    "MCC_ICFBSRP",
    "MCC_BSRP_S",
    "MCC_RP",
    "MCC_CRP",
    "MCC_RSP",
    "MCC_BS",
    "MCC_IP",
    "MCC_TASK",
    "MCC_IF",
    "MCC_ELSEIF",
    "MCC_ELSE",
    "MCC_CALL",
    "MCC_TRANSF",
    "MCC_PRESENT",
    "MCC_TPRESENT",
    "MCC_TPRESENT_S",
    "MCC_NPRESENT",
    "MCC_NPRESENT_S",
    "MCC_ASTPRESENT",
    "MCC_ASTPRESENT_S",
    "MCC_ASPRESENT",
    "MCC_ASPRESENT_S",
    "MCC_ASTPRESENT_ENDTIMER_S",
    "MCC_ASTPRESENT_ENDKEY_S",
    "MCC_DISPLAY",
    "MCC_SKDISPLAY",
    "MCC_TDISPLAY",
    "MCC_TDISPLAY_S",
    "MCC_ICON",
    "MCC_CLEAR_DISPLAY",
    "MCC_GETKEY",
    "MCC_GETKEY_S",
    "MCC_GETKEY_INCALL",
    "MCC_GETKEY_INCALL_S",
    "MCC_GETKEY_ACCEPT_REJECT",
    "MCC_GETKEY_ACCEPT_REJECT_S",
    "MCC_TGETKEY",
    "MCC_TGETKEY_S",
    "MCC_FLAG",
    "MCC_2ND_FLAG",
    "MCC_LOCK_FLAG",
    "MCC_MELODY",
    "MCC_MUTE",
    "MCC_LED",
    "MCC_SWITCH_OFF",
    "MCC_CLEAR_STORED_CONTEXT",
    "MCC_TIMER",
    "MCC_STATE",
    "MCC_RESET_MENU_STACK",
    "MCC_CHANGE_ORGAN",
    "MCC_ENAVIG",
    "MCC_ENAVIGS",
    "MCC_ENAVIGE",
    "MCC_ENAVIG_S",
    "MCC_REDUCE_MENU_STACK",
    "MCC_REDUCE_CALL_STACK",
    "MCC_RETMENU",
    "MCC_EXIT_TO_ROOT",
    "MCC_RETURN",
    "MCC_EXIT",
    "MCC_NAVIGSA",
    "MCC_NAVIGA",
    "MCC_NAVIGEA",
    "MCC_INAVIGSA",
    "MCC_INAVIGA",
    "MCC_INAVIGEA",
    "MCC_ENAVIGSA",
    "MCC_ENAVIGA",
    "MCC_ENAVIGEA",
    "MCC_DSPANIM",
    "MCC_DSPICON",
    "MCC_FMTDISPLAY",
    "MCC_SETFMT",
    "MCC_BACKDISPLAY",
    "MCC_MENU",
    "MCC_ICON1LINE",
    "MCC_TREPORTDSP",
    "MCC_ICON_UPDATE",
    "MCC_ICON_ENABLE",
    "MCC_ICON_DISABLE",
    "MCC_STOPMELODY",
    "MCC_CLEAR_FMT",
    "MCC_BOXDSP",
    "MCC_BOXFILL",
    "MCC_STOP_TIMER",
    "MCC_SG_SKDISPLAY",
    "MCC_CLEAR_DISPLAYINVALID",
    "MCC_PRESENTINVALID",
    "MCC_DISPLAYINVALID",
    "MCC_SKDISPLAYINVALID",
    "MCC_SCREEN_DISPLAY",
    "MCC_ANIMATION",
    "MCC_JUMPMENU",
    "MCC_JUMPMAIN",
    "MCC_CLEAR_FMTINVALID",
    "MCC_SCREEN_NOSIM",
    "MCC_DISP_CALENDAR",
    "MCC_SET_CALENDAR_STATE",
    "MCC_NAVIG_CALENDAR",
    "MCC_CLEAR_SCREEN",
    "MCC_DISP_WORLDTIME",
    "MCC_NAVIG_WORLDTIME",
    "MCC_DISP_TITLE",
    "MCC_DISP_ALARM",
    "MCC_NAVIG_ALARM",
    "MCC_DISP_MEMO",
    "MCC_NAVIG_MEMO",
    "MCC_SET_LIST",
    "MCC_CREATE_LIST",
    "MCC_ADD_LIST",
    "MCC_DISP_LIST",
    "MCC_NAVIG_LIST_NUMBER",
    "MCC_NAVIG_LIST_RADIO",
    "MCC_NAVIG_LIST_CHECK",
    "MCC_RELEASE_LIST",
    "MCC_STOPWATCH",
    "MCC_STOPWATCH_S",
    "MCC_DISP_TIMER",
    "MCC_DISP_TIMER_S",
    "MCC_REPORT",
    "MCC_CONFIRM",
    "MCC_SET_CONFIRM",
    "MCC_REPORT_S",
    "MCC_CONFIRM_S",
    "MCC_SET_CURLIST",
    "MCC_DSPANIMICON",
    "MCC_TRANSF_CURLIST",
    "MCC_SETICON",
    "MCC_PRESENTPOS",
    "MCC_INVALID_PRESENTPOS",
    "MCC_FILLSCREEN",
    "MCC_FILLSCREEN_INVALID",
    "MCC_STATIC_REPORT",
    "MCC_DISP_ALARM_OUT",
    "MCC_DISP_ALARM_OUT_S",
    "MCC_DISP_TIME_OUT",
    "MCC_DISP_TIME_OUT_S",
    "MCC_CURSOR",
    "MCC_TITLE",
    "MCC_CNAVIG",
    "MCC_INIT_DISPLAY_CONTEXT",
    "MCC_REPORT_MORE",
    "MCC_REPORT_M",
    "MCC_NAVIG_MEMO_ALARM",
    "MCC_DYNMENU",
    "MCC_NAVIGSD",
    "MCC_ENAVIGSD",
    "MCC_INAVIGSD",
    "MCC_NAVIGSD_S",
    "MCC_DYNMENU_INDICATOR",
    "MCC_P9PARAM",
    "MCC_DISPLAY_VOLUME",
    "MCC_DISPLAY_VOLUME_S",
    "MCC_SG_SKDISPLAY_INVALID",
    "MCC_STORE_CURSCREEN",
    "MCC_RESTORE_CURSCREEN",
    "MCC_WATCHDOG",
    "MCC_PRESENTPOS_WAP",
    "MCC_GAME",
    "MCC_GAME_S",
    "MCC_WAP_START",
    "MCC_WAP_END",
    "MCC_WAP_S",
    "MCC_CLEAR_STORED_CONTEXT_INCALL",
    "MCC_CLEAR_STORED_CONTEXT_NOCALL",
    "MCC_RET_MAINMENU",
    "MCC_NOTICE",
    "MCC_PAUSE",
    "MCC_PAUSE_S",
    "MCC_INIT_RESTORE",
    "MCC_SCEN_BEGIN",
    "MCC_USE_SCRMEM",
    "MCC_SAVE_CTX",
    "MCC_RESTORE_CTX",
    "MCC_CLEAR_CTX",
    "MCC_INIT_CTX",
    "MCC_DELAY",
    "MCC_DELAY_S",
    "MCC_SCROLL_TEXT",
    "MCC_DISPLAY_TEXT",
    "MCC_SCROLL_TEXT_S",
    "MCC_SET_IMAGE",
    "MCC_SET_UPDATE_EVENT",
    "MCC_DISP_IRDA_SERVER",
    "MCC_DISP_IRDA_SERVER_S",
    "MCC_DISP_IRDA_CLIENT",
    "MCC_DISP_IRDA_CLIENT_S",
    "MCC_DISABLE_NOACTION_TIMER",
    "MCC_SET_SELECTED_ITEM",
    "MCC_GETKEY_IN_TSN",
    "MCC_GETKEY_IN_TSN_S",
    "MCC_USER_EVENT_START",
    "MCC_USER_EVENT",
    "MCC_USER_TIMER",
    "MCC_USER_KEY",
    "MCC_USER_EVENT_WAIT",
    "MCC_USER_EVENT_WAIT_S",
    "MCC_RESET_INIT_RESTORE",
    "MCC_SET_KEYBOARD",
    "MCC_SET_INDICATOR",
    "MCC_DISPLAY_INDICATOR",
    "MCC_TRACKING_MCC",
    "MCC_LONG_LIST",
    "MCC_LONG_LIST_S",
    "MCC_LONG_LIST_SMS_INBOX_S",
    "MCC_LONG_LIST_SMS_OUTBOX_S",
    "MCC_GETKEY_IN_MMS",
    "MCC_GETKEY_IN_MMS_S",
    "MCC_GETKEY_MSGBOX_IN_MMS",
    "MCC_GETKEY_MSGBOX_IN_MMS_S",};

// Filled by the registrations before main runs (constant-initialised, so
// a registration in any source file finds it ready).
constinit LkMccHandler g_handlers[kMccOpcodeCount] = {};
constinit LkMccRecordCheck g_checks[kMccOpcodeCount] = {};
constinit unsigned g_conflicts = 0;

}  // namespace

LkMccRegistration::LkMccRegistration(std::initializer_list<LkMccHandlerEntry> entries) {
  for (const LkMccHandlerEntry& e : entries) {
    if (e.opcode > kMccLastOpcode || e.handler == nullptr) {
      ++g_conflicts;
      continue;
    }
    if (g_handlers[e.opcode] != nullptr && g_handlers[e.opcode] != e.handler) {
      ++g_conflicts;
      continue;
    }
    g_handlers[e.opcode] = e.handler;
    g_checks[e.opcode] = e.check;
  }
}

const char* lk_GetMccOpcodeName(uint8_t opcode) {
  return opcode <= kMccLastOpcode ? kOpcodeNames[opcode] : "";
}

int lk_FindMccOpcode(const char* name) {
  if (name == nullptr) return -1;
  for (unsigned i = 0; i < kMccOpcodeCount; ++i) {
    if (std::strcmp(kOpcodeNames[i], name) == 0) return static_cast<int>(i);
  }
  return -1;
}

LkMccHandler lk_GetMccHandler(uint8_t opcode) {
  return opcode <= kMccLastOpcode ? g_handlers[opcode] : nullptr;
}

bool lk_HasMccHandler(uint8_t opcode) { return lk_GetMccHandler(opcode) != nullptr; }

LkMccHandler lk_ReplaceMccHandler(uint8_t opcode, LkMccHandler handler) {
  if (opcode > kMccLastOpcode) return nullptr;
  LkMccHandler old = g_handlers[opcode];
  g_handlers[opcode] = handler;
  return old;
}

const char* lk_CheckMccRecord(const MccRecord* record) {
  if (record == nullptr || record->v_ctrl_code > kMccLastOpcode) return nullptr;
  LkMccRecordCheck check = g_checks[record->v_ctrl_code];
  return check != nullptr ? check(record) : nullptr;
}

unsigned lk_MccRegistrationConflicts() { return g_conflicts; }
