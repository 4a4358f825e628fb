#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/game128/game_data.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"

namespace {

using Call = std::pair<int32_t, int32_t>;

std::vector<Call> g_calls;
// Zero means that the game cannot show its paused scene, and a continued game then resumes without
// waiting for a key.
int32_t g_pause_result = 1;
// Nonzero lets the shell remember an ended game as suspended; zero makes it forget the game.
int32_t g_stop_result = 1;
int32_t g_play_result = 0;
uint8_t g_state = kGameWaitState;
int g_shown = 0;

// Ticks and keys share one result, so a test can end play through either. Starting a game is
// answered with 0 even while g_play_result holds a game over value.
int32_t RecordingEntry(int32_t event, int32_t argument) {
  g_calls.push_back({event, argument});
  switch (event) {
    case kGameEvPause: return g_pause_result;
    case kGameEvStop: return g_stop_result;
    case kGameEvTick:
    case kGameEvKey: return g_play_result;
    default: return 0;
  }
}

uint8_t State() { return g_state; }
void Show(const uint16_t*) { ++g_shown; }
void Clock(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second) {
  *year = 2026;
  *month = 12;
  *day = 31;
  *hour = 1;
  *minute = 2;
  *second = 3;
}

// The keys as the look engine passes them: EDP key code, digit, flag.
constexpr uint8_t kDigitKey = 3;
constexpr uint8_t kClearKey = 2;
constexpr uint8_t kDownKey = 5;
constexpr uint8_t kUpKey = 4;
constexpr uint8_t kOkKey = 18;

void Digit(uint8_t d) { GameKeyEvent(kDigitKey, d, 0); }
void Key(uint8_t code) { GameKeyEvent(code, 0, 0); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves go to the RAM image only: no flash writer runs here.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    game_SetHost(GameHost{State, Show, nullptr, nullptr, Clock});
    game_ResetShell();
    // game_SetEntry hands back the entry it replaces, which is kept so that TearDown can restore
    // it.
    for (int n = 0; n < GameCount(); ++n) before_[n] = game_SetEntry(n, RecordingEntry);
    g_calls.clear();
    g_pause_result = 1;
    g_stop_result = 1;
    g_play_result = 0;
    g_state = kGameWaitState;
    g_shown = 0;
    for (int n = 0; n < kGameStoredGames; ++n) {
      std::memset(hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + n)), 0, kGameStoreSize);
    }
  }
  void TearDown() override {
    // Ending a game in play sends it a key and a stop event, so this comes before the real entries
    // are put back.
    if (game_running != 0) Game_8End();
    for (int n = 0; n < GameCount(); ++n) game_SetEntry(n, before_[n]);
  }
  // The entry events since the last look, without the drawing ones.
  std::vector<Call> Calls() {
    std::vector<Call> out;
    for (const Call& c : g_calls) {
      if (c.first != kGameEvMenu && c.first != kGameEvScores && c.first != kGameEvScoresRedraw) out.push_back(c);
    }
    g_calls.clear();
    return out;
  }
  // Digit 1 in the menu starts a new game. The log is cleared afterwards, so a test sees just the
  // events of play itself.
  void StartPlay(uint8_t game) {
    game_task(game);
    Digit(1);
    g_calls.clear();
  }
  // Indexed by game number, so GameCount() must not exceed 8.
  GameEntry before_[8] = {};
};

TEST_F(ShellTest, DigitsInTheMenuAreShortcuts) {
  struct Row {
    uint8_t digit;
    int32_t state;
    std::vector<Call> calls;
  };
  const std::vector<Row> rows = {
      {1, kGamePlay, {{kGameEvNew, 0}}},
      {2, kGameScores, {}},
      {3, kGameHelp, {{kGameEvHelp, 1}}},
      {4, kGameMenu, {}},  // no suspended game: nothing
      {7, kGameMenu, {}},
  };
  // With a result of 1 the game started by the first row would stay suspended, and digit 4 in the
  // fourth row would continue it instead of doing nothing.
  g_stop_result = 0;  // an ended game is not remembered
  for (const Row& r : rows) {
    game_task(1);
    g_calls.clear();
    Digit(r.digit);
    EXPECT_EQ(game_state, r.state) << int(r.digit);
    EXPECT_EQ(Calls(), r.calls) << int(r.digit);
    Game_8End();
  }
}

