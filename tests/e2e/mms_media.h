// The media a road's handset finds in its MMS folders before it boots: a
// small PNG in the MMS pictures and the sound "Funky.imy" in the MMS
// sounds. The includer defines HANDSET_TOP.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

namespace mms_testing {

// A 64 by 48 RGB picture: stored PNG blocks, no compression needed.
inline std::string SmallPng() {
  constexpr int kW = 64, kH = 48;
  std::string raw;
  for (int y = 0; y < kH; ++y) {
    raw += '\0';
    for (int x = 0; x < kW; ++x) raw += {static_cast<char>(x * 4), static_cast<char>(y * 5), static_cast<char>(128)};
  }
  // zlib stream of stored blocks.
  std::string z = "\x78\x01";
  for (size_t at = 0; at < raw.size();) {
    const size_t n = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    z += static_cast<char>(last ? 1 : 0);
    z += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
          static_cast<char>((~n >> 8) & 0xFF)};
    z += raw.substr(at, n);
    at += n;
  }
  uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  const uint32_t adler = b << 16 | a;
  z += {static_cast<char>(adler >> 24), static_cast<char>(adler >> 16), static_cast<char>(adler >> 8),
        static_cast<char>(adler)};
  auto crc = [](const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : s) {
      c ^= ch;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
  };
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    return be32(static_cast<uint32_t>(data.size())) + type + data + be32(crc(type + data));
  };
  const std::string ihdr = be32(kW) + be32(kH) + std::string{8, 2, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// garden.png and Funky.imy in the MMS folders under `root`.
inline bool PutMedia(const std::string& root) {
  const std::string mms = root + "/data/mms";
  for (const std::string& d : {root, root + "/data", mms, mms + "/mmsimage", mms + "/mmssound"}) {
    if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  std::ofstream(mms + "/mmsimage/garden.png", std::ios::binary) << SmallPng();
  std::ifstream melody(HANDSET_TOP "/data/sounds/mms_melodies/Funky.imy", std::ios::binary);
  std::ofstream(mms + "/mmssound/Funky.imy", std::ios::binary) << melody.rdbuf();
  return melody.good() || melody.eof();
}

}  // namespace mms_testing
