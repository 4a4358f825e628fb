// libFuzzer target: a received text through the service-link decoder,
// from an exact-size copy without a terminator, so that any read past it is
// caught; the record's fields stay within their sizes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_cburl.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("//CBURL Dp789:;;:s2p57s4p53:5M=Hello;x"), std::string("//CBURL M=;;;"),
                  std::string("//CBURL Dp0000000000ssss2pkM=")});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  const std::vector<char> copy(data, data + size);
  sms::ServiceLink r;
  std::memset(&r, 0x5A, sizeof r);
  const uint8_t result = sms5_10GetURLComponent(copy.data(), copy.size(), &r);
  if (result > 1) std::abort();
  if (std::memchr(r.address, 0, sizeof r.address) == nullptr) std::abort();
  if (std::memchr(r.text, 0, sizeof r.text) == nullptr) std::abort();
  if (r.expired > 1) std::abort();
  return 0;
}
