// SMO's process: the two instances, the start-up scan of the card files,
// the card requests, the alarm scan and the date, time and time-zone
// changes. Every file operation after start-up goes through SPA; one
// request is served at a time and the others are saved in the busy states.

#include <cstring>
#include <string>
#include <utility>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/SMP/smc/smc_process.h"
#include "handset_app/SMP/smo/smo.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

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
Server g;

void Trace(const char* name) { upv2_0SpvTrace("\tFunction SMO called : %s", name); }

template <typename T>
T* New() {
  return smc_NewMessage<T>();
}
void Send(uint8_t to_instance, uint8_t to_pid, RtkMessageId id, void* block) {
  if (block != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(to_instance, to_pid), id, block);
}
void Answer(RtkMessageId id, void* block) {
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
  g.clock_tries = 1;
  AskClockAgain();
}
// Every handler of the clock's answer calls this first.
void ClockAnswered() {
  RtkStopTimer(kClockTimer);
  g.clock_tries = 0;
}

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
  uint8_t record[22];
  smo2_301GenerateFileName(luid, record);
  std::memset(name, 0, kSpaNameSize);
  std::memcpy(name, record, sizeof record);
}
uint16_t LineLuid(uint16_t line) {
  SpctLine* l = nullptr;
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
void SpaWrite(bool create, uint16_t luid) {
  g.file_length = smo2_74EncodingMapiToFmm(g.card, g.file, sizeof g.file);
  if (create) {
    auto* q = New<SpaCreateReq>();
    if (q == nullptr) return;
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
  bool ok = c->data != nullptr && smo2_73EncodingFmmToMapi(c->data, c->length, &g.card);
  if (c->data != nullptr) RtkReleaseMemory(c->data);
  c->data = nullptr;
  return ok;
}
uint8_t SpaErrorCause(RtkReceived* r) {
  switch (r->message->op) {
    case MAPI_SPA_READ_ERR: return reinterpret_cast<SpaReadErr*>(r->message)->error;
    case MAPI_SPA_DELETE_ERR: return reinterpret_cast<SpaErrAnswer*>(r->message)->error;
    default: return reinterpret_cast<SpaSaveErr*>(r->message)->error;
  }
}

// ---- Counts, alarms and the end of an operation -----------------------------

void Counts(uint16_t by_type[6], uint16_t* total, uint16_t* wide, uint8_t selection, uint8_t filter,
            uint8_t value) {
  std::memset(by_type, 0, 6 * sizeof(uint16_t));
  *total = 0, *wide = 0;
  for (uint16_t i = 0; i < smo_Count(g.index); ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    if ((type & selection) == 0) continue;
    if (filter <= 7 && filter >= 3 && ((flags >> filter) & 1) != value) continue;
    const uint8_t t = smo2_IndexType(type);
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
  return smo2_08CalculateAlarmDateTime(smo_LineGet32(*l, kSmoLineStart), smo_LineByte(*l, kSmoLineAlarm));
}
// smo2_10UpdateActivatedAlarm.
void ProgramAlarm(uint16_t line) {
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
void ProgramNext(PackedDateTime r) { ProgramAlarm(smo2_09SearchNextAlarm(g.index, r)); }

const RtkTransition* ConfirmShutDown() {
  Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  g.op = Op::kNone;
  return s_smo_End;
}

// ---- Start-up ----------------------------------------------------------------

// Adds a card file found at start-up to the table and the index list.
void AddStartUpFile(const uint8_t* data, size_t length) {
  if (!smo_IsCardFile(data, length)) return;
  const uint16_t luid = smo_Get16(data + 4);
  SpctLine line;
  if (!smo2_76CodingFmmtoSPCTLine(data, length, luid, static_cast<uint16_t>(length), &line)) return;
  uint16_t at = kSmoNone;
  if (smc0_1CreateSPCT(&line, &at) != kSpctOk) return;
  const bool periodical = smo_LineByte(line, kSmoLineFlags) & kSmoRepetitionMask;
  if (!smo2_21AddSMOITIndex(&g.index, at, periodical)) {
    smc0_5DeleteSPCT(at);
    return;
  }
  if (luid > g.highest_luid && luid != kSmoNone) g.highest_luid = luid;
}

// The card files of the organiser's directory, read through the file API.
void ScanDirectory(const char* path) {
  smc_ReadFolderFiles(path, kSmoFileMaxSize, AddStartUpFile);
}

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
  Rtk05_2SendMsgToProcess(RtkAddress(1, kPid), RtkAddress(0, PID_MEA), MAPI_MEA_GET_APPLICATION_PATH_REQ, q);
  return nullptr;
}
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
const RtkTransition* smo1_InstanceShutDown(RtkReceived*) {
  EndFileInit();
  return s_smo_End;
}

void StartScan(uint8_t mode) {
  g.scan_mode = mode;
  g.scan_position = kSmoNone;
  g.alarm_types = 0;
}
const RtkTransition* AlarmNext();

const RtkTransition* smo1_04FmmInitCnf(RtkReceived*) {
  Trace("smo1_04FmmInitCnf");
  g.ready = 'P';
  smo2_01InitVar(&g.index);
  if (g.shut_down) return ConfirmShutDown();
  uint16_t by_type[6], total = 0, wide = 0;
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
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  StartScan(kScanStartUp);
  return AlarmNext();
}

const RtkTransition* smo1_105ShutDownReq(RtkReceived*) {
  Trace("smo1_105ShutDownReq");
  g.shut_down = true;
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(kPid, &state);
  if (state == s_smo_Init) {
    Send(1, kPid, MAPI_SMO_SHUT_DOWN_IND, New<RtkMessage>());
  } else if (state == s_smo_Idle) {
    Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  }
  return nullptr;
}

// ---- Alarm scan ----------------------------------------------------------------

// smo4_06AlarmNextLoop: the next card after the scan position that needs work.
const RtkTransition* AlarmNext() {
  const uint16_t n = smo_Count(g.index);
  for (uint16_t i = g.scan_position == kSmoNone ? 0 : static_cast<uint16_t>(g.scan_position + 1); i < n; ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    const PackedDateTime a = LineAlarm(g.index.entry[i]);
    const bool periodical = flags & kSmoRepetitionMask;
    const bool due = (flags & (kSmoFlagArmed | kSmoFlagToBeDisplayed)) && a <= g.r;
    const bool realign = g.scan_mode != kScanClockAlarm && periodical && (flags & kSmoFlagArmed) && a > g.r;
    const bool rearm = g.scan_mode == kScanDateSet && !periodical && (flags & kSmoFlagWanted) &&
                       !(flags & kSmoFlagArmed) && a > g.r;
    if (!due && !realign && !rearm) continue;
    g.scan_position = i;
    g.line = g.index.entry[i];
    SpaRead(l->key1);
    return s_smo_Alarm;
  }
  // smo2_65EndAlarmEvent.
  if (g.alarm_types != 0) {
    auto* m = New<SmoAlarmInd>();
    if (m != nullptr) m->types = g.alarm_types;
    Send(0, PID_MMI, MAPI_SMO_ALARM_IND, m);
  }
  SendListStatusInd();
  ProgramNext(g.r);
  return s_smo_Idle;
}

// Rewrites the line of the card served from the bytes just written.
void RewriteLine() {
  SpctLine* old = nullptr;
  if (smc0_3ReadSPCTbyIndex(g.line, &old) != kSpctOk) return;
  SpctLine line;
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, old->key1, static_cast<uint16_t>(g.file_length), &line))
    smc0_4UpdateSPCT(g.line, &line);
}

const RtkTransition* smo4_02AlarmReadCnf(RtkReceived* r) {
  Trace("smo4_02AlarmReadCnf");
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ConfirmShutDown();
  if (!ok) return AlarmNext();
  SmoCard& c = g.card;
  const PackedDateTime a = smo2_07CalculateAlarmDateTime(c);
  const bool periodical = smo_Repetition(c) != kSmoRepSingle;
  if (a > g.r) {
    if (!periodical) {
      if (c.b[kSmoCardFlags] & kSmoFlagWanted) {
        c.b[kSmoCardFlags] = static_cast<uint8_t>((c.b[kSmoCardFlags] | kSmoFlagArmed) & ~kSmoFlagToBeDisplayed);
      }
    } else {
      PackedDateTime s = smo2_55SearchNextOccurenceOfCard(c, g.r, false);
      const PackedDateTime origin = smo_OriginDateTime(c);
      if (origin > s) s = origin;
      if (smo_InRange(s)) smo2_52UpdateRecordWithStartEvent(&c, s);
    }
  } else {
    g.alarm_types |= c.b[kSmoCardType];
    c.b[kSmoCardFlags] |= kSmoFlagToBeDisplayed;
    if (!periodical) {
      c.b[kSmoCardFlags] = static_cast<uint8_t>(c.b[kSmoCardFlags] & ~kSmoFlagArmed);
    } else {
      smo2_11UpdateNextAlarmOfCurrentCard(&c, g.r);
    }
  }
  SpaWrite(false, smo_Get16(c.b + kSmoCardLuid));
  return nullptr;
}
const RtkTransition* smo4_03AlarmReadErr(RtkReceived*) {
  Trace("smo4_03AlarmReadErr");
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
const RtkTransition* smo4_04AlarmModifyCnf(RtkReceived*) {
  Trace("smo4_04AlarmModifyCnf");
  RewriteLine();
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
const RtkTransition* smo4_05AlarmModifyErr(RtkReceived*) {
  Trace("smo4_05AlarmModifyErr");
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}
// The clock's alarm: the scan starts from the clock's present time.
const RtkTransition* smo4_01ClkAlarmEventInd(RtkReceived*) {
  Trace("smo4_01ClkAlarmEventInd");
  if (smo_Count(g.index) == 0) return nullptr;
  StartScan(kScanClockAlarm);
  AskClock();
  return s_smo_Alarm;
}
const RtkTransition* smo4_AlarmClockCnf(RtkReceived* r) {
  ClockAnswered();
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  if (g.shut_down) return ConfirmShutDown();
  return AlarmNext();
}

// ---- Date, time and time-zone changes ------------------------------------------

const RtkTransition* ZoneNext(uint16_t from);

const RtkTransition* smo5_01DateTimeModificationInd(RtkReceived* r) {
  Trace("smo5_01DateTimeModificationInd");
  auto* m = reinterpret_cast<const SmoDateTimeInd*>(r->message);
  if (r->message->length < sizeof(SmoDateTimeInd) || m->changed != 1) {
    upv2_0SpvTrace("smo5_01DateTimeModificationInd : nothing to do");
    return nullptr;
  }
  g.r = m->value;
  if (m->zone_change == 0) {
    StartScan(kScanDateSet);
    if (smo_Count(g.index) == 0) return nullptr;
    return AlarmNext();
  }
  g.zone_change = m->zone_change;
  g.armed_fixed = false;
  return ZoneNext(0);
}
// smo5_08TimeZoneLoopSPCTTable.
const RtkTransition* ZoneNext(uint16_t from) {
  for (uint16_t i = from; i < smo_Count(g.index); ++i) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[i], &l) != kSpctOk) continue;
    const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
    if (flags & kSmoFlagFixedTime) {
      if (flags & kSmoFlagArmed) g.armed_fixed = true;
      continue;
    }
    g.scan_position = i;
    g.line = g.index.entry[i];
    SpaRead(l->key1);
    return s_smo_TimeZone;
  }
  // smo5_09EndTimeZoneModification.
  if (g.armed_fixed) {
    StartScan(kScanZone);
    return AlarmNext();
  }
  ProgramNext(g.r);
  return s_smo_Idle;
}
const RtkTransition* ZoneGoOn() {
  if (g.shut_down) return ConfirmShutDown();
  return ZoneNext(static_cast<uint16_t>(g.scan_position + 1));
}
const RtkTransition* smo5_03TimeZoneReadCnf(RtkReceived* r) {
  Trace("smo5_03TimeZoneReadCnf");
  if (!TakeReadCard(r) || g.card.b[kSmoCardType] == 0xFF) return ZoneGoOn();
  if (g.shut_down) return ConfirmShutDown();
  for (size_t at : {kSmoCardStart, kSmoCardEnd, kSmoCardOrigin}) {
    const PackedDateTime v = smo_Get32(g.card.b + at);
    if (v != 0) smo_Put32(g.card.b + at, clk_ApplyTimeZoneOffset(g.zone_change, v));
  }
  SpaWrite(false, smo_Get16(g.card.b + kSmoCardLuid));
  return nullptr;
}
const RtkTransition* smo5_05TimeZoneModifyCnf(RtkReceived*) {
  Trace("smo5_05TimeZoneModifyCnf");
  RewriteLine();
  return ZoneGoOn();
}
const RtkTransition* smo5_ZoneErr(RtkReceived*) { return ZoneGoOn(); }

