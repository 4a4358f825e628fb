// The look edit buffer: slots, growth, integers, the context copy and the
// snapshot.
#include <string>

#include "tests/handset_app/MMI/look/look_fixture.h"

namespace looktest {
namespace {

using EditBufferTest = LookTest;

TEST_F(EditBufferTest, SlotsGrowByFiveAndModeOneGoesBack) {
  lk3_0InitEditBuffer();
  EXPECT_EQ(gs_lk_EditBuffer.position, 0);
  EXPECT_EQ(gs_lk_EditBuffer.slot_count, 5);
  EXPECT_EQ(lk3_3ReadEditBuffer(), nullptr);
  // Six texts go into slots 0 to 5. Mode 2 moves on one slot, and the step from slot 4 to 5
  // outruns the first five, so the count becomes 10. No step follows the last write, which leaves
  // the position on slot 5.
  for (int i = 0; i <= 5; ++i) {
    lk3_2WriteEditBuffer(("t" + std::to_string(i)).c_str());
    if (i < 5) lk3_1SetEditBufferPosition(2);
  }
  EXPECT_EQ(gs_lk_EditBuffer.slot_count, 10);
  lk3_1SetEditBufferPosition(1);
  for (int i = 0; i <= 5; ++i) {
    EXPECT_STREQ(lk3_3ReadEditBuffer(), ("t" + std::to_string(i)).c_str());
    lk3_1SetEditBufferPosition(2);
  }
  lk3_1SetEditBufferPosition(7);  // nothing
  lk3_1SetEditBufferPosition(1);
  EXPECT_EQ(gs_lk_EditBuffer.slot_count, 10);
  // Position is back on slot 0, which held "t0"; writing null empties it.
  lk3_2WriteEditBuffer(nullptr);
  EXPECT_EQ(lk3_3ReadEditBuffer(), nullptr);
}

TEST_F(EditBufferTest, TheSlotArrayStopsGrowingAtTheLargestBlock) {
  lk3_0InitEditBuffer();
  // With eight-byte pointers 0xFFFF bytes hold at most 8191 slots, so 9000 steps run into the
  // limit.
  for (int i = 0; i < 9000; ++i) lk3_1SetEditBufferPosition(2);
  EXPECT_LE(gs_lk_EditBuffer.slot_count * sizeof(LkEditSlot*), 0xFFFFu);
  // The position has to stay on an existing slot, or the write below would land outside the array.
  EXPECT_LT(gs_lk_EditBuffer.position, gs_lk_EditBuffer.slot_count);
  lk3_2WriteEditBuffer("last");
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "last");
}

TEST_F(EditBufferTest, IntegersVariableAndPointerSurviveAReset) {
  int target = 0;
  lk3_7WriteVariable(-7);
  lk3_7WriteInteger(kLkIntegerM15, 15);
  lk3_7WriteInteger(kLkIntegerM13, 13);
  lk3_7WriteInteger(0xFFF4, 99);  // -12: not stored
  lk3_7WriteInteger(0, 99);
  lk3_9WritePointer(&target);
  lk3_0InitEditBuffer();
  EXPECT_EQ(lk3_ReadVariable(), -7);
  EXPECT_EQ(lk3_6ReadInteger(kLkIntegerM15), 15);
  // This one was not written above, so it reads as 0, as do the ids that are not stored.
  EXPECT_EQ(lk3_6ReadInteger(kLkIntegerM14), 0);
  EXPECT_EQ(lk3_6ReadInteger(kLkIntegerM13), 13);
  EXPECT_EQ(lk3_6ReadInteger(0xFFF4), 0);
  EXPECT_EQ(lk3_6ReadInteger(0), 0);
  EXPECT_EQ(lk3_ReadPointer(), &target);
}

TEST_F(EditBufferTest, TheContextCopyTakesTheSlotsAndGivesThemBack) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("kept");
  lk3_SaveEditBufferToContext();
  EXPECT_EQ(lk3_3ReadEditBuffer(), nullptr);
  // Fills the live buffer again, so the restore has to replace a text and not just fill an empty
  // slot.
  lk3_2WriteEditBuffer("other");
  lk3_RestoreEditBufferFromContext();
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "kept");
  // The slots have one owner at a time: once restored, the context no longer points to them.
  EXPECT_EQ(me().edit_copy.slots, nullptr);
  // Saved a second time so that the release has slots to give up.
  lk3_SaveEditBufferToContext();
  lk3_ReleaseContextEditBuffer(&me());
  EXPECT_EQ(me().edit_copy.slots, nullptr);
}

TEST_F(EditBufferTest, ASnapshotComesBackInConsecutiveSlots) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("zero");
  lk3_1SetEditBufferPosition(2);
  // The second step leaves slot 1 unwritten. The snapshot drops that gap, so "two" leaves slot 2
  // and comes back in slot 1.
  lk3_1SetEditBufferPosition(2);
  lk3_2WriteEditBuffer("two");
  lk3_SnapshotEditBuffer();
  EXPECT_EQ(gs_lk_EditBuffer.position, 0);
  lk3_SaveEditBufferToContext();  // takes the live slots away
  lk3_RestoreEditBufferSnapshot();
  lk3_1SetEditBufferPosition(1);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "zero");
  lk3_1SetEditBufferPosition(2);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "two");
  lk3_1SetEditBufferPosition(2);
  EXPECT_EQ(lk3_3ReadEditBuffer(), nullptr);
}

TEST_F(EditBufferTest, ATextLongerThanABlockIsCutAtACharacterStart) {
  lk3_0InitEditBuffer();
  // One byte of room is left, enough for only half of the two-byte character, so the whole
  // character goes and the kept text ends one byte short of the limit.
  std::string text(kLkEditTextMax - 1, 'a');
  text += "\xC3\xA9";  // a two-byte character across the limit
  text += "tail";
  lk3_2WriteEditBuffer(text.c_str());
  const std::string kept = lk3_3ReadEditBuffer();
  EXPECT_EQ(kept.size(), kLkEditTextMax - 1);
  EXPECT_EQ(kept, std::string(kLkEditTextMax - 1, 'a'));
}

}  // namespace
}  // namespace looktest
