// The SIM file services the supervisor modules call in their own tasks:
// activation and access status, restricted modes, the operator checks, the
// read and update requests, SIM errors and the initialisation answers.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/ids/message_ids.h"

namespace {

using namespace acc;

constexpr uint8_t kAdn = 9;
constexpr uint8_t kFdn = 10;
constexpr uint8_t kBdn = 19;
constexpr uint8_t kAcm = 35;
constexpr uint8_t kMinimumInitFiles[] = {57, 56, 48, 55, 33};

constexpr uint8_t kOpBinaryRead = 0xD0;
constexpr uint8_t kOpBinaryUpdate = 0xD8;
constexpr uint8_t kOpRecordRead = 0xB0;
constexpr uint8_t kOpRecordUpdate = 0xB8;

RtkMessageId RequestId(uint8_t route, uint8_t operation) {
  return static_cast<RtkMessageId>(route << 9 | operation);
}

uint8_t MapCondition(uint8_t condition) {
  const uint8_t flags = Flags(0);
  switch (condition) {
    case 1: return (flags & kAccChv1Verified) != 0 ? kAccChv1Granted : kAccChv1Needed;
    case 2: return (flags & kAccChv2Verified) != 0 ? kAccChv2Granted : kAccChv2Needed;
    case 3: return kAccNotAccessible;
    default: return kAccAccessible;
  }
}

// The stored IMSI's first three bytes, or false.
bool StoredImsi(uint8_t out[3]) {
  std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
  const uint8_t* imsi = hfd2_30ReadBlockNameInRamImage(kBlockImsi);
  if (imsi == nullptr) return false;
  memcpy(out, imsi, 3);
  return true;
}

uint16_t MccWord(const uint8_t imsi[3]) {
  return static_cast<uint16_t>((imsi[1] & 0x0F) << 12 | (imsi[0] >> 4) << 8 | 0xF0 | imsi[1] >> 4);
}

RtkMessage* NewRequest(uint16_t size, uint8_t fill) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) memset(RtkParams(m), fill, size - sizeof(RtkMessage));
  return m;
}

RtkProcessAddress CallerAddress(uint8_t pid, bool current_instance) {
  uint8_t instance = 0;
  if (current_instance && RtkGetCurrentInstance(pid, &instance) != RtkOk) instance = 0;
  return RtkAddress(instance, pid);
}

}  // namespace

uint16_t acc3_0ActivationStatus(uint16_t code) {
  const uint8_t index = static_cast<uint8_t>(code & 0xFF);
  const uint8_t sim = SimState();
  if (sim == kAccSimNone) return 0;
  uint16_t value = (index <= kAccLastSimIndex && sim == kAccSimPresent) ? acc_FilePresence(index) : 1;
  if ((code & kAccSkipSmm) == 0) {
    const uint8_t special = (code & kAccUpdate) != 0 ? acc_SmmWritingSpecial(index) : acc_SmmReadingSpecial(index);
    if (special != 0 || (value == 1 && acc_SmmConversionAccess(index) >= 0)) {
      value = value == 0 ? 0x8000 : 0x8002;
    }
  }
  if (index > kAccLastSimIndex) {
    if ((code & kAccSkipSmm) != 0) {
      value = 1;
    } else {
      value = static_cast<uint16_t>(value | (code & kAccUpdate));
    }
  }
  return value;
}

uint8_t acc3_1TestSimAccessFile(uint16_t code, uint8_t* route) {
  uint8_t dummy = 0;
  if (route == nullptr) route = &dummy;
  *route = kAccRouteSap;
  const uint8_t index = static_cast<uint8_t>(code & 0xFF);
  const bool update = (code & kAccUpdate) != 0;
  const uint16_t status = acc3_0ActivationStatus(code);
  uint8_t condition = 0;
  switch (status) {
    case 2: {
      const uint8_t validity = acc_FileValidity(index);
      const uint8_t readable = acc_FileState(index) >> kAccReadableShift & 3;
      if (validity == kAccFieldNo && readable == kAccFieldNo) return kAccNotAccessible;
      if (validity != kAccFieldNo && validity != kAccFieldYes) return kAccAccessUnknown;
      const uint8_t access = acc_FileAccess(index);
      condition = update ? (access & 0x0F) : (access >> 4);
      break;
    }
    case 1:
    case 0x8001: return kAccNotAccessible;
    case 0x8002: {
      *route = kAccRouteSmm;
      const int access = acc_SmmConversionAccess(index);
      const uint8_t byte = access < 0 ? 0 : static_cast<uint8_t>(access);
      condition = update ? (byte & 3) : (byte >> 2 & 3);
      if (SimState() == kAccSimOut && (condition == 1 || condition == 2)) condition = 3;
      break;
    }
    default: return kAccAccessUnknown;
  }
  return MapCondition(condition);
}

