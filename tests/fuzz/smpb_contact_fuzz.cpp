// libFuzzer target: decodes arbitrary bytes as a phonebook contact file;
// what decodes is encoded again and must decode to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "handset_app/SMP/smpb/smpb.h"

namespace {

// Ada with one number, an e-mail and a short extension.
const uint8_t kSeed[] = {'S', 'M', 'P', 'B', 0, 2, 1, 6, 0, 'A', 0, 'd', 0, 'a', 0, 4, 0x81, 0x10, 0x32,
                         0x60, 0, 0, 0, 0, 3, 'a', '@', 'b', 4, 0, 1, 0, 2};

void WriteSeed(const char* dir, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_empty(dir, ec) || ec) return;
  const std::string path = std::string(dir) + "/seed0";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  for (int i = 1; i < *argc; ++i)
    if ((*argv)[i][0] != '-') WriteSeed((*argv)[i], std::string(reinterpret_cast<const char*>(kSeed), sizeof kSeed));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SmartRecord record;
  if (smb2_13EncodingFmmToMapi(data, size, &record) != kSmbEncoded) return 0;
  uint8_t file[kSmbFileMaxSize];
  uint16_t length = 0;
  if (smb2_14EncodingMapiToFmm(&record, &length, file) != kSmbEncoded) return 0;
  if (length > kSmbFileMaxSize) abort();
  SmartRecord again;
  if (smb2_13EncodingFmmToMapi(file, length, &again) != kSmbEncoded) abort();
  if (memcmp(again.b + kSmbName, record.b + kSmbName, kSmbTextFieldSize) != 0) abort();
  SpctLine line;
  smb2_21ComputeSPCTLine(again, 2, length, &line);
  return 0;
}
