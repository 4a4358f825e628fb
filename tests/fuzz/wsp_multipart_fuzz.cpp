// libFuzzer target: a received MMS body (its Content-Type field, then a WSP
// multipart) held as two chunks cut where the first byte says, opened by
// the codec's parser session; every part's texts and data are read whole,
// and a Base64 decode runs over the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/msgcodecs/base64.h"
#include "platform/msgcodecs/mime_session.h"
#include "tests/fuzz/seed_dir.h"

namespace {

class Sink : public MimeParseSink {
 public:
  void* Allocate(uint32_t n) override { return std::malloc(n); }
  void Release(void* p) override { std::free(p); }
  int TakeRow(uint16_t* session) override {
    *session = 1;
    return 0;
  }
  int AddPart(uint16_t, const wsp::Entry& e) override {
    for (const char* s : {e.type.string, e.type.name, e.type.start, e.type.type, e.headers.content_location,
                          e.headers.content_id})
      if (s != nullptr) sum += std::strlen(s);
    for (uint32_t i = 0; i < e.type.params_length; ++i) sum += e.type.params[i];
    wsp::Cursor c = e.data;
    if (!c.Pieces(e.data_length, &Sink::Piece, this)) std::abort();  // lengths were checked
    return 0;
  }
  static void Piece(void* self, uint8_t* b, uint8_t* end) {
    for (; b < end; ++b) static_cast<Sink*>(self)->sum += *b;
  }
  size_t sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Cut at 5; multipart/related with Start and Type; a text part with its
  // location and id; a part with an untyped parameter and a disposition.
  static const char seed[] =
      "\x05\x84\x1b\xb3\x8a<AAAA>\x00\x89"
      "application/smil\x00\x02"
      "\x0e\x02\x83\x8e"
      "a.txt\x00\xc0\"<a>\x00"
      "hi\x12\x03\x0e\x83"
      "boundary\x00"
      "b\x00\x81\xea\xae\x01\x81"
      "abc";
  WriteSeedsInto(*argc, *argv, {std::string(seed, sizeof(seed) - 1)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> body(data + 1, data + size);
  const size_t cut = body.empty() ? 0 : data[0] % (body.size() + 1);
  wsp::Chunk chunks[2] = {{body.data(), static_cast<uint32_t>(cut)},
                          {body.data() + cut, static_cast<uint32_t>(body.size() - cut)}};
  Sink sink;
  uint16_t session = 0;
  Mime_OpenParserSession(chunks, 2, sink, &session);
  M4Base64State state;
  M4_Base64Init(&state);
  if (M4_Base64Decode(&state, body.data(), static_cast<uint32_t>(body.size())) > body.size()) std::abort();
  return 0;
}
