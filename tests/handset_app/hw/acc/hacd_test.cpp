// Accessory and charger detection on the virtual clock: the debounce of
// the connector and of the headset line, the status byte and the plug
// states. The hardware is a table the test sets; the debounce timers run
// on the board clock and their expiries, like HACD's own messages, are
// handed back in order.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "handset_app/hw/acc/hacd.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/clock.h"
#include "platform/board/board.h"
#include "platform/devices/board_abi.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

using handset_testing::DefenceRecorder;
using plat::board::Clock;
using plat::board::Nanos;

namespace {

// The port functions stand in for the hardware, the timers and the message sending, and keep what
// they see in a World that the test sets and reads. An interrupt makes HACD start timers or send
// messages; expiries and its own messages wait in a queue until Pump hands them to hacd_Handle,
// while messages to other processes are kept for comparison. Time moves only when RunMs advances
// the virtual clock. The World must be in place before the port is set, and stay until the port is
// taken away.
struct Item {
  RtkMessageId id;
  bool timer;
  uint32_t timer_id;
  std::vector<uint8_t> params;
};

struct World {
  std::mutex mu;
  std::deque<Item> queue;
  // Only HACD's own timers, one run per id at most.
  std::map<uint32_t, plat::board::TimerHandle> running;
  std::vector<std::pair<RtkMessageId, uint32_t>> to_env;  // id, kind
  int power_register = kHacdNoPowerBit;  // -1: the read fails
  // A line at 1 means nothing is plugged; 0 means plugged.
  std::map<uint8_t, int> lines{{kHacdKindLine, 1}, {kHacdHeadsetLine, 1}};
  // Every start asked for, including those of other processes' timers and of timers already
  // running, which are not scheduled.
  std::vector<std::pair<uint32_t, uint32_t>> started;  // id, ticks
};
// The port is a table of plain functions with no argument for context, so they reach the running
// test's World through this.
World* g_world = nullptr;

int ReadPower(uint8_t* v) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  if (g_world->power_register < 0) return -1;
  *v = static_cast<uint8_t>(g_world->power_register);
  return 0;
}
int ReadLine(uint8_t line) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  // A line missing from the table is added with 0 and so reads as low.
  return g_world->lines[line];
}
void StartTimer(uint32_t id, uint8_t, uint32_t ticks) {
  std::lock_guard<std::mutex> lk(g_world->mu);
  g_world->started.emplace_back(id, ticks);
  // A second start while the timer runs does not push its end back: the debounce counts from the
  // first interrupt.
  if (RtkTimerPid(id) != PID_HACD || g_world->running.count(id)) return;
  // mu is held until the handle is stored, so an expiry, which takes mu too, cannot erase the
  // entry before it is there.
  g_world->running[id] = plat::board::ScheduleAfter(ticks * plat::devices::kRelTickNanos, [id] {
    std::lock_guard<std::mutex> lk2(g_world->mu);
    g_world->running.erase(id);
    // The expiry only queues; HACD sees it at the next Pump, on the test's thread and in turn with
    // its other messages.
    g_world->queue.push_back({RtkTimerMessage(id), true, id, {}});
  });
}
void StopTimer(uint32_t id) {
  plat::board::TimerHandle h = 0;
  {
    std::lock_guard<std::mutex> lk(g_world->mu);
    auto it = g_world->running.find(id);
    if (it == g_world->running.end()) return;
    h = it->second;
    g_world->running.erase(it);
  }
  // Called after mu is released, as an expiry under way may be waiting for it. An expiry already
  // in the queue is not taken back.
  plat::board::Cancel(h);
}
void Send(uint8_t pid, RtkMessageId id, const void* p, uint16_t n) {
  std::vector<uint8_t> params(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
  std::lock_guard<std::mutex> lk(g_world->mu);
  if (pid == PID_HACD) {
    // HACD's messages to itself go through the queue and are never handled inside the send.
    g_world->queue.push_back({id, false, 0, params});
    return;
  }
  uint32_t kind = 0;
  // The first four bytes of the parameters are kept as the kind; a shorter message is recorded
  // with 0.
  if (n >= sizeof kind) std::memcpy(&kind, p, sizeof kind);
  g_world->to_env.emplace_back(id, kind);
}
constexpr HacdPort kTestPort = {ReadPower, ReadLine, StartTimer, StopTimer, Send};

class Hacd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // The clock is made virtual before the board starts on it.
    Clock::SetVirtual(true);
    std::string err;
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    g_world = &world_;
    hacd_SetPort(&kTestPort);
    hacd_CreateProcess();
  }
  void TearDown() override {
    // The ids are copied first, because StopTimer erases from running and would break a loop over
    // it. StopTimer also needs g_world, which is cleared only later.
    std::vector<uint32_t> ids;
    for (auto& [id, h] : world_.running) ids.push_back(id);
    for (uint32_t id : ids) StopTimer(id);
    hacd_SetPort(nullptr);
    g_world = nullptr;
    plat::board::StopBoard();
  }
  // Takes one item at a time and releases mu before the handler runs, since the handler can call
  // back into port functions that lock it again. What it queues is handled in the same call.
  void Pump() {
    for (;;) {
      Item it;
      {
        std::lock_guard<std::mutex> lk(world_.mu);
        if (world_.queue.empty()) return;
        it = std::move(world_.queue.front());
        world_.queue.pop_front();
      }
      hacd_Handle(it.id, it.timer, it.timer_id, it.params.data(), static_cast<uint16_t>(it.params.size()));
    }
  }
  void RunMs(int ms) {
    // Messages still waiting may start timers, so they are delivered before the clock moves; the
    // second Pump delivers the expiries.
    Pump();
    Clock::Advance(ms * plat::board::kMillis);
    Pump();
  }
  void Charger(bool in) {
    {
      std::lock_guard<std::mutex> lk(world_.mu);
      world_.power_register = in ? 0 : kHacdNoPowerBit;
    }
    // The register is set first and mu released, because HACD reads the power through the port,
    // which takes mu.
    hacd_OnPowerInterrupt(8);
  }
  void Headset(bool in) {
    {
      std::lock_guard<std::mutex> lk(world_.mu);
      world_.lines[kHacdHeadsetLine] = in ? 0 : 1;
    }
    hacd_OnHeadsetInterrupt(kHacdHeadsetLine);
  }
  std::vector<std::pair<RtkMessageId, uint32_t>> ToEnv() {
    std::lock_guard<std::mutex> lk(world_.mu);
    return world_.to_env;
  }
  using Sent = std::vector<std::pair<RtkMessageId, uint32_t>>;

  handset_testing::TempRoot root_{"hacd-test"};
  World world_;
};

