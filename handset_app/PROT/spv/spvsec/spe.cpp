// The security process: requests, form checks, the SIM's answers, status
// updates, CHV1 re-presentation, the services list and the SIM-lock
// personalisation. Traces name code identifiers and categories, never a
// code, a key or the IMEI.
#include "handset_app/PROT/spv/spvsec/spe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handset_app/PROT/spv/spvsec/spe_simlock.h"
#include "handset_app/appmodules/mmi_modules.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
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
  // The SIM-lock steps.
  UpvOrigin init_origin{};
  uint8_t init_step = 0;
  uint8_t init_answer = 0;
  uint8_t order[kSpeCategoryCount] = {0, 1, 2, 3, 4};  // the ordered category table
  uint8_t gid1[3] = {0xFF, 0xFF, 0xFF};
  uint8_t gid2 = 0xFF;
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

// ---- Personalisation data -------------------------------------------------------

constexpr uint8_t kInitStepSimLock = 30;
constexpr uint8_t kInitStepDck = 31;
constexpr BlockName kSimIdentityBlock = eep::block::HEE_SETTINGS_IMSI;
constexpr BlockName kImeiBlock = static_cast<BlockName>(eep::HEE_IMEI_SECTION << 8);
constexpr size_t kImeiAt = 8;

bool IsCategory(uint8_t id) { return id >= kSpeFirstCategory && id < kSpeFirstCategory + kSpeCategoryCount; }

// A copy of the configuration; false (zeros) while the section cannot be read.
bool LoadConfig(SpeSimLockConfig* c) {
  std::memset(c, 0, sizeof *c);
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(kSpeConfigBlock);
  if (s == nullptr) return false;
  std::memcpy(c, s + kSpeConfigAt, sizeof *c);
  return true;
}

void SaveConfig(const SpeSimLockConfig& c) {
  hfd_SaveBlockPartAndWait(kSpeConfigBlock, kSpeConfigAt, reinterpret_cast<const uint8_t*>(&c), sizeof c);
}

bool LoadCodeHead(uint8_t index, SpeCodeBlockHead* h) {
  std::memset(h, 0, sizeof *h);
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSpeCodeBlock[index]);
  if (b == nullptr) return false;
  std::memcpy(h, b, sizeof *h);
  return true;
}

uint8_t Maximum(const SpeCodeBlockHead& h) { return h.maximum != 0 ? h.maximum : kSpeDefaultMaximum; }

// The inserted SIM's identity (block 0x0F37); zeros when unreadable.
void SimIdentity(uint8_t out[8]) {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSimIdentityBlock);
  if (b != nullptr) std::memcpy(out, b, 8);
  else std::memset(out, 0, 8);
}

uint16_t Word(const uint8_t b[2]) { return static_cast<uint16_t>(b[0] << 8 | b[1]); }
void PutWord(uint8_t b[2], uint16_t w) { b[0] = static_cast<uint8_t>(w >> 8), b[1] = static_cast<uint8_t>(w); }
void Twice(SpeByteCopy* at, uint8_t v) { at->value = at->copy = v; }

// The country word of bytes 0 and 1 of the SIM identity, as ACC forms it.
uint16_t CountryWord(const uint8_t id[8]) {
  return static_cast<uint16_t>((id[1] & 0x0F) << 12 | (id[0] >> 4) << 8 | 0xF0 | id[1] >> 4);
}

// spe1_125GetMeSimLocation: entry i of the ordered table is the record its
// location names.
void BuildOrder(const SpeSimLockConfig& c) {
  for (uint8_t i = 0; i < kSpeCategoryCount; ++i) {
    const uint8_t l = c.category[i].location;
    g.order[i] = l < kSpeCategoryCount ? l : i;
  }
}

