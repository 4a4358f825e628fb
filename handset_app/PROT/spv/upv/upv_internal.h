// Shared by the sources of the supervisor utilities.
#pragma once

#include <cstdint>

#include "handset_app/din/din3_defense.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace upv {

// Trace id (the utilities trace under the MMI's name) and source files of
// the utilities' own traces.
constexpr uint8_t kTraceId = PID_MMI;
constexpr const char kFileFct[] = "PROT/spv/upv/srce/upv0fct";
constexpr const char kFileSap[] = "PROT/spv/upv/srce/upv1sap";
constexpr const char kFileBcd[] = "PROT/spv/upv/srce/upv3bcd";
constexpr const char kFileUcs2[] = "PROT/spv/upv/srce/upv5ucs2";

constexpr uint8_t kBlocking = DIN3_BLOCKING;
constexpr uint8_t kNonBlocking = DIN3_NO_BLOCKING;

inline void Called(const char* function, const char* file, uint32_t line) {
  if (gv_spv_print_flag.load(std::memory_order_relaxed) != 0) {
    upv2_0SpvTraceAt(kTraceId, file, line, "\tFunction UPV called : %s", function);
  }
}

}  // namespace upv

// First statement of every utility: the SPV trace of the call.
#define UPV_CALLED(file) ::upv::Called(__func__, file, __LINE__)
