#include "tests/handset_app/PROT/spv/acc/acc_fixture.h"

namespace acc_testing {

World& W() {
  static World w;
  return w;
}

namespace {

constexpr uint8_t kPeerPids[] = {PID_ENV, PID_SAP, PID_SPE, PID_SPM, PID_SPP, PID_SPD, PID_SPS, PID_SPN,
                                 PID_SPC, PID_SMM, PID_SPG, PID_SPI, PID_MMI, PID_STK};
constexpr size_t kPeers = sizeof kPeerPids;

using Recorder = handset_testing::MessageRecorder;

RtkMessage* Block(size_t size) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(size)));
  memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  return m;
}

void Reply(uint8_t from, const RtkMessage* to, RtkMessageId id, RtkMessage* m) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), to->tx, id, m);
}

void SendToAcc(uint8_t from, RtkMessageId id, std::vector<uint8_t> spv_bytes) {
  RtkMessage* m = Block(12 + spv_bytes.size());
  if (!spv_bytes.empty()) memcpy(RtkParams(m) + 4, spv_bytes.data(), spv_bytes.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, PID_ACC), id, m);
}

// ---- SAP: the scripted card ----------------------------------------------------------

uint8_t FileSize(uint8_t file) { return file == 33 ? 14 : 9; }

void BinaryRead(const RtkMessage* rq) {
  const uint8_t file = RtkParams(rq)[0];
  RtkMessage* m = Block(268);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[8] = file;
  std::vector<uint8_t> data;
  if (file == 57) data = {W().card.phase};
  if (file == 56) data = {0x00, 0x00, 0x00};
  if (file == 48) data.assign(W().card.imsi, W().card.imsi + 9);
  const uint16_t length = static_cast<uint16_t>(data.size());
  memcpy(p + 10, &length, sizeof length);
  memcpy(p + 12, data.data(), data.size());
  Reply(PID_SAP, rq, MOBI_SAP_BINARY_READ_CNF, m);
}

void FilesStatus(const RtkMessage* rq) {
  const uint8_t* q = reinterpret_cast<const uint8_t*>(rq);
  RtkMessage* m = Block(524);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  const uint8_t count = q[8];
  p[8] = count;
  for (uint8_t i = 0; i < count; ++i) {
    uint8_t* r = p + 12 + i * 8;
    r[0] = q[12 + i * 4];
    r[1] = q[12 + i * 4 + 1];
    if (r[1] == 2) {
      r[4] = 10;
      r[5] = 28;
    } else {
      r[5] = FileSize(r[0]);
    }
  }
  Reply(PID_SAP, rq, MOBI_SAP_FILES_STATUS_CNF, m);
}

void Sap(const RtkMessage* m) {
  switch (m->op) {
    case MOBI_SAP_BINARY_READ_REQ: BinaryRead(m); break;
    case MOBI_SAP_FILES_STATUS_REQ: FilesStatus(m); break;
    case MOBI_SAP_FILL_SST_REQ: {
      RtkMessage* a = Block(12);
      RtkParams(a)[0] = RtkParams(m)[0];
      Reply(PID_SAP, m, MOBI_SAP_FILL_SST_CNF, a);
      break;
    }
    case MOBI_SAP_ACTIVATE_CARD_REQ: Reply(PID_SAP, m, MOBI_SAP_ACTIVATE_CARD_CNF, Block(8)); break;
    case MOBI_SAP_DEACTIVATE_CARD_REQ: Reply(PID_SAP, m, MOBI_SAP_DEACTIVATE_CARD_CNF, Block(8)); break;
    default: break;
  }
}

// ---- SPE: the card's codes --------------------------------------------------------------

uint8_t CodeStatus(uint8_t code) {
  World& w = W();
  switch (code) {
    case 1: return w.chv1_blocked ? 5 : w.card.chv1;
    case 0x11: return 2;
    case 3: return 3;
    default: return 1;  // personalisation: not allowed
  }
}

void PinStatus(const RtkMessage* rq) {
  const uint8_t* q = reinterpret_cast<const uint8_t*>(rq);
  const uint8_t count = q[12];
  RtkMessage* m = Block(16 + count * 8u);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = count;
  for (uint8_t i = 0; i < count; ++i) {
    p[16 + i * 8] = q[13 + i];
    p[16 + i * 8 + 1] = CodeStatus(q[13 + i]);
  }
  Reply(PID_SPE, rq, SPV_SEC_PIN_STATUS_CNF, m);
}

