// The echo cancellers' command services of the line echo-canceller device:
// register blocks written and read back, single registers, coefficients in
// 64-byte pieces, state, enable, and the commands they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/services/services.h"
#include "kvd/framework/swb/swb.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktasklet.h"

namespace {

// Runs the same tests for two echo-canceller services, each time on a line echo-canceller device
// opened afresh. Cmd passes a command straight to the service's message function and then runs the
// device's egress thread, so that the events reach Host, which copies them into gHost for Events
// to pick out by code. Tests replace entries of the service's function table to record what the
// echo-control layer is asked; that table is global, so SetUp saves it and TearDown puts it back.
// An assert raised along the way is collected and fails the test at teardown.
struct HostMsg {
  uint16_t header;
  std::vector<uint8_t> data;
};
std::vector<HostMsg> gHost;
std::vector<std::string> gAsserts;

// Copies the payload before the message is freed, because bufp goes with the message. The header
// is read through the std form for both kinds, so the two forms must keep it in the same place.
void Host(uint16_t, LDX_SOCKET_MSG* msg) {
  HostMsg m{msg->msg.std.header, {}};
  if ((msg->msgFlags & LDX_MsgFlagExtData) != 0 && msg->msg.ext.bufp != nullptr) {
    const auto* b = static_cast<const uint8_t*>(msg->msg.ext.bufp);
    m.data.assign(b, b + msg->msg.ext.len);
  }
  gHost.push_back(std::move(m));
  LDX_FreeSocketMsg_Unprotected(msg);
}
int NoTake(uint16_t, LDX_SOCKET_MSG*) { return 0; }
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

// What an echo-control layer was asked.
std::vector<std::vector<uint8_t>> gWrites;
std::vector<int> gEnables;
// Both kinds of reset share this list to keep their order; coefficient resets are marked with
// 0x100, so flags 2 are stored as 0x102.
std::vector<uint16_t> gResets;

class EchoCmd : public ::testing::TestWithParam<uint8_t> {
 protected:
  void SetUp() override {
    gHost.clear();
    gAsserts.clear();
    gWrites.clear();
    gEnables.clear();
    gResets.clear();
    xchgAssertSetHandler(RecordAssert);
    LDX_SetHostCallback(Host);
    KNL_Init();
    SWB_Init();
    VHD_Init(NoTake);
    LDX_InitMemory();
    ops_ = GetParam() == SRV_ID_ECAN ? &ecanExtOps : &aecExtOps;
    saved_ = *ops_;
    ASSERT_EQ(VHD_OpenInstance(kLine, VHD_TYPE_LINE_ECAN), 1);
  }
  void TearDown() override {
    *ops_ = saved_;
    unsigned long flags;
    local_irq_save(flags);
    VHD_CloseInstance(kLine);
    local_irq_restore(flags);
    // The streamed front() is evaluated only when the check fails, so an empty list is not
    // dereferenced.
    EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
    tasklet_kill(&KNL_gTasklet);
    xchgAssertSetHandler(nullptr);
  }
  // The service id is the high byte of a command code: id 0x30 with low byte 0x99 would give
  // 0x3099.
  uint16_t C(uint8_t low) const { return static_cast<uint16_t>(GetParam() << 8 | low); }
  // Non-null data selects the extended form, and op1 and op2 are then ignored. The payload is
  // pointed at, not copied here. The service's response is dropped; tests look at the return value
  // and the events.
  int Cmd(uint8_t low, uint16_t op1, uint16_t op2, const void* data = nullptr, uint16_t len = 0) {
    LDX_SOCKET* s = VHD_GetInstance(kLine)->socket;
    LDX_SERVICE* srv = LDX_FindServiceById(s, GetParam());
    LDX_SOCKET_MSG msg{};
    if (data != nullptr) {
      msg.msg.ext.header = C(low);
      msg.msg.ext.bufp = const_cast<void*>(data);
      msg.msg.ext.len = len;
      msg.msgFlags = LDX_MsgFlagExtData;
    } else {
      msg.msg.std = {C(low), op1, op2, 0};
    }
    LDX_SOCKET_MSG rsp{};
    // The service is called outside the framework's own dispatch, so the current socket and
    // service have to be set by hand and cleared afterwards.
    LDX_gSocketContext.curSocket = s;
    LDX_gSocketContext.curService = srv;
    const int r = srv->arc->msgFn(srv->serviceData, &msg, &rsp);
    LDX_gSocketContext.curSocket = nullptr;
    LDX_gSocketContext.curService = nullptr;
    // The events go out with the device's next run.
    VHD_EgressThread(VHD_GetInstance(kLine));
    return r;
  }
  std::vector<HostMsg> Events(uint8_t low) const {
    std::vector<HostMsg> v;
    for (const HostMsg& m : gHost) {
      if (m.header == C(low)) v.push_back(m);
    }
    return v;
  }
  uint16_t Block() const { return GetParam() == SRV_ID_ECAN ? 32 : 260; }
  static constexpr uint16_t kLine = 0x53;
  ECHO_EXT_OPS* ops_ = nullptr;
  ECHO_EXT_OPS saved_{};
};

TEST_P(EchoCmd, RegistersAreWrittenAndReadBack) {
  std::vector<uint8_t> block(Block());
  // Since 7 is odd, 256 successive bytes all differ, which makes a shifted copy visible.
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_EQ(Cmd(0x32, 0, 0, block.data(), Block()), 0);
  ASSERT_EQ(Cmd(0xB1, 0, 0), 0);
  auto ev = Events(0x49);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].data, block);
  // A longer read gives the bytes asked, the rest zero beyond the store.
  gHost.clear();
  ASSERT_EQ(Cmd(0xB1, 300, 0), 0);
  ev = Events(0x49);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].data.size(), 300u);
  // One register replaced, the others kept.
  ASSERT_EQ(Cmd(0xB4, 4, 0x1234), 0);
  gHost.clear();
  ASSERT_EQ(Cmd(0xB1, 0, 0), 0);
  ev = Events(0x49);
  ASSERT_EQ(ev.size(), 1u);
  uint16_t w = 0;
  memcpy(&w, ev[0].data.data() + 4, 2);
  EXPECT_EQ(w, 0x1234);
  EXPECT_EQ(std::vector<uint8_t>(ev[0].data.begin(), ev[0].data.begin() + 4),
            std::vector<uint8_t>(block.begin(), block.begin() + 4));
  // Offset 40 reads and writes 42 bytes of the small block, the whole
  // large one.
  ops_->setRegs = [](const void* r, int bytes) {
    const auto* b = static_cast<const uint8_t*>(r);
    gWrites.emplace_back(b, b + bytes);
  };
  ASSERT_EQ(Cmd(0xB4, 40, 7), 0);
  ASSERT_EQ(gWrites.size(), 1u);
  // The length is the larger of the block and offset + 2: 42 against 32 for the small block, 260
  // against 42 for the large one.
  EXPECT_EQ(gWrites[0].size(), GetParam() == SRV_ID_ECAN ? 42u : 260u);
  // Refused: an odd offset, a short block, an unknown command.
  EXPECT_EQ(Cmd(0xB4, 5, 0), -1);
  EXPECT_EQ(Cmd(0x32, 0, 0, block.data(), static_cast<uint16_t>(Block() - 2)), -1);
  EXPECT_EQ(Cmd(0xB7, 0, 0), -1);
  // Still the one write from offset 40, so no refused command reached the layer.
  EXPECT_EQ(gWrites.size(), 1u);
}

