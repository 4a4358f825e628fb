// SMPB's SIM copies through SPD: a SIM entry, the own numbers or the whole
// SIM directory to the phone, a contact's number or every contact to the
// SIM. The directory server's answers carry a copy on: the list status, the
// entry reads and the saves. Contacts are written through SPA as a save
// writes them. SPD's causes travel with class 16.

#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/spvdir/spd.h"
#include "handset_app/PROT/spv/spvdir/spd_messages.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/SMP/smpb/smpb_server.h"
#include "handset_app/charset/cnv_text.h"

namespace smpb_proc {

constexpr uint8_t kSpdErrorClass = 16;
constexpr uint8_t kSimReadOption = 4;

uint16_t SimDirectory() { return kSpdListMask[kSpdAdn]; }
uint16_t SimOwnNumbers() { return kSpdListMask[kSpdMsisdn]; }

void ToMmi(RtkMessageId id, void* block) { Send(0, PID_MMI, id, block); }
bool AskSimStatus(uint16_t list) {
  auto* q = New<DirListStatusReq>();
  if (q == nullptr) return false;
  q->list_mask = list;
  Send(0, PID_SPD, APPI_DIR_LIST_STATUS_REQ, q);
  return true;
}
bool AskSimEntry(uint16_t list, uint16_t record, uint8_t mode) {
  auto* q = New<DirReadReq>();
  if (q == nullptr) return false;
  q->query.list_mask = list, q->query.record = record;
  q->query.option = kSimReadOption, q->query.mode = mode;
  Send(0, PID_SPD, APPI_DIR_READ_REQ, q);
  return true;
}
bool SaveSimEntry(uint8_t record, const DirRecord& entry) {
  auto* q = New<DirSaveReq>();
  if (q == nullptr) return false;
  q->list_mask = SimDirectory(), q->record = record, q->entry = entry;
  Send(0, PID_SPD, APPI_DIR_SAVE_REQ, q);
  return true;
}
// Asks SPA for the file of g.luid (g.file_length bytes).
bool ReadContactFile() {
  auto* q = New<SpaReadReq>();
  if (q == nullptr) return false;
  smb4_301GenerateFileName(g.luid);
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->size = g.file_length, q->application = smb_Volume(g.luid), q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_READ_REQ, q);
  return true;
}

// A SIM entry as a contact: its number in slot 0, its name; kind 1, not
// manual. False for a name coding other than 8-bit text or UCS-2.
bool SimToPhone(const DirRecord& e, SmartRecord* out) {
  uint8_t* r = out->b;
  std::memset(r, 0, kSmbRecordSize);
  for (size_t s = 0; s < kSmbSlots; ++s) r[kSmbSlotSize * s + kSmbSlotTonNpi] = 0xFF;
  const size_t digits = strnlen(e.number, sizeof e.number);
  if (digits != 0) {
    r[kSmbSlotTonNpi] = e.ton_npi;
    std::memcpy(r + kSmbSlotText, e.number, std::min(digits, kSmbNumberChars));
  }
  if (e.name_coding == kDirNamePcc) {
    uint8_t text[kDirNameSize + 1] = {};
    std::memcpy(text, e.name, kDirNameSize);
    smb2_34AsciiToUcs2(text, r + kSmbName, kSmbTextFieldSize);
  } else if (e.name_coding == kDirNameUcs2 || e.name_coding == kUpvUcs2Type80) {
    const size_t chars = std::min<size_t>({e.name[1], kSmbTextChars, (kDirNameSize - 2) / 2});
    r[kSmbName + 1] = static_cast<uint8_t>(chars);
    std::memcpy(r + kSmbName + 2, e.name + 2, 2 * chars);
  } else {
    return false;
  }
  r[kSmbExtension + 1] = kSmbExtensionUnits;
  r[kSmbKind] = 1;
  return true;
}
// The number of a contact's slot into a SIM entry (no name).
void SlotToSim(const SmartRecord& record, uint8_t slot, DirRecord* e) {
  std::memset(e, 0xFF, sizeof *e);
  const uint8_t* s = record.b + kSmbSlotSize * slot;
  e->ton_npi = s[kSmbSlotTonNpi];
  std::memset(e->number, 0, sizeof e->number);
  std::memcpy(e->number, s + kSmbSlotText, std::min(sizeof e->number - 1, kSmbSlotTextSize - 1));
  e->capability_length = 0;
  std::memset(e->name, 0, sizeof e->name);
}
// The name alone as a SIM name: 8-bit text when every character has a GSM
// form, else UCS-2. False when the name is empty.
bool NameToSim(const SmartRecord& record, DirRecord* e) {
  const uint8_t* name = record.b + kSmbName;
  const size_t chars = std::min<size_t>(name[1], kSmbTextChars);
  if (chars == 0) return false;
  uint8_t gsm[2 * kSmbTextChars];
  size_t n = 0;
  bool eight_bit = true;
  for (size_t i = 0; i < chars && eight_bit; ++i) {
    const uint8_t g8 = name[2 + 2 * i] == 0 ? cnv_Latin1ToGsm(name[3 + 2 * i]) : kGsmNoEquivalent;
    if (g8 == kGsmNoEquivalent) eight_bit = false;
    else if ((g8 & 0x80) != 0) gsm[n++] = static_cast<uint8_t>(kGsmEscape), gsm[n++] = g8 & 0x7F;
    else gsm[n++] = g8;
  }
  std::memset(e->name, 0, sizeof e->name);
  if (eight_bit) {
    e->name_coding = kDirNamePcc;
    upv_Gsm8BitToPcc(gsm, n, e->name, sizeof e->name);
    return true;
  }
  e->name_coding = kDirNameUcs2;
  e->name[0] = kUpvUcs2Type80;
  e->name[1] = static_cast<uint8_t>(chars);
  std::memcpy(e->name + 2, name + 2, 2 * chars);
  return true;
}

