// The program's exports the MMS module binds to that these tests' links do
// not hold: the WAP control process's browser state and MMS task flag.
#include <atomic>
#include <cstdint>

uint8_t gv_BrowserActivated = 0;
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
