// The clock process CLK, its calls and SPO_N.
#include "handset_app/hw/clk/clk_process.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset_app/rapgen/rapgen.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/hw/clk/clk_defence.h"
#include "handset_app/hw/heci/heci.h"
#include "handset_app/trace/trace.h"

namespace {

// Runs the clock process: it keeps a copy of the last clock reading, answers time requests and
// fires alarms. Messages are matched against row tables, one per state; the initial state leads to
// the armed or the disarmed one, which share most rows. A tick is passed on as a second message,
// whose handler reads the clock, informs the MMI, reloads the alarm list and scans it. Scans do
// nothing until RTC_InitReq has set the scan flag. Other tasks may call in as well, so the records
// and the alarm register each have their own mutex.
constexpr uint8_t kAlarmTraceId = 86;
constexpr uint8_t kPmuMaskRegister = kPmuRegMask;  // sources 0..7
// Field values of a setup request that stand for "any". They lie outside the real range, such as
// minute 63 or day 0, and SetUpAlarm turns them into kClkAnyField.
constexpr uint8_t kAnyMinute = 63, kAnyHour = 31, kAnyDay = 0, kAnyMonth = 15, kAnyYear = 255;

// The clock records and the image of the last clock read; the alarm
// register. Other tasks copy them while CLK writes them.
std::mutex g_records_mu;
ClkCurrentDate g_date{};
ClkCurrentTime g_time{};
RtcRecord g_image{};
// Guards g_alarm. Scan and clk_CheckStoredAlarm call Now() before taking it, so the records' mutex
// is not held together with it. It is not recursive: code that holds it must use the
// clk_CheckStoredAlarm that takes a register, not the one without arguments.
std::mutex g_alarm_mu;
RtcRecord g_alarm{kClkAnyField, kClkAnyField, kClkAnyField, kClkAnyField,
                  kClkAnyField, kClkAnyField, kClkAnyField};

std::atomic<uint8_t> g_scan_flag{0};
std::atomic<uint8_t> g_start_flag{0};
std::atomic<uint8_t> g_alarm_state{0};
// Called after each time setting request that is long enough to be read, before the alarm list is
// reloaded; null means no hook.
std::atomic<void (*)()> g_org_reload{nullptr};

ClkAlarmList& List() {
  static ClkAlarmList* list = new ClkAlarmList;  // outlives every task
  return *list;
}

// Weekday of a Gregorian date, 0 = Sunday.
uint8_t WeekdayOf(uint32_t y, uint32_t m, uint32_t d) {
  static const uint8_t kKeys[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 1 || m > 12) return 0;
  // January and February count with the year before, so a leap day takes effect from March on. 29
  // February 2024 gives (2023 + 505 - 20 + 5 + 3 + 29) % 7 = 4, a Thursday.
  if (m < 3) y -= 1;
  return static_cast<uint8_t>((y + y / 4 - y / 100 + y / 400 + kKeys[m - 1] + d) % 7);
}

// A month outside 1 to 12 has length 0, so a day of 1 or more fails the check against it.
uint32_t MonthLength(uint32_t year, uint32_t month) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && clk_IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The caller holds g_records_mu. Image, time and date change under one lock, so a reader does not
// pair a new time with an old date. Seconds are dropped from the time record but stay in the
// image.
void FillRecordsLocked(const RtcRecord& r) {
  g_image = r;
  g_time = ClkCurrentTime{0, r.minute, r.hour, {}};
  g_date = ClkCurrentDate{static_cast<uint16_t>(clk_RecordFullYear(r.year)), r.month, r.day, r.weekday, {}};
}

void FillRecords(const RtcRecord& r) {
  std::lock_guard<std::mutex> lk(g_records_mu);
  FillRecordsLocked(r);
}

// Reads the clock into the records; false (records unchanged) when it
// cannot be read.
bool ReadIntoRecords(RtcRecord* out = nullptr) {
  RtcRecord r{};
  if (!RTC_GetDateTime(&r)) return false;
  FillRecords(r);
  if (out) *out = r;
  return true;
}

// Gives the moment of the last record update, not a fresh clock reading; a handler that needs the
// present time calls ReadIntoRecords first, as OnRefresh does.
ClkMoment Now() {
  std::lock_guard<std::mutex> lk(g_records_mu);
  return ClkMoment{g_date.year, g_date.month, g_date.day, g_date.weekday, g_time.hour, g_time.minute};
}

RtcRecord Image() {
  std::lock_guard<std::mutex> lk(g_records_mu);
  return g_image;
}

uint8_t TimezoneByte() {
  const uint8_t* p = hfd2_30ReadBlockNameInRamImage(kClkTimezoneBlock);
  return p ? p[0] : 0;
}
UtcOffset TimezoneOffset() { return UtcOffset{TimezoneByte()} << kClkOffsetShift; }

void SaveEntryBlock(int n, const RtcAlarmEntry& e) {
  // The save call takes a pointer to writable bytes, so it gets a copy rather than the caller's
  // constant entry.
  RtcAlarmEntry copy = e;
  hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kClkAlarmFirstBlock + n), reinterpret_cast<uint8_t*>(&copy));
}

