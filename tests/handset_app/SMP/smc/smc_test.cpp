// The record table: free list order, the empty test and the memory limits.
#include <gtest/gtest.h>

#include <cstring>

#include "handset_app/SMP/smc/smc.h"

namespace {

// The whole structure is cleared first, so fields other than the three set below start at 0. Key1
// and luid get the same number, which makes a line easy to recognise.
SpctLine MakeLine(uint16_t luid) {
  SpctLine line;
  memset(&line, 0, sizeof line);
  line.key1 = luid;
  line.key2 = 100;
  line.luid = luid;
  return line;
}

// The smc functions work on one table shared by the whole program. Initialising it before a test
// keeps lines and limits left by an earlier test out of the next one.
class SpctTest : public ::testing::Test {
 protected:
  void SetUp() override { smc0_0Init(0, 0); }
  void Fill() {
    for (uint16_t i = 0; i < kSpctLines; ++i) {
      // The odd start value shows whether the index was really written: a create that returned
      // kSpctOk without setting it would fail the comparison with i.
      uint16_t index = 0xAAAA;
      SpctLine line = MakeLine(static_cast<uint16_t>(2 * i + 2));
      ASSERT_EQ(smc0_1CreateSPCT(&line, &index), kSpctOk);
      ASSERT_EQ(index, i);
    }
  }
};

TEST_F(SpctTest, EmptyAfterInit) {
  SpctLine* line = nullptr;
  EXPECT_EQ(smc0_6GetNBFR(), kSpctLines);
  EXPECT_EQ(smc0_3ReadSPCTbyIndex(0, &line), kSpctEmptyLine);
  // An index outside the table has its own code, distinct from that of a valid index whose line is
  // empty.
  EXPECT_EQ(smc0_3ReadSPCTbyIndex(501, &line), kSpctBadIndex);
  EXPECT_EQ(smc0_5DeleteSPCT(501), kSpctBadIndex);
  SpctLine other = MakeLine(4);
  EXPECT_EQ(smc0_4UpdateSPCT(3, &other), kSpctEmptyLine);
  uint16_t index = 0;
  EXPECT_EQ(smc0_2ReadSPCTbyLUID(4, &line, &index), kSpctNoLuid);
}

TEST_F(SpctTest, FillsLowestFirstAndRefusesTheExtraLine) {
  Fill();
  EXPECT_EQ(smc0_6GetNBFR(), 0);
  SpctLine line = MakeLine(9000);
  uint16_t index = 0xAAAA;
  EXPECT_EQ(smc0_1CreateSPCT(&line, &index), kSpctFull);
  // A refused create must leave the caller's index alone, so the start value is still there.
  EXPECT_EQ(index, 0xAAAA);

  // Freed lines come back lowest first, whatever the order of deletion.
  EXPECT_EQ(smc0_5DeleteSPCT(7), kSpctOk);
  EXPECT_EQ(smc0_5DeleteSPCT(3), kSpctOk);
  EXPECT_EQ(smc0_6GetNBFR(), 2);
  EXPECT_EQ(smc0_1CreateSPCT(&line, &index), kSpctOk);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(smc0_1CreateSPCT(&line, &index), kSpctOk);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(smc0_1CreateSPCT(&line, &index), kSpctFull);
}

TEST_F(SpctTest, DeletingAnEmptyLineChangesNothing) {
  SpctLine line = MakeLine(2);
  uint16_t index = 0;
  ASSERT_EQ(smc0_1CreateSPCT(&line, &index), kSpctOk);
  ASSERT_EQ(smc0_5DeleteSPCT(index), kSpctOk);
  EXPECT_EQ(smc0_6GetNBFR(), kSpctLines);
  // The second delete must not return the line to the free list again, or the free count would
  // pass kSpctLines.
  EXPECT_EQ(smc0_5DeleteSPCT(index), kSpctEmptyLine);
  EXPECT_EQ(smc0_6GetNBFR(), kSpctLines);
}

TEST_F(SpctTest, ReadsAndUpdatesByLuidAndIndex) {
  // The table accepts two lines with the same LUID; a and dup both carry 10.
  SpctLine a = MakeLine(10), b = MakeLine(12), dup = MakeLine(10);
  uint16_t ia = 0, ib = 0, id = 0;
  ASSERT_EQ(smc0_1CreateSPCT(&a, &ia), kSpctOk);
  ASSERT_EQ(smc0_1CreateSPCT(&b, &ib), kSpctOk);
  ASSERT_EQ(smc0_1CreateSPCT(&dup, &id), kSpctOk);
  SpctLine* found = nullptr;
  uint16_t index = 0;
  ASSERT_EQ(smc0_2ReadSPCTbyLUID(12, &found, &index), kSpctOk);
  EXPECT_EQ(index, ib);
  ASSERT_EQ(smc0_2ReadSPCTbyLUID(10, &found, &index), kSpctOk);
  EXPECT_EQ(index, ia);  // the lowest of two equal LUIDs

  // An update replaces the LUID too: the line at ib changes from 12 to 14 and keeps its index.
  SpctLine changed = MakeLine(14);
  changed.data[0] = 0x5A;
  ASSERT_EQ(smc0_4UpdateSPCT(ib, &changed), kSpctOk);
  ASSERT_EQ(smc0_3ReadSPCTbyIndex(ib, &found), kSpctOk);
  EXPECT_EQ(found->luid, 14);
  EXPECT_EQ(found->data[0], 0x5A);
}

// The empty test of the read, update and delete operations.
TEST_F(SpctTest, EmptyTestOfTheKeyWordsAndLuid) {
  struct Case {
    uint16_t key2;
    uint16_t luid;
    bool in_use;
  } cases[] = {
      {0x0010, kSpctNone, true},   // a card of a type without LUID
      {0x0010, 0x0021, false},
      {kSpctNone, kSpctNone, false},
  };
  for (const Case& c : cases) {
    // Update refuses an empty line, so each case starts from a line created with ordinary keys and
    // then overwrites them with the values under test.
    smc0_0Init(0, 0);
    SpctLine line = MakeLine(2);
    uint16_t index = 0;
    ASSERT_EQ(smc0_1CreateSPCT(&line, &index), kSpctOk);
    line.key1 = kSpctNone;
    line.key2 = c.key2;
    line.luid = c.luid;
    ASSERT_EQ(smc0_4UpdateSPCT(index, &line), kSpctOk);
    SpctLine* found = nullptr;
    EXPECT_EQ(smc0_3ReadSPCTbyIndex(index, &found), c.in_use ? kSpctOk : kSpctEmptyLine)
        << c.key2 << " " << c.luid;
  }
}

// RFM may not exceed PMBS. Both start at the default, so raising RFM by 1 or lowering PMBS by 1
// breaks the order, and a refused call keeps the old value.
TEST_F(SpctTest, MemoryLimitsKeepTheirOrder) {
  EXPECT_EQ(smc1_2GetRFM(), kSpctMemoryDefault);
  EXPECT_EQ(smc1_0SetRFM(kSpctMemoryDefault + 1), kSpctBadOrder);
  EXPECT_EQ(smc1_2GetRFM(), kSpctMemoryDefault);
  EXPECT_EQ(smc1_1SetPMBS(kSpctMemoryDefault - 1), kSpctBadOrder);
  EXPECT_EQ(smc1_3GetPMBS(), kSpctMemoryDefault);
  EXPECT_EQ(smc1_1SetPMBS(70000), kSpctOk);
  EXPECT_EQ(smc1_0SetRFM(60000), kSpctOk);
  smc0_0Init(0, 0);
  EXPECT_EQ(smc1_2GetRFM(), kSpctMemoryDefault);
  EXPECT_EQ(smc1_3GetPMBS(), kSpctMemoryDefault);
}

}  // namespace
