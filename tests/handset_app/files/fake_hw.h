// Stand-ins for the hardware layer in the file tests.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "handset_app/hw/din3_defense.h"
#include "handset_app/hw/hw_watchdog.h"

int FakeKicks();
std::vector<std::pair<uint8_t, uint32_t>> FakeDefences();
