#include "kvd/framework/ajc/ajc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One jitter control in its memory, fed frames and asked for one release
// per decoder frame; each release is written as one letter: V voice, S SID,
// D delete pair (the second played), R repeat, C comfort noise, - nothing.
class Ajc : public ::testing::Test {
 protected:
  void Start(int type, int frame, AJC_CONFIG cfg = AJC_CONFIG{0, 0, 0, 0, 0, 0x00FF}, int mode = AJC_MODE_ADAPTIVE) {
    cfg_ = cfg;
    stats_ = AJC_STATS{};
    ajcInit(&o_, 40, &cfg_, &stats_, &status_, mem_, AJC_MEM_WORDS, &ajcTableEntries, &report_);
    o_.event = [](void* ctx, uint16_t evt, uint16_t op1, uint16_t) {
      static_cast<Ajc*>(ctx)->events_.push_back(evt << 8 | op1);
    };
    o_.ctx = this;
    ajcReset(&o_, type, AJC_RESET_LAYOUT | mode);
    status_.currentDec = static_cast<uint16_t>(type);
    o_.frame = static_cast<uint16_t>(frame);
    type_ = type;
  }

  // A frame without a free block (all held by queued frames) names none.
  int Arrive(uint16_t ts, int cls = JB_CLASS_VOICE, int code = -1) {
    const int block = ajcAllocPayload(&o_) & 0xFF;
    JB_PACKET p{static_cast<uint16_t>(cls << 8 | (code < 0 ? type_ : code)), static_cast<uint16_t>(block << 8), 0, ts};
    return ajcHandlePacketArrival(&o_, &p, 0);
  }

  char Step() {
    ajcControlPacketRelease(&o_);
    const AJC_DECINT& d = o_.pktInfo;
    for (int i = 0; i < d.numCurrPkt; ++i) {
      const JB_PACKET& p = i == 0 ? d.pkt1 : d.pkt2;
      if (JB_CLASS(p.type) == JB_CLASS_VOICE || JB_CLASS(p.type) == JB_CLASS_SID || JB_CLASS(p.type) == JB_CLASS_DELETE) {
        decoder_copyPayload(&o_.store, &p, nullptr, 0, JB_FREE);
      }
    }
    if (d.numCurrPkt == 0) return '-';
    if (d.numCurrPkt == 2) return JB_CLASS(d.pkt1.type) == JB_CLASS_DELETE ? 'D' : '?';
    switch (JB_CLASS(d.pkt1.type)) {
      case JB_CLASS_VOICE:
        return 'V';
      case JB_CLASS_SID:
        return 'S';
      case JB_CLASS_CNG:
        return 'C';
      case JB_CLASS_REPEAT:
        return 'R';
      default:
        return '?';
    }
  }

  // A trace: for each tick, the frame numbers that arrive before the
  // release (frame k has timestamp k x ptime).
  std::string Run(const std::vector<std::vector<int>>& ticks, int ptime) {
    std::string out;
    for (const auto& arrivals : ticks) {
      for (int k : arrivals) Arrive(static_cast<uint16_t>(k * ptime));
      out += Step();
    }
    return out;
  }

  static std::vector<std::vector<int>> InOrder(int n, int from = 0) {
    std::vector<std::vector<int>> t;
    for (int k = from; k < from + n; ++k) t.push_back({k});
    return t;
  }

  AJC_CONFIG cfg_{};
  AJC_STATS stats_{};
  AJC_STATUS status_{};
  AJC_SYNC_REPORT report_{};
  uint16_t mem_[AJC_MEM_WORDS]{};
  ajc_obj o_{};
  int type_ = 0;
  std::vector<int> events_;
};

