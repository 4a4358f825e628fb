// The video co-processor bridge over the emulated co-processor: requests
// sent as its commands, answers delivered as commands to the video device
// and events to the host, the failure and edge paths of the answers, the
// message pool, the co-processor clock, the header conversions and the
// frame callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/halshim/halshim.h"
#include "kvd/framework/hapi/hapi.h"
#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/vr02/lhapi_vr02.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/board/clock.h"
#include "platform/kernel/klock.h"
#include "platform/kernel/ktasklet.h"
#include "platform/vr02/vc_host_control.h"
#include "tests/kvd/framework/frame_ticker.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// Guards the three lists below, which the callbacks fill and the tests read, possibly on different
// threads.
std::mutex gMu;
std::vector<HAPI_EVT> gHost;
std::vector<std::vector<uint8_t>> gHostData;
std::vector<std::string> gAsserts;

// gHost and gHostData stay parallel: each event adds one entry to both, with empty data for a
// standard event. In the extended format hsxop1 is the byte count and hsxop2.ref the data, which
// is copied here so that no pointer outlives the callback.
void RmCallback(HAPI_EVT* evt, int /*dsp*/) {
  std::lock_guard<std::mutex> lock(gMu);
  gHost.push_back(*evt);
  std::vector<uint8_t> data;
  if (evt->hsxformat == HAPI_EVT_FORMAT_EXT && evt->hsxop2.ref != nullptr) {
    const auto* p = static_cast<const uint8_t*>(evt->hsxop2.ref);
    data.assign(p, p + evt->hsxop1);
  }
  gHostData.push_back(data);
}
void DevCallback(HAPI_EVT*, int) {}
void RecordAssert(const char* expr, const char* file, int) {
  std::lock_guard<std::mutex> lock(gMu);
  gAsserts.emplace_back(std::string(expr) + "@" + file);
}

// A command that reached the video device's socket.
struct DevCmd {
  uint16_t header;
  uint16_t op1;
  uint16_t op2;
  std::vector<uint8_t> data;
};

// Reads both queues, synchronous first, without taking anything out. Commands therefore pile up
// over a test, which is why callers compare the size before and after or look at the last entry.
// Interrupts are off so the lists cannot change during the walk; an unknown handle gives an empty
// result.
std::vector<DevCmd> SocketCommands(uint16_t handle) {
  std::vector<DevCmd> out;
  unsigned long flags;
  local_irq_save(flags);
  LDX_SOCKET* s = LDX_FindSocket(handle);
  if (s != nullptr) {
    for (MEM_QUEUE* q : {&s->syncQ, &s->asyncQ}) {
      for (MEM_BLOCK_HDR* h = q->headPtr; h != nullptr; h = h->nextp) {
        auto* m = static_cast<LDX_SOCKET_MSG*>(MEM_HdrBlock(h));
        // The header is read through the standard form for both kinds, because it decides which
        // form applies. Only then are either the two operands or the external data copied.
        DevCmd c{m->msg.std.header, 0, 0, {}};
        if (HSF_IS_STD(c.header)) {
          c.op1 = m->msg.std.op1;
          c.op2 = m->msg.std.op2;
        } else if (m->msg.ext.bufp != nullptr) {
          const auto* p = static_cast<const uint8_t*>(m->msg.ext.bufp);
          c.data.assign(p, p + m->msg.ext.len);
        }
        out.push_back(c);
      }
    }
  }
  local_irq_restore(flags);
  return out;
}

// Reads the bytes as values of T in the machine's byte order. The copy avoids any alignment demand
// on the byte vector, and trailing bytes too few for a T are dropped: 5 bytes give two uint16_t.
template <class T>
std::vector<T> Words(const std::vector<uint8_t>& data) {
  std::vector<T> w(data.size() / sizeof(T));
  if (!w.empty()) std::memcpy(w.data(), data.data(), w.size() * sizeof(T));
  return w;
}

using kvd_test::Ticker;

