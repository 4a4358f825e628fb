#pragma once

#include <atomic>

// The last key tone asked for, -1 before any.
extern std::atomic<int> g_lastKeyTone;
