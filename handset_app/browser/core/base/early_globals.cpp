#include "handset_app/browser/core/base/early_globals.h"

#include <cstring>

BrowserEarlyGlobals browser_early_globals{};
void* browser_globals = nullptr;

void BrowserEarlyGlobalsClear() {
  std::memset(&browser_early_globals, 0, sizeof browser_early_globals);
  browser_globals = nullptr;
}
