// libFuzzer target: "pxaddr" texts and dotted addresses decoded into the
// address record; a decoded record keeps its length within 25 and its
// terminating byte 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "handset_app/browser/net/settings_objects.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, {"C40A0B23290A000001", "040a000001", "8403c0a80001", "192.168.0.1"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  AddressRecord record;
  if (AddressFromHex(&record, text.c_str()) != 0 && (record.length > 25 || record.end != 0)) std::abort();
  if (AddressFromDotted(&record, text.c_str()) != 0 && (record.length != 4 || record.end != 0)) std::abort();
  return 0;
}
