// Two handsets booted whole by tools/run-handset, on loopback addresses
// of the test's own, registered with one call-server simulator whose switch
// connects them: A's uplink frames (off hook, B's extension) make the
// switch ring B, B's off-hook connects both with fast-start answers that
// give each the other's RTP address, and A's on-hook ends the call on
// both. One handset under the key exchange sends its frames encrypted,
// and OpenSSL's AES-CTR agrees with the ciphertext; a dropped channel is
// recovered. Every capture dissects cleanly in tshark and the simulator's
// Erlang codec re-encodes every message alike. Speech played into A's
// microphone reaches B's earpiece through the media sessions, ciphered as
// negotiated, and the null channel closes them.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_capture.h"
#include "tests/support/spawn.h"
#include "tests/support/speech_signal.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"
#include "tests/support/udp_pcap.h"
#include "tests/support/wav.h"
#include "tools/asn1tool/codec.h"

namespace {

using handset_testing::AlignedSnr;
using handset_testing::Count;
using handset_testing::DialLines;
using handset_testing::Handset;
using handset_testing::HarmonicSpeech;
using handset_testing::Has;
using handset_testing::LineWith;
using handset_testing::MakeWav;
using handset_testing::ReadWholeFile;
using handset_testing::WavSamples;
using handset_testing::kOffHook;
using handset_testing::kOnHook;

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(asn1tool::ParseHex(hex, &out, &error)) << error;
  return out;
}

std::string ToHex(const std::vector<uint8_t>& octets) {
  std::string out;
  for (uint8_t b : octets) {
    char h[3];
    std::snprintf(h, sizeof h, "%02X", b);
    out += h;
  }
  return out;
}

// Our run-time's text of an encoding of a PDU of a table.
std::string Text(const char* table, const char* pdu, const std::vector<uint8_t>& octets) {
  const plat::asn1::ControlTable* t = asn1tool::FindTable(table);
  const plat::asn1::Type* p = t ? asn1tool::FindPdu(*t, pdu) : nullptr;
  EXPECT_NE(p, nullptr) << table << " " << pdu;
  if (p == nullptr) return "";
  std::string text, error;
  size_t consumed = 0;
  EXPECT_TRUE(asn1tool::DecodeToText(*p, octets.data(), octets.size(), false, &text, &consumed, &error))
      << error;
  return text;
}

// The hex of the first octet string 'HEX'H after `field` in a value's text.
std::string OctetsAfter(const std::string& text, const std::string& field) {
  const size_t at = text.find(field);
  if (at == std::string::npos) return "";
  const size_t open = text.find('\'', at);
  const size_t close = open == std::string::npos ? open : text.find('\'', open + 1);
  return close == std::string::npos ? "" : text.substr(open + 1, close - open - 1);
}

// The word after `key=` in a line.
std::string Value(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + "=");
  if (at == std::string::npos) return "";
  const size_t from = at + key.size() + 1;
  return line.substr(from, line.find_first_of(" \n", from) - from);
}

// The user-user element's contents after its protocol discriminator.
std::vector<uint8_t> UserUser(const std::vector<uint8_t>& q) {
  if (q.size() < 3) return {};
  size_t i = 2 + q[1] + 1;
  while (i + 1 < q.size()) {
    const uint8_t id = q[i];
    if (id & 0x80) {
      ++i;
      continue;
    }
    if (id == 0x7E && i + 3 < q.size()) {
      const size_t n = (q[i + 1] << 8) | q[i + 2];
      if (i + 3 + n > q.size() || n == 0) return {};
      return std::vector<uint8_t>(q.begin() + static_cast<long>(i) + 4,
                                  q.begin() + static_cast<long>(i + 3 + n));
    }
    i += 2 + q[i + 1];
  }
  return {};
}

class CallRun : public ::testing::Test, protected handset_testing::TwoHandsets {
 protected:
  CallRun() : TwoHandsets("e2e-call") {}

  void Start(Handset& h, const std::string& script) {
    addresses_.push_back(h.address);
    ASSERT_EQ(mkdir(h.dir.c_str(), 0700), 0);
    std::ofstream(h.dir + "/script") << script;
  }

