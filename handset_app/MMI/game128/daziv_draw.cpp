/*
 * Paints the game's screens from DazivGame, using pictures that are looked up once and then kept.
 * daziv_DrawStageBackground composes the still part of a stage and saves it; the start, play, game
 * over and bonus-cleared screens restore that copy and paint over it, so it has to run first and
 * again whenever the stage changes. daziv_DrawScreen picks the painter from the screen field.
 * Painting is not read-only: it caps the lives, turns hit pots back to plain ones and runs the
 * flash of a lost ball, the last two only when told to advance.
 */
#include <cstdio>

#include "handset_app/MMI/game128/daziv.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

constexpr int kBackgrounds = 10;
constexpr int kChapterPictures = 4;
constexpr int kBeeImages = 5;
constexpr int32_t kDarker = 4;

// The tables for bricks, items and chapters are indexed directly by the game's own numbers, so
// they have one extra entry and entry 0 stays null. Callers test the range before they index.
struct Art {
  const uint8_t* brick[kDazivUnbreakable + 1];
  const uint8_t* paddle;
  const uint8_t* paddle_wide;
  const uint8_t* paddle_tilt;
  const uint8_t* paddle_wide_tilt;
  const uint8_t* ball;
  const uint8_t* ball_pierce;
  const uint8_t* item[kDazivItemWide + 1];
  const uint8_t* digit[10];
  const uint8_t* bee[kBeeImages];
  const uint8_t* pot;
  const uint8_t* pot_hit;
  const uint8_t* top;
  const uint8_t* side;
  const uint8_t* bonus_frame;
  const uint8_t* emblem;
  const uint8_t* life;
  const uint8_t* sound_off;
  const uint8_t* hive;
  const uint8_t* honey;
  const uint8_t* background[kBackgrounds];
  const uint8_t* chapter[kChapterPictures + 1];
  const uint8_t* menu_bg;
  const uint8_t* select;
  const uint8_t* score_bg;
  const uint8_t* title;
  const uint8_t* heading_scores;
  const uint8_t* help_text;
  const uint8_t* stage_heading;
  const uint8_t* stage_label;
  const uint8_t* start_prompt;
  const uint8_t* select_prompt;
  const uint8_t* over_game;
  const uint8_t* over_over;
  const uint8_t* over_prompt;
  const uint8_t* bonus_caption;
};

// With n of 0 or more the number is appended to the name, so Find("daziv_brick", 2) looks up
// "daziv_brick2"; the default of -1 uses the name as it stands.
const uint8_t* Find(const char* name, int n = -1) {
  char full[48];
  if (n >= 0) {
    std::snprintf(full, sizeof(full), "%s%d", name, n);
    return game_FindImage(full);
  }
  return game_FindImage(name);
}

const Art& A() {
  // The static is filled on the first call, so the lookups by name run once and not on every
  // frame.
  static const Art art = [] {
    Art a{};
    for (int n = 1; n <= kDazivUnbreakable; ++n) a.brick[n] = Find("daziv_brick", n);
    a.paddle = Find("daziv_paddle");
    a.paddle_wide = Find("daziv_paddle_wide");
    a.paddle_tilt = Find("daziv_paddle_tilt");
    a.paddle_wide_tilt = Find("daziv_paddle_wide_tilt");
    a.ball = Find("daziv_ball");
    a.ball_pierce = Find("daziv_ball_pierce");
    // Kinds 1 and 2 share one picture; the kinds that still fall start at kDazivItemNormal.
    a.item[1] = a.item[2] = Find("daziv_item_caught");
    a.item[kDazivItemNormal] = Find("daziv_item_normal");
    a.item[kDazivItemPierce] = Find("daziv_item_pierce");
    a.item[kDazivItemCatch] = Find("daziv_item_catch");
    a.item[kDazivItemWide] = Find("daziv_item_wide");
    for (int n = 0; n < 10; ++n) a.digit[n] = Find("daziv_digit", n);
    for (int n = 0; n < kBeeImages; ++n) a.bee[n] = Find("daziv_bee", n);
    a.pot = Find("daziv_pot");
    a.pot_hit = Find("daziv_pot_hit");
    a.top = Find("daziv_top");
    a.side = Find("daziv_side");
    a.bonus_frame = Find("daziv_bonus_frame");
    a.emblem = Find("daziv_emblem");
    a.life = Find("daziv_life");
    a.sound_off = Find("daziv_sound_off");
    a.hive = Find("daziv_hive");
    a.honey = Find("daziv_honey");
    for (int n = 0; n < kBackgrounds; ++n) a.background[n] = Find("daziv_bg", n);
    for (int n = 1; n <= kChapterPictures; ++n) a.chapter[n] = Find("daziv_chapter", n);
    a.menu_bg = Find("daziv_menu_bg");
    a.select = Find("daziv_select");
    a.score_bg = Find("daziv_score_bg");
    a.title = Find("daziv_title");
    a.heading_scores = Find("daziv_heading_scores");
    a.help_text = Find("daziv_help_text");
    a.stage_heading = Find("daziv_stage_heading");
    a.stage_label = Find("daziv_stage_label");
    a.start_prompt = Find("daziv_start_prompt");
    a.select_prompt = Find("daziv_select_prompt");
    a.over_game = Find("daziv_over_game");
    a.over_over = Find("daziv_over_over");
    a.over_prompt = Find("daziv_over_prompt");
    a.bonus_caption = Find("daziv_bonus_caption");
    return a;
  }();
  return art;
}

