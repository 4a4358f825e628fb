// The packet tone engine: DTMF for every key decoded by spandsp's receiver
// with its duration and twist measured, each pair at its pitch, generated
// ingress DTMF relayed as tone events, relayed digits played out of the
// queue with their minimum length, the queue's limit, MF starts, refused
// waveform frequencies and segment control bits.
#include <gtest/gtest.h>

extern "C" {
#include <spandsp.h>
}

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kvd/framework/pte/pte.h"
#include "tests/support/tone_pitch.h"

namespace {

constexpr int kTick = 80;  // 10 ms
const char kDigitChars[] = "0123456789*#ABCD";
constexpr int kRow[16] = {941, 697, 697, 697, 770, 770, 770, 852, 852, 852, 941, 941, 697, 770, 852, 941};
constexpr int kCol[16] = {1336, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1336, 1477, 1209, 1477, 1633, 1633, 1633, 1633};

struct Events {
  std::vector<std::vector<uint16_t>> host;  // code then words
  std::vector<std::vector<uint16_t>> codec;
};

void OnHost(void* ctx, uint16_t evt, const uint16_t* w, int n) {
  std::vector<uint16_t> e{evt};
  e.insert(e.end(), w, w + n);
  static_cast<Events*>(ctx)->host.push_back(e);
}

void OnCodec(void* ctx, const uint16_t ev[3]) { static_cast<Events*>(ctx)->codec.push_back({ev[0], ev[1], ev[2]}); }

class PteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pte.sink = PTE_SINK{&ev, OnHost, OnCodec};
    pteInit(&pte);
  }
  // The external tone command the driver sends for a DTMF key.
  int Dtmf(int digit, int gen, int durMs, int level = 0) {
    uint16_t w[78] = {};
    w[0] = static_cast<uint16_t>(level << 8 | level);
    w[1] = static_cast<uint16_t>(gen);
    w[2] = 2;  // sine, two components
    w[3] = static_cast<uint16_t>(kRow[digit]);
    w[4] = static_cast<uint16_t>(kCol[digit]);
    w[7] = 14092;
    w[8] = 17740;
    w[12] = static_cast<uint16_t>(durMs);
    w[13] = 1;
    w[14] = 0x09;  // on, endless bit cleared
    w[16] = 3;
    w[17] = static_cast<uint16_t>(durMs);
    return pteIOctl(&pte, PTE_CMD_TONE_EXT, 0, 0, w, 4 + 24 + 8);
  }
  std::vector<int16_t> RunEgress(int ticks, const std::vector<std::vector<std::array<uint16_t, 6>>>& pktsPerTick = {}) {
    std::vector<int16_t> out;
    for (int t = 0; t < ticks; ++t) {
      int16_t frame[kTick] = {};
      std::vector<uint16_t[6]> none;
      const auto* pk = t < static_cast<int>(pktsPerTick.size()) ? &pktsPerTick[t] : nullptr;
      std::vector<uint16_t> flat;
      int n = 0;
      if (pk != nullptr) {
        for (const auto& p : *pk) flat.insert(flat.end(), p.begin(), p.end());
        n = static_cast<int>(pk->size());
      }
      pteEgress(&pte, reinterpret_cast<const uint16_t(*)[6]>(flat.data()), n, frame, kTick);
      pteIngress(&pte, frame + 0, 0);
      out.insert(out.end(), frame, frame + kTick);
    }
    return out;
  }
  PTE_INST pte{};
  Events ev;
};

std::string Decode(const std::vector<int16_t>& pcm) {
  dtmf_rx_state_t* rx = dtmf_rx_init(nullptr, nullptr, nullptr);
  dtmf_rx(rx, pcm.data(), static_cast<int>(pcm.size()));
  char digits[64] = {};
  dtmf_rx_get(rx, digits, sizeof digits - 1);
  dtmf_rx_free(rx);
  return digits;
}

// Runs of non-silent samples: {start, length}.
std::vector<std::pair<int, int>> Bursts(const std::vector<int16_t>& pcm) {
  std::vector<std::pair<int, int>> out;
  int start = -1, quiet = 0;
  for (int i = 0; i < static_cast<int>(pcm.size()); ++i) {
    if (pcm[i] != 0) {
      if (start < 0) start = i;
      quiet = 0;
    } else if (start >= 0 && ++quiet > 40) {
      out.push_back({start, i - quiet + 1 - start});
      start = -1;
      quiet = 0;
    }
  }
  if (start >= 0) out.push_back({start, static_cast<int>(pcm.size()) - start});
  return out;
}