uint8_t acc3_6TestAllAccessFiles(uint16_t code) { return acc3_1TestSimAccessFile(code, nullptr); }

uint8_t acc3_5ExistingSimFile(uint16_t code) { return (acc3_0ActivationStatus(code) & 0x8000) == 0 ? 1 : 0; }

uint8_t acc3_2AcmFileIncrease() {
  const uint8_t status = static_cast<uint8_t>(acc3_0ActivationStatus(kAcm) & 0xFF);
  if (status != 2) return status;
  const uint8_t validity = acc_FileValidity(kAcm);
  if (validity == kAccFieldYes) return (Flags(0) & kAccChv1Verified) != 0 ? kAccChv1Granted : kAccChv1Needed;
  return validity;
}

uint8_t acc3_8FdnChangeMode() {
  const uint8_t adn = static_cast<uint8_t>(acc3_0ActivationStatus(kAdn) & 0xFF);
  if (adn != 2) return adn;
  const uint8_t fdn = static_cast<uint8_t>(acc3_0ActivationStatus(kFdn) & 0xFF);
  if (fdn != 2) return fdn;
  return (Flags(0) & kAccChv2Verified) != 0 ? kAccChv2Granted : kAccChv2Needed;
}

uint8_t acc3_3FdnRestrictedMode() {
  if (acc_FilePresence(kFdn) != kAccFieldYes) return 0;
  const uint8_t adn = acc_FilePresence(kAdn);
  if (adn == kAccFieldNo) return 1;
  return (acc_FileState(kAdn) >> 4) == 0x9 ? 1 : 0;
}

uint8_t acc3_4BdnRestrictedMode() { return (acc_FileState(kBdn) >> 4) == 0xA ? 1 : 0; }

uint8_t acc3_20GetSimConfig() { return S().sim_config; }

uint8_t acc3_100GetProcessName(uint8_t index) {
  const IndexEntry* entry = nullptr;
  const IndexItem* item = acc1_120GetSimIndexInfo(static_cast<uint8_t>(index & 0x7F), &entry);
  return item != nullptr ? entry->owner : 0xFF;
}

uint8_t acc3_102CheckOperatorSimCard(uint16_t mcc_word, uint8_t mnc) {
  uint8_t imsi[3];
  if (!StoredImsi(imsi)) return 0;
  return MccWord(imsi) == mcc_word && imsi[2] == mnc ? 1 : 0;
}

uint8_t acc3_103CheckMccSimCard(uint16_t mcc_word) {
  uint8_t imsi[3];
  return StoredImsi(imsi) && MccWord(imsi) == mcc_word ? 1 : 0;
}

uint8_t acc3_CheckMncSimCard(uint8_t mnc) {
  uint8_t imsi[3];
  return StoredImsi(imsi) && imsi[2] == mnc ? 1 : 0;
}

uint8_t acc3_140GetAllSimFilesUsed(uint8_t* list, size_t size) {
  uint8_t count = 0;
  for (const IndexEntry& e : kSimIndex) {
    if (e.owner == 0xFF) break;
    for (const IndexItem& item : e.items) {
      if (item.file == 0xFF) break;
      if (std::find(list, list + count, item.file) != list + count) continue;
      if (count >= size) return count;
      list[count++] = item.file;
    }
  }
  return count;
}

uint8_t spm1_160IsEEPROMgprsBitSet() {
  std::lock_guard<std::recursive_mutex> image(hfd_ImageLock());
  const uint8_t* b1500 = hfd2_30ReadBlockNameInRamImage(0x1500);
  const uint8_t* b0700 = hfd2_30ReadBlockNameInRamImage(0x0700);
  if (b1500 == nullptr || b0700 == nullptr) return 0;
  return (b1500[11] & 1) != 0 ? static_cast<uint8_t>(b0700[27] & 7) : 0;
}

uint8_t acc3_141GetFilesWithMinimumInit(uint8_t index) {
  return std::find(std::begin(kMinimumInitFiles), std::end(kMinimumInitFiles), index) !=
                 std::end(kMinimumInitFiles)
             ? 1
             : 0;
}

// ---- Requests --------------------------------------------------------------------------

namespace {
constexpr uint16_t kReadSize = 9;
constexpr uint16_t kRecordReadSize = 12;
constexpr uint16_t kUpdateSize = 268;
constexpr size_t kDataMax = 255;
}  // namespace

uint8_t acc3_11SimBinaryReadReq(uint8_t pid, uint8_t index) {
  uint8_t route = 0;
  if ((acc3_1TestSimAccessFile(index, &route) & 0x0F) != kAccAccessible) return 0;
  RtkMessage* m = NewRequest(kReadSize, 0);
  if (m == nullptr) return 0;
  RtkParams(m)[0] = index;
  Rtk05_2SendMsgToProcess(CallerAddress(pid, true), RtkAddress(0, route), RequestId(route, kOpBinaryRead), m);
  return 1;
}

