// Two handsets booted whole by tools/run-handset on loopback addresses
// of the test's own, registered with one call-server simulator, used through the
// board's keys alone: A dials a digit in the dial editor and goes off hook
// with the send key, then presses the rest of B's extension on the call
// screen, each digit shown as the switch echoes it; the switch rings B,
// whose call screen shows the incoming call and the caller; B answers
// with the send key and both show the call; B holds the call with the
// left softkey and takes it back, then hangs up with the end key. After a
// call each handset's call lists show the other, and A calls B back from
// its list.
// Each screen is shot with boardctl and compared with its golden picture
// (HANDSET_UPDATE_GOLDEN=1 writes them); the running call timer's balloon
// is left out of the comparison, checked drawn and seen to advance.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/board_keys.h"
#include "tests/support/sim_cards.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

using namespace handset_testing::board_keys;

// The time balloon of the first list row (the call or hold timer), left
// out of the comparisons: its text runs with the call (golden/
// timer_field.mask, which tools/run-call reads too). A point of the same
// row outside it shows the row's background.
const look_testing::MaskRect kTimerField =
    look_testing::ReadMaskFile(std::string(LOOK_GOLDEN_DIR) + "/timer_field.mask");
// The ringing lamp of the first row blinks (golden/lamp_field.mask, which
// tools/run-call reads too).
const look_testing::MaskRect kLampField =
    look_testing::ReadMaskFile(std::string(LOOK_GOLDEN_DIR) + "/lamp_field.mask");
constexpr int kRowBackgroundX = 10, kRowBackgroundY = 80;

struct Handset {
  Handset(std::string d, std::string a, std::string e)
      : dir(std::move(d)), address(std::move(a)), extension(std::move(e)) {}
  std::string dir, address, extension;
  std::string script;
  struct Shot_ {
    std::string file, golden;
    bool timer;  // the time balloon runs: masked
    bool lamp;   // the first row's lamp blinks: masked
  };
  std::vector<Shot_> shots;
  std::string out;
  int status = -1;

  void Line(const std::string& line) { script += line + "\n"; }
  void Key(const std::string& name, const char* wait = "0.7") {
    Line("board key press " + name);
    Line(std::string("sleep ") + wait);
  }
  void Shot(const std::string& name, const std::string& golden = "", bool timer = false, bool lamp = false) {
    const std::string file = dir + "/" + name + ".png";
    Line("board screenshot " + file + " 1");
    shots.push_back({file, golden.empty() ? name : golden, timer, lamp});
  }
  void RingingShot(const std::string& name) { Shot(name, "", false, true); }
  void TimerShot(const std::string& name, const std::string& golden = "") { Shot(name, golden, true); }
};

class CallScreenRun : public ::testing::Test {
 protected:
  std::string State() const { return dir_.path() + "/state"; }

  std::vector<std::string> Args(const Handset& h, bool join) const {
    std::vector<std::string> card;
    if (card_) card = {"--sim-card", dir_.path() + "/card.txt"};
    return handset_testing::RunHandsetArgs(h.dir, h.address, h.extension, "password", State(), join,
                                           dir_.path() + "/scenario", card);
  }
  // Both handsets boot with a card whose lists the directory server loads,
  // its call lists with them, instead of the board's own card, and with
  // the call log on (for the line's own calls and the others', and the
  // script parameter that logs calls).
  void CallListsOn() {
    ASSERT_TRUE(dir_.ok());
    std::ofstream(dir_.path() + "/card.txt") << handset_testing::WithProfileIdentity(handset_testing::kCardWithNames);
    card_ = true;
  }
  void CallLogOn(const Handset& h) {
    const handset_testing::RunResult w = handset_testing::RunProgram(
        {HANDSET_BUILD "/bin/eep_write", "--root", h.dir + "/root", "--block", "0x2304:0=000100010001", "--block",
         "0x2308:6=0001"},
        h.dir);
    ASSERT_EQ(w.status, 0) << w.out << w.err;
  }

  // Runs A, which starts the simulator, and once it is up B, which joins
  // it; both to their end.
  void RunTwo(Handset& a, Handset& b) {
    ASSERT_TRUE(dir_.ok());
    // A fixed switch clock, so that the call screen's clock line does not
    // depend on the day; the first appearance labelled with the line's
    // extension, so that the call screen lists it.
    std::ofstream(dir_.path() + "/scenario")
        << "{switch, [{clock, {{2027, 1, 4}, {9, 30, 0}}}, {appearance_label, true}]}.\n";
    for (Handset* h : {&a, &b}) {
      ASSERT_EQ(mkdir(h->dir.c_str(), 0700), 0);
      std::ofstream(h->dir + "/script") << h->script;
      if (card_) CallLogOn(*h);
    }
    const auto [ra, rb] = handset_testing::RunPair(Args(a, false), a.dir, Args(b, true), b.dir, State());
    a.out = ra.out + ra.err;
    a.status = ra.status;
    b.out = rb.out + rb.err;
    b.status = rb.status;
    log_ = ReadWholeFile(State() + "/call-server.log");
  }

