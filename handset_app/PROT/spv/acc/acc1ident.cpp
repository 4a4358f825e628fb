// ACC's own steps of the start-up: EF Phase and the terminal profile, EF AD
// and the SIM configuration, the service-table fill, EF IMSI and EF LOCI
// with their rehabilitation, new-SIM detection and the personalisation
// locks.
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"

namespace acc {

namespace {

constexpr uint8_t kFilePhase = 57;
constexpr uint8_t kFileImsi = 48;
constexpr uint8_t kFileLoci = 55;
constexpr uint8_t kAdnTask = 31;
constexpr uint8_t kToolkitTask = 24;
constexpr size_t kProfileSize = 16;
constexpr uint8_t kProfileTag = 0x10;
constexpr size_t kImsiBytes = 8;
constexpr uint8_t kPacketLociReset[14] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x01};

// Service-table rows: {entry, table file, files..., 0xFF}.
struct SstRow {
  uint8_t entry;
  uint8_t table;
  uint8_t files[30];
};
constexpr SstRow kSstRows[] = {
    {4, 51, {9, 10, 11, 22, 35, 34, 28, 12, 24, 13, 16, 17, 18, 20, 21, 29, 26, 27, 30, 15, 31, 19, 23, 25, 14, 64,
             0xFF}},
    {5, 38, {39, 41, 43, 46, 45, 0xFF}},
    {0xFF, 0xFF, {0xFF}},
};

bool Present(uint8_t file) { return acc_FilePresence(file) == kAccFieldYes; }

}  // namespace

// ---- Phase ----------------------------------------------------------------------

namespace {

const RtkTransition* SendTerminalProfile() {
  const uint8_t* profile = acc_TerminalProfile();
  if (profile == nullptr) {
    // No toolkit: the card is used as after a refused profile.
    S().sim_phase = 2;
    SetTaskComplete(kToolkitTask);
    return acc1_101Automa();
  }
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage) + 1 + kProfileSize));
  if (m == nullptr) return nullptr;
  RtkParams(m)[0] = kProfileTag;
  memcpy(RtkParams(m) + 1, profile, kProfileSize);
  SendSpv(PID_SAP, MOBI_SAP_TERMINAL_PROFILE_REQ, m);
  return s_acc_WaitPhase;
}

const RtkTransition* PhaseAutoma(uint8_t phase) {
  SetEntryDone(2);
  State& s = S();
  if (s.sim_phase != 0xFF && s.sim_phase > 1 && phase <= 1) {
    ClearFlags(0, kAccChv2Verified);
    acc4_120SvcSendingReq({2});
  }
  s.sim_phase = phase;
  SendSpvBytes(PID_SPE, SPV_SEC_SIM_PHASE_IND, {phase});
  if (phase <= 2) return acc1_101Automa();
  return SendTerminalProfile();
}

}  // namespace

const RtkTransition* acc1_18SimPhaseReading(RtkReceived* r) { return PhaseAutoma(Byte(r, 12)); }
const RtkTransition* acc1_19SimPhaseReadingError(RtkReceived*) { return PhaseAutoma(0); }

const RtkTransition* acc1_50TerminalProfileCorrect(RtkReceived*) {
  SendToMmiBytes(APPI_ACC_SAT_PRESENCE_IND, {});
  return acc1_101Automa();
}

const RtkTransition* acc1_51TerminalProfileError(RtkReceived*) {
  S().sim_phase = 2;
  SetTaskComplete(kToolkitTask);
  return acc1_101Automa();
}

// ---- Administrative data ----------------------------------------------------------

void acc1_106SimCardSelection(const RtkReceived* r) { S().sim_config = Byte(r, 12) == 4 ? 4 : 0; }

void acc1_124SendCardConfig(uint8_t config) {
  SendToMmiBytes(APPI_ACC_SIM_CONFIG_IND, {config});
  SendSpvBytes(PID_SPE, SPV_SEC_SIM_CONFIG_IND, {config});
}

const RtkTransition* acc1_21AdDataReading(RtkReceived* r) {
  SetEntryDone(3);
  acc1_106SimCardSelection(r);
  const uint8_t config = S().sim_config;
  if ((Flags(0) & kAccAnyConfig) != 0 || config == 0x80 || config == 0xFD || config == 0xF9 || config == 0xFB) {
    return acc1_101Automa();
  }
  SendToMmiBytes(APPI_ACC_SIM_CONFIG_IND, {config});
  if (config != 0) SendSpvBytes(PID_SPE, SPV_SEC_SIM_CONFIG_IND, {config});
  acc1_111NetworkOperations(1);
  return s_acc_NoService;
}

