// The flash writer's test-tool and production requests.
#include <cstring>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/dfd/dfd_flash.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_defence.h"
#include "handset_app/eep/fmm/fmm_handlers.h"
#include "handset_app/eep/fmm/fmm_services.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/eep/messages/fmm_tat_messages.h"

namespace eep {

namespace {

constexpr uint16_t kNone = 0xFFFF;
constexpr uint16_t kIndexCount = 40;
// Section number of each test-tool index.
constexpr uint16_t kIndex[kIndexCount] = {
    2, 5, 16, 13, kNone, 9, kNone, kNone, 4, 3,            // 0..9
    6, 8, 7, 15, 0, kNone, kNone, 14, 1, 18,               // 10..19
    12, 10, kNone, kNone, kNone, kNone, kNone, kNone, 19, 20,  // 20..29
    17, kNone, kNone, kNone, kNone, kNone, 21, 22, 23, 24,  // 30..39
};
// The IMEI section's index, whose update is refused with this answer.
constexpr uint16_t kImeiIndex = 18, kImeiRefused = 207;

// Section number of a test-tool index, kNone for an index without one.
uint16_t TatSection(uint16_t index) { return index < kIndexCount ? kIndex[index] : kNone; }

void Blocking(uint32_t code) { din3_0GeneralDefense(DIN3_BLOCKING, code); }

}  // namespace

namespace fmm {

const RtkTransition* TatStatusSection(RtkReceived* r) {
  const uint16_t index = ReadMessage<TatIndexReq>(r->message).index;
  uint16_t s = 0;
  if (index >= kIndexCount)
    Blocking(kFmmDefTatStatusIndex + index);
  else
    s = TatSection(index);
  auto* cnf = NewMessage<TatStatusCnf>();
  if (cnf == nullptr) return nullptr;
  cnf->index = index;
  if (s == kNone || index >= kIndexCount || kSections[s].held == kNotHeld) {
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
        cnf->checksum = f[kChecksumAt];
        cnf->version = f[kVersionAt];
      }
      cnf->plain = IsCiphered(sec) ? 0 : 1;
    }
  }
  Send(r->message->tx, MOBI_FMM_TAT_STATUS_SECTION_CNF, cnf);
  return nullptr;
}

const RtkTransition* TatRead(RtkReceived* r) {
  const auto req = ReadMessage<TatReadReq>(r->message);
  if (r->message->length < sizeof(TatReadReq) || req.length > 0xFFFF - sizeof(TatReadCnf) ||
      !InFlashRegion(static_cast<uintptr_t>(req.address), req.length)) {
    Blocking(kFmmDefTatReadRange);
    return nullptr;
  }
  auto* cnf = static_cast<TatReadCnf*>(NewMessage(static_cast<uint16_t>(sizeof(TatReadCnf) + req.length)));
  if (cnf == nullptr) return nullptr;
  cnf->length = req.length;
  std::memcpy(reinterpret_cast<uint8_t*>(cnf) + sizeof(TatReadCnf),
              reinterpret_cast<const void*>(static_cast<uintptr_t>(req.address)), req.length);
  Send(r->message->tx, MOBI_FMM_TAT_READ_CNF, cnf);
  return nullptr;
}

const RtkTransition* TatSave(RtkReceived* r) {
  const auto req = ReadMessage<TatSaveReq>(r->message);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r->message) + sizeof(TatSaveReq);
  const auto addr = static_cast<uintptr_t>(req.address);
  if (r->message->length < sizeof(TatSaveReq) || r->message->length - sizeof(TatSaveReq) < req.length ||
      !InFlashRegion(addr & ~static_cast<uintptr_t>(1), req.length + (addr & 1))) {
    Blocking(kFmmDefTatSaveRange);
    return nullptr;
  }
  bool ok = true;
  if (req.data_flash == 0) {
    std::memcpy(reinterpret_cast<void*>(addr), bytes, req.length);
    if (std::memcmp(reinterpret_cast<const void*>(addr), bytes, req.length) != 0) {
      Blocking(kFmmDefTatSaveCompare);
      return nullptr;
    }
  } else if (req.length != 2) {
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
  Send(r->message->tx, ok ? MOBI_FMM_TAT_SAVE_CNF : MOBI_FMM_TAT_SAVE_ERR, NewMessage<RtkMessage>());
  return nullptr;
}

