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

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk_datetime.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/sms_lists.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_client.h"
#include "handset_app/MMI/sms/tsn/tsn_display.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "handset_app/MMI/sms/tsn/tsn_ems_objects.h"
#include "handset_app/MMI/sms/tsn/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/heap/client_objects.h"
#include "handset_app/PROT/spv/spvmsg/sms_defaults.h"
#include "handset_app/MMI/sms/sms_records.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/din_defence.h"
#include "handset_app/PROT/spv/spvmsg/spm_messages.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/hau/hau.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/MMI/sms/sms_store.h"
#include "handset_app/MMI/sms/sms_view.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/fs/root_fs.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using namespace sms;
using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

constexpr uint8_t kSideTask = 1;
using Side = handset_testing::RecordingTask<kSideTask, PID_SPM, PID_HAU>;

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

std::vector<uint32_t> g_defences;

class SmsSend : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok());
    // No watchdog device here: the engine bracket's kicks are refused.
    g_defences.clear();
    previous_sink_ = din3_SetSink([](uint8_t severity, uint32_t code) {
      if (severity == DIN3_BLOCKING) g_defences.push_back(code);
    });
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
    din3_SetSink(previous_sink_);
    for (uint32_t code : g_defences) EXPECT_EQ(code, kWdtDefControl);
  }
  Din3Sink previous_sink_ = nullptr;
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

// The writing style chosen by task 75 (the style menu's item as the
// field's value) is what the style tests compare; the size starts at 1.
TEST_F(SmsSend, TheStyleTestsReadTheChosenWritingStyle) {
  tsn_ResetWriteStyle();
  EXPECT_EQ(If(0x28, 1), 1);
  EXPECT_EQ(If(0x28, 0), 0);
  struct Case {
    uint8_t field;
    uint16_t item, test;
  };
  for (const Case& c : std::vector<Case>{{kTsnStyleSize, 2, 0x28},
                                         {kTsnStyleMode, 1, 0x29},
                                         {kTsnStyleBold, 1, 0x2A},
                                         {kTsnStyleItalic, 1, 0x2B},
                                         {kTsnStyleAlign, 2, 0x2C}}) {
    SCOPED_TRACE(c.test);
    EXPECT_EQ(If(c.test, c.item), 0);
    gs_lk_Menu.selected_index = c.item;
    Task(75, c.field);
    EXPECT_EQ(If(c.test, c.item), 1);
  }
  tsn_ResetWriteStyle();
}

// The current recipient (the one at the count) cleared, shown, typed in
// and numbered in the title; a sixth is never added.
TEST_F(SmsSend, TheCurrentRecipientIsClearedShownAndTyped) {
  struct Step {
    uint16_t op;
    const char* typed;  // edit-buffer slot 0 before the step, or null
    const char* shown;  // the edit buffer after, or null
  };
  Task(78, 0);
  for (const Step& s : std::vector<Step>{
           {4, "4711", nullptr},   // typed into the current one
           {3, nullptr, "4711"},
           {2, nullptr, nullptr},  // cleared
           {3, nullptr, ""},
           {4, "4799", nullptr},
           {3, nullptr, "4799"},
       }) {
    SCOPED_TRACE(s.op);
    if (s.typed != nullptr) {
      lk3_0InitEditBuffer();
      lk3_2WriteEditBuffer(s.typed);
    }
    Task(78, s.op);
    if (s.shown != nullptr) {
      EXPECT_STREQ(lk3_3ReadEditBuffer(), s.shown);
    }
  }
  EXPECT_STREQ(gs_sms.recipients[0], "4799");
  for (int i = 0; i < 6; ++i) {
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer(std::to_string(4700 + i).c_str());
    Task(78, 1);
  }
  EXPECT_EQ(gs_sms.recipient_count, 5);
  EXPECT_STREQ(gs_sms.recipients[4], "4704");
  // At the count (beyond the table) nothing is cleared or typed in.
  Task(78, 2);
  Task(78, 4);
  Task(78, 3);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "");
  EXPECT_STREQ(gs_sms.recipients[4], "4704");
}

// What a refused send shows: the card's own text for a refusal by its
// control, blanks cut; otherwise the text of the group and cause.
TEST_F(SmsSend, ARefusedSendShowsTheCardsTextOrItsCausesText) {
  struct Case {
    uint8_t group, cause;
    const char* extra;  // the card's text, or null for none
    std::string want;
  };
  const std::string by_cause = lk_get_text(lk2_13ErrorText(APPI_SMS_SEND_MSG_ERR, 'G', 11));
  const std::string other = lk_get_text(lk2_13ErrorText(APPI_SMS_SEND_MSG_ERR, 0x10, 0x5E));
  const std::string long_text(60, 'x');
  for (const Case& c : std::vector<Case>{
           {'G', 11, "Not allowed   ", "Not allowed"},
           {'G', 12, "Changed by the card", "Changed by the card"},
           {'G', 11, long_text.c_str(), std::string(42, 'x')},
           {'G', 11, nullptr, by_cause},
           {'G', 11, "", by_cause},
           {0x10, 0x5E, "Not allowed", other},
       }) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.group)) + " " + std::to_string(c.cause));
    std::vector<uint8_t> err(sizeof(spm::AppiSmsSendMsgErr), 0);
    auto* e = reinterpret_cast<spm::AppiSmsSendMsgErr*>(err.data());
    e->error_class = c.group;
    e->cause = c.cause;
    if (c.extra != nullptr) {
      e->extra[0] = 1;
      std::memcpy(e->extra + 2, c.extra, std::min(std::strlen(c.extra), sizeof e->extra - 2));
    } else {
      e->extra[1] = 4;
    }
    Reply(0, 2, err);
    EXPECT_EQ(lk3_3ReadEditBuffer(), c.want);
    EXPECT_EQ(If(0x05, 0), 1);
  }
}

