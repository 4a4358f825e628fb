// The security process: requests, form checks, the SIM's answers, status
// updates, CHV1 re-presentation and the services list. Traces name code
// identifiers, never a code.
#include "handset_app/PROT/spv/spvsec/spe.h"

#include <cstring>

#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint8_t kPid = PID_SPE;
constexpr uint8_t kModule = MODULE_SPE;
constexpr uint8_t kInitStepChv1 = 32;
// The phone lock bit of the security lock word (sec1_GetLockFlags).
constexpr uint16_t kPhoneLockBit = 0x4000;

enum Operation : uint8_t { kVerify, kChange, kEnable, kDisable, kUnblock };

struct Request {
  UpvOrigin origin{};
  const RtkTransition* back = nullptr;  // the state to return to
  uint8_t identifier = 0;
  uint8_t error = kSpeNoSimError;
  uint8_t cause = kSpeCauseAccepted;
};

struct Context {
  Request request;
  uint8_t flags_a = 0;  // bits 7-6 CHV2 management, bit 4 CHV1 step done, bit 3 answer flag
  uint8_t flags_b = 0;  // bits 7-6 the CHV1-disable service state last published
  char chv1[kSpeCodeField] = {};
  char copies[3][kSpeCodeField] = {};
  uint8_t sim_config = 0xFF;
  RtkMessage* status_answer = nullptr;
};
Context g;

void Wipe(char* code) {
  volatile char* p = code;
  for (size_t i = 0; i < kSpeCodeField; ++i) p[i] = 0;
}

void WipeCopies() {
  for (auto& c : g.copies) Wipe(c);
}

uint8_t Byte(const RtkMessage* m, size_t at) {
  return at < m->length ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}

// A code field of the request at `at`: at most 8 characters.
void CodeAt(const RtkMessage* m, size_t at, char* out) {
  std::memset(out, 0, kSpeCodeField);
  for (size_t i = 0; i < kSpeCodeField - 1 && at + i < m->length; ++i) {
    const char c = static_cast<char>(reinterpret_cast<const uint8_t*>(m)[at + i]);
    if (c == 0) break;
    out[i] = c;
  }
  // A field without its terminator within 9 bytes is too long.
  if (at + kSpeCodeField - 1 < m->length && reinterpret_cast<const uint8_t*>(m)[at + kSpeCodeField - 1] != 0 &&
      out[kSpeCodeField - 2] != 0)
    out[kSpeCodeField - 1] = 1;  // marks a ninth character
}

size_t CodeLength(const char* code) {
  size_t n = 0;
  while (n < kSpeCodeField && code[n] != 0) ++n;
  return n;
}

// ---- Status of the codes --------------------------------------------------------

struct CodeStatus {
  uint8_t status = kSpeUnknown, tries = 255, third = 255;
};

// The SIM status: the directory's status from offset 10 of the answer.
struct SimStatus {
  uint8_t characteristics = 0, chv1 = 0, puk1 = 0, chv2 = 0, puk2 = 0;
};

// A refused status enquiry knows nothing of the codes (not initialised).
SimStatus ReadSimStatus(const RtkMessage* m) {
  if (m->op != MOBI_SAP_FILE_ENQUIRE_CNF) return SimStatus{};
  return SimStatus{Byte(m, 23), Byte(m, 28), Byte(m, 29), Byte(m, 30), Byte(m, 31)};
}

bool Initialised(uint8_t b) { return (b & 0x80) != 0; }

CodeStatus Chv(uint8_t chv, bool disabled) {
  CodeStatus s;
  s.tries = chv & 0x0F;
  if (!Initialised(chv)) s.status = kSpeNotInitialised;
  else if (s.tries == 0) s.status = kSpeBlocked;
  else if (disabled) s.status = kSpeDisabled;
  else s.status = kSpeEnabled;
  return s;
}

CodeStatus Puk(uint8_t chv, uint8_t puk) {
  CodeStatus s;
  s.tries = puk & 0x0F;
  if (!Initialised(chv) || !Initialised(puk)) s.status = kSpeNotInitialised;
  else s.status = s.tries == 0 ? kSpeBlocked : kSpeEnabled;
  return s;
}

