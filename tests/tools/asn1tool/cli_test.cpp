// The asn1tool program: its commands, outputs, and exit codes on bad input.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "tests/tools/asn1tool/test_support.h"
#include "tools/asn1tool/codec.h"

namespace asn1tool {
namespace {

using test::DataFile;
using test::ReadFile;

class Cli : public ::testing::Test {
 protected:
  test::RunResult Tool(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), ASN1TOOL_BINARY);
    return test::Run(args, dir_.path(), input);
  }
  std::string GrqHex() {
    std::vector<uint8_t> octets;
    std::string error;
    EXPECT_TRUE(EncodeText(*FindPdu(em_h225, "RasMessage"), ReadFile(DataFile("grq.txt")), &octets, &error));
    return ToHex(octets.data(), octets.size());
  }
  test::TempDir dir_;
};

TEST_F(Cli, EncodePrintsHexWritesBinaryAndPcap) {
  test::RunResult r = Tool({"encode", "em_h225", "RasMessage", "--in", DataFile("grq.txt")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GrqHex() + "\n");

  r = Tool({"encode", "em_h225", "2"}, ReadFile(DataFile("grq.txt")));  // standard input, PDU number
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, GrqHex() + "\n");

  std::string bin = dir_.path() + "/grq.per", pcap = dir_.path() + "/grq.pcap";
  r = Tool({"encode", "em_h225", "RasMessage", "--in", DataFile("grq.txt"), "--out", bin, "--pcap", pcap,
            "--udp", "1719"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  std::string octets = ReadFile(bin);
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(octets.data()), octets.size()), GrqHex());
  std::string frames = ReadFile(pcap);
  ASSERT_EQ(frames.size(), 24 + 16 + 42 + octets.size());
  EXPECT_EQ(frames.substr(frames.size() - octets.size()), octets);
}

TEST_F(Cli, DecodePrintsTheTextFormBack) {
  test::RunResult r = Tool({"decode", "em_h225", "RasMessage", "--hex", GrqHex()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "gatekeeperRequest : {\n"
            "  requestSeqNum 1,\n"
            "  protocolIdentifier { 0 0 8 2250 0 2 },\n"
            "  rasAddress ipAddress : {\n"
            "    ip '0A000002'H,\n"
            "    port 1719\n"
            "  },\n"
            "  endpointType {\n"
            "    terminal { },\n"
            "    mc FALSE,\n"
            "    undefinedNode FALSE\n"
            "  },\n"
            "  endpointAlias {\n"
            "    h323-ID : \"handset-1\"\n"
            "  },\n"
            "  supportsAssignedGK FALSE\n"
            "}\n");
  std::string expected = r.out;
  std::string bin = dir_.path() + "/grq.per";
  ASSERT_EQ(Tool({"encode", "em_h225", "RasMessage", "--in", DataFile("grq.txt"), "--out", bin}).status, 0);
  r = Tool({"decode", "em_h225", "RasMessage", "--in", bin});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  r = Tool({"decode", "em_h225", "RasMessage", "--hex", GrqHex() + "00"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "asn1tool: note: 1 octets follow the value\n");
}

struct BadUse {
  const char* name;
  std::vector<std::string> args;
  std::string input;
  int status;
  const char* message;  // part of standard error
};
void PrintTo(const BadUse& c, std::ostream* os) { *os << c.name; }

class CliError : public Cli, public ::testing::WithParamInterface<BadUse> {};

TEST_P(CliError, ExitsWithAMessage) {
  test::RunResult r = Tool(GetParam().args, GetParam().input);
  EXPECT_EQ(r.status, GetParam().status) << r.err;
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliError,
    ::testing::Values(
        BadUse{"NoArguments", {}, "", 2, "usage: asn1tool encode"},
        BadUse{"UnknownCommand", {"print", "em_h225", "RasMessage"}, "", 2, "unknown command 'print'"},
        BadUse{"UnknownTable", {"encode", "h245", "X"}, "", 2, "unknown table 'h245'; tables: em_h225, em_h245, h225ext"},
        BadUse{"UnknownPdu", {"decode", "h225ext", "Login"}, "", 2,
               "no PDU 'Login' in h225ext; PDUs: 1 NonStandardDataMessage"},
        BadUse{"UnknownOption", {"encode", "em_h225", "RasMessage", "--pcapng", "x"}, "", 2, "unknown option '--pcapng'"},
        BadUse{"PcapWithoutPort", {"encode", "em_h225", "RasMessage", "--pcap", "x.pcap"}, "", 2,
               "--pcap and --udp go together"},
        BadUse{"BadPort", {"encode", "em_h225", "RasMessage", "--pcap", "x.pcap", "--udp", "70000"}, "", 2,
               "--udp needs a port number 0..65535, not '70000'"},
        BadUse{"HexAndOut", {"encode", "em_h225", "RasMessage", "--hex", "--out", "x"}, "", 2,
               "--hex and --out exclude each other"},
        BadUse{"MissingValue", {"decode", "em_h225", "RasMessage", "--hex"}, "", 2, "--hex needs a value"},
        BadUse{"BadText", {"encode", "em_h225", "RasMessage"}, "gatekeeperRequest : {\n  requestSeqNum 70000 }", 1,
               "<stdin>: line 2, column 17: 70000 is outside 1..65535"},
        BadUse{"MissingFile", {"encode", "em_h225", "RasMessage", "--in", "/nonexistent/grq.txt"}, "", 1,
               "/nonexistent/grq.txt: No such file or directory"},
        BadUse{"BadHex", {"decode", "em_h225", "RasMessage", "--hex", "02 2"}, "", 1, "--hex: odd number of hex digits"},
        BadUse{"TruncatedEncoding", {"decode", "em_h225", "RasMessage", "--hex", "0220"}, "", 1,
               "decoding failed: the encoding ends before the value does"},
        BadUse{"EmptyInput", {"decode", "em_h225", "RasMessage"}, "", 1, "decoding failed"}),
    [](const ::testing::TestParamInfo<BadUse>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace asn1tool
