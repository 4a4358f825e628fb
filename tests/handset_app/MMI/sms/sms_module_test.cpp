// The module's indications, conditions and tasks over the lists and the
// store: stored, class-0 and upgrade indications, parts in any order, the
// voice-mail icon, the condition and task edges, and what the messages
// screens show: the box as a list, a message opened, the held class-0
// message, the memory lines and the settings they save.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/MMI/sms/sms_view.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"
#include "tests/support/hex.h"
#include "tests/support/temp_root.h"

namespace {

using namespace sms;
using test_support::FromHex;

// A DELIVER from +447700900123 with 8-bit text, a DCS and an optional
// 8-bit concatenation element.
std::string Deliver(const std::string& text, uint8_t dcs = 0x04, uint8_t ref = 0, uint8_t total = 0, uint8_t part = 0) {
  std::string ud;
  char b[4];
  if (total != 0) {
    std::snprintf(b, sizeof b, "%02x", ref);
    ud += std::string("050003") + b;
    std::snprintf(b, sizeof b, "%02x", total);
    ud += b;
    std::snprintf(b, sizeof b, "%02x", part);
    ud += b;
  }
  for (unsigned char c : text) {
    std::snprintf(b, sizeof b, "%02x", c);
    ud += b;
  }
  std::string pdu = "03914421";
  pdu += total != 0 ? "44" : "04";
  pdu += "0c91447700091032";
  std::snprintf(b, sizeof b, "%02x", dcs);
  pdu += std::string("00") + b + "62210380632400";
  std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(ud.size() / 2));
  return pdu + b + ud;
}

std::vector<uint8_t> ReceiveInd(const std::string& hex, uint8_t bearer = 0) {
  std::vector<uint8_t> block(sizeof(spm::AppiSmsReceiveMsgInd), 0);
  auto* ind = reinterpret_cast<spm::AppiSmsReceiveMsgInd*>(block.data());
  const std::vector<uint8_t> pdu = FromHex(hex);
  spm::SmsDecodedRecord r{};
  spm2_5DecodeSms(pdu.data(), pdu.size(), &r, 255, 0);
  EXPECT_NE(r.status, 0) << hex;
  ind->bearer_type = bearer;
  ind->storage = 1;
  ind->record = 0;
  ind->status = r.status;
  ind->service_centre = r.service_centre;
  ind->tpdu = r.tpdu;
  return block;
}

MccRecord Op(uint16_t op, uint16_t a3 = 0, uint16_t a4 = 0) {
  MccRecord r{};
  r.v_attrib1 = 8;
  r.v_attrib2 = op;
  r.v_attrib3 = a3;
  r.v_attrib4 = a4;
  return r;
}

void Indicate(uint16_t op, std::vector<uint8_t> block) {
  const MccRecord r = Op(op);
  sms0_3ip(reinterpret_cast<RtkMessage*>(block.data()), &r);
}
uint8_t If(uint16_t op, uint16_t a3 = 0) {
  const MccRecord r = Op(op, a3);
  return sms0_4if(nullptr, &r);
}
void Task(uint16_t op, uint16_t a3 = 0, uint16_t a4 = 0) {
  const MccRecord r = Op(op, a3, a4);
  sms0_5task(&r);
}
void Bs(uint16_t op, uint16_t a3 = 0) {
  const MccRecord r = Op(op, a3);
  sms0_1bs(&r);
}

class SmsModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    sms0_0init();
    ClearTables(1);
    EmptyLists();
    std::vector<uint8_t> list(sizeof(spm::AppiSmsStatusMsgListInd), 0);
    reinterpret_cast<spm::AppiSmsStatusMsgListInd*>(list.data())->records = 10;
    Indicate(1, list);
    Task(0, 0);
  }
  handset_testing::TempRoot root_{"sms-module"};
};

TEST_F(SmsModule, ReceivedTextIsStoredListedAndSurvivesTheNextList) {
  Indicate(2, ReceiveInd(Deliver("hello")));
  EXPECT_EQ(gs_sms.receive_result, 0);
  EXPECT_EQ(If(0x3A, 1), 1);
  ASSERT_EQ(Count(kInbox), 1);
  EXPECT_EQ(If(0x02), 1);
  EXPECT_STREQ(sms3_GetListEntryText(kInbox, 0), "+447700900123");
  // The supervisor's list indication at the next start loads the store.
  ClearTables(1);
  EmptyLists();
  std::vector<uint8_t> list(sizeof(spm::AppiSmsStatusMsgListInd), 0);
  reinterpret_cast<spm::AppiSmsStatusMsgListInd*>(list.data())->records = 10;
  Indicate(1, list);
  EXPECT_EQ(Count(kInbox), 1);
  EXPECT_EQ(gs_sms.sim_record_count, 10);
}