// ---- Card requests ---------------------------------------------------------------

// The line of a request's index: a list position (mode 0) or a LUID (mode 1).
uint16_t LineOf(uint16_t index, uint8_t mode) {
  if (mode == 0) return index < smo_Count(g.index) ? g.index.entry[index] : kSmoNone;
  SpctLine* l = nullptr;
  uint16_t at = kSmoNone;
  if (index == kSmoNone || smc0_2ReadSPCTbyLUID(index, &l, &at) != kSpctOk) return kSmoNone;
  return smo_PositionOf(g.index, at) == kSmoNone ? kSmoNone : at;
}

const RtkTransition* SaveFails(uint8_t cause) {
  auto* e = New<SmoSaveErr>();
  if (e != nullptr) {
    e->card = g.save.card;
    e->index = g.save.index;
    e->error_class = kSmoErrorClass, e->cause = cause, e->mode = g.save.mode;
  }
  Answer(MAPI_SMO_SAVE_ERR, e);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}

const RtkTransition* smo3_01SaveCardReq(RtkReceived* r) {
  Trace("smo3_01SaveCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kSave;
  std::memset(&g.save, 0, sizeof g.save);
  const size_t n = r->message->length < sizeof g.save ? r->message->length : sizeof g.save;
  std::memcpy(&g.save, r->message, n);
  if (n < sizeof g.save) return SaveFails(kSmoCauseInvalid);
  g.card = g.save.card;
  if (smo2_02ControlDataRecord(&g.card) != 1) return SaveFails(kSmoCauseInvalid);
  if (g.save.index == kSmoNone) {
    if (smo_Count(g.index) >= kSmoListMaxCards || smc0_6GetNBFR() == 0) return SaveFails(kSmoCauseNoRoom);
    g.line = kSmoNone;
    AskClock();
    return s_smo_CreateCard;
  }
  g.line = LineOf(g.save.index, g.save.mode);
  if (g.line == kSmoNone) return SaveFails(kSmoCauseNotFound);
  AskClock();
  return s_smo_ModifyCard;
}
// The card takes its LUID and alarm state against the clock's time.
void PrepareCard(RtkReceived* r, uint16_t luid) {
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  smo_Put16(g.card.b + kSmoCardLuid, luid);
  uint8_t& flags = g.card.b[kSmoCardFlags];
  flags = static_cast<uint8_t>(flags & ~kSmoFlagArmed);
  if (flags & kSmoFlagWanted) {
    flags |= kSmoFlagArmed;
    if (smo2_07CalculateAlarmDateTime(g.card) <= g.r) smo2_11UpdateNextAlarmOfCurrentCard(&g.card, g.r);
  }
}
const RtkTransition* smo3_02TestCreateCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_02TestCreateCard");
  if (g.shut_down) return SaveFails(kSmoCauseShutDown);
  const uint16_t luid = smo2_NewLuid(g.card.b[kSmoCardType]);
  PrepareCard(r, luid);
  SpaWrite(true, luid);
  return nullptr;
}
const RtkTransition* smo3_05TestModifyCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_05TestModifyCard");
  if (g.shut_down) return SaveFails(kSmoCauseShutDown);
  PrepareCard(r, LineLuid(g.line));
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
const RtkTransition* SaveDone(bool created) {
  const uint16_t luid = smo_Get16(g.card.b + kSmoCardLuid);
  SpctLine line;
  smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line);
  if (created) {
    if (smc0_1CreateSPCT(&line, &g.line) != kSpctOk) return SaveFails(kSmoCauseNoRoom);
  } else {
    smc0_4UpdateSPCT(g.line, &line);
  }
  const uint16_t position = smo2_20UpdateCardInIndexCardList(&g.index, g.line);
  if (position == kSmoNone) {
    smc0_5DeleteSPCT(g.line);
    return SaveFails(kSmoCauseNoRoom);
  }
  if (luid > g.highest_luid && luid != kSmoNone) g.highest_luid = luid;
  if ((g.card.b[kSmoCardFlags] & kSmoFlagArmed) || g.line == g.programmed_line) ProgramNext(g.r);
  auto* c = New<SmoSaveCnf>();
  if (c != nullptr) {
    c->card = g.card;
    c->index = g.save.mode == 0 ? position : luid;
    c->mode = g.save.mode;
  }
  Answer(MAPI_SMO_SAVE_CNF, c);
  if (g.save.mode == 0) Synchro(luid, created ? 1 : 2);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  SendListStatusInd();
  return s_smo_Idle;
}
const RtkTransition* smo3_03CreateFileCnf(RtkReceived*) { return SaveDone(true); }
const RtkTransition* smo3_06ModifyFileCnf(RtkReceived*) { return SaveDone(false); }
const RtkTransition* smo3_SaveFileErr(RtkReceived* r) {
  return SaveFails(g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r)));
}

