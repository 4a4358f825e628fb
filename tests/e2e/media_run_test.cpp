// The media of a call between two booted handsets, per cipher group of
// the offer and per codec: speech played into each microphone reaches the
// other's earpiece (checked by media_check against the played file), none
// before the answer or after the end, and the captured RTP of each
// direction deciphers, by media_check's own computation of the ciphers,
// to speech that correlates with what was played, with no packet in the
// clear. tshark dissects the RTP and RTCP clean, the ports taken from the
// switch's answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/support/run_tool.h"
#include "tests/support/spawn.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"
#include "tests/support/wav.h"

namespace {

using handset_testing::Background;
using handset_testing::Count;
using handset_testing::DialLines;
using handset_testing::Handset;
using handset_testing::HarmonicSpeech;
using handset_testing::Has;
using handset_testing::LineWith;
using handset_testing::MakeWav;
using handset_testing::ReadWholeFile;
using handset_testing::kOffHook;
using handset_testing::kOnHook;
using Clock = std::chrono::steady_clock;

// The word after `key=` in a line.
std::string Value(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 2;
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

struct Case {
  const char* group;
  const char* codec;
  const char* choice;  // the handset's name of the codec in its log, if it has one
  int net;             // the third octet of the pair's loopback addresses
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.group << " " << c.codec << " on 127.0." << c.net << ".x"; }

class MediaRun : public ::testing::TestWithParam<Case>, protected handset_testing::TwoHandsets {
 protected:
  MediaRun() : TwoHandsets("e2e-media") {}

  std::string Log() const { return SimLog(); }

  // Polls the simulator's log for a line; the time it was seen.
  Clock::time_point WaitLog(const std::string& text) const {
    for (int i = 0; i < 1200 && !Has(Log(), text); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    return Clock::now();
  }

  void Board(const Handset& h, const std::vector<std::string>& words) const {
    std::vector<std::string> a = {BOARDCTL_PATH, "--root", h.dir + "/root"};
    a.insert(a.end(), words.begin(), words.end());
    handset_testing::RunTool(dir_.path(), a);
  }

  // media_check's output and exit status.
  std::pair<std::string, int> Check(const std::vector<std::string>& args) const {
    std::vector<std::string> a = {MEDIA_CHECK_BIN};
    a.insert(a.end(), args.begin(), args.end());
    const handset_testing::RunResult r = handset_testing::RunProgram(a, dir_.path());
    return {r.out + r.err, r.status};
  }

  // Of media_check speech's windows, the share that correlates with SENT at
  // 0.5 or more: most of them for speech, hardly any for noise (its best
  // window alone may pass by chance over a long lag search).
  static double MatchingShare(const std::string& out) {
    std::istringstream lines(out);
    std::string line;
    int windows = 0, matching = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("window ", 0) != 0) continue;
      const size_t at = line.find(" corr=");
      if (at == std::string::npos) continue;
      ++windows;
      if (std::atof(line.c_str() + at + 6) >= 0.5) ++matching;
    }
    return windows == 0 ? 0.0 : static_cast<double>(matching) / windows;
  }

  // A, which starts the simulator, and once it is up B, which joins it;
  // both to the ends of their scripts.
  void RunTwo(Handset& a, Handset& b) { RunBoth(a, b); }
};

TEST_P(MediaRun, SpeechBothWaysCipheredAsNegotiated) {
  const Case c = GetParam();
  ASSERT_TRUE(dir_.ok());
  Handset a{dir_.path() + "/a", e2e::Loopback(c.net, 2), "4711", "", -1};
  Handset b{dir_.path() + "/b", e2e::Loopback(c.net, 3), "4712", "", -1};
  const std::string net = a.address.substr(0, a.address.rfind('.') + 1);
  std::ofstream(dir_.path() + "/scenario")
      << "{switch, [{cipher_group, " << c.group << "}, {codec, " << c.codec << "}]}.\n"
      // RTCP on between the handsets, a report a second.
      << "{rcf, [{rtcp, [{control, true}, {flowrate, 1}]}]}.\n";
  // Each microphone plays from B's ringing on, through the answer and past
  // the end of the call.
  const std::vector<int16_t> toB = HarmonicSpeech(12, 140, 3.1), toA = HarmonicSpeech(12, 210, 2.3);
  const std::string wavToB = dir_.path() + "/to-b.wav", wavToA = dir_.path() + "/to-a.wav";
  std::ofstream(wavToB, std::ios::binary) << MakeWav(toB);
  std::ofstream(wavToA, std::ios::binary) << MakeWav(toA);
  const std::string gotB = dir_.path() + "/b-earpiece.wav", gotA = dir_.path() + "/a-earpiece.wav";
  const std::string answer = dir_.path() + "/answer", hangup = dir_.path() + "/hangup", done = dir_.path() + "/done";

  // The pair's RTP and RTCP, and nothing else, captured on loopback.
  const std::string pcap = dir_.path() + "/media.pcap";
  Background capture({"dumpcap", "-q", "-P", "-i", "lo", "-f",
                      "udp and host " + a.address + " and host " + b.address, "-w", pcap},
                     dir_.path() + "/dumpcap.log");
  ASSERT_TRUE(capture.running()) << "dumpcap is not installed";
  for (int i = 0; i < 100 && !Has(ReadWholeFile(dir_.path() + "/dumpcap.log"), "File:"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  const std::string dial = DialLines(b.extension);
  for (Handset* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  std::ofstream(a.dir + "/script") << "si\natn 8\n"
                                      "wait switch line ext=4711\n"
                                      "wait switch line ext=4712\n"
                                      "hatn 8\n"
                                      "sleep 1\n"
                                      "hcm_dvrx " << kOffHook << "\n" << dial
                                   << "wait switch connect 4711 4712\n"
                                      "wait-in " << hangup << " now\n"
                                      "hcm_dvrx " << kOnHook << "\n"
                                      "wait switch end ext=4711\n"
                                      "wait-in " << done << " recorded\n";
  std::ofstream(b.dir + "/script") << "si\natn 8\n"
                                      "wait switch ring from=4711 to=4712\n"
                                      "hatn 8\n"
                                      "wait-in " << answer << " now\n"
                                      "hcm_dvrx " << kOffHook << "\n"
                                      "wait-in " << done << " recorded\n";

  // The test plays and records; the handsets' scripts wait on its files.
  // B answers once told to, so no speech can be due before then however
  // late the switch's log shows the connection.
  double answerAt = 0, endAt = 0;
  std::thread director([&] {
    WaitLog("switch ring from=4711 to=4712");
    Board(a, {"record", "start"});
    Board(b, {"record", "start"});
    const Clock::time_point t0 = Clock::now();
    Board(a, {"mic", wavToB});
    Board(b, {"mic", wavToA});
    std::this_thread::sleep_until(t0 + std::chrono::seconds(2));
    answerAt = std::chrono::duration<double>(Clock::now() - t0).count();
    std::ofstream(answer) << "now\n";
    WaitLog("switch connect 4711 4712");
    std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    std::ofstream(hangup) << "now\n";
    endAt = std::chrono::duration<double>(WaitLog("switch end ext=4711") - t0).count();
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    Board(a, {"record", "stop", gotA});
    Board(b, {"record", "stop", gotB});
    std::ofstream(done) << "recorded\n";
  });
  RunTwo(a, b);
  director.join();
  capture.Stop();
  const std::string log = Log();
  const std::string context = "simulator:\n" + log;
  ASSERT_EQ(a.status, 0) << a.out << context;
  ASSERT_EQ(b.status, 0) << b.out << context;

  // The switch answered each handset with the pair of the case.
  const std::string toAline = LineWith(log, "switch fast-start to=4711 ");
  const std::string toBline = LineWith(log, "switch fast-start to=4712 ");
  ASSERT_EQ(Value(toAline, "codec"), c.codec) << context;
  ASSERT_EQ(Value(toBline, "codec"), c.codec) << context;
  EXPECT_EQ(Value(toAline, "group"), c.group);
  EXPECT_FALSE(Has(log, "switch error")) << context;
  EXPECT_FALSE(Has(log, "disagree")) << context;
  for (const Handset* h : {&a, &b}) {
    if (c.choice != nullptr) {
      EXPECT_TRUE(Has(h->out, std::string("Codec choice is ") + c.choice)) << h->out;
    }
    EXPECT_TRUE(Has(h->out, "subAudioPathOn: Started audio session")) << h->out;
    EXPECT_FALSE(Has(h->out, "media key was refused")) << h->out;
  }

  // Speech both ways, none before the answer or after the end.
  struct Way {
    const char* name;
    const std::string& sent;
    const std::string& got;
    const Handset& from;
    const Handset& to;
    const std::string& keyLine;  // the sender's answer: its send key
  } ways[] = {{"A to B", wavToB, gotB, a, b, toAline}, {"B to A", wavToA, gotA, b, a, toBline}};
  for (const Way& w : ways) {
    SCOPED_TRACE(w.name);
    const auto speech = Check({"speech", w.sent, w.got, "--codec", c.codec, "--max-lag", "1"});
    RecordProperty(std::string(w.name) + " speech", speech.first);
    EXPECT_EQ(speech.second, 0) << speech.first << context;
    // Before the answer the earpiece may carry tones, but not the speech.
    const auto before = Check({"silence", w.got, "0", std::to_string(answerAt - 0.3), "--sent", w.sent});
    EXPECT_EQ(before.second, 0) << before.first;
    const auto after = Check({"silence", w.got, std::to_string(endAt + 0.7), std::to_string(endAt + 1.9)});
    EXPECT_EQ(after.second, 0) << after.first;

    // The captured packets of the direction decipher to what was played.
    const std::string decoded = dir_.path() + "/" + w.from.extension + "-sent.wav";
    std::vector<std::string> args = {"srtp", pcap, "--from", w.from.address, "--to", w.to.address,
                                     "--cipher", c.group, "--codec", c.codec, "--out", decoded};
    if (std::string(c.group) != "none") {
      const std::string key = Value(w.keyLine, "send");
      ASSERT_EQ(key.size(), 32u) << w.keyLine;
      args.insert(args.end(), {"--key", key});
    }
    const auto srtp = Check(args);
    EXPECT_EQ(srtp.second, 0) << srtp.first;
    EXPECT_TRUE(Has(srtp.first, " clear=0")) << srtp.first;
    const auto carried = Check({"speech", w.sent, decoded, "--codec", c.codec, "--max-lag", "13"});
    EXPECT_EQ(carried.second, 0) << carried.first;
    if (std::string(c.group) != "none") {
      // Read as they are, the ciphered payloads are no speech.
      const std::string raw = dir_.path() + "/" + w.from.extension + "-raw.wav";
      Check({"srtp", pcap, "--from", w.from.address, "--to", w.to.address, "--cipher", "none", "--codec", c.codec,
             "--out", raw});
      const auto garbled = Check({"speech", w.sent, raw, "--codec", c.codec, "--max-lag", "13"});
      EXPECT_TRUE(Has(garbled.first, "window ")) << garbled.first;
      EXPECT_LT(MatchingShare(garbled.first), 0.25) << garbled.first;
    }
  }

  // tshark reads the pair's RTP and RTCP clean, by the ports the switch
  // announced.
  std::vector<std::string> tshark = {"tshark", "-n", "-r", pcap};
  for (const std::string* line : {&toAline, &toBline}) {
    const std::string rtp = Value(*line, "rtp"), rtcp = Value(*line, "rtcp");
    ASSERT_EQ(rtp.rfind(net, 0), 0u) << *line;
    ASSERT_EQ(rtcp.rfind(net, 0), 0u) << *line;
    tshark.insert(tshark.end(), {"-d", "udp.port==" + rtp.substr(rtp.find(':') + 1) + ",rtp", "-d",
                                 "udp.port==" + rtcp.substr(rtcp.find(':') + 1) + ",rtcp"});
  }
  tshark.push_back("-V");
  const std::string text = handset_testing::RunTool(dir_.path(), tshark);
  EXPECT_FALSE(Has(text, "Malformed")) << text.substr(0, 20000);
  EXPECT_FALSE(Has(text, "[Expert Info (Error")) << text.substr(0, 20000);
  EXPECT_TRUE(Has(text, "Real-Time Transport Protocol")) << text.substr(0, 4000);
  // Each handset's reports and its BYE at the end.
  EXPECT_TRUE(Has(text, "Real-time Transport Control Protocol (Sender Report)")) << text.substr(0, 4000);
  EXPECT_EQ(Count(text, "(Goodbye)"), 2u) << text.substr(0, 4000);
}

// The offer holds each codec in each group: the AES, ZRC and plain
// variants of G.711 µ-law and A-law, G.729A with and without Annex B, and
// G.726-32.
std::vector<Case> Cases() {
  const struct {
    const char* codec;
    const char* choice;
  } codecs[] = {{"g711u", "G.711 U law 64K"},
                {"g711a", "G.711 A law 64K"},
                {"g729a", "G.729 A"},
                {"g729ab", nullptr},  // the log names no Annex B
                {"g726_32", "G.726A-32 kbps"}};
  std::vector<Case> out;
  int net = E2E_NET_BASE;
  for (const char* group : {"none", "aes", "zrc"})
    for (const auto& k : codecs) out.push_back({group, k.codec, k.choice, net++});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Matrix, MediaRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.group) + "_" + i.param.codec;
                         });

// A codec the offer does not hold: the switch answers neither handset's
// media, says so, and the call still connects and ends.
class UnofferedCodec : public MediaRun {};

TEST_P(UnofferedCodec, TheSwitchSaysSoAndSendsNoFastStart) {
  const Case c = GetParam();
  ASSERT_TRUE(dir_.ok());
  Handset a{dir_.path() + "/a", e2e::Loopback(c.net, 2), "4711", "", -1};
  Handset b{dir_.path() + "/b", e2e::Loopback(c.net, 3), "4712", "", -1};
  std::ofstream(dir_.path() + "/scenario")
      << "{switch, [{cipher_group, " << c.group << "}, {codec, " << c.codec << "}]}.\n";
  for (Handset* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  const std::string dial = DialLines(b.extension);
  std::ofstream(a.dir + "/script") << "wait switch line ext=4711\n"
                                      "wait switch line ext=4712\n"
                                      "sleep 1\n"
                                      "hcm_dvrx " << kOffHook << "\n" << dial
                                   << "wait switch connect 4711 4712\n"
                                      "sleep 1\n"
                                      "hcm_dvrx " << kOnHook << "\n"
                                      "wait switch end ext=4711\n"
                                      "sleep 1\n";
  std::ofstream(b.dir + "/script") << "wait switch ring from=4711 to=4712\n"
                                      "hcm_dvrx " << kOffHook << "\n"
                                      "wait switch end ext=4711\n"
                                      "sleep 1\n";
  RunTwo(a, b);
  const std::string log = Log();
  ASSERT_EQ(a.status, 0) << a.out << log;
  ASSERT_EQ(b.status, 0) << b.out << log;
  const std::string error = std::string("switch error no offered channels of group ") + c.group + " codec " + c.codec;
  EXPECT_EQ(Count(log, error), 2u) << log;
  EXPECT_FALSE(Has(log, "switch fast-start")) << log;
  EXPECT_TRUE(Has(log, "switch end ext=4711")) << log;
}

INSTANTIATE_TEST_SUITE_P(G7231, UnofferedCodec, ::testing::Values(Case{"aes", "g7231", nullptr, E2E_NET_BASE + 15}),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(i.param.group) + "_" + i.param.codec;
                         });

}  // namespace
