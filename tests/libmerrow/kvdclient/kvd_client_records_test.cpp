// What the endpoint client hands the device, byte for byte: a stand-in
// device at /dev/kvd0 keeps every request number and the record behind it.
#include <sys/ioctl.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/kvdclient/kvd_client.h"
#include "platform/board/dev_io.h"
#include "platform/board/device.h"

namespace {

using namespace kvd;

struct Seen {
  unsigned long request;
  uintptr_t arg;
  std::vector<uint8_t> rec;  // the record's bytes, by its declared size
};

// One answer of Waitmsg: its result and the message it delivers.
struct Answer {
  long rc;
  std::shared_ptr<KVD_MSG> msg;
};

class RecordingDevice : public plat::board::Device {
 public:
  RecordingDevice() : Device("/dev/kvd0") {}
  long Ioctl(plat::board::OpenFile&, unsigned long request, uintptr_t arg) override {
    if (_IOC_NR(request) == kCmdWaitmsg) {
      // The scripted answers in order, then a fatal one: the thread ends.
      std::lock_guard<std::mutex> lk(mu);
      if (script.empty()) return -EIO;
      Answer a = script.front();
      script.erase(script.begin());
      if (a.msg) memcpy(reinterpret_cast<void*>(arg), a.msg.get(), sizeof(KVD_MSG));
      return a.rc;
    }
    Seen s{request, arg, {}};
    size_t n = _IOC_SIZE(request);
    if (arg > 0xFFFF && n > 0) s.rec.assign(reinterpret_cast<const uint8_t*>(arg), reinterpret_cast<const uint8_t*>(arg) + n);
    std::lock_guard<std::mutex> lk(mu);
    seen.push_back(std::move(s));
    return 0;
  }
  Seen Last() {
    std::lock_guard<std::mutex> lk(mu);
    return seen.empty() ? Seen{} : seen.back();
  }
  std::mutex mu;
  std::vector<Seen> seen;
  std::vector<Answer> script;
};

int EventCb(void*) { return 0; }
int PacketCb(int, KVD_PKT_HDR*, int) { return 0; }

template <class T>
T As(const Seen& s) {
  T v{};
  EXPECT_EQ(s.rec.size(), sizeof v);
  if (s.rec.size() == sizeof v) memcpy(&v, s.rec.data(), sizeof v);
  return v;
}

class KvdClientRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plat::board::RegisterDevice(dev_));
    int mode = 4;
    ASSERT_EQ(kvdStartup(EventCb, PacketCb, &mode), 0);
  }
  void TearDown() override {
    EXPECT_EQ(kvdShutdown(), 0);
    plat::board::UnregisterDevice("/dev/kvd0");
  }
  std::shared_ptr<RecordingDevice> dev_ = std::make_shared<RecordingDevice>();
};

TEST_F(KvdClientRecordsTest, StartupRegistersBothCallbacksAndTheMode) {
  auto a = As<KvdStartupArgs>(dev_->seen.at(0));
  EXPECT_EQ(dev_->seen.at(0).request, 0xC0184500u);
  EXPECT_EQ(a.eventCb, reinterpret_cast<uintptr_t>(EventCb));
  EXPECT_EQ(a.packetCb, reinterpret_cast<uintptr_t>(PacketCb));
  EXPECT_EQ(a.country, 4);
}

TEST_F(KvdClientRecordsTest, EachWrapperIssuesItsRequest) {
  int v = 0;
  char data[8] = {};
  KVD_PKT_HDR pkt{};
  struct Case {
    const char* name;
    std::function<int()> call;
    unsigned long request;
  } cases[] = {
      {"SetDevice", [&] { return kvdSetDevice(0, 1, &v); }, 0xC0104501},
      {"QueryDevice", [&] { return kvdQueryDevice(0, 1, &v); }, 0xC0104502},
      {"QueryStream", [&] { return kvdQueryStream(0, 47, &v); }, 0xC0104503},
      {"CreateStream", [&] { return kvdCreateStream(data, 0, &v); }, 0xC0184504},
      {"ModifyStream", [&] { return kvdModifyStream(0, data); }, 0xC0104505},
      {"DeleteStream", [&] { return kvdDeleteStream(3); }, 0xC0044506},
      {"AttachDevice", [&] { return kvdAttachDevice(0, 1); }, 0xC0084507},
      {"DetachDevice", [&] { return kvdDetachDevice(0, 1); }, 0xC0084508},
      {"Topology", [&] { return kvdTopology(1, 2, 3, 4); }, 0xC0104509},
      {"SignalStream", [&] { return kvdSignalStream(0, 34, data); }, 0xC010450A},
      {"SignalEvent", [&] { return kvdSignalEvent(1, nullptr); }, 0xC010450B},
      {"Packet", [&] { return kvdPacket(0, &pkt, 8); }, 0xC018450C},
      {"TestMode", [&] { return kvdTestMode(1, 2, 3, 4); }, 0xC010450D},
      {"AttachDeviceDevice", [&] { return kvdAttachDeviceDevice(0, 1); }, 0xC008450E},
      {"DetachDeviceDevice", [&] { return kvdDetachDeviceDevice(0, 1); }, 0xC008450F},
      {"ProgramRingProfile", [&] { return kvdProgramRingProfile(1, 2, data); }, 0xC0104510},
      {"ProgramToneProfile", [&] { return kvdProgramToneProfile(1, data); }, 0xC0104511},
      {"RedirectIngress", [&] { return kvdRedirectIngress(0, PacketCb); }, 0xC0104512},
      {"IoDebugSetup", [&] { return kvdIoDebugSetup(1, 2, 3, 4, 5); }, 0xC00C4514},
      {"PlatformIo", [&] { return kvdPlatformIo(1, data); }, 0xC0104516},
      {"PlayRtpFirstPkt", [&] { return kvdPlayRtpFirstPkt(0, &pkt, 8, 0); }, 0xC0184517},
      {"PlayRtp", [&] { return kvdPlayRtp(0, &pkt, 8, 0); }, 0xC0184518},
      {"ListenRtp", [&] { return kvdListenRtp(0, PacketCb); }, 0xC0104519},
      {"WriteStream", [&] { return kvdWriteStream(1, 2, data, 8); }, 0xC018451A},
      {"SetGVAD", [&] { return kvdSetGVAD(data); }, 0xC008451B},
      {"QueryGVAD", [&] { return kvdQueryGVAD(data); }, 0xC008451C},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), 0) << c.name;
    EXPECT_EQ(dev_->Last().request, c.request) << c.name;
  }
}

