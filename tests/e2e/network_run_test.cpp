// The handset booted by tools/run-handset --call-server --network: in a
// network namespace of its own, it scans, joins the virtual access point,
// takes its address from the access point's dnsmasq, completes its start-up
// chain and registers with the simulator in the access point's namespace,
// with no command typed. The access point taken out of range and back, the
// handset joins again and its keep-alives reach the simulator again.
// Nothing of the run is left on the host's interfaces or routes.
// With dnsmasq's shortest lease, the handset renews it at T1 and stays
// registered. Held power key: the handset gives its lease back to dnsmasq
// before the board powers off. With another host already holding the one
// address dnsmasq leases, the handset's probe finds it in use: it declines
// the lease and asks again.
#include <gtest/gtest.h>

#include <glob.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"

namespace {

using handset_testing::Count;
using handset_testing::Has;
using handset_testing::ReadWholeFile;

// What a shell command prints, or "" when it fails.
std::string Output(const std::string& command) {
  handset_testing::TempDir dir("e2e-network-sh");
  if (!dir.ok()) return "";
  const handset_testing::RunResult r = handset_testing::RunProgram({"sh", "-c", command}, dir.path());
  return r.status == 0 ? r.out : "";
}

// The host's interface names and routes.
std::string HostNetwork() {
  return Output("ip -o link show | awk -F': ' '{ print $2 }' | sort; ip route show; ip -6 route show");
}

// Why the run cannot be made here, or "".
std::string CannotRun() {
  if (geteuid() != 0) return "missing capability: root (network namespaces)";
  for (const char* program : {"dnsmasq", "nsenter", "unshare", "ip", "python3"}) {
    if (Output(std::string("command -v ") + program + " >/dev/null && echo found") != "found\n") {
      return std::string("missing capability: command ") + program;
    }
  }
  if (Output("unshare --net -- ip link set lo up && echo made") != "made\n") {
    return "missing capability: network namespaces";
  }
  return "";
}

// The simulator's log lines of RAS requests: milliseconds since its start.
std::vector<long> RequestTimes(const std::string& log) {
  std::vector<long> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (Has(line, " ras request ")) out.push_back(std::strtol(line.c_str(), nullptr, 10));
  }
  return out;
}

std::string OneFile(const std::string& pattern) {
  glob_t g{};
  std::string path;
  if (glob(pattern.c_str(), 0, nullptr, &g) == 0 && g.gl_pathc == 1) path = g.gl_pathv[0];
  globfree(&g);
  return path;
}

// The first of `steps` that `out` does not hold in this order after `*at`
// ("" when it holds them all; `*at` is then past the last one's place).
std::string FirstMissingInOrder(const std::string& out, std::initializer_list<const char*> steps, size_t* at) {
  for (const char* step : steps) {
    const size_t next = out.find(step, *at);
    if (next == std::string::npos) return step;
    *at = next + 1;
  }
  return "";
}

// The access point's DHCP capture, checked to dissect cleanly; false (a
// failure added) when there is none.
bool CleanCapture(const std::string& pcap) {
  if (Output("command -v tshark").empty() || OneFile(pcap).empty()) {
    ADD_FAILURE() << "no DHCP capture " << pcap;
    return false;
  }
  EXPECT_EQ(Output("tshark -n -r " + pcap + " -Y '_ws.malformed || _ws.expert.severity >= 6291456' | wc -l"), "0\n");
  return true;
}

// The board's MAC address, given to its root folder before each run.
#define BOARD_MAC "02:4c:ab:00:10:32"

// tools/run-handset with the simulator and the network, its state folder
// and root under `dir`, the script `dir`/script and further options.
handset_testing::RunResult RunHandset(const std::string& dir, const std::vector<std::string>& options) {
  std::filesystem::create_directories(dir + "/root/board");
  std::ofstream(dir + "/root/board/mac") << BOARD_MAC "\n";
  std::vector<std::string> a = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build",
                                "--root", dir + "/root", "--call-server", "--network", "--state", dir + "/state",
                                "--script", dir + "/script"};
  a.insert(a.end(), options.begin(), options.end());
  return handset_testing::RunProgram(a, dir);
}

class NetworkRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = CannotRun();
    if (!why.empty()) GTEST_SKIP() << why;
  }
};

