#include "libmerrow/h323/config/hal_log.h"

#include <cstdarg>
#include <cstdio>

#include "libmerrow/foundation/func_trace.h"
#include "libmerrow/foundation/program_services.h"

int vHAL_FuncDebug = 0;

void mHAL_Log(int level, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  va_end(ap);
  orvex_syslog("Voip", level, "%s", text);
  const int shown = __atomic_load_n(&vHAL_FuncDebug, __ATOMIC_RELAXED);
  if (shown > 0 && shown >= level) {
    printf("<HAL> %s[%d] - %s\n", level >= 8 ? "DEBUG" : "ERROR", level, text);
  }
}

void mHAL_api_hexdump(const uint8_t* bytes, int length) {
  if (__atomic_load_n(&vHAL_FuncDebug, __ATOMIC_RELAXED) < 7 || bytes == nullptr) return;
  dump2(bytes, length);
}
