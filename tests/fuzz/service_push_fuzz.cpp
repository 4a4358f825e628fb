// libFuzzer target: SI and SL documents, compiled and as text, from the
// first byte's choice; what reads is checked against the text limit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/browserkit/service_push.h"
#include "tests/fuzz/seed_dir.h"

// The first byte steers the run: bit 0 picks the compiled form over text and bit 1 picks SL over
// SI, so 0x03 means a compiled SL. The remaining bytes go to that one parser, and a refused
// document simply ends the run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x01\x03\x05\x6a\x00\x45\xc6\x0d\x03" "acme\x00\x85\x03news\x00\x11\x03n1\x00\x0a\xc3\x07"
                              "\x19\x99\x06\x25\x15\x23\x15\x08\x01\x03You\x00\x01\x01", 44),
                  std::string("\x03\x03\x06\x6a\x00\x85\x0c\x03" "acme\x00\x88\x03x\x00\x06\x01", 19),
                  "\x00<si><indication href=\"http://x/\" action=\"signal-low\">hi</indication></si>",
                  "\x02<sl href=\"http://x/\" action=\"cache\"/>"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool compiled = data[0] & 1;
  if (data[0] & 2) {
    SlDocument sl;
    // The fields are checked only after a successful parse. An accepted SL needs a link and one of
    // three urgencies.
    if (SlParse(data + 1, size - 1, compiled, &sl) &&
        (sl.href.empty() || sl.href.size() > kServicePushTextMax || (sl.urgency != 'L' && sl.urgency != 'H' && sl.urgency != 'C')))
      std::abort();
  } else {
    SiDocument si;
    // Unlike the SL branch, an SI may have an empty link or text; only the upper limit is
    // enforced.
    if (SiParse(data + 1, size - 1, compiled, &si) &&
        (si.text.size() > kServicePushTextMax || si.href.size() > kServicePushTextMax))
      std::abort();
  }
  return 0;
}
