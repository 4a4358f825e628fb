/*
 * Builds a small kernel from fixed tables and records what its handlers receive. KernelTest::SetUp
 * empties the shared records and starts the kernel; the task bodies create their process instances
 * and enter their receive loops; the handlers turn a delivery into a Seen and add it to the one
 * Recorder, on which the test thread waits. Error reports, timer acknowledgements and the start
 * task's facts are globals under g_mu, while the recorder and the latch lock themselves. TearDown
 * has to open the latch before it stops the kernel.
 */
#include "tests/handset_app/rtk/rtk_test_kernel.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "platform/fs/root_fs.h"

namespace rtktest {

namespace {

// Upper limit for the waits of the test thread: a delivery that never comes makes them return
// false instead of hanging the run.
constexpr auto kBound = std::chrono::seconds(20);

std::mutex g_mu;
std::vector<ReportedError> g_errors;
std::vector<RtkTimerId> g_acks;
void (*g_error_probe)() = nullptr;
std::condition_variable g_start_cv;
StartFacts g_start;
bool g_body1_done = false;
bool g_body2_done = false;

// Anything but a message, and a message too short for the word Send writes, reads as 0.
// ForwardP0's 8-byte messages are such a case.
uint32_t ParamOf(const RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->length < 12) return 0;
  uint32_t v;
  memcpy(&v, RtkParams(r->message), sizeof v);
  return v;
}

// Has to run inside the handler: the task, the current address and the active state are those of
// the delivery being handled.
Seen Describe(const RtkReceived* r, uint8_t pid) {
  Seen s;
  s.pid = pid;
  s.task = RtkCurrentTask();
  s.kind = r->kind;
  s.mask = r->receive_mask;
  RtkGetCurrentAddress(&s.current);
  s.instance = RtkInstanceOf(s.current);
  if (r->kind == kRtkReceivedMessage) {
    s.id = r->message->op;
    s.tx = r->message->tx;
    s.rx = r->message->rx;
  } else if (r->kind == kRtkReceivedTimer) {
    s.timer = r->timer_id();
    // The narrowing cast drops the upper part of the timer id, so that tests can compare s.id with
    // plain message ids.
    s.id = static_cast<RtkMessageId>(s.timer);
  } else {
    s.bits = r->event_bits();
    s.id = kRtkIdEvent;
  }
  Rtk05_9GetActiveProcessState(pid, &s.state);
  return s;
}

// The null result does not choose a state: the rows that use RecordP2 name the next state
// themselves, as kIdGo does with s_p2_S1.
const RtkTransition* RecordP2(RtkReceived* r) {
  Rec().Add(Describe(r, kPidP2));
  return nullptr;
}

const RtkTransition* RecordP3(RtkReceived* r) {
  Rec().Add(Describe(r, kPidP3));
  return nullptr;
}

// Waits before it records, so the blocking message shows up in the recorder after the release.
// Until then P3, F4 and F5 get nothing either, as they share task 2's thread.
const RtkTransition* BlockP2(RtkReceived* r) {
  TheLatch().Wait();
  Rec().Add(Describe(r, kPidP2));
  return nullptr;
}

// The parameter picks the result: 1 returns the state P2 is in, 2 returns S1, and 0 or any other
// value returns null.
const RtkTransition* FromHandlerP2(RtkReceived* r) {
  Rec().Add(Describe(r, kPidP2));
  switch (ParamOf(r)) {
    case 1: {
      const RtkTransition* s = nullptr;
      Rtk05_9GetActiveProcessState(kPidP2, &s);
      return s;
    }
    case 2:
      return s_p2_S1;
    default:
      return nullptr;
  }
}

// P0 passes every message on to F4, as a new message from itself.
const RtkTransition* ForwardP0(RtkReceived* r) {
  Rec().Add(Describe(r, kPidP0));
  // The forwarded message gets memory of its own; the received one is neither reused nor released
  // here. An incoming 0x0430 leaves as 0x0431.
  void* m = RtkGetMemory(8);
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidP0), RtkAddress(0, kPidF4),
                          static_cast<RtkMessageId>(r->message->op + 1), m);
  return nullptr;
}

