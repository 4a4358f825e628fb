// The advice-of-charge module's entries: a call's timers from start to
// end, the stored timers per line in the settings section, the minute
// reminder, hold, retrieve and multiparty, the charge indication, the tests
// and the texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/aoc_module/aoc_module.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/PROT/spv/spvcom/spc.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"

// C linkage lets references from other objects resolve to these two functions, which do nothing
// and return 0.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

namespace blk = eep::block;

// One melody start; at_second is the module's accumulated call time at that moment, so a test can
// see at which second the reminder came.
struct Melody {
  int melody, volume, kind;
  uint32_t at_second;
};
// Global because the service that fills it is a lambda without captures; SetUp empties it for each
// test.
std::vector<Melody> g_melodies;

// attrib1 names the module, attrib2 the task or test number and attrib3 its argument.
MccRecord Rec(uint16_t att2, uint16_t att3 = 0) {
  MccRecord r{};
  r.v_attrib1 = LK_MOD_AOC;
  r.v_attrib2 = att2;
  r.v_attrib3 = att3;
  return r;
}
void Task(uint16_t task, uint16_t att3 = 0) {
  const MccRecord r = Rec(task, att3);
  aoc0_5task(&r);
}
bool If(uint16_t test, uint16_t att3 = 0) {
  const MccRecord r = Rec(test, att3);
  return aoc0_4if(nullptr, &r) != 0;
}
// Position 1 goes to the first text and position 2 moves on by one, so Slot(1) reads the second
// text. A missing text reads as an empty string.
std::string Slot(uint8_t n) {
  lk3_1SetEditBufferPosition(1);
  for (uint8_t i = 0; i < n; ++i) lk3_1SetEditBufferPosition(2);
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}
uint32_t Be32(uint16_t block) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  // The first byte is cast before its shift, as a value from 0x80 up would not fit in an int after
  // 24 places; the others do.
  return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}
void SetBe32(uint16_t block, uint32_t v) {
  uint8_t b[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                  static_cast<uint8_t>(v)};
  hfd2_31SaveBlockNameInRamImage(block, b);
}
// Blocks are saved whole, so the current bytes are read, one is changed and all are written back.
// n must lie within the block's size.
void SetByte(uint16_t block, int n, uint8_t value) {
  uint16_t offset = 0, size = 0;
  ASSERT_TRUE(eep::LocateBlock(block, &offset, &size));
  std::vector<uint8_t> b(size);
  std::memcpy(b.data(), hfd2_30ReadBlockNameInRamImage(block), size);
  b[n] = value;
  hfd2_31SaveBlockNameInRamImage(block, b.data());
}

// The call screen's second: tasks 19, 17 and the call-time display.
void Second() {
  // The tests use no clock: each run of these three tasks adds one second to the call, so 90 runs
  // show 00:01:30.
  Task(19);
  Task(17);
  Task(10);
}

class AocModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"AocTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    // The kernel is needed for the message memory the charge indication uses. The process index
    // stays all zero.
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    HsMelodyServices mel{};
    mel.hmel_StartMelody = [](int melody, int volume, int kind) {
      g_melodies.push_back({melody, volume, kind, gv_AccumulatedTimeSec});
    };
    hs_InstallServices(mel);
    g_melodies.clear();
    lk3_0InitEditBuffer();
    // The settings image is global, so totals from an earlier test are zeroed here.
    for (uint16_t b : {blk::HEE_SETTINGS_TOTALICOMTIMERL1, blk::HEE_SETTINGS_TOTALICOMTIMERL2,
                       blk::HEE_SETTINGS_TOTALOUTGTIMERL1, blk::HEE_SETTINGS_TOTALOUTGTIMERL2,
                       blk::HEE_SETTINGS_LASTCALLTIMEL1, blk::HEE_SETTINGS_LASTCALLTIMEL2}) {
      SetBe32(b, 0);
    }
    // Non-zero and different for each line, so that a reset which touched them would show.
    SetBe32(blk::HEE_SETTINGS_TOTALCALLTIMERL1, 1000);
    SetBe32(blk::HEE_SETTINGS_TOTALCALLTIMERL2, 2000);
    aoc_Init();
  }
  void TearDown() override {
    lk3_ClearAllEditBuffers();
    RtkStop();
  }
  RtkTaskDefinition tasks_[2];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(AocModuleTest, ANinetySecondCallIsStoredOnItsLineOnceTask8Runs) {
  SetBe32(blk::HEE_SETTINGS_TOTALOUTGTIMERL1, 600);
  SetByte(blk::HEE_SOUNDSET_BITFIELDS, 2, 0x01);  // the minute reminder on
  // Task 24 selects the line, and task 9 starts the call, with 0 for outgoing and 1 for incoming.
  Task(24, 1);
  Task(9, 0);
  for (int s = 0; s < 90; ++s) Second();
  EXPECT_EQ(Slot(0), "00:01:30");
  ASSERT_EQ(g_melodies.size(), 1u);  // at 60, not at 0
  EXPECT_EQ(g_melodies[0].melody, 0x71);
  EXPECT_EQ(g_melodies[0].kind, 2);
  EXPECT_EQ(g_melodies[0].at_second, 60u);

  Task(3);
  EXPECT_EQ(Slot(1), "00:01:30");
  EXPECT_TRUE(If(4));  // the record is free again
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALOUTGTIMERL1), 600u);  // not before task 8
  Task(8);
  Task(16);
  // 600 seconds stored before plus the 90 of this call.
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALOUTGTIMERL1), 690u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_LASTCALLTIMEL1), 90u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALICOMTIMERL1), 0u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALOUTGTIMERL2), 0u);
  // The section's bytes 228 to 231 are the big-endian outgoing total.
  const uint8_t* section = hfd2_30ReadBlockNameInRamImage(0x0F00);
  EXPECT_EQ(section[228], 0);
  // 690 is 2 * 256 + 178, so the four bytes are 0, 0, 2 and 178.
  EXPECT_EQ(section[230], 690 >> 8);
  EXPECT_EQ(section[231], 690 & 0xFF);

  // The timers menu: last call, outgoing, incoming of line 1.
  Task(24, 1);
  // The argument selects the figure: 3 the last call, 0 the outgoing total, 1 the incoming total.
  // The outgoing 690 seconds read as 11 minutes 30.
  Task(1, 3);
  EXPECT_EQ(Slot(0), "00:01:30");
  Task(1, 0);
  EXPECT_EQ(Slot(0), "00:11:30");
  Task(1, 1);
  EXPECT_EQ(Slot(0), "00:00:00");

  // The reset keeps the total-call timers.
  Task(2);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALOUTGTIMERL1), 0u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_LASTCALLTIMEL1), 0u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALCALLTIMERL1), 1000u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALCALLTIMERL2), 2000u);
}

TEST_F(AocModuleTest, AnIncomingCallOnLineTwoAndTheFiguresKeptUntilTask7) {
  Task(24, 2);
  Task(9, 1);
  for (int s = 0; s < 45; ++s) Second();
  Task(3);
  Task(8);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALICOMTIMERL2), 45u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_LASTCALLTIMEL2), 45u);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALICOMTIMERL1), 0u);
  Task(8);  // the figures stay until task 7
  // Each task 8 adds the kept figures again, 45 + 45 = 90. Task 7 has to follow a store, or the
  // same call is counted twice.
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALICOMTIMERL2), 90u);
  Task(7);
  Task(8);
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_TOTALICOMTIMERL2), 90u);
  // After task 7 the figures are zero: the total gains nothing, but the last call's time is
  // overwritten with 0.
  EXPECT_EQ(Be32(blk::HEE_SETTINGS_LASTCALLTIMEL2), 0u);
}

TEST_F(AocModuleTest, ASecondCallKeepsTheCounterAndWritesTheHistory) {
  spc2_ClearCallHistory();
  // The tasks act on the record that this id selects, so it is set before each change of call.
  gv_AOCCallId = 0;
  Task(9, 0);
  for (int s = 0; s < 10; ++s) Second();
  gv_AOCCallId = 1;
  Task(9, 1);
  EXPECT_EQ(gv_AccumulatedTimeSec, 10u);
  // The counter runs on through both calls, and a call's time is its distance from its own start:
  // after five more seconds, 15 - 0 = 15 and 15 - 10 = 5.
  EXPECT_EQ(aoc_CallTable[1].start_second, 10u);
  bool found = false;
  for (size_t i = 0; i < 16; ++i) {
    const SpcHistoryEntry* e = spc2_HistoryEntry(i);
    if (e != nullptr && e->used != 0 && std::string(e->text) == "[AOC] Call count error(2, 10)") found = true;
  }
  EXPECT_TRUE(found);
  for (int s = 0; s < 5; ++s) Second();
  EXPECT_EQ(aoc_CallTable[0].call_time, 15u);
  EXPECT_EQ(aoc_CallTable[1].call_time, 5u);

  // Hold and retrieve; a multiparty call and its end.
  Task(12);
  EXPECT_EQ(aoc_CallTable[1].state, kAocHeld);
  EXPECT_FALSE(If(9));
  EXPECT_TRUE(If(2));
  Task(18);
  EXPECT_EQ(aoc_CallTable[1].state, kAocActive);
  Task(13);
  gv_AOCCallId = 0;
  Task(13);
  Task(23);
  // The id is 0 here but record 1 is held too: task 23 acts on every party, not only on the
  // selected call.
  EXPECT_EQ(aoc_CallTable[1].state, kAocMptyHeld);
  EXPECT_TRUE(If(5));  // no call active
  Task(18);
  EXPECT_EQ(aoc_CallTable[0].state, kAocMptyActive);
  Second();
  // 10 + 5 seconds before and one more now; the counter did not restart through hold and retrieve.
  EXPECT_EQ(v_CallTime, 16u);
  Task(3);  // one party leaves; the other is the last in the multiparty call
  gv_AOCCallId = 1;
  Task(3);
  // The 16 seconds are counted once as an outgoing call, without the 6 of the second party added.
  EXPECT_EQ(mv_AocOutgoingCallTime, 16u);
  EXPECT_EQ(mv_AocLastCallTime, 16u);
  EXPECT_TRUE(If(4));
}