TEST_P(EchoCmd, CoefficientsGoInPiecesOf64Bytes) {
  ASSERT_EQ(Cmd(0x86, 0, 0), 0);
  const auto ev = Events(0x50);
  // Ten pieces of 64 bytes, 640 in all.
  ASSERT_EQ(ev.size(), 10u);
  for (const HostMsg& m : ev) EXPECT_EQ(m.data.size(), 64u);
  // A layer with 100 coefficient bytes: one short last piece.
  ops_->coeffBytes = [] { return 100; };
  gHost.clear();
  ASSERT_EQ(Cmd(0x86, 0, 0), 0);
  const auto ev2 = Events(0x50);
  ASSERT_EQ(ev2.size(), 2u);
  EXPECT_EQ(ev2[1].data.size(), 36u);
}

TEST_P(EchoCmd, StateEnableAndResets) {
  ASSERT_EQ(Cmd(0xB6, 0, 0), 0);
  auto ev = Events(0x4F);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].data.size(), 48u);
  ops_->enable = [](int on) { gEnables.push_back(on); };
  ops_->reset = [](void*, uint16_t flags) { gResets.push_back(flags); };
  ops_->resetCoeff = [](void*, uint16_t flags) { gResets.push_back(static_cast<uint16_t>(0x100 | flags)); };
  ASSERT_EQ(Cmd(0xB0, 1, 0), 0);  // reset with 4, then on
  ASSERT_EQ(Cmd(0xB0, 0, 0), 0);
  ASSERT_EQ(Cmd(0x84, 3, 0), 0);
  ASSERT_EQ(Cmd(0x85, 2, 0), 0);
  EXPECT_EQ(gEnables, (std::vector<int>{1, 0}));
  // Switching off adds no reset: the single 4 comes from switching on, 3 from command 0x84 and
  // 0x102 from 0x85.
  EXPECT_EQ(gResets, (std::vector<uint16_t>{4, 3, 0x102}));
}

INSTANTIATE_TEST_SUITE_P(Cancellers, EchoCmd, ::testing::Values(SRV_ID_ECAN, SRV_ID_AEC),
                         [](const ::testing::TestParamInfo<uint8_t>& i) {
                           return std::string(i.param == SRV_ID_ECAN ? "Ecan" : "Aec");
                         });

}  // namespace
