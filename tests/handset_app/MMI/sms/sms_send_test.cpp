// The module's sends and SIM saves of the composed message, on a small
// kernel whose side process stands for the SMS supervisor: each packet
// goes as its own APPI_SMS_SEND_MSG_REQ with the fields the settings and
// the packet give, a message of more than four packets is refused whole,
// a failed record is sent again only after its error, the packets saved
// on the SIM are listed as their confirmations come, and an abort goes
// out without parameters; the init starts the messaging engine, and the
// conditions on the composed message, the held error, the engine and the
// empty mailbox answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using namespace sms;
using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
using Side = handset_testing::RecordingTask<kSideTask, PID_SPM>;

// The editor's packets: UCS-2 parts of one message with an 8-bit
// concatenation element (reference 0x5A), each of `chars` characters.
std::vector<std::vector<uint8_t>> g_packets;
uint8_t Builder(const uint8_t* packets[12]) {
  for (size_t i = 0; i < g_packets.size() && i < 12; ++i) packets[i] = g_packets[i].data();
  return static_cast<uint8_t>(g_packets.size());
}
void Compose(uint8_t parts, uint8_t chars = 3) {
  g_packets.clear();
  for (uint8_t i = 1; i <= parts; ++i) {
    std::vector<uint8_t> p(kPacketSize, 0xFF);
    p[kPkFirstOctet] = 0x41;
    p[kPkReference] = 0;
    p[kPkAddress] = 0;  // no recipient yet
    p[kPkAddress + 1] = 0x81;
    p[kPkPid] = 0;
    p[kPkDcs] = 0x19;
    const std::vector<uint8_t> udh = {0x05, 0x00, 0x03, 0x5A, parts, i};
    std::memcpy(&p[kPkUserData], udh.data(), udh.size());
    for (uint8_t c = 0; c < chars; ++c) {
      p[kPkUserData + udh.size() + 2u * c] = 0;
      p[kPkUserData + udh.size() + 2u * c + 1] = static_cast<uint8_t>('a' + i - 1);
    }
    p[kPkUserDataLength] = static_cast<uint8_t>(udh.size() + 2u * chars);
    g_packets.push_back(p);
  }
}

MccRecord Op(uint16_t op, uint16_t a3 = 0) {
  MccRecord r{};
  r.v_attrib1 = 8;
  r.v_attrib2 = op;
  r.v_attrib3 = a3;
  return r;
}
void Bs(uint16_t op, uint16_t a3 = 0) {
  const MccRecord r = Op(op, a3);
  sms0_1bs(&r);
}
void Task(uint16_t op, uint16_t a3 = 0, uint16_t a4 = 0) {
  MccRecord r = Op(op, a3);
  r.v_attrib4 = a4;
  sms0_5task(&r);
}
uint8_t If(uint16_t op, uint16_t a3 = 0) {
  const MccRecord r = Op(op, a3);
  return sms0_4if(nullptr, &r);
}
void Reply(uint16_t op, uint8_t outcome, std::vector<uint8_t> block) {
  const MccRecord r = Op(op);
  sms0_2rp(reinterpret_cast<RtkMessage*>(block.data()), outcome, &r);
}

void SetByte(uint16_t block, uint8_t at, uint8_t value) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(block);
  ASSERT_NE(b, nullptr);
  uint8_t copy[4] = {b[0], b[1], b[2], b[3]};
  copy[at] = value;
  hfd2_31SaveBlockNameInRamImage(block, copy);
}

