// SAP with HSMC, the driver and the board's virtual card in task 6, as in
// the program, and a recording ACC (with MMI and STK) in task 7: start-up
// without a card and with the GSM file-system card, the APDUs each request
// sends, the emulated answers, the codes and their counters.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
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

struct Received {
  uint8_t to;
  RtkMessageId id;
  Bytes params;
};

using Recorder = handset_testing::MessageRecorder;

int Quiet(RtkReceived*) { return 0; }

RtkFsmControl g_hsmc{}, g_sap{};
const RtkProcessRecord kTask6[] = {
    {&g_hsmc, nullptr, s_hsmc_IdleState, kRtkStateMachine, PID_HSMC},
    {&g_sap, nullptr, s_sap_Idle, kRtkStateMachine, PID_SAP},
};
const RtkProcessRecord kTask13[] = {{nullptr, Quiet, nullptr, kRtkFunctionProcess, PID_HECI}};
const RtkTaskDescriptor kDescriptors[] = {{kTask6, 6, 6, 2}, {kTask13, 13, 13, 1}};
using Side = handset_testing::RecordingTask<7, PID_ACC, PID_MMI, PID_STK>;


struct Tables {
  RtkTaskDefinition tasks[14] = {};
  RtkProcessIndex processes[PID_HECI + 1] = {};
  Tables() {
    for (auto& t : tasks) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks[6] = {"RtkTask6", 71, 65536, sim_testing::HsmcSapTask<&kDescriptors[0]>, 0xFF, 0xFF};
    tasks[7] = Side::Definition("RtkTask7", 70);
    tasks[13] = {"RtkTask13", 60, 65536, handset_testing::TaskLoop<&kDescriptors[1]>, 0xFF, 0xFF};
    processes[PID_HSMC] = {&kDescriptors[0], 0};
    processes[PID_SAP] = {&kDescriptors[0], 1};
    Side::Place(processes);
    processes[PID_HECI] = {&kDescriptors[1], 0};
  }
};
Tables g_tables;

