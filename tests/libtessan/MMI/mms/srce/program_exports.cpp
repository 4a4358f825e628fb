// The program's exports the MMS module binds to that these tests' links do
// not hold: the WAP control process's browser state and MMS task flag, the
// WAP network task's next connection profile, and the phone book's and the
// call manager's exchange with the MMS screens.
#include <atomic>
#include <cstdint>

uint8_t gv_BrowserActivated = 0;
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
uint8_t gv_ProxySelected = 0;
// The phone book's and the call manager's exchange with the MMS screens.
extern "C" {
char gv_CallByName[42];
char ga_SMPBEmail_MMS[52];
}
char gv_PhoneNumber[42] = {};
