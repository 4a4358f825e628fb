// Rozede frames: each one a 540-byte queue-3 message whose byte 24 is the
// frame length L, then 03 00 00 L and the terminal part.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"

namespace {

constexpr uint8_t kModelCode = 10;  // model "7Q42"

void SendFrame(const uint8_t* terminal, int n) {
  uint8_t m[kDvrxUplinkMsgSize] = {};
  mMSG_MsgHdr h{};
  h.type = mtDVRX;
  h.subType = stFRAME;
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueHcm));
  std::memcpy(m, &h, sizeof h);
  const int L = n + 4;
  m[24] = static_cast<uint8_t>(L);
  m[25] = 0x03;
  m[26] = 0x00;
  m[27] = 0x00;
  m[28] = static_cast<uint8_t>(L);
  std::memcpy(m + 29, terminal, n);
  CallMgr_Outlet().send(kCallMgrQueueHcm, m, sizeof m);
}

}  // namespace

void CallMgr_SendButtonPush(int code, int modifier) {
  const uint8_t f[5] = {0x05, kDvrxTerminal, 0x00, static_cast<uint8_t>(0x60 | modifier),
                        static_cast<uint8_t>(code / 2)};
  SendFrame(f, sizeof f);
}

void CallMgr_SendHookState(int subType, int answerFlag) {
  if (answerFlag != 0 && answerFlag != 2) return;
  uint8_t state;
  if (subType == stSETONHOOK) state = 1;
  else if (subType == stSETOFFHOOK) state = 2;
  else return;
  const uint8_t f[5] = {0x05, kDvrxTerminal, 0x00, static_cast<uint8_t>(answerFlag == 2 ? 0x81 : 0x80), state};
  SendFrame(f, sizeof f);
}

void CallMgr_SendProgAck(int result) {
  const uint8_t f[7] = {0x0a, kDvrxTerminal, 0x44, 0x00, 0xe1, 0x33, static_cast<uint8_t>(result)};
  SendFrame(f, sizeof f);
}

void CallMgr_SendPhoneId() {
  std::printf("PhoneIDResponse\n");
  const uint8_t f[10] = {0x0a, kDvrxTerminal, 0x47, 0x00, 0xc0, 0x0b, 0x74, 0x40, kModelCode, 0x00};
  SendFrame(f, sizeof f);
}
