// The video jitter control: arrival traces and what each 10 ms release
// step hands on (frames released together, deletes and repeats), the
// arrival rules, and the audio/video sync check's lock, unlock and
// cool-down.
#include "kvd/framework/services/ajc_vid.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr uint32_t kFrameTs = 3000;  // 30 frames a second at 90 kHz

struct Pkt {
  int id;
};

std::vector<std::string> gAsserts;
void RecordAssert(const char* expr, const char*, int) { gAsserts.emplace_back(expr); }

class AjcVidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gAsserts.clear();
    xchgAssertSetHandler(RecordAssert);
    cfg_.w[VID_CFG_OPTIONS] = AJC_OPT_SYNC;
    cfg_.w[VID_CFG_SYNC_PEER] = AJC_VID_NO_PEER;
    jb_.freePkt = [](void* ctx, void* pkt) { static_cast<AjcVidTest*>(ctx)->freed_.push_back(Id(pkt)); };
    jb_.sendSync = [](void* ctx, uint16_t, const AJC_SYNC_PARMS* p) {
      static_cast<AjcVidTest*>(ctx)->sync_.push_back(*p);
    };
    jb_.ctx = this;
    Init();
  }
  void TearDown() override {
    EXPECT_TRUE(gAsserts.empty()) << gAsserts.front();
    xchgAssertSetHandler(nullptr);
  }
  void Init() {
    ajc_vidInit(&jb_, 10, &cfg_, &stats_, &st_, mem_, AJC_VID_MEM_WORDS, &report_);
  }
  static int Id(void* p) { return static_cast<Pkt*>(p)->id; }

  // Packet seq with timestamp ts; its id is the sequence number.
  int Arrive(uint16_t seq, uint32_t ts) {
    Pkt* p = &pkts_[seq];
    p->id = seq;
    return ajc_vidHandlePacketArrival(&jb_, p, ts, seq);
  }
  // One release step: the ids released.
  std::vector<int> Step() {
    ajc_vidControlPacketRelease(&jb_);
    std::vector<int> out;
    for (int i = 0; i < jb_.numReleased; ++i) out.push_back(Id(jb_.released[i]));
    return out;
  }

  AJC_VID_CONFIG cfg_{};
  AJC_VID_STATS stats_{};
  AJC_VID_STATUS st_{};
  AJC_SYNC_REPORT report_{};
  alignas(JB_VID_PACKET) uint16_t mem_[AJC_VID_MEM_WORDS]{};
  ajc_vid jb_{};
  std::map<int, Pkt> pkts_;
  std::vector<int> freed_;
  std::vector<AJC_SYNC_PARMS> sync_;
};

// A trace: at each tick the packets that arrive (before the step) and the
// ids the step releases.
struct Arrival {
  int tick;
  uint16_t seq;
  uint32_t ts;
};
struct Release {
  int tick;
  std::vector<int> ids;
};
struct TraceCase {
  const char* name;
  uint16_t nominal;  // configuration word 2
  int8_t pending;    // forced before the tick given, with both estimates
  int pendingAt;
  uint32_t estimates;
  std::vector<Arrival> arrivals;
  int ticks;
  std::vector<Release> releases;  // ticks not listed release nothing
  uint16_t deletes, repeats, lost, late;
};