bool Chv2Allowed() { return (g.flags_a >> 6) == 2; }

// spe1_108GetChvStatus.
CodeStatus GetChvStatus(uint8_t id, const SimStatus& sim) {
  CodeStatus s;
  switch (id) {
    case kSpeChv1: return Chv(sim.chv1, (sim.characteristics & 0x80) != 0);
    case kSpePuk1: return Puk(sim.chv1, sim.puk1);
    case kSpeChv2:
    case kSpePuk2:
      if (!Chv2Allowed()) {
        s.status = g.flags_a >> 6;
        return s;
      }
      return id == kSpeChv2 ? Chv(sim.chv2, false) : Puk(sim.chv2, sim.puk2);
    case kSpePhoneLock:
      s.status = (sec1_GetLockFlags() & kPhoneLockBit) != 0 ? kSpeEnabled : kSpeDisabled;
      return s;
    default: s.status = kSpeEnabled; return s;
  }
}

// ---- Services --------------------------------------------------------------------

uint8_t ServiceInfo(uint8_t id, Operation op) {
  if (g.sim_config == 0xFF) return 0;
  if (g.sim_config == 0xFC) return 1;
  if (id >= 64 && id <= 68) return 0;  // not personalised
  const bool chv1_step = (g.flags_a & 0x10) != 0;
  switch (op) {
    case kChange:
      if (id == kSpeChv1 && !chv1_step) return 0;
      [[fallthrough]];
    case kVerify:
    case kUnblock:
      if (id == kSpeChv2 || id == kSpePuk2) return g.flags_a >> 6;
      return 2;
    case kDisable:
      if (chv1_step) return static_cast<uint8_t>(acc3_0ActivationStatus(kSimSrvChv1Disable) & 0xFF);
      [[fallthrough]];
    case kEnable:
      if (!chv1_step) return 0;
      return id != kSpeChv1 ? 1 : 2;
  }
  din3_0GeneralDefense(DIN3_BLOCKING, kSpeDefOperation);
  return 0;
}

RtkMessage* ServicesList() {
  static constexpr struct {
    Operation op;
    uint8_t id;
  } kPairs[] = {{kVerify, 1},  {kChange, 1},  {kVerify, 2},  {kChange, 2},  {kEnable, 1}, {kDisable, 1},
                {kVerify, 64}, {kVerify, 65}, {kVerify, 66}, {kVerify, 67}, {kVerify, 68}};
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(36));
  if (m == nullptr) return nullptr;
  std::memset(RtkParams(m), 0, 28);
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = 7;
  for (size_t i = 0; i < 11; ++i) p[13 + i] = ServiceInfo(kPairs[i].id, kPairs[i].op);
  g.flags_b = static_cast<uint8_t>((g.flags_b & 0x3F) | (p[13 + 5] & 3) << 6);
  return m;
}

void SendServicesInd() {
  if (RtkMessage* m = ServicesList()) rap1_1SendAppiMessage(kPid, 0, RAP_APP_MMI, 0, APPI_SEC_SERVICES_IND, m);
}

// ---- Answers -----------------------------------------------------------------------

void Answer(RtkMessageId id, RtkMessage* m) {
  if (m == nullptr) return;
  const UpvOrigin& o = g.request.origin;
  const uint8_t instance = static_cast<uint8_t>(o.sender_instance >> 4);
  if (o.sender_pid == PID_ACC) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(instance, o.sender_pid), id, m);
  } else {
    rap1_1SendAppiMessage(kPid, 0, o.sender_pid, instance, id, m);
  }
}

// spe1_121SendMessage.
void SendResult(const CodeStatus& s) {
  const Request& q = g.request;
  const RtkMessageId base = q.origin.id;
  if (q.error == kSpeNoSimError && q.cause == kSpeCauseAccepted) {
    Answer(static_cast<RtkMessageId>((base & ~7) | kRtkCnf), upv0_2BuildSpvMessage(4, q.identifier, s.status, s.tries, s.third));
  } else {
    Answer(static_cast<RtkMessageId>((base & ~7) | kRtkErr),
           upv0_2BuildSpvMessage(6, q.error, q.cause, q.identifier, s.status, s.tries, s.third));
  }
}

