// The defences reported during a test, recorded instead of acted on.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "handset_app/hw/din3_defense.h"

namespace {
// Reports append to one mutex-guarded list that checks read back, since code under test may report
// from another thread.
std::mutex g_mu;
std::vector<std::pair<uint8_t, uint32_t>> g_reports;
}  // namespace

// Returns a copy, so later reports cannot change it during a comparison.
std::vector<std::pair<uint8_t, uint32_t>> Defences() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_reports;
}

// Ignores severity; a match stays true until ClearDefences.
bool Reported(uint32_t code) {
  std::lock_guard<std::mutex> lk(g_mu);
  return std::any_of(g_reports.begin(), g_reports.end(), [&](const auto& r) { return r.second == code; });
}

void ClearDefences() {
  std::lock_guard<std::mutex> lk(g_mu);
  g_reports.clear();
}

void din3_0GeneralDefense(uint8_t severity, uint32_t code) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_reports.emplace_back(severity, code);
}
