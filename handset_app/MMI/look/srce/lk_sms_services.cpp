// The SMS table and its default entries.
#include "handset_app/MMI/look/srce/lk_sms_services.h"

namespace {

const char* NoText(uint8_t, uint16_t) { return nullptr; }
bool NoEntry(uint8_t, uint16_t*, uint16_t, char (&number)[kLkSmsNumberSize]) {
  number[0] = '\0';
  return false;
}
void NoName(uint8_t, uint16_t) {}
uint8_t NoIcon() { return 0; }
void NoStep() {}
void NoTitle(uint8_t) {}
void NoTitleAgain(uint8_t, uint8_t) {}
void NoBar(uint16_t, uint16_t) {}
bool NoEngineScreen() { return false; }

const LkSmsServices kDefaults = {
    .list_entry_text = NoText,
    .find_next_list_entry = NoEntry,
    .set_list_entry_no_name = NoName,
    .voicemail_step = NoIcon,
    .alert_step = NoStep,
    .reminder_expired = NoStep,
    .engine_timer_expired = NoStep,
    .mbox_animation_step = NoStep,
    .engine_redraw = NoStep,
    .editor_title = NoTitle,
    .refresh_title = NoTitleAgain,
    .editor_header = NoStep,
    .count_bar = NoBar,
    .chooser_timer_expired = NoStep,
    .edit_softkeys = NoStep,
    .engine_softkey_mode = NoEngineScreen,
};

LkSmsServices g_sms = kDefaults;

template <typename T>
void Keep(T& slot, T entry) {
  if (entry != nullptr) slot = entry;
}

}  // namespace

const LkSmsServices& lk_Sms() { return g_sms; }

LkSmsServices lk_BindSmsServices(const LkSmsServices& e) {
  const LkSmsServices before = g_sms;
  Keep(g_sms.list_entry_text, e.list_entry_text);
  Keep(g_sms.find_next_list_entry, e.find_next_list_entry);
  Keep(g_sms.set_list_entry_no_name, e.set_list_entry_no_name);
  Keep(g_sms.voicemail_step, e.voicemail_step);
  Keep(g_sms.alert_step, e.alert_step);
  Keep(g_sms.reminder_expired, e.reminder_expired);
  Keep(g_sms.engine_timer_expired, e.engine_timer_expired);
  Keep(g_sms.mbox_animation_step, e.mbox_animation_step);
  Keep(g_sms.engine_redraw, e.engine_redraw);
  Keep(g_sms.editor_title, e.editor_title);
  Keep(g_sms.refresh_title, e.refresh_title);
  Keep(g_sms.editor_header, e.editor_header);
  Keep(g_sms.count_bar, e.count_bar);
  Keep(g_sms.chooser_timer_expired, e.chooser_timer_expired);
  Keep(g_sms.edit_softkeys, e.edit_softkeys);
  Keep(g_sms.engine_softkey_mode, e.engine_softkey_mode);
  return before;
}

void lk_ResetSmsServices() { g_sms = kDefaults; }
