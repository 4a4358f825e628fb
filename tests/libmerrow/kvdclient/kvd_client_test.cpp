// The call manager's endpoint client against the loaded driver: the records
// each wrapper sends, the request numbers, the message thread's callbacks
// and its end, and the shut-down.
#include "libmerrow/kvdclient/kvd_client.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/device.h"
#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;
using kvd_test::Sym;

template <class... A>
std::string Fmt(const char* f, A... a) {
  char b[256];
  snprintf(b, sizeof b, f, a...);
  return b;
}

// What the driver's work functions saw.
std::string gSeen;
int gWriteTaken;

// What the callbacks saw, in order.
std::mutex gMu;
std::condition_variable gCv;
std::vector<std::string> gCalls;

void Note(const std::string& s) {
  std::lock_guard<std::mutex> lk(gMu);
  gCalls.push_back(s);
  gCv.notify_all();
}

int SignalCb(uint32_t bits, int32_t stream, uint16_t slot, uint16_t index) {
  Note(Fmt("signal %u %d %u %u", bits, stream, slot, index));
  return 0;
}

int EventCb(void* body) {
  auto* e = static_cast<KvdEventBody*>(body);
  std::string data = e->extLen > 0 ? std::string(reinterpret_cast<const char*>(e->extPtr), e->extLen) : "-";
  Note(Fmt("event 0x%x %d ext=%s ptrInBody=%d", e->code, e->arg2, data.c_str(),
           e->extPtr == reinterpret_cast<uintptr_t>(e->extData)));
  return 0;
}

int PacketCb(int stream, KVD_PKT_HDR* pkt, int length) {
  Note(Fmt("packet %d kind=%d ", stream, pkt->kind) +
       std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(length)));
  return 0;
}

int ListenCb(int stream, KVD_PKT_HDR* pkt, int length) {
  Note(Fmt("listen %d %d", stream, length) + (pkt->data != 0 ? " data" : " null"));
  return 0;
}

class KvdClientTest : public KvdTest {
 protected:
  void SetUp() override {
    KvdTest::SetUp();
    {
      std::lock_guard<std::mutex> lk(gMu);
      gCalls.clear();
    }
    gSeen.clear();
    event_ = Sym<int(const KVD_EVENT*)>("kvdEventQueue");
    signal_ = Sym<int(uint32_t, int, uint16_t, uint16_t)>("kvdSignalQueue");
    packet_ = Sym<int(int, const KVD_PKT_HDR*, int)>("kvdPacketQueue");
    listen_ = Sym<int(int, const KVD_PKT_HDR*, int)>("kvdListenQueue");
    ASSERT_TRUE(event_ && signal_ && packet_ && listen_);
  }

  void TearDown() override {
    if (started_) Stop();
    KvdTest::TearDown();
  }

  void Start() {
    int mode = 0;
    ASSERT_EQ(kvdStartup(EventCb, PacketCb, &mode), 0);
    started_ = true;
  }