class SmsSend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    sms0_0init();
    ClearTables(1);
    EmptyLists();
    Recorder::Get().Clear();
    tsn_InstallPacketBuilder(Builder);
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SmsTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SmsTstSide");
    Side::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    // One recipient, counted off as the send's script does; a service
    // centre typed in.
    Task(78, 0);
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer("4712");
    Task(78, 1);
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer("+447700900999");
    Task(83);
    ASSERT_EQ(If(0x2E), 1);
  }
  void TearDown() override {
    tsn_InstallPacketBuilder(nullptr);
    if (started_) RtkStop();
  }
  // Every message the supervisor got, once an abort sent last has come.
  static std::vector<Got> Received() {
    const size_t aborts = Count(APPI_SMS_ABORT_REQ);
    Bs(13);
    Recorder::Get().WaitFor(APPI_SMS_ABORT_REQ, aborts + 1);
    std::vector<Got> out;
    size_t seen = 0;
    for (const Got& g : Recorder::Get().Now()) {
      if (g.op == APPI_SMS_ABORT_REQ && ++seen > aborts) break;
      if (g.op != APPI_SMS_ABORT_REQ) out.push_back(g);
    }
    return out;
  }
  static size_t Count(RtkMessageId id) {
    size_t k = 0;
    for (const auto& g : Recorder::Get().Now()) k += g.op == id;
    return k;
  }
  static std::vector<Got> Only(const std::vector<Got>& got, RtkMessageId id) {
    std::vector<Got> out;
    for (const Got& g : got) {
      if (g.op == id) out.push_back(g);
    }
    return out;
  }

  handset_testing::TempRoot root_{"sms-send"};
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
};

TEST_F(SmsSend, EachPacketGoesAsItsOwnRequest) {
  SetByte(eep::block::HEE_SETTINGS_BITFIELD1, 2, 0x08);      // reply path
  SetByte(eep::block::HEE_SETTINGS_BITFIELD2, 0, 0x20);      // status report
  SetByte(eep::block::HEE_SETTINGS_VALIDITYPERIODEVALUE, 0, 1);  // 6 hours
  Compose(3);
  Bs(0, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(If(0x49), 1);
    Task(90);
    Bs(0, 1);
  }
  EXPECT_EQ(If(0x49), 0);
  EXPECT_EQ(If(0x05, 1), 1);  // a packet is with the supervisor
  const std::vector<Got> sends = Only(Received(), APPI_SMS_SEND_MSG_REQ);
  ASSERT_EQ(sends.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto m = sends[i].as<spm::AppiSmsSendMsgReq>();
    EXPECT_EQ(sends[i].at(12), 3);
    EXPECT_EQ(m.bearer, 0);
    const spm::SmsDecodedRecord& r = m.record;
    EXPECT_EQ(r.status, spm::kSmsStatusToSend);
    EXPECT_STREQ(r.service_centre.text, "+447700900999");
    EXPECT_EQ(r.service_centre.ton_npi, 0x91);
    EXPECT_STREQ(r.tpdu.address.text, "4712");
    // Reply path, header, relative validity; the report asked for on the
    // last packet only.
    EXPECT_EQ(r.tpdu.flags[0], i == 2 ? 0xF0 : 0xD0);
    EXPECT_EQ(r.tpdu.reference, 0xFF);
    EXPECT_EQ(r.tpdu.msg.pid[0], 0xFF);
    EXPECT_EQ(r.tpdu.msg.pid[1], 0xFF);
    EXPECT_EQ(r.tpdu.msg.dcs[0], 2);
    EXPECT_EQ(r.tpdu.msg.dcs[1], 4);
    const uint8_t six_hours[4] = {0, 6, 0, 0};
    EXPECT_EQ(std::memcmp(r.tpdu.msg.time, six_hours, 4), 0);
    const uint8_t none[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r.tpdu.msg.concat, none, 4), 0);
    EXPECT_EQ(std::memcmp(r.tpdu.msg.user_data, &g_packets[i][kPkUserDataLength], kPacketSize - kPkUserDataLength), 0);
  }
  // The confirmation of the last packet to the last recipient ends it.
  Reply(0, 1, std::vector<uint8_t>(sizeof(spm::AppiSmsSendMsgCnf), 0));
  EXPECT_EQ(If(0x05, 0), 1);
}

TEST_F(SmsSend, AMessageOfMoreThanFourPacketsIsRefusedWhole) {
  Compose(5);
  Bs(0, 1);
  EXPECT_EQ(Only(Received(), APPI_SMS_SEND_MSG_REQ).size(), 0u);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "Limit Reached");
  EXPECT_EQ(If(0x49), 0);
  EXPECT_EQ(If(0x05, 0), 1);
  // Four go out.
  Compose(4);
  Bs(0, 1);
  EXPECT_EQ(gs_sms.send_total, 4);
  EXPECT_EQ(Only(Received(), APPI_SMS_SEND_MSG_REQ).size(), 1u);
}

