// libFuzzer target: a received vCard object through the engine's vCard
// reader, from an exact-size copy; the outputs stay terminated within
// their buffers and hold only what the reader may put there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/entry/vcard_data.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Smith;John\r\nTEL;HOME:+44 1632 960000\r\n"
                              "TEL;PREF;CELL:07700 900123\r\nEND:VCARD\r\n"),
                  std::string("\r\nN:;\r\nTEL;:\r\nTEL;PREF")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  VCardData record;
  std::memset(&record, 0x55, sizeof record);
  record.data = copy.empty() ? nullptr : copy.data();
  record.length = static_cast<uint32_t>(copy.size());
  if (GetVCardData(&record) != kEngineOk) std::abort();
  const size_t name = strnlen(record.name, sizeof record.name);
  const size_t number = strnlen(record.number, sizeof record.number);
  if (name >= sizeof record.name || number > kVCardNumberChars) std::abort();
  for (size_t i = 0; i < name; ++i) {
    if (record.name[i] == '\r' || record.name[i] == '\n') std::abort();
  }
  for (size_t i = 0; i < number; ++i) {
    const char c = record.number[i];
    if (!((c >= '0' && c <= '9') || (c == '+' && i == 0))) std::abort();
  }
  return 0;
}
