// The MMS device layer in tasks of a small kernel: the engine lock held
// and nested by one task while two others wait or leave it, the wake-up
// of an engine event by receiver and calling task, the bearer's admission
// rules as a table, and the deactivation's bounded wait for the network
// side.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/Mms/httplib/srce/http.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "platform/board/clock.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

extern uint8_t gv_BrowserActivated;
extern uint8_t gv_MmsNumWapSession;
// The tests read this as a history of power-save calls: exactly one 0 after an admitted
// activation, nothing after a refused one, and a 1 for each deactivation. It is a global, so it is
// cleared before every case that compares it.
extern std::vector<int> g_power_save_calls;

namespace {

using handset_testing::DefenceRecorder;
using handset_testing::MessageRecorder;
using handset_testing::Recorded;
using Reports = std::vector<DefenceRecorder::Report>;

// These numbers are also the slots of tasks_, where SetUp fills slot 0 itself. The array is sized
// kOtherTask + 1, so a task with a higher number needs a larger array.
constexpr uint8_t kControllerTask = 1;
constexpr uint8_t kMmiTask = 2;
constexpr uint8_t kMediaTask = 3;
constexpr uint8_t kNetworkTask = 4;
constexpr uint8_t kOtherTask = 5;
// The message that carries a job to a worker.
constexpr RtkMessageId kJob = MAPI_MMSCTR_DAL_INIT_REQ;
// Worker numbers run from 0 to 3 and index g_work and kWorkerPid. They are not the task numbers
// above: worker 1 is the MMI, whose task is 2.
constexpr int kWorkers = 4;

// Guards g_work and g_log, which the test's thread shares with the kernel's tasks.
std::mutex g_mu;
std::condition_variable g_cv;
std::deque<std::function<void()>> g_work[kWorkers];
std::vector<std::string> g_log;

// Notifies on every line, since a waiter in WaitLogged looks for one particular line and has to
// search the log again after each addition.
void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_log.push_back(s);
  g_cv.notify_all();
}

// The kernel handler of worker kWorker. One job message stands for one queued function: Start
// queues the function before it sends the message, so front() finds an entry. Other messages are
// recorded by the surrounding Recorded process and do nothing here.
template <int kWorker>
int Work(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != kJob) return 0;
  std::function<void()> f;
  {
    std::lock_guard<std::mutex> lock(g_mu);
    f = std::move(g_work[kWorker].front());
    g_work[kWorker].pop_front();
  }
  // Runs after the lock is released, because jobs call Log, which takes g_mu itself. The mutex is
  // not recursive, so a job run under it would hang at its first line.
  f();
  return 0;
}

// Workers: 0 the controller, 1 the MMI, 2 the media process, 3 a process
// of a task that runs no engine code.
constexpr uint8_t kWorkerPid[kWorkers] = {PID_MMS, PID_MMI, PID_MMSMEDIA, PID_MMSSM};
using Controller = handset_testing::SideTask<kControllerTask, Recorded<PID_MMS, Work<0>>, Recorded<PID_SIPRX>>;
using Mmi = handset_testing::SideTask<kMmiTask, Recorded<PID_MMI, Work<1>>>;
using Media = handset_testing::SideTask<kMediaTask, Recorded<PID_MMSMEDIA, Work<2>>>;
using Network = handset_testing::RecordingTask<kNetworkTask, PID_MMSNET>;
using Other = handset_testing::SideTask<kOtherTask, Recorded<PID_MMSSM, Work<3>>>;

