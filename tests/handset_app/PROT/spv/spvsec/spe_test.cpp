// SPE with SAP, HSMC and the board's file-system card: the form checks,
// CHV1 right, wrong three times (blocked), the PUK, the re-presentation
// after a SIM reset, and the traces that never show a code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/board/control.h"
#include "platform/devices/sim_device.h"
#include "tests/handset_app/PROT/spv/access/sap_side.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/handset_app/hw/sim/sim_side.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using handset_testing::DefenceRecorder;

// What the ACC and MMI side was sent. The parameters start at byte 12 of `message`. An `id` of 0
// is not a message but the time-out result of Next, so callers test for it before they read any
// bytes.
struct Received {
  uint8_t to;
  RtkMessageId id;
  Bytes message;  // the whole block, header included
};

using Recorder = handset_testing::MessageRecorder;

// The process behind PID_HECI: it ignores whatever it is sent, so the process table has an entry
// for that id without any behaviour of its own.
int Quiet(RtkReceived*) { return 0; }

// The state machines keep their state here, outside the fixture, so it outlives a test; SetUp has
// to clear all three before it starts the kernel again.
RtkFsmControl g_hsmc{}, g_sap{}, g_spe{};
// The order counts: Tables names these records by position, HSMC as 0 and SAP as 1. A record moved
// here must be moved there too.
const RtkProcessRecord kTask6[] = {
    {&g_hsmc, nullptr, s_hsmc_IdleState, kRtkStateMachine, PID_HSMC},
    {&g_sap, nullptr, s_sap_Idle, kRtkStateMachine, PID_SAP},
};
const RtkProcessRecord kTask9[] = {{&g_spe, nullptr, ar_spe_Idle, kRtkStateMachine, PID_SPE}};
const RtkProcessRecord kTask13[] = {{nullptr, Quiet, nullptr, kRtkFunctionProcess, PID_HECI}};
// The last number of each entry is the length of its record array (2, 1, 1). Tables and Task9 pick
// the entries by position, so a new one belongs at the end.
const RtkTaskDescriptor kDescriptors[] = {{kTask6, 6, 6, 2}, {kTask9, 9, 9, 1}, {kTask13, 13, 13, 1}};
using Side = handset_testing::RecordingTask<7, PID_ACC, PID_MMI>;

// SPE's instance is set up inside its own task and before the loop, so no message can be handled
// ahead of the initialisation.
void* Task9(void*) {
  spe1_100InitInstance();
  RtkTaskLoop(&kDescriptors[1]);
  return nullptr;
}

// Both arrays are indexed directly, by task number and by process id. PID_HECI therefore has to
// stay the highest id placed here, and task 13 needs the 14 entries. Tasks the test does not use
// keep the "Unused" entry with no function.
struct Tables {
  RtkTaskDefinition tasks[14] = {};
  RtkProcessIndex processes[PID_HECI + 1] = {};
  Tables() {
    for (auto& t : tasks) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks[6] = {"RtkTask6", 71, 65536, sim_testing::HsmcSapTask<&kDescriptors[0]>, 0xFF, 0xFF};
    tasks[7] = Side::Definition("RtkTask7", 70);
    tasks[9] = {"RtkTask9", 69, 65536, Task9, 0xFF, 0xFF};
    tasks[13] = {"RtkTask13", 60, 65536, handset_testing::TaskLoop<&kDescriptors[2]>, 0xFF, 0xFF};
    processes[PID_HSMC] = {&kDescriptors[0], 0};
    processes[PID_SAP] = {&kDescriptors[0], 1};
    Side::Place(processes);
    processes[PID_SPE] = {&kDescriptors[1], 0};
    processes[PID_HECI] = {&kDescriptors[2], 0};
  }
};
Tables g_tables;

// A code field: the digits and zeros up to 9 bytes.
Bytes Field(const char* code) {
  // "1234" becomes 31 32 33 34 and then zeros. A code that fills the whole field has no zero after
  // it, and anything longer is cut.
  Bytes b(kSpeCodeField, 0);
  for (size_t i = 0; code[i] != 0 && i < kSpeCodeField; ++i) b[i] = static_cast<uint8_t>(code[i]);
  return b;
}

