// Faults played into a call between two handsets booted whole by
// tools/run-handset, on loopback addresses of the test's own, through the
// simulator's switch: the media through a relay that loses a fifth of the
// RTP and delays the rest at random, the signalling channel of the talking
// caller dropped by the server, and the called handset's program killed
// mid-call.
// Each ends as a sound system does: speech still arrives, the call ends
// cleanly and the handset registers again, the switch ends the survivor's
// call and it returns to idle.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"
#include "tests/support/wav.h"

namespace {

using handset_testing::AlignedCorrelation;
using handset_testing::Background;
using handset_testing::Count;
using handset_testing::DialLines;
using handset_testing::Handset;
using handset_testing::HarmonicSpeech;
using handset_testing::Has;
using handset_testing::LastLineWith;
using handset_testing::MakeWav;
using handset_testing::ReadWholeFile;
using handset_testing::WavSamples;
using handset_testing::kOffHook;
using handset_testing::kOnHook;

// The number after `key=` in a line, or -1.
long Field(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return -1;
  return std::strtol(line.c_str() + at + key.size() + 1, nullptr, 10);
}

class CallFault : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  CallFault() : TwoHandsets("e2e-fault") {}

  // Runs A, which starts the simulator, and once the simulator is up B,
  // which joins it; both to their end.
  void RunTwo(Handset& a, const std::string& scriptA, Handset& b, const std::string& scriptB) {
    ASSERT_TRUE(dir_.ok());
    std::ofstream(Scenario()) << scenario_;
    for (auto* h : {&a, &b}) {
      ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
    }
    std::ofstream(a.dir + "/script") << scriptA;
    std::ofstream(b.dir + "/script") << scriptB;
    RunBoth(a, b);
    log_ = SimLog();
  }

