// The MMS engine's queue read from two tasks of a small kernel under the
// device layer's lock, the token request of a post, and the case-blind
// comparison the device table is given.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/WAP/wctr/wctr_process.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "libtessan/mmsdal/dal/mmsdal1util.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::DefenceRecorder;
using handset_testing::MessageRecorder;

constexpr uint8_t kRecordingTask = 1;
constexpr uint8_t kFirstTask = 2;
constexpr uint8_t kSecondTask = 3;
constexpr uint8_t kFirstPid = PID_MMI;
constexpr uint8_t kSecondPid = PID_MMSMEDIA;

// What the worker processes run, in their tasks, and what they said.
std::mutex g_mu;
std::condition_variable g_cv;
std::deque<std::function<void()>> g_work[2];
std::vector<std::string> g_log;

void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_log.push_back(s);
  g_cv.notify_all();
}

template <int kWorker>
int Work(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    f = std::move(g_work[kWorker].front());
    g_work[kWorker].pop_front();
  }
  f();
  return 0;
}

using Posts = handset_testing::RecordingTask<kRecordingTask, PID_MMS, PID_MMSNET, PID_SIPRX, PID_WNET>;
using First = handset_testing::SideTask<kFirstTask, handset_testing::Answering<kFirstPid, Work<0>>>;
using Second = handset_testing::SideTask<kSecondTask, handset_testing::Answering<kSecondPid, Work<1>>>;

class DeviceLayerTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    MessageRecorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_log.clear();
      g_work[0].clear();
      g_work[1].clear();
    }
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MmsTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kRecordingTask] = Posts::Definition("MmsTstPosts");
    tasks_[kFirstTask] = First::Definition("MmsTstOne");
    tasks_[kSecondTask] = Second::Definition("MmsTstTwo");
    Posts::Place(index_);
    First::Place(index_);
    Second::Place(index_);
    handset_testing::KernelTables tables(tasks_, index_);
    if (timers_) tables.Timers();
    RtkInitWithTables(tables);
    started_ = true;
    MmsDeviceOps ops;
    ops.DeviceCreateSyncObject = DeviceCreateSyncObject;
    ops.TraceDeviceEnterCriticalSection = TraceDeviceEnterCriticalSection;
    ops.TraceDeviceLeaveCriticalSection = TraceDeviceLeaveCriticalSection;
    ops.DevicePostRTOSMessage = DevicePostRTOSMessage;
    mms_InstallDeviceOps(ops);
  }
  void TearDown() override {
    mms_InstallDeviceOps(MmsDeviceOps{});
    if (started_) RtkStop();
  }
  // Runs f in the worker's task (0 or 1) without waiting.
  static void Start(int worker, std::function<void()> f) {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_work[worker].push_back(std::move(f));
    }
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMS), RtkAddress(0, worker == 0 ? kFirstPid : kSecondPid),
                            MAPI_MMSCTR_DAL_INIT_REQ, m);
  }
  // Waits (bounded) until the log holds the line; the log.
  static std::vector<std::string> WaitLogged(const std::string& line) {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait_for(lock, std::chrono::seconds(10),
                  [&] { return std::find(g_log.begin(), g_log.end(), line) != g_log.end(); });
    return g_log;
  }
  static void Run(int worker, std::function<void()> f) {
    static int runs = 0;
    const std::string done = "done " + std::to_string(++runs);
    Start(worker, [&f, done] {
      f();
      Log(done);
    });
    WaitLogged(done);
  }
  static bool WaitDefence(uint32_t code) {
    for (int i = 0; i < 10000 && !DefenceRecorder::Reported(code); ++i) {
      std::unique_lock<std::mutex> lock(g_mu);
      g_cv.wait_for(lock, std::chrono::milliseconds(1));
    }
    return DefenceRecorder::Reported(code);
  }

  DefenceRecorder defences_;
  bool timers_ = false;
  bool started_ = false;
  RtkTaskDefinition tasks_[kSecondTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(DeviceLayerTasks, APeekFromAnotherTaskSeesTheQueueWhole) {
  std::vector<uint32_t> heap(kMmsClientHeapSize / 4);
  ASSERT_EQ(DAL_ApplicationInitialise(heap.data(), kMmsClientHeapSize), 0);
  std::atomic<bool> done{false};
  Start(1, [&done] {
    while (!done) {
      uint32_t event = 1;
      const int held = DAL_ReadMessageQueue(-1, &event);
      if (held == 0) {
        EXPECT_EQ(event, 0u);
      } else {
        EXPECT_EQ(event, ETSN_Timer);
      }
    }
    Log("peeks ended");
  });
  Run(0, [] {
    for (int k = 0; k < 300; ++k) {
      EXPECT_EQ(MMS_POST_EVENT(ETSN_Timer, 0, static_cast<DalValue>(k), nullptr), 0);
      EXPECT_EQ(DAL_ProcessRTOSMessage(-1), 1);
    }
  });
  done = true;
  WaitLogged("peeks ended");
  DAL_ApplicationUnInitialise();
}

// A post waits for its token: the storage request goes from the controller
// to SIPRX with "text/plain" at byte 8, the request is kept.
TEST_F(DeviceLayerTasks, APostAsksForItsToken) {
  mmsdal0_InstallTransport();
  gv_StorageRequest = SR_INITIAL;
  uint32_t handle = 0;
  Run(0, [&handle] {
    EXPECT_EQ(DevicePostRequest(&handle, "http://127.0.0.1:8080/mms", "application/vnd.wap.mms-message", 321), 0u);
  });
  const auto got = MessageRecorder::Get().WaitFor(MAPI_MMSCTR_STORAGE_REQ, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_SIPRX);
  EXPECT_EQ(got[0].half(0), 136u);
  EXPECT_EQ(RtkPidOf(got[0].half(2)), PID_MMS);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got[0].bytes.data() + 8)), "text/plain");
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  EXPECT_EQ(gs_SRWaitingMsg.number, handle);
  EXPECT_EQ(gs_SRWaitingMsg.kind, kSrWaitingPost);
  EXPECT_EQ(gs_SRWaitingMsg.pduLength, 321u);
  EXPECT_STREQ(gs_SRWaitingMsg.serverUrl, "http://127.0.0.1:8080/mms");
  EXPECT_STREQ(gs_SRWaitingMsg.contentType, "application/vnd.wap.mms-message");
  gv_StorageRequest = SR_INITIAL;
  mms_InstallTokenPath(MmsTokenPath{});
  mmsnet_InstallSettings(MmsNetSettings{});
}

