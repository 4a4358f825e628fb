// The call alert type chosen by keys decides how a call is alerted: two
// handsets booted whole by tools/run-handset on one call-server simulator;
// B chooses Settings > Sound > Alert type by keys, then A dials B and the
// switch rings it. B's board is asked for its devices' calls a second and
// twelve seconds into the ringing: the vibrator's requests on /dev/comctl
// (0x5880 on, 0x5881 off) and the ringtone's start on /dev/chimora.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "chimora/chimora_ioctl.h"
#include "platform/devices/board_abi.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/support/board_keys.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;
using namespace handset_testing::board_keys;

using Script = handset_testing::BoardScript;

// B's devices' calls up to one moment of the ringing.
struct Moment {
  int vibrator_on = 0, vibrator_off = 0, ringtone_starts = 0;
};

int Count(const std::string& text, unsigned long request) {
  char want[32];
  std::snprintf(want, sizeof want, "ioctl 0x%lx ", request);
  int n = 0;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) n += Has(line, want);
  return n;
}

// The board's answers between the separating "clock" answers of B's
// script: before the ringing, a second into it, twelve seconds into it.
std::vector<Moment> Moments(const std::string& out) {
  std::vector<std::string> parts(1);
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (Has(line, " ms real") || Has(line, " ms virtual")) parts.emplace_back();
    else parts.back() += line + "\n";
  }
  std::vector<Moment> out_moments;
  for (size_t i = 1; i < parts.size(); ++i) {
    out_moments.push_back({Count(parts[i], plat::devices::kComctlVibratorOn),
                           Count(parts[i], plat::devices::kComctlVibratorOff),
                           Count(parts[i], chimora::kIoctlPlay) + Count(parts[i], chimora::kIoctlPlayLoop)});
  }
  return out_moments;
}

class CallAlertRun : public ::testing::Test {
 protected:
  // One run: B chooses the alert type `downs` rows below "Ring", then A
  // rings it; the calls B's board logged before the ringing and at each
  // moment of it, or none when a run failed.
  std::vector<Moment> Ring(const std::string& name, int downs, std::string* context) {
    const std::string run = dir_.path() + "/" + name;
    const std::string state = run + "/state";
    handset_testing::Handset a{run + "/a", e2e::TestAddress(2), "4711"};
    handset_testing::Handset b{run + "/b", e2e::TestAddress(3), "4712"};
    if (mkdir(run.c_str(), 0700) != 0 || mkdir(a.dir.c_str(), 0700) != 0 || mkdir(b.dir.c_str(), 0700) != 0) {
      ADD_FAILURE() << "cannot make " << run;
      return {};
    }
    Script sa, sb;
    // B: Menu, Settings (the main menu's fourth item), Sound, Alert type
    // (the sound menu's fourth item); the type's row, OK.
    sb.Line("wait switch line ext=4712");
    sb.Line("wait switch line ext=4711");
    sb.Line("sleep 2");
    sb.Key(kLeftSoft);
    for (int i = 0; i < 3; ++i) sb.Key(kDown);
    sb.Key(kSelect);
    sb.Key(kSelect);
    for (int i = 0; i < 3; ++i) sb.Key(kDown);
    sb.Key(kSelect);
    for (int i = 0; i < downs; ++i) sb.Key(kDown);
    sb.Key(kSelect, "3");
    sb.Key(kEnd, "2");
    sb.Line("board clock");
    sb.Line("board calls /dev/comctl");
    sb.Line("board calls /dev/chimora");
    sb.Line("wait switch ring from=4711 to=4712");
    for (const char* wait : {"1", "11"}) {
      sb.Line(std::string("sleep ") + wait);
      sb.Line("board clock");
      sb.Line("board calls /dev/comctl");
      sb.Line("board calls /dev/chimora");
    }
    sb.Line("wait switch end ext=4711");
    // A: once B has chosen, dial B; hang up once B has looked.
    sa = handset_testing::CallerRingsB("16", "15");
    std::ofstream(a.dir + "/script") << sa.text;
    std::ofstream(b.dir + "/script") << sb.text;
    const auto args = [&](const handset_testing::Handset& h, bool join) {
      return handset_testing::RunHandsetArgs(h.dir, h.address, h.extension, "password", state, join);
    };
    const auto [ra, rb] = handset_testing::RunPair(args(a, false), a.dir, args(b, true), b.dir, state);
    *context = "4711:\n" + ra.out + ra.err + "\n4712:\n" + rb.out + rb.err + "\nsimulator:\n" +
               ReadWholeFile(state + "/call-server.log");
    if (ra.status != 0 || rb.status != 0) {
      ADD_FAILURE() << "a run failed\n" << *context;
      return {};
    }
    const std::vector<Moment> m = Moments(rb.out + rb.err);
    if (m.size() != 3) ADD_FAILURE() << "the board answered " << m.size() << " times of 3\n" << *context;
    return m.size() == 3 ? m : std::vector<Moment>{};
  }

  handset_testing::TempDir dir_{"e2e-call-alert"};
};

struct AlertCase {
  const char* name;
  int downs;
  bool vibrates, rings_at_once, rings_later;
};
void PrintTo(const AlertCase& c, std::ostream* os) { *os << c.name; }

class CallAlertTypes : public CallAlertRun, public ::testing::WithParamInterface<AlertCase> {};

// "Ring" rings at once and never vibrates; "Vibrate" vibrates and never
// rings; "Vibrate then ring" vibrates first and rings after its third
// vibration, which ends the vibrations.
TEST_P(CallAlertTypes, AlertTypeChosenByKeysVibratesOrRings) {
  ASSERT_TRUE(dir_.ok());
  const AlertCase& c = GetParam();
  std::string context;
  const std::vector<Moment> m = Ring(c.name, c.downs, &context);
  ASSERT_EQ(m.size(), 3u);
  const Moment& before = m[0];
  const Moment& first = m[1];
  const Moment& later = m[2];
  const int on_first = first.vibrator_on - before.vibrator_on;
  const int on_later = later.vibrator_on - before.vibrator_on;
  const int off_later = later.vibrator_off - before.vibrator_off;
  RecordProperty(std::string(c.name) + "_vibrations", std::to_string(on_later));
  EXPECT_EQ(on_first > 0, c.vibrates) << context;
  EXPECT_EQ(first.ringtone_starts > before.ringtone_starts, c.rings_at_once) << context;
  EXPECT_EQ(later.ringtone_starts > before.ringtone_starts, c.rings_later) << context;
  if (!c.vibrates) {
    EXPECT_EQ(on_later, 0) << context;
  } else if (c.rings_later) {
    EXPECT_EQ(on_later, 3) << context;
    EXPECT_EQ(off_later, 3) << context;
  } else {
    EXPECT_GE(on_later, 3) << context;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, CallAlertTypes,
                         ::testing::Values(AlertCase{"ring", 0, false, true, true},
                                           AlertCase{"vibrate", 1, true, false, false},
                                           AlertCase{"vibrate_then_ring", 2, true, false, true}),
                         [](const ::testing::TestParamInfo<AlertCase>& info) { return std::string(info.param.name); });

}  // namespace
