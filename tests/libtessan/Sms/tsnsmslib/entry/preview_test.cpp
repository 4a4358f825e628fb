#include <gtest/gtest.h>

#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/preview_node.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

constexpr uint32_t kRowPreview = 41;
alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// The test device: a virtual clock with the engine's timer, the bitmaps
// drawn and the melodies played and cancelled; characters 6 pixels wide,
// lines 8 high.
tsn_test::TestDevice* gDev = nullptr;

std::vector<uint32_t> Played() {
  std::vector<uint32_t> out;
  for (const auto& melody : gDev->melodies) out.push_back(melody.length);
  return out;
}

class PreviewNode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    gDev = &device_;
    device_.charWidth = 6;
    device_.lineHeight = 8;
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    tag_ = TInfo{};
    holder_ = &tag_;
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    device_.Uninstall();
    gDev = nullptr;
  }
  // An 8 x 8 one-bit animation of `frames` frames, 100 ms each.
  void Animation(uint8_t frames, uint8_t loops, uint8_t start) {
    tag_.baseType = kEmsBaseUserAnim;
    EmsMedia& m = tag_.media;
    m.frames = frames;
    m.loopCount = loops;
    m.number = start;
    m.bitsPerPixel = 1;
    m.width = 8;
    m.height = 8;
    m.frameTime = 100;
    m.drawPosition = (20u << 16) | 10u;
    pixels_.assign(8u * frames, 0);
    m.data = pixels_.data();
  }
  EngineResult Show(const uint16_t* title = nullptr) {
    param_ = PreviewParameter{&holder_, title, 7, 9};
    return Navigator_Push(kRowPreview, reinterpret_cast<uintptr_t>(&param_), 0);
  }
  // The frame indexes drawn so far.
  std::vector<int> Frames() const {
    std::vector<int> out;
    for (const auto& drawn : gDev->bits) {
      const uint8_t* d = drawn.bitmap.data;
      if (d >= pixels_.data() && d < pixels_.data() + pixels_.size()) out.push_back(static_cast<int>((d - pixels_.data()) / 8));
    }
    return out;
  }
  bool InFront() const {
    return Navigator_Foreground() != nullptr && Navigator_Foreground()->kind == kNodeKindPreview;
  }
  TInfo tag_{};
  TInfo* holder_ = nullptr;
  PreviewParameter param_{};
  std::vector<uint8_t> pixels_;
  handset_testing::TempDir dir_{"tsn-preview"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(PreviewNode, AFiniteAnimationEndsOnItsLastFrame) {
  Animation(4, 2, 0);
  ASSERT_EQ(Show(), kEngineOk);
  ASSERT_TRUE(InFront());
  gDev->Run(10000);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
  EXPECT_EQ(tag_.media.loopCount, 0);
  EXPECT_EQ(tag_.media.number, 0);
  EXPECT_EQ(gDev->bits.back().at.x, 10);
  EXPECT_EQ(gDev->bits.back().at.y, 20);
}

TEST_F(PreviewNode, AnEndlessAnimationCyclesEveryFrameTime) {
  static const uint16_t title[] = {'A', 0};
  Animation(3, 0, 0);
  ASSERT_EQ(Show(title), kEngineOk);
  gDev->Run(99);
  EXPECT_EQ(Frames(), (std::vector<int>{0}));
  gDev->screenLog.clear();
  gDev->Run(1);
  // A frame drawn on the timer keeps the title.
  EXPECT_EQ(gDev->screenLog, "ct");
  gDev->Run(600);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));
  EXPECT_EQ(gDev->ActiveTimers(), 1);
}

TEST_F(PreviewNode, AnIndexAtOrAboveTheFrameCountStartsAtFrame0) {
  for (uint8_t start : {uint8_t{3}, uint8_t{255}}) {
    gDev->bits.clear();
    Animation(3, 1, start);
    ASSERT_EQ(Show(), kEngineOk);
    gDev->Run(1000);
    EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2})) << int{start};
    Navigator_Pop(1);
  }
}

TEST_F(PreviewNode, FrameSizesAreCountedIn32Bits) {
  EmsMedia m{};
  m.bitsPerPixel = 6;
  m.width = 255;
  m.height = 255;
  EXPECT_EQ(Preview_FrameSize(m), (6u * 255 * 255 + 7) / 8);
  // A frame beyond what the engine's heap could hold is not drawn.
  Animation(2, 0, 0);
  tag_.media.bitsPerPixel = 1;
  tag_.media.width = 255;
  tag_.media.height = 255;
  tag_.media.frames = 200;
  tag_.media.number = 199;
  ASSERT_EQ(Show(), kEngineOk);
  EXPECT_TRUE(gDev->bits.empty());
}

TEST_F(PreviewNode, AMelodyShowsItsGlyphAndPlaysUntilTheDisplayIsGivenAway) {
  static const uint8_t melody[] = "BEGIN:IMELODY";
  tag_.baseType = kEmsBaseUserSound;
  tag_.media.data = const_cast<uint8_t*>(melody);
  tag_.media.dataLength = sizeof melody;
  ASSERT_EQ(Show(), kEngineOk);
  EXPECT_EQ(Played(), std::vector<uint32_t>{sizeof melody});
  ASSERT_FALSE(gDev->bits.empty());
  EXPECT_EQ(gDev->bits.back().bitmap.data, GetGlyph(13));
  const int cancelled = gDev->melodyCancels;
  EXPECT_EQ(ClientProcessMessage(kClientStoreContext, 0, 0), kEngineOk);
  EXPECT_EQ(gDev->melodyCancels, cancelled + 1);
}

TEST_F(PreviewNode, OnlyTheBackSoftkeyPopsThePreview) {
  Animation(2, 0, 0);
  ASSERT_EQ(Show(), kEngineOk);
  for (uint32_t key : {1u, 2u, 7u}) {
    EXPECT_EQ(ClientProcessMessage(43, 0, reinterpret_cast<uintptr_t>(&key)), kEngineOk);
    EXPECT_TRUE(InFront()) << key;
  }
  // Another timer's expiry draws nothing.
  const size_t drawn = gDev->bits.size();
  EXPECT_EQ(ClientProcessMessage(kClientTimerExpired, 0, 200), kEngineOk);
  EXPECT_EQ(gDev->bits.size(), drawn);
  uint32_t left = 0;
  EXPECT_EQ(ClientProcessMessage(43, 0, reinterpret_cast<uintptr_t>(&left)), kEngineOk);
  EXPECT_FALSE(InFront());
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
}

TEST_F(PreviewNode, OtherKindsShowOnlyTheTitle) {
  static const uint16_t title[] = {'P', 'i', 'c', 0};
  tag_.baseType = kEmsBaseText;
  ASSERT_EQ(Show(title), kEngineOk);
  // The title is drawn after the last clear.
  ASSERT_FALSE(gDev->screenLog.empty());
  EXPECT_EQ(gDev->screenLog.back(), 't');
  EXPECT_TRUE(gDev->bits.empty());
  EXPECT_TRUE(gDev->melodies.empty());
  EXPECT_TRUE(gDev->ActiveTimers() == 0);
}

}  // namespace