void SendChangeList() {
  if (g.origin.sender_pid != PID_MMI || g.copy.listed == 0) return;
  auto* m = New<SmbChangeListInd>();
  if (m == nullptr) return;
  m->count = g.copy.listed;
  std::memcpy(m->luid_store, g.copy.luids, sizeof m->luid_store);
  std::memset(m->change_store, kSmbChangeCreated, sizeof m->change_store);
  m->luids = m->luid_store, m->changes = m->change_store;
  Send(0, PID_ATPCTM, MAPI_SMPB_SYNCHRO_CHANGE_RECORD_LIST_IND, m);
}
const RtkTransition* CopyOver() { return g.shut_down ? ConfirmShutDown() : s_smb_Idle; }
// The contacts a complete copy made: their changes and list 0's status.
void CompleteCopyWrapUp() {
  SendChangeList();
  ListStatusInd(kSmbMaskContacts);
}
const RtkTransition* CopyFails(uint8_t error_class, uint8_t cause) {
  const SimCopy& c = g.copy;
  switch (c.op) {
    case CopyOp::kToPhone: {
      auto* e = New<SmbCopyToPhoneErr>();
      if (e != nullptr) e->list = c.list, e->error_class = error_class, e->cause = cause, e->entry = c.entry;
      ToMmi(MAPI_SMPB_COPY_TO_PHONE_ERR, e);
      break;
    }
    case CopyOp::kToSim: {
      auto* e = New<SmbCopyToSimAnswer>();
      if (e != nullptr) {
        e->position = c.to_sim.position, e->echo = reinterpret_cast<const uint8_t*>(&c.to_sim)[15];
        e->slot = c.to_sim.slot, e->error_class = error_class, e->cause = cause;
      }
      ToMmi(MAPI_SMPB_COPY_TO_SIM_ERR, e);
      break;
    }
    case CopyOp::kOwn:
    case CopyOp::kComplete:
    case CopyOp::kAllToSim: {
      auto* e = New<SmbCopyErr>();
      if (e != nullptr) e->error_class = error_class, e->cause = cause;
      ToMmi(c.op == CopyOp::kOwn        ? MAPI_SMPB_COPY_OWN_ERR
            : c.op == CopyOp::kComplete ? MAPI_SMPB_COMPLETE_COPY_ERR
                                        : MAPI_SMPB_COMPLETE_COPY_SIM_ERR,
            e);
      if (c.op == CopyOp::kComplete) CompleteCopyWrapUp();
      break;
    }
  }
  return CopyOver();
}
// SPA's cause of a failed create as the copy's cause.
uint8_t CreateCause(uint8_t spa_error) {
  if (spa_error == kSpaErrFss105) return kSmbCauseNoLine;
  if (g.copy.op == CopyOp::kOwn) {
    switch (spa_error) {
      case 1: case 2: case 3: case 5: case 9: case 10: return kSmbCauseNotFound;
      default: break;
    }
  }
  return kSmbCauseFile;
}

// Writes `record` through SPA: a new contact, or the own card (modified
// when there is one). 255, or the cause.
uint8_t WriteRecord(SmartRecord* record, bool own) {
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (own) {
      g.line = v_smb_OwnCardIndex;
      g.luid = kSmbOwnCardLuid;
    } else if (const uint8_t cause = NewContact(); cause != 255) {
      return cause;
    }
  }
  g.create = g.line == kSmbNone;
  return WriteFile(record, g.luid, g.create);
}