// Read by list position (mode 0 given as kind 0) or by LUID (kind 1).
const RtkTransition* ReadFails(uint8_t cause) {
  auto* e = New<SmoReadErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->kind = g.kind, e->filter = g.filter;
  }
  Answer(MAPI_SMO_READ_ERR, e);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
const RtkTransition* smo3_25ReadCardReq(RtkReceived* r) {
  Trace("smo3_25ReadCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kRead;
  SmoReadReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  g.req_index = q.index, g.selection = q.selection, g.kind = q.kind, g.filter = q.filter;
  if (r->message->length < sizeof q || q.kind > 1) return ReadFails(kSmoCauseOther);
  g.line = LineOf(q.index, q.kind);
  if (g.line == kSmoNone) return ReadFails(kSmoCauseNotFound);
  SpaRead(LineLuid(g.line));
  return s_smo_ReadCard;
}
const RtkTransition* smo3_26ReadFileCnf(RtkReceived* r) {
  Trace("smo3_26ReadFileCnf");
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ReadFails(kSmoCauseShutDown);
  if (!ok) return ReadFails(kSmoCauseNotFound);
  auto* c = New<SmoReadCnf>();
  if (c != nullptr) {
    c->card = g.card, c->position = smo_PositionOf(g.index, g.line);
    c->kind = g.kind, c->filter = g.filter;
  }
  Answer(MAPI_SMO_READ_CNF, c);
  g.op = Op::kNone;
  return s_smo_Idle;
}
const RtkTransition* smo3_27ReadFileErr(RtkReceived* r) {
  return ReadFails(g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r)));
}

