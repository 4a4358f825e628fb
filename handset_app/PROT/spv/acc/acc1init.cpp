// The supervisor initialisation: the task table, the SIM index table, the
// operator filter, the file-status requests, SPV_LIST_INFO_IND, services
// ready and the automaton that orders every step.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/trace/trace.h"

namespace acc {

namespace {
constexpr uint8_t kCb = 88;  // the platform's cell-broadcast process, not present
constexpr uint8_t kEndOfTable = 0xFF;
}  // namespace

const InitTask kInitTasks[kTaskCount + 1] = {
    {PID_SPN, 0, 34, 0}, {PID_SPC, 0, 15, 0}, {PID_SPP, 0, 21, 0}, {PID_SPP, 0, 17, 0},
    {PID_SPE, 0, 32, 0}, {PID_SPP, 0, 19, 0}, {PID_SPN, 0, 35, 0}, {PID_SPN, 0, 36, 0},
    {PID_SPN, 0, 38, 0}, {PID_SPE, 0, 30, 0}, {PID_SPE, 0, 31, 0}, {PID_SPC, 0, 16, 0},
    {PID_SPG, 0, 39, 0}, {PID_SPI, 0, 40, 0}, {PID_SPM, 0, 23, 0}, {PID_SPM, 0, 22, 0},
    {PID_SPM, 0, 25, 0}, {PID_SPM, 0, 24, 0}, {PID_SPS, 0, 29, 0}, {PID_SPN, 0, 33, 0},
    {PID_SPP, 0, 18, 0}, {kCb, 0, 27, 0},     {kCb, 0, 28, 0},     {PID_SPM, 0, 26, 0},
    {PID_STK, 0, 41, 0}, {PID_SPD, 0, 7, 0},  {PID_SPD, 0, 9, 0},  {PID_SPD, 0, 10, 0},
    {PID_SPD, 0, 11, 0}, {PID_SPD, 0, 12, 0}, {PID_SPD, 0, 2, 0},  {PID_SPD, 0, 0, 0},
    {PID_SPD, 0, 1, 0},  {PID_SPD, 0, 4, 0},  {PID_SPD, 0, 5, 0},  {PID_SPD, 0, 3, 0},
    {PID_SPD, 0, 6, 0},  {PID_SPD, 0, 8, 0},  {PID_SPD, 0, 13, 0}, {kEndOfTable, 0, 0, 0},
};

namespace {
constexpr uint8_t kNone = 0xFF;
constexpr IndexItem kEndItem{0xFF, 0, 0, 0};
}  // namespace

const IndexEntry kSimIndex[kEntryCount + 1] = {
    {PID_SPC, 0, kNone, 0, {{36, 0, 1, 0}, kEndItem}},
    {PID_SPP, 0, kNone, 0, {{8, 0, 3, 0}, {47, 0, 3, 0}, kEndItem}},
    {PID_ACC, 0, kNone, 0, {{57, 0, 24, 0}, kEndItem}},
    {PID_ACC, 0, kNone, 0, {{56, 0, 9, 0}, kEndItem}},
    {PID_ACC, 0, kNone, 0, {{51, 0, kNone, 0}, kEndItem}},
    {PID_ACC, 0, kNone, 0, {{38, 0, kNone, 0}, kEndItem}},
    {PID_ACC, 0, kNone, 0,
     {{48, 0, 9, 0}, {55, 0, kNone, 0}, {52, 0, kNone, 0}, {49, 0, kNone, 0}, {50, 0, kNone, 0}, kEndItem}},
    {PID_SPD, 0, kNone, 0, {{9, 2, 31, 0}, {10, 2, 32, 0}, kEndItem}},
    {PID_SPP, 0, kNone, 0, {{39, 0, 5, 0}, kEndItem}},
    {PID_SPG, 0, 3, 0, {{32, 0, kNone, 0}, {33, 1, kNone, 0}, kEndItem}},
    {PID_SPI, 0, 4, 0, {{11, 2, 15, 0}, kEndItem}},
    {PID_SPN, 0, kNone, 0, {{30, 0, 6, 0}, {43, 0, 7, 0}, {41, 0, 7, 0}, kEndItem}},
    {PID_SPN, 0, 8, 0,
     {{24, 0, 19, 0}, {54, 0, 19, 0}, {58, 0, 8, 0}, {59, 2, 8, 0}, {60, 2, 8, 0}, {61, 2, 8, 0},
      {62, 2, 8, 0}, kEndItem}},
    {PID_SPE, 0, 7, 0,
     {{26, 0, 9, 0}, {27, 0, 9, 0}, {53, 0, 9, 0}, {25, 0, 9, 0}, {7, 0, 9, 0}, {43, 0, 9, 0},
      {64, 0, 4, 0}, kEndItem}},
    {PID_SPE, 0, kNone, 0, {{23, 0, 10, 0}, kEndItem}},
    {PID_SPM, 0, 1, 0,
     {{11, 2, 15, 0}, {21, 2, 17, 0}, {22, 0, 14, 0}, {14, 2, 16, 0}, {46, 0, 23, 0}, kEndItem}},
    {PID_SPS, 0, 9, 0, {{45, 0, 18, 0}, kEndItem}},
    {kCb, 0, 10, 0, {{29, 0, 21, 0}, {31, 0, 22, 0}, kEndItem}},
    {PID_SPC, 0, 2, 0, {{35, 0, 11, 0}, {34, 0, 11, 0}, kEndItem}},
    {PID_SPD, 0, kNone, 0,
     {{12, 2, 25, 0}, {16, 2, 26, 0}, {17, 2, 27, 0}, {18, 2, 28, 0}, {20, 2, 29, 0}, kEndItem}},
    {PID_SPD, 0, kNone, 0, {{78, 2, 36, 0}, {77, 2, 37, 0}, kEndItem}},
    {PID_SPD, 0, 0, 0, {{15, 2, 33, 0}, {19, 2, 34, 0}, {13, 2, 30, 0}, {44, 2, 35, 0}, kEndItem}},
    {PID_SPP, 0, 6, 0, {{28, 0, 20, 0}, {37, 0, kNone, 0}, kEndItem}},
    {kEndOfTable, 0, 0, 0, {kEndItem}},
};

namespace {

// The operator file filter: {file, 0, 0, 0, country code word, network code}.
struct OperatorFilter {
  uint8_t file;
  uint8_t zero[3];
  uint16_t mcc_word;
  uint16_t mnc;
};
constexpr OperatorFilter kOperatorFilter[] = {
    {7, {0, 0, 0}, 0x02F8, 0x0010},
    {kEndOfTable, {0, 0, 0}, 0, 0},
};

constexpr uint16_t kInitRequestBase = 0x7400;
constexpr uint8_t kToolkitTask = 24;

// Files-status request and answer layouts: count at 8, items from 12.
constexpr size_t kCountAt = 8;
constexpr size_t kItemsAt = 12;
constexpr size_t kRequestItemSize = 4;
constexpr size_t kAnswerRecordSize = 8;
constexpr uint16_t kBuiltAnswerSize = kItemsAt + kFilesStatusMax * kAnswerRecordSize;
constexpr uint8_t kErrorFlags = 0xE0;
constexpr uint8_t kRecordFile = 2;
constexpr uint8_t kLastStatusFile = 63;

// SPV_LIST_INFO_IND: count at 12, 4-byte entries from 16.
constexpr size_t kListCountAt = 12;
constexpr size_t kListEntriesAt = 16;

RtkMessage* NewBlock(uint16_t size, uint8_t fill) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m != nullptr) memset(RtkParams(m), fill, size - sizeof(RtkMessage));
  return m;
}

}  // namespace

