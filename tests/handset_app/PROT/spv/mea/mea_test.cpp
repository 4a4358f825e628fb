// The media manager on a small kernel with the file server and the board's
// timer on the virtual clock: start-up, paths, content types, directory and
// application sizes, memory status and the shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/files/fss.h"
#include "handset_app/PROT/spv/mea/mea.h"
#include "handset_app/hw/hw_start.h"
#include "handset_app/rtk/rtk_internal.h"
#include "tests/support/kernel_tables.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "tests/support/temp_root.h"

namespace {

// Runs the media manager and the file server as kernel tasks and talks to the manager by messages.
// A test posts requests under the client's or the phonebook's process id; the answers arrive in
// the client task, where Record copies them into g_got, and Wait hands the test a copy of that
// list. g_mu guards the list because the test and the client task are different threads. Tests
// call Start, whose initialisation response takes entry 0, so the answers they check begin at
// entry 1.
constexpr uint8_t kClientPid = 1;
constexpr uint8_t kPhonebookPid = PID_SMPB;
constexpr uint8_t kClientTask = 1;

// Holds copies only, so an entry stays valid after the kernel's message is gone. The bytes include
// the message header; the answers' own fields begin at byte 8.
struct Got {
  uint8_t pid;  // the receiver
  RtkMessageId op;
  std::vector<uint8_t> bytes;  // the whole user part
  std::string path;            // path CNF: the copied path
  std::vector<MeaDetailItem> detail;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Got> g_got;

// Runs in the client task for both processes. Blocks that hang off an answer belong to the
// receiver, so they are copied and then released here; a new answer type with such a pointer needs
// the same treatment.
void Record(uint8_t pid, RtkMessage* m) {
  Got got{pid, m->op, {}, {}, {}};
  size_t size = 0;
  RtkIsLiveBlock(m, &size);
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  // The message's own length is capped at the block's size, so a length that is too large cannot
  // make the copy read past the block.
  got.bytes.assign(p, p + std::min<size_t>(size, m->length));
  if (m->op == MeaCnf(MAPI_MEA_GET_APPLICATION_PATH_REQ)) {
    auto* cnf = reinterpret_cast<MeaPathCnf*>(m);
    got.path = cnf->path;
    RtkReleaseMemory(cnf->path);
  }
  if (m->op == MeaCnf(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ)) {
    auto* cnf = reinterpret_cast<MeaMemoryStatusCnf*>(m);
    // An answer without detail carries a null pointer here and leaves got.detail empty.
    if (cnf->detail != nullptr) {
      got.detail.assign(cnf->detail, cnf->detail + cnf->items);
      RtkReleaseMemory(cnf->detail);
    }
  }
  std::lock_guard<std::mutex> lock(g_mu);
  g_got.push_back(std::move(got));
  g_cv.notify_all();
}

int Client(RtkReceived* r) {
  if (r->kind == kRtkReceivedMessage) Record(kClientPid, r->message);
  return 0;
}

// The phonebook answers its shutdown request.
int Phonebook(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  Record(kPhonebookPid, r->message);
  // Other messages are recorded but not answered.
  if (r->message->op == MAPI_MEA_SHUT_DOWN_APPLI_REQ) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kPhonebookPid), RtkAddress(0, kMeaPid), MAPI_MEA_SHUT_DOWN_APPLI_CNF,
                            RtkGetMemory(sizeof(RtkMessage)));
  }
  return 0;
}

RtkFsmControl g_mea_fsm;
// The position in this array is the record number that SetUp puts into index_: 0 for the client, 1
// for the phonebook. Both run in one task, so their answers are recorded one at a time.
const RtkProcessRecord kClientRecords[] = {
    {nullptr, Client, nullptr, kRtkFunctionProcess, kClientPid},
    {nullptr, Phonebook, nullptr, kRtkFunctionProcess, kPhonebookPid},
};
const RtkProcessRecord kMeaRecord{&g_mea_fsm, nullptr, s_mea_Starting, kRtkStateMachine, kMeaPid};
const RtkTaskDescriptor kClientDesc{kClientRecords, kClientTask, kClientTask, 2};
const RtkTaskDescriptor kMeaDesc{&kMeaRecord, kMeaTask, kMeaTask, 1};
// Has no process records because the server task runs Fs10_00FileServer instead of RtkTaskLoop.
const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};

