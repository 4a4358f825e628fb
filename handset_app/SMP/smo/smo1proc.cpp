// SMO's process: the two instances, the server's state and shared helpers,
// the start-up scan of the card files and the state tables. Every file
// operation after start-up goes through SPA; one request is served at a
// time and the others are saved in the busy states.

#include <cstring>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/SMP/smo/smo_server.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace smo_proc {

// Both instances share this one object. Instance 1 fills the index and highest_luid during the
// start-up scan, and instance 0 works with them once MOBI_FMM_MGF_INIT_CNF has arrived. The
// request in hand keeps its card, file image, origin and op here, so a second request let in
// before EndRequest would overwrite them; the save rows of the busy states prevent that.
Server g;

void Trace(const char* name) { upv2_0SpvTrace("\tFunction SMO called : %s", name); }

// The sender is instance 0, so answers come back to instance 0. Code that runs for instance 1 has
// to call Rtk05_2SendMsgToProcess with its own address. A null block, as from a failed New, drops
// the message.
void Send(uint8_t to_instance, uint8_t to_pid, RtkMessageId id, void* block) {
  if (block != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(to_instance, to_pid), id, block);
}
void Answer(RtkMessageId id, void* block) {
  // The instance sits in the upper four bits of sender_instance: 0x10 gives instance 1. g.origin
  // must still describe the request being answered.
  Send(static_cast<uint8_t>(g.origin.sender_instance >> 4), g.origin.sender_pid, id, block);
}
// The clock drops a query that arrives before it runs: the query is sent
// again each second until it is answered (at most kClockTries times).
constexpr RtkTimerId kClockTimer = RtkMakeTimerId(0, PID_SMO, SMO_CLOCK_ANSWER_TIMER);
constexpr uint8_t kClockTries = 60;
void AskClockAgain() {
  Send(0, PID_CLK, MOBI_CLK_TIME_DATE_REQ, New<RtkMessage>());
  RtkStartTimer(kClockTimer, Rtk06_3DetermineTaskNumber(kPid), kRtkTicksPerSecond, 0);
}
void AskClock() {
  // The first query counts as try 1, so clock_tries is non-zero for as long as an answer is
  // awaited; smo_ClockTimer relies on this.
  g.clock_tries = 1;
  AskClockAgain();
}
// Every handler of the clock's answer calls this first.
void ClockAnswered() {
  // Stopping the timer does not take back an expiry already queued. The zero in clock_tries makes
  // smo_ClockTimer drop that one.
  RtkStopTimer(kClockTimer);
  g.clock_tries = 0;
}

// Several SPA codes share one SMO cause, and a code not listed, such as 4 or 7, becomes
// kSmoCauseOther.
uint8_t MapSpaCause(uint8_t spa) {
  switch (spa) {
    case 1: case 2: case 3: case 5: case 9: case 10: return kSmoCauseNotFound;
    case 6: return kSmoCauseTooLarge;
    case 8: return kSmoCauseNoRoom;
    default: return kSmoCauseOther;
  }
}

// ---- File requests to SPA --------------------------------------------------

