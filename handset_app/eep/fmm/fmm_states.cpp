// FMM's message handlers and states, and the requests that the
// engineering screens post to it.
#include <cstdio>
#include <cstring>

#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/fmm/fmm.h"
#include "handset_app/eep/fmm/fmm_defence.h"
#include "handset_app/eep/fmm/fmm_handlers.h"
#include "handset_app/eep/fmm/fmm_services.h"
#include "handset_app/eep/fmm/fmm_writer.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"
#include "handset_app/eep/hfd/save_completion.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/eep/image/section_image.h"
#include "handset_app/eep/messages/fmm_ids.h"
#include "handset_app/eep/messages/fmm_messages.h"

namespace eep {
namespace fmm {
namespace {

// The lock word's bit that holds an engineering reset back while set.
constexpr uint32_t kResetHeldBack = 0x4000;
// The reset-request timer: first after a request, then while held back.
constexpr uint32_t kResetFirstTicks = 64;  // 0.5 s
constexpr uint32_t kResetAgainTicks = 32;

// The phone lock that a reset restores.
constexpr uint16_t kPhoneLockBlock = eep::block::HEE_PERSONALIZATION_PHONE_LOCK;

// The only whole section served by a block read.
constexpr uint16_t kDebugSectionId = HEE_DEBUG_SECTION << 8;

// Refusal reasons of MOBI_FMM_READ_BLOCKNAME_ERR.
constexpr uint8_t kReadBlockZero = 1, kReadCiphered = 2, kReadUnknown = 3;

// Frees the copy of a library save and answers its caller as not written.
void FreeRamRequest(RtkMessage* m) {
  auto* req = MessageAs<FmmSaveRamReq>(m);
  if (req == nullptr) return;
  if (req->copy != nullptr) RtkReleaseMemory(req->copy);
  req->copy = nullptr;
  if (req->completion != nullptr) req->completion->Signal(false);
  req->completion = nullptr;
}

void PostE2pReset(uint8_t mode) {
  auto* ind = NewMessage<FmmE2pResetInd>();
  if (ind != nullptr) ind->mode = mode;
  Send(RtkAddress(0, kPidFmm), MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, ind);
}

}  // namespace

const uint8_t kEngineeringSections[kEngineeringSectionCount] = {9,  11, 15, 17, 25, 26, 27, 28,
                                                                29, 31, 30, 4,  19, 20, 21, 22};

void* NewMessage(uint16_t bytes) {
  void* m = RtkGetMemory(bytes);
  if (m != nullptr) std::memset(RtkParams(static_cast<RtkMessage*>(m)), 0, bytes - sizeof(RtkMessage));
  return m;
}

void Send(RtkProcessAddress to, RtkMessageId id, void* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPidFmm), to, id, m);
}

uint16_t IdParam(const RtkReceived* r) { return ReadMessage<FmmBlockReq>(r->message).id; }

void RestorePhoneLock() {
  uint16_t offset = 0, size = 0;
  if (!LocateBlock(kPhoneLockBlock, &offset, &size)) return;
  uint8_t lock[kFmmBlockDataMax];
  std::memcpy(lock, DefaultImage(HEE_SIMLOCK_SECTION) + offset, size);
  hfd2_31SaveBlockNameInRamImage(kPhoneLockBlock, lock);
}

const RtkTransition* Unexpected(RtkReceived* r, uint8_t state) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefUnexpectedIn + state);
  if (r->kind == kRtkReceivedMessage) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefUnexpectedMessage | r->message->op);
    // A library save that is not served frees its copy and its caller.
    if (r->message->op == MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ) FreeRamRequest(r->message);
  } else if (r->kind == kRtkReceivedTimer) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefUnexpectedTimer | RtkTimerMessage(r->timer_id()));
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kFmmDefUnexpectedOther);
  }
  return nullptr;
}

const RtkTransition* Start(RtkReceived* r) {
  FmmOpenFiles();
  const uint8_t mode = ReadMessage<FmmStartModeInd>(r->message).mode;
  if (mode == 1) {
    FmmSetHome(s_fmm_TestIdleState);
    return s_fmm_TestIdleState;
  }
  if (mode != 0) din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefStart | mode);
  FmmSetHome(s_fmm_IdleState);
  return s_fmm_IdleState;
}

