// Prints what the iMelody parser reads of a file: the beat, then one line
// per note (note, octave, duration, specifier) and one per played tone
// (tone code, duration).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/tsn/tsn_imelody.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const uint16_t beat = imy_Parse(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  std::printf("beat %u\n", beat);
  for (uint16_t i = 0; i < gImyMelody.count; ++i) {
    const ImyNote& n = gImyMelody.notes[i];
    std::printf("note %u %u %u %u\n", n.note, n.octave, n.duration, n.specifier);
  }
  std::vector<ImyTone> tones(kImyMaxTones);
  tones.resize(imy_NotesToTones(gImyMelody.notes, gImyMelody.count, beat, tones.data(), tones.size()));
  for (const ImyTone& t : tones) std::printf("tone %u %u\n", t.code, t.duration);
  return 0;
}
