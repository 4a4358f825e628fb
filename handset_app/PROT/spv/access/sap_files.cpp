// The SIM file table, its directory bounds and the reading of SELECT
// answers, the SIM service table and the CPHS information file.
#include "handset_app/PROT/spv/access/sap_files.h"

#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/din/din3_defense.h"

namespace {

constexpr uint16_t kIds[kSimFileCount] = {
    0x3F00, 0x7F10, 0x7F20, 0x7F43, 0x7F40, 0x7F21, 0x2FE2, 0x2FE6, 0x2F05,          // 0-8
    0x6F3A, 0x6F3B, 0x6F3C, 0x6F3D, 0x6F40, 0x6F47, 0x6F49, 0x6F4A, 0x6F4B, 0x6F4C,  // 9-18
    0x6F4D, 0x6F4E, 0x6F42, 0x6F43,                                                  // 19-22
    0x6F2C, 0x6F30, 0x6F32, 0x6F3E, 0x6F3F, 0x6F41, 0x6F45, 0x6F46, 0x6F48, 0x6F52,  // 23-32
    0x6F53, 0x6F37, 0x6F39, 0x6FB7, 0x6000, 0x6F16, 0x6F15, 0x6F12, 0x6F18, 0x6F19,  // 33-42
    0x6F14, 0x6F17, 0x6F13, 0x6F11, 0x6F05, 0x6F07, 0x6F20, 0x6F31, 0x6F38, 0x6F74,  // 43-52
    0x6F78, 0x6F7B, 0x6F7E, 0x6FAD, 0x6FAE,                                          // 53-57
    0x6F60, 0x6F61, 0x6F62, 0x6F63, 0x6F64, 0x6F9B,                                  // 58-63
};

// Last index of each directory's files: 3F00, 7F10, 7F20, 7F43, 7F40.
constexpr uint8_t kBounds[] = {8, 22, 57, 62, 63};

uint8_t InitialState(uint8_t i) {
  if (i == kSimEf6F9B) return 0x45;
  if (i == kSimEfIccid || i == kSimEf2FE6 || i == kSimEfElp || i == kSimEfEcc ||
      (i >= kSimEfLp && i <= kSimEf6F64))
    return 0x05;
  return 0x04;
}

void SetField(uint8_t index, int shift, uint8_t value) {
  std::atomic<uint8_t>& s = g_sap_FileTable[index].state;
  const uint8_t old = s.load(std::memory_order_relaxed);
  s.store(static_cast<uint8_t>((old & ~(3 << shift)) | (value & 3) << shift), std::memory_order_relaxed);
}

void SetPresentIf(bool on, uint8_t index) {
  if (on) sap_SetPresence(index, kSimPresent);
}

void SetRange(uint8_t first, uint8_t last) {
  for (int i = first; i <= last; ++i) sap_SetPresence(static_cast<uint8_t>(i), kSimMissing);
}

}  // namespace

SimFileEntry g_sap_FileTable[kSimFileCount];
std::atomic<uint8_t> g_sap_SimPhase{0xFF};
std::atomic<uint8_t> g_sap_CphsPhase{0};
std::atomic<uint8_t> g_sap_RealCardInUse{0};

namespace {
struct TableInit {
  TableInit() { sap_ResetFileTable(); }
} g_table_init;
}  // namespace

void sap_ResetFileTable() {
  for (uint8_t i = 0; i < kSimFileCount; ++i) {
    g_sap_FileTable[i].id_high = static_cast<uint8_t>(i < kSimFirstService ? kIds[i] >> 8 : 0);
    g_sap_FileTable[i].id_low = static_cast<uint8_t>(i < kSimFirstService ? kIds[i] & 0xFF : 0);
    g_sap_FileTable[i].state.store(InitialState(i), std::memory_order_relaxed);
    g_sap_FileTable[i].access.store(0x44, std::memory_order_relaxed);
  }
}

uint16_t sap_FileId(uint8_t index) {
  if (index >= kSimFileCount) return 0;
  return static_cast<uint16_t>(g_sap_FileTable[index].id_high << 8 | g_sap_FileTable[index].id_low);
}

static uint8_t State(uint8_t index) {
  return index < kSimFileCount ? g_sap_FileTable[index].state.load(std::memory_order_relaxed) : 0;
}

uint8_t sap_Presence(uint8_t index) { return State(index) >> 6 & 3; }
uint8_t sap_Validity(uint8_t index) { return State(index) >> 4 & 3; }
uint8_t sap_ReadableWhenInvalidated(uint8_t index) { return State(index) >> 2 & 3; }

uint8_t sap_ReadCondition(uint8_t index) {
  if (index >= kSimFileCount) return kSimAcUnknown;
  return g_sap_FileTable[index].access.load(std::memory_order_relaxed) >> 4;
}

