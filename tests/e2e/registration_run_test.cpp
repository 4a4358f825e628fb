// The handset booted whole by tools/run-handset against the call-server
// simulator on loopback, with the password profile and with the
// Diffie-Hellman encrypted key exchange: with no command typed it starts
// its system initialisation after its start-up, discovers, registers, keeps
// its registration alive at the period the time-to-live gives and logs off
// with the debug shell's "logoff". Every datagram of the capture dissects
// cleanly in tshark, Erlang's codec re-encodes each request to the octets
// received, the simulator's side of each profile accepts the handset's
// answers, and OpenSSL's HMAC agrees with the registration's integrity
// value.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libmerrow/h323/records/h323_records.h"
#include "tests/support/own_address.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_capture.h"
#include "tests/support/sim_process.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/udp_pcap.h"
#include "tools/asn1tool/codec.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

// A line of the simulator's log: milliseconds since its start and the rest.
struct LogLine {
  long ms = 0;
  std::string text;
};

std::vector<LogLine> Lines(const std::string& log) {
  std::vector<LogLine> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    LogLine l;
    l.ms = std::strtol(line.substr(0, blank).c_str(), nullptr, 10);
    l.text = line.substr(blank + 1);
    out.push_back(l);
  }
  return out;
}

// The first line holding `part`, or null.
const LogLine* Find(const std::vector<LogLine>& lines, const std::string& part) {
  for (const LogLine& l : lines)
    if (Has(l.text, part)) return &l;
  return nullptr;
}

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(asn1tool::ParseHex(hex, &out, &error)) << error;
  return out;
}

// Our run-time's text of a RAS message.
std::string RasText(const std::vector<uint8_t>& octets) {
  const plat::asn1::ControlTable* t = asn1tool::FindTable("em_h225");
  const plat::asn1::Type* pdu = t ? asn1tool::FindPdu(*t, "RasMessage") : nullptr;
  EXPECT_NE(pdu, nullptr);
  if (pdu == nullptr) return "";
  std::string text, error;
  size_t consumed = 0;
  EXPECT_TRUE(asn1tool::DecodeToText(*pdu, octets.data(), octets.size(), false, &text, &consumed, &error))
      << error;
  return text;
}

class HandsetRun : public ::testing::Test {
 protected:
  // Runs the handset with the profile and the script; true when
  // run-handset ended with status 0.
  bool Run(const std::string& profile, const std::string& scenario, const std::string& script,
           const std::vector<std::string>& extra = {}) {
    if (!dir_.ok()) return false;
    state_ = dir_.path() + "/state";
    std::ofstream(dir_.path() + "/scenario") << scenario;
    std::ofstream(dir_.path() + "/script") << script;
    std::vector<std::string> args = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                     "--no-build", "--root", dir_.path() + "/root", "--call-server",
                                     "--state", state_, "--profile", profile, "--scenario",
                                     dir_.path() + "/scenario", "--script", dir_.path() + "/script",
                                     "--address", address_};
    args.insert(args.end(), extra.begin(), extra.end());
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    out_ = r.out + r.err;
    log_ = ReadWholeFile(state_ + "/call-server.log");
    std::istringstream ready(ReadWholeFile(state_ + "/ready"));
    for (std::string word; ready >> word;) {
      if (word == "ras") ready >> rasPort_;
      if (word == "sig") ready >> sigPort_;
    }
    return r.status == 0;
  }

  std::string Context() const { return "run-handset:\n" + out_ + "\nsimulator:\n" + log_; }

  handset_testing::TempDir dir_{"e2e-registration"};
  const std::string address_ = handset_testing::OwnAddress();
  std::string state_, out_, log_;
  int rasPort_ = 0, sigPort_ = 0;
};

class RegistrationRun : public HandsetRun, public ::testing::WithParamInterface<const char*> {};

