// The porting interface: audio clocks on the virtual board clock, RTP
// time, clock extension, semaphores, and the co-processor's command texts.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "kvd/framework/audioclock/halAudioClock.h"
#include "kvd/framework/lhapi/lhapi.h"
#include "platform/board/clock.h"

#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

class LhapiTest : public ::testing::Test {
 protected:
  void SetUp() override { Clock::SetVirtual(true); }
  void TearDown() override { Clock::SetVirtual(false); }
};

TEST_F(LhapiTest, FineAudioClockCountsSamplesSinceTheLastTick) {
  halAudioClockTick();
  uint32_t coarse = lhapiGetAudioClkCoarse_in_8Khz();
  EXPECT_EQ(lhapiGetAudioClkFine_in_8Khz(), coarse);
  struct Case {
    plat::board::Nanos after;
    uint32_t samples;
  };
  // 40 samples are 5 ms, 4,062.5 timer counts.
  plat::board::Nanos at = 0;
  for (Case c : {Case{125000, 1}, Case{5 * kMillis, 40}, Case{9875000, 79}, Case{10 * kMillis, 80}}) {
    Clock::Advance(c.after - at);
    at = c.after;
    EXPECT_EQ(lhapiGetAudioClkFine_in_8Khz() - coarse, c.samples) << c.after;
  }
  halAudioClockTick();
  EXPECT_EQ(lhapiGetAudioClkCoarse_in_8Khz(), coarse + 80);
  EXPECT_EQ(lhapiGetAudioClkFine_in_8Khz(), coarse + 80);
  Clock::Advance(5 * kMillis);
  EXPECT_EQ(lhapiGetAudioClkFine_in_8Khz(), coarse + 120);
}

TEST_F(LhapiTest, RtpTimeSplitsTheFineClock) {
  halAudioClockTick();
  uint32_t fine = lhapiGetAudioClkFine_in_8Khz();
  uint32_t s = 0;
  uint32_t us = 0;
  lhapiRtpTimeGet(&s, &us);
  EXPECT_EQ(s, fine / 8000);
  EXPECT_EQ(us, fine % 8000 * 125);
  EXPECT_LT(us, 1000000U);
}

TEST_F(LhapiTest, ClockConvertExtendsWrapsAndRescales) {
  LHAPI_CLOCK_STATE st{0, 0, 90, 1};
  EXPECT_EQ(lhapiClockConvert(1000, &st), 90000U);
  EXPECT_EQ(lhapiClockConvert(0xFFFFFFF0U, &st), static_cast<uint32_t>(0xFFFFFFF0ULL * 90));
  EXPECT_EQ(lhapiClockConvert(0x10, &st), static_cast<uint32_t>((0x100000000ULL + 0x10) * 90));  // wrapped
  EXPECT_EQ(st.wraps, 1U);
  LHAPI_CLOCK_STATE half{0, 0, 1, 2};
  EXPECT_EQ(lhapiClockConvert(0x80000000U, &half), 0x40000000U);
  EXPECT_EQ(lhapiClockConvert(2, &half), 0x80000001U);  // (2^32 + 2) / 2
  LHAPI_CLOCK_STATE nodiv{0, 0, 3, 0};
  EXPECT_EQ(lhapiClockConvert(5, &nodiv), 15U);
}

TEST_F(LhapiTest, SemaphoreTakesTimeOutOnTheBoardClockAndRandomNumbersVary) {
  xchgAssertSetHandler([](const char*, const char*, int) {});
  for (auto init : {bosErrorInit, bosSemInit}) ASSERT_EQ(init(), BOS_STATUS_OK);
  BOS_SEM sem = nullptr;
  ASSERT_EQ(lhapiOsSemCreate(&sem), BOS_STATUS_OK);
  ASSERT_EQ(lhapiOsSemGive(sem), BOS_STATUS_OK);
  EXPECT_EQ(lhapiOsSemTake(sem, 10), BOS_STATUS_OK);
  EXPECT_EQ(lhapiOsSemGive(sem), BOS_STATUS_OK);
  EXPECT_EQ(lhapiOsSemReset(sem), BOS_STATUS_OK);
  std::atomic<BOS_STATUS> timed{99};
  std::thread t([&] { timed = lhapiOsSemTake(sem, 20); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (int i = 0; i < 50 && timed == 99; ++i) {
    Clock::Advance(10 * kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  t.join();
  EXPECT_EQ(timed, BOS_STATUS_TIMEOUT);
  EXPECT_EQ(bosSemDestroy(&sem), BOS_STATUS_OK);
  EXPECT_EQ(lhapiOsTaskLock(), 0);
  EXPECT_EQ(lhapiOsTaskUnlock(), 0);
  for (auto term : {bosSemTerm, bosErrorTerm}) EXPECT_EQ(term(), BOS_STATUS_OK);
  xchgAssertSetHandler(nullptr);

  std::set<uint16_t> seen;
  for (int i = 0; i < 64; ++i) seen.insert(lhapiRtpRand16());
  EXPECT_GT(seen.size(), 60U);
}

TEST(Vr02CommandTest, TextsOfTheRequests) {
  struct Case {
    VR02_MSG msg;
    const char* text;  // null: none sent
  };
  const Case cases[] = {
      {{1, 0, {1, 176, 144, 0x0F80, 1, 0x86A0, 0x0200, 0}}, "ve_add_enc_stream h264 rtp 176 144 15.50 100000 30\n"},
      {{3, 0, {2}}, "ve_encode 2 start\n"},
      {{4, 0, {2}}, "ve_encode 2 stop\n"},
      {{5, 0, {7}}, "ve_del_stream 7\n"},
      {{6, 0, {}}, "ve_get_timestamp\n"},
      {{8, 0, {}}, "ve_get_clock\n"},
      {{9, 0, {}}, "get_stat icp\n"},
      {{10, 0, {}}, "reset_stat icp\n"},
      {{12, 0, {}}, "load_application vengine_mw.vll\n"},
      {{13, 0, {4}}, "end_application 4\n"},
      {{14, 0, {1}}, "ve_get_status 1\n"},
      {{11, 0, {}}, nullptr},
      {{16, 0, {}}, nullptr},
      {{2, 0, {0, 1, 2, 0, 5, 6}}, nullptr},  // no width
  };
  for (const Case& c : cases) {
    char text[VR02_CMD_TEXT_SIZE];
    bool sent = lhapiVR02CommandText(&c.msg, text, sizeof text);
    EXPECT_EQ(sent, c.text != nullptr) << c.msg.type;
    if (sent && c.text != nullptr) {
      EXPECT_STREQ(text, c.text);
    }
  }
}

}  // namespace