bool EntryDone(uint8_t entry) { return entry < kEntryCount && TestBit(S().entry_done, entry); }
void SetEntryDone(uint8_t entry) {
  if (entry < kEntryCount) SetBit(S().entry_done, entry);
}
bool TaskComplete(uint8_t task) { return task < kTaskCount && TestBit(S().task_complete, task); }
void SetTaskComplete(uint8_t task) {
  if (task < kTaskCount) SetBit(S().task_complete, task);
}
// The tasks of the absent cell-broadcast process stay complete: nothing
// would answer them.
void ClearTaskComplete(uint8_t task) {
  if (task < kTaskCount && kInitTasks[task].pid != kCb) ClearBit(S().task_complete, task);
}

RtkMessageId TaskRequestId(uint8_t task) {
  if (task == kToolkitTask) return APPI_ACC_START_INIT_PROFILE_REQ;
  return static_cast<RtkMessageId>(kInitRequestBase | ((kInitTasks[task].operation << 3) & 0x1FF));
}

uint8_t acc1_112StartInitSpv(uint8_t task, uint8_t answer_wanted) {
  if (task >= kTaskCount || TaskComplete(task)) return 0;
  const InitTask& row = kInitTasks[task];
  const uint8_t instance = task == kToolkitTask ? 0 : row.instance;
  RtkMessage* m = upv0_2BuildSpvMessage(2, row.operation, answer_wanted);
  SendSpv(row.pid, TaskRequestId(task), m, instance);
  if (answer_wanted == 0) SetTaskComplete(task);
  return 1;
}