// ---- Messages ---------------------------------------------------------------

template <typename T>
T* NewMessage() {
  auto* m = static_cast<T*>(RtkGetMemory(sizeof(T)));
  // Zeroes only what follows the message header, so fields a handler does not set go out as 0. A
  // failed allocation is handed back as null.
  if (m) std::memset(reinterpret_cast<uint8_t*>(m) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return m;
}

void SendTo(RtkProcessAddress to, RtkMessageId id, void* m) {
  // A null message is dropped here, which lets OnTick pass its allocation on untested.
  if (m) Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CLK), to, id, m);
}

// The request as its layout when the block holds its first `need` bytes
// (the fields read); else a non-blocking defence.
template <typename Req>
const Req* Request(RtkReceived* r, size_t need = sizeof(Req)) {
  size_t size = 0;
  const RtkMessage* m = r->kind == kRtkReceivedMessage ? r->message : nullptr;
  // The order matters: the block must be live before its size means anything, and large enough
  // before its length field is read. Handlers that read only the leading fields pass a smaller
  // need, so a shorter request still serves them.
  if (!m || !RtkIsLiveBlock(m, &size) || size < need || m->length < need) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefBadRequest);
    return nullptr;
  }
  return reinterpret_cast<const Req*>(m);
}

void SendAlarmEvent(const RtcAlarmEntry& e) {
  tra1_3trace(PID_CLK, "RTC_Gen_Alarm()");
  auto* m = NewMessage<ClkAlarmEventInd>();
  if (!m) return;
  m->entry = e;
  SendTo(RtkAddress(0, PID_MMI), MOBI_CLK_ALARM_EVENT_IND, m);
}

// ---- Alarm scan -----------------------------------------------------------

void ScanFire(const RtcAlarmEntry& e, void*) { SendAlarmEvent(e); }
void ScanStore(int n, const RtcAlarmEntry& e, void*) { SaveEntryBlock(n, e); }

void Scan() {
  if (!g_scan_flag.load()) return;
  // Taken before the alarm lock, so that the two mutexes are not nested.
  const ClkMoment now = Now();
  tra1_3trace(PID_CLK, "Cur Date&Time(%04d/%02d/%02d)(%02d:%02d:%02d)", now.year, now.month, now.day, now.hour,
              now.minute, 0);
  tra1_3trace(PID_CLK, "s_clk_DateTimeCurrent(%04d/%02d/%02d)(%02d:%02d)", now.year, now.month, now.day, now.hour,
              now.minute);
  // Held while the callbacks run, so they must not lock g_alarm_mu themselves. ScanFire goes
  // straight to SendAlarmEvent for that reason; RTC_Gen_Alarm would lock a second time and hang.
  std::lock_guard<std::mutex> lk(g_alarm_mu);
  clk_ScanAlarms(&List(), now, &g_alarm, ClkAlarmScanOps{.fire = ScanFire, .store = ScanStore, .context = nullptr});
}

// ---- Rows -------------------------------------------------------------------