uint8_t sap_UpdateCondition(uint8_t index) {
  if (index >= kSimFileCount) return kSimAcUnknown;
  return g_sap_FileTable[index].access.load(std::memory_order_relaxed) & 0x0F;
}

void sap_SetPresence(uint8_t index, uint8_t presence) {
  if (index < kSimFileCount) SetField(index, 6, presence);
}

void sap_SetValidity(uint8_t index, uint8_t validity) {
  if (index < kSimFileCount) SetField(index, 4, validity);
}

uint8_t sap_DirectoryOf(uint8_t index, bool dcs1800, bool quiet) {
  if (index < kSimFirstEf || index > kSimLastEf) {
    if (!quiet) din3_0GeneralDefense(DIN3_BLOCKING, kSapDefDirectoryIndex);
    return kSimNoDirectory;
  }
  static constexpr uint8_t kDirs[] = {kSimMf, kSimDfTelecom, kSimDfGsm, kSimDf7F43, kSimDf7F40};
  for (size_t d = 0; d < sizeof(kBounds); ++d) {
    if (kBounds[d] >= index) {
      const uint8_t dir = kDirs[d];
      return dir == kSimDfGsm && dcs1800 ? static_cast<uint8_t>(kSimDfDcs1800) : dir;
    }
  }
  return kSimNoDirectory;
}

uint8_t sap_FileIndexOf(uint16_t file_id) {
  for (uint8_t i = 0; i <= kSimFirstService; ++i)
    if (sap_FileId(i) == file_id) return i;
  return kSimIdNotFound;
}

bool sap_FlagMissing(uint8_t code, bool single) {
  switch (code) {
    case kSimDfTelecom: SetRange(kSimEfAdn, kSimEfSmss); return true;
    case kSimDfGsm:
    case kSimDfDcs1800: return true;
    case kSimDf7F43: SetRange(kSimEf6F60, kSimEf6F64); return true;
    case kSimDf7F40: SetRange(kSimEf6F9B, kSimEf6F9B); return true;
    case kSimEfCphsInfo: SetRange(kSimEfCsp, kSimEfMbn); return true;
    case kSimEfSst:
      SetRange(kSimEfAdn, kSimEfAcm);
      SetRange(kSimFirstService, kSimFileCount - 1);
      return true;
    case kSimAllFiles: SetRange(0, kSimFileCount - 1); return true;
    default:
      if (single && code < kSimFileCount) {
        sap_SetPresence(code, kSimMissing);
        return true;
      }
      din3_0GeneralDefense(DIN3_BLOCKING, kSapDefMissingCode);
      return false;
  }
}

bool sap_ApplySelectAnswer(uint8_t index, const uint8_t* r, size_t length, uint8_t sim_phase,
                           MobiSapFileStatus* entry) {
  // Response bytes are numbered from 1: byte n is r[n - 1].
  auto at = [&](size_t n) -> uint8_t { return n >= 1 && n <= length ? r[n - 1] : 0; };
  if (index >= kSimFileCount) return false;
  if (index < kSimFirstEf) {
    if (sap_Presence(index) == kSimPresenceUnknown) {
      sap_SetPresence(index, kSimPresent);
      sap_SetValidity(index, kSimNotInvalidated);
    }
    return false;
  }
  if (index > kSimLastEf) return false;
  const uint8_t ac = at(9);
  const uint8_t update = (ac & 0x0F) < 3 ? (ac & 0x0F) : 3;
  const uint8_t read = (ac >> 4) < 3 ? (ac >> 4) : 3;
  g_sap_FileTable[index].access.store(static_cast<uint8_t>(read << 4 | update), std::memory_order_relaxed);
  const uint8_t status = at(12);
  sap_SetValidity(index, (status & 0x01) != 0 || sim_phase == 1 ? kSimNotInvalidated : kSimInvalidated);
  if (sim_phase != 0xFF && sim_phase > 2)
    SetField(index, 2, (status & 0x04) != 0 ? kSimReadableYes : kSimReadableNo);
  if ((State(index) & kSimSelectableBit) != 0) sap_SetPresence(index, kSimPresent);
  const uint16_t size = static_cast<uint16_t>(at(3) << 8 | at(4));
  const uint8_t structure = at(14);
  const uint8_t record_length = at(15);
  if ((structure != 0 && record_length == 0) || size == 0) {
    sap_SetPresence(index, kSimMissing);
    sap_SetValidity(index, kSimInvalidated);
  }
  if (entry == nullptr) return false;
  *entry = MobiSapFileStatus{};
  entry->file_index = index;
  if (structure == 0) {
    entry->kind = kSapKindTransparent;
    entry->u.size = size;
  } else {
    entry->kind = kSapKindRecord;
    if (record_length != 0 && size != 0) {
      entry->u.rec.records = static_cast<uint8_t>(size / record_length);
      entry->u.rec.record_length = record_length;
    }
  }
  return true;
}