int FoundWdp(const uint8_t*, uint8_t*, uint16_t*, uint8_t*, uint8_t*) { return 7; }
int FoundWsp(const uint8_t*, uint8_t*, uint8_t, uint8_t*) { return 8; }

// The table the engine start fills: the push readers the SMS side
// installed, and the automatic scroll's request sent to the controller as
// MAPI_MMSCTR_DAL_POST_MSG with its event and value.
TEST_F(DeviceLayerTasks, TheTableTakesThePushReadersAndSendsTheScrollToTheController) {
  MmsDeviceOps before;
  mmsdal1_FillDeviceOps(&before);
  EXPECT_EQ(before.DeviceFindFieldValueInWDPHeaders(nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  mmsdal1_InstallPushReaders(FoundWdp, FoundWsp);
  MmsDeviceOps ops;
  mmsdal1_FillDeviceOps(&ops);
  EXPECT_EQ(ops.DeviceFindFieldValueInWDPHeaders(nullptr, nullptr, nullptr, nullptr, nullptr), 7);
  EXPECT_EQ(ops.DeviceFindFieldValueInWSPHeaders(nullptr, nullptr, 0, nullptr), 8);
  mmsdal1_InstallPushReaders(nullptr, nullptr);
  Run(0, [&ops] { ops.mms2_9MapiMmsctrDalPostMsg(ETSN_ScrollDown, 5); });
  const auto got = MessageRecorder::Get().WaitFor(MAPI_MMSCTR_DAL_POST_MSG, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].pid, PID_MMS);
  EXPECT_EQ(got[0].word(8), static_cast<uint32_t>(ETSN_ScrollDown));
  EXPECT_EQ(got[0].half(12), 0u);
  EXPECT_EQ(got[0].word(16), 5u);
}

std::vector<std::vector<uint8_t>> g_engine_pushes;

// The tasks with the board's timer device on the virtual clock.
class PushHolding : public DeviceLayerTasks {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    std::string err;
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    board_ = true;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    timers_ = true;
    DeviceLayerTasks::SetUp();
  }
  void TearDown() override {
    DeviceLayerTasks::TearDown();
    RtkCloseTimerDevice();
    if (board_) {
      plat::devices::UnregisterBoardDevices();
      plat::board::StopBoard();
    }
  }
  handset_testing::TempRoot root_{"mms-push-holding", true};
  bool board_ = false;
};

