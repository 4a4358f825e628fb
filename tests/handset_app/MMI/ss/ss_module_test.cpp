// The ss module: the feature codes its tasks put into the edit buffer, its
// tests, the requests ss0_1bs sends (decoded field by field) and the
// answers of the real SPS that ss0_2rp keeps, on a small kernel where a
// recorder stands for SPS or SPS itself runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/settings/set0_task.h"
#include "handset_app/MMI/ss/ss_module.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvss/sps.h"
#include "handset_app/PROT/spv/spvss/ss_readers.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/layouts/ui_language.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/settings/set1eep.h"
#include "handset_app/uitexts/lk_texts.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

// Drives the ss module through its four entry points: Task runs ss0_5task, If runs ss0_4if, Bs
// runs ss0_1bs and Rp hands an answer to ss0_2rp. The tests then look at the edit buffer, at gs_ss
// and at the messages the recorder caught. By default the recorder receives what is sent to SPS;
// after Restart(true) the real SPS runs on its own task and its answers to the MMI are recorded
// instead. Recorded answers do not reach the module by themselves, so Checked waits for one and
// passes it on. gs_ss, the held check record and the edit buffer are global, which is why Start
// and TearDown both reset them.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }

namespace {

using handset_testing::MessageRecorder;
using Got = handset_testing::RecordedMessage;

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpsTask = 9;
// The recorder stands for the MMI (SPS's answers) and, in the request
// tests, for SPS.
using MmiOnly = handset_testing::RecordingTask<kSideTask, PID_MMI>;
using MmiAndSps = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_SPS>;

RtkFsmControl g_sps_fsm;
const RtkProcessRecord kSpsRecord{&g_sps_fsm, nullptr, s_sps_Idle, kRtkStateMachine, PID_SPS};
const RtkTaskDescriptor kSpsDesc{&kSpsRecord, kSpsTask, kSpsTask, 1};
// The process is initialised on its own task before the loop takes the first message.
void* SpsTask(void*) {
  sps1_0InitProcess();
  RtkTaskLoop(&kSpsDesc);
  return nullptr;
}

// Builds the record that the entry points take: attribute 2 selects the task, test or operation,
// and attributes 3 and 4 are its operands.
MccRecord Rec(uint16_t att2, uint16_t att3 = 0, uint16_t att4 = 0) {
  MccRecord r{};
  r.v_attrib1 = LK_MOD_SS;
  r.v_attrib2 = att2;
  r.v_attrib3 = att3;
  r.v_attrib4 = att4;
  return r;
}

class SsModuleTest : public ::testing::Test {
 protected:
  // Runs once from SetUp and again from Restart on the same object, so it rewrites each task row.
  // The process index is not cleared; the row of PID_SPS is overwritten in both branches, by the
  // real descriptor in one and by the recorder in the other.
  void Start(bool real_sps) {
    MessageRecorder::Get().Clear();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SsTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    if (real_sps) {
      tasks_[kSideTask] = MmiOnly::Definition("SsTstSide");
      MmiOnly::Place(index_);
      tasks_[kSpsTask] = {"SsTstSps", 60, 65536, SpsTask, 0xFF, 0xFF};
      index_[PID_SPS] = {&kSpsDesc, 0};
    } else {
      tasks_[kSideTask] = MmiAndSps::Definition("SsTstSide");
      MmiAndSps::Place(index_);
    }
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    started_ = true;
    // No flash writer: the RAM image alone takes the saves.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    lk3_0InitEditBuffer();
    // TearDown has already released a record left by an earlier test and cleared the pointer, so
    // no block is dropped here.
    v_ss_CheckStringCnf = nullptr;
    ss0_0init();
  }
  void SetUp() override { Start(false); }
  void TearDown() override {
    // The record is a kernel block, so it goes back before RtkStop ends the kernel that supplied
    // it. ss0_2rp puts records here through Checked, and one test places its own.
    if (v_ss_CheckStringCnf != nullptr) RtkReleaseMemory(v_ss_CheckStringCnf);
    v_ss_CheckStringCnf = nullptr;
    ss0_0init();
    lk3_ClearAllEditBuffers();
    if (started_) RtkStop();
  }
  // Tears the running kernel down completely before the new one starts, because the task table and
  // the process index are reused.
  void Restart(bool real_sps) {
    TearDown();
    Start(real_sps);
  }

