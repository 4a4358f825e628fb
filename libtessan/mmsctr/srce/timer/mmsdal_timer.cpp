#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"

#include <mutex>

#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/mmsctr/srce/media/mmsmedia3util.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"

std::atomic<uint8_t> gv_MmsPlayMessageConfirmed{0};
std::atomic<uint8_t> gv_MmsMelodyIsPlaying{0};

namespace {

constexpr uint8_t kTraceId = 42;
constexpr uint32_t kTicksPerSecond = 128;

struct Slot {
  uint32_t period = 0;
  uint8_t periodic = 0;
  RtkMessageId expiry = 0;
  uint8_t inUse = 0;
  EngineRequest* handle = nullptr;
  uint32_t timerId = 0;
  // Expiries of a killed timer that were already on their way.
  uint8_t stale = 0;
};

// The engine creates and kills under its lock in any task; expiries come
// in the controller's task.
std::mutex g_mu;
Slot g_slots[kMmsPrivateTimers];
uint32_t g_nextId = 0;

RtkMessageId ExpiryId(int slot) { return static_cast<RtkMessageId>(MMSDAL_PRIVATE_TIMER1 + 8 * slot); }
RtkTimerId KernelId(int slot) { return RtkMakeTimerId(0, PID_MMS, ExpiryId(slot)); }

void StartKernel(int slot, uint32_t period) {
  // Flag 1: the ticks are used as computed.
  RtkStartTimer(KernelId(slot), Rtk06_3DetermineTaskNumber(PID_MMS), mmsdal_TimerTicks(period), 1);
}

// False when the timer had run out already (its expiry is queued).
bool StopKernel(int slot) { return RtkStopTimer(KernelId(slot)) == RtkOk; }

void ClearSlot(Slot& s, bool expiryQueued) {
  const uint32_t id = s.timerId;
  const RtkMessageId expiry = s.expiry;
  const uint8_t stale = static_cast<uint8_t>(s.stale + (expiryQueued ? 1 : 0));
  s = Slot{};
  // The id stays so that a later kill of it is known.
  s.timerId = id;
  s.expiry = expiry;
  s.stale = stale;
}

// Month lengths; month 13 stands for January of the next year.
int MonthLength(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month > 12) {
    month -= 12;
    ++year;
  }
  if (month < 1) month = 1;
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

uint8_t g_msgRef = 0;
uint8_t g_nextMelody = 1;
uint8_t g_lastMelody = 255;
std::mutex g_melodyMu;

void SendToMedia(RtkMessageId id, RtkMessage* m) {
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMSMEDIA), id, m) != RtkOk) {
    RtkReleaseMemory(m);
  }
}

}  // namespace

uint32_t mmsdal_TimerTicks(uint32_t ms) {
  const uint64_t scaled = static_cast<uint64_t>(ms) * kTicksPerSecond;
  uint64_t ticks = scaled / 1000;
  if (ms % 125 != 0) ++ticks;
  return ticks > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ticks);
}

void mmsdal1_0InitPrivateTimer() {
  std::lock_guard<std::mutex> lock(g_mu);
  for (int i = 0; i < kMmsPrivateTimers; ++i) {
    g_slots[i] = Slot{};
    g_slots[i].expiry = ExpiryId(i);
  }
}

uint32_t DeviceMMSCreateTimer(uint32_t ms, uint8_t periodic, EngineRequest* handle) {
  std::unique_lock<std::mutex> lock(g_mu);
  for (int i = 0; i < kMmsPrivateTimers; ++i) {
    Slot& s = g_slots[i];
    if (s.inUse == 1) continue;
    s.period = ms < kMmsTimerMinimumMs + 1 ? kMmsTimerMinimumMs : ms;
    s.periodic = periodic;
    s.handle = handle;
    s.inUse = 1;
    s.expiry = ExpiryId(i);
    if (++g_nextId == 0) g_nextId = 1;
    s.timerId = g_nextId;
    StartKernel(i, s.period);
    return s.timerId;
  }
  lock.unlock();
  // A message's own timings can ask for a ninth timer: reported, not fatal.
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsNoFreeTimerDefence);
  return 0;
}

int DeviceMMSKillTimer(uint32_t timerId) {
  std::unique_lock<std::mutex> lock(g_mu);
  for (int i = 0; i < kMmsPrivateTimers && timerId != 0; ++i) {
    Slot& s = g_slots[i];
    if (s.timerId != timerId) continue;
    if (s.inUse == 1) {
      ClearSlot(s, !StopKernel(i));
      return 1;
    }
    lock.unlock();
    tra1_3trace(kTraceId, "***NONEXIST_TIMER return FALSE");
    return 0;
  }
  lock.unlock();
  tra1_3trace(kTraceId, "***NONEXIST_TIMER Forcefully return TRUE (This makes client happy always!)");
  return 1;
}