void FileName(uint16_t luid, uint8_t* name) {
  // 22 bytes are the two-byte length and ten two-byte characters that smo2_301GenerateFileName
  // fills. The rest of SPA's longer name field is cleared first.
  uint8_t record[22];
  smo2_301GenerateFileName(luid, record);
  std::memset(name, 0, kSpaNameSize);
  std::memcpy(name, record, sizeof record);
}
uint16_t LineLuid(uint16_t line) {
  SpctLine* l = nullptr;
  // key1 of a table line is the card's luid, as set by smo2_76CodingFmmtoSPCTLine.
  return smc0_3ReadSPCTbyIndex(line, &l) == kSpctOk ? l->key1 : kSmoNone;
}
void SpaRead(uint16_t luid) {
  auto* q = New<SpaReadReq>();
  if (q == nullptr) return;
  FileName(luid, q->name);
  q->application = kSmoApplication;
  q->index = 0;
  q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_READ_REQ, q);
}
// Encodes g.card into g.file and asks SPA to create or modify the card's file. g.card must hold
// its final values before the call, since later changes to it do not reach the file.
void SpaWrite(bool create, uint16_t luid) {
  g.file_length = smo2_74EncodingMapiToFmm(g.card, g.file, sizeof g.file);
  if (create) {
    auto* q = New<SpaCreateReq>();
    if (q == nullptr) return;
    // The request carries the address of g.file, not its bytes, so the buffer must stay unchanged
    // until SPA has answered.
    q->pieces[0].address = g.file, q->pieces[0].length = static_cast<uint32_t>(g.file_length);
    q->piece_count = 1;
    FileName(luid, q->name);
    q->application = kSmoApplication, q->kind = kSpaKindDirectory;
    Send(0, PID_SPA, MAPI_SPA_CREATE_REQ, q);
  } else {
    auto* q = New<SpaModifyReq>();
    if (q == nullptr) return;
    q->pieces[0].address = g.file, q->pieces[0].length = static_cast<uint32_t>(g.file_length);
    q->piece_count = 1;
    FileName(luid, q->name);
    q->application = kSmoApplication, q->kind = kSpaKindDirectory;
    Send(0, PID_SPA, MAPI_SPA_MODIFY_REQ, q);
  }
}
void SpaDelete(uint16_t luid) {
  auto* q = New<SpaFileReq>();
  if (q == nullptr) return;
  FileName(luid, q->name);
  q->application = kSmoApplication, q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_DELETE_REQ, q);
}
// The card of a read answer; frees the block SPA gave.
bool TakeReadCard(RtkReceived* r) {
  auto* c = reinterpret_cast<SpaReadCnf*>(r->message);
  // On a missing or malformed file the decoder returns before it writes, so g.card then keeps its
  // former content.
  bool ok = c->data != nullptr && smo2_73EncodingFmmToMapi(c->data, c->length, &g.card);
  if (c->data != nullptr) RtkReleaseMemory(c->data);
  // Clearing the pointer keeps anyone who looks at the message later from using or releasing the
  // block again.
  c->data = nullptr;
  return ok;
}
uint8_t SpaErrorCause(RtkReceived* r) {
  // The place of the error code depends on the message type, so the op picks the structure. The
  // default branch serves the create and modify errors, which share SpaSaveErr.
  switch (r->message->op) {
    case MAPI_SPA_READ_ERR: return reinterpret_cast<SpaReadErr*>(r->message)->error;
    case MAPI_SPA_DELETE_ERR: return reinterpret_cast<SpaErrAnswer*>(r->message)->error;
    default: return reinterpret_cast<SpaSaveErr*>(r->message)->error;
  }
}

// ---- Counts, alarms and the end of an operation -----------------------------