  std::string Context(const Handset& h) const { return h.extension + ":\n" + h.out + "\nsimulator:\n" + log_; }

  void CompareShots(const Handset& h) {
    for (const Handset::Shot_& shot : h.shots) {
      SCOPED_TRACE(shot.golden);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(shot.file, &got, &err)) << err << "\n" << Context(h);
      if (!shot.timer) {
        std::vector<look_testing::MaskRect> masks;
        if (shot.lamp) masks.push_back(kLampField);
        look_testing::ExpectGoldenPicture(shot.golden, got, scratch_.path(), masks);
        continue;
      }
      look_testing::ExpectGoldenPicture(shot.golden, got, scratch_.path(), {kTimerField});
      EXPECT_GT(TimerField(got).size(), 100u) << shot.file << ": no time balloon drawn";
    }
  }

  // The pixels of the time balloon's field that differ from the row's
  // background, as (index, colour) pairs.
  static std::vector<std::pair<size_t, uint16_t>> TimerField(const plat::png::Picture565& p) {
    std::vector<std::pair<size_t, uint16_t>> out;
    const size_t w = static_cast<size_t>(p.width);
    const uint16_t background = p.pixels[static_cast<size_t>(kRowBackgroundY) * w + kRowBackgroundX];
    for (int y = kTimerField.y; y < kTimerField.y + kTimerField.height && y < p.height; ++y) {
      for (int x = kTimerField.x; x < kTimerField.x + kTimerField.width && x < p.width; ++x) {
        const size_t i = static_cast<size_t>(y) * w + static_cast<size_t>(x);
        if (p.pixels[i] != background) out.emplace_back(i, p.pixels[i]);
      }
    }
    return out;
  }

  // The call timer runs: the balloon of the later shot differs.
  void ExpectTimerAdvanced(const Handset& h, const std::string& earlier, const std::string& later) {
    plat::png::Picture565 first, second;
    std::string err;
    ASSERT_TRUE(plat::png::ReadRgb565(h.dir + "/" + earlier + ".png", &first, &err)) << err;
    ASSERT_TRUE(plat::png::ReadRgb565(h.dir + "/" + later + ".png", &second, &err)) << err;
    EXPECT_NE(TimerField(first), TimerField(second)) << earlier << " and " << later << " show the same time";
  }

  handset_testing::TempDir dir_{"e2e-callscreen"};
  handset_testing::TempDir scratch_{"e2e-callscreen-shots"};
  std::string log_;
  bool card_ = false;
};

