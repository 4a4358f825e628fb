// The file server on a small kernel: requests from a client process on
// another task come back as CNF or ERR messages, in order.
#include <cstring>
#include <functional>
#include <vector>

#include "handset_app/files/fss.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/handset_app/files/files_fixture.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

// The tests run a kernel with two live tasks, the client's and the file server's. InClient sends a
// job to the client's process, RunJob runs it there so that the Fs...Req calls are made from a
// kernel task, and the server's replies land in the recorder, where WaitAnswers picks them up. The
// recorder gathers for the whole test, so the number asked of WaitAnswers is a running total.
// SetUp clears it before the kernel starts, and TearDown stops the kernel before the server's
// state is reset.
constexpr uint8_t kClientPid = 1;
constexpr uint8_t kClientTask = 1;
constexpr RtkMessageId kRunJob = RtkMakeMessageId(kClientPid, 0, kRtkInd);

// The client's own message: a job to run in its task.
struct RunJobInd {
  // Must stay the first member: RunJob gets an RtkMessage pointer and casts it to this struct.
  RtkMessage head;
  // A plain pointer, because the block comes raw from RtkGetMemory and no constructor runs on it;
  // the fixture's jobs_ owns the function.
  std::function<void()>* job;
};

struct Answer {
  RtkMessageId op;
  RtkProcessAddress tx, rx;
  uint32_t sequence, error;
  uintptr_t arg[4];
  uintptr_t result;
};

using Recorder = handset_testing::MessageRecorder;

// The client: runs a job handed to it; its side process records every
// answer.
int RunJob(RtkReceived* r) {
  // The id is checked before the cast, as only a kRunJob block has the RunJobInd layout.
  if (r->kind == kRtkReceivedMessage && r->message->op == kRunJob)
    (*reinterpret_cast<const RunJobInd*>(r->message)->job)();
  return 0;
}
using Client = handset_testing::SideTask<kClientTask, handset_testing::Recorded<kClientPid, RunJob>>;

// The answers among what the client received.
std::vector<Answer> Answers(const std::vector<handset_testing::RecordedMessage>& got) {
  std::vector<Answer> answers;
  for (const auto& m : got) {
    // Jobs arrive at the same process as the answers and are recorded too; dropping them lets a
    // test index the server's answers from 0.
    if (m.op == kRunJob) continue;
    const auto a = m.as<FssRequest>();
    answers.push_back({a.head.op, a.head.tx, a.head.rx, a.sequence, a.error,
                       {a.arg[0], a.arg[1], a.arg[2], a.arg[3]}, a.result});
  }
  return answers;
}

void* ServerTask(void*) {
  Fs10_00FileServer();
  return nullptr;
}

class FssLoopTest : public files_testing::RootFixture {
 protected:
  void SetUp() override {
    RootFixture::SetUp();
    // An ASSERT in the base SetUp leaves only that function, so the failure has to be looked for
    // here before a kernel is started without a root folder.
    if (HasFatalFailure()) return;
    Recorder::Get().Clear();
    // Static because index_ keeps its address after SetUp has returned.
    static const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};
    // tasks_ has no initializer, so every slot gets a filler entry before the three used ones are
    // overwritten.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"FsTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kClientTask] = Client::Definition("FsTstClient");
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    Client::Place(index_);
    index_[kFssPid] = {&kServerDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    Fs00_00FileSystemInit();
  }
  void TearDown() override {
    RtkStop();
    FssReset();
    RootFixture::TearDown();
  }

  // Runs a job in the client's task.
  void InClient(std::function<void()> job) {
    auto* holder = new std::function<void()>(std::move(job));
    // Held until the fixture is destroyed, so the function outlives the message that points to it.
    // Locals that a job captures by reference are the test's own concern: it waits for the answers
    // before they go out of scope.
    jobs_.emplace_back(holder);
    auto* m = static_cast<RunJobInd*>(RtkGetMemory(sizeof(RunJobInd)));
    m->job = holder;
    Rtk05_2SendMsgToProcess(RtkAddress(0, kClientPid), RtkAddress(0, kClientPid), kRunJob, m);
  }
  std::vector<Answer> WaitAnswers(size_t n) {
    return Answers(Recorder::Get().WaitUntil([n](const auto& got) { return Answers(got).size() >= n; }));
  }

  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  std::vector<std::unique_ptr<std::function<void()>>> jobs_;
};