std::string CodeOf(const RtkMessage* m, size_t at) {
  const char* text = reinterpret_cast<const char*>(m) + at;
  return std::string(text, strnlen(text, 9));
}

void Spe(const RtkMessage* m) {
  World& w = W();
  switch (m->op) {
    case SPV_SEC_PIN_STATUS_REQ: PinStatus(m); break;
    case APPI_SEC_PIN_VERIFY_REQ: {
      // +12 the code identifier, +13 the code.
      if (w.chv1_blocked) break;
      if (CodeOf(m, 13) == w.card.pin) {
        w.pin_tries = 3;
        SendToAcc(PID_SPE, SPV_SEC_PIN1_VERIFY_IND, {1});
      } else if (--w.pin_tries == 0) {
        w.chv1_blocked = true;
        SendToAcc(PID_SPE, SPV_SEC_PIN1_BLOCKED_IND, {1});
      }
      break;
    }
    case APPI_SEC_PIN_UNBLOCK_REQ:
      // +12 the identifier, +13 the unblock code, +22 the new code.
      if (w.chv1_blocked && CodeOf(m, 13) == w.card.puk) {
        w.chv1_blocked = false;
        w.pin_tries = 3;
        SendToAcc(PID_SPE, SPV_SEC_PIN1_VERIFY_IND, {0x11});
      }
      break;
    default: break;
  }
}

// ---- The modules: each initialisation ends at once ------------------------------------------

void Module(uint8_t pid, RtkReceived* r) {
  const RtkMessage* m = r->message;
  if ((m->op & 0xFE00) == 0x7400 && (m->op & 7) == 0) {
    UpvOrigin origin{};
    upv0_30StoreRcvMsg(r, &origin);
    acc3_130EndOfSpvInit(pid, &origin, reinterpret_cast<const uint8_t*>(m)[13],
                         reinterpret_cast<const uint8_t*>(m)[12]);
  }
  if (pid == PID_SPC && m->op == SPV_CALL_DISCONNECT_IND) Reply(PID_SPC, m, SPV_CALL_DISCONNECT_RSP, Block(12));
  if (pid == PID_SPN && m->op == SPV_NET_DEREGISTRATION_REQ) Reply(PID_SPN, m, SPV_NET_DEREGISTRATION_CNF, Block(12));
  if (pid == PID_STK && m->op == APPI_ACC_DEACTIVATE_CARD_IND) Reply(PID_STK, m, APPI_ACC_DEACTIVATE_CARD_RSP, Block(8));
}

// A peer's answers to what it records.
template <uint8_t kPid>
int Peer(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  if (kPid == PID_SAP) {
    Sap(r->message);
  } else if (kPid == PID_SPE) {
    Spe(r->message);
    Module(kPid, r);
  } else {
    Module(kPid, r);
  }
  return 0;
}

template <size_t... I>
auto PeersOf(std::index_sequence<I...>)
    -> handset_testing::SideTask<kPeerTask, handset_testing::Recorded<kPeerPids[I], Peer<kPeerPids[I]>>...>;
using Peers = decltype(PeersOf(std::make_index_sequence<kPeers>()));

RtkFsmControl g_acc_fsm;
const RtkProcessRecord kAccRecord{&g_acc_fsm, nullptr, s_acc_WaitStart, kRtkStateMachine, PID_ACC};
const RtkTaskDescriptor kAccDesc{&kAccRecord, kAccTask, kAccTask, 1};

void* AccTask(void*) {
  acc1_100InitInstance();
  RtkTaskLoop(&kAccDesc);
  return nullptr;
}

RtkTaskDefinition g_tasks[kPeerTask + 1];
RtkProcessIndex g_index[kRtkLiveProcessCount];

std::unique_ptr<handset_testing::TempRoot> g_root;

void Step() {
  plat::board::Clock::Advance(plat::board::kMillis);
  std::this_thread::sleep_for(std::chrono::microseconds(200));
}

}  // namespace

