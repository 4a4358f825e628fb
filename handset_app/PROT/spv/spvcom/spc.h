// The call supervisor SPC (process 22, task 9): the VoIP relay between the
// MMI and SIPRX with its call history, the requests it answers itself
// (emergency numbers, call status, services, advice-of-charge counters),
// the network-side call instances and advice of charge with the SIM's ACM
// and ACMmax.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"

constexpr uint8_t kSpcPid = PID_SPC;
constexpr uint8_t kSpcModule = MODULE_SPC;
constexpr uint8_t kSpcNone = 0xFF;
constexpr uint8_t kSpcMaxCalls = 7;

// The data call process and the platform's session management (names
// only: the kernel refuses what is sent to them).
constexpr uint8_t kSpcDataCallPid = PID_DCM;
constexpr uint8_t kSpcPlatformNetPid = PID_SM;

// Call states.
enum : uint8_t {
  kSpcIdle = 0,
  kSpcWaitRestriction = 1,
  kSpcSetupSent = 2,
  kSpcReleaseDuringSetup = 3,
  kSpcSetupConfirmed = 4,
  kSpcProceeding = 5,
  kSpcAlerting = 6,
  kSpcOffered = 7,
  kSpcAnswer8 = 8,
  kSpcAnswer9 = 9,
  kSpcConnectExpected = 10,
  kSpcActive = 11,
  kSpcReleaseByMmi = 12,
  kSpcReleaseAocInvalid = 13,
  kSpcReleaseAcmMax = 14,
  kSpcReleaseIncreaseRefused = 15,
  kSpcReleaseSimError = 16,
  kSpcReleaseSwitchOff = 17,
  kSpcReleaseCardOut = 18,
};
// Hold and multiparty states.
enum : uint8_t { kSpcNotHeld = 0, kSpcHoldAsked = 1, kSpcHeld = 2, kSpcRetrieveAsked = 3 };
enum : uint8_t { kSpcMptyNone = 0, kSpcMptyJoining = 1, kSpcMptyIn = 2, kSpcMptySplitting = 3 };
// Call flags.
constexpr uint8_t kSpcFlagAuxSpeech = 0x01;
constexpr uint8_t kSpcFlagAocMask = 0x06;
constexpr uint8_t kSpcAocFree = 0x02, kSpcAocInfo = 0x04, kSpcAocCharging = 0x06;
constexpr uint8_t kSpcFlagConnected = 0x08;
constexpr uint8_t kSpcFlagEmergency = 0x10;
constexpr uint8_t kSpcFlagAudio = 0x20;
constexpr uint8_t kSpcFlagChannel = 0x40;
constexpr uint8_t kSpcFlagNetSetup = 0x80;

// Cause classes and causes.
constexpr uint8_t kSpcClassSupervisor = 16;
constexpr uint8_t kSpcClassNetwork = 67;
constexpr uint8_t kSpcClassSim = 71;
enum : uint8_t {
  kSpcCauseNotAllowed = 6,
  kSpcCauseUnknownCall = 25,
  kSpcCauseBusy = 33,
  kSpcCauseAocInvalid = 22,
  kSpcCauseAcmLimit = 21,
  kSpcCauseIncreaseRefused = 23,
  kSpcCauseSwitchOff = 24,
  kSpcCauseCardOut = 15,
};

// SIM file codes.
constexpr uint16_t kSpcFileAcmMax = 0x22;
constexpr uint16_t kSpcFileAcm = 0x23;
constexpr uint16_t kSpcFileEcc = 0x24;
constexpr uint16_t kSpcUpdateAccess = 0x8000;
constexpr uint32_t kSpcUnknown = 0xFFFFFFFF;
// Access status of a SIM file (low four bits): allowed.
constexpr uint8_t kSpcAccessible = 2;

// Start-up answer codes.
constexpr uint8_t kSpcInitEcc = 15;
constexpr uint8_t kSpcInitAoc = 16;

// AoC flags.
constexpr uint8_t kSpcAocIncreaseAllowed = 0x01;
constexpr uint8_t kSpcAocIncreaseFailed = 0x02;
constexpr uint8_t kSpcAocAcmMaxNotReadable = 0x04;
constexpr uint8_t kSpcAocAcmNotReadable = 0x08;
constexpr uint8_t kSpcAocAvailable = 0x40;
constexpr uint8_t kSpcAocStartupDone = 0x80;

// Call-operation byte.
constexpr uint8_t kSpcOpSwap = 0x80;
constexpr uint8_t kSpcOpSwapProgress = 0x70;
constexpr uint8_t kSpcOpTransfer = 0x08;

