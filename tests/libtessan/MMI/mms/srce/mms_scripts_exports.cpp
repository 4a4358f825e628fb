// The program's exports the MMS module binds to that the scripts test's
// link does not hold: the WAP control process's browser state, MMS task
// flag and state word, and the WAP network task's next connection profile.
#include <atomic>
#include <cstdint>

uint8_t gv_BrowserActivated = 0;
extern "C" int wpi_IsState(uint16_t) { return 0; }
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
uint8_t gv_ProxySelected = 0;

// The program's platform commands: none in this test program.
extern "C" int mCMD_PlatformInit(void) { return 0; }
extern "C" int mCMD_NetworkInit(void) { return 0; }
