// libFuzzer target: Set-Cookie and Set-Cookie2 header values read by the
// cookie rules for a request taken from the first bytes, then each kept
// cookie matched against that request and the Cookie header built.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/browserkit/cookie_rules.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"\x01www.acme.com\n/foo/bar\na=1; Path=/; Domain=.acme.com; Max-Age=60",
                  "\x02www.acme.com\n/foo\nq=\"x y\"; Version=\"1\"; Path=\"/foo\"; Port=\"80,8080\", m=2; Version=1",
                  "\x03localhost\n/\nb=; Expires=Sun, 06 Nov 1994 08:49:37 GMT; Secure"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const size_t a = text.find('\n'), b = a == std::string::npos ? a : text.find('\n', a + 1);
  if (b == std::string::npos) return 0;
  CookieRequest request;
  request.host = text.substr(0, a);
  request.path = text.substr(a + 1, b - a - 1);
  request.secure = data[0] & 1;
  request.port = static_cast<uint16_t>(data[0] & 2 ? 8080 : 80);
  const int64_t now = 1000000000;
  std::vector<CookieOutcome> got = CookieParseHeader(text.substr(b + 1), data[0] & 4, request, now);
  std::vector<const CookieRecord*> sent;
  for (const CookieOutcome& o : got) {
    if (o.verdict == CookieVerdict::kAccepted && o.cookie.domain.empty()) std::abort();
    if (o.verdict == CookieVerdict::kAccepted && CookieMatchesRequest(o.cookie, request, now)) sent.push_back(&o.cookie);
  }
  (void)CookieHeaderValue(sent);
  (void)CookieParseHttpDate(text);
  return 0;
}