const RtkTransition* TatReadBlockName(RtkReceived*) {
  Blocking(kFmmDefTatReadBlockName);
  return nullptr;
}

const RtkTransition* TatSaveBlockName(RtkReceived*) {
  Blocking(kFmmDefTatSaveBlockName);
  return nullptr;
}

const RtkTransition* TatCipheredSection(RtkReceived* r) {
  const uint16_t index = ReadMessage<TatIndexReq>(r->message).index;
  const uint16_t s = TatSection(index);
  bool ciphered = false;
  if (index >= kIndexCount) {
    Blocking(kFmmDefTatCiphered + index);
  } else if (s != kNone && kSections[s].held == kNotHeld) {
    Blocking(kFmmDefTatCiphered + s);
  } else if (s != kNone) {
    ciphered = IsCiphered(static_cast<uint8_t>(s)) && InImageSet(static_cast<uint8_t>(s));
  }
  auto* cnf = NewMessage<TatIndexCnf>();
  if (cnf != nullptr) cnf->index = index;
  Send(r->message->tx, ciphered ? MOBI_FMM_TAT_CIPHERED_SECTION_CNF : MOBI_FMM_TAT_CIPHERED_SECTION_ERR, cnf);
  return nullptr;
}

const RtkTransition* TatUpdateSection(RtkReceived* r) {
  const auto req = ReadMessage<TatUpdateSectionReq>(r->message);
  const uint16_t index = req.index;
  if (index == kImeiIndex) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefTatUpdateImei);
    auto* cnf = NewMessage<TatUpdateSectionCnf>();
    if (cnf != nullptr) cnf->id = kImeiRefused;
    Send(r->message->tx, MOBI_FMM_TAT_UPDATE_SECTION_CNF, cnf);
    return nullptr;
  }
  const uint16_t s = TatSection(index);
  if (s == kNone || s == HEE_SIMLOCK_SECTION || kSections[s].held == kNotHeld) {
    Blocking(kFmmDefTatUpdate + req.detail);
    return nullptr;
  }
  const auto sec = static_cast<uint8_t>(s);
  if (!InImageSet(sec)) {
    Blocking(kFmmDefTatUpdateNotInImage);
    return nullptr;
  }
  if (req.flash_sector != 0) {
    Blocking(kFmmDefTatUpdateSector);  // no flash sectors in this system
    return nullptr;
  }
  if (const uint8_t* f = FileMapping(sec)) std::memcpy(RamImage(sec), f, kSections[sec].size);
  auto* cnf = NewMessage<TatUpdateSectionCnf>();
  if (cnf != nullptr) cnf->id = static_cast<uint16_t>(sec << 8);
  Send(r->message->tx, MOBI_FMM_TAT_UPDATE_SECTION_CNF, cnf);
  return s_fmm_TestIdleState;
}

const RtkTransition* TatResetSection(RtkReceived* r) {
  const uint16_t index = ReadMessage<TatIndexReq>(r->message).index;
  const uint16_t s = TatSection(index);
  if (index >= kIndexCount) return Blocking(kFmmDefTatReset + index), nullptr;
  if (s == kNone || kSections[s].held == kNotHeld) return Blocking(kFmmDefTatReset + (s == kNone ? index : s)), nullptr;
  if (s == HEE_SIMLOCK_SECTION) return Blocking(kFmmDefTatReset + s), nullptr;
  if (uint8_t* ram = RamImage(static_cast<uint8_t>(s))) std::memset(ram, 0xFF, kSections[s].size);
  Send(r->message->tx, MOBI_FMM_TAT_RESET_SECTION_CNF, NewMessage<RtkMessage>());
  return nullptr;
}

