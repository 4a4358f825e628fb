// The MMS screens and the display: pausing and resuming the engine's
// viewer when the MMS screen loses and regains the display, shutting
// every MMS screen down when the folder is left, releasing the image
// decoder state, and one item of an MMS server profile as display text.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/mmsctr/srce/display/mmsdal_display_status.h"
#include "libtessan/mmsctr/srce/image/mmsdal_image.h"

namespace {

constexpr uint8_t kNoCall = 1;
constexpr uint8_t kWaitSending = 7, kWaitRetrieving = 8;
constexpr uint8_t kStateMessagePlay = 228, kStateMessageBox = 144;
constexpr uint16_t kGifType = 9;
// How long a lost display waits for the controller to act on the viewer's
// events before the next screen is drawn.
constexpr uint32_t kViewerSettleMs = 500;

constexpr uint16_t kTextEmpty = 1704, kTextIsdn = 1734, kTextAnalogue = 1735;
constexpr uint16_t kTextGprsFirst = 1754, kTextGprsOnly = 1755, kTextGsmOnly = 1756;
constexpr size_t kProfileCut = 32;

void Post(uint32_t event, uint16_t value = 0) { mms2_9MapiMmsctrDalPostMsg(event, value, 0, 0); }

bool Has(uint8_t bits) { return (gv_MmsMsgStatus & bits) != 0; }

bool GifRunning() { return Has(kMmsMsgStatusAnimated) && gv_MmsAnimatedGif.v_GifActive != 0; }

void LoseDisplay() {
  gv_MmsMsgStatus |= kMmsMsgStatusLostDisplay;
  RtkStopTimer(MMI_TITLE_SLIDING_TIMER);
  if (Has(kMmsMsgStatusPlayed)) {
    mmsdal1_20MmsdalResetFlag(kMmsDisplayHeld);
    Post(ETSN_PlayMode, 3);
  } else if (Has(kMmsMsgStatusPreview)) {
    mmsdal1_20MmsdalResetFlag(kMmsDisplayHeld);
    Post(ETSN_Suspend);
    Post(ETSN_Edit);
  } else if (GifRunning()) {
    RtkStopTimer(MMI_MMS_GIF_FRAME_TIMER);
    return;
  } else {
    return;
  }
  if (!mms2_WaitForPostedEvents(kViewerSettleMs))
    upv2_1SpvTrace(kMmsTraceId, "mms3_104: the viewer's events were not dispatched in %u ms",
                static_cast<unsigned>(kViewerSettleMs));
}

void RegainDisplay() {
  if (!Has(kMmsMsgStatusLostDisplay)) return;
  gv_MmsMsgStatus = static_cast<uint8_t>(gv_MmsMsgStatus & ~kMmsMsgStatusLostDisplay);
  if (Has(kMmsMsgStatusPlayed)) {
    mmsdal1_21MmsdalSetFlag(kMmsDisplayHeld | kMmsDisplayFullTitle);
    Post(ETSN_Resume);
    Post(ETSN_PlayMode, 0);
  } else if (Has(kMmsMsgStatusPreview)) {
    mmsdal1_21MmsdalSetFlag(kMmsDisplayHeld | kMmsDisplayFullTitle);
    Post(ETSN_Preview);
    Post(ETSN_Resume);
  } else if (GifRunning()) {
    mms1_StartGifTimer();
  }
}

void Show(const char* text) {
  const char* shown = text != nullptr && text[0] != '\0' ? text : mms1_Text(kTextEmpty);
  std::snprintf(v_DefaultDispText, sizeof v_DefaultDispText, "%s", shown);
}

void ShowCut(const char* text) {
  char cut[kProfileCut + 1] = {};
  if (text != nullptr) std::strncpy(cut, text, kProfileCut);
  Show(cut);
}

}  // namespace

void mms3_104CallMmsctrDalPostMsg(uint8_t kind) {
  switch (kind) {
    case 0: LoseDisplay(); break;
    case 1: RegainDisplay(); break;
    case 2: Post(ETSN_Exit); break;
    default: break;
  }
}

uint32_t mms3_121ImageCodecDealloc(uint16_t imageType) {
  AniGifPlay = 0;
  return DeviceImageDeallocate(&gp_ImageCodecInfo, imageType);
}

void mms3_120MmsFolderOff() {
  uint8_t position = lk6_IsUserWaitStored(kNoCall, kWaitSending);
  if (position == 0) position = lk6_IsUserWaitStored(kNoCall, kWaitRetrieving);
  if (position != 0) lk6_ClearOneContext(kNoCall, position);
  position = lk6_IsStateStored(kNoCall, kStateMessagePlay);
  if (position != 0) {
    lk6_ClearOneContext(kNoCall, position);
    mmsdal1_20MmsdalResetFlag(kMmsDisplayHeld);
  }
  position = lk6_IsStateStored(kNoCall, kStateMessageBox);
  if (position != 0) lk6_ClearOneContext(kNoCall, position);
  mms3_1EditScreenStop();
  mms3_26MsgBoxStop();
  gv_GeneralInformationPopup_AutoFail = 0;
  gv_GeneralInformationPopup_MemFull = 0;
  gv_GeneralInformationPopup_DeliveryReport = 0;
  gv_GeneralInformationPopup_MsgFull = 0;
  gv_GeneralInformationPopup_ErrorMsg = 0;
  mms1_47StopAnimatedGif();
  if (AniGifPlay == 1) {
    mms3_121ImageCodecDealloc(kGifType);
    AniGifPlay = 0;
  }
}

void mms_ShowMMMProfileDsp(uint8_t item, uint8_t subItem, uint8_t form, uint8_t profile) {
  gs_MMSServerProfile_Index = profile;
  const auto index = static_cast<uint8_t>(eep::kWapMmsProfileFirst + profile);
  const auto read = [index](uint8_t id) { return wap1_0ReadEeprom(id, index); };
  switch (item) {
    case 1: Show(read(TPW_PROFILE_NAME)); break;
    case 2: ShowCut(read(TPW_HOMEPAGE_URL)); break;
    case 3:
      switch (subItem) {
        case 1: Show(read(form == 2 ? TPW_IP_PORT : TPW_IP_ADDRESS)); break;
        case 2: Show(mms1_Text(read(TPW_LINE_TYPE)[0] == 1 ? kTextAnalogue : kTextIsdn)); break;
        case 3: Show(read(TPW_ISP_NUMBER)); break;
        case 4: Show(read(TPW_ISP_LOGIN)); break;
        default: break;
      }
      break;
    case 4:
      switch (subItem) {
        case 1: Show(read(form == 2 ? TPW_GPRS_IP_PORT : TPW_GPRS_IP_ADDRESS)); break;
        case 2: ShowCut(read(TPW_APN)); break;
        case 3: Show(read(TPW_GPRS_LOGIN)); break;
        default: break;
      }
      break;
    case 5:
      switch (read(TPW_CONNECTION_MODE)[0]) {
        case 1: Show(mms1_Text(kTextGsmOnly)); break;
        case 2: Show(mms1_Text(kTextGprsFirst)); break;
        case 3: Show(mms1_Text(kTextGprsOnly)); break;
        default: break;
      }
      break;
    default:
      break;
  }
}