// Starts a kernel with one task for each role, and lets a test run a function inside a chosen
// task, because the device layer decides by the calling task. Start queues a function, Run also
// waits for its end, and the shared log gives the order in which tasks got past a point.
class DeviceLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MessageRecorder::Get().Clear();
    {
      // The queues and the log are globals and outlive a fixture, so a job or line left by an
      // earlier test would otherwise be seen here.
      std::lock_guard<std::mutex> lock(g_mu);
      g_log.clear();
      for (auto& w : g_work) w.clear();
    }
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"DalTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kControllerTask] = Controller::Definition("DalTstCtr");
    tasks_[kMmiTask] = Mmi::Definition("DalTstMmi");
    tasks_[kMediaTask] = Media::Definition("DalTstMedia");
    tasks_[kNetworkTask] = Network::Definition("DalTstNet");
    tasks_[kOtherTask] = Other::Definition("DalTstOther");
    Controller::Place(index_);
    Mmi::Place(index_);
    Media::Place(index_);
    Network::Place(index_);
    Other::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    // Tells TearDown that there is a kernel to stop; a failed root_ check returns from SetUp
    // before this point.
    started_ = true;
    MmsDeviceOps ops;
    ops.DeviceCreateSyncObject = DeviceCreateSyncObject;
    ops.TraceDeviceEnterCriticalSection = TraceDeviceEnterCriticalSection;
    ops.TraceDeviceLeaveCriticalSection = TraceDeviceLeaveCriticalSection;
    ops.DevicePostRTOSMessage = DevicePostRTOSMessage;
    mms_InstallDeviceOps(ops);
    ASSERT_EQ(DeviceCreateSyncObject(&handle_), 0);
    ASSERT_EQ(handle_, MMS_SEM_DEVICE);
    // Taken: the network side gives them when its transaction ends.
    RtkInitMutex(MMS_SEM_WAP_END, 0);
    // Also starts at 0, so that a later successful take proves that the deactivation released the
    // MMI.
    RtkInitMutex(MMS_SEM_MMI_WAIT, 0);
    g_power_save_calls.clear();
  }
  // The clock mode and the activation count are process-wide. Left as they are, a virtual clock
  // would stall the timed waits of the next test, and a count of 1 would look like a running
  // bearer.
  void TearDown() override {
    mms_InstallDeviceOps(MmsDeviceOps{});
    if (started_) RtkStop();
    plat::board::Clock::SetVirtual(false);
    v_NumWapActivate = 0;
  }
  // Runs f in the worker's task without waiting.
  static void Start(int worker, std::function<void()> f) {
    {
      // The function has to be in the queue before the message goes out, since the worker may run
      // as soon as the message is sent and takes the front entry without checking for an empty
      // queue.
      std::lock_guard<std::mutex> lock(g_mu);
      g_work[worker].push_back(std::move(f));
    }
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(sizeof(RtkMessage)));
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_TAT), RtkAddress(0, kWorkerPid[worker]), kJob, m);
  }
  // Waits at most 10 s and returns a copy of the log as it stands, with or without the line. A
  // timeout is therefore not reported here; the caller's own expectations have to catch it.
  static std::vector<std::string> WaitLogged(const std::string& line) {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait_for(lock, std::chrono::seconds(10),
                  [&] { return std::find(g_log.begin(), g_log.end(), line) != g_log.end(); });
    return g_log;
  }
  // Runs f in the worker's task and returns when it has logged its end. f is captured by
  // reference, so it has to finish within WaitLogged's 10 s. A job that is meant to block belongs
  // in Start.
  static void Run(int worker, std::function<void()> f) {
    // Keeps counting across calls, so each end line is new: "done 2" cannot be satisfied by the
    // "done 1" still in the log.
    static int runs = 0;
    const std::string done = "done " + std::to_string(++runs);
    Start(worker, [&f, done] {
      f();
      Log(done);
    });
    WaitLogged(done);
  }
  // Polls about once a millisecond, up to 10000 times, for states that change without notifying
  // g_cv. The last call of pred gives the result, so a change during the final sleep still counts.
  template <class Pred>
  static bool WaitTrue(Pred pred) {
    for (int i = 0; i < 10000 && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
  }
  // False when either line is missing, so an event that did not happen fails the expectation just
  // like a wrong order.
  static bool Before(const std::vector<std::string>& log, const std::string& a, const std::string& b) {
    const auto x = std::find(log.begin(), log.end(), a);
    const auto y = std::find(log.begin(), log.end(), b);
    return x != log.end() && y != log.end() && x < y;
  }

  handset_testing::TempRoot root_{"mmsctr-dal-test", true};
  DefenceRecorder defences_;
  bool started_ = false;
  uint32_t handle_ = 0;
  RtkTaskDefinition tasks_[kOtherTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

void Enter(uint32_t h) { TraceDeviceEnterCriticalSection(h, __LINE__, __FILE__); }
void Leave(uint32_t h) { TraceDeviceLeaveCriticalSection(h, __LINE__, __FILE__); }

// The MMI's task nests the lock three times; the media task waits for it;
// a leave from a third task is reported and releases nothing; the media
// task enters only after the third of the holder's leaves.
TEST_F(DeviceLayer, TheLockIsHeldByOneTaskAtATime) {
  const uint32_t h = handle_;
  // The job ends with the lock still held. The holder is the task and not the job, which is why a
  // later job on the same worker can do the leaves.
  Run(1, [h] {
    Enter(h);
    Enter(h);
    Enter(h);
  });
  EXPECT_TRUE(mmsdal0_LockHeld());
  EXPECT_EQ(mmsdal0_LockNesting(), 3u);
  // Start and not Run: the media task blocks in Enter until the MMI's last leave further down, so
  // waiting for the job here would use up the whole timeout.
  Start(2, [h] {
    Enter(h);
    Log("media entered");
    EXPECT_EQ(mmsdal0_LockNesting(), 1u);
    Leave(h);
  });
  Run(3, [h] {
    Leave(h);
    Log("foreign leave");
  });
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_NO_BLOCKING, kMmsLockNotHolder}}));
  EXPECT_EQ(mmsdal0_LockNesting(), 3u);
  Run(1, [h] {
    Leave(h);
    Leave(h);
    // Two of the three levels are gone, and the lock has to be still held.
    EXPECT_TRUE(mmsdal0_LockHeld());
    // Logged before the last Leave. Logged after it, the media task could get in first and write
    // its line ahead of this one, although the lock had worked.
    Log("mmi leaves");
    Leave(h);
  });
  const auto log = WaitLogged("media entered");
  EXPECT_TRUE(Before(log, "foreign leave", "media entered"));
  EXPECT_TRUE(Before(log, "mmi leaves", "media entered"));
  // "media entered" is logged while the media task still holds the lock, so its own Leave may be
  // yet to come and the free state has to be polled for.
  ASSERT_TRUE(WaitTrue([] { return !mmsdal0_LockHeld(); }));
  EXPECT_EQ(defences_.All().size(), 1u);
}

