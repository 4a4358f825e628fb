// libFuzzer target: iMelody text of an MMS slide or a ringtone through the
// media process's reader and MIDI writer, from an exact-size copy: at most
// 360 notes in their ranges, a file that never passes its buffer and whose
// track length and end of track are right.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/mmsctr/srce/media/imelody_midi.h"
#include "tests/fuzz/seed_dir.h"

namespace {

uint32_t Long(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         p[3];
}

void CheckFile(const std::vector<uint8_t>& out, uint32_t n, uint32_t capacity) {
  if (n == 0) return;
  if (n > capacity || n < 26) std::abort();
  for (size_t i = capacity; i < out.size(); ++i)
    if (out[i] != 0xA5) std::abort();
  if (Long(out.data() + 18) != n - 22) std::abort();
  const uint8_t end[] = {0x00, 0xFF, 0x2F, 0x00};
  for (int i = 0; i < 4; ++i)
    if (out[n - 4 + i] != end[i]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:x\r\nBEAT:180\r\nSTYLE:S2\r\n"
                              "MELODY:*5#f3.&b2r1(c2@3)ledonvibeoffbackon*8b5:*0c0;\r\nEND:IMELODY\r\n"),
                  std::string("MELODY:*4c2*9d0;e5:\nBEAT:0\n*3a1"), std::string("*")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  static MmsMelody melody;
  mmsmedia3_Conv_IMelody(copy.data(), static_cast<uint32_t>(copy.size()), &melody);
  if (melody.count > kMmsMelodyMaxNotes) std::abort();
  for (uint16_t i = 0; i < melody.count; ++i) {
    const MmsMelodyNote& n = melody.notes[i];
    if (n.note > 12 || n.octave > 8 || n.duration > 5 || n.modifier > 3) std::abort();
    if (n.note != 0 && mmsmedia3_NoteKey(n) > 127) std::abort();
  }
  if (mmsmedia3_Tempo(melody.beat) == 0 || mmsmedia3_Tempo(melody.beat) > 0xFFFFFF) std::abort();
  for (uint32_t capacity : {kMidiDataBytes, 57u + static_cast<uint32_t>(size % 64)}) {
    std::vector<uint8_t> out(capacity + 32, 0xA5);
    CheckFile(out, mmsmedia3_Copy2Composer(melody, out.data(), capacity), capacity);
  }
  return 0;
}
