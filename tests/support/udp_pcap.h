// A raw-IPv4 capture file of UDP datagrams, for tshark.
#pragma once

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace handset_testing {

inline void PcapPut16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// A raw-IPv4 capture of UDP datagrams from 127.0.0.2 to 127.0.0.3.
class UdpPcap {
 public:
  UdpPcap() {
    const uint32_t h[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 101};
    bytes_.assign(reinterpret_cast<const uint8_t*>(h), reinterpret_cast<const uint8_t*>(h) + 24);
    // version 2.4 is written as two 16-bit words
    bytes_[4] = 2;
    bytes_[5] = 0;
    bytes_[6] = 4;
    bytes_[7] = 0;
  }
  void Add(uint16_t dport, const std::vector<uint8_t>& udp, uint32_t usec) {
    std::vector<uint8_t> ip = {0x45, 0, 0, 0, 0, 0, 0x40, 0, 64, 17, 0, 0, 127, 0, 0, 2, 127, 0, 0, 3};
    const uint16_t total = static_cast<uint16_t>(20 + 8 + udp.size());
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = static_cast<uint8_t>(~sum >> 8);
    ip[11] = static_cast<uint8_t>(~sum);
    PcapPut16(ip, static_cast<uint16_t>(dport));
    PcapPut16(ip, dport);
    PcapPut16(ip, static_cast<uint16_t>(8 + udp.size()));
    PcapPut16(ip, 0);
    ip.insert(ip.end(), udp.begin(), udp.end());
    const uint32_t rec[4] = {1, usec, static_cast<uint32_t>(ip.size()), static_cast<uint32_t>(ip.size())};
    bytes_.insert(bytes_.end(), reinterpret_cast<const uint8_t*>(rec), reinterpret_cast<const uint8_t*>(rec) + 16);
    bytes_.insert(bytes_.end(), ip.begin(), ip.end());
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// A raw-IPv4 capture of UDP datagrams between any addresses and ports, each
// at its own time (microseconds since the epoch).
class TimedUdpPcap {
 public:
  static int64_t Now() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  void Add(const char* from, int fromPort, const char* to, int toPort, const std::vector<uint8_t>& payload,
           int64_t micros) {
    std::string ip;
    const auto total = static_cast<uint32_t>(28 + payload.size());
    for (uint32_t v : {0x4500u, total, 0u, 0x4000u, 0x4011u, 0u}) Put(ip, v, 2, true);
    Put(ip, ntohl(inet_addr(from)), 4, true);
    Put(ip, ntohl(inet_addr(to)), 4, true);
    uint32_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
      sum += static_cast<uint32_t>(static_cast<uint8_t>(ip[i]) << 8 | static_cast<uint8_t>(ip[i + 1]));
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    ip[10] = static_cast<char>(~sum >> 8);
    ip[11] = static_cast<char>(~sum);
    for (uint32_t v : {static_cast<uint32_t>(fromPort), static_cast<uint32_t>(toPort), total - 20, 0u})
      Put(ip, v, 2, true);
    ip.append(payload.begin(), payload.end());
    for (uint32_t v : {static_cast<uint32_t>(micros / 1000000), static_cast<uint32_t>(micros % 1000000),
                       static_cast<uint32_t>(ip.size()), static_cast<uint32_t>(ip.size())})
      Put(records_, v, 4, false);
    records_ += ip;
  }
  std::string bytes() const {
    std::string out;
    Put(out, 0xA1B2C3D4u, 4, false);
    Put(out, 2, 2, false);
    Put(out, 4, 2, false);
    for (uint32_t v : {0u, 0u, 65535u, 101u}) Put(out, v, 4, false);
    return out + records_;
  }

 private:
  static void Put(std::string& s, uint32_t v, int bytes, bool big) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (big ? 8 * (bytes - 1 - i) : 8 * i)) & 0xFF);
  }
  std::string records_;
};

}  // namespace handset_testing
