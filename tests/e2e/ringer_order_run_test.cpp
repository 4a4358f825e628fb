// Two handsets booted whole by tools/run-handset on loopback addresses
// of the test's own, registered with one call-server simulator: A dials B from
// its keypad, the switch sends B its downlink ringer order, and B rings
// with its first ringtone file. B's ringer is recorded through boardctl
// on the output the codec routes it to and measured with sox: at the
// volume B's settings give (written before boot with eep_write, against
// the default settings in a second run), moved to the headset when one is
// plugged in, and silent once A hangs up and the switch ends the ringer
// order.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "handset_app/hw/ring/ring.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/ring_levels.h"
#include "tests/support/board_keys.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"
#include "tests/support/text_match.h"
#include "tests/support/two_handsets.h"

namespace {

using handset_testing::Has;
using handset_testing::ReadWholeFile;

using namespace handset_testing::board_keys;

using ring_testing::Gains;
using ring_testing::Levels;
using ring_testing::Measure;
using ring_testing::Sox;

// "ringer NAME" of each "audio status", in order.
std::vector<std::string> Ringers(const std::string& out) {
  std::vector<std::string> r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("ringer ");
    if (at != std::string::npos && line.find_first_not_of(' ', 0) == at) r.push_back(line.substr(at + 7));
  }
  return r;
}

struct Handset {
  Handset(std::string d, std::string a, std::string e)
      : dir(std::move(d)), address(std::move(a)), extension(std::move(e)) {}
  std::string dir, address, extension;
  std::string script, out;
  int status = -1;
  void Line(const std::string& line) { script += line + "\n"; }
  void Key(const std::string& name, const char* wait = "0.7") {
    Line("board key press " + name);
    Line(std::string("sleep ") + wait);
  }
  std::string Wav(const std::string& name) const { return dir + "/" + name + ".wav"; }
};

// One run: A rings B, B records its ringer on the earpiece and the
// loudspeaker (and with `headset`, on the headset after plugging one in),
// then once more after A has hung up.
struct Ringing {
  std::string ringer;  // the output the codec routed the ringer to
  Levels level, other, headset, stopped;
  std::vector<std::map<int, int>> gains;
  std::string context;
  bool ok = false;
};

class RingerOrderRun : public ::testing::Test {
 protected:
  std::vector<std::string> Args(const Handset& h, const std::string& state, bool join) const {
    return handset_testing::RunHandsetArgs(h.dir, h.address, h.extension, "password", state, join);
  }

  // `settings`: eep_write's --block values for B's root before boot.
  Ringing Ring(const std::string& name, const std::vector<std::string>& settings, bool headset) {
    Ringing result;
    const std::string run = dir_.path() + "/" + name;
    const std::string state = run + "/state";
    Handset a{run + "/a", e2e::TestAddress(2), "4711"};
    Handset b{run + "/b", e2e::TestAddress(3), "4712"};
    if (mkdir(run.c_str(), 0700) != 0 || mkdir(a.dir.c_str(), 0700) != 0 || mkdir(b.dir.c_str(), 0700) != 0) {
      ADD_FAILURE() << "cannot make " << run;
      return result;
    }
    if (!settings.empty()) {
      std::vector<std::string> args = {HANDSET_BUILD "/bin/eep_write", "--root", b.dir + "/root"};
      for (const std::string& s : settings) args.insert(args.end(), {"--block", s});
      const handset_testing::RunResult w = handset_testing::RunProgram(args, b.dir);
      if (w.status != 0) {
        ADD_FAILURE() << "eep_write: " << w.out << w.err;
        return result;
      }
    }

    // Both lines up at the switch (a handset that restarts after its first
    // provisioning comes back to its line).
    a.Line("wait switch line ext=4712");
    a.Line("wait switch line ext=4711");
    a.Line("sleep 2");
    a.Key("4");
    a.Key(kSend, "3");
    a.Key("7");
    a.Key("1");
    a.Key("2");
    a.Line("wait switch ring from=4711 to=4712");
    // B has recorded what it records while ringing.
    a.Line(std::string("sleep ") + (headset ? "14" : "8"));
    a.Key(kEnd, "6");

    b.Line("wait switch ring from=4711 to=4712");
    b.Line("sleep 1");
    b.Line("board record start");
    b.Line("board record --loudspeaker start");
    b.Line("sleep 3");
    b.Line("board record stop " + b.Wav("earpiece"));
    b.Line("board record --loudspeaker stop " + b.Wav("loudspeaker"));
    b.Line("board audio status");
    b.Line("board halaudio status");
    if (headset) {
      b.Line("board headset in");
      b.Line("sleep 1");
      b.Line("board record --headset start");
      b.Line("sleep 3");
      b.Line("board record --headset stop " + b.Wav("headset"));
      b.Line("board audio status");
      b.Line("board halaudio status");
    }
    b.Line("wait switch end ext=4711");
    b.Line("sleep 1");
    const std::string last = headset ? "--headset" : "--loudspeaker";
    b.Line("board record start");
    b.Line("board record " + last + " start");
    b.Line("sleep 1");
    b.Line("board record stop " + b.Wav("stopped_earpiece"));
    b.Line("board record " + last + " stop " + b.Wav("stopped"));

    for (Handset* h : {&a, &b}) std::ofstream(h->dir + "/script") << h->script;
    const auto [ra, rb] = handset_testing::RunPair(Args(a, state, false), a.dir, Args(b, state, true), b.dir, state);
    const std::string log = ReadWholeFile(state + "/call-server.log");
    result.context = "4711:\n" + ra.out + ra.err + "\n4712:\n" + rb.out + rb.err + "\nsimulator:\n" + log;
    if (ra.status != 0 || rb.status != 0) {
      ADD_FAILURE() << "a run failed\n" << result.context;
      return result;
    }
    // The ringer order reached B from the switch, and its end.
    EXPECT_TRUE(Has(log, "switch ring from=4711 to=4712")) << log;
    EXPECT_TRUE(Has(log, "switch end ext=4711")) << log;
    const std::vector<std::string> ringers = Ringers(rb.out + rb.err);
    result.gains = Gains(rb.out + rb.err);
    const size_t statuses = headset ? 2 : 1;
    if (ringers.size() != statuses || result.gains.size() != statuses) {
      ADD_FAILURE() << "audio status lines\n" << result.context;
      return result;
    }
    result.ringer = ringers[0];
    const std::string other = ringers[0] == "earpiece" ? "loudspeaker" : "earpiece";
    result.level = Measure(b.Wav(ringers[0]), b.dir);
    result.other = Measure(b.Wav(other), b.dir);
    if (headset) {
      EXPECT_EQ(ringers[1], "headset") << result.context;
      result.headset = Measure(b.Wav("headset"), b.dir);
    }
    result.stopped = Measure(b.Wav("stopped"), b.dir);
    const Levels stopped_earpiece = Measure(b.Wav("stopped_earpiece"), b.dir);
    result.stopped.rms_db = std::max(result.stopped.rms_db, stopped_earpiece.rms_db);
    result.ok = true;
    return result;
  }

