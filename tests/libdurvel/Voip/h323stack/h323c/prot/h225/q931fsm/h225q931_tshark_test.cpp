// tshark as the referee of what the stack builds: a call between two stack
// instances and the messages the state machine prepares on its own, each in
// a TPKT on TCP 1720, dissect as Q.931 with H.225.0 user information,
// without malformed packets or error-level expert items, with the values
// that were built.

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/q931fsm/q931_peer.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

using asn1tool::Direction;
using q931fsm_testing::Peer;
using q931fsm_testing::UserInfo;

constexpr uint16_t kHandsetPort = 49300;
// Severities grow with their gravity, so notes and warnings are numbers below this one.
constexpr uint32_t kExpertError = 0x00800000;

using SpawnResult = handset_testing::RunResult;

// One frame: who sent it and the fields tshark must show.
struct Frame {
  Direction direction;
  std::vector<uint8_t> octets;
  // Holds only what this frame is checked for; fields that other frames name are not looked at
  // here.
  std::map<std::string, std::string> fields;
};

const char* const kProtocol = "0.0.8.2250.0.2";

// SetUp plays the call and writes it to a capture file, frame by frame as built; each test then
// lets tshark read that file and compares its lines with frames_ in the same order.
class TsharkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok()) << dir_.error();
    Peer handset(0x0101), server(0);
    UserInfo setup(Emsetup_chosen), proceeding(EmcallProceeding_chosen),
        connect(Emh323_message_body_connect_chosen), release(EmreleaseComplete_chosen);
    // Gives the SETUP the token in which tshark finds the password field expected below.
    setup.AddToken();

    Add(Direction::kToPeer, handset.Send(EM_Q931_STIM_SETUP_REQ, &setup),
        {{"q931.message_type", "0x05"}, {"q931.call_ref_flag", "0"}, {"q931.call_ref", "0101"},
         {"q931.information_transfer_capability", "0x08"}, {"q931.uil1", "0x05"},
         {"h225.h323_message_body", "0"}, {"h225.protocolIdentifier", kProtocol},
         {"h225.dialledDigits", "4711"}, {"h225.conferenceID", "11223344-5566-7788-99aa-bbccddeef001"},
         {"h235.password", "S3cr3tPw"}});
    ASSERT_EQ(server.Receive(frames_.back().octets), 0u);
    // Without this the server would answer with reference 0, and the frames below expect 0101 from
    // both sides, with only the flag differing.
    server.ctx.crv = server.in->q931Msg.q931rec.crv;

    Add(Direction::kFromPeer, server.Send(EM_Q931_STIM_PROCEEDING_REQ, &proceeding),
        {{"q931.message_type", "0x02"}, {"q931.call_ref_flag", "1"}, {"q931.call_ref", "0101"},
         {"h225.h323_message_body", "1"}, {"h225.protocolIdentifier", kProtocol}});
    ASSERT_EQ(handset.Receive(frames_.back().octets), 0u);

    Add(Direction::kToPeer, handset.Send(EM_Q931_STIM_STATUS_ENQ_REQ, nullptr),
        {{"q931.message_type", "0x75"}});
    ASSERT_EQ(server.Receive(frames_.back().octets), 0u);
    // No request is made here: receiving the enquiry already prepared the STATUS, and Build only
    // writes it out. Cause 30 answers an enquiry, and state 9 is Incoming Call Proceeding, reached
    // by the CALL PROCEEDING sent before.
    Add(Direction::kFromPeer, server.Build(nullptr),
        {{"q931.message_type", "0x7d"}, {"q931.cause_location", "0"}, {"q931.cause_value", "30"},
         {"q931.call_state", "0x09"}});
    ASSERT_EQ(handset.Receive(frames_.back().octets), 0u);

    Add(Direction::kFromPeer, server.Send(EM_Q931_STIM_SETUP_RSP, &connect),
        {{"q931.message_type", "0x07"}, {"h225.h323_message_body", "2"},
         {"h225.protocolIdentifier", kProtocol}});
    // Takes the handset to Active, state 10, which the STATUS after the repeated CONNECT reports
    // as 0x0a.
    ASSERT_EQ(handset.Receive(frames_.back().octets), 0u);

    // A second CONNECT does not fit the Active state: STATUS with cause 101.
    ASSERT_EQ(handset.Receive(frames_.back().octets), 0u);
    Add(Direction::kToPeer, handset.Build(nullptr),
        {{"q931.message_type", "0x7d"}, {"q931.cause_location", "0"}, {"q931.cause_value", "101"},
         {"q931.call_state", "0x0a"}});

    Add(Direction::kToPeer, handset.Send(EM_Q931_STIM_RELEASE_REQ, &release),
        {{"q931.message_type", "0x5a"}, {"h225.h323_message_body", "5"},
         {"h225.protocolIdentifier", kProtocol}});
    // Clears the call at the server as well, which the Null case below depends on.
    ASSERT_EQ(server.Receive(frames_.back().octets), 0u);

    // An INFORMATION in Null: RELEASE COMPLETE with cause 81.
    _EmH225Q931Msg info{};
    // Made in memory and given straight to the state machine, so it never becomes a frame of the
    // capture. For the same reason the result has to be prepared by hand before the call.
    ASSERT_EQ(EmQ931InitMessage(EM_Q931_INFORMATION, &info.q931Msg, 0x0101, 0), 0u);
    server.result = {};
    server.result.outMsgPtr = server.out.get();
    ASSERT_EQ(EmH225Q931ProcMessage(&server.ctx, &info, 0, nullptr, 0, &server.result), 0u);
    Add(Direction::kFromPeer, server.Build(nullptr),
        {{"q931.message_type", "0x5a"}, {"q931.cause_location", "0"}, {"q931.cause_value", "81"}});

    pcap_ = dir_.path() + "/call.pcap";
    asn1tool::PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(pcap_, &error)) << error;
    for (const Frame& f : frames_)
      ASSERT_TRUE(w.WriteTpkt(kHandsetPort, asn1tool::kCallSignallingPort, f.direction,
                              f.octets.data(), f.octets.size(), &error))
          << error;
    // Must come before tshark opens the file, and a failed write can still show here.
    ASSERT_TRUE(w.Close(&error)) << error;
  }

  // Frames go into the capture in the order of these calls. An empty message means that the stack
  // built nothing and is a failure.
  void Add(Direction d, std::vector<uint8_t> octets, std::map<std::string, std::string> fields) {
    ASSERT_FALSE(octets.empty());
    frames_.push_back({d, std::move(octets), std::move(fields)});
  }

  // Checksum checking is switched on by hand, because the test below reads the checksum status. A
  // program that could not start is told apart from one that ended with an error.
  SpawnResult RunTshark(std::vector<std::string> extra) {
    std::vector<std::string> argv = {"tshark", "-n", "-r", pcap_, "-o", "ip.check_checksum:TRUE",
                                     "-o", "tcp.check_checksum:TRUE"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    SpawnResult r = handset_testing::RunProgram(argv, dir_.path());
    EXPECT_EQ(r.spawnError, 0) << "tshark is not installed (tools/setup-deps.sh installs it)";
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }

  // An empty last cell is lost: a line of "a", tab, tab gives two columns and not three. Callers
  // therefore resize the result before they index it.
  static std::vector<std::string> Columns(const std::string& line, char sep = '\t') {
    std::vector<std::string> col;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, sep);) col.push_back(c);
    return col;
  }

  handset_testing::TempDir dir_{"q931fsm-tshark"};
  std::string pcap_;
  std::vector<Frame> frames_;
};