// spe1_111ResetAllCounters: every category's tries back to its maximum, the
// failure counters of the code blocks to 0.
void ResetAllCounters(SpeSimLockConfig* c) {
  for (auto& r : c->category) r.tries = r.maximum;
  SaveConfig(*c);
  const uint8_t zero = 0;
  for (uint8_t i = 0; i < kSpeCategoryCount; ++i)
    hfd_SaveBlockPartAndWait(kSpeCodeBlock[i], offsetof(SpeCodeBlockHead, failures), &zero, 1);
}

// spe1_120ResetAutolock.
void ResetAutoLock(SpeSimLockConfig* c) {
  c->auto_lock = 0;
  ResetAllCounters(c);
  tra1_3trace(kPid, "\tSPE - automatic lock made");
  if (RtkMessage* m = upv0_2BuildSpvMessage(0)) rap1_1SendAppiMessage(kPid, 0, RAP_APP_MMI, 0, APPI_SEC_AUTO_LOCK_IND, m);
}

// spe1_113GetAllStatusLocation.
CodeStatus GetAllStatusLocation(uint8_t id) {
  CodeStatus s;
  SpeSimLockConfig c;
  LoadConfig(&c);
  const uint8_t i = static_cast<uint8_t>(id - kSpeFirstCategory);
  const uint8_t l = IsCategory(id) ? c.category[i].location : i;
  if (IsCategory(id) && l != i && l < kSpeCategoryCount) {
    s.status = kSpeNotAllowed;
  } else {
    s.status = kSpeDisabled;
  }
  s.tries = 255, s.third = 255;
  return s;
}

// The category's control key in its 8-digit form; empty when unreadable.
void ExpectedKey(uint8_t index, char out[kSpeCodeField]) {
  std::memset(out, 0, kSpeCodeField);
  uint32_t code = 0;
  if (acc1_ReadStoredCode(static_cast<uint8_t>(kSpeFirstCategory + index), &code) == 0) return;
  sec1_DecodeSecurityCode(code, out);
}

// ---- Services --------------------------------------------------------------------

