// Device commands over a host API that records every command and answers as
// the test says: the equaliser's commands and records, the named telephone
// event, and the switchboard records of device-to-device connections.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/kvdprop/kvd_echo_ops.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/stream/stream.h"

using namespace kvd;

namespace {

struct SentCmd {
  uint16_t handle, cmd, format, op1, op2;
  std::vector<uint8_t> data;
};
std::vector<SentCmd> gSent;
std::set<uint16_t> gFailCmds;
int gFailAfter = -1;  // the n-th command (from 0) and later fail

int Record(HAPI_CMD* c) {
  SentCmd s{c->hsxdevhdl, c->hsxcmd, c->hsxformat, c->hsxop1, 0, {}};
  if (c->hsxformat == HAPI_FORMAT_EXT) {
    auto* p = static_cast<uint8_t*>(c->hsxop2.ref);
    s.data.assign(p, p + c->hsxop1);
  } else {
    s.op2 = c->hsxop2.val;
  }
  gSent.push_back(s);
  bool fail = gFailCmds.count(c->hsxcmd) || (gFailAfter >= 0 && static_cast<int>(gSent.size()) > gFailAfter);
  return fail ? 1 : 0;
}

}  // namespace

// The host API as the driver sees it.
int hapiInit(HAPICALLBACK, int) { return 0; }
uint16_t hapiOpen(uint16_t, HAPICALLBACK, uint16_t) { return HAPI_NO_DEVICE; }
int hapiIOctl(HAPI_CMD* c, int) { return Record(c); }
int hapiAsyncIOctl(HAPI_CMD* c, int) { return Record(c); }

namespace {

class KvdCmdFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSent.clear();
    gFailCmds.clear();
    gFailAfter = -1;
    memset(&kvdProp, 0, sizeof kvdProp);
    kvdProp.halHandle[0] = 0;
    kvdProp.halHandle[1] = 1;
    kvdProp.lineVhd[0] = 0x54;
    kvdProp.lineVhd[1] = kNoLineVhd;
    for (auto& a : kvdProp.attached) a[0] = a[1] = -1;
    kvdcmdInstallOps();
    kvdEchoOps = KVD_ECHO_OPS{};
    kvdToneOps = KVD_TONE_OPS{};
    kvdEchoOps.echoAecIsEnabled = [] { return 0; };
    kvdEchoOps.echoCmd = [](int, int, void*) { return 0; };
    kvdToneOps.genTone = [](int, int, int, int, int, int, int, int) { return 9; };
    kvdToneOps.ringCadenceActive = [](int, int) { return 0; };
    kvdcmd_devInstall(0, kDevTypeAudio, 0, 1);
    kvdcmd_devInstall(1, kDevTypeAudio, 1, 0);
    topologyReset();
  }

  static std::vector<SentCmd> Sent(uint16_t cmd) {
    std::vector<SentCmd> out;
    for (const SentCmd& c : gSent) {
      if (c.cmd == cmd) out.push_back(c);
    }
    return out;
  }

  static KVD_SB_REC Sb(const SentCmd& c) {
    KVD_SB_REC r{};
    EXPECT_EQ(c.data.size(), sizeof r);
    if (c.data.size() == sizeof r) memcpy(&r, c.data.data(), sizeof r);
    return r;
  }

  template <class Rec>
  int Set(int parm, const Rec& rec) {
    return kvdSetDevice(0, parm, const_cast<Rec*>(&rec));
  }
};

struct OrderRec {
  int32_t index;
  uint16_t order;
  uint16_t pad;
};
struct CoeffRec {
  int32_t index;
  uint16_t count;
  uint16_t spare;
  int16_t coeffs[kEquMaxOrder];
};
struct BlockRec {
  uint16_t index;
  uint16_t first;
  int16_t coeffs[kEquBlock];
};

