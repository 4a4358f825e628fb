// The tone table and the scores of the tone-melody engine: data of the
// handset image. Tones 1 to 25 are the notes C5 to C7, tones 26 to 41 the
// sixteen keypad tone pairs (1 2 3 A / 4 5 6 B / 7 8 9 C / * 0 # D), tone
// 42 a 425 Hz call-progress tone and tone 43 a three-component chime.
#include <array>
#include <cmath>

#include "handset_app/hw/mel/mel_ems_list.h"
#include "handset_app/hw/mel/mel_tones.h"

namespace {

constexpr MelTone Note(uint16_t hz) { return MelTone{{hz, 0, 0}, {100, 0, 0}}; }
constexpr MelTone Pair(uint16_t low, uint16_t high) { return MelTone{{low, high, 0}, {70, 90, 0}}; }

constexpr MelTone kTones[] = {
    Note(523),  Note(554),  Note(587),  Note(622),  Note(659),  Note(698),  Note(740),  Note(784),  Note(831),
    Note(880),  Note(932),  Note(988),  Note(1047), Note(1109), Note(1175), Note(1245), Note(1319), Note(1397),
    Note(1480), Note(1568), Note(1661), Note(1760), Note(1865), Note(1976), Note(2093),
    Pair(697, 1209), Pair(697, 1336), Pair(697, 1477), Pair(697, 1633), Pair(770, 1209), Pair(770, 1336),
    Pair(770, 1477), Pair(770, 1633), Pair(852, 1209), Pair(852, 1336), Pair(852, 1477), Pair(852, 1633),
    Pair(941, 1209), Pair(941, 1336), Pair(941, 1477), Pair(941, 1633),
    Note(425),
    MelTone{{1047, 1319, 1568}, {100, 60, 40}},
};

// Tone steps: {tone >> 8, tone, ms >> 8, ms}.
#define MEL_TONE(t, ms) static_cast<uint8_t>((t) >> 8), static_cast<uint8_t>(t), static_cast<uint8_t>((ms) >> 8), \
                        static_cast<uint8_t>(ms)
#define MEL_REPEAT(passes, back) kMelStepRepeat, passes, static_cast<uint8_t>((back) >> 8), static_cast<uint8_t>(back)
#define MEL_END kMelStepEnd, 0, 0, 0

// A key click.
constexpr uint8_t kClick[] = {MEL_TONE(13, 40), MEL_END};
// A confirmation: C6 E6 G6 C7.
constexpr uint8_t kConfirm[] = {MEL_TONE(13, 120), MEL_TONE(17, 120), MEL_TONE(20, 120), MEL_TONE(25, 240), MEL_END};
// An error: two low tones, twice.
constexpr uint8_t kError[] = {MEL_TONE(1, 150), MEL_TONE(0, 50), MEL_REPEAT(1, 2), MEL_END};
// An alert: the chime and a rest, for ever.
constexpr uint8_t kAlert[] = {MEL_TONE(43, 200), MEL_TONE(0, 200), MEL_REPEAT(kMelForEver, 0), MEL_END};
// The call-progress tone: 425 Hz, one second on and four off, three times.
constexpr uint8_t kProgress[] = {MEL_TONE(42, 1000), MEL_TONE(0, 4000), MEL_REPEAT(2, 2), MEL_END};
// A scale of twelve notes: more than one batch of slots.
constexpr uint8_t kScale[] = {MEL_TONE(13, 100), MEL_TONE(15, 100), MEL_TONE(17, 100), MEL_TONE(18, 100),
                              MEL_TONE(20, 100), MEL_TONE(22, 100), MEL_TONE(24, 100), MEL_TONE(25, 100),
                              MEL_TONE(24, 100), MEL_TONE(22, 100), MEL_TONE(20, 100), MEL_TONE(18, 100), MEL_END};
// A vibration pattern: two pulses of 300 ms apart.
constexpr uint8_t kPattern[] = {0, 0, 0, 1, 0, 0, 1, 44, 0, 0, 0, 0, 0, 0, 0, 200, 0, 0, 0, 1, 0, 0, 1, 44, MEL_END};

constexpr std::array<MelMelodyEntry, kMelMelodyCount> Table() {
  std::array<MelMelodyEntry, kMelMelodyCount> t{};
  t[62] = {kClick, 0, kMelTypeTone};
  t[63] = {kConfirm, 0, kMelTypeTone};
  t[64] = {kError, 1, kMelTypeTone};
  t[65] = {kScale, 0, kMelTypeTone};
  t[70] = {kPattern, 0, kMelTypePattern};
  t[75] = {kProgress, 0, kMelTypeTone};
  t[80] = {kAlert, 1, kMelTypeTone};
  return t;
}

constexpr std::array<MelMelodyEntry, kMelMelodyCount> kTable = Table();

}  // namespace

const MelMelodyEntry* mel_MelodyEntry(uint8_t id) { return id < kMelMelodyCount ? &kTable[id] : nullptr; }

std::atomic<const uint32_t*> gMelEmsPlayedList{nullptr};

std::mutex& mel_EmsListLock() {
  static std::mutex m;
  return m;
}

namespace {

// The equal-tempered notes of melody 133's tone codes.
struct EmsTones {
  MelTone tones[kMelEmsLastTone - kMelEmsFirstTone + 1];
  EmsTones() {
    for (uint16_t c = kMelEmsFirstTone; c <= kMelEmsLastTone; ++c) {
      const double hz = kMelEmsA4Hz * std::pow(2.0, (static_cast<int>(c) - kMelEmsToneA4) / 12.0);
      tones[c - kMelEmsFirstTone] = Note(static_cast<uint16_t>(std::lround(hz)));
    }
  }
};
const EmsTones kEmsTones;

}  // namespace

const MelTone* mel_Tone(uint16_t number) {
  if (number >= kMelEmsFirstTone && number <= kMelEmsLastTone) return &kEmsTones.tones[number - kMelEmsFirstTone];
  if (number == 0 || number > sizeof kTones / sizeof kTones[0]) return nullptr;
  return &kTones[number - 1];
}
