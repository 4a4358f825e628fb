#include "tests/handset_app/PROT/spv/spvcom/spc_fixture.h"

namespace spc_testing {

namespace {

constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSpcTask = 9;
using Side = handset_testing::RecordingTask<kSideTask, PID_HAU, PID_ENV, PID_SIPRX, PID_SAP, PID_ACC, PID_MMI, PID_STK>;
using Recorder = handset_testing::MessageRecorder;

RtkFsmControl g_spc_fsm;
const RtkProcessRecord kSpcRecord{&g_spc_fsm, nullptr, s_spc_Init, kRtkStateMachine, PID_SPC};
const RtkTaskDescriptor kSpcDesc{&kSpcRecord, kSpcTask, kSpcTask, 1};

void* SpcTask(void*) {
  spc0_CreateProcessInstance();
  RtkTaskLoop(&kSpcDesc);
  return nullptr;
}

uint8_t FileSlot(uint16_t code) { return static_cast<uint8_t>((code & 0xFF) - kSpcFileAcmMax); }

uint8_t TestAccess(uint16_t code) {
  const uint8_t slot = FileSlot(code);
  if (slot > 2) return 0;
  if ((code & kSpcUpdateAccess) != 0) return slot < 2 ? F().update_access[slot].load() : 1;
  return F().access[slot].load();
}
uint8_t IncreaseAccess() { return F().increase_access.load(); }
uint8_t SimConfig() { return 0; }
uint8_t AocService() { return 1; }
uint8_t BinaryRead(uint8_t, uint8_t code) {
  if ((TestAccess(code) & 0x0F) != kSpcAccessible) return 0;
  std::lock_guard<std::mutex> lock(F().mu);
  F().reads.push_back({code, 0xFF});
  return 1;
}
uint8_t RecordRead(uint8_t, uint8_t code, uint8_t record) {
  if ((TestAccess(code) & 0x0F) != kSpcAccessible) return 0;
  std::lock_guard<std::mutex> lock(F().mu);
  F().reads.push_back({code, record});
  return 1;
}
uint8_t Update(uint8_t code, const uint8_t* data, size_t length) {
  if ((TestAccess(code | kSpcUpdateAccess) & 0x0F) != kSpcAccessible) return 0;
  std::vector<uint8_t> u{code};
  u.insert(u.end(), data, data + length);
  std::lock_guard<std::mutex> lock(F().mu);
  F().updates.push_back(u);
  return 1;
}
uint8_t BinaryUpdate(uint8_t, uint8_t code, uint16_t, const uint8_t* data, uint16_t length) {
  return Update(code, data, length);
}
uint8_t RecordUpdate(uint8_t, uint8_t code, uint8_t, uint8_t, const uint8_t* data, uint8_t length) {
  return Update(code, data, length);
}
const uint8_t* Param(const RtkMessage* m, uint8_t n, size_t* length) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  for (size_t at = 8; at + 2 <= m->length;) {
    const uint8_t number = p[at], len = p[at + 1];
    if (at + 2 + len > m->length) break;
    if (number == n) {
      *length = len;
      return p + at + 2;
    }
    at += 2 + len;
  }
  *length = 0;
  return nullptr;
}
void NetRequest(uint8_t kind, uint8_t ti, uint8_t v1, uint8_t v2) {
  std::lock_guard<std::mutex> lock(F().mu);
  F().requests.push_back({kind, ti, v1, v2});
}
uint16_t Mcc() { return 0; }

const SpcLinks kFakeLinks = {TestAccess, IncreaseAccess, SimConfig, AocService, BinaryRead, RecordRead,
                             BinaryUpdate, RecordUpdate, Param, NetRequest, Mcc};

}  // namespace

Fakes& F() {
  static Fakes fakes;
  return fakes;
}
const SpcLinks& FakeLinks() { return kFakeLinks; }

