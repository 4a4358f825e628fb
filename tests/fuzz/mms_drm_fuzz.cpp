// libFuzzer target: a received MMS body whose OMA DRM entries are unwrapped
// in place; every piece must lie inside the body and inside its entry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/PP/drm.h"
#include "platform/msgcodecs/mime_session.h"
#include "tests/fuzz/seed_dir.h"

namespace {

// One object takes both the parser's entries and the unwrapped pieces. `lo` and `hi` must be set
// before parsing starts, as Piece compares against them.
class Sink : public MimeParseSink, public OmaDrmSink {
 public:
  void* Allocate(uint32_t n) override { return std::malloc(n); }
  void Release(void* p) override { std::free(p); }
  int TakeRow(uint16_t* session) override {
    *session = 1;
    return 0;
  }
  int AddPart(uint16_t, const wsp::Entry& e) override {
    // Other entries are accepted untouched. The seed's type byte 0xC8 is 72 with the high bit set,
    // the WSP short form.
    if (!(e.type.kind == 2 && e.type.number == 72)) return 0;
    OmaDrmObject object;
    // Piece adds to this total, so it restarts for each entry.
    size = 0;
    int r = ParseOmaDrm(e, *this, &object);
    // On success the pieces must add up to the reported object size and be no longer than the
    // entry's data.
    if (r == 0 && (object.size != size || size > e.data_length)) std::abort();
    return r;
  }
  void TypeOf(const char* type, uint32_t* objectType, int16_t* number) override {
    if (std::strcmp(type, "text/plain") == 0) {
      *objectType = 17;
      *number = 3;
    }
  }
  int Piece(uint8_t* b, uint8_t* e) override {
    // An empty piece aborts too, as `b` must lie below `e`.
    if (b < lo || e > hi || b >= e) std::abort();
    size += static_cast<uint32_t>(e - b);
    return 0;
  }
  uint8_t* lo = nullptr;
  uint8_t* hi = nullptr;
  uint32_t size = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const std::string dm =
      "--b\r\nContent-Type: image/jpeg\r\nContent-Transfer-Encoding: base64\r\n\r\n/9j/4AAQ\r\n--b--\r\n";
  std::string body = std::string("\x84\xa3\x01", 3);
  // application/vnd.oma.drm.message with its boundary parameter.
  const std::string headers = std::string("\x0c\xc8", 2) + std::string("boundary\x00" "b\x00", 11);
  // Both lengths fit a single byte, as WSP needs values below 128 for that: 13 for the headers, 85
  // for the data.
  body += static_cast<char>(headers.size());
  body += static_cast<char>(dm.size());
  body += headers + dm;
  WriteSeedsInto(*argc, *argv, {std::string("\x00", 1) + body});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::vector<uint8_t> body(data + 1, data + size);
  // The split may fall at either end: with a 103-byte body, 103 leaves the second chunk empty and
  // 104 wraps to 0.
  const size_t cut = body.empty() ? 0 : data[0] % (body.size() + 1);
  // Both chunks lie in one buffer, so a single `lo` to `hi` range covers them.
  wsp::Chunk chunks[2] = {{body.data(), static_cast<uint32_t>(cut)},
                          {body.data() + cut, static_cast<uint32_t>(body.size() - cut)}};
  Sink sink;
  sink.lo = body.data();
  sink.hi = body.data() + body.size();
  uint16_t session = 0;
  // The result is ignored, since malformed input may be refused; the checks are in the sink's
  // callbacks.
  Mime_OpenParserSession(chunks, 2, sink, &session);
  return 0;
}
