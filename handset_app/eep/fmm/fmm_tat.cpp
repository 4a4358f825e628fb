#include "handset_app/eep/fmm_tat.h"

#include <cstring>
#include <vector>

#include "handset_app/eep/dfd_flash.h"
#include "handset_app/eep/eep_internal.h"
#include "handset_app/eep/fmm.h"
#include "handset_app/eep/fmm_states.h"
#include "handset_app/eep/hfd_store.h"
#include "handset_app/hw/din3_defense.h"

extern "C" int tfs_DeleteMmsFiles(void) __attribute__((weak));

namespace eep {

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kIndex[40] = {
    2, 5, 16, 13, kNone, 9, kNone, kNone, 4, 3,            // 0..9
    6, 8, 7, 15, 0, kNone, kNone, 14, 1, 18,               // 10..19
    12, 10, kNone, kNone, kNone, kNone, kNone, kNone, 19, 20,  // 20..29
    17, kNone, kNone, kNone, kNone, kNone, 21, 22, 23, 24,  // 30..39
};

void Blocking(uint32_t code) { din3_0GeneralDefense(DIN3_BLOCKING, code); }

}  // namespace

uint16_t TatSection(uint16_t index) { return index < 40 ? kIndex[index] : kNone; }

namespace fmm {

const RtkTransition* TatStatusSection(RtkReceived* r) {
  const uint16_t index = IdParam(r);
  uint16_t s = 0;
  if (index >= 40)
    Blocking(0x41050000u + index);
  else
    s = TatSection(index);
  auto* cnf = static_cast<TatStatusCnf*>(NewMessage(sizeof(TatStatusCnf)));
  if (cnf == nullptr) return nullptr;
  cnf->index = index;
  if (s == kNone || index >= 40 || kSections[s].held == kNotHeld) {
    cnf->result = 1;
    cnf->plain = 1;
  } else {
    const auto sec = static_cast<uint8_t>(s);
    cnf->result = FmmCheckAndLoad(sec);
    if (sec != HEE_SIMLOCK_SECTION) {
      cnf->size = kSections[sec].size;
      cnf->ram_image = reinterpret_cast<uintptr_t>(RamImage(sec));
      cnf->file_mapping = reinterpret_cast<uintptr_t>(FileMapping(sec));
      cnf->default_image = reinterpret_cast<uintptr_t>(DefaultImage(sec));
      if (const uint8_t* f = FileMapping(sec)) {
        cnf->checksum = f[0];
        cnf->version = f[1];
      }
      cnf->plain = IsCiphered(sec) ? 0 : 1;
    }
  }
  Send(r->message->tx, MOBI_FMM_TAT_STATUS_SECTION_CNF, cnf);
  return nullptr;
}

const RtkTransition* TatRead(RtkReceived* r) {
  const auto* req = reinterpret_cast<const TatReadReq*>(r->message);
  if (r->message->length < sizeof(TatReadReq) || req->length > 0xFFFF - 12 ||
      !InFlashRegion(static_cast<uintptr_t>(req->address), req->length)) {
    Blocking(0x410501AA);
    return nullptr;
  }
  void* m = NewMessage(static_cast<uint16_t>(req->length + 12));
  if (m == nullptr) return nullptr;
  uint8_t* p = RtkParams(static_cast<RtkMessage*>(m));
  std::memcpy(p, &req->length, 4);
  std::memcpy(p + 4, reinterpret_cast<const void*>(static_cast<uintptr_t>(req->address)), req->length);
  Send(r->message->tx, MOBI_FMM_TAT_READ_CNF, m);
  return nullptr;
}

const RtkTransition* TatSave(RtkReceived* r) {
  const auto* req = reinterpret_cast<const TatSaveReq*>(r->message);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(req) + sizeof(TatSaveReq);
  const auto addr = static_cast<uintptr_t>(req->address);
  if (r->message->length < sizeof(TatSaveReq) || r->message->length - sizeof(TatSaveReq) < req->length ||
      !InFlashRegion(addr & ~static_cast<uintptr_t>(1), req->length + (addr & 1))) {
    Blocking(0x410502AB);
    return nullptr;
  }
  bool ok = true;
  if (req->data_flash == 0) {
    std::memcpy(reinterpret_cast<void*>(addr), bytes, req->length);
    if (std::memcmp(reinterpret_cast<const void*>(addr), bytes, req->length) != 0) {
      Blocking(0x4105020E);
      return nullptr;
    }
  } else if (req->length != 2) {
    ok = false;
  } else {
    uint16_t word = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    uintptr_t at = addr;
    if (addr & 1) {
      // An odd address merges with the word at the even address below.
      at = addr - 1;
      uint16_t old[2] = {0, 0};
      ok = InFlashRegion(at, 4) && dfd0_ReadWords(at, old, 2);
      if (ok) {
        const uint16_t first = static_cast<uint16_t>((old[0] & 0xFF00) | bytes[0]);
        const uint16_t second = static_cast<uint16_t>(bytes[1] << 8 | (old[1] & 0x00FF));
        const uint16_t words[2] = {first, second};
        ok = dfd0_1WriteDataFlash(at, words, 2) == DFD_DONE;
      }
    } else {
      ok = dfd0_1WriteDataFlash(at, &word, 1) == DFD_DONE;
    }
  }
  Send(r->message->tx, ok ? MOBI_FMM_TAT_SAVE_CNF : MOBI_FMM_TAT_SAVE_ERR, NewMessage(8));
  return nullptr;
}

const RtkTransition* TatReadBlockName(RtkReceived*) {
  Blocking(0x41050320);
  return nullptr;
}

const RtkTransition* TatSaveBlockName(RtkReceived*) {
  Blocking(0x41050421);
  return nullptr;
}

const RtkTransition* TatCipheredSection(RtkReceived* r) {
  const uint16_t index = IdParam(r);
  const uint16_t s = TatSection(index);
  bool ciphered = false;
  if (index >= 40) {
    Blocking(0x41050600u + index);
  } else if (s != kNone && kSections[s].held == kNotHeld) {
    Blocking(0x41050600u + s);
  } else if (s != kNone) {
    ciphered = IsCiphered(static_cast<uint8_t>(s)) && InImageSet(static_cast<uint8_t>(s));
  }
  void* m = NewMessage(12);
  if (m != nullptr) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &index, 2);
  Send(r->message->tx, ciphered ? MOBI_FMM_TAT_CIPHERED_SECTION_CNF : MOBI_FMM_TAT_CIPHERED_SECTION_ERR, m);
  return nullptr;
}