uint8_t acc1_105NextSpvInitList(uint8_t first, uint8_t last) {
  uint8_t t = kNoTask;
  for (unsigned n = first; n <= last && n < kTaskCount; ++n) {
    if (!TaskComplete(static_cast<uint8_t>(n))) {
      t = static_cast<uint8_t>(n);
      break;
    }
  }
  if (t == kNoTask) return kNoTask;
  const uint8_t pid = kInitTasks[t].pid;
  for (unsigned n = t; n < kTaskCount && kInitTasks[n].pid == pid; ++n) {
    if (!TaskComplete(static_cast<uint8_t>(n)) && TestBit(S().task_to_do, n)) return static_cast<uint8_t>(n);
  }
  return t;
}

const IndexItem* acc1_120GetSimIndexInfo(uint8_t file, const IndexEntry** entry) {
  for (const IndexEntry& e : kSimIndex) {
    if (e.owner == kEndOfTable) break;
    for (const IndexItem& item : e.items) {
      if (item.file == 0xFF) break;
      if ((item.file & 0x7F) == (file & 0x7F)) {
        if (entry != nullptr) *entry = &e;
        return &item;
      }
    }
  }
  if (entry != nullptr) *entry = &kSimIndex[kEntryCount];
  return nullptr;
}

uint8_t acc1_104CheckOperatorFiles(uint8_t file) {
  for (const OperatorFilter& row : kOperatorFilter) {
    if (row.file == kEndOfTable) break;
    if (row.file == file) {
      return acc3_102CheckOperatorSimCard(row.mcc_word, static_cast<uint8_t>(row.mnc)) == 0 ? 1 : 0;
    }
  }
  return 0;
}

void acc1_142FilesStatusError(uint8_t file, uint8_t sw1, uint8_t sw2) {
  SapErrAnswerHead answer{};
  answer.header.length = sizeof answer;
  answer.file_index = file;
  answer.error_class = 0x47;
  answer.sw1 = sw1;
  answer.sw2 = sw2;
  const uint8_t cause = static_cast<uint8_t>(upv0_90DecodeSimErrorCause(&answer.header, nullptr) & 0x7F);
  if (cause != 2) SendToMmiBytes(APPI_ACC_ERROR_IND, {0x47, cause, sw1, sw2});
}

namespace {

// A file that more than one entry names (EF SMS: SPI's profile copies and
// SPM's message file) is described to the entry of the process whose task
// starts it; otherwise to the first entry that names it.
const IndexEntry* StartingEntry(uint8_t file, uint8_t task, const IndexEntry* first) {
  if (task >= kTaskCount || first->owner == kInitTasks[task].pid) return first;
  for (const IndexEntry& e : kSimIndex) {
    if (e.owner == kEndOfTable) break;
    if (e.owner != kInitTasks[task].pid) continue;
    for (const IndexItem& item : e.items) {
      if (item.file == 0xFF) break;
      if ((item.file & 0x7F) == (file & 0x7F)) return &e;
    }
  }
  return first;
}

}  // namespace

