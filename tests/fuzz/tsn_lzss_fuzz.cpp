// libFuzzer target: a received compressed extended object, expanded into
// a destination of the size the input's first two bytes give, in counting
// mode and in writing mode; the two must agree, and a stream taken must
// compress and expand back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/store/lzss.h"
#include "tests/fuzz/seed_dir.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  WriteSeedsInto(*argc, *argv,
                 {std::string("\x01\x00\x83"
                              "abc\x06\x03\x0c\x06",
                              9),
                  std::string("\x00\x10\x81x\x1f\x01", 6)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t capacity = (uint32_t{data[0]} << 8 | data[1]) % 4096;
  const std::vector<uint8_t> stream(data + 2, data + size);
  std::vector<uint8_t> out(capacity);
  const uint32_t length = static_cast<uint32_t>(stream.size());
  const uint32_t counted = LZSSExpand(stream.data(), nullptr, length, 0, capacity);
  const uint32_t written = LZSSExpand(stream.data(), out.data(), length, 1, capacity);
  if (counted != written) std::abort();
  if (written == kLzssMalformed) return 0;
  if (written > capacity) std::abort();
  out.resize(written);
  std::vector<uint8_t> again(LZSSCompress(out.data(), nullptr, written, 0));
  if (LZSSCompress(out.data(), again.data(), written, 1) != again.size()) std::abort();
  std::vector<uint8_t> back(written);
  if (LZSSExpand(again.data(), back.data(), static_cast<uint32_t>(again.size()), 1, written) != written) std::abort();
  if (back != out) std::abort();
  return 0;
}