Bytes Code(const char* digits) {
  Bytes b(8, 0xFF);
  for (size_t i = 0; digits[i] != 0 && i < 8; ++i) b[i] = static_cast<uint8_t>(digits[i]);
  return b;
}

Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class SapTest : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    if (HasFatalFailure()) return;
    Recorder::Get().Clear();
    g_hsmc = RtkFsmControl{};
    g_sap = RtkFsmControl{};
    sap_ResetFileTable();
    DefenceRecorder::Clear();
    dpw_OpenPowerControl();
  }
  void TearDown() override {
    sim_testing::StopSimSide(true);
    HwFixture::TearDown();
  }

  void Start() {
    RtkInitWithTables(handset_testing::KernelTables(g_tables.tasks, 14, g_tables.processes, PID_HECI + 1).Program());
    hsmc_SendInitReq();
  }

  // The file-system card of data/sim/card.txt, with changes.
  void InsertCard(const std::string& extra = "") {
    auto files = std::make_shared<plat::devices::SimCardFiles>();
    std::string err;
    ASSERT_TRUE(plat::devices::SimCardFiles::Parse(sim_testing::CardText(HANDSET_SOURCE_DIR) + extra, files.get(), &err)) << err;
    plat::devices::SimCardScript card;
    card.atr = {0x3B, 0x00};
    card.files = files;
    ASSERT_TRUE(plat::devices::SimInsertCard(card));
    files_ = files;
  }

  void Request(RtkMessageId id, const Bytes& params, uint16_t size = 0) {
    const uint16_t n = std::max<uint16_t>(size, static_cast<uint16_t>(sizeof(RtkMessage) + params.size()));
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(n));
    ASSERT_NE(m, nullptr);
    std::memset(RtkParams(m), 0, n - sizeof(RtkMessage));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, PID_SAP), id, m);
  }

  // The next message to a recorder, stepping the board clock while it waits
  // (unless the clock is held: the emulated card answers without it).
  Received Next() {
    auto more = [this](const auto& got) { return got.size() > taken_; };
    if (hold_clock_) {
      const auto got = Recorder::Get().WaitUntil(more, std::chrono::seconds(120));
      if (more(got)) return Take(got);
      ADD_FAILURE() << "no message from SAP";
      return {0, 0, {}};
    }
    for (int i = 0; i < 60000; ++i) {
      const auto got = Recorder::Get().WaitUntil(more, std::chrono::microseconds(200));
      if (more(got)) return Take(got);
      plat::board::Clock::Advance(plat::board::kMillis);
    }
    ADD_FAILURE() << "no message from SAP";
    return {0, 0, {}};
  }
  // The next record, its parameter bytes after the header.
  Received Take(const std::vector<handset_testing::RecordedMessage>& got) {
    const auto& m = got[taken_++];
    return {m.pid, m.op, m.params()};
  }
  // The answer to a request; a card-in that a late driver error brings
  // under load is passed over.
  Received Ask(RtkMessageId id, const Bytes& params, uint16_t size = 0) {
    Request(id, params, size);
    return Answer();
  }
  // The next message but a card-in that a late driver error brings.
  Received Answer() {
    Received r = Next();
    while (r.id == MOBI_SAP_SIM_CARD_IN_IND) r = Next();
    return r;
  }

  const RtkTransition* State() {
    const RtkTransition* s = nullptr;
    RtkGetInstanceState(PID_SAP, 0, &s);
    return s;
  }
  // Waits until SAP's state is `s` (its answers come before its state moves on).
  bool WaitState(const RtkTransition* s) {
    for (int i = 0; i < 50000; ++i) {
      if (State() == s) return true;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }

  // The commands the card took since `from`, without the PPS.
  std::vector<Bytes> Took(size_t from) {
    const auto all = plat::devices::SimCardReceived();
    return std::vector<Bytes>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }
  size_t TookCount() { return plat::devices::SimCardReceived().size(); }

  std::shared_ptr<plat::devices::SimCardFiles> files_;
  size_t taken_ = 0;
  bool hold_clock_ = false;
  DefenceRecorder defences_;
};

