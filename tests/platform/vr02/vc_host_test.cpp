// The emulated co-processor: its answers to the command language, the
// stream table behind them, property look-up, the STC on the board clock
// and the frame-buffer record.
#include "platform/vr02/vc_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/board/clock.h"
#include "platform/kernel/ktime.h"
#include "platform/vr02/vc_host_control.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

class VcHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Clock::SetVirtual(true);
    plat::vr02::Reset();
  }
  void TearDown() override { Clock::SetVirtual(false); }

  // The answer to cmd, and its result.
  std::pair<int, std::string> Ask(const std::string& cmd) {
    char rsp[VC_GENCMD_RESPONSE_SIZE];
    int rc = vc_gencmd(rsp, sizeof rsp, "%s", cmd.c_str());
    return {rc, rsp};
  }
};

TEST_F(VcHostTest, CommandsAreAnsweredOverTheStreamTable) {
  struct Case {
    const char* cmd;
    int rc;
    const char* answer;
  };
  const Case cases[] = {
      {"load_application vengine_mw.vll\n", VC_GENCMD_OK, "task=1"},
      {"load_application vengine_mw.vll\n", VC_GENCMD_OK, "task=1"},  // already loaded
      {"load_application other.vll\n", VC_GENCMD_ERR_ARGUMENT, "error=application"},
      {"ve_add_dec_stream h264 rtp 0 176 144 30 64000 -5 middle FREEZE\n", VC_GENCMD_OK, "stream=0"},
      {"ve_add_enc_stream mpeg4 raw 176 144 15.50 65538 30\n", VC_GENCMD_OK, "stream=1"},
      {"ve_add_enc_stream h261 raw 176 144 15.50 65538 30\n", VC_GENCMD_ERR_ARGUMENT, "error=encoder arguments"},
      {"ve_add_enc_stream h263 rtp 176 144 15.5 1 2\n", VC_GENCMD_ERR_ARGUMENT, "error=encoder arguments"},
      {"ve_add_dec_stream h263 rtp 0 1 2 3 4 5 middle SKIP\n", VC_GENCMD_ERR_ARGUMENT, "error=decoder arguments"},
      {"ve_encode 1 start\n", VC_GENCMD_OK, "ok"},
      {"ve_encode 0 start\n", VC_GENCMD_ERR_ARGUMENT, "error=stream"},  // a decoder
      {"ve_region 0 10 20 176 144 -1 0\n", VC_GENCMD_OK, "ok"},
      {"ve_region 0 10\n", VC_GENCMD_ERR_ARGUMENT, "error=region arguments"},
      {"ve_set_transform 0 rot270\n", VC_GENCMD_OK, "ok"},
      {"ve_set_transform 0 rot45\n", VC_GENCMD_ERR_ARGUMENT, "error=transform"},
      {"ve_get_status 1\n", VC_GENCMD_OK,
       "seq_num=0 timestamp=0 numPkts=0 numFrames=0 totalDataLen=0 maxFrameLen=0 minFrameLen=0 "
       "numOversizeEncFrame=0 numEncFramesSentLate=0"},
      {"ve_get_status 0\n", VC_GENCMD_OK,
       "seq_num=0 timestamp=0 numPkts=0 numFrames=0 totalDataLen=0 maxFrameLen=0 minFrameLen=0 "
       "numPkts_decoded_late=0 numBadFrames=0 numLostPkts=0 bad_timestamp=0"},
      {"ve_del_stream 1\n", VC_GENCMD_OK, "deleted 1"},
      {"ve_del_stream 1\n", VC_GENCMD_ERR_ARGUMENT, "error=stream"},
      {"ve_get_status 1\n", VC_GENCMD_ERR_ARGUMENT, "error=stream"},
      {"ve_add_enc_stream h263 rtp 1 2 7.00 3 4\n", VC_GENCMD_OK, "stream=1"},  // the lowest free number
      {"reset_stat icp\n", VC_GENCMD_OK, "ok"},
      {"get_stat icp\n", VC_GENCMD_OK, "10000 1 8000 0 2 8000 9500 5000"},
      {"get_stat cpu\n", VC_GENCMD_ERR_ARGUMENT, "error=statistics"},
      {"end_application 2\n", VC_GENCMD_ERR_ARGUMENT, "error=task"},
      {"end_application 1\n", VC_GENCMD_OK, "ok"},
      {"tasks\n", VC_GENCMD_ERR_UNKNOWN, "error=unknown command"},
      {"\n", VC_GENCMD_ERR_UNKNOWN, "error=unknown command"},
  };
  for (const Case& c : cases) {
    auto [rc, answer] = Ask(c.cmd);
    EXPECT_EQ(rc, c.rc) << c.cmd;
    EXPECT_EQ(answer, c.answer) << c.cmd;
  }
  EXPECT_EQ(plat::vr02::Commands().size(), std::size(cases));
  EXPECT_EQ(plat::vr02::Commands()[0], "load_application vengine_mw.vll\n");
}