uint8_t acc3_12SimBinaryUpdReq(uint8_t pid, uint8_t index, uint16_t count, const uint8_t* data,
                               uint16_t length) {
  uint8_t route = 0;
  if ((acc3_1TestSimAccessFile(static_cast<uint16_t>(index | kAccUpdate), &route) & 0x0F) != kAccAccessible) {
    return 0;
  }
  RtkMessage* m = NewRequest(kUpdateSize, 0xFF);
  if (m == nullptr) return 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[8] = index;
  const uint16_t write = std::min<uint16_t>(length, kDataMax);
  p[10] = static_cast<uint8_t>(write >> 8);
  p[11] = static_cast<uint8_t>(write);
  const size_t copied = std::min<size_t>(count, kDataMax);
  if (copied > 0 && data != nullptr) memcpy(p + 12, data, copied);
  Rtk05_2SendMsgToProcess(CallerAddress(pid, false), RtkAddress(0, route), RequestId(route, kOpBinaryUpdate), m);
  return 1;
}

uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t index, uint8_t record) {
  uint8_t route = 0;
  if ((acc3_1TestSimAccessFile(index, &route) & 0x0F) != kAccAccessible) return 0;
  RtkMessage* m = NewRequest(kRecordReadSize, 0);
  if (m == nullptr) return 0;
  RtkParams(m)[0] = index;
  RtkParams(m)[1] = record;
  Rtk05_2SendMsgToProcess(CallerAddress(pid, false), RtkAddress(0, route), RequestId(route, kOpRecordRead), m);
  return 1;
}

uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t index, uint8_t record, uint8_t count,
                               const uint8_t* data, uint8_t length) {
  uint8_t route = 0;
  if ((acc3_1TestSimAccessFile(static_cast<uint16_t>(index | kAccUpdate), &route) & 0x0F) != kAccAccessible) {
    return 0;
  }
  RtkMessage* m = NewRequest(kUpdateSize, 0xFF);
  if (m == nullptr) return 0;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[8] = index;
  p[9] = record;
  p[10] = length;
  if (count > 0 && data != nullptr) memcpy(p + 11, data, count);
  Rtk05_2SendMsgToProcess(CallerAddress(pid, false), RtkAddress(0, route), RequestId(route, kOpRecordUpdate), m);
  return 1;
}

// ---- Errors and the initialisation answers ------------------------------------------------

uint8_t acc2_100SimErrorCause(const RtkMessage* answer) { return upv0_90DecodeSimErrorCause(answer, nullptr); }

uint8_t acc2_101ForwSimError(uint8_t pid, const RtkMessage* answer, uint8_t extra) {
  const uint8_t cause = upv0_90DecodeSimErrorCause(answer, nullptr);
  RtkMessage* m = upv0_2BuildSpvMessage(5, Byte(answer, 9), cause, extra, Byte(answer, 10), Byte(answer, 11));
  if (m != nullptr) {
    Rtk05_2SendMsgToProcess(CallerAddress(pid, true), RtkAddress(0, kAccPid), SPV_SIM_ERROR_IND, m);
  }
  return cause;
}

namespace {
void AnswerInit(uint8_t pid, const UpvOrigin* request, RtkMessageId id, RtkMessage* m) {
  if (m == nullptr) return;
  if (request == nullptr) {
    RtkReleaseMemory(m);
    return;
  }
  Rtk05_2SendMsgToProcess(CallerAddress(pid, true),
                          RtkAddress(static_cast<uint8_t>(request->sender_instance >> 4), request->sender_pid), id, m);
}
}  // namespace

void acc3_130EndOfSpvInit(uint8_t pid, const UpvOrigin* request, uint8_t answer_wanted, uint8_t operation) {
  if (answer_wanted == 0) return;
  AnswerInit(pid, request, APPI_ACC_START_INIT_PROFILE_CNF, upv0_2BuildSpvMessage(2, operation, kAccNoOperation));
}

const RtkTransition* acc3_132EndOfSpvInitRow(RtkReceived* r) {
  UpvOrigin origin{};
  upv0_30StoreRcvMsg(r, &origin);
  acc3_130EndOfSpvInit(RtkPidOf(r->message->rx), &origin, Byte(r->message, kAccInitAnswerWanted),
                       Byte(r->message, kAccInitOperation));
  return nullptr;
}

uint8_t acc3_131IncorrectInitPhase(uint8_t pid, const UpvOrigin* request, uint8_t answer_wanted,
                                   uint8_t operation, const RtkMessage* answer) {
  const uint8_t cause = acc2_101ForwSimError(pid, answer, 0xFF);
  if (answer_wanted != 0) {
    AnswerInit(pid, request, APPI_ACC_START_INIT_PROFILE_ERR,
               upv0_2BuildSpvMessage(4, Byte(answer, 9), cause, operation, kAccNoOperation));
  }
  return cause;
}
