// The flash writer's synchronous request: a kernel with FMM (a test process
// that answers as a test tells it) and FVMI on task 8, as on the handset,
// and a requester on task 2 that makes the request when told to.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset_app/rtk/rtk_internal.h"
#include "platform/board/clock.h"
#include "handset_app/kld_main/fvmi.h"
#include "handset_app/kld_main/fvmi_defence.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/temp_root.h"

namespace {

using plat::board::Clock;

constexpr uint8_t kPidFmm = PID_FMM, kPidFvmi = PID_FVMI, kPidRequester = PID_SPS;
constexpr uint8_t kRequesterTask = 2, kFlashTask = 8;
// The test processes' own orders: the requester makes a request, FMM makes one
// itself.
constexpr RtkMessageId kIdGo = RtkMakeMessageId(kPidRequester, 0, kRtkCnf);
constexpr RtkMessageId kIdAskFromFmm = RtkMakeMessageId(kPidFmm, 1, kRtkReq);
// Any process outside the kernel tables.
constexpr uint8_t kPidTester = PID_SMO;
// The low three bits of a message id hold its kind, so FakeFmm builds its answers with the same
// process and number and changes only the kind.
const RtkMessageId kIdRequest = RtkMakeMessageId(kPidFmm, 2, kRtkReq);
// This is a marker, not a size: Requester compares block_size with it and then allocates 8 bytes,
// which leaves no room for the task word.
constexpr uint16_t kShortBlock = 1;               // the requester's block: 8 bytes

// How the test process in FMM's place answers.
enum class Answer { kCnf, kErr, kInd, kNone };

// The test thread and both kernel tasks meet here. Every access holds mu, and cv is notified
// whenever requests or done goes up, so a waiter must test a counter and not rely on the wake-up
// alone.
struct Shared {
  std::mutex mu;
  std::condition_variable cv;
  Answer answer = Answer::kCnf;
  uint8_t error_type = 0;
  uint16_t block_size = 12;
  // What FMM received.
  int requests = 0;
  uint16_t request_task_word = 0;
  RtkProcessAddress request_tx = 0, request_rx = 0;
  // What the requester got.
  int done = 0;
  int result = -1;
  bool had_answer = false;
  RtkMessageId answer_id = 0;
  int fmm_result = -1;
};

// The object is never deleted, so a task thread can still use it however late in the program it
// runs.
Shared& S() {
  static Shared* s = new Shared;
  return *s;
}

// Runs on the flash task in two roles. The order kIdAskFromFmm makes it a requester on FVMI's own
// task; any other message counts as a request and is answered as Configure set it.
int FakeFmm(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  RtkMessage* m = r->message;
  if (m->op == kIdAskFromFmm) {
    // Twelve bytes are enough for a request, so a refusal here comes from the calling task and not
    // from the block's size.
    void* block = RtkGetMemory(12);
    FvmiRequest request{static_cast<RtkMessage*>(block), kIdRequest};
    FvmiAnswer answer{};
    const int result = fVmi05_01SendMsgAndWaitAnswer(&request, &answer);
    RtkReleaseMemory(block);  // refused: still ours
    std::lock_guard<std::mutex> lk(S().mu);
    S().fmm_result = result;
    ++S().done;
    S().cv.notify_all();
    return 0;
  }
  Answer how;
  uint8_t type;
  {
    // The answer's settings are copied under the lock, and the reply is built and sent after it is
    // released.
    std::lock_guard<std::mutex> lk(S().mu);
    ++S().requests;
    memcpy(&S().request_task_word, RtkParams(m), 2);
    S().request_tx = m->tx;
    S().request_rx = m->rx;
    S().cv.notify_all();
    how = S().answer;
    type = S().error_type;
  }
  if (how == Answer::kNone) return 0;
  auto* reply = static_cast<RtkMessage*>(RtkGetMemory(12));
  // FVMI finds the waiting task by this word, so it has to come back unchanged: for Requester it
  // is 2.
  memcpy(RtkParams(reply), RtkParams(m), 2);  // the requesting task
  // Byte 10 counts from the start of the block, not from the parameters. It is written for every
  // kind of answer but chooses the result only for kErr.
  reinterpret_cast<uint8_t*>(reply)[10] = type;
  const uint8_t kind = how == Answer::kCnf ? kRtkCnf : how == Answer::kErr ? kRtkErr : kRtkInd;
  // The sender must be FMM, because FVMI reports an answer from another process as kFvmiDefNotFmm
  // and does not pass it on.
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidFmm), RtkAddress(0, kPidFvmi),
                          RtkMakeMessageId(kPidFmm, 2, kind), reply);
  return 0;
}

