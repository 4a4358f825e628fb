#include "kvd/framework/audioclock/halAudioClock.h"

#include "platform/kernel/kapi.h"

std::atomic<uint32_t> gKnlCountIn8K{0};
std::atomic<uint32_t> gKnlTimerAtTick{0};

void halAudioClockTick() {
  // Readers take the count and the timer as a pair with interrupts off.
  unsigned long flags;
  local_irq_save(flags);
  gKnlTimerAtTick.store(sv1160_timer_read(), std::memory_order_relaxed);
  gKnlCountIn8K.fetch_add(HAL_SAMPLES_PER_FRAME, std::memory_order_release);
  local_irq_restore(flags);
}