// Level of one frequency in dB (Goertzel over the samples given).
double Level(const int16_t* x, int n, double f) {
  const double w = 2 * M_PI * f / 8000;
  double s1 = 0, s2 = 0;
  for (int i = 0; i < n; ++i) {
    const double s = x[i] + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  const double p = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
  return 10 * std::log10(p + 1e-9);
}

TEST_F(PteTest, EveryKeyIsGeneratedAsDtmfAReceiverDecodes) {
  std::vector<int16_t> pcm;
  for (int d = 0; d < 16; ++d) {
    ASSERT_EQ(Dtmf(d, 1, 80), 0);
    const auto part = RunEgress(20);  // 80 ms tone, then silence
    pcm.insert(pcm.end(), part.begin(), part.end());
  }
  EXPECT_EQ(Decode(pcm), kDigitChars);
  const auto bursts = Bursts(pcm);
  ASSERT_EQ(bursts.size(), 16U);
  for (int d = 0; d < 16; ++d) {
    SCOPED_TRACE(kDigitChars[d]);
    EXPECT_GE(bursts[d].second, 400);  // at least 50 ms
    // The row tone 2 dB below the column tone, within the fades.
    const int16_t* mid = pcm.data() + bursts[d].first + 80;
    const double twist = Level(mid, 400, kCol[d]) - Level(mid, 400, kRow[d]);
    EXPECT_NEAR(twist, 2.0, 0.5);
  }
  // Each tone's end was reported.
  int done = 0;
  for (const auto& e : ev.host) done += e[0] == PTE_EVT_DONE && e[1] == 0xFFFF;
  EXPECT_EQ(done, 16);
}

// Each key's pair at its pitch, measured over the steady part of a
// 300 ms tone.
TEST_F(PteTest, EveryKeysPairIsAtItsPitch) {
  for (int d = 0; d < 16; ++d) {
    const handset_testing::DtmfPair& want = handset_testing::kDtmfPairs[d];
    SCOPED_TRACE(want.key);
    ASSERT_EQ(Dtmf(d, 1, 300), 0);
    const auto pcm = RunEgress(35);
    const auto bursts = Bursts(pcm);
    ASSERT_EQ(bursts.size(), 1U);
    ASSERT_GE(bursts[0].second, 2000);
    const auto got = handset_testing::DtmfPeaksOf(pcm.data() + bursts[0].first + 200, 1600);
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(got.row, want.row)) << got.row;
    EXPECT_TRUE(handset_testing::WithinPitchTolerance(got.col, want.col)) << got.col;
    EXPECT_NEAR(got.row, want.row, 2.0);
    EXPECT_NEAR(got.col, want.col, 2.0);
  }
}

TEST_F(PteTest, GeneratedIngressDtmfIsRelayedAsToneEvents) {
  ASSERT_EQ(pteIOctl(&pte, PTE_CMD_RELAY, 1, 0x10, nullptr, 0), 0);
  ASSERT_EQ(Dtmf(1, 2, 100, 6), 0);  // 697 + 1209 Hz
  std::vector<int16_t> pcm;
  for (int t = 0; t < 15; ++t) {
    int16_t frame[kTick] = {};
    pteIngress(&pte, frame, kTick);
    pcm.insert(pcm.end(), frame, frame + kTick);
  }
  for (int16_t s : pcm) ASSERT_EQ(s, 0);  // not in band
  // The relay's end and the engine going idle each say "no code".
  ASSERT_EQ(ev.codec.size(), 4U);
  EXPECT_EQ(ev.codec[0], (std::vector<uint16_t>{0x0300, 0x0100 | 6, 0}));
  EXPECT_EQ(ev.codec[1][0], 0x0301);
  EXPECT_EQ(ev.codec[1][1], 0x0100 | 6);
  EXPECT_EQ(ev.codec[1][2], 760);  // 100 ms, less the end block
  EXPECT_EQ(ev.codec[2][0], 0x03FF);
  EXPECT_EQ(ev.codec[3][0], 0x03FF);
  EXPECT_EQ(pte.mode & PTE_MODE_MASK, 0);
}

std::array<uint16_t, 6> Pkt(uint8_t code, uint16_t id, int digit, int vol = 10) {
  return {static_cast<uint16_t>(PTE_TONE_CLASS | code), 4, 8, id, static_cast<uint16_t>(digit << 8 | vol), 0};
}

TEST_F(PteTest, RelayedDigitsArePlayedWithTheirMinimumLengthAndGaps) {
  // "1", "5", "9", "#": each a start and an end within one tick, 30 ms apart.
  std::vector<std::vector<std::array<uint16_t, 6>>> ticks(80);
  const int digits[] = {1, 5, 9, 11};
  for (int i = 0; i < 4; ++i) {
    ticks[i * 3] = {Pkt(PTE_TC_DTMF_ON, static_cast<uint16_t>(100 + i), digits[i]),
                    Pkt(PTE_TC_DTMF_OFF, static_cast<uint16_t>(100 + i), digits[i])};
  }
  const auto pcm = RunEgress(80, ticks);
  EXPECT_EQ(Decode(pcm), "159#");
  const auto bursts = Bursts(pcm);
  ASSERT_EQ(bursts.size(), 4U);
  for (const auto& b : bursts) EXPECT_NEAR(b.second, 400, 1);  // a sine starts at 0
  for (size_t i = 1; i < bursts.size(); ++i) EXPECT_GE(bursts[i].first - (bursts[i - 1].first + bursts[i - 1].second), 400);
  EXPECT_EQ(pte.stats[PTE_STAT_RELAY_PLAYED], 4);
  EXPECT_EQ(pte.mode & PTE_MODE_MASK, 0);  // played out
  int starts = 0;
  for (const auto& e : ev.host) starts += e[0] == PTE_EVT_RELAY_DIGIT;
  EXPECT_EQ(starts, 4);
}

