// The defences reported during a test: a stand-in for the defence report,
// linked into the test program only, so that a test sees the codes and
// never restarts anything.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

std::vector<std::pair<uint8_t, uint32_t>>& ReportedDefences();
