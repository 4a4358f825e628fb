// The message and media store over the test device: the image, its
// checksum and directory, segments, purge, compaction, media items, the
// device operations and the queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "libtessan/Sms/tsnsmslib/store/query/fs_query.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint32_t kDataBytes = 1024;
constexpr uint32_t kImageBytes = kFsDataStart + kDataBytes;

uint32_t Word(const uint8_t* image, uint32_t at) {
  return uint32_t{image[at]} << 24 | uint32_t{image[at + 1]} << 16 | uint32_t{image[at + 2]} << 8 | image[at + 3];
}
const uint8_t* EntryAt(const uint8_t* image, uint32_t i) { return image + kFsHeaderBytes + i * kFsEntryBytes; }

int gNewMessages = 0;

class FsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    ASSERT_EQ(MemMgr_Initialise(heap_.data(), static_cast<uint32_t>(heap_.size())), 1);
    device_.Install();
    device_.seconds = 1000;
    gNewMessages = 0;
    FS_SetNewMessageHook([] { ++gNewMessages; });
    // No persistent copy yet: the read fails and the store is blanked.
    ASSERT_EQ(FS_Initialise(image(), kImageBytes, 0), kEngineStoreStarted);
    device_.Deliver();
    ASSERT_EQ(device_.Delivered().back().type, tsn_test::kEventStoreFailed);
    ASSERT_EQ(FS_ReadFlash(), kEngineStoreReadFailed);
    FS_Blank();
  }
  void TearDown() override {
    FS_SetNewMessageHook(nullptr);
    FS_Reset();
    device_.Uninstall();
    MemMgr_Terminate();
  }

 public:
  uint8_t* image() { return reinterpret_cast<uint8_t*>(words_.data()); }
  uint32_t Free() { return Word(image(), 4); }
  uint32_t Tail() { return Word(image(), 8); }
  uint32_t Next() { return Word(image(), 12); }

  // Stores a segment of `length` bytes of `fill`.
  uint32_t Store(uint8_t reference, uint8_t part, uint8_t parts, uint32_t length, uint8_t fill = 0x5A,
                 uint32_t box = kFsBoxInbox) {
    std::vector<uint8_t> bytes(length, fill);
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.reference = reference;
    info.id = reference;
    info.part = part;
    info.parts = parts;
    info.length = length;
    info.data = bytes.data();
    info.box = box;
    return FS_StoreFile(&info);
  }
  FileInfo Segment(uint8_t reference, uint8_t part, uint8_t parts) {
    FileInfo info{};
    info.kind = kFsKindSmsSegment;
    info.match = kFsMatchReference | kFsMatchPart;
    info.reference = reference;
    info.id = reference;
    info.part = part;
    info.parts = parts;
    return info;
  }
  std::vector<uint8_t> Retrieve(uint8_t reference, uint8_t part, uint8_t parts, uint32_t* result) {
    FileInfo info = Segment(reference, part, parts);
    *result = FS_RetrieveFile(&info);
    if (*result != kEngineOk) return {};
    std::vector<uint8_t> bytes(info.data, info.data + info.length);
    MemMgr_Deallocate(info.data);
    return bytes;
  }
  int Entries(uint8_t kind) {
    int n = 0;
    for (uint32_t i = 0; i < kFsEntryCount; ++i) n += EntryAt(image(), i)[1] == kind ? 1 : 0;
    return n;
  }

 protected:
  handset_testing::TempDir dir_{"tsn-store"};
  tsn_test::TestDevice device_{dir_.path()};
  std::vector<uint32_t> words_ = std::vector<uint32_t>(kImageBytes / 4);
  std::vector<uint8_t> heap_ = std::vector<uint8_t>(60000);
};

TEST(FsChecksum, WordsAfterTheFirstAndOneForAllZero) {
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint32_t checksum;
  };
  const Case cases[] = {
      {"all zero", std::vector<uint8_t>(kFsDataStart, 0), 1},
      {"first word ignored", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 1},
      {"big-endian words", {0, 0, 0, 0, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00, 0x10}, 0x01020314},
      {"wraps", {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x02}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FS_Checksum(c.image.data(), static_cast<uint32_t>(c.image.size())), c.checksum) << c.name;
  }
  // A zero-filled persistent copy is no valid empty store.
  std::vector<uint8_t> zeros(kImageBytes, 0);
  EXPECT_EQ(FS_ImageValid(zeros.data(), kImageBytes), 0);
}