void AskSimStatus() { upv1_0SimFileEnquireReq(kPid, kSimDfGsm, 0, nullptr); }

void SendToAcc(RtkMessageId id, int identifier = -1) {
  RtkMessage* m = identifier < 0 ? upv0_2BuildSpvMessage(0) : upv0_2BuildSpvMessage(1, identifier);
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_ACC), id, m);
}

void SendPin(RtkMessageId id, uint8_t chv, const char* code, const char* new_code = nullptr) {
  auto* m = static_cast<MobiSapPinReq*>(RtkGetMemory(sizeof(MobiSapPinReq)));
  if (m == nullptr) return;
  std::memset(RtkParams(&m->header), 0xFF, sizeof(MobiSapPinReq) - sizeof(RtkMessage));
  m->chv = chv;
  upv_PccToGsm8Bit(reinterpret_cast<const uint8_t*>(code), m->code, kSapCodeLength);
  std::memset(m->code + CodeLength(code), 0xFF, kSapCodeLength - CodeLength(code));
  if (new_code != nullptr) {
    upv_PccToGsm8Bit(reinterpret_cast<const uint8_t*>(new_code), m->new_code, kSapCodeLength);
    std::memset(m->new_code + CodeLength(new_code), 0xFF, kSapCodeLength - CodeLength(new_code));
  }
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_SAP), id, m);
}

// ---- Requests -------------------------------------------------------------------

const RtkTransition* Current() {
  const RtkTransition* s = nullptr;
  Rtk05_9GetActiveProcessState(kPid, &s);
  return s;
}

void Intake(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.request.origin);
  g.request.back = Current();
  g.request.identifier = Byte(r->message, 12);
  g.request.error = kSpeNoSimError;
  g.request.cause = kSpeCauseAccepted;
}

// spe1_103CheckPinCode.
uint8_t CheckPinCode(uint8_t id, Operation op, const char* code) {
  if (ServiceInfo(g.request.identifier, op) != 2) {
    tra1_3trace(kPid, "\t- spe1_103CheckPinCode - OPERATION NOT ALLOWED");
    return kSpeCauseNotAllowed;
  }
  return spe_CheckForm(id, code);
}

// spe1_104TestNewCodes.
uint8_t TestNewCodes(uint8_t id, Operation op, const char* a, const char* b) {
  uint8_t c = CheckPinCode(id, op, a);
  if (c != kSpeCauseAccepted) return c;
  c = CheckPinCode(id, op, b);
  if (c != kSpeCauseAccepted) return c;
  return std::strncmp(a, b, kSpeCodeField) != 0 ? kSpeCauseNewCodes : kSpeCauseAccepted;
}

// spe1_102VerifyCause.
const RtkTransition* VerifyCause(uint8_t cause) {
  g.request.cause = cause;
  const uint8_t id = g.request.identifier;
  if ((id >= 64 && id <= 79) || cause == kSpeCauseNotAllowed || id > 31) {
    CodeStatus s;
    if (cause == kSpeCauseNotAllowed) s.status = kSpeUnknown;
    else s.status = kSpeDisabled;
    SendResult(s);
    return nullptr;
  }
  if (cause == kSpeCauseAccepted) {
    tra1_3trace(kPid, "\t\treturn state : ar_spe_WaitSimAnswer");
    return ar_spe_WaitSimAnswer;
  }
  AskSimStatus();
  return ar_spe_StatusUpdate;
}