TEST_F(VcHostTest, TenStreamsAtMostAndAnswersFitTheBuffer) {
  for (int i = 0; i < VC_MAX_STREAMS; ++i) {
    EXPECT_EQ(Ask("ve_add_dec_stream h263 raw 0 1 2 3 4 5 middle IGNORE").second, "stream=" + std::to_string(i));
  }
  EXPECT_EQ(Ask("ve_add_dec_stream h263 raw 0 1 2 3 4 5 middle IGNORE").first, VC_GENCMD_ERR_FAILED);
  char small[8];
  EXPECT_EQ(vc_gencmd(small, sizeof small, "ve_get_status %d", 3), VC_GENCMD_OK);
  EXPECT_STREQ(small, "seq_num");
  plat::vr02::ForceError(VC_GENCMD_ERR_FAILED);
  EXPECT_EQ(Ask("ve_get_timestamp").first, VC_GENCMD_ERR_FAILED);
  plat::vr02::ForceAnswer("timestamp 7");
  EXPECT_EQ(Ask("ve_get_timestamp"), std::make_pair(VC_GENCMD_OK, std::string("timestamp 7")));
  EXPECT_EQ(Ask("ve_get_timestamp"), std::make_pair(VC_GENCMD_OK, std::string("timestamp=0")));
}

TEST_F(VcHostTest, NumberPropertiesAreWholeWordsOfTheAnswer) {
  struct Case {
    const char* rsp;
    const char* name;
    int found;
    int value;
  };
  const Case cases[] = {
      {"sec=12 frac=345", "sec", 1, 12},
      {"sec=12 frac=345", "frac", 1, 345},
      {"xsec=12 sec=3", "sec", 1, 3},
      {"sec=12", "se", 0, -1},
      {"sec=", "sec", 0, -1},
      {"sec=1x", "sec", 0, -1},
      {"sec=-4", "sec", 1, -4},
      {"laststc=4294967295", "laststc", 1, -1},
      {"sec 12", "sec", 0, -1},
      {"", "sec", 0, -1},
  };
  for (const Case& c : cases) {
    int value = -1;
    EXPECT_EQ(vc_gencmd_number_property(c.rsp, c.name, &value), c.found) << c.rsp << " " << c.name;
    EXPECT_EQ(value, c.value) << c.rsp << " " << c.name;
  }
  // No terminating zero within the answer buffer: the search stops there.
  std::string unterminated(VC_GENCMD_RESPONSE_SIZE + 16, 'a');
  unterminated.replace(VC_GENCMD_RESPONSE_SIZE + 2, 5, " x=1 ");
  int value = 0;
  EXPECT_EQ(vc_gencmd_number_property(unterminated.c_str(), "x", &value), 0);
}

TEST_F(VcHostTest, TheStcRunsAtNinetyKilohertzOfBoardTime) {
  EXPECT_EQ(vc_host_read_VR02_STC_reg(), 0U);
  Clock::Advance(1500 * kMillis);
  EXPECT_EQ(vc_host_read_VR02_STC_reg(), 135000U);
  EXPECT_EQ(Ask("ve_get_timestamp").second, "timestamp=1500");
  EXPECT_EQ(Ask("ve_get_clock").second, "sec=1 frac=45000 laststc=135000 stcfreq=90000 speed=256");
  // The record: stored fields kept, STC and local timer read at each get.
  VC_HOST_CLOCK c{};
  ASSERT_EQ(vc_host_get_clock(&c), 0);
  EXPECT_EQ(c.stc, 135000U);
  EXPECT_EQ(c.localTimer, sv1160_timer_read());
  EXPECT_EQ(c.ticksPerSec, VC_STC_HZ);
  EXPECT_EQ(c.speed, VC_SPEED_NORMAL);
  c = VC_HOST_CLOCK{1, 2, 3, 4, 5, 6, 7};
  ASSERT_EQ(vc_host_set_clock(&c), 0);
  Clock::Advance(10 * kMillis);
  VC_HOST_CLOCK back{};
  vc_host_get_clock(&back);
  EXPECT_EQ(back.stc, 135900U);
  EXPECT_EQ(back.seconds, 3U);
  EXPECT_EQ(back.fraction, 4U);
  EXPECT_EQ(back.lastStc, 5U);
  EXPECT_EQ(back.ticksPerSec, 6U);
  EXPECT_EQ(back.speed, 7U);
  EXPECT_EQ(vc_host_get_clock(nullptr), -1);
  EXPECT_EQ(vc_host_set_clock(nullptr), -1);
}