// The capture is read for the handset's own packets only: another
// program's datagram to a port of its own, which tshark finds malformed, is
// left out, the handset's datagram to the simulator's RAS port kept.
TEST_F(HandsetRun, CaptureIsReadForTheHandsetsOwnPacketsOnly) {
  ASSERT_TRUE(dir_.ok());
  const int ras = 40123, sig = 40124;
  handset_testing::TimedUdpPcap pcap;
  const int64_t t = handset_testing::TimedUdpPcap::Now();
  pcap.Add(address_.c_str(), 1719, "127.0.0.1", ras, {0x00, 0x00}, t);
  pcap.Add("127.0.0.1", 6001, "127.0.0.1", 53, std::vector<uint8_t>(7, 0xFF), t + 1000);
  const std::string file = dir_.path() + "/mixed.pcap";
  std::ofstream(file, std::ios::binary) << pcap.bytes();
  const std::string all = handset_testing::RunTool(dir_.path(), {"tshark", "-n", "-r", file, "-V"});
  ASSERT_TRUE(Has(all, "Malformed Packet")) << "the foreign datagram should read as malformed:\n" << all;
  const handset_testing::SimCapture capture({address_}, ras, sig);
  const std::string own = handset_testing::RunTool(dir_.path(), capture.Tshark(file, "", {"-V"}));
  EXPECT_FALSE(Has(own, "Domain Name System")) << own;
  EXPECT_EQ(handset_testing::RunTool(dir_.path(), capture.Tshark(file, "udp", {"-T", "fields", "-e", "frame.number"})),
            "1\n");
}

