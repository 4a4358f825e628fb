// Tone commands as the tone engine receives them, held key tones played by
// the tone engine at their pitch, programmed profiles with bad counts and
// indexes, the cadence engine's on and off timings per ring, and the cadence
// thread's hand-over of requests.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kvd/framework/pte/pte.h"
#include "kvd/hdsp/hdsp.h"
#include "kvd/kvdcmd/kvdcmd.h"
#include "kvd/kvdprop/kvd_prop.h"
#include "kvd/kvdprop/kvd_tone_ops.h"
#include "kvd/tone/tone.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "tests/support/tone_pitch.h"

using namespace kvd;

namespace {

// Checks the tone code by the commands it sends: the host API stubs copy each one into gSent, and
// Decode turns the bytes back into level, control word and tone data. Immediate tones go through
// genTone and stopTone, and their commands can be fed to a real tone engine to measure the sound.
// Ring cadences are stepped by hand through cadenceStart and cadencePass, so each change falls on
// an exact tick. The last test runs the cadence thread instead, which is why the log has a mutex.
struct SentCmd {
  uint16_t handle, cmd, format, op1, op2;
  std::vector<uint8_t> data;
};
std::mutex gMu;
std::vector<SentCmd> gSent;

int Record(HAPI_CMD* c) {
  SentCmd s{c->hsxdevhdl, c->hsxcmd, c->hsxformat, c->hsxop1, 0, {}};
  if (c->hsxformat == HAPI_FORMAT_EXT) {
    auto* p = static_cast<uint8_t*>(c->hsxop2.ref);
    s.data.assign(p, p + c->hsxop1);
  } else {
    s.op2 = c->hsxop2.val;
  }
  std::lock_guard<std::mutex> lk(gMu);
  gSent.push_back(s);
  return 0;
}

}  // namespace

int hapiInit(HAPICALLBACK, int) { return 0; }
void hapiTerm() {}
// No handle can be opened, so the fixture writes the stream handles into kvdProp itself.
uint16_t hapiOpen(uint16_t, HAPICALLBACK, uint16_t) { return HAPI_NO_DEVICE; }
int hapiIOctl(HAPI_CMD* c, int) { return Record(c); }
int hapiAsyncIOctl(HAPI_CMD* c, int) { return Record(c); }

namespace {

constexpr uint16_t kVhd0 = 0x60;
constexpr uint16_t kVhd1 = 0x61;

// The tone command as the engine reads it.
struct Cmd {
  // Two attenuations in dB, the first frequency's in the high byte and the second's in the low
  // byte. A positive level counts as 0.
  uint16_t level;
  // The slot times 256, plus 1 for egress, 2 for ingress and 4 when genTone's last argument is 1.
  uint16_t gen;
  TONE_GEN data;
};

Cmd Decode(const SentCmd& s) {
  Cmd c{};
  EXPECT_LE(s.data.size(), sizeof c);
  // Commands carry just the segments in use, so they are often shorter than Cmd; what was not sent
  // reads as zero.
  std::memcpy(&c, s.data.data(), std::min(s.data.size(), sizeof c));
  return c;
}

class ToneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSent.clear();
    std::memset(&kvdProp, 0, sizeof kvdProp);
    // Two streams exist without start-up; a tone for any other stream number should be refused.
    for (int s = 0; s < 2; ++s) {
      kvdProp.slots[s].present = 1;
      kvdProp.streams[s].state = kStreamCreated;
    }
    kvdProp.streams[0].netVhd = kVhd0;
    kvdProp.streams[1].netVhd = kVhd1;
    for (auto& a : kvdProp.attached) a[0] = a[1] = -1;
    kvdcmdInstallOps();
    toneInstallOps();
    // Runs after kvdProp is zeroed, because the tone tables are chosen from its country.
    hdspToneInit();
  }

 public:
  // Public so that RunCadence, which is not a member, can use it. It returns a copy made under the
  // lock, since the cadence thread may still be sending.
  static std::vector<SentCmd> Sent() {
    std::lock_guard<std::mutex> lk(gMu);
    return gSent;
  }
};

