// SMO's process inside: the request served and the server's state, the
// file requests to SPA, the counts and alarm helpers the jobs share, and
// the handlers the state tables name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/SMP/smc/smc_process.h"
#include "handset_app/SMP/smo/smo.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"

namespace smo_proc {

constexpr uint8_t kPid = PID_SMO;
constexpr auto kResult = kRtkFromHandler;
constexpr uint8_t kScanStartUp = 1, kScanClockAlarm = 0, kScanDateSet = 2, kScanZone = 3;

enum class Op : uint8_t { kNone, kSave, kRead, kDelete, kDisplay, kToBeDisplayed };

struct Server {
  char ready = 'S';
  SmoIndex index;
  UpvOrigin origin;
  Op op = Op::kNone;
  SmoSaveReq save;  // the save request served
  uint16_t req_index = kSmoNone;
  uint8_t mode = 0, selection = 0, kind = 0, filter = 0;
  uint16_t line = kSmoNone;  // record-table line of the card served
  SmoCard card;
  uint8_t file[kSmoFileMaxSize];
  size_t file_length = 0;
  bool shut_down = false;
  bool mea_waits = false;  // a shut-down to confirm once start-up ends
  uint16_t highest_luid = 0;
  PackedDateTime r = 0;
  uint8_t scan_mode = kScanStartUp;
  uint16_t scan_position = kSmoNone;
  uint8_t alarm_types = 0;
  uint16_t programmed_line = kSmoNone;
  PackedDateTime programmed_alarm = 0;
  uint32_t zone_change = 0;
  bool armed_fixed = false;
  // The delete served: its kind (1 to 4), date-time, walk position, counts.
  uint8_t del_kind = 0;
  PackedDateTime del_date = 0;
  uint16_t del_walk = 0, del_done = 0, del_failed = 0;
  uint8_t del_cause = 0;
  PackedDateTime event = 0;  // the event found for a to-be-displayed read
  uint8_t clock_tries = 0;   // 0: no clock query waits for its answer
};
extern Server g;

void Trace(const char* name);
template <typename T>
T* New() {
  return smc_NewMessage<T>();
}
void Send(uint8_t to_instance, uint8_t to_pid, RtkMessageId id, void* block);
// To the sender of the request served.
void Answer(RtkMessageId id, void* block);
// Asks the clock for the date and time; every handler of its answer calls
// ClockAnswered first.
void AskClock();
void ClockAnswered();
uint8_t MapSpaCause(uint8_t spa);

// File requests to SPA, by LUID.
uint16_t LineLuid(uint16_t line);
void SpaRead(uint16_t luid);
// Encodes g.card into g.file and creates or modifies the card's file.
void SpaWrite(bool create, uint16_t luid);
void SpaDelete(uint16_t luid);
// The card of a read answer into g.card; frees the block SPA gave.
bool TakeReadCard(RtkReceived* r);
uint8_t SpaErrorCause(RtkReceived* r);

// Counts by type of the cards selected (filter 3 to 7: flag bit filter equal to value).
void Counts(uint16_t by_type[6], uint16_t* total, uint16_t* wide, uint8_t selection, uint8_t filter,
            uint8_t value);
void SendListStatusInd();
void Synchro(uint16_t luid, uint8_t change);
PackedDateTime LineAlarm(uint16_t line);
void ProgramAlarm(uint16_t line);
void ProgramNext(PackedDateTime r);
const RtkTransition* ConfirmShutDown();
// The answer that ends the request served: then a waiting shut-down is
// confirmed, or SMO is idle.
const RtkTransition* EndRequest(RtkMessageId id, void* block);
// The cause of a failed SPA answer (the shut-down's while one waits).
uint8_t SpaFailCause(RtkReceived* r);
// The request received, copied into a zeroed record of its type (a short
// one leaves the rest zero).
template <typename T>
T CopyRequest(const RtkReceived* r) {
  T q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  return q;
}
// The line of a request's index: a list position (mode 0) or a LUID (mode 1).
uint16_t LineOf(uint16_t index, uint8_t mode);

// The alarm scan from g.r in the given mode, and its next step.
void StartScan(uint8_t mode);
const RtkTransition* AlarmNext();

// Start-up and shut-down.
const RtkTransition* smo1_06SimCardInInd(RtkReceived*);
const RtkTransition* smo1_100InitInterface(RtkReceived*);
const RtkTransition* smo1_110GetApplicationPathCnf(RtkReceived* r);
const RtkTransition* smo1_111GetApplicationPathErr(RtkReceived*);
const RtkTransition* smo1_InstanceShutDown(RtkReceived*);
const RtkTransition* smo1_04FmmInitCnf(RtkReceived*);
const RtkTransition* smo1_05TestStartInit(RtkReceived* r);
const RtkTransition* smo1_105ShutDownReq(RtkReceived*);
const RtkTransition* smo1_IdleShutDown(RtkReceived* r);
const RtkTransition* smo_Ignore(RtkReceived*);
const RtkTransition* smo_ClockTimer(RtkReceived*);
const RtkTransition* smo_Unexpected(RtkReceived* r);

// The alarm scan and the date, time and time-zone changes.
const RtkTransition* smo4_02AlarmReadCnf(RtkReceived* r);
const RtkTransition* smo4_03AlarmReadErr(RtkReceived*);
const RtkTransition* smo4_04AlarmModifyCnf(RtkReceived*);
const RtkTransition* smo4_05AlarmModifyErr(RtkReceived*);
const RtkTransition* smo4_01ClkAlarmEventInd(RtkReceived*);
const RtkTransition* smo4_AlarmClockCnf(RtkReceived* r);
const RtkTransition* smo5_01DateTimeModificationInd(RtkReceived* r);
const RtkTransition* smo5_03TimeZoneReadCnf(RtkReceived* r);
const RtkTransition* smo5_05TimeZoneModifyCnf(RtkReceived*);
const RtkTransition* smo5_ZoneErr(RtkReceived*);

// Save, read and delete.
const RtkTransition* smo3_01SaveCardReq(RtkReceived* r);
const RtkTransition* smo3_02TestCreateCard(RtkReceived* r);
const RtkTransition* smo3_05TestModifyCard(RtkReceived* r);
const RtkTransition* smo3_03CreateFileCnf(RtkReceived*);
const RtkTransition* smo3_06ModifyFileCnf(RtkReceived*);
const RtkTransition* smo3_SaveFileErr(RtkReceived* r);
const RtkTransition* smo3_25ReadCardReq(RtkReceived* r);
const RtkTransition* smo3_26ReadFileCnf(RtkReceived* r);
const RtkTransition* smo3_27ReadFileErr(RtkReceived* r);
const RtkTransition* smo3_10DeleteCardReq(RtkReceived* r);
const RtkTransition* smo3_11TestDeleteCard(RtkReceived* r);
const RtkTransition* smo3_12DeleteFileCnf(RtkReceived*);
const RtkTransition* smo3_13DeleteFileErr(RtkReceived* r);
const RtkTransition* smo3_DeleteReadCnf(RtkReceived* r);
const RtkTransition* smo3_DeleteModifyCnf(RtkReceived*);
const RtkTransition* smo3_DeleteFileErrAny(RtkReceived* r);

// Display status, events waiting to be displayed, time slots and counts.
const RtkTransition* smo3_30UpdateDisplayStatusReq(RtkReceived* r);
const RtkTransition* smo3_31DisplayReadCnf(RtkReceived* r);
const RtkTransition* smo3_32DisplayModifyCnf(RtkReceived*);
const RtkTransition* smo3_33DisplayErr(RtkReceived* r);
const RtkTransition* smo3_45ReadToBeDisplayEventReq(RtkReceived* r);
const RtkTransition* smo3_46ToBeDisplayReadCnf(RtkReceived* r);
const RtkTransition* smo3_47ToBeDisplayReadErr(RtkReceived* r);
const RtkTransition* smo3_41TimeSlotStatusReq(RtkReceived* r);
const RtkTransition* smo3_37ListStatusReq(RtkReceived* r);
const RtkTransition* smo3_50MapiLastLuidUsedReq(RtkReceived* r);

}  // namespace smo_proc
