#include "platform/browserkit/url_resolve.h"

#include <uriparser/Uri.h>

#include <cstring>

namespace {

// Frees a parsed URI on every path.
struct Parsed {
  UriUriA uri{};
  bool held = false;
  ~Parsed() {
    if (held) uriFreeUriMembersA(&uri);
  }
  bool Parse(const char* text) {
    const char* error = nullptr;
    held = uriParseSingleUriA(&uri, text, &error) == URI_SUCCESS;
    return held;
  }
};

}  // namespace

long UrlResolve(const char* base, const char* reference, char* out, size_t capacity) {
  if (base == nullptr || reference == nullptr) return -1;
  Parsed b, r, result;
  if (!b.Parse(base) || !r.Parse(reference)) return -1;
  if (b.uri.scheme.first == nullptr) return -1;
  if (uriAddBaseUriExA(&result.uri, &r.uri, &b.uri, URI_RESOLVE_STRICTLY) != URI_SUCCESS) return -1;
  result.held = true;
  int chars = 0;
  if (uriToStringCharsRequiredA(&result.uri, &chars) != URI_SUCCESS || chars < 0) return -1;
  if (out != nullptr && static_cast<size_t>(chars) < capacity) {
    int written = 0;
    if (uriToStringA(out, &result.uri, chars + 1, &written) != URI_SUCCESS) return -1;
    out[chars] = '\0';
  }
  return chars;
}

long UrlNormaliseCase(const char* url, char* out, size_t capacity) {
  if (url == nullptr) return -1;
  Parsed u;
  if (!u.Parse(url)) return -1;
  const unsigned int mask = uriNormalizeSyntaxMaskRequiredA(&u.uri) & (URI_NORMALIZE_SCHEME | URI_NORMALIZE_HOST);
  if (mask != URI_NORMALIZED && uriNormalizeSyntaxExA(&u.uri, mask) != URI_SUCCESS) return -1;
  int chars = 0;
  if (uriToStringCharsRequiredA(&u.uri, &chars) != URI_SUCCESS || chars < 0) return -1;
  if (out != nullptr && static_cast<size_t>(chars) < capacity) {
    int written = 0;
    if (uriToStringA(out, &u.uri, chars + 1, &written) != URI_SUCCESS) return -1;
    out[chars] = '\0';
  }
  return chars;
}
