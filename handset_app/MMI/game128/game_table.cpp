/*
 * Holds the one table of the games' descriptors and serves its rows by number. A number outside
 * the table reads as the all-zero end row, so a caller can test for a null entry, while replacing
 * an entry there does nothing and returns null.
 */
#include "handset_app/MMI/game128/game_table.h"

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/daziv.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/gfx.h"
#include "handset_app/MMI/game128/hamster.h"

namespace {

constexpr int32_t kSavedLength = kGameStoreSize;
const char* const kTitles[] = {"Daziv aziz", "Zo! Razivor", "Bowling"};

GameRow g_table[] = {
    {kTitles[0], "Daziv", daziv_Entry, 0, kGameSide, kGameSide, kSavedLength},
    {kTitles[1], "Razivor", HamsterEntry, 0, kGameSide, kGameSide, kSavedLength},
    {kTitles[2], "Bowling", bowling_Entry, 0, kGameSide, kGameSide, kSavedLength},
    {nullptr, nullptr, nullptr, 0, 0, 0, 0},
};
// Leaves out the end row: four rows give 3, which is also the end row's index.
constexpr int32_t kRows = static_cast<int32_t>(sizeof(g_table) / sizeof(g_table[0])) - 1;

}  // namespace

const GameRow& GameTableRow(int32_t n) { return n >= 0 && n < kRows ? g_table[n] : g_table[kRows]; }

int32_t GameCount() { return kRows; }

GameEntry game_SetEntry(int32_t n, GameEntry entry) {
  if (n < 0 || n >= kRows) return nullptr;
  const GameEntry before = g_table[n].entry;
  g_table[n].entry = entry;
  return before;
}