TEST_F(KvdClientRecordsTest, RecordsTheWrappersBuild) {
  // The stream number itself is the argument of DeleteStream.
  ASSERT_EQ(kvdDeleteStream(3), 0);
  EXPECT_EQ(dev_->Last().arg, 3u);

  // WriteStream's first two words go swapped.
  char data[4] = {};
  ASSERT_EQ(kvdWriteStream(11, 22, data, 33), 0);
  auto w = As<KvdWriteStreamArgs>(dev_->Last());
  EXPECT_EQ(w.codec, 22);
  EXPECT_EQ(w.streamId, 11);
  EXPECT_EQ(w.data, reinterpret_cast<uintptr_t>(data));
  EXPECT_EQ(w.length, 33);

  // IoDebugSetup: three bytes, a spare, then two words.
  ASSERT_EQ(kvdIoDebugSetup(1, 2, 3, 4, 5), 0);
  const std::vector<uint8_t> want = {1, 2, 3, 0, 4, 0, 0, 0, 5, 0, 0, 0};
  EXPECT_EQ(dev_->Last().rec, want);

  // The ring profile's second argument is the 16-bit profile number.
  ASSERT_EQ(kvdProgramRingProfile(60, 2, data), 0);
  auto r = As<KvdRingProfileArgs>(dev_->Last());
  EXPECT_EQ(r.ring, 60);
  EXPECT_EQ(r.profile, 2);
  EXPECT_EQ(r.rec, reinterpret_cast<uintptr_t>(data));

  // The shut-down asks whether any stream exists, with no argument.
  ASSERT_EQ(kvdShutdown(), 0);
  EXPECT_EQ(dev_->Last().request, 0xC0044513u);
  EXPECT_EQ(dev_->Last().arg, 0u);
  int mode = 0;
  ASSERT_EQ(kvdStartup(EventCb, PacketCb, &mode), 0);  // for the tear-down
}

// The message thread against scripted answers of the device.
std::mutex gMu;
std::vector<std::string> gCalls;

int SigCb(uint32_t bits, int32_t stream, uint16_t slot, uint16_t index) {
  std::lock_guard<std::mutex> lk(gMu);
  gCalls.push_back("signal " + std::to_string(bits) + " " + std::to_string(stream) + " " + std::to_string(slot) +
                   " " + std::to_string(index));
  return 0;
}
int EvtCb(void* body) {
  auto* e = static_cast<KvdEventBody*>(body);
  std::lock_guard<std::mutex> lk(gMu);
  gCalls.push_back("event " + std::to_string(e->code) + " ext " + std::to_string(e->extPtr));
  return 0;
}
int PktCb(int stream, KVD_PKT_HDR* pkt, int length) {
  std::lock_guard<std::mutex> lk(gMu);
  gCalls.push_back("packet " + std::to_string(stream) + " " + std::to_string(length) + " " +
                   std::string(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(length)));
  return 0;
}

std::shared_ptr<KVD_MSG> Msg(int kind, void* cb) {
  auto m = std::make_shared<KVD_MSG>();
  memset(m.get(), 0, sizeof *m);
  m->kind = kind;
  m->callback = reinterpret_cast<uintptr_t>(cb);
  return m;
}