// 250 levels are allowed; the 251st entry is reported and still counted,
// so that the leaves balance and the lock is free after them.
TEST_F(DeviceLayer, TheLockNestsTo250Levels) {
  const uint32_t h = handle_;
  Run(1, [h] {
    // The loop includes its upper bound, so it enters kMmsLockMaxNesting + 1 times. With the 250
    // levels expected below, the constant is 249.
    for (uint32_t k = 0; k <= kMmsLockMaxNesting; ++k) Enter(h);
  });
  EXPECT_TRUE(defences_.All().empty());
  EXPECT_EQ(mmsdal0_LockNesting(), 250u);
  Run(1, [h] { Enter(h); });
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_BLOCKING, kMmsLockTooDeep}}));
  Run(1, [h] {
    // One more round than the entering loop: 251 leaves for the 250 entries and the reported one.
    // If the reported entry were not counted, the last leave would come from a task that no longer
    // holds the lock.
    for (uint32_t k = 0; k <= kMmsLockMaxNesting + 1; ++k) Leave(h);
  });
  EXPECT_FALSE(mmsdal0_LockHeld());
  // A different task takes the lock, which shows that it is free for others and not just
  // re-entered by its old holder.
  Run(2, [h] {
    Enter(h);
    Leave(h);
  });
  EXPECT_EQ(defences_.All().size(), 1u);
}