class Vr02Test : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(gMu);
      gHost.clear();
      gHostData.clear();
      gAsserts.clear();
    }
    xchgAssertSetHandler(RecordAssert);
    // Time then moves by Clock::Advance instead of with the real clock, so the tests can expect
    // exact timestamps.
    Clock::SetVirtual(true);
    // Errors, then semaphores, then tasks; TearDown ends them in the reverse order.
    for (auto init : {bosErrorInit, bosSemInit, bosTaskInit}) ASSERT_EQ(init(), BOS_STATUS_OK);
    vc_hostg = VC_HOST_RECORD{};
    plat::vr02::Reset();
  }
  void TearDown() override {
    ticker_.Stop();
    // The message thread is ended before the framework it delivers to is torn down, and the count
    // then proves it is gone.
    lhapiVR02MsgThrdTerm();
    EXPECT_EQ(VR02MsgThreadsActive, 0);
    hapiTerm();
    systemConfig = 0;
    vc_hostg = VC_HOST_RECORD{};
    for (auto term : {bosTaskTerm, bosSemTerm, bosErrorTerm}) EXPECT_EQ(term(), BOS_STATUS_OK);
    Clock::SetVirtual(false);
    xchgAssertSetHandler(nullptr);
  }

  // The framework with the given configuration word, a video device open.
  void Start(unsigned config) {
    systemConfig = config;
    lhapiVR02Install();
    ASSERT_EQ(hapiInit(RmCallback, 0), 0);
    // Read while no request is queued, so this is the count of a full pool. Idle compares against
    // it later.
    blocks_ = VR02_MsgBufPool.numFree;
    // Frames run only while the device is being opened. With the ticker stopped again, commands
    // delivered to the device stay in its queues, where SocketCommands can find them.
    ticker_.Start();
    video_ = hapiOpen(VHD_TYPE_VIDEO, DevCallback, 0);
    ticker_.Stop();
    ASSERT_NE(video_, HAPI_NO_DEVICE);
    // Clears what the co-processor saw during the start, so Commands() begins empty for the test.
    plat::vr02::Reset();
  }

  // Waits until the thread has finished every queued message.
  static bool Idle(uint32_t blocks) {
    for (int i = 0; i < 20000; ++i) {
      unsigned long flags;
      local_irq_save(flags);
      const bool idle = VR02MsgQueue.queue.count == 0 && VR02_MsgBufPool.numFree == blocks;
      local_irq_restore(flags);
      if (idle) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  // One request, finished; its printed lines.
  std::string Send(uint16_t type, std::vector<uint16_t> args = {}) {
    args.resize(8, 0);
    testing::internal::CaptureStderr();
    const int queued = lhapiVR02QueueMsg(video_, type, args.data());
    const bool idle = Idle(blocks_);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(queued, 1) << type;
    EXPECT_TRUE(idle) << type;
    return out;
  }

  std::string LastCommand() {
    auto c = plat::vr02::Commands();
    return c.empty() ? std::string() : c.back();
  }

  Ticker ticker_;
  uint16_t video_ = HAPI_NO_DEVICE;
  uint32_t blocks_ = 0;
};

// Each entry point has to cope with the missing thread by itself: requests return 0 whatever their
// type, even with null arguments, the timestamp reads 0 and ending the thread twice, here and in
// TearDown, does no harm.
TEST_F(Vr02Test, WithoutVideoNoThreadRunsAndEveryRequestIsRefused) {
  Start(DSP_CONFIG_BASE);
  EXPECT_EQ(VR02MsgThreadsActive, 0);
  uint16_t args[8] = {1, 176, 144, 0x0F80, 0, 0, 0, 0};
  for (uint16_t type = 0; type < 16; ++type) EXPECT_EQ(lhapiVR02QueueMsg(video_, type, args), 0) << type;
  EXPECT_EQ(lhapiVR02QueueMsg(video_, VR02_GET_TIMESTAMP, nullptr), 0);
  EXPECT_TRUE(plat::vr02::Commands().empty());
  EXPECT_EQ(lhapiVR02Timestamp(), 0U);
  EXPECT_EQ(lhapi_isVideoSupported(), 0);
  lhapiVR02MsgThrdTerm();  // nothing to end
}

TEST_F(Vr02Test, EachRequestIsSentAsItsCommandAndItsAnswerComesBack) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  ASSERT_EQ(VR02MsgThreadsActive, 1);
  // The 327-byte area holds 8 buffers of 20 bytes behind 16-byte headers.
  EXPECT_EQ(blocks_, 8U);
  // Callbacks in the driver's record, as dspInit leaves them.
  vc_hostg.callbacks = gVC_HostCallBack;
  vc_hostg.installed = 1;

  struct Case {
    uint16_t type;
    std::vector<uint16_t> args;
    const char* text;  // the command the co-processor received
    int event;         // 0x4581 / 0x4582 standard command to the device, or -1: none
    uint16_t op1, op2;
  };
  // The order matters: the streams get numbers 0 and 1 as they are added, and later cases name
  // stream 1. Arguments are 16-bit words, so 0xFFFB prints as -5 and 0xFFFF as -1, and the pair 1,
  // 2 joins high half first into 1 x 65536 + 2 = 65538. In an expected result op1 tells the
  // request and op2 the value answered.
  const Case cases[] = {
      {VR02_LOAD_APPLICATION, {}, "load_application vengine_mw.vll\n", VR02_EVT_RESULT, 12, 1},
      {VR02_ADD_DEC_STREAM,
       {1, 176, 144, 30, 64000, 0xFFFB, 1},
       "ve_add_dec_stream h264 rtp 0 176 144 30 64000 -5 middle FREEZE\n",
       VR02_EVT_RESULT,
       0,
       0},
      // Frame rate 0x0F80 is 15.5 frames a second; (0x200 x 15) >> 8 = 30.
      {VR02_ADD_ENC_STREAM,
       {2, 176, 144, 0x0F80, 1, 2, 0x200},
       "ve_add_enc_stream mpeg4 raw 176 144 15.50 65538 30\n",
       VR02_EVT_RESULT,
       1,
       1},
      {VR02_ENCODE_START, {1}, "ve_encode 1 start\n", VR02_EVT_RESULT, 3, 0},
      {VR02_REGION, {0, 10, 20, 176, 144, 0xFFFF}, "ve_region 0 10 20 176 144 -1 0\n", -1, 0, 0},
      {VR02_SET_TRANSFORM, {1, 1}, "ve_set_transform 1 rot180\n", -1, 0, 0},
      {VR02_RESET_ICP_STATS, {}, "reset_stat icp\n", -1, 0, 0},
      {VR02_ENCODE_STOP, {1}, "ve_encode 1 stop\n", -1, 0, 0},
  };
  for (const Case& c : cases) {
    // Commands of earlier cases are still in the queue, so only the growth counts.
    const size_t before = SocketCommands(video_).size();
    std::string out = Send(c.type, c.args);
    EXPECT_EQ(LastCommand(), c.text) << c.type;
    // The command text already ends in a newline and the printed line adds another.
    EXPECT_NE(out.find(std::string("command send will be ") + c.text + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("rsp string "), std::string::npos) << out;
    auto cmds = SocketCommands(video_);
    // These requests are sent and answered too, but the device is told nothing.
    if (c.event < 0) {
      EXPECT_EQ(cmds.size(), before) << c.type;
      continue;
    }
    ASSERT_EQ(cmds.size(), before + 1) << c.type;
    EXPECT_EQ(cmds.back().header, c.event);
    EXPECT_EQ(cmds.back().op1, c.op1) << c.type;
    EXPECT_EQ(cmds.back().op2, c.op2) << c.type;
  }
  // Adding a stream also enters the video index in the map, which is how its frames find their
  // way.
  EXPECT_EQ(stream_to_HalHdl_map[0], HALSHIM_VIDEO_INDEX);
  EXPECT_EQ(stream_to_HalHdl_map[1], HALSHIM_VIDEO_INDEX);

  // Timestamp: 70,000 ms of co-processor time, low half first.
  Clock::Advance(70000 * kMillis);
  Send(VR02_GET_TIMESTAMP);
  auto cmds = SocketCommands(video_);
  EXPECT_EQ(cmds.back().header, VR02_EVT_TIMESTAMP);
  // 70,000 = 1 x 65,536 + 4,464, so op1 is 4,464 and op2 is 1.
  EXPECT_EQ(cmds.back().op1, 70000 & 0xFFFF);
  EXPECT_EQ(cmds.back().op2, 70000 >> 16);

  // Clock: the properties go into the host clock record, which follows.
  std::string out = Send(VR02_GET_CLOCK);
  // 70 seconds at 90,000 ticks each make 6,300,000.
  EXPECT_NE(out.find("time_s=70, time_frac= 0, last_stc=6300000, stcfreq=90000\n"), std::string::npos) << out;
  cmds = SocketCommands(video_);
  EXPECT_EQ(cmds.back().header, VR02_EVT_CLOCK);
  ASSERT_EQ(cmds.back().data.size(), sizeof(VC_HOST_CLOCK));
  VC_HOST_CLOCK sent;
  std::memcpy(&sent, cmds.back().data.data(), sizeof sent);
  EXPECT_EQ(sent.seconds, 70U);
  EXPECT_EQ(sent.fraction, 0U);
  EXPECT_EQ(sent.lastStc, 6300000U);
  EXPECT_EQ(sent.ticksPerSec, VC_STC_HZ);
  EXPECT_EQ(sent.speed, VC_SPEED_NORMAL);
  EXPECT_EQ(sent.stc, 6300000U);
  // The request does more than report: the host's own clock record is set from the answer, and the
  // local timestamp is computed from it as 70 x 1000 ms.
  VC_HOST_CLOCK now;
  vc_host_get_clock(&now);
  EXPECT_EQ(now.seconds, 70U);
  EXPECT_EQ(lhapiVR02Timestamp(), 70000U);

  // Status: one encoded frame of 700 bytes on stream 1 (through the
  // callbacks), none decoded on stream 0.
  ASSERT_TRUE(plat::vr02::EncodeFrame(1, std::vector<uint8_t>(700, 0x5A), 9, 1234, true));
  Send(VR02_GET_ENC_STATUS, {1});
  EXPECT_EQ(LastCommand(), "ve_get_status 1\n");
  cmds = SocketCommands(video_);
  EXPECT_EQ(cmds.back().header, VR02_EVT_ENC_STATUS);
  // 9 and 1234 are the values given to EncodeFrame above. With a single frame the three size words
  // all read 700.
  EXPECT_EQ(Words<int32_t>(cmds.back().data), (std::vector<int32_t>{9, 1234, 1, 1, 700, 700, 700, 0, 0}));
  // Decoder status is a periodic poll: not printed.
  out = Send(VR02_GET_DEC_STATUS, {0});
  EXPECT_EQ(out.find("command send will be"), std::string::npos) << out;
  cmds = SocketCommands(video_);
  EXPECT_EQ(cmds.back().header, VR02_EVT_DEC_STATUS);
  EXPECT_EQ(Words<int32_t>(cmds.back().data), std::vector<int32_t>(VR02_DEC_STATUS_WORDS, 0));

  // Delete stream 1: its number comes back and its frames have no HAL.
  out = Send(VR02_DEL_STREAM, {1});
  EXPECT_NE(out.find("del stream val = 1\n"), std::string::npos) << out;
  cmds = SocketCommands(video_);
  EXPECT_EQ(cmds.back().header, VR02_EVT_RESULT);
  EXPECT_EQ(cmds.back().op1, VR02_DEL_STREAM);
  EXPECT_EQ(cmds.back().op2, 1);
  // Once the deletion is confirmed, a late frame of stream 1 must not find a destination any more.
  EXPECT_EQ(stream_to_HalHdl_map[1], VR02_NO_HAL_HANDLE);
  const size_t before = cmds.size();
  Send(VR02_END_APPLICATION, {1});
  EXPECT_EQ(LastCommand(), "end_application 1\n");
  EXPECT_EQ(SocketCommands(video_).size(), before);
  std::lock_guard<std::mutex> lock(gMu);
  EXPECT_TRUE(gAsserts.empty());
}

// Unlike the other answers, this one travels as an event to the host, so it is looked for in gHost
// and not in the device's socket.
TEST_F(Vr02Test, ProfilerStatisticsGoToTheHostAsSixteenHalves) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  // Each 32-bit number becomes two 16-bit halves, low half first: 1 gives 1, 0; -1 gives 0xFFFF,
  // 0xFFFF; 65536 gives 0, 1. Eight numbers therefore make sixteen words.
  plat::vr02::ForceAnswer("1 2 3 4 5 6 -1 65536");
  std::string out = Send(VR02_GET_ICP_STATS);
  EXPECT_EQ(LastCommand(), "get_stat icp\n");
  EXPECT_EQ(out.find("command send will be"), std::string::npos) << out;
  // The event passes the resource manager on its way to the host.
  RM_ProcessThread(nullptr);
  // An answer without eight numbers is dropped.
  plat::vr02::ForceAnswer("1 2 3");
  Send(VR02_GET_ICP_STATS);
  RM_ProcessThread(nullptr);
  // Locked only after RM_ProcessThread has run: RmCallback takes the same mutex, which one thread
  // cannot lock twice.
  std::lock_guard<std::mutex> lock(gMu);
  // Events of other kinds may have reached the host as well, so the statistics are picked out by
  // their code. Finding exactly one also proves that the answer with three numbers was dropped.
  std::vector<size_t> stats;
  for (size_t i = 0; i < gHost.size(); ++i) {
    if (gHost[i].hsxevt == VR02_EVT_ICP_STATS) stats.push_back(i);
  }
  ASSERT_EQ(stats.size(), 1U);
  EXPECT_EQ(gHost[stats[0]].hsxformat, HAPI_EVT_FORMAT_EXT);
  EXPECT_EQ(Words<uint16_t>(gHostData[stats[0]]),
            (std::vector<uint16_t>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0xFFFF, 0xFFFF, 0, 1}));
}