  static void Task(uint16_t task, uint16_t att3 = 0, uint16_t att4 = 0) {
    const MccRecord r = Rec(task, att3, att4);
    ss0_5task(&r);
  }
  static bool If(uint16_t test, uint16_t att3 = 0) {
    const MccRecord r = Rec(test, att3);
    return ss0_4if(nullptr, &r) != 0;
  }
  static void Bs(uint16_t operation, uint16_t att3 = 0) {
    const MccRecord r = Rec(operation, att3);
    ss0_1bs(&r);
  }
  // An answer handed to ss0_2rp for the operation.
  static void Rp(uint16_t operation, RtkMessageId id, const std::vector<uint8_t>& bytes) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(bytes.size())));
    ASSERT_NE(m, nullptr);
    // The first two bytes of the block stay as RtkGetMemory left them, so those of the vector are
    // ignored. The vector must hold at least two bytes, or the subtraction would wrap to a huge
    // size.
    std::memcpy(reinterpret_cast<uint8_t*>(m) + 2, bytes.data() + 2, bytes.size() - 2);
    // Set after the copy, so the id wins over whatever the vector holds at that place.
    m->op = id;
    const MccRecord r = Rec(operation);
    // The type comes from the low three bits of the id: the value 2 gives type 2, and the other
    // values give type 1.
    ss0_2rp(m, (id & 7) == 2 ? 2 : 1, &r);
    RtkReleaseMemory(m);
  }
  static void Put(const std::string& text) {
    // Slot 1 is selected each time because some tests leave the position at slot 2.
    lk3_1SetEditBufferPosition(1);
    lk3_2WriteEditBuffer(text.c_str());
  }
  static std::string First() {
    lk3_1SetEditBufferPosition(1);
    const char* t = lk3_3ReadEditBuffer();
    return t != nullptr ? t : "";
  }
  // Returns the first message with this id, or an empty one if none arrived. A second request with
  // the same id has to be read from the recorder directly.
  static Got Sent(RtkMessageId id) {
    for (const Got& g : MessageRecorder::Get().WaitFor(id, 1)) {
      if (g.op == id) return g;
    }
    return Got{};
  }
  // The check of `text` by the real SPS, kept by ss0_2rp operation 0.
  static void Checked(const std::string& text) {
    // Messages from earlier checks stay in the recorder, so the count taken before sending tells
    // the new answer from the old ones. This needs the real SPS: with the recorder in its place
    // the new message would be the request itself and the check of the operation would fail.
    const size_t before = MessageRecorder::Get().Now().size();
    Put(text);
    Bs(0);
    const auto got = MessageRecorder::Get().WaitUntil(
        [before](const std::vector<Got>& all) { return all.size() > before; });
    ASSERT_GT(got.size(), before);
    ASSERT_EQ(got.back().op, APPI_SS_CHECK_GSM_STRING_CNF);
    Rp(0, APPI_SS_CHECK_GSM_STRING_CNF, got.back().bytes);
  }

  bool started_ = false;
  RtkTaskDefinition tasks_[kSpsTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

// ---- Feature codes ----------------------------------------------------------------

TEST_F(SsModuleTest, EveryPlainRowDialsItsCode) {
  struct Row {
    uint16_t row;
    const char* code;
  };
  // Rows 7, 8, 11, 14, 24 and 30 are left out because their codes contain a number or a ring time;
  // the next test covers them.
  const Row kRows[] = {
      {0, "400"},    {1, "405"},    {2, "*63*1#"}, {3, "*63#"},   {4, "#63#"},   {5, "*#63#"},  {6, "*#64#"},
      {9, "#21#"},   {10, "*#21#"}, {12, "#22#"},  {13, "*#22#"}, {15, "#23#"},  {16, "*#23#"}, {17, "412"},
      {18, "41412"}, {19, "4161"},  {20, "4114"},  {21, "*65#"},  {22, "#65#"},  {23, "*#65#"}, {25, "4717"},
      {26, "4197"},  {27, "#37#"},  {28, "*#37#"}, {29, "*33#"},  {31, "*#33#"}, {32, "4*"},
  };
  for (const Row& r : kRows) {
    // The filler makes a row that writes nothing show up as "x" and not as the code of the row
    // before.
    Put("x");
    Task(1, r.row);
    EXPECT_EQ(First(), r.code) << "row " << r.row;
  }
}

// Rows 8, 11, 14 and 24 use the number that task 3 has put aside, row 7 uses the code built by
// task 2, and row 30 reads the edit buffer directly. The ring digit is the operand plus one:
// operand 2 gives "*63*0*3#" and operand 4 gives "*63*0*5#".
TEST_F(SsModuleTest, NumberedRowsTakeTheHeldNumberOrTheEditBuffer) {
  struct Case {
    const char* name;
    uint16_t confirm_row;  // task 3 first (0: none)
    const char* typed;
    int ring;  // task 2 first (-1: none)
    uint16_t row;
    const char* dialled;
  };
  const Case kCases[] = {
      {"forward all", 8, "5678", -1, 8, "*21*5678#"},
      {"forward busy", 8, "4711", -1, 11, "*22*4711#"},
      {"forward no reply", 8, "0123", -1, 14, "*23*0123#"},
      {"hide number", 24, "4712", -1, 24, "*67#4712"},
      {"ring after 3", 0, "x", 2, 7, "*63*0*3#"},
      {"ring after 5", 0, "x", 4, 7, "*63*0*5#"},
      {"barring off", 0, "555", -1, 30, "#33*555#"},
  };
  for (const Case& c : kCases) {
    ss0_0init();
    Put(c.typed);
    // Task 3 must run before task 1. It keeps the typed number and replaces the edit buffer with
    // the confirmation text, so from then on the number is found only in gs_ss.held_number.
    if (c.confirm_row != 0) Task(3, c.confirm_row);
    if (c.ring >= 0) Task(2, static_cast<uint16_t>(c.ring));
    Task(1, c.row);
    EXPECT_EQ(First(), c.dialled) << c.name;
  }
}

TEST_F(SsModuleTest, EdgesOfTheFeatureCodeTasks) {
  // An empty held number: "*67#" alone.
  Task(1, 24);
  EXPECT_EQ(First(), "*67#");
  // Task 2 out of range builds nothing: the ring code stays.
  Task(2, 1);
  Task(2, 5);
  Task(1, 7);
  // The digit 2 comes from operand 1; the later call with operand 5 has not replaced it.
  EXPECT_EQ(First(), "*63*0*2#");
  // The confirmation: the text, a line feed, the number and "?".
  Put("5678");
  Task(3, 8);
  EXPECT_EQ(First(), "Transfer to\n5678?");
  EXPECT_STREQ(gs_ss.held_number, "5678");
}

TEST_F(SsModuleTest, ANumberThatWouldNotFitIsRefused) {
  const std::string held(35, '9');  // "*21*" + 35 digits + "#" needs 41 bytes
  Put(held);
  Task(3, 8);
  EXPECT_EQ(gs_ss.held_number, held);
  Put("before");
  Task(1, 8);
  // A refused code leaves the edit buffer as it was.
  EXPECT_EQ(First(), "before");
  Task(1, 24);  // "*67#" + 35 digits fits its 40 bytes
  EXPECT_EQ(First(), "*67#" + held);
  Put(std::string(45, '1'));
  Task(3, 8);
  // 45 digits are too many even for the held number. It ends up empty, so the 35 digits held
  // before cannot be dialled by mistake.
  EXPECT_STREQ(gs_ss.held_number, "");
  Put(std::string(35, '5'));  // "#33*" + 35 + "#"
  Task(1, 30);
  EXPECT_EQ(First(), std::string(35, '5'));
  Put(std::string(34, '5'));
  Task(1, 30);
  // Four characters, 34 digits and "#" make 39, and the closing zero fills the 40th byte. One more
  // digit, as in the case above, leaves the typed text in place.
  EXPECT_EQ(First(), "#33*" + std::string(34, '5') + "#");
}

TEST_F(SsModuleTest, TestsAndOptionTasks) {
  EXPECT_TRUE(If(0));
  Put("12");
  EXPECT_FALSE(If(0));
  std::strcpy(gs_ss.held_number, "777");
  // Test 1 works out 0 or 1 and compares it with the operand, so a true result here means that the
  // test gave 0. With the edit buffer emptied below it gives 1.
  EXPECT_TRUE(If(1, 0));  // a choice other than 0 gives 0
  EXPECT_EQ(gs_ss.test1_flag, 0);
  EXPECT_STREQ(gs_ss.held_number, "777");
  Put("");
  EXPECT_TRUE(If(1, 1));  // choice 0: 1, the held number cleared, the flag set
  EXPECT_EQ(gs_ss.test1_flag, 1);
  EXPECT_STREQ(gs_ss.held_number, "");
  EXPECT_FALSE(If(2, 0));
  // The test sets this flag even though it answered false.
  EXPECT_EQ(gs_ss.test2_flag, 1);
  EXPECT_FALSE(If(7));

  Task(4, 64, 1);
  Task(8, 64, 1);
  Task(9, 63, 1);  // other operands nothing
  EXPECT_EQ(gs_ss.option_a, 0x40);
  EXPECT_EQ(gs_ss.option_c, 0x40);
  EXPECT_EQ(gs_ss.option_d, 0);
  std::strcpy(gs_ss.held_number, "4711");
  // Task 6 clears the flag of test 1 and writes the held number back into the edit buffer.
  Task(6);
  EXPECT_EQ(gs_ss.test1_flag, 0);
  EXPECT_EQ(First(), "4711");
  Put("x");
  Task(7);  // option B clear: nothing
  EXPECT_EQ(First(), "x");
  EXPECT_EQ(gs_ss.test2_flag, 1);
  Task(0, 5);
  EXPECT_EQ(gs_ss.selection, 5);
}

// ---- Requests ------------------------------------------------------------------------

TEST_F(SsModuleTest, TheCheckRequestCarriesTheFirstSlot) {
  Put("*21*0555777#");
  Bs(0);
  const auto m = Sent(APPI_SS_CHECK_GSM_STRING_REQ).as<SsCheckStringReq>();
  EXPECT_EQ(m.head.h.length, 176);
  EXPECT_EQ(RtkPidOf(m.head.h.tx), PID_MMI);
  EXPECT_EQ(RtkPidOf(m.head.h.rx), PID_SPS);
  EXPECT_STREQ(m.text, "*21*0555777#");
}

TEST_F(SsModuleTest, ShortFormRequestsCarryTheModulesCodes) {
  gs_ss.ss_code = 0x2A;
  gs_ss.basic_service = 11;
  gs_ss.no_reply_timer = 20;
  Put("0555777");
  // Operand 1 asks for the short form: the request is built from the codes in gs_ss and the number
  // in the edit buffer, and no check record is needed.
  Bs(4, 1);
  const auto reg = Sent(APPI_SS_REGISTRATION_REQ).as<SsRegistrationReq>();
  EXPECT_EQ(reg.head.h.length, 60);
  EXPECT_EQ(reg.check_flags, kSsCheckFlagsMenu);
  EXPECT_EQ(reg.ss_code, 0x2A);
  EXPECT_EQ(reg.basic_service, 11);
  EXPECT_EQ(reg.no_reply_timer, 20);
  EXPECT_EQ(reg.number.flag, 0);
  EXPECT_STREQ(reg.number.digits, "0555777");
  EXPECT_EQ(gs_ss.short_form, 1);
  EXPECT_EQ(gs_ss.request_pending, 1);

  // The no-reply time of 20 is still set, but for code 0x21 the request carries 255 in its place;
  // only the request for 0x2A above carried the 20.
  gs_ss.ss_code = 0x21;
  Bs(4, 1);
  // Sent would return the first registration request again, so the test waits for two and reads
  // the newest.
  MessageRecorder::Get().WaitFor(APPI_SS_REGISTRATION_REQ, 2);
  EXPECT_EQ(MessageRecorder::Get().Now().back().as<SsRegistrationReq>().no_reply_timer, 255);

  gs_ss.ss_code = 0x41;
  Bs(6, 1);
  const auto q = Sent(APPI_SS_INTERROGATION_REQ).as<SsInterrogationReq>();
  EXPECT_EQ(q.head.h.length, 16);
  EXPECT_EQ(q.ss_code, 0x41);
  EXPECT_EQ(q.basic_service, 11);
  EXPECT_EQ(q.none, 255);
}

TEST_F(SsModuleTest, RequestsFromTheHeldCheckRecordAndTheUssdAnswers) {
  // No held record: operations 1 to 7 send nothing.
  Bs(3);
  // A record of an activation of barring 0x92 with basic service 11 and
  // password 1234.
  auto* held = static_cast<uint8_t*>(RtkGetMemory(kSsRecordSize));
  // Clearing starts at byte 2 to keep the first two bytes that came with the kernel block.
  std::memset(held + 2, 0, kSsRecordSize - 2);
  held[kSsCode] = 0x92;
  held[kSsBasic] = 11;
  std::memcpy(held + kSsParam15, "1234", 5);
  held[kSsOperation] = kSsOpActivation;
  // From here the block belongs to the module's pointer, and TearDown releases it.
  v_ss_CheckStringCnf = held;
  Bs(3);
  const auto act = Sent(APPI_SS_ACTIVATION_REQ).as<SsActivationReq>();
  EXPECT_EQ(act.head.h.length, 20);
  EXPECT_EQ(act.check_flags, kSsCheckFlagsMenu);
  EXPECT_EQ(act.ss_code, 0x92);
  EXPECT_EQ(act.basic_service, 11);
  EXPECT_STREQ(act.password, "1234");
  // Without operand 1 the request came from the held record, and the module notes that it was not
  // a short form.
  EXPECT_EQ(gs_ss.short_form, 0);

  Put("answer text");
  Bs(10);
  const auto rsp = Sent(APPI_SS_UNSTRUCTURED_RSP).as<SsUnstructuredRsp>();
  EXPECT_EQ(rsp.head.h.length, 244);
  EXPECT_EQ(rsp.zero, 0);
  EXPECT_STREQ(rsp.text, "answer text");
  Bs(13);
  const auto rjt = Sent(APPI_SS_UNSTRUCTURED_NOTIFY_RJT).as<SsRejectReq>();
  EXPECT_EQ(rjt.head.h.length, 16);
  EXPECT_EQ(rjt.reject_class, 163);
  EXPECT_EQ(rjt.cause, 72);
  Bs(9);
  EXPECT_EQ(Sent(APPI_SS_CLEAR_REQ).length(), 12);
  Bs(8);
  Bs(14);
  const auto all = MessageRecorder::Get().Now();
  ASSERT_EQ(all.size(), 4u);  // 8 and 14 send nothing, nor 3 without a record
  EXPECT_EQ(all.back().op, APPI_SS_CLEAR_REQ);
}

// ---- Answers ---------------------------------------------------------------------------

TEST_F(SsModuleTest, ConfirmationsSetTheForwardingBitsInTheSettings) {
  struct Step {
    uint8_t code, status, bits;
  };
  // Each step builds on the bits left by the one before, so the order matters. Code 0x21 stands
  // for bit 8, 0x29 for 1, 0x2A for 2 and 0x2B for 4; status 1 or 2 sets the bit, while 0 or 7
  // clears it. Code 0x28 replaces the whole value, turning 0xA into 7 and not 0xF. Code 0x20 gives
  // 0xF, and 0x41 clears all four.
  const Step kSteps[] = {
      {0x21, 1, 0x8}, {0x29, 2, 0x9}, {0x2A, 1, 0xB}, {0x29, 0, 0xA}, {0x28, 1, 0x7},
      {0x2B, 0, 0x3}, {0x20, 1, 0xF}, {0x41, 1, 0x0}, {0x21, 1, 0x8}, {0x21, 7, 0x0},
  };
  uint8_t before[4];
  // A copy is needed because the pointer leads into the RAM image that the steps below change.
  std::memcpy(before, hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD2), 4);
  for (const Step& s : kSteps) {
    std::vector<uint8_t> cnf(36, 0);
    cnf[kSsCnfSsCode] = s.code;
    cnf[kSsCnfStatus] = s.status;
    Rp(3, APPI_SS_ACTIVATION_CNF, cnf);
    EXPECT_EQ(gs_ss.forwarding_active, s.bits) << std::hex << int(s.code) << " " << int(s.status);
    const uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SETTINGS_BITFIELD2);
    // The four bits are stored in bits 1 to 4 of byte 0, so 0xB appears there as 0x16. The mask
    // 0xE1 covers the remaining bits of that byte, which must keep their values.
    EXPECT_EQ((b[0] >> 1) & 0xF, s.bits);
    EXPECT_EQ(b[0] & 0xE1, before[0] & 0xE1);
    EXPECT_EQ(b[1], before[1]);
  }
}

