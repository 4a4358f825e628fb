// tPhone's and tPParse's tables, key pairing, key frames, dial strings and
// the label files.
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"
#include "tests/support/temp_root.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Threads : public CallMgrTest {
 protected:
  void SetUp() override {
    CallMgrTest::SetUp();
    CallMgr_LastKey = -1;
  }
  static Bytes Msg(uint32_t type, uint32_t sub, std::vector<int32_t> words = {}) {
    Bytes m(24 + 4 * words.size(), 0);
    mMSG_MsgHdr h{};
    h.type = type;
    h.subType = sub;
    std::memcpy(m.data(), &h, sizeof h);
    for (size_t i = 0; i < words.size(); ++i) std::memcpy(m.data() + 24 + 4 * i, &words[i], 4);
    return m;
  }
  // The PROTOBTN messages sent to tPParse, as (sub type, byte 24, byte 25).
  std::vector<std::vector<int>> ProtoBtns() {
    std::vector<std::vector<int>> out;
    for (const Sent& s : On(kCallMgrQueueParse)) {
      mMSG_MsgHdr h;
      std::memcpy(&h, s.bytes.data(), sizeof h);
      EXPECT_EQ(h.type, kCallMgrMtProtoBtn);
      out.push_back({static_cast<int>(h.subType), s.bytes[24], s.bytes[25]});
    }
    return out;
  }
  // Hands every PROTOBTN message to tPParse's table.
  void RunParse() {
    auto sent = log().sent;
    log().sent.clear();
    for (const Sent& s : sent)
      if (s.qid == kCallMgrQueueParse) CallMgr_ParseDispatch(s.bytes.data(), static_cast<int>(s.bytes.size()));
  }
  std::vector<int> Tones() {
    std::vector<int> out;
    for (const Sent& s : On(kCallMgrQueueAal)) {
      CallMgrToneMsg t;
      std::memcpy(&t, s.bytes.data(), sizeof t);
      EXPECT_EQ(t.hdr.data, 104u);
      out.push_back(t.tone);
    }
    return out;
  }
};

TEST_F(Threads, KeyPairing) {
  struct Row {
    std::vector<std::pair<int, int>> events;  // sub type, key code
    std::vector<std::vector<int>> protobtns;
  } rows[] = {
      {{{33, 5}}, {{34, 5, 1}, {34, 5, 0}}},
      {{{31, 5}, {32, 6}}, {{34, 5, 1}}},
      {{{31, 5}, {31, 6}}, {{34, 5, 1}, {34, 5, 0}, {34, 6, 1}}},
      {{{31, 5}, {32, 5}, {32, 5}}, {{34, 5, 1}, {34, 5, 0}}},
      {{{33, 0x200}}, {{35, 10, 0}}},
      {{{33, 0x201}}, {{35, 6, 0}}},
      {{{33, 0x202}}, {{35, 8, 0}}},
      {{{33, 0x204}}, {{35, 4, 0}}},
      {{{33, 0x306}}, {{35, 4, 2}}},
      {{{33, 0x203}}, {}},
  };
  for (const Row& r : rows) {
    Clear();
    CallMgr_LastKey = -1;
    for (auto [sub, code] : r.events) {
      const Bytes m = Msg(kCallMgrMtKeyEvent, static_cast<uint32_t>(sub), {code});
      CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
    }
    EXPECT_EQ(ProtoBtns(), r.protobtns);
  }
}

TEST_F(Threads, LineKeyPushesTheRecordShown) {
  MakeCa(2);
  gv_CallMgr.topIndex = 1;
  const Bytes m = Msg(kCallMgrMtKeyEvent, 33, {0x101});
  CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  EXPECT_EQ(ProtoBtns(), (std::vector<std::vector<int>>{{35, 2 * 2 + 14, 0}}));
  Clear();
  const Bytes empty = Msg(kCallMgrMtKeyEvent, 33, {0x105});  // nothing shown there
  CallMgr_PhoneDispatch(empty.data(), static_cast<int>(empty.size()));
  EXPECT_TRUE(ProtoBtns().empty());
}

