// Millisecond sleeps in whole kernel ticks.
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

const char* const kSleepNames[] = {"bosSleepInit", "bosSleepTerm", "bosSleep"};
std::atomic<bool> gBosSleepInitialized{false};

}  // namespace

BOS_STATUS bosSleepInit() {
  XCHG_ASSERT(!gBosSleepInitialized);
  bosErrorAddFunctionStrings(BOS_SLEEP_MODULE, kSleepNames, static_cast<int>(ARRAY_SIZE(kSleepNames)));
  gBosSleepInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSleepTerm() {
  XCHG_ASSERT(gBosSleepInitialized);
  gBosSleepInitialized = false;
  return BOS_STATUS_OK;
}

BOS_STATUS bosSleep(unsigned long ms) {
  XCHG_ASSERT(gBosSleepInitialized);
  constexpr uint64_t kTickMs = 1000 / HZ;
  uint64_t ticks = (uint64_t{ms} + kTickMs - 1) / kTickMs;
  if (ticks > static_cast<uint64_t>(MAX_SCHEDULE_TIMEOUT - 1)) ticks = MAX_SCHEDULE_TIMEOUT - 1;
  set_current_state(TASK_INTERRUPTIBLE);
  schedule_timeout(static_cast<long>(ticks));
  return signal_pending(current) != 0 ? BOS_STATUS_ERR : BOS_STATUS_OK;
}