uint8_t ServiceInfo(uint8_t id, Operation op) {
  if (g.sim_config == 0xFF) return 0;
  if (g.sim_config == 0xFC) return 1;
  if (IsCategory(id)) {
    // The personalisation status, above 1 counting as 2; a control code is
    // only ever verified, never sent to the SIM.
    if (op != kVerify) return 0;
    return std::min<uint8_t>(GetAllStatusLocation(id).status, 2);
  }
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
    if (IsCategory(id)) s = GetAllStatusLocation(id);
    else if (cause == kSpeCauseNotAllowed) s.status = kSpeUnknown;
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
    } else if (IsCategory(id)) {
      cause = spe1_110VerifySimMeCode(code, id);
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
      else if (IsCategory(id)) s = GetAllStatusLocation(id);
      else if (id >= 64 && id <= 79) s.status = kSpeDisabled;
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

// The CHV1 step of the start-up.
const RtkTransition* StartInitChv1Req(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  const uint8_t answer = Byte(r->message, 13);
  g.flags_a |= 0x10;
  if (answer == 0xFF) g.flags_a |= 0x08;
  const RtkMessage* list = ServicesList();
  const uint8_t disable = list != nullptr ? reinterpret_cast<const uint8_t*>(list)[18] : 0;
  if (list != nullptr) RtkReleaseMemory(const_cast<RtkMessage*>(list));
  if ((disable & 3) != (g.flags_b >> 6)) SendServicesInd();
  acc3_130EndOfSpvInit(kPid, &origin, answer == 0xFF ? 0xFF : 0, kInitStepChv1);
  return nullptr;
}

// ---- SIM-lock steps ----------------------------------------------------------------

enum Chain : uint8_t { kChainGid1, kChainGid2, kChainAcc, kChainScen, kChainOns, kChainScenEnd, kChainCnl, kChainAutoLock, kChainEnd };

// The data of a binary read answer, its length checked against the bytes
// received.
size_t ReadData(const RtkMessage* m, const uint8_t** data) {
  *data = nullptr;
  if (m->length < offsetof(MobiSapBinaryReadCnf, data)) return 0;
  const auto* a = reinterpret_cast<const MobiSapBinaryReadCnf*>(m);
  const size_t received = m->length - offsetof(MobiSapBinaryReadCnf, data);
  size_t n = a->length;
  if (n > received || n > kSapAnswerDataMax) {
    tra1_3trace(kPid, "\tSPE - read answer of %u bytes holds %u", static_cast<unsigned>(n), static_cast<unsigned>(received));
    n = std::min<size_t>(received, kSapAnswerDataMax);
  }
  *data = a->data;
  return n;
}

// spe1_60SendInitCnf.
void SendInitCnf() {
  acc3_130EndOfSpvInit(kPid, &g.init_origin, g.init_answer, g.init_step);
  SendServicesInd();
}

// spe1_17InitFailure.
const RtkTransition* InitFailure(RtkReceived* r) {
  acc3_131IncorrectInitPhase(kPid, &g.init_origin, g.init_answer, g.init_step, r != nullptr ? r->message : nullptr);
  SendServicesInd();
  return ar_spe_Idle;
}

// spe1_118CheckAutoLock.
void CheckAutoLock() {
  SpeSimLockConfig c;
  if (!LoadConfig(&c) || c.auto_lock == 0) return;
  uint8_t id[8];
  SimIdentity(id);
  const uint16_t country = CountryWord(id), network = id[2];
  const uint8_t subset = id[3];
  bool known = false, all_free = true;
  for (const auto& e : c.lock) {
    if (Word(e.country) != 0xFFFF || Word(e.network) != 0xFFFF) all_free = false;
    if (Word(e.country) == country && Word(e.network) == network) known = true;
  }
  if (!known && !all_free) {
    tra1_3trace(kPid, "\tSPE - another network is locked");
    return;
  }
  const uint8_t f = c.auto_lock;
  if (((f & kSpeAutoGid1) != 0 && g.gid1[0] == 0xFF) || ((f & kSpeAutoGid2) != 0 && g.gid2 == 0xFF) ||
      ((f & kSpeAutoAcc) != 0 && (g.flags_a & 0x04) == 0) || ((f & kSpeAutoOns) != 0 && (g.flags_a & 0x01) == 0)) {
    tra1_3trace(kPid, "\tSPE - automatic lock conditions not met");
    return;
  }
  for (auto& e : c.lock) PutWord(e.country, 0xFFFF);
  SpeLockEntry& e = c.lock[0];
  PutWord(e.country, country);
  PutWord(e.network, network);
  Twice(&e.subset, subset);
  for (int i = 0; i < 3; ++i) Twice(&e.gid1[i].b, g.gid1[i]);
  Twice(&e.gid2, g.gid2);
  for (int i = 0; i < 4; ++i) Twice(&e.imsi[i].b, id[4 + i]);
  ResetAutoLock(&c);
}

// spe1_119StoreCnlFile: the lock table from EF CNL's 6-byte entries.
void StoreCnlFile(const uint8_t* data, size_t length) {
  SpeSimLockConfig c;
  if (!LoadConfig(&c) || c.auto_lock == 0) return;
  if ((g.flags_a & 0x04) == 0 && (c.auto_lock & kSpeAutoAcc) != 0) return;
  uint8_t id[8];
  SimIdentity(id);
  for (auto& e : c.lock) PutWord(e.country, 0xFFFF), PutWord(e.network, 0xFFFF);
  const size_t n = std::min<size_t>(length / 6, kSpeLockEntries);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* in = data + 6 * i;
    if (in[0] == 0xFF) break;
    SpeLockEntry& e = c.lock[i];
    uint16_t mcc = 0, mnc = 0;
    upv3_50GetPlmnElements(in, &mcc, &mnc);
    PutWord(e.country, mcc);
    PutWord(e.network, mnc);
    e.subset.value = in[3];
    e.subset.copy = (in[3] & 0xF0) == 0 ? static_cast<uint8_t>(in[3] | 0x90) : in[3];
    e.gid1[0].b.value = in[4];
    e.gid1[1].b.value = 0x00;
    e.gid1[2].b.value = 0xFE;
    e.gid2.value = in[5];
    for (int k = 0; k < 4; ++k) e.imsi[k].b.value = id[4 + k];
  }
  ResetAutoLock(&c);
}

