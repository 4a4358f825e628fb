// The emulated WLAN driver of the board: its module load, its private
// command channel, the wireless extensions and interface requests on a
// datagram socket, the duplicate-address queries, the routing-netlink
// socket with its wireless events, /proc/net/dev, and the radio
// environment of access points that boardctl drives ("wlan ...").
// Without the network mode every interface request and packet socket is
// answered here and nothing reaches a host interface.
#pragma once

#include <arpa/inet.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::wlan {

using Bssid = std::array<uint8_t, 6>;

// ---- The driver's interfaces -----------------------------------------------

inline constexpr char kInterfaceName[] = "eth0";
inline constexpr int kInterfaceIndex = 2;
inline constexpr unsigned long kSiocDevPrivate = 0x89F0;
// Duplicate-address queries: the result word (1 own IP seen elsewhere, 2 own
// MAC seen elsewhere), and the address seen.
inline constexpr unsigned long kSiocGDupIp = 0x8956;
inline constexpr unsigned long kSiocGDupAddr = 0x8957;
// Wireless events in IFLA_WIRELESS.
inline constexpr uint16_t kIwEvCustom = 0x8C02;
inline constexpr uint16_t kIwEvExpired = 0x8C04;
inline constexpr uint16_t kIflaWireless = 11;

// The private channel's command record.
struct WlIoctl {
  uint32_t cmd;
  void* buf;
  uint32_t len;
  uint8_t set;
};

enum WlCommand : uint32_t {
  kWlcUp = 2,
  kWlcDown = 3,
  kWlcSetInfra = 20,
  kWlcGetBssid = 23,
  kWlcSetSsid = 26,
  kWlcSetChannel = 30,
  kWlcSetSrl = 32,
  kWlcSetLrl = 34,
  kWlcSetKey = 45,
  kWlcScan = 50,
  kWlcScanResults = 51,
  kWlcDisassoc = 52,
  kWlcSetCountry = 84,
  kWlcSetPm = 86,
  kWlcGetRssi = 127,
  kWlcSetWsec = 134,
  kWlcGetPhyNoise = 135,
  kWlcCountryPrepare = 163,
  kWlcSetWpaAuth = 165,
  kWlcSetCwMin = 227,
  kWlcSetCwMax = 229,
  kWlcGetVar = 262,
  kWlcSetVar = 263,
  kWlcSetWsecPmk = 268,
};

// Scan results: {buffer length, version, count}, then entries of
// kScanEntryFixed bytes plus their information elements.
inline constexpr uint32_t kScanResultsVersion = 107;
inline constexpr size_t kScanResultsMax = 8192;
inline constexpr size_t kScanEntryFixed = 88;
// Set-key record (45) and PMK record (268) sizes.
inline constexpr size_t kKeyRecordSize = 164;
inline constexpr size_t kPmkRecordSize = 68;
// sup_auth_status once keys are in place.
inline constexpr uint32_t kSupAuthKeyed = 6;

// Security method of an access point, with what it checks.
enum class Method { kOpen, kWep, kPsk, k8021x };
const char* MethodName(Method m);
bool ParseMethod(const std::string& s, Method* out);

struct AccessPoint {
  std::string ssid;
  Bssid bssid{};
  int channel = 1;
  int rssi = -50;
  int noise = -92;
  bool ibss = false;
  Method method = Method::kOpen;
  // WEP: the key bytes; PSK: the pass phrase; 802.1X: the password.
  std::string secret;
  std::string user;   // 802.1X identity
  std::string eap;    // 802.1X method name ("peap", "tls", "md5", ...), empty for any
  std::string country;  // two letters: a Country element
  bool wpa2 = true;     // PSK and 802.1X: RSN element, else a WPA one
  bool in_range = true;
};

// The information elements the driver reports for an access point.
std::vector<uint8_t> InformationElements(const AccessPoint& ap);

// ---- The radio environment -------------------------------------------------

void AddAccessPoint(const AccessPoint& ap);  // replaces one of the same BSSID
bool RemoveAccessPoint(const Bssid& bssid);
// New signal (and noise); leaving range (in_range false) drops the link.
bool MoveAccessPoint(const Bssid& bssid, int rssi, int noise, bool in_range);
std::vector<AccessPoint> AccessPoints();
void ClearAccessPoints();
bool ParseBssid(const std::string& s, Bssid* out);
std::string FormatBssid(const Bssid& b);

// ---- The driver ------------------------------------------------------------

// The module load hook: brings the interface into being (down), writes
// /proc/net/dev under the root folder. 0, or -EEXIST when loaded already.
int LoadDriver();
void UnloadDriver();
bool DriverLoaded();
// The board's MAC address (platform/board/mac.h).
Bssid InterfaceMac();

// The socket ioctl of the handset's library: wireless extensions,
// interface requests of kInterfaceName, the private channel and the
// duplicate-address queries are answered here; other requests and other
// interfaces go to the host kernel only in the network mode (inside the
// handset's own namespace), else fail with ENODEV. -1 with errno.
int SocketIoctl(int fd, unsigned long request, void* arg);