const RtkTransition* PinVerifyReq(RtkReceived* r) {
  Intake(r);
  char code[kSpeCodeField];
  CodeAt(r->message, 13, code);
  const uint8_t id = g.request.identifier;
  uint8_t cause = CheckPinCode(id, kVerify, code);
  if (cause == kSpeCauseAccepted) {
    if (id < 16) {
      if (id == kSpePhoneLock) {
        if (auto* m = static_cast<MobiSapByteMsg*>(RtkGetMemory(sizeof(MobiSapByteMsg)))) {
          m->value = kSpePhoneLock;
          Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SAP), RtkAddress(0, kPid), MOBI_SAP_PIN_VERIFY_CNF, m);
        }
      } else {
        if (id == kSpeChv1) std::memcpy(g.chv1, code, kSpeCodeField);
        SendPin(MOBI_SAP_PIN_VERIFY_REQ, id, code);
      }
    } else if (id >= 64 && id <= 79) {
      cause = kSpeCauseWrongPersonalisation;
    } else {
      din3_0GeneralDefense(DIN3_BLOCKING, kSpeDefVerifyId);
    }
  }
  Wipe(code);
  tra1_3trace(kPid, "SPE verify of code %u, cause %u", id, cause);
  return VerifyCause(cause);
}

const RtkTransition* PukVerifyReq(RtkReceived* r) {
  Intake(r);
  char puk[kSpeCodeField], a[kSpeCodeField], b[kSpeCodeField];
  CodeAt(r->message, 13, puk);
  CodeAt(r->message, 22, a);
  CodeAt(r->message, 31, b);
  const uint8_t id = g.request.identifier;
  uint8_t cause = (id == kSpePuk1 || id == kSpePuk2) ? CheckPinCode(id, kUnblock, puk) : static_cast<uint8_t>(kSpeCauseNotAllowed);
  if (cause == kSpeCauseAccepted) cause = TestNewCodes(static_cast<uint8_t>(id - 16), kUnblock, a, b);
  if (cause == kSpeCauseAccepted) {
    if (id == kSpePuk1) std::memcpy(g.chv1, a, kSpeCodeField);
    SendPin(MOBI_SAP_PIN_UNBLOCK_REQ, static_cast<uint8_t>(id - 16), puk, a);
  }
  Wipe(puk), Wipe(a), Wipe(b);
  return VerifyCause(cause);
}

const RtkTransition* PinChangeReq(RtkReceived* r) {
  Intake(r);
  char old[kSpeCodeField], a[kSpeCodeField], b[kSpeCodeField];
  CodeAt(r->message, 13, old);
  CodeAt(r->message, 22, a);
  CodeAt(r->message, 31, b);
  const uint8_t id = g.request.identifier;
  uint8_t cause = CheckPinCode(id, kChange, old);
  if (cause == kSpeCauseAccepted) cause = TestNewCodes(id, kChange, a, b);
  if (cause == kSpeCauseAccepted && id > 15) cause = kSpeCauseChangeId;
  if (cause == kSpeCauseAccepted) {
    if (id == kSpeChv1) std::memcpy(g.chv1, a, kSpeCodeField);
    SendPin(MOBI_SAP_PIN_CHANGE_REQ, id, old, a);
  }
  Wipe(old), Wipe(a), Wipe(b);
  return VerifyCause(cause);
}

const RtkTransition* PinChgStatusReq(RtkReceived* r) {
  Intake(r);
  char code[kSpeCodeField];
  CodeAt(r->message, 13, code);
  const bool enable = r->message->op == APPI_SEC_PIN_ENABLE_REQ;
  const uint8_t id = g.request.identifier;
  const uint8_t cause = CheckPinCode(id, enable ? kEnable : kDisable, code);
  if (cause == kSpeCauseAccepted) {
    std::memcpy(g.chv1, code, kSpeCodeField);
    SendPin(enable ? MOBI_SAP_PIN_ENABLE_REQ : MOBI_SAP_PIN_DISABLE_REQ, id, code);
  }
  Wipe(code);
  return VerifyCause(cause);
}

const RtkTransition* PinStatusReq(RtkReceived* r) {
  Intake(r);
  if (g.status_answer != nullptr) RtkReleaseMemory(g.status_answer);
  g.status_answer = static_cast<RtkMessage*>(RtkGetMemory(64));
  if (g.status_answer != nullptr) {
    std::memset(RtkParams(g.status_answer), 0, 56);
    uint8_t* p = reinterpret_cast<uint8_t*>(g.status_answer);
    const uint8_t n = std::min<uint8_t>(Byte(r->message, 12), 6);
    p[12] = n;
    for (uint8_t i = 0; i < n; ++i) p[16 + 8 * i] = Byte(r->message, 13 + i);
  }
  AskSimStatus();
  return nullptr;
}