const RtkTransition* OnStart(RtkReceived* r) {
  const auto* q = Request<ClkInitReq>(r, offsetof(ClkInitReq, start_flag) + 1);
  if (!q) return nullptr;
  g_start_flag = q->start_flag;
  const uint8_t task = Rtk06_3DetermineTaskNumber(PID_CLK);
  RtkStartTimer(CLK_RESET_TIMER, task, kClkResetTicks, 1);
  RtkStartTimer(CLK_TIMER_STORE_DATE_TIMER, task, kClkStoreTicks, 1);
  RtcRecord rec{};
  // A clock that cannot be read leaves the time of day as it is; the blocking defence is raised
  // only when the reading is good and setting the time fails.
  if (ReadIntoRecords(&rec) && clk_SetTimeOfDayFromCounter(clk_CounterFromRecord(rec)) != 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kClkDefStartTime);
  }
  return nullptr;
}

const RtkTransition* OnReset(RtkReceived*) {
  RtcRecord rec{};  // a clock not read is no clock that lost its power (month 0)
  RTC_GetDateTime(&rec);
  return clk_CheckRtc(rec);
}

const RtkTransition* OnStoreTimer(RtkReceived*) {
  RtkStartTimer(CLK_TIMER_STORE_DATE_TIMER, Rtk06_3DetermineTaskNumber(PID_CLK), kClkStoreTicks, 1);
  clk_StoreDateTime();
  return nullptr;
}

const RtkTransition* OnTick(RtkReceived*) {
  // The tick only queues a message to this same process; the reading and scanning happen later in
  // OnRefresh.
  SendTo(RtkAddress(0, PID_CLK), CLK_RTCC_CLOCK_INTERRUPT_IND, RtkGetMemory(sizeof(RtkMessage)));
  return nullptr;
}

const RtkTransition* OnRefresh(RtkReceived*) {
  RtcRecord rec{};
  if (!ReadIntoRecords(&rec)) return nullptr;  // nothing is told from a clock not read
  if (auto* m = NewMessage<ClkTimeInd>()) {
    m->value = clk_PackedFromRtcRecord(rec);
    m->offset = TimezoneOffset();
    rap1_1SendAppiMessage(PID_CLK, 0, RAP_APP_MMI, 0, MOBI_CLK_EVENT_IND, m);
  }
  // The steps build on each other. The records are already fresh, so a passed moment is dropped
  // from the register before the scan looks for the earliest pending entry, and the reload brings
  // in what the settings blocks hold now.
  clk_CheckStoredAlarm();
  List().Reload();
  Scan();
  return nullptr;
}

const RtkTransition* OnRtcInit(RtkReceived*) {
  RTC_InitReq();
  return nullptr;
}

