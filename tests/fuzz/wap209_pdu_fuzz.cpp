// libFuzzer target: a received MMS PDU (a push or an HTTP response) fed to
// the WAP-209 decoder in pieces whose size the first byte gives; every
// decoded text is read whole, the body position must lie in its piece,
// and every block the decoder took is given back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/msgcodecs/wap209.h"
#include "tests/fuzz/seed_dir.h"

namespace {

class Heap : public wsp::Allocator {
 public:
  void* Allocate(uint32_t n) override {
    ++live;
    return std::malloc(n == 0 ? 1 : n);
  }
  void Release(void* p) override {
    --live;
    std::free(p);
  }
  int live = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Piece size 3; an m-retrieve-conf with From, a UTF-8 Subject, two To,
  // an expiry, then its Content-Type and body.
  static const char seed[] =
      "\x03\x8c\x84\x98T1\x00\x8d\x90\x89\x07\x80""4711\x00\x96\x05\xea\xc3\xbc\x00\x00"
      "\x97""a\x00\x97""b\x00\x88\x03\x81\x01\x3c\x8a\x80\x84\xa3\x01\x00";
  WriteSeedsInto(*argc, *argv, {std::string(seed, sizeof(seed) - 1)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t piece = 1 + data[0] % 64;
  Heap heap;
  wap209::DecoderState state;
  WAP209DecoderInit(&state, heap);
  wap209::DecodeContext ctx{};
  size_t sum = 0;
  for (size_t at = 1; at < size; at += piece) {
    const size_t n = piece < size - at ? piece : size - at;
    const uint8_t reached = ctx.bodyReached;
    if (WAP209DecodePdu(data + at, static_cast<uint32_t>(n), &ctx, &state) != 0) break;
    if (reached == 0 && ctx.bodyReached != 0 && (ctx.bodyStart >= n || data[at + ctx.bodyStart] != 0x84))
      std::abort();
  }
  WAP209DecoderEnd(&state);
  for (const wap209::FieldValue& f : ctx.headers.fields)
    for (const uint16_t* t = f.text; t != nullptr && *t != 0; ++t) sum += *t;
  wap209::ClearDecoded(&ctx.headers, heap);
  if (heap.live != 0) std::abort();
  return sum == 0xFFFFFFFF ? -1 : 0;
}
