// The millisecond clock (jiffies × 10) and calendar arithmetic.
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "kvd/xchg_common/bos/LinuxKernel/bosPrivate.h"

#include "platform/kernel/kapi.h"

namespace {

enum TimeFunction {
  kTimeInit,
  kTimeTerm,
  kTimeGetMs,
  kTimeCalcDeltaMs,
  kTimeSetWallTime,
  kTimeGetGmTime,
  kTimeGetLocalTime,
  kTimeMkTime
};
const char* const kTimeNames[] = {"bosTimeInit",        "bosTimeTerm",     "bosTimeGetMs",
                                  "bosTimeCalcDeltaMs", "bosTimeSetWallTime", "bosTimeGetGmTime",
                                  "bosTimeGetLocalTime", "bosTimeMkTime"};
std::atomic<bool> gBosTimeInitialized{false};

}  // namespace

BOS_STATUS bosTimeInit() {
  XCHG_ASSERT(!gBosTimeInitialized);
  bosErrorAddFunctionStrings(BOS_TIME_MODULE, kTimeNames, static_cast<int>(ARRAY_SIZE(kTimeNames)));
  gBosTimeInitialized = true;
  return BOS_STATUS_OK;
}

BOS_STATUS bosTimeTerm() {
  XCHG_ASSERT(gBosTimeInitialized);
  gBosTimeInitialized = false;
  return BOS_STATUS_OK;
}

BOS_STATUS bosTimeGetMs(BOS_TIME_MS* osTime) {
  XCHG_ASSERT(gBosTimeInitialized);
  XCHG_ASSERT(osTime);
  if (osTime == nullptr) return BOS_STATUS_ERR;
  *osTime = static_cast<BOS_TIME_MS>(jiffies * (1000 / HZ));
  return BOS_STATUS_OK;
}

BOS_STATUS bosTimeCalcDeltaMs(const BOS_TIME_MS* firstTime, const BOS_TIME_MS* secondTime, BOS_TIME_MS* deltaTime) {
  XCHG_ASSERT(gBosTimeInitialized);
  XCHG_ASSERT(firstTime != NULL);
  XCHG_ASSERT(secondTime != NULL);
  XCHG_ASSERT(deltaTime != NULL);
  if (firstTime == nullptr || secondTime == nullptr || deltaTime == nullptr) return BOS_STATUS_ERR;
  // Unsigned: a clock that wrapped between the two still gives the time
  // that passed.
  *deltaTime = static_cast<BOS_TIME_MS>(*secondTime - *firstTime);
  return BOS_STATUS_OK;
}

BOS_STATUS bosTimeMkTime(const BOS_TIME_TM* tm, unsigned long* seconds) {
  XCHG_ASSERT(gBosTimeInitialized);
  XCHG_ASSERT(tm != NULL);
  XCHG_ASSERT(seconds != NULL);
  if (tm == nullptr || seconds == nullptr) return BOS_STATUS_ERR;
  long mon = tm->tm_mon - 2;  // March is month 1
  long year = tm->tm_year;
  if (mon <= 0) {
    mon += 12;
    year -= 1;
  }
  long days = year / 4 - year / 100 + year / 400 + 367 * mon / 12 + tm->tm_mday + 365 * year - 719499;
  long secs = ((days * 24 + tm->tm_hour) * 60 + tm->tm_min) * 60 + tm->tm_sec;
  *seconds = static_cast<unsigned long>(secs);
  return BOS_STATUS_OK;
}

BOS_STATUS bosTimeSetWallTime(const BOS_TIME_TM* tm) {
  (void)tm;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TIME_MODULE, kTimeSetWallTime));
}

BOS_STATUS bosTimeGetGmTime(BOS_TIME_TM* tm) {
  (void)tm;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TIME_MODULE, kTimeGetGmTime));
}

BOS_STATUS bosTimeGetLocalTime(BOS_TIME_TM* tm) {
  (void)tm;
  return bosUnsupported(BOS_MAKE_FUNCTION_ID(BOS_TIME_MODULE, kTimeGetLocalTime));
}