void acc1_115SendListInfo(const RtkMessage* answer) {
  if (answer == nullptr || answer->length < kItemsAt) return;
  const auto* p = reinterpret_cast<const uint8_t*>(answer);
  const size_t fit = (answer->length - kItemsAt) / kAnswerRecordSize;
  const size_t count = std::min<size_t>({p[kCountAt], fit, kFilesStatusMax});
  // The owner each record goes to (pid, instance), or none.
  struct Dest {
    bool to;
    uint8_t pid;
    uint8_t instance;
  } dest[kFilesStatusMax] = {};
  for (size_t i = 0; i < count; ++i) {
    const IndexEntry* entry = nullptr;
    const uint8_t file = p[kItemsAt + i * kAnswerRecordSize];
    const IndexItem* item = acc1_120GetSimIndexInfo(file, &entry);
    if (item != nullptr && item->task != kNoTask && !TaskComplete(item->task)) {
      entry = StartingEntry(file, item->task, entry);
      dest[i] = {true, entry->owner, entry->instance};
    }
  }
  bool served[kFilesStatusMax] = {};
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* rec = p + kItemsAt + i * kAnswerRecordSize;
    if ((rec[1] & kErrorFlags) != 0) acc1_142FilesStatusError(rec[0], rec[4], rec[5]);
    if (!dest[i].to || served[i]) continue;
    RtkMessage* ind = nullptr;
    uint8_t entries = 0;
    auto flush = [&]() {
      if (ind != nullptr && entries > 0) {
        reinterpret_cast<uint8_t*>(ind)[kListCountAt] = entries;
        SendSpv(dest[i].pid, SPV_LIST_INFO_IND, ind, dest[i].instance);
      } else if (ind != nullptr) {
        RtkReleaseMemory(ind);
      }
      ind = nullptr;
      entries = 0;
    };
    for (size_t j = i; j < count; ++j) {
      if (!dest[j].to || served[j] || dest[j].pid != dest[i].pid || dest[j].instance != dest[i].instance) continue;
      served[j] = true;
      const uint8_t* r = p + kItemsAt + j * kAnswerRecordSize;
      const uint8_t kind = r[1];
      if (kind == kRecordFile || kind == (kRecordFile | kErrorFlags)) {
        if (ind == nullptr) ind = NewBlock(kListInfoSize, 0);
        if (ind == nullptr) return;
        uint8_t* e = reinterpret_cast<uint8_t*>(ind) + kListEntriesAt + entries * 4;
        e[0] = r[0];
        if (acc3_5ExistingSimFile(r[0]) != 0) {
          e[1] = kind == kRecordFile ? r[4] : 0;
          e[2] = kind == kRecordFile ? r[5] : 0;
        } else {
          e[1] = acc_SmmRecords(r[0]);
          e[2] = acc_SmmRecordLength(r[0]);
        }
        // One message holds at most 13 entries; the rest go in the next.
        if (++entries == kListInfoMax) flush();
      } else if (kind == 1 && r[0] == 33 && (r[4] << 8 | r[5]) != 14) {
        acc_SetFileState(33, static_cast<uint8_t>((acc_FileState(33) & 0x3F) | kAccFieldNo << kAccPresenceShift));
      }
    }
    flush();
  }
}

void acc1_122SimFilesStatus(const RtkMessage* answer, uint8_t first, uint8_t last) {
  acc1_115SendListInfo(answer);
  State& s = S();
  for (unsigned e = first; e <= last && e < kEntryCount; ++e) {
    SetEntryDone(static_cast<uint8_t>(e));
    const uint8_t service = kSimIndex[e].service;
    if (service != kNone && service < 8 * kServiceListBytes && !TestBit(s.services_sent, service)) {
      SetBit(s.services_sent, service);
      SendToMmiBytes(APPI_ACC_SERVICES_READY_IND, {service});
    }
  }
}