// Release-all causes.
constexpr uint8_t kSpcReleaseAll = 17;
constexpr uint8_t kSpcReleaseAllButEmergency = 18;

// The multiparty operation of an explicit call transfer.
constexpr uint8_t kSpcEctOperation = 126;

// Timers: SIM_INCREASE_TIMER and CDUR_TIMER 1 to 7.
constexpr RtkTimerId kSpcCdurTimerIds[kSpcMaxCalls] = {CDUR_TIMER_1, CDUR_TIMER_2, CDUR_TIMER_3, CDUR_TIMER_4,
                                                          CDUR_TIMER_5, CDUR_TIMER_6, CDUR_TIMER_7};
constexpr uint32_t kSpcSimIncreaseTicks = 640;

// Charge block (big-endian 16-bit values).
constexpr size_t kSpcChargeSize = 20;
enum : size_t {
  kSpcChargeRemaining = 0,
  kSpcChargeNewE1 = 4,
  kSpcChargeNewE2 = 6,
  kSpcChargeNewE3 = 8,
  kSpcChargeNewE4 = 10,
  kSpcChargeNewE7 = 12,
  kSpcChargeE1 = 14,
  kSpcChargeE2 = 16,
  kSpcChargeE3 = 18,
};
enum : uint8_t { kSpcPhaseNone = 0, kSpcPhaseInitial = 1, kSpcPhasePeriodic = 2, kSpcPhaseSuspended = 3 };

// One call instance (a kernel block).
struct SpcCallInstance {
  uint32_t cost;  // thousandths of a unit
  UpvOrigin current;
  UpvOrigin setup;  // sender_pid 0xFF: none
  uint8_t* charge;  // kSpcChargeSize bytes, or null
  uint8_t ti;
  uint8_t call_id;
  uint8_t state;
  uint8_t hold;
  uint8_t mpty;
  uint8_t flags;
  uint8_t cause;
};

// ---- States -------------------------------------------------------------

extern const RtkTransition s_spc_Common[];
extern const RtkTransition s_spc_Init[];
extern const RtkTransition s_spc_WaitAocRead[];
extern const RtkTransition s_spc_WaitEcc[];
extern const RtkTransition s_spc_WaitAocUpdate[];
extern const RtkTransition s_spc_Ready[];
extern const RtkTransition s_spc_Voip[];
// The five states of the defence index, null-ended.
extern const RtkTransition* const a_spc_StateTable[];

// Creates SPC's instance (task 9's start) and registers "disp_call".
extern "C" void spc0_CreateProcessInstance(void);

// ---- Links to the SIM side and the network side ---------------------------

// What SPC asks of the SIM access side and of a network call-control side.
// The defaults are the access supervisor's SIM services, the SIM's service
// table, and for the network side the empty routines of this system (no
// parameters, no requests, country code 0).
enum : uint8_t {
  kSpcNetHold = 1,
  kSpcNetRetrieve,
  kSpcNetMpty,
  kSpcNetDtmf,
  kSpcNetRelease,
  kSpcNetSetupAccept,
  kSpcNetSetupReject,
  kSpcNetAocDisable,
};
struct SpcLinks {
  uint8_t (*test_access)(uint16_t code);
  uint8_t (*acm_increase_access)();
  uint8_t (*sim_config)();
  uint8_t (*aoc_service)();  // 1 when the SIM's service table marks AoC
  uint8_t (*binary_read)(uint8_t pid, uint8_t code);
  uint8_t (*record_read)(uint8_t pid, uint8_t code, uint8_t record);
  uint8_t (*binary_update)(uint8_t pid, uint8_t code, uint16_t offset, const uint8_t* data, uint16_t length);
  uint8_t (*record_update)(uint8_t pid, uint8_t code, uint8_t record, uint8_t mode, const uint8_t* data,
                           uint8_t length);
  // Parameter n of a cpcall message: its bytes and *length, or null.
  const uint8_t* (*cpcall_param)(const RtkMessage* message, uint8_t n, size_t* length);
  // A network request on the call with that transaction identifier.
  void (*net_request)(uint8_t kind, uint8_t ti, uint8_t value1, uint8_t value2);
  // Serving network country code as BCD (0x234), 0 unknown.
  uint16_t (*current_mcc)();
};
// Installs the links (null restores the defaults).
void spc_InstallLinks(const SpcLinks* links);

// ---- Call functions -------------------------------------------------------

