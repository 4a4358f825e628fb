// The SMS table: what the look engine reads and calls of the MMI SMS
// module (its list texts, the name lookup over its lists and the
// voice-mail icon step, the message alert's timer steps, the messaging
// engine's timer). The table starts with default entries that do
// the least their callers need: the lists are empty and no icon shows. The
// SMS module binds its own at start (lk_BindSmsServices).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr size_t kLkSmsNumberSize = 23;  // 22 characters and NUL

struct LkSmsServices {
  // The text of entry `index` of SMS list `box`, or null.
  const char* (*list_entry_text)(uint8_t box, uint16_t index);
  // The first entry of list `box` from *start to end that still needs a
  // name: true with *start on it and its number in `number`.
  bool (*find_next_list_entry)(uint8_t box, uint16_t* start, uint16_t end, char (&number)[kLkSmsNumberSize]);
  // Entry `index` of list `box` has no name in the phonebook.
  void (*set_list_entry_no_name)(uint8_t box, uint16_t index);
  // The voice-mail indicator's step (0 to 4).
  uint8_t (*voicemail_step)();
  // MMI_SMS_VIB_TIMER's expiry: the message alert's next cadence step.
  void (*alert_step)();
  // MMI_SMS_ALERT_TIMER's expiry: the reminder's memory check and alert.
  void (*reminder_expired)();
  // MMI_TESSAN_TIMER's expiry: the messaging engine's timer.
  void (*engine_timer_expired)();
  // MMI_MBOX_ANIM_TIMER's expiry: the mailbox picture viewer's next frame.
  void (*mbox_animation_step)();
  // The message editor's engine redraws into screen memory, not the LCD.
  void (*engine_redraw)();
  // The message editor's title bar, refreshed or not; the title again
  // with the message size asked first when `recalc` is 1.
  void (*editor_title)(uint8_t refresh);
  void (*refresh_title)(uint8_t recalc, uint8_t refresh);
  // The editor's header band with the date and time texts.
  void (*editor_header)();
  // The band of a long message being sent (part current of total).
  void (*count_bar)(uint16_t current, uint16_t total);
  // MMI_TESSAN_ANIM_TIMER's expiry: the object chooser's next frame.
  void (*chooser_timer_expired)();
  // The recipient entry's softkeys (editor type 34).
  void (*edit_softkeys)();
  // The messaging engine's screen runs in its own soft-key mode.
  bool (*engine_softkey_mode)();
};

const LkSmsServices& lk_Sms();
// Binds the SMS module's entries (a null entry keeps the default's);
// returns the entries bound before.
LkSmsServices lk_BindSmsServices(const LkSmsServices& entries);
void lk_ResetSmsServices();
