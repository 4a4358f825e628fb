#include "kvd/hal/audioclock/halAudioClock.h"

#include "platform/kernel/kapi.h"

std::atomic<uint32_t> gKnlCountIn8K{0};
std::atomic<uint32_t> gKnlTimerAtTick{0};

void halAudioClockTick() {
  gKnlTimerAtTick.store(sv1160_timer_read(), std::memory_order_relaxed);
  gKnlCountIn8K.fetch_add(HAL_SAMPLES_PER_FRAME, std::memory_order_release);
}
