// The SIM memory manager: its conversion table, the flash copies and the
// card for the files with a special treatment.
#include "handset_app/PROT/spv/smm/smm.h"

#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace {

using eep::FmmBlockCnf;
using eep::FmmBlockReq;
using eep::kFmmBlockDataMax;

constexpr uint8_t kPid = PID_SMM;
constexpr uint8_t kModule = 0x6D;
constexpr uint8_t kGprsOwner = 81;  // the GPRS files' process, not on this handset
constexpr uint8_t kReadSpecial = 0x80, kWriteSpecial = 0x40;
constexpr uint8_t kKindRecord = 2, kKindParameters = 1;
constexpr uint8_t kAccessBits = 0x0F;  // read condition in bits 2-3, update in bits 0-1

struct Entry {
  uint8_t index;
  uint8_t blocks;
  uint16_t first;
  uint8_t stored;
  uint8_t reported;
  uint8_t flags;
  uint8_t zero;
};

constexpr Entry kTable[] = {
    {kSimEfEcc, 1, 0x0F38, 15, 3, 0x03, 0},      {kSimEfLp, 1, 0x0F3B, 1, 1, 0xC0, 0},
    {kSimEfCbmi, 1, 0x0F1A, 30, 32, 0x05, 0},    {kSimEfSmsp, 2, 0x0F1E, 28, 28, 0x25, 0},
    {kSimEfSmss, 1, 0x0F39, 2, 1, 0x85, 0},      {kSimEfKcGprs, 1, 0x1604, 9, 9, 0xC5, 0},
    {kSimEfLociGprs, 1, 0x1605, 14, 14, 0xC5, 0}, {0xFF, 0, 0, 0, 0, 0, 0},
};
constexpr size_t kTerminator = sizeof(kTable) / sizeof(kTable[0]) - 1;

const Entry& Lookup(uint8_t index) {
  if (index == kTable[0].index) return kTable[0];
  for (size_t i = 1; i < kTerminator; ++i)
    if (kTable[i].index == index) return kTable[i];
  return kTable[kTerminator];
}

bool Known(const Entry& e) { return e.index != 0xFF; }
uint8_t Kind(const Entry& e) { return e.flags >> 4 & 3; }

// The entry whose block range holds the block, and the record number.
const Entry* Reverse(uint16_t block, uint8_t* record) {
  for (size_t i = 0; i < kTerminator; ++i) {
    const Entry& e = kTable[i];
    if (block >= e.first && block < e.first + e.blocks) {
      *record = static_cast<uint8_t>(block - e.first + 1);
      return &e;
    }
  }
  din3_0GeneralDefense(DIN3_BLOCKING, kSmmDefBlockFile);
  din3_0GeneralDefense(DIN3_BLOCKING, kSmmDefBlockRecord);
  *record = 0;
  return nullptr;
}

bool Accessible(uint8_t index, bool write) {
  return (acc3_6TestAllAccessFiles(static_cast<uint16_t>(index | (write ? 0xC000 : 0x4000))) & 0x0F) == 2;
}

uint8_t Owner(uint8_t index) {
  if (index == kSimEfKcGprs || index == kSimEfLociGprs) return kGprsOwner;
  return acc3_100GetProcessName(index);
}

void Send(uint8_t to, RtkMessageId id, void* m) {
  if (m == nullptr) return;
  if (to == 0xFF) {
    RtkReleaseMemory(m);
    return;
  }
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, to), id, m);
}

uint8_t Byte(const RtkMessage* m, size_t at) {
  return at < m->length ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}

void ReadFlash(uint16_t block) {
  auto* q = static_cast<FmmBlockReq*>(RtkGetMemory(sizeof(FmmBlockReq)));
  if (q == nullptr) return;
  q->id = block, q->confirm = 0, q->zero = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_FMM), MOBI_FMM_READ_BLOCKNAME_REQ, q);
}

// Saves `n` bytes into the block, the rest of the block kept.
void SaveFlash(uint16_t block, uint8_t stored, const uint8_t* data, size_t n) {
  uint8_t buffer[kFmmBlockDataMax];
  std::memset(buffer, 0xFF, sizeof buffer);
  if (const uint8_t* now = hfd2_30ReadBlockNameInRamImage(block)) std::memcpy(buffer, now, stored);
  std::memcpy(buffer, data, std::min<size_t>({n, size_t{stored}, sizeof buffer}));
  hfd2_31SaveBlockNameInRamImage(block, buffer);
}

