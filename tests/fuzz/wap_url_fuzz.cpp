// libFuzzer target: the WAP screens' URL texts: the scheme's normalisation
// against a limit taken from the first byte, the direct-object check and
// the dotted-address test; the normalisation's results are checked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset_app/WAP/profile/wap_url.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, {"\xffwap.example.com/a.wml", "\x50HTTPS://Host/img.JPG", "\x0a" "10.0.0.1",
                                "\x40hTtP://x/y.midi", "\xff" "255.255.255.255"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t limit = data[0] + 38;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string url = text;
  const bool schemed = url.size() >= 7 && (strncasecmp(url.c_str(), kWapHttp, 7) == 0 ||
                                           (url.size() >= 8 && strncasecmp(url.c_str(), kWapHttps, 8) == 0));
  if (wap_ProtocolStrToSmall(&url, limit)) {
    if (url.compare(0, 7, kWapHttp) != 0 && url.compare(0, 8, kWapHttps) != 0) std::abort();
    if (!schemed && (url.size() > limit || url.size() != text.size() + 7)) std::abort();
    if (schemed && url.size() != text.size()) std::abort();
    // A normalised URL is normalised already.
    std::string again = url;
    if (!wap_ProtocolStrToSmall(&again, limit) || again != url) std::abort();
  } else if (url != text || schemed || text.size() + 7 <= limit) {
    std::abort();
  }

  (void)wap_IsDirectObject(text);
  (void)wap_IsDottedAddress(text.c_str());
  return 0;
}