const RtkTransition* OnTimeSetup(RtkReceived* r) {
  const auto* q = Request<ClkTimeSetupReq>(r, offsetof(ClkTimeSetupReq, offset) + 1);
  if (!q) return nullptr;
  const PackedDateTime value = q->value;
  const uint8_t byte = q->offset;
  const uint8_t application = RtkPidOf(q->header.tx);
  const uint8_t old_byte = TimezoneByte();
  const UtcOffset old_offset = UtcOffset{old_byte} << kClkOffsetShift;
  const UtcOffset new_offset = UtcOffset{byte} << kClkOffsetShift;
  bool done = false;
  // Both the date and the offset must be valid before the clock is written. An invalid request
  // takes the same error reply as a failed write, but raises a defence too.
  if (clk_IsValidPackedDateTime(&value) && clk_IsValidOffset(new_offset)) {
    done = clk_WriteRtc(clk_RtcRecordFromPacked(value)) == 1;
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefBadRequest);
  }
  if (done) {
    uint8_t changed = value != 0 ? 1 : 0;
    if (byte != old_byte) {
      uint8_t b = byte;
      hfd2_31SaveBlockNameInRamImage(kClkTimezoneBlock, &b);
      changed = 1;
    }
    if (auto* m = NewMessage<ClkTimeSetupCnf>()) {
      m->value = value;
      m->offset = new_offset;
      // Carries the shift between the old and the new offset, which is why the old byte is read
      // before the block is overwritten.
      m->change = clk_OffsetDifference(old_offset, new_offset);
      m->changed = changed;
      rap1_1SendAppiMessage(PID_CLK, 0, application, 0, MOBI_CLK_TIME_DATE_SETUP_CNF, m);
    }
    g_alarm_state = CLK_ALARM_STATE_SET_UP;
    // The records take the requested value at once, so the scan below already uses the new time.
    // The lock ends with this branch; still held, it would block Now() in that scan.
    std::lock_guard<std::mutex> lk(g_records_mu);
    g_time = ClkCurrentTime{0, static_cast<uint8_t>(clk_Minute(value)), static_cast<uint8_t>(clk_Hour(value)), {}};
    g_date = ClkCurrentDate{static_cast<uint16_t>(clk_Year(value)), static_cast<uint8_t>(clk_Month(value)),
                            static_cast<uint8_t>(clk_Day(value)),
                            WeekdayOf(clk_Year(value), clk_Month(value), clk_Day(value)), {}};
  } else if (auto* m = NewMessage<ClkTimeSetupErr>()) {
    // The error reply tells the time as it stands: preset with the last image, then overwritten by
    // a fresh reading. The offset is the old one, since the block has not been changed.
    RtcRecord now = Image();
    RTC_GetDateTime(&now);
    m->value = clk_PackedFromRtcRecord(now);
    m->offset = old_offset;
    rap1_1SendAppiMessage(PID_CLK, 0, application, 0, MOBI_CLK_TIME_DATE_SETUP_ERR, m);
  }
  // From here on success and failure run alike. The hook comes before the reload so that blocks it
  // may have rewritten reach the list and the scan.
  if (void (*reload)() = g_org_reload.load()) reload();
  List().Reload();
  clk_CheckStoredAlarm();
  // This mode and index give entry number 0, so the record of the latest alarm is wiped; the scan
  // writes a new one if an alarm fires under the new time.
  RTC_RemoveAlarm(CLK_ALARM_LATEST, 0);
  Scan();
  return nullptr;
}

const RtkTransition* OnTimeQuery(RtkReceived* r) {
  RtcRecord now = Image();
  RTC_GetDateTime(&now);
  auto* m = NewMessage<ClkTimeInd>();
  if (!m) return nullptr;
  m->value = clk_PackedFromRtcRecord(now);
  m->offset = TimezoneOffset();
  m->flag = g_alarm_state.load() != 0 ? 1 : 0;
  SendTo(r->message->tx, MOBI_CLK_TIME_DATE_CNF, m);
  return nullptr;
}

// The requested moment into the alarm register; false (register unchanged,
// non-blocking defence) for a field that is neither a value nor "any".
bool SetUpAlarm(RtkReceived* r) {
  const auto* q = Request<ClkAlarmSetupReq>(r);
  if (!q) return false;
  const PackedDateTime v = q->value;
  const uint32_t minute = clk_Minute(v), hour = clk_Hour(v), day = clk_Day(v);
  const uint32_t month = clk_Month(v), year = clk_Year(v);
  uint32_t last_day = 31;
  // The day limit depends on what is known. Any month allows 31, February of any year 29, and a
  // given year its own length, so 29 February 2023 is refused against 28. Day 0 passes because it
  // stands for any day.
  if (month != kAnyMonth) last_day = year == kAnyYear && month == 2 ? 29 : MonthLength(year, month);
  const bool ok = (minute <= 59 || minute == kAnyMinute) && (hour <= 23 || hour == kAnyHour) &&
                  ((month >= 1 && month <= 12) || month == kAnyMonth) && day <= last_day;
  if (!ok) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefBadRequest);
    return false;
  }
  auto any = [](uint32_t field, uint32_t any_value) {
    return field == any_value ? kClkAnyField : static_cast<uint8_t>(field);
  };
  // Locked only after all checks, so a refused request leaves the register as it was.
  std::lock_guard<std::mutex> lk(g_alarm_mu);
  g_alarm.second = 0;
  g_alarm.minute = any(minute, kAnyMinute);
  g_alarm.hour = any(hour, kAnyHour);
  g_alarm.weekday = kClkAnyField;
  g_alarm.day = any(day, kAnyDay);
  g_alarm.month = any(month, kAnyMonth);
  g_alarm.year = year == kAnyYear ? kClkAnyField : clk_YearToRtc(year);
  return true;
}