// Makes one request per kIdGo and blocks its task inside the call until the answer or the time
// bound. Other messages are ignored.
int Requester(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != kIdGo) return 0;
  uint16_t size;
  {
    std::lock_guard<std::mutex> lk(S().mu);
    size = S().block_size;
  }
  void* block = RtkGetMemory(size == kShortBlock ? 8 : size);
  FvmiRequest request{static_cast<RtkMessage*>(block), kIdRequest};
  // The -1 is a value no case expects, so the comparison with the returned result below shows that
  // the call filled the field in.
  FvmiAnswer answer{nullptr, -1};
  const int result = fVmi05_01SendMsgAndWaitAnswer(&request, &answer);
  // The lock is taken only after the call returns. Held across it, it would stop FakeFmm from
  // counting the request and answering.
  std::lock_guard<std::mutex> lk(S().mu);
  S().result = result;
  EXPECT_EQ(answer.result, result);
  S().had_answer = answer.answer != nullptr;
  // The id is copied out before the block is released on the next line. The caller owns the answer
  // block, for error answers too.
  S().answer_id = answer.answer != nullptr ? answer.answer->op : 0;
  if (answer.answer != nullptr) RtkReleaseMemory(answer.answer);
  if (size == kShortBlock) RtkReleaseMemory(block);  // refused: still ours
  // Counted last and under the same lock as the results, so whoever sees the new count also sees
  // the results that belong to it.
  ++S().done;
  S().cv.notify_all();
  return 0;
}

// The row order matters: SetUp's g_index entries name FMM as row 0 and FVMI as row 1 of this
// table.
const RtkProcessRecord kFlashRecords[] = {
    {nullptr, FakeFmm, nullptr, kRtkFunctionProcess, kPidFmm},
    {nullptr, FvmiHandleAnswer, nullptr, kRtkFunctionProcess, kPidFvmi},
};
const RtkProcessRecord kRequesterRecords[] = {
    {nullptr, Requester, nullptr, kRtkFunctionProcess, kPidRequester},
};
const RtkTaskDescriptor kFlashDesc{kFlashRecords, kFlashTask, kFlashTask, 2};
const RtkTaskDescriptor kRequesterDesc{kRequesterRecords, kRequesterTask, kRequesterTask, 1};

void* FlashBody(void*) {
  RtkTaskLoop(&kFlashDesc);
  return nullptr;
}
void* RequesterBody(void*) {
  RtkTaskLoop(&kRequesterDesc);
  return nullptr;
}