TEST_F(PteTest, TheQueueHoldsThirtyTwoAndMfStartsAreDropped) {
  std::vector<std::array<uint16_t, 6>> burst;
  for (int i = 0; i < 33; ++i) {
    burst.push_back(Pkt(PTE_TC_DTMF_ON, static_cast<uint16_t>(i), i % 10));
    burst.push_back(Pkt(PTE_TC_DTMF_OFF, static_cast<uint16_t>(i), i % 10));
  }
  burst.push_back(Pkt(2, 99, 3));  // an MF tone
  RunEgress(1, {burst});
  EXPECT_EQ(pte.stats[PTE_STAT_RELAY_DROPPED], 2);
}

TEST_F(PteTest, LocalTonesDropRelayedStarts) {
  ASSERT_EQ(Dtmf(3, 1, 200), 0);
  RunEgress(2, {{Pkt(PTE_TC_DTMF_ON, 1, 4)}});
  EXPECT_EQ(pte.stats[PTE_STAT_RELAY_DROPPED], 1);
}

TEST_F(PteTest, PeriodicWaveformsAboveThePrimitivesLimitAreRefused) {
  struct Case {
    int waveform, freq, result;
  };
  const Case cases[] = {{1, 3000, 0}, {1, 3100, 1}, {2, 3100, 1}, {3, 3100, 1}, {4, 3100, 1}, {0, 3100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.waveform * 10000 + c.freq);
    pteInit(&pte);
    PTE_TONE_CMD cmd{};
    cmd.gen = 1;
    cmd.waveform = static_cast<uint16_t>(c.waveform << 8 | 2);
    cmd.comp[0] = {425, 8000};
    cmd.comp[1] = {static_cast<uint16_t>(c.freq), 8000};
    cmd.numSegs = 1;
    cmd.seg[0] = {0x21, 0, 3, 0};
    EXPECT_EQ(pteIOctl(&pte, PTE_CMD_TONE, 0, 0, &cmd, sizeof cmd), c.result);
    EXPECT_EQ(pte.egr[0].active, c.result == 0 ? 1 : 0);
    EXPECT_EQ(pte.egrRunning, c.result == 0 ? 1 : 0);
  }
}

TEST_F(PteTest, SegmentRepeatAndLastBits) {
  // 20 ms on with repeat to itself twice (repeat count 3), then 20 ms on
  // marked last: three bursts of the first segment's cadence, then one.
  PTE_TONE_CMD cmd{};
  cmd.gen = 1;
  cmd.waveform = 1;
  cmd.comp[0] = {1000, 12000};
  cmd.repeat = 3;
  cmd.numSegs = 3;
  cmd.seg[0] = {0x01, 1, 1, 20};
  cmd.seg[1] = {0x80, 0, 0, 20};
  cmd.seg[2] = {0x141, 0, 1, 20};
  ASSERT_EQ(pteIOctl(&pte, PTE_CMD_TONE, 0, 0, &cmd, sizeof cmd), 0);
  const auto pcm = RunEgress(30);
  EXPECT_EQ(Bursts(pcm).size(), 4U);
  ASSERT_GE(ev.host.size(), 2U);
  EXPECT_EQ(ev.host[0], (std::vector<uint16_t>{PTE_EVT_DONE, 0, 2, 0x141}));  // the report bit
  EXPECT_EQ(ev.host[1], (std::vector<uint16_t>{PTE_EVT_DONE, 0xFFFF, 0, 0}));
  EXPECT_EQ(pte.egr[0].active, 0);
  EXPECT_EQ(pte.mode & PTE_MODE_MASK, 0);
}

TEST_F(PteTest, CommandsRefuseBadOperands) {
  EXPECT_EQ(pteIOctl(&pte, PTE_CMD_SET_CONFIG_WORD, 3, 1, nullptr, 0), 1);
  EXPECT_EQ(pteIOctl(&pte, PTE_CMD_SET_CONFIG_WORD, 16, 1, nullptr, 0), 1);
  EXPECT_EQ(pteIOctl(&pte, PTE_CMD_SET_CONFIG_WORD, 12, 800, nullptr, 0), 0);
  EXPECT_EQ(pte.config[6], 800);
  EXPECT_EQ(pteIOctl(&pte, 0x9FF, 0, 0, nullptr, 0), 2);
  PTE_TONE_CMD cmd{};
  cmd.numSegs = 17;
  EXPECT_EQ(pteIOctl(&pte, PTE_CMD_TONE, 0, 0, &cmd, sizeof cmd), 1);
}

}  // namespace
