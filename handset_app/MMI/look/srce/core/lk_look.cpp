// The look state `gs_look`, the current event `p_mes`, the look flag words' accessors
// and the names of the flags.
#include "handset_app/MMI/look/srce/core/lk_look.h"

LkLookState gs_look{};
LkEvent p_mes{};

const LkFlagName kLkFlagNames[] = {
    {"FL_KEYPAD_LOCKED", 1, FL_KEYPAD_LOCKED},
    {"FL_DATA_CALL", 1, FL_DATA_CALL},
    {"FL_INCALL", 1, FL_INCALL},
    {"FL_ENTERCHV", 1, FL_ENTERCHV},
    {"FL_DISPLAY_AOC", 1, FL_DISPLAY_AOC},
    {"FL_SMS_CB_VIEW", 1, FL_SMS_CB_VIEW},
    {"FL_DISPLAY_NOTIFICATION", 1, FL_DISPLAY_NOTIFICATION},
    {"FL_DISPLAY_BATTERY_INFO", 1, FL_DISPLAY_BATTERY_INFO},
    {"FL_SWITCH_OFF", 1, FL_SWITCH_OFF},
    {"FL_PLAYING_INFINITE_MELODY", 1, FL_PLAYING_INFINITE_MELODY},
    {"FL_IGNORE_KEY_PRESS", 1, FL_IGNORE_KEY_PRESS},
    {"FL_LOCK_PASSWD", 1, FL_LOCK_PASSWD},
    {"FL_TEST_SIM", 1, FL_TEST_SIM},
    {"FL_INTERNAL_MENU", 1, FL_INTERNAL_MENU},
    {"FL_RESTART_WAP", 1, FL_RESTART_WAP},
    {"FL_MISSEDCALL_SCREEN", 1, FL_MISSEDCALL_SCREEN},
    {"FL_CALL_DISCONNECT_DISPLAY", 1, FL_CALL_DISCONNECT_DISPLAY},
    {"FL_SS_PASSWORD", 1, FL_SS_PASSWORD},
    {"FL_CALL_ALERT_KEPT", 1, FL_CALL_ALERT_KEPT},
    {"FL_SMS_CB_VALID", 1, FL_SMS_CB_VALID},
    {"FL_SMS_NOT_STORED", 1, FL_SMS_NOT_STORED},
    {"FL_AT_CALL", 1, FL_AT_CALL},
    {"FL_LK_EDITOR_END_IN_PROCESS", 1, FL_LK_EDITOR_END_IN_PROCESS},
    {"FL_MAT", 1, FL_MAT},
    {"FL_TEST_MODE", 1, FL_TEST_MODE},
    {"FL_AUTOREDIALMODE", 1, FL_AUTOREDIALMODE},
    {"FL_INTERROGATE", 1, FL_INTERROGATE},
    {"FL_NEWSMS_SCREEN", 1, FL_NEWSMS_SCREEN},
    {"FL_SWITCH_ON", 1, FL_SWITCH_ON},
    {"FL_DEBUG_MODE", 2, FL_DEBUG_MODE},
    {"FL_IDLE_NET_SCAN", 2, FL_IDLE_NET_SCAN},
    {"FL_SMS_CARD_MEMORY_FULL", 2, FL_SMS_CARD_MEMORY_FULL},
    {"FL_SMS_MEMORY_FULL", 2, FL_SMS_MEMORY_FULL},
    {"FL_SMS_VMAIL_WAITING", 2, FL_SMS_VMAIL_WAITING},
    {"FL_FIRST_SPN_DISPLAY", 2, FL_FIRST_SPN_DISPLAY},
    {"FL_WAP_PUSH", 2, FL_WAP_PUSH},
    {"FL_NEWMMS_SCREEN", 2, FL_NEWMMS_SCREEN},
    {"FL_MMS_MEMORY_FULL", 2, FL_MMS_MEMORY_FULL},
    {"FL_HFK_CONNECTED_DURING_POWERON", 2, FL_HFK_CONNECTED_DURING_POWERON},
    {"FL_DIRECT_CALL_SET", 2, FL_DIRECT_CALL_SET},
    {"FL_SIP_SETTINGS", 2, FL_SIP_SETTINGS},
    {"FL_AOC_CHANGE_SK", 2, FL_AOC_CHANGE_SK},
    {"FL_WIFI_SSID_CHANGE_SK", 2, FL_WIFI_SSID_CHANGE_SK},
};
const unsigned kLkFlagNameCount = sizeof kLkFlagNames / sizeof kLkFlagNames[0];

namespace {
std::atomic<uint32_t>& FlagWord(uint8_t selector) {
  return selector == kLkFlagSelector ? gs_look.v_flag : gs_look.v_flag2;
}
}  // namespace

uint32_t GetLookFlag() { return gs_look.v_flag.load(); }
uint32_t GetLookFlag2() { return gs_look.v_flag2.load(); }
uint32_t GetLookLockFlag() { return gs_look.v_lockflag.load(); }
void SetLookFlag(uint8_t selector, uint32_t bits) { FlagWord(selector).fetch_or(bits); }
void ResetLookFlag(uint8_t selector, uint32_t bits) { FlagWord(selector).fetch_and(~bits); }