// The parameter record of the services indication gives the service
// centre the sends use; an empty one keeps the copy.
TEST_F(SmsSend, TheServicesIndicationsCentreIsTheCopyTheSendsUse) {
  const auto services = [](const char* centre) {
    std::vector<uint8_t> block(sizeof(spm::AppiSmsServices), 0);
    auto* s = reinterpret_cast<spm::AppiSmsServices*>(block.data());
    s->one = 1;
    s->status[5] = 0x42;
    spm::SmsPhoneNumber n{};
    n.ton_npi = 0x91;
    std::snprintf(n.text, sizeof n.text, "%s", centre);
    std::memcpy(s->zeros + spm::kParamsCentreAt, &n, sizeof n);
    MccRecord r = Op(5);
    sms0_3ip(reinterpret_cast<RtkMessage*>(block.data()), &r);
  };
  services("+441234567890");
  EXPECT_EQ(If(0x3D, 1), 1);
  services("");
  Compose(1);
  Bs(0, 1);
  const std::vector<Got> sends = Only(Received(), APPI_SMS_SEND_MSG_REQ);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_STREQ(sends[0].as<spm::AppiSmsSendMsgReq>().record.service_centre.text, "+441234567890");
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
  // Sent: the current recipient is the destination of the entry and of
  // each stored part, also when the store is read again.
  const auto destinations = [] {
    std::vector<std::string> out;
    GroupPart got[kMaxParts];
    const uint8_t n = EntryParts(0, kOutbox, got);
    for (uint8_t i = 0; i < n; ++i) {
      uint8_t packet[kPacketSize];
      char text[kNumberSize] = {};
      HandsetEntry h{};
      if (!ReadPart(got[i].index, got[i].storage, packet) || !GetHandsetEntry(got[i].index, &h)) continue;
      AddressText(packet + kPkAddress, text, sizeof text);
      out.push_back(std::string(text) + "/" + h.address + "/" + std::to_string(h.status));
    }
    return out;
  };
  const std::vector<std::string> sent = {"4712/4712/5", "4712/4712/5"};
  EXPECT_EQ(destinations(), sent);
  EXPECT_STREQ(sms3_GetListEntryText(kOutbox, 0), "4712");
  EmptyLists();
  LoadStore();
  EXPECT_EQ(destinations(), sent);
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

// A delete-all counts and deletes the SIM messages of the boxes its
// selection takes: all, the inbox's SIM item (1) or the outbox's (3).
TEST_F(SmsSend, ADeleteAllTakesTheSimMessagesOfTheSelectedBoxes) {
  SetSimRecordCount(10);
  for (const auto& [record, status, address] :
       std::vector<std::tuple<uint16_t, uint8_t, const char*>>{{3, kStRead, "4711"}, {5, kStSent, "4799"}}) {
    SimEntry e{};
    e.status = status;
    std::snprintf(e.address, sizeof e.address, "%s", address);
    ASSERT_TRUE(SetSimEntry(record, e));
    AddMessage(status, record, kOnSim, address, 0, 0, 0, 0);
  }
  ASSERT_EQ(sms::Count(kInbox), 1);
  ASSERT_EQ(sms::Count(kOutbox), 1);
  struct Case {
    uint8_t selection;
    uint8_t count;
    uint16_t first;  // the record the delete-all asks for first; 0 none
  };
  for (const Case& c : std::vector<Case>{{0x1F, 2, 3}, {0x02, 1, 3}, {0x08, 1, 5}, {0x04, 0, 0}, {0x14, 0, 0}}) {
    SCOPED_TRACE(c.selection);
    gs_sms.delete_selection = c.selection;
    Task(42);
    EXPECT_EQ(gs_sms.sim_to_delete, c.count);
    const size_t before = Count(APPI_SMS_DELETE_MSG_REQ);
    Bs(1, 1);
    const std::vector<Got> deletes = Only(Received(), APPI_SMS_DELETE_MSG_REQ);
    if (c.first == 0) {
      EXPECT_EQ(deletes.size(), before);
    } else {
      ASSERT_EQ(deletes.size(), before + 1);
      EXPECT_EQ(deletes.back().as<spm::AppiSmsRecordReq>().record, c.first);
    }
  }
}

}  // namespace

namespace {

// A DELIVER from 1274 asking for the reply path, through centre
// +44770009010, saying "hi".
constexpr uint8_t kReplyPathDeliver[] = {0x07, 0x91, 0x44, 0x77, 0x00, 0x90, 0x10, 0xF0, 0x84, 0x04, 0x81,
                                         0x21, 0x47, 0x00, 0x00, 0x62, 0x21, 0x31, 0x21, 0x43, 0x00, 0x00,
                                         0x02, 0xE8, 0x34};

// A reply to a message that asked for the reply path goes through that
// message's service centre; other sends through the held one. The chosen
// message kind goes as the telematic byte.
TEST_F(SmsSend, AReplyTakesTheRepliedMessagesCentreAndTheKindItsByte) {
  uint8_t packet[kPacketSize];
  ASSERT_TRUE(PacketFromPdu(kReplyPathDeliver, sizeof kReplyPathDeliver, packet));
  ASSERT_EQ(StoreReceived(packet), 1);
  Task(0, 0);
  gs_sms.list_cursor = 0;
  Task(24);
  EXPECT_EQ(If(0x34, 1), 1);  // without the reply bit: the held copy, empty
  Task(31, 0x02, 1);
  EXPECT_EQ(If(0x34, 0), 1);  // the replied message's centre is there
  gs_lk_Menu.selected_index = 1;
  Task(32, 6);
  EXPECT_EQ(If(0x0C, '2'), 1);
  Compose(1);
  Bs(0, 1);
  Task(31, 0x02, 0);
  gs_lk_Menu.selected_index = 4;
  Task(32, 6);
  Task(89);
  Bs(0, 1);
  const std::vector<Got> sends = Only(Received(), APPI_SMS_SEND_MSG_REQ);
  ASSERT_EQ(sends.size(), 2u);
  const auto reply = sends[0].as<spm::AppiSmsSendMsgReq>().record;
  EXPECT_STREQ(reply.service_centre.text, "+44770009010");
  EXPECT_EQ(reply.tpdu.msg.pid[1], '2' & ~0x20);
  const auto other = sends[1].as<spm::AppiSmsSendMsgReq>().record;
  EXPECT_STREQ(other.service_centre.text, "+447700900999");
  EXPECT_EQ(other.tpdu.msg.pid[1], 0xFF);
  // A replied message whose centre field is empty.
  gs_sms.replied_centre_octets = 1;
  Task(31, 0x02, 1);
  EXPECT_EQ(If(0x34, 1), 1);
}

// The streaming audio path: opened as user 3 on the loudspeaker at the
// middle volume, closed as user 3.
TEST_F(SmsSend, TheStreamingAudioPathOpensOnTheLoudspeakerAndCloses) {
  Bs(12);
  EXPECT_EQ(gs_sms.stream_audio_open, 1);
  Bs(11);
  std::vector<Got> got;
  Recorder::Get().WaitFor(MOBI_HAU_CLOSE_REQ, 1);
  for (const Got& g : Recorder::Get().Now()) {
    if (g.pid == PID_HAU) got.push_back(g);
  }
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].op, MOBI_HAU_OPEN_REQ);
  EXPECT_EQ(HauWordTop(got[0].as<HauOpenReq>().p.word_b), 3u);
  EXPECT_EQ(got[1].op, MOBI_HAU_CHANGE_ORGAN_REQ);
  EXPECT_EQ(got[1].at(8), kHauOrganLoudspeaker);
  EXPECT_EQ(got[2].op, HAU_SET_VOLUME_REQ);
  EXPECT_EQ(got[2].at(8), kHauVolumeMiddle);
  EXPECT_EQ(got[3].op, MOBI_HAU_CLOSE_REQ);
  EXPECT_EQ(got[3].at(8), 3);
}

}  // namespace