TEST_P(RegistrationRun, DiscoversRegistersKeepsAliveAndLogsOff) {
  const bool eke = std::string(GetParam()) == "dh-eke";
  // A time-to-live of 5 seconds and TCP keep-alive off: a keep-alive
  // registration every 5 seconds. The login answer lists two buttons.
  ASSERT_TRUE(Run(GetParam(),
                  "{rcf, [{time_to_live, 5}, {tcp_keepalive, off}, "
                  "{buttons, [{featureModule, 7, 120, \"Fwd\"}, {featureModule, 9, 121, \"Park\"}]}]}.\n",
                  "wait ras send rcf\n"
                  "wait q931 send connect\n"
                  "wait ras request karrq n=2\n"
                  "logoff\n"
                  "wait ras send ucf\n"
                  "wait uuie=releaseComplete\n"
                  "sleep 1\n"))
      << Context();
  const std::vector<LogLine> lines = Lines(log_);

  // The handset speaks from this run's own loopback address.
  EXPECT_TRUE(Find(lines, "ras recv from=" + address_ + ":")) << Context();
  EXPECT_FALSE(Find(lines, "ras recv from=127.0.0.1:")) << Context();
  // The booted handset started its system initialisation itself (the
  // script typed no command before the discovery): the mtSYSINIT to the
  // HCM, AAL and QOS queues in that order, after the hand-over to
  // provisioning.
  const size_t provisioned = out_.find("send_update_ind: event 12: Downloading files");
  const size_t hcm = out_.find("Sent mtSYSINIT msg to HCM");
  const size_t aal = out_.find("Sent mtSYSINIT msg to AAL");
  const size_t qos = out_.find("Sent mtSYSINIT msg to QOS");
  ASSERT_NE(provisioned, std::string::npos) << Context();
  ASSERT_NE(qos, std::string::npos) << Context();
  EXPECT_LT(provisioned, hcm);
  EXPECT_LT(hcm, aal);
  EXPECT_LT(aal, qos);
  EXPECT_EQ(out_.find("Sent mtSYSINIT msg to HCM", hcm + 1), std::string::npos) << "once";
  // One discovery, one registration, the log-off's unregistration.
  EXPECT_TRUE(Find(lines, "ras request grq n=1 seq=2 nsd=discoveryRequest nat=true")) << Context();
  EXPECT_FALSE(Find(lines, "ras request grq n=2")) << Context();
  EXPECT_TRUE(Find(lines, "ras request rrq n=1 seq=3 nsd=loginRequest")) << Context();
  EXPECT_FALSE(Find(lines, "ras request rrq n=2")) << Context();
  // Its login carries the board's own MAC address, kept in its root folder.
  const std::string board_mac = ReadWholeFile(dir_.path() + "/root/board/mac");
  ASSERT_EQ(board_mac.size(), 18u) << board_mac;
  std::string mac_hex;
  for (char c : board_mac.substr(0, 17))
    if (c != ':') mac_hex += c;
  EXPECT_NE(mac_hex, "020000000001");
  EXPECT_TRUE(Find(lines, " mac=" + mac_hex)) << Context();
  EXPECT_TRUE(Find(lines, "ras request urq n=1")) << Context();
  EXPECT_TRUE(Find(lines, "nsd=logoutRequest")) << Context();
  // The call-signalling channel: one SETUP, answered with CALL PROCEEDING
  // and CONNECT.
  EXPECT_TRUE(Find(lines, "q931 recv n=1 setup cr=1 flag=0 uuie=setup")) << Context();
  EXPECT_TRUE(Find(lines, "q931 send callProceeding")) << Context();
  // The log-off's RELEASE COMPLETE after the unregistration's confirm.
  const LogLine* ucf = Find(lines, "ras send ucf");
  const LogLine* release = Find(lines, "releaseComplete cr=1 flag=0 uuie=releaseComplete");
  ASSERT_TRUE(ucf && release) << Context();
  EXPECT_GE(release->ms, ucf->ms);
  EXPECT_FALSE(Find(lines, "q931 error")) << Context();
  EXPECT_TRUE(Has(out_, "Net0_Send_Regi_Ind: registered")) << Context();
  EXPECT_TRUE(Has(out_, "[CallMgr_ButtonInfoRes] count = 2")) << Context();
  EXPECT_TRUE(Has(out_, "[CallMgr_ButtonInfoRes] index = 1, buttontype = 121")) << Context();
  // Erlang's codec re-encodes every request to the octets received, and
  // decodes all of them.
  EXPECT_FALSE(Find(lines, "ras disagree")) << Context();
  EXPECT_FALSE(Find(lines, "ras error")) << Context();

  // The keep-alives at the period of the time-to-live (the handset's clock
  // is the host's here: a loose bound).
  const LogLine* rcf = Find(lines, "ras send rcf");
  const LogLine* ka1 = Find(lines, "ras request karrq n=1");
  const LogLine* ka2 = Find(lines, "ras request karrq n=2");
  ASSERT_TRUE(rcf && ka1 && ka2) << Context();
  EXPECT_GE(ka1->ms - rcf->ms, 4800);
  EXPECT_LE(ka1->ms - rcf->ms, 7500);
  EXPECT_GE(ka2->ms - ka1->ms, 4800);
  EXPECT_LE(ka2->ms - ka1->ms, 7500);

  // The profile's answers, checked by the simulator's own crypto.
  if (eke) {
    EXPECT_TRUE(Find(lines, "ras eke auth=")) << Context();
    for (const char* kind : {"rrq", "karrq", "urq"})
      EXPECT_TRUE(Find(lines, std::string("ras icv ") + kind + " ok")) << kind << Context();
    EXPECT_FALSE(Find(lines, " wrong")) << Context();
    EXPECT_FALSE(Find(lines, "ras pwd")) << Context();
  } else {
    EXPECT_TRUE(Find(lines, "ras pwd rrq answer=")) << Context();
    const LogLine* pwd = Find(lines, "ras pwd rrq");
    ASSERT_TRUE(pwd);
    EXPECT_TRUE(Has(pwd->text, " ok")) << pwd->text;
    EXPECT_FALSE(Find(lines, "ras eke")) << Context();
    EXPECT_FALSE(Find(lines, "ras icv")) << Context();
  }

  // tshark: every datagram of the handset's clean, the exchange in order.
  const std::string pcap = state_ + "/call-server.pcap";
  const handset_testing::SimCapture capture({address_}, rasPort_, sigPort_);
  const std::string verbose = handset_testing::RunTool(dir_.path(), capture.Tshark(pcap, "", {"-V"}));
  EXPECT_FALSE(Has(verbose, "Malformed Packet")) << verbose;
  EXPECT_FALSE(Has(verbose, "[Expert Info (Error")) << verbose;
  const auto rows = handset_testing::Rows(handset_testing::RunTool(
      dir_.path(), capture.Tshark(pcap, "udp", {"-T", "fields", "-e", "h225.RasMessage"})));
  std::string kinds;
  for (const auto& row : rows) kinds += (kinds.empty() ? "" : ",") + (row.empty() ? "?" : row[0]);
  // GRQ GCF, RRQ RCF, two keep-alive RRQ RCF pairs (a third may have
  // begun), URQ UCF.
  EXPECT_EQ(kinds.rfind("0,1,3,4,3,4,3,4,", 0), 0u) << kinds;
  EXPECT_TRUE(kinds.size() >= 4 && kinds.compare(kinds.size() - 4, 4, ",6,7") == 0) << kinds;
  // tshark's reading of the login's non-standard data: the board's MAC
  // address as a 6-octet string.
  const auto logins = handset_testing::Rows(handset_testing::RunTool(
      dir_.path(), capture.Tshark(pcap, "h225.RasMessage == 3", {"-T", "fields", "-e", "data.data"})));
  ASSERT_FALSE(logins.empty()) << verbose;
  ASSERT_FALSE(logins[0].empty()) << verbose;
  std::string mac_lower = mac_hex;
  std::transform(mac_lower.begin(), mac_lower.end(), mac_lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_TRUE(Has(logins[0][0], "0006" + mac_lower)) << logins[0][0] << " " << mac_lower;

  if (!eke) return;
  // A second opinion on the registration's integrity value: OpenSSL's
  // HMAC-SHA1 over the octets with the value's 12 octets zero, under the
  // key of the simulator's side of the exchange.
  const LogLine* keys = Find(lines, "ras eke auth=");
  ASSERT_TRUE(keys);
  const std::string key = keys->text.substr(13, keys->text.find(' ', 13) - 13);
  std::string rrqHex;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (Has(lines[i].text, "ras request rrq n=1")) {
      for (size_t j = i; j-- > 0;) {
        if (Has(lines[j].text, "ras recv from=")) {
          rrqHex = lines[j].text.substr(lines[j].text.find("octets=") + 7);
          break;
        }
      }
      break;
    }
  }
  ASSERT_EQ(key.size(), 40u) << keys->text;
  std::vector<uint8_t> rrq = FromHex(rrqHex);
  const std::string text = RasText(rrq);
  const std::string mark = "elementID 6, element octets : '";
  const size_t at = text.find(mark);
  ASSERT_NE(at, std::string::npos) << text;
  const std::vector<uint8_t> icv = FromHex(text.substr(at + mark.size(), 24));
  ASSERT_EQ(icv.size(), 12u);
  auto where = std::search(rrq.begin(), rrq.end(), icv.begin(), icv.end());
  ASSERT_NE(where, rrq.end());
  std::fill(where, where + 12, 0);
  const std::string file = dir_.path() + "/rrq.bin";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(rrq.data()), static_cast<std::streamsize>(rrq.size()));
  const std::string mac = handset_testing::RunTool(
      dir_.path(), {"openssl", "dgst", "-sha1", "-mac", "HMAC", "-macopt", "hexkey:" + key, file});
  std::string expected;
  for (uint8_t b : icv) {
    char h[3];
    std::snprintf(h, sizeof h, "%02x", b);
    expected += h;
  }
  EXPECT_TRUE(Has(mac, "= " + expected)) << mac << " " << text;
}

