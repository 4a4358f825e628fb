#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/entry/preview_node.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"

namespace {

constexpr uint32_t kRowPreview = 41;
alignas(8) uint8_t gHeap[kMemMgrMaxArea];

// A small device: a virtual clock with timers, the bitmaps drawn and the
// melodies played and cancelled.
struct FakeDevice {
  uint64_t now = 0;
  uint8_t nextHandle = 1;
  std::map<uint8_t, uint64_t> timers;
  std::vector<const uint8_t*> drawn;
  std::vector<DevicePoint> drawnAt;
  std::vector<uint32_t> played;  // lengths
  int cancelled = 0;
  std::vector<char> screen;  // 'c' cleared, 't' text drawn
};
FakeDevice gDev;

void Advance(uint64_t ms) {
  const uint64_t until = gDev.now + ms;
  for (;;) {
    auto next = gDev.timers.end();
    for (auto it = gDev.timers.begin(); it != gDev.timers.end(); ++it) {
      if (it->second <= until && (next == gDev.timers.end() || it->second < next->second)) next = it;
    }
    if (next == gDev.timers.end()) break;
    gDev.now = next->second;
    const uint8_t handle = next->first;
    gDev.timers.erase(next);
    ClientProcessMessage(kClientTimerExpired, 0, handle);
  }
  gDev.now = until;
}

void InstallDevice() {
  TsnDeviceOps ops;
  ops.DeviceGetClientRect = [](DeviceRect* r) { *r = DeviceRect{0, 0, 127, 127}; };
  ops.DeviceCreateTimer = [](uint32_t ms, uint8_t) -> uint8_t {
    const uint8_t h = gDev.nextHandle++;
    gDev.timers[h] = gDev.now + ms;
    return h;
  };
  ops.DeviceKillTimer = [](uint8_t h) { gDev.timers.erase(h); };
  ops.DeviceDrawRawBits = [](const DevicePoint* at, const DeviceBitmap* b) {
    gDev.drawn.push_back(b->data);
    gDev.drawnAt.push_back(*at);
  };
  ops.DevicePlayMelody = [](uint32_t, const uint8_t*, uint32_t length) {
    gDev.played.push_back(length);
    return 1;
  };
  ops.DeviceCancelMelody = [] { ++gDev.cancelled; };
  ops.DeviceClearOffscreenBuffer = [] { gDev.screen.push_back('c'); };
  ops.DeviceDrawText = [](const DevicePoint*, const uint16_t*, uint16_t, uint8_t) { gDev.screen.push_back('t'); };
  ops.DeviceTextMeasure = [](const uint16_t*, uint16_t length, uint8_t, uint16_t* w, uint16_t* h) {
    if (w != nullptr) *w = static_cast<uint16_t>(6 * length);
    if (h != nullptr) *h = 8;
  };
  tsn_InstallDeviceOps(ops);
}

class PreviewNode : public ::testing::Test {
 protected:
  void SetUp() override {
    gDev = FakeDevice{};
    InstallDevice();
    ASSERT_EQ(ClientInitApplication(0, 0, 4096, 0, sizeof gHeap, gHeap), kEngineOk);
    tag_ = TInfo{};
    holder_ = &tag_;
  }
  void TearDown() override {
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    tsn_InstallDeviceOps(TsnDeviceOps{});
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
    for (const uint8_t* d : gDev.drawn) {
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
};

TEST_F(PreviewNode, AFiniteAnimationEndsOnItsLastFrame) {
  Animation(4, 2, 0);
  ASSERT_EQ(Show(), kEngineOk);
  ASSERT_TRUE(InFront());
  Advance(10000);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 3, 0, 1, 2, 3}));
  EXPECT_TRUE(gDev.timers.empty());
  EXPECT_EQ(tag_.media.loopCount, 0);
  EXPECT_EQ(tag_.media.number, 0);
  EXPECT_EQ(gDev.drawnAt.back().x, 10);
  EXPECT_EQ(gDev.drawnAt.back().y, 20);
}

TEST_F(PreviewNode, AnEndlessAnimationCyclesEveryFrameTime) {
  static const uint16_t title[] = {'A', 0};
  Animation(3, 0, 0);
  ASSERT_EQ(Show(title), kEngineOk);
  Advance(99);
  EXPECT_EQ(Frames(), (std::vector<int>{0}));
  gDev.screen.clear();
  Advance(1);
  // A frame drawn on the timer keeps the title.
  EXPECT_EQ(gDev.screen, (std::vector<char>{'c', 't'}));
  Advance(600);
  EXPECT_EQ(Frames(), (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1}));
  EXPECT_EQ(gDev.timers.size(), 1u);
}

TEST_F(PreviewNode, AnIndexAtOrAboveTheFrameCountStartsAtFrame0) {
  for (uint8_t start : {uint8_t{3}, uint8_t{255}}) {
    gDev.drawn.clear();
    Animation(3, 1, start);
    ASSERT_EQ(Show(), kEngineOk);
    Advance(1000);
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
  EXPECT_TRUE(gDev.drawn.empty());
}

TEST_F(PreviewNode, AMelodyShowsItsGlyphAndPlaysUntilTheDisplayIsGivenAway) {
  static const uint8_t melody[] = "BEGIN:IMELODY";
  tag_.baseType = kEmsBaseUserSound;
  tag_.media.data = const_cast<uint8_t*>(melody);
  tag_.media.dataLength = sizeof melody;
  ASSERT_EQ(Show(), kEngineOk);
  EXPECT_EQ(gDev.played, std::vector<uint32_t>{sizeof melody});
  ASSERT_FALSE(gDev.drawn.empty());
  EXPECT_EQ(gDev.drawn.back(), GetGlyph(13));
  const int cancelled = gDev.cancelled;
  EXPECT_EQ(ClientProcessMessage(kClientStoreContext, 0, 0), kEngineOk);
  EXPECT_EQ(gDev.cancelled, cancelled + 1);
}

TEST_F(PreviewNode, OnlyTheBackSoftkeyPopsThePreview) {
  Animation(2, 0, 0);
  ASSERT_EQ(Show(), kEngineOk);
  for (uint32_t key : {1u, 2u, 7u}) {
    EXPECT_EQ(ClientProcessMessage(43, 0, reinterpret_cast<uintptr_t>(&key)), kEngineOk);
    EXPECT_TRUE(InFront()) << key;
  }
  // Another timer's expiry draws nothing.
  const size_t drawn = gDev.drawn.size();
  EXPECT_EQ(ClientProcessMessage(kClientTimerExpired, 0, 200), kEngineOk);
  EXPECT_EQ(gDev.drawn.size(), drawn);
  uint32_t left = 0;
  EXPECT_EQ(ClientProcessMessage(43, 0, reinterpret_cast<uintptr_t>(&left)), kEngineOk);
  EXPECT_FALSE(InFront());
  EXPECT_TRUE(gDev.timers.empty());
}

TEST_F(PreviewNode, OtherKindsShowOnlyTheTitle) {
  static const uint16_t title[] = {'P', 'i', 'c', 0};
  tag_.baseType = kEmsBaseText;
  ASSERT_EQ(Show(title), kEngineOk);
  // The title is drawn after the last clear.
  ASSERT_FALSE(gDev.screen.empty());
  EXPECT_EQ(gDev.screen.back(), 't');
  EXPECT_TRUE(gDev.drawn.empty());
  EXPECT_TRUE(gDev.played.empty());
  EXPECT_TRUE(gDev.timers.empty());
}

}  // namespace
