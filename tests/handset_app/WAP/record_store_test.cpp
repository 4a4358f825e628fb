#include "handset_app/WAP/wctr/record_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fs/root_fs.h"

namespace {

class RecordStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(wctr_RecordStoreArea(), 0, kRecordStoreAreaBytes);
    wctr_RecordStoreSetUp();
  }
  void TearDown() override { wctr_RecordStoreClose(); }

  static int Write(uint16_t id, const std::string& data, uint16_t store = 0) {
    if (DevStoreOpenRecord(store, id, 2) != 0) return -1;
    int r = DevPMWrite(store, id, 0, data.data(), static_cast<uint32_t>(data.size()));
    DevStoreCloseRecord(store, id);
    return r;
  }
  static std::string Read(uint16_t id, uint32_t length, uint16_t store = 0, int* result = nullptr) {
    std::string out(length, '\0');
    if (DevStoreOpenRecord(store, id, 0) != 0) return "<closed>";
    int r = DevStoreReadRecord(store, id, 0, out.data(), length);
    DevStoreCloseRecord(store, id);
    if (result != nullptr) *result = r;
    return r == 0 ? out : "<" + std::to_string(r) + ">";
  }
};

TEST_F(RecordStore, EdgeCases) {
  // Reserving store 0's record gives id 1 and keeps an existing record.
  EXPECT_EQ(DevStoreReserveRecord(0), 1);
  ASSERT_EQ(Write(1, "journal"), 0);
  EXPECT_EQ(DevStoreReserveRecord(0), 1);
  EXPECT_EQ(Read(1, 7), "journal");
  EXPECT_EQ(DevStoreReserveRecord(3), 4);
  EXPECT_EQ(DevStoreReserveRecord(4), 0);

  // New ids start at 5 and run out at 199.
  std::vector<uint16_t> ids;
  for (uint16_t id; (id = DevStoreNewRecordId(0)) != 0;) ids.push_back(id);
  ASSERT_EQ(ids.size(), 195u);
  EXPECT_EQ(ids.front(), 5);
  EXPECT_EQ(ids.back(), 199);
  for (uint16_t id : ids) DevStoreDeleteRecord(0, id);

  struct Case {
    const char* what;
    int result;
  };
  uint16_t a = DevStoreNewRecordId(0), b = DevStoreNewRecordId(0);
  ASSERT_EQ(DevStoreOpenRecord(0, a, 2), 0);
  const Case cases[] = {
      {"second open of the store", DevStoreOpenRecord(0, b, 0)},
      {"another store opens", DevStoreOpenRecord(1, b, 1) == 0 ? (DevStoreCloseRecord(1, b), 0) : -1},
      {"bad store", DevStoreOpenRecord(4, b, 0)},
      {"bad mode", DevStoreOpenRecord(2, b, 3)},
      {"unused id", DevStoreOpenRecord(2, 150, 0)},
      {"create id 0", DevStoreOpenRecord(2, 0, 2)},
      {"create id 200", DevStoreOpenRecord(2, 200, 2)},
      {"update in create mode", DevStoreUpdateRecord(0, a, 0, "x", 1)},
  };
  const int expected[] = {-1, 0, -1, -1, -1, -1, -1, -1};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].what;
  // Ten bytes make a 28-byte block: reading 12 gives them and two of the
  // rounding.
  ASSERT_EQ(DevPMWrite(0, a, 0, "0123456789", 10), 0);
  EXPECT_EQ(DevStoreCloseRecord(0, a), 1);
  int r = -2;
  std::string twelve = Read(a, 12, 0, &r);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(twelve.substr(0, 10), "0123456789");
  EXPECT_EQ(Read(a, 13), "<-1>");
  // Re-created, the record has no data until written.
  ASSERT_EQ(DevStoreOpenRecord(0, a, 2), 0);
  char byte;
  EXPECT_EQ(DevStoreReadRecord(0, a, 0, &byte, 1), -1);
  DevStoreCloseRecord(0, a);
  // Updates grow a record and keep its bytes.
  ASSERT_EQ(Write(a, "abcd"), 0);
  ASSERT_EQ(DevStoreOpenRecord(0, a, 1), 0);
  ASSERT_EQ(DevStoreUpdateRecord(0, a, 4, "efgh", 4), 0);
  DevStoreCloseRecord(0, a);
  EXPECT_EQ(Read(a, 8), "abcdefgh");
  // Enumeration is per store.
  EXPECT_EQ(DevStoreFirstRecord(0), 1);
  EXPECT_EQ(DevStoreNextRecord(0, 1), a);
  EXPECT_EQ(DevStoreNextRecord(0, a), b);
  EXPECT_EQ(DevStoreNextRecord(0, b), 0);
  EXPECT_EQ(DevStoreFirstRecord(3), 4);
  EXPECT_EQ(DevStoreSync(2), 2);
}

uint32_t FreeBlockCount() {
  const uint8_t* area = wctr_RecordStoreArea();
  uint32_t n = 0, f;
  std::memcpy(&f, area + 36, 4);
  while (f != 0) {
    ++n;
    std::memcpy(&f, area + f + 4, 4);
  }
  return n;
}

