// The handset booted whole by tools/run-handset with a toolkit card: the
// terminal profile reaches the card, the proactive command the card
// announces at the start and those queued live with boardctl are fetched
// and answered, a toolkit timer's expiry reaches the card as an envelope,
// and tshark reads the responses and the envelope the card was sent; the
// card's menu is a main-menu item whose items reach the card as menu
// selection envelopes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/ring_levels.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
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

// A card of phase 3 (EF Phase 03) without a PIN, with menu selection
// among its services and the first command;
// with `registers`, one the handset keeps its Wi-Fi profiles with.
std::string ToolkitCard(bool registers) {
  std::string card = registers ? handset_testing::WithProfileIdentity(handset_testing::kCardWithNames)
                               : std::string(handset_testing::kCardWithNames);
  const std::string phase2 = "ef 6FAE parent=7F20 size=1 read=0 update=F data=02";
  card.replace(card.find(phase2), phase2.size(), "ef 6FAE parent=7F20 size=1 read=0 update=F data=03");
  // EF SST: menu selection (service 27) allocated and activated.
  const std::string sst = "ef 6F38 parent=7F20 size=9 read=1 update=4 data=FF3FFF0F0F0000003F";
  card.replace(card.find(sst), sst.size(), "ef 6F38 parent=7F20 size=9 read=1 update=4 data=FF3FFF0F0F0030003F");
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
  // Boots with the toolkit card, waits for the response to its first
  // command, then queues each of `live` on the running handset once the
  // one before it is answered; waits `envelopes` envelopes more, then reads
  // what the card was sent and stops the handset.
  // The screenshots `shots` + name + ".png" against their golden pictures.
  // `masks` are left out of the comparisons of every shot named.
  void ExpectShots(const std::string& shots, std::initializer_list<const char*> names,
                   const std::vector<look_testing::MaskRect>& masks = {}) {
    handset_testing::TempDir scratch("e2e-toolkit-shots");
    for (const char* name : names) {
      SCOPED_TRACE(name);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(shots + name + ".png", &got, &err)) << err << "\n" << out_;
      look_testing::ExpectGoldenPicture(name, got, scratch.path(), masks);
    }
  }

  // `after[i]`, when given, holds script lines run once command i is
  // queued (the user's keys on its screen). With `by_script` the script
  // queues each command once the one before it is answered, after
  // `prologue` (the traces turned on before the first is queued).
  // `envelopes_before[i]`, when given, is the number of envelopes the card
  // must have had before command i is queued (the card's answer to one).
  void Run(const std::vector<std::string>& live, size_t envelopes = 0, const std::vector<std::string>& after = {},
           bool by_script = false, const std::string& prologue = "",
           const std::vector<size_t>& envelopes_before = {}) {
    ASSERT_TRUE(dir_.ok());
    const std::string card = dir_.path() + "/card.txt";
    std::ofstream(card) << ToolkitCard(registers_);
    const std::string done = dir_.path() + "/done";
    std::ofstream progress(done);
    std::thread reader([&] {
      answered_ = WaitResponses(1);
      if (answered_) progress << "answered 0" << std::endl;
      for (size_t i = 0; answered_ && i < live.size(); ++i) {
        if (!by_script) {
          const size_t wanted = i < envelopes_before.size() ? envelopes_before[i] : 0;
          for (int j = 0; j < 600 && Sent("envelope").size() < wanted; ++j)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          handset_testing::RunProgram({BOARDCTL_PATH, "--root", Root(), "sim", "proactive", live[i]}, Side());
          progress << "queued " << i + 1 << std::endl;
        }
        answered_ = WaitResponses(i + 2);
        progress << "answered " << i + 1 << std::endl;
      }
      for (int i = 0; answered_ && i < 300 && Sent("envelope").size() < envelopes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      profiles_ = Sent("profile");
      responses_ = Sent("response");
      envelopes_ = Sent("envelope");
      progress << "finished" << std::endl;
    });
    // The script follows the reader; a wait runs out after 60 seconds, so
    // it waits for every fourth answer on the way.
    std::string script = prologue;
    for (size_t i = 0; i < live.size(); ++i) {
      if (by_script) {
        script += "wait-in " + done + " answered " + std::to_string(i) + "\nboard sim proactive " + live[i] + "\n";
        if (i < after.size()) script += after[i];
        continue;
      }
      if (i < after.size() && !after[i].empty())
        script += "wait-in " + done + " queued " + std::to_string(i + 1) + "\n" + after[i];
      if ((i + 1) % 4 == 0) script += "wait-in " + done + " answered " + std::to_string(i + 1) + "\n";
    }
    script += "wait-in " + done + " finished\n";
    std::ofstream(dir_.path() + "/script") << script;
    const handset_testing::RunResult r = handset_testing::RunProgram(
        {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset", "--no-build", "--root", Root(),
         "--call-server", "--state", dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
         handset_testing::OwnAddress(), "--sim-card", card},
        dir_.path());
    reader.join();
    out_ = r.out + r.err;
    status_ = r.status;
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
  bool registers_ = false;  // the card lets the handset register (its keys reach the main menu)
  std::vector<std::string> profiles_, responses_, envelopes_;
  bool answered_ = false;
  std::string out_;
  int status_ = -1;
};

const std::vector<std::string> kResponseFields = {"etsi_cat.comp_tlv.cmd_nr", "etsi_cat.comp_tlv.cmd_type",
                                                  "etsi_cat.comp_tlv.src_dev", "etsi_cat.comp_tlv.dst_dev",
                                                  "etsi_cat.comp_tlv.result"};

TEST_F(ToolkitRun, TheCardGetsTheProfileAndTheResponsesToItsCommands) {
  Run({kPollingOff});
  ASSERT_EQ(status_, 0) << out_;
  ASSERT_TRUE(answered_) << out_;
  // The default terminal profile, once.
  ASSERT_EQ(profiles_.size(), 1u) << out_;
  EXPECT_EQ(profiles_[0], "FFFFFFFF1F0100DF1E00020000080926");
  ASSERT_EQ(responses_.size(), 2u) << out_;
  const auto rows = stk_testing::Dissect(
      {{stk_testing::kInsFetch, FromHex(kPollInterval)},
       {stk_testing::kInsTerminalResponse, FromHex(responses_[0])},
       {stk_testing::kInsFetch, FromHex(kPollingOff)},
       {stk_testing::kInsTerminalResponse, FromHex(responses_[1])}},
      kResponseFields);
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
  // The interval in force, 2 s as the handset polls: 34 tenths.
  EXPECT_NE(responses_[0].find("04020222"), std::string::npos) << responses_[0];
}

// A proactive command of GSM 11.14: command details (number, type,
// qualifier), device identities from the card to the terminal, then `tlvs`.
std::string Command(uint8_t number, uint8_t type, uint8_t qualifier, const std::string& tlvs = "") {
  char head[32];
  std::snprintf(head, sizeof head, "8103%02X%02X%02X82028182", number, type, qualifier);
  const std::string body = head + tlvs;
  char length[8];
  std::snprintf(length, sizeof length, "D0%02X", static_cast<unsigned>(body.size() / 2));
  return length + body;
}

// A data object found in either form of its tag (comprehension bit set or not).
bool Holds(const std::string& hex, const std::string& a, const std::string& b) {
  return hex.find(a) != std::string::npos || hex.find(b) != std::string::npos;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

struct AtOnce {
  const char* what;
  std::string command;
  const char* result;      // the general result tshark reads
  const char* tail;        // the response's last bytes, hexadecimal ("" none)
  bool echoed = true;      // else the default command details, 00 00 00
};

// Commands the toolkit answers without the user, queued one by one on the
// running handset, each answer read by tshark; a toolkit timer started on
// the way expires and the card gets its TIMER EXPIRATION envelope.
TEST_F(ToolkitRun, CommandsAnsweredAtOnceAndATimerThatExpires) {
  const std::vector<AtOnce> cases = {
      {"MORE TIME", Command(3, 0x02, 0), "0x00", "030100"},
      {"command number 0", Command(0, 0x02, 0), "0x33", "030133", false},
      {"type 0x15, no such command", Command(4, 0x15, 0), "0x31", "030131"},
      {"LANGUAGE NOTIFICATION, not in the profile", Command(5, 0x35, 0), "0x30", "030130"},
      {"SEND DTMF without a call", Command(6, 0x14, 0, "AC022143"), "0x20", "03022007"},
      {"TIMER MANAGEMENT: timer 1 started for 3 s", Command(7, 0x27, 0, "A40101A503000030"), "0x00", "030100240101"},
      {"TIMER MANAGEMENT: the value of timer 2, not running", Command(8, 0x27, 2, "A40102"), "0x24", "030124"},
      {"PROVIDE LOCAL INFORMATION: IMEI", Command(9, 0x26, 1), "0x00", ""},
      {"SET UP EVENT LIST: user activity, not in the profile", Command(10, 0x05, 0, "990104"), "0x30", "030130"},
      {"SET UP EVENT LIST: location status", Command(11, 0x05, 0, "990103"), "0x00", "030100"},
      {"PROVIDE LOCAL INFORMATION: date and time", Command(12, 0x26, 3), "0x00", ""},
      // DISPLAY TEXT whose text object runs past the command's own length.
      {"an object past its parent", "D00B81030D2100820281028D0404414243", "0x32", "030132"},
  };
  std::vector<std::string> live;
  for (const AtOnce& c : cases) live.push_back(c.command);
  Run(live, 1);
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_;
  ASSERT_EQ(responses_.size(), cases.size() + 1) << out_;
  std::vector<stk_testing::Apdu> apdus;
  for (size_t i = 0; i < cases.size(); ++i) {
    apdus.push_back({stk_testing::kInsFetch, FromHex(cases[i].command)});
    apdus.push_back({stk_testing::kInsTerminalResponse, FromHex(responses_[i + 1])});
  }
  const auto rows = stk_testing::Dissect(apdus, kResponseFields);
  ASSERT_EQ(rows.size(), 2 * cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& command = rows[2 * i];
    const auto& response = rows[2 * i + 1];
    ASSERT_EQ(response.size(), 5u) << responses_[i + 1];
    ASSERT_GE(command.size(), 2u);
    EXPECT_EQ(response[0], cases[i].echoed ? command[0] : "0x00");
    EXPECT_EQ(response[1], cases[i].echoed ? command[1] : "0x00");
    EXPECT_EQ(response[2], "0x82");
    EXPECT_EQ(response[3], "0x81");
    EXPECT_EQ(response[4], cases[i].result);
    const std::string tail = cases[i].tail;
    const std::string& hex = responses_[i + 1];
    if (!tail.empty()) {
      EXPECT_EQ(hex.size() >= tail.size() ? hex.substr(hex.size() - tail.size()) : hex, tail);
    }
  }
  // The IMEI's object (tag 0x14, eight bytes) and the date and time (0x26,
  // seven) follow the result.
  EXPECT_NE(responses_[8].find("0301001408"), std::string::npos) << responses_[8];
  EXPECT_NE(responses_[11].find("0301002607"), std::string::npos) << responses_[11];
  // Timer 1's expiry: from the terminal to the card, its identifier and the
  // 3 s it ran (seconds in swapped BCD, as tshark shows the byte).
  ASSERT_EQ(envelopes_.size(), 1u) << out_;
  const auto env = stk_testing::Dissect({{stk_testing::kInsEnvelope, FromHex(envelopes_[0])}},
                                        {"etsi_cat.comp_tlv.src_dev", "etsi_cat.comp_tlv.dst_dev",
                                         "etsi_cat.comp_tlv.timer_val.sec"});
  ASSERT_EQ(env.size(), 1u);
  ASSERT_EQ(env[0].size(), 3u) << envelopes_[0];
  EXPECT_EQ(envelopes_[0].substr(0, 2), "D7");
  EXPECT_EQ(env[0][0], "0x82");
  EXPECT_EQ(env[0][1], "0x81");
  EXPECT_EQ(env[0][2], "0x30");
  EXPECT_NE(envelopes_[0].find("240101"), std::string::npos) << envelopes_[0];
}

// The commands the user answers on the toolkit's screens, each queued on
// the running handset once its screen's trace line shows the one before
// answered: DISPLAY TEXT acknowledged with OK, SELECT ITEM with Down and
// Select (the second item), GET INPUT with digits typed and OK, GET INKEY
// with a digit key and with Yes, PLAY TONE answered at the tone's end,
// SET UP CALL refused with No; tshark reads each response.
TEST_F(ToolkitRun, TheUserAnswersTheToolkitsScreens) {
  // Texts in the default alphabet, 8-bit (data coding 04).
  const std::string display = Command(20, 0x21, 0x80, "8D0B0448656C6C6F2063617264");        // "Hello card"
  const std::string select = Command(21, 0x24, 0x00, "85044D656E758F0401526564" "8F0602477265656E");  // Menu: Red, Green
  const std::string input = Command(22, 0x23, 0x00, "8D0604436F64653F91020104");           // "Code?", 1 to 4 digits
  const std::string inkey = Command(23, 0x22, 0x00, "8D05044B65793F");                     // "Key?", a digit
  const std::string yes_no = Command(24, 0x22, 0x04, "8D04044F6B3F");                      // "Ok?", yes or no
  const std::string tone = Command(25, 0x20, 0x00, "850442656570" "0E0111" "84020101");  // "Beep", positive, 1 s
  const std::string call = Command(26, 0x10, 0x00, "8509" "43616C6C20686F6D65" "8603817421");  // "Call home", 4712
  const std::string ok = "board key press f20\n";
  const std::string shots = dir_.path() + "/";
  // The screen a command opened, as the MMI's trace in the handset's
  // output tells it.
  auto Opened = [&](const std::string& kind, int number) {
    return "wait-in " + dir_.path() + "/stdout STK> screen " + kind + " for command " + std::to_string(number) + "\n";
  };
  Run({display, select, input, inkey, yes_no, tone, call}, 0,
      {Opened("display text", 20) + ok, Opened("select item", 21) + "board key press f11\nsleep 1\n" + ok,
       Opened("get input", 22) + "sleep 1\nboard key press 4\nsleep 0.7\nboard key press 7\nsleep 0.7\n"
                                  "board key press 1\nsleep 1\n" + ok,
       Opened("get inkey", 23) + "sleep 1\nboard screenshot " + shots + "e2e_toolkit_get_inkey.png 1\nboard key press 5\n",
       Opened("get inkey", 24) + ok,
       Opened("play tone", 25) + "sleep 0.3\nboard screenshot " + shots + "e2e_toolkit_play_tone.png 1\n",
       Opened("set up call", 26) + "board key press f16\n"},
      true, "uiprint\nprinton MMI\n");
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_ << "responses:\n" << Joined(responses_);
  const std::vector<std::string> commands = {display, select, input, inkey, yes_no, tone, call};
  ASSERT_EQ(responses_.size(), commands.size() + 1) << out_;
  std::vector<stk_testing::Apdu> apdus;
  for (size_t i = 0; i < commands.size(); ++i) {
    apdus.push_back({stk_testing::kInsFetch, FromHex(commands[i])});
    apdus.push_back({stk_testing::kInsTerminalResponse, FromHex(responses_[i + 1])});
  }
  const auto rows = stk_testing::Dissect(apdus, kResponseFields);
  ASSERT_EQ(rows.size(), 2 * commands.size());
  // Each answered with success but the call, which the user refused.
  const std::vector<std::string> results = {"0x00", "0x00", "0x00", "0x00", "0x00", "0x00", "0x22"};
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& response = rows[2 * i + 1];
    ASSERT_EQ(response.size(), 5u) << responses_[i + 1];
    EXPECT_EQ(response[0], rows[2 * i][0]);
    EXPECT_EQ(response[1], rows[2 * i][1]);
    EXPECT_EQ(response[2], "0x82");
    EXPECT_EQ(response[3], "0x81");
    EXPECT_EQ(response[4], results[i]) << responses_[i + 1];
  }
  // The item chosen (tag 0x10, item 2), the text typed (tag 0x0D, data
  // coding 04, "471"), the key (04, "5") and the yes (04, 01).
  EXPECT_TRUE(Holds(responses_[2], "900102", "100102")) << responses_[2];
  EXPECT_TRUE(Holds(responses_[3], "8D0404343731", "0D0404343731")) << responses_[3];
  EXPECT_TRUE(Holds(responses_[4], "8D020435", "0D020435")) << responses_[4];
  EXPECT_TRUE(Holds(responses_[5], "8D020401", "0D020401")) << responses_[5];
  // The key prompt and the tone's alpha as shown.
  ExpectShots(shots, {"e2e_toolkit_get_inkey", "e2e_toolkit_play_tone"});
}

// PLAY TONE with the dial tone for 2 s: the melody process plays its
// 425 Hz tone in the hands-free organ, which is this handset's
// loudspeaker; one second of both outputs is recorded while the tone's
// screen is up and measured with sox. The response comes at the tone's
// end.
TEST_F(ToolkitRun, PlayToneSoundsTheDialToneOnTheLoudspeaker) {
  const std::string tone = Command(27, 0x20, 0x00, "85044469616C" "0E0101" "84020102");  // "Dial", dial tone, 2 s
  const std::string wav = dir_.path() + "/";
  Run({tone}, 0,
      {"wait-in " + dir_.path() + "/stdout STK> screen play tone for command 27\n"
       "board record start\nboard record --loudspeaker start\nsleep 1\n"
       "board record stop " + wav + "earpiece.wav\nboard record --loudspeaker stop " + wav + "loudspeaker.wav\n"},
      true, "uiprint\nprinton MMI\n");
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_;
  ASSERT_EQ(responses_.size(), 2u) << out_;
  const auto rows = stk_testing::Dissect({{stk_testing::kInsFetch, FromHex(tone)},
                                          {stk_testing::kInsTerminalResponse, FromHex(responses_[1])}},
                                         kResponseFields);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 5u) << responses_[1];
  EXPECT_EQ(rows[1][4], "0x00") << responses_[1];
  const ring_testing::Levels speaker = ring_testing::Measure(wav + "loudspeaker.wav", dir_.path(), {425});
  const ring_testing::Levels ear = ring_testing::Measure(wav + "earpiece.wav", dir_.path(), {425});
  RecordProperty("loudspeaker_rms_db", std::to_string(speaker.rms_db));
  RecordProperty("loudspeaker_at_425", std::to_string(speaker.in_notes));
  RecordProperty("earpiece_rms_db", std::to_string(ear.rms_db));
  EXPECT_GT(speaker.rms_db, -60.0) << out_;
  EXPECT_GT(speaker.in_notes, 0.8) << out_;
  EXPECT_LT(ear.rms_db, -90.0) << out_;
}