// spe1_130Automa: asks for the next file from `from` on, or ends the step.
const RtkTransition* Automa(uint8_t from) {
  SpeSimLockConfig c;
  LoadConfig(&c);
  for (uint8_t at = from;; ++at) {
    switch (at) {
      case kChainGid1:
        if (acc3_11SimBinaryReadReq(kPid, kSimEfGid1) != 0) return ar_spe_ReadGid1SimFile;
        at = kChainGid2;  // EF GID2 only when EF GID1 is accessible
        break;
      case kChainGid2:
        if (acc3_11SimBinaryReadReq(kPid, kSimEfGid2) != 0) return ar_spe_ReadGid2SimFile;
        break;
      case kChainAcc:
        if ((c.auto_lock & kSpeAutoAcc) != 0 && acc3_11SimBinaryReadReq(kPid, kSimEfAcc) != 0)
          return ar_spe_ReadAccSimFile;
        break;
      case kChainScen:
        if (c.scen_mode == 0) {
          g.flags_a &= static_cast<uint8_t>(~0x02);
          at = kChainScenEnd;
          break;
        }
        if (acc3_11SimBinaryReadReq(kPid, kSimEf2FE6) != 0) return ar_spe_ReadScenSimFile;
        break;
      case kChainOns:
        if ((c.auto_lock & kSpeAutoOns) != 0 && acc3_11SimBinaryReadReq(kPid, kSimEfOns) != 0)
          return ar_spe_ReadOnsSimFile;
        break;
      case kChainScenEnd:
        if (c.scen_mode == kSpeScenSpecial) g.flags_a &= static_cast<uint8_t>(~0x02);
        break;
      case kChainCnl:
        if ((c.auto_lock & kSpeAutoCnl) != 0 && acc3_11SimBinaryReadReq(kPid, kSimEfCnl) != 0)
          return ar_spe_ReadCnlSimFile;
        break;
      case kChainAutoLock:
        CheckAutoLock();
        break;
      default:
        SendInitCnf();
        return ar_spe_Idle;
    }
  }
}

// spe1_5StartInitReq: the SIM-lock step.
const RtkTransition* StartInitSimLock(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  g.init_step = kInitStepSimLock;
  g.flags_a = static_cast<uint8_t>((g.flags_a & ~0x05) | 0x22);
  std::memset(g.gid1, 0xFF, sizeof g.gid1);
  g.gid2 = 0xFF;
  SpeSimLockConfig c;
  if (LoadConfig(&c)) {
    BuildOrder(c);
    uint8_t id[8];
    SimIdentity(id);
    if (std::memcmp(c.imsi, id, sizeof id) == 0) {
      for (uint8_t i = 0; i < kSpeCategoryCount; ++i) {
        const SpeCategoryRecord& rec = c.category[g.order[i]];
        if (rec.enabled == 0 || rec.tries != 0) continue;
        if (c.reset_budget != 0) {
          --c.reset_budget;
          tra1_3trace(kPid, "\tSPE - counters reset, %u resets left", c.reset_budget);
          ResetAllCounters(&c);
        }
        break;
      }
    }
  }
  g.init_answer = Byte(r->message, 13) == 0xFF ? 0xFF : 0;
  if (g.init_answer != 0) g.flags_a |= 0x08;
  return Automa(kChainGid1);
}

const RtkTransition* ReadGid1(RtkReceived* r) {
  const uint8_t* d = nullptr;
  const size_t n = ReadData(r->message, &d);
  for (size_t i = 0; i < 3 && i < n; ++i) g.gid1[i] = d[i];
  tra1_3trace(kPid, "\t\tGID1 first byte : 0x%x", g.gid1[0]);
  return Automa(kChainGid2);
}