void Counts(uint16_t by_type[6], uint16_t* total, uint16_t* wide, uint8_t selection, uint8_t filter,
            uint8_t value) {
  // by_type is a pointer here despite its [6], so sizeof by_type would give the size of a pointer;
  // hence the written-out size.
  std::memset(by_type, 0, 6 * sizeof(uint16_t));
  *total = 0, *wide = 0;
  for (uint16_t i = 0; i < smo_Count(g.index); ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    // selection is a mask of type bits; 0xFF lets through every type that has a bit set.
    if ((type & selection) == 0) continue;
    // filter is the number of a flag bit from 3 to 7, and value, 0 or 1, is what that bit must be.
    // Filter 7 with value 1 keeps flags 0x85 and skips 0x05. A filter outside 3 to 7, such as
    // 0xFF, switches the test off.
    if (filter <= 7 && filter >= 3 && ((flags >> filter) & 1) != value) continue;
    const uint8_t t = smo2_IndexType(type);
    // A line of unknown type has no slot in by_type but still counts in total, so total can exceed
    // the sum of the six.
    if (t < 6) ++by_type[t];
    ++*total;
    if (flags & kSmoFlagWideScript) ++*wide;
  }
}
void SendListStatusInd() {
  auto* m = New<SmoListStatusInd>();
  if (m == nullptr) return;
  Counts(m->by_type, &m->total, &m->wide, 0xFF, 0xFF, 0);
  Send(0, PID_MMI, MAPI_SMO_LIST_STATUS_IND, m);
}
void Synchro(uint16_t luid, uint8_t change) {
  auto* m = New<SmoSynchroInd>();
  if (m == nullptr) return;
  m->luid = luid, m->change = change;
  Send(0, PID_ATPCTM, MAPI_SMO_SYNCHRO_CHANGE_RECORD_IND, m);
}
PackedDateTime LineAlarm(uint16_t line) {
  SpctLine* l = nullptr;
  if (smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) return 0;
  // Works from the start stored in the line and does not search for a later occurrence of a
  // repeated card.
  return smo2_08CalculateAlarmDateTime(smo_LineGet32(*l, kSmoLineStart), smo_LineByte(*l, kSmoLineAlarm));
}
// smo2_10UpdateActivatedAlarm.
void ProgramAlarm(uint16_t line) {
  // Programs the clock for one table line, or deletes the alarm for kSmoNone. The line and its
  // time are remembered, so a call that changes neither sends nothing. When the same line has a
  // new time, say 08:45 instead of 09:00, the set-up request is sent again.
  const PackedDateTime at = line == kSmoNone ? 0 : LineAlarm(line);
  if (line == g.programmed_line && (line == kSmoNone || at == g.programmed_alarm)) return;
  if (line == kSmoNone) {
    Send(0, PID_CLK, MOBI_CLK_ALARM_DEL_REQ, New<RtkMessage>());
  } else {
    auto* q = New<ClkAlarmSetupReq>();
    if (q != nullptr) q->value = at;
    Send(0, PID_CLK, MOBI_CLK_ALARM_SETUP_REQ, q);
  }
  g.programmed_line = line;
  g.programmed_alarm = at;
}
// Alarms at r itself are passed over, because smo2_09SearchNextAlarm wants a time later than r.
void ProgramNext(PackedDateTime r) { ProgramAlarm(smo2_09SearchNextAlarm(g.index, r)); }

// Clears the operation and moves to s_smo_End, whose table handles no request any more.
const RtkTransition* ConfirmShutDown() {
  Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  g.op = Op::kNone;
  return s_smo_End;
}
// Common end of a request. The answer goes out before a pending shut-down is confirmed, so the
// requester hears its result first. smo1_105ShutDownReq only sets the flag while an operation runs
// and leaves the confirmation to this point.
const RtkTransition* EndRequest(RtkMessageId id, void* block) {
  Answer(id, block);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
// During a shut-down the requester is told of the shut-down, whatever SPA reported.
uint8_t SpaFailCause(RtkReceived* r) { return g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r)); }

// ---- Start-up ----------------------------------------------------------------

// Adds a card file found at start-up to the table and the index list.
void AddStartUpFile(const uint8_t* data, size_t length) {
  // The directory may hold other files; those without the card mark are skipped.
  if (!smo_IsCardFile(data, length)) return;
  const uint16_t luid = smo_Get16(data + 4);
  SpctLine line;
  if (!smo2_76CodingFmmtoSPCTLine(data, length, luid, static_cast<uint16_t>(length), &line)) return;
  uint16_t at = kSmoNone;
  if (smc0_1CreateSPCT(&line, &at) != kSpctOk) return;
  const bool periodical = smo_LineByte(line, kSmoLineFlags) & kSmoRepetitionMask;
  // A full index list undoes the table entry, so that no line exists in the table without a place
  // in the list.
  if (!smo2_21AddSMOITIndex(&g.index, at, periodical)) {
    smc0_5DeleteSPCT(at);
    return;
  }
  // kSmoNone stands for "no luid" and must not become the highest one.
  if (luid > g.highest_luid && luid != kSmoNone) g.highest_luid = luid;
}

// The card files of the organiser's directory, read through the file API.
void ScanDirectory(const char* path) {
  smc_ReadFolderFiles(path, kSmoFileMaxSize, AddStartUpFile);
}

// SIM card in and SIM card out both lead here, so start-up goes on with or without a card.
// Instance 0 hands the scan to instance 1 and stays in s_smo_Init until the confirmation.
const RtkTransition* smo1_06SimCardInInd(RtkReceived*) {
  Trace("smo1_06SimCardInInd");
  auto* q = static_cast<uint8_t*>(RtkGetMemory(12));
  if (q != nullptr) q[8] = 0, q[9] = 1, q[10] = 0, q[11] = 0;
  Send(1, kPid, MOBI_FMM_MGF_INIT_REQ, q);
  return nullptr;
}

