// Streams over the running framework: /dev/kvd0 creates, attaches, modifies,
// queries, connects and deletes a stream on the VHDs the module opened at
// load, the switchboard holds the connections attach asks for, and a
// framework event comes back through hdspEvntCb to Waitmsg.
#include <memory>

#include "kvd/framework/swb/swb.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/stream/stream.h"
#include "tests/kvd/kvd_test_util.h"

namespace {

using namespace kvd;
using kvd_test::KvdTest;
using kvd_test::Sym;

UserAddr Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class KvdStreamTest : public KvdTest {
 protected:
  void SetUp() override {
    KvdTest::SetUp();
    swb_ = Sym<SWB_CONNECTION_LIST>("SWB_gConnectionList");
    init_ = Sym<void(int, void*)>("initStreamParm");
    toHost_ = Sym<int(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t)>(
        "_Z20LDX_SendStdMsgToHosttttttttj");
    ASSERT_TRUE(swb_ && init_ && toHost_);
  }

  KVD_STREAM_PARM Record() {
    KVD_STREAM_PARM p;
    init_(0, &p);
    p.codec = 0;
    p.pktPeriod = 20;
    p.vadMode = 0;
    p.plcMode = 1;
    p.gain = 0;
    p.cnxMode = KVDCNXMODE_TXRX;
    p.ingressMap.count = 2;
    p.ingressMap.entry[0] = {0, 0};
    p.ingressMap.entry[1] = {kCodecNte, 101};
    p.egressMap = p.ingressMap;
    return p;
  }

  // Whether the switchboard sends (src, srcDir) to (dst, dstDir).
  bool Connected(uint16_t src, uint16_t srcDir, uint16_t dst, uint16_t dstDir) {
    const SWB_CONNECTION_LIST& l = *swb_;
    for (uint32_t i = 0; i + 1 < l.used;) {
      const SWB_PORT& s = l.slots[i];
      const uint32_t n = s.info & 0x7F;
      if (SWB_PortHandle(s) == src && SWB_PortDir(s) == srcDir) {
        for (uint32_t k = 1; k <= n; ++k) {
          const SWB_PORT& d = l.slots[i + k];
          if (SWB_PortHandle(d) == dst && SWB_PortDir(d) == dstDir) return true;
        }
      }
      i += n + 1;
    }
    return false;
  }

  SWB_CONNECTION_LIST* swb_ = nullptr;
  void (*init_)(int, void*) = nullptr;
  int (*toHost_)(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t, uint32_t) = nullptr;
};

TEST_F(KvdStreamTest, CreateAttachModifyQueryAndDeleteOverTheFramework) {
  ASSERT_EQ(load_rc_, 0);
  const uint16_t line = prop_->lineVhd[0];
  EXPECT_NE(line, kNoLineVhd);
  EXPECT_TRUE(Connected(0, 0, line, 1)) << "the line canceller takes the HAL's capture";
  EXPECT_TRUE(Connected(line, 1, 0, 0)) << "and plays into the HAL";
  int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0xE0, 0xA0), 0);

  KVD_STREAM_PARM p = Record();
  int32_t id = -7;
  KvdCreateStreamArgs create{Addr(&id), Addr(&p), kMediaVoice, 0};
  ASSERT_EQ(Ioctl(fd, kCmdCreateStream, &create), 0);
  ASSERT_EQ(id, 0);
  const uint16_t vhd = prop_->streams[0].netVhd;
  EXPECT_EQ(prop_->streams[0].state, kStreamCreated);
  EXPECT_EQ(prop_->streams[0].vhdMode, kVhdModeActive);

  KvdDevStreamArgs attach{0, id};
  ASSERT_EQ(Ioctl(fd, kCmdAttachDevice, &attach), 0);
  EXPECT_TRUE(Connected(vhd, 1, line, 0));
  EXPECT_TRUE(Connected(line, 0, vhd, 1));
  EXPECT_EQ(prop_->attached[0][0], 0);

  // Only the gain changes.
  p.gain = -6;
  KvdModifyStreamArgs modify{id, 0, Addr(&p)};
  EXPECT_EQ(Ioctl(fd, kCmdModifyStream, &modify), 0);

  // The stored record and single values come back.
  KVD_STREAM_PARM back{};
  KvdDevParmArgs q{id, KVDPARM_GET_STREAMPARM, Addr(&back)};
  ASSERT_EQ(Ioctl(fd, kCmdQueryStream, &q), 0);
  EXPECT_EQ(back.gain, -6);
  EXPECT_EQ(back.cnxMode, KVDCNXMODE_TXRX);
  int32_t v = -1;
  q = {id, KVDPARM_VOICE_PKTPERIOD, Addr(&v)};
  ASSERT_EQ(Ioctl(fd, kCmdQueryStream, &q), 0);
  EXPECT_EQ(v, 20);
  q = {id, 44, Addr(&v)};
  EXPECT_EQ(Ioctl(fd, kCmdQueryStream, &q), -1);

  // One way stream → device: the device's capture no longer reaches it.
  KvdTopologyArgs topo{id, 0, kCnxStreamDev, kTopoOneWay};
  ASSERT_EQ(Ioctl(fd, kCmdTopology, &topo), 0);
  EXPECT_TRUE(Connected(vhd, 1, line, 0));
  EXPECT_FALSE(Connected(line, 0, vhd, 1));

  // A second stream joined to the first, then taken apart again.
  int32_t id2 = -1;
  create = {Addr(&id2), Addr(&p), kMediaVoice, 0};
  ASSERT_EQ(Ioctl(fd, kCmdCreateStream, &create), 0);
  EXPECT_EQ(id2, 1);
  topo = {id, id2, kCnxStreamStream, kTopoBothWays};
  ASSERT_EQ(Ioctl(fd, kCmdTopology, &topo), 0);
  const uint16_t vhd2 = prop_->streams[1].netVhd;
  EXPECT_TRUE(Connected(vhd, 1, vhd2, 1));
  EXPECT_TRUE(Connected(vhd2, 1, vhd, 1));
  topo.mode = kTopoDisconnect;
  ASSERT_EQ(Ioctl(fd, kCmdTopology, &topo), 0);
  EXPECT_FALSE(Connected(vhd, 1, vhd2, 1));

  // Delete takes the device off and frees the slot; a second delete fails.
  EXPECT_EQ(plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id)), 0);
  EXPECT_FALSE(Connected(vhd, 1, line, 0));
  EXPECT_TRUE(Connected(line, 1, 0, 0)) << "the line canceller stays on the HAL";
  EXPECT_EQ(prop_->streams[0].state, 0);
  EXPECT_EQ(prop_->attached[0][0], -1);
  EXPECT_EQ(plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id)), -1);
  EXPECT_EQ(plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id2)), 0);
}