const RtkTransition* OnAlarmSetup(RtkReceived* r) {
  SetUpAlarm(r);
  return nullptr;
}

// Only an accepted request arms; a refused one returns no new state.
const RtkTransition* OnAlarmSetupArming(RtkReceived* r) { return SetUpAlarm(r) ? s_clk_ArmedState : nullptr; }

const RtkTransition* OnUnexpected(RtkReceived*) {
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefUnexpected);
  return nullptr;
}

// Rows of every state.
const RtkTransition kAnyState[] = {
    RtkRow(CLK_RTC_TICK_IND, OnTick, nullptr),
    RtkRow(CLK_RTCC_CLOCK_INTERRUPT_IND, OnRefresh, nullptr),
    RtkRow(CLK_REFRESH_IND, OnRefresh, nullptr),
    RtkDefaultRow(OnUnexpected, nullptr),
};

// Rows of the armed and the disarmed state.
const RtkTransition kRunningState[] = {
    RtkRow(RtkTimerMessage(CLK_TIMER_STORE_DATE_TIMER), OnStoreTimer, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_SETUP_REQ, OnTimeSetup, nullptr),
    RtkRow(MOBI_CLK_TIME_DATE_REQ, OnTimeQuery, nullptr),
    RtkContinueRow(kAnyState),
};

// A time setting that comes before the clock runs waits for it (a query is
// its asker's to repeat).
const uint16_t kSavedUntilRunning[] = {MOBI_CLK_TIME_DATE_SETUP_REQ, 0xFFFF};

}  // namespace

// Rows without handler and next state swallow their message; without them it would fall through to
// the default row and raise a defence.
const RtkTransition s_clk_InitState[] = {
    RtkRow(CLK_INIT_REQ, OnStart, nullptr),
    RtkRow(OP_CLK_TIMER_RESET_IND, OnReset, kRtkFromHandler),
    RtkRow(CLK_RTC_INIT_IND, OnRtcInit, s_clk_ArmedState),
    RtkRow(MOBI_CLK_ALARM_DEL_REQ, nullptr, nullptr),
    RtkRow(CLK_RTCC_ALARM_INTERRUPT_IND, nullptr, nullptr),
    RtkSaveRow(kSavedUntilRunning),
    RtkContinueRow(kAnyState),
};

// An alarm interrupt or a delete request leads to the disarmed state, while a new setup only
// rewrites the register and stays here.
const RtkTransition s_clk_ArmedState[] = {
    RtkRow(MOBI_CLK_ALARM_SETUP_REQ, OnAlarmSetup, nullptr),
    RtkRow(MOBI_CLK_ALARM_DEL_REQ, nullptr, s_clk_DisarmedState),
    RtkRow(CLK_RTCC_ALARM_INTERRUPT_IND, nullptr, s_clk_DisarmedState),
    RtkRow(CLK_RTC_INIT_IND, OnRtcInit, nullptr),
    RtkContinueRow(kRunningState),
};

const RtkTransition s_clk_DisarmedState[] = {
    RtkRow(MOBI_CLK_ALARM_SETUP_REQ, OnAlarmSetupArming, kRtkFromHandler),
    RtkRow(CLK_RTC_INIT_IND, OnRtcInit, s_clk_ArmedState),
    RtkRow(MOBI_CLK_ALARM_DEL_REQ, nullptr, nullptr),
    RtkContinueRow(kRunningState),
};

// The default row has no handler, so this process takes in whatever arrives without acting on it.
const RtkTransition s_spo_State[] = {RtkDefaultRow(nullptr, nullptr)};

// ---- Calls ------------------------------------------------------------------

