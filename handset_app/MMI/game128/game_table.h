// The games' descriptor table and the protocol between the shell and a
// game's entry: the entry events and results, the game events of the keys
// and the shell's states. The rows of games the program does not hold yet
// carry the least form of an entry, which draws the shared screens'
// backgrounds and a play screen that plays on until the game is ended, and
// is remembered then so that the continue item offers it.
#pragma once

#include <cstdint>

// A game's entry: (event, argument) -> result (the events below).
using GameEntry = int32_t (*)(int32_t event, int32_t argument);

struct GameRow {
  const char* title;
  const char* short_name;
  GameEntry entry;
  int32_t reserved;
  int32_t width;
  int32_t height;
  int32_t saved_length;
};
// Row n of the descriptor table (the end row, all zero, for a number
// without a descriptor).
const GameRow& GameTableRow(int32_t n);
// The number of games with a descriptor.
int32_t GameCount();
// Puts `entry` in place of game n's entry (tests); returns the one before.
GameEntry game_SetEntry(int32_t n, GameEntry entry);

// Entry events and results.
enum : int32_t {
  kGameEvMenu = 0,
  kGameEvNew = 1,
  kGameEvPause = 2,
  kGameEvResume = 3,
  kGameEvTick = 4,
  kGameEvKey = 5,
  kGameEvStop = 6,
  kGameEvScores = 7,
  kGameEvScoresRedraw = 8,
  kGameEvHelp = 9,
  kGameEvHelpTick = 10,
};
constexpr int32_t kGameCanContinue = 1;
constexpr int32_t kGameOver = 2;
constexpr int32_t kGameOverHighScore = 3;

// Game events of the keys.
enum : int32_t {
  kGameKeyPause = 23,
  kGameKeyEnd = 25,
  kGameKeyLeft = 26,
  kGameKeyRight = 27,
  kGameKeyUp = 28,
  kGameKeyDown = 29,
  kGameKeySelect = 30,
};

// Shell states.
enum : int32_t { kGameMenu = 0, kGamePlay = 1, kGameNameEntry = 2, kGameScores = 3, kGameHelp = 4 };