TEST_F(SsModuleTest, ConfirmationsOfAFullRequestAreShown) {
  // A confirmation answer with SS code, status and (for an interrogation)
  // one voice feature.
  auto cnf = [](uint8_t code, uint8_t status, const char* number = nullptr, uint8_t timer = 0) {
    std::vector<uint8_t> b(kSsRecordSize, 0);
    b[kSsCnfSsCode] = code;
    b[kSsCnfStatus] = status;
    if (number != nullptr) {
      b[kSsCnfFeatureCount] = 1;
      b[kSsCnfFeatures] = 11;
      b[kSsCnfFeatures + kSsFeatureActive] = 1;
      b[kSsCnfFeatures + kSsFeatureTimer] = timer;
      std::memcpy(b.data() + kSsCnfFeatures + kSsFeatureNumber, number, std::strlen(number) + 1);
    }
    return b;
  };
  struct Case {
    uint16_t operation;
    RtkMessageId id;
    std::vector<uint8_t> answer;
    std::string first, second;
    const char* held = "";  // a voice number held from before
  };
  // A forwarding answer with a number puts the text with its time into slot 1 and the bare number
  // into slot 2. The last two cases start with 1111 held from before and expect slot 2 to stay
  // empty: an old number must not appear beside an answer that brings none.
  const Case kCases[] = {
      {3, APPI_SS_ACTIVATION_CNF, cnf(0x92, 1), "On", ""},
      {2, APPI_SS_DEACTIVATION_CNF, cnf(0x21, 0), "Off", ""},
      {4, APPI_SS_REGISTRATION_CNF, cnf(0x2A, 2), "On", ""},
      {6, APPI_SS_INTERROGATION_CNF, cnf(0x11, 1), "On", ""},
      {6, APPI_SS_INTERROGATION_CNF, cnf(0x12, 0), "Off", ""},
      {6, APPI_SS_INTERROGATION_CNF, cnf(0x21, 1, "5678", 20), "5678 (20 sec.)", "5678"},
      {6, APPI_SS_INTERROGATION_CNF, cnf(0x29, 0), "Off", "", "1111"},
      {6, APPI_SS_INTERROGATION_CNF, cnf(0x92, 1), "On", "", "1111"},
  };
  for (const Case& c : kCases) {
    Put("typed");
    lk3_1SetEditBufferPosition(2);
    // Slot 2 is emptied so that the number shown by one case is not taken for the result of the
    // next.
    lk3_2WriteEditBuffer("");
    gs_ss.short_form = 0;
    gs_ss.voice = {};
    std::strcpy(gs_ss.voice.number, c.held);
    Rp(c.operation, c.id, c.answer);
    EXPECT_EQ(First(), c.first) << c.operation << " " << std::hex << int(c.answer[kSsCnfSsCode]);
    lk3_1SetEditBufferPosition(2);
    const char* second = lk3_3ReadEditBuffer();
    EXPECT_EQ(second != nullptr ? std::string(second) : "", c.second);
  }
  // After a short form the answer only updates the module's state.
  Put("typed");
  gs_ss.short_form = 1;
  Rp(6, APPI_SS_INTERROGATION_CNF, cnf(0x21, 1, "4712", 5));
  EXPECT_EQ(First(), "typed");
  EXPECT_STREQ(gs_ss.voice.number, "4712");
  EXPECT_EQ(gs_ss.voice.timer, 5);
  // The activation answer is silent too, because short_form is still 1.
  Rp(3, APPI_SS_ACTIVATION_CNF, cnf(0x21, 1));
  EXPECT_EQ(First(), "typed");
}