INSTANTIATE_TEST_SUITE_P(Profiles, RegistrationRun, ::testing::Values("dh-eke", "password"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "dh-eke" ? std::string("DhEke")
                                                                    : std::string("Password");
                         });

// The gatekeeper goes silent after its confirm, which named two alternates:
// the handset gives its registration up there and registers with the
// first alternate of the list (their priorities are not used); the other
// one hears nothing.
TEST_F(HandsetRun, SilentGatekeeperGivesWayToItsFirstAlternate) {
  ASSERT_TRUE(dir_.ok());
  const std::string password = dir_.path() + "/password";
  std::ofstream(password) << "altpw1\n";
  for (const char* d : {"/b", "/c"}) ASSERT_EQ(mkdir((dir_.path() + d).c_str(), 0700), 0);
  const std::vector<std::string> sim = {"--password-file", password, "--lifetime", "150"};
  handset_testing::SimProcess b(dir_.path() + "/b", "", sim);
  handset_testing::SimProcess c(dir_.path() + "/c", "", sim);
  ASSERT_GT(b.ras(), 0) << b.logs();
  ASSERT_GT(c.ras(), 0) << c.logs();
  const std::string scenario = "{gcf, [{alternates, [{\"127.0.0.1\", " + std::to_string(b.ras()) +
                               ", 2}, {\"127.0.0.1\", " + std::to_string(c.ras()) + ", 1}]}]}.\n" +
                               "{rrq, any, none}.\n";
  ASSERT_TRUE(Run("dh-eke", scenario,
                  "wait ras request rrq n=3\n"
                  "wait-in " + dir_.path() + "/b/sim.log ras send rcf\n"
                  "sleep 1\n",
                  {"--password-file", password}))
      << Context() << "\nB:\n" << b.logs() << "\nC:\n" << c.logs();
  const std::vector<LogLine> bl = Lines(b.logs());
  EXPECT_TRUE(Find(bl, "ras request grq n=1")) << b.logs();
  EXPECT_TRUE(Find(bl, "ras icv rrq ok")) << b.logs();
  EXPECT_FALSE(Find(Lines(c.logs()), "ras request")) << c.logs();
  EXPECT_FALSE(Find(Lines(log_), "ras request grq n=2")) << Context();
  EXPECT_TRUE(Has(out_, "Net0_Send_Regi_Ind: registered")) << Context();
  const std::string kinds = b.CheckCapture({address_});
  EXPECT_EQ(kinds.rfind("0,1,3,4", 0), 0u) << kinds;
  EXPECT_EQ(c.CheckCapture({address_}), "");
}