const RtkTransition* CompleteCopyAborted();
// The next SIM entry of a complete copy, or its end; an abort asked for
// ends it here.
const RtkTransition* CompleteCopyNext() {
  if (g.copy.abort) return CompleteCopyAborted();
  while (++g.copy.at <= g.copy.count) {
    if (AskSimEntry(SimDirectory(), g.copy.at, kDirModeAlphabetical)) return nullptr;
  }
  ToMmi(MAPI_SMPB_COMPLETE_COPY_CNF, New<SmbHead>());
  CompleteCopyWrapUp();
  return CopyOver();
}
const RtkTransition* CompleteCopyAborted() {
  g.copy.abort = false;
  ToMmi(MAPI_SMPB_ABORT_COMPLETE_COPY_CNF, New<SmbHead>());
  CompleteCopyWrapUp();
  return CopyOver();
}
// The contact at the copy's position (1-based in list 0), for a copy to
// the SIM: its file is read; false when it has no line.
bool ReadContactAt(uint16_t position) {
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    uint16_t length = 0;
    if (position == 0 || position > v_smb_ListStatus[kSmbListContacts].count) return false;
    if (!LineFile(v_smb_SMPBIT[position - 1], &g.luid, &length)) return false;
    g.file_length = length;
  }
  return ReadContactFile();
}
// The next contact of a copy of all contacts to the SIM, or its end; an
// abort asked for ends it here.
const RtkTransition* AllToSimNext() {
  if (g.copy.abort) {
    g.copy.abort = false;
    ToMmi(MAPI_SMPB_ABORT_COMPLETE_COPY_CNF, New<SmbHead>());
    return CopyOver();
  }
  if (++g.copy.at > g.copy.count) {
    ToMmi(MAPI_SMPB_COMPLETE_COPY_SIM_CNF, New<SmbHead>());
    return CopyOver();
  }
  if (!AskSimStatus(SimDirectory())) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
  return nullptr;
}
// The own card of the numbers read so far.
const RtkTransition* WriteOwnCopy() {
  const uint8_t cause = WriteRecord(&g.copy.card, true);
  if (cause != 255) return CopyFails(kSmbErrorClass, cause);
  return nullptr;
}