  // Runs A, which starts the simulator, and once the simulator is up B,
  // which joins it; both to their end.
  void RunTwo(Handset& a, const std::string& scriptA, Handset& b, const std::string& scriptB,
              const std::string& profile) {
    ASSERT_TRUE(dir_.ok());
    std::ofstream(Scenario()) << scenario_;
    Start(a, scriptA);
    Start(b, scriptB);
    RunBoth(a, b, profile);
    Collect();
  }

  void RunOne(Handset& a, const std::string& script, const std::string& profile) {
    ASSERT_TRUE(dir_.ok());
    std::ofstream(Scenario()) << scenario_;
    Start(a, script);
    a.Finish(handset_testing::RunProgram(Args(a, false, profile), a.dir));
    Collect();
  }

  void Collect() {
    log_ = SimLog();
    std::istringstream ready(ReadWholeFile(State() + "/ready"));
    for (std::string word; ready >> word;) {
      if (word == "ras") ready >> rasPort_;
      if (word == "sig") ready >> sigPort_;
    }
  }

  std::string Context(const Handset& h) const { return h.extension + ":\n" + h.out + "\nsimulator:\n" + log_; }

  // tshark dissects the handsets' packets of the capture, both the RAS
  // datagrams and the signalling streams (found by its Q.931-over-TPKT
  // heuristic: this tshark offers no h225 for a TCP port), without a
  // malformed packet or an expert error; the Q.931 message types of the
  // signalling, comma-separated.
  std::string CheckCapture() {
    const std::string pcap = State() + "/call-server.pcap";
    const handset_testing::SimCapture capture(addresses_, rasPort_, sigPort_);
    const std::string text = handset_testing::RunTool(dir_.path(), capture.Tshark(pcap, "", {"-V"}));
    EXPECT_FALSE(Has(text, "Malformed Packet")) << text.substr(0, 20000);
    EXPECT_FALSE(Has(text, "[Expert Info (Error")) << text.substr(0, 20000);
    std::string types;
    for (const auto& row : handset_testing::Rows(handset_testing::RunTool(
             dir_.path(), capture.Tshark(pcap, "q931", {"-T", "fields", "-e", "q931.message_type"}))))
      types += (types.empty() ? "" : ",") + (row.empty() ? "?" : row[0]);
    return types;
  }

  // Erlang decoded and re-encoded every message alike.
  void CheckErlang() {
    EXPECT_FALSE(Has(log_, "disagree")) << log_;
    EXPECT_FALSE(Has(log_, "q931 error")) << log_;
    EXPECT_FALSE(Has(log_, "switch error")) << log_;
    EXPECT_FALSE(Has(log_, "undecodable")) << log_;
  }

  std::string scenario_;
  std::string log_;
  int rasPort_ = 0, sigPort_ = 0;
  std::vector<std::string> addresses_;
};

