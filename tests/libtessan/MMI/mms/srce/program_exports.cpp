// The program's exports the MMS module binds to that these tests' links do
// not hold: the WAP control process's browser state, MMS task flag and state
// word, the WAP network task's next connection profile, and the phone
// book's and the call manager's exchange with the MMS screens.
#include <atomic>
#include <cstdint>

uint8_t gv_BrowserActivated = 0;
// The WAP state word's test: true for the mask the tests set.
uint16_t g_test_wpi_state = 0;
extern "C" int wpi_IsState(uint16_t mask) { return mask != 0 && mask == g_test_wpi_state ? 1 : 0; }
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
uint8_t gv_ProxySelected = 0;
// The phone book's and the call manager's exchange with the MMS screens.
extern "C" {
char gv_CallByName[42];
char ga_SMPBEmail_MMS[52];
}
char gv_PhoneNumber[42] = {};
