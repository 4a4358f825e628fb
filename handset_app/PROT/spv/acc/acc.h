// The access supervisor ACC (process 13, task 7): the SIM side's start-up,
// its errors, PIN blocking, switch-off, SIM reset and refresh, and the SIM
// file services every supervisor module calls in its own task.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/rtk/rtk.h"

constexpr uint8_t kAccPid = PID_ACC;
constexpr uint8_t kAccModule = 0x60;  // module byte of ACC's defences

// ---- Process ---------------------------------------------------------------

// The states, in the order of the state list (the defence reports the index).
extern const RtkTransition s_acc_WaitStart[];
extern const RtkTransition s_acc_AutoTestWaitCard[];
extern const RtkTransition s_acc_AutoTestCardOut[];
extern const RtkTransition s_acc_AutoTestCardIn[];
extern const RtkTransition s_acc_WaitEccStatus[];
extern const RtkTransition s_acc_WaitChv1Status[];
extern const RtkTransition s_acc_WaitReconfiguration[];
extern const RtkTransition s_acc_WaitCallClearing[];
extern const RtkTransition s_acc_WaitChv1Verification[];
extern const RtkTransition s_acc_WaitPhase[];
extern const RtkTransition s_acc_WaitAdData[];
extern const RtkTransition s_acc_WaitSstFill[];
extern const RtkTransition s_acc_InitFirstFiles[];
extern const RtkTransition s_acc_WaitRehabilitation[];
extern const RtkTransition s_acc_ReadImsi[];
extern const RtkTransition s_acc_InitSecurity[];
extern const RtkTransition s_acc_WaitLockStatus[];
extern const RtkTransition s_acc_WaitLockCode[];
extern const RtkTransition s_acc_InitServices[];
extern const RtkTransition s_acc_Ready[];
extern const RtkTransition s_acc_NoService[];
extern const RtkTransition s_acc_SwitchingOff[];
extern const RtkTransition s_acc_Resetting[];
extern const RtkTransition s_acc_WaitRestrictionCheck[];
extern const RtkTransition s_acc_SharedChv[];
extern const RtkTransition s_acc_Shared[];
// The null-ended state list.
extern const RtkTransition* const a_acc_StateList[];

// Asks SPN for the registration mode (0 switched off, 1 deregistered)
// unless the start-up cause or the SIM configuration forbids it or the mode
// is the last one asked; 1 when a request was sent.
uint8_t acc1_111NetworkOperations(uint8_t mode);

// Creates instance 0 and clears the initialisation lists (task 7's start).
extern "C" void acc1_100InitInstance(void);

// ---- Shared state read by other tasks ----------------------------------------

// Flag byte 0: bit 1 automatic hang-on awaited, bit 2 any SIM configuration
// admitted, bit 3 fixed-dialling mode, bit 4 CHV2 verified, bit 5 CHV1
// verified, bits 6-7 SIM state.
constexpr uint8_t kAccAutoHangOn = 0x02;
constexpr uint8_t kAccAnyConfig = 0x04;
constexpr uint8_t kAccFdnMode = 0x08;
constexpr uint8_t kAccChv2Verified = 0x10;
constexpr uint8_t kAccChv1Verified = 0x20;
constexpr uint8_t kAccSimStateShift = 6;
enum : uint8_t { kAccSimNone = 0, kAccSimOut = 1, kAccSimPresent = 2 };

// The SIM configuration values.
constexpr uint8_t kAccConfigUnknown = 0xFF;  // card in, EF AD not read
constexpr uint8_t kAccConfigNoSim = 0xFC;
// The WEP key record (settings block 0x0F3C): 16 key digits, one a byte, and
// at 17 the enable byte (1: the key is enabled), read at the PIN status.
constexpr size_t kAccWepDigits = 16;
constexpr size_t kAccWepEnableAt = 17;