TEST_F(Vr02Test, BadAnswersAndFailedCommandsGiveNoEvent) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  struct Case {
    uint16_t type;
    std::vector<uint16_t> args;
    int forceError;      // -1: none
    std::string answer;  // forced answer when not empty
    const char* line;    // printed
  };
  // The cases cover answers without a usable number, a forced failure, and streams the
  // co-processor does not have. In the forced failure the size 12 is the length of "error=failed".
  // The long run of letters fills the response buffer up to its terminator, so the search for the
  // stream number has to end there.
  const Case cases[] = {
      {VR02_GET_TIMESTAMP, {}, -1, "timestamp 5", "Invalid timestamp string\n"},
      {VR02_GET_TIMESTAMP,
       {},
       VC_GENCMD_ERR_FAILED,
       "",
       "FAILED COMMAND ve_get_timestamp\n\nRESPONSE: rsp string error=failed, rsp size 12, error 3\n"},
      // The co-processor has no stream 7.
      {VR02_DEL_STREAM, {7}, -1, "", "FAILED COMMAND ve_del_stream 7\n\n"},
      {VR02_SET_TRANSFORM, {7, 0}, -1, "", "FAILED COMMAND ve_set_transform 7 rot90\n\n"},
      // Not a digit where the stream number belongs.
      {VR02_ADD_DEC_STREAM, {0, 1, 1, 1, 1, 1, 0}, -1, "stream=x", "VR02: no stream number in the answer to "},
      {VR02_ADD_ENC_STREAM,
       {0, 1, 1, 0x100, 0, 0, 0},
       -1,
       std::string(VC_GENCMD_RESPONSE_SIZE - 1, 'a'),
       "VR02: no stream number in the answer to "},
      {VR02_DEL_STREAM, {0}, -1, "deleted", "VR02: no stream number in the answer to "},
  };
  for (const Case& c : cases) {
    // The forced error or answer is put in place before the request, because the thread may send
    // the command as soon as it is queued.
    if (c.forceError >= 0) plat::vr02::ForceError(c.forceError);
    if (!c.answer.empty()) plat::vr02::ForceAnswer(c.answer);
    std::string out = Send(c.type, c.args);
    EXPECT_NE(out.find(c.line), std::string::npos) << c.type << ": " << out;
  }
  // Checked once after all cases: none of them may have left a command for the device or entered a
  // stream in the map.
  EXPECT_TRUE(SocketCommands(video_).empty());
  for (uint16_t h : stream_to_HalHdl_map) EXPECT_EQ(h, VR02_NO_HAL_HANDLE);

  // Extended answers go to devices only.
  testing::internal::CaptureStderr();
  // Queueing succeeds even for handle 0. The handle matters only when the answer is to be
  // delivered, and by then the caller can no longer be told, so a line is printed.
  EXPECT_EQ(lhapiVR02QueueMsg(0, VR02_GET_CLOCK, nullptr), 1);
  EXPECT_TRUE(Idle(blocks_));
  std::string noDevice = testing::internal::GetCapturedStderr();
  EXPECT_NE(noDevice.find("VR02: event 0x4506 for line 0x0 not sent (no device)\n"), std::string::npos) << noDevice;

  // A clock answer missing properties: those read 0 and are logged; the
  // clock then has no rate, and the timestamp reports it without dividing.
  plat::vr02::ForceAnswer("sec=3 frac=45000");
  std::string out = Send(VR02_GET_CLOCK);
  EXPECT_NE(out.find("VR02: no laststc in the answer to ve_get_clock\n"), std::string::npos) << out;
  EXPECT_NE(out.find("VR02: no stcfreq in the answer to ve_get_clock\n"), std::string::npos) << out;
  EXPECT_NE(out.find("time_s=3, time_frac= 45000, last_stc=0, stcfreq=0\n"), std::string::npos) << out;
  auto cmds = SocketCommands(video_);
  ASSERT_EQ(cmds.size(), 1U);
  EXPECT_EQ(cmds[0].header, VR02_EVT_CLOCK);
  // Only the 3 whole seconds count. At a rate of 90,000 the fraction 45,000 would add 500 ms, but
  // with rate 0 it cannot be converted; the recorded assertion comes from this check of the rate.
  EXPECT_EQ(lhapiVR02Timestamp(), 3000U);
  std::lock_guard<std::mutex> lock(gMu);
  ASSERT_EQ(gAsserts.size(), 1U);
  EXPECT_EQ(gAsserts[0], "ticks_per_sec@lhapi_vr02msg");
}