// ---- Deletes ----------------------------------------------------------------
// Kind 1 every card of the selected types, 2 one card, 3 the selected types
// up to a date-time, 4 one card up to it. Cards are taken one at a time in
// list order; a periodical card loses its events up to the date-time.

const RtkTransition* DeleteFails(uint8_t cause) {
  auto* e = New<SmoDeleteErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->mode = g.mode;
  }
  Answer(MAPI_SMO_DELETE_ERR, e);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
// smo2_36DelEventsOfPeriodicalCard: false when nothing changes.
bool DropEventsUpTo(SmoCard* card, PackedDateTime d, bool by_end) {
  const PackedDateTime origin = smo_OriginDateTime(*card);
  const bool with_end = by_end && smo_HasEnd(card->b[kSmoCardType]);
  const PackedDateTime first = with_end ? smo2_53CalculateEndDatetimeOfEvent(*card, origin) : origin;
  if (first > d) return false;
  PackedDateTime next = smo2_55SearchNextOccurenceOfCard(*card, d, false);
  if (with_end) {
    const PackedDateTime running = smo2_56SearchPreviousOccurenceOfCard(*card, d, true);
    if (smo_InRange(running) && running >= origin && smo2_53CalculateEndDatetimeOfEvent(*card, running) > d)
      next = running;
  }
  if (!smo_InRange(next) || next <= origin) return false;
  smo_Put16(card->b + kSmoCardOrigin, smo_OriginDate(next));
  if (next > smo_Get32(card->b + kSmoCardStart)) smo2_52UpdateRecordWithStartEvent(card, next);
  return true;
}
const RtkTransition* DeleteEnd() {
  g.op = Op::kNone;
  const uint16_t index = (g.del_kind == 2 || g.del_kind == 4) ? g.req_index : kSmoNone;
  if (g.del_failed == 0 && g.del_done > 0) {
    auto* c = New<SmoDeleteCnf>();
    if (c != nullptr) c->index = index, c->selection = g.selection, c->mode = g.mode;
    Answer(MAPI_SMO_DELETE_CNF, c);
  } else {
    auto* e = New<SmoDeleteErr>();
    if (e != nullptr) {
      e->index = index, e->error_class = kSmoErrorClass;
      e->cause = g.del_failed ? g.del_cause : kSmoCauseNotFound;
      e->selection = g.selection, e->mode = g.mode;
    }
    Answer(MAPI_SMO_DELETE_ERR, e);
  }
  if (g.shut_down) return ConfirmShutDown();
  if (g.del_done > 0) {
    SendListStatusInd();
    ProgramNext(g.r);
  }
  return s_smo_Idle;
}
// The next card the delete takes: its file deleted, or read to lose events.
const RtkTransition* DeleteNext() {
  const bool walk = g.del_kind == 1 || g.del_kind == 3;
  for (;;) {
    uint16_t line = kSmoNone;
    if (walk) {
      if (g.del_walk >= smo_Count(g.index)) return DeleteEnd();
      line = g.index.entry[g.del_walk];
    } else {
      if (g.del_walk != 0) return DeleteEnd();
      line = g.line;
    }
    SpctLine* l = nullptr;
    if (line == kSmoNone || smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) {
      ++g.del_walk;
      continue;
    }
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    const bool single = (smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle;
    bool take = g.del_kind == 2 || (type & g.selection) != 0;
    if (take && g.del_kind >= 3) {
      const bool by_end = g.del_kind == 3 && smo_HasEnd(type);
      const PackedDateTime ref = smo_LineGet32(*l, by_end ? kSmoLineOriginEnd : kSmoLineOriginStart);
      take = ref <= g.del_date;
    }
    if (!take) {
      ++g.del_walk;
      continue;
    }
    g.line = line;
    if (g.del_kind >= 3 && !single) {
      SpaRead(LineLuid(line));
    } else {
      SpaDelete(LineLuid(line));
    }
    return nullptr;
  }
}
const RtkTransition* smo3_10DeleteCardReq(RtkReceived* r) {
  Trace("smo3_10DeleteCardReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kDelete;
  SmoDeleteReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  g.req_index = q.index, g.selection = q.selection, g.mode = q.mode;
  if (r->message->length < sizeof q || q.mode > 1) return DeleteFails(kSmoCauseOther);
  g.del_date = q.date_time;
  g.del_kind = q.date_time == 0 ? (q.index == kSmoNone ? 1 : 2) : (q.index == kSmoNone ? 3 : 4);
  g.del_walk = 0, g.del_done = 0, g.del_failed = 0, g.del_cause = 0;
  g.line = kSmoNone;
  if (g.del_kind == 2 || g.del_kind == 4) {
    g.line = LineOf(q.index, g.del_kind == 2 ? q.mode : 0);
    if (g.line == kSmoNone) return DeleteFails(kSmoCauseNotFound);
  }
  AskClock();
  return nullptr;
}
const RtkTransition* smo3_11TestDeleteCard(RtkReceived* r) {
  ClockAnswered();
  Trace("smo3_11TestDeleteCard");
  if (g.shut_down) return DeleteFails(kSmoCauseShutDown);
  g.r = reinterpret_cast<ClkTimeInd*>(r->message)->value;
  return DeleteNext();
}
const RtkTransition* smo3_12DeleteFileCnf(RtkReceived*) {
  Trace("smo3_12DeleteFileCnf");
  const uint16_t luid = LineLuid(g.line);
  smo2_22DelCardOfIndexCardList(&g.index, g.line);
  smc0_5DeleteSPCT(g.line);
  if (g.origin.sender_pid == PID_MMI) Synchro(luid, 0);
  ++g.del_done;
  if (g.shut_down) return DeleteEnd();
  if (g.del_kind == 2 || g.del_kind == 4) ++g.del_walk;  // the walk's entry is gone: same position
  return DeleteNext();
}
const RtkTransition* smo3_13DeleteFileErr(RtkReceived* r) {
  ++g.del_failed, ++g.del_walk;
  g.del_cause = g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r));
  if (g.shut_down) return DeleteEnd();
  return DeleteNext();
}
// A periodical card read for a delete by date: its events up to the date go.
const RtkTransition* smo3_DeleteReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return DeleteEnd();
  if (!ok) return smo3_13DeleteFileErr(r);
  if (!DropEventsUpTo(&g.card, g.del_date, g.del_kind == 3)) {
    ++g.del_walk;
    return DeleteNext();
  }
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
const RtkTransition* smo3_DeleteModifyCnf(RtkReceived*) {
  const uint16_t luid = LineLuid(g.line);
  SpctLine line;
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line)) {
    smc0_4UpdateSPCT(g.line, &line);
    smo2_20UpdateCardInIndexCardList(&g.index, g.line);
  }
  if (g.origin.sender_pid == PID_MMI) Synchro(luid, 2);
  ++g.del_done;
  if (g.shut_down) return DeleteEnd();
  // The card may have moved in the list: walk again from the start (it no
  // longer has events up to the date).
  g.del_walk = (g.del_kind == 1 || g.del_kind == 3) ? 0 : 1;
  return DeleteNext();
}
const RtkTransition* smo3_DeleteFileErrAny(RtkReceived* r) { return smo3_13DeleteFileErr(r); }