// Two threads that are no kernel task do not share the lock.
TEST_F(DeviceLayer, ThreadsOutsideTheKernelWaitForEachOther) {
  Enter(handle_);
  std::thread other([this] {
    Enter(handle_);
    Log("other entered");
    Leave(handle_);
  });
  // Gives the other thread time to reach Enter. If it is slower than that the test still passes,
  // because the order of the two lines holds either way.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  Log("main leaves");
  Leave(handle_);
  other.join();
  // The log is read without g_mu, as the thread that wrote to it has been joined.
  EXPECT_TRUE(Before(g_log, "main leaves", "other entered"));
  EXPECT_FALSE(mmsdal0_LockHeld());
  EXPECT_TRUE(defences_.All().empty());
}

// The MMI, controller and media tasks send under their own process whoever receives. The network
// task does so towards the controller but uses PID_MMS towards its own process. The other task
// uses the receiver's process, and 0xFF, which is no task of this kernel, falls back to PID_MMS.
TEST_F(DeviceLayer, TheWakeUpsSenderFollowsTheCallingTask) {
  struct Row {
    uint8_t task;
    uint8_t toController;
    uint8_t toNetwork;
  };
  const Row rows[] = {
      {kMmiTask, PID_MMI, PID_MMI},           {kControllerTask, PID_MMS, PID_MMS},
      {kMediaTask, PID_MMSMEDIA, PID_MMSMEDIA}, {kNetworkTask, PID_MMSNET, PID_MMS},
      {kOtherTask, PID_MMS, PID_MMSNET},       {0xFF, PID_MMS, PID_MMS},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(mmsdal0_PostSender(r.task, PID_MMS), r.toController) << int{r.task};
    EXPECT_EQ(mmsdal0_PostSender(r.task, PID_MMSNET), r.toNetwork) << int{r.task};
  }
}

// A network event goes to the network process, any other to the
// controller, each from the posting task's process.
TEST_F(DeviceLayer, AnEventWakesTheProcessThatRunsIt) {
  // The size is in bytes and the elements are four bytes wide, hence the division.
  std::vector<uint32_t> heap(kMmsClientHeapSize / 4);
  ASSERT_EQ(DAL_ApplicationInitialise(heap.data(), kMmsClientHeapSize), 0);
  // Run waits for each job, so the four posts happen one after another and take slots 0 to 3 in
  // the order written here. The rows below depend on that.
  Run(1, [] {
    EXPECT_EQ(MMS_POST_EVENT(ETSN_DataReady, 0, 1, nullptr), 0);
    EXPECT_EQ(MMS_POST_EVENT(ETSN_Timer, 0, 2, nullptr), 0);
  });
  Run(2, [] { EXPECT_EQ(MMS_POST_EVENT(ETSN_SockOpDone, 0, 3, nullptr), 0); });
  // Posted from the test's own thread, which is no kernel task, so the expected sender is PID_MMS.
  EXPECT_EQ(MMS_POST_EVENT(ETSN_FileOpDone, 0, 4, nullptr), 0);
  const auto got = MessageRecorder::Get().WaitFor(MMSDAL_POST_RTOS_MSG, 4);
  std::vector<handset_testing::RecordedMessage> posts;
  for (const auto& m : got)
    if (m.op == MMSDAL_POST_RTOS_MSG) posts.push_back(m);
  ASSERT_EQ(posts.size(), 4u);
  // Two tasks record them: in the order of their slots.
  std::sort(posts.begin(), posts.end(), [](const auto& a, const auto& b) { return a.word(8) < b.word(8); });
  struct Row {
    uint8_t to;
    uint8_t from;
    int32_t slot;
  };
  // Slot 2, for example, is the media task's ETSN_SockOpDone: a network event, so it goes to
  // PID_MMSNET, with PID_MMSMEDIA as its sender.
  const Row rows[] = {{PID_MMSNET, PID_MMI, 0}, {PID_MMS, PID_MMI, 1}, {PID_MMSNET, PID_MMSMEDIA, 2}, {PID_MMS, PID_MMS, 3}};
  for (size_t i = 0; i < posts.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(posts[i].pid, rows[i].to);
    EXPECT_EQ(posts[i].bytes.size(), 16u);
    EXPECT_EQ(RtkPidOf(posts[i].half(2)), rows[i].from);
    EXPECT_EQ(static_cast<int32_t>(posts[i].word(8)), rows[i].slot);
    EXPECT_EQ(posts[i].word(12), 0u);
  }
  // The engine has to be closed while heap still exists, since its memory is this function's local
  // vector.
  DAL_ApplicationUnInitialise();
}

