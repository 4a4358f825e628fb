// tshark as the referee: the RAS data files, encoded into one pcap, dissect
// as H.225.0 RAS without malformed packets or error-level expert items, with
// the message types and field values that were encoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "libmerrow/h323/h225ext.h"
#include "tests/tools/asn1tool/test_support.h"
#include "tools/asn1tool/codec.h"
#include "tools/asn1tool/pcap_writer.h"

namespace asn1tool {
namespace {

using test::DataFile;
using test::ReadFile;

// Expected fields of one frame; tshark lists repeated fields with ','.
struct Frame {
  const char* file;
  // Keyed by tshark's field name, with the text it prints as the value. A field left out here is
  // not compared for that frame.
  std::map<std::string, std::string> fields;
};

// Brings ToHex output to the lower case in which tshark prints octets. The unsigned char cast is
// needed because tolower is undefined for negative values other than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Encodes the inner message by itself, to be compared with the octets tshark finds inside the RAS
// message. A failed encoding marks the test as failed but does not stop it.
std::string CarriedHex(const char* file) {
  std::vector<uint8_t> octets;
  std::string error;
  EXPECT_TRUE(EncodeText(*FindPdu(h225ext, "NonStandardDataMessage"), ReadFile(DataFile(file)), &octets, &error))
      << error;
  return Lower(ToHex(octets.data(), octets.size()));
}

const char* const kProtocol = "0.0.8.2250.0.2";
const char* const kH225ext = "2.16.840.1.2.4.2.1";

// The order here is the order of the packets in the pcap, and the tests match output lines to
// entries by position. h225.RasMessage is the index of the chosen alternative counted from 0, so
// an RRQ is 3 and a UCF is 7.
std::vector<Frame> Frames() {
  return {
      {"grq.txt",
       {{"h225.RasMessage", "0"}, {"h225.requestSeqNum", "1"}, {"h225.protocolIdentifier", kProtocol},
        {"h225.ipV4", "10.0.0.2"}, {"h225.ipV4_port", "1719"}, {"h225.h323_ID", "handset-1"}}},
      {"gcf.txt",
       {{"h225.RasMessage", "1"}, {"h225.requestSeqNum", "1"}, {"h225.protocolIdentifier", kProtocol},
        {"h225.gatekeeperIdentifier", "GK-Main"}, {"h225.ipV4", "10.0.0.1"}, {"h225.ipV4_port", "1719"}}},
      {"rrq_full.txt",
       {{"h225.RasMessage", "3"}, {"h225.requestSeqNum", "2"}, {"h225.protocolIdentifier", kProtocol},
        {"h225.ipV4", "10.0.0.2,10.0.0.2"}, {"h225.ipV4_port", "1720,1719"},
        {"h225.h323_ID", "handset-1,handset-1"}, {"h225.dialledDigits", "4711"},
        {"h225.gatekeeperIdentifier", "GK-Main"}, {"h225.manufacturerCode", "4660"},
        {"h225.productId", "Handset"}, {"h225.keepAlive", "0"}, {"h225.timeToLive", "300"},
        {"h225.object", kH225ext}, {"data.data", CarriedHex("login_request.txt")},
        {"h235.tokenOID", "0.0.8.235.0.2.5"}, {"h235.generalID", "GK-Main"},
        {"h235.hash", "00112233445566778899aabbccddeeff"}}},
      {"rrq_keepalive.txt",
       {{"h225.RasMessage", "3"}, {"h225.requestSeqNum", "4"}, {"h225.protocolIdentifier", kProtocol},
        {"h225.keepAlive", "1"}, {"h225.endpointIdentifier", "EP-0042"}, {"h225.timeToLive", "300"}}},
      {"rcf.txt",
       {{"h225.RasMessage", "4"}, {"h225.requestSeqNum", "2"}, {"h225.protocolIdentifier", kProtocol},
        {"h225.ipV4", "10.0.0.1"}, {"h225.ipV4_port", "1720"}, {"h225.h323_ID", "handset-1"},
        {"h225.dialledDigits", "4711"}, {"h225.endpointIdentifier", "EP-0042"},
        {"h225.gatekeeperIdentifier", "GK-Main"}}},
      {"urq.txt",
       {{"h225.RasMessage", "6"}, {"h225.requestSeqNum", "5"}, {"h225.ipV4", "10.0.0.2"},
        {"h225.ipV4_port", "1720"}, {"h225.h323_ID", "handset-1"}, {"h225.endpointIdentifier", "EP-0042"},
        {"h225.gatekeeperIdentifier", "GK-Main"}}},
      {"ucf.txt", {{"h225.RasMessage", "7"}, {"h225.requestSeqNum", "5"}}},
      {"nsm.txt",
       {{"h225.RasMessage", "23"}, {"h225.requestSeqNum", "6"}, {"h225.object", kH225ext},
        {"data.data", CarriedHex("switch_info_request.txt")}}},
  };
}

// Severities are compared as numbers: this value and anything above it fails, lower grades pass.
constexpr uint32_t kExpertError = 0x00800000;

// SetUp writes a fresh pcap for each test, with one UDP frame per entry of frames_, and RunTshark
// then reads it as often as a test needs. A fatal failure in SetUp keeps the test body from
// running.
class TsharkCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    pcap_ = dir_.path() + "/ras.pcap";
    PcapWriter w;
    std::string error;
    ASSERT_TRUE(w.Open(pcap_, &error)) << error;
    for (const Frame& f : frames_) {
      std::vector<uint8_t> octets;
      ASSERT_TRUE(EncodeText(*FindPdu(em_h225, "RasMessage"), ReadFile(DataFile(f.file)), &octets, &error))
          << f.file << ": " << error;
      // Port 1719 on both sides lets tshark choose the RAS dissector without a decode option.
      ASSERT_TRUE(w.WriteUdp(1719, 1719, octets.data(), octets.size(), &error)) << error;
    }
    ASSERT_TRUE(w.Close(&error)) << error;
  }