// ---- Service-table fill ---------------------------------------------------------------

uint8_t acc1_116FillSstRequest(uint8_t row) {
  if (row >= sizeof kSstRows / sizeof kSstRows[0] || kSstRows[row].entry == 0xFF) return 0;
  const SstRow& sst = kSstRows[row];
  if (EntryDone(sst.entry)) return 0;
  SendFsmBytes(PID_SAP, MOBI_SAP_FILL_SST_REQ, {sst.table});
  s_acc_IntValues[2] = static_cast<uint8_t>((Flags(2) & 0x3F) | row << 6);
  for (uint8_t file : sst.files) {
    if (file == 0xFF) break;
    const uint8_t state = acc_FileState(file);
    acc_SetFileState(file, Present(file) ? static_cast<uint8_t>(state | kAccPresentBeforeFill)
                                         : static_cast<uint8_t>(state & ~kAccPresentBeforeFill));
  }
  return 1;
}

namespace {

// After the fill: every file whose presence changed runs its steps again.
const RtkTransition* AfterFill() {
  const uint8_t row = Flags(2) >> 6;
  if (row < 2) {
    const SstRow& sst = kSstRows[row];
    SetEntryDone(sst.entry);
    for (uint8_t file : sst.files) {
      if (file == 0xFF) break;
      const bool before = (acc_FileState(file) & kAccPresentBeforeFill) != 0;
      if (before == Present(file)) continue;
      for (uint8_t e = 0; e < kEntryCount; ++e) {
        for (const IndexItem& item : kSimIndex[e].items) {
          if (item.file == 0xFF) break;
          if ((item.file & 0x7F) != file) continue;
          ClearBit(S().entry_done, e);
          if (item.task != kNoTask) ClearTaskComplete(item.task);
        }
      }
    }
  }
  acc1_112StartInitSpv(4, 0);
  return acc1_101Automa();
}

}  // namespace

const RtkTransition* acc1_22SstFileUpdated(RtkReceived*) { return AfterFill(); }

const RtkTransition* acc1_25SstFilesNotFound(RtkReceived* r) {
  const uint8_t cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  if ((cause & 0x7F) != 2) {
    S().last_error_kind = Byte(r, 9);
    S().last_error_cause = cause;
    SendToMmiBytes(APPI_ACC_ERROR_IND, {Byte(r, 9), cause, Byte(r, 10), Byte(r, 11)});
  }
  if ((Byte(r, 9) & 0x80) != 0) {
    acc1_111NetworkOperations(1);
    return s_acc_NoService;
  }
  return AfterFill();
}

// ---- IMSI and location ----------------------------------------------------------------

const RtkTransition* acc1_29ImsiRequest(RtkReceived*) {
  SendFsmBytes(PID_SAP, MOBI_SAP_BINARY_READ_REQ, {kFileImsi});
  return nullptr;
}

const RtkTransition* acc1_27ImsiLociStatus(RtkReceived* r) {
  acc1_122SimFilesStatus(r->message, 7, 11);
  const uint8_t fdn = acc3_3FdnRestrictedMode();
  if (fdn != ((Flags(0) & kAccFdnMode) != 0 ? 1 : 0) && TaskComplete(kAdnTask)) {
    if (fdn != 0) {
      SetFlags(0, kAccFdnMode);
    } else {
      ClearFlags(0, kAccFdnMode);
    }
    SendSpvBytes(PID_SPD, SPV_DIR_RESTRICT_MODE_CHG_IND, {});
  }
  if ((acc3_6TestAllAccessFiles(kFileImsi) & 0x0F) == kAccAccessible) {
    if (EntryDone(6)) return acc1_101Automa();
    SendFsmBytes(PID_SAP, MOBI_SAP_BINARY_READ_REQ, {kFileImsi});
    return s_acc_ReadImsi;
  }
  const uint8_t* profile = acc_TerminalProfile();
  const bool may = (profile != nullptr && (profile[1] & 0x02) != 0) || fdn != 0;
  if (acc_FileValidity(kFileImsi) == kAccFieldNo && acc_FileValidity(kFileLoci) == kAccFieldNo && may) {
    SendFsmBytes(PID_SAP, MOBI_SAP_FILE_REHABILITATE_REQ, {kFileImsi});
    SendFsmBytes(PID_SAP, MOBI_SAP_FILE_REHABILITATE_REQ, {kFileLoci});
    return nullptr;
  }
  return acc1_107SendBlockingSpvError(0);
}

