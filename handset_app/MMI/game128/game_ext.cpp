/*
 * Serves the games' requests for sound, vibration, time, timers and random numbers by passing them
 * to the ringer, the kernel timers and the callbacks in g_host. Timers are kept twice: g_timers
 * mirrors what runs now, while g_table holds, in the row picked by game_index, what is to be
 * started again. Setting or killing a timer changes both; starting or stopping one changes only
 * the mirror. That is why a stop followed by a restart works as a pause.
 */
#include "handset_app/MMI/game128/game_ext.h"

#include <cstdlib>
#include <string>

#include "handset_app/console/console.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

int32_t game_index = -1;
uint8_t game_volume = 3;
uint8_t game_speed = 35;

namespace {

constexpr uint8_t kTraceId = 27;
constexpr RtkTimerId kGameTimerIds[kGameTimers] = {MMI_GAME_TIMER1, MMI_GAME_TIMER2, MMI_GAME_TIMER3};

uint8_t NoState() { return 0; }
void NoShow(const uint16_t*) {}
void NoInvalidate(int16_t, int16_t, uint16_t, uint16_t) {}
void NoFlag(uint8_t) {}
void ZeroClock(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second) {
  *year = *month = *day = *hour = *minute = *second = 0;
}
constexpr GameHost kDefaultHost{NoState, NoShow, NoInvalidate, NoFlag, ZeroClock};
GameHost g_host = kDefaultHost;

GameTimer g_timers[kGameTimers] = {};
GameTimer g_table[kGameTimerGames][kGameTimers] = {};
int32_t (*g_random)() = nullptr;

// Outside the table this gives a scratch entry, zeroed on each call, so reads find no timer and
// writes are lost. This covers game_index -1.
GameTimer& TableEntry(int t) {
  static GameTimer none{};
  if (game_index < 0 || game_index >= kGameTimerGames || t < 0 || t >= kGameTimers) {
    none = GameTimer{};
    return none;
  }
  return g_table[game_index][t];
}

uint8_t MmiTask() { return Rtk06_3DetermineTaskNumber(PID_MMI); }

void CmdGameSeed(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    console::Say("usage: game_seed N");
    return;
  }
  char* end = nullptr;
  const unsigned long seed = std::strtoul(args[0].c_str(), &end, 0);
  // An empty argument or text after the number is refused; base 0 also takes hexadecimal with 0x.
  if (end == args[0].c_str() || *end != '\0') {
    console::Say("game_seed: not a number");
    return;
  }
  gext_SeedRandom(static_cast<uint32_t>(seed));
  console::Say("game_seed " + std::to_string(seed));
}

}  // namespace

// A null entry leaves the callback installed before it, so the calls through g_host need no null
// check.
void game_SetHost(const GameHost& host) {
  if (host.me_state != nullptr) g_host.me_state = host.me_state;
  if (host.show != nullptr) g_host.show = host.show;
  if (host.invalidate != nullptr) g_host.invalidate = host.invalidate;
  if (host.set_vibration_flag != nullptr) g_host.set_vibration_flag = host.set_vibration_flag;
  if (host.date_time != nullptr) g_host.date_time = host.date_time;
}

const GameHost& game_Host() { return g_host; }

int32_t GameIsActive() { return g_host.me_state() == kGameWaitState ? 1 : 0; }

const GameTimer& game_Timer(int t) {
  static const GameTimer none{};
  return t >= 0 && t < kGameTimers ? g_timers[t] : none;
}

const GameTimer& game_TableTimer(int t) { return TableEntry(t); }

// 125 ms are exactly 16 ticks, so only other periods leave a remainder and need the extra tick:
// 250 ms gives 32, 100 ms gives 12 + 1 = 13. The product fits 32 bits up to 33554431 ms.
uint32_t game_PeriodTicks(int32_t ms) {
  const auto period = static_cast<uint32_t>(ms);
  return period * 128 / 1000 + (period % 125 != 0 ? 1 : 0);
}

void gext_PlaySound(const uint8_t* record, uint32_t length) {
  tra1_3trace(kTraceId, "gext_PlaySound:START");
  if (GameIsActive() == 0) return;
  if (record != nullptr && mmi_quiet_mode_onoff.load() == 0 && record[0] == kGameSoundSmaf) {
    tra1_3trace(kTraceId, "gext_PlaySound:hmel1_51Yamaha_PlayEnd");
    // The play call takes no length, so it is left in this global first; record + 2 skips the
    // format byte and the spare byte.
    Sizeof_MIDI = length;
    hmel1_50Yamaha_PlayStartGame(record + 2, 0, game_volume);
    tra1_3trace(kTraceId, "gext_PlaySound:hmel1_50Yamaha_PlayStartGame");
  }
  tra1_3trace(kTraceId, "gext_PlaySound:END");
}

void gext_StopSound() {
  tra1_3trace(kTraceId, "gext_StopSound:START");
  if (mmi_quiet_mode_onoff.load() == 0) hmel1_51Yamaha_PlayEnd();
  tra1_3trace(kTraceId, "gext_StopSound:END");
}