// ---- Admission ----

constexpr uint32_t kAmple = 400000;
// Enough for one bearer and too little beside a second: 130000 passes the 122880 limit with no
// activation running, and fails the 225280 limit with one.
constexpr uint32_t kJustEnough = 130000;  // above 122880, below 225280
constexpr uint32_t kShort = 120000;
constexpr uint16_t kNotification = 7;
constexpr int32_t kMessage = 0x2001;

// One case of DeviceNetworkActivate: the state that Arrange sets up, then what has to be true
// after the call. A result of 0 means admitted.
struct Admission {
  const char* name;
  bool retrieval;
  bool memoryFull;
  uint32_t registration;
  uint8_t sending;     // sessions of each list
  uint8_t retrieving;
  bool browser;
  uint32_t heap;       // engine heap bytes
  uint8_t activations; // bearers already running
  bool cancelling;     // the message has a cancelling entry
  uint32_t result;
  bool counted;        // gv_MmsNumWapSession raised
  bool sendingReset;   // the message's sending state back to 0
};

// The rows also fix the order of the checks. With memory full and no registration a retrieval gets
// EOutOfMemory, so memory comes first, while a full memory does not stop a sending. A retrieval
// beside a bearer with ample heap is refused and yet counted as a session.
// AnActivationWithoutItsSessionIsDropped picks a row by its index, so new rows belong at the end.
const Admission kAdmissions[] = {
    {"retrieval admitted", true, false, 2, 0, 1, false, kAmple, 0, false, 0, true, false},
    {"retrieval, memory full while unregistered", true, true, 0, 0, 1, false, kAmple, 0, false, EOutOfMemory, false,
     false},
    {"retrieval unregistered", true, false, 1, 0, 1, false, kAmple, 0, false, ENetworkFailure, false, false},
    {"retrieval, three sessions", true, false, 2, 1, 2, false, kAmple, 0, false, EWAPBusy, false, false},
    {"retrieval, browser on", true, false, 2, 0, 1, true, kAmple, 0, false, EWAPBusy, false, false},
    {"retrieval, heap short", true, false, 2, 0, 1, false, kShort, 0, false, EWAPBusy, false, false},
    {"retrieval, just enough heap", true, false, 2, 0, 1, false, kJustEnough, 0, false, 0, true, false},
    {"retrieval, not enough beside a bearer", true, false, 2, 0, 1, false, kJustEnough, 1, false, EWAPBusy, false,
     false},
    {"retrieval beside a bearer", true, false, 2, 0, 1, false, kAmple, 1, false, EWAPBusy, true, false},
    {"sending admitted", false, false, 2, 1, 0, false, kAmple, 0, false, 0, true, false},
    {"sending, memory full", false, true, 2, 1, 0, false, kAmple, 0, false, 0, true, false},
    {"sending, two sessions", false, false, 2, 1, 1, false, kAmple, 0, false, EWAPBusy, false, false},
    {"sending, two sessions, cancelling", false, false, 2, 2, 0, false, kAmple, 0, true, EWAPBusy, false, true},
    {"sending unregistered", false, false, 0, 1, 0, false, kAmple, 0, false, ENetworkFailure, false, true},
    {"sending, browser on", false, false, 2, 1, 0, true, kAmple, 0, false, EWAPBusy, false, false},
};

