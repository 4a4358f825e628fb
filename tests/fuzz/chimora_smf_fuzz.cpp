// libFuzzer target: reads arbitrary octets as a standard MIDI file (or its
// RIFF wrapper) to the end, and measures its length.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "chimora/engine/midi_reader.h"
#include "chimora/engine/mq_temp.h"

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

const char* const kSeeds[] = {
    // Format 0: tempo, program, a note with running status, end of track.
    "4d546864 00000006 0000 0001 0060 4d54726b 00000019"
    " 00ff5103 07a120 00c005 00903c40 10 3e40 8100 3c00 00ff2f00",
    // Format 1, two tracks, a marker and a sysex.
    "4d546864 00000006 0001 0002 01e0 4d54726b 0000000d 00ff0601 41 8360ff5103 0927c0"
    " 4d54726b 0000000f 00f0 03 7e7ff7 00913240 8f00 8132 00",
    // RIFF RMID around a format 0 file.
    "52494646 26000000 524d4944 64617461 1a000000 4d546864 00000006 0000 0001 0060"
    " 4d54726b 00000004 00ff2f00",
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

uint8_t g_arena[kTempBytes];
MidiReader g_reader;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of just the input's size, so a read past it is caught.
  std::vector<uint8_t> file(data, data + size);
  mQ_InitTemp(g_arena, sizeof g_arena);
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  MidiReader_Construct(&g_reader);
  if (!MidiReader_OpenMemory(&g_reader, SetupBytePtr(kPageFile, file.data()), static_cast<uint32_t>(file.size())))
    return 0;
  MidiEvent e;
  MidiEvent_Construct(&e);
  uint32_t tick = 0, last = 0;
  while (MidiReader_GetNextEventTime(&g_reader, &tick) && MidiReader_ReadEvent(&g_reader, &e)) {
    if (g_reader.format == 1 && tick < last) __builtin_trap();  // merged tracks come in time order
    last = tick;
    if (e.count > 0 && e.data == nullptr) __builtin_trap();
  }
  MidiEvent_Destruct(&e);
  if (mQ_GetTempUsed() != 0) __builtin_trap();
  (void)MidiReader_GetDuration(&g_reader);
  return 0;
}
