// Error reporting with readable function names, the layer's log output,
// assertions and the kernel allocation pair.
#include <cstdio>
#include <cstdlib>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

struct ErrorModule {
  int count;
  const char* const* names;
};

ErrorModule gBosErrorModule[BOS_NUM_MODULES];
std::atomic<bool> gBosErrorInitialized{false};

BOS_LOG_HOOK gBosLogHook = nullptr;
XCHG_ASSERT_HANDLER gxchgAssertFailed = nullptr;

constexpr size_t kFunctionNameSize = 40;
constexpr size_t kCondExprSize = 128;

}  // namespace

BOS_STATUS bosErrorInit() {
  XCHG_ASSERT(!gBosErrorInitialized);
  for (auto& m : gBosErrorModule) m = ErrorModule{0, nullptr};
  gBosErrorInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosErrorTerm() {
  XCHG_ASSERT(gBosErrorInitialized);
  gBosErrorInitialized = false;
  return BOS_STATUS_OK;
}

void bosErrorAddFunctionStrings(int moduleId, const char* const* names, int count) {
  if (moduleId < 0 || moduleId >= BOS_NUM_MODULES) return;
  gBosErrorModule[moduleId] = ErrorModule{count, names};
}

void bosErrorFunctionStr(BOS_FUNCTION_ID functionId, char* buf, size_t size) {
  if (buf == nullptr || size == 0) return;
  int module = functionId >> 8;
  int index = functionId & 0xFF;
  if (module <= 9 && gBosErrorModule[module].names != nullptr && index < gBosErrorModule[module].count) {
    const char* name = gBosErrorModule[module].names[index];
    std::snprintf(buf, size, "%.*s", static_cast<int>(size - 1), name);
  } else {
    std::snprintf(buf, size, "Module:0x%02x, Function:0x%02x", module, index);
  }
}

BOS_STATUS bosErrorCheckStatusLinuxKernel(int err, BOS_FUNCTION_ID functionId) {
  if (err == 0) return BOS_STATUS_OK;
  char name[kFunctionNameSize];
  bosErrorFunctionStr(functionId, name, sizeof name);
  bosLog(BOS_LOG_ERROR, __func__, "returned by %s: %u\n", name, static_cast<unsigned>(err));
  return BOS_STATUS_ERR;
}

void bosLogSetHook(BOS_LOG_HOOK hook) { gBosLogHook = hook; }

void bosLog(BOS_LOG_KIND kind, const char* func, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  BOS_LOG_HOOK hook = gBosLogHook;
  if (hook != nullptr) {
    hook(kind, func, fmt, ap);
  } else {
    char line[256];
    std::vsnprintf(line, sizeof line, fmt, ap);
    printk("%s", line);
  }
  va_end(ap);
}

XCHG_ASSERT_HANDLER xchgAssertSetHandler(XCHG_ASSERT_HANDLER handler) {
  XCHG_ASSERT_HANDLER old = gxchgAssertFailed;
  gxchgAssertFailed = handler;
  return old;
}

void xchgAssertFailed(const char* expr, const char* file, int line) {
  XCHG_ASSERT_HANDLER handler = gxchgAssertFailed;
  if (handler != nullptr) {
    handler(expr, file, line);
    return;
  }
  printk(KERN_EMERG "Assertion failed: %s, file %s, line %d\n", expr, file, line);
  std::abort();
}

void xchgAssertCondFailed(const char* expr, int left, const char* op, int right, const char* file, int line) {
  char text[kCondExprSize];
  std::snprintf(text, sizeof text, "%s ( %d %s %d )", expr, left, op, right);
  xchgAssertFailed(text, file, line);
}

void* __my_malloc(size_t size) { return kmalloc(size, GFP_KERNEL); }

void __my_free(void* p) { kfree(p); }