TEST_F(Vr02Test, AnExhaustedPoolRefusesWithZeroAndReportsItsLowWater) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  testing::internal::CaptureStderr();
  int queued = 0;
  {
    // With interrupts off the thread cannot take any message meanwhile.
    unsigned long flags;
    local_irq_save(flags);
    for (uint32_t i = 0; i < blocks_; ++i) queued += lhapiVR02QueueMsg(video_, VR02_RESET_ICP_STATS, nullptr);
    // One request more than there are blocks is refused at once with 0; waiting for a block would
    // never end while interrupts are off.
    EXPECT_EQ(lhapiVR02QueueMsg(video_, VR02_RESET_ICP_STATS, nullptr), 0);
    local_irq_restore(flags);
  }
  EXPECT_TRUE(Idle(blocks_));
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(queued, static_cast<int>(blocks_));
  EXPECT_NE(out.find("VR02queue low water = 0\n"), std::string::npos) << out;
  EXPECT_EQ(glowWaterMark, 0U);
  // Every accepted request was sent and the refused one left no trace.
  EXPECT_EQ(plat::vr02::Commands().size(), blocks_);
  // A second start while the thread runs changes nothing.
  EXPECT_EQ(lhapiVR02MsgThrdInit(), 0);
  // The refused second start has to leave the running thread usable: a new request is still
  // accepted and finished. The assertion it raised is the one expected below.
  EXPECT_EQ(lhapiVR02QueueMsg(video_, VR02_RESET_ICP_STATS, nullptr), 1);
  EXPECT_TRUE(Idle(blocks_));
  std::lock_guard<std::mutex> lock(gMu);
  ASSERT_EQ(gAsserts.size(), 1U);
  EXPECT_EQ(gAsserts[0], "VR02MsgThreadsActive == 0@lhapi_vr02msg");
}