TEST_F(NetworkRun, JoinsTakesItsLeaseFromDnsmasqRegistersAndComesBackFromOutOfRange) {
  handset_testing::TempDir dir("e2e-network");
  ASSERT_TRUE(dir.ok());
  const std::string state = dir.path() + "/state";
  // Keep-alives every 5 seconds.
  std::ofstream(dir.path() + "/scenario") << "{rcf, [{time_to_live, 5}, {tcp_keepalive, off}]}.\n";
  std::ofstream(dir.path() + "/script") << "wait ras send rcf\n"
                                           "wait ras request karrq n=1\n"
                                           "board wlan ap out 02:00:5e:10:00:01\n"
                                           "sleep 12\n"
                                           "board wlan ap in 02:00:5e:10:00:01\n"
                                           "wait ras request karrq n=2\n"
                                           "board wlan status\n";
  const std::string before = HostNetwork();
  ASSERT_FALSE(before.empty());
  const handset_testing::RunResult r = RunHandset(dir.path(), {"--scenario", dir.path() + "/scenario"});
  const std::string out = r.out + r.err;
  const std::string log = ReadWholeFile(state + "/call-server.log");
  const std::string context = "run-handset:\n" + out + "\nsimulator:\n" + log;
  ASSERT_EQ(r.status, 0) << context;

  // The simulator listened in the access point's namespace, and the handset
  // spoke from the address dnsmasq leased it.
  EXPECT_TRUE(Has(log, "ready address=10.44.1.1 ")) << context;
  EXPECT_TRUE(Has(log, "ras recv from=10.44.1.50:")) << context;
  const std::string net = OneFile(state + "/net-*");
  ASSERT_FALSE(net.empty()) << context;
  EXPECT_TRUE(Has(ReadWholeFile(net + "/ap1.leases"), BOARD_MAC " 10.44.1.50 ")) << context;
  const std::string dhcp = ReadWholeFile(net + "/ap1.dnsmasq.log");
  EXPECT_TRUE(Has(dhcp, "DHCPACK(ap0) 10.44.1.50 " BOARD_MAC)) << dhcp;

  // The DHCP exchange on the access point's side dissects cleanly: the
  // handset's DISCOVER and REQUEST, dnsmasq's OFFER and ACK.
  const std::string pcap = net + "/ap1.dhcp.pcap";
  if (CleanCapture(pcap)) {
    std::istringstream lines(Output("tshark -n -r " + pcap + " -Y dhcp -T fields -e dhcp.option.dhcp"));
    std::vector<std::string> types;
    for (std::string line; std::getline(lines, line);) types.push_back(line);
    size_t at_type = 0;
    for (const char* type : {"1", "2", "3", "5"}) {
      while (at_type < types.size() && types[at_type] != type) ++at_type;
      EXPECT_LT(at_type, types.size()) << "DHCP message type " << type;
    }
  }

  // The start-up chain's progress codes in order, then the registration.
  size_t at = 0;
  ASSERT_EQ(FirstMissingInOrder(out, {"event 1: Finding Access Point", "event 6: Finding DHCP Server",
                           "event 10: Network Connections Proceeding", "Success to Ping Router",
                           "event 12: Downloading files", "Sent mtSYSINIT msg to HCM",
                           "Net0_Send_Regi_Ind: registered"}, &at), "") << context;

  // Out of range and back: joined again, and the keep-alives, silent while
  // the link was down, reach the simulator again.
  EXPECT_TRUE(Has(out, "OOR OCCURRED")) << context;
  EXPECT_TRUE(Has(out, "LINK UP From OOR")) << context;
  EXPECT_TRUE(Has(out, "associated handset-lab 02:00:5e:10:00:01")) << context;
  const std::vector<long> times = RequestTimes(log);
  bool resumed = false;
  for (size_t i = 1; i < times.size(); ++i) resumed = resumed || times[i] - times[i - 1] >= 15000;
  EXPECT_TRUE(resumed) << context;

  // Everything the run made is gone, and the host's network is as it was.
  EXPECT_TRUE(OneFile(net + "/network").empty());
  EXPECT_TRUE(OneFile(net + "/*.dnsmasq.pid").empty());
  EXPECT_EQ(HostNetwork(), before);
}

