// What the endpoint client hands the device, byte for byte: a stand-in
// device at /dev/kvd0 keeps every request number and the record behind it.
#include <sys/ioctl.h>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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

class RecordingDevice : public plat::board::Device {
 public:
  RecordingDevice() : Device("/dev/kvd0") {}
  long Ioctl(plat::board::OpenFile&, unsigned long request, uintptr_t arg) override {
    if (_IOC_NR(request) == kCmdWaitmsg) return -EIO;  // the message thread ends at once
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

}  // namespace