TEST_F(SapTest, WithoutACardTheEmulatorServesEveryRequest) {
  ASSERT_TRUE(plat::devices::SimRemoveCard());
  Start();
  // A reset with class 2, then with class 1; the driver's no-card cause.
  Received in = Next();
  EXPECT_EQ(in.to, PID_ACC);
  EXPECT_EQ(in.id, MOBI_SAP_SIM_CARD_IN_IND);
  in = Next();
  EXPECT_EQ(in.id, MOBI_SAP_SIM_CARD_IN_IND);  // after the disconnection
  ASSERT_TRUE(WaitState(s_sap_Ready));
  // The driver's disconnection timer (2 ticks) runs out, its expiry queued
  // before the next request: no third card-in.
  for (int i = 0; i < 100; ++i) plat::board::Clock::Advance(plat::board::kMillis);
  Request(MOBI_SAP_SIM_SESSION_REQ, {});
  EXPECT_EQ(Next().id, MOBI_SAP_SIM_SESSION_CNF);
  EXPECT_EQ(g_sap_SimPhase.load(), 2);
  EXPECT_EQ(g_sap_RealCardInUse.load(), 0);
  EXPECT_TRUE(sap_CardActivated());
  for (const auto& [severity, code] : DefenceRecorder::All()) EXPECT_NE(severity, DIN3_BLOCKING) << std::hex << code;

  Received r = Ask(MOBI_SAP_BINARY_READ_REQ, {kSimEfImsi});
  ASSERT_EQ(r.id, MOBI_SAP_BINARY_READ_CNF);
  EXPECT_EQ(r.params[0], kSimEfImsi);
  EXPECT_EQ(r.params[2] | r.params[3] << 8, 9);
  EXPECT_EQ(Bytes(r.params.begin() + 4, r.params.begin() + 13), (Bytes{8, 9, 5, 3, 0, 4, 3, 7, 3}));

  // The service-table fill: the indication to the MMI, then the answer.
  Request(MOBI_SAP_FILL_SST_REQ, {kSimEfSst});
  r = Answer();
  ASSERT_EQ(r.id, MOBI_SAP_SERVICE_TABLE_IND);
  EXPECT_EQ(r.to, PID_MMI);
  EXPECT_EQ(Bytes(r.params.begin(), r.params.begin() + 13), (Bytes{0xFF, 0x03, 0xFC, 0, 0, 0, 0, 0, 0x30, 0, 0, 0, 0}));
  r = Answer();
  ASSERT_EQ(r.id, MOBI_SAP_FILL_SST_CNF);
  EXPECT_EQ(sap_Presence(kSimEfSmsr), kSimPresent);
  // No CPHS information file on the emulated card.
  r = Ask(MOBI_SAP_FILL_SST_REQ, {kSimEfCphsInfo});
  ASSERT_EQ(r.id, MOBI_SAP_FILL_SST_ERR);
  EXPECT_EQ(Bytes(r.params.begin(), r.params.begin() + 4), (Bytes{kSimEfCphsInfo, 0x47, 0x94, 0x04}));
  for (uint8_t i = kSimEfCsp; i <= kSimEfMbn; ++i) EXPECT_EQ(sap_Presence(i), kSimMissing) << int(i);

  // Codes: no counter; a malformed code never reaches the card.
  r = Ask(MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("7158")));
  EXPECT_EQ(r.id, MOBI_SAP_PIN_VERIFY_CNF);
  for (int i = 0; i < 4; ++i) {
    r = Ask(MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("1111")));
    ASSERT_EQ(r.id, MOBI_SAP_PIN_VERIFY_ERR);
    EXPECT_EQ(Bytes(r.params.begin() + 1, r.params.begin() + 4), (Bytes{0x47, 0x98, 0x04}));
  }
  r = Ask(MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("12a4")));
  ASSERT_EQ(r.id, MOBI_SAP_PIN_VERIFY_ERR);
  EXPECT_TRUE(DefenceRecorder::Reported(kSapDefVerifyDigits));
  for (const auto& [severity, code] : DefenceRecorder::All()) EXPECT_NE(severity, DIN3_BLOCKING) << std::hex << code;

  // A toolkit command without a real card is refused at once.
  r = Ask(MOBI_SAP_ENVELOPE_REQ, {2, 0xD3, 0x00});
  ASSERT_EQ(r.id, MOBI_SAP_ENVELOPE_ERR);
  EXPECT_EQ(Bytes(r.params.begin() + 1, r.params.begin() + 4), (Bytes{0x47, 0x6F, 0x00}));
  r = Ask(MOBI_SAP_BINARY_READ_REQ, {kSimEfPhase});
  ASSERT_EQ(r.id, MOBI_SAP_BINARY_READ_CNF);  // and SAP serves the next request
  EXPECT_EQ(r.params[4], 2);

  // Session, activation with a wrong mode.
  r = Ask(MOBI_SAP_SIM_SESSION_REQ, {});
  ASSERT_EQ(r.id, MOBI_SAP_SIM_SESSION_CNF);
  EXPECT_EQ(r.params[0], 1);
  r = Ask(MOBI_SAP_ACTIVATE_CARD_REQ, {2});
  ASSERT_EQ(r.id, MOBI_SAP_ACTIVATE_CARD_ERR);
  EXPECT_EQ(Bytes(r.params.begin(), r.params.begin() + 4), (Bytes{0x4B, 0x49, 0, 0}));
}