const RtkTransition* PinStatusCnf(RtkReceived* r) {
  RtkMessage* a = g.status_answer;
  g.status_answer = nullptr;
  const SimStatus sim = ReadSimStatus(r->message);
  if (a != nullptr) {
    uint8_t* p = reinterpret_cast<uint8_t*>(a);
    for (uint8_t i = 0; i < p[12]; ++i) {
      uint8_t* e = p + 16 + 8 * i;
      const uint8_t id = e[0];
      uint8_t mn = 0, mx = 0;
      spe1_105ReturnLengths(id, &mn, &mx);
      e[3] = mn, e[4] = mx;
      CodeStatus s;
      if (id <= 31) s = GetChvStatus(id, sim);
      else if (id >= 64 && id <= 79) s.status = kSpeDisabled;  // not personalised
      else s.status = kSpeEnabled;
      e[1] = s.status, e[2] = s.tries, e[5] = s.third;
    }
    const UpvOrigin& o = g.request.origin;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(static_cast<uint8_t>(o.sender_instance >> 4), o.sender_pid),
                            static_cast<RtkMessageId>((o.id & ~7) | kRtkCnf), a);
  }
  return g.request.back != nullptr ? g.request.back : ar_spe_Idle;
}

const RtkTransition* VerificationCnf(RtkReceived*) {
  const uint8_t id = g.request.identifier;
  const RtkMessageId req = g.request.origin.id;
  if (req == APPI_SEC_PIN_VERIFY_REQ || req == APPI_SEC_PIN_UNBLOCK_REQ || req == SPV_SEC_RECONFIGURATION_REQ) {
    const uint8_t base = static_cast<uint8_t>(id & ~0x10);
    if (base == kSpeChv1 || base == kSpePhoneLock) SendToAcc(SPV_SEC_PIN1_VERIFY_IND);
    else SendToAcc(SPV_SEC_PIN_VERIFY_IND, id);
  }
  if (id == kSpeChv1 || id == kSpePuk1) {
    for (auto& c : g.copies) std::memcpy(c, g.chv1, kSpeCodeField);
  }
  Wipe(g.chv1);
  AskSimStatus();
  return nullptr;
}

const RtkTransition* VerificationErr(RtkReceived* r) {
  g.request.error = Byte(r->message, 9);
  g.request.cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  Wipe(g.chv1);
  AskSimStatus();
  return nullptr;
}

const RtkTransition* StatusUpdate(RtkReceived* r) {
  const uint8_t id = g.request.identifier;
  const CodeStatus s = GetChvStatus(id, ReadSimStatus(r->message));
  if (s.tries == 0 && id != kSpePhoneLock) {
    if (id == kSpeChv1) {
      WipeCopies();
      SendToAcc(SPV_SEC_PIN1_BLOCKED_IND);
    } else {
      SendToAcc(SPV_SEC_PIN_BLOCKED_IND, id);
    }
  }
  SendResult(s);
  return g.request.back != nullptr ? g.request.back : ar_spe_Idle;
}

bool CopiesValid() {
  if (g.copies[0][0] == 0) return false;
  return std::memcmp(g.copies[0], g.copies[1], kSpeCodeField) == 0 &&
         std::memcmp(g.copies[0], g.copies[2], kSpeCodeField) == 0;
}

const RtkTransition* RestartSpvSec(RtkReceived* r) {
  Intake(r);
  g.request.identifier = kSpeChv1;
  g.request.back = ar_spe_Idle;
  if (CopiesValid()) {
    std::memcpy(g.chv1, g.copies[0], kSpeCodeField);
    Wipe(g.copies[0]);
    SendPin(MOBI_SAP_PIN_VERIFY_REQ, kSpeChv1, g.chv1);
    return ar_spe_WaitSimAnswer;
  }
  g.request.cause = kSpeCauseNoCopy;
  AskSimStatus();
  return ar_spe_StatusUpdate;
}

