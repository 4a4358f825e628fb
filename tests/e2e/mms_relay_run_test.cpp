// The MMS relay beside the call-server simulator, on two booted handsets:
// A's run starts both (--mms-relay) and B's joins them; each writes the
// relay's URL into its MMS server profile. A message the relay's own
// client sends to B's extension is confirmed, and its notification travels
// as WAP push DELIVERs through the message centre's control socket to B's
// line unchanged, where B receives and acknowledges it; tshark reads the
// push from the relay's capture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

class MmsRelayPair : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  MmsRelayPair() : TwoHandsets("e2e-mms-relay") {}
};

// The "push ... tpdu=HEX" words of the relay's log, in order.
std::vector<std::string> PushedTpdus(const std::string& log) {
  std::vector<std::string> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(" tpdu=");
    if (line.find(" push notification") == std::string::npos || at == std::string::npos) continue;
    out.push_back(line.substr(at + 6, line.find(' ', at + 6) - at - 6));
  }
  return out;
}

TEST_F(MmsRelayPair, ARelayedNotificationReachesTheOtherLineAsWapPush) {
  ASSERT_TRUE(dir_.ok());
  std::ofstream(Scenario()) << "";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  std::ofstream(a.dir + "/script") << "wait smsc line ext=4711\n"
                                      "wait smsc line ext=4712\n"
                                      "wait smsc receive_rsp from=4712\n"
                                      "sleep 1\n";
  std::ofstream(b.dir + "/script") << "wait smsc line ext=4712\n"
                                      "wait smsc deliver to=4712\n"
                                      "sleep 2\n"
                                      "sms_ack\n"
                                      "wait smsc receive_rsp from=4712 result=0\n"
                                      "sleep 1\n";
  handset_testing::RunResult ra, client;
  std::thread ta([&] { ra = handset_testing::RunProgram(Args(a, false, "password", {"--mms-relay"}), a.dir); });
  handset_testing::WaitSimulatorReady(State());
  // The relay's client sends once B's line is up.
  std::thread tc([&] {
    for (int i = 0; i < 900 && !Has(SimLog(), "smsc line ext=4712"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string url = ReadWholeFile(State() + "/mms-relay.url");
    if (!url.empty() && url.back() == '\n') url.pop_back();
    client = handset_testing::RunProgram({"/usr/bin/python3", HANDSET_TOP "/tools/mms_relay/mms_relay", "send", url,
                                          "--from", "4711", "--to", "4712", "--subject", "relayed", "--text", "Hi"},
                                         dir_.path());
  });
  const handset_testing::RunResult rb = handset_testing::RunProgram(Args(b, true), b.dir);
  tc.join();
  ta.join();
  a.Finish(ra);
  b.Finish(rb);
  const std::string log = SimLog(), relayLog = ReadWholeFile(State() + "/mms-relay.log");
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log + "\nrelay:\n" + relayLog +
                              "\nclient:\n" + client.out + client.err;
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_TRUE(Has(client.out, "response-status\t128")) << context;
  // Both profiles name the relay: the URL item, then NUL.
  std::string url = ReadWholeFile(State() + "/mms-relay.url");
  ASSERT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  url.pop_back();
  for (const auto* h : {&a, &b})
    EXPECT_NE(ReadWholeFile(h->root() + "/data/eep/WAP_ENCRYPTED_DATA").find(url + std::string(1, '\0')),
              std::string::npos)
        << h->extension;
  // Each DELIVER the relay made reaches B's line byte for byte.
  const std::vector<std::string> pushed = PushedTpdus(relayLog);
  ASSERT_FALSE(pushed.empty()) << context;
  for (const std::string& t : pushed) EXPECT_TRUE(Has(log, "smsc deliver to=4712 tpdu=" + t)) << t << "\n" << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4712 result=0")) << context;
  EXPECT_TRUE(Has(relayLog, "token=4 chars")) << context;
  // tshark: a WAP push on port 2948 carrying the m-notification-ind.
  const std::string fields = handset_testing::RunTool(
      dir_.path(), {"tshark", "-r", State() + "/mms-relay-sms.pcap", "-T", "fields", "-e", "gsm_sms.destination_port",
                    "-e", "wsp.pdu_type", "-e", "mmse.message_type", "-e", "mmse.subject"});
  EXPECT_TRUE(Has(fields, "2948\t0x06\t0x82\trelayed")) << fields;
}

}  // namespace