const RtkTransition* TatUpdateSection(RtkReceived* r) {
  const uint8_t* p = RtkParams(r->message);
  const uint16_t index = p[0];
  const uint8_t detail = p[1];
  const uint8_t flash_sector = p[2];
  if (index == 18) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, 0x410505CF);
    void* m = NewMessage(12);
    const uint16_t refused = 207;
    if (m != nullptr) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &refused, 2);
    Send(r->message->tx, MOBI_FMM_TAT_UPDATE_SECTION_CNF, m);
    return nullptr;
  }
  const uint16_t s = TatSection(index);
  if (s == kNone || s == HEE_SIMLOCK_SECTION || kSections[s].held == kNotHeld) {
    Blocking(0x41050500u + detail);
    return nullptr;
  }
  const auto sec = static_cast<uint8_t>(s);
  if (!InImageSet(sec)) {
    Blocking(0x4105050C);
    return nullptr;
  }
  if (flash_sector != 0) {
    Blocking(0x4105050D);  // no flash sectors in this system
    return nullptr;
  }
  if (const uint8_t* f = FileMapping(sec)) std::memcpy(RamImage(sec), f, kSections[sec].size);
  void* m = NewMessage(12);
  const uint16_t id = static_cast<uint16_t>(sec << 8);
  if (m != nullptr) std::memcpy(RtkParams(static_cast<RtkMessage*>(m)), &id, 2);
  Send(r->message->tx, MOBI_FMM_TAT_UPDATE_SECTION_CNF, m);
  return s_fmm_TestIdleState;
}

const RtkTransition* TatResetSection(RtkReceived* r) {
  const uint16_t index = IdParam(r);
  const uint16_t s = TatSection(index);
  if (index >= 40) return Blocking(0x41050700u + index), nullptr;
  if (s == kNone || kSections[s].held == kNotHeld) return Blocking(0x41050700u + (s == kNone ? index : s)), nullptr;
  if (s == HEE_SIMLOCK_SECTION) return Blocking(0x41050700u + s), nullptr;
  if (uint8_t* ram = RamImage(static_cast<uint8_t>(s))) std::memset(ram, 0xFF, kSections[s].size);
  Send(r->message->tx, MOBI_FMM_TAT_RESET_SECTION_CNF, NewMessage(8));
  return nullptr;
}