void sap_ApplyServiceTable(const uint8_t* t, size_t length, uint8_t sim_phase) {
  const bool phase2 = sim_phase != 0xFF && sim_phase >= 2;
  auto on = [&](size_t byte, int pair) {
    if (byte < 1 || byte > length) return false;
    const uint8_t b = static_cast<uint8_t>(t[byte - 1] >> (2 * pair));
    return (b & 3) == 3;
  };
  sap_SetPresence(kSimEfSst, kSimPresent);
  SetPresentIf(on(1, 0), kSimSrvChv1Disable);
  SetPresentIf(on(1, 1), kSimEfAdn);
  SetPresentIf(phase2 && on(1, 2), kSimEfFdn);
  SetPresentIf(on(1, 3), kSimEfSms);
  SetPresentIf(phase2 && on(1, 3), kSimEfSmss);
  if (phase2 && on(2, 0)) {
    for (uint8_t i : {kSimEfAcm, kSimEfAcmMax, kSimEfPuct, kSimSrvAoc}) sap_SetPresence(i, kSimPresent);
  }
  SetPresentIf(on(2, 1), kSimEfCcp);
  SetPresentIf(on(2, 2), kSimEfPlmnSel);
  if (phase2) {
    SetPresentIf(on(3, 0), kSimEfMsisdn);
    SetPresentIf(on(3, 1), kSimEfExt1);
    SetPresentIf(on(3, 2), kSimEfExt2);
    SetPresentIf(on(3, 3), kSimEfSmsp);
    SetPresentIf(on(4, 1), kSimEfCbmi);
    SetPresentIf(on(4, 2), kSimEfGid1);
    SetPresentIf(on(4, 3), kSimEfGid2);
    SetPresentIf(on(5, 0), kSimEfSpn);
    SetPresentIf(on(5, 1), kSimEfSdn);
    SetPresentIf(on(5, 2), kSimEfExt3);
    if (on(7, 0)) {
      sap_SetPresence(kSimSrvCbDownload, kSimPresent);
      sap_SetPresence(kSimEfCbmid, kSimPresent);
    }
    SetPresentIf(on(7, 1), kSimSrvSmsPpDownload);
    SetPresentIf(on(7, 2), kSimSrvMenuSelection);
    SetPresentIf(on(7, 3), kSimSrvCallControl);
    SetPresentIf(on(8, 0), kSimSrvProactive);
    SetPresentIf(on(8, 2) && sap_Presence(kSimSrvCallControl) != kSimPresenceUnknown, kSimEfBdn);
    SetPresentIf(on(8, 3), kSimEfExt4);
    SetPresentIf(on(9, 0), kSimEfDck);
    SetPresentIf(on(9, 1), kSimEfCnl);
    SetPresentIf(on(9, 2), kSimEfSmsr);
    SetPresentIf(on(10, 0), kSimSrv37);
    SetPresentIf(on(10, 1), kSimSrvMoSmsControl);
    SetPresentIf(on(11, 0), kSimSrv41);
    SetPresentIf(on(11, 1), kSimSrv42);
    if (length >= 10) {
      sap_SetPresence(kSimEfKcGprs, kSimPresent);
      sap_SetPresence(kSimEfLociGprs, kSimPresent);
    }
  }
  sap_SetValidity(kSimSrvChv1Disable, kSimNotInvalidated);
  sap_SetValidity(kSimSrvAoc, kSimNotInvalidated);
}

void sap_ApplyCphsInfo(const uint8_t* info, size_t length) {
  if (length < 1) return;
  const uint8_t phase = info[0];
  g_sap_CphsPhase.store(phase, std::memory_order_relaxed);
  sap_SetPresence(kSimEfCphsInfo, kSimPresent);
  if (phase == 0 || length < 2) return;
  auto on = [&](size_t byte, int pair) { return byte <= length && (info[byte - 1] >> (2 * pair) & 3) == 3; };
  SetPresentIf(on(2, 0), kSimEfCsp);
  SetPresentIf(on(2, 1), kSimEfCphsSst);
  SetPresentIf(on(2, 2), kSimEfMbn);
  for (uint8_t i : {kSimEfOns, kSimEfCff, kSimEfVmwf}) sap_SetPresence(i, kSimPresent);
  if (phase >= 2) {
    SetPresentIf(on(2, 3), kSimEfOnsShort);
    if (length >= 3) SetPresentIf(on(3, 0), kSimEfInfoNum);
  }
}