namespace {

// The conditions on the look engine's, the editor's, the call side's and
// the speaker phone's flags, each with the flag off and on.
TEST_F(SmsSend, ConditionsOnTheLookTheEditorTheCallSideAndTheSpeakerPhone) {
  struct Case {
    uint16_t test;
    void (*set)(uint8_t on);
    uint8_t when_off, when_on;
  };
  const Case cases[] = {
      {0x6C, [](uint8_t on) { on ? gs_look.v_flag.fetch_or(FL_SMS_NOT_STORED) : gs_look.v_flag.fetch_and(~FL_SMS_NOT_STORED); },
       0, 1},
      {0x6D, [](uint8_t on) { gs_look.s_me.indicator_bar_shown = on; }, 0, 1},
      {0x87, [](uint8_t on) { gs_look.s_me.wait_sub_state = on; }, 1, 0},
      {0x89, [](uint8_t on) { sip_start_flag.store(on); }, 1, 0},
      {0x91, [](uint8_t on) { gv_SpeakerPhoneMode = on; }, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.test);
    c.set(0);
    EXPECT_EQ(If(c.test), c.when_off);
    c.set(1);
    EXPECT_EQ(If(c.test), c.when_on);
    c.set(0);
  }
}

}  // namespace

namespace {

std::string Slot(uint8_t n) {
  lk3_1SetEditBufferPosition(1);
  for (uint8_t i = 0; i < n; ++i) lk3_1SetEditBufferPosition(2);
  const char* t = lk3_3ReadEditBuffer();
  lk3_1SetEditBufferPosition(1);
  return t != nullptr ? t : "";
}
void Type(const std::string& text) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text.c_str());
}

// Presets saved from the edit buffer as UCS-2, read back, listed by their
// first 16 characters or the empty text, and inserted only when they fit.
TEST_F(SmsSend, PresetsAreSavedListedAndInserted) {
  gs_lk_Menu.selected_index = 3;
  Task(32, 2);
  EXPECT_EQ(If(0x0F, 3), 1);
  EXPECT_EQ(Slot(0), "");
  Type("Caf\xC3\xA9 at noon, see you there");
  Task(9);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SMS_PRESET_MSG_1 + 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[6], 0x00);
  EXPECT_EQ(b[7], 0xE9);  // big-endian UCS-2
  Task(32, 2);
  EXPECT_EQ(Slot(0), "Caf\xC3\xA9 at noon, see you there");
  // A text of more than 70 characters keeps 70.
  gs_lk_Menu.selected_index = 8;
  Task(32, 2);
  Type(std::string(90, 'x'));
  Task(9);
  Task(32, 2);
  EXPECT_EQ(Slot(0), std::string(70, 'x'));
  lk3_9WritePointer(nullptr);
  Task(16, 1);
  const auto* list = static_cast<const LkTextChoiceList*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 9);
  EXPECT_STREQ(list->entries[3].text, "Caf\xC3\xA9 at noon, se");  // 16 characters
  EXPECT_STREQ(list->entries[8].text, std::string(16, 'x').c_str());
  EXPECT_STREQ(list->entries[0].text, lk_get_text(1364));
  EXPECT_STRNE(lk_get_text(1364), "");
  Task(16, 2);
  ASSERT_NE(gs_lk_Menu.list, nullptr);
  EXPECT_EQ(gs_lk_Menu.list->count, 9);
  EXPECT_STREQ(gs_lk_Menu.list->items[3].text, "Caf\xC3\xA9 at noon, se");
  gs_lk_Menu.list = nullptr;
  // An empty preset only sets the empty flag.
  gs_lk_Menu.selected_index = 0;
  Task(32, 3);
  EXPECT_EQ(If(0x18, 1), 1);
  gs_lk_Menu.selected_index = 3;
  Task(32, 3);
  EXPECT_EQ(If(0x18, 0), 1);
}

uint32_t g_packets_after = 0;
std::vector<uint32_t> g_inserted;
uint32_t InsertEvent(uint32_t type, uint32_t param, uintptr_t data) {
  if (type == 18) g_inserted.push_back(param);
  if (type == 11) *reinterpret_cast<uint32_t*>(data) = g_packets_after;
  return 0;
}
int Started(uint32_t, void*, uint32_t, void*) { return 0; }