int RecordF1(RtkReceived* r) {
  Rec().Add(Describe(r, kPidF1));
  return 0;
}
int RecordF4(RtkReceived* r) {
  Rec().Add(Describe(r, kPidF4));
  return 0;
}
int RecordF5(RtkReceived* r) {
  Rec().Add(Describe(r, kPidF5));
  return 0;
}

// kIdX and kIdY are left out on purpose of the saved ids: in S0 they match no row of their own and
// end at the default row of kShared.
const uint16_t kSavedIds[] = {kIdA, kIdB, kIdC, 0xFFFF};

constexpr RtkTransition kShared[] = {
    RtkRow(kIdShared, RecordP2, nullptr),
    RtkDefaultRow(RecordP2, nullptr),
};

constexpr RtkTransition kP0[] = {RtkDefaultRow(ForwardP0, nullptr)};

RtkFsmControl g_fsm_p0, g_fsm_p2, g_fsm_p3;

const RtkProcessRecord kTask1Records[] = {
    {&g_fsm_p0, nullptr, kP0, kRtkStateMachine, kPidP0},
    {nullptr, RecordF1, nullptr, kRtkFunctionProcess, kPidF1},
};
// The order is not that of the pids: F4 (pid 4) is at position 1 and P3 (pid 3) at position 2.
// Tables() repeats these positions, so a moved row must be changed there too.
const RtkProcessRecord kTask2Records[] = {
    {&g_fsm_p2, nullptr, s_p2_S0, kRtkStateMachine, kPidP2},
    {nullptr, RecordF4, nullptr, kRtkFunctionProcess, kPidF4},
    {&g_fsm_p3, nullptr, s_p3_S0, kRtkStateMachine, kPidP3},
    {nullptr, RecordF5, nullptr, kRtkFunctionProcess, kPidF5},
};
// The last number is the count of records behind the pointer: 2, 4, and 0 where there is no list.
const RtkTaskDescriptor kDesc1{kTask1Records, 1, 1, 2};
const RtkTaskDescriptor kDesc2{kTask2Records, 2, 2, 4};
const RtkTaskDescriptor kDesc3{nullptr, 3, 3, 0};
const RtkTaskDescriptor kDesc4{nullptr, 4, 4, 0};

// Takes its snapshot once and ends. The body flags are read under the same lock that Body1 and
// Body2 set them under.
void* StartBody(void*) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_start.ran = true;
  g_start.all_waiting = RtkAllTasksWaiting();
  g_start.bodies_done = g_body1_done && g_body2_done;
  g_start.task = RtkCurrentTask();
  g_start_cv.notify_all();
  return nullptr;
}

void* Body1(void*) {
  uint8_t n;
  Rtk05_3CreateProcessInstance(kPidP0, &n);
  {
    // The flag is set after the instance exists and before the endless part begins, so a true flag
    // means that the body got through its setup.
    std::lock_guard<std::mutex> lk(g_mu);
    g_body1_done = true;
  }
  RtkTaskLoop(&kDesc1);
  return nullptr;
}

void* Body2(void*) {
  // P2 alone gets an instance here; P3 in the same task is left without one.
  uint8_t n;
  Rtk05_3CreateProcessInstance(kPidP2, &n);
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_body2_done = true;
  }
  RtkTaskLoop(&kDesc2);
  return nullptr;
}

// Like the file server: its own receive loop, recording what comes.
void* OwnLoopBody(void*) {
  RtkReceived r;
  while (RtkReceiveOne(4, &r) == RtkOk) {
    Seen s = Describe(&r, kPidOwnLoop);
    Rec().Add(s);
    // No RtkTaskLoop stands behind this body, so it gives the message memory back itself, after
    // Describe has read it. Timers and events carry no message.
    if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
  }
  return nullptr;
}