uint8_t spc3_CreateCallInstance();
void spc3_ResetCallInstance(uint8_t index);
void spc3_KillCallInstance(uint8_t index);
uint8_t spc3_NewCallId();
uint8_t spc3_FindCallId(uint8_t call_id);
uint8_t spc3_FindTi(uint8_t ti);
uint8_t spc3_FindTimer(RtkMessageId timer_message);
uint8_t spc3_CountCalls();
uint8_t spc3_CountConnected();
SpcCallInstance* spc3_Call(uint8_t index);
// Seven bytes for call ids 1 to 7; returns the index found for call id 7.
extern "C" uint8_t spc3_GetCallStateList(uint8_t* list);

// Number record: type of number, flag, digits as text.
constexpr size_t kSpcNumberRecordSize = 44;
uint8_t spc3_09CheckEmergencyNumber(uint8_t sender, const uint8_t* number, size_t size, uint8_t type);
// Six 8-byte slots of digit strings.
constexpr size_t kSpcEmergencySlots = 6;
constexpr size_t kSpcEmergencySlotSize = 8;
void spc3_GetEmergencyList(uint8_t* slots);
uint16_t spc3_GetCurrentMcc();
// The BCD codes: entry 0 "112", entries 1 to 5 from the SIM.
constexpr size_t kSpcEccCount = 6;
const uint8_t* spc3_EmergencyCode(uint8_t entry);

void spc3_SwitchAudio(uint8_t index, uint8_t event, uint8_t value);
bool spc3_AudioOn();
void spc3_ReleaseCalls(uint8_t cause);
bool spc3_CheckReleaseAll();
uint8_t spc3_RepeatCategory(uint8_t cause_class, uint8_t cause);
uint8_t spc3_RepeatDelay(uint8_t category);
uint8_t spc3_MapCauseForToolkit(uint8_t cause);
constexpr size_t kSpcBcListSize = 36;
void spc3_DecodeBcList(uint8_t index, const uint8_t* element, size_t size, uint8_t* record);
void spc3_SendCallIndication(uint8_t index, RtkMessageId id, uint8_t* block);
// Bearer list records: an empty one, or for kind 2 one auxiliary-speech
// bearer (one octet 0xA6); the kind of a record (0 none or speech, 2
// auxiliary speech, 1 anything else or two bearers); equal records.
void spc3_InitBcList(uint8_t kind, uint8_t* record);
uint8_t spc3_BcListKind(const uint8_t* record);
bool spc3_SameBcList(const uint8_t* a, const uint8_t* b);
// True while a call is in states 1 to 10.
bool spc3_AnyCallInProgress();

// A number element of one or two parts: {total length, part count, ...};
// returns the bytes written (0 for no part, or when it does not fit).
struct SpcNumberParts {
  uint8_t type;
  const uint8_t* first;
  uint8_t first_length;
  const uint8_t* second;  // null: one part
  uint8_t second_length;
};
size_t spc3_EncodeNumber(const SpcNumberParts& parts, uint8_t* out, size_t size);
// Bytes of a 16-bit value: 0 for 0xFFFF, 1 below 128, else 2.
uint8_t spc3_ValueSize(uint16_t value);

// ---- Advice of charge -------------------------------------------------------

// Ticks (1/128 s) of an interval in tenths of a second, rounded up.
uint32_t spc1_IntervalTicks(uint16_t tenths);
uint8_t spc1_IncreaseAcm(bool priority, uint32_t units);
bool spc3_ChargeCall(uint8_t index, uint32_t units);
bool spc3_CheckAoc(uint8_t index);
void spc3_StopCharging(uint8_t index);
uint32_t spc_Acm();
uint32_t spc_AcmMax();
uint8_t spc_AocFlags();

// ---- VoIP relay and history --------------------------------------------------

constexpr size_t kSpcHistorySize = 200;
constexpr size_t kSpcHistoryTextSize = 60;
struct SpcHistoryEntry {
  uint8_t second, minute, hour, day, month, year;
  uint16_t id;
  char text[kSpcHistoryTextSize];
  uint8_t used;
  uint8_t unused[3];
};
static_assert(sizeof(SpcHistoryEntry) == 72);

const char* spc2_AddCallHistory(RtkMessageId id, const char* text);
void spc2_ShowCallHistory();
void spc2_ClearCallHistory();
uint8_t spc2_RemoveSlashes(char* number);
const SpcHistoryEntry* spc2_HistoryEntry(size_t slot);
int spc2_HistoryIndex();
const uint8_t* spc2_LastOp38Ind();

// Clears SPC's data (the start, tests).
void spc_ResetData();
