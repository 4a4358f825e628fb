#include "handset_app/MMI/sms/tsn/tsn_imelody.h"

#include <cstring>

#include "handset_app/MMI/sms/tsn/tsn_trace.h"

ImyMelody gImyMelody{};

namespace {

constexpr size_t kTokenSize = 300;

enum Keyword : uint8_t { kBegin, kVersion, kFormat, kName, kComposer, kBeat, kStyle, kVolume, kMelody, kEnd, kNone };
constexpr const char* kKeywords[] = {"BEGIN", "VERSION", "FORMAT", "NAME", "COMPOSER",
                                     "BEAT",  "STYLE",   "VOLUME", "MELODY", "END"};

// Eighths of a beat per duration; twelfths per specifier.
constexpr uint16_t kUnits[] = {32, 16, 8, 4, 2, 1};
constexpr uint16_t kSpecifierTwelfths[] = {12, 18, 21, 8};

bool LineEnd(uint8_t c) { return c == '\r' || c == '\n'; }

Keyword Match(const char* token, size_t length) {
  // Line ends and blanks around the keyword do not count.
  size_t from = 0;
  while (from < length && (LineEnd(static_cast<uint8_t>(token[from])) || token[from] == ' ' || token[from] == '\t'))
    ++from;
  while (length > from && (token[length - 1] == ' ' || token[length - 1] == '\t')) --length;
  for (uint8_t k = 0; k < kNone; ++k) {
    const size_t n = std::strlen(kKeywords[k]);
    if (length - from == n && std::memcmp(token + from, kKeywords[k], n) == 0) return static_cast<Keyword>(k);
  }
  return kNone;
}

size_t SkipLine(const uint8_t* data, size_t size, size_t i) {
  while (i < size && data[i] != 0 && !LineEnd(data[i])) ++i;
  return i;
}

size_t SkipLineEnds(const uint8_t* data, size_t size, size_t i) {
  while (i < size && LineEnd(data[i])) ++i;
  return i;
}

// The value of a plain, sharp or flat note letter; -1 for "keep the last".
int NoteValue(char modifier, char letter) {
  if (letter == 'r') return 0;
  if (modifier == '#') {
    switch (letter) {
      case 'c': return 2;
      case 'd': return 4;
      case 'f': return 7;
      case 'g': return 9;
      case 'a': return 11;
      default: return -1;
    }
  }
  if (modifier == '&') {
    switch (letter) {
      case 'd': return 2;
      case 'e': return 4;
      case 'g': return 7;
      case 'a': return 9;
      case 'b': return 11;
      default: return -1;
    }
  }
  switch (letter) {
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

bool StartsWith(const char* s, size_t left, const char* word) {
  const size_t n = std::strlen(word);
  return left >= n && std::memcmp(s, word, n) == 0;
}

}  // namespace

uint16_t imy_ParseMelodyLine(const char* line, size_t count, uint8_t style, ImyNote* notes, ImyMelody* melody) {
  struct Word {
    const char* text;
    uint8_t ImyMelody::*flag;
    uint8_t value;
  };
  static constexpr Word kWords[] = {
      {"backoff", &ImyMelody::backlight, 0}, {"backon", &ImyMelody::backlight, 1}, {"ledoff", &ImyMelody::led, 0},
      {"ledon", &ImyMelody::led, 1},         {"vibeoff", &ImyMelody::vibration, 0}, {"vibeon", &ImyMelody::vibration, 1},
  };
  uint16_t n = 0;
  uint8_t octave = kImyDefaultOctave;
  uint8_t note = 0;
  char modifier = 0;
  size_t i = 0;
  while (i < count && n < kImyMaxNotes) {
    const char c = line[i];
    bool word = false;
    for (const Word& w : kWords) {
      if (StartsWith(line + i, count - i, w.text)) {
        if (melody != nullptr) melody->*w.flag = w.value;
        i += std::strlen(w.text);
        word = true;
        break;
      }
    }
    if (word) continue;
    if (c == '#' || c == '&') {
      modifier = c;
    } else if ((c >= 'a' && c <= 'g') || c == 'r') {
      const int v = NoteValue(modifier, c);
      if (v >= 0) note = static_cast<uint8_t>(v);
      modifier = 0;
    } else if (c == '*') {
      if (i + 1 < count && line[i + 1] >= '0' && line[i + 1] <= '8') {
        octave = static_cast<uint8_t>(line[i + 1] - '0');
        ++i;
      }
    } else if (c == '@' || c == 'V') {
      // A repeat count or a volume: its digits are no duration.
      while (i + 1 < count && line[i + 1] >= '0' && line[i + 1] <= '9') ++i;
    } else if (c >= '0' && c <= '5') {
      ImyNote& r = notes[n++];
      r = ImyNote{};
      r.note = note;
      r.octave = octave;
      r.duration = static_cast<uint8_t>(c - '0');
      if (i + 1 < count) {
        const char s = line[i + 1];
        r.specifier = s == '.' ? 1 : s == ':' ? 2 : s == ';' ? 3 : 0;
        if (r.specifier != 0) ++i;
      }
      r.style = style;
    }
    ++i;
  }
  return n;
}

uint16_t imy_Parse(const uint8_t* data, size_t size) {
  std::memset(&gImyMelody, 0, sizeof gImyMelody);
  uint16_t beat = kImyDefaultBeat;
  uint8_t style = 0;
  if (data == nullptr) return beat;
  char token[kTokenSize];
  size_t length = 0;
  size_t line_start = 0;  // where the token began
  size_t i = 0;
  while (i < size && data[i] != 0) {
    const uint8_t c = data[i];
    if (c != ':' && c != '*') {
      if (length == 0) line_start = i;
      // A token longer than its buffer keeps its first characters.
      if (length < kTokenSize) token[length++] = static_cast<char>(c);
      ++i;
      continue;
    }
    Keyword k = kMelody;
    size_t from = i + 1;
    if (c == '*') {
      // An octave mark outside a MELODY line: the line is a melody line.
      from = length == 0 ? i : line_start;
    } else {
      k = Match(token, length);
    }
    size_t end = SkipLine(data, size, from);
    switch (k) {
      case kName: {
        const size_t n = end - from < kImyNameSize ? end - from : kImyNameSize;
        std::memcpy(gImyMelody.name, data + from, n);
        break;
      }
      case kComposer: {
        const size_t n = end - from < kImyComposerSize ? end - from : kImyComposerSize;
        std::memcpy(gImyMelody.composer, data + from, n);
        break;
      }
      case kBeat: {
        uint32_t v = 0;
        bool any = false;
        for (size_t j = from; j < end; ++j) {
          if (data[j] < '0' || data[j] > '9') continue;
          any = true;
          if (v < 100000) v = v * 10 + (data[j] - '0');
        }
        if (any) beat = static_cast<uint16_t>(v < kImyMinBeat ? kImyMinBeat : v > kImyMaxBeat ? kImyMaxBeat : v);
        break;
      }
      case kStyle: {
        if (end > from) {
          const uint8_t s = data[end - 1];
          style = s >= '0' && s <= '2' ? static_cast<uint8_t>(s - '0') : 0;
        }
        break;
      }
      case kMelody:
        std::memset(gImyMelody.notes, 0, sizeof gImyMelody.notes);
        gImyMelody.count = imy_ParseMelodyLine(reinterpret_cast<const char*>(data + from), end - from, style,
                                               gImyMelody.notes, &gImyMelody);
        break;
      case kEnd:
        // Text after END is not read.
        return beat;
      default:
        break;
    }
    length = 0;
    i = SkipLineEnds(data, size, end);
  }
  return beat;
}

uint16_t imy_ToneCode(uint8_t octave, uint8_t note) {
  if (note == 0 || note > 12 || octave < 1 || octave > 6) return 0;
  return static_cast<uint16_t>(97 + 12 * octave + note);
}

size_t imy_NotesToTones(const ImyNote* notes, size_t count, uint16_t beat, ImyTone* tones, size_t capacity) {
  if (beat < kImyMinBeat) beat = kImyMinBeat;
  if (beat > kImyMaxBeat) beat = kImyMaxBeat;
  TSN_TRACE("**DevicePlayMelody imy_beat:%d**", beat);
  size_t t = 0;
  for (size_t i = 0; i < count && t < capacity; ++i) {
    const ImyNote& n = notes[i];
    const uint16_t units = n.duration < 6 ? kUnits[n.duration] : kUnits[2];
    const uint16_t twelfths = n.specifier < 4 ? kSpecifierTwelfths[n.specifier] : 12;
    const double ms = 60000.0 / beat * units / 8.0 * twelfths / 12.0;
    const auto value = static_cast<uint16_t>(static_cast<uint32_t>(ms / 20.0) * 8);
    const uint16_t code = imy_ToneCode(n.octave, n.note);
    if (n.style == kImyStaccato) {
      tones[t++] = ImyTone{code, static_cast<uint16_t>(value / 2)};
      if (t < capacity) tones[t++] = ImyTone{0, static_cast<uint16_t>(value / 6)};
    } else {
      tones[t++] = ImyTone{code, value};
    }
    TSN_TRACE("**DevicePlayMelody duration[%d]:%d**", static_cast<int>(i), value);
  }
  return t;
}

size_t imy_PackTones(const ImyTone* tones, size_t count, uint32_t* out) {
  for (size_t i = 0; i < count; ++i) {
    const ImyTone& t = tones[i];
    out[i] = t.code != 0 ? (static_cast<uint32_t>(kMelEmsNoteFlag | t.code) << 16) | t.duration : t.duration;
  }
  out[count] = kMelEmsEndWord;
  return count + 1;
}
