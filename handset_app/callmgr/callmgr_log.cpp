// The front end's log and its appearance counts.
#include "handset_app/callmgr/callmgr_log.h"

#include <cstdarg>
#include <cstdio>

#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/callmgr/list_nav.h"

std::atomic<uint32_t> gv_callmgr_trace_dvrx{0};

void CallMgr_Log(const char* format, ...) {
  if (gv_callmgr_trace_dvrx.load() == 0) return;
  va_list ap;
  va_start(ap, format);
  std::vprintf(format, ap);
  va_end(ap);
}

void CallMgr_PrintCounts() {
  std::lock_guard<std::recursive_mutex> g(CallMgr_Lock());
  int ca = 0, fb = 0;
  for (int i = 0; i < kCaFbOwnButtons; ++i) {
    if ((pCaFb[i].flags & kCaFbFlagCa) != 0) ++ca;
    else if (CallMgr_IsConfiguredFb(i)) ++fb;
  }
  std::printf("PHNNUMOFCA = %d\nPHNNUMOFFB = %d\n", ca, fb);
}
