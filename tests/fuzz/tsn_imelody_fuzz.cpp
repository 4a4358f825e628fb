// libFuzzer target: received iMelody text through the parser and the tone
// conversion, from an exact-size copy; the counts stay within their lists
// and the texts keep their terminators.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/tsn/tsn_imelody.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\nNAME:x\r\nBEAT:120\r\nSTYLE:S2\r\n"
                              "MELODY:*5#f3.&b2r1(c2@3)ledonvibeoffV+\r\nEND:IMELODY\r\n"),
                  std::string("MELODY:*4c2*9d0;e5:\nBEAT:0\n*3a1")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  const uint16_t beat = imy_Parse(copy.data(), copy.size());
  if (beat < kImyMinBeat || beat > kImyMaxBeat) std::abort();
  if (gImyMelody.count > kImyMaxNotes) std::abort();
  if (gImyMelody.name[kImyNameSize] != 0 || gImyMelody.composer[kImyComposerSize] != 0) std::abort();
  std::vector<ImyTone> tones(kImyMaxTones);
  const size_t n = imy_NotesToTones(gImyMelody.notes, gImyMelody.count, beat, tones.data(), tones.size());
  if (n > kImyMaxTones) std::abort();
  std::vector<uint32_t> words(n + 1);
  if (imy_PackTones(tones.data(), n, words.data()) != n + 1 || words[n] != kMelEmsEndWord) std::abort();
  return 0;
}