TEST_F(ToneTest, CountryTablesReplaceTheFirstEightTonesOnly) {
  kvdProp.country = 1;  // Japan
  // SetUp already built the tables for country 0, so a change of country takes effect when they
  // are built again.
  hdspToneInit();
  ASSERT_EQ(genTone(0, KVDSIG_DIAL, kSigDirEgress, -1, 0, 0, 0, 0), 0);
  ASSERT_EQ(genTone(0, 51, kSigDirEgress, -1, 0, 0, 0, 0), 0);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2U);
  const Cmd japan = Decode(sent[0]);
  EXPECT_EQ(sent[0].cmd, kCmdToneGen);
  EXPECT_EQ(sent[0].handle, kVhd0);
  // A 4-byte header, 24 bytes of tone data and 8 bytes for each segment: 36 bytes here, 44 for the
  // two-segment tone below.
  EXPECT_EQ(sent[0].data.size(), 4U + 24U + 8U);  // one segment
  EXPECT_EQ(japan.data.freq[0], 400);
  EXPECT_EQ(japan.data.waveform, 1);
  EXPECT_EQ(japan.data.seg[0].ctrl, 0x21);
  const Cmd dial2 = Decode(sent[1]);
  EXPECT_EQ(dial2.data.freq[0], 350);
  EXPECT_EQ(dial2.data.freq[1], 440);
  EXPECT_EQ(dial2.data.numSegs, 2);
  EXPECT_EQ(sent[1].data.size(), 4U + 24U + 16U);
  kvdProp.country = 0;
  hdspToneInit();
}

TEST_F(ToneTest, LevelsSlotsDirectionsAndDtmfDurations) {
  // Levels +3 and -6 dB: attenuations 0 and 6; slot 3 is slots 0, 1 and 2.
  ASSERT_EQ(genTone(0, KVDSIG_BUSY, kSigDirBoth, 3000, 3, -6, kAllSlots, 1), 0);
  auto sent = Sent();
  ASSERT_EQ(sent.size(), 3U);
  for (int s = 0; s < 3; ++s) {
    const Cmd c = Decode(sent[s]);
    EXPECT_EQ(c.level, 0x0006);
    // Both directions and the last argument set give 1 + 2 + 4 = 7, with the slot above: 7, 263
    // and 519.
    EXPECT_EQ(c.gen, s * 256 + 1 + 2 + 4);
    EXPECT_EQ(c.data.durMs, 3000);
  }
  gSent.clear();
  // DTMF 5 (770 + 1336 Hz): endless bit cleared, both durations set.
  ASSERT_EQ(genTone(1, KVDSIG_DTMF0 + 5, kSigDirIngress, 120, 0, 0, 1, 0), 0);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1U);
  const Cmd d = Decode(sent[0]);
  EXPECT_EQ(sent[0].handle, kVhd1);
  EXPECT_EQ(d.gen, 256 + 2);
  EXPECT_EQ(d.data.freq[0], 770);
  EXPECT_EQ(d.data.freq[1], 1336);
  EXPECT_EQ(d.data.seg[0].ctrl, 0x09);
  EXPECT_EQ(d.data.seg[0].durMs, 120);
  EXPECT_EQ(d.data.durMs, 120);
  gSent.clear();
  // A stop in both directions of slot 2.
  ASSERT_EQ(stopTone(0, 2, kSigDirBoth), 0);
  sent = Sent();
  // There is no combined stop: each direction gets its own command, with the direction in op1 and
  // the slot in op2.
  ASSERT_EQ(sent.size(), 2U);
  EXPECT_EQ(sent[0].cmd, kCmdToneStop);
  EXPECT_EQ(sent[0].op1, 0);
  EXPECT_EQ(sent[0].op2, 2);
  EXPECT_EQ(sent[1].op1, 1);
}