// A login answer that turns TCP keep-alive on for the signalling channel
// turns the RAS keep-alives off.
TEST_F(HandsetRun, TcpKeepAliveReplacesTheKeepAliveRegistrations) {
  ASSERT_TRUE(Run("dh-eke", "{rcf, [{time_to_live, 5}, {tcp_keepalive, {30, 3, 5}}]}.\n",
                  "wait ras send rcf\n"
                  "sleep 12\n"
                  "logoff\n"
                  "wait ras send ucf\n"))
      << Context();
  const std::vector<LogLine> lines = Lines(log_);
  EXPECT_FALSE(Find(lines, "ras request karrq")) << Context();
  EXPECT_TRUE(Find(lines, "ras icv urq ok")) << Context();
  EXPECT_FALSE(Find(lines, "ras disagree")) << Context();
}

// Logged off with either command (the one that asks the user again
// restarts the stack, the plain one does not), the handset registers again
// when the user logs in.
TEST_F(HandsetRun, LoggedOffHandsetRegistersAgainAtTheNextLogin) {
  const std::string password = dir_.path() + "/password";
  std::ofstream(password) << "pw4711";
  ASSERT_TRUE(Run("dh-eke", "",
                  "wait ras send rcf\n"
                  "logoff\n"
                  "wait ras send ucf\n"
                  "login 4711 pw4711\n"
                  "wait ras request rrq n=2\n"
                  "logoff_reset\n"
                  "wait ras request urq n=2\n"
                  "login 4711 pw4711\n"
                  "wait ras request rrq n=3\n"
                  "sleep 1\n",
                  {"--password-file", password}))
      << Context();
  const std::vector<LogLine> lines = Lines(log_);
  EXPECT_TRUE(Find(lines, "ras request grq n=3")) << Context();
  EXPECT_FALSE(Find(lines, " wrong")) << Context();
  EXPECT_TRUE(Has(out_, "send_update_ind: event 45")) << Context();
  EXPECT_FALSE(Has(ReadWholeFile(dir_.path() + "/root/var/log/boot.log"), "(boot 2)")) << Context();
}