TEST_F(SapTest, FilesStatusSearchAndIncreaseOnTheEmulatedCard) {
  ASSERT_TRUE(plat::devices::SimRemoveCard());
  Start();
  Next();
  Next();
  ASSERT_TRUE(WaitState(s_sap_Ready));
  // The board clock stands still from here: no timer or late driver answer
  // comes between the walk's exchanges, however slowly they are served.
  hold_clock_ = true;

  // Files status: details for 6F07 and 6F47, 6F16 missing, 74 skipped.
  Bytes fs = {4, 0, 0, 0, kSimEfImsi, 1, 0, 0, kSimEfSmsr, 1, 0, 0, kSimEfCphsInfo, 3, 0, 0, kSimSrvAoc, 1, 0, 0};
  Received r = Ask(MOBI_SAP_FILES_STATUS_REQ, fs, sizeof(MobiSapFilesStatusReq));
  ASSERT_EQ(r.id, MOBI_SAP_FILES_STATUS_CNF);
  ASSERT_EQ(r.params.size(), sizeof(MobiSapFilesStatusCnf) - 8);
  EXPECT_EQ(r.params[0], 3);
  EXPECT_EQ(Bytes(r.params.begin() + 4, r.params.begin() + 10), (Bytes{kSimEfImsi, 1, 0, 0, 9, 0}));
  EXPECT_EQ(Bytes(r.params.begin() + 12, r.params.begin() + 18), (Bytes{kSimEfSmsr, 2, 0, 0, 11, 30}));
  EXPECT_EQ(Bytes(r.params.begin() + 20, r.params.begin() + 26), (Bytes{kSimEfCphsInfo, 0xE3, 0, 0, 0x94, 0x04}));

  // More than 64 entries: the answer keeps to its 64.
  Bytes many = {200, 0, 0, 0};
  for (int i = 0; i < 64; ++i) many.insert(many.end(), {kSimEfImsi, 1, 0, 0});
  r = Ask(MOBI_SAP_FILES_STATUS_REQ, many, sizeof(MobiSapFilesStatusReq));
  ASSERT_EQ(r.id, MOBI_SAP_FILES_STATUS_CNF);
  EXPECT_EQ(r.params[0], 64);

  // A search on 6F47 (all FF): the first record-number search finds all 11.
  r = Ask(MOBI_SAP_FILE_ENQUIRE_REQ, {kSimEfSmsr, 1, 0xFF});
  ASSERT_EQ(r.id, MOBI_SAP_FILE_ENQUIRE_CNF);
  EXPECT_EQ(r.params[1], 16);
  EXPECT_EQ(r.params[36], 11);
  EXPECT_EQ(sap_SearchStage(), 1);
  r = Ask(MOBI_SAP_FILE_ENQUIRE_REQ, {kSimEfSmsr, 1, 0x12});
  ASSERT_EQ(r.id, MOBI_SAP_FILE_ENQUIRE_CNF);
  EXPECT_EQ(r.params[36], 0);

  // INCREASE on 6F39.
  r = Ask(MOBI_SAP_RECORD_INCREASE_REQ, {kSimEfAcm, 3, 0, 0, 5});
  ASSERT_EQ(r.id, MOBI_SAP_RECORD_INCREASE_CNF);
  EXPECT_EQ(Bytes(r.params.begin(), r.params.begin() + 8), (Bytes{kSimEfAcm, 3, 0, 0, 5, 3, 0, 0}));
  EXPECT_EQ(r.params[8], 5);

  // Record update then read on 6F42, kept in the settings blocks.
  Bytes rec(56);
  for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(i);
  r = Ask(MOBI_SAP_RECORD_UPDATE_REQ, Cat({kSimEfSmsp, 1, 56}, rec));
  ASSERT_EQ(r.id, MOBI_SAP_RECORD_UPDATE_CNF);
  r = Ask(MOBI_SAP_RECORD_READ_REQ, {kSimEfSmsp, 2});
  ASSERT_EQ(r.id, MOBI_SAP_RECORD_READ_CNF);
  EXPECT_EQ(r.params[2], 56);
  EXPECT_EQ(Bytes(r.params.begin() + 3, r.params.begin() + 59), rec);
  // A file index from another process outside the table.
  r = Ask(MOBI_SAP_BINARY_READ_REQ, {90});
  EXPECT_EQ(r.id, MOBI_SAP_BINARY_READ_ERR);
}

