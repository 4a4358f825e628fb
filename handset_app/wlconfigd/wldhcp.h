// The WLAN library's DHCP client ("wldhcp"): DISCOVER, OFFER, REQUEST and
// ACK on a link-level socket, then renewal and rebinding on a UDP socket,
// on the schedule of the lease and the board clock. Passive: the caller's
// DHCP thread calls wlcd_dhcp_receive when the socket (wlcd.dhcp_socket)
// is readable and wlcd_dhcp_timer when wlcd.dhcp_timer expires.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum : int {
  WLDHCP_INIT = 0,
  WLDHCP_SELECTING = 1,
  WLDHCP_SELECTING_OFFER = 2,
  WLDHCP_REQUESTING = 3,
  WLDHCP_BOUND = 4,
  WLDHCP_RENEWING = 5,
  WLDHCP_REBINDING = 6,
};
enum : int { DHCP_DISCOVER = 1, DHCP_OFFER = 2, DHCP_REQUEST = 3, DHCP_DECLINE = 4, DHCP_ACK = 5, DHCP_NAK = 6,
             DHCP_RELEASE = 7, DHCP_INFORM = 8 };
// Value kinds of the option functions.
enum : int { WLDHCP_BYTE = 0, WLDHCP_16 = 1, WLDHCP_32 = 2, WLDHCP_ADDR = 3, WLDHCP_ADDR_LIST = 4, WLDHCP_TEXT = 5,
             WLDHCP_RAW9 = 12 };

inline constexpr size_t kDhcpMessageSize = 548;
inline constexpr size_t kDhcpOptionsAt = 240;  // after the magic cookie
inline constexpr size_t kDhcpOptionsSize = 308;
inline constexpr size_t kDhcpFrameSize = 576;
inline constexpr int kDhcpAddrMax = 5;
// The vendor class (option 60).
inline constexpr char kDhcpVendorClass[] = "handset.local";

// The client record. Addresses in network order, as in the packet.
struct WldhcpClient {
  std::atomic<int> state;  // the DHCP thread's, polled by the supervisor
  int raw;
  uint32_t xid;
  uint32_t server;
  uint32_t lease;
  uint32_t address;
  uint32_t netmask;
  uint32_t router;
  int dns_count;
  uint32_t dns[kDhcpAddrMax];
  char domain[256];
  int retries;
  long t1, t2, lease_end;
  uint32_t server_t1, server_t2;
  int log_count;
  uint32_t log_servers[kDhcpAddrMax];
  // Settings the supervisor sets before a start.
  int sson_option;  // 0, or 128..254
  int expiry_policy;  // 0 keep asking, 1 start again
};
extern WldhcpClient wldhcp;

// The supervisor's side the client calls.
struct WldhcpHooks {
  // A lease taken or changed (ACK).
  void (*lease)(const WldhcpClient& c) = nullptr;
  // True when the supervisor flagged the stored network parameters changed.
  bool (*params_changed)() = nullptr;
  void (*param_restart)() = nullptr;
  // One ARP request for the held address (lease ended, policy 0).
  void (*arp_probe)(uint32_t address) = nullptr;
  // The server address (siaddr) of the chosen server's ACK, and the
  // site-specific option's text of an ACK.
  void (*server_address)(uint32_t address) = nullptr;
  void (*sson_text)(const char* text) = nullptr;
};
void wldhcp_SetHooks(const WldhcpHooks& hooks);

extern "C" {

// Every entry point runs under the client's lock, so that the DHCP
// thread's steps and a start, decline or release from another task come
// one after the other.
long wldhcp_start(void);
void wlcd_dhcp_timer(void);
// The DHCP thread's timer step: when the timer is active and due, moves it
// to now + 10 s (stopped unless `keep`) and runs wlcd_dhcp_timer; 1 when it
// ran. Looked at and run as one step: a timer stopped meanwhile stays so.
int wlcd_dhcp_timer_step(int keep);
void wlcd_dhcp_receive(void);
void wldhcp_decline(void);
void wldhcp_release(void);
void wldhcp_set_log_level(uint8_t level);
int wldhcp_open_socket(int raw);
// Closes the client's socket (safe against the DHCP thread's reads).
void wldhcp_close_socket(void);
int wldhcp_send_message(int type);
int wldhcp_add_option(uint8_t* message, uint8_t code, int kind, const void* value, size_t count);
int wldhcp_get_option(const uint8_t* message, size_t size, uint8_t code, int kind, void* value, size_t* count);
// Handles one received datagram (a link-level frame from the IP header
// on in raw mode, else the message).
void wldhcp_receive_bytes(const uint8_t* data, size_t size);

}  // extern "C"
