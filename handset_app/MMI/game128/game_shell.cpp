/*
 * Runs the screens around a game as a state machine: menu, play, name entry, scores and help.
 * Starts, timer expiries, keys and the end all pass through mmi_Game to GameDispatch, and
 * game_state then decides what a tick or key does. The game itself is reached through its table
 * entry, whose result tells whether play goes on, is over or can be continued. One game at a time
 * can be suspended; its number outlives the end of the session, so the next start of that game
 * offers to continue it.
 */
#include "handset_app/MMI/game128/game_shell.h"

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/gfx.h"
#include "handset_app/hw/env/env.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/trace/trace.h"

uint8_t CurGame = 0;
int32_t game_state = kGameMenu;
int32_t game_menu_paused = 0;
// Set by the pause key during play and acted on after the next tick.
int32_t game_pause_pending = 0;
// Number of the suspended game, or -1.
int32_t game_suspended = -1;
int32_t game_suspended_kind = 0;

namespace {

constexpr uint8_t kTraceId = 27;
constexpr uint8_t kStartVolume = 3;
constexpr uint8_t kStartSpeed = 35;
constexpr int32_t kMenuTimerMs = 250;
constexpr int32_t kNameTimerMs = 1000;
constexpr int32_t kSuspendedPlay = 1;
constexpr int32_t kSuspendedNameEntry = 2;

// One key of a lookup table; a row with event 0 ends the table.
struct KeyRow {
  int32_t key;
  int32_t event;
};
// Digit values 1..12 (the keys 1..9, 0, * and #), two identical copies.
constexpr KeyRow kDigits[2][13] = {
    {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {0, 0}},
    {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}, {0, 0}},
};
constexpr KeyRow kNavigation[] = {
    {2, kGameKeyPause}, {18, kGameKeySelect}, {8, kGameKeySelect}, {9, kGameKeyEnd},  {14, kGameKeySelect},
    {15, kGameKeyEnd},  {6, kGameKeyLeft},    {7, kGameKeyRight},  {4, kGameKeyUp},   {5, kGameKeyDown},
    {0, 0},
};
constexpr int32_t kEventMapSize = 31;

// Numbers outside 0..30 become event 0.
int32_t MapEvent(int32_t e) { return e >= 0 && e < kEventMapSize ? e : 0; }

int32_t Entry(int32_t event, int32_t argument) {
  const GameEntry entry = GameTableRow(game_index).entry;
  return entry != nullptr ? entry(event, argument) : 0;
}

int32_t Lookup(const KeyRow* rows, int32_t key) {
  for (const KeyRow* r = rows; r->event != 0; ++r) {
    if (r->key == key) return r->event;
  }
  return -1;
}

void StopSoundAndVibration() {
  gext_StopSound();
  gext_StopVibrate();
}

void MenuRedraw() { GameDrawMenu(GameHasSuspended()); }

void ShowScores(int32_t event) {
  GameAnimate();
  Entry(event, game_index);
  GameDrawScores(0);
}

void StartNameEntry() {
  // The game's own timers must go first, or their ticks would reach the editor as name ticks.
  GameClearTimers();
  game_state = kGameNameEntry;
  GameNameEntry(kGameNameStart, 0);
  gext_SetTimer(0, kNameTimerMs, 1);
}

// Any other result leaves play going.
void AfterPlay(int32_t result) {
  if (result == kGameOver) {
    game_state = kGameScores;
    ShowScores(kGameEvScoresRedraw);
  } else if (result == kGameOverHighScore) {
    StartNameEntry();
  }
}

void ResumeGame() {
  // Must be cleared before play goes on, since Tick passes nothing to a suspended game.
  game_suspended = -1;
  StopSoundAndVibration();
  Entry(kGameEvResume, 0);
  // Comes after the resume event, so timers the game sets there run with their new periods.
  GameRestartTimers();
}

void ToMenu(int32_t e) {
  game_state = kGameMenu;
  // The end key leaves without drawing the menu.
  if (e != kGameKeyEnd) MenuRedraw();
}

