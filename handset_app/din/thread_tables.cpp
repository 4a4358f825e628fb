#include "handset_app/din/thread_tables.h"

#include <sys/syscall.h>
#include <unistd.h>

std::atomic<int32_t> ga_NonRtkThreadId[kNonRtkThreadSlots];
std::atomic<int32_t> ga_RtkThreadId[kRtkThreadSlots];

static_assert(std::atomic<int32_t>::is_always_lock_free);

namespace {
int32_t Tid() { return static_cast<int32_t>(syscall(SYS_gettid)); }
}  // namespace

void ThreadTableSetNonRtk(int slot) {
  if (slot >= 0 && slot < kNonRtkThreadSlots) ga_NonRtkThreadId[slot].store(Tid());
}

void ThreadTableSetRtk(int task) {
  if (task >= 0 && task < kRtkThreadSlots) ga_RtkThreadId[task].store(Tid());
}