const RtkTransition* ReadGid2(RtkReceived* r) {
  const uint8_t* d = nullptr;
  if (ReadData(r->message, &d) >= 1) g.gid2 = d[0];
  tra1_3trace(kPid, "\t\tGID2 first byte : 0x%x", g.gid2);
  return Automa(kChainAcc);
}

const RtkTransition* ReadAcc(RtkReceived* r) {
  const uint8_t* d = nullptr;
  if (ReadData(r->message, &d) >= 1) {
    tra1_3trace(kPid, "\t\tACC group 15 : 0x%x", d[0] & 0x80);
    if ((d[0] & 0x80) == 0) g.flags_a |= 0x04;
  }
  return Automa(kChainScen);
}

const RtkTransition* ReadScen(RtkReceived* r) {
  const uint8_t* d = nullptr;
  if (ReadData(r->message, &d) >= 1 && (d[0] == '"' || (d[0] >= '0' && d[0] <= '8')))
    g.flags_a &= static_cast<uint8_t>(~0x02);
  return Automa(kChainOns);
}

const RtkTransition* ReadOns(RtkReceived* r) {
  const uint8_t* d = nullptr;
  const size_t n = std::min<size_t>(ReadData(r->message, &d), 9);
  size_t used = 0;
  while (used < n && d[used] != 0xFF) ++used;
  uint8_t name[10] = {};
  upv_Gsm8BitToPcc(d, used, name, sizeof name - 1);
  g.flags_a &= static_cast<uint8_t>(~0x02);
  if (std::strcmp(reinterpret_cast<const char*>(name), "GOODS-IN") != 0) g.flags_a |= 0x01;
  return Automa(kChainScenEnd);
}

const RtkTransition* ReadCnl(RtkReceived* r) {
  const uint8_t* d = nullptr;
  const size_t n = ReadData(r->message, &d);
  StoreCnlFile(d, n);
  return Automa(kChainAutoLock);
}

// spe1_112ResetAllSimMeStatus: disables the categories whose result is 1.
bool DisableCategories(const uint8_t results[4]) {
  SpeSimLockConfig c;
  if (!LoadConfig(&c)) return false;
  bool changed = false;
  for (uint8_t i = 0; i < 4; ++i) {
    if (results[i] != kSpeKeyRight || c.category[i].enabled == 0) continue;
    c.category[i].enabled = 0;
    changed = true;
    tra1_3trace(kPid, "\tSPE - category %u disabled", kSpeFirstCategory + i);
  }
  if (changed) SaveConfig(c);
  return changed;
}

// spe1_30DckFileRequest: the DCK step.
const RtkTransition* StartInitDck(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.init_origin);
  g.init_step = kInitStepDck;
  g.init_answer = Byte(r->message, 13) == 0xFF ? 0xFF : 0;
  if (acc3_11SimBinaryReadReq(kPid, kSimEfDck) != 0) return ar_spe_ReadDckSimFile;
  SendInitCnf();
  return ar_spe_Idle;
}

// spe1_31ReadDckFile.
const RtkTransition* ReadDck(RtkReceived* r) {
  const uint8_t* d = nullptr;
  const size_t n = ReadData(r->message, &d);
  char keys[4][kSpeCodeField] = {};
  for (size_t k = 0; k < 4; ++k) {
    if (4 * k + 4 > n) {
      keys[k][0] = static_cast<char>(0xFF);  // absent
      continue;
    }
    if (d[4 * k] == 0xFF) {
      keys[k][0] = static_cast<char>(0xFF);
      continue;
    }
    upv3_2BcdToStr(d + 4 * k, 8, keys[k], kSpeCodeField);
  }
  uint8_t results[4];
  spe1_122CheckDepersCmd(keys, results);
  for (auto& k : keys) Wipe(k);
  DisableCategories(results);
  if (acc3_12SimBinaryUpdReq(kPid, kSimEfDck, 0, nullptr, static_cast<uint16_t>(n)) != 0) return nullptr;
  SendInitCnf();
  return ar_spe_Idle;
}