// A descriptor that reads like a NETLINK_ROUTE socket bound to the link
// group: RTM_NEWLINK messages carrying the driver's wireless events.
int OpenRouteNetlink();
// Posts a custom wireless event with `text` to every open netlink reader.
void PostCustomEvent(const std::string& text);

// Driver state, for the board and tests.
struct LinkStatus {
  bool up = false;
  bool associated = false;
  Bssid bssid{};
  std::string ssid;
  int channel = 0;
  uint32_t wsec = 0;
  uint32_t wpa_auth = 0;
  uint32_t sup_auth_status = 0;
  uint32_t pm = 0;
  std::string country;
  int tx_rate = -1;   // 500 kbit/s units, -1 automatic ("wl rate")
  int tx_power = -1;  // dBm ("wl txpwr1 -d -o"), -1 the driver's own
  uint32_t address = 0;  // network order
  uint32_t netmask = 0;
  uint32_t gateway = 0;
};
LinkStatus Status();
// A named driver variable, as a 32-bit value, or nothing when never set.
std::optional<uint32_t> Variable(const std::string& name);

// The 802.1X credential check of the associated access point: true when
// `user`/`password` (and the method, when the AP names one) match. On
// success the driver reports sup_auth_status 6.
bool AuthenticateSupplicant(const std::string& eap, const std::string& user,
                            const std::string& password);
void ResetSupplicant();

// ---- Duplicate addresses ---------------------------------------------------

// One ARP frame (from the 28-byte ARP payload on) seen on the interface:
// a sender or target that claims the interface's address from another MAC
// is a duplicate (result 1, address kept), a sender with the interface's
// MAC from another address is result 2. Any other ARP reply from another
// MAC leaves its sender's address for the address query (a host seen).
void ArpSeen(const uint8_t* arp, size_t len);
// Starts a watcher of ARP frames on the interface's packet socket (network
// mode only); stopped with StopArpWatcher.
bool StartArpWatcher();
void StopArpWatcher();

// ---- Packet sockets --------------------------------------------------------

// A packet socket of `protocol` (host order) on the interface. In the
// network mode a real one bound to the interface; without it, one end of a
// socket pair served by the emulator: DHCP frames (0x0800, UDP 68→67) get a
// fixed lease of the handset's loopback address, other frames are taken.
int OpenPacketSocket(uint16_t protocol);
// A UDP socket on the DHCP client port: in the network mode a real one,
// else a datagram pair whose server end answers as the lease server.
int OpenDhcpUdpSocket();
// Sends one frame (from the IP header on) to the link broadcast address on
// a packet socket of OpenPacketSocket.
ssize_t PacketSend(int fd, const void* buf, size_t len);
// Sends one datagram to `address`:`port` (network order) on a socket of
// OpenDhcpUdpSocket.
ssize_t UdpSendTo(int fd, const void* buf, size_t len, uint32_t address, uint16_t port);
// The emulator's lease (without the network mode): by default the
// handset's loopback address for a day, with a router that answers ARP
// on the emulated packet sockets.
inline constexpr uint32_t kEmulatedRouter = 0x7F0000FE;  // 127.0.0.254, host order
void SetEmulatedLease(uint32_t address, uint32_t netmask, uint32_t server, uint32_t lease_seconds,
                      uint32_t router = htonl(kEmulatedRouter));

// ---- The network mode ------------------------------------------------------

// Enabled by boot once the program sits in a namespace of its own:
// `host_netns` is the inode of the namespace boot started in, and the mode
// is refused (false) while the program is still in it.
bool EnableNetworkMode(ino_t host_netns);
bool NetworkMode();
// What joining and leaving range do to the air (boot installs it in the
// network mode): attach the interface's peer to the access point's bridge
// (empty: none), and raise or drop the carrier.
struct AirHooks {
  std::function<void(const AccessPoint& ap)> attach;
  std::function<void()> detach;
};
void SetAirHooks(AirHooks hooks);
// The air of a --network run: kAirPeer, the interface's peer in the air
// namespace, goes onto the bridge named AirBridgeName(BSSID) of the access
// point joined and up; leaving range takes it down. `netlink_fd` is a
// routing socket opened in the air namespace (boot's).
inline constexpr char kAirPeer[] = "hs0";
std::string AirBridgeName(const Bssid& bssid);
void UseAir(int netlink_fd);

// Registers the "wlan" control command, after taking the board's access
// points from kAccessPointFile (lines as `wlan ap add` takes them) when it
// exists.
inline constexpr char kAccessPointFile[] = "/board/access-points";
// The emulated DHCP server's lease, "ADDRESS [NETMASK]", read with it.
inline constexpr char kLeaseFile[] = "/board/dhcp-lease";
void RegisterControl();
void LoadAccessPointFile();

}  // namespace plat::wlan
