// Short messages between the booted handset and the call-server
// simulator's message centre, on the password profile so that the capture
// shows them: a DELIVER the scenario injects before the handset's line is
// up is held, then delivered once it registers, and one injected through
// the centre's control socket follows once the first is acknowledged; each
// reaches the router's queue as RECEIVE_IND (the handset's trace); a SUBMIT
// the handset sends to its own extension is answered with TRANSMIT_CNF,
// delivered back to it and, as it asked, reported. Every INFORMATION on the
// wire carries its element under the short-message identifier. Under the
// key exchange a refused number and a full memory; and between two
// handsets, a SUBMIT from one reaching the other and its report.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/support/own_address.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_capture.h"
#include "tests/support/smsc_control.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

// The centre's service-centre field and a SUBMIT to 4711: reference 5, a
// status report asked for, "hi" in the default alphabet; and the same to
// 4799, reference 6, no report.
constexpr char kSubmit[] = "069144770000103105048174110000A702E834";
constexpr char kSubmitTo4799[] = "069144770000101106048174990000A702E834";
// From 4711 to 4712: reference 9, a report asked for.
constexpr char kSubmitTo4712[] = "069144770000103109048174210000A702E834";

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SmsRun : public ::testing::Test {
 protected:
  // The handset run by tools/run-handset under the profile with the
  // scenario and the script; its output and the simulator's log kept.
  int Run(const std::string& profile, const std::string& scenario, const std::string& script) {
    std::ofstream(dir_.path() + "/scenario") << scenario;
    std::ofstream(dir_.path() + "/script") << script;
    const handset_testing::RunResult r = handset_testing::RunProgram(
        {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build", "--root",
         dir_.path() + "/root", "--call-server", "--state", state_, "--profile", profile, "--scenario",
         dir_.path() + "/scenario", "--script", dir_.path() + "/script", "--address", address_},
        dir_.path());
    out_ = r.out + r.err;
    log_ = ReadWholeFile(state_ + "/call-server.log");
    return r.status;
  }
  std::string Context() const { return "run-handset:\n" + out_ + "\nsimulator:\n" + log_; }

  handset_testing::TempDir dir_{"e2e-sms"};
  const std::string address_ = handset_testing::OwnAddress();
  const std::string state_ = dir_.path() + "/state";
  std::string out_, log_;
};