// The position in this table is the task number, so the requester has to stay at index 2 and the
// flash task at 8. The rows without a body only fill the places between.
const RtkTaskDefinition kTasks[] = {
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {"TstRequester", 55, 16384, RequesterBody, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {nullptr, 1, 4096, nullptr, 0xFF, 0xFF},
    {"TstFlash", 63, 16384, FlashBody, 0xFF, 0xFF},
};

RtkProcessIndex g_index[kRtkLiveProcessCount];

// Each test gets a freshly started kernel, while S() lives across tests and is therefore reset
// first. The request words and answer_id are not reset, so they mean something only after a
// request in the same test.
class Fvmi : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    handset_testing::DefenceRecorder::Clear();
    {
      std::lock_guard<std::mutex> lk(S().mu);
      S().answer = Answer::kCnf;
      S().error_type = 0;
      S().block_size = 12;
      S().requests = 0;
      S().done = 0;
      S().result = S().fmm_result = -1;
      S().had_answer = false;
    }
    g_index[kPidFmm] = {&kFlashDesc, 0};
    g_index[kPidFvmi] = {&kFlashDesc, 1};
    g_index[kPidRequester] = {&kRequesterDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(kTasks, g_index));
  }
  void TearDown() override {
    RtkStop();
    Clock::SetVirtual(false);
  }

  // Sets all three values on each call, so an omitted argument returns to its default: a call
  // after one with kShortBlock brings back 12 bytes. Call it before the request is ordered, since
  // the tasks read the values while serving it.
  static void Configure(Answer how, uint8_t type = 0, uint16_t size = 12) {
    std::lock_guard<std::mutex> lk(S().mu);
    S().answer = how;
    S().error_type = type;
    S().block_size = size;
  }
  // Tells `pid` to make a request and waits (bounded) until it is made.
  static bool Run(uint8_t pid, RtkMessageId id) {
    int before;
    {
      // The count is read before the order is sent. Read afterwards, it could already include this
      // request, and the wait would run to its 20 seconds.
      std::lock_guard<std::mutex> lk(S().mu);
      before = S().done;
    }
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPidTester), RtkAddress(0, pid), id, RtkGetMemory(8));
    std::unique_lock<std::mutex> lk(S().mu);
    return S().cv.wait_for(lk, std::chrono::seconds(20), [&] { return S().done > before; });
  }
  // Returns the codes in the order they were recorded and checks on the way that each has 1 as its
  // first value.
  static std::vector<uint32_t> Defences() {
    std::vector<uint32_t> codes;
    for (const auto& d : handset_testing::DefenceRecorder::All()) {
      EXPECT_EQ(d.first, 1) << std::hex << d.second;
      codes.push_back(d.second);
    }
    return codes;
  }

  handset_testing::TempRoot root_{"test_fvmi"};
  handset_testing::DefenceRecorder defences_;
};

TEST_F(Fvmi, ConfirmationGivesZeroWithTheAnswerBlock) {
  Configure(Answer::kCnf);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(Run(kPidRequester, kIdGo));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("FIXME: fVmi05_01SendMsgAndWaitAnswer:42\n"), std::string::npos) << out;
  std::lock_guard<std::mutex> lk(S().mu);
  EXPECT_EQ(S().result, 0);
  ASSERT_TRUE(S().had_answer);
  EXPECT_EQ(S().answer_id & 7, kRtkCnf);
  // Requester never writes the task word, so the 2 found here was put in by the call itself.
  EXPECT_EQ(S().request_task_word, kRequesterTask);
  // The request leaves in FVMI's name, which is why the answer goes to FvmiHandleAnswer and not to
  // Requester.
  EXPECT_EQ(RtkPidOf(S().request_tx), kPidFvmi);
  EXPECT_EQ(RtkPidOf(S().request_rx), kPidFmm);
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

struct ErrCase {
  uint8_t type;
  int result;
  std::vector<uint32_t> defences;
};

// Each row sends its type in byte 10 of an error answer. Type 3 gives 16 and no defence; type 7
// gives 110 and one defence. Type 8 gives 0 although the answer is an error, so a zero result
// alone does not prove a confirmation.
TEST_F(Fvmi, ErrorTypesGiveTheirResults) {
  const ErrCase cases[] = {
      {1, 7, {}},
      {3, 16, {}},
      {4, 105, {}},
      {6, 110, {}},
      {10, 106, {}},
      {11, 107, {}},
      {7, 110, {kFvmiDefErrType7}},
      {9, 110, {kFvmiDefErrType9}},
      {5, 110, {kFvmiDefErrType5}},
      {12, 106, {kFvmiDefErrType12}},
      {13, 106, {kFvmiDefErrType13}},
      {2, 106, {kFvmiDefErrType2}},
      {8, 0, {0x4e0c0207}},
      // An error type without a row is still a failure.
      {200, 110, {kFvmiDefUnknownErrorType}},
  };
  for (const ErrCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    // The recorder collects over the whole test, so without this a row would also see the codes of
    // the rows before it.
    handset_testing::DefenceRecorder::Clear();
    Configure(Answer::kErr, c.type);
    ASSERT_TRUE(Run(kPidRequester, kIdGo));
    std::lock_guard<std::mutex> lk(S().mu);
    EXPECT_EQ(S().result, c.result);
    EXPECT_TRUE(S().had_answer);
    EXPECT_EQ(Defences(), c.defences);
  }
}

