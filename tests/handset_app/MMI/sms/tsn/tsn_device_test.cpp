// The engine's timer, melodies, predefined objects and message references:
// the tick rule, the timer's restarts and the engine's timer event, the
// melody requests and their stop, the placeholder frames and what they
// draw, and the reference counter.
#include "handset_app/MMI/sms/tsn/tsn_device.h"

#include <cstdlib>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/settings/set1eep.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

struct StartedMelody {
  int melody, volume, kind;
};
// The melody hook below is a lambda without captures, so what it records has to live outside the
// fixture.
std::vector<StartedMelody> g_started;

class TsnDeviceTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    g_started.clear();
    HsMelodyServices mel;
    // Replaces the start service with a recorder: a test sees the melody, volume and kind that
    // were asked for, and nothing sounds.
    mel.hmel_StartMelody = [](int melody, int volume, int kind) { g_started.push_back({melody, volume, kind}); };
    hs_InstallServices(mel);
    // The in-call flag suppresses melodies. It is cleared before and after each test because the
    // look state is shared.
    gs_look.v_flag.fetch_and(~static_cast<uint32_t>(FL_INCALL));
  }
  void TearDown() override {
    RtkStopTimer(MMI_TESSAN_TIMER);
    gs_look.v_flag.fetch_and(~static_cast<uint32_t>(FL_INCALL));
    TsnScreenTest::TearDown();
  }
  // Stop requests MEL was sent within a short wait.
  static size_t MelodyRequests(size_t at_least) {
    // The wait ends on the number of messages of any sort, while the count below takes only stop
    // requests sent to PID_MEL.
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil(
        [at_least](const auto& m) { return m.size() >= at_least; },
        std::chrono::milliseconds(at_least == 0 ? 50 : 5000));
    size_t n = 0;
    for (const auto& m : got) n += m.pid == PID_MEL && m.op == MOBI_MEL_MULTIPOLY_MELODY_REQ;
    return n;
  }
};

TEST_F(TsnDeviceTest, TickRule) {
  struct Case {
    uint32_t ms, ticks;
  };
  // The ticks are ms * 128 / 1000 rounded up: 10 ms is 1.28 and gives 2, while 125 ms is exactly
  // 16 and stays 16. The largest value needs a product wider than 32 bits, since 0xFFFFFFFF * 128
  // does not fit.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{10, 2}, Case{125, 16}, Case{200, 26}, Case{500, 64},
                        Case{1000, 128}, Case{1001, 129}, Case{0xFFFFFFFF, 549755814}}) {
    EXPECT_EQ(tsn_TimerTicks(c.ms), c.ticks) << c.ms;
  }
}

// The kernel adds its one tick to a start with flag 0.
bool RunsFor(uint32_t ticks) {
  // One tick either way is allowed, because the clock may move on between the start and this
  // reading. The expected value must be at least 1, or the unsigned subtraction wraps.
  const uint32_t left = RtkTimerExtractValue(MMI_TESSAN_TIMER);
  return left >= ticks - 1 && left <= ticks + 1;
}

TEST_F(TsnDeviceTest, PeriodicTimerRestartsAndGivesTheEngineItsEvent) {
  EXPECT_EQ(DeviceCreateTimer(500, 1), kTsnTimerHandle);
  // 500 ms are 64 ticks, plus the kernel's one.
  EXPECT_TRUE(RunsFor(65)) << RtkTimerExtractValue(MMI_TESSAN_TIMER);
  RtkStopTimer(MMI_TESSAN_TIMER);  // as it stands once it expired
  // For a periodic timer the expiry handler has to start it again itself, and it hands the engine
  // the same handle that the create call returned.
  tsn_EngineTimerExpired();
  EXPECT_TRUE(RunsFor(65));
  ASSERT_EQ(engine_.events.size(), 1u);
  EXPECT_EQ(engine_.events[0], kClientTimerExpired);
  EXPECT_EQ(engine_.data[0], kTsnTimerHandle);
  DeviceKillTimer(kTsnTimerHandle);
  EXPECT_EQ(RtkTimerExtractValue(MMI_TESSAN_TIMER), 0u);
}