  // Waits up to a minute for the simulator's log to hold `part`.
  bool WaitSim(const std::string& part) const {
    for (int i = 0; i < 600; ++i) {
      if (Has(SimLog(), part)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // SIGKILL to the handset program that boot runs on h's root folder (its
  // one child, found by that root): its pid and command line, or -1.
  std::pair<pid_t, std::string> KillProgram(const Handset& h) const {
    const long boot = std::strtol(ReadWholeFile(h.root() + "/boot.pid").c_str(), nullptr, 10);
    const std::string self = std::to_string(boot);
    std::istringstream children(ReadWholeFile("/proc/" + self + "/task/" + self + "/children"));
    long child = 0;
    if (boot <= 1 || !(children >> child) || child <= 1) return {-1, ""};
    std::string cmd = ReadWholeFile("/proc/" + std::to_string(child) + "/cmdline");
    std::replace(cmd.begin(), cmd.end(), '\0', ' ');
    if (!Has(cmd, "--root " + h.root())) return {-1, ""};
    const auto victim = static_cast<pid_t>(child);
    kill(victim, SIGKILL);
    return {victim, cmd};
  }

  std::string Context(const Handset& h) const { return h.extension + ":\n" + h.out + "\nsimulator:\n" + log_; }

  void NoDefence(const Handset& h) const {
    EXPECT_FALSE(Has(h.out, "defense:")) << Context(h);
    EXPECT_FALSE(Has(ReadWholeFile(h.root() + "/var/log/boot.log"), "defense:")) << h.extension;
  }

  void CheckErlang() const {
    EXPECT_FALSE(Has(log_, "disagree")) << log_;
    EXPECT_FALSE(Has(log_, "q931 error")) << log_;
    EXPECT_FALSE(Has(log_, "switch error")) << log_;
  }

  std::string scenario_;
  std::string log_;
};

// The media through the relay, 20% of the RTP lost and the rest delayed by
// up to 60 ms out of order: speech from A's microphone still reaches B's
// earpiece, concealed by the jitter buffer, and the call goes on to its
// end on A's on-hook.
TEST_F(CallFault, SpeechCrossesALossyJitteryRelay) {
  const std::string relayDir = dir_.path() + "/relay";
  ASSERT_EQ(mkdir(relayDir.c_str(), 0700), 0);
  Background relay({HANDSET_BUILD "/bin/rtp_relay", "--address", "127.0.0.1", "--loss", "0.2", "--jitter-ms", "60",
                    "--seed", "45", "--ready", relayDir + "/ready", "--log", relayDir + "/relay.log",
                    "--lifetime", "240"},
                   relayDir + "/stdout", relayDir + "/stderr");
  int portA = 0, portB = 0;
  for (int i = 0; i < 200 && portB == 0; ++i) {
    std::istringstream in(ReadWholeFile(relayDir + "/ready"));
    std::string word;
    if (!(in >> word >> portA >> word >> portB)) portB = 0;
    if (portB == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GT(portB, 0) << ReadWholeFile(relayDir + "/stderr");
  scenario_ = "{switch, [{relay, {\"127.0.0.1\", " + std::to_string(portA) + ", " + std::to_string(portB) + "}}]}.\n";

  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::vector<int16_t> speech = HarmonicSpeech(3);
  const std::string speechFile = dir_.path() + "/speech.wav";
  std::ofstream(speechFile, std::ios::binary) << MakeWav(speech, 8000);
  const std::string recording = dir_.path() + "/earpiece.wav";
  const std::string done = dir_.path() + "/recorded";
  std::thread listener([&] {
    if (WaitSim("switch connect 4711 4712")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", b.root(), "record", "start"});
      handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", a.root(), "mic", speechFile});
      std::this_thread::sleep_for(std::chrono::milliseconds(5000));
      handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", b.root(), "record", "stop", recording});
    }
    std::ofstream(done) << "recorded\n";
  });
  RunTwo(a,
         "si\n"
         "wait switch line ext=4711\n"
         "wait switch line ext=4712\n"
         "atn 8\n"
         "hatn 8\n"
         "sleep 1\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n" + DialLines(b.extension) +
             "wait switch connect 4711 4712\n"
             "wait-in " + done + " recorded\n"
             "hcm_dvrx " + kOnHook + "\n"
             "wait switch end ext=4711\n"
             "sleep 3\n",
         b,
         "si\n"
         "wait switch line ext=4712\n"
         "atn 8\n"
         "hatn 8\n"
         "wait switch ring from=4711 to=4712\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch end ext=4711\n"
         "sleep 3\n");
  listener.join();
  relay.Stop();
  const std::string relayLog = ReadWholeFile(relayDir + "/relay.log");
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);
  CheckErlang();

  // Each handset was told the relay's port of its side, and the relay
  // carried both directions, losing some and reordering some.
  EXPECT_TRUE(Has(log_, "switch relay side=a address=127.0.0.1 port=" + std::to_string(portA))) << log_;
  EXPECT_TRUE(Has(log_, "switch relay side=b address=127.0.0.1 port=" + std::to_string(portB))) << log_;
  EXPECT_TRUE(Has(a.out, "Remote IP address = 127.0.0.1")) << Context(a);
  EXPECT_TRUE(Has(b.out, "Remote IP address = 127.0.0.1")) << Context(b);
  EXPECT_TRUE(Has(relayLog, "learn a rtp from=" + a.address + ":")) << relayLog;
  EXPECT_TRUE(Has(relayLog, "learn b rtp from=" + b.address + ":")) << relayLog;
  // The handsets send only while there is speech (B's microphone is
  // silent): A's three seconds are some 150 datagrams.
  const std::string ab = LastLineWith(relayLog, "end a->b");
  const long in = Field(ab, "rtp_in"), dropped = Field(ab, "dropped");
  ASSERT_GT(in, 100) << relayLog;
  // A fifth lost, give or take.
  EXPECT_GT(dropped, in / 10) << ab;
  EXPECT_LT(dropped, in * 3 / 10) << ab;
  // What came before the far side's address was learned is counted unsent.
  EXPECT_EQ(Field(ab, "sent") + Field(ab, "unsent"), in - dropped) << ab;
  EXPECT_GT(Field(ab, "reordered"), 0) << ab;
  EXPECT_GT(Field(LastLineWith(relayLog, "end b->a"), "rtp_in"), 0) << relayLog;
  RecordProperty("relay", ab);

  // The call ran to its end on both handsets, with no defence.
  EXPECT_TRUE(Has(log_, "switch end ext=4711")) << log_;
  for (const Handset* h : {&a, &b}) {
    EXPECT_TRUE(Has(h->out, "subAudioPathOn: Started audio session")) << Context(*h);
    EXPECT_TRUE(Has(h->out, "subAudioPathOff: Stopped audio session")) << Context(*h);
    NoDefence(*h);
  }

  // Half-second windows, each aligned on its own: the speech is there in
  // each, concealed where packets went missing.
  const std::vector<int16_t> heard = WavSamples(ReadWholeFile(recording));
  ASSERT_GT(heard.size(), 16000u) << Context(b);
  std::string windows;
  double worst = 1, best = 0;
  for (size_t from = 2000; from + 4000 <= speech.size(); from += 4000) {
    const double c = AlignedCorrelation(speech, heard, from);
    windows += std::to_string(from) + ": " + std::to_string(c) + "\n";
    worst = std::min(worst, c);
    best = std::max(best, c);
  }
  RecordProperty("correlation_worst", std::to_string(worst));
  RecordProperty("correlation_best", std::to_string(best));
  std::printf("aligned correlation by window:\n%s", windows.c_str());
  EXPECT_GT(worst, 0.5) << windows;
}

// Writes `file` once the simulator's log holds `count` lines with `part`
// (or after a minute), for a handset's script to wait on.
std::thread SignalWhen(const std::string& log, const std::string& part, size_t count, const std::string& file) {
  return std::thread([=] {
    for (int i = 0; i < 600 && Count(ReadWholeFile(log), part) < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(file) << "seen\n";
  });
}

using namespace handset_testing::board_keys;

// A's keypad dials B: the first digit in the dial editor, off hook with
// the send key, the rest each a key frame to the switch.
std::string KeypadDial(const std::string& digits) {
  std::string out = "board key press " + digits.substr(0, 1) + "\nsleep 0.7\nboard key press " + kSend +
                    "\nsleep 4\n";
  for (size_t i = 1; i < digits.size(); ++i) out += "board key press " + digits.substr(i, 1) + "\nsleep 0.7\n";
  return out;
}

// A's keys up to a talking call with `called`: both lines up, traces on,
// the call screen's key, the called line dialled on the keypad and
// connected by the switch.
std::string CallerTalksTo(const std::string& called) {
  return "wait switch line ext=4711\n"
         "wait switch line ext=" + called + "\n"
         "atn 8\n"
         "hatn 8\n"
         "sleep 2\n"
         "board key press f10\n"
         "sleep 1\n" +
         KeypadDial(called) + "wait switch connect 4711 " + called + "\n";
}

// The called line's keys while the caller's channel fails: it answers,
// hangs up once the switch has ended its call, and waits for the caller's
// line to come back (`relined`).
std::string CalledUntilTheCallerIsBack(const std::string& relined) {
  return "wait switch line ext=4712\n"
         "atn 8\n"
         "hatn 8\n"
         "wait switch ring from=4711 to=4712\n"
         "sleep 1\n"
         "board key press " + std::string(kSend) + "\n"
         "wait switch gone ext=4711\n"
         "sleep 2\n"
         "board key press " + kEnd + "\n"
         "wait-in " + relined + " seen\n"
         "sleep 2\n";
}

// The server drops the caller's signalling channel while the call talks
// (both handsets off hook through their keys): the switch ends the call on
// the called line (lamps and ringer off, a FACILITY with null channels);
// the caller finds its channel failed during a call, ends the call as the
// switch's release would (media stopped, on hook) and registers again,
// getting its line back; its end key, pressed after, changes nothing.
TEST_F(CallFault, DroppedChannelMidCallEndsTheCallAndTheCallerRegistersAgain) {
  scenario_ = "{switch, [{drop, {caller, 2000}}, {appearance_label, true}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string relined = dir_.path() + "/relined";
  const std::string rediscovered = dir_.path() + "/rediscovered";
  std::thread watcher = SignalWhen(State() + "/call-server.log", "switch line ext=4711", 2, relined);
  // A's second discovery answered: the one its recovery starts.
  std::thread discovery = SignalWhen(State() + "/call-server.log", "ras send gcf to=" + a.address, 2, rediscovered);
  RunTwo(a,
         CallerTalksTo(b.extension) +
             "wait q931 close fault\n"
             "wait-in " + rediscovered + " seen\n"
             "board key press " + kEnd + "\n"
             "wait-in " + relined + " seen\n"
             "sleep 2\n",
         b, CalledUntilTheCallerIsBack(relined));
  watcher.join();
  discovery.join();
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);
  CheckErlang();
  EXPECT_TRUE(Has(log_, "q931 close fault")) << log_;
  EXPECT_TRUE(Has(log_, "switch gone ext=4711")) << log_;
  // B's call ended by the switch: A's ringback and its null channels, two
  // fast-start answers, then one null channel pair for B (A's channel is
  // gone).
  EXPECT_EQ(Count(log_, "q931 send facility"), 5u) << log_;
  EXPECT_TRUE(Has(b.out, "processFastStartOLC: EmnullData_chosen")) << Context(b);
  EXPECT_TRUE(Has(b.out, "subAudioPathOff: Stopped audio session")) << Context(b);
  // A found its channel failed during a call, ended the call and
  // registered again on a new channel without waiting for its user.
  EXPECT_TRUE(Has(a.out, "mHAL_h323_CSChannelFailed: User is on call")) << Context(a);
  EXPECT_TRUE(Has(a.out, "Call server lost: calls released")) << Context(a);
  EXPECT_FALSE(Has(a.out, "Deferring registration until user hangs up the call")) << Context(a);
  EXPECT_TRUE(Has(a.out, "subAudioPathOff: Stopped audio session")) << Context(a);
  EXPECT_EQ(Count(log_, "q931 accept from=" + a.address), 2u) << log_;
  EXPECT_EQ(Count(log_, "switch line ext=4711"), 2u) << log_;
  for (const Handset* h : {&a, &b}) NoDefence(*h);
}

// Packets of the server that the caller cannot take while it talks, one
// every half second: an empty TPKT packet, Q.931 messages of three and
// four octets, call references of length 0 and 15, message type 0xFF, a
// user-user element claiming 0xFFFF octets, 500 random octets, a packet
// longer than the reader's buffer, a RELEASE COMPLETE and an INFORMATION
// of another call. Each is dropped and counted; the call goes on. Then a
// header whose length cannot hold itself: nothing after it can be
// delimited, the caller closes its channel, its call ends as the switch's
// release would (media stopped, on hook) and it registers again; the
// switch ends the called line's call.
std::string Hex(const std::vector<uint8_t>& octets) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t o : octets) out += {kDigits[o >> 4], kDigits[o & 15]};
  return out;
}

std::string Tpkt(const std::string& q931) {
  const size_t n = q931.size() / 2 + 4;
  return "0300" + Hex({static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)}) + q931;
}

TEST_F(CallFault, MalformedPacketsDuringACallAreDroppedUntilOneCannotBeDelimited) {
  // An INFORMATION as the switch sends it (a display line), its user-user
  // element whole; under call reference 2, and as a RELEASE COMPLETE of 5.
  const std::string userUser =
      "7E0036052810010010A001002C010008608648010204020A2020381120406F000F6F000EB4E31B5B024B1B5B3B48613D34"
      "3731312074616C6B";
  std::vector<uint8_t> random(500);
  uint32_t x = 2463534242u;
  for (uint8_t& o : random) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    o = static_cast<uint8_t>(x);
  }
  const std::vector<std::string> dropped = {
      "03000004",
      Tpkt("080280"),
      Tpkt("08028001"),
      Tpkt("08007B7E000105"),
      Tpkt("080F" + Hex(std::vector<uint8_t>(15, 0x80)) + "7B"),
      Tpkt("08028001FF7E000105"),
      Tpkt("080280017B7EFFFF0500"),
      Tpkt(Hex(random)),
      "030005DC" + Hex(std::vector<uint8_t>(1496, 0xEE)),
      Tpkt("080280055A" + userUser),
      Tpkt("080280027B" + userUser),
  };
  std::string list;
  for (const std::string& f : dropped) list += "\"" + f + "\", ";
  scenario_ = "{switch, [{inject, {caller, 2000, [" + list + "\"03000002\"]}}, {appearance_label, true}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string relined = dir_.path() + "/relined";
  std::thread watcher = SignalWhen(State() + "/call-server.log", "switch line ext=4711", 2, relined);
  RunTwo(a,
         CallerTalksTo(b.extension) +
             "wait q931 raw fault octets=03000002\n"
             "wait-in " + relined + " seen\n"
             "sleep 2\n"
             "mmi_status\n"
             "board key press " + kEnd + "\n"
             "sleep 1\n",
         b, CalledUntilTheCallerIsBack(relined));
  watcher.join();
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);
  CheckErlang();
  EXPECT_EQ(Count(log_, "q931 raw fault"), dropped.size() + 1) << log_;
  EXPECT_EQ(Count(a.out, "H225Q931CallControl::onReceive: packet dropped"), dropped.size()) << Context(a);
  // The call lasted until the packet that cannot be delimited.
  const size_t last = log_.find("q931 raw fault octets=03000002");
  const size_t gone = log_.find("switch gone ext=4711");
  ASSERT_NE(last, std::string::npos) << log_;
  ASSERT_NE(gone, std::string::npos) << log_;
  EXPECT_LT(last, gone) << log_;
  EXPECT_LT(last, log_.find("q931 closed by peer")) << log_;
  EXPECT_TRUE(Has(a.out, "Call server lost: calls released")) << Context(a);
  EXPECT_TRUE(Has(a.out, "subAudioPathOff: Stopped audio session")) << Context(a);
  // Registered again and idle: on hook, no call, the call in its log.
  EXPECT_EQ(Count(log_, "q931 accept from=" + a.address), 2u) << log_;
  EXPECT_EQ(Count(log_, "switch line ext=4711"), 2u) << log_;
  const std::string status = a.out.substr(a.out.rfind("MMI status"));
  EXPECT_TRUE(Has(status, "Hook         : on")) << status;
  EXPECT_TRUE(Has(status, "Active call  : 0")) << status;
  EXPECT_TRUE(Has(status, "Call screen  : 0")) << status;
  for (const Handset* h : {&a, &b}) NoDefence(*h);
}