TEST_F(FsStore, BlankImageLayout) {
  EXPECT_EQ(Free(), kDataBytes);
  EXPECT_EQ(Tail(), kDataBytes);
  EXPECT_EQ(Next(), 0u);
  EXPECT_EQ(EntryAt(image(), 63)[0], kFsFlagIncomplete | kFsFlagUnread);
  EXPECT_EQ(image()[kFsDataStart], 0xFF);
  EXPECT_EQ(Word(image(), 0), FS_Checksum(image(), kImageBytes));
  EXPECT_EQ(FS_ImageValid(image(), kImageBytes), 1);
  EXPECT_EQ(FS_Saved(), 0u);
}

TEST_F(FsStore, StoreRetrieveAndReplaceASegment) {
  ASSERT_EQ(Store(7, 1, 1, 100, 0x11), kEngineOk);
  EXPECT_EQ(Free(), kDataBytes - 100);
  // The same segment again replaces it; its old space counts as room.
  ASSERT_EQ(Store(7, 1, 1, kDataBytes, 0x22), kEngineOk);
  EXPECT_EQ(Entries(kFsKindSmsSegment), 1);
  EXPECT_EQ(Free(), 0u);
  uint32_t result = 0;
  const std::vector<uint8_t> back = Retrieve(7, 1, 1, &result);
  ASSERT_EQ(result, kEngineOk);
  EXPECT_EQ(back, std::vector<uint8_t>(kDataBytes, 0x22));
  EXPECT_EQ(Store(8, 1, 1, 1), kFsStoreFull);
}

TEST_F(FsStore, FailuresAsTable) {
  struct Case {
    const char* name;
    std::function<void(FsStore*)> arrange;
    std::function<uint32_t(FsStore*)> act;
    uint32_t expected;
  };
  const Case cases[] = {
      {"no entry: retrieve", [](FsStore*) {},
       [](FsStore* t) {
         uint32_t r = 0;
         t->Retrieve(1, 1, 1, &r);
         return r;
       },
       kFsNotFound},
      {"no entry: delete", [](FsStore*) {},
       [](FsStore* t) {
         FileInfo info = t->Segment(1, 1, 1);
         return FS_DeleteFile(&info);
       },
       kFsNotFound},
      {"no room", [](FsStore*) {}, [](FsStore* t) { return t->Store(1, 1, 1, kDataBytes + 1); }, kFsStoreFull},
      {"no free directory entry",
       [](FsStore* t) {
         for (uint8_t r = 0; r < kFsEntryCount; ++r) ASSERT_EQ(t->Store(r, 1, 1, 1), kEngineOk);
       },
       [](FsStore* t) { return t->Store(200, 1, 1, 1); }, kFsNoEntry},
      {"damaged image", [](FsStore* t) { t->image()[kFsDataStart + 5] ^= 1; },
       [](FsStore* t) { return t->Store(1, 1, 1, 1); }, kEngineStoreChecksum},
  };
  for (const Case& c : cases) {
    FS_Blank();
    c.arrange(this);
    EXPECT_EQ(c.act(this), c.expected) << c.name;
  }
}

TEST_F(FsStore, LastPartCompletesTheMessageOnce) {
  ASSERT_EQ(Store(9, 2, 3, 10), kEngineOk);
  ASSERT_EQ(Store(9, 1, 3, 10), kEngineOk);
  EXPECT_EQ(gNewMessages, 0);
  uint16_t count = 0;
  FileInfo* list = nullptr;
  ASSERT_EQ(FS_ListSMS(0, &count, &list), kEngineOk);
  EXPECT_EQ(count, 0);  // incomplete messages are not listed
  ASSERT_EQ(Store(9, 3, 3, 10), kEngineOk);
  EXPECT_EQ(gNewMessages, 1);
  FileInfo first{};
  FS_ReadEntry(static_cast<uint32_t>(FS_FindEntry(&(first = Segment(9, 1, 3)), 0)), &first);
  EXPECT_EQ(first.flags & kFsFlagIncomplete, 0);
  EXPECT_NE(first.flags & kFsFlagUnread, 0);
  // Storing a segment of the complete message again announces nothing.
  ASSERT_EQ(Store(9, 2, 3, 10), kEngineOk);
  EXPECT_EQ(gNewMessages, 1);
  ASSERT_EQ(FS_ListSMS(0, &count, &list), kEngineOk);
  EXPECT_EQ(count, 1);
  FS_ReleaseFileInfo(list);
  // An outbox message completes without an announcement.
  ASSERT_EQ(Store(10, 1, 1, 10, 0, kFsBoxOutbox), kEngineOk);
  EXPECT_EQ(gNewMessages, 1);
  // Segments numbered 0 or above the count do not stand in for missing ones.
  ASSERT_EQ(Store(11, 1, 3, 10), kEngineOk);
  ASSERT_EQ(Store(11, 0, 3, 10), kEngineOk);
  ASSERT_EQ(Store(11, 7, 3, 10), kEngineOk);
  EXPECT_EQ(gNewMessages, 1);
  ASSERT_EQ(FS_ListSMS(0, &count, &list), kEngineOk);
  EXPECT_EQ(count, 2);
  FS_ReleaseFileInfo(list);
}

