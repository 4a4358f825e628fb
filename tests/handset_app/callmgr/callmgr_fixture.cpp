/*
 * Backs the call-manager tests with an outlet whose callbacks record each effect in one shared
 * static log, or answer from tables kept in it. SetUp empties that log, installs the outlet and
 * resets the manager before a test touches either. Feed then drives a frame through store and
 * parse, and RunPhone replays the record commands this posted, so a test sees the finished state
 * at once. Uplink and On read the captured messages back as copies, so later sends do not disturb
 * a result already taken.
 */
#include "tests/handset_app/callmgr/callmgr_fixture.h"

#include <cstring>

std::mutex& CallMgrTest::sentMutex() {
  static std::mutex m;
  return m;
}

namespace {

// The dial-string task sends beside the test's own thread.
int Send(int qid, const void* buf, int len) {
  const auto* b = static_cast<const uint8_t*>(buf);
  std::lock_guard<std::mutex> g(CallMgrTest::sentMutex());
  CallMgrTest::log().sent.push_back({qid, std::vector<uint8_t>(b, b + len)});
  return len;
}
// Queue 3 becomes 103, the value Uplink expects in the header of an uplink frame.
int QueueId(int qid) { return 100 + qid; }
uint16_t Setting(uint16_t block, int offset) {
  auto& s = CallMgrTest::log().settings;
  auto it = s.find({block, offset});
  // A word the test has not set reads as 0.
  return it == s.end() ? 0 : it->second;
}
void CallLog(const CaFbCallLog* e) { CallMgrTest::log().logged.push_back(*e); }
void Missed() { ++CallMgrTest::log().missed; }
void Indicator(int id, int on) { CallMgrTest::log().indicators[id] = on; }
void Open() { ++CallMgrTest::log().voiceOpened; }
void Close() { ++CallMgrTest::log().voiceClosed; }
void ErrorTone() { ++CallMgrTest::log().errorTones; }
void KeyTone(int t) { CallMgrTest::log().keyTones.push_back(t); }
void Timer(int, const char* text) { CallMgrTest::log().timers.push_back(text); }
void Waiting(int v) { CallMgrTest::log().messageWaiting = v; }

}  // namespace

OutletLog& CallMgrTest::log() {
  static OutletLog l;
  return l;
}

namespace {

// Writes no terminator and stops at 21 units, so the returned count alone tells how much of the
// array is valid; 0 means the number is unknown.
int Lookup(const char* number, uint16_t name[21]) {
  const auto it = CallMgrTest::log().phonebook.find(number);
  if (it == CallMgrTest::log().phonebook.end()) return 0;
  int n = 0;
  for (char16_t u : it->second) {
    if (n == 21) break;
    name[n++] = u;
  }
  return n;
}

void DateFormat(int twelveHour, int order) { CallMgrTest::log().dateFormats.emplace_back(twelveHour, order); }

}  // namespace

void CallMgrTest::SetUp() {
  log() = OutletLog{};
  CallMgrOutlet o{};
  o.send = Send;
  o.queueId = QueueId;
  o.settingWord = Setting;
  o.callLog = CallLog;
  o.missedCall = Missed;
  o.setIndicator = Indicator;
  o.openVoicePath = Open;
  o.closeVoicePath = Close;
  o.errorTone = ErrorTone;
  o.keyTone = KeyTone;
  o.showTimer = Timer;
  o.messageWaiting = Waiting;
  o.lookupName = Lookup;
  o.setLookDateFormat = DateFormat;
  CallMgr_SetOutlet(&o);
  CallMgr_ResetState();
  // Calls are logged, the ringing push is off.
  log().settings[{0x2308, 6}] = 1;
  log().settings[{0x2304, 0}] = 1;
  log().settings[{0x2304, 2}] = 1;
  log().settings[{0x2304, 4}] = 1;
  log().settings[{0x2301, 8}] = 1;
}

