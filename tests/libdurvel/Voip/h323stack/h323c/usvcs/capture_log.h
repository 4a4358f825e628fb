// A log entry for the user-services table that keeps every trace line.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"

namespace durvel_testing {

// CaptureLog, installed as the table's log entry, formats a message and appends it as a Line to
// the one list that Lines() hands out by reference; tests clear that list and read it back.
struct Line {
  uint32_t facility, subFacility, level;
  EmLogHandle handle;
  std::string file;
  int line;
  std::string text;
};

inline std::vector<Line>& Lines() {
  static std::vector<Line> lines;
  return lines;
}

inline void CaptureLog(uint32_t facility, uint32_t subFacility, uint32_t level,
                       EmLogHandle handle, const char* file, int line, const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  // Text beyond 511 characters is cut.
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  Lines().push_back({facility, subFacility, level, handle, file, line, text});
}

// The attribute sits on a separate declaration because GCC refuses it in this place on a
// definition.
inline std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* format, ...) {
  char text[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  return text;
}

}  // namespace durvel_testing