// SET UP MENU ("Tools": Counter, Clock; help available) queued on the
// running handset: the main menu gets its last item "Tools"; chosen, it
// shows the card's items; Down and Select send item 2 to the card, and
// the star key on item 1 asks for its help: two MENU SELECTION envelopes
// from the keypad, read by tshark. The main menu and the card menu's
// screen are compared with their golden pictures.
TEST_F(ToolkitRun, TheCardsMenuIsAMainMenuItemWhoseItemsReachTheCard) {
  const std::string menu =
      Command(30, 0x25, 0x80, "8505546F6F6C73" "8F0801436F756E746572" "8F0602436C6F636B");
  const std::string shots = dir_.path() + "/";
  const std::string key = "sleep 0.7\nboard key press ";
  // Registered and the menu kept before the first key: the start-up
  // screen's left softkey would restart the handset.
  const std::string keys = "wait ras send rcf\nwait-in " + dir_.path() + "/done answered 1\nsleep 1\n"
                           "board key press f20\n" + key + "f10\nsleep 1\n"
                           "board screenshot " + shots + "e2e_toolkit_main_menu.png 1\n"
                           "board key press f20\nsleep 1\n"
                           "board screenshot " + shots + "e2e_toolkit_card_menu.png 1\n"
                           "board key press f11\n" + key + "f20\nsleep 1\n" +
                           "sleep 1\n"
                           "board key press f20\n" + key + "f10\n" + key + "f20\n" + key + "f18\nsleep 1\n";
  registers_ = true;
  Run({menu}, 2, {keys});
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_;
  ExpectShots(shots, {"e2e_toolkit_main_menu", "e2e_toolkit_card_menu"});
  ASSERT_EQ(responses_.size(), 2u) << out_;
  const auto answer = stk_testing::Dissect({{stk_testing::kInsFetch, FromHex(menu)},
                                            {stk_testing::kInsTerminalResponse, FromHex(responses_[1])}},
                                           kResponseFields);
  ASSERT_EQ(answer.size(), 2u);
  ASSERT_EQ(answer[1].size(), 5u) << responses_[1];
  EXPECT_EQ(answer[1][1], "0x25");
  EXPECT_EQ(answer[1][4], "0x00");
  ASSERT_EQ(envelopes_.size(), 2u) << out_;
  // tshark reads each as a menu selection (it dissects none of the
  // envelope's objects): device identities from the keypad to the card,
  // the item chosen (tag 0x10), the help request (tag 0x15, empty) only on
  // the second.
  const auto env = stk_testing::Dissect({{stk_testing::kInsEnvelope, FromHex(envelopes_[0])},
                                         {stk_testing::kInsEnvelope, FromHex(envelopes_[1])}},
                                        {"gsm_sim.cat.ber_tlv_tag"});
  ASSERT_EQ(env.size(), 2u);
  const char* items[] = {"02", "01"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(envelopes_[i]);
    ASSERT_EQ(env[i].size(), 1u);
    EXPECT_EQ(env[i][0], "0xd3");
    EXPECT_TRUE(Holds(envelopes_[i], "82020181", "02020181"));
    EXPECT_TRUE(Holds(envelopes_[i], std::string("9001") + items[i], std::string("1001") + items[i]));
  }
  EXPECT_FALSE(Holds(envelopes_[0], "9500", "1500")) << envelopes_[0];
  EXPECT_TRUE(Holds(envelopes_[1], "9500", "1500")) << envelopes_[1];
}