// Digits of value, units first, at x - pitch * i.
void Digits(int32_t value, int count, int32_t x, int32_t pitch, int32_t y) {
  // Exactly count digits are drawn, with leading zeros and without any higher digits: value 7 with
  // count 2, x 95 and pitch 9 puts 7 at 95 and 0 at 86. The value must not be negative, because
  // its remainder indexes the digit table.
  for (int i = 0; i < count; ++i) {
    gfx_DrawImage(A().digit[value % 10], x - pitch * i, y);
    value /= 10;
  }
}

// A picture drawn darker while game_blink is 0.
void Blinking(const uint8_t* image, int32_t x, int32_t y) {
  if (game_blink == 0) {
    gfx_PushNormalBrightness();
    gfx_SetBrightness(kDarker);
  }
  gfx_DrawImage(image, x, y);
  if (game_blink == 0) gfx_PopBrightness();
}

// Odd columns sit 4 pixels lower, half the row height of 8, which gives the honeycomb its offset.
// In row 2, column 2 starts at 17 + 16 = 33 and column 3 at 21 + 16 = 37.
int32_t BrickTop(int c, int r) { return (c % 2 == 0 ? 17 : 21) + 8 * r; }

void SideFramesAndLives() {
  DazivGame& g = daziv_State();
  gfx_DrawImage(A().side, 0, 17);
  gfx_DrawImage(A().side, 124, 17);
  // This writes to the game state, so a surplus life is really dropped, not just left undrawn.
  if (g.lives > kDazivMaxLives) g.lives = kDazivMaxLives;
  for (int32_t i = 0; i < g.lives; ++i) gfx_DrawImage(A().life, 5 + 16 * i, 3);
}

// Shows the last four digits only: 12345 appears as 2345.
void Score() { Digits(daziv_State().score % 10000, 4, 100, 7, 1); }

void BonusField(bool advance) {
  DazivGame& g = daziv_State();
  gfx_DrawImage(A().bonus_frame, 43, 18);
  for (const DazivBee& bee : g.bees) {
    if (bee.active != 0 && bee.image >= 0 && bee.image < kBeeImages) gfx_DrawImage(A().bee[bee.image], bee.x, bee.y);
  }
  for (int r = 0; r < kDazivPotRows; ++r) {
    for (int c = 0; c < kDazivPotColumns; ++c) {
      // A reference, because a hit pot is written back below. 0 is an empty cell, 2 a pot just
      // hit.
      uint8_t& pot = g.pots[r][c];
      if (pot == 0) continue;
      gfx_DrawImage(pot == 2 ? A().pot_hit : A().pot, 47 + 5 * c, (c % 2 == 0 ? 22 : 25) + 5 * r);
      // The hit picture lasts until one advancing repaint has shown it; other repaints leave it in
      // place.
      if (pot == 2 && advance) pot = 1;
    }
  }
}

