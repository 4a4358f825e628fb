// libFuzzer target: bytes from an MMS server through the HTTP client's
// response readers (status line, chunk decoding) and URL parser, each on
// an exact-size copy so that a read past the data is caught.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/httplib/srce/httputil.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", "HTTP/1.0 404 Not Found\r\n\r\n",
                  "3\r\nabc\r\n0\r\n\r\n", "http://10.1.2.3:8080/mms?x", "http://host:80a/", "A;e=1\r\n0123456789\r\n0\r\nT: 1\r\n\r\n"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return 0;
  std::vector<uint8_t> copy(data, data + size);
  const uint32_t status = _ConvertHTTPCode(copy.data(), static_cast<uint32_t>(size));
  if (status != 0 && status != 20 && (status < 905 || status > 1018)) std::abort();
  uint32_t decoded = 0;
  std::vector<uint8_t> chunked(data, data + size);
  if (_HTTP_DecodeChunked(chunked.data(), static_cast<uint32_t>(size), &decoded) == 1 && decoded > size) std::abort();
  const std::string url(reinterpret_cast<const char*>(data), size);
  const std::string text(url.c_str());  // up to the first NUL, as the engine hands URLs
  uint16_t port = 0;
  const char* host = nullptr;
  uint16_t hostLength = 0;
  uint16_t hostPortLength = 0;
  const char* path = nullptr;
  uint32_t pathLength = 0;
  if (_HTTP_ParseURL(text.c_str(), &port, &host, &hostLength, &hostPortLength, &path, &pathLength) == 1) {
    const char* end = text.c_str() + text.size();
    if (hostLength > kHttpMaxHost || host + hostPortLength != path || path + pathLength != end) std::abort();
  } else if (port != 0) {
    std::abort();
  }
  return 0;
}