const RtkTransition* mmsdal1_1ExpiryPrivateTimer(RtkReceived* r) {
  if (r == nullptr || r->kind != kRtkReceivedTimer) return nullptr;
  const RtkTimerId kernelId = r->timer_id();
  EngineRequest* handle = nullptr;
  uint32_t timerId = 0;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    for (int i = 0; i < kMmsPrivateTimers; ++i) {
      Slot& s = g_slots[i];
      if (KernelId(i) != kernelId) continue;
      if (s.stale > 0) {
        // The expiry of a timer killed after it ran out.
        --s.stale;
        return nullptr;
      }
      if (s.inUse != 1) return nullptr;
      handle = s.handle;
      timerId = s.timerId;
      if (s.periodic == 1) {
        StartKernel(i, s.period);
      } else {
        ClearSlot(s, false);
      }
      break;
    }
  }
  if (timerId != 0) MMS_POST_EVENT(ETSN_Timer, 0, timerId, handle);
  return nullptr;
}

void mmsdal1_19KillAllPrivateTimers() {
  std::lock_guard<std::mutex> lock(g_mu);
  for (int i = 0; i < kMmsPrivateTimers; ++i) {
    if (g_slots[i].inUse == 1) ClearSlot(g_slots[i], !StopKernel(i));
  }
}

int mmsdal_TimersInUse() {
  std::lock_guard<std::mutex> lock(g_mu);
  int n = 0;
  for (const Slot& s : g_slots) n += s.inUse == 1;
  return n;
}

void DeviceMMSGetTime(EngineDateTime* time) {
  if (time == nullptr) return;
  RtcRecord r{};
  RTC_GetDateTime(&r);
  *time = EngineDateTime{};
  time->kind = 2;
  time->year = static_cast<uint16_t>(clk_YearFromRtc(r.year));
  time->month = r.month;
  time->day = r.day;
  time->hour = r.hour;
  time->minute = r.minute;
  time->second = r.second;
}

uint32_t DeviceGetSystemTick() {
  RtcRecord r{};
  RTC_GetDateTime(&r);
  return static_cast<uint32_t>(r.hour) * 3600000 + static_cast<uint32_t>(r.minute) * 60000 +
         static_cast<uint32_t>(r.second) * 1000;
}

uint32_t DeviceGetResponseTimeout() { return kMmsResponseTimeoutMs; }

void mmsdal1_11ComputeDateAndTime(EngineDateTime* d) {
  if (d == nullptr) return;
  int year = d->year;
  int month = d->month;
  int day = d->day;
  int hour = d->hour;
  int minute = d->minute;
  if (minute >= 60) {
    ++hour;
    minute -= 60;
  }
  if (hour >= 24) {
    ++day;
    hour -= 24;
  }
  const int length = MonthLength(year, month);
  if (day > length) {
    ++month;
    day -= length;
  }
  if (month > 12) {
    ++year;
    month -= 12;
  }
  d->year = static_cast<uint16_t>(year);
  d->month = static_cast<uint8_t>(month);
  d->day = static_cast<uint8_t>(day);
  d->hour = static_cast<uint8_t>(hour);
  d->minute = static_cast<uint8_t>(minute);
}

void mmsdal1_12SetDateAndTime(const EngineDateTime& now, uint8_t hours, uint8_t days, uint8_t months,
                              EngineDateTime* out) {
  if (out == nullptr) return;
  EngineDateTime d = now;
  d.kind = 2;
  d.hour = static_cast<uint8_t>(d.hour + hours);
  d.day = static_cast<uint8_t>(d.day + days);
  d.month = static_cast<uint8_t>(d.month + months);
  mmsdal1_11ComputeDateAndTime(&d);
  *out = d;
}

void mmsdal_ExpiryFrom(const EngineDateTime& now, uint8_t setting, EngineDateTime* out) {
  if (out == nullptr) return;
  switch (setting) {
    case 0: mmsdal1_12SetDateAndTime(now, 1, 0, 0, out); return;
    case 1: mmsdal1_12SetDateAndTime(now, 6, 0, 0, out); return;
    case 2: mmsdal1_12SetDateAndTime(now, 12, 0, 0, out); return;
    case 3: mmsdal1_12SetDateAndTime(now, 0, 1, 0, out); return;
    case 4: mmsdal1_12SetDateAndTime(now, 0, 7, 0, out); return;
    case 5: *out = EngineDateTime{}; return;
    default: mmsdal1_12SetDateAndTime(now, 0, 0, 0, out); return;
  }
}

