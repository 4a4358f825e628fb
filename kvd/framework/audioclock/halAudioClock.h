// The audio clock kept by the frame tick: 8 kHz samples counted 80 a
// frame, and the free-running timer's value at the last tick.
#pragma once

#include <atomic>
#include <cstdint>

#define HAL_SAMPLES_PER_FRAME 80U

extern std::atomic<uint32_t> gKnlCountIn8K;
extern std::atomic<uint32_t> gKnlTimerAtTick;

// The counting part of a frame tick: 80 more samples, the timer read now.
void halAudioClockTick();