TEST_F(Vr02Test, EgressFramesGoToTheirDecoderStreamEachFrame) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  vc_hostg.callbacks = gVC_HostCallBack;
  vc_hostg.installed = 1;
  halShimConfigVideo(1);
  Send(VR02_ADD_DEC_STREAM, {0, 176, 144, 15, 1000, 0, 0});
  ASSERT_EQ(stream_to_HalHdl_map[0], HALSHIM_VIDEO_INDEX);
  // Baseline for the leak check at the end: each of the three pools must return to the same free
  // count once the frame has been delivered.
  uint32_t freeBefore[3], lowest[3];
  LDX_PoolStats(freeBefore, lowest);

  // An RTP packet from the network, its header made the co-processor's.
  std::vector<uint8_t> packet(12 + 300, 0x33);
  // 0x80 is RTP version 2, 0xE0 the marker bit over payload type 96, followed by sequence number
  // 0x1234 in network byte order.
  const uint8_t rtp[12] = {0x80, 0xE0, 0x12, 0x34, 0, 0, 0, 1, 0, 0, 0, 2};
  std::memcpy(packet.data(), rtp, sizeof rtp);
  // Rewrites the 12 header bytes in place, so the payload behind them does not move. The marker
  // and sequence number are taken from the RTP header; 300 becomes the length, and 40 is added to
  // the co-processor's time.
  EXPECT_EQ(lhapiHapiPktHdr_to_VideoHdr(packet.data(), 300, 40), VC_EGRESS_HDR_SIZE);
  ASSERT_EQ(LDX_QueueExtIbdMsg_Pad(HALSHIM_VIDEO_INDEX, 0, packet.data(), VC_EGRESS_HDR_SIZE,
                                   static_cast<uint16_t>(packet.size()), LDX_DATA_VIDEO_FRAME, LDX_MsgFlagEgressData,
                                   LDX_EXTDATA_TAG_HOST),
            0);
  halVideoProcessIngress();
  halVideoProcessEgress();
  halVideoProcessEgress();  // nothing more waits
  auto frames = plat::vr02::SentFrames();
  ASSERT_EQ(frames.size(), 1U);
  EXPECT_EQ(frames[0].stream, 0);
  EXPECT_EQ(frames[0].marker, 1);
  EXPECT_EQ(frames[0].seq, 0x1234);
  EXPECT_EQ(frames[0].length, 300U);
  EXPECT_EQ(frames[0].timestamp, 40U);  // the co-processor clock starts at 0
  // Message and data block are back in their pools (the shim's underrun
  // report on its way to the host aside).
  RM_ProcessThread(nullptr);
  uint32_t freeAfter[3];
  LDX_PoolStats(freeAfter, lowest);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(freeAfter[i], freeBefore[i]) << i;

  // An encoded frame of a stream without HAL is released.
  Send(VR02_ADD_ENC_STREAM, {0, 176, 144, 0x0F00, 0, 0, 0});
  // The stream still exists in the co-processor, but its map entry is removed by hand, so the
  // encoded frame arrives without a destination. The pools must be unchanged afterwards, or every
  // such frame would cost a block.
  stream_to_HalHdl_map[1] = VR02_NO_HAL_HANDLE;
  LDX_PoolStats(freeBefore, lowest);
  EXPECT_TRUE(plat::vr02::EncodeFrame(1, std::vector<uint8_t>(100, 1), 1, 2, false));
  LDX_PoolStats(freeAfter, lowest);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(freeAfter[i], freeBefore[i]) << i;
}

