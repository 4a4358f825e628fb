/*
 * Turns iMelody text into a MIDI file with a single track, in two passes. mmsmedia3_Conv_IMelody
 * reads the header lines and hands the melody body to mmsmedia3_Decoding_Melody, which appends
 * notes to the fixed array in MmsMelody. mmsmedia3_Copy2Composer then writes that structure out,
 * taking ticks, key and tempo from the small helpers. MmsMelody is the only state passed between
 * the passes, and both stop early rather than overrun the note array or the output buffer.
 */
#include "libtessan/mmsctr/srce/media/imelody_midi.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kWholeNoteTicks = 4 * kMidiTicksPerQuarter;
constexpr uint8_t kMaxDuration = 5;
constexpr uint8_t kMaxOctave = 8;
constexpr uint32_t kMaxTempo = 0xFFFFFF;
constexpr uint32_t kMicrosecondsPerMinute = 60000000;

// The note numbers of c, d, e, f, g, a, b.
int NoteOf(char c) {
  switch (c) {
    case 'c': return 1;
    case 'd': return 3;
    case 'e': return 5;
    case 'f': return 6;
    case 'g': return 8;
    case 'a': return 10;
    case 'b': return 12;
    default: return -1;
  }
}

bool Sharpable(char c) { return c == 'c' || c == 'd' || c == 'f' || c == 'g' || c == 'a'; }
bool Flattable(char c) { return c == 'd' || c == 'e' || c == 'g' || c == 'a' || c == 'b'; }

// The control texts the melody may hold; they play nothing.
constexpr const char* kSkipped[] = {"backoff", "backon", "ledoff", "ledon", "vibeoff", "vibeon"};

// `at` must not be past `length`, or the unsigned subtraction wraps.
size_t SkippedText(const char* text, uint32_t at, uint32_t length) {
  for (const char* s : kSkipped) {
    const size_t n = std::strlen(s);
    if (length - at >= n && std::memcmp(text + at, s, n) == 0) return n;
  }
  return 0;
}

bool LineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

// The position of the next "END" (any case) from `from`, or length.
uint32_t MelodyEnd(const uint8_t* text, uint32_t from, uint32_t length) {
  for (uint32_t at = from; at + 3 <= length; ++at) {
    if (strncasecmp(reinterpret_cast<const char*>(text + at), "END", 3) == 0) return at;
  }
  return length;
}

// The key is not zero-terminated, so its length is compared first; this also keeps a longer word
// from matching by its start.
bool KeyIs(const uint8_t* key, uint32_t n, const char* name) {
  return n == std::strlen(name) && strncasecmp(reinterpret_cast<const char*>(key), name, n) == 0;
}

// Seven bits go in each byte, and 0 still takes one: 127 needs one byte, 128 two.
uint32_t VarLenSize(uint32_t value) {
  uint32_t n = 1;
  while ((value >>= 7) != 0) ++n;
  return n;
}

uint8_t* WriteBytes(uint8_t* at, const uint8_t* bytes, size_t n) {
  std::memcpy(at, bytes, n);
  return at + n;
}

// The track's start, every event at delta 0: the SP-MIDI MIP SysEx, the
// tempo (its three bytes after), the key and time signatures.
constexpr uint8_t kMipSysEx[] = {0x00, 0xF0, 0x07, 0x7F, 0x7F, 0x0B, 0x01, 0x00, 0x01, 0xF7};
constexpr uint8_t kTempoEvent[] = {0x00, 0xFF, 0x51, 0x03};
constexpr uint8_t kKeySignature[] = {0x00, 0xFF, 0x59, 0x02, 0x00, 0x00};
constexpr uint8_t kTimeSignature[] = {0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 24, 0x08};
constexpr uint8_t kEndOfTrack[] = {0x00, 0xFF, 0x2F, 0x00};
constexpr uint32_t kHeaderChunkBytes = 14;
constexpr uint32_t kTrackHeaderBytes = 8;
constexpr uint32_t kTrackStartBytes = sizeof kMipSysEx + sizeof kTempoEvent + 3 + sizeof kKeySignature +
                                      sizeof kTimeSignature;
// 14 + 8 + 31 + 4 = 57 bytes: a file without notes, and the least capacity accepted.
constexpr uint32_t kEmptyFileBytes = kHeaderChunkBytes + kTrackHeaderBytes + kTrackStartBytes + sizeof kEndOfTrack;
constexpr uint8_t kNoteOn = 0x90, kNoteOff = 0x80, kVelocity = 0x7F;

}  // namespace

uint8_t* write_long_b(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
  return at + 4;
}

uint8_t* write_word_b(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
  return at + 2;
}