TEST_F(KvdCmdFrameworkTest, EqualiserEnableAndOrderGoToTheLineVhd) {
  int32_t enable[3] = {1, 1, 0};  // index 1, enable, mode 0
  ASSERT_EQ(Set(KVDPARM_EQU_FILTER_ENABLE, enable), 0);
  auto en = Sent(kCmdEquEnable);
  ASSERT_EQ(en.size(), 1u);
  EXPECT_EQ(en[0].handle, 0x54);
  EXPECT_EQ(en[0].op1, 1);
  EXPECT_EQ(en[0].op2, 0x201);
  int32_t mode[3] = {0, 0, 3};
  ASSERT_EQ(Set(KVDPARM_EQU_FILTER_ENABLE, mode), 0);
  EXPECT_EQ(Sent(kCmdEquEnable).at(1).op2, 0x100);
  EXPECT_EQ(Device(0).equ[1].enabled, 1);
  EXPECT_EQ(Device(0).equ[0].enabled, 1);  // the mode alone enables it
  EXPECT_EQ(Device(0).equ[0].mode, 3);

  // An odd order goes up by one; 81 is refused and nothing is sent.
  ASSERT_EQ(Set(KVDPARM_EQU_FILTER_ORDER, OrderRec{0, 7, 0}), 0);
  EXPECT_EQ(Sent(kCmdEquOrder).at(0).op2, 8);
  EXPECT_EQ(Device(0).equ[0].order, 8);
  EXPECT_EQ(Set(KVDPARM_EQU_FILTER_ORDER, OrderRec{0, 81, 0}), -1);
  EXPECT_EQ(Sent(kCmdEquOrder).size(), 1u);

  // A refused command now fails the set and leaves the stored value.
  gFailCmds = {kCmdEquOrder};
  EXPECT_EQ(Set(KVDPARM_EQU_FILTER_ORDER, OrderRec{0, 20, 0}), -1);
  EXPECT_EQ(Device(0).equ[0].order, 8);
  gFailCmds = {kCmdEquEnable};
  int32_t off[3] = {1, 0, 0};
  EXPECT_EQ(Set(KVDPARM_EQU_FILTER_ENABLE, off), -1);
  EXPECT_EQ(Device(0).equ[1].enabled, 1);
}

TEST_F(KvdCmdFrameworkTest, EqualiserCoefficientsGoInBlocksOfForty) {
  CoeffRec r{1, 50, 0, {}};
  for (int i = 0; i < kEquMaxOrder; ++i) r.coeffs[i] = static_cast<int16_t>(i + 1);
  ASSERT_EQ(Set(KVDPARM_EQU_FILTER_COEFFS, r), 0);
  auto blocks = Sent(kCmdEquCoeffs);
  ASSERT_EQ(blocks.size(), 2u);
  BlockRec b[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(blocks[i].data.size(), sizeof(BlockRec));
    memcpy(&b[i], blocks[i].data.data(), sizeof b[i]);
    EXPECT_EQ(b[i].index, 1);
    EXPECT_EQ(b[i].first, i * kEquBlock);
  }
  EXPECT_EQ(b[0].coeffs[39], 40);
  EXPECT_EQ(b[1].coeffs[9], 50);
  EXPECT_EQ(b[1].coeffs[10], 0);  // past the count: zeros
  EXPECT_EQ(Device(0).equ[1].coeffs[49], 50);
  EXPECT_EQ(Device(0).equ[1].coeffs[50], 0);

  // Forty or fewer: one block. A failed second block keeps the first.
  gSent.clear();
  r.count = 40;
  ASSERT_EQ(Set(KVDPARM_EQU_FILTER_COEFFS, r), 0);
  EXPECT_EQ(Sent(kCmdEquCoeffs).size(), 1u);
  gSent.clear();
  memset(Device(0).equ[0].coeffs, 0, sizeof Device(0).equ[0].coeffs);
  r.index = 0;
  r.count = 80;
  gFailAfter = 1;
  EXPECT_EQ(Set(KVDPARM_EQU_FILTER_COEFFS, r), -1);
  EXPECT_EQ(Device(0).equ[0].coeffs[39], 40);
  EXPECT_EQ(Device(0).equ[0].coeffs[40], 0);
}

