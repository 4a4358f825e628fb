/*
 * Exercises the in-memory image of the SIM's SMS records: its counters, the lists drawn from it
 * and the changes that move records between them. The image is one shared state behind free
 * functions, so the fixture clears it, sets a size of 10 and stores eight known entries before
 * each test. List positions, counters and record numbers are then checked against that fixed
 * layout.
 */
#include "handset_app/PROT/spv/spvmsg/spm_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

spm::SpmMessageEntry Entry(uint8_t status, uint8_t special = 0) {
  spm::SpmMessageEntry e;
  std::memset(&e, 0, sizeof e);
  e.status = status;
  // info begins at kEntryInfoAt, so the offset is taken relative to it to land on the entry's
  // special byte.
  e.info[spm::kEntrySpecialAt - spm::kEntryInfoAt] = special;
  return e;
}

class SpmImage : public ::testing::Test {
 protected:
  void SetUp() override {
    spm2_81FreeInfoOnSimFiles(22);
    // Clearing leaves a size of 0, so the size is set again before the entries are stored.
    spm_ImageSetSize(10);
    // 1 unread, 2 read voice-mail, 3 to be sent, 4 sent, 5 free, 6 unread
    // fax, 7 status report unread, 8 read, 9..10 free.
    const spm::SpmMessageEntry entries[] = {Entry(3), Entry(1, 1), Entry(7), Entry(5),
                                            Entry(0), Entry(3, 2), Entry(27), Entry(1)};
    for (uint8_t r = 1; r <= 8; ++r) ASSERT_TRUE(spm_ImageStore(r, &entries[r - 1]));
  }
};

TEST_F(SpmImage, ClearedEntriesAndCounters) {
  spm2_81FreeInfoOnSimFiles(22);
  EXPECT_EQ(spm_ImageCounters().size, 0);
  spm_ImageSetSize(60);
  const auto c = spm_ImageCounters();
  // The 60 asked for is cut to the image's capacity; record 50 reads and 51 does not.
  EXPECT_EQ(c.size, spm::kImageEntries);
  EXPECT_EQ(c.free, spm::kImageEntries);
  spm::SpmMessageEntry e;
  ASSERT_TRUE(spm_ImageRead(50, &e));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&e);
  for (size_t i = 0; i < sizeof e; ++i) EXPECT_EQ(bytes[i], i >= 4 && i < 36 ? 0xFF : 0) << i;
  EXPECT_FALSE(spm_ImageRead(51, &e));
  EXPECT_FALSE(spm_ImageRead(0, &e));
}

TEST_F(SpmImage, ListSizesAndSearch) {
  // Bit 0 of special selects ordinary entries, bit 1 voice mail and bit 2 fax, so 0x04 finds
  // record 6. A status report (27) counts as unread, which is why record 7 appears beside record
  // 1.
  const struct { uint8_t special, list, size; std::vector<uint8_t> records; } cases[] = {
      {0x01, spm::kListUnread, 2, {1, 7}},
      {0x04, spm::kListUnread, 1, {6}},
      {0x0F, spm::kListUnread, 3, {1, 6, 7}},
      {0x02, spm::kListRead, 1, {2}},
      {0x0F, spm::kListRead | spm::kListUnread, 5, {1, 2, 6, 7, 8}},
      {0x01, spm::kListToSend, 1, {3}},
      {0x01, spm::kListSent, 1, {4}},
      {0x00, spm::kListFree, 3, {5, 9, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.special) << "/" << int(c.list));
    EXPECT_EQ(spm2_58GiveMaxNbInList(c.special, c.list), c.size);
    for (size_t i = 0; i < c.records.size(); ++i) {
      EXPECT_EQ(spm2_60SearchRecordInList(static_cast<uint8_t>(i + 1), c.special, c.list), c.records[i]);
    }
    EXPECT_EQ(spm2_60SearchRecordInList(static_cast<uint8_t>(c.records.size() + 1), c.special, c.list), 0);
    EXPECT_EQ(spm2_60SearchRecordInList(0, c.special, c.list), 0);
  }
}

TEST_F(SpmImage, SelectionValidity) {
  EXPECT_EQ(spm2_62ListValid(15, 31), 1);
  EXPECT_EQ(spm2_62ListValid(16, 1), 0);
  EXPECT_EQ(spm2_62ListValid(1, 32), 0);
  // The to-send and sent lists by themselves need bit 0 of special: 2 fails and 3 passes, while
  // adding the read list makes 2 valid.
  EXPECT_EQ(spm2_62ListValid(2, spm::kListToSend), 0);
  EXPECT_EQ(spm2_62ListValid(2, spm::kListSent), 0);
  EXPECT_EQ(spm2_62ListValid(3, spm::kListSent), 1);
  EXPECT_EQ(spm2_62ListValid(2, spm::kListSent | spm::kListRead), 1);
}

TEST_F(SpmImage, DeletionAndStatusChangesMoveTheCounters) {
  // Records 1 to 10 are the profile copies' even when free.
  EXPECT_EQ(spm2_27GetFirstFreeSmsRecord(), 0);
  ASSERT_TRUE(spm_ImageDelete(1));
  EXPECT_EQ(spm2_58GiveMaxNbInList(0x01, spm::kListUnread), 1);
  EXPECT_EQ(spm2_60SearchRecordInList(1, 0x01, spm::kListUnread), 7);
  EXPECT_EQ(spm_ImageCounters().free, 4);
  EXPECT_EQ(spm2_27GetFirstFreeSmsRecord(), 0);
  // Resizing keeps the stored entries: after 12 and back to 10, record 6 is still the fax whose
  // move the next checks follow.
  spm_ImageSetSize(12);
  EXPECT_EQ(spm2_27GetFirstFreeSmsRecord(), 11);
  spm_ImageSetSize(10);
  ASSERT_TRUE(spm_ImageChangeStatus(6, spm::kSmsStatusRead));
  auto c = spm_ImageCounters();
  EXPECT_EQ(c.unread_kind[2], 0);
  EXPECT_EQ(c.read_kind[2], 1);
  ASSERT_TRUE(spm_ImageChangeStatus(3, spm::kSmsStatusSent));
  c = spm_ImageCounters();
  EXPECT_EQ(c.to_send, 0);
  EXPECT_EQ(c.sent, 2);
  EXPECT_FALSE(spm_ImageDelete(11));
}

TEST_F(SpmImage, ConcurrentAccessKeepsCountersWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        const uint8_t record = static_cast<uint8_t>(1 + (t * 7 + i) % 10);
        spm_ImageChangeStatus(record, (i & 1) != 0 ? spm::kSmsStatusUnread : spm::kSmsStatusRead);
        const auto c = spm_ImageCounters();
        // The sum holds only if a snapshot is taken whole; counters read while another thread
        // moved a record could miss it or count it twice.
        ASSERT_EQ(c.free + c.read + c.unread + c.to_send + c.sent, c.size);
      }
    });
  }
  for (auto& t : threads) t.join();
}

}  // namespace