// ---- Display status ---------------------------------------------------------

const RtkTransition* DisplayFails(uint8_t cause) {
  auto* e = New<SmoDisplayStatusErr>();
  if (e != nullptr) e->position = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
  Answer(MAPI_SMO_UPDATE_DISPLAY_STATUS_ERR, e);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
const RtkTransition* smo3_30UpdateDisplayStatusReq(RtkReceived* r) {
  Trace("smo3_30UpdateDisplayStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kDisplay;
  SmoDisplayStatusReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  g.req_index = q.position;
  g.line = LineOf(q.position, 0);
  if (g.line == kSmoNone) return DisplayFails(kSmoCauseNotFound);
  SpaRead(LineLuid(g.line));
  return s_smo_DisplayStatus;
}
const RtkTransition* smo3_31DisplayReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return DisplayFails(kSmoCauseShutDown);
  if (!ok || g.card.b[kSmoCardType] == 0xFF) return DisplayFails(kSmoCauseNotFound);
  uint8_t& flags = g.card.b[kSmoCardFlags];
  if ((flags & kSmoFlagToBeDisplayed) == 0) return DisplayFails(kSmoCauseCleared);
  flags = static_cast<uint8_t>(flags & ~kSmoFlagToBeDisplayed);
  SpaWrite(false, LineLuid(g.line));
  return nullptr;
}
const RtkTransition* smo3_32DisplayModifyCnf(RtkReceived*) {
  SpctLine line;
  const uint16_t luid = LineLuid(g.line);
  if (smo2_76CodingFmmtoSPCTLine(g.file, g.file_length, luid, static_cast<uint16_t>(g.file_length), &line))
    smc0_4UpdateSPCT(g.line, &line);
  auto* c = New<SmoDisplayStatusReq>();
  if (c != nullptr) c->position = g.req_index;
  Answer(MAPI_SMO_UPDATE_DISPLAY_STATUS_CNF, c);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
const RtkTransition* smo3_33DisplayErr(RtkReceived* r) {
  return DisplayFails(g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r)));
}

