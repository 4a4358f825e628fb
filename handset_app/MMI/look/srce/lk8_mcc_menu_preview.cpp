// The previews of the alert and light menus while their items are
// highlighted, and the LED pattern requests to the environment process.
#include <cstring>

#include "handset_app/MMI/look/srce/lk_mms_services.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/lk8_mcc_menu_items.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/hw/cyc/cyc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace {

constexpr uint16_t kLightPreviewMs = 500;

bool IsPreviewOperation(const MccRecord* r) {
  return r != nullptr && r->v_attrib1 == LK_MOD_SET &&
         (r->v_attrib2 == 18 || r->v_attrib2 == 37 || r->v_attrib2 == 6 || r->v_attrib2 == 40);
}

void StartPreviewTimer(uint32_t timer, uint32_t ticks, uint32_t ms) {
  lk_StopMmiTimer(timer);
  lk_StartMmiTimerTicks(timer, ticks, 1, ms);
}

// The alert previews: rows 0 to 2 a short cadence step, row 3 the
// previewed alert running with the melody LED on.
void PreviewAlert(uint32_t timer, uint16_t operation, uint8_t row) {
  if (operation == 37) mmi_vib_on_flag = 0;
  if (operation == 37 && (row == 1 || row == 2)) mmi_sms_vib_counter = 0;
  if (operation == 40) {
    if (row == 1 || row == 2) *lk_Mms().vib_counter = 0;
    mmi_vib_on_flag = (row == 1 || row == 2) ? 1 : 0;
  }
  if (row < 3) {
    StartPreviewTimer(timer, 64, 500);
    hen7_72MelodyLedOff();
  } else {
    gs_lk_Menu.preview_running = 1;
    if (operation == 37) hmel1_21SendStopMessage(0, 3);
    if (operation == 18) {
      StartPreviewTimer(timer, 192, 1500);
    } else {
      StartPreviewTimer(timer, 20, 150);
    }
    hen7_71MelodyLedOn();
  }
  hmel1_SetMultiPolyMelodyVibrator(0);
}

void PreviewLight(uint8_t row) {
  if (row > 1) return;
  lk_SendLedPatternReq(row, kLightPreviewMs, kLightPreviewMs);
}

}  // namespace

namespace lk_menu {

bool IsPreviewItem(const MccRecord* r) {
  if (r == nullptr || r->v_attrib1 != LK_MOD_SET) return false;
  return r->v_attrib2 == 18 || r->v_attrib2 == 37 || r->v_attrib2 == 40;
}

void Preview(const MccRecord* r, uint8_t row) {
  if (!IsPreviewOperation(r)) return;
  lk_StopMmiTimer(MMI_USER_DELAY);
  hmel1_21SendStopMessage(0, 3);
  switch (r->v_attrib2) {
    case 18:
      PreviewAlert(MMI_INCOMING_ALERT_SET_MENU_TIMER, 18, row);
      break;
    case 37:
      PreviewAlert(MMI_SMS_ALERT_SET_MENU_TIMER, 37, row);
      break;
    case 40:
      PreviewAlert(MMI_MMS_ALERT_SET_MENU_TIMER, 40, row);
      break;
    default:
      PreviewLight(row);
      break;
  }
}

void StopPreviews() {
  lk_StopMmiTimer(MMI_INCOMING_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_SMS_ALERT_SET_MENU_TIMER);
  lk_StopMmiTimer(MMI_MMS_ALERT_SET_MENU_TIMER);
  hmel1_21SendStopMessage(0, 3);
}

}  // namespace lk_menu

void lk_SendLedPatternReq(uint8_t mode, uint16_t on_ms, uint16_t off_ms) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(kLkLedPatternReqSize));
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage);
  std::memset(p, 0, kLkLedPatternReqSize - sizeof(RtkMessage));
  p[0] = mode;
  std::memcpy(p + 2, &on_ms, sizeof on_ms);
  std::memcpy(p + 4, &off_ms, sizeof off_ms);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_CYC), CYC_SERVICE_LED_REQ, m);
}

void lk_SendRegLedPatternReq(uint8_t mode) { lk_SendLedPatternReq(mode, 300, 4700); }
