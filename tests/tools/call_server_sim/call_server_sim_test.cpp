// The call-server simulator driven with requests that our own stack
// encodes (the em_h225 and h225ext tables): its answers decode with our
// run-time and dissect cleanly in tshark; the scenario decides the answer,
// the reject reason, the delay or no answer, by request kind and count;
// call signalling is framed, decoded and logged; Erlang's crypto offers
// what the H.235 profiles need.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_tool.h"
#include "tests/support/sim_process.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tools/asn1tool/codec.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using handset_testing::Has;
using handset_testing::ReadWholeFile;

// Looks up the control table first and the type in it second. An unknown table is reported like an
// unknown type, with both names in the message.
const plat::asn1::Type& Pdu(const char* table, const char* name) {
  const plat::asn1::ControlTable* t = asn1tool::FindTable(table);
  const plat::asn1::Type* p = t ? asn1tool::FindPdu(*t, name) : nullptr;
  EXPECT_NE(p, nullptr) << table << " " << name;
  return *p;
}

// Turns a message in text form into the octets to send. On failure the text is printed with the
// error, since most of these texts are put together at run time.
std::vector<uint8_t> Encode(const char* table, const char* pdu, const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(asn1tool::EncodeText(Pdu(table, pdu), text, &out, &error)) << error << "\n" << text;
  return out;
}

// Our run-time's text of a value; empty when it does not decode whole.
std::string Decode(const char* table, const char* pdu, const std::vector<uint8_t>& octets) {
  std::string text, error;
  size_t consumed = 0;
  EXPECT_TRUE(asn1tool::DecodeToText(Pdu(table, pdu), octets.data(), octets.size(), false, &text,
                                     &consumed, &error))
      << error << " " << asn1tool::ToHex(octets.data(), octets.size());
  // Octets left over after the value are a failure too, not only a value that does not decode.
  EXPECT_EQ(consumed, octets.size());
  return text;
}

// The octets of the first "data '...'H" in a text form.
std::vector<uint8_t> DataOf(const std::string& text) {
  // The marker is six characters long, so at + 6 is the first hex digit: data '0A0B'H gives the
  // two octets 0A and 0B. Text without the marker gives an empty vector.
  const size_t at = text.find("data '");
  if (at == std::string::npos) return {};
  const size_t end = text.find("'H", at + 6);
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(asn1tool::ParseHex(text.substr(at + 6, end - at - 6), &out, &error)) << error;
  return out;
}

std::string Hex(const std::vector<uint8_t>& v) { return asn1tool::ToHex(v.data(), v.size()); }

// The settings file the build writes for the simulator: the OID table
// entry `index` in the text form's notation ("{ 2 16 840 ... }").
std::string TableEntry(unsigned index, const std::string& file = CALL_SERVER_SIM_DIR "/settings.config") {
  const std::string s = ReadWholeFile(file);
  // The search starts on the brace of oid_table itself, and each pass moves to the next opening
  // brace. Index 0 therefore takes one step and index 6 takes seven.
  size_t at = s.find("{oid_table, [");
  for (unsigned i = 0; at != std::string::npos && i <= index; ++i) at = s.find('{', at + 1);
  // A question mark stands in no encoded message, so a test that looks for this entry fails with
  // readable text.
  if (at == std::string::npos) return "?";
  std::string arcs = s.substr(at + 1, s.find('}', at) - at - 1);
  // The file separates arcs with commas and the text form with spaces: {1,2,3} becomes { 1 2 3 }.
  for (char& c : arcs) c = c == ',' ? ' ' : c;
  return "{ " + arcs + " }";
}

// Reads the identifier from the simulator's own settings, so requests and expectations follow the
// arcs it was built with. The 15 skipped characters are the length of the search key, up to and
// including the inner brace.
std::string H225extOid() {
  const std::string s = ReadWholeFile(CALL_SERVER_SIM_DIR "/settings.config");
  const size_t at = s.find("{h225ext_oid, {");
  std::string arcs = s.substr(at + 15, s.find('}', at + 15) - at - 15);
  for (char& c : arcs) c = c == ',' ? ' ' : c;
  return "{ " + arcs + " }";
}

using handset_testing::SimProcess;

// The handset's side of RAS: one UDP socket on loopback.
class RasPeer {
 public:
  // Port 0 lets the kernel pick a free port, and getsockname then tells which. Tests put that
  // number into their requests and look for it in the simulator's log.
  RasPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~RasPeer() { close(fd_); }
  int port() const { return port_; }