void mmsdal_DeliveryFrom(const EngineDateTime& now, uint8_t setting, EngineDateTime* out) {
  if (out == nullptr) return;
  switch (setting) {
    case 0: *out = EngineDateTime{}; return;
    case 1: mmsdal1_12SetDateAndTime(now, 1, 0, 0, out); return;
    case 2: mmsdal1_12SetDateAndTime(now, 6, 0, 0, out); return;
    case 3: mmsdal1_12SetDateAndTime(now, 12, 0, 0, out); return;
    case 4: mmsdal1_12SetDateAndTime(now, 0, 1, 0, out); return;
    case 5: mmsdal1_12SetDateAndTime(now, 0, 3, 0, out); return;
    case 6: mmsdal1_12SetDateAndTime(now, 0, 7, 0, out); return;
    case 7: mmsdal1_12SetDateAndTime(now, 0, 0, 1, out); return;
    default: mmsdal1_12SetDateAndTime(now, 0, 0, 0, out); return;
  }
}

void mmsdal1_14GetCurrentDateAndTime(EngineDateTime* out) { DeviceMMSGetTime(out); }

void mmsdal1_13ComputeExpiryTime(EngineDateTime* out) {
  EngineDateTime now{};
  DeviceMMSGetTime(&now);
  mmsdal_ExpiryFrom(now, *mms4_0read_eeprom(MMS_EEP_EXPIRY), out);
}

void DeviceConfigMmsExpiryTime(EngineDateTime* out) { mmsdal1_13ComputeExpiryTime(out); }

void DeviceConfigMmsDeliverTime(EngineDateTime* out) {
  EngineDateTime now{};
  DeviceMMSGetTime(&now);
  mmsdal_DeliveryFrom(now, *mms4_0read_eeprom(MMS_EEP_DELIVERY_TIME), out);
}

uint8_t DeviceMMSGetNextMsgRef() {
  std::lock_guard<std::mutex> lock(g_melodyMu);
  return ++g_msgRef;
}

uint8_t DeviceMMSPlayMelody(int format, const uint8_t* data, uint32_t length, EngineRequest* handle) {
  mmi_melody_level = mel_vol;
  gv_MmsMelodyIsPlaying = 1;
  const bool wav = format == 7 || format == 21;
  const bool played = format == 6 || format == 10 || format == 11 || format == 12 || format == 33 || wav;
  std::unique_lock<std::mutex> lock(g_melodyMu);
  if (format < 6 || format > 33 || !played) return g_lastMelody;
  lock.unlock();
  if (wav) {
    uint8_t confirmed = 1;
    // The MMI is told that a WAV part plays after a play-message confirmation.
    if (gv_MmsPlayMessageConfirmed.compare_exchange_strong(confirmed, 0)) {
      auto* ind = static_cast<RtkMessage*>(RtkGetMemory(16));
      if (ind != nullptr) {
        if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), MAPI_MMSCTR_WAV_PLAY_IND, ind) != RtkOk)
          RtkReleaseMemory(ind);
      }
    }
  }
  lock.lock();
  const uint8_t id = g_nextMelody;
  g_nextMelody = g_nextMelody == 255 ? 1 : static_cast<uint8_t>(g_nextMelody + 1);
  g_lastMelody = id;
  lock.unlock();
  auto* m = static_cast<MmsMediaPlayMelodyReq*>(RtkGetMemory(sizeof(MmsMediaPlayMelodyReq)));
  if (m != nullptr) {
    m->length = length;
    m->data = data;
    m->format = static_cast<uint8_t>(format);
    m->evtHandle = handle;
    SendToMedia(MMSMEDIA_PLAY_MELODY_REQ, &m->header);
  }
  return id;
}

void DeviceMMSCancelMelody(uint8_t) {
  uint8_t playing = 1;
  if (!gv_MmsMelodyIsPlaying.compare_exchange_strong(playing, 0)) return;
  auto* m = static_cast<MmsMediaStopMelodyReq*>(RtkGetMemory(sizeof(MmsMediaStopMelodyReq)));
  if (m != nullptr) SendToMedia(MMSMEDIA_STOP_MELODY_REQ, &m->header);
}

void DeviceMMSPlayNote() { din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsPlayNoteDefence); }
void DeviceMMSCancelNote() { din3_0GeneralDefense(DIN3_NO_BLOCKING, kMmsCancelNoteDefence); }

int DeviceKeyTone(uint8_t keyValid) {
  generate_key_tone(keyValid == 1 ? kMmsKeyToneValid : kMmsKeyToneInvalid);
  return 0;
}

void mmsdal_FillTimerOps(MmsDeviceOps* ops) {
  if (ops == nullptr) return;
  ops->DeviceMMSCreateTimer = DeviceMMSCreateTimer;
  ops->DeviceMMSKillTimer = DeviceMMSKillTimer;
  ops->DeviceMMSGetTime = DeviceMMSGetTime;
  ops->DeviceGetSystemTick = DeviceGetSystemTick;
  ops->DeviceConfigMmsExpiryTime = DeviceConfigMmsExpiryTime;
  ops->DeviceConfigMmsDeliverTime = DeviceConfigMmsDeliverTime;
  ops->DeviceMMSPlayMelody = DeviceMMSPlayMelody;
  ops->DeviceMMSCancelMelody = DeviceMMSCancelMelody;
}