// A key held down: its tone goes out continuous (duration -1) at the key
// tone's levels in slot 2, and the tone engine given the driver's commands
// sounds both of the key's frequencies until the stop.
TEST_F(ToneTest, HeldKeyTonesSoundAtTheirPitchUntilStopped) {
  constexpr int kSlot = 2;
  // 80 samples at 8 kHz.
  constexpr int kTick = 80;        // 10 ms
  constexpr int kHeldTicks = 100;  // 1 s
  for (int d = 0; d < 16; ++d) {
    const handset_testing::DtmfPair& key = handset_testing::kDtmfPairs[d];
    SCOPED_TRACE(std::string("key ") + key.key);
    gSent.clear();
    ASSERT_EQ(genTone(0, KVDSIG_DTMF0 + d, kSigDirEgress, -1, -20, -20, kSlot, 0), 0);
    // Sent straight away just to capture the driver's stop command; the engine is given it further
    // down, after the tone has sounded for a second.
    ASSERT_EQ(stopTone(0, kSlot, kSigDirEgress), 0);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2U);
    ASSERT_EQ(sent[0].cmd, kCmdToneGen);
    ASSERT_EQ(sent[1].cmd, kCmdToneStop);
    // A new engine for each key, so nothing of the previous tone is left in the measurement.
    PTE_INST pte{};
    pteInit(&pte);
    ASSERT_EQ(pteIOctl(&pte, sent[0].cmd, 0, 0, sent[0].data.data(), static_cast<int>(sent[0].data.size())), 0);
    std::vector<int16_t> pcm;
    auto run = [&](int ticks) {
      for (int t = 0; t < ticks; ++t) {
        int16_t frame[kTick] = {};
        pteEgress(&pte, nullptr, 0, frame, kTick);
        pcm.insert(pcm.end(), frame, frame + kTick);
      }
    };
    run(kHeldTicks);
    EXPECT_EQ(pte.egr[kSlot].active, 1) << "the held tone ended by itself";
    // The steady second: 10 ms in to the end.
    const handset_testing::DtmfPeaks peaks = handset_testing::DtmfPeaksOf(pcm.data() + kTick, pcm.size() - kTick);
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(peaks.row, key.row)) << peaks.row << " Hz";
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(peaks.col, key.col)) << peaks.col << " Hz";
    ASSERT_EQ(pteIOctl(&pte, sent[1].cmd, sent[1].op1, sent[1].op2, nullptr, 0), 0);
    // Two ticks, 20 ms, are allowed for the tone to end; after that the slot must be free and the
    // last sample silent.
    run(2);
    EXPECT_EQ(pte.egr[kSlot].active, 0);
    EXPECT_EQ(pcm.back(), 0);
  }
}

TEST_F(ToneTest, RefusedRequestsSendNothing) {
  EXPECT_EQ(genTone(5, KVDSIG_BUSY, 0, 100, 0, 0, 0, 0), -1);   // no such stream
  EXPECT_EQ(genTone(0, 58, 0, 100, 0, 0, 0, 0), -1);           // not in the tone map
  EXPECT_EQ(genTone(0, KVDSIG_BUSY, 0, 100, 0, 0, 4, 0), -1);  // slot
  EXPECT_EQ(stopTone(0, 4, 0), -1);
  EXPECT_EQ(hdspctrl_toneVol(0, -3, 7), -1);
  EXPECT_EQ(setLaudRing(0, 58, 1000, 0, 0, 0), -1);
  // All checks come before the first command, so a refused request leaves no half-started tone.
  EXPECT_TRUE(Sent().empty());
}

// A programmed profile: the 4-byte name word, then the data.
std::vector<uint8_t> ToneRec(const TONE_GEN& g) {
  // Zeroed, so the name word is 0 and the profile's name has to come from the driver.
  std::vector<uint8_t> rec(kToneProfileBytes, 0);
  std::memcpy(rec.data() + kToneProfileNameBytes, &g, sizeof g);
  return rec;
}

