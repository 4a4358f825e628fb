/*
 * Runs the bowling game's screens and keys. bowling_Entry takes the shell's events: a tick goes to
 * Tick, which redraws the current screen, and a key goes to Key, which changes only the game
 * record and the sound, so its effect shows at the next tick. Both switch on the screen field, and
 * SetScreen applies a screen's resets before storing it. Control runs from title to mode menu,
 * bowler choice, ball choice and play, where PlayKey steers the throw and bowling_PlayTick
 * advances it. The files of the game share the one record that game() returns.
 */
#include "handset_app/MMI/game128/bowling.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/game128/bowling_draw.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/gfx.h"

namespace bowling {

namespace {

constexpr int32_t kTickMs = 250;
constexpr int32_t kKeyMenuFirst = 1;
constexpr int32_t kKeySound = 11;
constexpr int32_t kKeyZero = 10;
constexpr int32_t kKeyFour = 4;
constexpr int32_t kKeyFive = 5;
constexpr int32_t kKeySix = 6;
constexpr uint8_t kLabelPen = 3;
constexpr uint8_t kDimPen = 43;
constexpr uint8_t kBrightPen = 109;

// Event 0: the shell's menu background.
void MenuBackground(int32_t value) {
  // The value packs two numbers: the tens give the plain flag, the units the cursor's row. With
  // 12, plain becomes 1, the logo is left out and the cursor stands at y 38 + 18 * 2 = 74.
  BowlingGame& g = game();
  g.plain = value / 10;
  gfx_ResetClip();
  gfx_DrawImage(art().menu_background, 0, 0);
  if (g.plain == 0) gfx_DrawImage(art().logo, 64, 11);
  gfx_DrawImage(art().cursor[game_tick_count % 4], 10, 38 + 18 * (value % 10));
  gext_StopSound();
  g.sound_playing = 0;
}

// Plain comes from the menu event, so it is carried across the clearing of the record. The
// clearing must come before the other settings, or it would wipe them.
void NewGame() {
  BowlingGame& g = game();
  const int32_t plain = g.plain;
  g = BowlingGame{};
  g.plain = plain;
  g.ball[0] = 3;
  g.ball[1] = 0;
  g.sound_on = 1;
  bowling_FullReset();
  gext_SetTimer(0, kTickMs, 1);
  SetScreen(kBowlingTitle);
}

void SoundOffSign() {
  if (game().sound_on == 0) gfx_DrawImage(art().sound_off, 1, 4);
}

void TitleTick() {
  BowlingGame& g = game();
  gfx_Fill(0);
  // Called on each title tick, yet it starts the music only while sound_playing is 0.
  PlayOnce(kTitleMusic);
  gfx_DrawImage(art().portrait[0][1], 20, 11);
  gfx_DrawImage(art().portrait[1][0], 79, 11);
  if (g.plain == 0) {
    gfx_DrawImage(art().title_text, 64, 44);
    gfx_DrawImage(art().title_picture, 35, 76);
    if (g.blink < 2) gfx_DrawImage(art().prompt, 64, 117);
  }
  // Blink runs 0, 1, 2, so the prompt shows on two ticks of three.
  g.blink = (g.blink + 1) % 3;
  SoundOffSign();
}

void ModeMenuTick() {
  gfx_Fill(0);
  DimLane(4);
  if (game().plain == 0) {
    gfx_DrawImage(art().panel, 64, 42);
    gfx_DrawImage(art().item[game().menu_cursor], 64, 42 + 17 * game().menu_cursor);
  }
}

void BowlerChoiceTick() {
  BowlingGame& g = game();
  gfx_Fill(0);
  DimLane(4);
  if (g.plain == 0) {
    gfx_DrawImage(art().choice_heading, 64, 42);
    gfx_DrawImage(art().choice_frame, 16, 59);
    gfx_DrawImage(art().choice_frame, 69, 59);
    gfx_DrawImage(art().arrow[0], 52, 63);
    gfx_DrawImage(art().arrow[1], 73, 63);
  }
  // The chosen side's portrait alternates between frames 0 and 1, two ticks to one, while the
  // other side gets the dimmed frame 6.
  const int32_t x[2] = {17, 71};
  const int32_t chosen = g.chosen_side;
  gfx_DrawImage(art().portrait[chosen][g.blink < 2 ? 0 : 1], x[chosen], 63);
  gfx_DrawImage(art().portrait[1 - chosen][6], x[1 - chosen], 63);
  g.blink = (g.blink + 1) % 3;
}

// Top-left corner of a ball's side sign: balls 0 and 1 sit in the upper row 40 apart, balls 2 to 4
// in the lower row 39 apart. Ball 1 gives x 64, ball 2 gives 4 and ball 4 gives 82.
int32_t SlotX(int32_t c) { return c < 2 ? 40 * c + 24 : 39 * c - 74; }
int32_t SlotY(int32_t c) { return c < 2 ? 40 : 76; }

void BallChoiceTick() {
  BowlingGame& g = game();
  gfx_Fill(0);
  DimLane(4);
  static const int32_t kFrame[kBowlingBalls][2] = {{28, 47}, {68, 47}, {8, 83}, {47, 83}, {86, 83}};
  static const int32_t kLabel[kBowlingBalls][2] = {{32, 51}, {72, 51}, {12, 87}, {51, 87}, {90, 87}};
  static const int32_t kBall[kBowlingBalls][2] = {{36, 57}, {76, 57}, {16, 93}, {55, 93}, {94, 93}};
  static const char* const kDigits[kBowlingBalls] = {"1", "2", "3", "4", "5"};
  if (g.plain == 0) {
    gfx_DrawImage(art().ball_heading, 64, 32);
    for (const auto& f : kFrame) gfx_DrawImage(art().slot, f[0], f[1]);
  }
  for (int c = 0; c < kBowlingBalls; ++c) {
    gfx_DrawText(kLabel[c][0], kLabel[c][1], kDigits[c], 0, kLabelPen, 0, kGfxAlignLeft, 0);
    gfx_DrawImage(art().ball[c][5], kBall[c][0], kBall[c][1]);
  }
  // After the first pick the sign marks that side's ball, so the second player sees what is taken.
  if (g.mode == kBowlingTwoPlayers && g.pick_step == 1) {
    const int32_t pick = g.ball[g.bowling_side];
    gfx_DrawImage(art().side_sign[g.bowling_side], SlotX(pick), SlotY(pick));
  } else if (g.mode == kBowlingTwoPlayers && g.pick_step == 2) {
    // Both signs are drawn and the screen changes in the same tick. The rest of this function
    // still completes the picture, so the two choices are seen once before play's first tick.
    // Clearing pick_step lets the next ball choice start from the first pick.
    for (int s = 0; s < 2; ++s) gfx_DrawImage(art().side_sign[s], SlotX(g.ball[s]), SlotY(g.ball[s]));
    g.pick_step = 0;
    SetScreen(kBowlingPlay);
  }
  const int32_t c = g.ball_cursor;
  if (c >= 2) {
    if (g.blink > 1) {
      gfx_SetPen(kDimPen);
    } else {
      gfx_SetPen(kBrightPen);
      gfx_DrawImage(art().pointer[1], 39 * c - 74, 97);
      gfx_DrawImage(art().pointer[0], 39 * c - 37, 97);
    }
    // Four lines frame the slot with its corners left open. For ball 2 the horizontal ones run
    // from x 10 to 37 and the vertical ones stand at x 9 and 38.
    gfx_Line(39 * c - 68, 84, 39 * c - 41, 84);
    gfx_Line(39 * c - 68, 114, 39 * c - 41, 114);
    gfx_Line(39 * c - 69, 85, 39 * c - 69, 113);
    gfx_Line(39 * c - 40, 85, 39 * c - 40, 113);
  } else {
    if (g.blink > 1) {
      gfx_SetPen(kBrightPen);
    } else {
      gfx_SetPen(kDimPen);
      gfx_DrawImage(art().pointer[1], 40 * c + 24, 61);
      gfx_DrawImage(art().pointer[0], 40 * c + 61, 61);
    }
    gfx_Line(40 * c + 30, 48, 40 * c + 57, 48);
    gfx_Line(40 * c + 30, 78, 40 * c + 57, 78);
    gfx_Line(40 * c + 29, 49, 40 * c + 29, 77);
    gfx_Line(40 * c + 58, 49, 40 * c + 58, 77);
  }
  g.blink = (g.blink + 1) % 3;
}

void InstructionsScreen() {
  gfx_Fill(0);
  DimLane(4);
  if (game().plain == 0) {
    gfx_DrawImage(art().help_heading, 64, 10);
    gfx_DrawImage(art().help_text, 64, 30);
  }
}

// The play screen's redraw after an interruption.
void RedrawPlay() {
  // Phase 8 gets back the picture kept by gfx_SaveScreen; the other phases are rebuilt from the
  // record. In phase 3 that means the bowler and ball at bowler_x, and the spin meter too once
  // aim_step is 2, when the spin has been stopped.
  BowlingGame& g = game();
  if (g.phase == 8) {
    gfx_RestoreScreen();
  } else {
    gfx_ResetClip();
    gfx_DrawImage(art().lane, 0, 0);
    if (g.phase == 3) {
      Restore(0, 81, 128, 46);
      gfx_DrawImage(art().ball[g.ball[g.bowling_side]][5], g.bowler_x - 8, 94);
      gfx_DrawImage(art().bowler[g.bowling_side][0], g.bowler_x - 29, 81);
      if (g.aim_step == 2) SpinMeter();
    }
    if (g.control_step != kBowlingSheetShown) DrawLanePins();
  }
  g.redraw = 0;
}

void Tick() {
  BowlingGame& g = game();
  switch (g.screen) {
    case kBowlingTitle: TitleTick(); break;
    case kBowlingModeMenu: ModeMenuTick(); break;
    case kBowlingBowlerChoice: BowlerChoiceTick(); break;
    case kBowlingBallChoice: BallChoiceTick(); break;
    case kBowlingPlay:
      // A redraw takes the whole tick, so the play phases do not advance until the next one.
      if (g.redraw != 0) {
        RedrawPlay();
      } else {
        bowling_PlayTick();
      }
      break;
    case kBowlingInstructions:
      gfx_Fill(0);
      PlayOnce(kInstructionsMusic);
      InstructionsScreen();
      break;
    default: break;
  }
}

void ChooseMode(int32_t item) {
  BowlingGame& g = game();
  if (item == 3) {
    SetScreen(kBowlingInstructions);
    return;
  }
  // The menu's order is not the order of the mode numbers: item 0 is play against the handset,
  // mode 2. Item 3 has returned above, which keeps the index within 0..2.
  static const int32_t kModes[3] = {kBowlingAgainstHandset, kBowlingTwoPlayers, kBowlingOnePlayer};
  g.mode = kModes[item];
  g.phase = 0;
  g.redraw = 0;
  SetScreen(kBowlingBowlerChoice);
}

void PickBall() {
  BowlingGame& g = game();
  switch (g.mode) {
    case kBowlingOnePlayer:
      // Both sides get the same ball, so a lookup by either side is valid.
      g.ball[0] = g.ball[1] = g.ball_cursor;
      SetScreen(kBowlingPlay);
      break;
    case kBowlingTwoPlayers:
      // The ball and pick_step must be stored before SetScreen, which reads both to place the
      // cursor for the second pick.
      if (g.pick_step == 0) {
        g.ball[g.bowling_side] = g.ball_cursor;
        g.pick_step = 1;
      } else {
        g.ball[1 - g.bowling_side] = g.ball_cursor;
        g.pick_step = 2;
      }
      SetScreen(kBowlingBallChoice);
      break;
    default:
      g.ball[g.human_side] = g.ball_cursor;
      g.ball[1 - g.human_side] = gext_Random(0, 4);
      SetScreen(kBowlingPlay);
      break;
  }
}

// Clearing spin_drawn makes PlayKey ignore a select press until the flag is set again, so the
// meter cannot be stopped before it has been drawn.
void StartSpinMeter() {
  BowlingGame& g = game();
  g.meter_value = gext_Random(1, 9);
  g.meter_state = 1;
  g.aim_step = 1;
  g.spin_drawn = 0;
  g.control_step = kBowlingSpinRunning;
}

int32_t PlayKey(int32_t e) {
  BowlingGame& g = game();
  const bool left = e == kKeyFour || e == kGameKeyLeft;
  const bool right = e == kKeySix || e == kGameKeyRight;
  const bool select = e == kKeyFive || e == kGameKeySelect;
  if (!left && !right && !select) return 0;
  // On the handset's turn keys are dropped while it positions and aims, but the sheet and result
  // steps, 5 and 7, still answer the player.
  if (HandsetTurn() && g.control_step <= kBowlingPowerRunning) return 0;
  if (left || right) {
    if (g.phase == 3 && g.control_step != kBowlingSpinRunning && g.aim_step == 0) {
      // The limit is tested before the step, so a bowler at x 12 still moves to 6, while one at 10
      // stays.
      if (left && g.bowler_x > 10) g.bowler_x -= 6;
      if (right && g.bowler_x < 118) g.bowler_x += 6;
      g.idle = 0;
    }
    return 0;
  }
  switch (g.control_step) {
    case kBowlingPosition:
      if (g.phase == 3) {
        if (g.animation_step == 1 && g.aim_step == 0) StartSpinMeter();
      } else if (g.phase != 4 && g.phase != 41 && g.phase != 5 && g.phase != 6) {
        // Outside the aiming phase and phases 4, 41, 5 and 6, select asks for the current step to
        // be skipped.
        g.control_step = kBowlingSkip;
      }
      return 0;
    case kBowlingSpinRunning:
      if (g.spin_drawn != 0) {
        g.meter_state = 2;
        g.aim_step = 2;
        g.power_drawn = 0;
        g.power_count = 0;
        g.power_level = 0;
        g.control_step = kBowlingPowerRunning;
      }
      return 0;
    case kBowlingPowerRunning:
      if (g.power_drawn != 0) {
        // Phase 4 makes the next play tick compute the ball's path. Returning to the position step
        // is harmless there, because select is ignored in phase 4.
        g.phase = 4;
        g.aim_step = 0;
        g.meter_state = 0;
        g.control_step = kBowlingPosition;
      }
      return 0;
    case kBowlingSheetShown: return EndOfSheet();
    case kBowlingResultShown:
      StopSound();
      SetScreen(kBowlingTitle);
      return 0;
    default: return 0;
  }
}

int32_t Key(int32_t e) {
  BowlingGame& g = game();
  // Handled before the screens, so the sound key does not also leave the title. StopSound clears
  // sound_playing too, which lets PlayOnce start music again when sound returns.
  if (e == kKeySound) {
    g.sound_on = g.sound_on != 0 ? 0 : 1;
    if (g.sound_on == 0) StopSound();
    return 0;
  }
  switch (g.screen) {
    case kBowlingTitle:
      if (e != kGameKeyPause && e != kGameKeyEnd && e != 31 && e != 32) SetScreen(kBowlingModeMenu);
      return 0;
    case kBowlingModeMenu:
      PlayAlways(kMenuKey);
      // Keys 1 to 4 only move the cursor; key 5 or select confirms.
      if (e >= kKeyMenuFirst && e <= 4) {
        g.menu_cursor = e - 1;
      } else if (e == kGameKeyUp) {
        g.menu_cursor = g.menu_cursor == 0 ? 3 : g.menu_cursor - 1;
      } else if (e == kGameKeyDown) {
        g.menu_cursor = g.menu_cursor == 3 ? 0 : g.menu_cursor + 1;
      } else if (e == kKeyFive || e == kGameKeySelect) {
        ChooseMode(g.menu_cursor);
      }
      return 0;
    case kBowlingBowlerChoice:
      PlayAlways(kChoiceKey);
      if (e == kKeyFour || e == kGameKeyLeft) {
        g.chosen_side = 0;
      } else if (e == kKeySix || e == kGameKeyRight) {
        g.chosen_side = 1;
      } else if (e == kKeyFive || e == kGameKeySelect) {
        g.bowling_side = g.scoring_side = g.chosen_side;
        // With one player human_side keeps its old value, which HandsetTurn does not read in that
        // mode.
        if (g.mode != kBowlingOnePlayer) g.human_side = g.chosen_side;
        SetScreen(kBowlingBallChoice);
      }
      return 0;
    case kBowlingBallChoice:
      // Key 5 chooses the fifth ball here, so unlike on the other menus only the select key
      // confirms.
      if (e >= 1 && e <= kBowlingBalls) {
        g.ball_cursor = e - 1;
      } else if (e == kGameKeyLeft) {
        g.ball_cursor = g.ball_cursor == 0 ? kBowlingBalls - 1 : g.ball_cursor - 1;
      } else if (e == kGameKeyRight) {
        g.ball_cursor = g.ball_cursor == kBowlingBalls - 1 ? 0 : g.ball_cursor + 1;
      } else if (e == kGameKeySelect && g.pick_step < 2) {
        PickBall();
      }
      return 0;
    case kBowlingPlay: return PlayKey(e);
    case kBowlingInstructions:
      if (e == kKeyFive || e == kKeyZero || e == kGameKeySelect) SetScreen(kBowlingModeMenu);
      return 0;
    default: return 0;
  }
}

}  // namespace

void SetScreen(int32_t screen) {
  BowlingGame& g = game();
  switch (screen) {
    case kBowlingTitle:
      g.control_step = 0;
      g.menu_cursor = 0;
      break;
    case kBowlingModeMenu: StopSound(); break;
    case kBowlingInstructions: g.instructions_page = 0; break;
    case kBowlingBallChoice:
      g.ball_cursor = 0;
      if (g.mode == kBowlingTwoPlayers && g.pick_step == 1) {
        // The second pick starts one past the first side's ball, wrapping at the end: after ball 1
        // the cursor is at 2, after ball 4 at 0.
        const int32_t first = g.ball[g.bowling_side];
        g.ball_cursor = first == kBowlingBalls - 1 ? 0 : first + 1;
      }
      break;
    default: break;
  }
  g.screen = screen;
}

}  // namespace bowling


