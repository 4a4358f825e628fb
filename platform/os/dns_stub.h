// A small DNS stub of our own: A records asked over UDP of the first
// name server in the handset's resolv.conf (under its root folder, written
// by the Wi-Fi side), never the host's resolver configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::os {

// Results of ResolveHostA besides a count of addresses.
constexpr int kDnsNoSuchName = 0;    // NXDOMAIN, or no A record
constexpr int kDnsRefused = -1;      // a bad name (empty, 254 bytes or more, a bad label)
constexpr int kDnsNoServer = -2;     // no name server configured
constexpr int kDnsNoAnswer = -3;     // no usable answer within the time
constexpr int kDnsServerFailed = -4; // an error answer other than NXDOMAIN

// The first "nameserver" IPv4 address of the handset's resolv.conf
// (/etc/resolv.conf, else /etc/config/resolv.conf), network order; 0 when none.
uint32_t DnsServerAddress();

// The IPv4 addresses (network order) of `host`, at most `max`, into
// `addresses`: their count, or one of the results above. A dotted address
// is itself. `server` 0 takes DnsServerAddress(); `port` is the server's.
int ResolveHostA(const std::string& host, uint32_t* addresses, int max, int timeout_ms, uint32_t server = 0,
                 uint16_t port = 53);

}  // namespace plat::os