void* ClientTask(void*) {
  RtkTaskLoop(&kClientDesc);
  return nullptr;
}
void* MeaTask(void*) {
  // Has to come before the loop, so that the manager is initialised before it handles its first
  // message.
  mea_Init();
  RtkTaskLoop(&kMeaDesc);
  return nullptr;
}
void* ServerTask(void*) {
  Fs10_00FileServer();
  return nullptr;
}

class MeaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<handset_testing::TempRoot>("mea-test");
    ASSERT_TRUE(root_->ok()) << root_->error();
    std::string err;
    // Timers follow the virtual clock, which the shutdown test moves by hand with Advance. The
    // waits in Wait and WaitState still use real time.
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    {
      std::lock_guard<std::mutex> lock(g_mu);
      // The list is global, so answers from the test before would otherwise be counted by Wait.
      g_got.clear();
    }
    // tasks_ has no initialiser, so the slots are all given an entry without a function before the
    // four used ones are set.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MeaTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kClientTask] = {"MeaTstClient", 50, 65536, ClientTask, 0xFF, 0xFF};
    tasks_[kMeaTask] = {"MeaTstMea", 60, 65536, MeaTask, 0xFF, 0xFF};
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    // Pairs a process id with its task's descriptor and the record number in it. Ids not set here
    // keep the null descriptor from the member's initialiser.
    index_[kClientPid] = {&kClientDesc, 0};
    index_[kPhonebookPid] = {&kClientDesc, 1};
    index_[kMeaPid] = {&kMeaDesc, 0};
    index_[kFssPid] = {&kServerDesc, 0};
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).HwMutexes().Timers());
    Fs00_00FileSystemInit();
    // Reached only when the assertions above passed. GoogleTest calls TearDown even after a fatal
    // failure in SetUp, and this flag tells it whether there is a kernel to stop.
    started_ = true;
  }
  void TearDown() override {
    if (started_) {
      // Taken down from the users to what they use: the kernel's tasks first, then the devices and
      // the board, and the directory with the files last.
      RtkStop();
      RtkCloseTimerDevice();
      FssReset();
    }
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
    root_.reset();
  }

  // The client is named as the sender, so the answer comes back to Client. The block must come
  // from RtkGetMemory.
  static void Post(RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, kClientPid), RtkAddress(0, kMeaPid), id, block);
  }
  static void PostEmpty(RtkMessageId id) { Post(id, RtkGetMemory(sizeof(RtkMessage))); }
  static void PostId(RtkMessageId id, uint16_t application_id) {
    auto* m = static_cast<MeaApplicationIdReq*>(RtkGetMemory(sizeof(MeaApplicationIdReq)));
    m->application_id = application_id;
    Post(id, m);
  }
  static void PostDirectorySize(const char* path, uint8_t top_only) {
    auto* m = static_cast<MeaDirectorySizeReq*>(RtkGetMemory(sizeof(MeaDirectorySizeReq)));
    // Only the pointer goes into the message, so the text has to outlive the request; the tests
    // pass string literals. Null is passed on purpose for the error case.
    m->path = path;
    m->top_only = top_only;
    Post(MAPI_MEA_GET_DIRECTORY_SIZE_REQ, m);
  }
  static void PostMemoryStatus(uint8_t detail) {
    auto* m = static_cast<MeaMemoryStatusReq*>(RtkGetMemory(sizeof(MeaMemoryStatusReq)));
    m->detail = detail;
    Post(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ, m);
  }

  // n counts the answers since SetUp, not new ones: Wait(3) after Wait(2) waits for one more.
  // After ten seconds it returns what there is, so callers check the size before they index.
  std::vector<Got> Wait(size_t n) {
    std::unique_lock<std::mutex> lock(g_mu);
    g_cv.wait_for(lock, std::chrono::seconds(10), [&] { return g_got.size() >= n; });
    return g_got;
  }
  // Starts MEA and waits until it is Ready.
  void Start() {
    PostEmpty(MOBI_ENV_MEA_INIT_IND);
    ASSERT_TRUE(WaitState(s_mea_Ready));
  }
  // Polls about once a millisecond for at least ten seconds before giving up. A state that the
  // process enters and leaves between two polls goes unseen, so wait only for states in which it
  // rests.
  static bool WaitState(const RtkTransition* state) {
    for (int i = 0; i < 10000; ++i) {
      const RtkTransition* now = nullptr;
      if (Rtk05_9GetActiveProcessState(kMeaPid, &now) == RtkOk && now == state) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void MakeFile(const std::string& p, size_t bytes) const {
    std::filesystem::create_directories(std::filesystem::path(Host(p)).parent_path());
    std::ofstream(Host(p), std::ios::binary) << std::string(bytes, 'x');
  }
  // Gives 0 when the answer is too short, so an expected 0 proves little unless the size is
  // checked as well.
  static uint32_t Word(const Got& g, size_t at) {
    uint32_t v = 0;
    if (g.bytes.size() >= at + 4) memcpy(&v, g.bytes.data() + at, 4);
    return v;
  }

  std::unique_ptr<handset_testing::TempRoot> root_;
  bool started_ = false;
  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(MeaTest, StartUpMakesTheDirectoriesAndAnswersSavedRequests) {
  // Posted before the initialisation message, yet its answer must come second, after the
  // initialisation response.
  PostId(MAPI_MEA_GET_APPLICATION_PATH_REQ, 0x1001);  // saved until Ready
  Start();
  std::vector<Got> got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].op, MOBI_ENV_MEA_INIT_RSP);
  EXPECT_EQ(got[1].op, MeaCnf(MAPI_MEA_GET_APPLICATION_PATH_REQ));
  EXPECT_EQ(got[1].path, "/data/app/sb");
  for (const MeaApplication& a : kMeaApplications) {
    if (a.directory == nullptr) continue;
    EXPECT_TRUE(std::filesystem::is_directory(Host(a.directory))) << a.directory;
    EXPECT_TRUE(std::filesystem::is_directory(Host(std::string(a.directory) + "/dt"))) << a.directory;
  }
}

