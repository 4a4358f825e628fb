// The audio power state with its delayed power-down thread, the mode, and
// the front end's table in use.
#include "kvd/hal/audio/halAudioPower.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "kvd/xchg_common/bos/LinuxKernel/bos.h"
#include "platform/kernel/kapi.h"

// Powering up happens at once in the caller, while powering down is delayed: a request starts a
// countdown that halAudioPowerFrame runs frame by frame, and at zero a semaphore wakes a thread
// that switches the front end off. Power level and armed flag are guarded by a mutex, the
// countdown by turning interrupts off. The front end is reached through halAudioFncs, which has to
// be set before a power change.
const HAL_AUDIO_FNCS* halAudioFncs = nullptr;

namespace {

struct HAL_AUDIO_PARAMS {
  int mode;
  int powerDownCount;
  int powerDownArmed;
  int powerLevel;
  BOS_MUTEX powerMutex;
  BOS_SEM powerSem;
  BOS_TASK_ID powerTask;
};

HAL_AUDIO_PARAMS halAudioParams;
std::atomic<bool> gPowerTaskRunning{false};

void PowerDownTask(BOS_TASK_ARG) {
  gPowerTaskRunning.store(true);
  daemonize("halpower");
  allow_signal(SIGKILL);
  for (;;) {
    if (bosSemTake(&halAudioParams.powerSem) != BOS_STATUS_OK) {
      printk("halAudioPowerDownTask is interrupted by signal\n");
      break;
    }
    if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) continue;
    unsigned long flags;
    local_irq_save(flags);
    const int count = halAudioParams.powerDownCount;
    local_irq_restore(flags);
    // Checked again because a new request may have come between the wake-up and the mutex. Level 1
    // would have restarted the count at 50, and level 2 would have cleared the armed flag while
    // leaving the count at 0, so both tests are needed.
    if (halAudioParams.powerDownArmed && count == 0) {
      if (halAudioFncs->enable(0) != 0) printk("ERROR in halAudioExternalEnable(FALSE) in powerdowntask\n");
      halAudioParams.powerLevel = 0;
      halAudioParams.powerDownArmed = 0;
    }
    bosMutexRelease(&halAudioParams.powerMutex);
  }
  gPowerTaskRunning.store(false);
}

// The thread uses the semaphore and the mutex, so it has to end first; the wait for it lasts about
// one second at most (200 * 5 ms). Handles that were not created are skipped, which lets a failed
// init call this too.
void DestroyPowerState() {
  if (halAudioParams.powerTask != 0) {
    bosTaskDestroy(&halAudioParams.powerTask);
    // The thread ends at its next wait; give it a moment to leave it.
    for (int i = 0; i < 200 && gPowerTaskRunning.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (halAudioParams.powerSem != nullptr) bosSemDestroy(&halAudioParams.powerSem);
  if (halAudioParams.powerMutex != nullptr) bosMutexDestroy(&halAudioParams.powerMutex);
}

}  // namespace

void halAudioSetFncs(const HAL_AUDIO_FNCS* fncs) {
  unsigned long flags;
  local_irq_save(flags);
  halAudioFncs = fncs;
  local_irq_restore(flags);
}

int halAudioPowerInit() {
  halAudioParams = HAL_AUDIO_PARAMS{};
  BOS_STATUS s = bosMutexCreate("halAudioPowerMutex", &halAudioParams.powerMutex);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create mutex\n");
    return static_cast<int>(s);
  }
  s = bosSemCreate("halAudioPowerSem", 0, 2, &halAudioParams.powerSem);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create semaphore\n");
    DestroyPowerState();
    return static_cast<int>(s);
  }
  s = bosTaskCreate("halAudioPowerTask", 1024, BOS_TASK_CLASS_LOWEST, PowerDownTask, nullptr,
                    &halAudioParams.powerTask);
  if (s != BOS_STATUS_OK) {
    printk("<3>halAudio: Failed to create halAudioPowerDownTask\n");
    DestroyPowerState();
    return static_cast<int>(s);
  }
  halAudioParams.mode = HAL_AUDIO_MODE_NONE;
  return 0;
}

void halAudioPowerExit() {
  DestroyPowerState();
  halAudioParams = HAL_AUDIO_PARAMS{};
}

void halAudioPowerFrame() {
  // A count of 0 means idle and is not decremented. The semaphore is given just once per
  // countdown, on the step from 1 to 0.
  if (halAudioParams.powerDownCount != 0 && --halAudioParams.powerDownCount == 0 &&
      halAudioParams.powerSem != nullptr)
    bosSemGive(&halAudioParams.powerSem);
}

int halAudioSelectPower(int level) {
  if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) return -1;
  int rc = 0;
  unsigned long flags;
  switch (level) {
    case 0:
      if (halAudioParams.powerLevel != 0) {
        local_irq_save(flags);
        // The level stays as it is until the thread acts. Asking for level 0 again restarts the 80
        // frames.
        halAudioParams.powerDownCount = HAL_POWER_DOWN_FRAMES;
        local_irq_restore(flags);
        halAudioParams.powerDownArmed = 1;
      }
      break;
    case 1:
      local_irq_save(flags);
      halAudioParams.powerDownCount = HAL_POWER_ON_FRAMES;
      local_irq_restore(flags);
      // From level 2 only the countdown is set; the level and the armed flag stay as they are.
      if (halAudioParams.powerLevel == 2) break;
      halAudioParams.powerDownArmed = 1;
      if (halAudioParams.powerLevel == 0) {
        rc = halAudioFncs->enable(1);
        halAudioParams.powerLevel = 1;
      }
      break;
    default:
      local_irq_save(flags);
      // Stops a pending countdown; clearing the armed flag covers a thread that was already woken.
      halAudioParams.powerDownCount = 0;
      local_irq_restore(flags);
      halAudioParams.powerDownArmed = 0;
      if (halAudioParams.powerLevel != 2) {
        rc = halAudioFncs->enable(2);
        halAudioParams.powerLevel = 2;
      }
      break;
  }
  bosMutexRelease(&halAudioParams.powerMutex);
  return rc;
}

int halAudioQueryPower(int* level, int* armed) {
  if (bosMutexAcquire(&halAudioParams.powerMutex) != BOS_STATUS_OK) return -1;
  *level = halAudioParams.powerLevel;
  *armed = halAudioParams.powerDownArmed;
  bosMutexRelease(&halAudioParams.powerMutex);
  return 0;
}

int halAudioGetMode() { return halAudioParams.mode; }

int halAudioSetMode(int mode) {
  halAudioParams.mode = mode;
  return 0;
}
