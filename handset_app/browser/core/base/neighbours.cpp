#include "handset_app/browser/core/base/neighbours.h"

#include "handset_app/browser/core/dev_ops.h"

namespace {

uint32_t ClockSeconds() { return browser_DevOps().DevCurrentTimeSeconds(); }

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
