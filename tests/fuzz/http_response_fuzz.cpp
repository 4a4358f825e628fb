// libFuzzer target: HTTP responses fed to the client's reader in pieces
// whose sizes come from the first byte, with the request method and a close
// at the end chosen by it too; then the text read as authentication
// challenges and answered.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/browserkit/http_auth.h"
#include "platform/browserkit/http_client.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"\x07HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;x=1\r\nhello\r\n0\r\n\r\n",
                  "\x41HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\nHTTP/1.1",
                  "\x82HTTP/1.1 200 Connection established\r\n\r\n\x16\x03",
                  "\x13HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n\", qop=\"auth\"\r\n"
                  "Content-Length: 0\r\n\r\n"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kMethods[] = {"GET", "HEAD", "CONNECT", "POST"};
  const size_t step = 1 + (data[0] & 0x0F);
  HttpResponseReader r(kMethods[data[0] >> 6]);
  size_t body = 0;
  for (size_t at = 1; at < size; at += step) {
    r.Feed(data + at, std::min(step, size - at));
    body += r.TakeBody().size();
  }
  if (data[0] & 0x10) r.Close();
  body += r.TakeBody().size();
  if (body > size) std::abort();
  if (r.state() == HttpResponseReader::State::kDone && (r.status() < 100 || r.status() > 999)) std::abort();
  for (const auto& h : r.headers()) {
    if (h.first.size() > HttpResponseReader::kMaxHeaderBytes) std::abort();
    for (const HttpChallenge& c : HttpChallengesParse(h.second)) {
      const std::string answer = HttpDigestCredentials(c, "u", "p", HttpDigestRequest{"GET", "/", "", "0a4f113b", 1});
      if (answer.find('\r') != std::string::npos || answer.find('\n') != std::string::npos) std::abort();
    }
  }
  return 0;
}
