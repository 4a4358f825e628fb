// The program's exports the MMS module binds to that these tests' links do
// not hold: the WAP control process's browser state and MMS task flag, and
// the WAP network task's next connection profile.
#include <atomic>
#include <cstdint>

uint8_t gv_BrowserActivated = 0;
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
uint8_t gv_ProxySelected = 0;