TEST_F(SmsSend, APresetThatMakesTheMessageTooLongIsRefused) {
  gs_lk_Menu.selected_index = 1;
  Task(32, 2);
  Type("On my way");
  Task(9);
  sms_InstallEngineStart(Started);
  tsn_InstallEngine(InsertEvent);
  sms0_0init();
  for (const uint32_t packets : {4u, 5u}) {
    SCOPED_TRACE(packets);
    g_packets_after = packets;
    g_inserted.clear();
    gs_lk_Menu.selected_index = 1;
    Task(32, 3);
    EXPECT_EQ(g_inserted, std::vector<uint32_t>{9});
    EXPECT_EQ(If(0x30, packets >= 5 ? 1 : 0), 1);
  }
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
}

// Memory texts in their slots, the report screens' texts, the delete
// selection's check images, the reply number and the upgrade notice.
TEST_F(SmsSend, ScreensAndTextsOfTheSmallTasks) {
  SetSimRecordCount(20);
  Task(82);
  EXPECT_EQ(Slot(0), " : " + std::to_string(UsedSimRecords()) + " / 20");
  EXPECT_EQ(Slot(2), " : 0 / 200");
  Task(103, 2);
  EXPECT_EQ(Slot(0), lk_get_text(2755));
  gs_sms.msg_type = 16;
  Task(19);
  EXPECT_EQ(Slot(0).rfind(std::string(lk_get_text(1293)) + "\n\n", 0), 0u);
  gs_sms.delete_selection = 0x04;
  Task(79, 2);
  Task(79, 1);
  EXPECT_EQ(gs_lk_Menu.ga_MenuIndexImage[2], 0x2E);
  EXPECT_EQ(gs_lk_Menu.ga_MenuIndexImage[1], 0x2F);
  std::snprintf(gs_sms.reply_number, sizeof gs_sms.reply_number, "%s", "5551234");
  Task(76);
  EXPECT_EQ(Slot(0), "5551234");
  Type("");
  EXPECT_EQ(If(0x03, 0), 1);  // empty: the reply number is dropped
  Task(76);
  EXPECT_EQ(Slot(0), "");
  Task(85);
  Task(86);
  EXPECT_EQ(gs_sms.save_index, 1);
  // An upgrade notice of duration 2.
  std::vector<uint8_t> ind(sizeof(spm::AppiSmsReceiveMsgInd), 0);
  reinterpret_cast<spm::AppiSmsReceiveMsgInd*>(ind.data())->bearer_type = 2;
  MccRecord r = Op(2);
  sms0_3ip(reinterpret_cast<RtkMessage*>(ind.data()), &r);
  EXPECT_EQ(If(0x09, 1), 1);
  std::snprintf(TsnDateText, sizeof TsnDateText, "none");
  Task(123);
  EXPECT_NE(Slot(0).find("about 5 minutes."), std::string::npos);
  EXPECT_EQ(If(0x09, 0), 1);
  // Stamped with the clock's date and time.
  RtcTimeRecord t{};
  RtcDateRecord d{};
  RtcGetTimeAndDate(&t, &d);
  char date[16];
  std::snprintf(date, sizeof date, "%04u/%02u/%02u", d.year, d.month, d.day);
  EXPECT_STREQ(TsnDateText, date);
  EXPECT_EQ(std::strlen(TsnTimeText), 8u) << TsnTimeText;
}

// The phonebook lookup walks the entries without a name; a found name
// goes to every entry of the same number.
TEST_F(SmsSend, ContactLookupNamesEveryEntryOfTheNumber) {
  uint8_t packet[kPacketSize];
  ASSERT_TRUE(PacketFromPdu(kReplyPathDeliver, sizeof kReplyPathDeliver, packet));
  ASSERT_EQ(StoreReceived(packet), 1);
  ASSERT_EQ(StoreReceived(packet), 1);
  Task(0, 0);
  Task(97);
  EXPECT_EQ(If(0x6B), 1);
  Task(99);
  EXPECT_EQ(If(0x77), 0);
  EXPECT_STREQ(gs_sms.lookup_buffer, "1274");
  Type("Alice");
  Task(35);
  EXPECT_STREQ(sms3_GetListEntryText(0, 0), "Alice");
  EXPECT_STREQ(sms3_GetListEntryText(0, 1), "Alice");
  Task(98);
  Task(99);
  EXPECT_EQ(If(0x77), 1);  // nobody left to look up
}

}  // namespace

