#include "handset_app/MMI/game128/game_table.h"

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

constexpr int32_t kSavedLength = 82;
constexpr uint8_t kBackground = 140 + 16;  // a dark blue of the extra colours
constexpr uint8_t kAccent = 140 + 21;       // the yellow of the extra colours
constexpr int32_t kCentre = kGameSide / 2;
constexpr int32_t kPlayTickMs = 250;

const char* const kTitles[] = {"Daziv aziz", "Zo! Razivor", "Bowling"};

void Background(const char* heading) {
  gfx_ResetClip();
  gfx_Fill(kBackground);
  gfx_SetPen(kAccent);
  gfx_Rect(1, 1, kGameSide - 2, kGameSide - 2);
  gfx_DrawText(kCentre, 8, heading, 2, kGfxWhite, 0, kGfxAlignCentre, 0);
}

void MenuScreen(const char* title, int32_t argument) {
  Background(argument / 10 == 0 ? title : "");
  const int32_t y = 55 + 18 * (argument % 10 - 1) + 7;
  gfx_SetPen(kAccent);
  for (int32_t i = 0; i < 5; ++i) gfx_VLine(20 + i, y - 4 + i, y + 4 - i);
}

void PlayScreen(const char* title) {
  Background(title);
  gfx_DrawText(kCentre, 56, "COMING SOON", 1, kGfxWhite, 0, kGfxAlignCentre, 0);
  gfx_DrawText(kCentre, 70, "END LEAVES", 1, kAccent, 0, kGfxAlignCentre, 0);
}

// The least form of game n's entry.
template <int kGame>
int32_t LeastEntry(int32_t event, int32_t argument) {
  const char* title = kTitles[kGame];
  switch (event) {
    case kGameEvMenu:
      MenuScreen(title, argument);
      return 0;
    case kGameEvNew:
      gext_SetTimer(0, kPlayTickMs, 1);
      PlayScreen(title);
      GameFlush(GameGetBuffer(0));
      return 0;
    case kGameEvResume:
      PlayScreen(title);
      GameFlush(GameGetBuffer(0));
      return 0;
    case kGameEvPause:
      PlayScreen(title);
      gfx_DrawImage(game_FindImage("paused"), kCentre, kCentre);
      GameFlush(GameGetBuffer(0));
      return kGameCanContinue;
    case kGameEvStop:
      return kGameCanContinue;
    case kGameEvScores:
    case kGameEvScoresRedraw:
      gfx_ResetClip();
      gfx_Fill(kGfxWhite);
      gfx_SetPen(kGfxGrey);
      gfx_Rect(1, 1, kGameSide - 2, kGameSide - 2);
      gfx_DrawText(kCentre, 8, "HIGH SCORES", 2, kGfxBlack, 0, kGfxAlignCentre, 0);
      return 0;
    case kGameEvHelp:
      Background("HELP");
      gfx_DrawText(6, 30, "2 4 6 8 MOVE", 1, kGfxWhite, 0, kGfxAlignLeft, 0);
      gfx_DrawText(6, 42, "5 OR OK SELECTS", 1, kGfxWhite, 0, kGfxAlignLeft, 0);
      gfx_DrawText(6, 54, "C PAUSES", 1, kGfxWhite, 0, kGfxAlignLeft, 0);
      gfx_DrawText(6, 66, "END LEAVES", 1, kGfxWhite, 0, kGfxAlignLeft, 0);
      return 0;
    default:
      return 0;
  }
}

GameRow g_table[] = {
    {kTitles[0], "Daziv", LeastEntry<0>, 0, kGameSide, kGameSide, kSavedLength},
    {kTitles[1], "Razivor", LeastEntry<1>, 0, kGameSide, kGameSide, kSavedLength},
    {kTitles[2], "Bowling", bowling_Entry, 0, kGameSide, kGameSide, kSavedLength},
    {nullptr, nullptr, nullptr, 0, 0, 0, 0},
};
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