// The video service over the emulated co-processor: start loads the
// application, reads the clock and creates both streams, and is answered
// when the encoder stream exists; the next ingress tick starts the
// encoder. Stop deletes the streams and unloads the application, and is
// answered when the second deletion is confirmed.
TEST_F(Vr02Test, VideoServiceStartAndStopSendTheirRequestsInOrder) {
  Start(DSP_CONFIG_BASE | DSP_CONFIG_VIDEO);
  vc_hostg.callbacks = gVC_HostCallBack;
  vc_hostg.installed = 1;
  // Keeps the command names only, so the order can be compared without the arguments. A command
  // without a space is kept whole.
  auto firstWords = [] {
    std::vector<std::string> out;
    for (const std::string& c : plat::vr02::Commands()) out.push_back(c.substr(0, c.find(' ')));
    return out;
  };
  // 0x45B0 with op1 = 1 starts the service and 0 stops it. The ticker runs during the call so that
  // frames are processed while it waits for its answer, and is stopped again before returning.
  auto enable = [this](uint16_t on) {
    HAPI_CMD cmd{};
    cmd.hsxdevhdl = video_;
    cmd.hsxcmd = 0x45B0;
    cmd.hsxformat = HAPI_FORMAT_STD;
    cmd.hsxop1 = on;
    ticker_.Start();
    const int rc = hapiIOctl(&cmd, 0);
    ticker_.Stop();
    return rc;
  };

  ASSERT_EQ(enable(1), 0);
  ticker_.Start();
  // The start is answered before the encoder is started, which needs a further ingress tick. The
  // ticker therefore keeps running until the sixth command shows up, or for about two seconds at
  // least.
  for (int i = 0; i < 2000 && plat::vr02::Commands().size() < 6; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ticker_.Stop();
  ASSERT_TRUE(Idle(blocks_));
  const std::vector<std::string> started = {"load_application", firstWords()[1], "ve_add_dec_stream",
                                            "ve_add_enc_stream", "ve_region", "ve_encode"};
  auto words = firstWords();
  ASSERT_GE(words.size(), 6u);
  words.resize(6);
  EXPECT_EQ(words, started);
  // The decoder stream was created first and has number 0, so the encoder is stream 1.
  EXPECT_EQ(plat::vr02::Commands()[5], "ve_encode 1 start\n");
  // Already running: nothing to do.
  EXPECT_EQ(enable(1), 0);
  EXPECT_EQ(plat::vr02::Commands().size(), 6u);

  ASSERT_EQ(enable(0), 0);
  ASSERT_TRUE(Idle(blocks_));
  auto stopped = plat::vr02::Commands();
  ASSERT_EQ(stopped.size(), 10u);
  // The six commands of the start are removed; the remaining four belong to the stop.
  stopped.erase(stopped.begin(), stopped.begin() + 6);
  EXPECT_EQ(stopped[0], "ve_encode 1 stop\n");
  EXPECT_EQ(stopped[1].substr(0, stopped[1].find(' ')), "ve_del_stream");
  EXPECT_EQ(stopped[2].substr(0, stopped[2].find(' ')), "ve_del_stream");
  // Both deletions have the same name, so the whole texts are compared to show that they are for
  // two different streams. Which one goes first is left open.
  EXPECT_NE(stopped[1], stopped[2]);
  EXPECT_EQ(stopped[3].substr(0, stopped[3].find(' ')), "end_application");
  std::lock_guard<std::mutex> lock(gMu);
  EXPECT_TRUE(gAsserts.empty());
}

// Needs neither the framework nor the message thread, since the clock and header functions are
// called directly. The video bit is still set in systemConfig, as the timestamp reads 0 in a
// configuration without video.
class Vr02ClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    xchgAssertSetHandler(RecordAssert);
    Clock::SetVirtual(true);
    plat::vr02::Reset();
    systemConfig = DSP_CONFIG_BASE | DSP_CONFIG_VIDEO;
  }
  void TearDown() override {
    systemConfig = 0;
    Clock::SetVirtual(false);
    xchgAssertSetHandler(nullptr);
  }
};