TEST_F(Hacd, ChargerPlugAndUnplugAfterTheDebounce) {
  Charger(true);
  // Nothing at 490 ms and a message by 510 ms: the debounce ends in between.
  RunMs(490);
  EXPECT_TRUE(ToEnv().empty());
  RunMs(20);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindCharger}}));
  EXPECT_EQ(hacd_CurrentState(), kHacdCharger);
  EXPECT_EQ(hacd_Status(), kHacdStatusCharger);
  Charger(false);
  RunMs(510);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindCharger}, {HACD_PLUG_OUT_IND, kHacdKindCharger}}));
  EXPECT_EQ(hacd_CurrentState(), kHacdIdle);
  EXPECT_EQ(hacd_Status(), 0);
}

TEST_F(Hacd, TwoPowerInterruptsInADebounceAreDecidedByTheSecond) {
  DefenceRecorder rec;
  Charger(true);
  RunMs(200);
  Charger(false);  // back out before the debounce ends
  // Now 600 ms after the first interrupt but only 400 after the second, so the report below shows
  // that the second did not restart the debounce. The flags are back to what they were, and
  // nothing is sent.
  RunMs(400);
  EXPECT_TRUE(ToEnv().empty());
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHacdDefFlagsUnchanged});
  EXPECT_EQ(hacd_CurrentState(), kHacdIdle);
}

TEST_F(Hacd, HeadsetThatBouncesBackSendsNothing) {
  Headset(true);
  RunMs(100);
  Headset(false);
  {
    std::lock_guard<std::mutex> lk(world_.mu);
    // Set without an interrupt: a low line at the end of the debounce is not enough after a change
    // back in between.
    world_.lines[kHacdHeadsetLine] = 0;  // low again when the debounce ends
  }
  RunMs(450);
  EXPECT_TRUE(ToEnv().empty());
  EXPECT_EQ(hacd_IsHeadsetPlugged(), 0);
}

