// Two handsets booted whole against one switch, A with a toolkit card: A
// calls B, B answers, and a SEND DTMF queued on A's card while they talk
// sends its digits through the call as key frames to the switch; the card
// gets its terminal response, read by tshark.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/handset_app/PROT/spv/stk/stk_tshark.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"
#include "tests/support/sim_cards.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;
using namespace handset_testing::board_keys;

// POLL INTERVAL of 2 seconds, announced by the card after the profile, so
// that the handset polls the card and fetches what is queued live.
constexpr const char* kPollInterval = "D00D81030103008202818284020102";

// A fixed switch clock, so that the call screen's clock line stays.
constexpr const char* kScenario = "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}, {appearance_label, true}]}.\n";

// The call screen's running time balloon (tests/e2e/golden/timer_field.mask).
const look_testing::MaskRect kTimerField =
    look_testing::ReadMaskFile(std::string(LOOK_GOLDEN_DIR) + "/timer_field.mask");

std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// A card of phase 3 the handset registers with, its first command the poll
// interval.
std::string ToolkitCard() {
  std::string card = handset_testing::WithProfileIdentity(handset_testing::kCardWithNames);
  const std::string phase2 = "ef 6FAE parent=7F20 size=1 read=0 update=F data=02";
  card.replace(card.find(phase2), phase2.size(), "ef 6FAE parent=7F20 size=1 read=0 update=F data=03");
  return card + "proactive " + kPollInterval + "\n";
}

// A proactive command: command details, device identities from the card
// to the terminal, then `tlvs`.
std::string Command(uint8_t number, uint8_t type, uint8_t qualifier, const std::string& tlvs) {
  char head[32];
  std::snprintf(head, sizeof head, "8103%02X%02X%02X82028182", number, type, qualifier);
  const std::string body = head + tlvs;
  char length[8];
  std::snprintf(length, sizeof length, "D0%02X", static_cast<unsigned>(body.size() / 2));
  return length + body;
}

class ToolkitDtmfRun : public ::testing::Test, public handset_testing::TwoHandsets {
 protected:
  ToolkitDtmfRun() : TwoHandsets("e2e-toolkit-dtmf") {}

