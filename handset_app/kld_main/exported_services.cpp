/*
 * Formats a printf-style message into a single string and passes it to the platform's log; a null
 * format or failed formatting logs nothing.
 */
#include "handset_app/kld_main/exported_services.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/os/os.h"

extern "C" void orvex_syslog(const char* ident, int level, const char* fmt, ...) {
  if (fmt == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  va_list again;
  // The first vsnprintf uses up ap, so a text of 256 characters or more is formatted again from
  // this copy.
  va_copy(again, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  std::string text;
  if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else if (n >= 0) {
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);
  if (n < 0) return;
  plat::os::SyslogIdent(ident, level, text.c_str());
}