TEST_F(SsModuleTest, ErrorAnswersAreKeptAndShown) {
  std::vector<uint8_t> err(kSpsErrSize, 0);
  err[kSsErrClass] = 16;
  err[kSsErrCause] = 159;
  err[kSsErrExtraKind] = 1;
  // The blanks at the end are part of the answer's text but must not appear on the screen.
  const std::string text = "Service not on this server        ";
  std::memcpy(err.data() + kSsErrExtraText, text.data(), text.size());
  Rp(3, APPI_SS_ACTIVATION_ERR, err);
  // Errors are kept by operation, counted from one: operation 3 uses entry 2.
  ASSERT_NE(gs_ss.stored_errors[2], nullptr);
  EXPECT_EQ(gs_ss.stored_errors[2][kSsErrCause], 159);
  EXPECT_EQ(gs_ss.mode, 0);
  EXPECT_EQ(First(), "Service not on this server");

  // Class 0x47 with cause 0x0C: mode 1, the request rebuilt from the
  // answer's record with check flags 4.
  err[kSsErrClass] = 0x47;
  err[kSsErrCause] = 0x0C;
  // The error answer carries a check record of its own, starting at kSpsErrRecord. These two
  // fields are what the repeated request below has to contain.
  err[kSpsErrRecord + kSsCode] = 0x21;
  err[kSpsErrRecord + kSsBasic] = 255;
  Rp(5, APPI_SS_ERASURE_ERR, err);
  EXPECT_EQ(gs_ss.mode, 1);
  // No check record is held at this point, so operation 5 can send only because mode 1 makes it
  // use the record from the error answer.
  Bs(5);
  const auto er = Sent(APPI_SS_ERASURE_REQ).as<SsErasureReq>();
  EXPECT_EQ(er.check_flags, kSsCheckFlagsRebuilt);
  EXPECT_EQ(er.ss_code, 0x21);
  EXPECT_EQ(er.basic_service, 255);
}

