// libFuzzer target: a stored cookie record and its domain key decoded as
// the jar reads them back, and the decoded cookie encoded again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "handset_app/browser/net/cookie_jar.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  Cookie c;
  c.name = "id";
  c.value = "42";
  c.domain = ".example.com";
  c.path = "/";
  WriteSeedsInto(*argc, *argv, {"cookie:example_com\n" + CookieEncodeRecord(c), "cookie:a-2Db_test\nshort"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find('\n');
  if (cut == std::string::npos) return 0;
  Cookie c;
  bool dot = false;
  if (!CookieDecodeRecord(text.substr(cut + 1), &c, &dot)) return 0;
  c.domain = CookieDomainFromKey(text.substr(0, cut), dot);
  Cookie again;
  bool dot2 = false;
  if (!CookieDecodeRecord(CookieEncodeRecord(c), &again, &dot2) || again.name != c.name || again.path != c.path) {
    __builtin_trap();
  }
  CookieDomainKey(c.domain);
  CookieGetStoredSize(c);
  return 0;
}