TEST_F(KvdStreamTest, AFrameworkEventReachesWaitmsg) {
  ASSERT_EQ(load_rc_, 0);
  int fd = Open();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(Startup(fd, 0xE0, 0xA0), 0);
  KVD_STREAM_PARM p = Record();
  int32_t id = -1;
  KvdCreateStreamArgs create{Addr(&id), Addr(&p), kMediaVoice, 0};
  ASSERT_EQ(Ioctl(fd, kCmdCreateStream, &create), 0);
  KvdDevStreamArgs attach{0, id};
  ASSERT_EQ(Ioctl(fd, kCmdAttachDevice, &attach), 0);

  // A relayed digit from the stream's VHD, as the tone engine reports it.
  const uint16_t vhd = prop_->streams[id].netVhd;
  ASSERT_EQ(toHost_(vhd, kEvtDigitRelay, 0, 9, 0, 0, 0, 0), 0);
  auto msg = std::make_unique<KVD_MSG>();
  // The stream's services report their start first (mode, codec changes).
  for (int k = 0; k < 16; ++k) {
    ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
    if (msg->evt.code == kKvdEvtDigit) break;
  }
  EXPECT_EQ(msg->kind, kMsgKindEvent);
  EXPECT_EQ(msg->callback, 0xE0u);
  EXPECT_EQ(msg->evt.code, kKvdEvtDigit);
  EXPECT_EQ(msg->evt.arg1, 0);
  EXPECT_EQ(msg->evt.arg2, 9);

  // A DSP assertion reported by the resource manager.
  ASSERT_EQ(toHost_(kSysHandle, kEvtRmDebug, 1, 0x77, 0, 0, 0, 0), 0);
  for (int k = 0; k < 16; ++k) {
    ASSERT_EQ(Waitmsg(fd, msg.get()), 0);
    if (msg->evt.code == kKvdEvtDspAssert) break;
  }
  EXPECT_EQ(msg->evt.code, kKvdEvtDspAssert);
  EXPECT_EQ(msg->evt.arg1, 0x77);
}

// The board's clock standing still is no fault of the driver: loading it,
// starting a client and creating, attaching and deleting a stream under the
// virtual clock each wait for the DSP's next frames, and complete as the
// clock steps, well before any command's time-out would run out.
class KvdVirtualClockTest : public KvdStreamTest {
 protected:
  void SetUp() override {
    plat::board::Clock::SetVirtual(true);
    int rc = 0;
    loadFrames_ = kvd_test::StepFramesUntilDone(
        [this] {
          KvdStreamTest::SetUp();
          return 0;
        },
        &rc);
  }
  void TearDown() override {
    int rc = 0;
    kvd_test::StepFramesUntilDone(
        [this] {
          KvdStreamTest::TearDown();
          return 0;
        },
        &rc);
    plat::board::Clock::SetVirtual(false);
  }
  int loadFrames_ = 0;
};

TEST_F(KvdVirtualClockTest, LoadStreamCreateAndDeleteCompleteAsTheClockSteps) {
  ASSERT_EQ(load_rc_, 0);
  // A host command left unanswered gives up after 2.5 s: 250 frames.
  constexpr int kBeforeATimeout = 250;
  EXPECT_LT(loadFrames_, kBeforeATimeout);
  const int fd = Open();
  ASSERT_GE(fd, 0);
  int rc = -1;
  EXPECT_LT(kvd_test::StepFramesUntilDone([&] { return Startup(fd, 0xE0, 0xA0); }, &rc), kBeforeATimeout);
  ASSERT_EQ(rc, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    KVD_STREAM_PARM p = Record();
    int32_t id = -1;
    KvdCreateStreamArgs create{Addr(&id), Addr(&p), kMediaVoice, 0};
    EXPECT_LT(kvd_test::StepFramesUntilDone([&] { return Ioctl(fd, kCmdCreateStream, &create); }, &rc),
              kBeforeATimeout);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(prop_->streams[id].state, kStreamCreated);
    KvdDevStreamArgs attach{0, id};
    EXPECT_LT(kvd_test::StepFramesUntilDone([&] { return Ioctl(fd, kCmdAttachDevice, &attach); }, &rc),
              kBeforeATimeout);
    ASSERT_EQ(rc, 0);
    EXPECT_LT(kvd_test::StepFramesUntilDone(
                  [&] { return plat_ioctl(fd, kvd_test::Cmd(kCmdDeleteStream, 0), static_cast<unsigned long>(id)); },
                  &rc),
              kBeforeATimeout);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(prop_->streams[id].state, 0);
  }
}

}  // namespace