// The CHV1 step of the start-up, and the personalisation steps, which
// answer "not personalised" (done) at once.
const RtkTransition* StartInitChv1Req(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  const uint8_t answer = Byte(r->message, 13);
  if (r->message->op == SPV_SEC_START_INIT_CHV1_REQ) {
    g.flags_a |= 0x10;
    if (answer == 0xFF) g.flags_a |= 0x08;
    const RtkMessage* list = ServicesList();
    const uint8_t disable = list != nullptr ? reinterpret_cast<const uint8_t*>(list)[18] : 0;
    if (list != nullptr) RtkReleaseMemory(const_cast<RtkMessage*>(list));
    if ((disable & 3) != (g.flags_b >> 6)) SendServicesInd();
    acc3_130EndOfSpvInit(kPid, &origin, answer == 0xFF ? 0xFF : 0, kInitStepChv1);
    return nullptr;
  }
  acc3_130EndOfSpvInit(kPid, &origin, answer == 0xFF ? 0xFF : 0, Byte(r->message, 12));
  return nullptr;
}

const RtkTransition* ServicesReq(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  if (RtkMessage* m = ServicesList())
    rap1_1SendAppiMessage(kPid, 0, origin.sender_pid, static_cast<uint8_t>(origin.sender_instance >> 4),
                          APPI_SEC_SERVICES_CNF, m);
  return nullptr;
}

const RtkTransition* SimConfig(RtkReceived* r) {
  g.sim_config = Byte(r->message, 12);
  if (g.sim_config == 0xFC) {
    // No SIM: the code it took is kept for no later card.
    Wipe(g.chv1);
    WipeCopies();
    SendServicesInd();
  }
  return nullptr;
}

const RtkTransition* SimPhaseReading(RtkReceived* r) {
  const uint8_t phase = Byte(r->message, 12);
  const uint8_t old = g.flags_a >> 6;
  const uint8_t now = phase <= 1 ? 1 : 2;
  tra1_3trace(kPid, now == 1 ? "\t\t\tCHV2 / Unblock CHV2 management NOT allowed"
                             : "\t\t\tCHV2 / Unblock CHV2 management allowed");
  g.flags_a = static_cast<uint8_t>((g.flags_a & 0x3F) | now << 6);
  if (now != old) SendServicesInd();
  return nullptr;
}

const RtkTransition* ServicesInd(RtkReceived*) {
  SendServicesInd();
  return nullptr;
}

extern const RtkTransition* const kStates[];

const RtkTransition* DefaultCase(RtkReceived* r) {
  upv0_70UnexpectedEvent(kModule, kPid, kStates, r);
  return nullptr;
}

extern const RtkTransition kCommon[];

constexpr uint16_t kSaved[] = {SPV_SEC_START_INIT_CHV1_REQ, SPV_SEC_START_INIT_SIMLCK_REQ, SPV_SEC_START_INIT_DCK_REQ,
                               APPI_SEC_PIN_STATUS_REQ,     SPV_SEC_PIN_STATUS_REQ,        SPV_SEC_RECONFIGURATION_REQ,
                               APPI_SEC_PIN_VERIFY_REQ,     APPI_SEC_PIN_UNBLOCK_REQ,      APPI_SEC_PIN_CHANGE_REQ,
                               APPI_SEC_PIN_ENABLE_REQ,     APPI_SEC_PIN_DISABLE_REQ,      APPI_SEC_SERVICES_REQ,
                               0xFFFF};

}  // namespace