TEST_F(MeaTest, ApplicationPaths) {
  Start();
  struct Case {
    uint16_t id;
    const char* path;  // null: ERR (0, 1)
  };
  const Case cases[] = {{0x1001, "/data/app/sb"}, {0x1901, "/data/app/sb9"}, {0x0701, "/data/app/wp"},
                        {0x1902, nullptr},        {0, nullptr},            {0x0000, nullptr}};
  for (const Case& c : cases) PostId(MAPI_MEA_GET_APPLICATION_PATH_REQ, c.id);
  // Must be refused just like an unknown id, with 0 and 1 in bytes 8 and 9.
  PostEmpty(MAPI_MEA_GET_APPLICATION_PATH_REQ);  // too short to hold an id
  const size_t n = std::size(cases) + 1;
  std::vector<Got> got = Wait(n + 1);
  ASSERT_EQ(got.size(), n + 1);
  for (size_t i = 0; i < n; ++i) {
    // Entry 0 is the initialisation response, so the answer to case i sits at i + 1.
    const Got& g = got[i + 1];
    const char* want = i < std::size(cases) ? cases[i].path : nullptr;
    if (want != nullptr) {
      EXPECT_EQ(g.op, MeaCnf(MAPI_MEA_GET_APPLICATION_PATH_REQ));
      EXPECT_EQ(g.path, want);
    } else {
      ASSERT_EQ(g.op, MeaErr(MAPI_MEA_GET_APPLICATION_PATH_REQ)) << i;
      EXPECT_EQ(g.bytes[8], 0);
      EXPECT_EQ(g.bytes[9], 1);
    }
  }
}

