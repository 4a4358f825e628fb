// The program's exports the device layer binds to that this test's link
// does not hold: the WAP control process's browser state, MMS task flag,
// session count and state word, and the Wi-Fi power save switch
// (its calls recorded).
#include <atomic>
#include <cstdint>
#include <vector>

uint8_t gv_BrowserActivated = 0;
uint8_t gv_MmsNumWapSession = 0;
std::atomic<uint8_t> gv_MmsWapMmsTaskPending{0};
std::vector<int> g_power_save_calls;
// The WAP state word's test: no state is set.
extern "C" int wpi_IsState(uint16_t) { return 0; }

extern "C" int wlc_set_PM(int mode) {
  g_power_save_calls.push_back(mode);
  return 0;
}

// The next connection profile and the melody level the settings and
// sound calls bind to.
uint8_t gv_ProxySelected = 0;
uint8_t mmi_melody_level = 0;
// The phone book's and the call manager's exchange with the MMS screens.
extern "C" {
char gv_CallByName[42];
char ga_SMPBEmail_MMS[52];
}
char gv_PhoneNumber[42] = {};
