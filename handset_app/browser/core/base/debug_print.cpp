#include "handset_app/browser/core/base/debug_print.h"

#include <cstdarg>
#include <cstdio>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"

void BrowserDebugPrintf(const char* format, ...) {
  char* buffer = browser_early_globals.printBuffer;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, kBrowserPrintBufferBytes, format, args);
  va_end(args);
  browser_DevOps().DevDebugLog(buffer);
  buffer[0] = '\0';
}
