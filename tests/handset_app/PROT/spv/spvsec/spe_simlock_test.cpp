// SPE's SIM-lock steps on a small kernel: task 9 hosts SPE, task 7 stands
// for ACC, the MMI and SAP, whose file answers come from a table. The
// automatic lock over a table of configurations, the counters of the
// personalisation codes, EF DCK and the de-personalisation message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/spvsec/spe.h"
#include "handset_app/PROT/spv/spvsec/spe_simlock.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/eep/hfd/hfd_defence.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Got = handset_testing::RecordedMessage;
using Recorder = handset_testing::MessageRecorder;

// SAP's side: binary reads answered from the table (a file not in it
// is refused), updates taken into it.
struct SapFiles {
  std::mutex mu;
  std::map<uint8_t, Bytes> files;
} g_sap;

int AnswerSap(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* q = r->message;
  const uint8_t index = reinterpret_cast<const uint8_t*>(q)[8];
  std::lock_guard<std::mutex> lock(g_sap.mu);
  const auto it = g_sap.files.find(index);
  if (q->op == MOBI_SAP_BINARY_READ_REQ) {
    if (it == g_sap.files.end()) {
      auto* e = static_cast<RtkMessage*>(RtkGetMemory(16));
      std::memset(RtkParams(e), 0, 8);
      RtkParams(e)[0] = index;
      Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), q->tx, MOBI_SAP_BINARY_READ_ERR, e);
      return 0;
    }
    auto* a = static_cast<MobiSapBinaryReadCnf*>(RtkGetMemory(sizeof(MobiSapBinaryReadCnf)));
    std::memset(RtkParams(&a->header), 0, sizeof(MobiSapBinaryReadCnf) - 8);
    a->file_index = index;
    a->length = static_cast<uint16_t>(it->second.size());
    std::memcpy(a->data, it->second.data(), it->second.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), q->tx, MOBI_SAP_BINARY_READ_CNF, &a->header);
  } else if (q->op == MOBI_SAP_FILE_ENQUIRE_REQ) {
    auto* e = static_cast<RtkMessage*>(RtkGetMemory(16));
    std::memset(RtkParams(e), 0, 8);
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), q->tx, MOBI_SAP_FILE_ENQUIRE_ERR, e);
  } else if (q->op == MOBI_SAP_BINARY_UPDATE_REQ) {
    const auto* u = reinterpret_cast<const MobiSapBinaryUpdateReq*>(q);
    if (it != g_sap.files.end()) {
      const size_t n = std::min<size_t>(u->length, it->second.size());
      std::memcpy(it->second.data(), u->data, n);
    }
    auto* a = static_cast<RtkMessage*>(RtkGetMemory(12));
    std::memset(RtkParams(a), 0, 4);
    RtkParams(a)[0] = index;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), q->tx, MOBI_SAP_BINARY_UPDATE_CNF, a);
  }
  return 0;
}

constexpr uint8_t kSideTask = 7;
constexpr uint8_t kSpeTask = 9;
using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_ACC>, handset_testing::Recorded<PID_MMI>,
                                       handset_testing::Recorded<PID_SAP, AnswerSap>>;

RtkFsmControl g_spe_fsm;
const RtkProcessRecord kSpeRecord{&g_spe_fsm, nullptr, ar_spe_Idle, kRtkStateMachine, PID_SPE};
const RtkTaskDescriptor kSpeDesc{&kSpeRecord, kSpeTask, kSpeTask, 1};

void* SpeTask(void*) {
  spe1_100InitInstance();
  RtkTaskLoop(&kSpeDesc);
  return nullptr;
}

// The inserted SIM's identity in block 0x0F37: network bytes 0..2 (MCC
// 208, MNC 01), subset byte 3, IMSI bytes 4..7.
const uint8_t kIdentity[8] = {0x29, 0x80, 0x10, 0x42, 0x11, 0x22, 0x33, 0x44};
const uint8_t kImei[8] = {0x35, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x3F};
constexpr char kImeiText[] = "351234567890123";

SpeSimLockConfig EmptyConfig() {
  SpeSimLockConfig c{};
  for (uint8_t i = 0; i < kSpeCategoryCount; ++i) {
    c.category[i].location = i;
    c.category[i].maximum = 3;
    c.category[i].tries = 3;
  }
  for (auto& e : c.lock) std::memset(&e, 0xFF, sizeof e);
  return c;
}