// Arrange and Undo go in pairs around each case, because nearly all of the state is in globals
// that would carry over to the next row.
class Admissions : public DeviceLayer {
 protected:
  void Arrange(const Admission& a) {
    // Frees all entries first, so that the sessions counted are just those of this case.
    for (auto& e : ga_SendingList) e = MmsSendingEntry{kMmsFreeId, 0, MMS_IDLE, 0};
    for (auto& e : ga_ReceivingList) e = MmsReceivingEntry{kMmsFreeId, 0, MMS_IDLE, {}, 0};
    for (uint8_t k = 0; k < a.sending; ++k) {
      // Only the first entry can be cancelling, as it carries kMessage itself. Two sendings with
      // cancelling give 0x2001 cancelling and 0x2002 sending.
      const bool cancelling = a.cancelling && k == 0;
      ga_SendingList[k] = MmsSendingEntry{kMessage + k, 0, cancelling ? MMS_SENDING_CANCELLING : MMS_SENDING, 0};
    }
    for (uint8_t k = 0; k < a.retrieving; ++k)
      ga_ReceivingList[k] = MmsReceivingEntry{kMessage + 0x100 + k, 0, MMS_RETRIEVING_IMMEDIATE, {}, 0};
    // A sending's own entry, idle before the admission.
    if (!a.retrieval && a.sending == 0) ga_SendingList[0] = MmsSendingEntry{kMessage, 0, MMS_IDLE, 0};
    // A full memory is made by shrinking the flash to 512 KiB above what is in use, whatever that
    // amount is, and not by writing files.
    plat::fs::SetFlashSize(a.memoryFull ? plat::fs::FlashUsedBytes() + 512 * 1024 : 0);
    v_spn_CurrRegState = a.registration;
    gv_BrowserActivated = a.browser ? 1 : 0;
    // The extra word covers the division's remainder, so the block is at least as large as
    // announced: 130000 bytes give 32501 words, or 130004 bytes.
    heap_.assign(a.heap / 4 + 1, 0);
    // This initialiser answers 1 for success, unlike the device calls, which answer 0.
    ASSERT_EQ(MMS_MemMgr_Initialise(heap_.data(), a.heap), 1);
    v_NumWapActivate = a.activations;
    // A nonzero id makes the next activation a retrieval and 0 makes it a sending. The activation
    // resets it, so it has to be set for each case.
    v_LastRetrieveMsgID = a.retrieval ? kNotification : 0;
    gv_MmsNumWapSession = 0;
    // Set on purpose, so that the test can see the activation clear an old cancel, on refusal as
    // well.
    gv_transaction_cancel = 1;
    g_power_save_calls.clear();
    MessageRecorder::Get().Clear();
  }
  void Undo() {
    // The HTTP interface that an admitted case may have opened is closed while the engine heap is
    // still there.
    HT_InterfaceUninitialise();
    MMS_MemMgr_Terminate();
    plat::fs::SetFlashSize(0);
    for (auto& e : ga_SendingList) e = MmsSendingEntry{kMmsFreeId, 0, MMS_IDLE, 0};
    for (auto& e : ga_ReceivingList) e = MmsReceivingEntry{kMmsFreeId, 0, MMS_IDLE, {}, 0};
    gv_BrowserActivated = 0;
    v_NumWapActivate = 0;
    DefenceRecorder::Clear();
  }
  // A member, because the memory manager works inside it from Arrange until Undo. It must not be
  // resized in between.
  std::vector<uint32_t> heap_;
};