const RtkTransition* smo1_100InitInterface(RtkReceived*) {
  Trace("smo1_100InitInterface");
  auto* q = New<MeaApplicationIdReq>();
  if (q != nullptr) q->application_id = kSmoApplication;
  // Sent with instance 1 as sender, because the answer has to meet the s_smo_FileInit table of
  // that instance.
  Rtk05_2SendMsgToProcess(RtkAddress(1, kPid), RtkAddress(0, PID_MEA), MAPI_MEA_GET_APPLICATION_PATH_REQ, q);
  return nullptr;
}
// The path answer, its error and a shut-down all end here, so instance 0 gets its confirmation in
// each case. Without a path the table just stays empty.
const RtkTransition* EndFileInit() {
  Rtk05_2SendMsgToProcess(RtkAddress(1, kPid), RtkAddress(0, kPid), MOBI_FMM_MGF_INIT_CNF, New<RtkMessage>());
  return s_smo_FileInitDone;
}
const RtkTransition* smo1_110GetApplicationPathCnf(RtkReceived* r) {
  Trace("smo1_110GetApplicationPathCnf");
  auto* c = reinterpret_cast<MeaPathCnf*>(r->message);
  if (c->path != nullptr) {
    ScanDirectory(c->path);
    RtkReleaseMemory(c->path);
    c->path = nullptr;
  }
  return EndFileInit();
}
const RtkTransition* smo1_111GetApplicationPathErr(RtkReceived*) {
  Trace("smo1_111GetApplicationPathErr");
  return EndFileInit();
}
// The confirmation wakes instance 0, which then finds g.shut_down set and answers MEA itself.
const RtkTransition* smo1_InstanceShutDown(RtkReceived*) {
  EndFileInit();
  return s_smo_End;
}

void StartScan(uint8_t mode) {
  g.scan_mode = mode;
  g.scan_position = kSmoNone;
  g.alarm_types = 0;
}
const RtkTransition* smo1_04FmmInitCnf(RtkReceived*) {
  Trace("smo1_04FmmInitCnf");
  g.ready = 'P';
  // The scan added cards in the order the files were read. They are sorted once here, and the
  // sorted insertion of smo2_20UpdateCardInIndexCardList builds on that order.
  smo2_01InitVar(&g.index);
  if (g.shut_down) return ConfirmShutDown();
  uint16_t by_type[6], total = 0, wide = 0;
  // Counts the cards whose flag bit 7 is set. With none there is nothing to scan, so the clock is
  // not asked and the server goes straight to idle.
  Counts(by_type, &total, &wide, 0xFF, 7, 1);
  if (total == 0) {
    SendListStatusInd();
    return s_smo_Idle;
  }
  AskClock();
  return nullptr;
}
const RtkTransition* smo1_05TestStartInit(RtkReceived* r) {
  ClockAnswered();
  Trace("smo1_05TestStartInit");
  // The clock's time becomes the reference of the start-up scan, so it is stored before AlarmNext
  // runs.
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  StartScan(kScanStartUp);
  return AlarmNext();
}

const RtkTransition* smo1_105ShutDownReq(RtkReceived*) {
  Trace("smo1_105ShutDownReq");
  g.shut_down = true;
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(kPid, &state);
  // What happens depends on the state. In s_smo_Init instance 1 is told to end its scan, and the
  // confirmation follows from smo1_04FmmInitCnf. In s_smo_Idle it is sent at once. In a busy state
  // nothing is sent, and EndRequest confirms later.
  if (state == s_smo_Init) {
    Send(1, kPid, MAPI_SMO_SHUT_DOWN_IND, New<RtkMessage>());
  } else if (state == s_smo_Idle) {
    Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  }
  return nullptr;
}