TEST_F(CallScreenRun, DigitsEchoRingingAnswerAndHangUpOnTheCallScreens) {
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};

  // Both lines up: B may register before A.
  a.Line("wait switch line ext=4711");
  a.Line("wait switch line ext=4712");
  a.Line("sleep 2");
  // 2027-01-04 09:30:00 in the real-time clock (seconds since 1970, PMU
  // registers 6 to 9), then the idle screen drawn again (the up key).
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) a.Line(std::string("board pmu reg ") + reg);
  a.Key(kUp);
  a.Shot("e2e_idle_registered");
  // The first digit in the dial editor, off hook with the send key: the
  // dial task sends it; the switch echoes it on the call screen.
  a.Key("4");
  a.Key(kSend, "4");
  // The rest on the call screen, each a key frame to the switch.
  a.Key("7");
  a.Key("1", "2");
  a.TimerShot("e2e_call_dialling");
  a.Key("2");
  a.Line("wait switch connect 4711 4712");
  a.Line("sleep 2");
  a.TimerShot("e2e_call_connected_caller");
  a.Line("wait switch end ext=4712");
  a.Line("sleep 2");
  a.Key(kEnd, "2");
  a.Line("sleep 2");

  b.Line("wait switch ring from=4711 to=4712");
  b.Line("sleep 2");
  b.RingingShot("e2e_call_ringing");
  b.Key(kSend);
  b.Line("wait switch connect 4711 4712");
  b.Line("sleep 2");
  b.TimerShot("e2e_call_connected");
  b.Line("sleep 2");
  b.TimerShot("e2e_call_connected_later", "e2e_call_connected");
  // The appearance pushed: the switch holds the call, and takes it back.
  b.Key(kLeftSoft, "2");
  b.TimerShot("e2e_call_held");
  b.Key(kLeftSoft, "2");
  b.TimerShot("e2e_call_retrieved", "e2e_call_connected");
  b.Key(kEnd, "2");
  b.Line("wait switch end ext=4712");
  b.Line("sleep 2");

  RunTwo(a, b);
  ASSERT_EQ(a.status, 0) << Context(a) << "\n" << b.extension << ":\n" << b.out;
  ASSERT_EQ(b.status, 0) << Context(b) << "\n" << a.extension << ":\n" << a.out;

  // Every key reached the switch from the keypad alone.
  EXPECT_TRUE(Has(log_, "switch uplink ext=4711 hook off report")) << log_;
  for (const char* k : {"4", "7", "1", "2"})
    EXPECT_TRUE(Has(log_, std::string("switch uplink ext=4711 key ") + k + " press")) << log_;
  EXPECT_TRUE(Has(log_, "switch ring from=4711 to=4712")) << log_;
  EXPECT_TRUE(Has(log_, "switch uplink ext=4712 hook off report")) << log_;
  EXPECT_TRUE(Has(log_, "switch connect 4711 4712")) << log_;
  EXPECT_TRUE(Has(log_, "switch hold ext=4712")) << log_;
  EXPECT_TRUE(Has(log_, "switch retrieve ext=4712")) << log_;
  EXPECT_TRUE(Has(log_, "switch uplink ext=4712 hook on report")) << log_;
  // The switch's echo drew the call screen again digit by digit.
  for (const char* line : {"a=4", "a=47", "a=471"})
    EXPECT_TRUE(Has(a.out, std::string("CAL> call screen: ") + line + "\n")) << Context(a);
  CompareShots(a);
  CompareShots(b);
  ExpectTimerAdvanced(b, "e2e_call_connected", "e2e_call_connected_later");
  if (HasFailure()) ADD_FAILURE() << Context(a) << "\n" << Context(b);
}

// After a call from A to B, A's Calls menu and its dialled calls show B's
// number, B's received calls A's; the send key on A's entry calls B back.
TEST_F(CallScreenRun, AfterACallTheCallListsShowTheOtherAndCallItBack) {
  Handset a{dir_.path() + "/a", e2e::TestAddress(2), "4711"};
  Handset b{dir_.path() + "/b", e2e::TestAddress(3), "4712"};
  CallListsOn();

  a.Line("wait switch line ext=4711");
  a.Line("wait switch line ext=4712");
  a.Line("sleep 2");
  a.Key("4");
  a.Key(kSend, "4");
  a.Key("7");
  a.Key("1");
  a.Key("2");
  a.Line("wait switch connect 4711 4712");
  a.Line("wait switch end ext=4712");
  a.Line("sleep 1");
  a.Key(kEnd, "2");
  a.Key(kLeftSoft);  // Menu
  a.Key(kSelect);    // Calls
  a.Shot("e2e_calls_menu");
  a.Key(kSelect);    // Dialled calls
  a.Line("sleep 1");
  a.Shot("e2e_calls_dialled");
  // B has looked at its list: the call back.
  a.Line("sleep 6");
  a.Key(kSend, "4");
  a.Key(kEnd, "2");

  b.Line("wait switch ring from=4711 to=4712");
  b.Line("sleep 2");
  b.Key(kSend);
  b.Line("wait switch connect 4711 4712");
  b.Line("sleep 2");
  b.Key(kEnd, "2");
  b.Line("wait switch end ext=4712");
  b.Line("sleep 1");
  b.Key(kLeftSoft);
  b.Key(kSelect);
  b.Key(kDown);
  b.Key(kSelect);  // Received calls
  b.Line("sleep 1");
  b.Shot("e2e_calls_received");
  b.Key(kBack);
  b.Line("sleep 10");

  RunTwo(a, b);
  ASSERT_EQ(a.status, 0) << Context(a) << "\n" << b.extension << ":\n" << b.out;
  ASSERT_EQ(b.status, 0) << Context(b) << "\n" << a.extension << ":\n" << a.out;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1)) ++n;
    return n;
  };
  // The call back: A off hook again and B's extension dialled, so the
  // switch rang B a second time.
  EXPECT_EQ(count("switch uplink ext=4711 hook off report"), 2u) << log_;
  EXPECT_EQ(count("switch ring from=4711 to=4712"), 2u) << log_;
  CompareShots(a);
  CompareShots(b);
  if (HasFailure()) ADD_FAILURE() << Context(a) << "\n" << Context(b);
}

}  // namespace
