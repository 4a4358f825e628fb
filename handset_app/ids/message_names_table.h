// The generated name table: rows sorted by ascending id, and the row
// indexes in the order of their names without regard to case (as
// strcasecmp orders them).
#pragma once

#include <cstddef>
#include <cstdint>

struct RtkMessageNameRow {
  const char* name;
  uint32_t id;
};

extern const RtkMessageNameRow kRtkMessageNames[];
extern const uint16_t kRtkMessageNamesByName[];
extern const size_t kRtkMessageNameCount;
