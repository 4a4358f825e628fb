// The handset booted whole by tools/run-handset with a toolkit card: the
// terminal profile reaches the card, a proactive command the card announces
// at the start and one queued live with boardctl are fetched and answered,
// and tshark reads the terminal responses the card was sent.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/handset_app/PROT/spv/stk/stk_tshark.h"
#include "tests/support/own_address.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_cards.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

// POLL INTERVAL of 2 seconds, command 1, announced by the card after the
// profile, so that the handset polls the card while it is idle; POLLING
// OFF, command 2, queued on the running handset and fetched at a poll.
constexpr const char* kPollInterval = "D00D81030103008202818284020102";
constexpr const char* kPollingOff = "D009810302040082028182";

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A card of phase 3 (EF Phase 03) without a PIN, with the first command.
std::string ToolkitCard() {
  std::string card = handset_testing::kCardWithNames;
  const std::string phase2 = "ef 6FAE parent=7F20 size=1 read=0 update=F data=02";
  card.replace(card.find(phase2), phase2.size(), "ef 6FAE parent=7F20 size=1 read=0 update=F data=03");
  return card + "proactive " + kPollInterval + "\n";
}

class ToolkitRun : public ::testing::Test {
 protected:
  // The lines of `boardctl sim toolkit` that start with `kind` (none before
  // the board is up).
  std::vector<std::string> Sent(const std::string& kind) {
    std::vector<std::string> out;
    const handset_testing::RunResult r =
        handset_testing::RunProgram({BOARDCTL_PATH, "--root", Root(), "sim", "toolkit"}, Side());
    const std::string text = r.status == 0 ? r.out : "";
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.rfind(kind + " ", 0) == 0) out.push_back(line.substr(kind.size() + 1));
      at = end + 1;
    }
    return out;
  }
  // Waits until the card was sent `n` terminal responses.
  bool WaitResponses(size_t n) {
    for (int i = 0; i < 1200; ++i) {
      if (Sent("response").size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  std::string Root() const { return dir_.path() + "/root"; }
  // The folder of the reader's own programs' output, apart from the
  // handset's.
  std::string Side() const {
    const std::string side = dir_.path() + "/side";
    mkdir(side.c_str(), 0700);
    return side;
  }

  handset_testing::TempDir dir_{"e2e-toolkit"};
};

TEST_F(ToolkitRun, TheCardGetsTheProfileAndTheResponsesToItsCommands) {
  ASSERT_TRUE(dir_.ok());
  const std::string card = dir_.path() + "/card.txt";
  std::ofstream(card) << ToolkitCard();
  const std::string done = dir_.path() + "/done";
  std::vector<std::string> profiles, responses;
  bool answered = false;
  // The test reads the card while the handset runs; the script waits on
  // the file it writes once it is done.
  std::thread reader([&] {
    if (WaitResponses(1)) {
      handset_testing::RunProgram({BOARDCTL_PATH, "--root", Root(), "sim", "proactive", kPollingOff}, Side());
      answered = WaitResponses(2);
    }
    profiles = Sent("profile");
    responses = Sent("response");
    std::ofstream(done) << "finished\n";
  });
  std::ofstream(dir_.path() + "/script") << "wait-in " << done << " finished\n";
  const handset_testing::RunResult r = handset_testing::RunProgram(
      {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build", "--root", Root(),
       "--call-server", "--state", dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
       handset_testing::OwnAddress(), "--sim-card", card},
      dir_.path());
  reader.join();
  const std::string out = r.out + r.err;
  ASSERT_EQ(r.status, 0) << out;
  ASSERT_TRUE(answered) << out;
  // The default terminal profile, once.
  ASSERT_EQ(profiles.size(), 1u) << out;
  EXPECT_EQ(profiles[0], "FFFFFFFF1F0100DF1E00020000080926");
  ASSERT_EQ(responses.size(), 2u) << out;
  const auto rows = stk_testing::Dissect(
      {{stk_testing::kInsFetch, FromHex(kPollInterval)},
       {stk_testing::kInsTerminalResponse, FromHex(responses[0])},
       {stk_testing::kInsFetch, FromHex(kPollingOff)},
       {stk_testing::kInsTerminalResponse, FromHex(responses[1])}},
      {"etsi_cat.comp_tlv.cmd_nr", "etsi_cat.comp_tlv.cmd_type", "etsi_cat.comp_tlv.src_dev",
       "etsi_cat.comp_tlv.dst_dev", "etsi_cat.comp_tlv.result"});
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) ASSERT_GE(row.size(), 4u);
  // Each response echoes its command, goes from the terminal to the card
  // and reports success.
  for (int i : {1, 3}) {
    ASSERT_EQ(rows[i].size(), 5u);
    EXPECT_EQ(rows[i][0], rows[i - 1][0]);
    EXPECT_EQ(rows[i][1], rows[i - 1][1]);
    EXPECT_EQ(rows[i][2], "0x82");
    EXPECT_EQ(rows[i][3], "0x81");
    EXPECT_EQ(rows[i][4], "0x00");
  }
  EXPECT_EQ(rows[1][1], "0x03");
  EXPECT_EQ(rows[3][1], "0x04");
}

}  // namespace
