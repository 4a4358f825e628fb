// The bowling game's record, its pictures and sounds, the sound rules and
// the lane background's restores.
#include <cstdio>

#include "handset_app/MMI/game128/bowling.h"
#include "handset_app/MMI/game128/bowling_draw.h"
#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_sounds.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/gfx.h"

namespace bowling {

namespace {

// Static storage starts zeroed, so screen is 0, which neither Tick nor Key acts on until NewGame
// selects the title.
BowlingGame g_game;

// Indexed by Sound, so the names must keep that enum's order; a new sound needs an entry at the
// same place in both.
const char* const kSoundNames[kSoundCount] = {
    "bws_title", "bws_help", "bws_menu_key", "bws_choice_key", "bws_game_over", "bws_pinsetter",
    "bws_rolling", "bws_pins", "bws_strike", "bws_spare", "bws_zeros",
};

// Formats without a % ignore both numbers. A built name is cut at 39 characters.
const uint8_t* Find(const char* format, int a = 0, int b = 0) {
  char name[40];
  std::snprintf(name, sizeof(name), format, a, b);
  return game_FindImage(name);
}

Art LoadArt() {
  Art a{};
  a.menu_background = Find("bw_menu_background");
  a.logo = Find("bw_logo");
  for (int i = 0; i < 4; ++i) a.cursor[i] = Find("bw_cursor%d", i);
  a.lane = Find("bw_lane");
  for (int s = 0; s < 2; ++s) {
    for (int f = 0; f < 6; ++f) a.portrait[s][f] = Find("bw_portrait%d_%d", s, f);
    // Frame 6 has its own name ending in dim, so it stands outside the numbered loop.
    a.portrait[s][6] = Find("bw_portrait%d_dim", s);
    for (int f = 0; f < 4; ++f) a.bowler[s][f] = Find("bw_bowler%d_%d", s, f);
    for (int f = 0; f < 7; ++f) a.face[s][f] = Find("bw_face%d_%d", s, f);
    a.side_sign[s] = Find("bw_side%d", s);
  }
  a.title_text = Find("bw_title_text");
  a.title_picture = Find("bw_title_picture");
  a.prompt = Find("bw_prompt");
  a.sound_off = Find("bw_sound_off");
  a.panel = Find("bw_panel");
  for (int i = 0; i < 4; ++i) a.item[i] = Find("bw_item%d", i);
  a.choice_heading = Find("bw_choice_heading");
  a.choice_frame = Find("bw_choice_frame");
  a.arrow[0] = Find("bw_arrow_left");
  a.arrow[1] = Find("bw_arrow_right");
  a.ball_heading = Find("bw_ball_heading");
  a.slot = Find("bw_slot");
  a.pointer[0] = Find("bw_pointer_left");
  a.pointer[1] = Find("bw_pointer_right");
  for (int b = 0; b < kBowlingBalls; ++b) {
    for (int i = 0; i < 6; ++i) a.ball[b][i] = Find("bw_ball%d_%d", b, i);
  }
  a.help_heading = Find("bw_help_heading");
  a.help_text = Find("bw_help_text");
  a.pause = Find("bw_pause");
  a.rack = Find("bw_rack");
  a.pin = Find("bw_pin");
  a.diagram = Find("bw_diagram");
  a.dot = Find("bw_dot");
  a.spin_scale = Find("bw_spin_scale");
  a.power_frame = Find("bw_power_frame");
  a.spin_arrow[0] = Find("bw_spin_arrow_left");
  a.spin_arrow[1] = Find("bw_spin_arrow_right");
  a.deck = Find("bw_deck");
  for (int i = 0; i < 9; ++i) a.lean[i] = Find("bw_lean%d", i);
  a.strike_sign = Find("bw_strike_sign");
  a.spare_sign = Find("bw_spare_sign");
  a.strike_banner = Find("bw_strike_banner");
  a.spare_picture = Find("bw_spare_picture");
  for (int i = 0; i < kSoundCount; ++i) a.sound[i] = game_FindSound(kSoundNames[i], nullptr);
  return a;
}

// A sound record: the tag and a spare byte, then the SMAF file whose
// length its header gives.
uint32_t SoundLength(const uint8_t* record) {
  const uint8_t* smaf = record + 2;
  // Bytes 4 to 7 hold the size of the content as a big-endian number, and 8 adds the chunk's own
  // id and size fields. Bytes 0, 0, 1, 32 give 288 + 8 = 296.
  return 8u + ((uint32_t{smaf[4]} << 24) | (uint32_t{smaf[5]} << 16) | (uint32_t{smaf[6]} << 8) | smaf[7]);
}

void Play(Sound sound) {
  const uint8_t* record = art().sound[sound];
  // A sound that was not found stays silent.
  if (record != nullptr) gext_PlaySound(record, SoundLength(record));
}

}  // namespace

const Art& art() {
  // Built on the first call and kept until the program ends, so the lookups by name are not
  // repeated while drawing.
  static const Art a = LoadArt();
  return a;
}

BowlingGame& game() { return g_game; }

// Neither tests nor sets sound_playing, so a key sound does not keep PlayOnce from starting its
// music.
void PlayAlways(Sound sound) {
  if (g_game.sound_on != 0) Play(sound);
}

void PlayOnce(Sound sound) {
  if (g_game.sound_on == 0 || g_game.sound_playing != 0) return;
  Play(sound);
  // Set even when the record was null. It stays set until StopSound or the menu background clears
  // it, so calling PlayOnce on each tick does not restart a sound.
  g_game.sound_playing = 1;
}

void StopSound() {
  // The two steps belong together: with the flag left at 1, PlayOnce would stay silent.
  gext_StopSound();
  g_game.sound_playing = 0;
}

void Restore(int32_t x, int32_t y, int32_t w, int32_t h) {
  // The whole lane is drawn at its own origin and the clip lets through only the wanted part, so
  // the patch lines up with its surroundings. Restore(0, 81, 128, 46) clips to (0, 81)-(128, 127).
  // A clip set by the caller is lost.
  gfx_SetClip(x, y, x + w, y + h);
  gfx_DrawImage(art().lane, 0, 0);
  gfx_ResetClip();
}

void DimLane(int32_t level) {
  // Without the matching pop, pictures drawn later would be dimmed as well.
  gfx_PushNormalBrightness();
  gfx_SetBrightness(level);
  gfx_DrawImage(art().lane, 0, 0);
  gfx_PopBrightness();
}

// The mode is tested first because human_side has no meaning with one player.
bool HandsetTurn() { return g_game.mode == kBowlingAgainstHandset && g_game.bowling_side != g_game.human_side; }

void ScoresBackground() {
  gfx_ResetClip();
  DimLane(2);
  if (g_game.plain == 0) gfx_DrawImage(art().logo, 64, 3);
}

}  // namespace bowling

// Returns the live record, not a copy, so a change made through it acts on the running game.
BowlingGame& bowling_State() { return bowling::game(); }