void gext_StartVibrate(int32_t count) {
  if (GameIsActive() == 0) return;
  g_host.set_vibration_flag(1);
  // Ending what still runs first lets a call during a vibration start the full time afresh.
  RtkStopTimer(MMI_VIB_TIMER);
  hmel_EndPlaybackAndAllowSleep();
  // Zero or a negative count gives one unit: 800 ms, or 103 ticks.
  const uint32_t units = count > 0 ? static_cast<uint32_t>(count & 0xFF) : 1;
  const uint32_t ms = units * kGameVibrateUnitMs;
  RtkStartTimer(MMI_VIB_TIMER, MmiTask(), game_PeriodTicks(static_cast<int32_t>(ms)), 0);
  hmel_BeginPlaybackForbidSleep();
}

void gext_StopVibrate() {
  g_host.set_vibration_flag(0);
  RtkStopTimer(MMI_VIB_TIMER);
  hmel_EndPlaybackAndAllowSleep();
}

void gext_StartTimer(int32_t timer, int32_t ms, int32_t repeat) {
  tra1_3trace(kTraceId, "gext_StartTimer :nTid(%d), nMse(%d),nRepeat(%d)", static_cast<int>(timer),
              static_cast<int>(ms), static_cast<int>(repeat));
  const int cut = game_speed / 100;
  double period = static_cast<double>(ms) - static_cast<double>(ms) * cut;
  // A period of zero or less becomes 2 ms, which is one tick. The timer still expires, and period
  // 0 stays free to mean not running.
  if (period < 1.0) period = 2.0;
  const auto whole = static_cast<int32_t>(period);
  if (timer < 0 || timer >= kGameTimers) return;
  const uint32_t ticks = game_PeriodTicks(whole);
  // A running timer is started afresh with the new period.
  RtkStopTimer(kGameTimerIds[timer]);
  RtkStartTimer(kGameTimerIds[timer], MmiTask(), ticks, 0);
  if (gv_spv_print_flag.load() != 0) {
    upv2_0SpvTrace("\tMMI - MC_LK_START_TIMER(%ld,%ld)", static_cast<long>(kGameTimerIds[timer]),
                   static_cast<long>(whole));
  }
  // The mirror keeps the adjusted period, which game_TimerExpired uses for a repeat.
  g_timers[timer] = GameTimer{whole, repeat};
}

void gext_StopTimer(int32_t timer) {
  if (timer < 0 || timer >= kGameTimers) return;
  RtkStopTimer(kGameTimerIds[timer]);
  g_timers[timer] = GameTimer{};
}

// The table keeps the period as asked for, and gext_StartTimer adjusts it again at each restart.
void gext_SetTimer(int32_t timer, int32_t ms, int32_t repeat) {
  if (timer < 0 || timer >= kGameTimers) return;
  TableEntry(timer) = GameTimer{ms, repeat};
  gext_StartTimer(timer, ms, repeat);
}

void gext_KillTimer(int32_t timer) {
  if (timer < 0 || timer >= kGameTimers) return;
  TableEntry(timer) = GameTimer{};
  gext_StopTimer(timer);
}

// Unlike GameStopTimers this also empties the game's table row, so GameRestartTimers finds nothing
// to start.
void GameClearTimers() {
  for (int t = 0; t < kGameTimers; ++t) {
    TableEntry(t) = GameTimer{};
    gext_StopTimer(t);
  }
}

void GameStopTimers() {
  for (int t = 0; t < kGameTimers; ++t) gext_StopTimer(t);
}

void GameRestartTimers() {
  for (int t = 0; t < kGameTimers; ++t) {
    const GameTimer entry = TableEntry(t);
    // Period 0 marks an unused timer. Starting it would turn it into a 2 ms timer.
    if (entry.period > 0) gext_StartTimer(t, entry.period, entry.repeat);
  }
}

void game_ClearRepeat(int t) {
  if (t >= 0 && t < kGameTimers) g_timers[t].repeat = 0;
}

// Repeating is done here by a new start, so this must run after the game has handled the tick. A
// timer killed during that tick has repeat 0 by now and stays stopped.
void game_TimerExpired(int t) {
  if (t < 0 || t >= kGameTimers) return;
  if (g_timers[t].repeat != 0) {
    RtkStartTimer(kGameTimerIds[t], MmiTask(), game_PeriodTicks(g_timers[t].period), 0);
  } else {
    g_timers[t] = GameTimer{};
  }
}

void gext_GetDateTime(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute,
                      int32_t* second) {
  g_host.date_time(year, month, day, hour, minute, second);
}

int32_t gext_Random(int32_t a, int32_t b) {
  if (b <= a) return a;
  // The source may give a negative number; it is taken as unsigned below, so the remainder is
  // never negative. With a 5, b 8 and a random 10 the result is 5 + 10 % 3 = 6, and b itself is
  // never returned.
  const int32_t value = g_random != nullptr ? g_random() : static_cast<int32_t>(std::rand());
  // Going through 64 bits keeps the difference from overflowing when a is far below zero and b far
  // above.
  const auto span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  return static_cast<int32_t>(a + static_cast<int64_t>(static_cast<uint32_t>(value) % span));
}

void gext_SeedRandom(uint32_t seed) { std::srand(seed); }

void game_SetRandomSource(int32_t (*source)()) { g_random = source; }

void game_AddConsoleCommands() {
  static const ConsoleCommand kCommands[] = {CONSOLE_COMMAND("game_seed", CmdGameSeed, 1)};
  console_AddCommands(kCommands, sizeof(kCommands) / sizeof(kCommands[0]));
}
