// What the bowling game's files share: its pictures and sounds, the lane
// background's restores and the sound rules.
#pragma once

#include <cstdint>

#include "handset_app/MMI/game128/bowling.h"

namespace bowling {

enum Sound : int32_t {
  kTitleMusic,
  kInstructionsMusic,
  kMenuKey,
  kChoiceKey,
  kGameOver,
  kPinsetter,
  kRolling,
  kPinsFalling,
  kStrike,
  kSpare,
  kTwoZeros,
  kSoundCount,
};

struct Art {
  const uint8_t* menu_background;
  const uint8_t* logo;
  const uint8_t* cursor[4];
  const uint8_t* lane;
  const uint8_t* portrait[2][7];  // frames 0..5, 6 dimmed
  const uint8_t* title_text;
  const uint8_t* title_picture;
  const uint8_t* prompt;
  const uint8_t* sound_off;
  const uint8_t* panel;
  const uint8_t* item[4];
  const uint8_t* choice_heading;
  const uint8_t* choice_frame;
  const uint8_t* arrow[2];  // pointing left, right
  const uint8_t* ball_heading;
  const uint8_t* slot;
  const uint8_t* side_sign[2];
  const uint8_t* pointer[2];
  const uint8_t* ball[kBowlingBalls][6];
  const uint8_t* help_heading;
  const uint8_t* help_text;
  const uint8_t* pause;
  const uint8_t* bowler[2][4];
  const uint8_t* face[2][7];
  const uint8_t* rack;
  const uint8_t* pin;
  const uint8_t* diagram;
  const uint8_t* dot;
  const uint8_t* spin_scale;
  const uint8_t* power_frame;
  const uint8_t* spin_arrow[2];
  const uint8_t* deck;
  const uint8_t* lean[9];
  const uint8_t* strike_sign;
  const uint8_t* spare_sign;
  const uint8_t* strike_banner;
  const uint8_t* spare_picture;
  const uint8_t* sound[kSoundCount];
};

// The pictures and sounds of the art set (looked up once).
const Art& art();

BowlingGame& game();

// A sound that starts whenever sound is on.
void PlayAlways(Sound sound);
// A sound that starts when sound is on and no game sound plays.
void PlayOnce(Sound sound);
void StopSound();

// The lane background with the clip set to (x, y)-(x + w, y + h).
void Restore(int32_t x, int32_t y, int32_t w, int32_t h);
// The lane background at brightness `level`.
void DimLane(int32_t level);
// Whether the handset bowls the current turn.
bool HandsetTurn();
// The screen change with its resets.
void SetScreen(int32_t screen);
// The score screen background (entry events 7 and 8).
void ScoresBackground();

// Play parts used across the files.
void DrawFace(int32_t face);
void DrawLanePins();
// The spin meter; its value moves unless the power meter runs.
void SpinMeter();
void DrawSheet();
void SheetTick();
int32_t EndOfSheet();

}  // namespace bowling