TEST_F(Admissions, ActivationFollowsMemoryRegistrationSessionsAndBrowser) {
  for (const Admission& a : kAdmissions) {
    SCOPED_TRACE(a.name);
    Arrange(a);
    const uint32_t r = DeviceNetworkActivate(kMessage);
    EXPECT_EQ(r, a.result);
    EXPECT_EQ(gv_transaction_cancel.load(), 0);
    EXPECT_EQ(v_LastRetrieveMsgID.load(), 0);
    EXPECT_EQ(gv_MmsNumWapSession, a.counted ? 1 : 0);
    // Stays null when the message has no entry, either because the case is a retrieval or because
    // the activation gave the entry up.
    const MmsSendingEntry* own = nullptr;
    for (const auto& e : ga_SendingList)
      if (e.id == kMessage) own = &e;
    if (a.sendingReset) {
      // Idle, or its entry given up.
      if (own != nullptr) {
        EXPECT_EQ(own->MmsStatus, static_cast<uint32_t>(MMS_IDLE));
      }
    } else if (own != nullptr && !a.retrieval && a.sending > 0) {
      EXPECT_NE(own->MmsStatus, static_cast<uint32_t>(MMS_IDLE));
    }
    // The admitted rows all start with no activation, so the count has to be exactly 1. The
    // network process is then told by a message of 8 bytes, sent in the controller's name.
    if (r == 0) {
      EXPECT_EQ(v_NumWapActivate, 1);
      EXPECT_EQ(gv_Handling_MsgId.load(), static_cast<uint32_t>(kMessage));
      EXPECT_EQ(g_power_save_calls, std::vector<int>{0});
      const auto got = MessageRecorder::Get().WaitFor(MNET_ACTIVATION_ASER_IND, 1);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].pid, PID_MMSNET);
      EXPECT_EQ(RtkPidOf(got[0].half(2)), PID_MMS);
      EXPECT_EQ(got[0].bytes.size(), 8u);
    } else {
      // A refusal leaves the number of bearers alone, even in the row that raises the session
      // count.
      EXPECT_EQ(v_NumWapActivate, a.activations);
      EXPECT_TRUE(g_power_save_calls.empty());
    }
    EXPECT_TRUE(defences_.All().empty());
    Undo();
  }
}

// A running bearer without a session is reported and no longer counted.
TEST_F(Admissions, AnActivationWithoutItsSessionIsDropped) {
  // Row 9 is "sending admitted", changed below to claim one running bearer.
  Admission a = kAdmissions[9];
  a.activations = 1;
  Arrange(a);
  ga_SendingList[0].MmsStatus = MMS_IDLE;  // no session in use
  EXPECT_EQ(DeviceNetworkActivate(kMessage), 0u);
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_BLOCKING, kMmsActivationWithoutSession}}));
  EXPECT_EQ(v_ErrorMmsDal0Dev_1.load(), 1u);
  // The stale activation is dropped, from 1 to 0, and the new one is counted, back to 1. Without
  // the drop it would be 2.
  EXPECT_EQ(v_NumWapActivate, 1);
  Undo();
}

// ---- Deactivation ----

