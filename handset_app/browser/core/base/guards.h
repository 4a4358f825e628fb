// The API entry guards and the call-out guards. A fatal error posted in the
// early globals unwinds to the innermost outermost or nested entry; the
// unwinding is a C++ exception, so every destructor on the way runs.
#pragma once

#include <cstdint>
#include <type_traits>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/errors.h"

namespace browser_guard {

// Thrown by a call-out guard that finds a pending error; caught by the
// entry whose frame is the jump point.
struct Unwind {
  const void* target;
};

// Reports the pending error and the refusal of entry `line`.
void ReportPending(uint16_t line);
// Reports a re-entry and the refusal of entry `line`.
void ReportReEntry(uint16_t line);
// Posts a fatal error (nothing in the kit does by itself).
void PostFatal(int16_t type, int16_t file, uint16_t line);

template <typename F>
using Result = std::invoke_result_t<F>;

template <typename F>
Result<F> Refused() {
  if constexpr (std::is_void_v<Result<F>>) {
    return;
  } else {
    return Result<F>{};
  }
}

// Runs the operation, then `after`, and returns the operation's result.
template <typename F, typename After>
Result<F> RunThen(F& op, After after) {
  if constexpr (std::is_void_v<Result<F>>) {
    op();
    after();
  } else {
    auto result = op();
    after();
    return result;
  }
}

}  // namespace browser_guard

// An entry that may only be called from outside the kit.
template <typename F>
browser_guard::Result<F> BrowserOutermostEntry(uint16_t line, F&& op) {
  BrowserEarlyGlobals& g = browser_early_globals;
  if (g.pendingErrorCode != 0) {
    browser_guard::ReportPending(line);
    return browser_guard::Refused<F>();
  }
  if (g.apiDepth != 0) {
    browser_guard::ReportReEntry(line);
    return browser_guard::Refused<F>();
  }
  g.apiDepth = 1;
  int frame = 0;
  g.jumpPoint = &frame;
  try {
    return browser_guard::RunThen(op, [] { browser_early_globals.apiDepth -= 1; });
  } catch (const browser_guard::Unwind& unwind) {
    if (unwind.target != &frame) throw;
    return browser_guard::Refused<F>();
  }
}

// An entry the porting layer may also call while the kit waits in a
// call-out.
template <typename F>
browser_guard::Result<F> BrowserNestedEntry(uint16_t line, F&& op) {
  BrowserEarlyGlobals& g = browser_early_globals;
  if (g.pendingErrorCode != 0) {
    browser_guard::ReportPending(line);
    return browser_guard::Refused<F>();
  }
  if (g.apiDepth != g.calloutDepth) {
    browser_guard::ReportReEntry(line);
    return browser_guard::Refused<F>();
  }
  const void* saved = g.jumpPoint;
  g.apiDepth += 1;
  int frame = 0;
  g.jumpPoint = &frame;
  try {
    return browser_guard::RunThen(op, [saved] {
      browser_early_globals.apiDepth -= 1;
      browser_early_globals.jumpPoint = saved;
    });
  } catch (const browser_guard::Unwind& unwind) {
    g.jumpPoint = saved;
    if (unwind.target != &frame) throw;
    return browser_guard::Refused<F>();
  }
}

// A small query or forwarder.
template <typename F>
browser_guard::Result<F> BrowserPlainEntry(uint16_t line, F&& op) {
  BrowserEarlyGlobals& g = browser_early_globals;
  if (g.pendingErrorCode != 0) {
    browser_guard::ReportPending(line);
    return browser_guard::Refused<F>();
  }
  g.apiDepth += 1;
  return browser_guard::RunThen(op, [] { browser_early_globals.apiDepth -= 1; });
}

// A call from the kit into the porting layer. With `unwinds` set, a pending
// error found after the call unwinds to the jump point.
template <typename F>
browser_guard::Result<F> BrowserCallOut(bool unwinds, F&& call) {
  browser_early_globals.calloutDepth += 1;
  return browser_guard::RunThen(call, [unwinds] {
    BrowserEarlyGlobals& g = browser_early_globals;
    g.calloutDepth -= 1;
    if (unwinds && g.pendingErrorCode != 0) throw browser_guard::Unwind{g.jumpPoint};
  });
}

// The call-out guards of the kit.
int CallDevStubZero(const void* source, char* buffer, int32_t* length, void* context);
int CallDevDrawSoftkeys(const char* label1, const char* label2, const void* image1, uint16_t length1,
                        const void* image2, uint16_t length2);
int CallDevRunRegisteredCallbacks();
int CallDevCurrentContext(int flags, void* context);
int CallDevPluginExecute(int plugin);
int CallDevPluginDataEnd(int plugin);
int CallDevPluginDataBegin(int32_t length, const char* mime, const char* uri, const void* descriptor);
int CallDevSetTitle(const char* title);
int CallDevFunction(int (*function)(void*, int16_t, void*), void* user, int16_t value, void* data);
