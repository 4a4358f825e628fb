// libFuzzer target: a received user-data area (length octet, header,
// WSP PDU) through the finders of a pushed message's headers and the MMS
// check, from an exact-size copy so that any read past it is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handset_app/PROT/spv/spvmsg/spm.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x10\x06\x05\x04\x0B\x84\x23\xF0\x01\x06\x03\xBE\xAF\x84\x8C\x82\x98", 17),
                  std::string("\x0D\x0B\x05\x04\x0B\x84\x23\xF0\x00\x03\x7A\x03\x01\x00", 14),
                  std::string("\x04\x03\x24\x01\x00", 5)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 512) return 0;
  const std::vector<uint8_t> copy(data, data + size);
  IsMsgForMMS(copy.data(), copy.size());
  uint8_t length = 0, total = 0, segment = 0, type = 0, value = 0;
  uint16_t reference = 0;
  if (spm_FindWdpHeaders(copy.data(), copy.size(), &length, &reference, &total, &segment) != 0) {
    if (size_t{length} + 1 > copy.size()) std::abort();
    if (total != 0 && (segment == 0 || segment > total)) std::abort();
  }
  spm_FindWspHeaders(copy.data(), copy.size(), &type, 0xAF, &value);
  if (!copy.empty() && size_t{copy[0]} + 1 <= copy.size()) {
    DeviceFindFieldValueInWDPHeaders(copy.data(), &length, &reference, &total, &segment);
  }
  if (copy.size() >= 3 && size_t{copy[2]} + 3 <= copy.size()) {
    DeviceFindFieldValueInWSPHeaders(copy.data(), &type, 0xAF, &value);
  }
  return 0;
}