uint8_t acc1_117FillSvcList(uint8_t first, uint8_t last) {
  RtkMessage* request = NewBlock(kFilesStatusSize, 0);
  RtkMessage* built = NewBlock(kBuiltAnswerSize, 0);
  if (request == nullptr || built == nullptr) {
    if (request != nullptr) RtkReleaseMemory(request);
    if (built != nullptr) RtkReleaseMemory(built);
    return 0;
  }
  auto* rq = reinterpret_cast<uint8_t*>(request);
  auto* an = reinterpret_cast<uint8_t*>(built);
  uint8_t items = 0;
  uint8_t records = 0;
  for (unsigned e = first; e <= last && e < kEntryCount; ++e) {
    if (EntryDone(static_cast<uint8_t>(e))) continue;
    for (const IndexItem& item : kSimIndex[e].items) {
      if (item.file == 0xFF) break;
      if (item.file <= kAccLastSimIndex) {
        if (acc1_104CheckOperatorFiles(item.file) != 0 || item.file > kLastStatusFile) continue;
        if (items == kFilesStatusMax) continue;
        rq[kItemsAt + items * kRequestItemSize] = item.file;
        rq[kItemsAt + items * kRequestItemSize + 1] = item.kind;
        ++items;
      } else {
        if (item.kind == kRecordFile && records < kFilesStatusMax) {
          uint8_t* r = an + kItemsAt + records * kAnswerRecordSize;
          r[0] = item.file;
          r[1] = kRecordFile;
          r[4] = acc_SmmRecords(item.file);
          r[5] = acc_SmmRecordLength(item.file);
          ++records;
        }
        if (item.kind <= kRecordFile) SetEntryDone(static_cast<uint8_t>(e));
      }
    }
  }
  if (records > 0) {
    an[kCountAt] = records;
    acc1_115SendListInfo(built);
  }
  RtkReleaseMemory(built);
  if (items > 0) {
    rq[kCountAt] = items;
    SendSpv(PID_SAP, MOBI_SAP_FILES_STATUS_REQ, request);
  } else {
    RtkReleaseMemory(request);
  }
  return items;
}

const RtkTransition* acc1_114InitSpv(const RtkReceived* r, uint8_t ended, uint8_t wanted) {
  for (uint8_t t = 0; t < kTaskCount; ++t) {
    if (kInitTasks[t].operation == ended) {
      SetTaskComplete(t);
      break;
    }
  }
  if (wanted != kAccNoOperation) {
    const uint8_t pid = RtkPidOf(r->message->tx);
    for (uint8_t t = 0; t < kTaskCount; ++t) {
      if (kInitTasks[t].pid == pid && kInitTasks[t].operation == wanted) {
        SetBit(S().task_to_do, t);
        break;
      }
    }
  }
  return acc1_101Automa();
}

namespace {
bool StartNext(uint8_t first, uint8_t last) {
  return acc1_112StartInitSpv(acc1_105NextSpvInitList(first, last), kAccAnswerWanted) != 0;
}
}  // namespace

const RtkTransition* acc1_101Automa() {
  if (!EntryDone(2)) {
    SendFsmBytes(PID_SAP, MOBI_SAP_BINARY_READ_REQ, {57});
    return s_acc_WaitPhase;
  }
  if (!EntryDone(3)) {
    SendFsmBytes(PID_SAP, MOBI_SAP_BINARY_READ_REQ, {56});
    return s_acc_WaitAdData;
  }
  if (acc1_116FillSstRequest(0) != 0) return s_acc_WaitSstFill;
  if (acc1_117FillSvcList(6, 11) != 0 || StartNext(5, 8)) return s_acc_InitFirstFiles;
  if (acc1_117FillSvcList(12, 12) != 0 || acc1_112StartInitSpv(9, kAccAnswerWanted) != 0) {
    return s_acc_InitSecurity;
  }
  if (acc1_117FillSvcList(0, 21) != 0 || StartNext(0, 38)) return s_acc_InitServices;
  acc5_100EndRefreshCommand(S().last_error_kind, S().last_error_cause);
  tra1_3trace(kAccPid, "END OF SPV INITIALISATION");
  return s_acc_Ready;
}

// ---- Handlers of the waiting states ---------------------------------------------

const RtkTransition* acc1_32InitSpvSecurity(RtkReceived* r) {
  acc1_122SimFilesStatus(r->message, 12, 12);
  return acc1_101Automa();
}

const RtkTransition* acc1_46InitServices(RtkReceived* r) {
  acc1_122SimFilesStatus(r->message, 0, 21);
  return acc1_101Automa();
}

const RtkTransition* acc1_44RegistrationStart(RtkReceived*) { return acc1_101Automa(); }

const RtkTransition* acc1_48InitSpvCorrect(RtkReceived* r) {
  return acc1_114InitSpv(r, Byte(r, 12), Byte(r, 13));
}

const RtkTransition* acc1_49InitSpvIncorrect(RtkReceived* r) {
  const uint8_t kind = Byte(r, 12);
  const uint8_t cause = Byte(r, 13);
  if (!(kind == 0x47 && cause == 2)) {
    S().last_error_kind = kind;
    S().last_error_cause = cause;
  }
  return acc1_114InitSpv(r, Byte(r, 14), Byte(r, 15));
}

}  // namespace acc
