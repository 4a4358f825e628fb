// What the parser hands the display and the labels: the primary display
// text, the date and time element, display control and button labels.
#include <cstring>

#include "handset_app/callmgr/callmgr.h"

void CallMgr_VrkE3msg(const uint8_t* text, int length, bool extended) {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  if (text == nullptr || length < 0) length = 0;
  if (length > static_cast<int>(sizeof gv_CallMgr.lastDisplay)) length = sizeof gv_CallMgr.lastDisplay;
  if (length > 0) std::memcpy(gv_CallMgr.lastDisplay, text, length);
  gv_CallMgr.lastDisplayLength = length;
  gv_CallMgr.lastDisplayExtended = extended;
}

void CallMgr_SetDateTime(const uint8_t* data, int length) {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  if (data == nullptr || length < 0) length = 0;
  if (length > static_cast<int>(sizeof gv_CallMgr.lastDateTime)) length = sizeof gv_CallMgr.lastDateTime;
  if (length > 0) std::memcpy(gv_CallMgr.lastDateTime, data, length);
  gv_CallMgr.lastDateTimeLength = length;
}

void CallMgr_DisplayControl(int value) {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  gv_CallMgr.displayControl = value;
}

void CallMgr_SetBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  if (index < 0 || index >= kCaFbOwnButtons) return;
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  CaFb_LabelBtn(index, text, length, flags, nullptr, nullptr);
  if (index < kCaFbCallAppearances) gv_CallMgr.callAppearance[index] = (flags & kCaFbFlagCa) != 0;
  // The download runs from record 0 to record 23; its first end finishes
  // a new user's logon.
  if (index == 0) {
    gv_CallMgr.labelsStarted = true;
    gv_CallMgr.labelsComplete = false;
  }
  if (index == kCaFbOwnButtons - 1) {
    CallMgr_SendSwitchInfoReq("CallMgr_SetBtnLabel");
    if (!gv_CallMgr.labelsComplete) {
      gv_CallMgr.labelsComplete = true;
      if (gv_CallMgr.logonPending) CallMgr_LogOn(0);
    }
  }
}

void SetFkeuLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  if (index < 0 || index >= kCaFbOwnButtons) return;
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  const int record = kCaFbOwnButtons + index;
  CaFb_LabelBtn(record, text, length, flags, nullptr, nullptr);
  gv_CallMgr.callAppearance[record] = (flags & kCaFbFlagCa) != 0;
}

void ProgAltBtnLabel(int index, const uint8_t* text, int length, uint8_t flags) {
  if (index < 0 || index >= kCaFbOwnButtons) return;
  CaFb_LabelAlt(index, text, length, flags);
}
