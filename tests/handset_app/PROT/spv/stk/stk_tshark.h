// tshark's reading of toolkit APDUs: each APDU (class A0, its instruction,
// the data and a 90 00 status) in a GSMTAP SIM frame of a UDP capture, read
// by the gsm_sim and etsi_cat dissectors; one row of the asked fields per
// APDU.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/temp_root.h"
#include "tests/support/udp_pcap.h"

namespace stk_testing {

constexpr uint16_t kGsmtapPort = 4729;
constexpr uint8_t kInsTerminalResponse = 0x14;
constexpr uint8_t kInsFetch = 0x12;
constexpr uint8_t kInsEnvelope = 0xC2;

struct Apdu {
  uint8_t ins;
  std::vector<uint8_t> data;
};

inline std::vector<std::vector<std::string>> Dissect(const std::vector<Apdu>& apdus,
                                                     const std::vector<std::string>& fields) {
  handset_testing::TempDir dir("stk-tshark");
  handset_testing::UdpPcap pcap;
  uint32_t usec = 0;
  for (const Apdu& a : apdus) {
    // GSMTAP version 2, header of 4 words, type 4 (SIM).
    std::vector<uint8_t> udp = {2, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> head = {0xA0, a.ins, 0, 0, static_cast<uint8_t>(a.data.size())};
    udp.insert(udp.end(), head.begin(), head.end());
    udp.insert(udp.end(), a.data.begin(), a.data.end());
    udp.push_back(0x90);
    udp.push_back(0x00);
    pcap.Add(kGsmtapPort, udp, usec += 1000);
  }
  const std::string path = dir.path() + "/sim.pcap";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(pcap.bytes().data()), static_cast<std::streamsize>(pcap.bytes().size()));
  std::vector<std::string> args = {"tshark", "-n", "-r", path, "-Y", "gsm_sim", "-T", "fields", "-E", "occurrence=a",
                                   "-E", "aggregator=,"};
  for (const std::string& f : fields) args.insert(args.end(), {"-e", f});
  return handset_testing::Rows(handset_testing::RunTool(dir.path(), args));
}

}  // namespace stk_testing