const RtkTransition* InitParams(RtkReceived* r) {
  const auto req = ReadMessage<FmmInitParamMsg>(r->message);
  FmmInitParams(static_cast<uint64_t>(req.mask_high) << 32 | req.mask_low);
  auto* cnf = NewMessage<FmmInitParamMsg>();
  if (cnf != nullptr) {
    cnf->mask_high = req.mask_high;
    cnf->mask_low = req.mask_low;
  }
  Send(RtkAddress(0, kPidEnv), MOBI_FMM_INIT_PARAM_CNF, cnf);
  return nullptr;
}

void RefuseRead(RtkReceived* r, uint16_t id, uint32_t code, uint8_t reason) {
  din3_0GeneralDefense(DIN3_BLOCKING, code);
  auto* err = NewMessage<FmmReadBlockErr>();
  if (err != nullptr) {
    err->id = id;
    err->reason = reason;
  }
  Send(r->message->tx, MOBI_FMM_READ_BLOCKNAME_ERR, err);
}

void AnswerRead(RtkReceived* r, uint16_t id, const uint8_t* from, uint16_t size) {
  auto* cnf = NewMessage<FmmBlockCnf>();
  if (cnf == nullptr) return;
  cnf->id = id;
  std::memcpy(cnf->bytes, from, size);
  Send(r->message->tx, MOBI_FMM_READ_BLOCKNAME_CNF, cnf);
}

const RtkTransition* ReadBlock(RtkReceived* r) {
  const uint16_t id = IdParam(r);
  const uint8_t s = SectionOf(id);
  uint16_t offset = 0, size = 0;
  if (BlockOf(id) == 0 && id != kDebugSectionId) return RefuseRead(r, id, kFmmDefReadBlockZero, kReadBlockZero), nullptr;
  if (s >= kSectionCount || !LocateBlock(id, &offset, &size) || Mirror(s) == nullptr)
    return RefuseRead(r, id, kFmmDefReadUnknown, kReadUnknown), nullptr;
  if (IsCiphered(s)) return RefuseRead(r, id, kFmmDefReadCiphered, kReadCiphered), nullptr;
  if (size > kFmmBlockDataMax) return RefuseRead(r, id, kFmmDefReadTooLarge, kReadUnknown), nullptr;
  AnswerRead(r, id, Mirror(s) + offset, size);
  return nullptr;
}

const RtkTransition* SaveBlock(RtkReceived* r) {
  const auto req = ReadMessage<FmmSaveBlockReq>(r->message);
  uint16_t offset = 0, size = 0;
  if (!LocateBlock(req.id, &offset, &size) || size > kFmmBlockDataMax ||
      r->message->length < sizeof(FmmSaveBlockReq) + size) {
    din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefMessageSave | kFmmDefDetailNoBlock);
    return nullptr;
  }
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(r->message) + sizeof(FmmSaveBlockReq);
  FmmApplySave(req.id, bytes, kFmmDefMessageSave);
  if (req.confirm == 1) {
    auto* cnf = NewMessage<FmmBlockCnf>();
    if (cnf != nullptr) cnf->id = req.id;
    Send(r->message->tx, MOBI_FMM_SAVE_BLOCKNAME_CNF, cnf);
  }
  return nullptr;
}

const RtkTransition* SaveRam(RtkReceived* r) {
  auto* req = MessageAs<FmmSaveRamReq>(r->message);
  if (req == nullptr) return nullptr;
  if (req->completion != nullptr) FmmAddWaiter(req->completion);
  req->completion = nullptr;
  if (req->copy != nullptr) FmmApplySave(req->id, req->copy, kFmmDefLibrarySave);
  FreeRamRequest(r->message);
  return nullptr;
}

const RtkTransition* SaveTimer(RtkReceived*) {
  if (FmmSavePassWaits()) return nullptr;
  FmmSavePass();
  return FmmHome();
}