TEST_F(FsStore, PurgeRemovesIncompleteMessagesOlderThanADay) {
  struct Case {
    uint32_t age;
    bool complete;
    int segmentsLeft;
  };
  const Case cases[] = {{86400, false, 2}, {86401, false, 0}, {86401, true, 2}, {0, false, 2}};
  for (const Case& c : cases) {
    FS_Blank();
    device_.seconds = 1000;
    ASSERT_EQ(Store(3, 2, 2, 10), kEngineOk);
    ASSERT_EQ(Store(4, 1, 1, 10), kEngineOk);  // another, complete message
    ASSERT_EQ(Store(3, c.complete ? 1 : 2, c.complete ? 2 : 3, 10), kEngineOk);
    device_.seconds = 1000 + c.age;
    ASSERT_EQ(FS_Purge(), kEngineOk);
    EXPECT_EQ(Entries(kFsKindSmsSegment), c.segmentsLeft + 1) << "age " << c.age << " complete " << c.complete;
  }
}

TEST_F(FsStore, CompactsScatteredSpace) {
  for (uint8_t r = 1; r <= 8; ++r) ASSERT_EQ(Store(r, 1, 1, 128, r), kEngineOk);
  for (uint8_t r = 1; r <= 8; r = static_cast<uint8_t>(r + 2)) {
    FileInfo info = Segment(r, 1, 1);
    ASSERT_EQ(FS_DeleteFile(&info), kEngineOk);
  }
  EXPECT_EQ(Free(), 512u);
  EXPECT_EQ(Tail(), 0u);
  ASSERT_EQ(Store(20, 1, 1, 500, 0xEE), kEngineOk);
  EXPECT_EQ(Free(), 12u);
  EXPECT_EQ(FS_ImageValid(image(), kImageBytes), 1);
  for (uint8_t r = 2; r <= 8; r = static_cast<uint8_t>(r + 2)) {
    uint32_t result = 0;
    EXPECT_EQ(Retrieve(r, 1, 1, &result), std::vector<uint8_t>(128, r));
  }
  uint32_t result = 0;
  EXPECT_EQ(Retrieve(20, 1, 1, &result), std::vector<uint8_t>(500, 0xEE));
}