TEST_F(ShellTest, TheCursorCyclesOverThreeItemsOrFourWithASuspendedGame) {
  game_task(0);
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Key(kDownKey);
    seen.push_back(game_cursor);
  }
  Key(kUpKey);
  seen.push_back(game_cursor);
  // The cursor starts at 1 and wraps at both ends: four downs give 2, 3, 1, 2 and an up goes back
  // to 1. The next up wraps to 3.
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 1, 2, 1}));
  Key(kUpKey);
  EXPECT_EQ(game_cursor, 3);
  // A game ended in play and started again offers the continue item.
  Digit(1);
  Game_8End();
  // game_suspended holds the number of the suspended game, so 0 is game 0 here and -1 means none.
  EXPECT_EQ(game_suspended, 0);
  game_task(0);
  seen.clear();
  for (int i = 0; i < 4; ++i) {
    Key(kDownKey);
    seen.push_back(game_cursor);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{2, 3, 4, 1}));
  Key(kUpKey);
  EXPECT_EQ(game_cursor, 4);
  // Another game does not see it.
  Game_8End();
  game_task(2);
  Key(kUpKey);
  EXPECT_EQ(game_cursor, 3);
}

TEST_F(ShellTest, SelectActsAsTheItemUnderTheCursor) {
  game_task(0);
  // Two steps down from item 1 reach item 3, which is help.
  Key(kDownKey);
  Key(kDownKey);
  g_calls.clear();
  Key(kOkKey);
  EXPECT_EQ(game_state, kGameHelp);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvHelp, 0}}));
  Digit(5);  // any key leaves help
  EXPECT_EQ(game_state, kGameMenu);
}

TEST_F(ShellTest, PauseTakesEffectOnTheNextTick) {
  StartPlay(0);
  // The clear key only notes the request: the game gets no event until a timer expires, and that
  // tick is still delivered before the pause.
  Key(kClearKey);
  EXPECT_EQ(Calls(), std::vector<Call>{});
  EXPECT_EQ(game_suspended, -1);
  Game_6Timer(1);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvTick, 1}, {kGameEvPause, 0}}));
  EXPECT_EQ(game_suspended, 0);
  EXPECT_EQ(game_Timer(0).period, 0) << "the timers stop while the game is paused";
  // Ticks do not reach a paused game; the next key resumes it and is not
  // passed on.
  Game_6Timer(0);
  Digit(5);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvResume, 0}}));
  EXPECT_EQ(game_suspended, -1);
  Digit(5);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvKey, 5}}));
}

TEST_F(ShellTest, EndThenContinueShowsThePausedSceneAndTheNextKeyResumes) {
  StartPlay(1);
  Game_8End();
  // The game first gets the end key and then the stop event, whose result decides whether it can
  // be continued.
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvKey, kGameKeyEnd}, {kGameEvStop, 0}}));
  EXPECT_EQ(game_running, 0);
  EXPECT_EQ(game_index, -1);
  game_task(1);
  // Continuing shows the paused scene first. The 8 that follows is used up by the resume, and just
  // the second 8 reaches the game as a key.
  Digit(4);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvPause, 1}}));
  EXPECT_EQ(game_state, kGamePlay);
  Digit(8);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvResume, 0}}));
  Digit(8);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvKey, 8}}));
  // A game that cannot show its paused scene resumes at once.
  Game_8End();
  game_task(1);
  g_pause_result = 0;
  g_calls.clear();
  Digit(4);
  EXPECT_EQ(Calls(), (std::vector<Call>{{kGameEvPause, 1}, {kGameEvResume, 0}}));
  // A new game forgets the suspended one.
  Game_8End();
  game_task(1);
  Digit(1);
  EXPECT_EQ(game_suspended, -1);
}