TEST_F(Hacd, HeadsetAndChargerTogether) {
  Headset(true);
  RunMs(510);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindHeadset}}));
  EXPECT_EQ(hacd_IsHeadsetPlugged(), 1);
  {
    std::lock_guard<std::mutex> lk(world_.mu);
    // Belongs to the key check that follows a headset plug-in; the last start recorded must be
    // this one.
    EXPECT_EQ(world_.started.back(), (std::pair<uint32_t, uint32_t>{CYC_EARJACK_KEY_CHECK_TIMER, kHacdEarjackCheckTicks}));
  }
  Charger(true);
  RunMs(510);
  EXPECT_EQ(hacd_CurrentState(), kHacdHeadsetCharger);
  Charger(false);
  RunMs(510);
  EXPECT_EQ(hacd_CurrentState(), kHacdHeadset);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindHeadset},
                           {HACD_PLUG_IN_IND, kHacdKindCharger},
                           {HACD_PLUG_OUT_IND, kHacdKindCharger}}));
  Headset(false);
  RunMs(510);
  EXPECT_EQ(hacd_CurrentState(), kHacdIdle);
  EXPECT_EQ(ToEnv().back(), (std::pair<RtkMessageId, uint32_t>{HACD_PLUG_OUT_IND, kHacdKindHeadset}));
  EXPECT_EQ(hacd_Status(), 0);
}

TEST_F(Hacd, OtherAccessoryInTheHeadsetStateIsReportedAndStays) {
  DefenceRecorder rec;
  Headset(true);
  RunMs(510);
  {
    std::lock_guard<std::mutex> lk(world_.mu);
    world_.lines[kHacdKindLine] = 0;
  }
  Charger(true);  // external power with line 6 low: flags 9
  RunMs(510);
  EXPECT_EQ(hacd_CurrentState(), kHacdHeadset);
  EXPECT_EQ(DefenceRecorder::Codes(), std::vector<uint32_t>{kHacdDefHeadsetFlags});
}

// A failed register read changes no flag and starts no debounce.
TEST_F(Hacd, FailedPowerReadIsNotActedOn) {
  // The charger is known to be in first, so a failed read taken for "no power" would show as a
  // plug-out and a return to idle.
  Charger(true);
  RunMs(510);
  {
    std::lock_guard<std::mutex> lk(world_.mu);
    world_.power_register = -1;
  }
  hacd_OnPowerInterrupt(9);
  RunMs(1000);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindCharger}}));
  EXPECT_EQ(hacd_CurrentState(), kHacdCharger);
  std::lock_guard<std::mutex> lk(world_.mu);
  EXPECT_TRUE(world_.running.empty());
}

TEST_F(Hacd, StartSeesWhatIsPlugged) {
  {
    std::lock_guard<std::mutex> lk(world_.mu);
    world_.power_register = 0;
    world_.lines[kHacdHeadsetLine] = 0;
  }
  hacd_Start();
  // The clock is not advanced: what is plugged at the start is reported without a debounce, the
  // headset before the charger.
  Pump();
  EXPECT_EQ(hacd_CurrentState(), kHacdHeadsetCharger);
  EXPECT_EQ(ToEnv(), (Sent{{HACD_PLUG_IN_IND, kHacdKindHeadset}, {HACD_PLUG_IN_IND, kHacdKindCharger}}));
  EXPECT_EQ(hacd_Status(), kHacdStatusHeadset | kHacdStatusCharger);
}

TEST_F(Hacd, UnexpectedMessagesAndTimers) {
  DefenceRecorder rec;
  hacd_Handle(HARI_HACD_POWERED_ON_IND, false, 0, nullptr, 0);  // its own: ignored
  hacd_Handle(MOBI_HBAT_INIT_REQ, false, 0, nullptr, 0);
  hacd_Handle(RtkTimerMessage(HACD_POWERED_TIMEOUT_TIMER), true, HACD_POWERED_TIMEOUT_TIMER, nullptr, 0);
  // Two codes per refused call, one for the state and one for what came; the first call adds none,
  // so four in all.
  EXPECT_EQ(DefenceRecorder::Codes(), (std::vector<uint32_t>{kHacdDefUnexpectedState + 1, kHacdDefUnexpectedWhat,
                                                             kHacdDefUnexpectedState + 1,
                                                             kHacdDefUnexpectedWhat + 245}));
}

}  // namespace