TEST_F(SmsSend, AFailedRecordIsSentAgainOnlyAfterItsError) {
  Bs(0, 2);  // nothing held
  Compose(1);
  Bs(0, 1);
  std::vector<uint8_t> err(sizeof(spm::AppiSmsSendMsgErr), 0);
  err[12] = 16, err[13] = 1;
  Reply(0, 2, err);
  EXPECT_EQ(If(0x05, 0), 1);
  Bs(0, 2);
  Bs(0, 2);  // the error was taken by the first re-send
  const std::vector<Got> sends = Only(Received(), APPI_SMS_SEND_MSG_REQ);
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].params(), sends[1].params());
}

TEST_F(SmsSend, PacketsSavedOnTheSimAreListedAsTheyAreConfirmed) {
  Compose(2);
  Bs(7, 0);
  const std::vector<Got> saves = Only(Received(), APPI_SMS_SAVE_MSG_REQ);
  ASSERT_EQ(saves.size(), 2u);
  for (uint8_t i = 0; i < 2; ++i) {
    const auto m = saves[i].as<spm::AppiSmsSaveMsgReq>();
    EXPECT_EQ(m.record, 0);
    EXPECT_EQ(m.message.status, spm::kSmsStatusToSend);
    EXPECT_EQ(m.message.tpdu.address.text[0], '\0');
    EXPECT_EQ(m.message.service_centre.text[0], '\0');
    EXPECT_EQ(m.message.tpdu.flags[0] & 0x20, 0);
    const uint8_t concat[4] = {1, 0x5A, 2, static_cast<uint8_t>(i + 1)};
    EXPECT_EQ(std::memcmp(m.message.tpdu.msg.concat, concat, 4), 0);
  }
  EXPECT_EQ(sms::Count(kOutbox), 0);
  // The first confirmation lists the message; the second part joins it.
  std::vector<uint8_t> cnf(16, 0);
  cnf[12] = 12;
  Reply(7, 1, cnf);
  cnf[12] = 13;
  Reply(7, 1, cnf);
  ASSERT_EQ(sms::Count(kOutbox), 1);
  EXPECT_EQ(HasSimPart(0, kOutbox), 1);
  // A confirmation nobody waits for lists nothing.
  cnf[12] = 14;
  Reply(7, 1, cnf);
  EXPECT_EQ(sms::Count(kOutbox), 1);
}

}  // namespace

namespace {

uint32_t g_heap_size = 0, g_buffer_size = 0;
void* g_heap = nullptr;
int g_start_result = 0;
int FakeStart(uint32_t heap_size, void* heap, uint32_t buffer_size, void*) {
  g_heap_size = heap_size, g_heap = heap, g_buffer_size = buffer_size;
  return g_start_result;
}

// The module's init starts the engine in the module's 64 KiB heap.
TEST(SmsEngineStart, TheInitStartsTheEngineInTheModulesHeap) {
  sms_InstallEngineStart(FakeStart);
  sms0_0init();
  EXPECT_EQ(g_heap_size, 0x10000u);
  EXPECT_EQ(g_buffer_size, 4096u);
  EXPECT_NE(g_heap, nullptr);
  EXPECT_EQ(sms::gs_sms.engine_started, 1);
  EXPECT_EQ(sms::gs_sms.current_box, 3);
  g_start_result = 1;
  sms0_0init();
  EXPECT_EQ(sms::gs_sms.engine_started, 0);
  sms_InstallEngineStart(nullptr);
}

}  // namespace

