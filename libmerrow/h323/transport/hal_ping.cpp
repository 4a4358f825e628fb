#include "libmerrow/h323/transport/hal_ping.h"

#include <atomic>

#include "libmerrow/h323/config/hal_log.h"

namespace {

constexpr int kCannotBeCreated = -1;
std::atomic<int> g_pingDisplay{0};
std::atomic<int> g_traceDisplay{0};

}  // namespace

extern "C" {

int mHAL_rPing(const char* address, int count, int rate) {
  mHAL_Log(3, "mHAL_rPing: ping to %s (count %d, rate %d) cannot be created",
           address != nullptr ? address : "", count, rate);
  return kCannotBeCreated;
}

int mHAL_startTraceroute(const char* address, int) {
  mHAL_Log(3, "mHAL_startTraceroute: traceroute to %s cannot be created",
           address != nullptr ? address : "");
  return kCannotBeCreated;
}

int mHAL_stopTraceroute(void) {
  mHAL_Log(8, "mHAL_stopTraceroute: no traceroute runs");
  return kCannotBeCreated;
}

void mHAL_pgdebug(int on) { g_pingDisplay.store(on != 0 ? 1 : 0); }
void mHAL_Trdebug(int on) { g_traceDisplay.store(on != 0 ? 1 : 0); }
int mHAL_pgdebugOn(void) { return g_pingDisplay.load(); }
int mHAL_TrdebugOn(void) { return g_traceDisplay.load(); }

}  // extern "C"
