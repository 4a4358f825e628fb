// libFuzzer target: a clip handed to the sound recorder for playback. The
// check never reads past the length; a clip that passes packs in place to
// no more than its length, keeps its speech frames, and the packed frames
// pass the check again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/BB/sr/frames/sr_frames.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x14\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x44\x01\x02\x03\x04\x05\x7c", 23),
                  std::string("\x44\x00\x00\x00\x00\x00\x7c\x7c\x44\x01\x01\x01\x01\x01", 14)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The exact length: a frame that runs past it is read by no one.
  std::vector<uint8_t> clip(data, data + size);
  if (!sr_CheckAmrFrames(clip.data(), clip.size())) return 0;
  size_t speech = 0;
  for (size_t at = 0; at < clip.size();) {
    if (clip[at] == kAmrNoData) {
      ++at;
      continue;
    }
    const uint8_t type = AmrFrameType(clip[at]);
    if (type < kAmrSidType && at + kAmrFrameSize[type] <= clip.size()) speech += kAmrFrameSize[type];
    at += kAmrFrameSize[type];
  }
  std::array<uint8_t, kAmrSidSize> sid{};
  const size_t end = sr_PackAmrFrames(clip.data(), clip.size(), &sid);
  if (end > clip.size() || end < speech) std::abort();
  if (!sr_CheckAmrFrames(clip.data(), end)) std::abort();
  return 0;
}
