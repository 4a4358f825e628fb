// The hardware layer's watchdog kick and defence report, recorded here.
#include "tests/handset_app/files/fake_hw.h"

#include <mutex>

namespace {
// Guards g_defences only; the kick count is atomic and needs no lock.
std::mutex g_mu;
std::vector<std::pair<uint8_t, uint32_t>> g_defences;
std::atomic<int> g_kicks{0};
}  // namespace

int FakeKicks() { return g_kicks.load(); }

// Returns a copy taken under the lock, so reports arriving later cannot disturb a caller walking
// the list.
std::vector<std::pair<uint8_t, uint32_t>> FakeDefences() {
  std::lock_guard<std::mutex> lock(g_mu);
  return g_defences;
}

extern "C" void din2_29StartWDTTimer(void) { ++g_kicks; }

void din3_0GeneralDefense(uint8_t severity, uint32_t code) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_defences.emplace_back(severity, code);
}