const RtkTransition* clk_CheckRtc(const RtcRecord& read) {
  // The tick interrupt stays off while the clock is checked and perhaps rewritten; both ways out
  // switch it on again.
  clk_EnableTickInterrupt(0);
  // Year 0, 1 January, weekday 0 is taken as a clock that has restarted. The hour is not tested,
  // only minute and second below.
  const bool lost = read.year == 0 && read.month == 1 && read.day == 1 && read.weekday == 0;
  if (lost && read.second == 0 && read.minute == 0 && g_start_flag.load() == 1) {
    g_alarm_state = 0;
    const uint8_t* s = hfd2_30ReadBlockNameInRamImage(kClkClockSaveBlock);
    // {two-digit year, month, day, weekday, hour, minute}
    const bool valid = s != nullptr && s[1] >= 1 && s[1] <= 12 && s[2] >= 1 &&
                       s[2] <= MonthLength(clk_RecordFullYear(s[0]), s[1]) && s[4] <= 23 && s[5] <= 59;
    if (valid) {
      // The saved block runs from year to minute, the record from second to year, hence the
      // reversed indexes. The clock resumes from the last save, so the time spent without power is
      // not made up.
      clk_WriteRtc(RtcRecord{1, s[5], s[4], s[3], s[2], s[1], s[0]});
      ReadIntoRecords();
      if (const uint8_t* d = hfd2_30ReadBlockNameInRamImage(kClkDriverBlock)) {
        uint8_t driver[4];
        std::memcpy(driver, d, sizeof driver);
        // Marks the time as restored until clk_ClearRestoredFlag takes the bit away. The block is
        // copied, changed and saved whole to keep its other bits.
        driver[kClkDriverRestoredByte] |= kClkDriverRestoredBit;
        hfd2_31SaveBlockNameInRamImage(kClkDriverBlock, driver);
      }
    } else {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefBadRequest);
    }
    clk_EnableTickInterrupt(1);
    return s_clk_DisarmedState;
  }
  if (lost && read.second == 0 && read.minute == 0) {
    RtcRecord again = read;
    // Moves the clock off the pattern tested above: a further check soon after finds second 30 or
    // later, or minute 1, and only fills the records.
    again.second = 30;
    clk_WriteRtc(again);
  } else if (lost) {
    FillRecords(read);
  }
  g_alarm_state = clk_IsAlarmInterruptEnabled() ? CLK_ALARM_STATE_ARMED : CLK_ALARM_STATE_DISARMED;
  clk_EnableTickInterrupt(1);
  return g_alarm_state.load() == CLK_ALARM_STATE_ARMED ? s_clk_ArmedState : s_clk_DisarmedState;
}

void RTC_InitReq() {
  tra1_3trace(PID_CLK, "RTC_InitReq()");
  // Must come before the calls below, since clk_CheckStoredAlarm and Scan return at once while the
  // flag is 0.
  g_scan_flag = 1;
  RtcRecord rec{};
  if (ReadIntoRecords(&rec) && clk_SetTimeOfDayFromCounter(clk_CounterFromRecord(rec)) != 0) {
    din3_0GeneralDefense(DIN3_BLOCKING, kClkDefStartTime);
  }
  {
    std::lock_guard<std::mutex> lk(g_alarm_mu);
    // Starts from an empty register, which the scan at the end fills with the earliest pending
    // alarm.
    clk_ClearAlarmRegister(&g_alarm);
  }
  List().Reload();
  clk_CheckStoredAlarm();
  Scan();
}

void RTC_AddAlarm(const RtcAlarmEntry& e) {
  tra1_3trace(kAlarmTraceId, "RTC_AddAlarm(%04d/%02d/%02d, %02d:%02d, mode:%d, index:%d)", clk_EntryYear(e), e.month,
              e.day, e.hour, e.minute, e.mode, e.index);
  if (e.mode == CLK_ALARM_EMPTY) return;
  const int n = clk_AlarmEntryNumber(e.mode, e.index);
  if (n < 0) return;
  List().Put(n, e);
  // The block is needed as well as the list: the next refresh reloads the list from the blocks and
  // would lose an entry held in RAM only. The alarm register follows at the next scan.
  SaveEntryBlock(n, e);
}

void RTC_RemoveAlarm(uint8_t mode, uint8_t index) {
  tra1_3trace(kAlarmTraceId, "RTC_RemoveAlarm(mode:%d, index:%d)", mode, index);
  if (mode == CLK_ALARM_EMPTY) return;
  const int n = clk_AlarmEntryNumber(mode, index);
  if (n < 0) return;
  // The block is emptied before the reload; the other way round, the reload would bring the
  // removed entry back.
  SaveEntryBlock(n, RtcAlarmEntry{});
  List().Reload();
}