void CallMgrTest::TearDown() { CallMgr_SetOutlet(nullptr); }

// The length byte counts itself and the three header bytes, so one message byte gives 5. A refused
// frame returns -1, which keeps it apart from a stored frame that parsed to 0 messages.
int CallMgrTest::Feed(std::vector<uint8_t> messages) {
  std::vector<uint8_t> f = {0, kDvrxTerminal, kDvrxHeader, kDvrxPort};
  f.insert(f.end(), messages.begin(), messages.end());
  f[0] = static_cast<uint8_t>(f.size());
  if (!CallMgr_StoreFrame(f.data(), static_cast<int>(f.size()))) return -1;
  const int n = CallMgr_ParseFrame();
  RunPhone();
  return n;
}

// Walks by index because a dispatched command may send again and grow the vector. The record is
// copied out before its entry is erased, and a record that matches none of the commands is dropped
// without being run.
void CallMgrTest::RunPhone() {
  auto& sent = log().sent;
  for (size_t i = 0; i < sent.size();) {
    if (sent[i].qid == kCallMgrQueuePhone && sent[i].bytes.size() == sizeof(CallMgrRecordMsg)) {
      CallMgrRecordMsg m;
      std::memcpy(&m, sent[i].bytes.data(), sizeof m);
      sent.erase(sent.begin() + static_cast<long>(i));
      if (m.hdr.type == kCallMgrMtLamp && m.hdr.subType == kCallMgrStRecord &&
          (m.command == kCallMgrCmdLamp || m.command == kCallMgrCmdUserAlert ||
           m.command == kCallMgrCmdSwitchLost))
        CallMgr_PhoneDispatch(reinterpret_cast<const uint8_t*>(&m), static_cast<int>(sizeof m));
      // The erase moved the next entry into slot i, so i must stay.
      continue;
    }
    ++i;
  }
}

std::vector<std::vector<uint8_t>> CallMgrTest::Uplink() const {
  std::vector<std::vector<uint8_t>> out;
  for (const Sent& s : log().sent) {
    if (s.qid != kCallMgrQueueHcm) continue;
    mMSG_MsgHdr h;
    std::memcpy(&h, s.bytes.data(), sizeof h);
    if (h.type == mtCONTROL) continue;  // the switch-information request
    EXPECT_EQ(s.bytes.size(), static_cast<size_t>(kDvrxUplinkMsgSize));
    EXPECT_EQ(h.type, mtDVRX);
    EXPECT_EQ(h.subType, stFRAME);
    EXPECT_EQ(h.data, 103u);
    // Byte 24 holds the message length and the message starts at 25: a 9-byte hook answer is bytes
    // 25 to 33.
    const int L = s.bytes[24];
    out.emplace_back(s.bytes.begin() + 25, s.bytes.begin() + 25 + L);
  }
  return out;
}

std::vector<Sent> CallMgrTest::On(int qid) const {
  std::vector<Sent> out;
  for (const Sent& s : log().sent)
    if (s.qid == qid) out.push_back(s);
  return out;
}

void CallMgrTest::MakeCa(int index) {
  const uint8_t text[] = {'L', 'i', 'n', 'e'};
  CallMgr_SetBtnLabel(index, text, sizeof text, kCaFbFlagCa | 0x20);
}

// Both values index kCode, so they must be 0 to 7. Bit 0 of the button byte selects status over
// in-use: Lamps(0, 4, 0) sends 68 00 0f, then 60 00 0e.
void CallMgrTest::Lamps(int index, int status, int inUse) {
  static const uint8_t kCode[8] = {0, 2, 3, 9, 8, 10, 13, 15};
  const uint8_t button = static_cast<uint8_t>((index + kCaFbFirstButton) << 1);
  Feed({static_cast<uint8_t>(0x60 | kCode[status]), 0x00, static_cast<uint8_t>(button | 1),
        static_cast<uint8_t>(0x60 | kCode[inUse]), 0x00, button});
}