  // Shuts the client down, then lets its thread see one more message and
  // waits for the device's open to be released.
  void Stop() {
    ASSERT_EQ(kvdShutdown(), 0);
    started_ = false;
    Event(0x9999);
    for (int i = 0; i < 500 && OpensInUse() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(OpensInUse(), 0);
  }

  // Read under the driver's own lock.
  int OpensInUse() {
    unsigned long flags;
    local_irq_save(flags);
    int n = 0;
    for (const auto& cb : prop_->userCb) n += cb.inUse != 0;
    local_irq_restore(flags);
    return n;
  }

  int Event(uint32_t code, int a1 = 0, const void* ext = nullptr) {
    KVD_EVENT e{code, a1, 7, 3, 4, ext};
    return event_(&e);
  }

  // Waits for the n-th callback and returns it.
  std::string Call(size_t n) {
    std::unique_lock<std::mutex> lk(gMu);
    gCv.wait_for(lk, std::chrono::seconds(5), [&] { return gCalls.size() > n; });
    return gCalls.size() > n ? gCalls[n] : "(none)";
  }

  size_t Calls() {
    std::lock_guard<std::mutex> lk(gMu);
    return gCalls.size();
  }

  int (*event_)(const KVD_EVENT*) = nullptr;
  int (*signal_)(uint32_t, int, uint16_t, uint16_t) = nullptr;
  int (*packet_)(int, const KVD_PKT_HDR*, int) = nullptr;
  int (*listen_)(int, const KVD_PKT_HDR*, int) = nullptr;
  bool started_ = false;
};

TEST(KvdClientRequestTest, RequestNumbersCarryTheDeclaredSize) {
  struct {
    unsigned nr;
    unsigned size;
    unsigned long request;
  } cases[] = {
      {kCmdStartup, 12, 0xC00C4500},     {kCmdDeleteStream, 4, 0xC0044506}, {kCmdTopology, 16, 0xC0104509},
      {kCmdIsConnected, 4, 0xC0044513},  {kCmdWaitmsg, 20504, 0xD0184515}, {kCmdWriteStream, 16, 0xC010451A},
      {kCmdQueryGVAD, 4, 0xC004451C},    {kCmdStartup, sizeof(KvdStartupArgs), 0xC0184500},
      {kCmdWaitmsg, sizeof(KVD_MSG), 0xD0284515},
  };
  for (const auto& c : cases) EXPECT_EQ(kvdRequest(c.nr, c.size), c.request) << c.nr << " " << c.size;
}

TEST_F(KvdClientTest, WrappersBeforeStartupFail) {
  int v = 0;
  EXPECT_EQ(kvdSetDevice(0, KVDPARM_RXGAIN, &v), -1);
  EXPECT_EQ(kvdDeleteStream(0), -1);
  EXPECT_EQ(kvdWrite(0, &v, sizeof v), -1);
  EXPECT_EQ(kvdShutdown(), -1);
  EXPECT_EQ(kvdStartup(EventCb, PacketCb, nullptr), -1);
}

TEST_F(KvdClientTest, EachWrapperSendsItsRecord) {
  ops_.device->setDevice = [](int d, int p, void __user* v) {
    return gSeen = Fmt("setDevice %d %d %d", d, p, *static_cast<int*>(v)), 0;
  };
  ops_.device->queryDevice = [](int d, int p, void __user* v) {
    *static_cast<int*>(v) = 77;
    return gSeen = Fmt("queryDevice %d %d", d, p), 0;
  };
  ops_.stream->queryStream = [](int s, int p, void __user* v) {
    *static_cast<int*>(v) = 40;
    return gSeen = Fmt("queryStream %d %d", s, p), 0;
  };
  ops_.stream->streamCreate = [](void __user* out, const void* parm, int type) {
    *static_cast<int*>(out) = 2;
    return gSeen = Fmt("create %d %d", *static_cast<const unsigned char*>(parm), type), 0;
  };
  ops_.stream->streamModify = [](int s, const void* parm) {
    return gSeen = Fmt("modify %d %d", s, *static_cast<const unsigned char*>(parm)), 0;
  };
  ops_.stream->streamDelete = [](int s) { return gSeen = Fmt("delete %d", s), 0; };
  ops_.stream->streamDevAttach = [](int s, int d) { return gSeen = Fmt("attach stream %d dev %d", s, d), 0; };
  ops_.stream->streamDevDetach = [](int s, int d) { return gSeen = Fmt("detach stream %d dev %d", s, d), -1; };
  ops_.stream->streamDevTopology = [](int a, int b, int c, int d) { return gSeen = Fmt("topology %d %d %d %d", a, b, c, d), 0; };
  ops_.device->handleSigCmd = [](int s, int sig, const void* rec) {
    return gSeen = Fmt("signal %d %d %d", s, sig, *static_cast<const int32_t*>(rec)), 0;
  };
  ops_.net->packet = [](int s, const KVD_PKT_HDR* h, int len) {
    return gSeen = Fmt("packet %d %d ", s, h->kind) + std::string(reinterpret_cast<const char*>(h->data), len), 0;
  };
  ops_.device->attachDevs = [](int a, int b) { return gSeen = Fmt("attachDevs %d %d", a, b), 0; };
  ops_.device->detachDevs = [](int a, int b) { return gSeen = Fmt("detachDevs %d %d", a, b), 0; };
  ops_.tone->addRing = [](int r, int p, const void* rec) {
    return gSeen = Fmt("ring %d %d %d", r, p, *static_cast<const unsigned char*>(rec)), 0;
  };
  ops_.tone->addTone = [](int t, const void* rec) {
    return gSeen = Fmt("tone %d %d", t, *static_cast<const unsigned char*>(rec)), 0;
  };
  ops_.net->playRtpFirstPkt = [](int s, const KVD_PKT_HDR* h, int len, int clk) {
    return gSeen = Fmt("playFirst %d %d %d %d", s, h->kind, len, clk), 0;
  };
  ops_.net->playRtp = [](int s, const KVD_PKT_HDR* h, int len, int clk) {
    return gSeen = Fmt("play %d %d %d %d", s, h->kind, len, clk), 0;
  };
  ops_.net->writeStream = [](int codec, int s, const void* d, int len) {
    return gSeen = Fmt("writeStream codec %d stream %d %d %c", codec, s, len, *static_cast<const char*>(d)), 0;
  };
  ops_.filters->configVoiceFilters = [](const int16_t* dac, const int16_t* adc) {
    return gSeen = Fmt("filters %d %d", dac[0], adc[0]), 0;
  };
  Start();

  int value = 5;
  unsigned char parms[kStreamParmBytes] = {9};
  int32_t sigRec[7] = {1};
  unsigned char profile[kRingProfileBytes] = {4};
  char bytes[] = "rtp!";
  KVD_PKT_HDR pkt{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(bytes)};
  int16_t filters[2 * kFilterTaps] = {};
  filters[kFilterTaps] = 6;
  filters[0] = 3;
  int out = -1;
  struct Case {
    const char* name;
    std::function<int()> call;
    int rc;
    std::string seen;
  } cases[] = {
      {"set", [&] { return kvdSetDevice(1, KVDPARM_NOISESUP_ENABLE, &value); }, 0, "setDevice 1 34 5"},
      {"queryDev", [&] { return kvdQueryDevice(0, 3, &out); }, 0, "queryDevice 0 3"},
      {"queryStream", [&] { return kvdQueryStream(1, KVDPARM_JITTER, &out); }, 0, "queryStream 1 47"},
      {"create", [&] { return kvdCreateStream(parms, 1, &out); }, 0, "create 9 1"},
      {"modify", [&] { return kvdModifyStream(2, parms); }, 0, "modify 2 9"},
      {"delete", [&] { return kvdDeleteStream(3); }, 0, "delete 3"},
      {"attach", [&] { return kvdAttachDevice(0, 2); }, 0, "attach stream 2 dev 0"},
      {"detach fails", [&] { return kvdDetachDevice(1, 3); }, -1, "detach stream 3 dev 1"},
      {"topology", [&] { return kvdTopology(1, 2, 3, 4); }, 0, "topology 1 2 3 4"},
      {"signal", [&] { return kvdSignalStream(1, 34, sigRec); }, 0, "signal 1 34 1"},
      {"packet", [&] { return kvdPacket(2, &pkt, 4); }, 0, "packet 2 0 rtp!"},
      {"attachDevs", [&] { return kvdAttachDeviceDevice(0, 1); }, 0, "attachDevs 0 1"},
      {"detachDevs", [&] { return kvdDetachDeviceDevice(1, 0); }, 0, "detachDevs 1 0"},
      {"ring", [&] { return kvdProgramRingProfile(60, 2, profile); }, 0, "ring 60 2 4"},
      {"tone", [&] { return kvdProgramToneProfile(18, profile); }, 0, "tone 18 4"},
      {"playFirst", [&] { return kvdPlayRtpFirstPkt(1, &pkt, 4, 1); }, 0, "playFirst 1 0 4 1"},
      {"play", [&] { return kvdPlayRtp(1, &pkt, 4, 0); }, 0, "play 1 0 4 0"},
      {"writeStream", [&] { return kvdWriteStream(2, 14, bytes, 4); }, 0, "writeStream codec 14 stream 2 4 r"},
      {"filters", [&] { return kvdPlatformIo(0, filters); }, 0, "filters 3 6"},
      {"ioDebug", [&] { return kvdIoDebugSetup(1, 2, 3, 4, 5); }, -1, ""},
  };
  for (const auto& c : cases) {
    gSeen.clear();
    EXPECT_EQ(c.call(), c.rc) << c.name;
    EXPECT_EQ(gSeen, c.seen) << c.name;
  }
  EXPECT_EQ(kvdQueryStream(1, KVDPARM_JITTER, &out), 0);
  EXPECT_EQ(out, 40);
  EXPECT_EQ(kvdCreateStream(parms, 0, &out), 0);
  EXPECT_EQ(out, 2);

  // The voice-activity parameters come back as they were set, and the
  // query's result is the device's own.
  int16_t gvad[kGvadRecBytes / 2] = {1, 2, 3};
  int16_t back[kGvadRecBytes / 2] = {};
  EXPECT_EQ(kvdSetGVAD(gvad), 0);
  EXPECT_EQ(kvdQueryGVAD(back), 0);
  EXPECT_EQ(back[2], 3);
  EXPECT_GT(kvdQueryGVAD(reinterpret_cast<void*>(8)), 0);  // the bytes not copied
}

TEST_F(KvdClientTest, WriteTakesAllOrFails) {
  ops_.net->write = [](int, const void __user*, size_t count) { return std::min(static_cast<int>(count), gWriteTaken); };
  Start();
  char pcm[160] = {};
  gWriteTaken = 1000;
  EXPECT_EQ(kvdWrite(7, pcm, sizeof pcm), 0);
  gWriteTaken = 100;
  EXPECT_EQ(kvdWrite(7, pcm, sizeof pcm), -1);
}

TEST_F(KvdClientTest, MessagesRunTheirCallbacks) {
  Start();
  ASSERT_EQ(kvdSignalEvent(kSigToneOn | kSigToneOff, SignalCb), 0);
  ASSERT_EQ(kvdListenRtp(1, ListenCb), 0);

  ASSERT_EQ(signal_(kSigToneOff, 2, 5, 6), 0);
  EXPECT_EQ(Call(0), "signal 2 2 5 6");
  ASSERT_EQ(Event(0x80C3, 3, "abc"), 0);
  EXPECT_EQ(Call(1), "event 0x80c3 7 ext=abc ptrInBody=1");
  // No data: the extension pointer stays as the device sent it.
  ASSERT_EQ(Event(0x80C4), 0);
  EXPECT_EQ(Call(2), "event 0x80c4 7 ext=- ptrInBody=0");
  char rtp[] = "\x80payload";
  KVD_PKT_HDR pkt{kPktKindRtp, 0, reinterpret_cast<uintptr_t>(rtp)};
  ASSERT_EQ(packet_(3, &pkt, 8), 0);
  EXPECT_EQ(Call(3), "packet 3 kind=0 \x80payload");
  ASSERT_EQ(listen_(1, &pkt, 8), 0);
  EXPECT_EQ(Call(4), "listen 1 8 data");

  // A redirect takes the stream's packets from the start-up callback.
  ASSERT_EQ(kvdRedirectIngress(3, ListenCb), 0);
  ASSERT_EQ(packet_(3, &pkt, 2), 0);
  EXPECT_EQ(Call(5), "listen 3 2 data");
}

TEST_F(KvdClientTest, AFatalWaitEndsTheThread) {
  Start();
  ASSERT_EQ(Event(0x8000), 0);
  EXPECT_EQ(Call(0), "event 0x8000 7 ext=- ptrInBody=0");
  auto dev = plat::board::FindDevice("/dev/kvd0");
  ASSERT_NE(dev, nullptr);
  testing::internal::CaptureStdout();
  // The thread's next wait fails (the one it is in, if any, still answers).
  dev->InjectFault(plat::board::Op::kIoctl, kvdRequest(kCmdWaitmsg, sizeof(KVD_MSG)), EIO);
  ASSERT_EQ(Event(0x8001), 0);
  std::string out;
  for (int i = 0; i < 500 && out.find("EXITED") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out += testing::internal::GetCapturedStdout();
    if (out.find("EXITED") == std::string::npos) testing::internal::CaptureStdout();
  }
  EXPECT_NE(out.find("kvdMsgThread ioctl fatal error rc = -1, quitting\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kvdMsgThread EXITED!!!!!!!!!!!!!!!!!\n"), std::string::npos);
  size_t before = Calls();
  ASSERT_EQ(Event(0x8002), 0);  // queued, and nobody takes it
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(Calls(), before);
  // The device is still open; the shut-down closes it.
  ASSERT_EQ(kvdShutdown(), 0);
  started_ = false;
  for (int i = 0; i < 500 && OpensInUse() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(OpensInUse(), 0);
}

TEST_F(KvdClientTest, ShutdownWaitsForTheLastStream) {
  Start();
  prop_->streams[2].state = kStreamCreated;
  EXPECT_EQ(kvdShutdown(), -1);
  // Still open, and the thread still calls back.
  ASSERT_EQ(Event(0x8010), 0);
  EXPECT_EQ(Call(0), "event 0x8010 7 ext=- ptrInBody=0");
  prop_->streams[2].state = 0;

  ASSERT_EQ(kvdShutdown(), 0);
  started_ = false;
  // No callback after the shut-down, and the thread leaves at its next
  // answer, releasing the open (it may have been between two waits, and
  // then the open is gone already).
  Event(0x8011);
  for (int i = 0; i < 500 && OpensInUse() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(OpensInUse(), 0);
  EXPECT_EQ(Calls(), 1u);

  // A new start-up works as the first.
  Start();
  ASSERT_EQ(Event(0x8012), 0);
  EXPECT_EQ(Call(1), "event 0x8012 7 ext=- ptrInBody=0");
}

}  // namespace
