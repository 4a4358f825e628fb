// A raw-IPv4 capture file of UDP datagrams, for tshark.
#pragma once

#include <cstdint>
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

}  // namespace handset_testing