TEST_F(NetworkRun, RenewsAShortLeaseAtT1AndStaysRegistered) {
  handset_testing::TempDir dir("e2e-network-lease");
  ASSERT_TRUE(dir.ok());
  const std::string state = dir.path() + "/state";
  std::ofstream(dir.path() + "/scenario") << "{rcf, [{time_to_live, 5}, {tcp_keepalive, off}]}.\n";
  // A two-minute lease: T1 a minute after the ACK.
  std::ofstream(dir.path() + "/script") << "wait ras send rcf\n"
                                           "wait ras request karrq n=1\n"
                                           "sleep 75\n";
  const handset_testing::RunResult r =
      RunHandset(dir.path(), {"--lease", "2m", "--scenario", dir.path() + "/scenario"});
  const std::string out = r.out + r.err;
  const std::string log = ReadWholeFile(state + "/call-server.log");
  const std::string net = OneFile(state + "/net-*");
  const std::string dhcp = net.empty() ? "" : ReadWholeFile(net + "/ap1.dnsmasq.log");
  const std::string context = "run-handset:\n" + out + "\nsimulator:\n" + log + "\ndnsmasq:\n" + dhcp;
  ASSERT_EQ(r.status, 0) << context;
  ASSERT_FALSE(net.empty()) << context;

  // The first ACK, and the renewal's: a REQUEST from the leased address
  // straight to the server, acknowledged.
  EXPECT_GE(Count(dhcp, "DHCPACK(ap0) 10.44.1.50 " BOARD_MAC), 2u) << context;
  const std::string pcap = net + "/ap1.dhcp.pcap";
  if (CleanCapture(pcap)) {
    const std::string renewals = Output("tshark -n -r " + pcap +
                                        " -Y 'dhcp.option.dhcp == 3 && ip.src == 10.44.1.50 &&"
                                        " ip.dst == 10.44.1.1 && dhcp.ip.client == 10.44.1.50' | wc -l");
    EXPECT_GE(std::atoi(renewals.c_str()), 1) << Output("tshark -n -r " + pcap);
  }

  // Registered throughout: keep-alives from the first to past the renewal,
  // never silent for three periods.
  const std::vector<long> times = RequestTimes(log);
  ASSERT_GE(times.size(), 2u) << context;
  EXPECT_GE(times.back() - times.front(), 70000) << context;
  for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i] - times[i - 1], 15000) << context;
}