TEST_F(SapTest, TheCardsCodesCountDownAndThePukUnblocks) {
  InsertCard();
  Start();
  Received in = Next();
  ASSERT_EQ(in.id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  EXPECT_EQ(g_sap_RealCardInUse.load(), 1);
  EXPECT_EQ(sap_Presence(kSimDfGsm), kSimPresent);

  // ADN needs CHV1: the card refuses it before the code.
  Received r = Ask(MOBI_SAP_RECORD_READ_REQ, {kSimEfAdn, 1});
  ASSERT_EQ(r.id, MOBI_SAP_RECORD_READ_ERR);
  EXPECT_EQ(Bytes(r.params.begin(), r.params.begin() + 4), (Bytes{kSimEfAdn, 0x47, 0x98, 0x04}));

  struct Step {
    RtkMessageId id;
    Bytes params;
    RtkMessageId answer;
    uint8_t sw1, sw2;
    int attempts, unblock;
  };
  const Step steps[] = {
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("1234")), MOBI_SAP_PIN_VERIFY_CNF, 0, 0, 3, 10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("0000")), MOBI_SAP_PIN_VERIFY_ERR, 0x98, 0x04, 2, 10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("0000")), MOBI_SAP_PIN_VERIFY_ERR, 0x98, 0x04, 1, 10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("0000")), MOBI_SAP_PIN_VERIFY_ERR, 0x98, 0x40, 0, 10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("1234")), MOBI_SAP_PIN_VERIFY_ERR, 0x98, 0x40, 0, 10},
      {MOBI_SAP_PIN_UNBLOCK_REQ, Cat(Cat({1}, Code("11111111")), Code("4321")), MOBI_SAP_PIN_UNBLOCK_ERR, 0x98,
       0x04, 0, 9},
      {MOBI_SAP_PIN_UNBLOCK_REQ, Cat(Cat({1}, Code("12345678")), Code("4321")), MOBI_SAP_PIN_UNBLOCK_CNF, 0, 0, 3,
       10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("1234")), MOBI_SAP_PIN_VERIFY_ERR, 0x98, 0x04, 2, 10},
      {MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("4321")), MOBI_SAP_PIN_VERIFY_CNF, 0, 0, 3, 10},
      {MOBI_SAP_PIN_CHANGE_REQ, Cat(Cat({1}, Code("4321")), Code("2468")), MOBI_SAP_PIN_CHANGE_CNF, 0, 0, 3, 10},
      {MOBI_SAP_PIN_DISABLE_REQ, Cat({1}, Code("2468")), MOBI_SAP_PIN_DISABLE_CNF, 0, 0, 3, 10},
      {MOBI_SAP_PIN_ENABLE_REQ, Cat({1}, Code("2468")), MOBI_SAP_PIN_ENABLE_CNF, 0, 0, 3, 10},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << std::hex << s.id << " " << s.answer);
    r = Ask(s.id, s.params);
    ASSERT_EQ(r.id, s.answer);
    if (s.sw1 != 0) {
      EXPECT_EQ(Bytes(r.params.begin() + 1, r.params.begin() + 4), (Bytes{0x47, s.sw1, s.sw2}));
    }
    EXPECT_EQ(files_->Attempts(1), s.attempts);
    EXPECT_EQ(files_->UnblockAttempts(1), s.unblock);
  }
  // With CHV1 verified the phonebook reads.
  r = Ask(MOBI_SAP_RECORD_READ_REQ, {kSimEfAdn, 1});
  ASSERT_EQ(r.id, MOBI_SAP_RECORD_READ_CNF);
  EXPECT_EQ(r.params[2], 28);
}

