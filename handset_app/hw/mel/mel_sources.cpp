// The melodies built into the image: short standard MIDI files made here,
// one per melody id that the files do not serve. Key and confirmation
// tones are one short note; the others a rising figure of four notes.
#include <array>
#include <mutex>
#include <vector>

#include "handset_app/hw/mel/mel.h"

namespace {

constexpr uint16_t kDivision = 96;  // ticks a quarter; 500 ms a quarter at the default tempo

// The alert melodies that quiet mode lets through are built in as well.
bool BuiltIn(uint8_t id) {
  return (id >= 17 && id <= 30) || (id >= 94 && id <= 97) || id == 103 || id == 104 || id == 113 ||
         (id >= 134 && id <= 160) || (id >= 162 && id <= 196);
}

bool KeyTone(uint8_t id) { return id >= 151 && id <= 160; }

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

void PutDelta(std::vector<uint8_t>& v, uint32_t d) {
  uint8_t bytes[4];
  int n = 0;
  do {
    bytes[n++] = static_cast<uint8_t>(d & 0x7F);
    d >>= 7;
  } while (d != 0 && n < 4);
  while (n-- > 0) v.push_back(static_cast<uint8_t>(bytes[n] | (n != 0 ? 0x80 : 0)));
}

std::vector<uint8_t> Make(uint8_t id) {
  std::vector<uint8_t> track;
  const uint8_t base = static_cast<uint8_t>(60 + id % 12);
  const int notes = KeyTone(id) ? 1 : 4;
  const uint32_t length = KeyTone(id) ? kDivision / 4 : kDivision / 2;  // 125 ms or 250 ms
  static constexpr uint8_t kSteps[4] = {0, 4, 7, 12};
  for (int n = 0; n < notes; ++n) {
    const uint8_t key = static_cast<uint8_t>(base + kSteps[n]);
    PutDelta(track, 0);
    track.insert(track.end(), {0x90, key, 100});
    PutDelta(track, length);
    track.insert(track.end(), {0x80, key, 0});
  }
  PutDelta(track, KeyTone(id) ? 0 : kDivision / 2);
  track.insert(track.end(), {0xFF, 0x2F, 0x00});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1,
                               static_cast<uint8_t>(kDivision >> 8), static_cast<uint8_t>(kDivision)};
  file.insert(file.end(), {'M', 'T', 'r', 'k'});
  Put32(file, static_cast<uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

const std::array<std::vector<uint8_t>, 256>& Table() {
  static const auto* table = [] {
    auto* t = new std::array<std::vector<uint8_t>, 256>;
    for (int id = 0; id < 256; ++id) {
      if (BuiltIn(static_cast<uint8_t>(id))) (*t)[id] = Make(static_cast<uint8_t>(id));
    }
    return t;
  }();
  return *table;
}

}  // namespace

const uint8_t* mel_BuiltInMelody(uint8_t melody_id, uint32_t* length) {
  const std::vector<uint8_t>& m = Table()[melody_id];
  if (length != nullptr) *length = static_cast<uint32_t>(m.size());
  return m.empty() ? nullptr : m.data();
}

bool mel_SourceRepeats(uint8_t melody_id) {
  if (melody_id <= 40) return true;
  return melody_id >= 144 && melody_id <= 149;
}
