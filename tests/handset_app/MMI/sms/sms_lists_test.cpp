// The lists and their groups: arrival orders, duplicates, senders, the
// 12-part cap, deletion, sorting, icons and the lock under two tasks.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "handset_app/MMI/sms/sms_lists.h"
#include "tests/support/defence_recorder.h"

namespace {

using namespace sms;

class SmsLists : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearTables(1);
    EmptyLists();
    SetSimRecordCount(0);
  }
  // A handset slot holding a message of the status.
  static void Slot(uint16_t slot, uint8_t status, const char* address, uint8_t second = 0) {
    HandsetEntry h{};
    h.status = status;
    std::snprintf(h.address, sizeof h.address, "%s", address);
    h.stamp[0] = 0x62;
    h.stamp[5] = static_cast<uint8_t>((second % 10) << 4 | second / 10);
    SetHandsetEntry(slot, h);
  }
  static uint8_t Part(uint16_t slot, const char* address, uint16_t ref, uint8_t total, uint8_t part,
                      uint8_t status = kStUnread) {
    Slot(slot, status, address);
    return AddMessage(status, slot, kInHandset, address, ref, total, part, 1);
  }
};

TEST_F(SmsLists, PartsInAnyOrderMakeOneEntry) {
  const uint8_t orders[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
  for (const auto& order : orders) {
    EmptyLists();
    EXPECT_EQ(Part(0, "5551234", 7, 3, order[0]), 0);
    EXPECT_EQ(Part(1, "5551234", 7, 3, order[1]), 0);
    EXPECT_EQ(Part(2, "5551234", 7, 3, order[2]), 1);
    ASSERT_EQ(Count(kInbox), 1);
    EXPECT_EQ(ReceivedParts(0, kInbox), 3);
    GroupPart parts[kMaxParts];
    ASSERT_EQ(EntryParts(0, kInbox, parts), 3);
    for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(parts[order[i] - 1].index, i);
  }
}

TEST_F(SmsLists, GroupingRules) {
  // A part above the announced count opens its own entry.
  EXPECT_EQ(Part(0, "111111", 1, 3, 5), 0);
  ASSERT_EQ(Count(kInbox), 1);
  EXPECT_EQ(PartCount(0, kInbox), 3);
  EXPECT_EQ(ReceivedParts(0, kInbox), 1);
  EXPECT_EQ(ListIcon(kInbox, 0), 185);
  // A part received twice opens a second entry.
  EmptyLists();
  Part(0, "222222", 2, 2, 1);
  Part(1, "222222", 2, 2, 1);
  EXPECT_EQ(Count(kInbox), 2);
  // The same reference from two senders: two entries.
  EmptyLists();
  Part(0, "333333", 3, 2, 1);
  Part(1, "444444", 3, 2, 2);
  EXPECT_EQ(Count(kInbox), 2);
  // Part 13 of 14 first: its own entry of 12 parts, still incomplete.
  EmptyLists();
  EXPECT_EQ(Part(0, "555555", 4, 14, 13), 0);
  ASSERT_EQ(Count(kInbox), 1);
  EXPECT_EQ(PartCount(0, kInbox), 12);
  EXPECT_EQ(ListIcon(kInbox, 0), 185);
  // Incoming and outgoing parts never share a group.
  EmptyLists();
  Part(0, "666666", 5, 2, 1, kStUnread);
  Part(1, "666666", 5, 2, 2, kStSent);
  EXPECT_EQ(Count(kInbox), 1);
  EXPECT_EQ(Count(kOutbox), 1);
  // Part 0 is a single message.
  EmptyLists();
  EXPECT_EQ(Part(0, "777777", 6, 3, 0), 1);
  EXPECT_EQ(HasGroup(0, kInbox), 0);
}

TEST_F(SmsLists, DeletingAGroupFreesItsSlots) {
  Part(10, "888888", 9, 3, 1);
  Part(11, "888888", 9, 3, 2);
  Part(12, "888888", 9, 3, 3);
  Slot(13, kStRead, "999999");
  AddMessage(kStRead, 13, kInHandset, "999999", 0, 0, 0, 0);
  const uint16_t used = UsedHandsetSlots();
  DeleteListEntry(0, kInbox);
  EXPECT_EQ(UsedHandsetSlots(), used - 3);
  ASSERT_EQ(Count(kInbox), 1);
  ListEntry e{};
  ASSERT_TRUE(GetEntry(kInbox, 0, &e));
  EXPECT_EQ(e.index, 13);
  // The freed last entry is reset.
  EXPECT_FALSE(GetEntry(kInbox, 1, &e));
}

TEST_F(SmsLists, SortsAndIcons) {
  // Inbox: unread first, each part newest first.
  Slot(0, kStRead, "a", 10);
  Slot(1, kStUnread, "b", 20);
  Slot(2, kStRead, "c", 30);
  Slot(3, kStUnread, "d", 5);
  for (uint16_t s = 0; s < 4; ++s) {
    HandsetEntry h{};
    GetHandsetEntry(s, &h);
    AddMessage(h.status, s, kInHandset, h.address, 0, 0, 0, 0);
  }
  Sort(kInbox);
  const char* expected[] = {"b", "d", "c", "a"};
  for (uint16_t i = 0; i < 4; ++i) {
    ListEntry e{};
    ASSERT_TRUE(GetEntry(kInbox, i, &e));
    EXPECT_STREQ(e.address, expected[i]);
  }
  EXPECT_EQ(ListIcon(kInbox, 0), 183);
  EXPECT_EQ(ListIcon(kInbox, 3), 184);
  EXPECT_EQ(UnreadCount(), 2);
  SetEntryRead(kInbox, 0);
  EXPECT_EQ(UnreadCount(), 1);
  // Outbox: unsent first.
  Slot(4, kStSent, "s1");
  Slot(5, kStUnsent, "u1");
  Slot(6, kStSent, "s2");
  Slot(7, kStUnsent, "u2");
  for (uint16_t s = 4; s < 8; ++s) {
    HandsetEntry h{};
    GetHandsetEntry(s, &h);
    AddMessage(h.status, s, kInHandset, h.address, 0, 0, 0, 0);
  }
  Sort(kOutbox);
  Sort(kOutbox);
  for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(EntryStatus(i, kOutbox), i < 2 ? kStUnsent : kStSent);
}

TEST_F(SmsLists, NamesTextsAndSimParts) {
  SetSimRecordCount(10);
  SimEntry sim{};
  sim.status = kStUnread;
  std::strcpy(sim.address, "+441234567890");
  SetSimEntry(4, sim);
  AddMessage(kStUnread, 4, kOnSim, sim.address, 0, 0, 0, 0);
  Slot(0, kStRead, "01234567890");
  AddMessage(kStRead, 0, kInHandset, "01234567890", 0, 0, 0, 0);
  EXPECT_EQ(HasSimPart(0, kInbox), 1);
  EXPECT_EQ(HasSimPart(1, kInbox), 0);
  EXPECT_EQ(BoxHoldsStorage(kInbox, kOnSim), 1);
  EXPECT_EQ(BoxHoldsStorage(kOutbox, kOnSim), 0);
  EXPECT_EQ(EntryOf(4, kOnSim, kInbox), 0);
  EXPECT_EQ(EntryOf(0, kInHandset, kInbox), 1);
  uint16_t records[kMaxParts];
  ASSERT_EQ(SimPartsOfStatus(kInbox, 0, kStUnread, records), 1);
  EXPECT_EQ(records[0], 4);
  EXPECT_EQ(UsedSimRecords(), 1);
  EXPECT_EQ(FreeSimRecords(), 9);

  SetCurrentBox(kInbox);
  EXPECT_STREQ(sms3_GetListEntryText(kInbox, 1), "01234567890");
  uint16_t start = 0;
  char number[kNumberSize];
  ASSERT_TRUE(sms3_FindNextListEntry(kInbox, &start, 5, number));
  EXPECT_EQ(start, 0);
  // The name found for one entry goes to every entry of the same number.
  ApplyLookupName(kInbox, 0, "Alice");
  EXPECT_STREQ(sms3_GetListEntryText(kInbox, 0), "Alice");
  EXPECT_STREQ(sms3_GetListEntryText(kInbox, 1), "Alice");
  start = 0;
  EXPECT_FALSE(sms3_FindNextListEntry(kInbox, &start, 5, number));
  ContactNames("01234567890", "", 2);
  start = 0;
  EXPECT_TRUE(sms3_FindNextListEntry(kInbox, &start, 5, number));

  // Removing the only part of a single SIM message empties the entry.
  RemovePart(kInbox, 0, 4, kOnSim);
  EXPECT_EQ(HasSimPart(0, kInbox), 0);
  // A free SIM record is never listed, and no restart follows.
  handset_testing::DefenceRecorder defences;
  const uint16_t before = Count(kInbox);
  EXPECT_EQ(AddMessage(0, 5, kOnSim, "1", 0, 0, 0, 0), 0);
  EXPECT_EQ(Count(kInbox), before);
  ASSERT_EQ(defences.All().size(), 1u);
  EXPECT_EQ(defences.All()[0].first, DIN3_NO_BLOCKING);
}

TEST_F(SmsLists, TwoTasksChangeTheTablesInTurn) {
  std::thread other([] {
    for (int i = 0; i < 2000; ++i) {
      AddMessage(kStUnread, static_cast<uint16_t>(i % 200), kInHandset, "12345678", static_cast<uint16_t>(i), 3,
                 static_cast<uint8_t>(i % 3 + 1), 1);
      if (Count(kInbox) > 100) ClearTables(0);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    const uint16_t n = Count(kInbox);
    if (n > 0) {
      ListIcon(kInbox, static_cast<uint16_t>(n - 1));
      if (i % 7 == 0) DeleteListEntry(0, kInbox);
    }
    Sort(kInbox);
    UnreadCount();
  }
  other.join();
  EXPECT_LE(Count(kInbox), kListSize);
}

}  // namespace
