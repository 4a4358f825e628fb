// Resolution of a URL reference (a go target, a base href) against an
// absolute base URL, and case normalisation, over liburiparser: the algorithm of RFC 2396 section 5.2
// as RFC 3986 section 5.2 corrects it ("?y" keeps the base path, dot
// segments above the root are dropped).
#pragma once

#include <cstddef>

// Resolves reference against base. Writes the result and a terminator into
// out when capacity holds them and returns the result's length (without
// terminator) either way, so that a first call with capacity 0 measures.
// Returns -1 when the base is not an absolute URL or either does not parse.
long UrlResolve(const char* base, const char* reference, char* out, size_t capacity);

// The URL with its scheme and host in lower case (RFC 3986 section 6.2.2.1),
// written and measured as UrlResolve does; -1 when it does not parse.
long UrlNormaliseCase(const char* url, char* out, size_t capacity);