const RtkTransition* FreeSpace(RtkReceived* r) {
  const uint32_t half = FmmBackend().free_bytes() / 2;
  auto* cnf = NewMessage<FmmFreeSpaceCnf>();
  if (cnf != nullptr) {
    cnf->half_free_bytes = half;
    cnf->tag = ReadMessage<FmmFreeSpaceReq>(r->message).tag;
  }
  Send(r->message->tx, MOBI_FMM_FREE_SPACE_CNF, cnf);
  return nullptr;
}

const RtkTransition* UpdateSection(RtkReceived* r) {
  const auto req = ReadMessage<FmmBlockReq>(r->message);
  const uint8_t s = SectionOf(req.id);
  if (uint8_t* ram = RamImage(s)) {
    ram[kChecksumAt] = Checksum8(ram, kSections[s].size);
    FmmWriteSection(s, ram);
  }
  if (req.confirm == 1) {
    auto* cnf = NewMessage<FmmIdCnf>();
    if (cnf != nullptr) cnf->id = req.id;
    Send(r->message->tx, MOBI_FMM_UPDATE_SECTION_CNF, cnf);
  }
  return nullptr;
}

const RtkTransition* ResetSet(RtkReceived*) {
  for (uint8_t s : {HEE_SETUP_SECTION, HEE_SETTINGS_SECTION, HEE_SIMLOCK_SECTION, HEE_CALLLIST_SECTION,
                    HEE_WAP_DATA_SECTION, HEE_WAP_ENCRYPTED_DATA_SECTION})
    FmmResetSection(s);
  din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefResetSet);
  return nullptr;
}

const RtkTransition* SettingsRestore(RtkReceived*) {
  FmmRestoreSettings();
  return nullptr;
}

void EngineeringReset(uint8_t mode) {
  static const uint8_t kMode4[] = {4, 7, 8, 9, 24, 11, 15, 17, 25, 26, 27, 28, 29, 31, 30, 19, 20, 21, 22};
  const uint8_t* const all = kEngineeringSections;
  switch (mode) {
    case 1:
      for (size_t i = 0; i < kEngineeringSectionCount; ++i) FmmResetSection(all[i]);
      FmmServicesInUse().delete_mms_files();
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineering1);
      break;
    case 2:
      for (size_t i = 0; i < kEngineeringMode2Count; ++i) FmmResetSection(all[i]);
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineering2);
      break;
    case 3:
      for (size_t i = kEngineeringMode2Count; i < kEngineeringSectionCount; ++i) FmmResetSection(all[i]);
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineering3);
      break;
    case 4:
      for (uint8_t s : kMode4) FmmResetSection(s);
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineering4);
      break;
    case 5:
      FmmResetSection(HEE_SIMLOCK_SECTION);
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineering4);
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineeringEnd);
      break;
    default:
      din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefEngineeringEnd);
  }
}

const RtkTransition* E2pReset(RtkReceived* r) {
  EngineeringReset(ReadMessage<FmmE2pResetInd>(r->message).mode);
  return nullptr;
}

const RtkTransition* E2pTimer(RtkReceived*) {
  if (FmmServicesInUse().get_lock_flags() == kResetHeldBack) {
    FmmStartTimer(FMM_TIMER_WAIT_FOR_EEPROM_UPDATE, kResetAgainTicks);
    return nullptr;
  }
  const uint8_t mode = FmmResetMode();
  if (mode == 1 || mode == 2) PostE2pReset(mode);
  return nullptr;
}

const RtkTransition* SwitchOff(RtkReceived*) {
  bool ran = false;
  // Also a section whose last write failed, or whose timer's expiry still
  // waits behind this request, is written before the files close.
  if (FmmTimerLeft(FMM_TIMER_WAIT_FOR_FLASH_WRITE) > 0 || FmmAnyDirty()) {
    FmmStopTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE);
    FmmSavePass();
    FmmCloseFiles();
    ran = true;
  }
  // Saves after the switch-off reach the RAM image only.
  SetWriterPhase(WriterPhase::kSwitchedOff);
  FmmReleaseWaiters();
  if (ran && FmmHome() == s_fmm_TestIdleState) return s_fmm_CleanupState;
  Send(RtkAddress(0, kPidEnv), MOBI_FMM_SWITCH_OFF_CNF, NewMessage<RtkMessage>());
  return s_fmm_SwitchedOffState;
}

