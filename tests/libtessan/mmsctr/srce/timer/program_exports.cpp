// The program's exports the timer and sound calls bind to that these tests'
// links do not hold; the key tone is recorded.
#include <cstdint>

#include "tests/libtessan/mmsctr/srce/timer/timer_test_exports.h"

uint8_t mel_vol = 0;
uint8_t mmi_melody_level = 0;
uint8_t gv_MMS_NetChanged = 0;
uint8_t gv_ProxySelected = 0;
std::atomic<int> g_lastKeyTone{-1};

extern "C" void generate_key_tone(uint8_t key) { g_lastKeyTone = key; }
