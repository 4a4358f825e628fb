// The charging-mode program: while the switched-off handset lies on its
// charger it keeps the PMU set up, shows the charging animation and the
// battery level, stops and restarts the charge by voltage and charger
// state, and on the on-key hands over to the normal start script.
#pragma once

#include <cstdint>

namespace chg {

// How chg_Main ended.
enum class Ending {
  kHandedOver,  // the normal start runs in this program's place
  kExecFailed,  // the normal start script did not run: exit status 1
  kNoDisplay,   // the frame buffer could not be mapped: -1
};

// Start, the three threads, and the hand-over when the on-key is seen.
Ending chg_Main();

// The threads end once the stop flag is set and their waits run out; the
// program's own end (the hand-over) does not wait for them.
void chg_JoinThreads();

// Shared state, for the display loop's readers.
uint16_t chg_Reading();
uint32_t chg_HighestReading();
uint32_t chg_FullyChargedLatch();
bool chg_Stopping();

// Timing of the loops, in milliseconds of board time.
inline constexpr int kAnimationStepMs = 800;
inline constexpr int kBatteryCycleMs = 20000;

// Battery counts: the level icons and the charge restart.
inline constexpr uint32_t kHighLevelAbove = 195;
inline constexpr uint32_t kLowLevelBelow = 192;
inline constexpr uint32_t kRestartAtOrBelow = 207;

}  // namespace chg