// A push while a WAP or MMS task is pending is held and WNET's linger
// timer runs; its expiry restarts the timer while the task goes on, then
// drops the copy, or hands the copy to the engine when the task has
// ended (unless the handset switches off). A second push while one is
// held drops both with the defence.
TEST_F(PushHolding, PushesWaitForAPendingTaskThenGoToTheEngineOrAreDropped) {
  mmsdal0_InstallTransport();
  MmsToolkitCalls calls;
  calls.HandlePushMsg = [](const uint8_t* b, uint32_t n) {
    g_engine_pushes.emplace_back(b, b + n);
    return 1;
  };
  mms_InstallToolkitCalls(calls);
  const std::vector<uint8_t> pdu = {0x8C, 0x82, 0x98, 0x41, 0x00};
  const std::vector<uint8_t> other = {0x8C, 0x82, 0x98, 0x42, 0x00};
  enum End { kTaskEnds, kTaskGoesOn, kPowerOff, kSecondPush };
  struct Case {
    End end;
    bool delivered;
    bool defence;
  };
  const Case cases[] = {{kTaskEnds, true, false}, {kTaskGoesOn, false, false}, {kPowerOff, false, false},
                        {kSecondPush, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.end));
    g_engine_pushes.clear();
    DefenceRecorder::Clear();
    gv_MmsIsPowerOff = 0;
    gv_MmsWapMmsTaskPending = 1;
    Run(0, [&] { EXPECT_EQ(MmsHandlePushMsg(pdu.data(), static_cast<uint32_t>(pdu.size())), 0); });
    EXPECT_TRUE(g_engine_pushes.empty());
    EXPECT_EQ(gv_NumPushPending, 1);
    EXPECT_EQ(gv_NumRestarts, 1);
    ASSERT_NE(gp_BufPush, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(gp_BufPush, gp_BufPush + gv_PushBufSize), pdu);
    EXPECT_GE(RtkTimerExtractValue(MMS_PUSH_LINGER_TIMER), kMmsPushLingerTicks - 1);
    if (k.end == kSecondPush) {
      Run(0, [&] { EXPECT_EQ(MmsHandlePushMsg(other.data(), static_cast<uint32_t>(other.size())), 0); });
    } else {
      if (k.end == kTaskGoesOn) {
        // Two restarts of 64 ticks, then the copy goes.
        for (uint8_t restarts = 2; restarts <= kMmsPushLingerRestarts; ++restarts) {
          RtkStopTimer(MMS_PUSH_LINGER_TIMER);
          Run(0, [] { mms_PushLingerExpired(); });
          EXPECT_EQ(gv_NumRestarts, restarts);
          EXPECT_NE(gp_BufPush, nullptr);
          EXPECT_GE(RtkTimerExtractValue(MMS_PUSH_LINGER_TIMER), kMmsPushLingerRestartTicks - 1);
          EXPECT_LE(RtkTimerExtractValue(MMS_PUSH_LINGER_TIMER), kMmsPushLingerRestartTicks + 1);
        }
      } else {
        gv_MmsWapMmsTaskPending = 0;
        gv_MmsIsPowerOff = k.end == kPowerOff ? 1 : 0;
      }
      Run(0, [] { mms_PushLingerExpired(); });
    }
    EXPECT_EQ(gv_NumPushPending, 0);
    EXPECT_EQ(gv_NumRestarts, 0);
    EXPECT_EQ(gp_BufPush, nullptr);
    EXPECT_EQ(gv_PushBufSize, 0u);
    EXPECT_EQ(RtkTimerExtractValue(MMS_PUSH_LINGER_TIMER), 0u);
    EXPECT_EQ(g_engine_pushes, k.delivered ? std::vector<std::vector<uint8_t>>{pdu} : std::vector<std::vector<uint8_t>>{});
    EXPECT_EQ(DefenceRecorder::Reported(kMmsPushHeldDefence), k.defence);
    RtkStopTimer(MMS_PUSH_LINGER_TIMER);
  }
  // No task pending: the push goes to the engine at once, or is dropped
  // while the handset switches off.
  gv_MmsWapMmsTaskPending = 0;
  for (const uint8_t off : {0, 1}) {
    g_engine_pushes.clear();
    gv_MmsIsPowerOff = off;
    Run(0, [&] { EXPECT_EQ(MmsHandlePushMsg(pdu.data(), static_cast<uint32_t>(pdu.size())), off == 0 ? 1 : 0); });
    EXPECT_EQ(g_engine_pushes.size(), off == 0 ? 1u : 0u);
    EXPECT_EQ(gp_BufPush, nullptr);
  }
  gv_MmsIsPowerOff = 0;
  mms_InstallToolkitCalls(MmsToolkitCalls{});
  mms_InstallPushChecks(MmsPushChecks{});
  mms_InstallTokenPath(MmsTokenPath{});
  mmsnet_InstallSettings(MmsNetSettings{});
}