// ---- Events waiting to be displayed ------------------------------------------

// The display date-time of a waiting card: the alarm time of the event whose
// alarm fired; 0 when the card is not waiting or not selected.
PackedDateTime DisplayTime(uint16_t line, uint8_t selection, PackedDateTime* event) {
  SpctLine* l = nullptr;
  if (smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) return 0;
  const uint8_t flags = smo_LineByte(*l, kSmoLineFlags);
  const uint8_t type = smo_LineByte(*l, kSmoLineType);
  if ((flags & kSmoFlagToBeDisplayed) == 0 || (type & selection) == 0) return 0;
  PackedDateTime start = smo_LineGet32(*l, kSmoLineStart);
  if ((flags & kSmoRepetitionMask) != kSmoRepSingle) {
    const PackedDateTime previous = smo2_57SearchPreviousOccurenceOfSmartCard(*l, start, false);
    if (smo_InRange(previous)) start = previous;
  }
  *event = start;
  return smo2_08CalculateAlarmDateTime(start, smo_LineByte(*l, kSmoLineAlarm));
}
// smo2_80SearchToBeDisplayEvent: the position found, or the result 1 or 2.
uint8_t SearchToBeDisplayed(uint16_t index, uint8_t selection, uint8_t kind, uint16_t* found, PackedDateTime* event) {
  const uint16_t count = smo_Count(g.index);
  PackedDateTime ev = 0;
  if (index == kSmoNone) {
    if (kind != 4 && kind != 5) return 1;
    PackedDateTime best = 0;
    for (uint16_t p = 0; p < count; ++p) {
      const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
      if (t == 0) continue;
      if (best == 0 || (kind == 5 ? t < best : t >= best)) best = t, *found = p, *event = ev;
    }
    return best == 0 ? 1 : 0;
  }
  if (index >= count) return 1;
  if (kind == 0) {
    SpctLine* l = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.index.entry[index], &l) != kSpctOk) return 2;
    const uint8_t type = smo_LineByte(*l, kSmoLineType);
    if (type == 0xFF || (type & selection) == 0) return 2;
    if (DisplayTime(g.index.entry[index], selection, event) == 0) return 1;
    *found = index;
    return 0;
  }
  if (kind != 4 && kind != 5) return 1;
  const PackedDateTime here = DisplayTime(g.index.entry[index], selection, &ev);
  if (kind == 5) {
    for (uint16_t p = static_cast<uint16_t>(index + 1); here != 0 && p < count; ++p) {
      if (DisplayTime(g.index.entry[p], selection, &ev) == here) return *found = p, *event = ev, 0;
    }
    PackedDateTime best = clk_Make(2098, 1, 1, 0, 0);
    bool any = false;
    for (uint16_t p = 0; p < count; ++p) {
      const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
      if (t != 0 && t > here && t < best) best = t, *found = p, *event = ev, any = true;
    }
    return any ? 0 : 1;
  }
  for (uint16_t p = index; here != 0 && p-- > 0;) {
    if (DisplayTime(g.index.entry[p], selection, &ev) == here) return *found = p, *event = ev, 0;
  }
  PackedDateTime best = clk_Make(1999, 1, 1, 0, 0);
  bool any = false;
  for (uint16_t p = count; p-- > 0;) {
    const PackedDateTime t = DisplayTime(g.index.entry[p], selection, &ev);
    if (t != 0 && (here == 0 || t < here) && t > best) best = t, *found = p, *event = ev, any = true;
  }
  return any ? 0 : 1;
}
const RtkTransition* ToBeDisplayedFails(uint8_t cause) {
  auto* e = New<SmoToBeDisplayedErr>();
  if (e != nullptr) {
    e->index = g.req_index, e->error_class = kSmoErrorClass, e->cause = cause;
    e->selection = g.selection, e->kind = g.kind;
  }
  Answer(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_ERR, e);
  g.op = Op::kNone;
  if (g.shut_down) return ConfirmShutDown();
  return s_smo_Idle;
}
const RtkTransition* smo3_45ReadToBeDisplayEventReq(RtkReceived* r) {
  Trace("smo3_45ReadToBeDisplayEventReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  g.op = Op::kToBeDisplayed;
  SmoToBeDisplayedReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  g.req_index = q.index, g.selection = q.selection, g.kind = q.kind;
  uint16_t found = kSmoNone;
  const uint8_t result = SearchToBeDisplayed(q.index, q.selection, q.kind, &found, &g.event);
  if (result != 0) return ToBeDisplayedFails(result);
  g.line = g.index.entry[found];
  SpaRead(LineLuid(g.line));
  return s_smo_ToBeDisplayRead;
}
const RtkTransition* smo3_46ToBeDisplayReadCnf(RtkReceived* r) {
  const bool ok = TakeReadCard(r);
  if (g.shut_down) return ToBeDisplayedFails(kSmoCauseShutDown);
  if (!ok) return ToBeDisplayedFails(kSmoCauseNotFound);
  if (smo_Repetition(g.card) != kSmoRepSingle && g.event != 0) smo2_52UpdateRecordWithStartEvent(&g.card, g.event);
  auto* c = New<SmoReadCnf>();
  if (c != nullptr) c->card = g.card, c->position = smo_PositionOf(g.index, g.line), c->kind = g.kind;
  Answer(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF, c);
  g.op = Op::kNone;
  return s_smo_Idle;
}
const RtkTransition* smo3_47ToBeDisplayReadErr(RtkReceived* r) {
  return ToBeDisplayedFails(g.shut_down ? kSmoCauseShutDown : MapSpaCause(SpaErrorCause(r)));
}

// ---- Time-slot status ---------------------------------------------------------

// True when t falls on an event of a periodical line whose origin is not after t.
bool OnEvent(const SpctLine& l, PackedDateTime t) {
  const PackedDateTime start = smo_LineGet32(l, kSmoLineStart);
  const bool hm = clk_Hour(start) == clk_Hour(t) && clk_Minute(start) == clk_Minute(t);
  switch (smo_LineByte(l, kSmoLineFlags) & kSmoRepetitionMask) {
    case kSmoRepDaily: return hm;
    case kSmoRepWeekly: {
      PackedDateTime v = t;
      return hm && (smo_LineByte(l, kSmoLineWeekdays) >> clk_GetDayOfWeek(&v) & 1) != 0;
    }
    case kSmoRepMonthly: return hm && clk_Day(start) == clk_Day(t);
    case kSmoRepYearly: return hm && clk_Day(start) == clk_Day(t) && clk_Month(start) == clk_Month(t);
    default:
      din3_0GeneralDefense(0, kSmoDefRepetition);
      return false;
  }
}
struct SlotHit {
  uint16_t position;
  PackedDateTime event;
};
void SlotStatus(PackedDateTime t1, PackedDateTime t2, uint8_t selection, SmoTimeSlotCnf* c) {
  for (uint16_t& p : c->positions) p = kSmoNone;
  SlotHit hits[kSmoSlotPositions];
  size_t listed = 0;
  uint32_t events = 0;
  auto add = [&](uint16_t p, PackedDateTime e, uint32_t n) {
    ++c->cards;
    events += n;
    if (listed < kSmoSlotPositions) hits[listed++] = {p, e};
  };
  if (t1 == t2) {
    for (uint16_t p = 0; p < smo_Count(g.index); ++p) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.index.entry[p], &l) != kSpctOk || (smo_LineByte(*l, kSmoLineType) & selection) == 0) continue;
      const bool single = (smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle;
      if (single ? smo_LineGet32(*l, kSmoLineStart) == t1
                 : smo_LineGet32(*l, kSmoLineOriginStart) <= t1 && OnEvent(*l, t1))
        add(p, t1, 1);
    }
  } else {
    if (t1 == kSmoFirstDateTime) t1 = clk_Make(1998, 12, 31, 23, 59);
    for (uint16_t p = 0; p < smo_Count(g.index); ++p) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(g.index.entry[p], &l) != kSpctOk) continue;
      const uint8_t type = smo_LineByte(*l, kSmoLineType);
      if ((type & selection) == 0) continue;
      const PackedDateTime start = smo_LineGet32(*l, kSmoLineStart);
      const PackedDateTime origin = smo_LineGet32(*l, kSmoLineOriginStart);
      const PackedDateTime origin_end = smo_LineGet32(*l, kSmoLineOriginEnd);
      const bool end = smo_HasEnd(type);
      if ((smo_LineByte(*l, kSmoLineFlags) & kSmoRepetitionMask) == kSmoRepSingle) {
        const PackedDateTime stop = clk_ShiftByInterval(origin, origin_end, start);
        if (end ? (t1 < stop && t2 > start) : (start >= t1 && start < t2)) add(p, start, 1);
        continue;
      }
      PackedDateTime first = 0;
      if (end) {
        const PackedDateTime last = smo2_57SearchPreviousOccurenceOfSmartCard(*l, t1, false);
        if (smo_InRange(last) && last >= origin && clk_ShiftByInterval(origin, origin_end, last) >= t1) first = last;
      }
      if (first == 0) {
        first = smo2_58SearchNextOccurenceOfSmartCard(*l, t1, true);
        if (!smo_InRange(first)) continue;
        if (first < origin) first = origin;
        if (first > t2) continue;
      }
      uint32_t n = 1;
      for (PackedDateTime e = first; events + n < kSmoSlotMaxEvents;) {
        const PackedDateTime next = smo2_58SearchNextOccurenceOfSmartCard(*l, e, false);
        if (!smo_InRange(next) || next <= e || next > t2) break;
        e = next, ++n;
      }
      add(p, first, n);
    }
    if (listed >= 2 && listed <= 4) {
      for (size_t i = 0; i + 1 < listed; ++i) {
        size_t m = i;
        for (size_t j = i + 1; j < listed; ++j) {
          if (hits[j].event < hits[m].event) m = j;
        }
        if (m != i) std::swap(hits[i], hits[m]);
      }
    }
  }
  for (size_t i = 0; i < listed; ++i) c->positions[i] = hits[i].position;
  c->events = static_cast<uint16_t>(events > kSmoSlotMaxEvents ? kSmoSlotMaxEvents : events);
  c->found = c->cards > 0 ? 1 : 0;
}
const RtkTransition* smo3_41TimeSlotStatusReq(RtkReceived* r) {
  Trace("smo3_41TimeSlotStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmoTimeSlotReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  if (q.start > q.end || smo_InRange(q.start) != smo_InRange(q.end)) {
    din3_0GeneralDefense(1, kSmoDefTimeSlot);
    return nullptr;
  }
  auto* c = New<SmoTimeSlotCnf>();
  if (c == nullptr) return nullptr;
  SlotStatus(q.start, q.end, q.selection, c);
  Answer(MAPI_SMO_TIME_SLOT_STATUS_CNF, c);
  return nullptr;
}