void DrawPaddle() {
  const DazivGame& g = daziv_State();
  const bool wide = g.wide != 0;
  if (g.tilt == kDazivFlat) {
    gfx_DrawImage(wide ? A().paddle_wide : A().paddle, g.paddle_x, g.paddle_y);
  } else {
    // Raised at the left: the picture raised at the right, mirrored.
    const uint8_t* image = wide ? A().paddle_wide_tilt : A().paddle_tilt;
    if (g.tilt == kDazivTiltRight) {
      gfx_DrawImage(image, g.paddle_x, g.paddle_y);
    } else {
      // The mirrored picture is given the paddle's right edge as its x, so paddle_w has to match
      // the picture in use.
      gfx_DrawImageFlip(image, g.paddle_x + g.paddle_w, g.paddle_y, 1);
    }
  }
}

void DrawSelect() {
  const DazivGame& g = daziv_State();
  gfx_ResetClip();
  gfx_DrawImage(A().select, 1, 1);
  gfx_DrawImage(A().hive, 82, 62);
  gfx_SetPen(kGfxBlack);
  gfx_Rect(0, 0, kGameSide - 1, kGameSide - 1);
  gfx_DrawImage(A().honey, 72, 67);
  // game_phase3 indexes the bee table unchecked, so it must stay below kBeeImages.
  gfx_DrawImage(A().bee[game_phase3], 67, 86);
  gfx_DrawImage(A().bee[3], 15, 55 + game_blink);
  if (g.variant == 0) gfx_DrawImage(A().title, 64, 7);
  // With nothing unlocked there is no stage to choose, so the chooser below is skipped.
  if (g.unlocked == 0) {
    if (g.variant == 0) Blinking(A().start_prompt, 64, 114);
    return;
  }
  char text[20];
  // The gap leaves room for the label picture drawn over it afterwards, and %2d keeps the text
  // equally long for stages 1 to 50.
  std::snprintf(text, sizeof(text), "<          %2d>", static_cast<int>(g.stage));
  gfx_DrawText(64, 114, text, 2, kGfxWhite, kGfxBlack, kGfxAlignCentre, 1);
  if (g.variant == 0) {
    gfx_DrawImage(A().stage_label, 38, 115);
    Blinking(A().select_prompt, 64, 98);
  }
}

void DrawStart() {
  const DazivGame& g = daziv_State();
  gfx_RestoreScreen();
  if (g.variant == 0) gfx_DrawImage(A().stage_heading, 25, 64);
  Digits(g.stage, 2, 95, 9, 64);
}

void DrawOver() {
  const DazivGame& g = daziv_State();
  gfx_RestoreScreen();
  if (g.variant == 0) {
    gfx_DrawImage(A().over_game, 27, 38);
    gfx_DrawImage(A().over_over, 67, 38);
  }
  gfx_DrawImage(A().bee[game_blink != 0 ? 4 : 3], 64, 90);
  if (g.variant == 0) gfx_DrawImage(A().over_prompt, 28, 99);
}

void DrawBonusCleared() {
  const DazivGame& g = daziv_State();
  gfx_RestoreScreen();
  gfx_DrawImage(A().bonus_frame, 43, 18);
  // Cycles through the bee pictures and shifts between two positions: counter 7 gives step 2,
  // drawn at x 47, and counter 8 gives step 3 at x 42.
  const int32_t step = g.counter % kBeeImages;
  gfx_DrawImage(A().bee[step], step % 2 == 0 ? 47 : 42, 25);
  Score();
  if (g.variant == 0) gfx_DrawImage(A().bonus_caption, 30, 45);
  SideFramesAndLives();
}

void DrawChapter() {
  const DazivGame& g = daziv_State();
  gfx_ResetClip();
  gfx_Fill(kGfxBlack);
  // Stages 20 to 29 give picture 2. Stage 50 gives 5, which has no picture, so the screen stays
  // black.
  const int32_t n = g.stage / 10;
  if (n >= 1 && n <= kChapterPictures) gfx_DrawImage(A().chapter[n], 0, 22);
}

}  // namespace

void daziv_DrawMenu() {
  const DazivGame& g = daziv_State();
  gfx_ResetClip();
  gfx_DrawImage(A().menu_bg, 0, 0);
  if (g.variant == 0) gfx_DrawImage(A().title, 64, 7);
  if (game_blink == 1) {
    gfx_DrawImage(A().bee[3], 12, 18 * g.cursor + 36);
  } else {
    gfx_DrawImage(A().bee[4], 12, 18 * g.cursor + 37);
  }
}