  handset_testing::TempDir dir_{"e2e-ringer-order"};
};

TEST_F(RingerOrderRun, TheSwitchRingsTheHandsetAtItsSettingsVolumeOnTheChosenRouteUntilTheOrderEnds) {
  ASSERT_TRUE(dir_.ok());
  // Melody volume 1 (bits 1 to 3 of 0x0F01's second byte) against the
  // default settings' volume, both on the default level table.
  const Ringing set = Ring("set", {"0x0F01:1=02"}, false);
  ASSERT_TRUE(set.ok);
  const Ringing plain = Ring("default", {}, true);
  ASSERT_TRUE(plain.ok);

  for (const Ringing* r : {&set, &plain}) {
    SCOPED_TRACE(r == &set ? "settings" : "default settings");
    // The ringtone file rings on the handset's ringer output, the other
    // one silent.
    EXPECT_TRUE(r->ringer == "earpiece" || r->ringer == "loudspeaker") << r->context;
    EXPECT_GT(r->level.rms_db, -70.0) << r->context;
    EXPECT_LT(r->other.rms_db, -90.0) << r->context;
    EXPECT_GT(r->level.in_score, 0.6) << "the spectrum is the ringtone's score";
    // The switch's end of the ringer order stops it.
    EXPECT_LT(r->stopped.rms_db, -90.0) << r->context;
  }
  RecordProperty("set_rms_db", std::to_string(set.level.rms_db));
  RecordProperty("default_rms_db", std::to_string(plain.level.rms_db));

  // The settings' volume is the gain HAU gave the handset ringer path,
  // and the recorded level differs from the default's by as much. The
  // default settings lift both ringer gains off their floors.
  const int set_gain = set.gains[0].at(2), plain_gain = plain.gains[0].at(2);
  EXPECT_LT(set_gain, plain_gain) << "volume 1 is below the default volume";
  EXPECT_GT(plain_gain, kRingHandsetFloorDb);
  EXPECT_GT(plain.gains[1].at(3), kRingHeadsetFloorDb);
  EXPECT_NEAR(plain.level.rms_db - set.level.rms_db, plain_gain - set_gain, 4.0)
      << "handset ringer gain " << plain_gain << " dB against " << set_gain << " dB";

  // A headset plugged in during the ringing moves it there, at the
  // headset ringer gain. Its recording covers a later stretch of the
  // melody than the handset's, whose level differs by a few dB.
  EXPECT_GT(plain.headset.in_score, 0.6);
  EXPECT_NEAR(plain.headset.rms_db - plain.level.rms_db, plain.gains[1].at(3) - plain.gains[0].at(2), 6.0)
      << "handset path gain " << plain.gains[0].at(2) << " dB, headset " << plain.gains[1].at(3) << " dB";
}

}  // namespace
