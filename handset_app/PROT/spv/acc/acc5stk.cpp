// The SIM reset and the refresh asked by the SIM toolkit, and the stored
// short-message re-arming.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/ids/message_ids.h"

namespace acc {

namespace {

// Offsets are in bytes from the start of the message block, header included: the mode at 12, the
// number of files at 13, the file numbers from 14 on.
constexpr size_t kModeAt = 12;
constexpr size_t kCountAt = 13;
constexpr size_t kListAt = 14;
constexpr uint8_t kListMax = 62;
constexpr uint8_t kLinkedBit = 0x80;
constexpr uint8_t kSst = 51;
constexpr uint8_t kAdn = 9;
// Mode 2 puts these 13 files ahead of the ones already listed; mode 3 uses them as the whole list.
constexpr uint8_t kInitFiles[] = {57, 56, 48, 53, 50, 24, 55, 52, 54, 31, 38, 33, 51};
constexpr uint8_t kLastCountedFile = 63;

// The list of a refresh block, bounded by the block and its 62 positions.
struct FileList {
  // Both pointers lead into the message block itself, so a change to the list changes the message
  // that is passed on.
  uint8_t* count;
  uint8_t* files;
  uint8_t capacity;

  uint8_t size() const { return std::min(*count, capacity); }
  bool Has(uint8_t f) const { return std::find(files, files + size(), f) != files + size(); }
  // Add does not look for duplicates; a caller that needs a file listed once asks Has first. A
  // full list returns false and stays unchanged.
  bool Add(uint8_t f) {
    if (size() >= capacity) return false;
    files[size()] = f;
    *count = static_cast<uint8_t>(size() + 1);
    return true;
  }
};

// Needs at least one byte after the count: a block of 14 bytes gives false, one of 20 gives a
// capacity of 6. A count above the capacity is lowered in the block too, so later readers of the
// block see the bounded value.
bool ListOf(RtkMessage* block, FileList* list) {
  if (block == nullptr || block->length <= kListAt) return false;
  auto* p = reinterpret_cast<uint8_t*>(block);
  list->count = p + kCountAt;
  list->files = p + kListAt;
  list->capacity = static_cast<uint8_t>(std::min<size_t>(kListMax, block->length - kListAt));
  if (*list->count > list->capacity) *list->count = list->capacity;
  return true;
}

// The count goes to zero first, so that Add writes from the first position. Files beyond the
// capacity are dropped without notice.
void SetList(FileList* list, const uint8_t* files, size_t n) {
  *list->count = 0;
  for (size_t i = 0; i < n; ++i) list->Add(files[i]);
}

bool Excluded(uint8_t file) { return acc1_104CheckOperatorFiles(static_cast<uint8_t>(file & 0x7F)) != 0; }

// The count is kept twice, in the state and in bits 0-5 of flag byte 1, and has to be changed
// through here to keep both equal. The two upper flag bits survive. The mask bounds the value to
// 63.
void SetRefreshCount(uint8_t count) {
  S().refresh_count = static_cast<uint8_t>(count & kFlag1RefreshCountMask);
  s_acc_IntValues[1] = static_cast<uint8_t>((Flags(1) & ~kFlag1RefreshCountMask) | S().refresh_count);
}

}  // namespace

// Adds the linked file for file 51 when neither 9 nor the linked form of it is listed. The refresh
// count grows only if the file really went in, so a full list leaves it alone.
void acc5_104SimIndexLinked(FileList* list, uint8_t file, uint8_t linked) {
  if (file == kSst && !list->Has(kAdn) && !list->Has(linked) && list->Add(linked)) {
    SetRefreshCount(static_cast<uint8_t>(S().refresh_count + 1));
  }
}

// Counts the files of the task that are neither listed nor excluded.
void acc5_110CheckAllFilesIndex(const FileList* list, uint8_t task) {
  uint8_t added = 0;
  for (const IndexEntry& e : kSimIndex) {
    // The row after the last entry has owner 0xFF and ends the scan; within a row, file 0xFF ends
    // the items.
    if (e.owner == 0xFF) break;
    for (const IndexItem& item : e.items) {
      if (item.file == 0xFF) break;
      if (item.task != task || item.file > kLastCountedFile) continue;
      if (list->Has(item.file) || list->Has(static_cast<uint8_t>(item.file | kLinkedBit)) || Excluded(item.file)) {
        continue;
      }
      ++added;
    }
  }
  SetRefreshCount(static_cast<uint8_t>(S().refresh_count + added));
}

// Re-opens what the listed files touch: their index entries lose the done bit and their tasks the
// complete bit, then the automaton runs and finds that work again. Without a usable list nothing
// is re-opened, but the automaton still runs and its result is returned.
const RtkTransition* acc5_106GetInitIndexTable(RtkMessage* block) {
  State& s = S();
  s.last_error_kind = 2;
  s.last_error_cause = 2;
  SetRefreshCount(0);
  FileList list{};
  if (!ListOf(block, &list)) return acc1_101Automa();
  bool seen_task[kTaskCount] = {};
  // The list can grow inside this loop, and its size is read again on each turn, so added files
  // are handled in the same pass. With 51 listed and 9 absent, 0x89 is appended and reached later.
  // Additions stop at the capacity, which ends the loop.
  for (uint8_t i = 0; i < list.size(); ++i) {
    const uint8_t f = list.files[i];
    const uint8_t smm = acc_SmmIndex(static_cast<uint8_t>(f & 0x7F));
    if (smm != (f & 0x7F) && !list.Has(smm)) list.Add(smm);
    if (f == kSst) acc5_104SimIndexLinked(&list, f, static_cast<uint8_t>(kAdn | kLinkedBit));
    for (uint8_t e = 0; e < kEntryCount; ++e) {
      for (const IndexItem& item : kSimIndex[e].items) {
        if (item.file == 0xFF) break;
        if ((item.file & 0x7F) != (f & 0x7F) || Excluded(item.file)) continue;
        ClearBit(s.entry_done, e);
        // A file with the linked bit re-opens its entry but not its task. The test for kNoTask
        // must come before the task number is used as an index, because 0xFF lies outside
        // seen_task.
        if ((f & kLinkedBit) != 0 || item.task == kNoTask) continue;
        ClearTaskComplete(item.task);
        // A task can be reached through several files; its unlisted files are added to the refresh
        // count on the first visit only.
        if (!seen_task[item.task]) {
          seen_task[item.task] = true;
          acc5_110CheckAllFilesIndex(&list, item.task);
        }
      }
    }
  }
  return acc1_101Automa();
}

// Kind 2 reports success with the refresh count, and another kind reports an error with its cause.
// Clearing the progress flag afterwards makes a second call send nothing, while refresh_active is
// cleared in either case.
void acc5_100EndRefreshCommand(uint8_t kind, uint8_t cause) {
  if ((Flags(1) & kFlag1RefreshInProgress) != 0) {
    if (kind == 2) {
      SendSpvBytes(PID_STK, APPI_ACC_REFRESH_CNF, {static_cast<uint8_t>(Flags(1) & kFlag1RefreshCountMask)});
      SendSpvBytes(PID_SPN, SPV_NET_START_INIT_ZONALVIAG_REQ, {38, 0});
    } else {
      SendSpvBytes(PID_STK, APPI_ACC_REFRESH_ERR, {kind, cause});
    }
    ClearFlags(1, kFlag1RefreshInProgress);
  }
  S().refresh_active = 0;
}

// The mode decides how the list in the block is rewritten before the common pass: 0 takes all
// files in use, 1 keeps the list unless one of its files calls for mode 2, 2 merges in the initial
// files, and 3 keeps those alone. Other modes leave the list as received.
const RtkTransition* acc5_2RefreshFiles(RtkReceived* r) {
  State& s = S();
  RtkMessage* block = r->message;
  s.refresh_active = 1;
  FileList list{};
  if (ListOf(block, &list)) {
    uint8_t mode = Byte(block, kModeAt);
    if (mode == 1) {
      for (uint8_t i = 0; i < list.size(); ++i) {
        if (acc3_141GetFilesWithMinimumInit(list.files[i]) != 0) mode = 2;
      }
    }
    if (mode == 0) {
      uint8_t all[kListMax];
      const uint8_t n = acc3_140GetAllSimFilesUsed(all, list.capacity);
      SetList(&list, all, n);
      s.registration = 1;
    } else if (mode == 2) {
      // The merge is built aside because SetList overwrites the positions still being read. The
      // bound stops it at 62: 13 initial files and 60 other listed ones leave room for 49 of the
      // latter.
      uint8_t merged[kListMax];
      size_t n = 0;
      for (uint8_t f : kInitFiles) merged[n++] = f;
      for (uint8_t i = 0; i < list.size() && n < kListMax; ++i) {
        const uint8_t f = list.files[i];
        if (std::find(std::begin(kInitFiles), std::end(kInitFiles), f) == std::end(kInitFiles)) merged[n++] = f;
      }
      SetList(&list, merged, n);
      s.registration = 1;
    } else if (mode == 3) {
      SetList(&list, kInitFiles, sizeof kInitFiles);
      s.registration = 1;
    }
  }
  // Set before the pass starts, since acc5_100EndRefreshCommand answers the toolkit only while
  // this flag is up.
  SetFlags(1, kFlag1RefreshInProgress);
  return acc5_106GetInitIndexTable(block);
}

// Uses the refresh pass to re-open the listed files, but with the progress flag down, so that its
// end sends the toolkit no refresh answer.
const RtkTransition* acc5_3SmsStored(RtkReceived* r) {
  ClearFlags(1, kFlag1RefreshInProgress);
  return acc5_106GetInitIndexTable(r->message);
}

const RtkTransition* acc5_4RefreshError(RtkReceived*) {
  // The flag is raised just so that the next call sends its error answer; that call lowers it
  // again.
  SetFlags(1, kFlag1RefreshInProgress);
  acc5_100EndRefreshCommand(0x10, 0x41);
  return nullptr;
}

// ---- SIM reset -------------------------------------------------------------------------

const RtkTransition* acc5_1RefreshReset(RtkReceived*) {
  SendSpvBytes(PID_SPC, SPV_CALL_DISCONNECT_IND, {0xFF});
  SendSpvBytes(PID_SPG, SPV_GCALL_DISCONNECT_IND, {0xFF});
  return nullptr;
}

namespace {
void ActivateSimCard() { SendFsmBytes(PID_SAP, MOBI_SAP_ACTIVATE_CARD_REQ, {1}); }
}  // namespace

const RtkTransition* acc5_8Deregistration(RtkReceived*) {
  acc4_200ReinitProcess(kAccSimNone);
  acc4_201RestartProcess();
  // Only a deregistration has an answer to wait for; from registration
  // state 0 the request is a registration, and the card is activated at once.
  const bool deregistration = S().registration >= 1;
  // The network operation has to stay on the left of the test: it is then called in both cases,
  // while the other order would skip it when registration is 0.
  if (acc1_111NetworkOperations(1) == 0 || !deregistration) ActivateSimCard();
  return nullptr;
}

const RtkTransition* acc5_10ActivateSimCard(RtkReceived*) {
  ActivateSimCard();
  return nullptr;
}

const RtkTransition* acc5_20SimCardActivated(RtkReceived*) {
  SendSpvBytes(PID_STK, APPI_ACC_RESET_CNF, {});
  acc1_108EccFileRequest();
  return nullptr;
}

const RtkTransition* acc5_21ActivateCardErr(RtkReceived* r) {
  // The toolkit gets its error first; the failed activation then takes the same path as a removed
  // card.
  SendSpvBytes(PID_STK, APPI_ACC_RESET_ERR, {Byte(r, 9), upv0_90DecodeSimErrorCause(r->message, nullptr)});
  acc1_2SimCardOutFor(r);
  return nullptr;
}

}  // namespace acc