const RtkTransition* smb1_12CopyToPhoneReq(RtkReceived* r) {
  Trace("smb1_12CopyToPhoneReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbCopyToPhoneReq q{};
  std::memcpy(&q, r->message, std::min<size_t>(r->message->length, sizeof q));
  g.copy = SimCopy{};
  g.copy.op = CopyOp::kToPhone, g.copy.list = q.list, g.copy.entry = q.entry;
  if (!AskSimEntry(q.list, q.entry, kDirModeRecord)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
  return s_smb_CopyToPhone;
}
const RtkTransition* smb1_13CopyOwnReq(RtkReceived* r) {
  Trace("smb1_13CopyOwnReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.copy = SimCopy{};
  g.copy.op = CopyOp::kOwn, g.copy.list = SimOwnNumbers();
  if (!AskSimStatus(g.copy.list)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
  return s_smb_CopyOwn;
}
const RtkTransition* smb1_14CompleteCopyReq(RtkReceived* r) {
  Trace("smb1_14CompleteCopyReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.copy = SimCopy{};
  g.copy.op = CopyOp::kComplete, g.copy.list = SimDirectory();
  if (!AskSimStatus(g.copy.list)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
  return s_smb_CompleteCopy;
}
const RtkTransition* smb1_15CopyToSimReq(RtkReceived* r) {
  Trace("smb1_15CopyToSimReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.copy = SimCopy{};
  g.copy.op = CopyOp::kToSim;
  std::memcpy(&g.copy.to_sim, r->message, std::min<size_t>(r->message->length, sizeof g.copy.to_sim));
  const SmbCopyToSimReq& q = g.copy.to_sim;
  bool ok = (q.mask == kSmbMaskContacts || q.mask == kSmbMaskOwn) && q.slot < kSmbSlots;
  if (ok) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    const uint8_t list = q.mask == kSmbMaskOwn ? kSmbListOwn : kSmbListContacts;
    uint16_t at = 0, length = 0;
    ok = q.position >= 1 && q.position <= v_smb_ListStatus[list].count;
    const uint16_t line = ok ? FindLine(q.mask, q.position, kSmbModeByPosition, &at) : kSmbNone;
    ok = ok && line != kSmbNone && LineFile(line, &g.luid, &length);
    g.file_length = length;
  }
  if (!ok) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
  if (!AskSimStatus(SimDirectory())) return CopyFails(kSmbErrorClass, kSmbCauseFile);
  return s_smb_CopyToSim;
}
const RtkTransition* smb5_1CompleteCopySimReq(RtkReceived* r) {
  Trace("smb5_1CompleteCopySimReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbCompleteCopySimReq q{};
  std::memcpy(&q, r->message, std::min<size_t>(r->message->length, sizeof q));
  g.copy = SimCopy{};
  g.copy.op = CopyOp::kAllToSim, g.copy.filter = q.filter;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    g.copy.count = v_smb_ListStatus[kSmbListContacts].count;
  }
  const RtkTransition* next = AllToSimNext();
  return next != nullptr ? next : s_smb_CopyAllToSim;
}
const RtkTransition* smb1_AbortCompleteCopyReq(RtkReceived*) {
  Trace("smb1_AbortCompleteCopyReq");
  g.copy.abort = true;
  return nullptr;
}

const RtkTransition* smb1_CopyDirStatusCnf(RtkReceived* r) {
  DirListStatusCnf c{};
  std::memcpy(&c, r->message, std::min<size_t>(r->message->length, sizeof c));
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  SimCopy& k = g.copy;
  switch (k.op) {
    case CopyOp::kOwn:
    case CopyOp::kComplete:
      if (c.used == 0) return CopyFails(kSmbErrorClass, kSmbCauseNotFound);
      k.count = k.op == CopyOp::kOwn ? std::min<uint16_t>(c.used, kSmbSlots) : c.used;
      k.at = 1;
      if (k.op == CopyOp::kOwn) {
        std::memset(k.card.b, 0, sizeof k.card.b);
        for (size_t s = 0; s < kSmbSlots; ++s) k.card.b[kSmbSlotSize * s + kSmbSlotTonNpi] = 0xFF;
        k.card.b[kSmbExtension + 1] = kSmbExtensionUnits;
        k.card.b[kSmbKind] = 1;
      }
      if (!AskSimEntry(k.list, k.at, kDirModeAlphabetical)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
      return nullptr;
    case CopyOp::kToSim:
      if (!ReadContactFile()) return CopyFails(kSmbErrorClass, kSmbCauseFile);
      return nullptr;
    case CopyOp::kAllToSim:
      k.sim_entry = c.first_free;
      if (!ReadContactAt(k.at)) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
      return nullptr;
    case CopyOp::kToPhone: break;
  }
  return nullptr;
}
const RtkTransition* smb1_CopyDirErr(RtkReceived* r) {
  uint8_t cause = 0;
  switch (r->message->op) {
    case APPI_DIR_LIST_STATUS_ERR: cause = reinterpret_cast<const DirListStatusErr*>(r->message)->cause; break;
    case APPI_DIR_READ_ERR: cause = reinterpret_cast<const DirReadErr*>(r->message)->cause; break;
    default: cause = reinterpret_cast<const DirRecordErr*>(r->message)->cause; break;
  }
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  if (g.copy.op == CopyOp::kComplete && r->message->op == APPI_DIR_READ_ERR) {
    if (g.copy.abort) return CompleteCopyAborted();
    return CompleteCopyNext();  // an entry that cannot be read is skipped
  }
  if (g.copy.op == CopyOp::kAllToSim) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
  return CopyFails(kSpdErrorClass, cause);
}
const RtkTransition* smb1_CopyDirReadCnf(RtkReceived* r) {
  DirReadCnf c;
  std::memset(&c, 0, sizeof c);
  std::memcpy(&c, r->message, std::min<size_t>(r->message->length, sizeof c));
  SmartRecord record;
  const bool converted = SimToPhone(c.entry, &record);
  const DirRecord& entry = c.entry;
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  SimCopy& k = g.copy;
  if (k.op == CopyOp::kOwn) {
    uint8_t* slot = k.card.b + kSmbSlotSize * (k.at - 1);
    const size_t digits = strnlen(entry.number, sizeof entry.number);
    if (digits != 0) {
      slot[kSmbSlotTonNpi] = entry.ton_npi;
      std::memcpy(slot + kSmbSlotText, entry.number, std::min(digits, kSmbNumberChars));
    }
    if (++k.at <= k.count) {
      if (!AskSimEntry(k.list, k.at, kDirModeAlphabetical)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
      return nullptr;
    }
    return WriteOwnCopy();
  }
  if (k.op == CopyOp::kComplete) {
    if (k.abort) return CompleteCopyAborted();
    if (!converted) return CompleteCopyNext();
  } else if (!converted) {
    return CopyFails(kSmbErrorClass, kSmbCauseMask);
  }
  const uint8_t cause = WriteRecord(&record, false);
  if (cause != 255) return CopyFails(kSmbErrorClass, cause);
  return nullptr;
}
const RtkTransition* smb1_CopyCreateCnf(RtkReceived*) {
  uint16_t position = 1;
  const uint8_t cause = FileWritten(true, &position);
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  if (cause != 255) return CopyFails(kSmbErrorClass, cause);
  SimCopy& k = g.copy;
  switch (k.op) {
    case CopyOp::kToPhone: {
      auto* c = New<SmbCopyToPhoneCnf>();
      if (c != nullptr) c->list = k.list, c->entry = k.entry;
      ToMmi(MAPI_SMPB_COPY_TO_PHONE_CNF, c);
      ListStatusInd(kSmbMaskContacts);
      SendChange(g.luid, kSmbChangeCreated);
      return CopyOver();
    }
    case CopyOp::kOwn:
      ToMmi(MAPI_SMPB_COPY_OWN_CNF, New<SmbHead>());
      ListStatusInd(kSmbMaskOwn);
      SendChange(kSmbOwnCardLuid, g.create ? kSmbChangeCreated : kSmbChangeModified);
      return CopyOver();
    case CopyOp::kComplete:
      if (k.listed < kSmbChangeListMax) k.luids[k.listed++] = g.luid;
      return CompleteCopyNext();
    default: break;
  }
  return CopyOver();
}
const RtkTransition* smb1_CopyCreateErr(RtkReceived* r) {
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  return CopyFails(kSmbErrorClass, CreateCause(reinterpret_cast<const SpaSaveErr*>(r->message)->error));
}
const RtkTransition* smb1_CopyContactReadCnf(RtkReceived* r) {
  auto* c = reinterpret_cast<SpaReadCnf*>(r->message);
  SmartRecord record;
  const bool ok = c->data != nullptr && smb2_13EncodingFmmToMapi(c->data, c->length, &record) == kSmbEncoded;
  if (c->data != nullptr) RtkReleaseMemory(c->data);
  c->data = nullptr;
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  if (!ok) return CopyFails(kSmbErrorClass, g.copy.op == CopyOp::kToSim ? kSmbCauseFile : kSmbCauseCheck);
  DirRecord entry;
  if (g.copy.op == CopyOp::kToSim) {
    SlotToSim(record, g.copy.to_sim.slot, &entry);
    if (entry.number[0] == 0) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
    const uint8_t* name = record.b + kSmbName;
    const uint8_t* first = record.b + kSmbFirstName;
    smb2_33ConcatenationNameAndFisrtName(name, first, sizeof entry.name, entry.name);
    entry.name[0] = kUpvUcs2Type80;
    entry.name_coding = kDirNameUcs2;
    if (!SaveSimEntry(0, entry)) return CopyFails(kSmbErrorClass, kSmbCauseFile);
    return nullptr;
  }
  // A copy of all contacts: the kind filter, then the main number and the name.
  const bool manual = record.b[kSmbExtManual] == 1;
  if ((g.copy.filter == kSmbFilterManual && !manual) || (g.copy.filter == kSmbFilterOthers && manual))
    return AllToSimNext();
  const uint8_t main = record.b[kSmbExtMainSlot] < kSmbSlots ? record.b[kSmbExtMainSlot] : 0;
  SlotToSim(record, main, &entry);
  if (!NameToSim(record, &entry)) return CopyFails(kSmbErrorClass, kSmbCauseMask);
  if (!SaveSimEntry(g.copy.sim_entry, entry)) return CopyFails(kSmbErrorClass, kSmbCauseCheck);
  return nullptr;
}
const RtkTransition* smb1_CopyContactReadErr(RtkReceived*) {
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  return CopyFails(kSmbErrorClass, g.copy.op == CopyOp::kToSim ? kSmbCauseFile : kSmbCauseCheck);
}
const RtkTransition* smb1_CopyDirSaveCnf(RtkReceived*) {
  if (g.shut_down) return CopyFails(kSmbErrorClass, kSmbCauseShutDown);
  if (g.copy.op == CopyOp::kToSim) {
    auto* c = New<SmbCopyToSimAnswer>();
    if (c != nullptr) {
      c->position = g.copy.to_sim.position, c->echo = reinterpret_cast<const uint8_t*>(&g.copy.to_sim)[15];
      c->slot = g.copy.to_sim.slot;
    }
    ToMmi(MAPI_SMPB_COPY_TO_SIM_CNF, c);
    return CopyOver();
  }
  return AllToSimNext();
}

}  // namespace smpb_proc