TEST(KvdClientThreadTest, EachAnswerOfTheDeviceInTurn) {
  auto dev = std::make_shared<RecordingDevice>();
  auto sig = Msg(kMsgKindSignal, reinterpret_cast<void*>(SigCb));
  sig->sig = {2, 1, 3, 4};
  auto evt = Msg(kMsgKindEvent, reinterpret_cast<void*>(EvtCb));
  evt->evt.code = 0x80C3;
  evt->evt.extPtr = 0x1234;  // no data: left as the device sent it
  auto pktNoCb = Msg(kMsgKindPacket, nullptr);
  pktNoCb->pkt.length = 3;
  auto pkt = Msg(kMsgKindListen, reinterpret_cast<void*>(PktCb));
  pkt->pkt.streamId = 2;
  pkt->pkt.length = 3;
  memcpy(pkt->pkt.data, "abc", 3);
  auto tooLong = Msg(kMsgKindPacket, reinterpret_cast<void*>(PktCb));
  tooLong->pkt.length = kMaxPacketBytes + 1;
  auto unknown = Msg(7, reinterpret_cast<void*>(PktCb));
  dev->script = {{0, sig}, {3, nullptr}, {0, evt}, {0, pktNoCb}, {0, tooLong}, {0, unknown}, {0, pkt}};
  gCalls.clear();
  ASSERT_TRUE(plat::board::RegisterDevice(dev));
  testing::internal::CaptureStdout();
  int mode = 0;
  ASSERT_EQ(kvdStartup(EvtCb, PktCb, &mode), 0);
  std::string out;
  for (int i = 0; i < 500 && out.find("EXITED") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    out += testing::internal::GetCapturedStdout();
    if (out.find("EXITED") == std::string::npos) testing::internal::CaptureStdout();
  }
  EXPECT_NE(out.find("kvdMsgThread ioctl failed with rc = 3\n"), std::string::npos) << out;
  EXPECT_NE(out.find("kvdMsgThread ioctl fatal error rc = -1, quitting\n"), std::string::npos) << out;
  {
    std::lock_guard<std::mutex> lk(gMu);
    const std::vector<std::string> want = {"signal 2 1 3 4", "event 32963 ext 4660", "packet 2 3 abc"};
    EXPECT_EQ(gCalls, want);
  }
  EXPECT_EQ(kvdShutdown(), 0);
  plat::board::UnregisterDevice("/dev/kvd0");
}

// A device whose Waitmsg blocks until the test lets it answer.
class BlockingDevice : public plat::board::Device {
 public:
  BlockingDevice() : Device("/dev/kvd0") {}
  int Open(plat::board::OpenFile& f) override {
    std::lock_guard<std::mutex> lk(mu);
    opens.push_back(f.fd());
    return 0;
  }
  int Release(plat::board::OpenFile& f) override {
    std::lock_guard<std::mutex> lk(mu);
    released.push_back(f.fd());
    cv.notify_all();
    return 0;
  }
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t) override {
    if (_IOC_NR(request) != kCmdWaitmsg) return 0;
    std::unique_lock<std::mutex> lk(mu);
    ++waiting;
    cv.notify_all();
    cv.wait(lk, [&] { return answer.count(f.fd()) != 0; });
    answer.erase(f.fd());
    --waiting;
    return -EIO;
  }
  void Answer(int fd) {
    std::lock_guard<std::mutex> lk(mu);
    answer.insert(fd);
    cv.notify_all();
  }
  bool WaitFor(const std::function<bool()>& cond) {
    std::unique_lock<std::mutex> lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(5), cond);
  }
  std::mutex mu;
  std::condition_variable cv;
  int waiting = 0;
  std::set<int> answer;  // opens whose wait may return
  std::vector<int> opens, released;
};

TEST(KvdClientThreadTest, AShutdownDuringTheWaitLeavesTheCloseToTheThread) {
  auto dev = std::make_shared<BlockingDevice>();
  ASSERT_TRUE(plat::board::RegisterDevice(dev));
  int mode = 0;
  ASSERT_EQ(kvdStartup(EvtCb, PktCb, &mode), 0);
  ASSERT_TRUE(dev->WaitFor([&] { return dev->waiting == 1; }));
  ASSERT_EQ(kvdShutdown(), 0);
  {
    // The descriptor is still the thread's: a new start-up gets another.
    std::lock_guard<std::mutex> lk(dev->mu);
    EXPECT_TRUE(dev->released.empty());
  }
  ASSERT_EQ(kvdStartup(EvtCb, PktCb, &mode), 0);
  ASSERT_TRUE(dev->WaitFor([&] { return dev->waiting == 2; }));
  {
    std::lock_guard<std::mutex> lk(dev->mu);
    ASSERT_EQ(dev->opens.size(), 2u);
    EXPECT_NE(dev->opens[0], dev->opens[1]);
  }
  // The first wait returns: its thread closes its own descriptor, quietly.
  testing::internal::CaptureStdout();
  dev->Answer(dev->opens[0]);
  bool first = dev->WaitFor([&] { return dev->released.size() == 1 && dev->waiting == 1; });
  // The second thread is still waiting; its shut-down leaves the close to
  // it too, and a fatal answer after the shut-down prints nothing.
  EXPECT_EQ(kvdShutdown(), 0);
  dev->Answer(dev->opens[1]);
  bool second = dev->WaitFor([&] { return dev->released.size() == 2; });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_EQ(dev->released, dev->opens);
  plat::board::UnregisterDevice("/dev/kvd0");
}

}  // namespace