void MenuEvent(int32_t e) {
  // The fourth item counts only with a suspended game: down from item 3 then goes to 4, otherwise
  // to 1.
  const int32_t last = GameHasSuspended() != 0 ? 4 : 3;
  // Any other key ends the menu's pause and is still carried out below.
  if (e != kGameKeyPause && game_menu_paused == 1) {
    game_menu_paused = 0;
    GameRestartTimers();
  }
  if (e == kGameKeyRight || e == kGameKeyDown) {
    game_cursor = game_cursor + 1 > last ? 1 : game_cursor + 1;
    return;
  }
  if (e == kGameKeyLeft || e == kGameKeyUp) {
    game_cursor = game_cursor - 1 < 1 ? last : game_cursor - 1;
    return;
  }
  // Select becomes the number of the chosen item, so the digits 1 to 4 pick the same items
  // directly.
  if (e == kGameKeySelect) e = game_cursor;
  switch (e) {
    case 1:
      game_state = kGamePlay;
      game_suspended = -1;
      StopSoundAndVibration();
      // Cleared before the game starts, so that the timers it sets in kGameEvNew survive.
      GameClearTimers();
      Entry(kGameEvNew, 0);
      break;
    case 2:
      game_state = kGameScores;
      GameLoadScores();
      ShowScores(kGameEvScores);
      break;
    case 3:
      game_state = kGameHelp;
      StopSoundAndVibration();
      Entry(kGameEvHelp, game_index);
      GameFlush(GameGetBuffer(0));
      break;
    case 4:
      if (GameHasSuspended() == 0) break;
      if (game_suspended_kind == kSuspendedPlay) {
        game_state = kGamePlay;
        // A game that answers kGameCanContinue stays suspended until the next key; any other
        // answer resumes it at once.
        if (Entry(kGameEvPause, 1) != kGameCanContinue) ResumeGame();
      } else {
        // The editor is not started again, so the cursor and the typed text are as they were left.
        game_suspended = -1;
        game_state = kGameNameEntry;
        GameAnimate();
        Entry(kGameEvScoresRedraw, game_index);
        GameNameEntry(kGameNameTick, 0);
        gext_SetTimer(0, kNameTimerMs, 1);
      }
      break;
    case kGameKeyPause:
      game_menu_paused = game_menu_paused != 0 ? 0 : 1;
      if (game_menu_paused != 0) {
        GameStopTimers();
      } else {
        GameRestartTimers();
      }
      break;
    default:
      break;
  }
}

void Tick(int32_t t) {
  switch (game_state) {
    case kGameMenu:
      MenuRedraw();
      break;
    case kGamePlay: {
      if (GameHasSuspended() != 0) break;
      // Only timer 0 moves the animation, so a game's other timers do not speed it up.
      if (t == 0) GameAnimate();
      AfterPlay(Entry(kGameEvTick, t));
      // The tick may have ended the game, in which case there is nothing left to pause.
      if (game_pause_pending == 1 && game_state == kGamePlay) {
        game_pause_pending = 0;
        if (Entry(kGameEvPause, 0) == kGameCanContinue) {
          game_suspended = game_index;
          game_suspended_kind = kSuspendedPlay;
          StopSoundAndVibration();
          GameStopTimers();
        }
      }
      break;
    }
    case kGameNameEntry:
      GameAnimate();
      Entry(kGameEvScoresRedraw, game_index);
      GameNameEntry(kGameNameTick, 0);
      break;
    case kGameScores:
      ShowScores(kGameEvScores);
      break;
    case kGameHelp:
      if (t == 0) GameAnimate();
      Entry(kGameEvHelpTick, t);
      GameFlush(GameGetBuffer(0));
      break;
    default:
      break;
  }
}

void Event(int32_t e) {
  switch (game_state) {
    case kGameMenu:
      MenuEvent(e);
      break;
    case kGamePlay:
      // The key that resumes a suspended game is used up and does not reach the game.
      if (GameHasSuspended() != 0) {
        ResumeGame();
      } else if (e == kGameKeyPause) {
        game_pause_pending = 1;
      } else {
        AfterPlay(Entry(kGameEvKey, e));
      }
      break;
    case kGameNameEntry:
      if (e == kGameKeySelect) {
        GameNameEntry(kGameNameFinish, e);
        GameSaveScores();
        game_state = kGameMenu;
        // Timer 0 returns from the editor's one second to the menu's 250 ms.
        gext_SetTimer(0, kMenuTimerMs, 1);
        MenuRedraw();
      } else {
        // The game repaints its background first, because the editor then draws the rows over it.
        Entry(kGameEvScoresRedraw, game_index);
        GameNameEntry(kGameNameKey, e);
      }
      break;
    case kGameScores:
    case kGameHelp:
      ToMenu(e);
      break;
    default:
      break;
  }
}

void End() {
  if (game_state == kGamePlay) {
    const int32_t result = Entry(kGameEvStop, 0);
    StopSoundAndVibration();
    GameStopTimers();
    // The game decides whether it can be continued; otherwise nothing is kept for the next start.
    if (result == kGameCanContinue) {
      game_suspended = game_index;
      game_suspended_kind = kSuspendedPlay;
    }
  } else if (game_state == kGameNameEntry) {
    // The table is stored now, with the name as typed so far, and the editor can still be
    // continued later.
    GameSaveScores();
    game_suspended = game_index;
    game_suspended_kind = kSuspendedNameEntry;
  }
  // Must come last, since the stop event and the saving both go by game_index.
  game_index = -1;
}

}  // namespace

void game0_Init() {
  game_volume = kStartVolume;
  game_speed = kStartSpeed;
  game_AddConsoleCommands();
}

void game_ResetShell() {
  CurGame = 0;
  game_index = -1;
  game_variant = 0;
  game_running = 0;
  game_state = kGameMenu;
  game_cursor = 1;
  game_menu_paused = 0;
  game_pause_pending = 0;
  game_suspended = -1;
  game_suspended_kind = 0;
  game_tick_count = game_blink = game_phase3 = game_phase6 = 0;
  game0_Init();
}