TEST_F(Vr02ClockTest, TheFractionRunsAtItsSpeedAndWrapsIntoSeconds) {
  struct Case {
    uint32_t speed;     // Q8
    uint32_t fraction;  // before
    plat::board::Nanos after;
    uint32_t seconds;  // after (from 5)
    uint32_t newFraction;
    uint32_t ms;
  };
  // Each row is elapsed ms x 90 ticks x speed / 256, added to the fraction, with each full 90,000
  // carried into the seconds. Row two: 10 ms are 900 ticks, doubled to 1,800, which is 20 ms. Row
  // three: 9,000 ticks halved to 4,500 give 49,500, or 550 ms. Row four: 315,000 ticks are 3
  // seconds and 45,000.
  const Case cases[] = {
      {256, 89000, 20 * kMillis, 6, 800, 6008},     // 89,000 + 1,800 ticks wraps
      {512, 0, 10 * kMillis, 5, 1800, 5020},        // twice as fast
      {128, 45000, 100 * kMillis, 5, 49500, 5550},  // half as fast
      {256, 0, 3500 * kMillis, 8, 45000, 8500},     // several whole seconds
  };
  for (const Case& c : cases) {
    VC_HOST_CLOCK clock{};
    clock.seconds = 5;
    clock.fraction = c.fraction;
    // The elapsed time is measured from this reading, so it must be taken right before the clock
    // is set for only the Advance to count.
    clock.lastStc = vc_host_read_VR02_STC_reg();
    clock.ticksPerSec = VC_STC_HZ;
    clock.speed = c.speed;
    ASSERT_EQ(vc_host_set_clock(&clock), 0);
    Clock::Advance(c.after);
    const uint32_t stc = vc_host_read_VR02_STC_reg();
    // Computing the timestamp also brings the clock record up to date, so the record is read back
    // only after this call and must then hold the current register value as lastStc.
    EXPECT_EQ(lhapiVR02Timestamp(), c.ms) << c.speed;
    VC_HOST_CLOCK back{};
    vc_host_get_clock(&back);
    EXPECT_EQ(back.seconds, c.seconds) << c.speed;
    EXPECT_EQ(back.fraction, c.newFraction) << c.speed;
    EXPECT_EQ(back.lastStc, stc) << c.speed;
    // Derived from whole milliseconds and not from the fraction: row one gives 6008 x 90 =
    // 540,720, while 6 seconds and 800 ticks would be 540,800. No time has passed since the last
    // call, so nothing more is added.
    EXPECT_EQ(lhapiGetVideoClk_in_90Khz(), c.ms * 90) << c.speed;
  }
  // The STC register wraps; the difference still counts.
  plat::vr02::SetStcOffset(0U - vc_host_read_VR02_STC_reg() - 100U);
  VC_HOST_CLOCK clock{};
  clock.lastStc = vc_host_read_VR02_STC_reg();
  clock.ticksPerSec = VC_STC_HZ;
  clock.speed = VC_SPEED_NORMAL;
  vc_host_set_clock(&clock);
  Clock::Advance(10 * kMillis);
  // Makes sure the register really wrapped, as otherwise the next check would prove nothing.
  EXPECT_LT(vc_host_read_VR02_STC_reg(), clock.lastStc);
  EXPECT_EQ(lhapiVR02Timestamp(), 10U);
}