std::vector<uint8_t> CpcallParams(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& params) {
  std::vector<uint8_t> out;
  for (const auto& [n, bytes] : params) {
    out.push_back(n);
    out.push_back(static_cast<uint8_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

void SpcTest::SetUp() {
  root_ = std::make_unique<handset_testing::TempRoot>("spc-test");
  ASSERT_TRUE(root_->ok()) << root_->error();
  std::string err;
  plat::board::Clock::SetVirtual(true);
  ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
  ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
  Clear();
  {
    std::lock_guard<std::mutex> lock(F().mu);
    F().reads.clear();
    F().updates.clear();
    F().requests.clear();
  }
  for (auto& a : F().access) a = 1;
  for (auto& a : F().update_access) a = 1;
  F().increase_access = 1;
  spc_InstallLinks(&kFakeLinks);
  rap0_SortBroadcastedMessages();
  // The toolkit's subscriptions.
  for (RtkMessageId id : {APPI_CALL_DTMF_SEND_FINISH_IND, APPI_CALL_CONNECT_NOTIFICATION_IND,
                          APPI_CALL_DISCONNECT_NOTIFICATION_IND, APPI_CALL_MT_SETUP_NOTIFICATION_IND}) {
    rap1_3RegisterForMsg(RAP_APP_STK, id, nullptr, 0, RAP_SUBSCRIBE);
  }
  for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
  tasks_[0] = {"SpcTst0", 1, 4096, nullptr, 0xFD, 0xFF};
  tasks_[kSideTask] = Side::Definition("SpcTstSide");
  tasks_[kSpcTask] = {"SpcTstSpc", 60, 262144, SpcTask, 0xFF, 0xFF};
  Side::Place(index_);
  index_[PID_SPC] = {&kSpcDesc, 0};
  RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).HwMutexes().Timers());
  started_ = true;
  ASSERT_TRUE(WaitState(s_spc_Init));
}

void SpcTest::TearDown() {
  if (started_) {
    RtkStop();
    RtkCloseTimerDevice();
  }
  spc_ResetData();
  spc_InstallLinks(nullptr);
  plat::devices::UnregisterBoardDevices();
  plat::board::StopBoard();
  root_.reset();
}

void SpcTest::Send(uint8_t from, RtkMessageId id, uint16_t size, const std::vector<std::pair<size_t, uint8_t>>& set) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  std::memset(m + 8, 0, size - 8);
  for (auto [at, v] : set) {
    if (at < size) m[at] = v;
  }
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPC), id, m);
}

void SpcTest::SendBytes(uint8_t from, RtkMessageId id, uint16_t size, size_t at, const std::vector<uint8_t>& bytes) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  std::memset(m + 8, 0, size - 8);
  std::memcpy(m + at, bytes.data(), bytes.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPC), id, m);
}

void SpcTest::SendText(uint8_t from, RtkMessageId id, uint16_t size, size_t at, const std::string& text,
                       const std::vector<std::pair<size_t, uint8_t>>& set) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  std::memset(m + 8, 0, size - 8);
  std::memcpy(m + at, text.data(), text.size());
  for (auto [pos, v] : set) m[pos] = v;
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_SPC), id, m);
}

void SpcTest::SendCpcall(RtkMessageId id, const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& params) {
  const std::vector<uint8_t> bytes = CpcallParams(params);
  SendBytes(PID_SIPRX, id, static_cast<uint16_t>(8 + bytes.size()), 8, bytes);
}

void SpcTest::Settle() {
  const size_t before = Count(APPI_CALL_EMERGENCY_NUMBERS_CNF, PID_MMI);
  Send(PID_MMI, APPI_CALL_EMERGENCY_NUMBERS_REQ, 12);
  WaitFor(APPI_CALL_EMERGENCY_NUMBERS_CNF, PID_MMI, before + 1);
}

const RtkTransition* SpcTest::State() {
  const RtkTransition* now = nullptr;
  RtkGetInstanceState(PID_SPC, 0, &now);
  return now;
}

bool SpcTest::WaitState(const RtkTransition* state) {
  for (int i = 0; i < 10000; ++i) {
    if (State() == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

std::vector<Got> SpcTest::Received(RtkMessageId op, uint8_t to) {
  std::vector<Got> out;
  for (const auto& m : Recorder::Get().Now()) {
    if (m.op == op && (to == 0xFF || m.pid == to)) out.push_back({m.op, RtkPidOf(m.tx()), m.pid, m.bytes});
  }
  return out;
}

size_t SpcTest::Count(RtkMessageId op, uint8_t to) { return Received(op, to).size(); }

Got SpcTest::WaitFor(RtkMessageId op, uint8_t to, size_t nth) {
  for (int i = 0; i < 10000; ++i) {
    const std::vector<Got> got = Received(op, to);
    if (got.size() >= nth) return got[nth - 1];
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ADD_FAILURE() << "no message 0x" << std::hex << op << " to " << std::dec << int(to);
  return Got{0, 0, 0, std::vector<uint8_t>(400, 0)};
}

void SpcTest::Clear() { Recorder::Get().Clear(); }

void SpcTest::StartReady() {
  Send(PID_ACC, SPV_CALL_START_INIT_AOC_REQ, 16, {{12, 3}, {13, 0xFF}});
  ASSERT_TRUE(WaitState(s_spc_Ready));
}

}  // namespace spc_testing
