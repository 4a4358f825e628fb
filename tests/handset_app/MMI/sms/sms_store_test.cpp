// The handset store: a missing file, a damaged stamp, composed saves,
// deletion and reload.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_cburl.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

using namespace sms;

// A DELIVER packet from 5551234 with 8-bit text and an optional 8-bit
// concatenation element.
std::vector<uint8_t> Deliver(const std::string& text, uint8_t ref = 0, uint8_t total = 0, uint8_t part = 0,
                             uint8_t second = 0) {
  std::vector<uint8_t> p(kPacketSize, 0xFF);
  const uint8_t sc[] = {4, 0x91, 0x44, 0x77, 0xF8};
  std::memcpy(p.data(), sc, sizeof sc);
  p[kPkFirstOctet] = total != 0 ? 0x44 : 0x04;
  p[kPkReference] = 0;
  AddressField("5551234", p.data() + kPkAddress);
  p[kPkPid] = 0;
  p[kPkDcs] = 0x04;
  const uint8_t stamp[7] = {0x62, 0x21, 0x13, 0x21, 0x00, static_cast<uint8_t>(second << 4), 0};
  std::memcpy(p.data() + kPkTime, stamp, 7);
  size_t at = kPkUserData;
  if (total != 0) {
    const uint8_t ie[] = {5, 0, 3, ref, total, part};
    for (uint8_t b : ie) p[at++] = b;
  }
  for (char c : text) p[at++] = static_cast<uint8_t>(c);
  p[kPkUserDataLength] = static_cast<uint8_t>(at - kPkUserData);
  return p;
}

std::string FileBytes() {
  std::string data;
  plat::fs::ReadFile(ffsFileNameOfRow(kFfsSmsStoreRow), &data, 1 << 20);
  return data;
}

class SmsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    ClearTables(1);
    EmptyLists();
    LoadStore();
  }
  void Reload() {
    EmptyLists();
    LoadStore();
  }
  handset_testing::TempRoot root_{"sms-store"};
};

TEST_F(SmsStore, MissingFileLoadsFreeAndFirstWriteCreatesIt) {
  EXPECT_EQ(FreeHandsetSlots(), kHandsetSlots);
  EXPECT_EQ(StoreLoaded(), 1);
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_EQ(StoreReceived(Deliver("hi").data()), 1);
  const std::string file = FileBytes();
  ASSERT_EQ(file.size(), kStoreSize);
  EXPECT_EQ(static_cast<uint8_t>(file[kSlStatus]), kStUnread);
  EXPECT_EQ(file.substr(kSlStamp, 8), "DEADBEEF");
  Reload();
  ASSERT_EQ(Count(kInbox), 1);
  ListEntry e{};
  ASSERT_TRUE(GetEntry(kInbox, 0, &e));
  EXPECT_STREQ(e.address, "5551234");
  HandsetEntry h{};
  ASSERT_TRUE(GetHandsetEntry(0, &h));
  EXPECT_STREQ(h.service_centre, "+44778");
}

TEST_F(SmsStore, DamagedStampFreesTheSlot) {
  StoreReceived(Deliver("one").data());
  StoreReceived(Deliver("two").data());
  std::string file = FileBytes();
  file[kSlotSize * 0 + kSlStamp + 3] = 'X';
  ASSERT_EQ(plat::fs::ReplaceFile(ffsFileNameOfRow(kFfsSmsStoreRow), file, 0600), 0);
  Reload();
  EXPECT_EQ(Count(kInbox), 1);
  EXPECT_EQ(FindFreeSlot(0), 0);
  StoreReceived(Deliver("three").data());
  uint8_t packet[kPacketSize];
  ASSERT_TRUE(ReadSlotPacket(0, packet));
  char text[64];
  DecodeText(packet, text, sizeof text);
  EXPECT_STREQ(text, "three");
}

TEST_F(SmsStore, PartsArriveOutOfOrderAndSurviveReload) {
  EXPECT_EQ(StoreReceived(Deliver("b", 9, 3, 2).data()), 0);
  EXPECT_EQ(StoreReceived(Deliver("c", 9, 3, 3).data()), 0);
  EXPECT_EQ(StoreReceived(Deliver("a", 9, 3, 1).data()), 1);
  EXPECT_EQ(Count(kInbox), 1);
  Reload();
  ASSERT_EQ(Count(kInbox), 1);
  EXPECT_EQ(ReceivedParts(0, kInbox), 3);
  EXPECT_EQ(ListIcon(kInbox, 0), 183);
}