// The status of the GSM directory, as the security process asks for it:
// the card's characteristics (bit 7 clear: CHV1 enabled) and its codes'
// status bytes (bit 7: initialised, then the attempts left), also when the
// directory is already the current one and an emulated file was read in
// it last.
TEST_F(SapTest, TheDirectoryStatusCarriesTheCodesStatus) {
  InsertCard();
  Start();
  ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  for (int pass = 0; pass < 3; ++pass) {
    SCOPED_TRACE(pass);
    if (pass == 2) {
      ASSERT_EQ(Ask(MOBI_SAP_BINARY_READ_REQ, {kSimEfEcc}).id, MOBI_SAP_BINARY_READ_CNF);
    }
    Received r = Ask(MOBI_SAP_FILE_ENQUIRE_REQ, {kSimDfGsm, 0});
    ASSERT_EQ(r.id, MOBI_SAP_FILE_ENQUIRE_CNF);
    // Parameters from byte 8: the description from byte 10.
    ASSERT_GE(r.params.size(), 2u + 22u);
    const uint8_t* d = r.params.data() + 2;
    EXPECT_EQ(d[13] & 0x80, 0) << "characteristics " << int{d[13]};
    EXPECT_EQ(d[18], 0x83);
    EXPECT_EQ(d[19], 0x8A);
  }
}

