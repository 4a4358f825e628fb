// The call-server simulator as a child process on loopback ports of its own
// choice, for the tests that talk to it: its log, its capture and a tshark
// check of that capture. Stopped by its process id at the end of the test,
// or by itself after a minute. The includer defines CALL_SERVER_SIM_BIN.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/sim_capture.h"
#include "tests/support/spawn.h"

namespace handset_testing {

class SimProcess {
 public:
  // Runs in `dir` with the scenario's text (empty: the default answers);
  // `extra` adds or overrides options.
  SimProcess(const std::string& dir, const std::string& scenario, const std::vector<std::string>& extra = {})
      : dir_(dir) {
    std::vector<std::string> args = {CALL_SERVER_SIM_BIN, "--ras-port", "0", "--sig-port", "0",
                                     "--ready", dir + "/ready", "--log", dir + "/sim.log",
                                     "--pcap", dir + "/sim.pcap", "--lifetime", "60"};
    if (!scenario.empty()) {
      std::ofstream(dir + "/scenario") << scenario;
      args.push_back("--scenario");
      args.push_back(dir + "/scenario");
    }
    args.insert(args.end(), extra.begin(), extra.end());
    sim_.Start(args, dir + "/stdout", dir + "/stderr");
    // The ready file names both ports once both are open.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sim_.running() && std::chrono::steady_clock::now() < until) {
      std::istringstream in(ReadWholeFile(dir + "/ready"));
      std::string word;
      int ras = 0, sig = 0;
      if (in >> word >> ras >> word >> sig && ras > 0 && sig > 0) {
        ras_ = ras;
        sig_ = sig;
        break;
      }
      if (sim_.Ended()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~SimProcess() { Stop(); }
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  // Ends the simulator, so that its capture is complete.
  void Stop() { sim_.Stop(); }
  bool ok() const { return ras_ > 0; }
  int ras() const { return ras_; }
  int sig() const { return sig_; }
  // Its log file; its standard error; both.
  std::string log() const { return ReadWholeFile(dir_ + "/sim.log"); }
  std::string err() const { return ReadWholeFile(dir_ + "/stderr"); }
  std::string logs() const { return log() + err(); }
  bool Logged(const std::string& part) const { return logs().find(part) != std::string::npos; }
  // Waits up to `ms` for a line of logs() holding `part`.
  bool WaitFor(const std::string& part, int ms = 5000) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (Logged(part)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Stops the simulator and checks its capture (the packets between the
  // handsets named and its ports; with none named, all on its ports):
  // every datagram dissects cleanly in tshark, and Erlang re-encoded every
  // request alike. The RAS message numbers of the capture, comma-separated.
  std::string CheckCapture(const std::vector<std::string>& handsets = {}) {
    const SimCapture capture(handsets, ras_, sig_);
    Stop();
    const std::string pcap = dir_ + "/sim.pcap";
    const std::string verbose = RunTool(dir_, capture.Tshark(pcap, "", {"-V"}));
    EXPECT_EQ(verbose.find("Malformed Packet"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;
    EXPECT_FALSE(Logged("ras disagree")) << logs();
    EXPECT_FALSE(Logged("ras error")) << logs();
    std::string kinds;
    for (const auto& row : Rows(RunTool(dir_, capture.Tshark(pcap, "udp", {"-T", "fields", "-e", "h225.RasMessage"}))))
      kinds += (kinds.empty() ? "" : ",") + (row.empty() ? std::string("?") : row[0]);
    return kinds;
  }

 private:
  std::string dir_;
  Background sim_;
  int ras_ = 0, sig_ = 0;
};

}  // namespace handset_testing