const RtkTransition* TatTestRead(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  if (BlockOf(id) == 0) return RefuseRead(r, id, kFmmDefTestReadBlockZero, 1), nullptr;
  if (s >= kSectionCount || !LocateBlock(id, &offset, &size)) return RefuseRead(r, id, kFmmDefTestReadTooLarge, 3), nullptr;
  if (IsCiphered(s)) return RefuseRead(r, id, kFmmDefTestReadCiphered, 2), nullptr;
  if (size > kFmmBlockDataMax) return RefuseRead(r, id, kFmmDefTestReadTooLarge, 3), nullptr;
  const uint8_t* f = FileMapping(s);
  if (f == nullptr || !HasMagic(f)) return RefuseRead(r, id, kFmmDefTestReadNoMagic, 4), nullptr;
  AnswerRead(r, id, f + offset, size);
  return nullptr;
}

namespace {

constexpr uint8_t kProductionTypes = 13;
constexpr uint16_t kStatusTypeRange = 170, kStatusNotServed = 1, kStatusResetFailed = 3;

// Answers a production request to the production tool: the type, 0 and
// p1..p4 (confirmation) or the type, p1..p4 and a status (error).
void AnswerProduction(const RtkReceived* r, RtkMessageId cnf_id, RtkMessageId err_id, bool ok, uint16_t status) {
  const auto req = ReadMessage<ProductionReq>(r->message);
  const RtkProcessAddress tool = RtkAddress(0, kPidProduction);
  if (ok) {
    auto* cnf = NewMessage<ProductionCnf>();
    if (cnf == nullptr) return;
    cnf->type = req.type;
    std::memcpy(cnf->p, req.p, sizeof cnf->p);
    Send(tool, cnf_id, cnf);
  } else {
    auto* err = NewMessage<ProductionErr>();
    if (err == nullptr) return;
    err->type = req.type;
    std::memcpy(err->p, req.p, sizeof err->p);
    err->status = status;
    Send(tool, err_id, err);
  }
}

uint16_t ProductionType(const RtkReceived* r) { return ReadMessage<ProductionReq>(r->message).type; }

}  // namespace

const RtkTransition* ProductionModify(RtkReceived* r) {
  const uint16_t type = ProductionType(r);
  const bool in_range = type != 0 && type <= kProductionTypes;
  AnswerProduction(r, MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_CNF, MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_ERR,
                   in_range && (type == 7 || type == 8), in_range ? kStatusNotServed : kStatusTypeRange);
  return nullptr;
}

const RtkTransition* ProductionRead(RtkReceived* r) {
  const uint16_t type = ProductionType(r);
  AnswerProduction(r, MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_CNF, MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_ERR, false,
                   type == 0 || type > kProductionTypes ? kStatusTypeRange : kStatusNotServed);
  return nullptr;
}

const RtkTransition* ProductionReset(RtkReceived* r) {
  static const uint8_t kType7[] = {2, 16, 13, 4, 3, 8, 7, 1, 10, 23, 24};
  const uint8_t* const mode1 = kEngineeringSections;
  std::vector<uint8_t> sections;
  switch (ProductionType(r)) {
    case 1:
      RestorePhoneLock();
      sections.assign(mode1, mode1 + kEngineeringMode2Count);
      break;
    case 2:
      sections.assign(mode1 + kEngineeringMode2Count, mode1 + kEngineeringSectionCount);
      break;
    case 3:
      RestorePhoneLock();
      sections.assign(mode1, mode1 + kEngineeringSectionCount);
      break;
    case 4:
      sections.push_back(HEE_SIMLOCK_SECTION);
      break;
    case 6:
      FmmServicesInUse().delete_mms_files();
      break;
    case 7:
      sections.assign(kType7, kType7 + sizeof kType7);
      sections.insert(sections.end(), mode1, mode1 + kEngineeringSectionCount);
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
  AnswerProduction(r, MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_CNF, MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_ERR,
                   last == kCheckGood, kStatusResetFailed);
  return nullptr;
}

}  // namespace fmm
}  // namespace eep
