// 16-bit mono PCM WAV files: written whole from samples, and the samples
// of a file's data chunk read back (other chunks passed over).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace handset_testing {

inline std::string MakeWav(const std::vector<int16_t>& samples, unsigned rate = 8000) {
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string w = "RIFF";
  put(w, 36 + 2 * static_cast<uint32_t>(samples.size()), 4);
  w += "WAVEfmt ";
  put(w, 16, 4);
  put(w, 1, 2);
  put(w, 1, 2);
  put(w, rate, 4);
  put(w, rate * 2, 4);
  put(w, 2, 2);
  put(w, 16, 2);
  w += "data";
  put(w, 2 * static_cast<uint32_t>(samples.size()), 4);
  for (int16_t v : samples) put(w, static_cast<uint16_t>(v), 2);
  return w;
}

inline std::vector<int16_t> WavSamples(const std::string& w) {
  std::vector<int16_t> out;
  for (size_t at = 12; at + 8 <= w.size();) {
    const uint32_t size = static_cast<uint8_t>(w[at + 4]) | static_cast<uint8_t>(w[at + 5]) << 8 |
                          static_cast<uint8_t>(w[at + 6]) << 16 |
                          static_cast<uint32_t>(static_cast<uint8_t>(w[at + 7])) << 24;
    if (w.compare(at, 4, "data") == 0) {
      for (size_t i = at + 8; i + 1 < w.size() && i < at + 8 + size; i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint8_t>(w[i]) | static_cast<uint8_t>(w[i + 1]) << 8));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return out;
}

}  // namespace handset_testing
