#include "libmerrow/foundation/merrow_log.h"

// Exported by the program that loads this library.
extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

void mLOG_Syslog(int level, const char* text) {
  orvex_syslog("Voip", level, "%s", text ? text : "");
}