// The mask keeps the value to the four bytes that MIDI allows. 200 is written as 0x81 0x48: 1 *
// 128 + 72, with the top bit set on all but the last byte.
uint8_t* writeVarLen(uint8_t* at, uint32_t value) {
  value &= 0x0FFFFFFF;
  for (uint32_t n = VarLenSize(value); n > 1; --n)
    *at++ = static_cast<uint8_t>(0x80 | ((value >> (7 * (n - 1))) & 0x7F));
  *at++ = static_cast<uint8_t>(value & 0x7F);
  return at;
}

// Appends to the notes already counted, and a note is stored only when its duration digit arrives.
// "*5#d3." sets octave 5, then note 3 + 1 = 4, and the 3 stores it with duration 3 and modifier 1.
uint16_t mmsmedia3_Decoding_Melody(const char* text, uint32_t length, uint8_t style, MmsMelody* melody) {
  uint8_t octave = kMmsMelodyDefaultOctave;
  uint8_t note = 0;
  uint32_t at = 0;
  while (at < length && melody->count < kMmsMelodyMaxNotes) {
    const char c = text[at];
    // Tested first, since the letters of a word such as "backoff" would otherwise be read as
    // notes.
    if (const size_t skip = SkippedText(text, at, length); skip != 0) {
      at += static_cast<uint32_t>(skip);
      continue;
    }
    const char next = at + 1 < length ? text[at + 1] : '\0';
    // The digits are consumed here; left in the text, a count such as 2 would be stored as a
    // note's duration.
    if (c == '@') {
      // The repeat marker and its count.
      ++at;
      while (at < length && text[at] >= '0' && text[at] <= '9') ++at;
    } else if (c == '*') {
      // An octave above 8 is ignored and the current one kept.
      if (next >= '0' && next <= '0' + kMaxOctave) {
        octave = static_cast<uint8_t>(next - '0');
        ++at;
      }
      ++at;
    } else if (c == '#' && Sharpable(next)) {
      note = static_cast<uint8_t>(NoteOf(next) + 1);
      at += 2;
    } else if (c == '&' && Flattable(next)) {
      note = static_cast<uint8_t>(NoteOf(next) - 1);
      at += 2;
    } else if (NoteOf(c) > 0) {
      note = static_cast<uint8_t>(NoteOf(c));
      ++at;
    } else if (c == 'r') {
      note = 0;
      ++at;
    } else if (c >= '0' && c <= '0' + kMaxDuration) {
      MmsMelodyNote& n = melody->notes[melody->count++];
      n = MmsMelodyNote{note, octave, static_cast<uint8_t>(c - '0'), 0, style};
      ++at;
      if (next == '.') n.modifier = 1;
      if (next == ':') n.modifier = 2;
      if (next == ';') n.modifier = 3;
      if (n.modifier != 0) ++at;
    } else {
      ++at;  // line ends and what the melody does not play
    }
  }
  return melody->count;
}

// BEAT and STYLE count only when they come before the melody, because decoding it ends the parse
// and the style is copied into each note.
void mmsmedia3_Conv_IMelody(const uint8_t* text, uint32_t length, MmsMelody* melody) {
  std::memset(melody, 0, sizeof *melody);
  melody->beat = kMmsMelodyDefaultBeat;
  if (text == nullptr) return;
  uint32_t at = 0;
  while (at < length) {
    if (LineEnd(text[at])) {
      ++at;
      continue;
    }
    const uint32_t key = at;
    while (at < length && text[at] != ':' && !LineEnd(text[at]) && text[at] != '*') ++at;
    if (at < length && text[at] == '*') {
      // A melody without its keyword.
      const uint32_t end = MelodyEnd(text, at, length);
      // Decoding starts at the '*' itself, so the octave mark is not lost.
      mmsmedia3_Decoding_Melody(reinterpret_cast<const char*>(text + at), end - at, melody->style, melody);
      return;
    }
    if (at >= length) return;
    if (text[at] != ':') continue;
    const uint32_t keyLength = at - key;
    const uint32_t value = ++at;
    // Checked before the scan to the line end, as the melody may run over several lines up to
    // "END".
    if (KeyIs(text + key, keyLength, "MELODY")) {
      const uint32_t end = MelodyEnd(text, value, length);
      mmsmedia3_Decoding_Melody(reinterpret_cast<const char*>(text + value), end - value, melody->style, melody);
      return;
    }
    while (at < length && !LineEnd(text[at])) ++at;
    if (KeyIs(text + key, keyLength, "BEAT")) {
      uint32_t beat = 0;
      // Stopping at 60000000 keeps the next multiplication by ten inside 32 bits. A value without
      // leading digits gives 0, which mmsmedia3_Tempo replaces by the default.
      for (uint32_t i = value; i < at && text[i] >= '0' && text[i] <= '9' && beat < kMicrosecondsPerMinute; ++i)
        beat = beat * 10 + static_cast<uint32_t>(text[i] - '0');
      melody->beat = beat;
    } else if (KeyIs(text + key, keyLength, "STYLE")) {
      if (at - value >= 2 && text[value] == 'S' && text[value + 1] >= '0' && text[value + 1] <= '9')
        melody->style = static_cast<uint8_t>(text[value + 1] - '0');
    }
  }
}