// The cipher group of the switch's fast-start answers: none, or AES with
// the media keys as shared secrets under the password.
class SwitchCall : public CallRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(SwitchCall, TwoHandsetsCallEachOtherThroughTheSwitch) {
  const std::string group = GetParam();
  scenario_ = "{switch, [{cipher_group, " + group + "}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string dial = DialLines(b.extension);
  RunTwo(a,
         "wait switch line ext=4711\n"
         "wait switch line ext=4712\n"
         "mtn\n"
         "hatn 8\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n" + dial +
             "wait switch connect 4711 4712\n"
             "sleep 2\n"
             "hcm_dvrx " + kOnHook + "\n"
             "wait switch end ext=4711\n"
             "sleep 4\n",
         b,
         "mtn\n"
         "hatn 8\n"
         "wait switch ring from=4711 to=4712\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch end ext=4711\n"
         "sleep 2\n",
         "password");
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);

  // The switch heard A's off-hook and digits, rang B, connected both on
  // B's off-hook and ended the call on A's on-hook.
  EXPECT_TRUE(Has(log_, "switch uplink ext=4711 hook off report")) << log_;
  EXPECT_TRUE(Has(log_, "switch uplink ext=4711 key 2 press")) << log_;
  EXPECT_TRUE(Has(log_, "switch ring from=4711 to=4712")) << log_;
  EXPECT_TRUE(Has(log_, "switch uplink ext=4712 hook off report")) << log_;
  EXPECT_TRUE(Has(log_, "switch fast-start to=4711 from=4712 group=" + group)) << log_;
  EXPECT_TRUE(Has(log_, "switch fast-start to=4712 from=4711 group=" + group)) << log_;
  EXPECT_TRUE(Has(log_, "switch end ext=4711")) << log_;
  // The ringback's answer to A and its null channels at the connect, two
  // fast-start answers and two null-channel FACILITY messages.
  EXPECT_TRUE(Has(log_, "switch ringback to=4711 codec=g711u")) << log_;
  EXPECT_EQ(Count(log_, "q931 send facility"), 6u) << log_;
  EXPECT_FALSE(Has(log_, "q931 send releaseComplete")) << log_;
  CheckErlang();

  // B's queue-1 trace: the ringing frame (ringer rate 11 first, then the
  // appearance's status lamp), and the ringer switched off again.
  EXPECT_TRUE(Has(b.out, "38 11 20 4b 68 00 0f")) << Context(b);
  EXPECT_TRUE(Has(b.out, "38 11 20 40")) << Context(b);
  // Each handset's media points at the other's RTP address, and the end
  // of the call closes the channels with null data.
  EXPECT_TRUE(Has(a.out, "processFastStartOLC: Remote IP address = " + b.address)) << Context(a);
  EXPECT_TRUE(Has(b.out, "processFastStartOLC: Remote IP address = " + a.address)) << Context(b);
  for (const Handset* h : {&a, &b}) {
    EXPECT_TRUE(Has(h->out, "--> [AAL]")) << Context(*h);
    EXPECT_TRUE(Has(h->out, "05 00 00 00 06 00 00 00")) << Context(*h);  // mtH245, the far address
    EXPECT_TRUE(Has(h->out, "processFastStartOLC: EmnullData_chosen")) << Context(*h);
    EXPECT_FALSE(Has(h->out, "EmH225Q931ParseMessage failed")) << Context(*h);
    EXPECT_FALSE(Has(h->out, "CSChannelFailed")) << Context(*h);
    // Both channels of the answer carry the group's cipher and a key the
    // handset accepts.
    if (group == "aes") {
      EXPECT_EQ(Count(h->out, "AES 128bit CTR Mode Encrypted capability found"), 2u) << Context(*h);
    } else {
      EXPECT_FALSE(Has(h->out, "Encrypted capability found")) << Context(*h);
    }
    EXPECT_FALSE(Has(h->out, "EncryptionSync")) << Context(*h);
    EXPECT_FALSE(Has(h->out, "processSharedSecretCapability")) << Context(*h);
  }

  // Each handset's SETUP, CALL PROCEEDING and CONNECT, the INFORMATION
  // both ways and the FACILITY messages, in the simulator's capture.
  const std::string types = CheckCapture();
  EXPECT_EQ(Count("," + types + ",", ",0x05,"), 2u) << types;
  EXPECT_EQ(Count("," + types + ",", ",0x02,"), 2u) << types;
  EXPECT_EQ(Count("," + types + ",", ",0x07,"), 2u) << types;
  EXPECT_EQ(Count("," + types + ",", ",0x62,"), 6u) << types;
  EXPECT_GE(Count("," + types + ",", ",0x7b,"), 12u) << types;
}

INSTANTIATE_TEST_SUITE_P(Groups, SwitchCall, ::testing::Values("none", "aes"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "aes" ? std::string("Aes") : std::string("NoCipher");
                         });