TEST_F(RecordStore, DeletingBetweenFreeBlocksLeavesOne) {
  std::vector<uint16_t> ids;
  for (int i = 0; i < 5; ++i) {
    ids.push_back(DevStoreNewRecordId(0));
    ASSERT_EQ(Write(ids.back(), std::string(1000, static_cast<char>('a' + i))), 0);
  }
  DevStoreDeleteRecord(0, ids[1]);
  DevStoreDeleteRecord(0, ids[3]);
  EXPECT_EQ(FreeBlockCount(), 3u);
  DevStoreDeleteRecord(0, ids[2]);
  EXPECT_EQ(FreeBlockCount(), 2u);
  EXPECT_EQ(Read(ids[4], 1000), std::string(1000, 'e'));
}

// Free space split into pieces on both sides of a record: growing it by
// more than either side but less than both moves records on both sides.
TEST_F(RecordStore, GrowthOnBothSidesWhenFragmented) {
  std::vector<uint16_t> ids;
  std::vector<std::string> data;
  // Fill the area with 40 records of ~5000 bytes.
  for (int i = 0; i < 40; ++i) {
    uint16_t id = DevStoreNewRecordId(0);
    std::string bytes(4980, static_cast<char>('A' + i % 26));
    if (Write(id, bytes) != 0) {
      DevStoreDeleteRecord(0, id);
      break;
    }
    ids.push_back(id);
    data.push_back(bytes);
  }
  ASSERT_GE(ids.size(), 30u);
  size_t middle = ids.size() / 2;
  // Holes below and above the middle record.
  std::vector<bool> gone(ids.size(), false);
  for (size_t i = 1; i < ids.size(); i += 4) {
    if (i == middle) continue;
    DevStoreDeleteRecord(0, ids[i]);
    gone[i] = true;
  }
  std::string more(40000, 'z');
  std::string grown = data[middle] + more;
  ASSERT_EQ(DevStoreOpenRecord(0, ids[middle], 1), 0);
  ASSERT_EQ(DevStoreUpdateRecord(0, ids[middle], static_cast<uint32_t>(data[middle].size()), more.data(),
                                 static_cast<uint32_t>(more.size())),
            0);
  DevStoreCloseRecord(0, ids[middle]);
  data[middle] = grown;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!gone[i]) {
      EXPECT_EQ(Read(ids[i], static_cast<uint32_t>(data[i].size())), data[i]) << i;
    }
  }
  // More than the area holds fails and changes nothing.
  EXPECT_EQ(Write(ids[0], std::string(kRecordStoreAreaBytes, 'q')), -1);
  EXPECT_EQ(Read(ids[middle], static_cast<uint32_t>(grown.size())), grown);
}

// A move cut short in the middle is finished at set-up; the area file
// keeps every record across a restart of the process.
TEST_F(RecordStore, AreaFileSurvivesARestartAndFinishesAMove) {
  char folder[] = "/tmp/recstoreXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(folder, &err)) << err;
  ASSERT_EQ(wctr_RecordStoreOpen(kRecordStoreFile), 0);
  uint16_t a = DevStoreNewRecordId(0), b = DevStoreNewRecordId(0), c = DevStoreNewRecordId(0);
  ASSERT_EQ(Write(a, std::string(3000, 'a')), 0);
  ASSERT_EQ(Write(b, std::string(3000, 'b')), 0);
  ASSERT_EQ(Write(c, std::string(3000, 'c')), 0);
  DevStoreDeleteRecord(0, a);
  // A child grows b backward and dies in the middle of the move.
  pid_t child = fork();
  if (child == 0) {
    uint8_t* area = wctr_RecordStoreArea();
    uint32_t bref;
    std::memcpy(&bref, area + 44 + 4 * b, 4);
    // The move record as a move of b down to 844 would leave it after one
    // round of 1000 bytes.
    uint32_t move[8] = {bref, 844, 3016, 1000, 1000, 844, b, kRecordStoreMagic};
    std::memmove(area + 844, area + bref, 1000);
    std::memcpy(area + 4, move, sizeof move);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  wctr_RecordStoreClose();
  ASSERT_EQ(wctr_RecordStoreOpen(kRecordStoreFile), 0);
  EXPECT_EQ(Read(b, 3000), std::string(3000, 'b'));
  EXPECT_EQ(Read(c, 3000), std::string(3000, 'c'));
  EXPECT_EQ(Read(a, 1), "<closed>");
  wctr_RecordStoreClose();
  std::string rm = std::string("rm -rf ") + folder;
  EXPECT_EQ(system(rm.c_str()), 0);
}

// The area file holds the wallet's secrets: it is made owner-only whatever
// the process's mask, and a file left wider is narrowed when opened.
TEST_F(RecordStore, AreaFileIsOwnerOnly) {
  char folder[] = "/tmp/recstoreXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string err;
  ASSERT_TRUE(plat::fs::SetRoot(folder, &err)) << err;
  const std::string host = std::string(folder) + kRecordStoreFile;
  const mode_t mask = umask(0);
  ASSERT_EQ(wctr_RecordStoreOpen(kRecordStoreFile), 0);
  wctr_RecordStoreClose();
  struct stat st {};
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(chmod(host.c_str(), 0644), 0);
  ASSERT_EQ(wctr_RecordStoreOpen(kRecordStoreFile), 0);
  wctr_RecordStoreClose();
  ASSERT_EQ(stat(host.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  umask(mask);
  std::string rm = std::string("rm -rf ") + folder;
  EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace
