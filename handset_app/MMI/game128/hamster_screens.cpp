/*
 * Draws the screens of the hamster game into the drawing library's buffer and starts its sounds,
 * finding both by name. Nothing here flushes the buffer; that is left to the caller. The play
 * screen has two layers: Scene draws the stage picture and the grid and stores them, and
 * hamster_DrawPlay brings that layer back on each call and puts the moving parts on top. The rules
 * set `redraw` when the lower layer has to be built again. Headings, logo, captions and banners
 * appear only in variant 0.
 */
#include "handset_app/MMI/game128/hamster_screens.h"

#include <cstdio>

#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_sounds.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

constexpr uint8_t kCellColour = kGfxBlack;
constexpr uint8_t kEdgeColour = kGfxWhite;
constexpr uint8_t kTrailColour = kGfxWhite;
constexpr uint8_t kProgressColour = 168;
constexpr int32_t kDimLevel = 5;

const uint8_t* Image(const char* name) { return game_FindImage(name); }

const uint8_t* Numbered(const char* format, int32_t n) {
  char name[40];
  std::snprintf(name, sizeof(name), format, static_cast<int>(n));
  return game_FindImage(name);
}

const uint8_t* Numbered2(const char* format, int32_t a, int32_t b) {
  char name[40];
  std::snprintf(name, sizeof(name), format, static_cast<int>(a), static_cast<int>(b));
  return game_FindImage(name);
}

// A cell is 3 by 3 pixels and the grid begins at (1, 22), so column 10, row 5 lies at (31, 37).
int32_t CellX(int32_t column) { return 3 * column + 1; }
int32_t CellY(int32_t row) { return 3 * row + 22; }

uint8_t At(const HamsterGame& g, int32_t c, int32_t r) {
  if (c < 0 || c >= kHamsterColumns || r < 0 || r >= kHamsterRows) return kHamsterClaimed;
  return g.grid[hamster_Index(c, r)];
}

void DrawGrid(const HamsterGame& g) {
  for (int32_t c = 0; c < kHamsterColumns; ++c) {
    for (int32_t r = 0; r < kHamsterRows; ++r) {
      const int32_t x = CellX(c);
      const int32_t y = CellY(r);
      // Open and trail cells cover the stage picture in black. Claimed cells are not painted over,
      // so the picture shows through as ground is won.
      if (At(g, c, r) != kHamsterClaimed) {
        gfx_SetPen(kCellColour);
        gfx_FillRect(x, y, x + 3, y + 3);
        continue;
      }
      if (c == 0 || r == 0 || c == kHamsterColumns - 1 || r == kHamsterRows - 1) continue;
      gfx_SetPen(kEdgeColour);
      if (At(g, c - 1, r) == kHamsterOpen) gfx_VLine(x, y, y + 2);
      if (At(g, c + 1, r) == kHamsterOpen) gfx_VLine(x + 2, y, y + 2);
      if (At(g, c, r - 1) == kHamsterOpen) gfx_HLine(x, x + 2, y);
      if (At(g, c, r + 1) == kHamsterOpen) gfx_HLine(x, x + 2, y + 2);
    }
  }
}

void Scene(HamsterGame& g) {
  hamster_DrawStagePicture();
  // The sound of a claim waits for the scene to be rebuilt. When several power-ups run, the first
  // of fast, slow and life decides which one is played.
  if (g.claim_flag != 0 && g.sound_on != 0) {
    int32_t role = kHamsterSoundClaim;
    if (g.power[kHamsterFast] > 0) {
      role = kHamsterSoundClaimFast;
    } else if (g.power[kHamsterSlow] > 0) {
      role = kHamsterSoundClaimSlow;
    } else if (g.power[kHamsterLife] > 0) {
      role = kHamsterSoundClaimLife;
    }
    hamster_PlaySound(role);
    g.claim_flag = 0;
  }
  DrawGrid(g);
  // Stored before a trail, enemy or hamster is drawn, so that restoring it wipes out their old
  // places.
  gfx_SaveScreen();
  g.redraw = 0;
}

void DrawHamster(const HamsterGame& g) {
  const int32_t frame = g.frame == 0 ? 0 : 1;
  const int32_t hx = 3 * g.column + 3;
  const int32_t hy = 3 * g.row + 24;
  // The tick that takes the last life still draws the play screen, but without the hamster.
  if (g.death >= 3 && g.lives < 0) return;
  static const char* const kDirections[4] = {"up", "right", "down", "left"};
  // Value 3 has no case, so the hamster is missing for one tick between the hit pictures and the
  // flight.
  switch (g.death) {
    case 0:
      if (g.direction == kHamsterStanding) {
        gfx_DrawImage(Numbered("hamster_stand_%d", frame), hx, hy);
      } else {
        char name[32];
        // The keys set only even directions, so halving 0, 2, 4 and 6 picks up, right, down and
        // left.
        std::snprintf(name, sizeof(name), "hamster_%s_%d", kDirections[(g.direction / 2) % 4], static_cast<int>(frame));
        gfx_DrawImage(Image(name), hx, hy);
      }
      break;
    case 1:
    case 2:
      gfx_DrawImage(Numbered("hamster_hit_%d", g.death - 1), hx, hy);
      break;
    case 4:
      gfx_DrawImage(Image("hamster_fly_0"), 64, 76);
      break;
    case 5:
    case 6: {
      // First two thirds, then one third of the way is left. For origin column 6, fly_column is
      // 15: x goes from 64 to 49 and 34, and the landing is at 19.
      const int32_t k = g.death == 5 ? 2 : 1;
      gfx_DrawImage(Image("hamster_fly_1"), 3 * g.origin_column + k * g.fly_column + 1,
                    3 * g.origin_row + k * g.fly_row + 22);
      break;
    }
    case 7:
      gfx_DrawImage(Image("hamster_fly_2"), 3 * g.origin_column + 1, 3 * g.origin_row + 22);
      break;
    default:
      break;
  }
}

void DrawStatus(const HamsterGame& g) {
  gfx_DrawImage(Image("hamster_lives"), 15, 11);
  // A life count below 0 (the last tick of a game) shows as 0.
  const int32_t lives = g.lives < 0 ? 0 : g.lives > 9 ? 9 : g.lives;
  const char digit[2] = {static_cast<char>('0' + lives), '\0'};
  gfx_DrawText(29, 8, digit, 1, kGfxWhite, 0, kGfxAlignLeft, 0);
  if (g.progress > 0) {
    gfx_SetPen(kProgressColour);
    gfx_FillRect(47, 7, 47 + g.progress, 15);
  }
  // Cut to 16 bits, the number has at most five digits and fits the buffer.
  char score[8];
  std::snprintf(score, sizeof(score), "%d", static_cast<int>(static_cast<int32_t>(g.score) & 0xFFFF));
  gfx_DrawText(90, 8, score, 1, kGfxWhite, 0, kGfxAlignLeft, 0);
}

void DrawBanners(const HamsterGame& g) {
  int32_t best = 0;
  for (const int32_t slot : g.power) best = slot > best ? slot : best;
  // The newest power-up has the highest count, and PlayTick counts down after drawing, so its
  // banner is seen for five play ticks.
  if (best < kHamsterPowerUpTicks - 4 || g.variant != 0) return;
  for (int32_t i = 0; i < kHamsterPowerUps; ++i) {
    if (g.power[i] == best) gfx_DrawImage(Numbered("hamster_banner_%d", i), 64, 50 + 14 * i);
  }
}

// The title's hamster run-in, by title counter 1..10.
constexpr int32_t kRunX[10] = {100, 96, 92, 88, 84, 80, 76, 72, 68, 64};
constexpr int32_t kRunY[10] = {80, 78, 76, 75, 74, 74, 74, 74, 74, 74};

void Logo(int32_t x, int32_t y, bool lit) { gfx_DrawImage(Image(lit ? "hamster_logo_lit" : "hamster_logo"), x, y); }

}  // namespace

void hamster_DrawStagePicture() {
  gfx_ResetClip();
  gfx_DrawImage(Numbered("hamster_stage_%d", hamster_Game().stage % kHamsterStages), 0, 0);
}

void hamster_DrawPlay() {
  HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  if (g.redraw != 0) Scene(g);
  gfx_RestoreScreen();
  // The trail disappears from view at the second step of a hit, while the grid keeps it until
  // HitSequence sweeps it.
  if (g.death < 2) {
    gfx_SetPen(kTrailColour);
    // Entry 0 is the claimed cell the trail started from and is skipped. After a walk from (0, 5)
    // to (3, 5) the stack holds columns 0, 1 and 2; squares appear at 1 and 2, and the hamster
    // stands at 3.
    for (int32_t i = g.trail_count - 1; i >= 1; --i) {
      const int32_t x = CellX(g.trail[i] >> 8);
      const int32_t y = CellY(g.trail[i] & 0xFF);
      gfx_FillRect(x, y, x + 2, y + 2);
    }
  }
  for (int32_t i = 0; i < g.enemy_count; ++i) {
    const HamsterEnemy& e = g.enemies[i];
    if (e.state >= kHamsterGone) continue;
    gfx_DrawImage(Numbered2("hamster_enemy_%d_%d", e.kind % 4, e.state), 3 * e.column + 3, 3 * e.row + 24);
  }
  DrawHamster(g);
  DrawBanners(g);
  DrawStatus(g);
}

void hamster_DrawMenu() {
  const HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  gfx_Fill(kGfxWhite);
  gfx_DrawImage(Image("hamster_menu"), 0, 0);
  if (g.variant == 0) Logo(64, 24, game_blink == 1);
  gfx_DrawImage(Numbered("hamster_cursor_%d", game_blink), 20, 43 + 18 * g.cursor);
}

void hamster_DrawTitle() {
  const HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  gfx_Fill(kGfxWhite);
  gfx_DrawImage(Image("hamster_title"), 0, 0);
  gfx_DrawImage(Image("hamster_deco"), 3, 54);
  gfx_DrawImage(Image("hamster_deco"), 3, 124);
  const int32_t t = g.title_counter;
  const int32_t frame = t % 2;
  // Counts 1 to 10 index the run-in tables as t - 1, and at 0 there is no hamster yet. From 11 on
  // it stands still, with the logo lit at 12 only.
  if (t >= 1 && t <= 10) {
    gfx_DrawImage(Numbered("hamster_left_%d", frame), kRunX[t - 1], kRunY[t - 1]);
  } else if (t >= 11) {
    gfx_DrawImage(Numbered("hamster_stand_%d", frame), 64, 74);
    if (g.variant == 0) Logo(64, 30, t == 12);
  }
  if (game_phase3 <= 1 && g.variant == 0) gfx_DrawImage(Image("hamster_prompt"), 64, 123);
}

void hamster_DrawScreen() {
  const HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  switch (g.screen) {
    case kHamsterNextStage:
      gfx_Fill(kGfxBlack);
      gfx_PushNormalBrightness();
      // The level belongs to the shared drawing context, so the change has to stay between push
      // and pop. The heading is drawn after the pop.
      gfx_SetBrightness(kDimLevel);
      // StartNextStage raises the stage number only when this screen ends, so the preview adds 1.
      gfx_DrawImage(Numbered("hamster_stage_%d", (g.stage + 1) % kHamsterStages), 0, 0);
      gfx_PopBrightness();
      if (g.variant == 0) {
        gfx_DrawImage(Image("hamster_stage_heading"), 64, 54);
        gfx_DrawImage(Numbered("hamster_number_%d", (g.stage + 1) % kHamsterStages), 64, 113);
      }
      break;
    case kHamsterGameOver:
      gfx_Fill(kGfxWhite);
      if (g.variant == 0) gfx_DrawImage(Image("hamster_over_heading"), 64, 64);
      gfx_DrawImage(Numbered("hamster_over_%d", game_blink), 64, 64);
      break;
    case kHamsterCleared:
      gfx_Fill(kGfxBlack);
      hamster_DrawStagePicture();
      if (g.variant == 0) gfx_DrawImage(Image("hamster_clear_heading"), 64, 54);
      break;
    case kHamsterAllCleared:
      gfx_DrawImage(Image("hamster_ending"), 0, 0);
      gfx_DrawImageFlip(Image("hamster_figure"), 64, 85, g.title_counter % 2 == 0 ? 1 : 0);
      // The counter reaches 9 and later only swings between 11 and 12, so the captions stay on
      // while the figure above keeps flipping.
      if (g.title_counter > 8 && g.variant == 0) {
        gfx_DrawImage(Image("hamster_caption_0"), 39, 20);
        gfx_DrawImage(Image("hamster_caption_1"), 79, 20);
        gfx_DrawImage(Image("hamster_caption_2"), 64, 40);
      }
      break;
    default:
      break;
  }
}

void hamster_DrawFinish() {
  const HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  gfx_Fill(kGfxWhite);
  gfx_DrawImage(Image("hamster_title"), 0, 0);
  if (g.variant == 0) gfx_DrawImage(Image("hamster_scores_heading"), 64, 12);
}

void hamster_DrawHelp() {
  const HamsterGame& g = hamster_Game();
  gfx_ResetClip();
  gfx_Fill(kGfxBlack);
  if (g.variant == 0) gfx_DrawImage(Image("hamster_help"), 64, 64);
}

void hamster_DrawSoundOff() {
  // Tick calls this after the screen is drawn, so the sign lies on top.
  if (hamster_Game().sound_on == 0) gfx_DrawImage(Image("hamster_sound_off"), 4, 107);
}

void hamster_PlaySound(int32_t role) {
  // Indexed by the sound roles, so the names must stay in the order of those constants.
  static const char* const kSounds[] = {"hamster_title",      "hamster_death",      "hamster_claim",
                                        "hamster_claim_fast", "hamster_claim_slow", "hamster_claim_life",
                                        "hamster_cleared",    "hamster_next_stage", "hamster_all_cleared"};
  constexpr int32_t kRoles = static_cast<int32_t>(sizeof(kSounds) / sizeof(kSounds[0]));
  if (hamster_Game().sound_on == 0 || role < 0 || role >= kRoles) return;
  uint32_t length = 0;
  const uint8_t* record = game_FindSound(kSounds[role], &length);
  if (record != nullptr) gext_PlaySound(record, length);
}
