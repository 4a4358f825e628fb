// Tables rendered from data/wap by tools/gen_wctr_tables: the porting
// interface's revision text and the names of the kit's error types.
#pragma once

#include <cstddef>
#include <cstdint>

struct WctrErrorName {
  uint16_t type;
  const char* name;
};

extern const char kWctrPortingRevisions[];
extern const size_t kWctrPortingRevisionsLength;
extern const WctrErrorName kWctrErrorNames[];
extern const size_t kWctrErrorNameCount;