// ACC's three flag bytes.
extern std::atomic<uint8_t> s_acc_IntValues[3];
// The SIM supervisors' shared flags word; bit 29 a new SIM card.
constexpr uint32_t kAccNewSimCard = 1u << 29;
extern std::atomic<uint32_t> v_acc_SpvFlags;
// The dial-code selection flag: non-zero lets the supplementary-service
// supervisor take "*#" + 4 digits + "#" as a language code. No card file
// sets it: it stays on.
extern std::atomic<uint8_t> gv_acc_DialCodeSelection;
// The security lock word and the ME freeze state shared with the MMI's
// security module.
extern std::atomic<uint32_t> gv_RemainLockLevel;
extern std::atomic<uint8_t> v_acc_MeFreezeState;

// ---- SIM file services (run in the caller's task) ---------------------------

// File code bits: 0-7 the index, 14 skip the memory manager, 15 update.
constexpr uint16_t kAccSkipSmm = 0x4000;
constexpr uint16_t kAccUpdate = 0x8000;
constexpr uint8_t kAccLastSimIndex = 74;

// Access status values.
enum : uint8_t {
  kAccAccessUnknown = 0,
  kAccNotAccessible = 1,
  kAccAccessible = 2,
  kAccChv1Needed = 0x41,
  kAccChv1Granted = 0x42,
  kAccChv2Needed = 0x81,
  kAccChv2Granted = 0x82,
};
// Routes.
constexpr uint8_t kAccRouteSap = PID_SAP;
constexpr uint8_t kAccRouteSmm = PID_SMM;

uint16_t acc3_0ActivationStatus(uint16_t code);
uint8_t acc3_1TestSimAccessFile(uint16_t code, uint8_t* route);
uint8_t acc3_6TestAllAccessFiles(uint16_t code);
uint8_t acc3_5ExistingSimFile(uint16_t code);
uint8_t acc3_2AcmFileIncrease();
uint8_t acc3_8FdnChangeMode();
uint8_t acc3_3FdnRestrictedMode();
uint8_t acc3_4BdnRestrictedMode();
uint8_t acc3_20GetSimConfig();
uint8_t acc3_100GetProcessName(uint8_t index);
uint8_t acc3_102CheckOperatorSimCard(uint16_t mcc_word, uint8_t mnc);
uint8_t acc3_103CheckMccSimCard(uint16_t mcc_word);
uint8_t acc3_CheckMncSimCard(uint8_t mnc);
// Writes every distinct file index the SIM index table names, in table
// order, into list (size bytes at most); their count.
uint8_t acc3_140GetAllSimFilesUsed(uint8_t* list, size_t size);
uint8_t spm1_160IsEEPROMgprsBitSet();
uint8_t acc3_141GetFilesWithMinimumInit(uint8_t index);

// Requests; 1 when sent, 0 when access was refused and nothing was sent.
uint8_t acc3_11SimBinaryReadReq(uint8_t pid, uint8_t index);
uint8_t acc3_12SimBinaryUpdReq(uint8_t pid, uint8_t index, uint16_t count, const uint8_t* data,
                               uint16_t length);
uint8_t acc3_13SimRecordReadReq(uint8_t pid, uint8_t index, uint8_t record);
uint8_t acc3_14SimRecordUpdReq(uint8_t pid, uint8_t index, uint8_t record, uint8_t count,
                               const uint8_t* data, uint8_t length);

// SIM errors and the initialisation answers.
uint8_t acc2_101ForwSimError(uint8_t pid, const RtkMessage* answer, uint8_t extra);
uint8_t acc2_100SimErrorCause(const RtkMessage* answer);
void acc3_130EndOfSpvInit(uint8_t pid, const UpvOrigin* request, uint8_t answer_wanted,
                          uint8_t operation);
uint8_t acc3_131IncorrectInitPhase(uint8_t pid, const UpvOrigin* request, uint8_t answer_wanted,
                                   uint8_t operation, const RtkMessage* answer);
// The state row of a supervisor whose initialisation ends at once: the
// task request is answered through acc3_130EndOfSpvInit when wanted.
const RtkTransition* acc3_132EndOfSpvInitRow(RtkReceived* received);

// Offsets of the initialisation protocol: a task request carries the
// operation at 12 and the answer flag at 13 (0xFF an answer is wanted).
constexpr size_t kAccInitOperation = 12;
constexpr size_t kAccInitAnswerWanted = 13;
constexpr uint8_t kAccAnswerWanted = 0xFF;
constexpr uint8_t kAccNoOperation = 0xFF;