// The APDUs each request sends to the card, field by field (CLA INS P1 P2
// P3 and the data), after the SELECTs of its path.
TEST_F(SapTest, EachRequestSendsItsGsmCommands) {
  InsertCard("chv1 1234 enabled=0\n");
  Start();
  ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  const Bytes sel7F10 = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x7F, 0x10};
  const Bytes sel6F3A = {0xA0, 0xA4, 0x00, 0x00, 0x02, 0x6F, 0x3A};
  const Bytes getDf = {0xA0, 0xC0, 0x00, 0x00, 0x16};
  const Bytes getEf = {0xA0, 0xC0, 0x00, 0x00, 0x0F};
  Bytes rec(28, 0x33);
  struct Case {
    const char* what;
    RtkMessageId id;
    Bytes params;
    RtkMessageId answer;
    std::vector<Bytes> apdus;
  };
  const Case cases[] = {
      {"READ RECORD", MOBI_SAP_RECORD_READ_REQ, {kSimEfAdn, 1}, MOBI_SAP_RECORD_READ_CNF,
       {sel7F10, getDf, sel6F3A, getEf, {0xA0, 0xB2, 0x01, 0x04, 0x1C}}},
      {"READ RECORD again", MOBI_SAP_RECORD_READ_REQ, {kSimEfAdn, 2}, MOBI_SAP_RECORD_READ_CNF,
       {{0xA0, 0xB2, 0x02, 0x04, 0x1C}}},
      {"UPDATE RECORD", MOBI_SAP_RECORD_UPDATE_REQ, Cat({kSimEfAdn, 3, 28}, rec), MOBI_SAP_RECORD_UPDATE_CNF,
       {Cat({0xA0, 0xDC, 0x03, 0x04, 0x1C}, rec)}},
      {"SEEK", MOBI_SAP_FILE_ENQUIRE_REQ, {kSimEfAdn, 2, 0x33, 0x33}, MOBI_SAP_FILE_ENQUIRE_CNF,
       {sel6F3A, getEf, {0xA0, 0xA2, 0x00, 0x10, 0x02, 0x33, 0x33}, {0xA0, 0xC0, 0x00, 0x00, 0x01},
        {0xA0, 0xA2, 0x00, 0x12, 0x02, 0x33, 0x33}}},
      {"INVALIDATE", MOBI_SAP_FILE_INVALIDATE_REQ, {kSimEfAdn}, MOBI_SAP_FILE_INVALIDATE_CNF,
       {{0xA0, 0x04, 0x00, 0x00, 0x00}}},
      {"REHABILITATE", MOBI_SAP_FILE_REHABILITATE_REQ, {kSimEfAdn}, MOBI_SAP_FILE_REHABILITATE_CNF,
       {{0xA0, 0x44, 0x00, 0x00, 0x00}}},
      {"VERIFY CHV2", MOBI_SAP_PIN_VERIFY_REQ, Cat({2}, Code("5678")), MOBI_SAP_PIN_VERIFY_CNF,
       {Cat({0xA0, 0x20, 0x00, 0x02, 0x08}, Code("5678"))}},
      {"CHANGE CHV2", MOBI_SAP_PIN_CHANGE_REQ, Cat(Cat({2}, Code("5678")), Code("8765")), MOBI_SAP_PIN_CHANGE_CNF,
       {Cat(Cat({0xA0, 0x24, 0x00, 0x02, 0x10}, Code("5678")), Code("8765"))}},
      {"UNBLOCK CHV2", MOBI_SAP_PIN_UNBLOCK_REQ, Cat(Cat({2}, Code("87654321")), Code("1357")),
       MOBI_SAP_PIN_UNBLOCK_CNF, {Cat(Cat({0xA0, 0x2C, 0x00, 0x02, 0x10}, Code("87654321")), Code("1357"))}},
      {"ENABLE CHV1", MOBI_SAP_PIN_ENABLE_REQ, Cat({1}, Code("1234")), MOBI_SAP_PIN_ENABLE_CNF,
       {Cat({0xA0, 0x28, 0x00, 0x01, 0x08}, Code("1234"))}},
      {"DISABLE CHV1", MOBI_SAP_PIN_DISABLE_REQ, Cat({1}, Code("1234")), MOBI_SAP_PIN_DISABLE_CNF,
       {Cat({0xA0, 0x26, 0x00, 0x01, 0x08}, Code("1234"))}},
      // The directory's validity is known: its GET RESPONSE is skipped.
      {"a read after a code selects again", MOBI_SAP_RECORD_READ_REQ, {kSimEfAdn, 1}, MOBI_SAP_RECORD_READ_CNF,
       {sel7F10, sel6F3A, getEf, {0xA0, 0xB2, 0x01, 0x04, 0x1C}}},
      {"TERMINAL PROFILE", MOBI_SAP_TERMINAL_PROFILE_REQ, {3, 0xFF, 0x01, 0x02}, MOBI_SAP_TERMINAL_PROFILE_ERR,
       {{0xA0, 0x10, 0x00, 0x00, 0x03, 0xFF, 0x01, 0x02}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t from = TookCount();
    const Received r = Ask(c.id, c.params);
    EXPECT_EQ(r.id, c.answer);
    EXPECT_EQ(Took(from), c.apdus);
  }
  for (const auto& [severity, code] : DefenceRecorder::All()) EXPECT_NE(severity, DIN3_BLOCKING) << std::hex << code;
}

// The board's card taken out and put back after the start: the presence
// interrupt reaches SAP through the driver and HSMC; ACC hears the card go
// and, once the card is reset again, come.
TEST_F(SapTest, CardTakenOutAndPutBackAfterTheStart) {
  InsertCard();
  Start();
  ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  ASSERT_EQ(g_sap_RealCardInUse.load(), 1);

  ASSERT_TRUE(plat::devices::SimRemoveCard());
  EXPECT_EQ(Next().id, MOBI_SAP_SIM_CARD_OUT_IND);
  ASSERT_TRUE(WaitState(s_sap_Idle));
  EXPECT_EQ(g_sap_RealCardInUse.load(), 0);
  EXPECT_FALSE(sap_CardActivated());

  ASSERT_TRUE(plat::devices::SimInsertCard());
  EXPECT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  EXPECT_EQ(g_sap_RealCardInUse.load(), 1);
  // The codes go to the card again.
  const Received r = Ask(MOBI_SAP_PIN_VERIFY_REQ, Cat({1}, Code("0000")));
  ASSERT_EQ(r.id, MOBI_SAP_PIN_VERIFY_ERR);
  EXPECT_EQ(files_->Attempts(1), 2);
}

}  // namespace