namespace {

// The streaming profiles: fields edited and saved in the block, the
// password never read back but shown as asterisks, the selection flags and
// their mask, and the switch between profiles with a server address.
TEST_F(SmsSend, StreamingProfilesAreEditedSelectedAndSwitched) {
  std::vector<uint8_t> blank(832, 0xFF);
  hfd2_31SaveBlockNameInRamImage(kSmsStreamingBlock, blank.data());
  sms0_0init();
  auto set = [](uint8_t profile, uint16_t field, const std::string& text) {
    gs_lk_Menu.selected_index = profile;
    Task(131);
    Type(text);
    Task(126, field);
  };
  set(1, 0, "Radio");
  set(1, 1, "192.0.2.7");
  set(1, 2, "5544321");  // five digits kept
  set(1, 4, "alice");
  set(1, 5, "s3cret");
  set(3, 1, "192.0.2.9");
  set(3, 0, "");  // an empty entry leaves the field
  set(0, 6, "4096");
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b + 148 + 138)), "55443");
  EXPECT_EQ(b[820], 0);
  EXPECT_EQ(b[822], 0x10);
  gs_lk_Menu.selected_index = 1;
  Task(131);
  Task(125, 0);
  EXPECT_EQ(Slot(0), "Radio");
  Task(125, 5);
  EXPECT_EQ(Slot(0), "");  // the password stays in the block
  Task(125, 6);
  EXPECT_EQ(Slot(0), "4096");
  // No profile is active: profile 0 in use has no server.
  EXPECT_EQ(If(0x8E), 0);
  EXPECT_EQ(If(0x8F), 1);
  Task(137, 0);
  EXPECT_EQ(If(0x8F), 0);
  Task(134);
  EXPECT_EQ(Slot(0),
            "- Profile name :\nRadio\n- Server IP :\n192.0.2.7\n- Server port :\n55443\n- User ID :\nalice\n"
            "- User PW :\n******");
  // Forwards from 1 in memory only, backwards saved.
  Task(133, 2);
  EXPECT_EQ(If(0x90, 1), 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock)[3 * 148 + 144], 0xFF);
  Task(133, 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock)[1 * 148 + 144], 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kSmsStreamingBlock)[3 * 148 + 144], 0);
  EXPECT_EQ(If(0x8E), 1);
  // Selection flags and the mask.
  Task(126, 7, 6);
  Task(128);
  EXPECT_EQ(If(0x8D, 6), 1);
  Task(126, 7, 2);
  Task(128);
  EXPECT_EQ(If(0x8D, 2), 1);
  EXPECT_EQ(If(0x8D, 3), 0);
  Task(126, 7, 0);
  Task(128);
  EXPECT_EQ(gs_sms.streaming_mask, 0x3F);
  gs_lk_Menu.selected_index = 4;
  Task(130);
  EXPECT_EQ(gs_sms.streaming_mask, 0x2E);
  Task(129, 4);
  Task(129, 5);
  EXPECT_EQ(gs_lk_Menu.ga_MenuIndexImage[4], 0x2F);
  EXPECT_EQ(gs_lk_Menu.ga_MenuIndexImage[5], 0x2E);
  // The buffering band.
  Task(138, 40);
  Task(135, 1);
  EXPECT_EQ(Slot(0), "Buffering... 40 %");
  Task(138, 100);
  Task(135, 1);
  EXPECT_EQ(Slot(0), " ");
}

}  // namespace

namespace {

std::vector<uint32_t> g_events;
// The engine's events other than the display-mode questions (answered 0:
// no engine screen).
uint32_t RecordEvent(uint32_t type, uint32_t, uintptr_t) {
  if (type != kClientDisplayMode) g_events.push_back(type);
  return 0;
}

// The editor's events reach the engine; the object chooser wraps over 32
// pictures or 25 animations; the editor is seeded by how it was entered.
TEST_F(SmsSend, TheEditorsEventsChooserAndSeed) {
  sms_InstallEngineStart(Started);
  tsn_InstallEngine(RecordEvent);
  sms0_0init();
  g_events.clear();
  // 1 deactivates the editor's context, which the engine stores; 2
  // restores the editor's screen (the engine activated and redrawn); 21
  // hands the editing list to the engine's editor.
  for (uint16_t e : {8, 9, 22, 1, 2, 10, 21}) Task(12, e);
  EXPECT_EQ(g_events, (std::vector<uint32_t>{8, 9, 22, kClientStoreContext, kTsnEventActivate, kClientRedraw,
                                             kClientEditReceived}));
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
  struct Step {
    uint16_t kind, how, want;
  };
  for (const Step& s : std::vector<Step>{{1, 0, 0}, {1, 2, 31}, {1, 1, 0}, {2, 2, 24}, {2, 1, 0}, {2, 1, 1}}) {
    Task(30, 0, s.kind);
    Task(14, s.how);
    EXPECT_EQ(gs_sms.object_index, s.want) << s.kind << " " << s.how;
  }
  // Seeds: the name, nothing once a recipient is entered, empty.
  std::snprintf(gs_sms.name_text, sizeof gs_sms.name_text, "%s", "5550100");
  Task(78, 0);
  Task(31, 0x04, 1);
  Task(33);
  EXPECT_EQ(Slot(0), "5550100");
  EXPECT_EQ(gs_sms.eb_empty, 0);
  Type("4712");
  Task(78, 1);
  Type("kept");
  Task(33);
  EXPECT_EQ(Slot(0), "kept");
  Task(31, 0x20, 1);
  Task(33);
  EXPECT_EQ(Slot(0), "");
  EXPECT_EQ(gs_sms.eb_empty, 1);
  Task(22, 2);  // only kind 3 builds
  Task(22, 3, 5);
  Task(25);  // an empty inbox loads nothing
}

}  // namespace

namespace {

// An empty mailbox: ten free slots listed from slot 0, no picture to step
// through, the delete-alls' answer.
TEST_F(SmsSend, AnEmptyMailboxListsTenFreeSlots) {
  lk3_9WritePointer(nullptr);
  Task(73, 1);
  const auto* list = static_cast<const LkTextChoiceList*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, 10);
  EXPECT_EQ(list->current, 0);
  for (uint16_t i = 0; i < 10; ++i) EXPECT_STREQ(list->entries[i].text, lk_get_text(1704));
  Task(58, 1);
  EXPECT_EQ(gs_sms.mbox_shown, 0);
  Task(62);
  EXPECT_EQ(gs_sms.mbox_melodies, 0);
  Task(111);
  EXPECT_EQ(lk3_ReadVariable(), 100);
  gs_lk_Menu.selected_index = 4;
  Task(74);
  Task(53, 1, 0);
  EXPECT_EQ(Slot(0), "");
}

}  // namespace