TEST_F(MeaTest, ContentTypeListHoldsElevenItems) {
  Start();
  PostEmpty(MAPI_MEA_GET_ALL_CONTENT_TYPE_REQ);
  std::vector<Got> got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  ASSERT_EQ(got[1].op, MeaCnf(MAPI_MEA_GET_ALL_CONTENT_TYPE_REQ));
  const uint32_t length = Word(got[1], 8);
  // The list's length is at byte 8 and the list itself starts at byte 12.
  ASSERT_EQ(got[1].bytes.size(), 12 + length);
  int cards = 0, calendars = 0;
  for (size_t at = 12; at < 12 + length;) {
    uint16_t id;
    memcpy(&id, &got[1].bytes[at], 2);
    const std::string type(reinterpret_cast<const char*>(&got[1].bytes[at + 2]));
    if (type == "text/x-vCard") {
      ++cards;
      // Checks the order too: the first card must have 0x10 as its high byte, the tenth 0x19.
      EXPECT_EQ(id >> 8, 0x10 + cards - 1);
    } else if (type == "text/x-vCalendar") {
      ++calendars;
      EXPECT_EQ(id, 0x0A01);
    }
    at += 2 + type.size() + 1;
  }
  EXPECT_EQ(cards, 10);
  EXPECT_EQ(calendars, 1);
}

TEST_F(MeaTest, DirectorySizes) {
  Start();
  MakeFile("/data/app/t/a", 100);
  MakeFile("/data/app/t/sub/b", 50);
  struct Case {
    const char* path;
    uint8_t top_only;
    bool cnf;
    uint32_t first, second;  // CNF: the two sizes; ERR: bytes 8 and 9
  };
  // The first size covers the directory's own files, the second adds those below it: 100 and 100 +
  // 50 = 150. With top_only set, sub is left out and both are 100.
  const Case cases[] = {
      {"/data/app/t", 0, true, 100, 150},
      {"/data/app/t", 1, true, 100, 100},
      {"/data/app/none", 0, false, 1, kMeaStepOpenDir},
      {nullptr, 0, false, 0, 1},
  };
  for (const Case& c : cases) PostDirectorySize(c.path, c.top_only);
  std::vector<Got> got = Wait(std::size(cases) + 1);
  ASSERT_EQ(got.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Got& g = got[i + 1];
    if (cases[i].cnf) {
      ASSERT_EQ(g.op, MeaCnf(MAPI_MEA_GET_DIRECTORY_SIZE_REQ)) << i;
      EXPECT_EQ(Word(g, 8), cases[i].first) << i;
      EXPECT_EQ(Word(g, 12), cases[i].second) << i;
    } else {
      ASSERT_EQ(g.op, MeaErr(MAPI_MEA_GET_DIRECTORY_SIZE_REQ)) << i;
      EXPECT_EQ(g.bytes[8], cases[i].first) << i;
      EXPECT_EQ(g.bytes[9], cases[i].second) << i;
    }
  }
  // Failed requests must not leave the manager stuck in a walk.
  EXPECT_TRUE(WaitState(s_mea_Ready));
}

