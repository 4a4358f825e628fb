// The front end's indications to the kernel processes: records in the
// kernel-message layout on queue 2, which the router hands on by id.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/layouts/call_layouts.h"

namespace {

// A record of `length` bytes: its length, zero sender and receiver, its id.
int SendRecord(uint16_t id, uint8_t* m, uint16_t length) {
  std::memcpy(m, &length, sizeof length);
  std::memcpy(m + 6, &id, sizeof id);
  return CallMgr_Outlet().send(kCallMgrQueueRouter, m, length);
}

}  // namespace

void CallMgr_SendUserAlertNow() {
  if (gv_FactoryResetMode == 0xFF) return;
  uint8_t m[16] = {};
  m[12] = 1;
  SendRecord(APPI_CALL_USER_ALERT_IND, m, sizeof m);
}

namespace {

thread_local bool t_queued_redraws = false;

}  // namespace

CallMgrQueuedRedraws::CallMgrQueuedRedraws() : outer_(t_queued_redraws) { t_queued_redraws = true; }

CallMgrQueuedRedraws::~CallMgrQueuedRedraws() { t_queued_redraws = outer_; }

// A queued signal comes after the lamp changes posted before it: the call
// screen is never drawn for a display update against the appearance
// states from before the frames that preceded it (the switch's lamps off,
// then its idle line, at a hang-up). A full queue sends it at once.
void CallMgr_SendUserAlertInd() {
  if (t_queued_redraws) {
    CallMgrRecordMsg m{};
    m.hdr.type = kCallMgrMtLamp;
    m.hdr.subType = kCallMgrStRecord;
    m.command = kCallMgrCmdUserAlert;
    if (CallMgr_Outlet().send(kCallMgrQueuePhone, &m, sizeof m) >= 0) return;
  }
  CallMgr_SendUserAlertNow();
}

void CallMgr_SendComStartInd() {
  uint8_t m[12] = {};
  std::printf(">>>>>>>>>>>>>>>>>>>>>>>> send APPI_CALL_COM_START_IND\n");
  SendRecord(APPI_CALL_COM_START_IND, m, sizeof m);
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  ++gv_CallMgr.comStartSent;
}

void CallMgr_SendRingerUpdateInd(int state, int value) {
  uint8_t m[kCallRingerUpdateSize] = {};
  m[kCallRingerStateAt] = static_cast<uint8_t>(state);
  m[kCallRingerValueAt] = static_cast<uint8_t>(value);
  std::printf(">>>>>>>>>>>>>>>>>>>>>>>> send APPI_CALL_RINGER_UPDATE_IND(%d)\n", state);
  SendRecord(APPI_CALL_RINGER_UPDATE_IND, m, sizeof m);
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  gv_CallMgr.lastRingerState = state;
  gv_CallMgr.lastRingerValue = value;
}

void CallMgr_SendConfDetailsCnf() {
  uint8_t m[8] = {};
  SendRecord(APPI_CALL_CONF_DETAILS_CNF, m, sizeof m);
}

void CallMgr_SendSmsWaitingInd(int on) {
  uint8_t m[20] = {};
  const uint8_t flag = on != 0 ? 1 : 0;
  m[14] = flag;
  m[16] = flag != 0 ? 0 : 4;
  m[17] = 1;
  m[18] = flag;
  SendRecord(APPI_SMS_WAITING_IND, m, sizeof m);
}