TEST_F(ShellTest, GameOverResultsLeadToScoresOrNameEntry) {
  StartPlay(2);
  g_play_result = kGameOver;
  Digit(5);
  EXPECT_EQ(game_state, kGameScores);
  Digit(5);
  EXPECT_EQ(game_state, kGameMenu);
  Digit(1);
  g_play_result = 0;
  // The recording entry inserts no scores, so the test puts 120 in the table itself. This has to
  // precede the tick that reports the high score, because name entry edits the row just inserted.
  EXPECT_EQ(GameInsertScore(120), kGameOverHighScore);
  g_play_result = kGameOverHighScore;
  Game_6Timer(0);
  EXPECT_EQ(game_state, kGameNameEntry);
  EXPECT_EQ(game_Timer(0).period, 1000);
  Digit(2);
  // The A is still pending here. Finishing the entry keeps it and saves the table, so the block
  // holds the name at byte 5 without any ticks having passed.
  Key(kOkKey);
  EXPECT_EQ(game_state, kGameMenu);
  EXPECT_EQ(game_Timer(0).period, 250);
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + 2));
  EXPECT_EQ(block[0], kGameScoresValid);
  EXPECT_EQ(block[3] << 8 | block[4], 120);
  EXPECT_STREQ(reinterpret_cast<const char*>(block + 5), "A");
}

TEST_F(ShellTest, VolumeKeysStayWithinTheirLimits) {
  game_task(0);
  const uint8_t kUp = 16;
  const uint8_t kDown = 19;
  std::vector<int> seen;
  for (uint8_t key : {kUp, kUp, kUp, kDown, kDown, kDown, kDown, kDown, kDown, kDown}) {
    EXPECT_EQ(GameKeyEvent(key, 0, 0), -1);
    seen.push_back(game_volume);
  }
  // The volume starts at 3 and moves by one between 0 and 5; further presses at either limit
  // change nothing.
  EXPECT_EQ(seen, (std::vector<int>{4, 5, 5, 4, 3, 2, 1, 0, 0, 0}));
  EXPECT_EQ(game_state, kGameMenu);
  EXPECT_EQ(GameKeyEvent(99, 0, 0), -1);
  EXPECT_EQ(GameKeyEvent(kDigitKey, 13, 1), -1);
  // An accepted digit key returns its digit. 12 still passes, while 13 gives -1 just like the
  // unknown key code 99.
  EXPECT_EQ(GameKeyEvent(kDigitKey, 12, 1), 12);
}

TEST_F(ShellTest, TimerPeriodsRoundToWholeTicksAndTheSpeedCut) {
  struct Row {
    int32_t ms;
    uint8_t speed;
    int32_t period;
    uint32_t ticks;
  };
  // There are 128 ticks to a second and fractions round up: 250 ms is exactly 32 ticks, while 180
  // ms is 23.04 and becomes 24. Zero and negative times are raised to 2 ms, which is 0.256 ticks
  // and so 1. A speed of 100 cuts the period to 2 ms as well, whereas 99 leaves it alone.
  const Row rows[] = {
      {250, 35, 250, 32}, {180, 35, 180, 24}, {1000, 35, 1000, 128}, {0, 35, 2, 1},
      {-5, 35, 2, 1},     {250, 99, 250, 32}, {250, 100, 2, 1},      {125, 35, 125, 16},
  };
  game_task(0);
  for (const Row& r : rows) {
    game_speed = r.speed;
    gext_StartTimer(1, r.ms, 0);
    EXPECT_EQ(game_Timer(1).period, r.period) << r.ms << " " << int(r.speed);
    EXPECT_EQ(game_PeriodTicks(game_Timer(1).period), r.ticks) << r.ms;
  }
  gext_StopTimer(1);
  EXPECT_EQ(game_Timer(1).period, 0);
  // Timer number 3 is refused, so its period stays 0.
  gext_StartTimer(3, 100, 1);
  EXPECT_EQ(game_Timer(3).period, 0);
  // A timer without repeat is cleared by its expiry.
  gext_SetTimer(2, 500, 0);
  Game_6Timer(2);
  EXPECT_EQ(game_Timer(2).period, 0);
  // Expiry clears the running timer only; the table entry keeps the period that was set.
  EXPECT_EQ(game_TableTimer(2).period, 500);
}