  // A failed ASSERT leaves only this method; the calling test goes on and then fails at its next
  // Receive.
  void Send(int to, const std::vector<uint8_t>& octets) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(to));
    ASSERT_EQ(sendto(fd_, octets.data(), octets.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
              static_cast<ssize_t>(octets.size()));
  }
  // The next datagram within ms milliseconds.
  std::optional<std::vector<uint8_t>> Receive(int ms) {
    pollfd p{fd_, POLLIN, 0};
    // Zero means the time ran out and -1 an error; the caller sees both as no datagram.
    if (poll(&p, 1, ms) != 1) return std::nullopt;
    // Larger than any UDP datagram, so recv cannot cut one short.
    std::vector<uint8_t> buf(65536);
    const ssize_t n = recv(fd_, buf.data(), buf.size(), 0);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Requests as the handset builds them, with its h225ext messages.
std::string NonStandard(const std::string& h225ext) {
  // The h225ext message is encoded first and placed in the outer text as a hex string, so the
  // H.225.0 message carries it as plain octets. Decode and DataOf undo the same two layers on an
  // answer.
  return "nonStandardData { nonStandardIdentifier object : " + H225extOid() + ", data '" +
         Hex(Encode("h225ext", "NonStandardDataMessage", h225ext)) + "'H }";
}

const char kET[] = "{ terminal { }, mc FALSE, undefinedNode FALSE }";

// The hex address is loopback, and rasPort should be the port of the sending RasPeer, so that the
// address inside the message agrees with where it came from.
std::vector<uint8_t> Grq(int seq, int rasPort) {
  return Encode("em_h225", "RasMessage",
                "gatekeeperRequest : { requestSeqNum " + std::to_string(seq) +
                    ", protocolIdentifier { 0 0 8 2250 0 2 }, " +
                    NonStandard("discoveryRequest : { natTerminal NULL }") +
                    ", rasAddress ipAddress : { ip '7F000001'H, port " + std::to_string(rasPort) +
                    " }, endpointType " + kET + ", endpointAlias { dialledDigits : \"4711\" } }");
}

// Builds one of two forms. A full registration carries the loginRequest and no endpoint
// identifier; a keep-alive drops the login and names the endpoint CS-EP-1, which the simulator
// assigns by default.
std::vector<uint8_t> Rrq(int seq, int rasPort, bool keepAlive) {
  // Nothing listens on port 1500 in these tests. The simulator puts this address into its own URQ,
  // where the unregistration test looks for it.
  const std::string addresses = "callSignalAddress { ipAddress : { ip '7F000001'H, port 1500 } }, "
                                "rasAddress { ipAddress : { ip '7F000001'H, port " +
                                std::to_string(rasPort) + " } }";
  const std::string login =
      "loginRequest : { forceLogin FALSE, audioCapable TRUE, callSigProtocol h323AnnexL-P : NULL, "
      "connectionType lan : NULL, emergencyCallHandling emerExtension : NULL, macAddress '020000000002'H, "
      "signalingChannelRecoveryAlgorithmVersion 1, unicodeScript 67109047, ttiCapable NULL }";
  return Encode("em_h225", "RasMessage",
                "registrationRequest : { requestSeqNum " + std::to_string(seq) +
                    ", protocolIdentifier { 0 0 8 2250 0 2 }, " + (keepAlive ? "" : NonStandard(login) + ", ") +
                    "discoveryComplete TRUE, " + addresses + ", terminalType " + kET +
                    ", endpointVendor { vendor { t35CountryCode 181, t35Extension 0, manufacturerCode 1 } }, " +
                    (keepAlive ? "endpointIdentifier \"CS-EP-1\", " : "") + "keepAlive " +
                    (keepAlive ? "TRUE" : "FALSE") + ", willSupplyUUIEs FALSE }");
}

// Names the same call signalling address and endpoint as Rrq, so it refers to the registration
// made before it.
std::vector<uint8_t> Urq(int seq) {
  return Encode("em_h225", "RasMessage",
                "unregistrationRequest : { requestSeqNum " + std::to_string(seq) +
                    ", callSignalAddress { ipAddress : { ip '7F000001'H, port 1500 } }, "
                    "endpointIdentifier \"CS-EP-1\", " +
                    NonStandard("logoutRequest : { forceLogout FALSE }") + " }");
}

// Asks for buttonInfo; the response in the first test is expected to hold the same kind of data,
// there with an empty list.
std::vector<uint8_t> Nsm(int seq) {
  return Encode("em_h225", "RasMessage",
                "nonStandardMessage : { requestSeqNum " + std::to_string(seq) + ", " +
                    NonStandard("switchInfoRequest : { endpointId \"CS-EP-1\", requestType "
                                "buttonInfo : { lastModule featureModule : NULL, lastButtonNumber 12 } }") +
                    " }");
}

class CallServerSim : public ::testing::Test {
 protected:
  handset_testing::TempDir dir_{"call-server-sim"};
  // Keeps the simulator's port numbers for use after its process object is gone.
  std::vector<int> ports_;
};

// ---- default scenario: every request confirmed

TEST_F(CallServerSim, ConfirmsEachRequestWithWhatTheHandsetReads) {
  ASSERT_TRUE(dir_.ok());
  // With an empty scenario the simulator uses its defaults.
  SimProcess sim(dir_.path(), "");
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  const std::string simIp = "ipAddress : { ip '7F000001'H, port ";

  // Sequence numbers start at 7, so they cannot be mistaken for the request counts in the log,
  // which start at 1.
  ras.Send(sim.ras(), Grq(7, ras.port()));
  auto gcf = ras.Receive(5000);
  ASSERT_TRUE(gcf) << sim.log();
  std::string text = Decode("em_h225", "RasMessage", *gcf);
  EXPECT_TRUE(Has(text, "gatekeeperConfirm : { requestSeqNum 7, protocolIdentifier { 0 0 8 2250 0 2 }")) << text;
  EXPECT_TRUE(Has(text, "gatekeeperIdentifier \"CallServer\"")) << text;
  EXPECT_TRUE(Has(text, "rasAddress " + simIp + std::to_string(sim.ras()) + " }")) << text;
  // Without a password profile the GCF names table entry 6 and offers no authentication mode. The
  // password test expects entry 1 instead.
  EXPECT_TRUE(Has(text, "algorithmOID " + TableEntry(6))) << text;
  EXPECT_FALSE(Has(text, "authenticationMode")) << text;
  EXPECT_TRUE(Has(text, "nonStandardIdentifier object : " + H225extOid())) << text;
  // The handset's address as the server sees it.
  EXPECT_EQ(Decode("h225ext", "NonStandardDataMessage", DataOf(text)),
            "discoveryResponse : { transportAddress ip4Address : { ip '7F000001'H, port " +
                std::to_string(ras.port()) + " } }");

  ras.Send(sim.ras(), Rrq(8, ras.port(), false));
  auto rcf = ras.Receive(5000);
  ASSERT_TRUE(rcf) << sim.log();
  text = Decode("em_h225", "RasMessage", *rcf);
  EXPECT_TRUE(Has(text, "registrationConfirm : { requestSeqNum 8")) << text;
  EXPECT_TRUE(Has(text, "callSignalAddress { " + simIp + std::to_string(sim.sig()) + " } }")) << text;
  EXPECT_TRUE(Has(text, "endpointIdentifier \"CS-EP-1\"")) << text;
  const std::string login = Decode("h225ext", "NonStandardDataMessage", DataOf(text));
  EXPECT_TRUE(Has(login, "loginAccepted : {")) << login;
  EXPECT_TRUE(Has(login, "terminalService fullService : NULL")) << login;

  // A keep-alive is confirmed without login data, which is why nonStandardData must be absent from
  // this answer.
  ras.Send(sim.ras(), Rrq(9, ras.port(), true));
  auto karcf = ras.Receive(5000);
  ASSERT_TRUE(karcf) << sim.log();
  text = Decode("em_h225", "RasMessage", *karcf);
  EXPECT_TRUE(Has(text, "registrationConfirm : { requestSeqNum 9")) << text;
  EXPECT_FALSE(Has(text, "nonStandardData")) << text;

  ras.Send(sim.ras(), Nsm(10));
  auto nsm = ras.Receive(5000);
  ASSERT_TRUE(nsm) << sim.log();
  text = Decode("em_h225", "RasMessage", *nsm);
  EXPECT_TRUE(Has(text, "nonStandardMessage : { requestSeqNum 10")) << text;
  EXPECT_EQ(Decode("h225ext", "NonStandardDataMessage", DataOf(text)),
            "switchInfoResponse : { requestResult requestComplete : NULL, responseData buttonInfo : { } }");

  ras.Send(sim.ras(), Urq(11));
  auto ucf = ras.Receive(5000);
  ASSERT_TRUE(ucf) << sim.log();
  // Compared as a whole: the confirm holds the sequence number and no other field.
  EXPECT_EQ(Decode("em_h225", "RasMessage", *ucf), "unregistrationConfirm : { requestSeqNum 11 }");

  const std::string log = sim.log();
  EXPECT_TRUE(Has(log, "ras request grq n=1 seq=7 nsd=discoveryRequest nat=true")) << log;
  EXPECT_TRUE(Has(log, "ras request rrq n=1 seq=8 nsd=loginRequest force=false mac=020000000002")) << log;
  // Keep-alives are counted apart from full registrations: this second RRQ is logged as karrq with
  // n=1.
  EXPECT_TRUE(Has(log, "ras request karrq n=1 seq=9")) << log;
  EXPECT_TRUE(Has(log, "ras send ucf to=127.0.0.1:" + std::to_string(ras.port()))) << log;
  // Erlang re-encodes what our stack encoded to the same octets.
  EXPECT_FALSE(Has(log, "ras disagree")) << log;
}

// ---- the answers in tshark

TEST_F(CallServerSim, AnswersDissectCleanlyInTshark) {
  ASSERT_TRUE(dir_.ok());
  // The gcf and rcf terms set what confirms contain, while the numbered rules act on one request
  // each. The first GRQ and RRQ are rejected, the second GRQ gets the default confirm, and the
  // second RRQ gets three messages.
  SimProcess sim(dir_.path(),
                "{gcf, [{alternates, [{\"127.0.0.2\", 1719, 1}]}, {algorithm, 3}, {auth_mode, {keyExch, 3}}]}.\n"
                "{rcf, [{time_to_live, 60}]}.\n"
                "{grq, 1, {reject, terminalExcluded}}.\n"
                "{rrq, 1, {reject, securityDenial, userLoggedIn}}.\n"
                "{rrq, 2, [{rip, 3000}, confirm, {urq, ttlExpired, 2015}]}.\n");
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  std::vector<std::vector<uint8_t>> answers;
  // Sends one request and collects count answers before the next goes out, so answers holds them
  // in the order of the expected rows. A failed ASSERT leaves only the lambda.
  auto Exchange = [&](const std::vector<uint8_t>& request, int count) {
    ras.Send(sim.ras(), request);
    for (int i = 0; i < count; ++i) {
      auto a = ras.Receive(5000);
      ASSERT_TRUE(a) << sim.log();
      answers.push_back(*a);
    }
  };
  Exchange(Grq(1, ras.port()), 1);         // GRJ
  Exchange(Grq(2, ras.port()), 1);         // GCF
  Exchange(Rrq(3, ras.port(), false), 1);  // RRJ with loginDenied
  Exchange(Rrq(4, ras.port(), false), 3);  // RIP, RCF, URQ
  Exchange(Nsm(5), 1);
  Exchange(Urq(6), 1);

  const std::string pcap = dir_.path() + "/answers.pcap";
  asn1tool::PcapWriter w;
  std::string error;
  ASSERT_TRUE(w.Open(pcap, &error)) << error;
  for (const auto& a : answers) {
    // The answers are written with the simulator's port as source, as they were received.
    ASSERT_TRUE(w.WriteUdp(static_cast<uint16_t>(sim.ras()), static_cast<uint16_t>(ras.port()), a.data(),
                           a.size(), &error))
        << error;
  }
  ASSERT_TRUE(w.Close(&error)) << error;
  // The simulator's RAS port is only known at run time, so tshark is told to treat it as H.225.0
  // instead of going by the usual port 1719.
  const std::string decode = "udp.port==" + std::to_string(sim.ras()) + ",h225";
  const std::string verbose = handset_testing::RunTool(dir_.path(), {"tshark", "-n", "-r", pcap, "-d", decode, "-V"});
  EXPECT_FALSE(Has(verbose, "Malformed Packet")) << verbose;
  EXPECT_FALSE(Has(verbose, "[Expert Info (Error")) << verbose;
  const auto rows = handset_testing::Rows(handset_testing::RunTool(
      dir_.path(), {"tshark", "-n", "-r", pcap, "-d", decode, "-T", "fields", "-e", "h225.RasMessage", "-e",
                    "h225.requestSeqNum"}));
  // Alternatives counted from 0 as tshark does: GRJ 2, GCF 1, RRJ 5, RIP 25,
  // RCF 4, URQ 6, NSM 23, UCF 7.
  const std::vector<std::vector<std::string>> expected = {
      {"2", "1"}, {"1", "2"}, {"5", "3"}, {"25", "4"}, {"4", "4"}, {"6", "1"}, {"23", "5"}, {"7", "6"}};
  // The RIP and RCF both repeat the RRQ's sequence number 4. The URQ has 1, because it is a
  // request of the simulator's own with its own numbering.
  EXPECT_EQ(rows, expected);
  // tshark and our run-time must both accept every answer.
  for (const auto& a : answers) EXPECT_FALSE(Decode("em_h225", "RasMessage", a).empty());
}

// ---- scenario outcomes

struct Outcome {
  const char* name;
  // Erlang terms as in a scenario file; an empty string keeps the defaults.
  const char* scenario;
  const char* kind;       // grq or rrq: the request sent twice
  const char* first;      // what the first answer's text holds; null: no answer
  const char* firstData;  // what its h225ext data holds, or null
  // Only a lower bound; with 0 the check holds for any answer.
  int minDelayMs;         // the first answer comes no sooner
  const char* second;     // the answer to the second request
};

// Every row sends two requests of one kind, with sequence numbers 1 and 2. The second answer shows
// where a rule ends: {grq, 1, ...} rejects only the first GRQ and the next is confirmed, while
// "any" and {1, 2} reject both.
const Outcome kOutcomes[] = {
    {"gcf", "", "grq", "gatekeeperConfirm : { requestSeqNum 1", "discoveryResponse", 0, "gatekeeperConfirm"},
    {"grj reason, then gcf", "{grq, 1, {reject, resourceUnavailable}}.", "grq",
     "gatekeeperReject : { requestSeqNum 1, protocolIdentifier { 0 0 8 2250 0 2 }, "
     "rejectReason resourceUnavailable : NULL",
     nullptr, 0, "gatekeeperConfirm"},
    {"grj on every count", "{grq, any, {reject, securityDenial}}.", "grq", "rejectReason securityDenial : NULL",
     nullptr, 0, "rejectReason securityDenial : NULL"},
    {"no answer, then gcf", "{grq, 1, none}.", "grq", nullptr, nullptr, 0, "gatekeeperConfirm : { requestSeqNum 2"},
    {"delayed gcf", "{grq, 1, {delay, 800, confirm}}.", "grq", "gatekeeperConfirm", nullptr, 800,
     "gatekeeperConfirm"},
    {"counts 1 to 2 rejected", "{grq, {1, 2}, {reject, undefinedReason}}.", "grq", "undefinedReason : NULL", nullptr,
     0, "undefinedReason : NULL"},
    {"gcf content", "{gcf, [{gatekeeper_id, \"GK-2\"}, {algorithm, 2}, {auth_mode, pwdSymEnc}, "
                    "{discovery_response, none}, {alternates, [{\"127.0.0.2\", 1719, 3}]}, {challenge, none}]}.",
     "grq", "gatekeeperIdentifier \"GK-2\"", nullptr, 0,
     "alternateGatekeeper { { rasAddress ipAddress : { ip '7F000002'H, port 1719 }, needToRegister TRUE, "
     "priority 3 } }, authenticationMode pwdSymEnc : NULL, algorithmOID { 0 0 8 235 0 3 60 }"},
    {"gcf password challenge", "{gcf, [{algorithm, 1}, {auth_mode, pwdSymEnc}]}.", "grq",
     "authenticationMode pwdSymEnc : NULL, tokens { { tokenOID ", nullptr, 0, "challenge '"},
    {"rrj reason", "{rrq, 1, {reject, discoveryRequired}}.", "rrq", "rejectReason discoveryRequired : NULL", nullptr, 0,
     "registrationConfirm"},
    {"rrj with login denied", "{rrq, 1, {reject, securityDenial, userLoggedIn}}.", "rrq",
     "rejectReason securityDenial : NULL", "loginDenied : { loginDeniedReason userLoggedIn : NULL }", 0,
     "registrationConfirm"},
    {"rrj duplicate alias", "{rrq, 2, {reject, duplicateAlias}}.", "rrq", "registrationConfirm", "loginAccepted", 0,
     "rejectReason duplicateAlias : { }"},
    {"rcf time to live", "{rcf, [{time_to_live, 3}, {endpoint_id, \"EP-9\"}]}.", "rrq",
     "endpointIdentifier \"EP-9\", timeToLive 3", nullptr, 0, "registrationConfirm"},
    {"options of one confirm",
     "{rrq, 2, {confirm, [{endpoint_id, \"EP-2\"}, {sig_address, {\"127.0.0.2\", 1730}}]}}.", "rrq",
     "endpointIdentifier \"CS-EP-1\"", nullptr, 0,
     "callSignalAddress { ipAddress : { ip '7F000002'H, port 1730 } }, endpointIdentifier \"EP-2\""},
    {"request in progress, then rcf", "{rrq, 1, [{rip, 4500}, {delay, 300}, confirm]}.", "rrq",
     "requestInProgress : { requestSeqNum 1, delay 4500 }", nullptr, 0, "registrationConfirm"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in messages instead
// of the raw bytes of the struct.
void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class ScenarioOutcome : public CallServerSim, public ::testing::WithParamInterface<Outcome> {};

TEST_P(ScenarioOutcome, AnswersAsTheScenarioSays) {
  const Outcome& o = GetParam();
  ASSERT_TRUE(dir_.ok());
  SimProcess sim(dir_.path(), o.scenario);
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  const bool grq = std::string(o.kind) == "grq";
  auto Request = [&](int seq) { return grq ? Grq(seq, ras.port()) : Rrq(seq, ras.port(), false); };

  // Taken before the send, so the measured time covers the simulator's whole delay and cannot come
  // out shorter than it.
  const auto sent = Clock::now();
  ras.Send(sim.ras(), Request(1));
  // Five seconds is only a limit and an answer ends the wait early. A row that expects silence
  // always waits its full 1.5 seconds.
  auto first = ras.Receive(o.first ? 5000 : 1500);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count();
  if (!o.first) {
    EXPECT_FALSE(first) << Decode("em_h225", "RasMessage", *first);
    // Silence alone could also mean a lost request; the log line shows that the scenario chose not
    // to answer.
    EXPECT_TRUE(Has(sim.log(), "ras none " + std::string(o.kind))) << sim.log();
  } else {
    ASSERT_TRUE(first) << sim.log();
    const std::string text = Decode("em_h225", "RasMessage", *first);
    EXPECT_TRUE(Has(text, o.first)) << text;
    if (o.firstData) {
      EXPECT_TRUE(Has(Decode("h225ext", "NonStandardDataMessage", DataOf(text)), o.firstData)) << text;
    }
    EXPECT_GE(elapsed, o.minDelayMs);
  }
  // The request-in-progress case: its answer follows.
  if (first && Has(Decode("em_h225", "RasMessage", *first), "requestInProgress")) {
    // The RCF that follows a RIP must be taken off the socket here. Left there, it would be read
    // as the answer to the second request and match that row's expected text.
    auto then = ras.Receive(5000);
    ASSERT_TRUE(then) << sim.log();
    EXPECT_TRUE(Has(Decode("em_h225", "RasMessage", *then), "registrationConfirm : { requestSeqNum 1"));
  }
  // The same simulator process gets the second request, so its count for this kind is now 2.
  ras.Send(sim.ras(), Request(2));
  auto second = ras.Receive(5000);
  ASSERT_TRUE(second) << sim.log();
  const std::string text = Decode("em_h225", "RasMessage", *second);
  EXPECT_TRUE(Has(text, o.second)) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, ScenarioOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& i) {
                           // Test names may hold only letters, digits and underscores, so "grj
                           // reason, then gcf" becomes grj_reason__then_gcf. Row names must still
                           // differ after this replacement.
                           std::string n;
                           for (const char* c = i.param.name; *c; ++c) n += std::isalnum(*c) ? *c : '_';
                           return n;
                         });

TEST_F(CallServerSim, UnregistersTheHandsetWhenTheScenarioSaysAndLogsItsConfirm) {
  ASSERT_TRUE(dir_.ok());
  // The steps of the list run in order: confirm, wait 200 ms, then send a URQ with the given
  // reason and h225ext reason code.
  SimProcess sim(dir_.path(), "{rrq, 1, [confirm, {delay, 200}, {urq, ttlExpired, 2015}]}.");
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  ras.Send(sim.ras(), Rrq(1, ras.port(), false));
  // Takes the RCF, so that the next datagram is the URQ.
  ASSERT_TRUE(ras.Receive(5000));
  auto urq = ras.Receive(5000);
  ASSERT_TRUE(urq) << sim.log();
  const std::string text = Decode("em_h225", "RasMessage", *urq);
  EXPECT_TRUE(Has(text, "callSignalAddress { ipAddress : { ip '7F000001'H, port 1500 } }")) << text;
  EXPECT_TRUE(Has(text, "endpointIdentifier \"CS-EP-1\"")) << text;
  EXPECT_TRUE(Has(text, "reason ttlExpired : NULL")) << text;
  // The 2015 from the scenario arrives as the reason inside the logoutRequest.
  EXPECT_EQ(Decode("h225ext", "NonStandardDataMessage", DataOf(text)),
            "logoutRequest : { forceLogout FALSE, reason 2015 }");
  ras.Send(sim.ras(), Encode("em_h225", "RasMessage", "unregistrationConfirm : { requestSeqNum 1 }"));
  // A UCF gets no answer that could be waited for, so the test pauses before it reads the log.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(Has(sim.log(), "ras answer ucf seq=1")) << sim.log();
}

// The password profile: the GCF challenges, and an answer that is not the
// challenge under the password is logged as wrong.
TEST_F(CallServerSim, ChallengesUnderThePasswordProfileAndChecksTheAnswer) {
  ASSERT_TRUE(dir_.ok());
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // simulator starts.
  std::ofstream(dir_.path() + "/password") << "pw123\n";
  SimProcess sim(dir_.path(), "", {"--profile", "password", "--password-file", dir_.path() + "/password"});
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  ras.Send(sim.ras(), Grq(1, ras.port()));
  auto gcf = ras.Receive(5000);
  ASSERT_TRUE(gcf) << sim.log();
  const std::string text = Decode("em_h225", "RasMessage", *gcf);
  EXPECT_TRUE(Has(text, "authenticationMode pwdSymEnc : NULL, tokens { { tokenOID " + TableEntry(1) +
                            ", timeStamp "))
      << text;
  EXPECT_TRUE(Has(text, "algorithmOID " + TableEntry(1))) << text;
  const size_t at = text.find("challenge '");
  ASSERT_NE(at, std::string::npos) << text;
  // The marker is 11 characters long, and the distance from there to the closing quote is the
  // number of hex digits.
  EXPECT_EQ(text.find("'H", at + 11) - at - 11, 32u) << text;  // 16 octets

  // Builds a normal RRQ, turns it back into text and adds the crypto token there. The token goes
  // right before keepAlive because the text form lists fields in the order of the type.
  std::vector<uint8_t> rrq = Rrq(2, ras.port(), false);
  std::string rrqText = Decode("em_h225", "RasMessage", rrq);
  // The answer has the expected 16 octets but fixed contents, so the simulator has to find it
  // wrong by its value and not by its length.
  const std::string answer = "cryptoTokens { cryptoEPPwdEncr : { algorithmOID " + TableEntry(1) +
                             ", paramS { }, encryptedData '00112233445566778899AABBCCDDEEFF'H } }, ";
  rrqText.insert(rrqText.find("keepAlive FALSE"), answer);
  ras.Send(sim.ras(), Encode("em_h225", "RasMessage", rrqText));
  // The wrong answer is only logged: this scenario has no reject rule, and the RRQ is still
  // answered.
  ASSERT_TRUE(ras.Receive(5000)) << sim.log();
  EXPECT_TRUE(Has(sim.log(), "ras pwd rrq answer=16 wrong")) << sim.log();
  // The password never shows in the log.
  EXPECT_FALSE(Has(sim.log(), "pw123")) << sim.log();
}

TEST_F(CallServerSim, TakesSettingsWrittenForOtherVendorArcs) {
  ASSERT_TRUE(dir_.ok());
  const std::string file = dir_.path() + "/arcs.config";
  auto r = handset_testing::RunProgram({CALL_SERVER_SIM_SETTINGS, "--arc-a", "7", "--arc-b", "9", file}, dir_.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Entry 6 must differ between the two files; otherwise the last check on the GCF would pass even
  // if the simulator ignored --settings.
  EXPECT_NE(TableEntry(6, file), TableEntry(6));
  SimProcess sim(dir_.path(), "", {"--settings", file});
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  ras.Send(sim.ras(), Grq(1, ras.port()));
  auto gcf = ras.Receive(5000);
  ASSERT_TRUE(gcf) << sim.log();
  const std::string text = Decode("em_h225", "RasMessage", *gcf);
  EXPECT_TRUE(Has(text, "algorithmOID " + TableEntry(6, file))) << text;

  // Not a number, negative, 2 to the power of 32 (one more than 32 bits hold), and empty. The
  // settings tool must end with status 2 for each.
  for (const char* bad : {"x", "-1", "4294967296", ""}) {
    r = handset_testing::RunProgram({CALL_SERVER_SIM_SETTINGS, "--arc-a", bad, "--arc-b", "9", file}, dir_.path());
    EXPECT_EQ(r.status, 2) << bad;
  }
}

TEST_F(CallServerSim, LogsWhatDoesNotDecodeAndGoesOn) {
  ASSERT_TRUE(dir_.ok());
  SimProcess sim(dir_.path(), "");
  ASSERT_TRUE(sim.ok()) << sim.err();
  RasPeer ras;
  // Two octets that are no RasMessage. The GRQ after them shows that the simulator goes on
  // serving.
  ras.Send(sim.ras(), {0xFF, 0x01});
  EXPECT_FALSE(ras.Receive(500));
  ras.Send(sim.ras(), Grq(3, ras.port()));
  EXPECT_TRUE(ras.Receive(5000));
  EXPECT_TRUE(Has(sim.log(), "ras error undecodable from=127.0.0.1:" + std::to_string(ras.port())));
}

TEST_F(CallServerSim, RefusesABadScenarioWithItsTerm) {
  ASSERT_TRUE(dir_.ok());
  // Counts start at 1 and delays cannot be negative. The word close is valid in a q931 rule, as
  // the signalling test uses it, but not for a GRQ.
  for (const char* bad : {"{grq, 0, confirm}.", "{grq, 1, {delay, -1, confirm}}.", "{xrq, 1, confirm}.",
                          "{ucf, []}.", "{grq, 1, close}.", "not a term"}) {
    SCOPED_TRACE(bad);
    std::ofstream(dir_.path() + "/bad") << bad;
    // Run directly and not through SimProcess, because the program is expected to end at once with
    // an error.
    const auto r = handset_testing::RunProgram(
        {CALL_SERVER_SIM_BIN, "--ras-port", "0", "--sig-port", "0", "--scenario", dir_.path() + "/bad"}, dir_.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(Has(r.err, "call_server_sim: ")) << r.err;
  }
}

TEST_F(CallServerSim, LoadsTheExampleScenarios) {
  ASSERT_TRUE(dir_.ok());
  for (const char* name : {"register.scn", "discovery_retries.scn", "login_denied.scn"}) {
    SCOPED_TRACE(name);
    // The lifetime option makes the simulator stop by itself, so RunProgram returns with status 0
    // and the stop line as the last sign of a normal run.
    const auto r = handset_testing::RunProgram({CALL_SERVER_SIM_BIN, "--ras-port", "0", "--sig-port", "0",
                                                "--lifetime", "1", "--scenario",
                                                std::string(CALL_SERVER_SIM_SCENARIOS) + "/" + name},
                                               dir_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, " stop\n")) << r.out;
  }
}

// ---- call signalling

class SignalPeer {
 public:
  // GoogleTest's ASSERT macros cannot be used in a constructor, so the result is kept and the
  // tests check connected() first.
  explicit SignalPeer(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~SignalPeer() { close(fd_); }
  bool connected() const { return connected_; }
  void Send(const std::vector<uint8_t>& octets) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the whole test program.
    ASSERT_EQ(send(fd_, octets.data(), octets.size(), MSG_NOSIGNAL), static_cast<ssize_t>(octets.size()));
  }
  // True when the simulator closed the connection within ms milliseconds.
  bool ClosedWithin(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return false;
    char c;
    // poll also reports a closed connection as readable, and recv then returns 0. Received data or
    // a reset gives false; one octet of data would be consumed.
    return recv(fd_, &c, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// A TPKT frame of a Q.931 INFORMATION with call reference 5 and the
// H.225.0 user information our run-time encodes.
std::vector<uint8_t> Information() {
  const std::vector<uint8_t> uuie =
      Encode("em_h225", "H323-UserInformation",
             "{ h323-uu-pdu { h323-message-body information : { protocolIdentifier { 0 0 8 2250 0 2 }, "
             "callIdentifier { guid '00112233445566778899AABBCCDDEEFF'H } }, h245Tunnelling FALSE } }");
  // The user-user element's 16-bit length counts the 0x05 octet in front of the encoded value too,
  // hence uuie.size() + 1.
  std::vector<uint8_t> q931 = {0x08, 0x02, 0x00, 0x05, 0x7B, 0x7E,
                               static_cast<uint8_t>((uuie.size() + 1) >> 8),
                               static_cast<uint8_t>(uuie.size() + 1), 0x05};
  q931.insert(q931.end(), uuie.begin(), uuie.end());
  // Computed before the header is inserted, since that changes q931.size(). The TPKT length
  // includes its own four octets.
  const size_t total = q931.size() + 4;
  q931.insert(q931.begin(), {0x03, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total)});
  return q931;
}

// Reads the log every 20 ms for up to five seconds. Call signalling brings no reply in these
// tests, so the log is the only sign that a frame was handled.
bool WaitForLog(const SimProcess& sim, const std::string& part) {
  const auto until = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < until) {
    if (Has(sim.log(), part)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST_F(CallServerSim, FramesDecodesAndLogsCallSignalling) {
  ASSERT_TRUE(dir_.ok());
  // The simulator closes the channel on the third message.
  SimProcess sim(dir_.path(), "{q931, 3, close}.");
  ASSERT_TRUE(sim.ok()) << sim.err();
  SignalPeer tcp(sim.sig());
  ASSERT_TRUE(tcp.connected());
  const std::vector<uint8_t> frame = Information();
  // Two frames in one write, then one split across writes.
  std::vector<uint8_t> two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  tcp.Send(two);
  // Seven octets are the TPKT header and three more, so the simulator knows the length but cannot
  // have the whole message yet.
  tcp.Send(std::vector<uint8_t>(frame.begin(), frame.begin() + 7));
  // The two whole frames taken, the third not yet: the channel stays open.
  EXPECT_TRUE(WaitForLog(sim, "q931 recv n=2 information")) << sim.log();
  EXPECT_FALSE(Has(sim.log(), "q931 recv n=3")) << sim.log();
  // A wait of 0 ms only asks for the state at this moment.
  EXPECT_FALSE(tcp.ClosedWithin(0));
  // The rest of the third frame completes it, which also sets off the close rule.
  tcp.Send(std::vector<uint8_t>(frame.begin() + 7, frame.end()));
  EXPECT_TRUE(WaitForLog(sim, "q931 recv n=1 information cr=5 flag=0 uuie=information")) << sim.log();
  EXPECT_TRUE(WaitForLog(sim, "q931 recv n=2 information")) << sim.log();
  EXPECT_TRUE(WaitForLog(sim, "q931 recv n=3 information")) << sim.log();
  EXPECT_TRUE(tcp.ClosedWithin(5000)) << sim.log();
  EXPECT_TRUE(Has(sim.log(), "q931 close n=3")) << sim.log();
}

TEST_F(CallServerSim, ItsOwnCaptureDissectsCleanlyInTshark) {
  ASSERT_TRUE(dir_.ok());
  {
    // The inner block ends the simulator process before tshark reads the capture it wrote.
    SimProcess sim(dir_.path(), "");
    ASSERT_TRUE(sim.ok()) << sim.err();
    RasPeer ras;
    ras.Send(sim.ras(), Grq(1, ras.port()));
    ASSERT_TRUE(ras.Receive(5000));
    ras.Send(sim.ras(), Rrq(2, ras.port(), false));
    ASSERT_TRUE(ras.Receive(5000));
    SignalPeer tcp(sim.sig());
    ASSERT_TRUE(tcp.connected());
    const std::vector<uint8_t> frame = Information();
    tcp.Send(frame);
    tcp.Send(frame);
    ASSERT_TRUE(WaitForLog(sim, "q931 recv n=2")) << sim.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // Saved here because sim is destroyed at the end of the block.
    ports_ = {sim.ras(), sim.sig()};
  }
  const std::string pcap = dir_.path() + "/sim.pcap";
  // The signalling stream is found by tshark's Q.931-over-TPKT heuristic.
  const std::vector<std::string> decode = {"-d", "udp.port==" + std::to_string(ports_[0]) + ",h225"};
  std::vector<std::string> args = {"tshark", "-n", "-r", pcap};
  args.insert(args.end(), decode.begin(), decode.end());
  // Copied before the field options are added to args, so that the two runs share the file and the
  // decode rule but not the output format.
  std::vector<std::string> verbose = args;
  verbose.push_back("-V");
  const std::string text = handset_testing::RunTool(dir_.path(), verbose);
  EXPECT_FALSE(Has(text, "Malformed Packet")) << text;
  EXPECT_FALSE(Has(text, "[Expert Info (Error")) << text;
  args.insert(args.end(), {"-T", "fields", "-e", "frame.protocols", "-e", "h225.RasMessage", "-e",
                           "h225.h323_message_body"});
  // If both signalling messages share a segment, their values appear in one cell as "4,4".
  args.insert(args.end(), {"-E", "occurrence=a", "-E", "aggregator=,"});
  const auto rows = handset_testing::Rows(handset_testing::RunTool(dir_.path(), args));
  // The two signalling frames may come in one segment or two.
  ASSERT_GE(rows.size(), 5u) << text;
  // The first four rows are the RAS exchange in the order it took place: each request, then its
  // answer.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Has(rows[i][0], "udp:h225")) << rows[i][0];
  EXPECT_EQ(rows[0][1], "0");  // GRQ
  EXPECT_EQ(rows[1][1], "1");  // GCF
  EXPECT_EQ(rows[2][1], "3");  // RRQ
  EXPECT_EQ(rows[3][1], "4");  // RCF
  std::string bodies;
  // Joining the cells of the remaining rows with commas gives the same text whether the messages
  // came in one segment or two.
  for (size_t i = 4; i < rows.size(); ++i) {
    ASSERT_GE(rows[i].size(), 3u) << ::testing::PrintToString(rows[i]) << text;
    EXPECT_TRUE(Has(rows[i][0], "tcp:q931") && Has(rows[i][0], "h225")) << rows[i][0];
    bodies += (bodies.empty() ? "" : ",") + rows[i][2];
  }
  EXPECT_EQ(bodies, "4,4");  // information, twice
}

TEST_F(CallServerSim, ClosesACallSignallingStreamThatIsNotTpkt) {
  ASSERT_TRUE(dir_.ok());
  SimProcess sim(dir_.path(), "");
  ASSERT_TRUE(sim.ok()) << sim.err();
  // The first stream has version 4 with a correct length of 8. The second has the right version
  // but a length of 2, less than the four octets of the TPKT header itself.
  for (const std::vector<uint8_t>& bad :
       {std::vector<uint8_t>{0x04, 0x00, 0x00, 0x08, 1, 2, 3, 4}, std::vector<uint8_t>{0x03, 0x00, 0x00, 0x02}}) {
    SignalPeer tcp(sim.sig());
    ASSERT_TRUE(tcp.connected());
    tcp.Send(bad);
    EXPECT_TRUE(tcp.ClosedWithin(5000));
  }
  // The log names the value that was wrong: the version in the first case, the length in the
  // second.
  EXPECT_TRUE(Has(sim.log(), "q931 error framing {bad_tpkt_version,4}")) << sim.log();
  EXPECT_TRUE(Has(sim.log(), "q931 error framing {bad_tpkt_length,2}")) << sim.log();
  // The listener goes on.
  SignalPeer tcp(sim.sig());
  EXPECT_TRUE(tcp.connected());
}

// ---- the call server's crypto

TEST(CallServerSimCrypto, ErlangCryptoOffersTheH235Primitives) {
  handset_testing::TempDir dir("call-server-sim-crypto");
  ASSERT_TRUE(dir.ok());
  // -pa adds the simulator's folder to Erlang's code path, and -s calls sim_crypto_check:main.
  const std::string out = handset_testing::RunTool(
      dir.path(), {"erl", "-noshell", "-pa", CALL_SERVER_SIM_DIR, "-s", "sim_crypto_check", "main"});
  // The whole output is compared, so a missing primitive, a different order or an extra warning
  // line fails the test.
  EXPECT_EQ(out, "ok hmac_sha1\nok aes_128_ctr\nok des_ecb\nok dh\n");
}

}  // namespace
