// libFuzzer target: arbitrary octets as the user-database image of the
// predictive-text engine. A read never runs past the image; an image that
// fails the checks is formatted by the open; a stored word then reads
// back as the newest one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/predictive/p9_userdb.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// A formatted image and one holding a few words of two languages.
std::vector<std::string> Seeds() {
  std::vector<uint8_t> image(kP9UserDatabaseSize, 0);
  p9_UserDbOpen(image.data());
  std::vector<std::string> seeds{std::string(image.begin(), image.end())};
  const uint16_t a[] = {'h', 'o', 'm', 'e'}, b[] = {0x00E9, 't', 0x00E9};
  p9_UserDbStore(image.data(), 9, a, 4);
  p9_UserDbStore(image.data(), 12, b, 3);
  seeds.emplace_back(image.begin(), image.end());
  return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv, Seeds());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(kP9UserDatabaseSize, 0);
  std::memcpy(image.data(), data, size < image.size() ? size : image.size());
  std::vector<P9UserWord> before;
  const bool valid = p9_UserDbRead(image.data(), &before);
  if (!valid && !before.empty()) std::abort();
  const std::vector<uint8_t> copy = image;
  if (p9_UserDbOpen(image.data()) != valid) std::abort();
  if (valid && image != copy) std::abort();
  std::vector<P9UserWord> after;
  if (!p9_UserDbRead(image.data(), &after) || (!valid && !after.empty())) std::abort();
  const uint16_t word[] = {'Q', 'u', 'e', 'x'};
  if (!p9_UserDbStore(image.data(), 9, word, 4)) std::abort();
  if (!p9_UserDbRead(image.data(), &after) || after.empty()) std::abort();
  const P9UserWord& newest = after.back();
  if (newest.language != 9 || newest.text.size() != 4 || std::memcmp(newest.text.data(), word, sizeof word) != 0) {
    std::abort();
  }
  return 0;
}
