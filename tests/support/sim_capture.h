// tshark's reading of a call-server simulator's capture, kept to the
// handsets' own packets: those between their addresses and the simulator's
// RAS and signalling ports, RAS as H.225.0 and the signalling streams by
// the TPKT heuristic before any port's dissector (a handset's random port
// may be one tshark gives another protocol, X11's 6000 to 6063 say).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace handset_testing {

class SimCapture {
 public:
  SimCapture(std::vector<std::string> handsets, int rasPort, int sigPort)
      : handsets_(std::move(handsets)), ras_(rasPort), sig_(sigPort) {}

  // The display filter of the handsets' own packets (with no handset
  // named, of every packet on the simulator's ports).
  std::string Own() const {
    std::string hosts;
    for (const std::string& h : handsets_) hosts += (hosts.empty() ? "" : " || ") + ("ip.addr==" + h);
    std::string ports = "udp.port==" + std::to_string(ras_);
    if (sig_ > 0) ports += " || tcp.port==" + std::to_string(sig_);
    return hosts.empty() ? "(" + ports + ")" : "(" + hosts + ") && (" + ports + ")";
  }
  // tshark reading PCAP: the decoding options and the handsets' own packets
  // (and `also`, a further display filter), then `more`.
  std::vector<std::string> Tshark(const std::string& pcap, const std::string& also = "",
                                  const std::vector<std::string>& more = {}) const {
    std::vector<std::string> a = {"tshark", "-n", "-r", pcap, "-d", "udp.port==" + std::to_string(ras_) + ",h225",
                                  "-o", "tcp.try_heuristic_first:TRUE", "-Y",
                                  also.empty() ? Own() : "(" + Own() + ") && (" + also + ")"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }

 private:
  std::vector<std::string> handsets_;
  int ras_, sig_;
};

}  // namespace handset_testing