TEST_F(ToneTest, ProgrammedProfilesWithBadIndexesAndCountsAreRefused) {
  TONE_GEN g{};
  g.waveform = 1;
  g.freq[0] = 1000;
  g.amp[0] = 8000;
  g.numSegs = 1;
  g.seg[0] = TONE_SEG{0x21, 0, 1, 0};
  EXPECT_EQ(addTone(18, ToneRec(g).data()), 0);
  EXPECT_EQ(toneProfile(kFirstCustomTone)->gen.freq[0], 1000);
  EXPECT_STREQ(toneProfile(kFirstCustomTone)->name, "Custom 1");
  EXPECT_EQ(addTone(34, ToneRec(g).data()), -1);
  TONE_GEN tooMany = g;
  tooMany.numSegs = 17;
  EXPECT_EQ(addTone(19, ToneRec(tooMany).data()), -1);
  // Checked on the neighbouring profile, whose frequency is still 0: the refused record was not
  // stored in part.
  EXPECT_EQ(toneProfile(kFirstCustomTone + 1)->gen.freq[0], 0);

  struct Case {
    int signal, profile;
    uint16_t numSegs;
    uint8_t next;
    int result;
  };
  // Each refused row breaks one limit: signals run from 59 to 98, profiles from 0 to 7, segments
  // up to 16, and a step's successor from 0 to 7. The second row sits on all the upper limits at
  // once and passes.
  const Case cases[] = {
      {59, 0, 2, 1, 0},  {98, 7, 16, 7, 0}, {58, 0, 2, 1, -1}, {99, 0, 2, 1, -1},
      {60, 8, 2, 1, -1}, {60, -1, 2, 1, -1}, {61, 0, 17, 1, -1}, {61, 0, 2, 8, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal * 100 + c.profile);
    RING_PROFILE r{};
    r.gen = g;
    r.gen.numSegs = c.numSegs;
    r.step[0] = CADENCE_STEP{1, {}, 500, 1, 0, 0};
    r.step[1] = CADENCE_STEP{0, {}, 500, c.next, 0, 0};
    EXPECT_EQ(addRing(c.signal, c.profile, &r), c.result);
    if (c.result == 0) {
      EXPECT_EQ(ringProfile(c.signal - 59, c.profile)->step[1].next, c.next);
    }
  }
  // A refused profile left the table as it was.
  EXPECT_EQ(ringProfile(61 - 59, 0)->gen.freq[0], 250);
}

// One cadence run by the engine: each ring start or stop with its tick.
struct Change {
  // Counts passes of the cadence engine, 20 ms each, starting at 0.
  int tick;
  bool on;
  uint16_t firstFreq;
};

// Runs the engine without its thread and notes the pass in which each command appeared. The
// commands stay in gSent afterwards for a test to examine.
std::vector<Change> RunCadence(int ring, int durationMs, int ticks) {
  gSent.clear();
  CADENCE_POS c{};
  cadenceStart(c, CADENCE_REQ{durationMs, kVhd0, ring, 0, -3, 0});
  std::vector<Change> out;
  // Carries over between passes, so each command is noted once. Anything cadenceStart itself sends
  // is counted under tick 0.
  size_t seen = 0;
  for (int t = 0; t < ticks; ++t) {
    cadencePass(c);
    const auto sent = ToneTest::Sent();
    for (; seen < sent.size(); ++seen) {
      if (sent[seen].cmd == kCmdToneGen) {
        out.push_back({t, true, Decode(sent[seen]).data.freq[0]});
      } else if (sent[seen].cmd == kCmdToneStop) {
        out.push_back({t, false, 0});
      }
    }
  }
  return out;
}

TEST_F(ToneTest, RingCadencesSwitchOnTheTwentyMillisecondTick) {
  struct Case {
    int signal;
    std::vector<Change> expect;  // first cycle and the start of the next
  };
  // Ticks are the running sum of the step times divided by 20 ms. Signal 59 spends tick 0 on its
  // empty first step, rings at 1, stops 100 ticks later at 101 and rings again 200 ticks after
  // that, at 301. For signal 63, 960 ms is 48 ticks and 720 ms is 36, so the pause starts at 84.
  const Case cases[] = {
      // 2 s on, 4 s off, after the 0 ms first step.
      {59, {{0, false, 0}, {1, true, 800}, {101, false, 0}, {301, true, 800}}},
      // Profile 0 for 960 ms, profile 1 for 720 ms, 2 s pause, again.
      {63, {{0, true, 880}, {48, true, 1046}, {84, false, 0}, {184, true, 880}}},
      // Profiles 0, 1 and 2 for 700, 800 and 100 ms, 1.5 s pause.
      {67, {{0, true, 1760}, {35, true, 1760}, {75, true, 523}, {80, false, 0}, {155, true, 1760}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    // Stops right after the last expected change, so a later one cannot lengthen the list.
    const int ticks = c.expect.back().tick + 1;
    const auto got = RunCadence(c.signal - KVDSIG_CUSTOM_RING1, 60000, ticks);
    ASSERT_EQ(got.size(), c.expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].tick, c.expect[i].tick) << i;
      EXPECT_EQ(got[i].on, c.expect[i].on) << i;
      EXPECT_EQ(got[i].firstFreq, c.expect[i].firstFreq) << i;
    }
  }
}

