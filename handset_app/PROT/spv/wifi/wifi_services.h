// WIFI's services to other components (get_wmm_state is declared for the
// call manager in libmerrow/foundation/program_services.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/wlconfigd/wlprofile.h"

// The Wi-Fi print flag (on by default).
extern std::atomic<int> wifilog;

// Forgets every remembered network: the last-slot index 0 and the five
// slots cleared and saved.
void wifi_ClearRememberedNetworks(void);

// The supported rates of the scanned network of `bssid`, appended to the
// text in `out` (`size` bytes with its NUL): whole Mbit/s, "b" after a basic
// rate, comma-separated, at most 16. 0, or -1 with no scan results or no
// such network.
int wifi_FindScanResultByBssid(const uint8_t bssid[6], char* out, size_t size);

// A copy of the last scan list WIFI sent (kWifiEntrySize-byte records:
// channel at 1, signal at 2, signal-to-noise at 3, SSID at 5, BSSID at 40)
// into `out`, room for `max` records; the number of records copied.
int wifi_CopyLastScanResults(uint8_t* out, int max);

// The IPsec policy file.
inline constexpr char kIpsecConf[] = "/data/ipsec.conf";
// Appends the file's text to the text in `out` (`size` bytes with its NUL),
// never past it. 0, or -1 when the file cannot be opened.
int wifi_ReadIpsecConf(char* out, size_t size);
// Replaces the existing file's text (mode 0600) and loads it with setkey.
// 0, or -1 when the file cannot be opened or nothing is written.
int wifi_WriteIpsecConf(const char* text);
// Flushes the IPsec policies (setkey -FP); 0.
int wifi_FlushIpsecPolicies(void);
// The transmit rate in 500 kbit/s units (-1 automatic) to the driver
// through the shell's "wl rate".
void wifi_SetTxRate(int rate);

// ---- Ad hoc mode ------------------------------------------------------------

// The fixed ad hoc network and its address plan (10.0.x.y from the last two
// bytes of the interface's MAC).
inline constexpr char kWifiAdhocName[] = "Tavio-adhoc_kldr4820";
inline constexpr uint32_t kWifiAdhocNetmask = 0xFFFF0000u;  // host order
inline constexpr uint32_t kWifiAdhocGateway = 0x0A000001u;  // 10.0.0.1, host order
inline constexpr int kWifiAdhocChannel = 11;
// 1 while the handset runs the fixed ad hoc network.
extern std::atomic<int> gv_adhoc;
// True when an association for `ssid` starts ad hoc mode: the name begins
// with the fixed ad hoc name and the test-mode block is on.
bool wifi_IsAdhocRequest(const char* ssid);
// Joins the fixed ad hoc network, on the channel and BSSID of the
// association request's network entry when one is given (kWifiEntrySize
// bytes), else on channel 11. 0 when joined and addressed, -1 otherwise.
int wifi_StartAdhoc(const uint8_t* entry);
// Applies the ad hoc address to the interface; 0, or -1.
int ChgNetwork(void);

// ---- Country, rate and power -----------------------------------------------

// Byte 655 of block 0x2305: the transmit rate (32-bit, 500 kbit/s units,
// -1 automatic); block 0x220A: the transmit power (32-bit).
inline constexpr size_t kWifiTxRateAt = 655;
inline constexpr uint16_t kWifiTxPowerBlock = eep::block::HEE_WIFI_RF_POWER;
// The configured country to the driver: command 163, the country, up.
void wifi_ApplyCountryCode(void);
// Before a join: the country the access point advertised (in the profile's
// country information), else the configured one; the driver restarted
// with it.
void wifi_ApplyJoinCountry(const WlcdProfile* profile);
// The configured transmit rate to the driver (wifi_SetTxRate).
void wifi_ApplyTxRateSetting(void);
// The configured transmit power to the driver ("wl txpwr1 -d -o N").
void wifi_ApplyTxPower(void);

// 1 when the candidate profile, reloaded from the settings, uses EAP-TLS.
int wifi_IsEapProfile(void);