// Each test runs the real SPE, SAP and HSMC tasks against a scripted card. Spv puts a request in,
// the recorder collects what reaches ACC and MMI, and Next and AnswerTo read that record in order
// through the cursor `taken_`.
class SpeTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so it has to be asked for here
    // before going on.
    if (HasFatalFailure()) return;
    // The recorder is shared by all tests while `taken_` starts at 0 in each, so old messages left
    // in it would be read as new ones.
    Recorder::Get().Clear();
    g_hsmc = g_sap = g_spe = RtkFsmControl{};
    sap_ResetFileTable();
    DefenceRecorder::Clear();
    dpw_OpenPowerControl();
    auto files = std::make_shared<plat::devices::SimCardFiles>();
    std::string err;
    ASSERT_TRUE(plat::devices::SimCardFiles::Parse(sim_testing::CardText(HANDSET_SOURCE_DIR), files.get(), &err)) << err;
    plat::devices::SimCardScript card;
    card.files = files;
    ASSERT_TRUE(plat::devices::SimInsertCard(card));
    // The same object the card works on, not a copy, so a test can compare the card's own attempt
    // counter with what SPE reports.
    files_ = files;
    // Printing is switched on before the capture starts; the search for codes in TearDown needs
    // trace text to look through.
    gv_ui_print_flag = 1;
    gv_trace_print_mask = ~0ull;
    testing::internal::CaptureStdout();
    RtkInitWithTables(handset_testing::KernelTables(g_tables.tasks, 14, g_tables.processes, PID_HECI + 1).Program());
    hsmc_SendInitReq();
    ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
    // ACC's part of the start-up: configuration, phase, the CHV1 step.
    Spv(PID_ACC, SPV_SEC_SIM_CONFIG_IND, {0});
    Spv(PID_ACC, SPV_SEC_SIM_PHASE_IND, {2});
    Spv(PID_ACC, SPV_SEC_START_INIT_CHV1_REQ, {0, 0xFF});
    // Reads away the start-up traffic, so that a test begins with nothing of it before its first
    // answer. The break on 0 matters: without it a start-up that hangs would wait through one
    // time-out after another for ever.
    for (Received r = Next(); r.id != APPI_ACC_START_INIT_PROFILE_CNF; r = Next()) {
      if (r.id == 0) break;
    }
  }
  void TearDown() override {
    // Appended, not assigned: Next may already have moved earlier parts of the output into `out_`.
    out_ += testing::internal::GetCapturedStdout();
    gv_ui_print_flag = 0;
    gv_trace_print_mask = 0;
    sim_testing::StopSimSide(true);
    // No trace showed a code of the card.
    for (const char* code : {"12345678", "9876"})
      EXPECT_EQ(out_.find(code), std::string::npos) << code << "\n" << out_.substr(0, 400);
    HwFixture::TearDown();
  }

  // A supervisor message from `from` to SPE: 4 bytes after the header, then
  // the parameters from byte 12.
  void Spv(uint8_t from, RtkMessageId id, const Bytes& params) {
    // With four parameters n is 16: bytes 0 to 7 are left to the kernel's header, 8 to 15 are
    // zeroed, and the parameters then go to 12 to 15.
    const uint16_t n = static_cast<uint16_t>(12 + params.size());
    auto* m = static_cast<uint8_t*>(RtkGetMemory(n));
    ASSERT_NE(m, nullptr);
    std::memset(m + 8, 0, n - 8);
    // data() of an empty vector may be null, which memcpy must not be given even for a length of
    // 0.
    if (!params.empty()) std::memcpy(m + 12, params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPE), id, m);
  }

  // Returns each recorded message once, in order of arrival. The board clock moves one step only
  // after a wait of 200 microseconds brought nothing, so simulated time passes while the tasks are
  // idle. After 20000 empty rounds, at least 4 seconds of real time, it gives up.
  Received Next() {
    for (int i = 0; i < 20000; ++i) {
      const auto got = Recorder::Get().WaitUntil([this](const auto& all) { return all.size() > taken_; },
                                                 std::chrono::microseconds(200));
      if (got.size() > taken_) {
        const auto& g = got[taken_++];
        return {g.pid, g.op, g.bytes};
      }
      plat::board::Clock::Advance(plat::board::kMillis);
      // Reading the captured text also ends the capture, so the text is saved and a new capture
      // started at once. This happens at every 500th empty round.
      if (i % 500 == 499) {
        out_ += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
      }
    }
    // Not fatal, as a function with a return value cannot use ASSERT; the caller sees the id 0.
    ADD_FAILURE() << "no message";
    return {0, 0, {}};
  }
  // The answer of `id` to the MMI, and the indications to ACC before it.
  Received AnswerTo(RtkMessageId request, std::vector<RtkMessageId>* to_acc = nullptr) {
    for (;;) {
      Received r = Next();
      if (r.id == 0) return r;
      if (r.to == PID_ACC && to_acc != nullptr) to_acc->push_back(r.id);
      // The low three bits tell the kind of message and the rest the service. For a request 0x1230
      // the ids 0x1231 to 0x1237 would count as its answer. Other messages are dropped, apart from
      // the ids noted for ACC.
      if ((r.id & ~7) == (request & ~7) && (r.id & 7) != 0) return r;
    }
  }

  std::shared_ptr<plat::devices::SimCardFiles> files_;
  size_t taken_ = 0;
  std::string out_;
  DefenceRecorder defences_;
};

