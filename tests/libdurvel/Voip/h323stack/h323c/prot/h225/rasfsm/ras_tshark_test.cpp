// tshark as the referee of message preparation: every prepared alternative,
// its mandatory components filled by the test, dissects as H.225.0 RAS
// with its alternative, the sequence number given, the version 2 protocol
// identifier where the alternative has one, and no optional component.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/asn1/emasn1/em_h225.h"
#include "tests/libdurvel/Voip/h323stack/h323c/prot/h225/rasfsm/ras_samples.h"
#include "tests/support/temp_root.h"
#include "tools/asn1tool/pcap_writer.h"

extern char** environ;

namespace {

using ras_testing::kSamples;
using ras_testing::Sample;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs tshark (searched in PATH) with its output in files of dir.
std::string Tshark(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "tshark");
  std::string out = dir + "/stdout", err = dir + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "tshark is not installed (tools/setup-deps.sh installs it)";
  if (rc != 0) return "";
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(err);
  return ReadAll(out);
}

std::vector<std::vector<std::string>> Rows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream in(line);
    for (std::string c; std::getline(in, c, '\t');) cells.push_back(c);
    rows.push_back(cells);
  }
  return rows;
}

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
    ras_testing::Value v;
    ras_testing::Parse(s.text, &v);
    if (prepare != nullptr) {
      ASSERT_EQ(prepare(&v.ras, seq), 0u);
    }
    std::vector<uint8_t> bytes;
    ASSERT_EQ(plat::asn1::Encode(ras_testing::RasType(), &v.ras, &bytes), 0) << s.name;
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
