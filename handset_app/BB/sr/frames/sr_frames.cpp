#include "handset_app/BB/sr/frames/sr_frames.h"

#include <cstring>

bool sr_CheckAmrFrames(const uint8_t* buffer, size_t length) {
  size_t at = 0;
  while (at < length) {
    const uint8_t header = buffer[at];
    if (header == kAmrNoData) {
      ++at;
      continue;
    }
    const uint8_t type = AmrFrameType(header);
    if (type > kAmrSidType) return false;
    at += kAmrFrameSize[type];
  }
  return true;
}

size_t sr_PackAmrFrames(uint8_t* buffer, size_t length, std::array<uint8_t, kAmrSidSize>* sid) {
  size_t read = 0, write = 0, speech_end = 0;
  bool sid_saved = false;
  while (read < length) {
    const uint8_t header = buffer[read];
    if (header == kAmrNoData) {
      buffer[write++] = kAmrNoData;
      ++read;
      continue;
    }
    const uint8_t type = AmrFrameType(header);
    if (type > kAmrSidType) break;
    const size_t size = kAmrFrameSize[type];
    if (read + size > length) break;
    if (type == kAmrSidType) {
      if (!sid_saved && sid != nullptr) {
        std::memcpy(sid->data(), buffer + read, kAmrSidSize);
        sid_saved = true;
      }
      buffer[write++] = kAmrNoData;
    } else {
      std::memmove(buffer + write, buffer + read, size);
      write += size;
      speech_end = write;
    }
    read += size;
  }
  // SID copies from the top down while a step still ends more than six
  // bytes above the last speech frame; 0x7C below the lowest copy.
  size_t low = length;
  if (sid != nullptr) {
    while (low >= kAmrSidSize && low - kAmrSidSize > speech_end + kAmrSidSize) {
      low -= kAmrSidSize;
      std::memcpy(buffer + low, sid->data(), kAmrSidSize);
    }
  }
  if (low > speech_end) std::memset(buffer + speech_end, kAmrNoData, low - speech_end);
  return speech_end;
}