  // tshark over the pcap with checksum validation on (UDP 1719 is RAS by
  // default); fails the test when tshark cannot run.
  test::RunResult RunTshark(std::vector<std::string> extra) {
    // -n turns name resolution off, so ports and addresses are printed as the numbers that
    // Frames() lists.
    std::vector<std::string> argv = {"tshark", "-n", "-r", pcap_, "-o", "ip.check_checksum:TRUE",
                                     "-o", "udp.check_checksum:TRUE"};
    // The caller's options go last; the capture and checksum settings are the same for every run.
    argv.insert(argv.end(), extra.begin(), extra.end());
    test::RunResult r = test::Run(argv, dir_.path());
    EXPECT_EQ(r.spawnError, 0) << "tshark is not installed (tools/setup-deps.sh installs it)";
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }

  test::TempDir dir_;
  std::string pcap_;
  std::vector<Frame> frames_ = Frames();
};

TEST_F(TsharkCheck, DissectsWithoutMalformedPacketsOrErrors) {
  // The full text tree is searched for the markers tshark prints; the second run then checks the
  // same matters field by field.
  test::RunResult r = RunTshark({"-V"});
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.find("Malformed Packet"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[Expert Info (Error"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Bad checksum"), std::string::npos) << r.out;

  // Prints one line per frame with tab-separated columns. A frame with several expert items has
  // all their severities in one column, joined by commas.
  r = RunTshark({"-T", "fields", "-E", "occurrence=a", "-E", "aggregator=,", "-e", "frame.number", "-e",
              "frame.protocols", "-e", "_ws.expert.severity", "-e", "ip.checksum.status", "-e",
              "udp.checksum.status"});
  std::istringstream lines(r.out);
  std::string line;
  size_t n = 0;
  while (std::getline(lines, line)) {
    ++n;
    std::vector<std::string> col;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '\t');) col.push_back(c);
    // The split yields no cell for an empty last column. Resizing keeps the indexes below in
    // range, and a missing cell then compares as empty text.
    col.resize(5);
    SCOPED_TRACE(line);
    EXPECT_NE(col[1].find("eth:ethertype:ip:udp:h225"), std::string::npos);
    std::istringstream sev(col[2]);
    // Base 0 accepts decimal as well as 0x notation. A frame without expert items has an empty
    // column, and the loop does not run.
    for (std::string s; std::getline(sev, s, ',');) EXPECT_LT(std::stoul(s, nullptr, 0), kExpertError);
    EXPECT_EQ(col[3], "1");  // checksum good (0 bad, 2 unverified)
    EXPECT_EQ(col[4], "1");
  }
  // Without this count, output with no lines at all would pass the loop.
  EXPECT_EQ(n, frames_.size());
}

TEST_F(TsharkCheck, FieldsAreThoseEncoded) {
  std::vector<std::string> names;
  // Collects the fields of all frames once each, in the order first met. One tshark run then asks
  // for the whole list, and names[i] is column i of every line.
  for (const Frame& f : frames_)
    for (const auto& [name, value] : f.fields) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
  std::vector<std::string> args = {"-T", "fields", "-E", "occurrence=a", "-E", "aggregator=,"};
  for (const std::string& name : names) {
    args.push_back("-e");
    args.push_back(name);
  }
  test::RunResult r = RunTshark(args);
  std::istringstream lines(r.out);
  std::string line;
  size_t frame = 0;
  while (std::getline(lines, line)) {
    // Checked before frames_ is indexed, so a surplus line ends the test instead of reading past
    // the end.
    ASSERT_LT(frame, frames_.size()) << line;
    std::vector<std::string> col;
    std::istringstream cells(line);
    for (std::string c; std::getline(cells, c, '\t');) col.push_back(c);
    col.resize(names.size());
    const Frame& f = frames_[frame++];
    for (size_t i = 0; i < names.size(); ++i) {
      auto it = f.fields.find(names[i]);
      // Other frames' fields are columns here too and are passed over. For ucf.txt only the
      // message type and sequence number are compared.
      if (it != f.fields.end()) {
        EXPECT_EQ(col[i], it->second) << f.file << " " << names[i];
      }
    }
  }
  EXPECT_EQ(frame, frames_.size());
}

}  // namespace
}  // namespace asn1tool
