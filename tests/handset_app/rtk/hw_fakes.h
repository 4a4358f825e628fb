// What the hardware stand-ins were asked.
#pragma once

#include <cstdint>
#include <vector>

namespace hwfake {

struct Defence {
  uint8_t severity;
  uint32_t code;
};

struct Calls {
  bool power_opened = false;
  uint8_t start_task = 0;
  bool all_waiting_at_start = false;
  std::vector<uint32_t> sleep_votes;
  int watchdog_starts = 0;
  std::vector<Defence> defences;
};

Calls Get();
void Reset();

}  // namespace hwfake