namespace {

// The engine's focused object: a 16 x 8 picture, animation or iMelody by
// type, handed out by message 28 and given back by 29.
uint32_t g_extract_type = 0;
int g_descriptions_out = 0;
uint32_t ExtractEvent(uint32_t type, uint32_t, uintptr_t data) {
  static const uint8_t pixels[64] = {0x81, 0x42};
  static EditorFocusDescription d{};
  auto* request = reinterpret_cast<EditorFocusRequest*>(data);
  if (type == 28) {
    d = EditorFocusDescription{static_cast<uint8_t>(g_extract_type), 2, 0, 2, 1, 16, 8, 300, 4, pixels};
    request->description = &d;
    ++g_descriptions_out;
  } else if (type == 29) {
    if (request->description == &d) --g_descriptions_out;
    request->description = nullptr;
  }
  return 0;
}

// An object is not inserted while the segment limit blocks the text; an
// extracted object's kind is held.
TEST_F(SmsSend, ObjectsBlockedAtTheSegmentLimitAndExtractedByKind) {
  TsnBlockState.block = 1;
  Task(30, 0, 1);
  Task(12, 23);
  EXPECT_EQ(If(0x30, 1), 1);
  TsnBlockState.block = 0;
  sms_InstallEngineStart(Started);
  tsn_InstallEngine(ExtractEvent);
  sms0_0init();
  for (const auto& [type, kind] : std::vector<std::pair<uint32_t, uint8_t>>{{4, 1}, {5, 2}, {6, 3}, {9, 0}}) {
    g_extract_type = type;
    Task(12, 28);
    EXPECT_EQ(gs_sms.extracted_kind, kind) << type;
    EXPECT_EQ(g_descriptions_out, 0) << type;
  }
  EXPECT_EQ(TsnCurrentMelody.length, 4);
  EXPECT_EQ(If(0x5B), 1);  // the melody's kind stays the browser's
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
}

// The object inserted by message 23, as the engine saw it.
EditorObject g_object{};
std::vector<uint8_t> g_object_data;
uint32_t ObjectEvent(uint32_t type, uint32_t, uintptr_t data) {
  if (type == 23) {
    g_object = *reinterpret_cast<const EditorObject*>(data);
    const uint16_t n = g_object.type == 2 ? 5 : g_object.length;
    g_object_data.assign(g_object.data, g_object.data + (g_object.data != nullptr ? n : 0));
  }
  if (type == 11) *reinterpret_cast<uint32_t*>(data) = 1;
  return 0;
}

// The chooser's row reaches the engine as its object: a predefined
// picture in row-major form, an animation of the standard set by its
// number, a small animation's four frames, a predefined sound.
TEST_F(SmsSend, ChosenObjectsReachTheEngine) {
  sms_InstallEngineStart(Started);
  tsn_InstallEngine(ObjectEvent);
  sms0_0init();
  Task(30, 0, 1);
  Task(14, 0);
  Task(14, 2);  // back from the first: the last picture
  Task(12, 23);
  EXPECT_EQ(TsnLastPredefinedObject, 31);
  EXPECT_EQ(g_object.type, 4);
  EXPECT_EQ(g_object.width, 16);
  EXPECT_EQ(g_object.height, 16);
  std::vector<uint8_t> rows(32);
  tsn_PageToRows(TsnPredefinedPictures[31].bitmap, 16, 16, rows.data());
  EXPECT_EQ(g_object_data, rows);

  Task(30, 0, 2);
  Task(14, 0);
  for (int i = 0; i < 3; ++i) Task(14, 1);
  Task(12, 23);
  EXPECT_EQ(g_object.type, 2);
  EXPECT_EQ(g_object.number, 3);
  EXPECT_EQ(g_object.width, 48);
  EXPECT_EQ(g_object_data, (std::vector<uint8_t>{'P', 'R', 'E', 3, 0}));
  Task(14, 0);
  for (int i = 0; i < 5; ++i) Task(14, 2);  // 24, 23, 22, 21, 20
  Task(12, 23);
  EXPECT_EQ(g_object.type, 5);
  EXPECT_EQ(g_object.number, 5);
  EXPECT_EQ(g_object.frames, 4);
  EXPECT_EQ(g_object.length, 128);

  Task(30, 0, 3);
  gs_lk_Menu.selected_index = 4;
  Task(12, 23);
  EXPECT_EQ(g_object.type, 1);
  EXPECT_EQ(g_object.number, 4);
  RtkStopTimer(MMI_TESSAN_ANIM_TIMER);
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
}

}  // namespace