const RtkTransition* InitSpeech(RtkReceived* r) {
  Send(r->message->tx, MOBI_FMM_INIT_SPEECH_CNF, NewMessage<FmmInitSpeechCnf>());
  return nullptr;
}

const RtkTransition* ReplaceReco(RtkReceived*) {
  din3_0GeneralDefense(DIN3_BLOCKING, kFmmDefReplaceReco);
  return nullptr;
}

const RtkTransition* CleanSector(RtkReceived*) {
  std::printf("Warning %s called\n", "hfd1_6CleanUpSector");
  return nullptr;
}

const RtkTransition* StartReadOnly(RtkReceived* r) {
  Send(r->message->tx, MOBI_FMM_START_READ_ONLY_CNF, NewMessage<RtkMessage>());
  return s_fmm_ReadOnlyState;
}

const RtkTransition* EndReadOnly(RtkReceived*) {
  if (FmmAnyDirty() && FmmTimerLeft(FMM_TIMER_WAIT_FOR_FLASH_WRITE) == 0)
    FmmStartTimer(FMM_TIMER_WAIT_FOR_FLASH_WRITE, kFmmSaveTicks);
  return s_fmm_IdleState;
}

const RtkTransition* Nothing(RtkReceived*) { return nullptr; }

// States by their number in the unexpected-event defence.
const RtkTransition* UnexpectedInit(RtkReceived* r) { return Unexpected(r, 1); }
const RtkTransition* UnexpectedIdle(RtkReceived* r) { return Unexpected(r, 2); }
const RtkTransition* UnexpectedReadOnly(RtkReceived* r) { return Unexpected(r, 3); }
const RtkTransition* UnexpectedCleanup(RtkReceived* r) { return Unexpected(r, 4); }
const RtkTransition* UnexpectedTest(RtkReceived* r) { return Unexpected(r, 5); }
const RtkTransition* UnexpectedOff(RtkReceived* r) { return Unexpected(r, 9); }

}  // namespace fmm
}  // namespace eep

using namespace eep::fmm;

const RtkTransition s_fmm_InitState[] = {
    RtkRow(MOBI_FMM_INIT_START_MODE_IND, Start, kRtkFromHandler),
    RtkDefaultRow(UnexpectedInit, nullptr),
};

#define FMM_TAT_ROWS                                                              \
  RtkRow(MOBI_FMM_TAT_STATUS_SECTION_REQ, TatStatusSection, nullptr),             \
      RtkRow(MOBI_FMM_TAT_READ_REQ, TatRead, nullptr),                            \
      RtkRow(MOBI_FMM_TAT_SAVE_REQ, TatSave, nullptr),                            \
      RtkRow(MOBI_FMM_TAT_READ_BLOCKNAME_REQ, TatReadBlockName, nullptr),         \
      RtkRow(MOBI_FMM_TAT_SAVE_BLOCKNAME_REQ, TatSaveBlockName, nullptr),         \
      RtkRow(MOBI_FMM_TAT_CIPHERED_SECTION_REQ, TatCipheredSection, nullptr),     \
      RtkRow(MOBI_FMM_TAT_UPDATE_SECTION_REQ, TatUpdateSection, kRtkFromHandler), \
      RtkRow(MOBI_FMM_TAT_RESET_SECTION_REQ, TatResetSection, nullptr),           \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_MODIFY_SECTION_REQ, ProductionModify, nullptr), \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_READ_SECTION_REQ, ProductionRead, nullptr), \
      RtkRow(MOBI_FMM_TAT_IMEI_PROGRAM_RESET_SECTION_REQ, ProductionReset, nullptr)