namespace {

// True when the IMSI is the stored one; else stores it and resets the
// packet-domain location.
bool KnownImsi(uint8_t length, const uint8_t* digits) {
  {
    std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
    const uint8_t* stored_length = hfd2_30ReadBlockNameInRamImage(kBlockImsiLength);
    const uint8_t* stored = hfd2_30ReadBlockNameInRamImage(kBlockImsi);
    if (stored_length != nullptr && stored != nullptr && *stored_length == length &&
        memcmp(stored, digits, length) == 0) {
      return true;
    }
  }
  uint8_t padded[kImsiBytes];
  memset(padded, 0xFF, sizeof padded);
  memcpy(padded, digits, length);
  uint8_t len = length;
  hfd2_31SaveBlockNameInRamImage(kBlockImsiLength, &len);
  hfd2_31SaveBlockNameInRamImage(kBlockImsi, padded);
  uint8_t loci[sizeof kPacketLociReset];
  memcpy(loci, kPacketLociReset, sizeof loci);
  hfd2_31SaveBlockNameInRamImage(kBlockGprsLoci, loci);
  return false;
}

}  // namespace

const RtkTransition* acc1_30ImsiReading(RtkReceived* r) {
  SetEntryDone(6);
  uint8_t length = Byte(r, 12);
  if (length == 0xFF) length = kImsiBytes;
  // The read length, a 16-bit field in native order at 10.
  uint16_t read = 0;
  if (r->message->length >= 12) memcpy(&read, reinterpret_cast<const uint8_t*>(r->message) + 10, sizeof read);
  if (read < 4 || read > 9 || length < 3 || length > kImsiBytes || r->message->length < 13u + length) {
    return acc1_107SendBlockingSpvError(1);
  }
  const bool known = KnownImsi(length, reinterpret_cast<const uint8_t*>(r->message) + 13);
  if (!known) {
    v_acc_SpvFlags.fetch_or(kAccNewSimCard);
    if ((Flags(1) & kFlag1NewSimSent) == 0) {
      SendToMmiBytes(APPI_ACC_NEW_SIM_CARD_IN_IND, {});
      SendSpvBytes(PID_SPD, SPV_NEW_SIM_CARD_IN_IND, {});
      SendSpvBytes(PID_SMM, SPV_NEW_SIM_CARD_IN_IND, {});
    }
  } else {
    v_acc_SpvFlags.fetch_and(~kAccNewSimCard);
  }
  SetFlags(1, kFlag1NewSimSent);
  const uint8_t config = S().sim_config;
  acc1_124SendCardConfig(config);
  if (config == 0xF9 || config == 0xFD || config == 0xFB) return s_acc_NoService;
  return acc1_101Automa();
}

// ---- Personalisation locks --------------------------------------------------------------

const RtkTransition* acc1_33PckStatusReq(RtkReceived*) {
  SetTaskComplete(9);
  SendSpvBytes(PID_SPE, SPV_SEC_PIN_STATUS_REQ, {5, 0x44, 0x43, 0x42, 0x41, 0x40});
  return s_acc_WaitLockStatus;
}

const RtkTransition* acc1_34SimMeLckStatus(RtkReceived* r) {
  HoldPinStatus(r->message);
  ForwardPinStatus();
  const uint8_t count = Byte(r, 12);
  bool open = true;
  for (unsigned i = 0; i < count; ++i) {
    const size_t at = 16 + i * 8 + 1;
    if (at >= r->message->length) break;
    const uint8_t status = Byte(r, at);
    if (status != 1 && status != 3) open = false;
  }
  if (open) return acc1_101Automa();
  acc1_111NetworkOperations(1);
  return s_acc_WaitLockCode;
}

const RtkTransition* acc1_42SimMeCodeVerified(RtkReceived* r) {
  const uint8_t code = Byte(r, 12);
  if ((code & 0xF0) == 0x40) return acc1_33PckStatusReq(r);
  if ((code & 0xF0) == 0) acc4_62AccessConditionsFor(code);
  return nullptr;
}

}  // namespace acc