// Arrival traces to playout for G.711 (5-ms frames, one release a tick).
TEST_F(Ajc, ArrivalTracesToPlayout) {
  struct Case {
    const char* name;
    std::vector<std::vector<int>> ticks;
    std::string want;
  };
  auto withLoss = InOrder(20);
  withLoss[10].clear();
  auto reordered = InOrder(10);
  reordered[4] = {};
  reordered[5] = {5, 4};
  auto duplicate = InOrder(10);
  duplicate[4] = {4, 4};
  auto late = InOrder(10);
  late[4] = {};
  late[6] = {6, 4};  // 4 arrives after 5 was played
  auto stop = InOrder(10);
  stop.resize(10 + 70);
  const Case cases[] = {
      {"in order", InOrder(12), "VVVVVVVVVVVV"},
      {"one lost, concealed by a repeat", withLoss, "VVVVVVVVVVRVVVVVVVVV"},
      {"reordered within a tick", reordered, "VVVVRVVVVV"},
      {"duplicate dropped", duplicate, "VVVVVVVVVV"},
      {"late frame dropped", late, "VVVVRVVVVV"},
      // Repeats to the replay limit (640 samples), comfort noise to 2,400.
      {"underrun", stop, std::string(10, 'V') + std::string(16, 'R') + std::string(54, 'C')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(0, 40);
    EXPECT_EQ(Run(c.ticks, 40), c.want);
    EXPECT_EQ(o_.store.inUse, o_.count);
  }
}

TEST_F(Ajc, CountsWhatTheTracesDo) {
  Start(0, 40);
  auto t = InOrder(10);
  t[4] = {4, 4};
  Run(t, 40);
  EXPECT_EQ(stats_.w[AJC_ST_DUPLICATE], 1);
  EXPECT_EQ(stats_.w[AJC_ST_APPENDED], 10);
  Start(0, 40);
  t = InOrder(10);
  t[4] = {};
  t[6] = {6, 4};
  Run(t, 40);
  EXPECT_EQ(stats_.w[AJC_ST_LATE], 1);
  // Late in adaptive mode: a one-frame delay increase is pending.
  EXPECT_EQ(o_.pending, 1);
  EXPECT_EQ(status_.shortTerm, 0);
  Start(0, 40);
  t = InOrder(10);
  t.resize(90);
  Run(t, 40);
  EXPECT_EQ(stats_.w[AJC_ST_UNDERRUN], 1);
  EXPECT_EQ(stats_.w[AJC_ST_REPEAT], 16);
  EXPECT_EQ(o_.state, AJC_STATE_SILENCE);
}

// G.729A underruns repeat 60 ms, then comfort noise to 300 ms, then silence.
TEST_F(Ajc, G729Underrun) {
  Start(6, 80);
  auto t = InOrder(5);
  t.resize(5 + 32);
  const std::string out = Run(t, 80);
  EXPECT_EQ(out, std::string(5, 'V') + std::string(6, 'R') + std::string(26, 'C'));
  EXPECT_EQ(o_.state, AJC_STATE_SILENCE);
}

TEST_F(Ajc, FullQueueDropsAndFlushes) {
  Start(0, 40);
  EXPECT_EQ(o_.capacity, 60);
  for (int k = 0; k < 60; ++k) ASSERT_EQ(Arrive(static_cast<uint16_t>(k * 40)), 1) << k;
  EXPECT_EQ(o_.store.inUse, 60);
  EXPECT_EQ(Arrive(60 * 40), 0);
  EXPECT_EQ(stats_.w[AJC_ST_FULL], 1);
  EXPECT_EQ(o_.count, 0);
  EXPECT_EQ(o_.store.inUse, 0);
  EXPECT_EQ(o_.state, AJC_STATE_BUILDOUT);
}

TEST_F(Ajc, DuplicateWindowAndTimestampJump) {
  Start(0, 40);
  EXPECT_EQ(Run(InOrder(5), 40), "VVVVV");
  // The same timestamp again within 2,400 samples: a duplicate.
  EXPECT_EQ(Arrive(4 * 40), 0);
  EXPECT_EQ(stats_.w[AJC_ST_DUPLICATE], 1);
  // A jump over 9,600 within 4,800 of the last arrival: flushed, dropped.
  EXPECT_EQ(Arrive(4 * 40 + 20000), 0);
  EXPECT_EQ(stats_.w[AJC_ST_RESYNC], 1);
  EXPECT_EQ(o_.state, AJC_STATE_BUILDOUT);
  // The next frame starts a new buildout.
  EXPECT_EQ(Arrive(4 * 40 + 20040), 1);
  EXPECT_EQ(Step(), 'V');
  EXPECT_EQ(stats_.w[AJC_ST_BUILDOUT], 2);
}

// A SID moves active playout to silence; the next voice frame in sequence
// returns without a buildout. Comfort noise is announced once each way.
TEST_F(Ajc, SidSilenceAndBack) {
  Start(0, 40);
  std::string out;
  for (int k = 0; k < 5; ++k) {
    Arrive(static_cast<uint16_t>(k * 40));
    out += Step();
  }
  Arrive(5 * 40, JB_CLASS_SID, AJC_SID_GENERIC);
  out += Step();
  for (int k = 6; k < 20; ++k) out += Step();
  EXPECT_EQ(o_.state, AJC_STATE_SILENCE);
  for (int k = 20; k < 25; ++k) {
    Arrive(static_cast<uint16_t>(k * 40));
    out += Step();
  }
  EXPECT_EQ(out, "VVVVVS" + std::string(14, 'C') + "VVVVV");
  EXPECT_EQ(o_.state, AJC_STATE_ACTIVE);
  EXPECT_EQ(stats_.w[AJC_ST_BUILDOUT], 1);
  EXPECT_EQ(events_, (std::vector<int>{AJC_EVT_CNG << 8 | 1, AJC_EVT_CNG << 8 | 0}));
}

// A standing queue of five frames: after the holdoff the delay is brought
// down by deletes, each released as a pair.
TEST_F(Ajc, DeletesReduceAStandingDelay) {
  Start(0, 40);
  for (int k = 0; k < 5; ++k) Arrive(static_cast<uint16_t>(k * 40));
  std::string out;
  for (int k = 5; k < 6000; ++k) {
    Arrive(static_cast<uint16_t>(k * 40));
    out += Step();
  }
  EXPECT_EQ(out.find_first_not_of("VD"), std::string::npos);
  const size_t firstD = out.find('D');
  ASSERT_NE(firstD, std::string::npos);
  EXPECT_GT(firstD, 2000u);  // nothing during the holdoff after buildout
  EXPECT_GE(stats_.w[AJC_ST_DELETE], 1);
  EXPECT_LT(o_.count, 5);
  EXPECT_LE(status_.delay, 200 - 40);
}

// Fixed mode: a target of 150 ms, and no delete or repeat for the delay.
TEST_F(Ajc, FixedModeKeepsItsTarget) {
  Start(0, 40, AJC_CONFIG{0, 0, 0, 0, 0, 0x00FF}, AJC_MODE_FIXED);
  EXPECT_EQ(status_.target, 1200);
  std::string out;
  for (int k = 0; k < 4000; ++k) {
    Arrive(static_cast<uint16_t>(k * 40));
    out += Step();
  }
  EXPECT_EQ(out.substr(0, 30), std::string(30, 'C'));
  EXPECT_EQ(out.find_first_not_of('C'), 30u);
  EXPECT_EQ(out.find_first_not_of('V', 30), std::string::npos);
  EXPECT_EQ(status_.target, 1200);
  EXPECT_EQ(stats_.w[AJC_ST_DELETE], 0);
}

// Nominal delay equal to the maximum: the target never changes.
TEST_F(Ajc, NominalEqualToMaximumFreezesTheTarget) {
  Start(0, 40, AJC_CONFIG{0, 400, 400, 0, 0, 0x00FF});
  EXPECT_EQ(status_.target, 400);
  auto t = InOrder(4000);
  for (size_t k = 0; k < t.size(); k += 50) t[k].clear();
  Run(t, 40);
  EXPECT_EQ(status_.target, 400);
}

}  // namespace
