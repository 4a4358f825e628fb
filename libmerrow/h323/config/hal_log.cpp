/*
 * Passes log lines and hex dumps on to the shared logger, with vHAL_FuncDebug controlling their
 * printing.
 */
#include "libmerrow/h323/config/hal_log.h"

#include <cstdarg>

#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/merrow_log.h"

int vHAL_FuncDebug = 0;

void mHAL_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  mLOG_ModuleLine(&vHAL_FuncDebug, level >= 8 ? "<HAL> DEBUG" : "<HAL> ERROR", level, fmt, ap);
  va_end(ap);
}

void mHAL_api_hexdump(const uint8_t* bytes, int length) {
  // Read atomically, since another thread may change the level meanwhile.
  if (__atomic_load_n(&vHAL_FuncDebug, __ATOMIC_RELAXED) < 7 || bytes == nullptr) return;
  dump2(bytes, length);
}