const RtkTransition* DckUpdated(RtkReceived*) {
  SendInitCnf();
  return ar_spe_Idle;
}

// The handset's IMEI as 15 upper-case hexadecimal digits.
void ImeiText(char out[16]) {
  std::memset(out, 0, 16);
  const uint8_t* s = hfd2_30ReadBlockNameInRamImage(kImeiBlock);
  if (s == nullptr) return;
  s += kImeiAt;
  for (int i = 0; i < 7; ++i) std::snprintf(out + 2 * i, 3, "%02X", s[i]);
  std::snprintf(out + 14, 2, "%X", s[7] >> 4);
}

// spe1_40SmsDepers.
const RtkTransition* SmsDepers(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  char imei[16];
  ImeiText(imei);
  const RtkMessage* m = r->message;
  char keys[4][kSpeCodeField] = {};
  char theirs[16] = {};
  for (size_t k = 0; k < 4; ++k)
    for (size_t i = 0; i < 8; ++i) keys[k][i] = static_cast<char>(Byte(m, 12 + 8 * k + i));
  for (size_t i = 0; i < 15; ++i) theirs[i] = static_cast<char>(Byte(m, 44 + i));
  uint8_t results[4] = {kSpeKeyOtherImei, kSpeKeyOtherImei, kSpeKeyOtherImei, kSpeKeyOtherImei};
  if (imei[0] != 0 && std::memcmp(imei, theirs, 15) == 0) {
    const uint8_t wrong = spe1_122CheckDepersCmd(keys, results);
    const bool changed = DisableCategories(results);
    if (wrong == 0 && changed) SendServicesInd();
  } else {
    tra1_3trace(kPid, "\tSPE - de-personalisation for another handset");
  }
  for (auto& k : keys) Wipe(k);
  if (auto* cnf = static_cast<RtkMessage*>(RtkGetMemory(33))) {
    uint8_t* p = reinterpret_cast<uint8_t*>(cnf);
    std::memset(p + 8, 0, 25);
    std::memcpy(p + 12, imei, 15);
    p[27] = 128;
    std::memcpy(p + 28, results, 4);
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_ACC), SPV_SEC_DEPERSONNALISATION_CNF, cnf);
  }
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
    RtkRow(SPV_SEC_START_INIT_SIMLCK_REQ, StartInitSimLock, kRtkFromHandler),
    RtkRow(SPV_SEC_START_INIT_DCK_REQ, StartInitDck, kRtkFromHandler),
    RtkRow(SPV_SEC_DEPERSONNALISATION_REQ, SmsDepers, nullptr),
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

#define SPE_READ_STATE(name, handler)                                  \
  const RtkTransition name[] = {                                       \
      RtkRow(MOBI_SAP_BINARY_READ_CNF, handler, kRtkFromHandler),      \
      RtkRow(MOBI_SAP_BINARY_READ_ERR, InitFailure, ar_spe_Idle),      \
      RtkSaveRow(kSaved),                                              \
      RtkContinueRow(kCommon),                                         \
  };
SPE_READ_STATE(ar_spe_ReadGid1SimFile, ReadGid1)
SPE_READ_STATE(ar_spe_ReadGid2SimFile, ReadGid2)
SPE_READ_STATE(ar_spe_ReadAccSimFile, ReadAcc)
SPE_READ_STATE(ar_spe_ReadScenSimFile, ReadScen)
SPE_READ_STATE(ar_spe_ReadOnsSimFile, ReadOns)
SPE_READ_STATE(ar_spe_ReadCnlSimFile, ReadCnl)
#undef SPE_READ_STATE