namespace {

uint32_t g_mode = 0;
uint32_t FakeEvent(uint32_t type, uint32_t, uintptr_t data) {
  if (type == 35) *reinterpret_cast<uint32_t*>(data) = g_mode;
  if (type == 25) *reinterpret_cast<uint8_t*>(data) = g_mode == 2 ? 1 : 0;
  return 0;
}

// Conditions on the composed message, the held error, the engine's mode
// and an empty mailbox.
TEST_F(SmsSend, ConditionsOnTheComposedMessageTheErrorAndTheEngine) {
  struct Case {
    uint16_t test, operand;
    uint8_t want;
  };
  Compose(4);
  for (const Case& c : std::vector<Case>{{0x32, 1, 0}, {0x32, 2, 1}, {0x3F, 1, 1}, {0x41, 0, 0},
                                         {0x68, 0x0A, 0}, {0x36, 0x5E, 0}, {0x7A, 0, 0}, {0x60, 0, 1},
                                         {0x23, 0, 1}, {0x26, 0, 0}}) {
    EXPECT_EQ(If(c.test, c.operand), c.want) << std::hex << c.test << " " << c.operand;
  }
  Compose(5);
  EXPECT_EQ(If(0x32, 1), 1);
  // A send refused by the network side with group 0x10, cause 0x5E.
  std::vector<uint8_t> err(sizeof(spm::AppiSmsSendMsgErr), 0);
  err[12] = 0x10, err[13] = 0x5E;
  Reply(0, 2, err);
  EXPECT_EQ(If(0x36, 0x5E), 1);
  EXPECT_EQ(If(0x36, 10), 0);
  Task(31, 0x0A, 1);
  EXPECT_EQ(If(0x68, 0x0A), 1);
  EXPECT_EQ(If(0x68, 0x0B), 0);
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer("a/b");
  EXPECT_EQ(If(0x84), 1);
  // The engine's display mode, once it is started.
  sms_InstallEngineStart(FakeStart);
  tsn_InstallEngine(FakeEvent);
  g_start_result = 0;
  sms0_0init();
  g_mode = 2;
  EXPECT_EQ(If(0x23, 2), 1);
  EXPECT_EQ(If(0x24, 2), 0);
  EXPECT_EQ(If(0x26), 1);
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
  EXPECT_EQ(If(0x23, 0), 1);
}

}  // namespace

namespace {

// The composed message saved into the handset and its packets copied
// there; the saved message's status moved by task 94.
TEST_F(SmsSend, TheComposedMessageSavedIntoTheHandset) {
  Task(0, 1);  // the outbox
  Compose(2);
  Task(23, kStUnsent);
  EXPECT_EQ(gs_sms.store_result, 1);
  ASSERT_EQ(sms::Count(kOutbox), 1);
  EXPECT_EQ(UsedHandsetSlots(), 2);
  EXPECT_EQ(HasSimPart(0, kOutbox), 0);
  gs_sms.list_cursor = 0;
  Task(94, kStUnsent);
  uint16_t parts[kMaxParts];
  EXPECT_EQ(SimPartsOfStatus(kOutbox, 0, kStUnsent, parts), 0);
  // More than four packets are not saved; task 26 copies up to twelve.
  Compose(5);
  Task(23, kStUnsent);
  EXPECT_EQ(gs_sms.store_result, 0);
  EXPECT_EQ(UsedHandsetSlots(), 2);
  Task(26);
  EXPECT_EQ(UsedHandsetSlots(), 7);
  Task(4, 1);
  EXPECT_EQ(If(0x07, 1), 1);
  Task(30, 1, 3);
  EXPECT_EQ(If(0x10, 3), 1);
}

}  // namespace

namespace {

// The delete selection's items: all, then one by one.
TEST_F(SmsSend, TheDeleteSelectionToggles) {
  auto pick = [](uint16_t item) {
    gs_lk_Menu.selected_index = item;
    Task(32, 7);
  };
  pick(0);
  EXPECT_EQ(gs_sms.delete_selection, 0x1F);
  EXPECT_EQ(If(0x20), 1);  // both boxes empty
  pick(2);
  EXPECT_EQ(gs_sms.delete_selection, 0x1A);
  EXPECT_EQ(If(0x1F, 0), 0);
  pick(2);
  EXPECT_EQ(gs_sms.delete_selection, 0x1F);
  pick(0);
  EXPECT_EQ(If(0x1F, 5), 1);
  gs_lk_Menu.selected_index = 2;
  Task(32, 5);
  EXPECT_EQ(gs_sms.msg_type_state, 7);
  EXPECT_EQ(If(0x1B), 0);
}

}  // namespace