namespace {

// Proactive polling: while polling is on, each expiry of the interval
// sends STATUS; a command the card queued since is announced (91 xx) and
// fetched for STK. Polling off sends nothing more.
TEST_F(SapTest, PollingSendsStatusAndFetchesACommandQueuedSince) {
  InsertCard("chv1 1234 enabled=0\nprofile-required 00\n");
  Start();
  ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  const Bytes command = {0xD0, 0x09, 0x81, 0x03, 0x01, 0x04, 0x00, 0x82, 0x02, 0x81, 0x82};
  const size_t from = TookCount();
  Request(MOBI_SAP_PROACTIVE_POLLING_REQ, {0x00, 0x01, 0x00, 0x00});  // 256 ticks, 2 s
  ASSERT_TRUE(plat::devices::SimQueueProactive(command));
  const Received r = Answer();
  EXPECT_EQ(r.to, PID_STK);
  ASSERT_EQ(r.id, MOBI_SAP_SIM_TOOLKIT_IND);
  const Bytes status = {0xA0, 0xF2, 0x00, 0x00, 0x16};
  const Bytes fetch = {0xA0, 0x12, 0x00, 0x00, static_cast<uint8_t>(command.size())};
  const std::vector<Bytes> took = Took(from);
  ASSERT_GE(took.size(), 2u);
  EXPECT_EQ(took.front(), status);
  EXPECT_EQ(took.back(), fetch);
  for (size_t i = 0; i + 1 < took.size(); ++i) EXPECT_EQ(took[i], status) << i;

  Request(MOBI_SAP_PROACTIVE_POLLING_REQ, {0, 0, 0, 0});
  ASSERT_TRUE(WaitState(s_sap_Ready));
  const size_t off = TookCount();
  for (int i = 0; i < 6000; ++i) plat::board::Clock::Advance(plat::board::kMillis);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(TookCount(), off);
}

// Presence detection (a call) owns the timer: each 29-s expiry also sends
// STATUS, so that a command the card queued during the call is fetched.
TEST_F(SapTest, PresenceDetectionPollsTooAndFetchesACommandQueuedInACall) {
  InsertCard("chv1 1234 enabled=0\nprofile-required 00\n");
  Start();
  ASSERT_EQ(Next().id, MOBI_SAP_SIM_CARD_IN_IND);
  ASSERT_TRUE(WaitState(s_sap_Ready));
  const Bytes command = {0xD0, 0x09, 0x81, 0x03, 0x01, 0x04, 0x00, 0x82, 0x02, 0x81, 0x82};
  Request(MOBI_SAP_SIM_PRESENCE_DETECTION_REQ, {1});
  ASSERT_TRUE(WaitState(s_sap_Ready));
  const size_t from = TookCount();
  ASSERT_TRUE(plat::devices::SimQueueProactive(command));
  const Received r = Answer();
  EXPECT_EQ(r.to, PID_STK);
  ASSERT_EQ(r.id, MOBI_SAP_SIM_TOOLKIT_IND);
  const std::vector<Bytes> took = Took(from);
  ASSERT_GE(took.size(), 2u);
  EXPECT_EQ(took.front(), (Bytes{0xA0, 0xF2, 0x00, 0x00, 0x16}));
  EXPECT_EQ(took.back(), (Bytes{0xA0, 0x12, 0x00, 0x00, static_cast<uint8_t>(command.size())}));
}

}  // namespace
