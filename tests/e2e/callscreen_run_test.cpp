// Two handsets booted whole by tools/run-handset on 127.0.0.2 and
// 127.0.0.3, registered with one call-server simulator, used through the
// board's keys alone: A dials a digit in the dial editor and goes off hook
// with the send key, then presses the rest of B's extension on the call
// screen, each digit shown as the switch echoes it; the switch rings B,
// whose call screen shows the incoming call and the caller; B answers
// with the send key and both show the call; B holds the call with the
// left softkey and takes it back, then hangs up with the end key.
// Each screen is shot with boardctl and compared with its golden picture
// (HANDSET_UPDATE_GOLDEN=1 writes them).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/golden_compare.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::ReadWholeFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The board's keys: the send key (kind 8) and the end key (kind 15) in
// the default keyboard map.
constexpr const char* kSend = "f15";
constexpr const char* kEnd = "f21";
constexpr const char* kLeftSoft = "f20";

struct Handset {
  Handset(std::string d, std::string a, std::string e)
      : dir(std::move(d)), address(std::move(a)), extension(std::move(e)) {}
  std::string dir, address, extension;
  std::string script;
  std::vector<std::pair<std::string, std::string>> shots;  // file, golden
  std::string out;
  int status = -1;

  void Line(const std::string& line) { script += line + "\n"; }
  void Key(const std::string& name, const char* wait = "0.7") {
    Line("board key press " + name);
    Line(std::string("sleep ") + wait);
  }
  void Shot(const std::string& name, const std::string& golden = "") {
    const std::string file = dir + "/" + name + ".png";
    Line("board screenshot " + file + " 1");
    shots.push_back({file, golden.empty() ? name : golden});
  }
};

class CallScreenRun : public ::testing::Test {
 protected:
  std::string State() const { return dir_.path() + "/state"; }

  std::vector<std::string> Args(const Handset& h, bool join) const {
    std::vector<std::string> a = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                  "--no-build", "--root", h.dir + "/root", "--call-server",
                                  "--profile", "password", "--script", h.dir + "/script",
                                  "--address", h.address, "--extension", h.extension};
    if (join) {
      a.insert(a.end(), {"--join", State()});
    } else {
      a.insert(a.end(), {"--state", State(), "--scenario", dir_.path() + "/scenario"});
    }
    return a;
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
    }
    handset_testing::RunResult ra;
    std::thread ta([&] { ra = handset_testing::RunProgram(Args(a, false), a.dir); });
    for (int i = 0; i < 300 && ReadWholeFile(State() + "/ready").find("sig") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const handset_testing::RunResult rb = handset_testing::RunProgram(Args(b, true), b.dir);
    ta.join();
    a.out = ra.out + ra.err;
    a.status = ra.status;
    b.out = rb.out + rb.err;
    b.status = rb.status;
    log_ = ReadWholeFile(State() + "/call-server.log");
  }

  std::string Context(const Handset& h) const { return h.extension + ":\n" + h.out + "\nsimulator:\n" + log_; }

  void CompareShots(const Handset& h) {
    for (const auto& [file, golden] : h.shots) {
      SCOPED_TRACE(golden);
      plat::png::Picture565 got;
      std::string err;
      ASSERT_TRUE(plat::png::ReadRgb565(file, &got, &err)) << err << "\n" << Context(h);
      look_testing::ExpectGoldenPicture(golden, got, scratch_.path());
    }
  }

  handset_testing::TempDir dir_{"e2e-callscreen"};
  handset_testing::TempDir scratch_{"e2e-callscreen-shots"};
  std::string log_;
};

TEST_F(CallScreenRun, DigitsEchoRingingAnswerAndHangUpOnTheCallScreens) {
  Handset a{dir_.path() + "/a", "127.0.0.2", "4711"};
  Handset b{dir_.path() + "/b", "127.0.0.3", "4712"};

  a.Line("wait switch line ext=4712");
  a.Line("sleep 2");
  // 2027-01-04 09:30:00 in the real-time clock (seconds since 1970, PMU
  // registers 6 to 9), then the idle screen drawn again (the up key).
  for (const char* reg : {"9 107", "8 59", "7 102", "6 152"}) a.Line(std::string("board pmu reg ") + reg);
  a.Key("f10");
  a.Shot("e2e_idle_registered");
  // The first digit in the dial editor, off hook with the send key: the
  // dial task sends it; the switch echoes it on the call screen.
  a.Key("4");
  a.Key(kSend, "4");
  // The rest on the call screen, each a key frame to the switch.
  a.Key("7");
  a.Key("1", "2");
  a.Shot("e2e_call_dialling");
  a.Key("2");
  a.Line("wait switch connect 4711 4712");
  a.Line("sleep 2");
  a.Shot("e2e_call_connected_caller");
  a.Line("wait switch end ext=4712");
  a.Line("sleep 2");
  a.Key(kEnd, "2");
  a.Line("sleep 2");

  b.Line("wait switch ring from=4711 to=4712");
  b.Line("sleep 2");
  b.Shot("e2e_call_ringing");
  b.Key(kSend);
  b.Line("wait switch connect 4711 4712");
  b.Line("sleep 2");
  b.Shot("e2e_call_connected");
  // The appearance pushed: the switch holds the call, and takes it back.
  b.Key(kLeftSoft, "2");
  b.Shot("e2e_call_held");
  b.Key(kLeftSoft, "2");
  b.Shot("e2e_call_retrieved", "e2e_call_connected");
  b.Key(kEnd, "2");
  b.Line("wait switch end ext=4712");
  b.Line("sleep 2");

  RunTwo(a, b);
  ASSERT_EQ(a.status, 0) << Context(a);
  ASSERT_EQ(b.status, 0) << Context(b);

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
  if (HasFailure()) ADD_FAILURE() << Context(a) << "\n" << Context(b);
}

}  // namespace