// Under the key exchange an unregistration request without a token, from
// the gatekeeper's own address and asking for a restart, changes nothing:
// no confirm, no restart, no new registration, the signalling channel
// kept. The handset stays registered, keeps its registration alive and
// logs off as usual.
TEST_F(HandsetRun, UnsignedServerUnregistrationLeavesTheHandsetRegistered) {
  ASSERT_TRUE(Run("dh-eke",
                  "{rcf, [{time_to_live, 5}, {tcp_keepalive, off}]}.\n"
                  "{urq, [{icv, none}]}.\n"
                  "{rrq, 1, [confirm, {delay, 1000}, {urq, undefinedReason, 2018}]}.\n",
                  "wait ras send urq\n"
                  "wait ras request karrq n=1\n"
                  "logoff\n"
                  "wait ras send ucf\n"
                  "sleep 1\n"))
      << Context();
  const std::vector<LogLine> lines = Lines(log_);
  const LogLine* urq = Find(lines, "ras send urq");
  const LogLine* keepAlive = Find(lines, "ras request karrq n=1");
  ASSERT_TRUE(urq && keepAlive) << Context();
  EXPECT_LT(urq->ms, keepAlive->ms);
  EXPECT_TRUE(Find(lines, "ras icv karrq ok")) << Context();
  EXPECT_FALSE(Find(lines, "ras answer")) << Context();
  EXPECT_FALSE(Find(lines, "ras request grq n=2")) << Context();
  EXPECT_FALSE(Find(lines, "ras request rrq n=2")) << Context();
  // One channel throughout: one SETUP, closed by nobody before the log-off.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const LogLine& l) { return Has(l.text, "uuie=setup"); }),
            1)
      << Context();
  const LogLine* logoff = Find(lines, "ras request urq n=1");
  ASSERT_TRUE(logoff) << Context();
  const LogLine* closed = Find(lines, "q931 closed by peer");
  if (closed) {
    EXPECT_GE(closed->ms, logoff->ms) << Context();
  }
  EXPECT_FALSE(Has(ReadWholeFile(dir_.path() + "/root/var/log/boot.log"), "(boot 2)")) << Context();
}

// The server unregisters the handset with the logout reason that asks for
// a restart: the handset confirms, and boot starts it again.
TEST_F(HandsetRun, ServerUnregistrationAskingForARestartRebootsTheHandset) {
  ASSERT_TRUE(Run("dh-eke", "{rrq, 1, [confirm, {delay, 1000}, {urq, undefinedReason, 2018}]}.\n",
                  "wait ras answer ucf\n"
                  "wait-boot starting handset_app (boot 2)\n"))
      << Context();
  // The handset's program was stopped and started again.
  const std::string boot = ReadWholeFile(dir_.path() + "/root/var/log/boot.log");
  EXPECT_TRUE(Has(boot, "boot: system stop requested") || Has(boot, "boot: reboot requested")) << boot;
  const std::vector<LogLine> lines = Lines(log_);
  EXPECT_TRUE(Find(lines, "ras answer ucf seq=")) << Context();
  EXPECT_FALSE(Find(lines, "ras disagree")) << Context();
  EXPECT_FALSE(Find(lines, "ras error")) << Context();
}

// Every RAS port of the range is held on the handset's address: the
// program names that as the cause of its restart, and the simulator hears
// nothing from it.
TEST_F(HandsetRun, RasPortsAllInUseAreNamedBeforeTheRestart) {
  std::vector<int> held;
  for (uint16_t k = 0; k < kRasLocalPortCount; ++k) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    held.push_back(fd);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(kRasLocalPortBase + k));
    ASSERT_EQ(inet_pton(AF_INET, address_.c_str(), &a.sin_addr), 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0)
        << address_ << ":" << kRasLocalPortBase + k << " is in use on this host";
  }
  const std::string cause = "Net0_Do_Restart_Phone: restarting the phone: no RAS socket: every local RAS port " +
                            std::to_string(kRasLocalPortBase) + "-" +
                            std::to_string(kRasLocalPortBase + kRasLocalPortCount - 1) + " is in use";
  const bool ran = Run("dh-eke", "", "wait-boot starting handset_app (boot 2)\n");
  for (int fd : held) close(fd);
  ASSERT_TRUE(ran) << Context();
  // The program asked for the stop that boot answered, with no other cause.
  const std::string boot = ReadWholeFile(dir_.path() + "/root/var/log/boot.log");
  EXPECT_TRUE(Has(boot, "boot: system stop requested")) << boot;
  const std::string restart = "Net0_Do_Restart_Phone: restarting the phone: ";
  ASSERT_TRUE(Has(out_, cause)) << Context();
  for (size_t at = out_.find(restart); at != std::string::npos; at = out_.find(restart, at + 1))
    EXPECT_EQ(out_.compare(at, cause.size(), cause), 0) << out_.substr(at, out_.find('\n', at) - at);
  EXPECT_FALSE(Find(Lines(log_), "ras recv from=" + address_ + ":")) << Context();
}

}  // namespace
