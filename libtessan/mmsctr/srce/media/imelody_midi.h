// iMelody 1.2 text read into notes, and the notes written as a Standard
// MIDI File of format 0 (96 ticks a quarter note).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr uint16_t kMmsMelodyMaxNotes = 360;
inline constexpr uint32_t kMmsMelodyDefaultBeat = 120;
inline constexpr uint8_t kMmsMelodyDefaultOctave = 4;
inline constexpr uint16_t kMidiTicksPerQuarter = 96;
inline constexpr uint32_t kMidiDataBytes = 1024;

struct MmsMelodyNote {
  uint8_t note;      // 0 rest, 1 c .. 12 b
  uint8_t octave;    // 0..8
  uint8_t duration;  // 0 whole .. 5 thirty-second
  uint8_t modifier;  // 0 none, 1 dotted, 2 double dotted, 3 triplet
  uint8_t style;     // the STYLE digit
};

struct MmsMelody {
  uint32_t beat;  // beats a minute
  uint8_t style;
  uint16_t count;
  MmsMelodyNote notes[kMmsMelodyMaxNotes];
};

// Reads an iMelody text: the header lines, then the melody. Never reads
// past `length`.
void mmsmedia3_Conv_IMelody(const uint8_t* text, uint32_t length, MmsMelody* melody);
// Decodes the melody characters into melody->notes (at most 360) with the
// style: the notes decoded.
uint16_t mmsmedia3_Decoding_Melody(const char* text, uint32_t length, uint8_t style, MmsMelody* melody);

// The length of a note in ticks: 384 / 2^duration, x 1.5 dotted, x 1.75
// double dotted.
uint32_t mmsmedia3_NoteTicks(const MmsMelodyNote& note);
// The MIDI key of a sounding note: note + 12 x octave + 11.
uint8_t mmsmedia3_NoteKey(const MmsMelodyNote& note);
// The quarter note in microseconds at the beat (24 bits).
uint32_t mmsmedia3_Tempo(uint32_t beat);

// Writes the MIDI file of the melody into out (capacity bytes): its total
// length. When the whole melody does not fit, the file ends after the last
// note that fits, with its end of track; 0 when not even an empty track
// fits.
uint32_t mmsmedia3_Copy2Composer(const MmsMelody& melody, uint8_t* out, uint32_t capacity);

// Big-endian 32 and 16 bits, and the MIDI variable-length quantity (7 bits
// a byte, most significant first, bit 7 set on all but the last): the
// position after what was written.
uint8_t* write_long_b(uint8_t* at, uint32_t value);
uint8_t* write_word_b(uint8_t* at, uint16_t value);
uint8_t* writeVarLen(uint8_t* at, uint32_t value);