  // The lines of A's `boardctl sim toolkit` that start with `kind`.
  std::vector<std::string> Sent(const handset_testing::Handset& a, const std::string& kind) {
    std::vector<std::string> out;
    const handset_testing::RunResult r =
        handset_testing::RunProgram({BOARDCTL_PATH, "--root", a.root(), "sim", "toolkit"}, Side());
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
  std::string Side() const {
    const std::string side = dir_.path() + "/side";
    mkdir(side.c_str(), 0700);
    return side;
  }
  std::string Done() const { return dir_.path() + "/done"; }
  // Queues `command` on A's card; a refusal (the board busy) is tried
  // again. The last try's words, for the test's context.
  std::string Queue(const handset_testing::Handset& a, const std::string& command) {
    handset_testing::RunResult r;
    for (int i = 0; i < 5; ++i) {
      r = handset_testing::RunProgram({BOARDCTL_PATH, "--root", a.root(), "sim", "proactive", command}, Side());
      if (r.status == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return "boardctl sim proactive: status " + std::to_string(r.status) + " " + r.out + r.err;
  }
  std::string Shot(const std::string& name) const { return dir_.path() + "/" + name + ".png"; }
  void ExpectGolden(const std::string& name, const std::vector<look_testing::MaskRect>& masks = {}) {
    SCOPED_TRACE(name);
    plat::png::Picture565 got;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(Shot(name), &got, &err)) << err;
    handset_testing::TempDir scratch("e2e-toolkit-dtmf-shots");
    look_testing::ExpectGoldenPicture(name, got, scratch.path(), masks);
  }
};

const std::vector<std::string> kResponseFields = {"etsi_cat.comp_tlv.cmd_nr", "etsi_cat.comp_tlv.cmd_type",
                                                  "etsi_cat.comp_tlv.src_dev", "etsi_cat.comp_tlv.dst_dev",
                                                  "etsi_cat.comp_tlv.result"};

// SEND DTMF "Tones" with 5, 8, 9, 0 (BCD 85 09) queued once the call
// talks: each digit reaches the switch as A's key frame, and the card gets
// success.
TEST_F(ToolkitDtmfRun, SendDtmfInACallReachesTheSwitchAsKeyFrames) {
  ASSERT_TRUE(dir_.ok());
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string dtmf = Command(40, 0x14, 0x00, "8505546F6E6573" "AC028509");
  const std::string card = dir_.path() + "/card.txt";
  std::ofstream(card) << ToolkitCard();
  std::ofstream(Scenario()) << kScenario;
  std::ofstream(Done()) << "";

  const std::string key = "sleep 0.7\nboard key press ";
  const std::string a_script = "uiprint\nprinton MMI\n"
                               "wait switch line ext=4711\n"
                               "wait switch line ext=4712\n"
                               "sleep 2\n"
                               "board key press 4\n" + key + kSend + "\nsleep 4\n"
                               "board key press 7\n" + key + "1\n" + key + "2\n"
                               "wait switch connect 4711 4712\n"
                               "wait-in " + a.dir + "/stdout STK> screen notification for command 40\n"
                               "sleep 0.5\nboard screenshot " + Shot("e2e_toolkit_dtmf_notice") + " 1\n"
                               "wait-in " + Done() + " finished\n"
                               "sleep 1\n"
                               "board key press " + kEnd + "\n"
                               "sleep 2\n";
  const std::string b_script = "wait switch ring from=4711 to=4712\n"
                               "sleep 1\n"
                               "board key press " + std::string(kSend) + "\n"
                               "wait-in " + Done() + " finished\n"
                               "wait switch end ext=4711\n"
                               "sleep 2\n";
  for (handset_testing::Handset* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  std::ofstream(a.dir + "/script") << a_script;
  std::ofstream(b.dir + "/script") << b_script;

  // Once the call talks and the card's first command is answered, the
  // SEND DTMF is queued; then the response and the key frames are awaited.
  bool connected = false, answered = false, last_before_response = false;
  std::vector<std::string> responses;
  std::string queued;
  std::thread reader([&] {
    std::ofstream progress(Done(), std::ios::app);
    for (int i = 0; i < 1200 && !connected; ++i) {
      connected = Has(SimLog(), "switch connect 4711 4712") && !Sent(a, "response").empty();
      if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (connected) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      queued = Queue(a, dtmf);
      for (int i = 0; i < 600 && !answered; ++i) {
        answered = Sent(a, "response").size() >= 2;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      // The response follows the last digit's key frame.
      if (answered) last_before_response = Has(SimLog(), "switch uplink ext=4711 key 0 press");
      for (int i = 0; i < 200 && !Has(SimLog(), "switch uplink ext=4711 key 0 press"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      responses = Sent(a, "response");
    }
    progress << "finished" << std::endl;
  });
  const auto [ra, rb] = handset_testing::RunPair(Args(a, false, "password", {"--sim-card", card}), a.dir,
                                                 Args(b, true), b.dir, State());
  reader.join();
  a.Finish(ra);
  b.Finish(rb);
  const std::string log = SimLog();
  auto context = [&] { return queued + "\nA:\n" + a.out + "\nB:\n" + b.out + "\nswitch:\n" + log; };
  ASSERT_EQ(a.status, 0) << context();
  ASSERT_EQ(b.status, 0) << context();
  ASSERT_TRUE(connected) << context();
  ASSERT_TRUE(answered) << context();

  // Every digit of the string, in order after the dialled ones, a key
  // frame of A's at the switch.
  size_t at = log.find("switch connect 4711 4712");
  ASSERT_NE(at, std::string::npos);
  for (const char* k : {"5", "8", "9", "0"}) {
    const std::string press = std::string("switch uplink ext=4711 key ") + k + " press";
    const size_t found = log.find(press, at);
    EXPECT_NE(found, std::string::npos) << press << "\n" << context();
    if (found != std::string::npos) at = found;
  }

  EXPECT_TRUE(last_before_response) << context();
  // The alpha shown while the digits go, over the call.
  EXPECT_TRUE(Has(a.out, "STK> screen notification for command 40")) << context();
  ExpectGolden("e2e_toolkit_dtmf_notice", {kTimerField});

  ASSERT_EQ(responses.size(), 2u) << context();
  const auto rows = stk_testing::Dissect({{stk_testing::kInsFetch, FromHex(dtmf)},
                                          {stk_testing::kInsTerminalResponse, FromHex(responses[1])}},
                                         kResponseFields);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 5u) << responses[1];
  EXPECT_EQ(rows[1][0], rows[0][0]);
  EXPECT_EQ(rows[1][1], "0x14");
  EXPECT_EQ(rows[1][2], "0x82");
  EXPECT_EQ(rows[1][3], "0x81");
  EXPECT_EQ(rows[1][4], "0x00") << responses[1];
}

// SET UP CALL "Call B" to 4712 queued on A's card while both are
// registered: the confirmation shown, Yes, the switch rings B from A; the
// card gets success once the number is dialled, read by tshark.
TEST_F(ToolkitDtmfRun, SetUpCallAcceptedRingsTheOtherHandset) {
  ASSERT_TRUE(dir_.ok());
  handset_testing::Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  handset_testing::Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  const std::string call = Command(41, 0x10, 0x00, "850643616C6C2042" "8603817421");
  const std::string card = dir_.path() + "/card.txt";
  std::ofstream(card) << ToolkitCard();
  std::ofstream(Scenario()) << kScenario;
  std::ofstream(Done()) << "";

  const std::string a_script = "uiprint\nprinton MMI\n"
                               "wait switch line ext=4711\n"
                               "wait switch line ext=4712\n"
                               "wait-in " + a.dir + "/stdout STK> screen set up call for command 41\n"
                               "sleep 1\nboard screenshot " + Shot("e2e_toolkit_set_up_call") + " 1\n"
                               "board key press f20\n"
                               "wait switch ring from=4711 to=4712\n"
                               "wait-in " + Done() + " finished\n"
                               "sleep 1\n"
                               "board key press " + kEnd + "\n"
                               "sleep 2\n";
  const std::string b_script = "wait switch ring from=4711 to=4712\n"
                               "sleep 1\n"
                               "board key press " + std::string(kSend) + "\n"
                               "wait-in " + Done() + " finished\n"
                               "wait switch end ext=4711\n"
                               "sleep 2\n";
  for (handset_testing::Handset* h : {&a, &b}) ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
  std::ofstream(a.dir + "/script") << a_script;
  std::ofstream(b.dir + "/script") << b_script;

  // Once both are registered and the card's first command is answered,
  // the SET UP CALL is queued; then its response is awaited.
  bool ready = false, answered = false;
  std::vector<std::string> responses;
  std::string queued;
  std::thread reader([&] {
    std::ofstream progress(Done(), std::ios::app);
    for (int i = 0; i < 1200 && !ready; ++i) {
      const std::string log = SimLog();
      ready = Has(log, "switch line ext=4711") && Has(log, "switch line ext=4712") && !Sent(a, "response").empty();
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (ready) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      queued = Queue(a, call);
      for (int i = 0; i < 600 && !answered; ++i) {
        answered = Sent(a, "response").size() >= 2;
        if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      responses = Sent(a, "response");
    }
    progress << "finished" << std::endl;
  });
  const auto [ra, rb] = handset_testing::RunPair(Args(a, false, "password", {"--sim-card", card}), a.dir,
                                                 Args(b, true), b.dir, State());
  reader.join();
  a.Finish(ra);
  b.Finish(rb);
  const std::string log = SimLog();
  auto context = [&] { return queued + "\nA:\n" + a.out + "\nB:\n" + b.out + "\nswitch:\n" + log; };
  ASSERT_EQ(a.status, 0) << context();
  ASSERT_EQ(b.status, 0) << context();
  ASSERT_TRUE(ready) << context();
  ASSERT_TRUE(answered) << context();
  EXPECT_TRUE(Has(log, "switch ring from=4711 to=4712")) << context();
  ExpectGolden("e2e_toolkit_set_up_call");

  ASSERT_EQ(responses.size(), 2u) << context();
  const auto rows = stk_testing::Dissect({{stk_testing::kInsFetch, FromHex(call)},
                                          {stk_testing::kInsTerminalResponse, FromHex(responses[1])}},
                                         kResponseFields);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 5u) << responses[1];
  EXPECT_EQ(rows[1][0], rows[0][0]);
  EXPECT_EQ(rows[1][1], "0x10");
  EXPECT_EQ(rows[1][2], "0x82");
  EXPECT_EQ(rows[1][3], "0x81");
  EXPECT_EQ(rows[1][4], "0x00") << responses[1];
}

}  // namespace