TEST_F(FsStore, MediaSizesInThirtyTwoBits) {
  FsMedia picture{};
  picture.frames = 4;
  picture.bitsPerPixel = 1;
  picture.width = 16;
  picture.height = 16;
  std::vector<uint8_t> bits(128, 0xA5);
  picture.data = bits.data();
  ASSERT_EQ(FS_StoreNewMedia(kFsKindAnimation, 0x01, &picture), kEngineOk);
  EXPECT_EQ(Free(), kDataBytes - 128 - kFsMediaDescriptorBytes);
  FileInfo info{};
  info.id = 0;
  FsMedia back{};
  ASSERT_EQ(FS_RetrieveMedia(&info, &back), kEngineOk);
  EXPECT_EQ(info.kind, kFsKindAnimation);
  EXPECT_EQ(info.control, 0x01);
  EXPECT_EQ(back.frames, 4);
  EXPECT_EQ(back.length, 128u);
  EXPECT_EQ(std::vector<uint8_t>(back.data, back.data + back.length), bits);
  MemMgr_Deallocate(back.data);

  // 255 frames of 8 bits x 255 x 255 is far above 16 bits and the area.
  FsMedia huge{};
  huge.frames = 255;
  huge.bitsPerPixel = 8;
  huge.width = 255;
  huge.height = 255;
  EXPECT_EQ(FS_MediaByteCount(kFsKindPicture, &huge), 255u * 255u * 255u);
  EXPECT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &huge), kFsStoreFull);
  EXPECT_EQ(FS_HasSpaceForMedia(kFsKindPicture, &huge), 0u);
  // 65536 + 28 bytes: cut to 16 bits it would be 28 and fit.
  FsMedia wraps{};
  wraps.frames = 4;
  wraps.bitsPerPixel = 8;
  wraps.width = 128;
  wraps.height = 128;
  EXPECT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &wraps), kFsStoreFull);
  FsMedia melody{};
  melody.dataLength = 10;
  std::vector<uint8_t> notes(10, 0x42);
  melody.data = notes.data();
  ASSERT_EQ(FS_StoreNewMedia(kFsKindMelody, 0, &melody), kEngineOk);
  info = FileInfo{};
  info.kind = kFsKindPicture;
  info.id = 1;
  EXPECT_EQ(FS_ReplaceMedia(&info, &wraps), kFsStoreFull);
  picture.frames = 1;
  ASSERT_EQ(FS_ReplaceMedia(&info, &picture), kEngineOk);
  EXPECT_EQ(FS_CountMediaObjectsByType(kFsKindPicture), 1);
  EXPECT_EQ(FS_CountMediaObjectsByType(kFsKindMelody), 0);
  EXPECT_EQ(FS_DeleteMedia(&info), kEngineOk);
  EXPECT_EQ(FS_DeleteMedia(&info), kFsNotFound);  // a free entry is not freed twice
  EXPECT_EQ(FS_DeleteAllMedia(), kEngineOk);
  EXPECT_EQ(Free(), kDataBytes);
  EXPECT_EQ(FS_ImageValid(image(), kImageBytes), 1);
}

TEST_F(FsStore, WriteAndReadBackThroughTheDevice) {
  ASSERT_EQ(Store(5, 1, 1, 40, 0x33), kEngineOk);
  ASSERT_EQ(FS_WriteFlash(), kEngineStoreStarted);
  EXPECT_EQ(FS_ReadFlash(), kEngineRefused);  // one operation at a time
  device_.Deliver();
  EXPECT_EQ(device_.Delivered().back().type, tsn_test::kEventStoreDone);
  ASSERT_EQ(FS_WriteFlash(), kEngineOk);
  EXPECT_EQ(FS_Saved(), 1u);
  EXPECT_EQ(FS_WriteFlash(), kEngineOk);  // nothing to write
  EXPECT_EQ(device_.writes, 1);

  // A new image read from the persistent copy holds the segment.
  std::vector<uint32_t> other(kImageBytes / 4);
  ASSERT_EQ(FS_Initialise(other.data(), kImageBytes, 0), kEngineStoreStarted);
  device_.Deliver();
  ASSERT_EQ(FS_ReadFlash(), kEngineOk);
  uint32_t result = 0;
  EXPECT_EQ(Retrieve(5, 1, 1, &result), std::vector<uint8_t>(40, 0x33));

  device_.refuseFlash = true;
  ASSERT_EQ(Store(6, 1, 1, 4), kEngineOk);
  EXPECT_EQ(FS_WriteFlash(), kEngineStoreWriteRefused);
  EXPECT_EQ(FS_EraseFlash(1), kEngineStoreEraseRefused);
  device_.refuseFlash = false;
  ASSERT_EQ(FS_EraseFlash(0), kEngineStoreStarted);
  device_.Deliver();
  EXPECT_EQ(FS_EraseFlash(0), kEngineOk);
  EXPECT_EQ(FS_Saved(), 0u);
  EXPECT_EQ(FS_EraseFlash(0), kEngineOk);  // settled: skipped
  EXPECT_EQ(device_.erases, 1);
}