TEST_F(MeaTest, ApplicationSizeAddsUpTheFamily) {
  Start();
  MakeFile("/data/app/sr/one", 10);
  MakeFile("/data/app/sr/dt/two", 5);
  MakeFile("/data/app/sm/three", 20);
  MakeFile("/data/app/s2/other", 1000);
  PostId(MAPI_MEA_GET_APPLICATION_SIZE_REQ, 0x0101);
  PostId(MAPI_MEA_GET_APPLICATION_SIZE_REQ, 0);
  PostId(MAPI_MEA_GET_APPLICATION_SIZE_REQ, 0x0200);  // a family without a directory
  std::vector<Got> got = Wait(4);
  ASSERT_EQ(got.size(), 4u);
  ASSERT_EQ(got[1].op, MeaCnf(MAPI_MEA_GET_APPLICATION_SIZE_REQ));
  // 10 + 5 + 20: dt below sr counts, and so does sm, whose id 0x0102 shares the high byte 0x01.
  // The 1000 bytes in s2 must stay out.
  EXPECT_EQ(Word(got[1], 8), 35u);
  for (size_t i = 2; i < 4; ++i) {
    ASSERT_EQ(got[i].op, MeaErr(MAPI_MEA_GET_APPLICATION_SIZE_REQ));
    // Byte 9 is 0 here, where a refused path request has 1.
    EXPECT_EQ(got[i].bytes[8], 0);
    EXPECT_EQ(got[i].bytes[9], 0);
  }
}

TEST_F(MeaTest, MemoryStatusWithAndWithoutDetail) {
  Start();
  MakeFile("/data/app/sb/card", 300);
  MakeFile("/data/app/so/dt/event", 40);
  PostMemoryStatus(0);
  PostMemoryStatus(1);
  std::vector<Got> got = Wait(3);
  ASSERT_EQ(got.size(), 3u);
  const Got& brief = got[1];
  ASSERT_EQ(brief.op, MeaCnf(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ));
  ASSERT_EQ(brief.bytes.size(), sizeof(MeaMemoryStatusCnf));
  EXPECT_EQ(brief.bytes[8], 0);
  EXPECT_EQ(Word(brief, 16), 0u);
  // The word at byte 12 depends on the request: the total without detail, the used bytes with it.
  // The last check of this test relies on both.
  EXPECT_GE(Word(brief, 12), Word(brief, 20));  // the total, not below the free bytes
  EXPECT_EQ(Word(brief, 20), Word(brief, 24));
  EXPECT_TRUE(brief.detail.empty());

  const Got& full = got[2];
  ASSERT_EQ(full.op, MeaCnf(MAPI_MEA_GET_GLOBAL_MEMORY_STATUS_REQ));
  EXPECT_EQ(full.bytes[8], kMeaSlotCount);
  ASSERT_EQ(full.detail.size(), kMeaSlotCount);
  uint32_t sum = 0;
  for (size_t i = 0; i < kMeaSlotCount; ++i) {
    // The items follow the order of kMeaApplications, so the indexes 4, 14 and 16 below are rows
    // of that table and shift if a row is inserted before them.
    EXPECT_EQ(full.detail[i].application_id, kMeaApplications[i].application_id);
    sum += full.detail[i].bytes;
  }
  EXPECT_EQ(full.detail[4].bytes, 300u);
  EXPECT_EQ(full.detail[4].files, 1u);
  EXPECT_EQ(full.detail[14].bytes, 40u);
  EXPECT_EQ(full.detail[16].bytes, 0u);  // no directory
  EXPECT_EQ(sum, 340u);
  EXPECT_EQ(Word(full, 16), sum);
  EXPECT_EQ(Word(full, 12) + Word(full, 20), Word(brief, 12));  // used plus free is the total
}

TEST_F(MeaTest, FormatIsConfirmed) {
  Start();
  PostEmpty(MAPI_MEA_FORMAT_ALL_VOLUME_REQ);
  std::vector<Got> got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].op, MeaCnf(MAPI_MEA_FORMAT_ALL_VOLUME_REQ));
}