// The position is the task number. The row without name and body keeps number 3 occupied, so that
// the own loop is task 4, the number it passes to RtkReceiveOne.
const RtkTaskDefinition kTasks[] = {
    {"TstStart", 1, 4096, StartBody, 0xFD, 0xFF},
    {"TstTask1", 70, 8192, Body1, 0xFF, 0xFF},
    {"TstTask2LongName", 60, 16384, Body2, 0xFF, 0xFF},
    {nullptr, 78, 4096, nullptr, 0xFF, 0xFF},
    {"TstOwnLoop", 50, 8192, OwnLoopBody, 0, kPidOwnLoop},
};

RtkProcessIndex g_index[kRtkLiveProcessCount];

void ReportError(uint8_t severity, uint32_t code) {
  void (*probe)();
  {
    std::lock_guard<std::mutex> lk(g_mu);
    g_errors.push_back({severity, code});
    probe = g_error_probe;
  }
  // Called after g_mu is released: a probe that calls Errors() would otherwise lock the same
  // non-recursive mutex twice and hang.
  if (probe != nullptr) probe();
}

int AckTimer(RtkTimerId id) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_acks.push_back(id);
  return RtkOk;
}

// The returned struct points at kTasks and g_index, which are static and so outlive this call.
RtkKernelTables Tables() {
  g_index[kPidP0] = {&kDesc1, 0};
  g_index[kPidF1] = {&kDesc1, 1};
  g_index[kPidP2] = {&kDesc2, 0};
  g_index[kPidF4] = {&kDesc2, 1};
  g_index[kPidP3] = {&kDesc2, 2};
  g_index[kPidF5] = {&kDesc2, 3};
  g_index[kPidNoRecord] = {&kDesc3, 0};
  g_index[kPidOwnLoop] = {&kDesc4, 0};
  RtkKernelTables t{};
  t.tasks = kTasks;
  t.task_count = 5;
  t.processes = g_index;
  t.process_count = kRtkLiveProcessCount;
  t.start_task = 0;
  t.report_error = ReportError;
  t.ack_timer = AckTimer;
  return t;
}

}  // namespace

const RtkTransition s_p2_S0[] = {
    RtkRow(kIdBlock, BlockP2, nullptr),
    RtkSaveRow(kSavedIds),
    RtkRow(kIdGo, RecordP2, s_p2_S1),
    RtkRow(kIdToSaveAll, RecordP2, s_p2_S2),
    RtkRow(kIdFromHandler, FromHandlerP2, kRtkFromHandler),
    RtkContinueRow(kShared),
};
const RtkTransition s_p2_S1[] = {
    RtkRow(kIdBlock, BlockP2, nullptr),
    RtkRow(kIdBack, RecordP2, s_p2_S0),
    RtkDefaultRow(RecordP2, nullptr),
};
// There is no kIdBlock row here, and the save row keeps everything but kIdBack. HoldTask2
// therefore needs P2 in S0 or S1.
const RtkTransition s_p2_S2[] = {
    RtkRow(kIdBack, RecordP2, s_p2_S0),
    RtkSaveRow(nullptr),
};
const RtkTransition s_p3_S0[] = {RtkDefaultRow(RecordP3, nullptr)};

void Recorder::Add(const Seen& s) {
  std::lock_guard<std::mutex> lk(mu_);
  seen_.push_back(s);
  cv_.notify_all();
}

// n counts from the last Clear, not from this call: with three deliveries already recorded,
// waiting for one more takes WaitFor(4).
bool Recorder::WaitFor(size_t n) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, kBound, [&] { return seen_.size() >= n; });
}

std::vector<Seen> Recorder::All() {
  std::lock_guard<std::mutex> lk(mu_);
  return seen_;
}