const RtkTransition s_fmm_IdleState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_REQ, InitParams, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(FMM_TIMER_SAVE_SECTIONS_IND, SaveTimer, kRtkFromHandler),
    RtkRow(MOBI_FMM_FREE_SPACE_REQ, FreeSpace, nullptr),
    RtkRow(MOBI_FMM_UPDATE_SECTION_REQ, UpdateSection, s_fmm_IdleState),
    RtkRow(MOBI_FMM_RESET_SECTION_IN_FLASH_IND, ResetSet, nullptr),
    RtkRow(MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND, SettingsRestore, nullptr),
    RtkRow(MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, E2pReset, nullptr),
    RtkRow(FMM_TIMER_E2P_RESET_IND, E2pTimer, nullptr),
    RtkRow(MOBI_FMM_SWITCH_OFF_REQ, SwitchOff, kRtkFromHandler),
    RtkRow(MOBI_FMM_INIT_SPEECH_REQ, InitSpeech, nullptr),
    RtkRow(MOBI_FMM_REPLACE_RECO1_REQ, ReplaceReco, nullptr),
    RtkRow(MOBI_FMM_CLEAN_SECTOR_REQ, CleanSector, nullptr),
    RtkRow(MOBI_FMM_START_READ_ONLY_REQ, StartReadOnly, kRtkFromHandler),
    FMM_TAT_ROWS,
    RtkDefaultRow(UnexpectedIdle, nullptr),
};

const RtkTransition s_fmm_ReadOnlyState[] = {
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(MOBI_FMM_END_READ_ONLY_IND, EndReadOnly, kRtkFromHandler),
    RtkDefaultRow(UnexpectedReadOnly, nullptr),
};

const RtkTransition s_fmm_TestIdleState[] = {
    RtkRow(MOBI_FMM_INIT_PARAM_REQ, InitParams, nullptr),
    RtkRow(MOBI_FMM_FREE_SPACE_REQ, FreeSpace, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(FMM_TIMER_SAVE_SECTIONS_IND, SaveTimer, kRtkFromHandler),
    RtkRow(MOBI_FMM_E2P_SECTION_RESET_IN_FLASH_IND, E2pReset, nullptr),
    RtkRow(FMM_TIMER_E2P_RESET_IND, E2pTimer, nullptr),
    RtkRow(MOBI_FMM_SWITCH_OFF_REQ, SwitchOff, kRtkFromHandler),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, TatTestRead, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    FMM_TAT_ROWS,
    RtkDefaultRow(UnexpectedTest, nullptr),
};

const RtkTransition s_fmm_CleanupState[] = {
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_REQ, SaveBlock, nullptr),
    RtkRow(MOBI_FMM_SAVE_BLOCKNAME_RAM_REQ, SaveRam, nullptr),
    RtkRow(MOBI_FMM_READ_BLOCKNAME_REQ, ReadBlock, nullptr),
    RtkDefaultRow(UnexpectedCleanup, nullptr),
};

const RtkTransition s_fmm_SwitchedOffState[] = {
    RtkRow(MOBI_FMM_INIT_START_MODE_IND, Nothing, s_fmm_IdleState),
    RtkDefaultRow(UnexpectedOff, nullptr),
};

extern "C" {

void hfd_RequestSectionReset(void) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidFmm), RtkAddress(0, eep::kPidFmm),
                          MOBI_FMM_RESET_SECTION_IN_FLASH_IND, RtkGetMemory(sizeof(RtkMessage)));
}

void hfd_RequestSettingsRestore(void) {
  Rtk05_2SendMsgToProcess(RtkAddress(0, eep::kPidFmm), RtkAddress(0, eep::kPidFmm),
                          MOBI_FMM_RESET_SAV_SECTION_IN_FLASH_IND, RtkGetMemory(sizeof(RtkMessage)));
}

void hfd_RequestE2pSectionReset(uint8_t mode) {
  eep::FmmSetResetMode(mode);
  if (mode == 1 || mode == 2) {
    eep::FmmServicesInUse().set_lock_flags(kResetHeldBack, 0);
    RestorePhoneLock();
    eep::FmmStartTimer(FMM_TIMER_WAIT_FOR_EEPROM_UPDATE, kResetFirstTicks);
    return;
  }
  PostE2pReset(mode);
}

uint8_t hfd_SectionStartStatus(uint8_t s) { return eep::FmmStartStatus(s); }

}  // extern "C"