TEST_F(TsnDeviceTest, OneShotTimerStopsAtItsExpiry) {
  DeviceCreateTimer(10, 0);
  // 10 ms round up to 2 ticks, plus the kernel's one.
  EXPECT_TRUE(RunsFor(3));
  tsn_EngineTimerExpired();
  // Created with 0 as its second argument, the timer is not started again, yet the engine still
  // gets its one event.
  EXPECT_EQ(RtkTimerExtractValue(MMI_TESSAN_TIMER), 0u);
  EXPECT_EQ(engine_.events, (std::vector<uint32_t>{kClientTimerExpired}));
}

TEST_F(TsnDeviceTest, NewDurationReplacesARunningTimer) {
  DeviceCreateTimer(1000, 0);
  EXPECT_TRUE(RunsFor(129));
  // There is no kill in between: a second create takes over the running timer. The time left drops
  // from about 129 ticks to 17 (16 for 125 ms, plus one).
  DeviceCreateTimer(125, 1);
  EXPECT_TRUE(RunsFor(17)) << RtkTimerExtractValue(MMI_TESSAN_TIMER);
}

TEST_F(TsnDeviceTest, PredefinedSoundPlaysItsMelodyAtTheMelodyLevel) {
  // A predefined sound is passed as two bytes, its number first and then 0.
  const uint8_t sound[2] = {3, 0};
  EXPECT_EQ(DevicePlayMelody(kTsnMelodyPredefined, sound, 2), 1);
  ASSERT_EQ(g_started.size(), 1u);
  EXPECT_EQ(g_started[0].melody, 154);
  // The volume is not passed by the engine; it is the first byte of the stored settings read here.
  EXPECT_EQ(g_started[0].volume, set1_0read_eeprom(0)[0]);
  EXPECT_EQ(g_started[0].kind, 5);
  EXPECT_EQ(TsnMelodyFormat, kTsnMelodyPredefined);
  // Cancelling sends MEL one stop request and clears the format, which marks that a melody is
  // playing.
  DeviceCancelMelody();
  EXPECT_EQ(MelodyRequests(1), 1u);
  EXPECT_EQ(TsnMelodyFormat, 0u);
}

TEST_F(TsnDeviceTest, MelodiesThatMustNotPlay) {
  const uint8_t sound[2] = {3, 0};
  gs_look.v_flag.fetch_or(FL_INCALL);
  // The call returns 1 even when nothing is played, so the result proves little here. The evidence
  // is the empty start list and the format of 0 further down.
  EXPECT_EQ(DevicePlayMelody(kTsnMelodyPredefined, sound, 2), 1);
  gs_look.v_flag.fetch_and(~static_cast<uint32_t>(FL_INCALL));
  TsnDisplayState.melodyEnabled = 0;
  EXPECT_EQ(DevicePlayMelody(kTsnMelodyPredefined, sound, 2), 1);
  // Both blocks are lifted again before the next two calls, so that those are refused for their
  // own sound number or format.
  TsnDisplayState.melodyEnabled = 1;
  // A sound outside the set and a format that is not played.
  const uint8_t unknown[2] = {10, 0};
  EXPECT_EQ(DevicePlayMelody(kTsnMelodyPredefined, unknown, 2), 1);
  EXPECT_EQ(DevicePlayMelody(7, sound, 2), 1);
  EXPECT_TRUE(g_started.empty());
  EXPECT_EQ(TsnMelodyFormat, 0u);
  // With no melody started the format is 0, and cancelling must then send no stop request.
  DeviceCancelMelody();
  EXPECT_EQ(MelodyRequests(0), 0u);
}