int32_t bowling_Entry(int32_t event, int32_t value) {
  using namespace bowling;
  BowlingGame& g = game();
  switch (event) {
    case kGameEvMenu: MenuBackground(value); return 0;
    case kGameEvNew: NewGame(); return 0;
    case kGameEvPause:
      // With value 0 the picture is saved before the pause sign goes over it. With another value
      // the saved picture is put back first, then the sign is drawn again.
      if (value == 0) {
        g.redraw = 1;
        gfx_SaveScreen();
      } else {
        gfx_RestoreScreen();
      }
      if (g.plain == 0) gfx_DrawImage(art().pause, 30, 48);
      GameFlush(GameGetBuffer(0));
      return kGameCanContinue;
    case kGameEvResume:
      // Only the play screen reads redraw; the others repaint in full on each tick.
      g.redraw = 1;
      gext_SetTimer(0, kTickMs, 1);
      return 0;
    case kGameEvTick:
      Tick();
      GameFlush(GameGetBuffer(0));
      return 0;
    case kGameEvKey: return Key(value);
    case kGameEvStop:
      // While redraw is 1 after a pause, the screen was already saved, and saving again would take
      // in the pause sign.
      if (g.redraw != 1) gfx_SaveScreen();
      return kGameCanContinue;
    case kGameEvScores:
    case kGameEvScoresRedraw: ScoresBackground(); return 0;
    case kGameEvHelp:
      g.cpu_counter = 0;
      g.instructions_page = 0;
      [[fallthrough]];
    case kGameEvHelpTick:
      if (g.sound_on != 0 && g.sound_playing == 0) PlayOnce(kInstructionsMusic);
      InstructionsScreen();
      return 0;
    default: return 0;
  }
}
