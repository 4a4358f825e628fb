// The two tables of thread process ids that the fatal-signal report
// prints. Slots stay 0 until their thread writes them; the writes and the
// report's reads are lock-free, so the signal side may read them.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kNonRtkThreadSlots = 23;
constexpr int kRtkThreadSlots = 22;

// Slot 0 the main thread; 1 pmu_IST, 5 wifi_Link, 6 dkb0_0IST,
// 8 dsmc0_1IST, 11 GPIOInt_IST, 16 wifi_DHCP, 22 the browser's socket
// reader; the others stay 0.
extern std::atomic<int32_t> ga_NonRtkThreadId[kNonRtkThreadSlots];
// By task number, written by each task body.
extern std::atomic<int32_t> ga_RtkThreadId[kRtkThreadSlots];

// The calling thread's Linux id into a slot (out-of-range slots are
// ignored).
void ThreadTableSetNonRtk(int slot);
void ThreadTableSetRtk(int task);