TEST_F(AocModuleTest, TextsChargeAndTests) {
  char text[kAocTimeTextSize];
  aoc1_12IntTimeDisplayFormat(text, 3725);
  EXPECT_STREQ(text, "01:02:05");
  // 360000 seconds are 100 hours, more than two digits hold; the text keeps its eight characters
  // and reads 01:00:00.
  aoc1_12IntTimeDisplayFormat(text, 360000);
  EXPECT_STREQ(text, "01:00:00");
  // Reading stops at the first character that is no digit.
  EXPECT_EQ(aoc1_14String2Int("1234x"), 1234u);

  // No tariff and no maximum: task 26 empty, test 12 false.
  Task(26);
  EXPECT_EQ(Slot(0), "");
  EXPECT_FALSE(If(12));

  // The charge indication: units and the accumulated cost.
  std::vector<uint8_t> ind(28, 0);
  const uint32_t units = 7, total = 40;
  // In the message, the units lie at offset 12, the accumulated cost at 16 and the call id at 24.
  std::memcpy(ind.data() + 12, &units, 4);
  std::memcpy(ind.data() + 16, &total, 4);
  ind[24] = 3;
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(28));
  // The copy starts at byte 2, so the first two bytes stay as RtkGetMemory left them.
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 2, ind.data() + 2, 26);
  const MccRecord ip = Rec(0);
  aoc_ip(m, &ip);
  EXPECT_EQ(gv_AOCCallId, 3);
  EXPECT_EQ(aoc_CallTable[3].call_cost, 7u);
  EXPECT_EQ(gv_AcmTotalCost, 40u);
  // Display mode 2 shows the units, 3 the time and the units.
  Task(9, 0);
  // Set again after the start of the call, so the display checks do not depend on what task 9
  // leaves in the record.
  aoc_CallTable[3].call_cost = 7;
  Task(4, 2);
  Task(10);
  EXPECT_EQ(Slot(0), "7 Units");
  Task(4, 3);
  Task(10);
  EXPECT_EQ(Slot(0), "00:00:00 7 Uts");
  // Task 4 also stores the mode, in the top two bits of byte 1 of this block.
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD2)[1] >> 6, 3);
  Task(0, 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(blk::HEE_SETTINGS_BITFIELD2)[0] & 1, 1);
  Task(7);
  // Task 7 drops the call figures but keeps the display settings.
  EXPECT_EQ(mv_AocDisplayMode, 3u);
  EXPECT_EQ(mv_AocShowLastCall, 1u);
  const MccRecord ip1 = Rec(1);
  ind[13] = 1;
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 2, ind.data() + 2, 26);
  aoc_ip(m, &ip1);
  EXPECT_EQ(mv_AocAvailableInSim, 1);
  ind[24] = 12;  // a call id out of range is refused
  std::memcpy(reinterpret_cast<uint8_t*>(m) + 2, ind.data() + 2, 26);
  aoc_ip(m, &ip);
  EXPECT_EQ(gv_AOCCallId, 3);
  // The same message went to aoc_ip three times; the test still owns it and releases it here.
  RtkReleaseMemory(m);

  // Test 8 matches its argument against the value task 22 has set: 2 fits, 1 does not.
  Task(22, 0x0002);
  EXPECT_TRUE(If(8, 0x0002));
  EXPECT_FALSE(If(8, 0x0001));
  // Test 10 follows bit 0x04 of this settings byte and sees the change at once, without a new
  // aoc_Init.
  SetByte(blk::HEE_SETTINGS_BITFIELD, 2, 0x04);
  EXPECT_TRUE(If(10));
  SetByte(blk::HEE_SETTINGS_BITFIELD, 2, 0x00);
  EXPECT_FALSE(If(10));
  EXPECT_FALSE(If(3));
}

}  // namespace