TEST_F(MeaTest, ShutdownWithOnlyThePhonebookAnsweringEndsAtTheTimer) {
  Start();
  PostEmpty(MAPI_MEA_SHUT_DOWN_REQ);
  ASSERT_TRUE(WaitState(s_mea_ShutdownApplications));
  const RtkTimerId timer = RtkMakeTimerId(0, kMeaPid, kMeaShutdownTimer);
  // The full count is still left because the virtual clock has not moved since the timer started.
  EXPECT_EQ(RtkTimerExtractValue(timer), kMeaShutdownTicks);
  std::vector<Got> got = Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].pid, kPhonebookPid);
  EXPECT_EQ(got[1].op, MAPI_MEA_SHUT_DOWN_APPLI_REQ);
  // Still waiting for the others.
  ASSERT_TRUE(WaitState(s_mea_ShutdownApplications));
  // Moves the clock by exactly the timer's length. The cast comes before the multiplication so
  // that the product is formed in 64 bits.
  plat::board::Clock::Advance(static_cast<int64_t>(kMeaShutdownTicks) * plat::devices::kRelTickNanos);
  got = Wait(3);
  ASSERT_EQ(got.size(), 3u);
  // The file server refuses to clear a named volume: error 7.
  ASSERT_EQ(got[2].op, MeaErr(MAPI_MEA_SHUT_DOWN_REQ));
  // Byte 8 names the step that failed. The manager still goes on to s_mea_ShutdownVolume after
  // this error.
  EXPECT_EQ(got[2].bytes[8], kMeaShutClear);
  EXPECT_TRUE(WaitState(s_mea_ShutdownVolume));
}

TEST_F(MeaTest, ShutdownDuringAWalkAnswersTheWalkFirst) {
  Start();
  for (int i = 0; i < 50; ++i) MakeFile("/data/app/big/f" + std::to_string(i), 1);
  PostDirectorySize("/data/app/big", 0);
  PostEmpty(MAPI_MEA_SHUT_DOWN_REQ);
  std::vector<Got> got = Wait(2);
  // More than two is fine: the shutdown request to the phonebook may already be recorded. What
  // counts is that the walk's answer comes before it.
  ASSERT_GE(got.size(), 2u);
  // Either the walk finished before the shutdown arrived, or it was given up.
  if (got[1].op == MeaErr(MAPI_MEA_GET_DIRECTORY_SIZE_REQ)) {
    EXPECT_EQ(got[1].bytes[8], 0);
    EXPECT_EQ(got[1].bytes[9], kMeaStepShutdown);
  } else {
    EXPECT_EQ(got[1].op, MeaCnf(MAPI_MEA_GET_DIRECTORY_SIZE_REQ));
  }
  EXPECT_TRUE(WaitState(s_mea_ShutdownApplications));
}

// A path asked while a walk runs is answered to its own sender; the walk's
// answer still goes to the process that started it.
TEST_F(MeaTest, AnswersDuringAWalkGoToTheirOwnSenders) {
  Start();
  for (int i = 0; i < 20; ++i) MakeFile("/data/app/big/f" + std::to_string(i), 2);
  PostDirectorySize("/data/app/big", 0);
  auto* m = static_cast<MeaApplicationIdReq*>(RtkGetMemory(sizeof(MeaApplicationIdReq)));
  m->application_id = 0x0A01;
  // Sent directly because PostId would name the client as the sender.
  Rtk05_2SendMsgToProcess(RtkAddress(0, kPhonebookPid), RtkAddress(0, kMeaPid), MAPI_MEA_GET_APPLICATION_PATH_REQ, m);
  std::vector<Got> got = Wait(3);
  ASSERT_EQ(got.size(), 3u);
  // The two answers may come in either order, so they are told apart by their message id.
  for (size_t i = 1; i < 3; ++i) {
    if (got[i].op == MeaCnf(MAPI_MEA_GET_APPLICATION_PATH_REQ)) {
      EXPECT_EQ(got[i].pid, kPhonebookPid);
      EXPECT_EQ(got[i].path, "/data/app/so");
    } else {
      ASSERT_EQ(got[i].op, MeaCnf(MAPI_MEA_GET_DIRECTORY_SIZE_REQ));
      EXPECT_EQ(got[i].pid, kClientPid);
      // 20 files of 2 bytes each.
      EXPECT_EQ(Word(got[i], 12), 40u);
    }
  }
}

}  // namespace