TEST_F(SsModuleTest, SpsChecksWhatTheModuleSends) {
  // SetUp has started the kernel with the recorder standing for SPS; this test needs real answers.
  Restart(true);
  struct Case {
    const char* text;
    uint8_t operation;
  };
  const Case kCases[] = {
      {"4711", kSsOpPhoneNumber},       {"4712", kSsOpPhoneNumber},   {"*21*0555777#", kSsOpRegistration},
      {"*#43#", kSsOpInterrogation},    {"#21#", kSsOpDeactivation},  {"*99#", kSsOpUssd},
  };
  for (const Case& c : kCases) {
    Checked(c.text);
    ASSERT_NE(v_ss_CheckStringCnf, nullptr);
    EXPECT_TRUE(If(kSsIfCheckedOperation, c.operation)) << c.text;
    EXPECT_FALSE(If(kSsIfCheckedOperation, kSsOpDialCode)) << c.text;
  }
  // A plain extension keeps its digits, and is dialled as typed.
  Checked("4711");
  // For a plain number the record holds the digits as text at the place where other operations
  // have the basic service.
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<uint8_t*>(v_ss_CheckStringCnf) + kSsBasic), "4711");
  EXPECT_EQ(First(), "4711");

  // A language code while the dial-code selection is on.
  Checked("*#0043#");
  // The four digits after "*#" become the dial code, so 0043 gives 43 with the automatic flag off.
  // The code 0000 gives 0 and turns the flag on.
  EXPECT_TRUE(If(kSsIfCheckedOperation, kSsOpDialCode));
  EXPECT_EQ(ss_GetAutoLangFlag(), 0);
  EXPECT_EQ(ss_GetIntDialCode(), 43);
  Checked("*#0000#");
  EXPECT_EQ(ss_GetAutoLangFlag(), 1);
  EXPECT_EQ(ss_GetIntDialCode(), 0);

  // The settings module's task 121 takes the code's language: Austria's
  // German, Italy's Italian, France's French; the code 0000 the language of the stored SIM identity's country
  // (United Kingdom: English; Germany: German; none known: language 1).
  struct Language {
    const char* code;
    std::vector<uint8_t> identity;  // block 0x0F37's first bytes
    uint8_t index;
  };
  // The rows run in order on one kernel, and a row without an identity leaves the block as an
  // earlier row wrote it. Neighbouring rows expect different languages, so a task that changed
  // nothing would be noticed.
  const Language kLanguages[] = {
      {"*#0043#", {}, 3},           {"*#0039#", {}, 1},           {"*#0000#", {0x29, 0x43}, 0},
      {"*#0033#", {}, 2},           {"*#0000#", {0x29, 0x26}, 3}, {"*#0000#", {0x09, 0x05}, 1},
      {"*#0043#", {}, 3},
  };
  for (const Language& l : kLanguages) {
    if (!l.identity.empty()) {
      uint8_t* imsi = hfd2_30ReadBlockNameInRamImage(set1::kImsiBlock);
      ASSERT_NE(imsi, nullptr);
      // Writes straight into the RAM image, where the language task will find the identity.
      std::copy(l.identity.begin(), l.identity.end(), imsi);
    }
    // Must come before the task, which takes its language from the code that this check leaves in
    // the ss module.
    Checked(l.code);
    const MccRecord task = Rec(kSetTaskLanguageByCode);
    set0_5task(&task);
    EXPECT_EQ(gv_LkTextLanguage, l.index) << l.code << " " << int(l.identity.empty() ? 0 : l.identity[1]);
    // The choice has to reach the stored settings as well as the language in use.
    EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(kLkLanguageBlock)[kLkLanguageByte], l.index) << l.code;
  }
  // The text language is global. Other tests here compare with English texts such as "Transfer to"
  // and "On", so language 0 is loaded again.
  lk_LoadTextLanguage(0);
}

}  // namespace