TEST_F(DeviceLayer, DeactivationWaitsForTheNetworkSide) {
  struct Row {
    const char* name;
    bool sessionError;
    bool mmiWaits;
    uint32_t result;
    uint8_t left;  // activations after it
    Reports defences;
  };
  const Row rows[] = {
      {"ended", false, false, 0, 0, {}},
      {"ended, the MMI waits", false, true, 0, 0, {}},
      {"failed", true, false, EWAPBusy, 1, {{DIN3_NO_BLOCKING, kMmsDeactivationSessionError}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    v_NumWapActivate = 1;
    gv_MmsWapSessionError = row.sessionError ? 1 : 0;
    gv_MmsMmiSendPending = row.mmiWaits ? 1 : 0;
    g_power_save_calls.clear();
    // 0xFFFF means that the call has not returned yet, as it is none of the expected results. It
    // is atomic because the controller's task writes it while this thread polls.
    std::atomic<uint32_t> result{0xFFFF};
    Start(0, [&result] { result = DeviceNetworkDeactivate(kMessage, 0); });
    // The pending flag shows that the controller has got as far as waiting for the network side,
    // so the expectation that follows checks a call in progress and not one that has yet to start.
    ASSERT_TRUE(WaitTrue([] { return gv_MmsWapMmsTaskPending.load() == 1; }));
    EXPECT_EQ(result.load(), 0xFFFFu);
    // Plays the network side, which ends its transaction by giving this semaphore.
    RtkSemProduce(MMS_SEM_WAP_END);
    ASSERT_TRUE(WaitTrue([&result] { return result.load() != 0xFFFF; }));
    EXPECT_EQ(result.load(), row.result);
    EXPECT_EQ(gv_MmsWapMmsTaskPending.load(), 0);
    EXPECT_EQ(gv_MmsWapSessionError.load(), 0);
    EXPECT_EQ(gv_MmsMmiSendPending.load(), 0);
    // The waiting MMI was let go.
    EXPECT_EQ(RtkSemConsumeFor(MMS_SEM_MMI_WAIT, 0), row.mmiWaits ? RtkOk : 2);
    EXPECT_EQ(v_NumWapActivate, row.left);
    // Power saving is switched back even when the session failed and its activation stays counted.
    EXPECT_EQ(g_power_save_calls, std::vector<int>{1});
    EXPECT_EQ(defences_.All(), row.defences);
    DefenceRecorder::Clear();
  }
}

// The network side never ends: the wait gives up after 160 s of board time
// with 900.
TEST_F(DeviceLayer, TheWaitForTheNetworkSideIsBounded) {
  plat::board::Clock::SetVirtual(true);
  v_NumWapActivate = 1;
  std::atomic<uint32_t> result{0xFFFF};
  Start(0, [&result] { result = DeviceNetworkDeactivate(kMessage, 0); });
  // The flag alone is not enough here. The controller must also be waiting on the virtual clock,
  // or the advance could pass before its timeout starts and the wait would not run out.
  ASSERT_TRUE(WaitTrue([] { return plat::board::Clock::Waiters() >= 1 && gv_MmsWapMmsTaskPending.load() == 1; }));
  // Stops one millisecond short of the limit, at 159999 ms, where the call must still be waiting.
  // The real sleep after it gives a wrong early return time to show.
  plat::board::Clock::Advance((kMmsWapEndWaitMs - 1) * plat::board::kMillis);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), 0xFFFFu);
  plat::board::Clock::Advance(plat::board::kMillis);
  ASSERT_TRUE(WaitTrue([&result] { return result.load() != 0xFFFF; }));
  EXPECT_EQ(result.load(), EWAPBusy);
  EXPECT_EQ(gv_MmsWapMmsTaskPending.load(), 0);
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_NO_BLOCKING, kMmsDeactivationSessionError}}));
}

TEST_F(DeviceLayer, DeactivationOutsideTheControllerOrWithoutBearer) {
  v_NumWapActivate = 1;
  std::atomic<uint32_t> result{0xFFFF};
  // From the MMI's task the call is reported and does not wait: nothing gives MMS_SEM_WAP_END in
  // this test, yet it returns 0 and takes the activation off the count.
  Run(1, [&result] { result = DeviceNetworkDeactivate(kMessage, 0); });
  EXPECT_EQ(result.load(), 0u);
  EXPECT_EQ(v_NumWapActivate, 0);
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_BLOCKING, kMmsDeactivationOutsideController}}));
  DefenceRecorder::Clear();
  // Now in the right task but with no activation left. The count stays at 0, the call still
  // answers 0, and power saving is switched again, which makes the second 1 in the list below.
  Run(0, [&result] { result = DeviceNetworkDeactivate(kMessage, 0); });
  EXPECT_EQ(result.load(), 0u);
  EXPECT_EQ(v_NumWapActivate, 0);
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_BLOCKING, kMmsDeactivationWithoutActivation}}));
  EXPECT_EQ(g_power_save_calls, (std::vector<int>{1, 1}));
}

TEST_F(DeviceLayer, IdleIsReportedAndErrorsTraced) {
  EXPECT_EQ(DeviceIdle(), 0);
  EXPECT_EQ(DevicePostError(45, 912), 0);
  // One report after two calls: the idle call makes it, and posting an error adds none.
  EXPECT_EQ(defences_.All(), (Reports{{DIN3_NO_BLOCKING, kMmsIdleDefence}}));
}

}  // namespace