RtkMessage* g_held = nullptr;  // the binary update of file 47 while the card writes it

void Trace(const char* name) { tra1_3trace(kPid, "\tFunction called : %s", name); }

// ---- Requests ------------------------------------------------------------------

const RtkTransition* RecordReadReq(RtkReceived* r) {
  Trace("smm1_10RecordReadReq");
  const uint8_t index = Byte(r->message, 8);
  const uint8_t record = Byte(r->message, 9);
  const uint16_t block = smm_BlockOf(index, record);
  if (block == 0 || Kind(Lookup(index)) != kKindRecord) {
    auto* a = static_cast<MobiSapRecordData*>(RtkGetMemory(sizeof(MobiSapRecordData)));
    if (a != nullptr) {
      std::memset(RtkParams(&a->header), 0, sizeof(MobiSapRecordData) - 8);
      a->file_index = index, a->record = record;
    }
    Send(Owner(index), MOBI_SMM_RECORD_READ_CNF, a);
    return nullptr;
  }
  ReadFlash(block);
  return nullptr;
}

const RtkTransition* BinaryReadReq(RtkReceived* r) {
  Trace("smm1_11BinaryReadReq");
  const uint8_t index = Byte(r->message, 8);
  const Entry& e = Lookup(index);
  if (Known(e) && (e.flags & kReadSpecial) != 0 && Accessible(index, false)) {
    upv1_5SendBasicCommand(kPid, PID_SAP, MOBI_SAP_BINARY_READ_REQ, index);
    return nullptr;
  }
  if (!Known(e) || Kind(e) == kKindRecord) {
    auto* a = static_cast<MobiSapBinaryReadCnf*>(RtkGetMemory(sizeof(MobiSapBinaryReadCnf)));
    if (a != nullptr) {
      std::memset(RtkParams(&a->header), 0, sizeof(MobiSapBinaryReadCnf) - 8);
      a->file_index = index;
    }
    Send(Owner(index), MOBI_SMM_BINARY_READ_CNF, a);
    return nullptr;
  }
  ReadFlash(e.first);
  return nullptr;
}

const RtkTransition* FlashCnf(RtkReceived* r) {
  Trace("smm1_12ReadBlockCnf");
  const auto* c = reinterpret_cast<const FmmBlockCnf*>(r->message);
  if (r->message->length < offsetof(FmmBlockCnf, bytes)) return nullptr;
  uint8_t record = 0;
  const Entry* e = Reverse(c->id, &record);
  if (e == nullptr) return nullptr;
  const size_t have = r->message->length - offsetof(FmmBlockCnf, bytes);
  const size_t fill = std::max(e->stored, e->reported);
  const size_t copy = std::min<size_t>({e->reported, e->stored, have});
  if (Kind(*e) == kKindRecord) {
    auto* a = static_cast<MobiSapRecordData*>(RtkGetMemory(sizeof(MobiSapRecordData)));
    if (a == nullptr) return nullptr;
    std::memset(RtkParams(&a->header), 0, sizeof(MobiSapRecordData) - 8);
    a->file_index = e->index, a->record = record, a->length = e->reported;
    std::memset(a->data, 0xFF, std::min(fill, sizeof(a->data)));
    std::memcpy(a->data, c->bytes, copy);
    Send(Owner(e->index), MOBI_SMM_RECORD_READ_CNF, a);
    return nullptr;
  }
  auto* a = static_cast<MobiSapBinaryReadCnf*>(RtkGetMemory(sizeof(MobiSapBinaryReadCnf)));
  if (a == nullptr) return nullptr;
  std::memset(RtkParams(&a->header), 0, sizeof(MobiSapBinaryReadCnf) - 8);
  a->file_index = e->index;
  std::memset(a->data, 0xFF, std::min(fill, sizeof(a->data)));
  if (Kind(*e) == kKindParameters) {
    a->length = e->stored;
    std::memcpy(a->data + 1, c->bytes, std::min<size_t>(e->stored, have));
  } else {
    a->length = e->reported;
    std::memcpy(a->data, c->bytes, copy);
  }
  Send(Owner(e->index), MOBI_SMM_BINARY_READ_CNF, a);
  return nullptr;
}