void game_task(uint8_t game) {
  tra1_3trace(kTraceId, "game_task:TASK_GAME_START(CurGame :%d)", game);
  CurGame = game;
  // The last digit is the game and the tens digit its variant: 12 starts game 2 in variant 1.
  if (GameTableRow(game % 10).entry == nullptr) {
    game_running = 0;
    return;
  }
  // The buffers must be bound first, because the start event draws the menu at once.
  GameInitScreen();
  mmi_Game(0, CurGame);
}

void mmi_Game(int32_t kind, int32_t value) {
  tra1_3trace(kTraceId, "mmi_Game %d %d", static_cast<int>(kind), static_cast<int>(value));
  switch (kind) {
    case 0:
      game_running = 1;
      GameDispatch(0, value);
      break;
    case 1:
      GameDispatch(1, value);
      break;
    case 2:
      GameDispatch(2, MapEvent(value));
      break;
    case 3:
      // Cleared before the end event, so GameFlush shows nothing that is drawn on the way out.
      game_running = 0;
      GameDispatch(2, MapEvent(value));
      GameDispatch(3, 0);
      break;
    default:
      break;
  }
}

int32_t GameKeyEvent(uint8_t code, uint8_t digit, uint8_t flag) {
  // Volume keys stop at 0 and kGameMaxVolume and are used up here; -1 tells that no event was
  // sent.
  if (code == kGameKeyVolUp || code == kGameKeyVolDown) {
    if (code == kGameKeyVolUp && game_volume < kGameMaxVolume) ++game_volume;
    if (code == kGameKeyVolDown && game_volume != 0) --game_volume;
    ring_SetRingerGain(hen_MelodyLevel(0, game_volume % 6), 0);
    tra1_3trace(kTraceId,
                code == kGameKeyVolUp ? "GameKeyEvent:EDP_KEY_VOLUP(game_volume:%d)"
                                      : "GameKeyEvent:EDP_KEY_VOLDOWN(game_volume:%d)",
                game_volume);
    return -1;
  }
  const int32_t event = code == kGameKeyDigit ? Lookup(kDigits[flag == 0 ? 0 : 1], digit) : Lookup(kNavigation, code);
  if (event != -1) mmi_Game(2, event);
  return event;
}

void Game_6Timer(uint8_t timer) {
  tra1_3trace(kTraceId, "Game_6Timer:GAME_TIMER(timer_id :%d)", timer);
  if (game_running == 0) return;
  mmi_Game(1, timer);
  // Must follow the tick, so that a timer the game killed or changed in it is not restarted with
  // old values.
  game_TimerExpired(timer);
}

void Game_8End() {
  tra1_3trace(kTraceId, "Game_8End");
  if (game_running != 0) mmi_Game(3, kGameKeyEnd);
  // End stops timers only when leaving play; this covers the other screens.
  for (int t = 0; t < kGameTimers; ++t) gext_StopTimer(t);
}

void GameSuspend(void*) {
  if (game_running == 0) return;
  // An already suspended game gets no key, since any key would resume it.
  if (game_suspended != game_index) mmi_Game(2, kGameKeyPause);
  for (int t = 0; t < kGameTimers; ++t) {
    // The pause takes effect only after a tick, so one is sent at once for each running timer. If
    // the first tick suspends the game, all periods become 0 and the others are skipped.
    if (game_Timer(t).period != 0) mmi_Game(1, t);
  }
  game_Host().invalidate(0, 0, kGameSide, kGameSide);
}

void GameResume(void*) {
  tra1_3trace(kTraceId, "GameResume()");
  GameRefresh(0);
  for (int t = 0; t < kGameTimers; ++t) {
    const GameTimer timer = game_Timer(t);
    if (timer.period != 0) {
      // Each running timer begins its full period again.
      gext_StartTimer(t, timer.period, timer.repeat);
    } else {
      game_ClearRepeat(t);
    }
  }
}

void GameRefresh(int32_t n) {
  tra1_3trace(kTraceId, "GameRefresh(%d)", static_cast<int>(n));
  GameFlush(GameGetBuffer(0));
  game_Host().invalidate(0, 0, kGameSide, kGameSide);
}

// The check for a running game keeps -1 from matching -1 when nothing is suspended.
int32_t GameHasSuspended() { return game_index >= 0 && game_suspended == game_index ? 1 : 0; }

int32_t GameDispatch(int32_t kind, int32_t value) {
  switch (kind) {
    case 0:
      game_index = value % 10;
      game_variant = (value / 10) % 10;
      game_state = kGameMenu;
      game_cursor = 1;
      game_menu_paused = 0;
      game_pause_pending = 0;
      MenuRedraw();
      // Drops whatever the game's row still held, so the menu runs on timer 0 alone.
      GameClearTimers();
      gext_SetTimer(0, kMenuTimerMs, 1);
      break;
    case 1:
      Tick(value);
      break;
    case 2:
      Event(value);
      break;
    case 3:
      End();
      break;
    default:
      break;
  }
  return 0;
}