TEST_F(Threads, KeysIntoFramesAndTones) {
  const Bytes m = Msg(kCallMgrMtKeyEvent, 33, {0});
  CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  RunPhone();
  RunParse();
  EXPECT_EQ(Uplink(), (std::vector<Bytes>{{0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x7f, 0x0a},
                                          {0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x7f, 0x8a}}));
  EXPECT_EQ(Tones(), (std::vector<int>{2, 0}));
  // '#' with key tones off: frames alone.
  Clear();
  gv_CallMgr.keyTones = false;
  CallMgr_SendKeyFrame(11, 1);
  EXPECT_EQ(Uplink(), (std::vector<Bytes>{{0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x7f, 0x0c}}));
  EXPECT_TRUE(Tones().empty());
  // Key code 12 and a press flag above 1 send nothing.
  Clear();
  gv_CallMgr.keyTones = true;
  CallMgr_SendKeyFrame(12, 1);
  CallMgr_SendKeyFrame(3, 2);
  EXPECT_TRUE(log().sent.empty());
}

TEST_F(Threads, ParseTable) {
  Bytes push = Msg(kCallMgrMtProtoBtn, 35);
  push.resize(28);
  push[24] = 14;
  push[25] = 0;
  EXPECT_EQ(CallMgr_ParseDispatch(push.data(), static_cast<int>(push.size())), 1);
  push[25] = 2;
  CallMgr_ParseDispatch(push.data(), static_cast<int>(push.size()));
  Bytes odd = push;
  odd[4] = 36;  // sub type 36: logged, nothing sent
  CallMgr_ParseDispatch(odd.data(), static_cast<int>(odd.size()));
  const Bytes hook = Msg(mtSWHOOK, stSETOFFHOOK);
  CallMgr_ParseDispatch(hook.data(), static_cast<int>(hook.size()));
  const Bytes other = Msg(mtSWHOOK, stSPEAKERON);
  CallMgr_ParseDispatch(other.data(), static_cast<int>(other.size()));
  EXPECT_EQ(Uplink(), (std::vector<Bytes>{{0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x60, 0x07},
                                          {0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x62, 0x07},
                                          {0x03, 0x00, 0x00, 0x09, 0x05, 0x38, 0x00, 0x80, 0x02}}));
  // A downlink frame through the table.
  Bytes frame = Msg(mtDVRX, stFRAME);
  const Bytes f = {0x05, 0x38, 0x11, 0x20, 0x4b};
  frame.insert(frame.end(), f.begin(), f.end());
  CallMgr_ParseDispatch(frame.data(), static_cast<int>(frame.size()));
  EXPECT_EQ(gv_CallMgr.ringRate, 11);
  const Bytes stop = Msg(mtSHUTDOWN, 0);
  EXPECT_EQ(CallMgr_ParseDispatch(stop.data(), static_cast<int>(stop.size())), 0);
}