void RTC_ReadAlarm(RtcAlarmEntry* entry) {
  if (!entry) return;
  RtcRecord reg{};
  {
    std::lock_guard<std::mutex> lk(g_alarm_mu);
    reg = g_alarm;
  }
  *entry = RtcAlarmEntry{};
  // Adds the century without testing for an empty register, which therefore reads as year 2255
  // with month and day 255.
  clk_SetEntryYear(*entry, static_cast<uint16_t>(reg.year + 2000));
  entry->month = reg.month;
  entry->day = reg.day;
  entry->hour = reg.hour;
  entry->minute = reg.minute;
  entry->mode = CLK_ALARM_REPEATING;
  entry->latest[1] = 1;
  tra1_3trace(PID_CLK, "RTC_ReadAlarm(%04d/%02d/%02d)(%02d:%02d)", clk_EntryYear(*entry), entry->month, entry->day,
              entry->hour, entry->minute);
}

void RTC_WriteAlarm(const RtcAlarmEntry& e) {
  tra1_3trace(PID_CLK, "RTC_WriteAlarm(%04d/%02d/%02d)(%02d:%02d)", clk_EntryYear(e), e.month, e.day, e.hour,
              e.minute);
  std::lock_guard<std::mutex> lk(g_alarm_mu);
  clk_WriteAlarmRegister(&g_alarm, e);
}

void RTC_Gen_Alarm(const RtcAlarmEntry& e) {
  SendAlarmEvent(e);
  // Locks g_alarm_mu, so this call is not for code that already holds it.
  clk_CheckStoredAlarm();
}

void ChangeNextAlarm(RtcAlarmEntry* out, const RtcAlarmEntry& e) {
  if (!out) return;
  tra1_3trace(PID_CLK, "ChangeNextAlarmStart(%04d/%02d/%02d)(%02d:%02d)", clk_EntryYear(e), e.month, e.day, e.hour,
              e.minute);
  *out = clk_NextOccurrence(e, Now());
  tra1_3trace(PID_CLK, "ChangeNextAlarm(%04d/%02d/%02d)(%02d:%02d)", clk_EntryYear(*out), out->month, out->day,
              out->hour, out->minute);
}

void clk_CheckStoredAlarm() {
  if (!g_scan_flag.load()) return;
  const ClkMoment now = Now();
  std::lock_guard<std::mutex> lk(g_alarm_mu);
  clk_CheckStoredAlarm(&g_alarm, now);
}

int clk_ClearAlarmScanFlag(int x) {
  // Stops scans and register checks until RTC_InitReq sets the flag again; the argument is handed
  // back unchanged.
  g_scan_flag = 0;
  return x;
}

int clk_GetAlarmScanFlag() { return g_scan_flag.load(); }

void clk_CopyCurrentDate(void* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lk(g_records_mu);
  // The buffer must have room for a whole ClkCurrentDate.
  std::memcpy(buffer, &g_date, sizeof g_date);
}

void clk_CopyCurrentTime(void* buffer) {
  if (!buffer) return;
  std::lock_guard<std::mutex> lk(g_records_mu);
  std::memcpy(buffer, &g_time, sizeof g_time);
}

void clk_StoreDateTime() {
  RtcRecord r{};
  // An unreadable clock keeps the previous save, which clk_CheckRtc may need to restore the time
  // after a power loss.
  if (!RTC_GetDateTime(&r)) return;
  uint8_t saved[8] = {r.year, r.month, r.day, r.weekday, r.hour, r.minute, 0, 0};
  hfd2_31SaveBlockNameInRamImage(kClkClockSaveBlock, saved);
}

void clk_EnableTickInterrupt(int on) {
  if (on == 1) {
    heci_EnableReq(kClkHeciMutex, PID_CLK, kClkTickSourceMask);
  } else if (on == 0) {
    heci_DisableReq(kClkHeciMutex, PID_CLK, kClkTickSourceMask);
  } else {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefSwitch);
  }
}

