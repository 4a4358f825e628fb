// The ring volume chosen by keys on the settings' volume screen takes
// effect: two handsets booted whole by tools/run-handset on one
// call-server simulator; B chooses volume 1 (or 5) with Up on the screen
// and OK, then A dials B and the switch rings it. B's ringer is recorded
// through boardctl on the output the codec routes it to and measured with
// sox: the ringing at 5 is louder than at 1 by the difference of the
// ringer gains HAU gave the path, and a ringtone chosen in the settings'
// ringtone menu is the one that rings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::ReadWholeFile;
using namespace handset_testing::board_keys;

using Script = handset_testing::BoardScript;

struct Ringing {
  double rms_db = -200;
  double in_score = 0;  // the first file's score
  double sixth_only = 0;  // the sixth file's own notes
  int gain = 0;  // the handset ringer path's analog gain
  bool ok = false;
};

class SettingsRingRun : public ::testing::Test {
 protected:
  // One run: B chooses the ring volume by `ups` presses of Up from the
  // stored 0 (and, unless it is 0, the ringtone of that number), then A
  // rings it.
  Ringing Ring(const std::string& name, int ups, int ringtone = 0) {
    Ringing result;
    const std::string run = dir_.path() + "/" + name;
    const std::string state = run + "/state";
    handset_testing::Handset a{run + "/a", e2e::TestAddress(2), "4711"};
    handset_testing::Handset b{run + "/b", e2e::TestAddress(3), "4712"};
    if (mkdir(run.c_str(), 0700) != 0 || mkdir(a.dir.c_str(), 0700) != 0 || mkdir(b.dir.c_str(), 0700) != 0) {
      ADD_FAILURE() << "cannot make " << run;
      return result;
    }
    Script sa, sb;
    // B: Menu, Settings (the main menu's fourth item), Sound, Ring volume;
    // Up `ups` times, OK.
    sb.Line("wait switch line ext=4712");
    sb.Line("wait switch line ext=4711");
    sb.Line("sleep 2");
    sb.Key(kLeftSoft);
    for (int i = 0; i < 3; ++i) sb.Key(kDown);
    sb.Key(kSelect);
    sb.Key(kSelect);
    sb.Key(kSelect);
    for (int i = 0; i < ups; ++i) sb.Key(kUp);
    sb.Key(kSelect, "3");
    sb.Key(kEnd, "1");
    if (ringtone != 0) {
      // Menu, Settings, Sound, Ringtone; the ringtone's item, OK.
      sb.Key(kLeftSoft);
      for (int i = 0; i < 3; ++i) sb.Key(kDown);
      sb.Key(kSelect);
      sb.Key(kSelect);
      sb.Key(kDown);
      sb.Key(kSelect);
      for (int i = 1; i < ringtone; ++i) sb.Key(kDown);
      sb.Key(kSelect, "3");
      sb.Key(kEnd, "1");
    }
    sb.Line("wait switch ring from=4711 to=4712");
    sb.Line("sleep 1");
    sb.Line("board record start");
    sb.Line("board record --loudspeaker start");
    sb.Line("sleep 3");
    sb.Line("board record stop " + b.dir + "/earpiece.wav");
    sb.Line("board record --loudspeaker stop " + b.dir + "/loudspeaker.wav");
    sb.Line("board audio status");
    sb.Line("board halaudio status");
    sb.Line("wait switch end ext=4711");
    // A: once B has chosen, dial B; hang up once B has recorded.
    sa = handset_testing::CallerRingsB(ringtone != 0 ? "30" : "16", "8");
    std::ofstream(a.dir + "/script") << sa.text;
    std::ofstream(b.dir + "/script") << sb.text;
    const auto args = [&](const handset_testing::Handset& h, bool join) {
      return handset_testing::RunHandsetArgs(h.dir, h.address, h.extension, "password", state, join);
    };
    const auto [ra, rb] = handset_testing::RunPair(args(a, false), a.dir, args(b, true), b.dir, state);
    const std::string context =
        "4711:\n" + ra.out + ra.err + "\n4712:\n" + rb.out + rb.err + "\nsimulator:\n" + ReadWholeFile(state + "/call-server.log");
    if (ra.status != 0 || rb.status != 0) {
      ADD_FAILURE() << "a run failed\n" << context;
      return result;
    }
    const std::string ringer = ring_testing::Ringer(rb.out + rb.err);
    const std::vector<std::map<int, int>> gains = ring_testing::Gains(rb.out + rb.err);
    if ((ringer != "earpiece" && ringer != "loudspeaker") || gains.empty() || gains[0].count(2) == 0) {
      ADD_FAILURE() << "no ringer in the audio status\n" << context;
      return result;
    }
    const ring_testing::Levels level =
        ring_testing::Measure(b.dir + "/" + ringer + ".wav", b.dir, ring_testing::kSixthOnlyHz);
    result.rms_db = level.rms_db;
    result.in_score = level.in_score;
    result.sixth_only = level.in_notes;
    result.gain = gains[0].at(2);
    result.ok = true;
    return result;
  }

  handset_testing::TempDir dir_{"e2e-settings-ring"};
};

TEST_F(SettingsRingRun, RingVolumeChosenByKeysSetsTheRingersLevel) {
  ASSERT_TRUE(dir_.ok());
  const Ringing one = Ring("one", 1);
  ASSERT_TRUE(one.ok);
  const Ringing five = Ring("five", 5);
  ASSERT_TRUE(five.ok);
  EXPECT_GT(one.in_score, 0.6) << "the spectrum is the first ringtone's score";
  EXPECT_GT(five.in_score, 0.6);
  RecordProperty("volume_1_rms_db", std::to_string(one.rms_db));
  RecordProperty("volume_5_rms_db", std::to_string(five.rms_db));
  EXPECT_GT(five.gain, one.gain) << "the level table's gain at 5 against 1";
  EXPECT_GT(five.rms_db, one.rms_db);
  EXPECT_NEAR(five.rms_db - one.rms_db, five.gain - one.gain, 4.0)
      << "ringer gain " << five.gain << " dB against " << one.gain << " dB";
}

// The ringtone chosen by keys rings: B chooses the sixth (Don't Worry),
// whose E4, D4 and B4 the first ringtone lacks; its ringing holds them, the
// first's does not.
TEST_F(SettingsRingRun, RingtoneChosenByKeysRings) {
  ASSERT_TRUE(dir_.ok());
  const Ringing first = Ring("first", 3);
  ASSERT_TRUE(first.ok);
  const Ringing sixth = Ring("sixth", 3, 6);
  ASSERT_TRUE(sixth.ok);
  RecordProperty("first_sixth_only", std::to_string(first.sixth_only));
  RecordProperty("sixth_sixth_only", std::to_string(sixth.sixth_only));
  EXPECT_GT(first.in_score, 0.6) << "the spectrum is the first ringtone's score";
  EXPECT_LT(first.sixth_only, 0.01);
  EXPECT_GT(sixth.sixth_only, 0.1) << "the sixth ringtone's own notes";
}

}  // namespace