TEST_F(TsharkCheck, DissectsEveryFrameWithoutMalformedPacketsOrErrors) {
  SpawnResult r = RunTshark({"-V"});
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find("Malformed Packet"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[Expert Info (Error"), std::string::npos) << r.out;

  // All occurrences are asked for, joined by commas, since one frame can have several expert
  // items.
  r = RunTshark({"-T", "fields", "-E", "occurrence=a", "-E", "aggregator=,", "-e", "frame.protocols",
              "-e", "_ws.expert.severity", "-e", "tcp.checksum.status", "-e", "tpkt.length"});
  std::istringstream lines(r.out);
  std::string line;
  size_t n = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(n, frames_.size()) << line;
    SCOPED_TRACE(line);
    std::vector<std::string> col = Columns(line);
    col.resize(4);
    EXPECT_NE(col[0].find("eth:ethertype:ip:tcp:q931"), std::string::npos);
    // The STATUS messages and others without user information have no H.225.0 layer to look for.
    if (frames_[n].fields.count("h225.h323_message_body")) {
      EXPECT_NE(col[0].find("q931:h225"), std::string::npos);
    }
    // A frame without expert items has an empty column, and the loop does not run. Base 0 lets the
    // number be decimal or hex.
    for (const std::string& s : Columns(col[1], ',')) {
      EXPECT_LT(std::stoul(s, nullptr, 0), kExpertError);
    }
    EXPECT_EQ(col[2], "1") << "checksum good";
    // The TPKT length includes its own four-octet header: a message of 100 octets shows 104.
    EXPECT_EQ(col[3], std::to_string(frames_[n].octets.size() + 4));
    ++n;
  }
  // The check inside the loop catches too many lines, this one too few.
  EXPECT_EQ(n, frames_.size());
}

// Collects the names from all frames so that one tshark run serves them all. Each name becomes a
// column, in the order of its first appearance.
TEST_F(TsharkCheck, FieldsAreThoseBuilt) {
  std::vector<std::string> names;
  for (const Frame& f : frames_)
    for (const auto& [name, value] : f.fields)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  // Takes the first occurrence only, so a field that comes again deeper in the message does not
  // add to the cell.
  std::vector<std::string> args = {"-T", "fields", "-E", "occurrence=f"};
  for (const std::string& name : names) {
    args.push_back("-e");
    args.push_back(name);
  }
  SpawnResult r = RunTshark(args);
  std::istringstream lines(r.out);
  std::string line;
  size_t frame = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(frame, frames_.size()) << line;
    std::vector<std::string> col = Columns(line);
    col.resize(names.size());
    // Raised here already, so a failure names the frame counted from 1, as tshark does.
    const Frame& f = frames_[frame++];
    for (size_t i = 0; i < names.size(); ++i) {
      auto it = f.fields.find(names[i]);
      if (it != f.fields.end()) {
        EXPECT_EQ(col[i], it->second) << "frame " << frame << " " << names[i];
      }
    }
  }
  EXPECT_EQ(frame, frames_.size());
}

}  // namespace
