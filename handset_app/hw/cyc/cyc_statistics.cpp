// CYC's engineering statistics: the record read back at start, saved again
// with the clock's moment, then saved at intervals with the counters kept.
#include "handset_app/hw/cyc/cyc_statistics.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "handset_app/eep/messages/fmm_messages.h"
#include "handset_app/hw/bat/hbat.h"
#include "handset_app/hw/clk/clk_rtc.h"
#include "handset_app/hw/shared_bytes.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"

namespace cyc_detail {
namespace {

constexpr uint8_t kStatisticsFirstInterval = 1;  // minutes to the save after the first
constexpr uint8_t kStatisticsInterval = 15;
constexpr uint8_t kMaxElapsedDays = 255;

struct Statistics {
  bool started = false;       // the record was read back and saved once
  bool first_known = false;   // the clock was read at (or after) the first save
  RtcRecord first{};          // that moment
  CycStatisticsRecord record{};  // the last record saved
  CycStatisticsRecord memory{};  // the counters kept since the first save
};
// CYC's task; the engineering reader takes a copy under the lock.
std::mutex g_stats_mu;
Statistics g_stats;

void AddLevelMinutes(CycStatisticsRecord* r) {
  uint32_t minutes[kCycStatisticsLevels] = {};
  hbat_TakeLevelMinutes(minutes);
  for (int i = 0; i < kCycStatisticsLevels; ++i) {
    r->level_minutes[i] = static_cast<uint16_t>(std::min<uint32_t>(r->level_minutes[i] + minutes[i], 0xFFFF));
  }
}

int64_t Seconds(const RtcRecord& r) { return clk_CounterToUnix(clk_CounterFromRecord(r)); }

// The elapsed time since the first save, from the clock; a clock that
// cannot be read leaves the time of the last save.
void UpdateElapsed(CycStatisticsRecord* r) {
  RtcRecord now{};
  if (RTC_GetDateTime(&now) == 0) return;
  if (!g_stats.first_known) {
    g_stats.first = now;
    g_stats.first_known = true;
    r->first_day = now.day;
    r->first_hour = now.hour;
    r->first_minute = now.minute;
  }
  const int64_t seconds = std::max<int64_t>(Seconds(now) - Seconds(g_stats.first), 0);
  const int64_t minutes = seconds / 60;
  r->elapsed_days = static_cast<uint8_t>(std::min<int64_t>(minutes / 1440, kMaxElapsedDays));
  r->elapsed_hours = static_cast<uint8_t>(minutes % 1440 / 60);
  r->elapsed_minutes = static_cast<uint8_t>(minutes % 60);
}

void SaveStatistics(const CycStatisticsRecord& r) {
  auto* m = static_cast<eep::FmmBlockCnf*>(RtkGetMemory(sizeof(eep::FmmBlockCnf)));
  if (m == nullptr) return;
  m->id = kCycStatisticsBlock;
  m->pad[0] = m->pad[1] = 0;
  std::memset(m->bytes, 0, sizeof m->bytes);
  std::memcpy(m->bytes, &r, sizeof r);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CYC), RtkAddress(0, PID_FMM), MOBI_FMM_SAVE_BLOCKNAME_REQ, m);
}

// Starts the timer anew, also when it runs.
void StartStatisticsTimer(uint8_t minutes) {
  RtkStopTimer(CYC_DEBUG_TIMER);
  RtkStartTimer(CYC_DEBUG_TIMER, kRtkProcessTask[PID_CYC], kCycMinuteTicks * minutes, 1);
}

// A later save: the counters kept in memory and the time since the first.
void SaveAgain() {
  std::lock_guard<std::mutex> lk(g_stats_mu);
  AddLevelMinutes(&g_stats.memory);
  // The counters from memory, the times from the last save.
  const CycStatisticsRecord& last = g_stats.record;
  CycStatisticsRecord r = g_stats.memory;
  r.elapsed_days = last.elapsed_days;
  r.elapsed_hours = last.elapsed_hours;
  r.elapsed_minutes = last.elapsed_minutes;
  r.first_day = last.first_day;
  r.first_hour = last.first_hour;
  r.first_minute = last.first_minute;
  r.zero = 0;
  UpdateElapsed(&r);
  g_stats.record = r;
  SaveStatistics(r);
}

}  // namespace

const RtkTransition* OnDebugReq(RtkReceived*) {
  auto* m = static_cast<eep::FmmBlockReq*>(RtkGetMemory(sizeof(eep::FmmBlockReq)));
  if (m == nullptr) return nullptr;
  m->id = kCycStatisticsBlock;
  m->confirm = m->zero = 0;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CYC), RtkAddress(0, PID_FMM), MOBI_FMM_READ_BLOCKNAME_REQ, m);
  return nullptr;
}

// The record read back: its counters and elapsed time are saved again with
// the clock's moment of this first save.
void FirstSave(const uint8_t* bytes) {
  std::lock_guard<std::mutex> lk(g_stats_mu);
  CycStatisticsRecord r;
  std::memcpy(&r, bytes, sizeof r);
  g_stats.memory = CycStatisticsRecord{};
  uint32_t discarded[kCycStatisticsLevels];
  hbat_TakeLevelMinutes(discarded);
  gv_hen_StatisticsInterval = kStatisticsInterval;
  g_stats.first_known = false;
  RtcRecord now{};
  if (RTC_GetDateTime(&now) != 0) {
    g_stats.first = now;
    g_stats.first_known = true;
    r.first_day = now.day;
    r.first_hour = now.hour;
    r.first_minute = now.minute;
  }
  r.zero = 0;
  g_stats.record = r;
  g_stats.started = true;
  SaveStatistics(r);
  StartStatisticsTimer(kStatisticsFirstInterval);
}

// Saves come only after the record was read back, so that a save never
// writes over counters it has not read.
const RtkTransition* OnDebugTimer(RtkReceived*) {
  bool started;
  {
    std::lock_guard<std::mutex> lk(g_stats_mu);
    started = g_stats.started;
  }
  if (!started) return nullptr;
  SaveAgain();
  StartStatisticsTimer(gv_hen_StatisticsInterval);
  return nullptr;
}

const RtkTransition* OnDebugErrorReq(RtkReceived*) {
  gv_hen_StatisticsInterval = kStatisticsInterval;
  bool started;
  {
    std::lock_guard<std::mutex> lk(g_stats_mu);
    started = g_stats.started;
  }
  if (!started) return nullptr;
  SaveAgain();
  StartStatisticsTimer(kStatisticsFirstInterval);
  return nullptr;
}

CycStatisticsRecord Counters() {
  std::lock_guard<std::mutex> lk(g_stats_mu);
  return g_stats.memory;
}

void ResetStatistics() {
  std::lock_guard<std::mutex> lk(g_stats_mu);
  g_stats = Statistics{};
}

}  // namespace cyc_detail

CycStatisticsRecord cyc_StatisticsCounters() { return cyc_detail::Counters(); }