SpeSimLockConfig StoredConfig() {
  SpeSimLockConfig c;
  std::memcpy(&c, hfd2_30ReadBlockNameInRamImage(kSpeConfigBlock) + kSpeConfigAt, sizeof c);
  return c;
}

uint16_t Word(const uint8_t b[2]) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }

Bytes Hex(const std::string& h) {
  Bytes b;
  for (size_t i = 0; i + 1 < h.size(); i += 2) b.push_back(static_cast<uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return b;
}

class SimLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::Get().Clear();
    rap_RestoreTables();
    sap_ResetFileTable();
    {
      std::lock_guard<std::mutex> lock(g_sap.mu);
      g_sap.files.clear();
    }
    hfd_SaveBlockAndWait(eep::block::HEE_SETTINGS_IMSI, kIdentity);
    hfd_SaveBlockPartAndWait(static_cast<BlockName>(eep::HEE_IMEI_SECTION << 8), 8, kImei, 8);
    const uint8_t personal[kSecPersonalBlockSize] = {};
    hfd_SaveBlockAndWait(kSecPersonalBlock, personal);
    for (uint8_t i = 0; i < kSpeCategoryCount; ++i) SetCode(i, "", 0, 0);
    Configure(EmptyConfig());
    g_spe_fsm = RtkFsmControl{};
    for (auto& t : tasks_) t = {"Unused", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[kSideTask] = Side::Definition("SpeTstSide");
    tasks_[kSpeTask] = {"SpeTstSpe", 60, 65536, SpeTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_SPE] = {&kSpeDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Timers());
    started_ = true;
    gv_ui_print_flag = 1;
    gv_trace_print_mask = ~0ull;
    testing::internal::CaptureStdout();
    // A card; ACC sees the files of the table (File).
    acc::SetSimState(kAccSimPresent);
    Spv(PID_ACC, SPV_SEC_SIM_CONFIG_IND, {0});
  }
  void TearDown() override {
    if (started_) RtkStop();
    RtkCloseTimerDevice();
    acc::SetSimState(kAccSimNone);
    // Saves reach the RAM image alone: no flash writer runs here.
    for (const auto& [severity, code] : handset_testing::DefenceRecorder::All())
      if (code != (eep::kHfdDefSave | eep::kHfdDefWriterNotStarted)) ADD_FAILURE() << "defence " << int(severity) << " " << std::hex << code;
    const std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::fputs(out.c_str(), stderr);
    gv_ui_print_flag = 0;
    gv_trace_print_mask = 0;
    // No trace shows a key, a code or the IMEI.
    for (const char* secret : {"12345678", "87654321", "9876", "55556666", kImeiText})
      EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  }

  static void Configure(const SpeSimLockConfig& c) {
    hfd_SaveBlockPartAndWait(kSpeConfigBlock, kSpeConfigAt, reinterpret_cast<const uint8_t*>(&c), sizeof c);
  }
  static void File(uint8_t index, const std::string& hex) {
    sap_SetPresence(index, kSimPresent);
    sap_SetValidity(index, kSimNotInvalidated);
    std::lock_guard<std::mutex> lock(g_sap.mu);
    g_sap.files[index] = Hex(hex);
  }
  static Bytes FileNow(uint8_t index) {
    std::lock_guard<std::mutex> lock(g_sap.mu);
    return g_sap.files[index];
  }
  static void SetCode(uint8_t index, const char* key, uint8_t failures, uint8_t maximum) {
    SpeCodeBlockHead h{};
    const uint32_t code = key[0] != 0 ? sec1_EncodeSecurityCode(key) : 0;
    for (int i = 0; i < 4; ++i) h.code[i] = static_cast<uint8_t>(code >> (24 - 8 * i));
    h.failures = failures;
    h.maximum = maximum;
    hfd_SaveBlockPartAndWait(kSpeCodeBlock[index], 0, reinterpret_cast<const uint8_t*>(&h), sizeof h);
  }
  static uint8_t Failures(uint8_t index) { return hfd2_30ReadBlockNameInRamImage(kSpeCodeBlock[index])[8]; }

  static void Spv(uint8_t from, RtkMessageId id, const Bytes& params) {
    const uint16_t n = static_cast<uint16_t>(12 + params.size());
    auto* m = static_cast<uint8_t*>(RtkGetMemory(n));
    std::memset(m + 8, 0, n - 8);
    if (!params.empty()) std::memcpy(m + 12, params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPE), id, reinterpret_cast<RtkMessage*>(m));
  }
  // The next message that `pick` takes, after those seen; all before it in
  // *before.
  template <class Pick>
  Got Next(Pick pick, std::vector<Got>* before = nullptr) {
    for (;;) {
      const auto all =
          Recorder::Get().WaitUntil([this](const auto& got) { return got.size() > taken_; }, std::chrono::seconds(3));
      if (all.size() <= taken_) {
        ADD_FAILURE() << "no message";
        return {};
      }
      const Got g = all[taken_++];
      if (pick(g)) return g;
      if (before != nullptr) before->push_back(g);
    }
  }
  // Runs an initialisation step to its answer; the ids to the MMI before it.
  std::vector<RtkMessageId> RunStep(RtkMessageId request, uint8_t step, RtkMessageId* answer = nullptr) {
    Spv(PID_ACC, request, {step, 0xFF});
    std::vector<Got> before;
    const Got a = Next(
        [](const Got& g) {
          return g.pid == PID_ACC && (g.op == APPI_ACC_START_INIT_PROFILE_CNF || g.op == APPI_ACC_START_INIT_PROFILE_ERR);
        },
        &before);
    if (answer != nullptr) *answer = a.op;
    // The services list follows the answer.
    const Got s = Next([](const Got& g) { return g.pid == PID_MMI; }, &before);
    EXPECT_EQ(s.op, APPI_SEC_SERVICES_IND);
    std::vector<RtkMessageId> to_mmi;
    for (const Got& g : before)
      if (g.pid == PID_MMI) to_mmi.push_back(g.op);
    return to_mmi;
  }
  Got Verify(uint8_t id, const char* code, std::vector<RtkMessageId>* to_acc) {
    Bytes b(1 + kSpeCodeField, 0);
    b[0] = id;
    std::memcpy(b.data() + 1, code, std::strlen(code));
    Spv(PID_MMI, APPI_SEC_PIN_VERIFY_REQ, b);
    std::vector<Got> before;
    const Got r = Next([](const Got& g) { return g.pid == PID_MMI && (g.op & ~7) == (APPI_SEC_PIN_VERIFY_REQ & ~7); }, &before);
    for (const Got& g : before)
      if (g.pid == PID_ACC) to_acc->push_back(g.op);
    return r;
  }

  handset_testing::DefenceRecorder defences_;
  RtkTaskDefinition tasks_[14] = {};
  RtkProcessIndex index_[PID_HECI + 1] = {};
  bool started_ = false;
  size_t taken_ = 0;
};