// Each step of the duration halves the note, from 0 for a whole note to 5 for a thirty-second.
// Modifier 1 makes it 1.5 times as long, modifier 2 1.75 times.
uint32_t mmsmedia3_NoteTicks(const MmsMelodyNote& note) {
  const uint32_t ticks = kWholeNoteTicks >> (note.duration > kMaxDuration ? kMaxDuration : note.duration);
  if (note.modifier == 1) return ticks + ticks / 2;
  if (note.modifier == 2) return ticks + ticks / 2 + ticks / 4;
  return ticks;
}

uint8_t mmsmedia3_NoteKey(const MmsMelodyNote& note) {
  // c in octave 4 gives 1 + 48 + 11 = 60, middle C. The mask keeps the top bit clear, which in
  // MIDI marks a status byte.
  return static_cast<uint8_t>((note.note + 12 * note.octave + 11) & 0x7F);
}

uint32_t mmsmedia3_Tempo(uint32_t beat) {
  // No beat plays at the default one; the slowest fits 24 bits.
  if (beat == 0) beat = kMmsMelodyDefaultBeat;
  // A beat too fast for a microsecond tempo plays at the fastest one.
  if (beat > kMicrosecondsPerMinute) beat = kMicrosecondsPerMinute;
  // Microseconds per quarter note: 120 beats give 500000. Beats 1 to 3 exceed the three bytes of
  // the tempo event and are cut to 0xFFFFFF.
  const uint32_t tempo = kMicrosecondsPerMinute / beat;
  return tempo > kMaxTempo ? kMaxTempo : tempo;
}

// Returns the bytes written, or 0 with the buffer untouched when it cannot hold even an empty
// file.
uint32_t mmsmedia3_Copy2Composer(const MmsMelody& melody, uint8_t* out, uint32_t capacity) {
  if (out == nullptr || capacity < kEmptyFileBytes) return 0;
  uint8_t* p = out;
  p = WriteBytes(p, reinterpret_cast<const uint8_t*>("MThd"), 4);
  p = write_long_b(p, 6);
  p = write_word_b(p, 0);
  p = write_word_b(p, 1);
  p = write_word_b(p, kMidiTicksPerQuarter);
  p = WriteBytes(p, reinterpret_cast<const uint8_t*>("MTrk"), 4);
  // The track length is known only at the end, so its four bytes are skipped now and filled last.
  uint8_t* const trackLength = p;
  p += 4;
  uint8_t* const trackStart = p;
  p = WriteBytes(p, kMipSysEx, sizeof kMipSysEx);
  p = WriteBytes(p, kTempoEvent, sizeof kTempoEvent);
  const uint32_t tempo = mmsmedia3_Tempo(melody.beat);
  *p++ = static_cast<uint8_t>(tempo >> 16);
  *p++ = static_cast<uint8_t>(tempo >> 8);
  *p++ = static_cast<uint8_t>(tempo);
  p = WriteBytes(p, kKeySignature, sizeof kKeySignature);
  p = WriteBytes(p, kTimeSignature, sizeof kTimeSignature);
  // Room is kept for the end of track: a note that would take it is the
  // first left out.
  const uint8_t* const limit = out + capacity - sizeof kEndOfTrack;
  uint32_t pending = 0;
  const uint16_t count = melody.count > kMmsMelodyMaxNotes ? kMmsMelodyMaxNotes : melody.count;
  for (uint16_t i = 0; i < count; ++i) {
    const MmsMelodyNote& n = melody.notes[i];
    const uint32_t ticks = mmsmedia3_NoteTicks(n);
    // A rest writes no event; its ticks become the delta time of a note directly after it. A rest
    // at the end leaves nothing in the file.
    if (n.note == 0) {
      pending = ticks;
      continue;
    }
    // The 6 is the status, key and velocity of the note-on and of the note-off.
    const uint32_t size = VarLenSize(pending) + VarLenSize(ticks) + 6;
    if (size > static_cast<uint32_t>(limit - p)) break;
    const uint8_t key = mmsmedia3_NoteKey(n);
    p = writeVarLen(p, pending);
    *p++ = kNoteOn;
    *p++ = key;
    *p++ = kVelocity;
    p = writeVarLen(p, ticks);
    *p++ = kNoteOff;
    *p++ = key;
    *p++ = kVelocity;
    pending = 0;
  }
  p = WriteBytes(p, kEndOfTrack, sizeof kEndOfTrack);
  // Counts from after the track header through the end-of-track event: 35 for a melody without
  // notes.
  write_long_b(trackLength, static_cast<uint32_t>(p - trackStart));
  return static_cast<uint32_t>(p - out);
}
