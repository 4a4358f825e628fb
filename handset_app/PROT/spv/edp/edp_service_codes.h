// The editor process's own service codes and the activation index each
// sends the MMI; generated from data/eng/edp_service_codes.tsv.
#pragma once

#include <cstddef>
#include <cstdint>

struct EdpServiceCode {
  const char* sequence;
  uint8_t code;
};
extern const EdpServiceCode kEdpServiceCodes[];
extern const size_t kEdpServiceCodeCount;