const RtkTransition* smo1_IdleShutDown(RtkReceived* r) {
  smo1_105ShutDownReq(r);
  return s_smo_End;
}
const RtkTransition* smo_Ignore(RtkReceived*) { return nullptr; }
const RtkTransition* smo_ClockTimer(RtkReceived*) {
  // Zero means the answer came while this expiry was already queued.
  if (g.clock_tries == 0) return nullptr;
  // clock_tries counts queries sent. It starts at 1, so expiries 1 to 59 send queries 2 to 60, and
  // expiry 60 raises the defence and stops asking.
  if (g.clock_tries >= kClockTries) {
    din3_0GeneralDefense(0, kSmoDefNoClock);
    g.clock_tries = 0;
    return nullptr;
  }
  ++g.clock_tries;
  AskClockAgain();
  return nullptr;
}
const RtkTransition* smo_Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(kSmoModule, kPid, a_smo_StateList, r);
  return nullptr;
}

}  // namespace smo_proc

using namespace smo_proc;

// Stands last in each busy table, so the rows before it name what the state handles and other
// messages are saved for a later state. s_smo_Idle has no save row.
#define SMO_BUSY_END RtkSaveRow(nullptr), RtkDefaultRow(smo_Unexpected, nullptr)
#define SMO_SHUT RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, smo1_105ShutDownReq, nullptr)
#define SMO_CLOCK RtkRow(SMO_CLOCK_ANSWER_TIMER, smo_ClockTimer, nullptr)