const RtkTransition* TatTestRead(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  if (BlockOf(id) == 0) return RefuseRead(r, id, 0x41010301, 1), nullptr;
  if (s >= kSectionCount || !LocateBlock(id, &offset, &size)) return RefuseRead(r, id, 0x410103A0, 3), nullptr;
  if (IsCiphered(s)) return RefuseRead(r, id, 0x41010302, 2), nullptr;
  if (size > 240) return RefuseRead(r, id, 0x410103A0, 3), nullptr;
  const uint8_t* f = FileMapping(s);
  if (f == nullptr || std::memcmp(f + 4, kMagic, 4) != 0) return RefuseRead(r, id, 0x4101031D, 4), nullptr;
  AnswerRead(r, id, f + offset, size);
  return nullptr;
}

namespace {

constexpr uint8_t kProductionTypes = 13;
constexpr uint16_t kStatusTypeRange = 170, kStatusNotServed = 1;

// Answers a production request to the production tool: the type, 0 and
// p1..p4 (confirmation) or the type, p1..p4 and a status (error).
void AnswerProduction(const RtkReceived* r, RtkMessageId cnf, bool ok, uint16_t status) {
  const uint8_t* p = RtkParams(r->message);
  void* m = NewMessage(ok ? 16 : 20);
  if (m == nullptr) return;
  uint8_t* q = RtkParams(static_cast<RtkMessage*>(m));
  std::memcpy(q, p, 2);
  std::memcpy(q + 4, p + 4, 4);
  if (!ok) std::memcpy(q + 8, &status, 2);
  Send(RtkAddress(0, kPidProduction), ok ? cnf : static_cast<RtkMessageId>(cnf + 1), m);
}

uint16_t ProductionType(const RtkReceived* r) { return IdParam(r); }

void RestorePhoneLock() {
  uint8_t lock[12];
  std::memcpy(lock, DefaultImage(HEE_SIMLOCK_SECTION) + 992, sizeof lock);
  hfd2_31SaveBlockNameInRamImage(0x080B, lock);
}

}  // namespace

const RtkTransition* ProductionModify(RtkReceived* r) {
  const uint16_t type = ProductionType(r);
  if (type == 0 || type > kProductionTypes)
    AnswerProduction(r, 0x1D69, false, kStatusTypeRange);
  else
    AnswerProduction(r, 0x1D69, type == 7 || type == 8, kStatusNotServed);
  return nullptr;
}

const RtkTransition* ProductionRead(RtkReceived* r) {
  const uint16_t type = ProductionType(r);
  AnswerProduction(r, 0x1D71, false, type == 0 || type > kProductionTypes ? kStatusTypeRange : kStatusNotServed);
  return nullptr;
}

const RtkTransition* ProductionReset(RtkReceived* r) {
  static const uint8_t kMode1[] = {9, 11, 15, 17, 25, 26, 27, 28, 29, 31, 30, 4, 19, 20, 21, 22};
  static const uint8_t kType7[] = {2, 16, 13, 4, 3, 8, 7, 1, 10, 23, 24};
  std::vector<uint8_t> sections;
  switch (ProductionType(r)) {
    case 1:
      RestorePhoneLock();
      sections.assign(kMode1, kMode1 + 12);
      break;
    case 2:
      sections.assign(kMode1 + 12, kMode1 + 16);
      break;
    case 3:
      RestorePhoneLock();
      sections.assign(kMode1, kMode1 + 16);
      break;
    case 4:
      sections.push_back(HEE_SIMLOCK_SECTION);
      break;
    case 6:
      if (&tfs_DeleteMmsFiles != nullptr) tfs_DeleteMmsFiles();
      break;
    case 7:
      sections.assign(kType7, kType7 + sizeof kType7);
      sections.insert(sections.end(), kMode1, kMode1 + 16);
      break;
    case 8:
      return nullptr;
    default:
      break;
  }
  uint8_t last = kCheckGood;
  for (uint8_t s : sections) {
    FmmResetSection(s);
    last = FmmCheckAndLoad(s);
  }
  AnswerProduction(r, 0x1D79, last == kCheckGood, 3);
  return nullptr;
}

}  // namespace fmm
}  // namespace eep
