// Searches in a log or in what a program printed.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>

namespace handset_testing {

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The places `part` stands at in `text`, overlapping ones too.
inline size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The first line holding `part`, or "".
inline std::string LineWith(const std::string& log, const std::string& part) {
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (Has(line, part)) return line;
  return "";
}

// The last line holding `part`, or "".
inline std::string LastLineWith(const std::string& log, const std::string& part) {
  std::istringstream in(log);
  std::string found;
  for (std::string line; std::getline(in, line);)
    if (Has(line, part)) found = line;
  return found;
}

}  // namespace handset_testing