TEST_F(KvdCmdFrameworkTest, NamedEventsGoToTheStreamVhd) {
  kvdProp.slots[2].present = 1;
  kvdProp.streams[2].netVhd = 0x52;
  KVD_SIG_REC r{};
  ASSERT_EQ(kvdcmd_handleSigCmd(2, 0x805, &r), 0);
  auto nte = Sent(kCmdNamedEvent);
  ASSERT_EQ(nte.size(), 1u);
  EXPECT_EQ(nte[0].handle, 0x52);
  EXPECT_EQ(nte[0].op1, 0);
  EXPECT_EQ(nte[0].op2, 5);  // the event is the command's value
  EXPECT_EQ(gSent.size(), 1u);  // nothing else
  // A tone goes to the tone engine, whose result is the command's.
  EXPECT_EQ(kvdcmd_handleSigCmd(2, KVDSIG_DIAL, &r), 9);
}

TEST_F(KvdCmdFrameworkTest, DevicesConnectThroughTheSwitchboard) {
  ASSERT_EQ(kvdcmd_attachDevs(0, 1), 0);
  auto con = Sent(kCmdSwbConnect);
  ASSERT_EQ(con.size(), 1u);
  EXPECT_EQ(con[0].handle, kSysHandle);
  KVD_SB_REC c = Sb(con[0]);
  EXPECT_EQ(c.src, 0x54);  // device 0's line VHD
  EXPECT_EQ(c.srcType, kPartyDevice);
  EXPECT_EQ(c.dst, 1);     // device 1 has none: its HAL handle
  EXPECT_EQ(c.dstType, kPartyDevice);
  EXPECT_EQ(c.duplex, 1);
  EXPECT_EQ(queryCnx(kCnxDevDev, 0, 1), 1);
  EXPECT_EQ(queryCnx(kCnxDevDev, 1, 0), 1);

  // Detach: one one-way disconnect per connected direction.
  ASSERT_EQ(kvdcmd_detachDevs(1, 0), 0);
  auto dis = Sent(kCmdSwbDisconnect);
  ASSERT_EQ(dis.size(), 2u);
  EXPECT_EQ(Sb(dis[0]).src, 1);
  EXPECT_EQ(Sb(dis[0]).dst, 0x54);
  EXPECT_EQ(Sb(dis[0]).duplex, 0);
  EXPECT_EQ(Sb(dis[1]).src, 0x54);
  EXPECT_EQ(queryCnx(kCnxDevDev, 0, 1), 0);
  EXPECT_EQ(kvdcmd_detachDevs(0, 1), -1);  // not attached

  // A refused connect leaves the tables alone.
  gFailCmds = {kCmdSwbConnect};
  EXPECT_EQ(kvdcmd_attachDevs(0, 1), -1);
  EXPECT_EQ(queryCnx(kCnxDevDev, 0, 1), 0);
  // A refused disconnect keeps its direction connected.
  gFailCmds.clear();
  ASSERT_EQ(kvdcmd_attachDevs(0, 1), 0);
  gFailCmds = {kCmdSwbDisconnect};
  EXPECT_EQ(kvdcmd_detachDevs(0, 1), -1);
  EXPECT_EQ(queryCnx(kCnxDevDev, 0, 1), 1);
}

TEST_F(KvdCmdFrameworkTest, LookUps) {
  kvdProp.slots[1].present = 1;
  kvdProp.streams[1].netVhd = 0x51;
  kvdProp.attached[1][1] = 0;
  int id = 7;
  EXPECT_EQ(kvdcmd_vhdHdl2StreamId(0x51, &id), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(kvdcmd_vhdHdl2StreamId(0x59, &id), -1);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(kvdcmd_streamId2DevId(1, &id), 0);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(kvdcmd_vhdHdl2DevId(0x54, &id), 0);
  EXPECT_EQ(id, 0);
  int list[kNumDevices];
  EXPECT_EQ(kvdcmd_streamId2DevIdLst(1, list), 0);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[1], -1);
  EXPECT_EQ(kvdcmd_streamId2DevIdLst(2, list), -1);
  EXPECT_EQ(kvdcmd_nvhdpValid(1), 1);
  EXPECT_EQ(kvdcmd_nvhdpValid(2), 0);
  EXPECT_EQ(kvdcmd_streamId2DevId(9, &id), -1);
}

}  // namespace
