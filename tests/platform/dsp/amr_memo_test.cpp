// The DSP's voice-memo service driven frame by frame: a 1-kHz tone is
// recorded into the two halves, read back by a decoder of its own and
// played out through the voice output.
#include <gtest/gtest.h>

#include <opencore-amrnb/interf_dec.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/dsp/amr_memo.h"
#include "tests/support/tone_pitch.h"

namespace {

using namespace plat::dsp;

struct Got {
  std::vector<uint8_t> bytes;  // the blocks in order
  std::vector<unsigned> halves;
  std::vector<uint32_t> lengths, counted;
  uint32_t played = 0;
  int ends = 0;
  bool playback_end = false;
  uint8_t* blocks = nullptr;
};

MemoSink Sink(Got* g) {
  MemoSink s{};
  s.context = g;
  s.block = [](void* c, unsigned half, uint32_t length, uint32_t counted) {
    auto* g = static_cast<Got*>(c);
    g->halves.push_back(half);
    g->lengths.push_back(length);
    g->counted.push_back(counted);
    const uint8_t* p = g->blocks + half * kMemoHalfBytes;
    g->bytes.insert(g->bytes.end(), p, p + length);
  };
  s.progress = [](void* c, uint32_t played) { static_cast<Got*>(c)->played = played; };
  s.end = [](void* c, bool playback) {
    auto* g = static_cast<Got*>(c);
    ++g->ends;
    g->playback_end = playback;
  };
  return s;
}

std::vector<int16_t> Tone(size_t n) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * i / 8000.0));
  return x;
}

void FeedMic(const std::vector<int16_t>& x) {
  for (size_t at = 0; at + 80 <= x.size(); at += 80) MemoFrame(x.data() + at, nullptr, 80);
}

std::vector<int16_t> Decode(const std::vector<uint8_t>& frames) {
  static const size_t kSize[16] = {13, 14, 16, 18, 20, 21, 27, 32, 6, 1, 1, 1, 1, 1, 1, 1};
  void* dec = Decoder_Interface_init();
  std::vector<int16_t> out;
  for (size_t at = 0; at < frames.size();) {
    const size_t size = kSize[frames[at] >> 3 & 0x0F];
    int16_t pcm[160];
    Decoder_Interface_Decode(dec, &frames[at], pcm, 0);
    out.insert(out.end(), pcm, pcm + 160);
    at += size;
  }
  Decoder_Interface_exit(dec);
  return out;
}

TEST(AmrMemo, RecordsTheToneInModeTwoUpToTheFrameCount) {
  std::vector<uint8_t> blocks(2 * kMemoHalfBytes);
  Got g;
  g.blocks = blocks.data();
  ASSERT_TRUE(MemoStartRecord(blocks.data(), 2, 100, Sink(&g)));
  EXPECT_FALSE(MemoStartRecord(blocks.data(), 2, 100, Sink(&g)));  // one run at a time
  FeedMic(Tone(8000 * 3));  // 3 s: more than the 100 frames
  EXPECT_FALSE(MemoRunning());
  EXPECT_EQ(g.ends, 1);
  ASSERT_EQ(g.bytes.size(), 100u * 16);
  for (size_t at = 0; at < g.bytes.size(); at += 16) EXPECT_EQ(g.bytes[at] >> 3 & 0x0F, 2) << at;
  EXPECT_EQ(g.counted.back(), 1600u);
  const std::vector<int16_t> pcm = Decode(g.bytes);
  // The decoder's start-up aside, the tone is there.
  EXPECT_NEAR(handset_testing::PeakHz(pcm.data() + 800, pcm.size() - 800, 300, 3400), 1000.0, 20.0);
}

// Blocks alternate between the halves, none longer than a half; the stop
// reports what the half holds, then the end.
TEST(AmrMemo, BlocksAlternateAndTheStopFlushes) {
  std::vector<uint8_t> blocks(2 * kMemoHalfBytes);
  Got g;
  g.blocks = blocks.data();
  ASSERT_TRUE(MemoStartRecord(blocks.data(), 7, 60000, Sink(&g)));
  FeedMic(Tone(8000 * 6));  // 300 frames of 32 bytes
  MemoStop();
  EXPECT_EQ(g.ends, 1);
  ASSERT_GE(g.halves.size(), 3u);
  for (size_t i = 0; i < g.halves.size(); ++i) {
    EXPECT_EQ(g.halves[i], i % 2) << i;
    EXPECT_LE(g.lengths[i], kMemoHalfBytes);
  }
  EXPECT_EQ(g.bytes.size(), 300u * 32);
  EXPECT_EQ(g.counted.back(), g.bytes.size());
  EXPECT_EQ(Decode(g.bytes).size(), 300u * 160);
}

TEST(AmrMemo, PlaysTheFramesIntoTheVoiceOutput) {
  std::vector<uint8_t> blocks(2 * kMemoHalfBytes);
  Got rec;
  rec.blocks = blocks.data();
  ASSERT_TRUE(MemoStartRecord(blocks.data(), 2, 100, Sink(&rec)));
  FeedMic(Tone(8000 * 2));
  ASSERT_EQ(rec.bytes.size(), 1600u);
  std::vector<uint8_t> clip = rec.bytes;
  clip.push_back(0x7C);  // NO_DATA
  Got g;
  ASSERT_TRUE(MemoStartPlayback(clip.data(), static_cast<uint32_t>(clip.size()), Sink(&g)));
  std::vector<int16_t> out;
  for (int i = 0; i < 300 && MemoRunning(); ++i) {
    int16_t buf[80] = {};
    MemoFrame(nullptr, buf, 80);
    out.insert(out.end(), buf, buf + 80);
  }
  EXPECT_EQ(g.ends, 1);
  EXPECT_TRUE(g.playback_end);
  EXPECT_EQ(g.played, 100u * 16);  // at the 100th frame
  EXPECT_GE(out.size(), 101u * 160);
  EXPECT_NEAR(handset_testing::PeakHz(out.data() + 800, 100 * 160 - 800, 300, 3400), 1000.0, 20.0);
}

}  // namespace