// The card's menu as one road: SET UP MENU ("Tools") queued; the user
// chooses Tools and its first item, the card gets the MENU SELECTION
// envelope and answers it with SELECT ITEM ("Counter": Up, Down), queued
// once the envelope is there; Down and Select; then GET INPUT ("Start?",
// 1 to 4 digits), answered with 4 7 and OK. tshark reads the envelope and
// the three responses; the item list and the prompt with the digits typed
// against their golden pictures.
TEST_F(ToolkitRun, TheCardsMenuLeadsToSelectItemThenGetInput) {
  const std::string menu = Command(40, 0x25, 0x00, "8505546F6F6C73" "8F0801436F756E746572" "8F0602436C6F636B");
  const std::string select = Command(41, 0x24, 0x00, "8507436F756E746572" "8F03015570" "8F0502446F776E");
  const std::string input = Command(42, 0x23, 0x00, "8D070453746172743F" "91020104");
  const std::string shots = dir_.path() + "/";
  const std::string key = "sleep 0.7\nboard key press ";
  const std::string ok = "board key press f20\n";
  auto Opened = [&](const std::string& kind, int number) {
    return "wait-in " + dir_.path() + "/stdout STK> screen " + kind + " for command " + std::to_string(number) + "\n";
  };
  // Registered and the menu kept before the first key (as above): Menu,
  // Up to the last item "Tools", Select, Select its first item.
  const std::string choose = "wait ras send rcf\nwait-in " + dir_.path() + "/done answered 1\nsleep 1\n"
                             "board key press f20\n" + key + "f10\nsleep 1\n"
                             "board key press f20\nsleep 1\n"
                             "board key press f20\n";
  const std::string pick = Opened("select item", 41) + "sleep 1\nboard screenshot " + shots +
                           "e2e_toolkit_road_select_item.png 1\nboard key press f11\nsleep 1\n" + ok;
  const std::string type = Opened("get input", 42) + "sleep 1\nboard key press 4\nsleep 0.7\nboard key press 7\n"
                           "sleep 1\nboard screenshot " + shots + "e2e_toolkit_road_get_input.png 1\n" + ok;
  registers_ = true;
  Run({menu, select, input}, 1, {choose, pick, type}, false, "uiprint\nprinton MMI\n", {0, 1, 1});
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_ << "responses:\n" << Joined(responses_);
  ExpectShots(shots, {"e2e_toolkit_road_select_item"});
  // The input's cursor after the digits blinks: its column is left out.
  ExpectShots(shots, {"e2e_toolkit_road_get_input"}, {{111, 74, 3, 36}});
  // The menu selection: from the keypad to the card, item 1, no help.
  ASSERT_EQ(envelopes_.size(), 1u) << out_;
  const auto env = stk_testing::Dissect({{stk_testing::kInsEnvelope, FromHex(envelopes_[0])}},
                                        {"gsm_sim.cat.ber_tlv_tag"});
  ASSERT_EQ(env.size(), 1u);
  ASSERT_EQ(env[0].size(), 1u) << envelopes_[0];
  EXPECT_EQ(env[0][0], "0xd3");
  EXPECT_TRUE(Holds(envelopes_[0], "82020181", "02020181")) << envelopes_[0];
  EXPECT_TRUE(Holds(envelopes_[0], "900101", "100101")) << envelopes_[0];
  EXPECT_FALSE(Holds(envelopes_[0], "9500", "1500")) << envelopes_[0];
  // The three responses (the poll interval's first): each echoes its
  // command, from the terminal to the card, success.
  const std::vector<std::string> commands = {menu, select, input};
  ASSERT_EQ(responses_.size(), commands.size() + 1) << out_;
  std::vector<stk_testing::Apdu> apdus;
  for (size_t i = 0; i < commands.size(); ++i) {
    apdus.push_back({stk_testing::kInsFetch, FromHex(commands[i])});
    apdus.push_back({stk_testing::kInsTerminalResponse, FromHex(responses_[i + 1])});
  }
  const auto rows = stk_testing::Dissect(apdus, kResponseFields);
  ASSERT_EQ(rows.size(), 2 * commands.size());
  for (size_t i = 0; i < commands.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& response = rows[2 * i + 1];
    ASSERT_EQ(response.size(), 5u) << responses_[i + 1];
    EXPECT_EQ(response[0], rows[2 * i][0]);
    EXPECT_EQ(response[1], rows[2 * i][1]);
    EXPECT_EQ(response[2], "0x82");
    EXPECT_EQ(response[3], "0x81");
    EXPECT_EQ(response[4], "0x00") << responses_[i + 1];
  }
  // The item chosen (tag 0x10, item 2) and the text typed (tag 0x0D, data
  // coding 04, "47").
  EXPECT_TRUE(Holds(responses_[2], "900102", "100102")) << responses_[2];
  EXPECT_TRUE(Holds(responses_[3], "8D03043437", "0D03043437")) << responses_[3];
}