TEST_F(SmsModule, PartsInEveryOrderFormOneEntry) {
  std::vector<int> order = {1, 2, 3};
  do {
    plat::fs::Unlink(ffsFileNameOfRow(kFfsSmsStoreRow));
    SetUp();
    for (int p : order) {
      Indicate(2, ReceiveInd(Deliver("part" + std::to_string(p), 0x04, 0x21, 3, static_cast<uint8_t>(p))));
      EXPECT_EQ(gs_sms.store_result, p == order.back() ? 1 : 0);
    }
    ASSERT_EQ(Count(kInbox), 1);
    EXPECT_EQ(If(0x48), 1);
    EXPECT_EQ(If(0x4F), 0);
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(SmsModule, ClassZeroAndUpgradeNoticesAreNotStored) {
  Indicate(2, ReceiveInd(Deliver("flash", 0x14)));  // 8-bit, class 0
  EXPECT_EQ(gs_sms.receive_result, 1);
  EXPECT_EQ(gs_sms.has_class0, 1);
  EXPECT_STREQ(gs_sms.display_text, "flash");
  EXPECT_EQ(Count(kInbox), 0);
  Task(6);
  EXPECT_EQ(If(0x09, 0), 1);
  // Saved into the handset as read.
  Task(36);
  ASSERT_EQ(Count(kInbox), 1);
  EXPECT_EQ(EntryStatus(0, kInbox), kStRead);
  EXPECT_EQ(If(0x02), 0);
  EmptyLists();
  LoadStore();
  ASSERT_EQ(Count(kInbox), 1);
  // An upgrade notice never reaches the store, even with a position.
  auto up = ReceiveInd(Deliver("upgrade"), 1);
  reinterpret_cast<spm::AppiSmsReceiveMsgInd*>(up.data())->record = 4;
  Indicate(2, up);
  EXPECT_EQ(Count(kInbox), 1);
  EXPECT_EQ(If(0x8C), 1);
  EXPECT_EQ(If(0x8C), 0);
}

TEST_F(SmsModule, VoiceMailIcon) {
  std::vector<uint8_t> w(sizeof(spm::AppiSmsWaitingInd), 0);
  auto* ind = reinterpret_cast<spm::AppiSmsWaitingInd*>(w.data());
  ind->type = 0;
  ind->icon = 2;
  ind->count = 3;
  ind->action = 1;
  Indicate(3, w);
  EXPECT_EQ(gs_sms.voicemail_icon, 3);
  EXPECT_EQ(If(0x46), 1);
  EXPECT_EQ(If(0x47), 0);
  ind->icon = 4;
  ind->action = 2;
  Indicate(3, w);
  EXPECT_EQ(gs_sms.voicemail_icon, 0);
  EXPECT_EQ(If(0x46), 0);
  EXPECT_EQ(If(0x47), 1);
  // A fax indication leaves the voice icon alone.
  ind->type = 1;
  ind->icon = 1;
  Indicate(3, w);
  EXPECT_EQ(gs_sms.voicemail_icon, 0);
}

// Task 17 moves the cursor in a window of five rows: down from the last
// entry wraps to entry 0 and the window's top; up from entry 0 goes to the
// last with the window's top at count - 5; the top follows in between.
TEST_F(SmsModule, TheListWindowFollowsTheCursor) {
  for (int i = 0; i < 8; ++i) Indicate(2, ReceiveInd(Deliver("w" + std::to_string(i))));
  ASSERT_EQ(Count(kInbox), 8);
  struct Step {
    uint16_t how, cursor, top;
  };
  gs_sms.list_cursor = 0;
  gs_sms.window_top = 0;
  const Step steps[] = {{0, 7, 3}, {0, 6, 3}, {0, 5, 3}, {0, 4, 3}, {0, 3, 3}, {0, 2, 2}, {1, 3, 2}, {1, 4, 2},
                        {1, 5, 2}, {1, 6, 2}, {1, 7, 3}, {1, 0, 0}, {1, 1, 0}};
  for (const Step& s : steps) {
    Task(17, s.how);
    EXPECT_EQ(gs_sms.list_cursor, s.cursor) << s.how;
    EXPECT_EQ(gs_sms.window_top, s.top) << s.how << " " << s.cursor;
  }
}

TEST_F(SmsModule, ConditionAndTaskEdges) {
  // Test 2E on no recipient is false and leaves the count.
  EXPECT_EQ(If(0x2E), 0);
  EXPECT_EQ(gs_sms.recipient_count, 0);
  // Test 20 with everything selected and empty lists is true.
  gs_sms.delete_selection = 0x1F;
  EXPECT_EQ(If(0x20), 1);
  // Task 17 wraps both ways.
  for (int i = 0; i < 3; ++i) Indicate(2, ReceiveInd(Deliver("m" + std::to_string(i))));
  gs_sms.list_cursor = 2;
  Task(17, 1);
  EXPECT_EQ(gs_sms.list_cursor, 0);
  Task(17, 0);
  EXPECT_EQ(gs_sms.list_cursor, 2);
  EXPECT_EQ(If(0x01, 2), 1);
  EXPECT_EQ(If(0x01, 3), 0);
  // Deleting the selected entry erases its slot.
  Task(88);
  EXPECT_EQ(Count(kInbox), 2);
  EXPECT_EQ(UsedHandsetSlots(), 2);
  // Unknown operations answer 0.
  EXPECT_EQ(If(0x11), 0);
  // Task 31 sets and clears a bit, 0x10 sets all.
  Task(31, 0x02, 1);
  EXPECT_EQ(If(0x0A, 1), 1);
  Task(31, 0x10, 1);
  EXPECT_EQ(gs_sms.casein_write, 0x0F);
  Task(31, 0x10, 0);
  EXPECT_EQ(gs_sms.casein_write, 0);
}

std::string EditBuffer() {
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

TEST_F(SmsModule, TheBoxListsEachMessageWithItsSenderAndTime) {
  Indicate(2, ReceiveInd(Deliver("first")));
  for (int p : {3, 1, 2}) Indicate(2, ReceiveInd(Deliver("p" + std::to_string(p), 0x04, 0x33, 3, static_cast<uint8_t>(p))));
  ASSERT_EQ(Count(kInbox), 2);
  Task(21);
  Task(16, 0);
  ASSERT_EQ(DspList.count, 2);
  for (uint16_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(DspList.items[i].text1, "+447700900123");
    // The time stamp of every DELIVER here.
    EXPECT_STREQ(DspList.items[i].text2, "30/12 08:36");
  }
  lk_ReleaseList(&DspList);
}

TEST_F(SmsModule, AnOpenedMessageShowsItsPartsInOrder) {
  for (int p : {2, 3, 1}) Indicate(2, ReceiveInd(Deliver("p" + std::to_string(p), 0x04, 0x44, 3, static_cast<uint8_t>(p))));
  ASSERT_EQ(Count(kInbox), 1);
  gs_sms.list_cursor = 0;
  Task(24);
  EXPECT_EQ(gs_sms.open_result, kOpenShown);
  EXPECT_EQ(gs_sms.msg_type, kMsgText);
  EXPECT_EQ(EditBuffer(), "+447700900123\n30/12/2026 08:36:42\np1p2p3");
  // A cursor past the end reads the last message.
  gs_sms.list_cursor = 7;
  Task(24);
  EXPECT_EQ(gs_sms.list_cursor, 0);
  EXPECT_EQ(gs_sms.open_result, kOpenShown);
  // Another box shows nothing.
  gs_sms.current_box = 2;
  Task(24);
  EXPECT_EQ(gs_sms.open_result, kOpenBadBox);
}

// A STATUS-REPORT for reference 9 to 4712: service-centre time stamp
// 2026/12/30 08:36:42, discharge time 08:37:50, the status given.
std::string Report(uint8_t status) {
  char b[4];
  std::snprintf(b, sizeof b, "%02x", status);
  return std::string("03914421") + "06" + "09" + "04817421" + "62210380632400" + "62210380730500" + b;
}

TEST_F(SmsModule, AStatusReportIsListedAndShownAsAReport) {
  struct Case {
    uint8_t status;
    uint16_t text;
  };
  // Delivered, still trying, failed.
  for (const Case c : {Case{0x00, 1274}, Case{0x21, 1275}, Case{0x41, 1276}, Case{0x65, 1276}}) {
    SCOPED_TRACE(c.status);
    ClearTables(1);
    EmptyLists();
    Indicate(2, ReceiveInd(Report(c.status)));
    ASSERT_EQ(Count(kInbox), 1);
    Task(21);
    Task(16, 0);
    ASSERT_EQ(DspList.count, 1);
    EXPECT_STREQ(DspList.items[0].text1, lk_get_text(1263));
    EXPECT_STREQ(DspList.items[0].text2, "30/12 08:36");
    lk_ReleaseList(&DspList);
    gs_sms.list_cursor = 0;
    Task(24);
    EXPECT_EQ(gs_sms.open_result, kOpenReport);
    EXPECT_EQ(gs_sms.msg_type, kOpenReport);
    EXPECT_EQ(EditBuffer(), std::string("4712\n") + lk_get_text(c.text) + "\n30/12/2026\n08:37:50");
    // Opened, it is read.
    EXPECT_EQ(If(0x02), 1);
    Bs(4, 3);
    EXPECT_EQ(If(0x02), 0);
    uint16_t slots[2] = {0, kSlotListEnd};
    EraseSlots(slots);
  }
}

TEST_F(SmsModule, TheHeldClassZeroMessageAndTheMemoryLines) {
  Indicate(2, ReceiveInd(Deliver("flash", 0x14)));
  Task(27);
  EXPECT_EQ(EditBuffer(), "flash");
  EXPECT_EQ(If(0x09, 0), 1);
  // The header band's texts are its time stamp's.
  EXPECT_STREQ(TsnDateText, "2026/12/30");
  EXPECT_STREQ(TsnTimeText, "08:36:42");
  Indicate(2, ReceiveInd(Deliver("kept")));
  Task(100);
  const std::string both = "Phone: 1 / 200\nSIM: " + std::to_string(UsedSimRecords()) + " / 10";
  EXPECT_EQ(EditBuffer(), both);
  // Task 43 shows the SIM's line only with a card's records.
  Task(43);
  EXPECT_EQ(EditBuffer(), both);
  SetSimRecordCount(0);
  Task(43);
  EXPECT_EQ(EditBuffer(), "Phone: 1 / 200");
  Task(100);
  EXPECT_EQ(EditBuffer(), "Phone: 1 / 200\nSIM: 0 / 0");
}

// After a SIM delete the entry forgets the deleted record (its first SIM
// part) and loses its handset parts; it stays listed until it is deleted.
TEST_F(SmsModule, ASimDeleteForgetsTheFirstSimPartAndErasesTheHandsetParts) {
  // Two SIM parts of one message from 4799, and a text in the handset.
  for (uint16_t record : {3, 4}) {
    SimEntry e{};
    e.status = kStRead;
    e.concatenated = 1, e.reference = 9, e.total = 3, e.sequence = static_cast<uint8_t>(record - 2);
    std::snprintf(e.address, sizeof e.address, "4799");
    ASSERT_TRUE(SetSimEntry(record, e));
    AddMessage(kStRead, record, kOnSim, "4799", 9, 3, static_cast<uint8_t>(record - 2), 1);
  }
  Indicate(2, ReceiveInd(Deliver("kept")));
  ASSERT_EQ(Count(kInbox), 2);
  ASSERT_EQ(UsedHandsetSlots(), 1);
  const uint16_t group = EntryOf(3, kOnSim, kInbox);
  ASSERT_NE(group, kNoEntry);
  gs_sms.list_cursor = group;
  Task(87);
  EXPECT_EQ(FirstSimPart(group, kInbox), 4);
  Task(87);
  EXPECT_EQ(HasSimPart(group, kInbox), 0);
  EXPECT_EQ(Count(kInbox), 2);
  EXPECT_EQ(UsedHandsetSlots(), 1);
  const uint16_t text = group == 0 ? 1 : 0;
  gs_sms.list_cursor = text;
  Task(87);
  EXPECT_EQ(UsedHandsetSlots(), 0);
  EXPECT_EQ(Count(kInbox), 2);
  // The erased text is gone from the store too.
  EmptyLists();
  LoadStore();
  EXPECT_EQ(UsedHandsetSlots(), 0);
}

TEST_F(SmsModule, SettingsScreensSaveTheirBlocks) {
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  Task(8, 1);
  EXPECT_EQ(If(0x0E, 1), 1);
  Task(8, 0);
  EXPECT_EQ(If(0x0E, 0), 1);
  // The validity period is the menu's selected item.
  for (uint8_t v : {3, 0}) {
    gs_lk_Menu.selected_index = v;
    Task(32, 1);
    EXPECT_EQ(If(0x0B, v), 1);
  }
  // The service centre the read confirmation carries is shown and held; a
  // record that marks it absent changes nothing.
  std::vector<uint8_t> cnf(sizeof(spm::AppiSmsReadParamCnf), 0);
  auto* c = reinterpret_cast<spm::AppiSmsReadParamCnf*>(cnf.data());
  c->parameters.bytes[spm::kParamsIndicatorsAt] = static_cast<uint8_t>(spm::kIndAll & ~spm::kIndCentre);
  spm::SmsPhoneNumber centre{};
  std::snprintf(centre.text, sizeof centre.text, "+447700000001");
  std::memcpy(c->parameters.bytes + spm::kParamsCentreAt, &centre, sizeof centre);
  const MccRecord read = Op(5);
  EXPECT_EQ(If(0x33, 1), 1);
  sms0_2rp(reinterpret_cast<RtkMessage*>(cnf.data()), 1, &read);
  EXPECT_EQ(EditBuffer(), "+447700000001");
  EXPECT_EQ(If(0x33, 0), 1);
  c->parameters.bytes[spm::kParamsIndicatorsAt] = spm::kIndAll;
  std::snprintf(reinterpret_cast<char*>(c->parameters.bytes + spm::kParamsCentreAt + 2), 8, "+4999");
  sms0_2rp(reinterpret_cast<RtkMessage*>(cnf.data()), 1, &read);
  EXPECT_STREQ(gs_sms.service_centre, "+447700000001");
}

}  // namespace