struct AutoLockCase {
  const char* what;
  uint8_t auto_lock;
  uint8_t scen_mode;
  bool other_network;
  std::map<uint8_t, std::string> files;
  bool locked;
  bool from_cnl;
};

class AutoLockTest : public SimLockTest, public testing::WithParamInterface<AutoLockCase> {};

TEST_P(AutoLockTest, LocksTheFirstCardOnlyWhenItsConditionsHold) {
  const AutoLockCase& k = GetParam();
  SpeSimLockConfig c = EmptyConfig();
  c.auto_lock = k.auto_lock;
  c.scen_mode = k.scen_mode;
  c.category[1].location = 0;  // the subset record takes the network's place
  if (k.other_network) c.lock[3].country[0] = 0x12, c.lock[3].country[1] = 0x34, c.lock[3].network[0] = 0;
  Configure(c);
  for (const auto& [index, hex] : k.files) File(index, hex);
  const auto to_mmi = RunStep(SPV_SEC_START_INIT_SIMLCK_REQ, 30);
  const bool ind = std::find(to_mmi.begin(), to_mmi.end(), APPI_SEC_AUTO_LOCK_IND) != to_mmi.end();
  EXPECT_EQ(ind, k.locked);
  const SpeSimLockConfig now = StoredConfig();
  EXPECT_EQ(now.auto_lock, k.locked ? 0 : k.auto_lock);
  if (k.locked && !k.from_cnl) {
    const SpeLockEntry& e = now.lock[0];
    EXPECT_EQ(Word(e.country), 0x02F8);
    EXPECT_EQ(Word(e.network), 0x0010);
    EXPECT_EQ(Bytes({e.subset.value, e.subset.copy}), Bytes({0x42, 0x42}));
    EXPECT_EQ(Bytes({e.gid1[0].b.value, e.gid1[0].b.copy, e.gid1[2].b.value}),
              Bytes({uint8_t(k.files.count(kSimEfGid1) ? 0x5A : 0xFF), uint8_t(k.files.count(kSimEfGid1) ? 0x5A : 0xFF),
                     uint8_t(k.files.count(kSimEfGid1) ? 0x02 : 0xFF)}));
    EXPECT_EQ(Bytes({e.imsi[0].b.value, e.imsi[3].b.value, e.imsi[3].b.copy}), Bytes({0x11, 0x44, 0x44}));
    for (int i = 1; i < kSpeLockEntries; ++i) EXPECT_EQ(Word(now.lock[i].country), 0xFFFF) << i;
  } else if (k.locked) {
    const SpeLockEntry& e = now.lock[0];
    EXPECT_EQ(Word(e.country), 0xF234);
    EXPECT_EQ(Word(e.network), 0xFF15);
    EXPECT_EQ(Bytes({e.subset.value, e.subset.copy}), Bytes({0x07, 0x97}));
    EXPECT_EQ(Bytes({e.gid1[0].b.value, e.gid1[1].b.value, e.gid1[2].b.value, e.gid2.value}),
              Bytes({0x21, 0x00, 0xFE, 0x31}));
    EXPECT_EQ(e.imsi[3].b.value, 0x44);
    EXPECT_EQ(Word(now.lock[1].country), 0xF208);
    EXPECT_EQ(Word(now.lock[2].country), 0xFFFF);
  } else {
    EXPECT_EQ(Word(now.lock[0].country), 0xFFFF);
  }
  // Status: 1 (tries 255) for the record out of its place, else 3.
  Spv(PID_ACC, SPV_SEC_PIN_STATUS_REQ, {2, 64, 65});
  const Got r = Next([](const Got& g) { return g.op == SPV_SEC_PIN_STATUS_CNF; });
  EXPECT_EQ(Bytes({r.at(16), r.at(17), r.at(18)}), Bytes({64, kSpeDisabled, 255}));
  EXPECT_EQ(Bytes({r.at(24), r.at(25), r.at(26)}), Bytes({65, kSpeNotAllowed, 255}));
}