// With one network activation outstanding, a waiting request starts the
// 160 s transaction timer on the controller's task; when no token comes
// the expiry ends the request with 904 and the state is 1 again.
TEST_F(PushHolding, AnAbsentTokenEndsTheRequestAfter160Seconds) {
  mmsdal0_InstallTransport();
  gv_StorageRequest = SR_INITIAL;
  v_NumWapActivate = 1;
  std::vector<uint32_t> ends;
  static std::vector<uint32_t>* s_ends = &ends;
  MmsToolkitCalls calls;
  calls.HandleMsgEnd = [](uint32_t, uint32_t status) {
    s_ends->push_back(status);
    return 0;
  };
  mms_InstallToolkitCalls(calls);
  uint32_t handle = 0;
  Run(0, [&handle] { EXPECT_EQ(DeviceGetRequest(&handle, "http://127.0.0.1:8080/m0001"), 0u); });
  ASSERT_EQ(MessageRecorder::Get().WaitFor(MAPI_MMSCTR_STORAGE_REQ, 1).size(), 1u);
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  EXPECT_GE(RtkTimerExtractValue(MMS_TRANSACTION_TIMER), 20480u - 1);
  plat::board::Clock::Advance(159 * plat::board::kSeconds);
  EXPECT_GT(RtkTimerExtractValue(MMS_TRANSACTION_TIMER), 0u);
  plat::board::Clock::Advance(2 * plat::board::kSeconds);
  // The expiry reaches the controller (recorded here), whose row runs.
  ASSERT_EQ(MessageRecorder::Get().WaitFor(static_cast<RtkMessageId>(MMS_TRANSACTION_TIMER & 0xFFFF), 1).size(), 1u);
  RtkReceived expiry{};
  expiry.word = MMS_TRANSACTION_TIMER;
  expiry.kind = kRtkReceivedTimer;
  Run(0, [&expiry] { mmsdal0_TransactionTimeout(&expiry); });
  EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
  EXPECT_EQ(ends, std::vector<uint32_t>{904});
  EXPECT_EQ(gs_SRWaitingMsg.number, handle);
  v_NumWapActivate = 0;
  mms_InstallToolkitCalls(MmsToolkitCalls{});
  mms_InstallPushChecks(MmsPushChecks{});
  mms_InstallTokenPath(MmsTokenPath{});
  mmsnet_InstallSettings(MmsNetSettings{});
}

TEST(DeviceLayerTexts, TheTableComparesCaseBlind) {
  MmsDeviceOps ops;
  mmsdal1_FillDeviceOps(&ops);
  EXPECT_EQ(ops.mms3_201StriCmp("JPEG", "jpeg"), 0);
  EXPECT_EQ(mms3_201StriCmp("Photo.JPG", "photo.jpg"), 0);
  EXPECT_EQ(mms3_201StriCmp("a", "B"), 'a' - 'b');
  EXPECT_EQ(mms3_201StriCmp("ab", "a"), 'b');
  EXPECT_EQ(mms3_201StriCmp(nullptr, "a"), 2);
  EXPECT_EQ(mms3_201StriCmp("a", nullptr), 2);
  EXPECT_NE(mms3_201StriCmp("jpg", "jpeg"), 0);
}

}  // namespace