// Speech through the media sessions: A's microphone (boardctl mic) to B's
// earpiece (boardctl record) once the switch has connected them, G.711
// µ-law as the switch answers, with no cipher and with AES. The null
// channel that ends the call closes each handset's session and stream.
class SpeechCall : public CallRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(SpeechCall, SpeechFromOneMicrophoneReachesTheOtherEarpiece) {
  const std::string group = GetParam();
  scenario_ = "{switch, [{cipher_group, " + group + "}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::vector<int16_t> speech = HarmonicSpeech(3);
  const std::string speechFile = dir_.path() + "/speech.wav";
  std::ofstream(speechFile, std::ios::binary) << MakeWav(speech, 8000);
  const std::string recording = dir_.path() + "/earpiece.wav";
  const std::string dial = DialLines(b.extension);
  // The test plays and records while A's script waits on the file it
  // writes once it is done.
  const std::string done = dir_.path() + "/recorded";
  std::thread listener([&] {
    for (int i = 0; i < 600 && !Has(ReadWholeFile(State() + "/call-server.log"), "switch connect 4711 4712"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", b.dir + "/root", "record", "start"});
    handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", a.dir + "/root", "mic", speechFile});
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    handset_testing::RunTool(dir_.path(), {BOARDCTL_PATH, "--root", b.dir + "/root", "record", "stop", recording});
    std::ofstream(done) << "recorded\n";
  });
  RunTwo(a,
         "si\n"
         "wait switch line ext=4711\n"
         "atn 8\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n" + dial +
             "wait switch connect 4711 4712\n"
             "wait-in " + done + " recorded\n"
             "hcm_dvrx " + kOnHook + "\n"
             "wait switch end ext=4711\n"
             "sleep 3\n",
         b,
         "si\n"
         "atn 8\n"
         "wait switch ring from=4711 to=4712\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch end ext=4711\n"
         "sleep 3\n",
         "password");
  listener.join();
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);
  for (const Handset* h : {&a, &b}) {
    EXPECT_TRUE(Has(h->out, "subAudioPathOn: Started audio session")) << Context(*h);
    EXPECT_TRUE(Has(h->out, group == "aes" ? "SetEncryption: AES128CTR encryption algorithm"
                                           : "SetEncryption: Null encryption algorithm"))
        << Context(*h);
    // The null channel closes the session and the stream.
    EXPECT_TRUE(Has(h->out, "subAudioPathOff: Stopped audio session")) << Context(*h);
    EXPECT_TRUE(Has(h->out, "subAudioPathOff: audio stream modify(start: 3)")) << Context(*h);
  }
  const std::vector<int16_t> heard = WavSamples(ReadWholeFile(recording));
  ASSERT_GT(heard.size(), 16000u) << Context(b);
  // Half-second windows, each aligned on its own (the far end's jitter
  // buffer may shift the delay between them): G.711 µ-law keeps speech
  // some 35 dB above its noise in the clean ones.
  double snr = -100;
  std::string windows;
  for (size_t from = 2000; from + 4000 <= speech.size(); from += 4000) {
    int lag = 0;
    const double w = AlignedSnr(speech, heard, from, &lag);
    windows += std::to_string(from) + ": " + std::to_string(w) + " dB at lag " + std::to_string(lag) + "\n";
    snr = std::max(snr, w);
  }
  RecordProperty("snr_db", std::to_string(snr));
  EXPECT_GT(snr, 30.0) << windows << Context(b);
}

INSTANTIATE_TEST_SUITE_P(Groups, SpeechCall, ::testing::Values("none", "aes"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                           return std::string(i.param) == "aes" ? std::string("Aes") : std::string("NoCipher");
                         });

// Under the key exchange the uplink frame travels encrypted inside an
// h225ext privateControl: OpenSSL's AES-128-CTR, from the counter block
// 0x3636, the message's initialisation vector and a zero block counter,
// under the session's encryption key the simulator logs, gives the frame
// back. The switch's encrypted downlink frames reach queue 1, three
// parameters of one message as three queue messages in order.
TEST_F(CallRun, UplinkFrameUnderTheKeyExchangeIsAesCounterMode) {
  // The handset registers by itself once booted: the discovery's answer
  // waits until the message trace is on, for the line's first frames.
  scenario_ = "{grq, 1, [{delay, 3000}, confirm]}.\n";
  Handset a(dir_.path() + "/a", e2e::TestAddress(2), "4711");
  RunOne(a,
         "mtn\n"
         "wait switch line ext=4711\n"
         "hatn 8\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch uplink ext=4711 hook off\n"
         "sleep 2\n",
         "dh-eke");
  ASSERT_EQ(a.status, 0) << Context(a);
  EXPECT_TRUE(Has(log_, "q931 dvrx encrypted octets=0538008002")) << log_;
  EXPECT_FALSE(Has(log_, "q931 dvrx plain")) << log_;
  CheckErlang();
  // The line's first INFORMATION carries three frames: three queue-1
  // messages in their order (the date and time, the lamps, the display).
  const size_t first = a.out.find("0e 38 11 20 a9 e0 07 00");
  const size_t second = a.out.find("0a 38 11 20 60 00 0f 60");
  const size_t third = a.out.find("12 38 11 20 ad e3 1b 5b");
  ASSERT_NE(first, std::string::npos) << Context(a);
  ASSERT_NE(second, std::string::npos) << Context(a);
  ASSERT_NE(third, std::string::npos) << Context(a);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  // The normal display and the empty line "a=", decrypted by the
  // handset, on queue 1.
  EXPECT_TRUE(Has(a.out, "a3 83 04 41")) << Context(a);
  EXPECT_TRUE(Has(a.out, "1b 5b 3b 48 61 3d")) << Context(a);
  EXPECT_FALSE(Has(a.out, "received unencrypted DVRX")) << Context(a);

  const std::string key = Value(LineWith(log_, "ras eke auth="), "enc");
  ASSERT_EQ(key.size(), 32u) << log_;
  const std::vector<uint8_t> info = FromHex(Value(LineWith(log_, "q931 recv n=2 information"), "octets"));
  const std::string uuie = Text("em_h225", "H323-UserInformation", UserUser(info));
  const std::string data = OctetsAfter(uuie, "data");
  ASSERT_FALSE(data.empty()) << uuie;
  const std::string ext = Text("h225ext", "NonStandardDataMessage", FromHex(data));
  ASSERT_TRUE(Has(ext, "privateControl")) << ext;
  const std::string ciphertext = OctetsAfter(ext, "message");
  const std::string iv = OctetsAfter(ext, "initVect");
  ASSERT_EQ(iv.size(), 24u) << ext;
  ASSERT_EQ(ciphertext.size(), 10u) << ext;
  const std::string in = dir_.path() + "/ciphertext";
  const std::string out = dir_.path() + "/plain";
  const std::vector<uint8_t> ct = FromHex(ciphertext);
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(ct.data()),
                                            static_cast<std::streamsize>(ct.size()));
  handset_testing::RunTool(dir_.path(), {"openssl", "enc", "-d", "-aes-128-ctr", "-K", key, "-iv",
                                         "3636" + iv + "0000", "-in", in, "-out", out});
  const std::string plain = ReadWholeFile(out);
  EXPECT_EQ(ToHex(std::vector<uint8_t>(plain.begin(), plain.end())), "0538008002");
  CheckCapture();
}

