// libFuzzer target: reads arbitrary octets as a SMAF file (with its CRC put
// right first, so the structure behind it is reached), measures it, runs
// every track's time reader to its end and looks up its waves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chimora/engine/smaf_file.h"

namespace {

using namespace chimora;

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; p[0] && p[1];) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
    p += 2;
  }
  return out;
}

// Their last two bytes are put right by the target.
const char* const kSeeds[] = {
    // An MA-3 score track with a stop point and a stream wave.
    "4d4d4d440000006e434e54490000000500010203004d5452010000005702001010000000000000000000000000000000"
    "004d7370490000000873703a0000000e2c4d7473710000001200b007648148903c643264803c0a32ff2f004d74737000"
    "0000114d77610100000009201f400000000000009a88",
    // An MA-2 score track and an audio track with its wave.
    "4d4d4d440000005b434e54490000000500010203004d5452000000001b0000101000004d7473710000000d0000146415"
    "143200240000000041545200000000210000110010104174737100000003000105417761010000000800000000000000"
    "0047d8",
};

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const char* hex : kSeeds) {
    const std::vector<uint8_t> seed = FromHex(hex);
    std::string path = std::string(dir) + "/seed" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
}

SmafFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (size >= 10) {
    const uint16_t crc = SmafCrc16(file.data(), static_cast<uint32_t>(size - 2));
    file[size - 2] = static_cast<uint8_t>(crc >> 8);
    file[size - 1] = static_cast<uint8_t>(crc);
  }
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  if (!SmafFile_Open(&g_file, SetupBytePtr(kPageFile, file.data()), static_cast<uint32_t>(file.size()))) return 0;
  (void)SmafFile_GetDuration(&g_file);
  int tracks = 0;
  for (SmafTrack* t = g_file.tracks; t != nullptr; t = t->next) {
    if (++tracks > static_cast<int>(kSmafMaxTracks)) __builtin_trap();
    for (int guard = 0; guard < 100000; ++guard) {
      const int more = t->kind == kSmafMa3Score ? SmafTrack_UpdateMA3Time(t) : SmafTrack_UpdateMA2Time(t);
      if (!more) break;
      // Each delta read moves on by at least a byte.
      uint8_t skip = 0;
      if (!Chunk_ReadByte(&t->sequenceData, &skip)) break;
    }
    for (unsigned id = 0; id < 12; ++id) {
      const SmafWave* w = SmafTrack_FindWave(&g_file, t, static_cast<uint8_t>(id));
      if (w != nullptr && BytePtrAddr(w->data, w->length) == nullptr) __builtin_trap();
    }
  }
  return 0;
}