void Start(const Card& card) {
  g_root = std::make_unique<handset_testing::TempRoot>("acc-test");
  std::string err;
  plat::board::Clock::SetVirtual(true);
  ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
  ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
  World& w = W();
  Recorder::Get().Clear();
  w.card = card;
  w.pin_tries = 3;
  w.chv1_blocked = false;
  // The file table as the card's SELECT answers leave it: every file
  // present and not invalidated, read always and update under CHV1; EF
  // IMSI read under CHV1.
  for (SimFileEntry& e : g_sap_FileTable) {
    e.state = 0xA0;
    e.access = 0x01;
  }
  g_sap_FileTable[48].access = 0x13;
  g_sap_RealCardInUse = card.real;
  acc::ResetState();
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  for (auto& t : g_tasks) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
  g_tasks[0] = {"AccTst0", 1, 4096, nullptr, 0xFD, 0xFF};
  g_tasks[kAccTask] = {"AccTstAcc", 60, 65536, AccTask, 0xFF, 0xFF};
  g_tasks[kPeerTask] = Peers::Definition("AccTstPeers");
  for (auto& i : g_index) i = {};
  g_index[PID_ACC] = {&kAccDesc, 0};
  Peers::Place(g_index);
  RtkInitWithTables(handset_testing::KernelTables(g_tasks, g_index).HwMutexes().Timers());
}

void Stop() {
  RtkStop();
  RtkCloseTimerDevice();
  sap_ResetFileTable();
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
  plat::devices::UnregisterBoardDevices();
  plat::board::StopBoard();
  g_root.reset();
}

void Post(uint8_t from, uint8_t to, RtkMessageId id, std::vector<uint8_t> bytes) {
  RtkMessage* m = Block(8 + bytes.size());
  if (!bytes.empty()) memcpy(RtkParams(m), bytes.data(), bytes.size());
  Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), id, m);
}

void TypePin(RtkMessageId id, const std::string& code, const std::string& new_code) {
  std::vector<uint8_t> bytes(32, 0);
  bytes[4] = id == APPI_SEC_PIN_UNBLOCK_REQ ? 0x11 : 1;
  memcpy(bytes.data() + 5, code.data(), code.size());
  memcpy(bytes.data() + 14, new_code.data(), new_code.size());
  Post(PID_MMI, PID_SPE, id, bytes);
}

bool WaitState(const RtkTransition* state) {
  const RtkTransition* now = nullptr;
  for (int i = 0; i < 5000; ++i) {
    if (RtkGetInstanceState(PID_ACC, 0, &now) == RtkOk && now == state) return true;
    Step();
  }
  int index = -1;
  for (int i = 0; a_acc_StateList[i] != nullptr; ++i) {
    if (a_acc_StateList[i] == now) index = i;
  }
  std::string seen;
  for (const Got& g : Received()) {
    char text[32];
    snprintf(text, sizeof text, " %d>%d:%04X", g.from, g.to, g.op);
    seen += text;
  }
  ADD_FAILURE() << "ACC rests in state " << index << "; messages:" << seen;
  return false;
}

bool WaitFor(uint8_t to, RtkMessageId id, size_t count) {
  for (int i = 0; i < 20000; ++i) {
    size_t n = 0;
    for (const Got& g : Received()) n += g.to == to && g.op == id;
    if (n >= count) return true;
    Step();
  }
  return false;
}

std::vector<Got> Received() {
  std::vector<Got> got;
  for (const auto& m : Recorder::Get().Now()) got.push_back({m.pid, RtkPidOf(m.tx()), m.op, m.bytes});
  return got;
}

std::vector<Got> ReceivedBy(uint8_t to) {
  std::vector<Got> out;
  for (const Got& g : Received()) {
    if (g.to == to) out.push_back(g);
  }
  return out;
}

std::vector<int> TaskOrder() {
  std::vector<int> order;
  for (const Got& g : Received()) {
    if (g.from != PID_ACC) continue;
    for (int t = 0; t < acc::kTaskCount; ++t) {
      if (acc::TaskRequestId(static_cast<uint8_t>(t)) == g.op && acc::kInitTasks[t].pid == g.to &&
          g.at(12) == acc::kInitTasks[t].operation) {
        order.push_back(t);
      }
    }
  }
  return order;
}

void ClearReceived() { Recorder::Get().Clear(); }

}  // namespace acc_testing
