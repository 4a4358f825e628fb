// The state dump and the canned transfer scenario, played from a pipe.
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "handset_app/callmgr/debug.h"
#include "platform/board/clock.h"
#include "libmerrow/foundation/program_services.h"
#include "tests/handset_app/callmgr/callmgr_fixture.h"

namespace {

class Debug : public CallMgrTest {
 protected:
  void TearDown() override {
    gv_callmgr_trace_cafb = 0;
    CallMgrTest::TearDown();
  }
  // Plays the scenario with `keys` written to its input, then its end;
  // the board's virtual clock is stepped while it sleeps.
  int Play(const std::string& keys) {
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(fds[1]);
    plat::board::Clock::SetVirtual(true);
    std::atomic<int> played{-1};
    std::thread t([&] { played = cm_simul(fds[0]); });
    while (played < 0) {
      if (plat::board::Clock::Waiters() > 0) plat::board::Clock::Advance(100 * plat::board::kMillis);
      else std::this_thread::yield();
    }
    t.join();
    plat::board::Clock::SetVirtual(false);
    close(fds[0]);
    return played;
  }
};

TEST_F(Debug, StateDumpFollowsItsFlag) {
  EXPECT_EQ(CallMgr_ShowState(), 0);
  MakeCa(0);
  pCaFb[0].state = caRinging;
  const std::string text = CallMgr_StateText();
  EXPECT_NE(text.find("[00] *** [Ringing   ] [sub_norm   ]"), std::string::npos) << text;
  EXPECT_NE(text.find("label [Line"), std::string::npos) << text;
  gv_callmgr_trace_cafb = 1;
  EXPECT_EQ(CallMgr_ShowState(), 1);
}

TEST_F(Debug, TransferScenarioPlaysThroughAndEndsOnEndOfInput) {
  EXPECT_EQ(Play("\n\n\n\n"), 4);
  const auto frames = On(kCallMgrQueueParse);
  ASSERT_EQ(frames.size(), 11u);
  gv_CallMgr.normalDisplay = false;
  for (const Sent& f : frames) {
    ASSERT_EQ(f.bytes.size(), 280u);
    // The frame container: N, 38 11 20, then the messages.
    EXPECT_EQ(f.bytes[25], 0x38);
    EXPECT_TRUE(CallMgr_StoreFrame(f.bytes.data() + 24, 256));
    CallMgr_ParseFrame();
  }
  EXPECT_EQ(OffHook(), 1);
  std::vector<int> keys;
  for (const Sent& s : On(kCallMgrQueuePhone)) {
    mMSG_MsgHdr h;
    std::memcpy(&h, s.bytes.data(), sizeof h);
    if (h.type != kCallMgrMtKeyEvent) continue;
    int32_t k;
    std::memcpy(&k, s.bytes.data() + 24, 4);
    keys.push_back(k);
  }
  EXPECT_EQ(keys, (std::vector<int>{5, 0, 1, 6}));
  EXPECT_TRUE(gv_CallMgr.normalDisplay);
  // Without input the scenario ends at its first wait.
  Clear();
  EXPECT_EQ(Play(""), 0);
  EXPECT_TRUE(log().sent.empty());
  EXPECT_EQ(Play("\n"), 1);
}

}  // namespace
