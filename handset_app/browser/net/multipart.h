// Multipart documents: the reader of "multipart/mixed" and
// "multipart/related" bodies (boundary from the Content-Type, part headers,
// base64 and quoted-printable transfer encodings) and the document kept in a
// kit handle with its parts' headers, bodies, locations and Content-IDs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

struct MimePart {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  const std::string* Header(const char* name) const;
};

// The value of a Content-Type parameter (quotes removed), or "".
std::string MimeParam(const std::string& contentType, const char* name);
// The media type without parameters, lower case.
std::string MimeBaseType(const std::string& contentType);

// Parts of a multipart body delimited by `boundary`; false when the body
// has no delimiter or a part's headers do not end. At most kMultipartMaxParts.
inline constexpr size_t kMultipartMaxParts = 64;
bool MultipartParse(const uint8_t* data, size_t length, const std::string& boundary, std::vector<MimePart>* parts);

// The document in a handle: built from a body and its Content-Type, the
// part locations resolved against `base`. kNoMID when it does not parse.
HZN32MID MultipartDocumentNew(const char* contentType, const uint8_t* body, size_t length, const char* base);
int MultipartCount(HZN32MID document);
// The 1-based index of the part the "start" parameter names, or 0.
int MultipartStart(HZN32MID document);
// The part's pieces as new handles (kNoMID when absent): the header list,
// the body and the location.
bool MultipartPart(HZN32MID document, int index, HZN32MID* headers, HZN32MID* body, HZN32MID* location);
std::string MultipartPartLocation(HZN32MID document, int index);
std::string MultipartPartType(HZN32MID document, int index);
// Replaces a part's body.
void MultipartSetBody(HZN32MID document, int index, HZN32MID body);
// The part a URL names: "thismessage:/" the root, "seq:N" the N-th,
// "cid:X" by Content-ID then location; others by location then Content-ID.
// 0 when none.
int MultipartFind(HZN32MID document, const char* url);
int MultipartRoot(HZN32MID document);
void MultipartSetRoot(HZN32MID document, int index);

}  // namespace reqman