TEST_F(SpeTest, WrongCodesBlockChv1AndThePukUnblocksIt) {
  // One row of a sequence: every step starts from the state the one before it left, so rows cannot
  // be reordered or removed alone. A `cause` of 0 in a failing row means that the card refused,
  // not SPE.
  struct Step {
    const char* what;
    RtkMessageId id;
    Bytes params;
    bool ok;
    uint8_t cause;   // of an error
    uint8_t status;  // status and tries after the step
    uint8_t tries;
    int card_attempts;
    std::vector<RtkMessageId> to_acc;
  };
  auto verify = [](const char* code) { Bytes b = {kSpeChv1}; auto f = Field(code); b.insert(b.end(), f.begin(), f.end()); return b; };
  // The unblock request carries three fields after the number: the PUK, then the new code twice.
  Bytes unblock = {kSpePuk1};
  for (const char* c : {"12345678", "9876", "9876"}) {
    auto f = Field(c);
    unblock.insert(unblock.end(), f.begin(), f.end());
  }
  Bytes short_puk = {kSpePuk1};
  for (const char* c : {"1234567", "9876", "9876"}) {
    auto f = Field(c);
    short_puk.insert(short_puk.end(), f.begin(), f.end());
  }
  // Codes of a bad form never reach the card, so its counter stays at 3, and at 0 for the short
  // PUK. In the unblock rows `status` and `tries` belong to the PUK (10), while `card_attempts` is
  // still that of CHV1.
  const Step steps[] = {
      {"a 3-digit code", APPI_SEC_PIN_VERIFY_REQ, verify("123"), false, kSpeCauseLength, kSpeEnabled, 3, 3, {}},
      {"a letter", APPI_SEC_PIN_VERIFY_REQ, verify("12a4"), false, kSpeCauseNotDigit, kSpeEnabled, 3, 3, {}},
      {"right", APPI_SEC_PIN_VERIFY_REQ, verify("1234"), true, 0, kSpeEnabled, 3, 3, {SPV_SEC_PIN1_VERIFY_IND}},
      {"wrong 1", APPI_SEC_PIN_VERIFY_REQ, verify("0000"), false, 0, kSpeEnabled, 2, 2, {}},
      {"wrong 2", APPI_SEC_PIN_VERIFY_REQ, verify("0000"), false, 0, kSpeEnabled, 1, 1, {}},
      {"wrong 3", APPI_SEC_PIN_VERIFY_REQ, verify("0000"), false, 0, kSpeBlocked, 0, 0, {SPV_SEC_PIN1_BLOCKED_IND}},
      {"right but blocked", APPI_SEC_PIN_VERIFY_REQ, verify("1234"), false, 0, kSpeBlocked, 0, 0,
       {SPV_SEC_PIN1_BLOCKED_IND}},
      {"a 7-digit unblock code", APPI_SEC_PIN_UNBLOCK_REQ, short_puk, false, kSpeCauseLength, kSpeEnabled, 10, 0, {}},
      {"the PUK", APPI_SEC_PIN_UNBLOCK_REQ, unblock, true, 0, kSpeEnabled, 10, 3, {SPV_SEC_PIN1_VERIFY_IND}},
      {"the new code", APPI_SEC_PIN_VERIFY_REQ, verify("9876"), true, 0, kSpeEnabled, 3, 3, {SPV_SEC_PIN1_VERIFY_IND}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Spv(PID_MMI, s.id, s.params);
    std::vector<RtkMessageId> to_acc;
    // An indication that came to ACC only after the answer would turn up in the list of the next
    // step, so this also checks that indications go first.
    const Received r = AnswerTo(s.id, &to_acc);
    ASSERT_EQ(r.to, PID_MMI);
    ASSERT_GE(r.message.size(), 16u);
    if (s.ok) {
      ASSERT_EQ(r.id & 7, kRtkCnf);
      EXPECT_EQ((Bytes{r.message[12], r.message[13], r.message[14]}), (Bytes{s.params[0], s.status, s.tries}));
    } else {
      // An error has two more bytes in front, the source at 12 and the cause at 13, so number,
      // status and tries move from 12 to 14.
      ASSERT_EQ(r.id & 7, kRtkErr);
      ASSERT_GE(r.message.size(), 18u);
      if (s.cause != 0) {
        EXPECT_EQ(r.message[13], s.cause);
      } else {
        EXPECT_EQ(r.message[12], 0x47);  // the card refused
      }
      EXPECT_EQ((Bytes{r.message[14], r.message[15], r.message[16]}), (Bytes{s.params[0], s.status, s.tries}));
    }
    EXPECT_EQ(files_->Attempts(1), s.card_attempts);
    EXPECT_EQ(to_acc, s.to_acc);
  }
}

TEST_F(SpeTest, TheLastChv1IsPresentedOnceAfterAReset) {
  Bytes verify = {kSpeChv1};
  const Bytes f = Field("1234");
  verify.insert(verify.end(), f.begin(), f.end());
  Spv(PID_MMI, APPI_SEC_PIN_VERIFY_REQ, verify);
  ASSERT_EQ(AnswerTo(APPI_SEC_PIN_VERIFY_REQ).id, APPI_SEC_PIN_VERIFY_CNF);
  // Only a code the card has accepted is kept, and the reconfiguration below depends on it: its
  // request carries no code.
  EXPECT_TRUE(spe_CopiesValid());
  Spv(PID_ACC, SPV_SEC_RECONFIGURATION_REQ, {});
  Received r = AnswerTo(SPV_SEC_RECONFIGURATION_REQ);
  EXPECT_EQ(r.id, SPV_SEC_RECONFIGURATION_CNF);
  EXPECT_EQ(r.to, PID_ACC);
  // The copies were used: a second reconfiguration finds them refilled by
  // the success, so it takes a wrong verification to empty them.
  Spv(PID_ACC, SPV_SEC_RECONFIGURATION_REQ, {});
  EXPECT_EQ(AnswerTo(SPV_SEC_RECONFIGURATION_REQ).id, SPV_SEC_RECONFIGURATION_CNF);
  // Each answer is awaited before the next request goes out. The three refusals also use up all
  // tries, so CHV1 is blocked at the end.
  for (int i = 0; i < 3; ++i) {
    Bytes wrong = {kSpeChv1};
    const Bytes w = Field("0000");
    wrong.insert(wrong.end(), w.begin(), w.end());
    Spv(PID_MMI, APPI_SEC_PIN_VERIFY_REQ, wrong);
    AnswerTo(APPI_SEC_PIN_VERIFY_REQ);
  }
  EXPECT_FALSE(spe_CopiesValid());
  Spv(PID_ACC, SPV_SEC_RECONFIGURATION_REQ, {});
  r = AnswerTo(SPV_SEC_RECONFIGURATION_REQ);
  ASSERT_EQ(r.id, SPV_SEC_RECONFIGURATION_ERR);
  EXPECT_EQ(r.message[13], kSpeCauseNoCopy);
}

// No SIM any more (the card out, or the switch-off): the CHV1 kept for a
// reset is wiped, so no later card is ever given it.
TEST_F(SpeTest, NoSimWipesTheKeptChv1) {
  Bytes verify = {kSpeChv1};
  const Bytes f = Field("1234");
  verify.insert(verify.end(), f.begin(), f.end());
  Spv(PID_MMI, APPI_SEC_PIN_VERIFY_REQ, verify);
  ASSERT_EQ(AnswerTo(APPI_SEC_PIN_VERIFY_REQ).id, APPI_SEC_PIN_VERIFY_CNF);
  ASSERT_TRUE(spe_CopiesValid());
  // This indication has no answer to wait for. The request sent after it does, and its error shows
  // that the wipe was done by then.
  Spv(PID_ACC, SPV_SEC_SIM_CONFIG_IND, {0xFC});
  Spv(PID_ACC, SPV_SEC_RECONFIGURATION_REQ, {});
  const Received r = AnswerTo(SPV_SEC_RECONFIGURATION_REQ);
  ASSERT_EQ(r.id, SPV_SEC_RECONFIGURATION_ERR);
  EXPECT_EQ(r.message[13], kSpeCauseNoCopy);
  EXPECT_FALSE(spe_CopiesValid());
}

TEST_F(SpeTest, PinStatusAndServices) {
  // The first parameter is the count, the numbers follow. The answer has the count at 12 and
  // records of 8 bytes from 16: number, status, tries, shortest and longest length. CHV1 thus
  // allows 4 to 8 digits, the PUK exactly 8.
  Spv(PID_ACC, SPV_SEC_PIN_STATUS_REQ, {3, kSpeChv1, kSpePuk1, kSpePhoneLock});
  Received r = AnswerTo(SPV_SEC_PIN_STATUS_REQ);
  ASSERT_EQ(r.id, SPV_SEC_PIN_STATUS_CNF);
  ASSERT_EQ(r.message.size(), 64u);
  EXPECT_EQ(r.message[12], 3);
  EXPECT_EQ(Bytes(r.message.begin() + 16, r.message.begin() + 22), (Bytes{kSpeChv1, kSpeEnabled, 3, 4, 8, 255}));
  EXPECT_EQ(Bytes(r.message.begin() + 24, r.message.begin() + 30), (Bytes{kSpePuk1, kSpeEnabled, 10, 8, 8, 255}));
  EXPECT_EQ(Bytes(r.message.begin() + 32, r.message.begin() + 38), (Bytes{kSpePhoneLock, kSpeDisabled, 255, 4, 8, 255}));
  // Personalisation codes of an empty configuration: every category takes
  // the first record's place, so only the network lock is in its own.
  Spv(PID_ACC, SPV_SEC_PIN_STATUS_REQ, {2, 0x40, 0x44});
  r = AnswerTo(SPV_SEC_PIN_STATUS_REQ);
  // 17 and 25 are the status bytes of the first and second record (16 + 1 and 24 + 1), and 18
  // holds the tries of the first.
  EXPECT_EQ(r.message[17], kSpeDisabled);
  EXPECT_EQ(r.message[25], kSpeNotAllowed);
  EXPECT_EQ(r.message[18], 255);
  Spv(PID_MMI, APPI_SEC_SERVICES_REQ, {});
  r = AnswerTo(APPI_SEC_SERVICES_REQ);
  ASSERT_EQ(r.id, APPI_SEC_SERVICES_CNF);
  EXPECT_EQ(r.message[12], 7);
  EXPECT_EQ(Bytes(r.message.begin() + 13, r.message.begin() + 17), (Bytes{2, 2, 2, 2}));
}

}  // namespace
