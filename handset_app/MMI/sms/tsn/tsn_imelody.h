// The iMelody player of EMS and mailbox melodies: the text parsed into
// notes, the notes into tones of the melody process's tone codes, and the
// tones packed into the played list that melody 133 plays.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/hw/mel/mel_ems_list.h"

inline constexpr size_t kImyMaxNotes = 360;
// A staccato note is followed by a rest of its own.
inline constexpr size_t kImyMaxTones = 2 * kImyMaxNotes;
inline constexpr size_t kImyNameSize = 20, kImyComposerSize = 30;
inline constexpr uint16_t kImyDefaultBeat = 63, kImyMinBeat = 25, kImyMaxBeat = 900;
inline constexpr uint8_t kImyDefaultOctave = 4;
inline constexpr uint8_t kImyStaccato = 2;
inline constexpr uint8_t kImyMelody = 133;
inline constexpr uint8_t kImyTextFormat = 2;
static_assert(kImyMaxTones + 1 <= kMelEmsListWords);

struct ImyNote {
  uint8_t note;       // 0 rest, 1 c .. 12 b
  uint8_t octave;     // 0..8
  uint8_t duration;   // 0 full .. 5 thirty-second
  uint8_t specifier;  // 0 none, 1 dotted, 2 double dotted, 3 triplet
  uint8_t style;      // 0 natural, 1 continuous, 2 staccato
  uint8_t unused[3];
};
static_assert(sizeof(ImyNote) == 8);

struct ImyMelody {
  uint16_t count;
  char name[kImyNameSize + 1];
  char composer[kImyComposerSize + 1];
  uint8_t led;
  uint8_t vibration;
  uint8_t backlight;
  ImyNote notes[kImyMaxNotes];
};

struct ImyTone {
  uint16_t code;      // 0 silence
  uint16_t duration;  // trunc(ms / 20) x 8
};

extern ImyMelody gImyMelody;

// Parses iMelody text into gImyMelody: the beat (25..900, 63 when none).
uint16_t imy_Parse(const uint8_t* data, size_t size);
// Parses one melody line (its characters up to the line end) into `notes`
// with the style: how many notes (at most kImyMaxNotes). Sets the melody's
// light and vibration flags.
uint16_t imy_ParseMelodyLine(const char* line, size_t count, uint8_t style, ImyNote* notes, ImyMelody* melody);
// The tone code of a note: 97 + 12 x octave + note for octaves 1 to 6,
// else 0.
uint16_t imy_ToneCode(uint8_t octave, uint8_t note);
// Notes to tones at the beat: how many tones (a staccato note gives two).
size_t imy_NotesToTones(const ImyNote* notes, size_t count, uint16_t beat, ImyTone* tones, size_t capacity);
// Packs tones into 32-bit words and the end word: the words written (the
// end word included). `out` holds count + 1 words.
size_t imy_PackTones(const ImyTone* tones, size_t count, uint32_t* out);

// The played list the melody process reads while melody 133 plays
// (gMelEmsPlayedList).
const uint32_t* imy_PlayedList();

// Plays iMelody text as melody 133 at the melody level of setting 0.
void imy_Play(const uint8_t* data, size_t size);
// Plays an EMS melody: only format 2 (iMelody text).
void imy_PlayEmsMelody(const uint8_t* data, uint16_t size, uint8_t format);
