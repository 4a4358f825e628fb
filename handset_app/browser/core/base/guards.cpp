#include "handset_app/browser/core/base/guards.h"

#include "handset_app/browser/core/dev_ops.h"

namespace browser_guard {

void ReportPending(uint16_t line) {
  const BrowserEarlyGlobals& g = browser_early_globals;
  BrowserReportError(g.pendingErrorCode, g.pendingErrorFile, g.pendingErrorLine);
  BrowserReportError(kErrorFatal, kModuleApiEntry, line);
}

void ReportReEntry(uint16_t line) {
  BrowserReportError(kErrorReEntrancy, kModuleApiEntry, line);
  BrowserReportError(kErrorFatal, kModuleApiEntry, line);
}

void PostFatal(int16_t type, int16_t file, uint16_t line) {
  BrowserEarlyGlobals& g = browser_early_globals;
  g.pendingErrorCode = type;
  g.pendingErrorFile = file;
  g.pendingErrorLine = line;
}

}  // namespace browser_guard

int CallDevStubZero(const void* source, char* buffer, int32_t* length, void* context) {
  return BrowserCallOut(false, [&] { return browser_DevOps().DevStubZero(source, buffer, length, context); });
}

int CallDevDrawSoftkeys(const char* label1, const char* label2, const void* image1, uint16_t length1,
                        const void* image2, uint16_t length2) {
  return BrowserCallOut(
      true, [&] { return browser_DevOps().DevDrawSoftkeys(label1, label2, image1, length1, image2, length2); });
}

int CallDevRunRegisteredCallbacks() {
  return BrowserCallOut(true, [] { return static_cast<int>(static_cast<int16_t>(browser_DevOps().DevRunRegisteredCallbacks())); });
}

int CallDevCurrentContext(int flags, void* context) {
  return BrowserCallOut(true, [&] { return browser_DevOps().DevCurrentContext(flags, context); });
}

int CallDevPluginExecute(int plugin) {
  return BrowserCallOut(true, [&] { return browser_DevOps().DevPluginExecute(plugin); });
}

int CallDevPluginDataEnd(int plugin) {
  return BrowserCallOut(true, [&] { return browser_DevOps().DevPluginDataEnd(plugin); });
}

int CallDevPluginDataBegin(int32_t length, const char* mime, const char* uri, const void* descriptor) {
  return BrowserCallOut(true, [&] { return browser_DevOps().DevPluginDataBegin(length, mime, uri, descriptor); });
}

int CallDevSetTitle(const char* title) {
  return BrowserCallOut(true, [&] { return browser_DevOps().DevSetTitle(title); });
}

int CallDevFunction(int (*function)(void*, int16_t, void*), void* user, int16_t value, void* data) {
  return BrowserCallOut(true, [&] { return function(user, value, data); });
}