const RtkTransition* smo3_37ListStatusReq(RtkReceived* r) {
  Trace("smo3_37ListStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmoListStatusReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  auto* c = New<SmoListStatusCnf>();
  if (c == nullptr) return nullptr;
  Counts(c->by_type, &c->total, &c->wide, q.selection, q.filter, q.value);
  c->selection = q.selection, c->filter = q.filter, c->value = q.value;
  Answer(MAPI_SMO_LIST_STATUS_CNF, c);
  return nullptr;
}
const RtkTransition* smo3_50MapiLastLuidUsedReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  auto* c = New<SmoLastLuidCnf>();
  if (c != nullptr) c->luid = g.highest_luid;
  Answer(MAPI_SMO_LAST_LUID_USED_CNF, c);
  return nullptr;
}
const RtkTransition* smo1_IdleShutDown(RtkReceived* r) {
  smo1_105ShutDownReq(r);
  return s_smo_End;
}
const RtkTransition* smo_Ignore(RtkReceived*) { return nullptr; }
const RtkTransition* smo_ClockTimer(RtkReceived*) {
  if (g.clock_tries == 0) return nullptr;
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

}  // namespace

#define SMO_BUSY_END RtkSaveRow(nullptr), RtkDefaultRow(smo_Unexpected, nullptr)
#define SMO_SHUT RtkRow(MAPI_MEA_SHUT_DOWN_APPLI_REQ, smo1_105ShutDownReq, nullptr)
#define SMO_CLOCK RtkRow(SMO_CLOCK_ANSWER_TIMER, smo_ClockTimer, nullptr)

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
const RtkTransition s_smo_FileInit[] = {
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_CNF, smo1_110GetApplicationPathCnf, kResult),
    RtkRow(MAPI_MEA_GET_APPLICATION_PATH_ERR, smo1_111GetApplicationPathErr, kResult),
    RtkRow(MAPI_SMO_SHUT_DOWN_IND, smo1_InstanceShutDown, kResult),
    SMO_BUSY_END,
};
const RtkTransition s_smo_FileInitDone[] = {SMO_BUSY_END};
const RtkTransition s_smo_End[] = {SMO_BUSY_END};

const RtkTransition* const a_smo_StateList[] = {
    s_smo_Init, s_smo_Idle, s_smo_CreateCard, s_smo_ModifyCard, s_smo_DeleteCard, s_smo_ReadCard, s_smo_Alarm,
    s_smo_DisplayStatus, s_smo_ToBeDisplayRead, s_smo_TimeZone, s_smo_FileInit, s_smo_FileInitDone, s_smo_End,
    nullptr,
};

extern "C" void smo2_00InitInstance(void) {
  smc0_0Init(0, 0);
  upv0_4CreateInstance(kPid);
  g = Server{};
  smo_ClearIndex(&g.index);
  upv0_4CreateInstance(kPid);
}

char smo_ReadyLetter() { return g.ready; }
const SmoIndex& smo_Index() { return g.index; }
uint16_t smo_ProgrammedLine() { return g.programmed_line; }
PackedDateTime smo_ProgrammedAlarm() { return g.programmed_alarm; }