std::vector<RtkMessageId> Recorder::Ids() {
  std::vector<RtkMessageId> ids;
  // Goes over the copy from All(), which does its own locking; holding mu_ here as well would
  // deadlock.
  for (const Seen& s : All()) ids.push_back(s.id);
  return ids;
}

void Recorder::Clear() {
  std::lock_guard<std::mutex> lk(mu_);
  seen_.clear();
}

void Latch::Hold() {
  std::lock_guard<std::mutex> lk(mu_);
  held_ = true;
  // Forgets an earlier visit, so that WaitEntered reports the next handler and not the previous
  // one.
  entered_ = false;
}

void Latch::Release() {
  std::lock_guard<std::mutex> lk(mu_);
  held_ = false;
  cv_.notify_all();
}

bool Latch::WaitEntered() {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, kBound, [&] { return entered_; });
}

// Has no time limit: while the latch is held, Release is what ends the wait. With the latch open
// it passes straight through.
void Latch::Wait() {
  std::unique_lock<std::mutex> lk(mu_);
  entered_ = true;
  cv_.notify_all();
  cv_.wait(lk, [&] { return !held_; });
}

Recorder& Rec() {
  static Recorder r;
  return r;
}

Latch& TheLatch() {
  static Latch l;
  return l;
}

std::vector<ReportedError> Errors() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_errors;
}

void SetErrorProbe(void (*probe)()) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_error_probe = probe;
}

// Needs a second thread because mutex 1 is recursive: the caller could take it again even while
// holding it.
bool KernelMutexFreeForOthers() {
  // The other thread outlives a failed wait: it ends once the mutex is free.
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> done = taken->get_future();
  std::thread([taken] {
    RtkSemConsume(1);
    RtkSemProduce(1);
    taken->set_value();
  }).detach();
  return done.wait_for(kBound) == std::future_status::ready;
}

std::vector<RtkTimerId> Acks() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_acks;
}

// Returns the facts after a time-out too; ran is then still false.
StartFacts WaitForStartTask() {
  std::unique_lock<std::mutex> lk(g_mu);
  g_start_cv.wait_for(lk, kBound, [] { return g_start.ran; });
  return g_start;
}

void KernelTest::SetUp() {
  temp_root_ = std::make_unique<handset_testing::TempRoot>("test_rtk", false);
  ASSERT_TRUE(temp_root_->ok()) << temp_root_->error();
  root_ = temp_root_->path();
  Rec().Clear();
  {
    // Cleared before the kernel starts, because the task bodies write these globals as soon as
    // they run.
    std::lock_guard<std::mutex> lk(g_mu);
    g_errors.clear();
    g_acks.clear();
    g_error_probe = nullptr;
    g_start = StartFacts{};
    g_body1_done = g_body2_done = false;
  }
  RtkInitWithTables(Tables());
}

void KernelTest::TearDown() {
  SetErrorProbe(nullptr);
  // A handler still waiting on the latch would keep task 2 from ending, so it is let go before the
  // stop. The root folder goes last, after the kernel.
  TheLatch().Release();
  RtkStop();
  temp_root_.reset();
}

int KernelTest::Send(uint8_t pid, RtkMessageId id, uint32_t param, uint8_t instance, bool priority) {
  void* m = RtkGetMemory(12);
  memcpy(RtkParams(static_cast<RtkMessage*>(m)), &param, sizeof param);
  const RtkProcessAddress from = RtkAddress(0, 30);
  const RtkProcessAddress to = RtkAddress(instance, pid);
  return priority ? RtkSendMsgToProcessExt(from, to, id, m)
                  : Rtk05_2SendMsgToProcess(from, to, id, m);
}

void KernelTest::HoldTask2() {
  // The latch must be held before the message is sent, or the handler could run through it and
  // Hold would then erase its visit.
  TheLatch().Hold();
  ASSERT_EQ(Send(kPidP2, kIdBlock), RtkOk);
  ASSERT_TRUE(TheLatch().WaitEntered());
}

}  // namespace rtktest
