// The handset booted whole by tools/run-handset rings with its first
// ringtone file: the output the codec routes the ringer to is recorded
// through boardctl, measured with sox (level, spectrum against the
// ringtone's score), moved to the headset when one is plugged in, and
// silent once the ringtone is stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/own_address.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using ring_testing::Gains;
using ring_testing::Levels;
using ring_testing::Measure;
using ring_testing::Sox;

// "ringer NAME" of each "audio status", in order.
std::vector<std::string> Ringers(const std::string& out) {
  std::vector<std::string> r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("ringer ", 0) == 0) r.push_back(line.substr(7));
  }
  return r;
}

class RingRun : public ::testing::Test {
 protected:
  bool Run(const std::string& script) {
    if (!dir_.ok()) return false;
    std::ofstream(dir_.path() + "/script") << script;
    const std::vector<std::string> args = {"env", "BUILD_DIR=" HANDSET_BUILD, HANDSET_TOP "/tools/run-handset",
                                           "--no-build", "--root", dir_.path() + "/root", "--call-server", "--state",
                                           dir_.path() + "/state", "--script", dir_.path() + "/script", "--address",
                                           handset_testing::OwnAddress()};
    const handset_testing::RunResult r = handset_testing::RunProgram(args, dir_.path());
    out_ = r.out + r.err;
    return r.status == 0;
  }
  std::string Wav(const char* name) const { return dir_.path() + "/" + name + ".wav"; }

  handset_testing::TempDir dir_{"e2e-ring"};
  std::string out_;
};

TEST_F(RingRun, TheRingtoneRingsOnTheChosenOutputAndMovesToTheHeadset) {
  const std::string script = "wait ras send rcf\n"
                             "sleep 1\n"
                             "board record start\n"
                             "board record --loudspeaker start\n"
                             "mccstart test_ring\n"
                             "sleep 3\n"
                             "board record stop " + Wav("earpiece") + "\n"
                             "board record --loudspeaker stop " + Wav("loudspeaker") + "\n"
                             "board audio status\n"
                             "board halaudio status\n"
                             "board headset in\n"
                             "sleep 1\n"
                             "board record --headset start\n"
                             "sleep 3\n"
                             "board record --headset stop " + Wav("headset") + "\n"
                             "board audio status\n"
                             "board halaudio status\n"
                             "mccstart test_ring_stop\n"
                             "sleep 1\n"
                             "board record --headset start\n"
                             "sleep 1\n"
                             "board record --headset stop " + Wav("stopped") + "\n";
  ASSERT_TRUE(Run(script)) << out_;
  const std::vector<std::string> ringers = Ringers(out_);
  std::vector<std::map<int, int>> gains = Gains(out_);
  ASSERT_EQ(ringers.size(), 2u) << out_;
  ASSERT_EQ(gains.size(), 2u) << out_;

  // On the handset the ringer goes to the earpiece or the loudspeaker,
  // whichever the ringer gain the settings give selects; the other stays
  // silent.
  ASSERT_TRUE(ringers[0] == "earpiece" || ringers[0] == "loudspeaker") << out_;
  const std::string other = ringers[0] == "earpiece" ? "loudspeaker" : "earpiece";
  const Levels handset = Measure(Wav(ringers[0].c_str()), dir_.path());
  const Levels quiet = Measure(Wav(other.c_str()), dir_.path());
  RecordProperty("handset_rms_db", std::to_string(handset.rms_db));
  EXPECT_GT(handset.rms_db, -60.0) << out_;
  EXPECT_LT(quiet.rms_db, -90.0) << other;
  EXPECT_GT(handset.in_score, 0.6) << "the spectrum is the score's";

  // With the headset plugged in the ringer moves there, at the headset's
  // ringer gain.
  EXPECT_EQ(ringers[1], "headset") << out_;
  const Levels headset = Measure(Wav("headset"), dir_.path());
  RecordProperty("headset_rms_db", std::to_string(headset.rms_db));
  EXPECT_GT(headset.in_score, 0.6);
  const double want = gains[1][3] - gains[0][2];
  EXPECT_NEAR(headset.rms_db - handset.rms_db, want, 4.0)
      << "handset path gain " << gains[0][2] << " dB, headset " << gains[1][3] << " dB";

  // The stop silences it.
  EXPECT_LT(Measure(Wav("stopped"), dir_.path()).rms_db, -90.0);
}

}  // namespace
