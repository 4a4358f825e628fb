// tshark as the referee of message preparation: every prepared alternative,
// its mandatory components filled by the test, dissects as H.225.0 RAS
// with its alternative, the sequence number given, the version 2 protocol
// identifier where the alternative has one, and no optional component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "tests/support/run_tool.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_samples.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/pcap_writer.h"

namespace {

using ras_testing::kSamples;
using ras_testing::Sample;

// tshark with its output in files of dir.
std::string Tshark(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "tshark");
  return handset_testing::RunTool(dir, args);
}

using handset_testing::Rows;

struct Frame {
  std::string name;
  uint32_t type;
  uint32_t seq;
  bool protocol;
  bool keepAlive;
};

class PreparedMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok()) << dir_.error();
    pcap_ = dir_.path() + "/ras.pcap";
    asn1tool::PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(pcap_, &error)) << error;
    // Frame 1: the unprepared GRQ, so that the filters below are seen to
    // find what the text holds.
    Add(&w, kSamples[0], nullptr, 0);
    for (const Sample& s : kSamples) {
      Add(&w, s, s.prepare, 1000 + s.type);
      frames_.push_back({s.name, s.type, 1000 + s.type, s.protocol, false});
    }
    Add(&w, kSamples[EmregistrationRequest_chosen - 1], EmASN1PrepareKARRQ, 2000);
    frames_.push_back({"KARRQ", EmregistrationRequest_chosen, 2000, true, true});
    ASSERT_TRUE(w.Close(&error)) << error;
  }

  void Add(asn1tool::PcapWriter* w, const Sample& s, EmASN1PrepareFn prepare, uint32_t seq) {
    std::vector<uint8_t> bytes;
    ras_testing::Prepared(s, prepare, seq, &bytes);
    std::string error;
    ASSERT_TRUE(w->WriteUdp(1719, 1719, bytes.data(), bytes.size(), &error)) << error;
  }

  // Frame numbers that match a display filter.
  std::vector<std::string> Matching(const std::string& filter) {
    std::vector<std::string> numbers;
    for (auto& row : Rows(Tshark(dir_.path(), {"-n", "-r", pcap_, "-Y", filter, "-T", "fields", "-e",
                                               "frame.number"})))
      numbers.push_back(row.empty() ? "" : row[0]);
    return numbers;
  }

  handset_testing::TempDir dir_{"ras-tshark"};
  std::string pcap_;
  std::vector<Frame> frames_;
};

TEST_F(PreparedMessages, DissectWithTheirAlternativeNumberAndProtocol) {
  std::string verbose = Tshark(dir_.path(), {"-n", "-r", pcap_, "-V"});
  EXPECT_EQ(verbose.find("Malformed Packet"), std::string::npos) << verbose;
  EXPECT_EQ(verbose.find("[Expert Info (Error"), std::string::npos) << verbose;

  auto rows = Rows(Tshark(dir_.path(),
                          {"-n", "-r", pcap_, "-T", "fields", "-E", "occurrence=a", "-E", "aggregator=,",
                           "-e", "frame.protocols", "-e", "h225.RasMessage", "-e", "h225.requestSeqNum", "-e",
                           "h225.protocolIdentifier", "-e", "h225.keepAlive"}));
  ASSERT_EQ(rows.size(), frames_.size() + 1);
  ASSERT_GE(rows[0].size(), 4u);
  EXPECT_EQ(rows[0][2], "999");
  EXPECT_EQ(rows[0][3], "0.0.8.2250.0.4");
  for (size_t i = 0; i < frames_.size(); ++i) {
    const Frame& f = frames_[i];
    SCOPED_TRACE(f.name);
    std::vector<std::string> row = rows[i + 1];
    row.resize(5);
    EXPECT_NE(row[0].find("udp:h225"), std::string::npos) << row[0];
    EXPECT_EQ(row[1], std::to_string(f.type - 1));  // tshark counts alternatives from 0
    EXPECT_EQ(row[2], std::to_string(f.seq));
    EXPECT_EQ(row[3], f.protocol ? "0.0.8.2250.0.2" : "");
    EXPECT_EQ(row[4], f.keepAlive ? "1" : "");
  }
}

TEST_F(PreparedMessages, CarryNoOptionalComponent) {
  // Frame 1 is the unprepared GRQ; the NonStandardMessage's data is
  // mandatory; the keep-alive request (last frame) keeps what was present.
  std::string nsm = std::to_string(2 + EmnonStandardMessage_chosen - 1);
  std::string karrq = std::to_string(frames_.size() + 1);
  EXPECT_EQ(Matching("h225.nonStandardData_element"), (std::vector<std::string>{"1", nsm, karrq}));
  EXPECT_TRUE(Matching("h225.tokens || h225.messageNotUnderstood").empty());
  EXPECT_TRUE(Matching("h225.gatekeeperIdentifier || h225.endpointAlias || h225.timeToLive").empty());
}

}  // namespace
