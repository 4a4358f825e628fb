#include "handset_app/browser/core/base/neighbours.h"

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/dev_ops.h"

namespace {

// The porting layer's time when set, else the start time plus the seconds
// since start.
uint32_t ClockSeconds() {
  const BrowserDevOps& ops = browser_DevOps();
  uint32_t now = ops.DevCurrentTimeSeconds();
  if (now != 0 || browser_globals_ptr == nullptr) return now;
  const BrowserClockGlobals& clock = browser_globals_ptr->clock;
  return clock.storedStartTime + (ops.DevGetTickCount() - clock.startTickCount) / 1000;
}

BrowserNeighbours Defaults() {
  BrowserNeighbours neighbours;
  neighbours.KitClockSeconds = ClockSeconds;
  return neighbours;
}

BrowserNeighbours& Table() {
  static BrowserNeighbours table = Defaults();
  return table;
}

}  // namespace

const BrowserNeighbours& browser_Neighbours() { return Table(); }

void browser_InstallNeighbours(const BrowserNeighbours& neighbours) {
  Table() = neighbours;
  if (Table().KitClockSeconds == nullptr) Table().KitClockSeconds = ClockSeconds;
}