TEST_F(SmsStore, ComposedSavesAndDeletion) {
  // Five parts are refused whole; three are stored and deleted exactly.
  std::vector<uint8_t> parts(5 * kPacketSize);
  for (uint8_t i = 0; i < 5; ++i) {
    auto p = Deliver("part", 4, 5, static_cast<uint8_t>(i + 1));
    p[kPkFirstOctet] = 0x41;
    std::memcpy(parts.data() + i * kPacketSize, p.data(), kPacketSize);
  }
  const auto* packets = reinterpret_cast<const uint8_t(*)[kPacketSize]>(parts.data());
  EXPECT_EQ(SaveComposed(packets, 5, kStUnsent), 0);
  EXPECT_EQ(FreeHandsetSlots(), kHandsetSlots);
  for (uint8_t i = 0; i < 3; ++i) parts[i * kPacketSize + kPkUserData + 4] = 3;
  StoreReceived(Deliver("keep").data());
  ASSERT_EQ(SaveComposed(packets, 3, kStUnsent), 1);
  ASSERT_EQ(Count(kOutbox), 1);
  EXPECT_EQ(UsedHandsetSlots(), 4);
  const std::string before = FileBytes();
  EXPECT_EQ(static_cast<uint8_t>(before[kSlotSize + kSlPacket]), 0);  // service centre {0, 0x81}
  EXPECT_EQ(static_cast<uint8_t>(before[kSlotSize + kSlPacket + 1]), 0x81);
  ASSERT_EQ(DeleteEntry(kOutbox, 0), 1);
  const std::string after = FileBytes();
  for (uint16_t s = 1; s <= 3; ++s) EXPECT_EQ(after.substr(s * kSlotSize, kSlotSize), std::string(kSlotSize, '\xFF'));
  EXPECT_EQ(after.substr(0, kSlotSize), before.substr(0, kSlotSize));
  Reload();
  EXPECT_EQ(Count(kOutbox), 0);
  EXPECT_EQ(Count(kInbox), 1);
}

TEST_F(SmsStore, FullStoreRefusesAndReplaceTypeReusesItsSlot) {
  auto replace = Deliver("v1");
  replace[kPkPid] = 0x41;
  EXPECT_EQ(StoreReceived(replace.data()), 1);
  replace[kPkUserData] = 'w';
  EXPECT_EQ(StoreReceived(replace.data()), 1);
  EXPECT_EQ(UsedHandsetSlots(), 1);
  for (uint16_t i = 1; i < kHandsetSlots; ++i) ASSERT_EQ(StoreReceived(Deliver("x").data()), 1);
  EXPECT_EQ(HandsetStoreFull(), 1);
  EXPECT_EQ(StoreReceived(Deliver("y").data()), 2);
}

}  // namespace

namespace {

void Now2026(char out[21]) { std::strcpy(out, "2026-12-31T12:00:00Z"); }

TEST_F(SmsStore, ServiceLinkView) {
  sms::SetServiceLinkClock(Now2026);
  // "4p" and the expiry 2026-01-01T00:00:00Z in the code alphabet.
  const std::string expiry = "4pfdfjvdevdeCddrddrddI";
  StoreReceived(Deliver("//CBURL " + expiry + "M=Offer;").data());
  StoreReceived(Deliver("plain text").data());
  StoreReceived(Deliver("//CBURL M=a", 5, 2, 1).data());
  char view[160];
  EXPECT_EQ(sms5_BuildServiceLinkView(kInbox, 0, view, sizeof view), 1);
  EXPECT_STREQ(view, "SFC Message\nOffer\n [ Expired ! ] ");
  EXPECT_EQ(sms5_BuildServiceLinkView(kInbox, 1, view, sizeof view), 0);
  // A concatenated entry and another box are not shown.
  EXPECT_EQ(sms5_BuildServiceLinkView(kInbox, 2, view, sizeof view), 0);
  EXPECT_STREQ(view, "");
  EXPECT_EQ(sms5_BuildServiceLinkView(2, 0, view, sizeof view), 0);
  sms::SetServiceLinkClock(nullptr);
}

}  // namespace
