// libFuzzer target: the toolkit's decoder over a proactive command (mode 0)
// or a control answer (mode 1, the request kind from the first byte), from
// an exact-size copy so that any read past it is caught; the item list is
// released after each run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x00\xD0\x0F\x81\x03\x01\x21\x80\x82\x02\x81\x02\x8D\x04\x04\x48\x69\x20", 18),
                  std::string("\x00\xD0\x14\x81\x03\x01\x25\x00\x82\x02\x81\x82\x85\x01\x4D\x8F\x02\x01\x41\x8F\x02"
                              "\x02\x42",
                              23),
                  std::string("\x00\xD0\x12\x81\x03\x04\x10\x00\x82\x02\x81\x83\x86\x05\x81\x10\x32\xC4\xF5", 19),
                  std::string("\x01\x02\x05\x86\x03\x81\x21\x43", 8),
                  std::string("\x07\x00\x04\x89\x02\x81\x21", 7)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 600) return 0;
  const uint8_t mode = data[0] & 1;
  const std::vector<uint8_t> copy(data + 1, data + size);
  std::vector<uint8_t> record(kStkRecordSize, 0);
  StkControlAnswer control{};
  StkDecoder d;
  d.profile = (data[0] & 2) != 0 ? kStkAlternativeProfile : kStkDefaultProfile;
  d.record = record.data();
  d.control = &control;
  d.control_kind = static_cast<uint8_t>(data[0] >> 2 & 3);
  const uint8_t result = stk4_DecodeObject(&d, copy.empty() ? nullptr : copy.data(), copy.size(), mode);
  if (result != 0x00 && result != 0x01 && result != 0x02 && result != 0x31 && result != 0x32 && result != 0x36)
    std::abort();
  if (d.item_count > kStkItemsMax) std::abort();
  stk5_3ReleaseItemsStructure(&d);
  return 0;
}