TEST_F(AjcVidTest, ReleaseRulesOverArrivalTraces) {
  const TraceCase cases[] = {
      {"one frame of three packets goes at once, the next waits for its time",
       0, 0, -1, 0,
       {{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, kFrameTs}}, 5,
       {{0, {1, 2, 3}}, {3, {4}}}, 0, 0, 0, 0},
      {"out-of-order arrivals are released in sequence order",
       0, 0, -1, 0,
       {{0, 11, 0}, {1, 13, kFrameTs}, {1, 12, kFrameTs}}, 5,
       {{0, {11}}, {3, {12, 13}}}, 0, 0, 0, 0},
      {"a nominal delay of 20 ms holds the first frame two ticks",
       1800, 0, -1, 0,
       {{0, 1, 0}}, 3,
       {{2, {1}}}, 0, 0, 0, 0},
      {"missing sequence numbers are counted as lost",
       0, 0, -1, 0,
       {{0, 1, 0}, {3, 4, 2700}}, 4,
       {{0, {1}}, {3, {4}}}, 0, 0, 2, 0},
      {"a straggler of a released frame is late and dropped",
       0, 0, -1, 0,
       {{0, 2, 0}, {1, 1, 0}}, 3,
       {{0, {2}}}, 0, 1, 0, 1},
      {"a wanted repeat holds the waiting frame one tick",
       0, 1, 1, 0,
       {{0, 1, 0}, {0, 2, 900}}, 3,
       {{0, {1}}, {2, {2}}}, 0, 1, 0, 0},
      {"a wanted delete brings a frame still ahead forward by one tick",
       0, -1, 1, 1800,
       {{0, 1, 0}, {0, 2, 2700}}, 4,
       {{0, {1}}, {2, {2}}}, 1, 0, 0, 0},
      {"a wanted delete removes nothing while the head is in sequence",
       0, -1, 1, 1800,
       {{0, 1, 0}, {0, 2, 900}}, 3,
       {{0, {1}}, {1, {2}}}, 0, 0, 0, 0},
      {"a wanted delete is dropped while the estimates are below the limits",
       0, -1, 1, 0,
       {{0, 1, 0}, {0, 2, 2700}}, 4,
       {{0, {1}}, {3, {2}}}, 0, 0, 0, 0},
      {"a frame behind the playout clock plays at once",
       0, 0, -1, 0,
       {{0, 1, 0}, {2, 2, 900}}, 3,
       {{0, {1}}, {2, {2}}}, 0, 0, 0, 0},
  };
  for (const TraceCase& c : cases) {
    SCOPED_TRACE(c.name);
    freed_.clear();
    stats_ = AJC_VID_STATS{};
    cfg_.w[VID_CFG_NOMINAL_DELAY] = c.nominal;
    Init();
    std::map<int, std::vector<int>> got;
    for (int t = 0; t < c.ticks; ++t) {
      for (const Arrival& a : c.arrivals) {
        if (a.tick == t) Arrive(a.seq, a.ts);
      }
      if (t == c.pendingAt) {
        jb_.pending = c.pending;
        st_.shortTerm = st_.longTerm = c.estimates;
      }
      auto ids = Step();
      if (!ids.empty()) got[t] = ids;
    }
    std::map<int, std::vector<int>> want;
    for (const Release& r : c.releases) want[r.tick] = r.ids;
    EXPECT_EQ(got, want);
    EXPECT_EQ(stats_.deletes, c.deletes);
    EXPECT_EQ(stats_.repeats, c.repeats);
    EXPECT_EQ(stats_.lost, c.lost);
    EXPECT_EQ(stats_.late, c.late);
  }
}

TEST_F(AjcVidTest, ArrivalRules) {
  // Duplicate within 26,999 ticks: dropped and freed.
  EXPECT_EQ(Arrive(5, 0), 1);
  EXPECT_EQ(Arrive(5, 0), 0);
  EXPECT_EQ(stats_.duplicate, 1);
  EXPECT_EQ(freed_, std::vector<int>({5}));

  // A timestamp jump over 108,000 ticks: resynchronised, the buffer flushed.
  freed_.clear();
  EXPECT_EQ(Arrive(6, 200000), 0);
  EXPECT_EQ(stats_.resync, 1);
  EXPECT_EQ(jb_.count, 0);
  EXPECT_EQ(freed_, std::vector<int>({6, 5}));
  EXPECT_EQ(st_.sinceArrival, -1);

  // Ten packets fit; the eleventh is dropped and flushes the buffer.
  freed_.clear();
  for (uint16_t s = 100; s < 110; ++s) EXPECT_EQ(Arrive(s, s * 3000u), 1) << s;
  EXPECT_EQ(jb_.count, 10);
  EXPECT_EQ(Arrive(110, 110 * 3000u), 0);
  EXPECT_EQ(stats_.full, 1);
  EXPECT_EQ(jb_.count, 0);
  EXPECT_EQ(freed_.size(), 11u);
  // After the flush nothing has arrived: a repeated sequence number is not
  // taken for a duplicate of what was flushed, however many ticks pass.
  for (int i = 0; i < 3; ++i) Step();
  EXPECT_EQ(st_.sinceArrival, -1);
  EXPECT_EQ(Arrive(109, 109 * 3000u), 1);
}

TEST_F(AjcVidTest, ConfigurationTargetAndModes) {
  struct Case {
    uint16_t minDelay, maxDelay, nominal, options;
    int mode;
    uint32_t target;
    bool actions, adapt;
  };
  const Case cases[] = {
      {0, 0, 0, AJC_OPT_SYNC, AJC_MODE_ADAPTIVE, 0, true, true},
      {0, 0, 30000, 0, AJC_MODE_ADAPTIVE, 27000, true, true},
      {1800, 9000, 900, 0, AJC_MODE_ADAPTIVE, 1800, true, true},
      {0, 9000, 9000, 0, AJC_MODE_ADAPTIVE, 9000, true, false},
      {0, 9000, 4500, AJC_OPT_NO_ADAPT, AJC_MODE_ADAPTIVE, 4500, true, false},
      {0, 9000, 4500, 0, AJC_MODE_FIXED, 4500, false, false},
  };
  for (const Case& c : cases) {
    cfg_.w[VID_CFG_MIN_DELAY] = c.minDelay;
    cfg_.w[VID_CFG_MAX_DELAY] = c.maxDelay;
    cfg_.w[VID_CFG_NOMINAL_DELAY] = c.nominal;
    cfg_.w[VID_CFG_OPTIONS] = c.options;
    Init();
    ajc_vidCfg(&jb_, c.mode);
    EXPECT_EQ(st_.target, c.target) << c.nominal;
    EXPECT_EQ((jb_.flags & AJC_VID_FLAG_ACTIONS) != 0, c.actions) << c.nominal;
    EXPECT_EQ((jb_.flags & AJC_VID_FLAG_ADAPT) != 0, c.adapt) << c.nominal;
  }
  ajc_vidCfg(&jb_, 3);
  ASSERT_EQ(gAsserts.size(), 1u);
  EXPECT_EQ(gAsserts[0], "0");
  gAsserts.clear();
}

