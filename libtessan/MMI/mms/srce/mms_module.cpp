// The MMS module's binding to the look engine.
#include "libtessan/MMI/mms/srce/mms_module.h"

#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/srg/srg.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms3util.h"

uint8_t gv_MmsVoiceState = 0;
// 48000 bytes are 3000 frames of 16 bytes, so the minute runs at 50 frames a second. The
// voice-memo port below reads the variable anew at each call of rec_max_size, so a changed limit
// takes effect without a new binding.
uint32_t gv_AmrRecMaxSize = 48000;
uint8_t mms_AlertSetting = 0;
uint8_t mmi_mms_vib_counter = 0;

void mms_BindMmiModule() {
  lk_BindMmiModule(LK_MOD_MMS, mms0_ModuleEntries());
  lk_BindMmiModuleInit("mms0_0init", &mms0_0init);
  // Value-initialised, so a member that gets no assignment below is handed over empty and not as a
  // stray pointer.
  LkMmsServices entries{};
  entries.voice_state = &gv_MmsVoiceState;
  entries.alert_setting = &mms_AlertSetting;
  entries.vib_counter = &mmi_mms_vib_counter;
  entries.image_list_name = &mms_GetImageListName;
  entries.melody_list_name = &mms_GetMelodyListName;
  entries.voice_list_name = &mms_GetVoiceListName;
  entries.image_list_size = &mms_GetImageListSize;
  entries.melody_list_size = &mms_GetMelodyListSize;
  entries.voice_list_size = &mms_GetVoiceListSize;
  entries.image_list_icon = &mms_GetImageListIndex;
  entries.melody_list_icon = &mms_GetMelodyListIndex;
  entries.voice_list_icon = &mms_GetVoiceListIndex;
  entries.update_msg_box_icon = &mms3_90UpdateMsgBoxIcon;
  entries.post_viewer_msg = &mms3_104CallMmsctrDalPostMsg;
  // Does nothing while no animated GIF is active, so the caller needs no knowledge of the GIF
  // state.
  entries.gif_frame_step = [] {
    if (gv_MmsAnimatedGif.v_GifActive != 0) mms1_46DisplayAnimatedGif();
  };
  entries.retrieving_step = &mms1_44RetrievingAnimation;
  entries.retrieving_status = &mms3_13GetRetrievingStatus;
  entries.control_memory_full_icon = &mms3_116ControlMemoryFullIcon;
  entries.check_reply_message = &mms3_50CheckBSRPMessage;
  entries.process_message = &mms3_51ProcessMessage;
  entries.alert_step = &mms3_93ControlAlert;
  // The order matters: the look flag is brought up to date and the alert parameters are cleared
  // before the step. Force 0 then alerts only if there is something to signal.
  entries.alert_repeat = [] {
    mms3_96ControlLookFlag();
    mms3_92ResetAlertParam();
    mms3_93ControlAlert(0);
  };
  lk_BindMmsServices(entries);
  // The voice-memo module records at most what a message can carry.
  srg_InstallPort(SrgPort{.rec_max_size = [] { return gv_AmrRecMaxSize; }, .set_amr_volume = nullptr});
}