const RtkTransition* RecordUpdateReq(RtkReceived* r) {
  Trace("smm1_13RecordUpdateReq");
  const uint8_t index = Byte(r->message, 8);
  const uint8_t record = Byte(r->message, 9);
  const uint8_t length = Byte(r->message, 10);
  // The record's bytes must be in the request.
  if (r->message->length >= 11u + length)
    smm_SaveRecord(index, record, reinterpret_cast<const uint8_t*>(r->message) + 11, length);
  Send(Owner(index), MOBI_SMM_RECORD_UPDATE_CNF, upv0_1BuildFsmMessage(2, index, record));
  return nullptr;
}

const RtkTransition* BinaryUpdateReq(RtkReceived* r) {
  Trace("smm1_14BinaryUpdateReq");
  RtkMessage* m = r->message;
  const uint8_t index = Byte(m, 8);
  const Entry& e = Lookup(index);
  const auto* q = reinterpret_cast<const MobiSapBinaryUpdateReq*>(m);
  const bool whole = m->length >= offsetof(MobiSapBinaryUpdateReq, data) &&
                     m->length >= offsetof(MobiSapBinaryUpdateReq, data) + std::min<size_t>(q->length, 256);
  if (whole && Known(e) && (e.flags & kWriteSpecial) != 0 && Accessible(index, true)) {
    auto* f = static_cast<MobiSapBinaryUpdateReq*>(RtkGetMemory(sizeof(MobiSapBinaryUpdateReq)));
    if (f != nullptr) {
      std::memset(RtkParams(&f->header), 0xFF, sizeof(MobiSapBinaryUpdateReq) - 8);
      f->file_index = index, f->pad = 0, f->length = std::min<uint16_t>(q->length, 255);
      std::memcpy(f->data, q->data, f->length);
      Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(0, PID_SAP), MOBI_SAP_BINARY_UPDATE_REQ, f);
    }
    if (index == kSimEfLp) {
      if (g_held != nullptr) RtkReleaseMemory(g_held);
      RtkHoldMemory(m);
      g_held = m;
    }
    return nullptr;
  }
  if (whole) smm_SaveBinary(index, q->data, q->length);
  Send(Owner(index), MOBI_SMM_BINARY_UPDATE_CNF, upv0_1BuildFsmMessage(1, index));
  return nullptr;
}

// ---- The card's answers ----------------------------------------------------------

const RtkTransition* SapReadCnf(RtkReceived* r) {
  RtkMessage* m = r->message;
  const uint8_t index = Byte(m, 8);
  const auto* c = reinterpret_cast<const MobiSapBinaryReadCnf*>(m);
  if (m->length >= offsetof(MobiSapBinaryReadCnf, data) && c->length != 0) {
    RtkHoldMemory(m);
    Send(Owner(index), MOBI_SMM_BINARY_READ_CNF, m);
    return nullptr;
  }
  const Entry& e = Lookup(index);
  if (Known(e)) ReadFlash(e.first);
  return nullptr;
}

const RtkTransition* SapReadErr(RtkReceived* r) {
  const uint8_t index = Byte(r->message, 8);
  acc2_101ForwSimError(kPid, r->message, 0);
  const Entry& e = Lookup(index);
  if (Known(e)) ReadFlash(e.first);
  return nullptr;
}

const RtkTransition* SapUpdateAnswer(RtkReceived* r) {
  const uint8_t index = Byte(r->message, 8);
  if (index == kSimEfLp && g_held != nullptr) {
    const auto* q = reinterpret_cast<const MobiSapBinaryUpdateReq*>(g_held);
    const Entry& e = Lookup(index);
    SaveFlash(e.first, e.stored, q->data, std::min<size_t>(q->length, e.reported));
    RtkReleaseMemory(g_held);
    g_held = nullptr;
  }
  if (r->message->op == MOBI_SAP_BINARY_UPDATE_ERR && index != kSimEfLociGprs) acc2_101ForwSimError(kPid, r->message, 0);
  Send(Owner(index), MOBI_SMM_BINARY_UPDATE_CNF, upv0_1BuildFsmMessage(1, index));
  return nullptr;
}

