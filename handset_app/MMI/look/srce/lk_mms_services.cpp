// The MMS table and its default entries.
#include "handset_app/MMI/look/srce/lk_mms_services.h"

namespace {

uint8_t g_voice_state = 0;
uint8_t g_alert_setting = 0;
uint8_t g_vib_counter = 0;

const char* NoText(uint16_t) { return nullptr; }
uint8_t RowIcon45(uint16_t) { return 45; }
uint8_t RowIcon43(uint16_t) { return 43; }
uint8_t NotRetrieving() { return 0; }
void NoIconChange() {}
void NoViewer(uint8_t) {}
uint8_t NotAReply(uint16_t) { return 0; }
void NoMessage(uint16_t, const RtkMessage*) {}
void NoAlertStep(uint8_t) {}
void NoAlertRepeat() {}
void NoGifFrame() {}
void NoRetrievingStep() {}
uint8_t NoPicture(const uint8_t*, uint16_t*, uint16_t, uint8_t, uint32_t, uint16_t* width, uint16_t* height,
                  uint16_t* period, uint8_t, uint8_t) {
  if (width != nullptr) *width = 0;
  if (height != nullptr) *height = 0;
  if (period != nullptr) *period = 0;
  return 0;
}

const LkMmsServices kDefaults = {
    .image_list_name = NoText,
    .melody_list_name = NoText,
    .voice_list_name = NoText,
    .image_list_size = NoText,
    .melody_list_size = NoText,
    .voice_list_size = NoText,
    .image_list_icon = RowIcon45,
    .melody_list_icon = RowIcon45,
    .voice_list_icon = RowIcon43,
    .retrieving_status = NotRetrieving,
    .control_memory_full_icon = NoIconChange,
    .update_msg_box_icon = NoIconChange,
    .post_viewer_msg = NoViewer,
    .convert_image_to_lcd = NoPicture,
    .check_reply_message = NotAReply,
    .process_message = NoMessage,
    .alert_step = NoAlertStep,
    .alert_repeat = NoAlertRepeat,
    .gif_frame_step = NoGifFrame,
    .retrieving_step = NoRetrievingStep,
    .voice_state = &g_voice_state,
    .alert_setting = &g_alert_setting,
    .vib_counter = &g_vib_counter,
};

LkMmsServices g_mms = kDefaults;

template <typename T>
void Keep(T& slot, T entry) {
  if (entry != nullptr) slot = entry;
}

}  // namespace

const LkMmsServices& lk_Mms() { return g_mms; }

LkMmsServices lk_BindMmsServices(const LkMmsServices& e) {
  const LkMmsServices before = g_mms;
  Keep(g_mms.image_list_name, e.image_list_name);
  Keep(g_mms.melody_list_name, e.melody_list_name);
  Keep(g_mms.voice_list_name, e.voice_list_name);
  Keep(g_mms.image_list_size, e.image_list_size);
  Keep(g_mms.melody_list_size, e.melody_list_size);
  Keep(g_mms.voice_list_size, e.voice_list_size);
  Keep(g_mms.image_list_icon, e.image_list_icon);
  Keep(g_mms.melody_list_icon, e.melody_list_icon);
  Keep(g_mms.voice_list_icon, e.voice_list_icon);
  Keep(g_mms.retrieving_status, e.retrieving_status);
  Keep(g_mms.control_memory_full_icon, e.control_memory_full_icon);
  Keep(g_mms.update_msg_box_icon, e.update_msg_box_icon);
  Keep(g_mms.post_viewer_msg, e.post_viewer_msg);
  Keep(g_mms.convert_image_to_lcd, e.convert_image_to_lcd);
  Keep(g_mms.check_reply_message, e.check_reply_message);
  Keep(g_mms.process_message, e.process_message);
  Keep(g_mms.alert_step, e.alert_step);
  Keep(g_mms.alert_repeat, e.alert_repeat);
  Keep(g_mms.gif_frame_step, e.gif_frame_step);
  Keep(g_mms.retrieving_step, e.retrieving_step);
  Keep(g_mms.voice_state, e.voice_state);
  Keep(g_mms.alert_setting, e.alert_setting);
  Keep(g_mms.vib_counter, e.vib_counter);
  return before;
}

void lk_ResetMmsServices() {
  *kDefaults.voice_state = 0;
  *kDefaults.alert_setting = 0;
  *kDefaults.vib_counter = 0;
  g_mms = kDefaults;
}