// The sync check, one armed check per step: the audio side's time against
// the video time the last sync time gives; a wanted repeat is served in
// the same step.
TEST_F(AjcVidTest, SyncCheckLockUnlockAndCooldown) {
  struct Check {
    int audioAhead;  // ms the audio reference is ahead of video: x = -audioAhead
    uint16_t noIncrease;
    uint16_t lock;      // after the check
    uint16_t repeats;   // so far
    int16_t cooldown;   // after the check
  };
  struct Case {
    const char* name;
    std::vector<Check> checks;
  };
  const Case cases[] = {
      {"within 200 ms locks; video ahead repeats", {{-150, 0, 1, 1, 0}, {-150, 0, 1, 2, 0}}},
      {"over 200 ms unlocked stays unlocked", {{220, 0, 0, 0, 0}, {-201, 0, 0, 0, 0}}},
      {"locked up to 250 ms; over it unlocks with a cool-down",
       {{-100, 1, 1, 0, 0}, {-240, 1, 1, 0, 0}, {-260, 1, 0, 0, 300}, {0, 0, 0, 0, 290}}},
      {"the cool-down counts down 10 ms a check, then locks again",
       {{-100, 1, 1, 0, 0}, {300, 0, 0, 0, 300}, {0, 0, 0, 0, 290}, {0, 0, 0, 0, 280}}},
      {"video ahead with no increase wants nothing", {{-50, 1, 1, 0, 0}}},
      {"video behind deletes only when the estimates allow", {{50, 0, 1, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sync_.clear();
    report_ = AJC_SYNC_REPORT{};
    stats_ = AJC_VID_STATS{};
    cfg_.w[VID_CFG_SYNC_PEER] = 0x52;
    Init();
    jb_.syncCooldown = 0;
    Arrive(1, 0);
    Step();
    ASSERT_EQ(jb_.state, AJC_STATE_ACTIVE);
    ajc_vidSyncTime(&jb_, 100, 0, st_.lastTs);
    // The step's own delay decision stays out of the way.
    jb_.flags = static_cast<uint8_t>(jb_.flags & ~AJC_VID_FLAG_ACTIONS);
    for (const Check& k : c.checks) {
      const int videoMs = 100000 + jb_.syncMs + static_cast<int>((st_.lastTs - jb_.syncLastTs) / 90);
      const int audioMs = videoMs + k.audioAhead;
      const AJC_SYNC_PARMS p{10, static_cast<uint16_t>(audioMs / 1000), static_cast<uint16_t>(audioMs % 1000),
                             k.noIncrease, 0, 0};
      ajc_vidSetSync(&jb_, &p);
      Step();
      EXPECT_EQ(report_.lock, k.lock) << k.audioAhead;
      EXPECT_EQ(static_cast<int16_t>(report_.diff), -k.audioAhead);
      EXPECT_EQ(jb_.syncCooldown, k.cooldown) << k.audioAhead;
      EXPECT_EQ(stats_.repeats, k.repeats) << k.audioAhead;
      EXPECT_EQ(stats_.deletes, 0);
      EXPECT_EQ(jb_.syncArmed, nullptr);
    }
    EXPECT_FALSE(sync_.empty());
  }
}

TEST_F(AjcVidTest, SyncMessageCarriesReadinessAndTheVideoTime) {
  cfg_.w[VID_CFG_SYNC_PEER] = 0x52;
  cfg_.w[VID_CFG_SYNC_OFFSET] = 40;
  Init();
  Arrive(1, 0);
  Step();
  ajc_vidSyncTime(&jb_, 7, 500, st_.lastTs);
  sync_.clear();
  Step();
  Step();
  ASSERT_EQ(sync_.size(), 2u);
  EXPECT_EQ(sync_[1].margin, 10);
  EXPECT_EQ(sync_[1].refSec, 7);
  EXPECT_EQ(sync_[1].refMs, 520);  // two steps of 10 ms since the sync time
  EXPECT_EQ(sync_[1].noIncrease, 0);  // the estimates are below the margin
  EXPECT_EQ(sync_[1].offset, 40);
  // Without sync (options bit 12 clear) nothing is sent.
  cfg_.w[VID_CFG_OPTIONS] = 0;
  sync_.clear();
  Step();
  EXPECT_TRUE(sync_.empty());
}

}  // namespace