// Serves both instances: instance 0 takes the SIM, confirmation and clock rows, instance 1 the
// MOBI_FMM_MGF_INIT_REQ row. Rows marked kResult take the next state from the handler's return
// value.
const RtkTransition s_smo_Init[] = {
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smo1_06SimCardInInd, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smo1_06SimCardInInd, nullptr),
    RtkRow(MOBI_FMM_MGF_INIT_CNF, smo1_04FmmInitCnf, kResult),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo1_05TestStartInit, kResult),
    SMO_CLOCK,
    SMO_SHUT,
    RtkRow(MOBI_FMM_MGF_INIT_REQ, smo1_100InitInterface, s_smo_FileInit),
    SMO_BUSY_END,
};
// Requests are accepted here alone. The clock's answer and timer are ignored because either may
// arrive after the operation that wanted it has ended.
const RtkTransition s_smo_Idle[] = {
    RtkRow(MAPI_SMO_SAVE_REQ, smo3_01SaveCardReq, kResult),
    RtkRow(MAPI_SMO_DELETE_REQ, smo3_10DeleteCardReq, s_smo_DeleteCard),
    RtkRow(MAPI_SMO_READ_REQ, smo3_25ReadCardReq, kResult),
    RtkRow(MOBI_CLK_ALARM_EVENT_IND, smo4_01ClkAlarmEventInd, kResult),
    RtkRow(MAPI_SMO_LIST_STATUS_REQ, smo3_37ListStatusReq, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_SETUP_IND, smo5_01DateTimeModificationInd, kResult),
    RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, smo1_IdleShutDown, kResult),
    RtkRow(MAPI_SMO_LAST_LUID_USED_REQ, smo3_50MapiLastLuidUsedReq, nullptr),
    RtkRow(MAPI_SMO_UPDATE_DISPLAY_STATUS_REQ, smo3_30UpdateDisplayStatusReq, kResult),
    RtkRow(MAPI_SMO_TIME_SLOT_STATUS_REQ, smo3_41TimeSlotStatusReq, nullptr),
    RtkRow(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_REQ, smo3_45ReadToBeDisplayEventReq, kResult),
    RtkRow(APPI_ACC_SIM_CARD_IN_IND, smo_Ignore, nullptr),
    RtkRow(APPI_ACC_SIM_CARD_OUT_IND, smo_Ignore, nullptr),
    RtkRow(SMO_CLOCK_ANSWER_TIMER, smo_Ignore, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo_Ignore, nullptr),
    RtkDefaultRow(smo_Unexpected, nullptr),
};
const RtkTransition s_smo_CreateCard[] = {
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo3_02TestCreateCard, kResult),
    SMO_CLOCK,
    RtkRow(MAPI_SPA_CREATE_CNF, smo3_03CreateFileCnf, kResult),
    RtkRow(MAPI_SPA_CREATE_ERR, smo3_SaveFileErr, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
const RtkTransition s_smo_ModifyCard[] = {
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo3_05TestModifyCard, kResult),
    SMO_CLOCK,
    RtkRow(MAPI_SPA_MODIFY_CNF, smo3_06ModifyFileCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smo3_SaveFileErr, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
// Covers two ways of deleting: removing the file, or reading it and writing it back changed, hence
// the read and modify rows.
const RtkTransition s_smo_DeleteCard[] = {
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo3_11TestDeleteCard, kResult),
    SMO_CLOCK,
    RtkRow(MAPI_SPA_DELETE_CNF, smo3_12DeleteFileCnf, kResult),
    RtkRow(MAPI_SPA_DELETE_ERR, smo3_13DeleteFileErr, kResult),
    RtkRow(MAPI_SPA_READ_CNF, smo3_DeleteReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo3_DeleteFileErrAny, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smo3_DeleteModifyCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smo3_DeleteFileErrAny, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
const RtkTransition s_smo_ReadCard[] = {
    RtkRow(MAPI_SPA_READ_CNF, smo3_26ReadFileCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo3_27ReadFileErr, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
const RtkTransition s_smo_Alarm[] = {
    RtkRow(MOBI_CLK_TIME_DATE_CNF, smo4_AlarmClockCnf, kResult),
    SMO_CLOCK,
    RtkRow(MAPI_SPA_READ_CNF, smo4_02AlarmReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo4_03AlarmReadErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smo4_04AlarmModifyCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smo4_05AlarmModifyErr, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
const RtkTransition s_smo_DisplayStatus[] = {
    RtkRow(MAPI_SPA_READ_CNF, smo3_31DisplayReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo3_33DisplayErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smo3_32DisplayModifyCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smo3_33DisplayErr, kResult),
    SMO_SHUT, SMO_BUSY_END};
const RtkTransition s_smo_ToBeDisplayRead[] = {
    RtkRow(MAPI_SPA_READ_CNF, smo3_46ToBeDisplayReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo3_47ToBeDisplayReadErr, kResult),
    SMO_SHUT, SMO_BUSY_END};
const RtkTransition s_smo_TimeZone[] = {
    RtkRow(MAPI_SPA_READ_CNF, smo5_03TimeZoneReadCnf, kResult),
    RtkRow(MAPI_SPA_READ_ERR, smo5_ZoneErr, kResult),
    RtkRow(MAPI_SPA_MODIFY_CNF, smo5_05TimeZoneModifyCnf, kResult),
    RtkRow(MAPI_SPA_MODIFY_ERR, smo5_ZoneErr, kResult),
    SMO_SHUT, SMO_BUSY_END,
};
// Has no row for MEA's shut-down request; instance 1 learns of it through MAPI_SMO_SHUT_DOWN_IND
// from instance 0.
const RtkTransition s_smo_FileInit[] = {
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_CNF, smo1_110GetApplicationPathCnf, kResult),
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_ERR, smo1_111GetApplicationPathErr, kResult),
    RtkRow(MAPI_SMO_SHUT_DOWN_IND, smo1_InstanceShutDown, kResult),
    SMO_BUSY_END,
};
const RtkTransition s_smo_FileInitDone[] = {SMO_BUSY_END};
const RtkTransition s_smo_End[] = {SMO_BUSY_END};

// The null entry ends the list, which smo_Unexpected passes on with the message it reports.
const RtkTransition* const a_smo_StateList[] = {
    s_smo_Init, s_smo_Idle, s_smo_CreateCard, s_smo_ModifyCard, s_smo_DeleteCard, s_smo_ReadCard, s_smo_Alarm,
    s_smo_DisplayStatus, s_smo_ToBeDisplayRead, s_smo_TimeZone, s_smo_FileInit, s_smo_FileInitDone, s_smo_End,
    nullptr,
};

// Creates the process twice, for instances 0 and 1. The index is cleared after g is reset, because
// its empty entries are filled with 0xFF and not with zero.
extern "C" void smo2_00InitInstance(void) {
  smc0_0Init(0, 0);
  upv0_4CreateInstance(kPid);
  g = Server{};
  smo_ClearIndex(&g.index);
  upv0_4CreateInstance(kPid);
}

// The letter turns to 'P' when the file scan has been confirmed, before the start-up alarms are
// scanned.
char smo_ReadyLetter() { return g.ready; }
const SmoIndex& smo_Index() { return g.index; }
uint16_t smo_ProgrammedLine() { return g.programmed_line; }
PackedDateTime smo_ProgrammedAlarm() { return g.programmed_alarm; }

