// libFuzzer target: plays arbitrary octets as a ringtone through the whole
// engine (a SMAF file when they start "MMMD", with its CRC put right;
// otherwise a MIDI file) over a small bank, for up to 300 blocks, and
// checks every record's layout.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chimora/engine/microq.h"
#include "chimora/engine/mq_temp.h"
#include "chimora/engine/smaf_file.h"
#include "tests/chimora/dls_builder.h"

namespace {

using namespace chimora;
using namespace dls_builder;

const char* const kSeeds[] = {
    // A MIDI note with a controller and a bend.
    "4d546864000000060000000100604d54726b0000001a00ff510307a1200090404064b0070a00e0002060804000"
    "00ff2f00",
    // An MA-3 SMAF score with a stop point and a stream wave (its CRC is put
    // right by the target).
    "4d4d4d440000006e434e54490000000500010203004d5452010000005702001010000000000000000000000000000000"
    "004d7370490000000873703a0000000e2c4d7473710000001200b007648148903c643264803c0a32ff2f004d74737000"
    "0000114d77610100000009201f400000000000009a88",
};

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out.push_back(static_cast<uint8_t>(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

void WriteSeeds(const char* dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  int n = 0;
  for (const char* hex : kSeeds) {
    const std::vector<uint8_t> seed = FromHex(hex);
    if (FILE* f = std::fopen((std::string(dir) + "/seed" + std::to_string(n++)).c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
}

const Bytes& TheBank() {
  static const Bytes bank = Bank({Instrument(0, 0, {{0, 59, 0}, {60, 127, 1}}), Instrument(0, 11, {{0, 127, 2}}),
                                  Instrument(kDlsDrumBank, 0, {{35, 38, 0}, {54, 54, 1}})});
  return bank;
}

struct Deleter {
  void operator()(MicroQ* q) const { ::operator delete(q); }
};

// Every record: sections and commands of their sizes, then the end word.
void CheckRecord(const uint16_t* w, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint16_t h = w[i++];
    if (h == kStreamEnd) return;
    if ((h & 0xF000) == 0xE000) continue;
    switch (h >> 12) {
      case 0: case 1: i += 4; break;
      case 2: case 3: i += 2; break;
      case 4: i += 3; break;
      case 7: i += i < n ? 1 + (w[i] + 1U) / 2 : 1; break;
      case 15: break;
      default: __builtin_trap();
    }
  }
  __builtin_trap();  // no end word
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeeds((*argv)[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  const bool smaf = size >= 10 && file[0] == 'M' && file[1] == 'M' && file[2] == 'M' && file[3] == 'D';
  if (smaf) {
    const uint16_t crc = SmafCrc16(file.data(), static_cast<uint32_t>(size - 2));
    file[size - 2] = static_cast<uint8_t>(crc >> 8);
    file[size - 1] = static_cast<uint8_t>(crc);
  }
  static uint8_t arena[kTempBytes];
  mQ_InitTemp(arena, sizeof arena);
  std::unique_ptr<MicroQ, Deleter> q(static_cast<MicroQ*>(::operator new(MQ_GetSize())));
  MQ_Init(q.get(), MQ_GetSize(), 22050);
  const Bytes& bank = TheBank();
  SetPageBase(kPageWavetable, bank.data(), static_cast<uint32_t>(bank.size()));
  if (!MQ_OpenDlsMemory(q.get(), SetupBytePtr(kPageWavetable, bank.data()), static_cast<uint32_t>(bank.size())))
    __builtin_trap();
  MQ_CreateMidiSynth(q.get());
  MQ_SetMidiVelocityMapping(q.get(), 1);
  MQ_CreateSmafSynth(q.get());
  MQ_SetNoteLimiting(q.get(), 6, 4);
  SetPageBase(kPageFile, file.data(), static_cast<uint32_t>(file.size()));
  const BytePtr at = SetupBytePtr(kPageFile, file.data());
  CSynthSource* src = smaf ? MQ_OpenSmafMemory(q.get(), at, static_cast<uint32_t>(size))
                           : MQ_OpenMidiMemory(q.get(), at, static_cast<uint32_t>(size));
  if (src == nullptr) return 0;
  CSynthSource_Play(src, 1);
  uint16_t out[1020];
  for (int block = 0; block < 300; ++block) {
    uint32_t bytes = 0;
    MQ_Parse(q.get(), 242, out, sizeof out, &bytes);
    if (bytes == 0) break;
    if (bytes > sizeof out) __builtin_trap();
    CheckRecord(out, bytes / 2);
    // Every voice the DSP would have ended by now.
    const uint16_t finished[5] = {static_cast<uint16_t>(block * 7), 0, 0, 0, static_cast<uint16_t>(block & 15)};
    MQ_UpdateVoices(q.get(), finished);
  }
  return 0;
}