TEST_F(FsStore, ReadImagesAreCheckedBeforeUse) {
  ASSERT_EQ(Store(5, 1, 1, 40), kEngineOk);
  std::vector<uint8_t> good(image(), image() + kImageBytes);
  auto reseal = [](std::vector<uint8_t>& img) {
    const uint32_t sum = FS_Checksum(img.data(), kImageBytes);
    for (int i = 0; i < 4; ++i) img[size_t(i)] = static_cast<uint8_t>(sum >> (24 - 8 * i));
  };
  auto put = [](std::vector<uint8_t>& img, uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) img[at + uint32_t(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  const uint32_t entry0 = kFsHeaderBytes;
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool reseal;
    uint32_t expected;
  };
  const Case cases[] = {
      {"intact", [](std::vector<uint8_t>&) {}, false, kEngineOk},
      {"checksum", [](std::vector<uint8_t>& img) { img[kFsDataStart] ^= 0xFF; }, false, kEngineStoreReadFailed},
      {"free above the area", [&](std::vector<uint8_t>& img) { put(img, 4, kDataBytes + 1); }, true,
       kEngineStoreReadFailed},
      {"next past the area", [&](std::vector<uint8_t>& img) { put(img, 12, 0xFFFFFFF0u); }, true,
       kEngineStoreReadFailed},
      {"entry offset outside", [&](std::vector<uint8_t>& img) { put(img, entry0 + 12, 0x7FFFFFFFu); }, true,
       kEngineStoreReadFailed},
      {"entry length outside", [&](std::vector<uint8_t>& img) { put(img, entry0 + 16, kDataBytes * 2); }, true,
       kEngineStoreReadFailed},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> copy = good;
    c.damage(copy);
    if (c.reseal) reseal(copy);
    ASSERT_TRUE(device_.Persist(copy.data(), kImageBytes));
    ASSERT_EQ(FS_ReadFlash(), kEngineStoreStarted) << c.name;
    device_.Deliver();
    EXPECT_EQ(FS_ReadFlash(), c.expected) << c.name;
  }
}

TEST_F(FsStore, ListsByAgeKeepDirectoryOrderForEqualStamps) {
  struct Stored {
    uint8_t reference;
    uint32_t time;
  };
  const Stored stored[] = {{1, 500}, {2, 700}, {3, 500}, {4, 900}, {5, 700}};
  for (const Stored& s : stored) {
    device_.seconds = s.time;
    ASSERT_EQ(Store(s.reference, 1, 1, 8), kEngineOk);
  }
  uint16_t count = 0;
  FileInfo* list = nullptr;
  ASSERT_EQ(FS_ListSMSByAge(0, &count, &list), kEngineOk);
  ASSERT_EQ(count, 5);
  const uint8_t expected[] = {4, 2, 5, 1, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(list[i].reference, expected[i]) << i;
  FS_FreeFileInfo(list, count, 1);

  // One message: nothing to sort.
  FS_Blank();
  ASSERT_EQ(Store(9, 1, 1, 8), kEngineOk);
  ASSERT_EQ(FS_ListSMSByAge(kFsBoxInbox, &count, &list), kEngineOk);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].part, 1);
  FS_ReleaseFileInfo(list);
  ASSERT_EQ(FS_ListSMSByAge(kFsBoxOutbox, &count, &list), kEngineOk);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(FsStore, ReadIndicatorAndCounts) {
  ASSERT_EQ(Store(1, 1, 1, 8), kEngineOk);
  ASSERT_EQ(Store(2, 1, 1, 8), kEngineOk);
  EXPECT_EQ(FS_CountUnreadEMSMessages(), 2);
  FileInfo one = Segment(1, 1, 1);
  EXPECT_EQ(FS_GetReadIndicator(&one), 0u);
  ASSERT_EQ(FS_SetReadIndicator(&one, 1), kEngineOk);
  EXPECT_EQ(FS_GetFileRead(&one), 1u);
  EXPECT_EQ(FS_CountUnreadEMSMessages(), 1);
  EXPECT_EQ(FS_CountReadEMSMessages(), 1);
  FileInfo absent = Segment(9, 1, 1);
  EXPECT_EQ(FS_SetFileRead(&absent, 1), kEngineOk);
  image()[kFsDataStart] ^= 1;
  EXPECT_EQ(FS_SetFileRead(&one, 0), kEngineStoreChecksum);
}

TEST_F(FsStore, SentIndicatorOnlyForOutboxRecords) {
  FileInfo inbox{};
  inbox.box = kFsBoxInbox;
  inbox.flags = 0x02;
  EXPECT_EQ(FS_SetSentIndicator(&inbox, 0), kEngineNotOutgoing);
  EXPECT_EQ(inbox.flags, 0x02);
  FileInfo outbox{};
  outbox.box = kFsBoxOutbox;
  ASSERT_EQ(FS_SetSentIndicator(&outbox, 0), kEngineOk);
  EXPECT_EQ(FS_GetSentIndicator(&outbox), 0u);
  ASSERT_EQ(FS_SetSentIndicator(&outbox, 1), kEngineOk);
  EXPECT_EQ(FS_GetSentIndicator(&outbox), 1u);
}

// Stores one record as a message of one segment.
uint32_t StoreRecord(uint8_t reference, const TsnSmsRecord& record, uint32_t box) {
  FileInfo info{};
  info.kind = kFsKindSmsSegment;
  info.reference = reference;
  info.id = reference;
  info.part = 1;
  info.parts = 1;
  info.length = sizeof record;
  info.data = reinterpret_cast<uint8_t*>(const_cast<TsnSmsRecord*>(&record));
  info.box = box;
  return FS_StoreFile(&info);
}

TEST_F(FsStore, NumbersAndBoxFromTheFirstSegment) {
  TsnSmsRecord received{};
  received.smscLength = 7;
  received.smscType = 0x91;
  const uint8_t smsc[] = {0x44, 0x77, 0x58, 0x10, 0x06, 0xF0};
  std::memcpy(received.smscDigits, smsc, sizeof smsc);
  received.firstOctet = 0x04;
  received.addressLength = 7;
  received.addressType = 0x91;
  const uint8_t digits[] = {0x21, 0x43, 0x65, 0xF7};
  std::memcpy(received.addressDigits, digits, sizeof digits);
  TsnSmsRecord draft{};
  draft.firstOctet = 0x01;
  TsnSmsRecord sent = draft;
  sent.addressLength = 3;
  sent.addressType = 0x81;
  sent.addressDigits[0] = 0x21;
  sent.addressDigits[1] = 0xF3;
  ASSERT_EQ(StoreRecord(1, received, kFsBoxInbox), kEngineOk);
  ASSERT_EQ(StoreRecord(2, draft, kFsBoxDrafts), kEngineOk);
  ASSERT_EQ(StoreRecord(3, sent, kFsBoxOutbox), kEngineOk);

  struct Case {
    uint8_t reference;
    uint32_t box;
    std::u16string number;
  };
  const Case cases[] = {{1, kFsBoxInbox, u"+1234567"}, {2, kFsBoxDrafts, u""}, {3, kFsBoxOutbox, u"123"}};
  for (const Case& c : cases) {
    FileInfo info = Segment(c.reference, 1, 1);
    uint32_t box = 0;
    EXPECT_EQ(FS_GetFileLocation(&info, &box), kEngineOk);
    EXPECT_EQ(box, c.box) << int(c.reference);
    uint16_t buffer[kFsNumberChars];
    const uint16_t n = FS_GetPhoneNumber(&info, buffer, kFsNumberChars);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer), n), c.number) << int(c.reference);
  }
  FileInfo info = Segment(1, 1, 1);
  uint16_t buffer[kFsNumberChars];
  const uint16_t n = FS_GetSMSCNumber(&info, buffer, kFsNumberChars);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer), n), u"44778501600");
  uint16_t outbox = 0;
  ASSERT_EQ(FS_MessageCountByLocation(kFsBoxOutbox, &outbox), kEngineOk);
  EXPECT_EQ(outbox, 1);
  uint16_t count = 0;
  FileInfo* list = nullptr;
  ASSERT_EQ(FS_ListEMSMessagesByDateTime(&count, &list, kFsBoxDrafts), kEngineOk);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(list[0].reference, 2);
  FS_ReleaseFileInfo(list);
  FileInfo absent = Segment(8, 1, 1);
  EXPECT_EQ(FS_GetPhoneNumber(&absent, buffer, kFsNumberChars), 0);
}

TEST_F(FsStore, ListsOnAnExhaustedHeapAreEmpty) {
  for (uint8_t r = 1; r <= 10; ++r) ASSERT_EQ(Store(r, 1, 1, 8), kEngineOk);
  std::vector<void*> held;
  while (void* p = MemMgr_Allocate(256)) held.push_back(p);
  while (void* p = MemMgr_Allocate(16)) held.push_back(p);
  uint16_t count = 7;
  FileInfo* list = reinterpret_cast<FileInfo*>(this);
  EXPECT_EQ(FS_ListFiles(kFsKindSmsSegment, kFsListAll, &count, &list), kEngineOutOfMemory);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
  for (void* p : held) MemMgr_Deallocate(p);
}

}  // namespace