// The server drops the channel on the handset's first uplink frame: the
// handset, on hook, recovers by registering again and opening a new
// channel, and its next frames reach the switch on it.
TEST_F(CallRun, DroppedChannelIsRecoveredAndTheCallEndsCleanly) {
  scenario_ = "{q931, 2, close}.\n";
  Handset a(dir_.path() + "/a", e2e::TestAddress(2), "4711");
  RunOne(a,
         "wait switch line ext=4711\n"
         "hatn 8\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait q931 close n=2\n"
         "wait q931 recv n=3 setup\n"
         "wait switch line ext=4711\n"
         "sleep 1\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch uplink ext=4711 hook off\n"
         "hcm_dvrx " + std::string(kOnHook) + "\n"
         "wait switch end ext=4711\n"
         "sleep 1\n",
         "password");
  ASSERT_EQ(a.status, 0) << Context(a);
  EXPECT_EQ(Count(log_, "q931 accept from=" + a.address), 2u) << log_;
  EXPECT_EQ(Count(log_, "switch line ext=4711"), 2u) << log_;
  EXPECT_TRUE(Has(log_, "ras request rrq n=2")) << log_;
  EXPECT_TRUE(Has(a.out, "CSChannel")) << Context(a);
  CheckErlang();
  CheckCapture();
}

// The server asks the handset, on its signalling channel, to ping and to
// trace the route to an address of this machine: the handset answers
// both from their own threads, and Erlang decodes the answers.
TEST_F(CallRun, TheServersPingAndTracerouteRequestsAreAnswered) {
  scenario_ = "{q931, 2, [{ping, \"127.0.0.1\", 2, 1}, {traceroute, \"127.0.0.1\"}]}.\n";
  Handset a(dir_.path() + "/a", e2e::TestAddress(2), "4711");
  RunOne(a,
         "wait switch line ext=4711\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait q931 nsd remoteTracerouteResponse\n"
         "wait q931 nsd remotePingResponse\n"
         "hcm_dvrx " + std::string(kOnHook) + "\n"
         "sleep 1\n",
         "password");
  ASSERT_EQ(a.status, 0) << Context(a);
  EXPECT_TRUE(Has(log_, "q931 nsd remotePingResponse ip=127.0.0.1 sent=2 returned=2 low="))
      << log_;
  EXPECT_TRUE(Has(log_, "q931 nsd remoteTracerouteResponse hop=1 ipAddressFinal ip=127.0.0.1")) << log_;
  CheckErlang();
  CheckCapture();
}