TEST_F(Fvmi, AnswerOfAnotherKindIsAFailure) {
  Configure(Answer::kInd);
  ASSERT_TRUE(Run(kPidRequester, kIdGo));
  std::lock_guard<std::mutex> lk(S().mu);
  EXPECT_EQ(S().result, 110);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{kFvmiDefUnexpectedAnswer});
}

TEST_F(Fvmi, NoAnswerEndsInTheFailurePathAtTheBound) {
  // Board time has to stand under the test's control before the request starts its wait. Run is
  // not used here, because it would block while nobody steps the clock.
  Clock::SetVirtual(true);
  Configure(Answer::kNone);
  int before;
  {
    std::lock_guard<std::mutex> lk(S().mu);
    before = S().done;
  }
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidTester), RtkAddress(0, kPidRequester), kIdGo,
                          RtkGetMemory(8));
  {
    std::unique_lock<std::mutex> lk(S().mu);
    // This shows that the request reached FMM, not that the requester has begun to wait, so the
    // exact board time of the bound is not known here.
    ASSERT_TRUE(S().cv.wait_for(lk, std::chrono::seconds(20), [] { return S().requests == 1; }));
    // Nine seconds on, the requester still waits.
    lk.unlock();
    Clock::Advance(9 * plat::board::kSeconds);
    lk.lock();
    EXPECT_EQ(S().done, before);
  }
  // The bound runs from the moment the requester began to wait: step the
  // clock until it gives up.
  bool ended = false;
  // Each round steps one second of board time and gives the requester up to 1 ms of real time to
  // report, so the loop ends after at most 2000 board seconds.
  for (int i = 0; i < 2000 && !ended; ++i) {
    Clock::Advance(plat::board::kSeconds);
    std::unique_lock<std::mutex> lk(S().mu);
    ended = S().cv.wait_for(lk, std::chrono::milliseconds(1), [&] { return S().done > before; });
  }
  ASSERT_TRUE(ended);
  std::lock_guard<std::mutex> lk(S().mu);
  EXPECT_EQ(S().result, 110);
  EXPECT_FALSE(S().had_answer);
  EXPECT_EQ(Defences(), std::vector<uint32_t>{kFvmiDefUnexpectedAnswer});
}

TEST_F(Fvmi, RequestsThatCannotBeAnsweredAreNotSent) {
  // The flash writer's own task would wait for itself.
  ASSERT_TRUE(Run(kPidFmm, kIdAskFromFmm));
  // A block without room for the task word.
  Configure(Answer::kCnf, 0, kShortBlock);
  ASSERT_TRUE(Run(kPidRequester, kIdGo));
  std::lock_guard<std::mutex> lk(S().mu);
  EXPECT_EQ(S().fmm_result, 110);
  EXPECT_EQ(S().result, 110);
  EXPECT_FALSE(S().had_answer);
  // FakeFmm returns before its counter for kIdAskFromFmm, so zero means that neither refused
  // request was delivered. The refusals show only in the results, without a defence.
  EXPECT_EQ(S().requests, 0);
  EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty());
}

TEST_F(Fvmi, AnswersOnlyFromTheFlashWriterForAKnownTask) {
  auto* other = static_cast<RtkMessage*>(RtkGetMemory(12));
  const uint16_t task = kRequesterTask;
  memcpy(RtkParams(other), &task, 2);
  // The task word is valid here and only the sender is wrong; the second message has the right
  // sender and a task number FVMI rejects.
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_ACC), RtkAddress(0, kPidFvmi), kIdRequest + 1, other);
  auto* bad_task = static_cast<RtkMessage*>(RtkGetMemory(12));
  const uint16_t too_high = 22;
  memcpy(RtkParams(bad_task), &too_high, 2);
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPidFmm), RtkAddress(0, kPidFvmi), kIdRequest + 1,
                          bad_task);
  // A request made afterwards gets its own answer, not one of those.
  Configure(Answer::kErr, 1);
  ASSERT_TRUE(Run(kPidRequester, kIdGo));
  std::lock_guard<std::mutex> lk(S().mu);
  // Seven is the result of error type 1, so the requester got the answer to its own request. The
  // two stray messages left only their defences, in the order they were sent.
  EXPECT_EQ(S().result, 7);
  EXPECT_EQ(Defences(), (std::vector<uint32_t>{kFvmiDefNotFmm, kFvmiDefBadTask}));
}

}  // namespace