// B's handset program killed mid-call (SIGKILL to that one process, found
// as the child of B's boot): the switch sees B's channel close and ends
// A's call with the ringer and lamps off, its extension shown and a
// FACILITY with null channels; A closes its media and is idle again.
TEST_F(CallFault, KilledCalledHandsetEndsTheCallersCall) {
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string killed = dir_.path() + "/killed";
  const std::string shot = dir_.path() + "/a-idle.png";
  pid_t victim = -1;
  std::string victimLine;
  std::thread killer([&] {
    if (WaitSim("switch connect 4711 4712")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2000));
      std::tie(victim, victimLine) = KillProgram(b);
      if (WaitSim("switch gone ext=4712")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", a.root(), "screenshot", shot});
      }
    }
    std::ofstream(killed) << "done\n";
  });
  RunTwo(a,
         "si\n"
         "wait switch line ext=4711\n"
         "wait switch line ext=4712\n"
         "atn 8\n"
         "hatn 8\n"
         "sleep 1\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n" + DialLines(b.extension) +
             "wait switch connect 4711 4712\n"
             "wait-in " + killed + " done\n"
             "sleep 1\n",
         b,
         "si\n"
         "wait switch line ext=4712\n"
         "atn 8\n"
         "hatn 8\n"
         "wait switch ring from=4711 to=4712\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait-in " + killed + " done\n");
  killer.join();
  ASSERT_GT(victim, 1) << Context(b);
  ASSERT_EQ(a.status, 0) << Context(a);
  CheckErlang();
  RecordProperty("killed", victimLine);
  EXPECT_TRUE(Has(ReadWholeFile(b.root() + "/var/log/boot.log"), "killed")) << ReadWholeFile(b.root() + "/var/log/boot.log");

  // The switch saw B's channel close and hung A up.
  const size_t gone = log_.find("switch gone ext=4712");
  ASSERT_NE(gone, std::string::npos) << log_;
  EXPECT_LT(log_.find("q931 closed by peer"), gone) << log_;
  const std::string after = log_.substr(gone);
  // Ringer off (rate 0), the appearance's lamps off, the display cleared
  // and A's extension, then the null channels.
  const std::string down = LastLineWith(after, "switch downlink ext=4711 frame=");
  EXPECT_TRUE(Has(down, "34373131")) << after;
  EXPECT_TRUE(Has(after, "q931 send facility")) << after;
  EXPECT_EQ(Count(log_, "q931 send facility"), 5u) << log_;
  EXPECT_TRUE(Has(a.out, "processFastStartOLC: EmnullData_chosen")) << Context(a);
  EXPECT_TRUE(Has(a.out, "subAudioPathOff: Stopped audio session")) << Context(a);
  EXPECT_FALSE(Has(a.out, "mHAL_h323_CSChannelFailed")) << Context(a);
  NoDefence(a);
  struct stat st{};
  EXPECT_EQ(stat(shot.c_str(), &st), 0) << shot;
  EXPECT_GT(st.st_size, 0);
}