namespace {

// A small MMS file layer: per folder its file names and sizes, a read
// that can fail, and the reads and renames it was asked for.
struct FakeMms {
  std::vector<std::string> files[20];
  uint32_t size = 0;
  int dir_result = 0;
  std::vector<std::string> reads;
  std::vector<std::pair<std::string, std::string>> renames;
};
FakeMms g_mms;
std::string Narrow(const uint16_t* w) {
  std::string s;
  for (; *w != 0; ++w) s += static_cast<char>(*w);
  return s;
}
SmsMmsFiles FakeFiles() {
  return SmsMmsFiles{
      [](uint16_t, uint8_t) { return g_mms.dir_result; },
      [](uint16_t dir) { return static_cast<uint16_t>(g_mms.files[dir].size()); },
      [](uint16_t dir, uint16_t i, char* out) {
        if (i >= g_mms.files[dir].size()) return 11;
        std::snprintf(out, 44, "%s", g_mms.files[dir][i].c_str());
        return 0;
      },
      [](uint16_t, uint16_t, uint32_t* size) {
        *size = g_mms.size;
        return 0;
      },
      [](uint16_t dir, const uint16_t* name, void*, uint32_t length, uint32_t) {
        g_mms.reads.push_back(std::to_string(dir) + ":" + Narrow(name) + ":" + std::to_string(length));
        return 0;
      },
      [](uint16_t, uint16_t, const uint16_t* from, const uint16_t* to, uint8_t) {
        g_mms.renames.emplace_back(Narrow(from), Narrow(to));
        return 0;
      },
      [](const char* name) -> uint32_t {
        const std::string n = name;
        const std::string ext = n.substr(n.rfind('.') + 1);
        return ext == "jpg" || ext == "JPG" ? 8 : ext == "gif" ? 9 : ext == "png" ? 24 : ext == "toy" ? 34 : 0;
      },
  };
}

class SmsMailbox : public SmsSend {
 protected:
  void SetUp() override {
    SmsSend::SetUp();
    g_mms = FakeMms{};
    sms_InstallMmsFiles(FakeFiles());
    gv_NbImage = 2;  // picture rows 0 and 1 are fixed, 2 on are folder 17's
  }
  void TearDown() override {
    sms_InstallMmsFiles(SmsMmsFiles{});
    gv_NbImage = 0;
    SmsSend::TearDown();
  }
};

// Tasks 44, 45 and 46 count folders 17, 19 and 16; a folder that cannot
// be read, or no file layer at all, counts none.
TEST_F(SmsMailbox, TheMmsFoldersAreCountedAndAnUnreadableOneCountsNone) {
  g_mms.files[17] = {"a.jpg", "b.gif", "c.png"};
  g_mms.files[19] = {"s.mid"};
  g_mms.files[16] = {"v1.amr", "v2.amr"};
  struct Case {
    uint16_t task;
    const uint16_t* field;
    uint16_t want;
  };
  const Case cases[] = {{44, &gs_sms.mms_images, 3}, {45, &gs_sms.mms_sounds, 1}, {46, &gs_sms.mms_voices, 2}};
  for (const Case& c : cases) {
    Task(c.task);
    EXPECT_EQ(*c.field, c.want) << c.task;
  }
  g_mms.dir_result = 21;
  for (const Case& c : cases) {
    Task(c.task);
    EXPECT_EQ(*c.field, 0) << c.task;
  }
  g_mms.dir_result = 0;
  sms_InstallMmsFiles(SmsMmsFiles{});
  Task(44);
  EXPECT_EQ(gs_sms.mms_images, 0);
}

// Task 119 renames the selected stored MMS picture to the typed name ("No
// name" when empty) with its type's extension; a type without one keeps
// the old extension, a long name is cut to leave room for it, and a fixed
// picture's row renames nothing.
TEST_F(SmsMailbox, AStoredMmsPictureTakesTheTypedNameAndItsTypesExtension) {
  struct Case {
    const char* old_name;
    std::string typed, want;
  };
  const std::string long_name(60, 'x');
  const Case cases[] = {
      {"IMG_1.JPG", "Holiday", "Holiday.jpg"},
      {"anim.gif", "", std::string(lk_get_text(1798)) + ".gif"},
      {"shot.png", "Beach", "Beach.png"},
      {"pic.toy", "Toy", "Toy.toy"},
      {"p.jpg", long_name, std::string(39, 'x') + ".jpg"},
  };
  for (const Case& c : cases) {
    g_mms.files[17] = {"first.jpg", c.old_name};
    g_mms.renames.clear();
    gs_sms.mbox_selected = 3;
    Type(c.typed);
    Task(119);
    ASSERT_EQ(g_mms.renames.size(), 1u) << c.old_name;
    EXPECT_EQ(g_mms.renames[0].first, c.old_name);
    EXPECT_EQ(g_mms.renames[0].second, c.want);
  }
  g_mms.renames.clear();
  gs_sms.mbox_selected = 1;
  Task(119);
  EXPECT_TRUE(g_mms.renames.empty());
}

// Task 117 reads the selected stored MMS picture whole for the wallpaper;
// a file larger than the picture buffer, an empty one or a fixed picture's
// row is not read.
TEST_F(SmsMailbox, AStoredMmsPictureIsReadWholeForTheWallpaperWhenItFits) {
  g_mms.files[17] = {"a.jpg", "b.gif"};
  struct Case {
    uint16_t row;
    uint32_t size;
    std::vector<std::string> reads;
  };
  const Case cases[] = {
      {3, 1200, {"17:b.gif:1200"}}, {2, 32768, {"17:a.jpg:32768"}}, {2, 32769, {}}, {2, 0, {}}, {0, 100, {}}};
  for (const Case& c : cases) {
    g_mms.reads.clear();
    g_mms.size = c.size;
    gs_sms.mbox_selected = c.row;
    Task(117);
    EXPECT_EQ(g_mms.reads, c.reads) << c.row << " " << c.size;
  }
}

// Task 68 saves the object taken from the message into the chosen slot
// and shows its name with the kind's extension and the saved text;
// condition 0x93 tells a refused name, a slot that cannot be written, a
// slot beyond the ten or no object at all, which show nothing.
TEST_F(SmsMailbox, ASavedExtractedObjectShowsItsNameOrReportsTheFailure) {
  sms6_ResetMailbox();
  static const uint8_t kRows[32] = {0xFF, 0xFF, 0x80, 0x01, 0x80, 0x01, 0xFF, 0xFF};
  static const char kTune[] = "BEGIN:IMELODY\r\nMELODY:c4\r\nEND:IMELODY\r\n";
  // A directory in slot 4's place: its file cannot be written.
  std::string err;
  ASSERT_TRUE(plat::fs::MakeFolders(std::string(sms6_ImagePath(4)) + "/busy", 0755, &err)) << err;
  struct Case {
    uint8_t kind;
    uint16_t slot;
    std::string typed, want;
    uint8_t failed;
  };
  const Case cases[] = {
      {3, 0, "Tune", "Tune.imy", 0}, {1, 1, "Cat", "Cat.bmp", 0}, {1, 2, "", lk_get_text(1798), 0},
      {1, 3, "a/b", "a/b", 1},       {1, 4, "Dog", "Dog", 1},     {3, 10, "Far", "Far", 1},
      {0, 5, "left", "left", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ASSERT_TRUE(tsn_TakeEnginePicture({16, 16, kRows}));
    tsn_TakeEngineMelody({kTsnSoundImelody, sizeof kTune - 1, reinterpret_cast<const uint8_t*>(kTune)}, 0);
    gs_sms.extracted_kind = c.kind;
    gs_sms.mbox_selected = c.slot;
    Type(c.typed);
    Task(68);
    EXPECT_EQ(If(0x93, 1), c.failed);
    EXPECT_EQ(If(0x93, 0), 1 - c.failed);
    EXPECT_EQ(Slot(0), c.want);
    if (c.failed == 0) {
      EXPECT_EQ(Slot(2), lk_get_text(1366));
    }
  }
  sms6_LoadMailbox();
  EXPECT_EQ(gv_NbImage, 2);
  EXPECT_EQ(gv_NbMelody, 1);
  sms6_ResetMailbox();
}

std::vector<std::pair<uint32_t, uint8_t>> g_drawn;
// Each engine event with the drawing flag it met.
uint32_t DrawingEvent(uint32_t type, uint32_t, uintptr_t data) {
  if (type == kClientDisplayMode) return 0;
  g_drawn.emplace_back(type, TsnDisplayState.refreshEnabled);
  if (type == 11) *reinterpret_cast<uint32_t*>(data) = 1;
  return 0;
}

// A preset inserted reaches the engine with its drawing kept off the LCD,
// which comes back on afterwards; the editor opened by event 22 draws
// again, clears, plays and runs in the editor's layout; an insertion sets
// the edit-refresh flag.
TEST_F(SmsMailbox, EngineDrawingIsOffDuringInsertionsAndTheEditorOpensInItsLayout) {
  gs_lk_Menu.selected_index = 0;
  Task(32, 2);
  Type("Soon");
  Task(9);
  sms_InstallEngineStart(Started);
  tsn_InstallEngine(DrawingEvent);
  sms0_0init();
  g_drawn.clear();
  Task(32, 3);
  EXPECT_EQ(g_drawn, (std::vector<std::pair<uint32_t, uint8_t>>{{18, 0}, {11, 0}}));
  EXPECT_EQ(TsnDisplayState.refreshEnabled, 1);
  TsnDisplayState.offscreenClear = 0;
  TsnDisplayState.melodyEnabled = 0;
  TsnDisplayState.refreshEnabled = 0xF0;
  TsnLayoutIndex = TSN_LAYOUT_FULL;
  g_drawn.clear();
  Task(12, 22);
  EXPECT_EQ(TsnDisplayState.offscreenClear, 1);
  EXPECT_EQ(TsnDisplayState.melodyEnabled, 1);
  EXPECT_EQ(TsnDisplayState.refreshEnabled, 1);
  EXPECT_EQ(TsnLayoutIndex, TSN_LAYOUT_EDITOR);
  ASSERT_FALSE(g_drawn.empty());
  EXPECT_EQ(g_drawn.back(), (std::pair<uint32_t, uint8_t>{22, 1}));
  TsnEditRefresh = 0;
  Task(30, 0, 1);
  Task(12, 23);
  EXPECT_EQ(TsnEditRefresh, 1);
  tsn_InstallEngine(nullptr);
  sms_InstallEngineStart(nullptr);
  TsnLayoutIndex = TSN_LAYOUT_FULL;
}

}  // namespace

namespace {

// Task 102 clears the stored user wait and every stored engine screen of
// the INCALL stack (a restore procedure of the engine screen's kind),
// keeping the other stored screens in their order.
TEST_F(SmsSend, StoredEngineScreensAreClearedWithTheUserWait) {
  constexpr uint16_t kEngineKind = 0x8007;
  LkContextStack& stack = gs_lk_InCallStack;
  stack = LkContextStack{};
  const uint16_t kinds[] = {0, kEngineKind, 0x1001, kEngineKind};
  for (uint8_t i = 0; i < 4; ++i) {
    stack.contexts[i].state = static_cast<uint16_t>(100 + i);
    stack.contexts[i].restore[1].kind = kinds[i];
  }
  stack.count = 4;
  Task(102, 0x77);
  ASSERT_EQ(stack.count, 2);
  EXPECT_EQ(stack.contexts[0].state, 100);
  EXPECT_EQ(stack.contexts[1].state, 102);
  stack = LkContextStack{};
}

}  // namespace

namespace {

struct Played {
  int melody, volume, kind;
  bool operator==(const Played&) const = default;
};
std::vector<Played> g_played;

// Task 63 plays the selected mailbox melody (its slot + 31) at the melody
// volume of the sound settings, in mode 5; other operands play nothing.
TEST_F(SmsSend, TheSelectedMailboxMelodyPlaysAtTheMelodyVolume) {
  hs_InstallServices(HsMelodyServices{.hmel_StartMelody = [](int melody, int volume, int kind) {
    g_played.push_back(Played{melody, volume, kind});
  }});
  g_played.clear();
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
  ASSERT_NE(block, nullptr);
  uint8_t sound[92];
  std::memcpy(sound, block, sizeof sound);
  sound[1] = 0x0A;  // volume 5 in bits 1..3
  hfd2_31SaveBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS, sound);
  const uint16_t saved = gv_DspMelodyList[2];
  gv_DspMelodyList[2] = 4;
  gs_sms.mbox_selected = 2;
  for (uint16_t a : {0, 1, 2, 3}) Task(63, a);
  EXPECT_EQ(g_played, (std::vector<Played>{{35, 5, 5}, {35, 5, 5}}));
  gv_DspMelodyList[2] = saved;
  hs_InstallServices(HsMelodyServices{});
}

// Test 0x61: the selected mailbox melody is an iMelody (both melody
// channels are stopped then); a melody of another format is not.
TEST_F(SmsSend, TheSelectedMelodyIsAnImelody) {
  sms6_ResetMailbox();
  const std::string tune = "BEGIN:IMELODY\r\nMELODY:c2\r\nEND:IMELODY\r\n";
  for (const uint8_t format : {kMboxMelodyImelody, uint8_t{1}}) {
    MboxMelodyHeader m{};
    m.format = format;
    m.length = static_cast<uint16_t>(tune.size());
    m.slot = kMboxEmptySlot;
    uint8_t slot = kMboxEmptySlot;
    ASSERT_EQ(sms6_SaveMboxObject(&m, reinterpret_cast<const uint8_t*>(tune.data()), &slot), 0);
  }
  gs_sms.mbox_selected = 0;
  EXPECT_EQ(If(0x61), 1);
  gs_sms.mbox_selected = 1;
  EXPECT_EQ(If(0x61), 0);
  sms6_ResetMailbox();
}

}  // namespace