// Five requests give four answers, because the successful quiet mkdir sends none: a[2] is the
// remove, whose sequence is seq[3].
TEST_F(FssLoopTest, AnswersInOrderWithCnfOrErr) {
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/app")));
  std::vector<uint32_t> seq;
  InClient([&] {
    seq.push_back(FsFOpenReq("/data/app/x", "w", 0));
    seq.push_back(FsFOpenReq("/data/app/x", "wr", 0));
    seq.push_back(FsMkDirReq(1, "/data/app/quiet", 0));  // succeeds: no answer
    seq.push_back(FsRemoveReq(1, "/data/app/none"));     // fails: answered all the same
    seq.push_back(FsStatReq("/data/app", nullptr));
  });
  std::vector<Answer> a = WaitAnswers(4);
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].op, FssOpType(FSS_FOPEN, kRtkCnf));
  EXPECT_EQ(a[0].tx, RtkAddress(0, kFssPid));
  EXPECT_EQ(a[0].rx, RtkAddress(0, kClientPid));
  EXPECT_NE(a[0].arg[3], 0u);
  EXPECT_EQ(a[1].op, FssOpType(FSS_FOPEN, kRtkErr));
  EXPECT_EQ(a[1].error, kFssErrFailed);
  EXPECT_EQ(a[2].op, FssOpType(FSS_REMOVE, kRtkErr));
  EXPECT_EQ(a[3].op, FssOpType(FSS_STAT, kRtkErr));
  ASSERT_EQ(seq.size(), 5u);
  for (size_t i = 1; i < seq.size(); ++i) EXPECT_EQ(seq[i], seq[0] + i);
  EXPECT_EQ(a[0].sequence, seq[0]);
  EXPECT_EQ(a[2].sequence, seq[3]);
  EXPECT_TRUE(std::filesystem::is_directory(Host("/data/app/quiet")));

  // A successful open hands back its record in arg[3]; later requests name the file by that
  // pointer.
  auto* file = reinterpret_cast<FssFile*>(a[0].arg[3]);
  InClient([&] {
    FsFWriteReq(0, "hello", 1, 5, file);
    FsFCloseReq(0, file);
  });
  // Four answers from the first job and two from this one.
  a = WaitAnswers(6);
  ASSERT_EQ(a.size(), 6u);
  EXPECT_EQ(a[4].op, FssOpType(FSS_FWRITE, kRtkCnf));
  EXPECT_EQ(a[4].result, 5u);
  EXPECT_EQ(a[5].op, FssOpType(FSS_FCLOSE, kRtkCnf));
  EXPECT_EQ(Read("/data/app/x"), "hello");
}

TEST_F(FssLoopTest, UnknownOperationIsReportedAndDropped) {
  const size_t before = handset_testing::DefenceRecorder::All().size();
  for (RtkMessageId id : {FSS_OPTYPE_RUNTHREAD_REQ, FssOpType(FSS_FOPEN, kRtkCnf)}) {
    void* block = RtkGetMemory(sizeof(FssRequest));
    // The first two bytes stay as RtkGetMemory left them; only the rest is cleared.
    memset(static_cast<uint8_t*>(block) + 2, 0, sizeof(FssRequest) - 2);
    Rtk05_2SendMsgToProcess(RtkAddress(0, kClientPid), RtkAddress(0, kFssPid), id, block);
  }
  // A block too short for a request is refused the same way.
  void* shortBlock = RtkGetMemory(24);
  Rtk05_2SendMsgToProcess(RtkAddress(0, kClientPid), RtkAddress(0, kFssPid), FssOpType(FSS_FOPEN, kRtkReq),
                          shortBlock);
  // A good request sent last serves as a marker: requests are served in order, so once it is
  // answered the three bad ones have been dealt with, and a total of one answer shows that they
  // got none.
  InClient([] { FsFreezeVolReq(0, "/data/app"); });
  std::vector<Answer> a = WaitAnswers(1);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].op, FssOpType(FSS_FREEZEVOL, kRtkCnf));
  const auto defences = handset_testing::DefenceRecorder::All();
  ASSERT_EQ(defences.size() - before, 3u);
  for (size_t i = before; i < defences.size(); ++i) {
    EXPECT_EQ(defences[i].first, DIN3_NO_BLOCKING);
    EXPECT_EQ(defences[i].second, kFssDefBadRequest);
  }
}

// No kernel is started and the caller is the test's own thread, so the request is refused with all
// bits set in place of a sequence number.
TEST(FssClient, RefusedOutsideKernelTasks) {
  void* block = RtkGetMemory(sizeof(FssRequest));
  EXPECT_EQ(FsSendRequest(0, static_cast<FssRequest*>(block), FSS_FOPEN * 8), 0xFFFFFFFFu);
}

}  // namespace