const RtkTransition ar_spe_ReadDckSimFile[] = {
    RtkRow(MOBI_SAP_BINARY_READ_CNF, ReadDck, kRtkFromHandler),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, DckUpdated, ar_spe_Idle),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, InitFailure, ar_spe_Idle),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, InitFailure, ar_spe_Idle),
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
const RtkTransition* const kStates[] = {ar_spe_Idle,           ar_spe_WaitSimAnswer,   ar_spe_StatusUpdate,
                                        ar_spe_ReadGid1SimFile, ar_spe_ReadGid2SimFile, ar_spe_ReadAccSimFile,
                                        ar_spe_ReadScenSimFile, ar_spe_ReadOnsSimFile,  ar_spe_ReadCnlSimFile,
                                        ar_spe_ReadDckSimFile,  nullptr};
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

void spe_GetGroupIdentifiers(uint8_t gid1[3], uint8_t* gid2) {
  if (gid1 != nullptr) std::memcpy(gid1, g.gid1, sizeof g.gid1);
  if (gid2 != nullptr) *gid2 = g.gid2;
}

uint8_t spe1_122CheckDepersCmd(const char keys[4][9], uint8_t results[4]) {
  SpeSimLockConfig c;
  LoadConfig(&c);
  uint8_t wrong = 0;
  for (uint8_t i = 0; i < 4; ++i) {
    if (c.category[i].enabled == 0) {
      results[i] = kSpeKeyRight;
    } else if (static_cast<uint8_t>(keys[i][0]) == 0xFF) {
      results[i] = kSpeKeyAbsent;
    } else if (c.auto_lock != 0) {
      results[i] = kSpeKeyPending;
    } else {
      char expected[kSpeCodeField];
      ExpectedKey(i, expected);
      const bool same = expected[0] != 0 && std::strncmp(expected, keys[i], 8) == 0;
      Wipe(expected);
      results[i] = same ? kSpeKeyRight : kSpeKeyWrong;
      if (!same) ++wrong;
    }
    tra1_3trace(kPid, "\tSPE - key of category %u : %u", kSpeFirstCategory + i, results[i]);
  }
  return wrong;
}

uint8_t spe1_110VerifySimMeCode(const char* code, uint8_t category) {
  if (!IsCategory(category)) return kSpeCauseWrongPersonalisation;
  const uint8_t i = static_cast<uint8_t>(category - kSpeFirstCategory);
  SpeCodeBlockHead h;
  if (!LoadCodeHead(i, &h)) return kSpeCauseWrongPersonalisation;
  const uint8_t maximum = Maximum(h);
  if (h.failures >= maximum) return kSpeCauseNotAllowed;
  uint32_t stored = 0;
  const bool have = acc1_ReadStoredCode(category, &stored) != 0;
  const uint32_t typed = sec1_EncodeSecurityCode(code);
  uint8_t cause = kSpeCauseWrongPersonalisation;
  if (have && typed != 0xFFFFFFFF && typed == stored) {
    uint32_t bits = kSpeLockBit[i];
    if (category == kSpeFirstCategory && (sec1_GetLockFlags() & kSpeMultiLockBit) != 0)
      bits |= kSpeLockBit[2] | kSpeMultiLockBit;
    sec1_SetLockFlags(bits, 0);
    acc1_SetLockTimer(0);
    SendToAcc(SPV_SEC_PIN_VERIFY_IND, category);
    cause = kSpeCauseAccepted;
  } else {
    ++h.failures;
    if (h.failures >= maximum) {
      SendToAcc(SPV_SEC_PIN_BLOCKED_IND, category);
      cause = kSpeCauseNotAllowed;
    }
  }
  hfd_SaveBlockPartAndWait(kSpeCodeBlock[i], offsetof(SpeCodeBlockHead, failures), &h.failures, 1);
  // The configuration's tries follow the code block's counter.
  SpeSimLockConfig c;
  if (LoadConfig(&c)) {
    const uint8_t m = c.category[i].maximum;
    const uint8_t tries = h.failures >= m ? 0 : static_cast<uint8_t>(m - h.failures);
    if (c.category[i].tries != tries) {
      c.category[i].tries = tries;
      SaveConfig(c);
    }
  }
  tra1_3trace(kPid, "\tSPE - code of category %u : cause %u", category, cause);
  return cause;
}