// A call ended by B's hang-up and A's on-hook, then B's handset program
// killed (SIGKILL to that one process): boot starts it again, it comes
// back to its line, and its call log, read on the new program's shell,
// still holds the answered call from A.
TEST_F(CallFault, AKilledProgramKeepsTheEndedCallInItsLog) {
  // The appearance label and the clock of a logged call.
  scenario_ = "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}, {appearance_label, true}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  ASSERT_TRUE(dir_.ok());
  std::ofstream(Scenario()) << scenario_;
  for (const Handset* h : {&a, &b}) {
    ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
    // The call log on, for the line's own calls and the others', and the
    // script parameter that logs calls.
    const handset_testing::RunResult w = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", h->root(), "--block", "0x2304:0=000100010001", "--block",
         "0x2308:6=0001"},
        h->dir);
    ASSERT_EQ(w.status, 0) << w.out << w.err;
  }
  const std::string killed = dir_.path() + "/killed";
  const std::string back = dir_.path() + "/back";
  pid_t victim = -1;
  std::thread killer([&] {
    if (WaitSim("switch connect 4711 4712") && WaitSim("switch end ext=4712")) {
      // Past the flash writer's quiet time after the call was logged.
      std::this_thread::sleep_for(std::chrono::milliseconds(3000));
      const size_t mark = SimLog().size();
      victim = KillProgram(b).first;
      if (victim > 1) {
        std::ofstream(killed) << "done\n";
        for (int i = 0; i < 1200 && !Has(SimLog().substr(mark), "switch line ext=4712"); ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
    }
    std::ofstream(killed) << "done\n";
    std::ofstream(back) << "done\n";
  });
  std::ofstream(a.dir + "/script") << "wait switch line ext=4711\n"
                                       "wait switch line ext=4712\n"
                                       "sleep 2\n"
                                       "board key press f10\n"
                                       "sleep 1\n" +
                                           KeypadDial(b.extension) +
                                           "wait switch connect 4711 4712\n"
                                           "wait switch end ext=4712\n"
                                           "sleep 2\n"
                                           "board key press " + kEnd + "\n"
                                           "wait-in " + killed + " done\n"
                                           "wait-in " + back + " done\n"
                                           "call_log\n";
  std::ofstream(b.dir + "/script") << "wait switch line ext=4712\n"
                                       "wait switch ring from=4711 to=4712\n"
                                       "sleep 1\n"
                                       "board key press " + std::string(kSend) + "\n"
                                       "wait switch connect 4711 4712\n"
                                       "sleep 3\n"
                                       "board key press " + kEnd + "\n"
                                       "wait-in " + killed + " done\n"
                                       "wait-in " + back + " done\n"
                                       "sleep 2\n"
                                       "call_log\n";
  RunBoth(a, b);
  log_ = SimLog();
  killer.join();
  ASSERT_GT(victim, 1) << Context(b);
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);
  CheckErlang();
  EXPECT_TRUE(Has(ReadWholeFile(b.root() + "/var/log/boot.log"), "killed")) << ReadWholeFile(b.root() + "/var/log/boot.log");
  // B came back to its line after the kill.
  EXPECT_GE(Count(log_, "switch line ext=4712"), 2u) << log_;
  // The restarted program's log: the answered call from A, newest first.
  EXPECT_TRUE(Has(b.out, "[debug] 0: answered number=4711 ")) << Context(b);
  EXPECT_FALSE(Has(b.out, "[debug] 1: ")) << Context(b);
  EXPECT_TRUE(Has(a.out, "[debug] 0: dialled number=4712 ")) << Context(a);
  NoDefence(a);
}

}  // namespace
