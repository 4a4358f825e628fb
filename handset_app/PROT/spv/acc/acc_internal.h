// ACC's module state and the functions its sources share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/acc/acc_sim.h"
#include "handset_app/eep/image/catalogue_blocks.h"

namespace acc {

// Sizes of the initialisation bit lists.
constexpr size_t kTaskListBytes = 5;
// Three bytes give 24 bits for the 23 entries of kSimIndex, as the five bytes of kTaskListBytes
// give 40 bits for 39 tasks. A larger kEntryCount or kTaskCount needs these sizes checked with it.
constexpr size_t kEntryListBytes = 3;
constexpr size_t kServiceListBytes = 2;

// One instance, reached through S(), is shared by ACC's sources, so a field set by one handler
// steers later ones.
struct State {
  uint8_t startup_cause = 0;
  uint8_t sim_config = 0;
  uint8_t sim_phase = 0;
  // A refresh in mode 0, 2 or 3 sets this to 1. The SIM reset reads it: at 0 the card is activated
  // at once, without waiting for a deregistration answer.
  uint8_t registration = 0;     // last mode asked of SPN
  // Raised by acc5_2RefreshFiles and lowered by acc5_100EndRefreshCommand, even when that sends no
  // answer.
  uint8_t refresh_active = 0;
  RtkMessage* held_pin_status = nullptr;
  UpvOrigin switch_off_origin{};
  UpvOrigin restriction_origin{};
  uint8_t restriction_flags = 0;
  uint8_t restriction_result = 0;
  // Kind and cause are both put to 2 at the start of a refresh pass, before the automaton runs.
  uint8_t last_error_kind = 0;
  uint8_t last_error_cause = 0;
  uint8_t refresh_count = 0;     // flag byte 1 bits 0-5 live here too
  uint8_t task_complete[kTaskListBytes] = {};
  uint8_t task_to_do[kTaskListBytes] = {};
  // Bit n stands for row n of kSimIndex; a refresh clears it to have that row's files handled
  // again.
  uint8_t entry_done[kEntryListBytes] = {};
  uint8_t services_sent[kServiceListBytes] = {};
};
State& S();
// Back to the values at load (tests).
void ResetState();

// Flag byte helpers.
uint8_t Flags(int byte);
void SetFlags(int byte, uint8_t bits);
void ClearFlags(int byte, uint8_t bits);
uint8_t SimState();
void SetSimState(uint8_t state);
// The three masks share flag byte 1 without overlap: 0x45 means a refresh in progress with a count
// of 5. Change the count through its mask, or the two flags above it are lost.
constexpr uint8_t kFlag1RefreshCountMask = 0x3F;
constexpr uint8_t kFlag1RefreshInProgress = 0x40;
constexpr uint8_t kFlag1NewSimSent = 0x80;

// Bit lists.
bool TestBit(const uint8_t* list, unsigned n);
void SetBit(uint8_t* list, unsigned n);
void ClearBit(uint8_t* list, unsigned n);

// Sending from ACC instance 0.
void SendSpv(uint8_t pid, RtkMessageId id, RtkMessage* message, uint8_t instance = 0);
void SendSpvBytes(uint8_t pid, RtkMessageId id, std::initializer_list<uint8_t> bytes);
void SendFsmBytes(uint8_t pid, RtkMessageId id, std::initializer_list<uint8_t> bytes);
void SendToMmi(RtkMessageId id, RtkMessage* message);
void SendToMmiBytes(RtkMessageId id, std::initializer_list<uint8_t> bytes);
// Holds the block once more and sends it on with a new id.
void Forward(RtkMessage* block, uint8_t pid, uint8_t instance, RtkMessageId id);

// Byte n of a delivered message, or 0 past its end.
uint8_t Byte(const RtkReceived* r, size_t n);
// Counts from the start of the block, header included, like the offsets used for the refresh list.
uint8_t Byte(const RtkMessage* m, size_t n);

// ---- 28.110 ----
void acc4_201RestartProcess();
void acc4_200ReinitProcess(uint8_t sim_state);
const RtkTransition* acc1_2SimCardOutFor(const RtkReceived* r);
void acc1_108EccFileRequest();
void acc1_110InitAppiInd(RtkMessageId id);
const RtkTransition* acc1_17Chv1VerifiedFlow();
const RtkTransition* acc2_102SendErrorToMmi(uint8_t origin, uint8_t kind, uint8_t cause, uint8_t sw1,
                                            uint8_t sw2);
const RtkTransition* acc1_107SendBlockingSpvError(uint8_t cause);
const RtkTransition* acc2_5NetworkErrorsFlow();
void acc2_3DeregistrationFlow();
void ForwardPinStatus();
void HoldPinStatus(RtkMessage* block);

// ---- 28.113 ----
constexpr uint8_t kTaskCount = 39;
// Counts the real rows only; the row that ends kSimIndex is not included, and has no bit in
// entry_done.
constexpr uint8_t kEntryCount = 23;
// Marks an item that belongs to no task. Test for it before using a task number as an index or a
// bit number.
constexpr uint8_t kNoTask = 0xFF;
struct InitTask {
  uint8_t pid;
  uint8_t instance;
  uint8_t operation;
  uint8_t zero;
};
// Task numbers run from 0 to 38; the array holds one row more than that.
extern const InitTask kInitTasks[kTaskCount + 1];
// The file number may carry bit 0x80, so comparisons with a listed file mask it off on both sides.
// File 0xFF ends the items of a row and must be tested before masking, since it would then look
// like file 0x7F.
struct IndexItem {
  uint8_t file;
  uint8_t kind;
  uint8_t task;
  uint8_t zero;
};
// A row may use all nine items and then has no 0xFF at its end, so a scan must also stop at the
// array bound.
constexpr size_t kItemsPerEntry = 9;
struct IndexEntry {
  uint8_t owner;
  uint8_t instance;
  uint8_t service;
  uint8_t zero;
  IndexItem items[kItemsPerEntry];  // ended by file 0xFF
};
// Four leading bytes and nine items of four bytes make 4 + 36 = 40; the check fails if a changed
// field or padding alters the row layout.
static_assert(sizeof(IndexEntry) == 40);
// The extra row has owner 0xFF. A scan may stop there or count to kEntryCount; the refresh code
// does both.
extern const IndexEntry kSimIndex[kEntryCount + 1];
RtkMessageId TaskRequestId(uint8_t task);
// The refresh pass ends by returning this function's result as its own, so the automaton chooses
// the transition.
const RtkTransition* acc1_101Automa();
uint8_t acc1_112StartInitSpv(uint8_t task, uint8_t answer_wanted);
uint8_t acc1_105NextSpvInitList(uint8_t first, uint8_t last);
const RtkTransition* acc1_114InitSpv(const RtkReceived* r, uint8_t ended, uint8_t wanted);
uint8_t acc1_117FillSvcList(uint8_t first, uint8_t last);
void acc1_122SimFilesStatus(const RtkMessage* answer, uint8_t first, uint8_t last);
void acc1_115SendListInfo(const RtkMessage* answer);
const IndexItem* acc1_120GetSimIndexInfo(uint8_t file, const IndexEntry** entry);
// A result other than 0 keeps the file out of a refresh: it is neither counted nor re-opened. The
// refresh code passes the number without bit 0x80.
uint8_t acc1_104CheckOperatorFiles(uint8_t file);
void acc1_142FilesStatusError(uint8_t file, uint8_t sw1, uint8_t sw2);
void SetEntryDone(uint8_t entry);
bool EntryDone(uint8_t entry);
void SetTaskComplete(uint8_t task);
bool TaskComplete(uint8_t task);
void ClearTaskComplete(uint8_t task);
// The most entries one SPV_LIST_INFO_IND carries.
constexpr uint8_t kListInfoMax = 13;
constexpr uint16_t kListInfoSize = 68;
constexpr uint8_t kFilesStatusMax = 64;
constexpr uint16_t kFilesStatusSize = 268;

// ---- 28.114 ----
void acc1_102SimPhaseAutomaStep(uint8_t phase);
uint8_t acc1_116FillSstRequest(uint8_t row);
void acc1_124SendCardConfig(uint8_t config);
void acc1_106SimCardSelection(const RtkReceived* r);
extern const uint8_t kTerminalProfileLengthByte;

// ---- 28.112 ----
void acc4_120SvcSendingReq(std::initializer_list<uint8_t> conditions);
void acc4_62AccessConditionsFor(uint8_t code);
void acc5_100EndRefreshCommand(uint8_t kind, uint8_t cause);
const RtkTransition* acc4_100ForwardRestriction(RtkMessage* block);
const RtkTransition* StoredState(const UpvOrigin& origin);

// Settings blocks ACC reads and writes.
constexpr uint16_t kBlockImsi = eep::block::HEE_SETTINGS_IMSI;
constexpr uint16_t kBlockImsiLength = eep::block::HEE_SETTINGS_IMSILENGTH;
constexpr uint16_t kBlockGprsLoci = eep::block::HEE_GPRS_STACK_GLOCI;
constexpr uint16_t kBlockVoicemail = eep::block::HEE_SETTINGS_VOICEMAILNB;

}  // namespace acc