TEST_F(Vr02ClockTest, HeaderConversions) {
  // Co-processor frame header -> packet header.
  struct Case {
    uint8_t frameType, marker;
    uint16_t seq;
    uint32_t timestamp, length;
    uint16_t payloadType;
    uint16_t header;
    uint32_t converted;
  };
  // Carried from case to case, so their order matters: the third timestamp counts as a wrap only
  // because the second was larger.
  LHAPI_CLOCK_STATE clockState{0, 0, 90, 1};
  // The low byte of the header is the marker in the top bit over the payload type: 96 is 0x60 and
  // becomes 0xE0 with the marker. Timestamps are multiplied by 90 and cut to 32 bits, so
  // 0x10000000 becomes 0xA0000000. A wrap adds 2^32 x 90, which does not show in the low 32 bits:
  // 2000 still gives 180,000.
  const Case cases[] = {
      {0, 1, 100, 1000, 500, 96, 0x0AE0, 90000},
      {1, 0, 0xFFFF, 0x10000000, 70000, 34, 0x0A22, static_cast<uint32_t>(0x10000000ULL * 90)},
      {0, 0, 101, 2000, 300, 96, 0x0A60, 180000},  // earlier than the last: a wrap
      {1, 1, 7, 3000, 10, 0xFF, 0x0AFF, static_cast<uint32_t>((0x100000000ULL + 3000) * 90)},
  };
  LHAPI_VIDEO_STATS stats[LHAPI_VIDEO_DIRECTIONS] = {};
  for (const Case& c : cases) {
    uint8_t packet[LDX_CFG_PKT_PREAMBLE_SIZE + 16] = {};
    VC_FRAME_HDR in{c.frameType, c.marker, c.seq, c.timestamp, c.length, 0, {0, 0}};
    // The co-processor's header is placed at offset 40 and the converted one is read at 52, twelve
    // bytes further in, in line with the returned -12.
    std::memcpy(packet + 40, &in, sizeof in);
    EXPECT_EQ(lhapiVideoHdr_to_HapipktHdr(packet, &clockState, stats, c.payloadType), -12);
    LHAPI_VIDEO_PKT_HDR out;
    std::memcpy(&out, packet + 52, sizeof out);
    EXPECT_EQ(out.header, c.header) << c.seq;
    EXPECT_EQ(out.seq, c.seq);
    // The 32-bit values are stored as two halves, low half first. The high half is widened before
    // the shift, because a uint16_t would be promoted to int and could overflow it.
    EXPECT_EQ(out.timestamp[0] | (uint32_t{out.timestamp[1]} << 16), c.converted) << c.seq;
    EXPECT_EQ(out.frameLength[0] | (uint32_t{out.frameLength[1]} << 16), c.length);
  }
  // Statistics are kept per frame type. Type 0 had 500 and 300 bytes, an average of 400; type 1
  // had 70,000 and 10, an average of 35,005, and its total needs more than 16 bits.
  EXPECT_EQ(stats[0].frames, 2U);
  EXPECT_EQ(stats[0].totalBytes, 800U);
  EXPECT_EQ(stats[0].last, 300U);
  EXPECT_EQ(stats[0].maximum, 500U);
  EXPECT_EQ(stats[0].minimum, 300U);
  EXPECT_EQ(stats[0].average, 400U);
  EXPECT_EQ(stats[1].frames, 2U);
  EXPECT_EQ(stats[1].totalBytes, 70010U);
  EXPECT_EQ(stats[1].minimum, 10U);
  EXPECT_EQ(stats[1].maximum, 70000U);
  EXPECT_EQ(stats[1].average, 35005U);

  // Packet (RTP) header -> co-processor egress header, timed by its clock.
  Clock::Advance(1500 * kMillis);
  struct Back {
    uint8_t rtp[4];
    uint32_t value, offset;
    uint16_t marker, seq;
  };
  // 0xE0 and 0x60 differ only in the marker bit, and the payload type below it must not leak into
  // the marker. The bytes 0xFF, 0x01 read in network order as 0xFF01.
  const Back back[] = {
      {{0x80, 0xE0, 0x12, 0x34}, 700, 33, 1, 0x1234},
      {{0x80, 0x60, 0xFF, 0x01}, 0, 0, 0, 0xFF01},
  };
  for (const Back& b : back) {
    uint8_t header[12] = {};
    std::memcpy(header, b.rtp, sizeof b.rtp);
    EXPECT_EQ(lhapiHapiPktHdr_to_VideoHdr(header, b.value, b.offset), 12);
    VC_EGRESS_HDR h;
    std::memcpy(&h, header, sizeof h);
    EXPECT_EQ(h.marker, b.marker);
    EXPECT_EQ(h.seq, b.seq);
    // The time is the co-processor's clock in ms plus the offset, 1500 + 33 = 1533 in the first
    // case; the RTP timestamp plays no part.
    EXPECT_EQ(h.timestamp, 1500 + b.offset);
    EXPECT_EQ(h.length, b.value);
  }
}

}  // namespace
