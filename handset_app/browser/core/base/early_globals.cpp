#include "handset_app/browser/core/base/early_globals.h"

#include <cstring>

#include "handset_app/browser/core/base/browser_globals.h"

BrowserEarlyGlobals browser_early_globals{};
BrowserGlobals* browser_globals_ptr = nullptr;

void BrowserEarlyGlobalsClear() {
  std::memset(&browser_early_globals, 0, sizeof browser_early_globals);
  browser_globals_ptr = nullptr;
}
