// Rozede frames: each one a 540-byte queue-3 message whose byte 24 is the
// frame length L, then 03 00 00 L and the terminal part.
#include <cstdio>
#include <cstring>

#include "handset_app/callmgr/callmgr.h"
#include "handset_app/callmgr/callmgr_msgs.h"

namespace {

// Builds the frames for the switch and turns key events into messages and screen actions. The
// senders here fill a short terminal part, and SendFrame wraps it and posts it to queue 3.
// CallMgr_KeyDown and CallMgr_KeyUp post dial keys to the parse queue as press and release, and do
// not call CallMgr_SendKeyFrame themselves. Line keys press the appearance shown on that line, and
// the remaining keys act at once on buttons or pages.
constexpr uint8_t kModelCode = 10;  // model "7Q42"

void SendFrame(const uint8_t* terminal, int n) {
  uint8_t m[kDvrxUplinkMsgSize] = {};
  mMSG_MsgHdr h{};
  h.type = mtDVRX;
  h.subType = stFRAME;
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueHcm));
  std::memcpy(m, &h, sizeof h);
  // L counts the four header bytes too, so a terminal part of 5 bytes gives 9. It is sent as one
  // byte, which limits the part to 251 bytes.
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

// The code goes out halved: code 8 with modifier 2 ends the frame with 0x62 and 0x04.
void CallMgr_SendButtonPush(int code, int modifier) {
  const uint8_t f[5] = {0x05, kDvrxTerminal, 0x00, static_cast<uint8_t>(0x60 | modifier),
                        static_cast<uint8_t>(code / 2)};
  SendFrame(f, sizeof f);
}

void CallMgr_SendHookState(int subType, int answerFlag) {
  // Flag 0 reports a change and 2 answers a query; with another flag, or an unknown subtype,
  // nothing is sent.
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

namespace {

constexpr int kKeyCodeStar = 10;
constexpr int kKeyCodeHash = 11;

// The key byte of key codes 0..11, 0 for none.
uint8_t KeyByte(int code) {
  // Digit 0 needs a key byte of its own, because 0 means no key.
  if (code == 0) return 0x0a;
  if (code >= 1 && code <= 9) return static_cast<uint8_t>(code);
  if (code == kKeyCodeStar) return 0x0b;
  if (code == kKeyCodeHash) return 0x0c;
  return 0;
}

}  // namespace

void CallMgr_SendKeyFrame(int code, int press) {
  if (press > 1 || press < 0) return;
  const uint8_t k = KeyByte(code);
  if (k == 0) return;
  // A release is the same key byte with bit 7 set: digit 5 sends 0x05 when pressed and 0x85 when
  // released.
  const uint8_t f[5] = {0x05, kDvrxTerminal, 0x00, 0x7f, static_cast<uint8_t>(press ? k : (k | 0x80))};
  SendFrame(f, sizeof f);
  if (!gv_CallMgr.keyTones) return;
  CallMgrToneMsg m{};
  m.hdr.type = mtAUDIOTONE;
  m.hdr.subType = kCallMgrStDtmfTone;
  m.hdr.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueAal));
  // Tone 0 ends the tone, so key codes are shifted by two: digit 0 plays tone 2 and digit 5 tone
  // 7.
  m.tone = static_cast<uint16_t>(press ? code + 2 : 0);
  CallMgr_Outlet().send(kCallMgrQueueAal, &m, sizeof m);
}

void CallMgr_PostProtoBtn(int subType, int first, int second) {
  uint8_t m[28] = {};
  mMSG_MsgHdr h{};
  h.type = kCallMgrMtProtoBtn;
  h.subType = static_cast<uint32_t>(subType);
  h.data = static_cast<uint32_t>(CallMgr_Outlet().queueId(kCallMgrQueueParse));
  std::memcpy(m, &h, sizeof h);
  m[24] = static_cast<uint8_t>(first);
  m[25] = static_cast<uint8_t>(second);
  if (CallMgr_Outlet().send(kCallMgrQueueParse, m, sizeof m) < 0) std::printf("Send msg fail\n");
}

namespace {

void Push(int code, int modifier) { CallMgr_PostProtoBtn(kCallMgrStProtoPush, code, modifier); }

int RecordAtLine(int line) {
  // Lines count from the top of the visible list. A line past the call appearances or without a
  // server label gives -1, and the key does nothing.
  const int i = gv_CallMgr.topIndex + line;
  if (i < 0 || i >= kCaFbCallAppearances || pCaFb[i].serverLabel[0] == 0) return -1;
  return i;
}

}  // namespace

void CallMgr_KeyDown(int code) {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  // Bits 8 to 14 are the key class: 0x005 is dial key 5, 0x102 line key 2, and 0x201 one of the
  // fixed keys below.
  const int cls = (code >> 8) & 0x7f;
  if (cls == 0) {
    CallMgr_PostProtoBtn(kCallMgrStProtoKey, code & 0xff, 1);
    const int low = code & 0x0f;
    const char c = low <= 9 ? static_cast<char>('0' + low) : low == 10 ? '*' : low == 11 ? '#' : '?';
    std::printf("DialKey = %c\n", c);
    CallMgr_DialDigit(c);
    return;
  }
  if (cls == 1) {
    const int record = RecordAtLine(code & 0xff);
    if (record >= 0) CallMgr_PressAppearance(record);
    return;
  }
  switch (code) {
    case 0x200: CallMgr_SendButton5(); break;
    case 0x201: CallMgr_SendButton3(); break;
    case 0x202: CallMgr_SendButton4(); break;
    case 0x204: CallMgr_SendButton2(); break;
    case 0x306:
      CallMgr_ScreenOff();
      CallMgr_SendButton2Alt();
      break;
    case 0x401:
      // In alternate mode the page keys are sent on as button codes 8 and 10 and do not turn the
      // page.
      if (gv_CallMgr.altMode) Push(8, 2);
      else CallMgr_PrevPage();
      break;
    case 0x402:
      if (gv_CallMgr.altMode) Push(10, 2);
      else CallMgr_NextPage();
      break;
    default:
      break;
  }
}

void CallMgr_KeyUp(int code) {
  // Only dial keys have a release; the other classes act on the press alone.
  if (((code >> 8) & 0x7f) == 0) CallMgr_PostProtoBtn(kCallMgrStProtoKey, code & 0xff, 0);
}
