// Check and pack of AMR frames, against buffers built from a frame table.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "handset_app/BB/sr/frames/sr_frames.h"

namespace {

// A frame of the table: its type (15 for NO_DATA) and a fill byte.
struct Frame {
  uint8_t type;
  uint8_t fill;
};

std::vector<uint8_t> FrameBytes(const Frame& f) {
  if (f.type == 15) return {kAmrNoData};
  // Sizes by the storage format of RFC 4867, section 5.3.
  static const size_t kSize[9] = {13, 14, 16, 18, 20, 21, 27, 32, 6};
  std::vector<uint8_t> b(kSize[f.type], f.fill);
  b[0] = static_cast<uint8_t>(f.type << 3 | 0x04);
  return b;
}

std::vector<uint8_t> Build(const std::vector<Frame>& frames) {
  std::vector<uint8_t> out;
  for (const Frame& f : frames) {
    const auto b = FrameBytes(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

TEST(SrFrames, CheckWalksTheFrameTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool pass;
  };
  const std::vector<Case> cases = {
      {"empty", {}, true},
      {"every type", Build({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {15, 0}}), true},
      {"type 9", {0x4C}, false},
      {"type 15 without the quality bit", {0x78}, false},
      {"bad header after a frame", [] {
         auto b = Build({{2, 0}});
         b.push_back(0x54);  // type 10
         return b;
       }(),
       false},
      {"last frame cut short", [] {
         auto b = Build({{7, 3}});
         b.resize(20);
         return b;
       }(),
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sr_CheckAmrFrames(c.bytes.data(), c.bytes.size()), c.pass) << c.what;
  }
}

TEST(SrFrames, PackKeepsSpeechInOrderAndShrinksSid) {
  const std::vector<Frame> frames = {{15, 0}, {8, 0xA1}, {2, 0x11}, {8, 0xB2}, {7, 0x22}, {15, 0}, {0, 0x33}};
  auto buffer = Build(frames);
  const size_t length = buffer.size();
  std::array<uint8_t, kAmrSidSize> sid{};
  const size_t end = sr_PackAmrFrames(buffer.data(), length, &sid);

  // The oracle: the table with each SID frame as one 0x7C byte.
  std::vector<uint8_t> want;
  for (const Frame& f : frames) {
    if (f.type == 8) {
      want.push_back(kAmrNoData);
    } else {
      const auto b = FrameBytes(f);
      want.insert(want.end(), b.begin(), b.end());
    }
  }
  ASSERT_EQ(end, want.size());
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + end), want);
  const auto first_sid = FrameBytes({8, 0xA1});
  EXPECT_EQ(std::vector<uint8_t>(sid.begin(), sid.end()), first_sid);
  EXPECT_LE(end, length);
}

TEST(SrFrames, TailHoldsSidCopiesDownToTheLastSpeechFrame) {
  // One speech frame, then twenty SID frames: 120 bytes freed.
  std::vector<Frame> frames = {{1, 0x44}};
  for (int i = 0; i < 20; ++i) frames.push_back({8, static_cast<uint8_t>(0x60 + i)});
  auto buffer = Build(frames);
  const size_t length = buffer.size();  // 14 + 120
  std::array<uint8_t, kAmrSidSize> sid{};
  const size_t end = sr_PackAmrFrames(buffer.data(), length, &sid);
  ASSERT_EQ(end, 14u);
  const auto first_sid = FrameBytes({8, 0x60});
  // Copies at 128, 122, ..., down to the lowest start more than six above 14.
  size_t low = length;
  while (low - kAmrSidSize > end + kAmrSidSize) {
    low -= kAmrSidSize;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + low, buffer.begin() + low + kAmrSidSize), first_sid) << low;
  }
  EXPECT_EQ(low, 26u);
  for (size_t i = end; i < low; ++i) EXPECT_EQ(buffer[i], kAmrNoData) << i;
}

TEST(SrFrames, OnlySidAndNoDataPackToNothing) {
  auto buffer = Build({{8, 1}, {15, 0}, {8, 2}, {15, 0}, {15, 0}});
  std::array<uint8_t, kAmrSidSize> sid{};
  EXPECT_EQ(sr_PackAmrFrames(buffer.data(), buffer.size(), &sid), 0u);
  EXPECT_EQ(sid[0], FrameBytes({8, 1})[0]);
}

}  // namespace
