// libFuzzer target: reads arbitrary text as contacts.txt, contact by
// contact, encodes each contact that fits and exports it again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string>

#include "handset_app/SMP/smpb/smpb.h"

namespace {

// Every occurrence of ABKNAME in the input is tried as the start of a contact. One that imports is
// encoded to the binary file form, decoded back and exported as text. A contact refused by the
// import or the encoder is skipped, but one that was encoded must fit the file limit and decode
// again, or the run aborts.
void WriteSeed(const char* dir, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // A folder that already holds files, or cannot be read, is left alone.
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
    if ((*argv)[i][0] != '-') WriteSeed((*argv)[i], "\r\nABKNAME000=Ána\r\nABKNUMBER000=0123\x1F 456\x1F \x1F \x1F \r\nABKTYPE000=2\x1F 3\x1F \x1F \x1F \r\nABKEMAIL000=a@b.c\r\nABKALERT000=1\r\nABKGROUP000=2\r\nABKNUMMAIN000=0\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  uint16_t number = 2;
  for (size_t p = text.find("ABKNAME"); p != std::string::npos; p = text.find("ABKNAME", p + 1)) {
    SmartRecord record;
    // The import gets all the text from this name onward, not a piece cut at the next name.
    if (!smb0_ImportContactLines(text.data() + p, text.size() - p, &record, number)) continue;
    uint8_t file[kSmbFileMaxSize];
    uint16_t length = 0;
    if (smb0_EncodingMapiToFmm(&record, &length, file, number) != kSmbEncoded) continue;
    if (length > kSmbFileMaxSize) abort();
    SmartRecord back;
    if (smb2_13EncodingFmmToMapi(file, length, &back) != kSmbEncoded) abort();
    std::string out;
    smb0_ExportContactLines(back, &out, 0);
    // Advances only after a full round trip, so completed contacts use 2, 4, 6 and a skipped one
    // leaves the number for the next.
    number = static_cast<uint16_t>(number + 2);
  }
  return 0;
}
