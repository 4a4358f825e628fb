// libFuzzer target: the browser kit's URL resolution, the input split at
// its first newline into a base and a reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/browserkit/url_resolve.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {"http://a/b/c/d;p?q\n../../g", "http://wap.example.com/menu/main.wml\n#card2",
                  "https://h:8080/x/y?z#f\n//other/p?q=%20", "http://a/b\n?y"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  size_t cut = text.find('\n');
  std::string base = text.substr(0, cut);
  std::string reference = cut == std::string::npos ? std::string() : text.substr(cut + 1);
  long n = UrlResolve(base.c_str(), reference.c_str(), nullptr, 0);
  if (n < 0) return 0;
  std::string out(static_cast<size_t>(n) + 1, 'x');
  if (UrlResolve(base.c_str(), reference.c_str(), out.data(), out.size()) != n) std::abort();
  if (std::strlen(out.c_str()) != static_cast<size_t>(n)) std::abort();
  // A result one byte short of room is left untouched.
  std::string small(static_cast<size_t>(n), 'x');
  if (n > 0 && (UrlResolve(base.c_str(), reference.c_str(), small.data(), small.size()) != n ||
                small != std::string(static_cast<size_t>(n), 'x')))
    std::abort();
  return 0;
}