TEST_F(ShellTest, TheBufferIsShownOnlyOnTheGameScreen) {
  game_task(0);
  EXPECT_GT(g_shown, 0);
  g_shown = 0;
  g_state = 0;
  GameRefresh(0);
  EXPECT_EQ(g_shown, 0);
  g_state = kGameWaitState;
  GameRefresh(0);
  EXPECT_EQ(g_shown, 1);
}

TEST_F(ShellTest, SuspendPausesThePlayingGameAndResumeRestartsItsTimers) {
  StartPlay(0);
  gext_SetTimer(1, 180, 1);
  GameSuspend(nullptr);
  EXPECT_EQ(game_suspended, 0);
  GameResume(nullptr);
  Digit(3);
  // Just the last event matters here, whatever the suspend sent before it.
  EXPECT_EQ(Calls().back(), (Call{kGameEvResume, 0}));
  // The period comes back although the pause stopped the timer.
  EXPECT_EQ(game_Timer(1).period, 180);
}

TEST_F(ShellTest, UnknownGamesAreRefused) {
  // 3 is the first number past games 0 to 2, which the other tests start.
  game_task(3);
  EXPECT_EQ(game_running, 0);
  game_task(9);
  EXPECT_EQ(game_running, 0);
  EXPECT_EQ(Calls(), std::vector<Call>{});
}

int32_t g_script[8];
int g_script_at = 0;
int32_t Scripted() { return g_script[g_script_at++ % 8]; }

TEST_F(ShellTest, RandomNumbersAndSavedData) {
  const int32_t script[8] = {0, 1, 9, 10, 12345, -1, 7, 3};
  std::memcpy(g_script, script, sizeof(script));
  g_script_at = 0;
  game_SetRandomSource(Scripted);
  std::vector<int32_t> got;
  for (int i = 0; i < 6; ++i) got.push_back(gext_Random(5, 15));
  // The result is the low bound plus the raw number modulo the width of 10, so 15 itself is never
  // returned: 9 gives 14 and 10 wraps to 5. The raw number is taken as unsigned; -1 becomes
  // 4294967295, whose remainder 5 gives 10, where a signed remainder would give 4, below the
  // range.
  EXPECT_EQ(got, (std::vector<int32_t>{5, 6, 14, 5, 10, 5 + static_cast<int32_t>(0xFFFFFFFFu % 10)}));
  // An empty or reversed range gives the low bound.
  EXPECT_EQ(gext_Random(4, 4), 4);
  EXPECT_EQ(gext_Random(4, 1), 4);
  // Drops the script, so the numbers below come from the seeded generator, where the same seed
  // must repeat the same number.
  game_SetRandomSource(nullptr);
  gext_SeedRandom(77);
  const int32_t a = gext_Random(0, 1000);
  gext_SeedRandom(77);
  EXPECT_EQ(gext_Random(0, 1000), a);

  uint8_t buffer[kGameStoreSize];
  std::memset(buffer, 0xAB, sizeof(buffer));
  // There is no stored block for game 3, so the read leaves the buffer as it was.
  gext_ReadData(3, buffer);
  EXPECT_EQ(buffer[0], 0xAB);
  gext_WriteData(3, buffer);
  gext_WriteData(1, buffer);
  // Cleared so that the 0xAB found below can only have come from the stored block.
  std::memset(buffer, 0, sizeof(buffer));
  gext_ReadData(1, buffer);
  EXPECT_EQ(buffer[81], 0xAB);
}

}  // namespace