void daziv_DrawStageBackground() {
  const DazivGame& g = daziv_State();
  gfx_ResetClip();
  gfx_Fill(kGfxBlack);
  // Stages count from 1 and the backgrounds from 0, repeating every ten: stage 11 uses 0 again.
  // Adding kBackgrounds keeps the index valid for stage 0, where -1 becomes 9.
  gfx_DrawImage(A().background[((g.stage - 1) % kBackgrounds + kBackgrounds) % kBackgrounds], 4, 17);
  gfx_DrawImage(A().top, 0, 0);
  gfx_DrawImage(A().emblem, 2, 1);
  Digits(g.stage, 2, 63, 7, 1);
  // The side frames too, for the screens shown over the background.
  gfx_DrawImage(A().side, 0, 17);
  gfx_DrawImage(A().side, 124, 17);
  // Saved before any ball, brick or score is drawn, so each restore wipes the previous frame's
  // moving parts.
  gfx_SaveScreen();
}

void daziv_DrawPlay(bool advance) {
  DazivGame& g = daziv_State();
  gfx_RestoreScreen();
  if (g.stage == kDazivBonusStage) BonusField(advance);
  Score();
  for (int r = 0; r < kDazivRows; ++r) {
    for (int c = 0; c < kDazivColumns; ++c) {
      const uint8_t cell = g.bricks[r][c];
      // Cells above kDazivUnbreakable are skipped, as the table has no entry for them.
      if (cell != 0 && cell <= kDazivUnbreakable) gfx_DrawImage(A().brick[cell], 4 + 9 * c, BrickTop(c, r));
    }
  }
  for (const DazivItem& item : g.items) {
    if (item.kind > kDazivItemFree && item.kind <= kDazivItemWide) gfx_DrawImage(A().item[item.kind], item.x, item.y);
  }
  // Kept in a local because miss may be cleared below, and a repaint without advance must not use
  // up a flash step.
  const bool flashing = g.miss != 0 && advance;
  // The level is used before it is lowered: a flash of 3 paints at 3, 2 and 1, and the third frame
  // ends it and starts miss_delay.
  if (flashing) gfx_SetBrightness(g.flash--);
  if (g.miss_delay == 0) DrawPaddle();
  if (g.miss == 0) gfx_DrawImage(g.special == kDazivPiercing ? A().ball_pierce : A().ball, g.x, g.y);
  // Drawn after the items and the ball, so the frames cover whatever reaches the edges.
  SideFramesAndLives();
  if (flashing) {
    gfx_PopBrightness();
    if (g.flash <= 0) {
      g.miss = 0;
      g.miss_delay = kDazivMissDelay;
    }
  }
}

void daziv_DrawScreen(bool advance) {
  switch (daziv_State().screen) {
    case kDazivSelect:
      DrawSelect();
      break;
    case kDazivStart:
      DrawStart();
      break;
    case kDazivPlay:
      daziv_DrawPlay(advance);
      break;
    case kDazivOver:
      DrawOver();
      break;
    case kDazivBonusCleared:
      DrawBonusCleared();
      break;
    case kDazivChapter:
      DrawChapter();
      break;
    // Any other screen value paints nothing and leaves the display as it was.
    default:
      break;
  }
}

void daziv_DrawScoreBackground() {
  gfx_ResetClip();
  gfx_DrawImage(A().score_bg, 0, 0);
  if (daziv_State().variant == 0) gfx_DrawImage(A().heading_scores, 26, 2);
}

void daziv_DrawHelp() {
  gfx_ResetClip();
  gfx_DrawImage(A().score_bg, 0, 0);
  if (daziv_State().variant == 0) {
    gfx_DrawImage(A().help_text, 16, 5);
  } else {
    gfx_DrawImage(A().paddle, 16, 24);
    gfx_DrawImage(A().bee[2], 33, 30);
  }
}

void daziv_DrawSoundOff() {
  // Only adds the mark. Turning the sound on again needs the picture beneath repainted to remove
  // it.
  if (daziv_State().sound == 0) gfx_DrawImage(A().sound_off, 110, 0);
}