// The held power key on a registered handset: the switch-off steps in order
// (the handset's traces switched on for them), dnsmasq's log and lease file
// show the lease given back, and only then the board powers off (bit 0 of
// PMU register 3) with the WLAN interface down.
TEST_F(NetworkRun, SwitchOffGivesTheLeaseBackToDnsmasqBeforeTheBoardPowersOff) {
  handset_testing::TempDir dir("e2e-network-off");
  ASSERT_TRUE(dir.ok());
  const std::string state = dir.path() + "/state";
  const std::string root = dir.path() + "/root";
  const std::string stdout_path = dir.path() + "/stdout";
  const std::string off_mark = dir.path() + "/off";
  std::ofstream(dir.path() + "/scenario") << "{rcf, [{time_to_live, 5}, {tcp_keepalive, off}]}.\n";
  std::ofstream(dir.path() + "/script") << "wait ras send rcf\n"
                                           "wait ras request karrq n=1\n"
                                           "printonall\n"
                                           "board pmu reg 3\n"
                                           "board key hold power\n"
                                           "wait-in " << stdout_path << " Sent mtSHUTDOWN msg to QOS\n"
                                           "wait-in " << off_mark << " off\n"
                                           "board wlan status\n";

  // Once the handset has stopped its call manager, the board's power
  // register is watched until the board is off; the lease file is read at
  // that moment.
  std::atomic<bool> run_ended{false};
  std::string leases_at_off;
  bool powered_off = false;
  std::thread watcher([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(200);
    while (!run_ended && std::chrono::steady_clock::now() < until) {
      if (Has(ReadWholeFile(stdout_path), "Sent mtSHUTDOWN msg to QOS")) {
        const std::string reg = Output(std::string(BOARDCTL_PATH) + " --root " + root + " pmu reg 3");
        if (!reg.empty() && (std::atoi(reg.c_str()) & 1) != 0) {
          const std::string net = OneFile(state + "/net-*");
          leases_at_off = net.empty() ? "" : ReadWholeFile(net + "/ap1.leases");
          powered_off = true;
          std::ofstream(off_mark) << "off\n";
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const handset_testing::RunResult r = RunHandset(dir.path(), {"--scenario", dir.path() + "/scenario"});
  run_ended = true;
  watcher.join();
  const std::string out = r.out + r.err;
  const std::string net = OneFile(state + "/net-*");
  const std::string dhcp = net.empty() ? "" : ReadWholeFile(net + "/ap1.dnsmasq.log");
  const std::string context = "run-handset:\n" + out + "\ndnsmasq:\n" + dhcp;
  ASSERT_EQ(r.status, 0) << context;
  ASSERT_FALSE(net.empty()) << context;
  ASSERT_TRUE(powered_off) << context;

  // On before the key: the power register's off bit clear.
  const std::string before_key = "run-handset: boardctl pmu reg 3\n";
  const size_t reg_at = out.find(before_key);
  ASSERT_NE(reg_at, std::string::npos) << context;
  EXPECT_EQ(std::atoi(out.c_str() + reg_at + before_key.size()) & 1, 0) << context;

  // The switch-off steps in order: ENV to SPP to the MMI, the accessory
  // module's request to ACC, the lease given back, the call manager
  // stopped, then ENV asked to switch off.
  size_t at = reg_at;
  ASSERT_EQ(FirstMissingInOrder(out, {"boardctl key hold power", " hen3_10 : MOBI_ENV_SWITCHOFF_IND -> SPP",
                           " spp5_8 : APPI_PAP_SWITCH_OFF_IND --> MMI", "ACC> Sent APPI_ACC_SWITCH_OFF_REQ",
                           "UsrDhcpcRelease", "Sent mtSHUTDOWN msg to HCM", "MMI - Execute lk4_3SwitchOff()",
                           " hen3_05 : Switch Off (1) "}, &at), "") << context;

  // dnsmasq took the release: logged, and the lease gone from its file
  // by the time the board was off.
  EXPECT_TRUE(Has(dhcp, "DHCPRELEASE(ap0) 10.44.1.50 " BOARD_MAC)) << context;
  EXPECT_FALSE(Has(leases_at_off, "10.44.1.50")) << leases_at_off;
  // The release on the wire: from the leased address's client to the
  // server that leased it, dissected cleanly.
  const std::string pcap = net + "/ap1.dhcp.pcap";
  if (CleanCapture(pcap)) {
    EXPECT_EQ(Output("tshark -n -r " + pcap +
                     " -Y 'dhcp.option.dhcp == 7' -T fields -e dhcp.ip.client -e dhcp.option.dhcp_server_id"
                     " -e dhcp.hw.mac_addr"),
              "10.44.1.50\t10.44.1.1\t" BOARD_MAC "\n")
        << Output("tshark -n -r " + pcap);
  }

  // The network went with the board: the WLAN interface down.
  const size_t wlan_at = out.find("run-handset: boardctl wlan status", at);
  ASSERT_NE(wlan_at, std::string::npos) << context;
  EXPECT_TRUE(Has(out.substr(wlan_at), "interface down")) << context;
}

// What follows the first line holding `after` in text, or "" without one.
std::string After(const std::string& text, const std::string& after) {
  const size_t at = text.find(after);
  return at == std::string::npos ? "" : text.substr(at + after.size());
}

// Whether the process pid has ended (or is a zombie), waiting up to 10 s
// for the signal it was sent.
bool Ended(const std::string& pid) {
  for (int i = 0; i < 100; ++i) {
    const std::string stat = ReadWholeFile("/proc/" + pid + "/stat");
    const size_t paren = stat.rfind(')');
    if (stat.empty() || (paren != std::string::npos && stat.compare(paren, 4, ") Z ") == 0)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST_F(NetworkRun, DeclinesALeaseWhoseAddressASquatterHoldsAndAsksAgain) {
  handset_testing::TempDir dir("e2e-network-squat");
  ASSERT_TRUE(dir.ok());
  const std::string state = dir.path() + "/state";
  const std::string declined = dir.path() + "/declined";
  const std::string rediscovered = dir.path() + "/rediscovered";
  const std::string before = HostNetwork();
  ASSERT_FALSE(before.empty());
  // dnsmasq's log, watched while the handset runs: the decline, then a new
  // DISCOVER from the handset.
  std::atomic<bool> done{false};
  std::string squatter_holder;
  std::thread watch([&] {
    bool saw_decline = false;
    for (int i = 0; i < 3000 && !done.load(); ++i) {
      const std::string net = OneFile(state + "/net-*");
      if (!net.empty() && squatter_holder.empty()) {
        std::istringstream lines(ReadWholeFile(net + "/network"));
        for (std::string line; std::getline(lines, line);) {
          if (line.rfind("squatter ", 0) == 0) squatter_holder = line.substr(9, line.find(' ', 9) - 9);
        }
      }
      const std::string dhcp = net.empty() ? "" : ReadWholeFile(net + "/ap1.dnsmasq.log");
      if (!saw_decline && Has(dhcp, "DHCPDECLINE(ap0) 10.44.1.50 ")) {
        saw_decline = true;
        std::ofstream(declined) << "seen\n";
      }
      if (saw_decline && Has(After(dhcp, "DHCPDECLINE(ap0)"), "DHCPDISCOVER(ap0) " BOARD_MAC)) {
        std::ofstream(rediscovered) << "seen\n";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::ofstream(dir.path() + "/script") << "wait-in " + declined + " seen\n"
                                           "wait-in " + rediscovered + " seen\n";
  const handset_testing::RunResult r = RunHandset(dir.path(), {"--squatter", "10.44.1.50"});
  done.store(true);
  watch.join();
  const std::string out = r.out + r.err;
  const std::string net = OneFile(state + "/net-*");
  const std::string dhcp = net.empty() ? "" : ReadWholeFile(net + "/ap1.dnsmasq.log");
  const std::string context = "run-handset:\n" + out + "\ndnsmasq:\n" + dhcp;
  ASSERT_EQ(r.status, 0) << context;
  ASSERT_FALSE(net.empty()) << context;

  // dnsmasq offered and acknowledged the address (the squatter is silent to
  // its ping), the handset declined it and asked again.
  const std::string from_ack = After(dhcp, "DHCPACK(ap0) 10.44.1.50 " BOARD_MAC);
  EXPECT_TRUE(Has(from_ack, "DHCPDECLINE(ap0) 10.44.1.50 " BOARD_MAC)) << context;
  EXPECT_TRUE(Has(After(from_ack, "DHCPDECLINE(ap0)"), "DHCPDISCOVER(ap0) " BOARD_MAC)) << context;

  // The DECLINE on the wire: the address and the server that leased it.
  const std::string pcap = net + "/ap1.dhcp.pcap";
  if (CleanCapture(pcap)) {
    const std::string declines =
        Output("tshark -n -r " + pcap +
               " -Y 'dhcp.option.dhcp == 4 && dhcp.option.requested_ip_address == 10.44.1.50 &&"
               " dhcp.option.dhcp_server_id == 10.44.1.1 && dhcp.hw.mac_addr == " BOARD_MAC "' | wc -l");
    EXPECT_GE(std::atoi(declines.c_str()), 1) << Output("tshark -n -r " + pcap + " -V -Y 'dhcp.option.dhcp == 4'");
  }

  // The handset's road: the lease found in use, the conflict shown to the
  // MMI with the no-lease progress code, and the DHCP step again; never the
  // router check.
  size_t at = 0;
  ASSERT_EQ(FirstMissingInOrder(out, {"STATE IN : INIT_IP_ASSIGN (DHCP)", "event 6: Finding DHCP Server", "DHCP Error",
                           "event 9: Address Conflict! Restarting DHCP", "STATE IN : INIT_IP_ASSIGN (DHCP)"}, &at), "") << context;
  EXPECT_FALSE(Has(out, " DHCP Success")) << context;
  EXPECT_FALSE(Has(out, "STATE IN : INIT_ROUTE_DISCOVERY")) << context;

  // Everything the run made is gone: the squatter's namespace with the
  // rest, and the host's network is as it was.
  EXPECT_TRUE(OneFile(net + "/network").empty());
  ASSERT_FALSE(squatter_holder.empty()) << context;
  EXPECT_TRUE(Ended(squatter_holder)) << squatter_holder;
  EXPECT_EQ(HostNetwork(), before);
}

}  // namespace