const RtkTransition* NewSim(RtkReceived*) {
  Trace("smm1_20NewSimCardIn");
  return nullptr;
}

extern const RtkTransition* const kStates[];

const RtkTransition* Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(kModule, kPid, kStates, r);
  return nullptr;
}

}  // namespace

const RtkTransition s_smm_State[] = {
    RtkRow(MOBI_SMM_RECORD_READ_REQ, RecordReadReq, nullptr),
    RtkRow(MOBI_SMM_BINARY_READ_REQ, BinaryReadReq, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_CNF, FlashCnf, nullptr),
    RtkRow(MOBI_SMM_RECORD_UPDATE_REQ, RecordUpdateReq, nullptr),
    RtkRow(MOBI_SMM_BINARY_UPDATE_REQ, BinaryUpdateReq, nullptr),
    RtkRow(MOBI_SAP_BINARY_READ_CNF, SapReadCnf, nullptr),
    RtkRow(MOBI_SAP_BINARY_READ_ERR, SapReadErr, nullptr),
    RtkRow(MOBI_SAP_BINARY_UPDATE_CNF, SapUpdateAnswer, nullptr),
    RtkRow(MOBI_SAP_BINARY_UPDATE_ERR, SapUpdateAnswer, nullptr),
    RtkRow(SPV_NEW_SIM_CARD_IN_IND, NewSim, nullptr),
    RtkDefaultRow(Unexpected, nullptr),
};

namespace {
const RtkTransition* const kStates[] = {s_smm_State, nullptr};
}

extern "C" void smm1_0InitProcess(void) {
  Trace("smm1_0InitProcess");
  upv0_4CreateInstance(kPid);
}

uint8_t smm1_2RecordLength(uint8_t index) { return index == kSimEfSmsp ? 28 : 0; }
uint8_t smm1_3NumberOfRecord(uint8_t index) { return index == kSimEfSmsp ? 2 : 0; }
uint8_t smm1_4ReadingSpecialTreatment(uint8_t index) {
  const Entry& e = Lookup(index);
  return Known(e) && (e.flags & kReadSpecial) != 0 ? 1 : 0;
}
uint8_t smm1_5WritingSpecialTreatment(uint8_t index) {
  const Entry& e = Lookup(index);
  return Known(e) && (e.flags & kWriteSpecial) != 0 ? 1 : 0;
}
uint8_t smm1_6BinaryFileLength(uint8_t index) {
  const Entry& e = Lookup(index);
  if (!Known(e) || Kind(e) == kKindRecord) return 0;
  const bool special = (e.flags & (kReadSpecial | kWriteSpecial)) != 0;
  return special && !Accessible(index, false) ? e.reported : e.stored;
}
uint8_t smm1_7GetSmmIndexId(uint8_t index) { return index; }
int smm_ConversionAccess(uint8_t index) {
  const Entry& e = Lookup(index);
  return Known(e) ? e.flags & kAccessBits : -1;
}

bool smm_SaveBinary(uint8_t index, const uint8_t* data, size_t length) {
  const Entry& e = Lookup(index);
  if (!Known(e) || Kind(e) == kKindRecord) return false;
  SaveFlash(e.first, e.stored, data, std::min<size_t>(length, e.reported));
  return true;
}

bool smm_SaveRecord(uint8_t index, uint8_t record, const uint8_t* data, size_t length) {
  const uint16_t block = smm_BlockOf(index, record);
  const Entry& e = Lookup(index);
  if (block == 0 || Kind(e) != kKindRecord) return false;
  const size_t offset = length > e.stored ? length - e.stored : 0;
  SaveFlash(block, e.stored, data + offset, std::min<size_t>(e.reported, length - offset));
  return true;
}

uint16_t smm_BlockOf(uint8_t index, uint8_t record) {
  const Entry& e = Lookup(index);
  if (!Known(e)) return 0;
  if (Kind(e) != kKindRecord) return e.first;
  if (record < 1 || record > e.blocks) return 0;
  return static_cast<uint16_t>(e.first + record - 1);
}