const RtkTransition ar_spe_Idle[] = {
    RtkRow(SPV_SEC_START_INIT_CHV1_REQ, StartInitChv1Req, nullptr),
    RtkRow(SPV_SEC_START_INIT_SIMLCK_REQ, StartInitChv1Req, nullptr),
    RtkRow(SPV_SEC_START_INIT_DCK_REQ, StartInitChv1Req, nullptr),
    RtkRow(APPI_SEC_PIN_STATUS_REQ, PinStatusReq, ar_spe_WaitSimAnswer),
    RtkRow(SPV_SEC_PIN_STATUS_REQ, PinStatusReq, ar_spe_WaitSimAnswer),
    RtkRow(SPV_SEC_RECONFIGURATION_REQ, RestartSpvSec, kRtkFromHandler),
    RtkRow(APPI_SEC_PIN_VERIFY_REQ, PinVerifyReq, kRtkFromHandler),
    RtkRow(APPI_SEC_PIN_UNBLOCK_REQ, PukVerifyReq, kRtkFromHandler),
    RtkRow(APPI_SEC_PIN_CHANGE_REQ, PinChangeReq, kRtkFromHandler),
    RtkRow(APPI_SEC_PIN_ENABLE_REQ, PinChgStatusReq, kRtkFromHandler),
    RtkRow(APPI_SEC_PIN_DISABLE_REQ, PinChgStatusReq, kRtkFromHandler),
    RtkRow(APPI_SEC_SERVICES_REQ, ServicesReq, nullptr),
    RtkContinueRow(kCommon),
};

const RtkTransition ar_spe_WaitSimAnswer[] = {
    RtkRow(MOBI_SAP_FILE_ENQUIRE_CNF, PinStatusCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_ERR, PinStatusCnf, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_VERIFY_CNF, VerificationCnf, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_UNBLOCK_CNF, VerificationCnf, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_CHANGE_CNF, VerificationCnf, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_ENABLE_CNF, VerificationCnf, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_DISABLE_CNF, VerificationCnf, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_VERIFY_ERR, VerificationErr, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_UNBLOCK_ERR, VerificationErr, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_CHANGE_ERR, VerificationErr, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_ENABLE_ERR, VerificationErr, ar_spe_StatusUpdate),
    RtkRow(MOBI_SAP_PIN_DISABLE_ERR, VerificationErr, ar_spe_StatusUpdate),
    RtkSaveRow(kSaved),
    RtkContinueRow(kCommon),
};

const RtkTransition ar_spe_StatusUpdate[] = {
    RtkRow(MOBI_SAP_FILE_ENQUIRE_CNF, StatusUpdate, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_ERR, StatusUpdate, kRtkFromHandler),
    RtkSaveRow(kSaved),
    RtkContinueRow(kCommon),
};

namespace {
const RtkTransition kCommon[] = {
    RtkRow(SPV_SEC_SIM_CONFIG_IND, SimConfig, nullptr),
    RtkRow(SPV_SEC_SIM_PHASE_IND, SimPhaseReading, nullptr),
    RtkRow(SPV_NEW_STATUS_IND, ServicesInd, nullptr),
    RtkDefaultRow(DefaultCase, nullptr),
};
const RtkTransition* const kStates[] = {ar_spe_Idle, ar_spe_WaitSimAnswer, ar_spe_StatusUpdate, nullptr};
}  // namespace

extern "C" void spe1_100InitInstance(void) {
  upv0_4CreateInstance(kPid);
  g.request = Request{};
  g.flags_a = g.flags_b = 0;
  Wipe(g.chv1);
  WipeCopies();
  g.sim_config = 0xFF;
}

void spe1_105ReturnLengths(uint8_t id, uint8_t* mn, uint8_t* mx) {
  if (id == kSpeChv1 || id == kSpeChv2 || id == kSpePhoneLock || id == 68) {
    *mn = 4, *mx = 8;
  } else if (id == kSpePuk1 || id == kSpePuk2 || (id >= 64 && id <= 67)) {
    *mn = 8, *mx = 8;
  } else {
    din3_0GeneralDefense(DIN3_BLOCKING, kSpeDefLengths);
    *mn = 0, *mx = 0;
  }
}

uint8_t spe_CheckForm(uint8_t id, const char* code) {
  uint8_t mn = 0, mx = 0;
  spe1_105ReturnLengths(id, &mn, &mx);
  const size_t n = CodeLength(code);
  if (n < mn || n > mx) return kSpeCauseLength;
  char text[kSpeCodeField + 1] = {};
  std::memcpy(text, code, std::min(n, kSpeCodeField));
  const uint8_t digits = upv0_60CheckDigitFormat(text);
  Wipe(text);
  return digits == 0 ? kSpeCauseAccepted : kSpeCauseNotDigit;
}

bool spe_CopiesValid() { return CopiesValid(); }