// The server releases the call with a cause on the handset's first uplink
// frame: the handset reads the cause, closes the channel and opens it
// again; Erlang and tshark agree on the RELEASE COMPLETE.
TEST_F(CallRun, ReleaseWithACauseClosesTheChannel) {
  scenario_ = "{q931, 2, {release, 16}}.\n";
  Handset a(dir_.path() + "/a", e2e::TestAddress(2), "4711");
  RunOne(a,
         "wait switch line ext=4711\n"
         "hatn 8\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait q931 send releaseComplete\n"
         "wait q931 recv n=3 setup\n"
         "sleep 1\n",
         "password");
  ASSERT_EQ(a.status, 0) << Context(a);
  EXPECT_TRUE(Has(a.out, "processReleaseMsg: cause value = 16")) << Context(a);
  EXPECT_TRUE(Has(a.out, "processReleaseMsg: Release Complete reason = ")) << Context(a);
  CheckErlang();
  const std::string types = CheckCapture();
  EXPECT_EQ(Count("," + types + ",", ",0x5a,"), 1u) << types;
}

// The registration's RTCP monitor: a socket of the test on the test's third
// address that records each datagram with its source and time.
class RtcpMonitor {
 public:
  struct Datagram {
    std::string from;
    int port;
    std::vector<uint8_t> octets;
    int64_t micros;
  };
  RtcpMonitor() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address_.c_str());
    socklen_t n = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
      return;
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) continue;
        std::vector<uint8_t> b(2048);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t got = recvfrom(fd_, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (got <= 0) continue;
        b.resize(static_cast<size_t>(got));
        char ip[INET_ADDRSTRLEN] = "";
        inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
        got_.push_back({ip, ntohs(from.sin_port), std::move(b), handset_testing::TimedUdpPcap::Now()});
      }
    });
  }
  ~RtcpMonitor() {
    Stop();
    if (fd_ >= 0) close(fd_);
  }
  // What it received; once stopped.
  const std::vector<Datagram>& Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return got_;
  }
  int port() const { return port_; }
  const std::string& address() const { return address_; }

 private:
  const std::string address_ = e2e::TestAddress(4);
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<Datagram> got_;
  std::thread thread_;
};

// The packets of an RTCP compound: (type, subtype or count, offset, length).
struct RtcpPart {
  int type;
  int count;
  size_t at;
  size_t len;
};
std::vector<RtcpPart> RtcpParts(const std::vector<uint8_t>& p) {
  std::vector<RtcpPart> out;
  for (size_t at = 0; at + 4 <= p.size();) {
    const size_t len = (size_t{p[at + 2]} << 8 | p[at + 3]) * 4 + 4;
    if (at + len > p.size()) return {};
    out.push_back({p[at + 1], p[at] & 0x1F, at, len});
    at += len;
  }
  return out;
}

// Both handsets in a call, registered with an RCF whose QoS list turns
// RTCP on with a monitor and a one-second flow rate: the monitor gets each
// handset's compound reports (a report, the SDES items, the vendor APP
// reports behind the legacy one) and its BYE at the end of the call (the
// caller's also at the end of its ringback), each handset reads the
// other's reports into its round trip, and tshark reads every datagram
// clean.
TEST_F(CallRun, TheRegistrationsMonitorGetsBothHandsetsReports) {
  RtcpMonitor monitor;
  ASSERT_GT(monitor.port(), 0);
  scenario_ = "{rcf, [{rtcp, [{control, true}, {monitor, {\"" + monitor.address() + "\", " +
              std::to_string(monitor.port()) + "}}, {flowrate, 1}]}]}.\n";
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string dial = DialLines(b.extension);
  RunTwo(a,
         "wait switch line ext=4711\n"
         "wait switch line ext=4712\n"
         // The channel carries uplink frames once the handset has read the
         // CONNECT that follows the line.
         "sleep 1\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n" + dial +
             "wait switch connect 4711 4712\n"
             "sleep 6\n"
             "hcm_dvrx " + kOnHook + "\n"
             "wait switch end ext=4711\n"
             "sleep 2\n",
         b,
         "wait switch ring from=4711 to=4712\n"
         "hcm_dvrx " + std::string(kOffHook) + "\n"
         "wait switch end ext=4711\n"
         "sleep 2\n",
         "password");
  const std::vector<RtcpMonitor::Datagram>& got = monitor.Stop();
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);

  std::map<std::string, std::vector<const RtcpMonitor::Datagram*>> bySource;
  for (const auto& d : got) bySource[d.from].push_back(&d);
  // A compound's sender SSRC: one a media session.
  auto ssrc = [](const RtcpMonitor::Datagram* d) {
    const std::vector<uint8_t>& o = d->octets;
    return o.size() < 8 ? 0u : uint32_t{o[4]} << 24 | uint32_t{o[5]} << 16 | uint32_t{o[6]} << 8 | o[7];
  };
  for (const Handset* h : {&a, &b}) {
    // The call's session (the last); the caller's ringback before it
    // ends with its BYE.
    const auto& all = bySource[h->address];
    ASSERT_FALSE(all.empty()) << Context(*h);
    std::vector<const RtcpMonitor::Datagram*> mine, before;
    for (const RtcpMonitor::Datagram* d : all) (ssrc(d) == ssrc(all.back()) ? mine : before).push_back(d);
    if (!before.empty()) {
      const std::vector<RtcpPart> parts = RtcpParts(before.back()->octets);
      ASSERT_FALSE(parts.empty());
      EXPECT_EQ(parts.back().type, 203) << h->extension;
    }
    ASSERT_GE(mine.size(), 3u) << Context(*h);
    bool roundTrip = false, ipMetrics = false;
    for (size_t i = 0; i < mine.size(); ++i) {
      const std::vector<RtcpPart> parts = RtcpParts(mine[i]->octets);
      ASSERT_GE(parts.size(), 2u);
      EXPECT_TRUE(parts[0].type == 200 || parts[0].type == 201) << parts[0].type;
      EXPECT_EQ(parts[1].type, 202);
      if (i + 1 == mine.size()) {  // the teardown
        EXPECT_EQ(parts.back().type, 203);
        continue;
      }
      std::vector<int> apps;
      for (const RtcpPart& p : parts) {
        if (p.type != 204) continue;
        apps.push_back(p.count);
        // The legacy report's round trip: -1 until a report of the far end
        // named ours.
        if ((p.count == 2 || p.count == 3) && p.len >= 24) {
          const std::vector<uint8_t>& o = mine[i]->octets;
          const auto rtt = static_cast<int32_t>(uint32_t{o[p.at + 20]} << 24 | uint32_t{o[p.at + 21]} << 16 |
                                                uint32_t{o[p.at + 22]} << 8 | o[p.at + 23]);
          if (rtt >= 0) roundTrip = true;
          EXPECT_LT(rtt, 1000);
        }
      }
      // The legacy report and the RTP metrics each time; the IP metrics
      // while the gatekeeper is news (or with a traceroute).
      ASSERT_GE(apps.size(), 2u);
      ASSERT_LE(apps.size(), 3u);
      EXPECT_TRUE(apps[0] >= 1 && apps[0] <= 3) << apps[0];
      EXPECT_EQ(apps[1], 4);
      if (apps.size() == 3) {
        EXPECT_EQ(apps[2], 5);
        ipMetrics = true;
      }
    }
    EXPECT_TRUE(roundTrip) << h->extension;
    EXPECT_TRUE(ipMetrics) << h->extension;
  }

  handset_testing::TimedUdpPcap pcap;
  for (const auto& d : got) pcap.Add(d.from.c_str(), d.port, monitor.address().c_str(), monitor.port(), d.octets, d.micros);
  const std::string file = dir_.path() + "/monitor.pcap";
  std::ofstream(file, std::ios::binary) << pcap.bytes();
  const std::string text = handset_testing::RunTool(
      dir_.path(), {"tshark", "-n", "-r", file, "-d", "udp.port==" + std::to_string(monitor.port()) + ",rtcp", "-V"});
  EXPECT_FALSE(Has(text, "Malformed")) << text.substr(0, 20000);
  EXPECT_FALSE(Has(text, "[Expert Info (Error")) << text.substr(0, 20000);
  // Each handset's call, and the caller's ringback.
  EXPECT_EQ(Count(text, "Real-time Transport Control Protocol (Goodbye)"), 3u) << text.substr(0, 20000);
}

}  // namespace