const std::string kGid1 = "5A0102FF";
const std::string kGid2 = "31FFFFFF";
const std::string kGoodsIn = "474F4F44532D494EFFFF";  // "GOODS-IN"
const std::string kOperator = "4F5256455846FFFFFFFF";
// Two entries (MCC 234 MNC 15 subset 07, MCC 208 MNC 01), then a free one.
const std::string kCnl = "32F45107213102F810423132FFFFFFFFFFFF";

INSTANTIATE_TEST_SUITE_P(
    Spe, AutoLockTest,
    testing::Values(
        AutoLockCase{"GID1 and access class", kSpeAutoGid1 | kSpeAutoAcc, 0, false,
                     {{kSimEfGid1, kGid1}, {kSimEfGid2, kGid2}, {kSimEfAcc, "0001"}}, true, false},
        AutoLockCase{"GOODS-IN", kSpeAutoOns, 1, false, {{kSimEf2FE6, "4141"}, {kSimEfOns, kGoodsIn}}, false, false},
        AutoLockCase{"another operator name", kSpeAutoOns, 1, false, {{kSimEf2FE6, "4141"}, {kSimEfOns, kOperator}}, true,
                     false},
        AutoLockCase{"access class 15", kSpeAutoAcc, 0, false, {{kSimEfAcc, "8001"}}, false, false},
        AutoLockCase{"flags 0", 0, 0, false, {{kSimEfGid1, kGid1}, {kSimEfAcc, "0001"}}, false, false},
        AutoLockCase{"GID1 wanted none given", kSpeAutoGid1 | kSpeAutoAcc, 0, false, {{kSimEfAcc, "0001"}}, false, false},
        AutoLockCase{"another network locked", kSpeAutoGid1, 0, true, {{kSimEfGid1, kGid1}}, false, false},
        AutoLockCase{"CNL lock", kSpeAutoCnl, 0, false, {{kSimEfCnl, kCnl}}, true, true}),
    [](const testing::TestParamInfo<AutoLockCase>& i) {
      std::string n;
      for (const char* p = i.param.what; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST_F(SimLockTest, AReadErrorEndsTheStepWithTheErrorAnswer) {
  SpeSimLockConfig c = EmptyConfig();
  c.auto_lock = kSpeAutoGid1;
  Configure(c);
  File(kSimEfGid1, kGid1);
  sap_SetPresence(kSimEfGid2, kSimPresent);  // present but unreadable
  sap_SetValidity(kSimEfGid2, kSimNotInvalidated);
  RtkMessageId answer = 0;
  const auto to_mmi = RunStep(SPV_SEC_START_INIT_SIMLCK_REQ, 30, &answer);
  EXPECT_EQ(answer, APPI_ACC_START_INIT_PROFILE_ERR);
  EXPECT_EQ(std::count(to_mmi.begin(), to_mmi.end(), APPI_SEC_AUTO_LOCK_IND), 0);
  EXPECT_EQ(StoredConfig().auto_lock, kSpeAutoGid1);
}

TEST_F(SimLockTest, WrongCodesCountToBlockedAndTheRightOneUnlocks) {
  SpeSimLockConfig c = EmptyConfig();
  c.category[0].enabled = c.category[4].enabled = 1;
  Configure(c);
  SetCode(0, "12345678", 0, 3);
  SetCode(4, "9876", 0, 0);
  // Block 0x0804's first word holds another code: the SIM lock never takes it.
  uint8_t personal[kSecPersonalBlockSize] = {};
  const uint32_t phone = sec1_EncodeSecurityCode("4321");
  for (int i = 0; i < 4; ++i) personal[i] = static_cast<uint8_t>(phone >> (24 - 8 * i));
  hfd_SaveBlockAndWait(kSecPersonalBlock, personal);
  sec1_SetLockFlags(0x01 | 0x20, 1);
  struct Step {
    const char* what;
    uint8_t id;
    const char* code;
    uint8_t cause;
    uint8_t failures;
    std::vector<RtkMessageId> to_acc;
  };
  const Step steps[] = {
      {"wrong 1", 64, "11111111", kSpeCauseWrongPersonalisation, 1, {}},
      {"wrong 2", 64, "11111111", kSpeCauseWrongPersonalisation, 2, {}},
      {"wrong 3", 64, "11111111", kSpeCauseNotAllowed, 3, {SPV_SEC_PIN_BLOCKED_IND}},
      {"right but blocked", 64, "12345678", kSpeCauseNotAllowed, 3, {}},
      {"too short", 64, "1234", kSpeCauseLength, 3, {}},
      {"SIM lock, the phone code", 68, "4321", kSpeCauseWrongPersonalisation, 1, {}},
      {"SIM lock, right", 68, "9876", kSpeCauseAccepted, 1, {SPV_SEC_PIN_VERIFY_IND}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    std::vector<RtkMessageId> to_acc;
    const Got r = Verify(s.id, s.code, &to_acc);
    if (s.cause == kSpeCauseAccepted) {
      EXPECT_EQ(r.op, APPI_SEC_PIN_VERIFY_CNF);
      EXPECT_EQ(Bytes({r.at(12), r.at(13), r.at(14)}), Bytes({s.id, kSpeDisabled, 255}));
    } else {
      EXPECT_EQ(r.op, APPI_SEC_PIN_VERIFY_ERR);
      EXPECT_EQ(r.at(13), s.cause);
      EXPECT_EQ(Bytes({r.at(14), r.at(15), r.at(16)}), Bytes({s.id, kSpeDisabled, 255}));
    }
    EXPECT_EQ(Failures(static_cast<uint8_t>(s.id - 64)), s.failures);
    EXPECT_EQ(to_acc, s.to_acc);
  }
  EXPECT_EQ(sec1_GetLockFlags() & 0x21, 0x01u);
  EXPECT_EQ(StoredConfig().category[0].tries, 0);
  // A fresh counter: the right key removes the network lock, and with the
  // multi lock the provider lock too.
  sec1_SetLockFlags(0x08 | 0x80, 1);
  SetCode(0, "12345678", 0, 3);
  std::vector<RtkMessageId> to_acc;
  EXPECT_EQ(Verify(64, "12345678", &to_acc).op, APPI_SEC_PIN_VERIFY_CNF);
  EXPECT_EQ(to_acc, std::vector<RtkMessageId>{SPV_SEC_PIN_VERIFY_IND});
  EXPECT_EQ(sec1_GetLockFlags() & 0xFF, 0u);
}

// Whether a category's code is taken follows its personalisation status:
// status 3 (its record in its own place) allows the verification, with or
// without its lock bit; status 1 (its place taken by another record) does
// not, and the services list shows the same.
TEST_F(SimLockTest, VerificationFollowsThePersonalisationStatus) {
  SpeSimLockConfig c = EmptyConfig();
  c.category[1].location = 2;  // network subset in the service provider's place
  Configure(c);
  SetCode(0, "12345678", 0, 3);
  SetCode(1, "87654321", 0, 3);
  sec1_SetLockFlags(0xFF, 0);
  std::vector<RtkMessageId> to_acc;
  Got r = Verify(64, "12345678", &to_acc);
  EXPECT_EQ(r.op, APPI_SEC_PIN_VERIFY_CNF);
  EXPECT_EQ(Bytes({r.at(12), r.at(13), r.at(14)}), Bytes({64, kSpeDisabled, 255}));
  EXPECT_EQ(to_acc, std::vector<RtkMessageId>{SPV_SEC_PIN_VERIFY_IND});
  to_acc.clear();
  r = Verify(65, "87654321", &to_acc);
  EXPECT_EQ(r.op, APPI_SEC_PIN_VERIFY_ERR);
  EXPECT_EQ(r.at(13), kSpeCauseNotAllowed);
  EXPECT_EQ(Bytes({r.at(14), r.at(15), r.at(16)}), Bytes({65, kSpeNotAllowed, 255}));
  EXPECT_TRUE(to_acc.empty());
  EXPECT_EQ(Failures(1), 0);
  // The services list: verify 64 to 68 in bytes 19 to 23.
  Spv(PID_MMI, APPI_SEC_SERVICES_REQ, {});
  const Got list = Next([](const Got& g) { return g.pid == PID_MMI && g.op == APPI_SEC_SERVICES_CNF; });
  EXPECT_EQ(Bytes({list.at(19), list.at(20), list.at(21), list.at(22), list.at(23)}), Bytes({2, 1, 2, 2, 2}));
  // A control code is only verified: enable, disable and change are refused.
  for (RtkMessageId id : {APPI_SEC_PIN_ENABLE_REQ, APPI_SEC_PIN_DISABLE_REQ}) {
    Bytes b(1 + kSpeCodeField, 0);
    b[0] = 64;
    std::memcpy(b.data() + 1, "12345678", 8);
    Spv(PID_MMI, id, b);
    const Got e = Next([](const Got& g) { return g.pid == PID_MMI && (g.op & 7) == kRtkErr; });
    EXPECT_EQ(e.op, (id & ~7) | kRtkErr);
    EXPECT_EQ(e.at(13), kSpeCauseNotAllowed);
  }
}

TEST_F(SimLockTest, TheResetBudgetLastsOnThePersonalisedSim) {
  SpeSimLockConfig c = EmptyConfig();
  std::memcpy(c.imsi, kIdentity, 8);
  c.category[0].enabled = 1;
  c.category[0].tries = 0;
  c.reset_budget = 1;
  Configure(c);
  SetCode(0, "12345678", 3, 3);
  RunStep(SPV_SEC_START_INIT_SIMLCK_REQ, 30);
  EXPECT_EQ(StoredConfig().category[0].tries, 3);
  EXPECT_EQ(StoredConfig().reset_budget, 0);
  EXPECT_EQ(Failures(0), 0);
  // Blocked again: the budget is spent.
  sec1_SetLockFlags(0x01, 1);
  std::vector<RtkMessageId> to_acc;
  for (int i = 0; i < 3; ++i) Verify(64, "11111111", &to_acc);
  EXPECT_EQ(to_acc, std::vector<RtkMessageId>{SPV_SEC_PIN_BLOCKED_IND});
  RunStep(SPV_SEC_START_INIT_SIMLCK_REQ, 30);
  EXPECT_EQ(StoredConfig().category[0].tries, 0);
  EXPECT_EQ(Failures(0), 3);
  // Another SIM: no reset at all.
  c = StoredConfig();
  c.imsi[7] ^= 1;
  c.reset_budget = 5;
  Configure(c);
  RunStep(SPV_SEC_START_INIT_SIMLCK_REQ, 30);
  EXPECT_EQ(StoredConfig().reset_budget, 5);
  EXPECT_EQ(Failures(0), 3);
}

struct DckCase {
  const char* what;
  std::string file;
  uint8_t enabled_after[4];
};

class DckTest : public SimLockTest, public testing::WithParamInterface<DckCase> {};

TEST_P(DckTest, DckKeysDisableTheirCategories) {
  const DckCase& k = GetParam();
  SpeSimLockConfig c = EmptyConfig();
  c.category[0].enabled = c.category[1].enabled = c.category[2].enabled = 1;
  Configure(c);
  SetCode(0, "12345678", 0, 3);
  SetCode(1, "87654321", 0, 3);
  SetCode(2, "11112222", 0, 3);
  File(kSimEfDck, k.file);
  const auto to_mmi = RunStep(SPV_SEC_START_INIT_DCK_REQ, 31);
  const SpeSimLockConfig now = StoredConfig();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(now.category[i].enabled, k.enabled_after[i]) << i;
  EXPECT_EQ(Failures(2), 0);  // a wrong key is not counted
  EXPECT_EQ(FileNow(kSimEfDck), Bytes(k.file.size() / 2, 0xFF));
}

// Keys in the card's BCD, low digit first: 12345678, 87654321, 12345678; a
// file too short for the second key.
INSTANTIATE_TEST_SUITE_P(Spe, DckTest,
                         testing::Values(DckCase{"AllFF", std::string(32, 'F'), {1, 1, 1, 0}},
                                         DckCase{"TwoRightKeys", "21436587785634122143658721436587", {0, 0, 1, 0}},
                                         DckCase{"Short", "214365877856", {0, 1, 1, 0}}),
                         [](const testing::TestParamInfo<DckCase>& i) { return std::string(i.param.what); });

TEST_F(SimLockTest, TheDepersonalisationMessageChecksTheImei) {
  SpeSimLockConfig c = EmptyConfig();
  c.category[0].enabled = c.category[3].enabled = 1;
  Configure(c);
  SetCode(0, "12345678", 0, 3);
  SetCode(3, "55556666", 0, 3);
  auto message = [](const char* imei, const char* key) {
    Bytes p;
    for (const char* k : {key, "00000000", "00000000", "55556666"}) p.insert(p.end(), k, k + 8);
    p.insert(p.end(), imei, imei + 15);
    return p;
  };
  struct Step {
    const char* what;
    const char* imei;
    const char* key;
    Bytes results;
    uint8_t enabled0, enabled3;
    bool services;
  };
  const Step steps[] = {
      {"another IMEI", "351234567890124", "12345678", {3, 3, 3, 3}, 1, 1, false},
      {"a wrong key", kImeiText, "12345670", {2, 1, 1, 1}, 1, 0, false},
      {"the right key", kImeiText, "12345678", {1, 1, 1, 1}, 0, 0, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Spv(PID_ACC, SPV_SEC_DEPERSONNALISATION_REQ, message(s.imei, s.key));
    std::vector<Got> before;
    const Got r = Next([](const Got& g) { return g.op == SPV_SEC_DEPERSONNALISATION_CNF; }, &before);
    EXPECT_EQ(r.pid, PID_ACC);
    ASSERT_EQ(r.bytes.size(), 33u);
    EXPECT_EQ(std::string(r.bytes.begin() + 12, r.bytes.begin() + 27), kImeiText);
    EXPECT_EQ(r.at(27), 128);
    EXPECT_EQ(Bytes(r.bytes.begin() + 28, r.bytes.begin() + 32), s.results);
    EXPECT_EQ(r.at(32), 0);
    EXPECT_EQ(StoredConfig().category[0].enabled, s.enabled0);
    EXPECT_EQ(StoredConfig().category[3].enabled, s.enabled3);
    const bool services = std::any_of(before.begin(), before.end(), [](const Got& g) { return g.op == APPI_SEC_SERVICES_IND; });
    EXPECT_EQ(services, s.services);
  }
}

}  // namespace
