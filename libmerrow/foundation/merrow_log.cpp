/*
 * Formats log lines and passes them to the host program's orvex_syslog.
 */
#include "libmerrow/foundation/merrow_log.h"

#include <cstdio>

// Exported by the program that loads this library.
extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

void mLOG_Syslog(int level, const char* text) {
  // Passed as an argument, so percent signs in the text are not read as a format.
  orvex_syslog("Voip", level, "%s", text ? text : "");
}

void mLOG_ModuleLine(const int* debug_level, const char* prefix, int level, const char* fmt, va_list ap) {
  char text[1024];
  vsnprintf(text, sizeof text, fmt ? fmt : "", ap);
  orvex_syslog("Voip", level, "%s", text);
  // Atomic because another thread may change the level meanwhile.
  const int shown = __atomic_load_n(debug_level, __ATOMIC_RELAXED);
  if (shown > 0 && shown >= level) printf("%s[%d] - %s\n", prefix, level, text);
}
