/*
 * Keeps the recorder's event codes in a ring under one lock, a new code overwriting the oldest
 * once all slots are used; the busy flag is atomic and needs no lock.
 */
#include "handset_app/hw/vbq/sr_history.h"

#include <mutex>

std::atomic<uint8_t> sr_BusyFlag{0};

namespace {

std::mutex g_mu;
SrEventHistory g_history;

}  // namespace

void sr_AppendEvent(uint8_t code) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_history.events[g_history.next] = code;
  // After slot 20 comes slot 0.
  g_history.next = static_cast<uint8_t>((g_history.next + 1) % kSrEventHistorySize);
}

SrEventHistory sr_EventHistory() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_history;
}

void sr_ResetEventHistory() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_history = SrEventHistory{};
  sr_BusyFlag = 0;
}

extern "C" void sr_LogStateHistory(uint8_t code) { sr_AppendEvent(code); }