TEST_F(ToneTest, RingStartMarksSegmentEndsAndAShortRingNeverSounds) {
  auto got = RunCadence(59 - KVDSIG_CUSTOM_RING1, 20, 3);
  // The 20 ms run out during the empty first step, before the ring would start at tick 1, so a
  // stop is the only command.
  ASSERT_EQ(got.size(), 1U);
  EXPECT_FALSE(got[0].on);
  EXPECT_EQ(got[0].tick, 0);
  RunCadence(60 - KVDSIG_CUSTOM_RING1, 1000, 1);
  const auto sent = Sent();
  ASSERT_FALSE(sent.empty());
  const Cmd c = Decode(sent[0]);
  // RunCadence asks for -3 and 0 dB, which makes the attenuations 0 for the high byte and 3 for
  // the low one.
  EXPECT_EQ(c.level, 3);
  EXPECT_EQ(c.gen, 5);
  EXPECT_EQ(c.data.seg[0].ctrl, 0x101);
  EXPECT_EQ(c.data.seg[1].ctrl, 0x100);
}

TEST_F(ToneTest, ANewRequestOnAnotherStreamSilencesTheRunningRing) {
  CADENCE_POS c{};
  cadenceStart(c, CADENCE_REQ{60000, kVhd0, 60 - KVDSIG_CUSTOM_RING1, 1, 0, 0});
  cadencePass(c);
  gSent.clear();
  cadenceStart(c, CADENCE_REQ{60000, kVhd1, 60 - KVDSIG_CUSTOM_RING1, 0, 0, 0});
  // No pass has run since the second request, so the stop comes from cadenceStart itself. It
  // carries the old stream's handle and slot, which must be used before the new request replaces
  // them.
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].cmd, kCmdToneStop);
  EXPECT_EQ(sent[0].handle, kVhd0);
  EXPECT_EQ(sent[0].op2, 1);
}

TEST_F(ToneTest, TheCadenceThreadTakesBlockingRequests) {
  ASSERT_EQ(bosInit(), BOS_STATUS_OK);
  ASSERT_EQ(kvdToneOps.cadenceInit(), 0);
  ASSERT_EQ(setLaudRing(0, 60, 60000, 0, 0, 1), 0);  // returns after the thread's first pass
  EXPECT_EQ(kvdToneOps.ringCadenceActive(0, 0), 1);
  EXPECT_EQ(kvdToneOps.streamEgrToneActive(0), 1);
  auto sent = Sent();
  // At least one, not exactly one: the thread keeps running and may send more before the log is
  // read.
  ASSERT_GE(sent.size(), 1U);
  EXPECT_EQ(sent[0].cmd, kCmdToneGen);
  gSent.clear();
  ASSERT_EQ(setLaudRing(0, KVDSIG_RINGSTOP, 0, 0, 0, 1), 0);
  // The stop request also blocks, so the cadence is already inactive when it returns.
  EXPECT_EQ(kvdToneOps.ringCadenceActive(0, kAllSlots), 0);
  sent = Sent();
  ASSERT_GE(sent.size(), 1U);
  EXPECT_EQ(sent.back().cmd, kCmdToneStop);
  // The thread has to end before the operating system layer it runs on is taken down.
  kvdToneOps.cadenceShutdown();
  EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
  EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
}

}  // namespace
