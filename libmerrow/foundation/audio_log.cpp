#include "libmerrow/foundation/audio_log.h"

#include <cstdarg>
#include <cstdio>

#include "libmerrow/foundation/program_services.h"

int vAUDIO_FuncDebug = -1;  // C linkage, from the header

namespace {

void Emit(int level, bool debug_prefix, const char* fmt, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  orvex_syslog("Voip", level, "%s", text);
  const int shown = __atomic_load_n(&vAUDIO_FuncDebug, __ATOMIC_RELAXED);
  if (shown > 0 && shown >= level) {
    printf("%s[%d] - %s\n", debug_prefix ? "<AUDIO> DEBUG" : "<AUDIO> ERROR", level, text);
  }
}

}  // namespace

void mAAL_Log(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Emit(level, level >= 7, fmt, ap);
  va_end(ap);
}

void mAAL_LogDebugPrefix(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Emit(level, true, fmt, ap);
  va_end(ap);
}