TEST_F(TsnDeviceTest, PredefinedSoundDescriptor) {
  // The odd starting values show whether a call wrote to the descriptor. The refused sound 10
  // below must leave them untouched.
  DevicePredefinedSound d{0xEE, 0xEEEE, nullptr};
  EXPECT_EQ(DeviceGetPredefinedObject(kTsnObjectSound, 3, &d), 1);
  EXPECT_EQ(d.kind, kTsnMelodyPredefined);
  ASSERT_EQ(d.length, 2);
  EXPECT_EQ(d.data[0], 3);
  EXPECT_EQ(d.data[1], 0);
  DevicePredefinedSound none{0xEE, 0xEEEE, nullptr};
  EXPECT_EQ(DeviceGetPredefinedObject(kTsnObjectSound, 10, &none), 0);
  EXPECT_EQ(none.kind, 0xEE);
  EXPECT_EQ(none.data, nullptr);
}

TEST_F(TsnDeviceTest, PredefinedAnimationPlaceholdersDrawTheirImages) {
  DevicePredefinedAnimation d{};
  EXPECT_EQ(DeviceGetPredefinedObject(kTsnObjectAnimation, 7, &d), 1);
  EXPECT_EQ(d.frames, 4);
  EXPECT_EQ(d.bitsPerPixel, 1);
  EXPECT_EQ(d.width, 48);
  EXPECT_EQ(d.height, 48);
  EXPECT_EQ(d.frameTimeMs, 500);
  EXPECT_EQ(TsnLastPredefinedObject, 7);
  for (uint8_t f = 0; f < 4; ++f) {
    // The frames follow one another at a fixed stride. Each holds only a mark, the animation
    // number and the frame number, from which the drawing call later finds the real image.
    const uint8_t* frame = d.data + f * kTsnPlaceholderFrameBytes;
    EXPECT_EQ(frame[0], 'P');
    EXPECT_EQ(frame[1], 'R');
    EXPECT_EQ(frame[2], 'E');
    EXPECT_EQ(frame[3], 7);
    EXPECT_EQ(frame[4], f);
    for (int i = 5; i < kTsnPlaceholderFrameBytes; ++i) ASSERT_EQ(frame[i], 0) << i;
  }
  // Frame 3 as the engine draws it.
  TsnLayoutIndex = TSN_LAYOUT_FULL;
  const DeviceBitmap bm{48, 48, d.data + 3 * kTsnPlaceholderFrameBytes, 1};
  const DevicePoint at{0, 0};
  DeviceDrawRawBits(&at, &bm);
  // Four images per animation: number 7, frame 3 is image 31.
  const LkImageFrame& image = PredefinedAnimationImages[7 * 4 + 3];
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint16_t want = static_cast<uint16_t>(image.bitmap[(y * 48 + x) * 2] | image.bitmap[(y * 48 + x) * 2 + 1] << 8);
      ASSERT_EQ(At(0, x, y), want) << x << "," << y;
    }

  DevicePredefinedAnimation none{};
  EXPECT_EQ(DeviceGetPredefinedObject(kTsnObjectAnimation, 25, &none), 0);
  EXPECT_EQ(none.data, nullptr);
  // A refused number must not replace the last object remembered, which is still 7 from the first
  // call.
  EXPECT_EQ(TsnLastPredefinedObject, 7);
}

TEST_F(TsnDeviceTest, ReferencesWithTheSameRandomValueDifferByOne) {
  uint16_t high = 0xFFFF;
  std::srand(77);
  const uint8_t first = DeviceGetNextMsgRef16(&high);
  EXPECT_EQ(high, 0);
  // The same seed repeats the random value, so the difference between the two references comes
  // from the counter alone. The cast to 8 bits keeps it at 1 when the reference wraps from 255 to
  // 0.
  std::srand(77);
  const uint8_t second = DeviceGetNextMsgRef16(&high);
  EXPECT_EQ(static_cast<uint8_t>(second - first), 1);
}

}  // namespace