// SET UP IDLE MODE TEXT "Card text" on the registered handset: its line
// on the idle screen, compared with its golden picture (the clock and date
// left out); the card gets success.
TEST_F(ToolkitRun, TheCardsIdleModeTextIsOnTheIdleScreen) {
  const std::string text = Command(31, 0x28, 0x00, "8D0A0443617264207465787" "4");
  const std::string shot = dir_.path() + "/e2e_toolkit_idle_text.png";
  registers_ = true;
  Run({text}, 0,
      {"wait ras send rcf\nwait-in " + dir_.path() + "/done answered 1\nsleep 2\nboard screenshot " + shot + " 1\n"});
  ASSERT_EQ(status_, 0) << out_ << "responses:\n" << Joined(responses_);
  ASSERT_TRUE(answered_) << out_;
  plat::png::Picture565 got;
  std::string err;
  ASSERT_TRUE(plat::png::ReadRgb565(shot, &got, &err)) << err << "\n" << out_;
  handset_testing::TempDir scratch("e2e-toolkit-shots");
  // The handset's own clock and date lines (y 28 and 48) run: left out.
  const look_testing::MaskRect clock_and_date{0, 12, 128, 52};
  look_testing::ExpectGoldenPicture("e2e_toolkit_idle_text", got, scratch.path(), {clock_and_date});
  ASSERT_EQ(responses_.size(), 2u) << out_;
  const auto rows = stk_testing::Dissect({{stk_testing::kInsFetch, FromHex(text)},
                                          {stk_testing::kInsTerminalResponse, FromHex(responses_[1])}},
                                         kResponseFields);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 5u) << responses_[1];
  EXPECT_EQ(rows[1][1], "0x28");
  EXPECT_EQ(rows[1][4], "0x00") << responses_[1];
}

}  // namespace