TEST_F(SmsRun, DeliveriesAreHeldAcknowledgedAndASubmitIsAnsweredAndReported) {
  ASSERT_TRUE(dir_.ok()) << dir_.error();
  const std::string& state = state_;
  const std::string& address = address_;
  // The scenario's DELIVER comes with the channel's SETUP, before the line
  // is up.
  const std::string scenario = "{q931, 1, [{text, \"4711\", \"4799\", \"held for you\"}]}.\n";
  const std::string script = "wait smsc line ext=4711\n"
                             "wait smsc deliver to=4711\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "wait smsc receive_rsp from=4711 result=0\n"
                             "wait smsc control ok\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "sms_transmit " + std::string(kSubmit) + "\n"
                             "wait smsc transmit_cnf to=4711 ref=5 class=0\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "wait smsc report to=4711 mr=5\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "sleep 2\n";
  // The control socket's DELIVER once the first one is acknowledged.
  std::atomic<bool> done{false};
  std::string control_answer;
  std::thread injector([&] {
    const std::string log = state + "/call-server.log";
    for (int i = 0; i < 1200 && !done; ++i) {
      if (Has(ReadWholeFile(log), "smsc receive_rsp from=4711")) {
        control_answer = handset_testing::SmscControl(state + "/smsc.sock", "text 4711 4798 through the socket");
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int status = Run("password", scenario, script);
  done = true;
  injector.join();
  const std::string& out = out_;
  const std::string& log = log_;
  const std::string context = Context();
  ASSERT_EQ(status, 0) << context;
  EXPECT_EQ(control_answer, "ok\n");

  // Held while the line was not up, then delivered.
  const size_t held = log.find("smsc hold to=4711 not registered");
  const size_t line = log.find("smsc line ext=4711");
  ASSERT_NE(held, std::string::npos) << context;
  ASSERT_NE(line, std::string::npos) << context;
  EXPECT_LT(held, line);
  EXPECT_LT(line, log.find("smsc deliver to=4711"));
  // Four deliveries: the scenario's, the socket's, the SUBMIT and its
  // report; each acknowledged, each reaching SPM through the router.
  EXPECT_EQ(Count(log, "smsc deliver to=4711"), 4u) << context;
  EXPECT_EQ(Count(log, "smsc receive_rsp from=4711 result=0 cause=0"), 4u) << context;
  EXPECT_EQ(Count(out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]"), 4u) << context;
  EXPECT_EQ(Count(out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa801]"), 1u) << context;
  EXPECT_TRUE(Has(log, "smsc submit from=4711 to=4711 mr=5 srr=1 udl=2")) << context;
  // The SUBMIT came back as a DELIVER from 4711 with its user data.
  EXPECT_TRUE(Has(log, "tpdu=0404817411")) << context;
  EXPECT_TRUE(Has(log, "02E834")) << context;

  // On the wire: INFORMATION both ways under the identifier, the RECEIVE_IND
  // (a80b) down and the TRANSMIT_REQ (a800) up.
  int ras = 0, sig = 0;
  std::istringstream ready(ReadWholeFile(state + "/ready"));
  for (std::string word; ready >> word;) {
    if (word == "ras") ready >> ras;
    if (word == "sig") ready >> sig;
  }
  const handset_testing::SimCapture capture({address}, ras, sig);
  const std::string wire = handset_testing::RunTool(
      dir_.path(), capture.Tshark(state + "/call-server.pcap", "h225.object == 2.16.840.1.2.4.11.1",
                                 {"-T", "fields", "-e", "ip.src", "-e", "data.data"}));
  EXPECT_EQ(Count(wire, "a80b00"), 4u) << wire;
  EXPECT_EQ(Count(wire, "a80000"), 1u) << wire;
  EXPECT_EQ(Count(wire, "a80c"), 4u) << wire;
  EXPECT_EQ(Count(wire, "a801050000"), 1u) << wire;
}

// Under the key exchange every element is encrypted, the centre reading
// and writing them under the session. A SUBMIT to a number that is no line
// is refused with class 1, cause 1; a delivery answered "memory full" is
// kept until the handset says it has room, then delivered again.
TEST_F(SmsRun, UnderTheKeyExchangeRefusalsAndAFullMemory) {
  ASSERT_TRUE(dir_.ok()) << dir_.error();
  const std::string script = "wait smsc line ext=4711\n"
                             "sms_transmit " + std::string(kSubmitTo4799) + "\n"
                             "wait smsc transmit_cnf to=4711 ref=6 class=1 cause=1\n"
                             "sms_transmit " + std::string(kSubmit) + "\n"
                             "wait smsc deliver to=4711\n"
                             "sleep 2\n"
                             "sms_ack 22\n"
                             "wait smsc hold to=4711 memory full\n"
                             "sleep 1\n"
                             "sms_memory\n"
                             "wait smsc memory available ext=4711\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "wait smsc report to=4711 mr=5\n"
                             "sleep 2\n"
                             "sms_ack\n"
                             "sms_send " + std::string(kSubmit) + "\n"
                             "sleep 2\n";
  ASSERT_EQ(Run("dh-eke", "{smsc, [{lines, [\"4711\"]}]}.\n", script), 0) << Context();
  const std::string& out = out_;
  const std::string& log = log_;
  const std::string context = Context();
  EXPECT_TRUE(Has(log, "smsc submit from=4711 to=4799 mr=6 srr=0 udl=2")) << context;
  // The refusal and the confirmation, then the delivery twice (refused for
  // memory, then taken) and the report: three deliveries reach the router.
  EXPECT_EQ(Count(out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa801]"), 2u) << context;
  EXPECT_EQ(Count(log, "smsc deliver to=4711"), 3u) << context;
  EXPECT_EQ(Count(out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]"), 3u) << context;
  EXPECT_EQ(Count(out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa811]"), 1u) << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4711 result=69 cause=22")) << context;
  EXPECT_FALSE(Has(log, "smsc error")) << context;
  // The MMI's send request, decoded from the same octets, went to the SMS
  // supervisor.
  EXPECT_TRUE(Has(out, "sms_send: sent")) << context;
}

class SmsPair : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  SmsPair() : TwoHandsets("e2e-sms-pair") {}
};

// A's SUBMIT to B's extension reaches B's line as a DELIVER from A's
// extension; B's acknowledgement sends A its status report.
TEST_F(SmsPair, ASubmitReachesTheOtherLineAndItsReportComesBack) {
  ASSERT_TRUE(dir_.ok());
  std::ofstream(Scenario()) << "";
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  for (auto* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  // A sends once both lines are up.
  std::ofstream(a.dir + "/script") << "wait smsc line ext=4711\n"
                                      "wait smsc line ext=4712\n"
                                      "sms_transmit " + std::string(kSubmitTo4712) + "\n"
                                      "wait smsc report to=4711 mr=9\n"
                                      "sleep 2\n"
                                      "sms_ack\n"
                                      "wait smsc receive_rsp from=4711 result=0\n"
                                      "sleep 1\n";
  std::ofstream(b.dir + "/script") << "wait smsc deliver to=4712\n"
                                      "sleep 2\n"
                                      "sms_ack\n"
                                      "wait smsc receive_rsp from=4711 result=0\n"
                                      "sleep 1\n";
  RunBoth(a, b);
  const std::string log = SimLog();
  const std::string context = "A:\n" + a.out + "\nB:\n" + b.out + "\nsimulator:\n" + log;
  ASSERT_EQ(a.status, 0) << context;
  ASSERT_EQ(b.status, 0) << context;
  EXPECT_TRUE(Has(log, "smsc submit from=4711 to=4712 mr=9 srr=1 udl=2")) << context;
  EXPECT_TRUE(Has(log, "smsc transmit_cnf to=4711 ref=9 class=0 cause=0")) << context;
  // Originator 4711, then PID 0, DCS 0, the time stamp, "hi".
  EXPECT_TRUE(Has(log, "smsc deliver to=4712 tpdu=04048174110000")) << context;
  EXPECT_TRUE(Has(log, "smsc receive_rsp from=4712 result=0 cause=0")) << context;
  EXPECT_EQ(Count(b.out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]"), 1u) << context;
  EXPECT_EQ(Count(a.out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa801]"), 1u) << context;
  EXPECT_EQ(Count(a.out, "Rcvd MSG: TX[0x0006] RX[0x0011] OP[0xa80b]"), 1u) << context;
}

}  // namespace
