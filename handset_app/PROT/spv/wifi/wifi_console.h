// WIFI's console services: the ICMP echo ("pingto"), the ARP request
// ("sendarp"), the certificate viewer ("cert") and the registration of
// the network commands of the debug shell.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

// The link-quality trace and the DHCP print flag (console variables).
extern std::atomic<int> gTraceCQ;
extern std::atomic<int> dhcpprint;
// Data bytes of an echo request (the send time first).
inline constexpr int kWifiPingDataLength = 16;
extern std::atomic<int> ping_data_length;

// One echo request to the dotted address `host` (identifier 0), then up to
// 2 s for its reply. 0 when an echo reply came, -1 otherwise.
int wifi_PingTo(const char* host);

// The ARP request frame: 28 bytes and zero padding.
inline constexpr size_t kWifiArpFrameSize = 46;
// An ARP request for `target` from `source` (dotted texts). With no source
// a probe: -1 at once. Else 1 when the target answered within 1 s, -1
// otherwise.
int wifi_ArpRequest(const char* target, const char* source);

// The viewer's files in the certificate folder.
inline constexpr char kWifiCertWork[] = "temp";
inline constexpr char kWifiCertView[] = "viewcert.txt";
// The PEM certificate `name` of the certificate folder in OpenSSL's text
// form, into "viewcert.txt" (through "temp"); a missing file leaves its
// "does not exist" line there. A name holding a path is refused.
void wifi_ViewCertificate(const char* name);
// The path of "viewcert.txt" in the certificate folder.
std::string wifi_CertViewPath();
// "temp" into "viewcert.txt": leading tabs of each 8 KB block become
// spaces, and each run of four spaces one space. 0, or -1 without "temp".
int wifi_Tab2Sp(void);
// The "wifih" help.
void wifi_PrintHelp(void);

// The network commands of the debug shell (the program registers them,
// mCMD_NetworkInit): a variable (shown and set as a byte or a 32-bit
// word) or a function taking the typed texts.
struct WifiConsoleRow {
  const char* name;
  std::atomic<int>* variable;
  long (*function)(int argc, const char* const argv[]);
  bool byte;
};
const std::vector<WifiConsoleRow>& wifi_ConsoleRows();