TEST_F(Threads, PhoneTable) {
  MakeCa(0);
  CaFb_StoreLamp(0, 4, 2);
  Clear();
  const Bytes high = Msg(kCallMgrMtLamp, kCallMgrStRecord, {kCallMgrCmdLamp, 49});
  CallMgr_PhoneDispatch(high.data(), static_cast<int>(high.size()));
  EXPECT_EQ(pCaFb[0].state, caIdle);
  const Bytes lamp = Msg(kCallMgrMtLamp, kCallMgrStRecord, {kCallMgrCmdLamp, 0});
  CallMgr_PhoneDispatch(lamp.data(), static_cast<int>(lamp.size()));
  EXPECT_EQ(pCaFb[0].state, caRinging);
  // Ringing: rate 11, then rate 0 as the ringing-off message.
  Clear();
  for (const Bytes& m : {Msg(kCallMgrMtRinger, kCallMgrStRingRate, {11}), Msg(kCallMgrMtRinger, kCallMgrStRingRate, {0}),
                         Msg(kCallMgrMtRinger, kCallMgrStRingOff)})
    CallMgr_PhoneDispatch(m.data(), static_cast<int>(m.size()));
  const auto router = On(kCallMgrQueueRouter);
  ASSERT_EQ(router.size(), 3u);
  const Bytes on = {16, 0, 0, 0, 0, 0, 0x43, 0x2d, 0, 0, 0, 0, 11, 0, 0, 0};
  const Bytes off = {16, 0, 0, 0, 0, 0, 0x43, 0x2d, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(router[0].bytes, on);
  EXPECT_EQ(router[1].bytes, off);
  EXPECT_EQ(router[2].bytes, off);
  EXPECT_EQ(gv_CallMgr.ringRate, 0);
}

// Runs StrDial on its own thread, stepping the board's virtual clock while
// it sleeps in steps of 100 ms; the board milliseconds it took (a step
// may overshoot a wake-up). Threads already waiting on the board clock
// (the fixture's) are not StrDial's sleep.
int64_t DialOnVirtualClock(const std::string& text, int length) {
  plat::board::Clock::SetVirtual(true);
  const int64_t start = plat::board::Clock::Now();
  const size_t others = plat::board::Clock::Waiters();
  std::atomic<bool> done{false};
  std::thread t([&] {
    StrDial(text.data(), length);
    done = true;
  });
  while (!done) {
    if (plat::board::Clock::Waiters() > others) plat::board::Clock::Advance(100 * plat::board::kMillis);
    else std::this_thread::yield();
  }
  t.join();
  const int64_t took = plat::board::Clock::Now() - start;
  plat::board::Clock::SetVirtual(false);
  return took / plat::board::kMillis;
}

std::vector<int> KeyEvents() {
  std::vector<int> out;
  for (const Sent& s : CallMgrTest::log().sent) {
    if (s.qid != kCallMgrQueuePhone) continue;
    EXPECT_EQ(s.bytes.size(), 36u);
    mMSG_MsgHdr h;
    std::memcpy(&h, s.bytes.data(), sizeof h);
    EXPECT_EQ(h.type, kCallMgrMtKeyEvent);
    EXPECT_EQ(h.subType, 33u);
    int32_t k;
    std::memcpy(&k, s.bytes.data() + 24, 4);
    out.push_back(k);
  }
  return out;
}

TEST_F(Threads, DialStrings) {
  // 1 s before, 1 s after the first character, 2 s for P.
  const int64_t ms = DialOnVirtualClock("12P3", 4);
  EXPECT_GE(ms, 4000);
  EXPECT_LT(ms, 4400);
  EXPECT_EQ(KeyEvents(), (std::vector<int>{1, 2, 3}));
  Clear();
  EXPECT_LT(DialOnVirtualClock("", 0), 100);
  EXPECT_TRUE(KeyEvents().empty());
  Clear();
  const std::string fifty(50, '7');
  DialOnVirtualClock(fifty, 50);
  EXPECT_EQ(KeyEvents().size(), 40u);
  Clear();
  DialOnVirtualClock("*#x9", 4);
  EXPECT_EQ(KeyEvents(), (std::vector<int>{10, 11, 9}));
}

TEST_F(Threads, DialQueueBoundsTheText) {
  handset_testing::TempRoot root("callmgr-dial");
  ASSERT_TRUE(root.ok()) << root.error();
  ASSERT_EQ(CallMgr_StartDialTask(), 1);
  const std::string long_text(45, '1');
  EXPECT_EQ(CallMgr_QueueDialString(long_text.data(), 45), -1);
  EXPECT_EQ(CallMgr_QueueDialString(long_text.data(), -1), -1);
  EXPECT_EQ(CallMgr_QueueDialString(long_text.data(), 0), 0);
  CallMgr_StopDialTask();
  EXPECT_TRUE(KeyEvents().empty());
  EXPECT_EQ(CallMgr_QueueDialString(long_text.data(), 0), -1);
}

Bytes FileBytes(const char* path) {
  std::string data;
  EXPECT_EQ(plat::fs::ReadFile(path, &data, 4096), 0);
  return Bytes(data.begin(), data.end());
}

TEST_F(Threads, LabelFiles) {
  handset_testing::TempRoot root("callmgr-labels");
  ASSERT_TRUE(root.ok()) << root.error();
  // Missing server label files are made empty; user label files are not.
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(FileBytes(kLabelFileFbAcp), Bytes(696, 0));
  EXPECT_EQ(FileBytes(kLabelFileEuAcp), Bytes(696, 0));
  struct stat st;
  ASSERT_EQ(plat::fs::Stat(kLabelFileFbAcp, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(plat::fs::Stat(kLabelFileFbUsr, &st), 0);
  // One label, big-endian units, flags after the 672 label bytes.
  const uint8_t text[] = {'L', 'i', 0xa9};  // 0xa9 at a word start would be a capital
  CallMgr_SetBtnLabel(1, text, 3, 0x28);
  ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbAcp, 0, true), 0);
  Bytes golden(696, 0);
  golden[28] = 0x00, golden[29] = 'L', golden[30] = 0x00, golden[31] = 'i', golden[32] = 0x01, golden[33] = 0x07;
  golden[672 + 1] = 0x28;
  EXPECT_EQ(FileBytes(kLabelFileFbAcp), golden);
  // A user label file, and both read back by Init.
  const uint16_t user[] = {'M', 0x20ac, 0};
  std::memcpy(pCaFb[0].userLabel, user, sizeof user);
  ASSERT_EQ(CallMgr_WriteLabelFile(kLabelFileFbUsr, 0, false), 0);
  Bytes ugolden(672, 0);
  ugolden[1] = 'M', ugolden[2] = 0x20, ugolden[3] = 0xac;
  EXPECT_EQ(FileBytes(kLabelFileFbUsr), ugolden);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(pCaFb[1].serverLabel[2], 0x107);
  EXPECT_EQ(pCaFb[1].flags, 0x28);
  EXPECT_TRUE(gv_CallMgr.callAppearance[1]);
  EXPECT_EQ(pCaFb[0].userLabel[1], 0x20ac);
  EXPECT_EQ(pCaFb[0].userLabelPresent, 1);
  EXPECT_EQ(pCaFb[2].serverLabel[0], 0);
}

// The threads on the board's virtual clock: tPParse's queue holds a display
// control frame from the start (as the switch sends one right after
// registration), tPhone runs Init after its 3 s. The frame's value must
// survive Init's reset: tPParse parses only once Init has run.
std::promise<void> g_parse_idle, g_phone_idle;
std::atomic<int> g_parse_calls{0}, g_phone_calls{0};

int ThreadRecv(int qid, void* buf, int size) {
  if (qid == kCallMgrQueueParse) {
    if (g_parse_calls++ == 0) {
      uint8_t m[24 + 8] = {};
      mMSG_MsgHdr h{};
      h.type = mtDVRX;
      std::memcpy(m, &h, sizeof h);
      const uint8_t frame[] = {8, 0x38, 0x11, 0x20, 0xa3, 0x83, 0x04, 0x42};
      std::memcpy(m + 24, frame, sizeof frame);
      const int n = static_cast<int>(sizeof m) < size ? static_cast<int>(sizeof m) : size;
      std::memcpy(buf, m, n);
      return n;
    }
    g_parse_idle.set_value();
    return -1;
  }
  if (qid == kCallMgrQueuePhone && g_phone_calls++ == 0) g_phone_idle.set_value();
  return -1;
}

TEST_F(Threads, AFrameQueuedBeforeInitIsParsedAfterIt) {
  handset_testing::TempRoot root("callmgr-start");
  ASSERT_TRUE(root.ok()) << root.error();
  CallMgrOutlet o{};
  o.send = [](int, const void*, int len) { return len; };
  o.recv = ThreadRecv;
  o.queueId = [](int qid) { return 100 + qid; };
  CallMgr_SetOutlet(&o);
  plat::board::Clock::SetVirtual(true);
  auto parse = g_parse_idle.get_future();
  auto phone = g_phone_idle.get_future();
  std::thread start([] { CallMgr_StartThreads(); });
  // Steps the clock while a thread sleeps on it, until both loops ran dry.
  while (parse.wait_for(std::chrono::seconds(0)) != std::future_status::ready ||
         phone.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    if (plat::board::Clock::Waiters() > 0) plat::board::Clock::Advance(100 * plat::board::kMillis);
    else std::this_thread::yield();
  }
  start.join();
  plat::board::Clock::SetVirtual(false);
  CallMgr_StopDialTask();
  EXPECT_FALSE(gv_CallMgr.normalDisplay);
}

}  // namespace
