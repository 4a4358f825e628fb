/*
 * Checks four small parts of the engine: softkeys, the timer slots, the error state and the
 * conversion of time stamps. Softkeys are filled in by the engine's calls, and the test device
 * records what drawing hands over. The timers and the error state live in globals shared by the
 * whole test program, so the timer tests clear the slots first and the state test sets its
 * starting value for each case and puts back 0 at the end. The time stamp test compares dates at
 * the limits of years, a leap day and the 32-bit range.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/engine_timers.h"
#include "libtessan/Sms/tsnsmslib/display/softkey.h"
#include "libtessan/Sms/tsnsmslib/heap/engine_state.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

class Softkeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // The only text the device knows; a softkey with another number reaches it with a null text.
    device_.texts[26] = u"Back";
    device_.Install();
  }
  void TearDown() override { device_.Uninstall(); }
  handset_testing::TempDir dir_{"tsn-softkeys"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(Softkeys, RecordsHandedToTheDevice) {
  Softkey keys[5];
  Softkey_Set(&keys[0], kSoftkeyLeft, 26, 1);
  Softkey_Set(&keys[1], kSoftkeyMiddle, 27, 2);
  Softkey_Set(&keys[2], kSoftkeyRight, 29, 0);
  Softkey_Enable(&keys[2]);
  Softkey_Reset(&keys[3]);
  // Neither the reset key nor position 4 is one of the three positions. Drawing them still answers
  // kEngineOk, but no record reaches the device.
  Softkey_Set(&keys[4], 4, 30, 3);
  for (const Softkey& key : keys) EXPECT_EQ(Softkey_Draw(&key), kEngineOk);
  ASSERT_EQ(device_.softkeyStates.size(), 3u);
  EXPECT_EQ(device_.softkeyDraws, (std::vector<int32_t>{0, 1, 2}));
  const DeviceSoftkeyRecord& left = device_.softkeyStates[0].record;
  EXPECT_EQ(left.layout[0], 0);
  EXPECT_EQ(left.layout[1], 16);
  EXPECT_EQ(left.middle, 0);
  EXPECT_EQ(left.minusOne, -1);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(left.text)), u"Back");
  EXPECT_EQ(left.style, 2);
  EXPECT_EQ(left.middleStyle, 0);
  EXPECT_EQ(device_.softkeyStates[0].enabled, 1);
  const DeviceSoftkeyRecord& middle = device_.softkeyStates[1].record;
  EXPECT_EQ(middle.layout[0], 16);
  EXPECT_EQ(middle.middle, 1);
  EXPECT_EQ(middle.style, 0);
  EXPECT_EQ(middle.middleStyle, 2);
  EXPECT_EQ(middle.text, nullptr);
  EXPECT_EQ(device_.softkeyStates[2].enabled, 0);  // a right softkey without a command
}

TEST_F(Softkeys, EnableAndDisableByPosition) {
  Softkey key;
  Softkey_Reset(&key);
  EXPECT_EQ(key.text, kSoftkeyNoText);
  // Set by hand to show that Enable on a reset softkey actively writes 0 and does not just leave
  // the field alone.
  key.enabled = 1;
  Softkey_Enable(&key);
  EXPECT_EQ(key.enabled, 0);
  // With a command, here 12, the right softkey can be enabled, unlike the one with command 0 in
  // the test above.
  Softkey_Set(&key, kSoftkeyRight, 28, 12);
  Softkey_Disable(&key);
  EXPECT_EQ(key.enabled, 0);
  Softkey_Enable(&key);
  EXPECT_EQ(key.enabled, 1);
  Softkey_Set(&key, 7, 28, 12);
  Softkey_Disable(&key);
  EXPECT_EQ(key.enabled, 1);  // beyond the three positions: unchanged
  // Static because the test ends without MemMgr_Terminate, so the memory handed to the heap has to
  // outlive it.
  alignas(8) static uint8_t heap[256];
  ASSERT_EQ(MemMgr_Initialise(heap, sizeof heap), 1);
  Softkey* fresh = nullptr;
  EXPECT_EQ(Softkey_New(&fresh), kEngineOk);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->position, kSoftkeyNone);
  Softkey_Delete(fresh);
  // Eight bytes are enough to initialise the heap but leave no room for a Softkey.
  ASSERT_EQ(MemMgr_Initialise(heap, 8), 1);
  EXPECT_EQ(Softkey_New(&fresh), kEngineOutOfMemory);
}

class EngineTimers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Slots are numbered from 1; 0 stands for no timer. Clearing them all removes whatever an
    // earlier test left running.
    for (uint8_t number = 1; number <= kEngineTimerCount; ++number) TM_KillTimer(number);
  }
};

TEST_F(EngineTimers, SlotsAndFiringOrder) {
  EXPECT_EQ(TM_CreateTimer(0, 0), 1);
  EXPECT_EQ(TM_CreateTimer(0, 0), 1);  // a period of 0 leaves the slot free
  for (uint8_t number = 1; number <= kEngineTimerCount; ++number) EXPECT_EQ(TM_CreateTimer(1000, 0), number);
  // With each slot taken, creating a timer answers 0.
  EXPECT_EQ(TM_CreateTimer(1000, 0), 0);
  for (uint8_t number = 1; number <= kEngineTimerCount; ++number) TM_KillTimer(number);
  TM_KillTimer(0);
  TM_KillTimer(11);

  const uint8_t once = TM_CreateTimer(30, 0);
  const uint8_t also = TM_CreateTimer(30, 0);
  const uint8_t repeating = TM_CreateTimer(25, 1);
  std::vector<uint8_t> fired;
  // Each check advances the timers by one 10 ms tick and reports at most one number, so timers due
  // together are reported on successive ticks.
  for (int tick = 0; tick < 8; ++tick) fired.push_back(TM_CheckTimers());
  // At 30 ms the first one-shot, at 40 the second, one tick late; the
  // repeating one waits its turn until 50 (25 over, kept), fires again at
  // 60 (35) and then at 80 (30).
  EXPECT_EQ(fired, (std::vector<uint8_t>{0, 0, once, also, repeating, repeating, 0, repeating}));
  // A one-shot timer that has fired has period 0, which marks its slot as free, and the next timer
  // created gets it.
  EXPECT_EQ(DeviceTimers[once - 1].period, 0u);
  EXPECT_EQ(TM_CreateTimer(5, 0), once);
}

TEST(EngineState, ClosingTypesOfTheErrorState) {
  struct Case {
    uint32_t type;
    uint32_t before;
    uint32_t after;
  };
  // Several types act only from certain states: 45 closes from 4 and from 12, 46 from 4 but not
  // from 12, and 59 from 1 but not from 2. Type 2 changes nothing.
  const Case cases[] = {{1, 7, 3},  {60, 0, 3}, {3, 7, 2},    {44, 12, 3}, {44, 4, 4}, {45, 4, 3}, {45, 12, 3},
                        {45, 7, 7}, {46, 4, 3}, {46, 12, 12}, {59, 1, 3},  {59, 2, 2}, {61, 9, 4}, {2, 9, 9}};
  for (const Case& c : cases) {
    gEngineState = c.before;
    // The second argument comes back unchanged, whether or not the state moves.
    EXPECT_EQ(SetNextState(c.type, 1234), 1234u);
    EXPECT_EQ(gEngineState, c.after) << c.type << " from " << c.before;
  }
  gEngineState = 0;
}

TEST(TimeStamps, TheCalendarEdges) {
  struct Case {
    uint32_t seconds;
    EngineDate date;
  };
  // 2000 is a leap year although it ends a century, since 400 divides it; the last case is the
  // largest 32-bit value.
  const Case cases[] = {{0, {1970, 1, 1, 0, 0, 0}},
                        {951782400, {2000, 2, 29, 0, 0, 0}},
                        {946684799, {1999, 12, 31, 23, 59, 59}},
                        {978307199, {2000, 12, 31, 23, 59, 59}},
                        {4294967295u, {2106, 2, 7, 6, 28, 15}}};
  for (const Case& c : cases) {
    EngineDate date{};
    // The return value is the seconds field of the date.
    EXPECT_EQ(TM_ConvertTimeStamp(&date, c.seconds), c.date.second);
    EXPECT_EQ(date.year, c.date.year) << c.seconds;
    EXPECT_EQ(date.month, c.date.month) << c.seconds;
    EXPECT_EQ(date.day, c.date.day) << c.seconds;
    EXPECT_EQ(date.hour, c.date.hour) << c.seconds;
    EXPECT_EQ(date.minute, c.date.minute) << c.seconds;
  }
  // 59 seconds would give 59 with a real date, so the 0 comes from the null pointer.
  EXPECT_EQ(TM_ConvertTimeStamp(nullptr, 59), 0);
}

}  // namespace
