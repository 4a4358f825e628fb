/*
 * Reads text multipart bodies: Boundary takes the separator out of a Content-Type value, Split
 * cuts the body at it, and ParseHeaders separates each part's headers from its content. An absent
 * or overlong boundary comes back empty, which Split refuses, so the two can be chained without a
 * check between them.
 */
#include "platform/msgcodecs/text_multipart.h"

#include <cctype>

namespace textmp {

namespace {

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

bool EqualNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string Boundary(const std::string& contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string::npos) {
    size_t next = contentType.find(';', pos + 1);
    std::string part = contentType.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
    size_t eq = part.find('=');
    if (eq != std::string::npos && EqualNoCase(Trim(part.substr(0, eq)), "boundary")) {
      std::string v = Trim(part.substr(eq + 1));
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      // RFC 2046 allows at most 70 characters.
      return v.size() <= 70 ? v : std::string();
    }
    pos = next;
  }
  return {};
}

size_t ParseHeaders(const std::string& text, size_t from, std::vector<std::pair<std::string, std::string>>* out) {
  size_t p = from;
  while (p < text.size()) {
    size_t eol = text.find('\n', p);
    if (eol == std::string::npos) return std::string::npos;
    std::string line = text.substr(p, eol - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    p = eol + 1;
    if (line.empty()) return p;
    // A folded line continues the value before it, joined by one space whatever its indent.
    if ((line[0] == ' ' || line[0] == '\t') && !out->empty()) {
      out->back().second += " " + Trim(line);
      continue;
    }
    size_t colon = line.find(':');
    // Lines without a name before a colon are dropped, not treated as an error.
    if (colon == std::string::npos || colon == 0) continue;
    out->emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return std::string::npos;
}

bool Split(const std::string& body, const std::string& boundary, std::vector<Part>* parts) {
  parts->clear();
  if (boundary.empty()) return false;
  const std::string delim = "--" + boundary;
  // The first delimiter starts the text or follows a line break.
  size_t p = body.compare(0, delim.size(), delim) == 0 ? 0 : body.find("\n" + delim);
  if (p == std::string::npos) return false;
  // Skips the matched line break, so that p stands on the dashes in either case.
  if (p != 0) ++p;
  while (parts->size() < kMaxParts) {
    size_t after = p + delim.size();
    if (body.compare(after, 2, "--") == 0) break;
    size_t eol = body.find('\n', after);
    if (eol == std::string::npos) break;
    // The search starts on the line break itself, so a delimiter on the very next line is found.
    size_t next = body.find("\n" + delim, eol);
    size_t end = next == std::string::npos ? body.size() : next;
    Part part;
    size_t bodyAt = ParseHeaders(body, eol + 1, &part.headers);
    // No empty line ends the headers before the next delimiter: the part gets an empty body.
    if (bodyAt == std::string::npos || bodyAt > end) {
      bodyAt = end;
    }
    size_t bodyEnd = end;
    // The line break before a delimiter belongs to the delimiter: "abc\r\n--b" gives the body abc.
    if (next != std::string::npos && bodyEnd > bodyAt && body[bodyEnd - 1] == '\r') --bodyEnd;
    part.body = body.substr(bodyAt, bodyEnd - bodyAt);
    parts->push_back(std::move(part));
    if (next == std::string::npos) break;
    p = next + 1;
  }
  return !parts->empty();
}

}  // namespace textmp