void MC_CLK_ALARM_CONTROL(int on) {
  if (on != 0 && on != 1) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kClkDefSwitch);
    return;
  }
  tra1_3trace(PID_CLK, on ? "MC_CLK_ALARM_CONTROL(TRUE)" : "MC_CLK_ALARM_CONTROL(FALSE)");
  const uint8_t task = RtkCurrentTask();
  uint8_t mutex = 0, sender = 0;
  // Each permitted task brings its own mutex number and sender. Any other task raises a blocking
  // defence with its number in the low bits: task 12 gives 0x3e01040c.
  switch (task) {
    case 3: mutex = 5, sender = PID_ENV; break;
    case 7: mutex = kClkHeciMutex, sender = PID_CLK; break;
    case 8: mutex = 16, sender = PID_FMM; break;
    case 10: mutex = 7, sender = PID_MMI; break;
    case 17: mutex = 19, sender = PID_MMS; break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kClkDefSwitch | task); return;
  }
  if (on) {
    heci_EnableReq(mutex, sender, kClkAlarmSourceMask);
  } else {
    heci_DisableReq(mutex, sender, kClkAlarmSourceMask);
  }
}

int clk_ReadRtcDate(ClkCurrentDate* record) {
  RtcRecord r{};
  // Reads the clock directly and leaves the shared records alone; 0 means a null pointer or a
  // failed reading, and the caller's record is then untouched.
  if (!record || !RTC_GetDateTime(&r)) return 0;
  *record = ClkCurrentDate{static_cast<uint16_t>(clk_RecordFullYear(r.year)), r.month, r.day, r.weekday, {}};
  return 1;
}

int clk_ReadRtcTime(ClkCurrentTime* record) {
  RtcRecord r{};
  if (!record || !RTC_GetDateTime(&r)) return 0;
  *record = ClkCurrentTime{0, r.minute, r.hour, {}};
  return 1;
}

PackedDateTime clk_LocalToUtc(PackedDateTime value) { return clk_RemoveTimeZoneOffset(TimezoneOffset(), value); }
PackedDateTime clk_UtcToLocal(PackedDateTime value) { return clk_ApplyTimeZoneOffset(TimezoneOffset(), value); }

int clk_ClearRestoredFlag() {
  const uint8_t* d = hfd2_30ReadBlockNameInRamImage(kClkDriverBlock);
  // Returns 1 when there is nothing to clear or the block cannot be read, and 0 after clearing, so
  // the block is saved only when the bit was set.
  if (!d || !(d[kClkDriverRestoredByte] & kClkDriverRestoredBit)) return 1;
  uint8_t driver[4];
  std::memcpy(driver, d, sizeof driver);
  driver[kClkDriverRestoredByte] = static_cast<uint8_t>(driver[kClkDriverRestoredByte] & ~kClkDriverRestoredBit);
  hfd2_31SaveBlockNameInRamImage(kClkDriverBlock, driver);
  return 0;
}

uint32_t read_rtc_cnt() {
  printf("%s() is deprecated!!!\n", "read_rtc_cnt");
  uint8_t b[kClkRtcRegisters] = {};
  if (pmu_ReadRegisterBlock(kClkRtcFirstRegister, b, kClkRtcRegisters) != 0) return 0;
  // The lowest register holds the lowest byte: 0x78, 0x56, 0x34, 0x12 give 0x12345678. A failed
  // read returns 0, which a caller cannot tell from a count of 0.
  return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0];
}

int clk_IsAlarmInterruptEnabled() {
  tra1_3trace(PID_CLK, "MC_CLK_ALARM_ENABLED");
  uint8_t v = 0;
  if (pmu_ReadRegister(kPmuMaskRegister, &v) != 0) return 0;  // unread: taken as masked
  tra1_3trace(PID_CLK, "vl_Int1CtrlRegister, %x", v);
  // A set bit masks the source, so the alarm interrupt is enabled when its bit is clear.
  return (v & kClkAlarmSourceMask) == 0 ? 1 : 0;
}

uint8_t clk_GetAlarmState() { return g_alarm_state.load(); }

void clk_SetOrganiserReload(void (*reload)()) { g_org_reload = reload; }
