// The text multipart reader (RFC 2046 "multipart/*"): the boundary from
// the Content-Type, each part's headers (folded lines joined) and body.
// Every length is bounded by the text it is read from.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace textmp {

inline constexpr size_t kMaxParts = 64;

struct Part {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The boundary parameter of a Content-Type value; empty when absent.
std::string Boundary(const std::string& contentType);
// The parts of body between "--boundary" lines, up to the closing one (or
// the end); false when no part was found.
bool Split(const std::string& body, const std::string& boundary, std::vector<Part>* parts);
// Header lines "Name: value" up to an empty line; the offset after it, or
// std::string::npos when the text has no empty line.
size_t ParseHeaders(const std::string& text, size_t from, std::vector<std::pair<std::string, std::string>>* out);

}  // namespace textmp
