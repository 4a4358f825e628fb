// OMA DRM forward-lock message parts: a multipart entry of type
// application/vnd.oma.drm.message (or the protected-content type) wraps one
// object in a small MIME message; the object is unwrapped in place.
#pragma once

#include <cstdint>

#include "platform/msgcodecs/wsp_multipart.h"

// The names a DRM message is read by, in their table: header names (rows 0
// and 1), transfer encodings (rows 2 to 4); row 5 is empty.
struct OmaDrmTag {
  const char* name;
  uint8_t value;
};
inline constexpr int kOmaDrmTagRows = 6;
extern const OmaDrmTag OmaDrmTags[kOmaDrmTagRows];

// Transfer encodings as held (1 none).
enum OmaDrmEncoding : uint8_t { kDrmEncodingNone = 1, kDrmEncodingBase64 = 2, kDrmEncoding7Bit = 3, kDrmEncoding8Bit = 4 };

// The object type of plain text, whose data is taken unchanged.
inline constexpr uint32_t kDrmTextObjectType = 17;

// What the unwrapping asks of the engine.
class OmaDrmSink {
 public:
  virtual ~OmaDrmSink() = default;
  // The object type and WSP number of a content-type string (type 0 and
  // number 255 when the content-type table has no row for it).
  virtual void TypeOf(const char* content_type, uint32_t* object_type, int16_t* wsp_number) = 0;
  // One piece of the object's data, in order, pointing into the body.
  virtual int Piece(uint8_t* begin, uint8_t* end) = 0;
};

struct OmaDrmObject {
  uint32_t forward_lock;  // 1
  uint32_t object_type;
  int16_t wsp_number;     // 255 when none
  uint8_t encoding;       // OmaDrmEncoding
  uint32_t size;          // the sum of the pieces
};

// Unwraps the DRM message that is the entry's data: its boundary comes
// from the entry's content-type parameters; the protected object's
// Content-Type and Content-Transfer-Encoding headers (names in any case;
// other headers skipped) decide its type and how its data is decoded in
// place (base64, 7-bit packing, or taken as it is). The search for the
// closing boundary stays within the entry's data. 0, or wsp::kParseError
// when the part breaks the format, or a result of the sink.
int ParseOmaDrm(const wsp::Entry& part, OmaDrmSink& sink, OmaDrmObject* out);