TEST_F(VcHostTest, FramesNeedTheHostsCallbacks) {
  ASSERT_EQ(Ask("ve_add_dec_stream h263 raw 0 1 2 3 4 5 middle IGNORE").second, "stream=0");
  ASSERT_EQ(Ask("ve_add_enc_stream h263 raw 1 2 7.00 3 4").second, "stream=1");
  vc_hostg = VC_HOST_RECORD{};
  EXPECT_EQ(vc_sendframe(0), -1);
  EXPECT_FALSE(plat::vr02::EncodeFrame(1, {1, 2, 3}, 1, 2, true));

  static std::vector<uint8_t> gBuffer;
  static std::vector<std::pair<uint32_t, int>> gEnqueued;
  static int gReleased = 0;
  static VC_EGRESS_HDR gWaiting{1, 77, 5000, 321};
  static bool gHaveFrame = true;
  gBuffer.assign(VC_FRAME_HDR_SIZE + 64, 0);
  vc_hostg.callbacks.alloc = [](void*, uint32_t size) -> void* {
    return size + VC_FRAME_HDR_SIZE <= gBuffer.size() ? gBuffer.data() : nullptr;
  };
  vc_hostg.callbacks.enqueue = [](void*, uint32_t length, int stream) { gEnqueued.emplace_back(length, stream); };
  vc_hostg.callbacks.dequeue = [](const void* base) -> uintptr_t {
    if (!gHaveFrame) return 0;
    gHaveFrame = false;
    std::memcpy(gBuffer.data() + VC_FRAME_HDR_SIZE - VC_EGRESS_HDR_SIZE, &gWaiting, sizeof gWaiting);
    return reinterpret_cast<uintptr_t>(gBuffer.data() + VC_FRAME_HDR_SIZE - VC_EGRESS_HDR_SIZE) -
           reinterpret_cast<uintptr_t>(base);
  };
  vc_hostg.callbacks.release = [](void* buffer) {
    EXPECT_EQ(buffer, gBuffer.data());
    ++gReleased;
  };
  vc_hostg.installed = 1;

  EXPECT_EQ(vc_sendframe(1), -1);  // an encoder stream
  EXPECT_EQ(vc_sendframe(0), 1);
  EXPECT_EQ(vc_sendframe(0), 0);
  EXPECT_EQ(gReleased, 1);
  auto sent = plat::vr02::SentFrames();
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_EQ(sent[0].stream, 0);
  EXPECT_EQ(sent[0].marker, 1);
  EXPECT_EQ(sent[0].seq, 77);
  EXPECT_EQ(sent[0].timestamp, 5000U);
  EXPECT_EQ(sent[0].length, 321U);

  EXPECT_FALSE(plat::vr02::EncodeFrame(0, {1}, 1, 2, true));                          // a decoder stream
  EXPECT_FALSE(plat::vr02::EncodeFrame(1, std::vector<uint8_t>(65, 0), 1, 2, true));  // no buffer
  ASSERT_TRUE(plat::vr02::EncodeFrame(1, {9, 8, 7}, 4, 600, true));
  ASSERT_EQ(gEnqueued.size(), 1U);
  EXPECT_EQ(gEnqueued[0], std::make_pair(3U, 1));
  VC_FRAME_HDR h;
  std::memcpy(&h, gBuffer.data(), sizeof h);
  EXPECT_EQ(h.frameType, 0);
  EXPECT_EQ(h.marker, 1);
  EXPECT_EQ(h.seq, 4);
  EXPECT_EQ(h.timestamp, 600U);
  EXPECT_EQ(h.frameLength, 3U);
  EXPECT_EQ(gBuffer[VC_FRAME_HDR_SIZE], 9);
  EXPECT_EQ(Ask("ve_get_status 1").second,
            "seq_num=4 timestamp=600 numPkts=1 numFrames=1 totalDataLen=3 maxFrameLen=3 minFrameLen=3 "
            "numOversizeEncFrame=0 numEncFramesSentLate=0");
  EXPECT_EQ(Ask("ve_get_status 0").second,
            "seq_num=77 timestamp=5000 numPkts=1 numFrames=1 totalDataLen=321 maxFrameLen=321 minFrameLen=321 "
            "numPkts_decoded_late=0 numBadFrames=0 numLostPkts=0 bad_timestamp=0");
  vc_hostg = VC_HOST_RECORD{};
}

}  // namespace
