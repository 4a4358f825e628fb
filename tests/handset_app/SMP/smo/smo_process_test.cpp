// SMO's process on a small kernel: task 10 hosts SMO, task 14 the real SPA,
// task 16 the real file server in a root folder of the test's own, and
// task 1 a peer that plays the MMI (the client), the clock and the media
// manager.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa.h"
#include "handset_app/SMP/smo/smo.h"
#include "handset_app/files/fss.h"
#include "handset_app/hw/clk/clk_process.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "platform/fs/root_fs.h"
#include "platform/board/board.h"
#include "platform/board/clock.h"
#include "platform/devices/board_devices.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

constexpr PackedDateTime D(uint32_t y, uint32_t mo, uint32_t d, uint32_t h, uint32_t mi) {
  return clk_Make(y, mo, d, h, mi);
}
// The clock's time unless a test changes it. The card dates below are chosen around it, so moving
// it would change which alarms have passed.
const PackedDateTime kNow = D(2026, 6, 10, 12, 0);

using Got = handset_testing::RecordedMessage;  // everything SMO sent to the peer
using Recorder = handset_testing::MessageRecorder;

// Guards the two variables below. The test thread sets them while the side task reads them in Clk.
std::mutex g_mu;
PackedDateTime g_clock = kNow;
int g_clock_drops = 0;  // time queries the clock leaves unanswered, as before it runs

// Plays the clock. It answers a time query with g_clock, sent to whichever process asked, and
// ignores other messages.
int Clk(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  if (r->message->op == MOBI_CLK_TIME_DATE_REQ) {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      if (g_clock_drops > 0) {
        // A dropped query gets no answer but is still recorded, which is how a test can count the
        // attempts.
        --g_clock_drops;
        return 0;
      }
    }
    auto* c = static_cast<ClkTimeInd*>(RtkGetMemory(sizeof(ClkTimeInd)));
    {
      std::lock_guard<std::mutex> lock(g_mu);
      c->value = g_clock;
    }
    c->offset = 0, c->flag = 1;
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_CLK), r->message->tx, MOBI_CLK_TIME_DATE_CNF, c);
  }
  return 0;
}
// Plays the media manager: it turns an application number into its folder, with 0x0A01 giving
// /data/app/0A01. That is the folder which SetUp creates and CardPath uses, so the three must
// agree.
int Mea(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != MAPI_MEA_GET_APPLICATION_PATH_REQ) return 0;
  const uint16_t id = reinterpret_cast<const MeaApplicationIdReq*>(r->message)->application_id;
  char text[32];
  std::snprintf(text, sizeof text, "/data/app/%04X", id);
  // The path travels in a kernel block of its own, with room for the closing zero, and the
  // confirmation carries a pointer to it. The local text buffer could not be sent, as it is gone
  // when this function returns.
  auto* path = static_cast<char*>(RtkGetMemory(static_cast<uint16_t>(std::strlen(text) + 1)));
  std::memcpy(path, text, std::strlen(text) + 1);
  auto* c = static_cast<MeaPathCnf*>(RtkGetMemory(sizeof(MeaPathCnf)));
  c->path = path;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MEA), r->message->tx, MAPI_MEA_GET_APPLICATION_PATH_CNF, c);
  return 0;
}

// Task numbers are also positions in the tasks_ array of the fixture.
constexpr uint8_t kSideTask = 1;
constexpr uint8_t kSmoTask = 10;
constexpr uint8_t kSpaTask = 14;

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMI>, handset_testing::Recorded<PID_CLK, Clk>,
                                       handset_testing::Recorded<PID_MEA, Mea>>;

// Each process record ties a state machine's control block to its first state function: SMO starts
// in s_smo_Init and SPA in s_spa_Idle.
RtkFsmControl g_smo_fsm, g_spa_fsm;
const RtkProcessRecord kSmo{&g_smo_fsm, nullptr, s_smo_Init, kRtkStateMachine, PID_SMO};
const RtkProcessRecord kSpa{&g_spa_fsm, nullptr, s_spa_Idle, kRtkStateMachine, PID_SPA};
const RtkTaskDescriptor kSmoDesc{&kSmo, kSmoTask, kSmoTask, 1};
const RtkTaskDescriptor kSpaDesc{&kSpa, kSpaTask, kSpaTask, 1};
// The file server has no process record, because its task runs a loop of its own instead of
// RtkTaskLoop.
const RtkTaskDescriptor kServerDesc{nullptr, kFssTask, kFssTask, 0};

void* SmoTask(void*) {
  // The instance is set up inside the task, before the loop takes the first message, so no state
  // function runs on data that is not ready.
  smo2_00InitInstance();
  RtkTaskLoop(&kSmoDesc);
  return nullptr;
}
void* SpaTask(void*) {
  spa0_0InitInstance();
  RtkTaskLoop(&kSpaDesc);
  return nullptr;
}
void* ServerTask(void*) {
  Fs10_00FileServer();
  return nullptr;
}

// Unlike the helper of the card tests, this one takes the LUID, which also decides the file name.
SmoCard MakeCard(uint8_t type, PackedDateTime start, uint8_t repetition, uint8_t flags, uint16_t luid) {
  SmoCard c;
  std::memset(c.b, 0, sizeof c.b);
  smo_Put32(c.b + kSmoCardStart, start);
  // Types with an end get one an hour after the start; others get 0. The addition works on packed
  // values, 9:00 giving 10:00. The starts used here are early enough that the hour stays within
  // the day.
  smo_Put32(c.b + kSmoCardEnd, smo_HasEnd(type) ? start + clk_Make(0, 0, 0, 1, 0) : 0);
  smo_Put16(c.b + kSmoCardOrigin, smo_OriginDate(start));
  c.b[kSmoCardFlags] = static_cast<uint8_t>(repetition | flags);
  c.b[kSmoCardType] = type;
  smo_Put16(c.b + kSmoCardLuid, luid);
  return c;
}

// Turns a path as the handset sees it into the real one under the test's root folder.
std::string Host(const std::string& p) { return plat::fs::Map(p); }
// The name is made by the same functions that SMO and SPA offer for it, so the test does not
// repeat the format. The 22-byte record is copied into a larger zeroed buffer, because the
// conversion takes a name of kSpaNameSize.
std::string CardPath(uint16_t luid) {
  uint8_t record[22];
  smo2_301GenerateFileName(luid, record);
  uint8_t name[kSpaNameSize] = {};
  std::memcpy(name, record, sizeof record);
  char posix[kSpaPosixNameSize];
  spa3_01ConvertUCS2ToPOSIX(name, posix);
  return "/data/app/0A01/" + std::string(posix);
}
// Writes a card straight to the folder, without SMO. The tests do this before the kernel starts,
// so that the start-up scan finds the files.
void PutCard(const SmoCard& c) {
  uint8_t file[kSmoFileMaxSize];
  const size_t n = smo2_74EncodingMapiToFmm(c, file, sizeof file);
  std::ofstream(Host(CardPath(smo_Get16(c.b + kSmoCardLuid))), std::ios::binary)
      .write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(n));
}
// A missing file reads as an empty string, which the decoder refuses for its size. The result is
// then false, and the tests of deletion rely on that.
bool ReadCard(uint16_t luid, SmoCard* c) {
  std::ifstream f(Host(CardPath(luid)), std::ios::binary);
  const std::string s((std::istreambuf_iterator<char>(f)), {});
  return smo2_73EncodingFmmToMapi(reinterpret_cast<const uint8_t*>(s.data()), s.size(), c);
}

// A test puts its card files in place, starts the kernel, reports the SIM card and then waits for
// SMO's messages. The recorder is shared by all tests, so SetUp clears it; the root folder, by
// contrast, belongs to the fixture object.
class SmoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    Recorder::Get().Clear();
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_clock = kNow;
      g_clock_drops = 0;
    }
    // Tasks that play no part get an entry without a function. The places in use are overwritten
    // just below.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"SmoTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("SmoTstSide");
    tasks_[kSmoTask] = {"SmoTstSmo", 52, 65536, SmoTask, 0xFF, 0xFF};
    tasks_[kSpaTask] = {"SmoTstSpa", 55, 65536, SpaTask, 0xFF, 0xFF};
    tasks_[kFssTask] = {"Fs10_00FileServer", 61, 65536, ServerTask, 0, kFssPid};
    // The index leads from a process number to the task that hosts it. Without an entry here, the
    // kernel would have no descriptor for SMO, SPA or the file server.
    Side::Place(index_);
    index_[PID_SMO] = {&kSmoDesc, 0};
    index_[PID_SPA] = {&kSpaDesc, 0};
    index_[kFssPid] = {&kServerDesc, 0};
    // The folder has to exist before PutCard runs, since opening a file for writing does not
    // create its folders.
    std::filesystem::create_directories(Host("/data/app/0A01"));
  }
  // Kept apart from SetUp so that a test can write its card files first.
  void Start() {
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    Fs00_00FileSystemInit();
    started_ = true;
  }
  // With the board and its timers on the virtual clock, which only the test
  // moves.
  void StartWithTimers() {
    std::string err;
    // The clock is switched before the board starts, so the board's timers run on virtual time
    // from the beginning.
    plat::board::Clock::SetVirtual(true);
    ASSERT_TRUE(plat::board::StartBoard(&err)) << err;
    ASSERT_TRUE(plat::devices::RegisterBoardDevices(&err)) << err;
    board_ = true;
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Timers());
    Fs00_00FileSystemInit();
    started_ = true;
  }
  void TearDown() override {
    // A test that failed in SetUp never started the kernel and has nothing to stop.
    if (!started_) return;
    // The kernel stops first, while the file server's state and the timer devices still exist for
    // its tasks. The rest is then taken down in the reverse order of the start.
    RtkStop();
    FssReset();
    if (!board_) return;
    RtkCloseTimerDevice();
    plat::devices::UnregisterBoardDevices();
    plat::board::StopBoard();
  }
  // Messages go out in the name of the MMI, so SMO's answers return to a peer whose messages are
  // recorded.
  static void SendToSmo(RtkMessageId id, void* block) {
    Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SMO), id, block);
  }
  static void SimCardIn() { SendToSmo(APPI_ACC_SIM_CARD_IN_IND, RtkGetMemory(12)); }
  template <typename T>
  static void Request(RtkMessageId id, const T& body) {
    // The body is copied into a fresh kernel block, so the caller keeps its structure and can
    // change a field and send it again. The copy skips the message header, which the test does not
    // fill in.
    auto* m = static_cast<uint8_t*>(RtkGetMemory(sizeof(T)));
    std::memcpy(m + sizeof(RtkMessage), reinterpret_cast<const uint8_t*>(&body) + sizeof(RtkMessage),
                sizeof(T) - sizeof(RtkMessage));
    SendToSmo(id, m);
  }
  // The first message with that id after `from`, waiting for it.
  static Got WaitFor(RtkMessageId id, size_t* from) {
    // If the wait ends without a match, the result stays zeroed. Callers therefore check op before
    // they read the body.
    Got found{};
    // The search starts at the caller's cursor and moves it past the match. Messages skipped on
    // the way are not seen again with that cursor, so a test uses a second one, starting at 0, for
    // messages whose place in the order is not fixed.
    Recorder::Get().WaitUntil([&](const std::vector<Got>& got) {
      for (size_t i = *from; i < got.size(); ++i) {
        if (got[i].op == id) {
          found = got[i];
          *from = i + 1;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Counts what has arrived so far without waiting. A count of zero says something only after a
  // later message has been awaited.
  static size_t Count(RtkMessageId id) {
    size_t n = 0;
    for (const auto& g : Recorder::Get().Now()) n += g.op == id;
    return n;
  }

  handset_testing::TempRoot root_{"smo-test", false};
  handset_testing::DefenceRecorder defences_;
  // Sized by the highest task number in use, because the number is the position.
  RtkTaskDefinition tasks_[kFssTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  bool started_ = false;
  bool board_ = false;
};

// Shows a start-up in which two alarms passed while the handset was off, one is still to come and
// one card has none.
TEST_F(SmoProcessTest, StartUpFiresAPassedAlarmAndProgramsTheNext) {
  const uint8_t armed = kSmoFlagWanted | kSmoFlagArmed;
  PutCard(MakeCard(kSmoType10, D(2026, 6, 10, 11, 55), kSmoRepSingle, armed, 1));   // 5 minutes ago
  PutCard(MakeCard(kSmoType20, D(2026, 6, 7, 8, 0), kSmoRepDaily, armed, 3));       // daily, 3 days ago
  PutCard(MakeCard(kSmoType10, D(2026, 6, 10, 14, 0), kSmoRepSingle, armed, 5));    // still to come
  PutCard(MakeCard(kSmoType10, D(2026, 6, 1, 9, 0), kSmoRepSingle, 0, 7));          // no alarm
  // A three-byte file that is no card. The totals of 4 below show that the scan passes over it and
  // goes on.
  std::ofstream(Host("/data/app/0A01/broken"), std::ios::binary) << "SMP";
  Start();
  // A request before the scan has ended is saved and answered afterwards.
  SmoListStatusReq q{};
  q.selection = 0xFF, q.filter = 0xFF;
  // Sent before the SIM card message, so SMO has no list yet. The total of 4 in the answer shows
  // that it was worked out after the scan.
  Request(MAPI_SMO_LIST_STATUS_REQ, q);
  SimCardIn();

  size_t at = 0;
  const Got alarm = WaitFor(MAPI_SMO_ALARM_IND, &at);
  ASSERT_EQ(alarm.op, MAPI_SMO_ALARM_IND);
  // One indication covers both passed alarms, with their types joined by OR.
  EXPECT_EQ(alarm.as<SmoAlarmInd>().types, kSmoType10 | kSmoType20);
  const Got ind = WaitFor(MAPI_SMO_LIST_STATUS_IND, &at);
  EXPECT_EQ(ind.as<SmoListStatusInd>().total, 4);
  // A new cursor from 0, because the test does not require the clock to be programmed before or
  // after the indications.
  size_t from = 0;
  const Got setup = WaitFor(MOBI_CLK_ALARM_SETUP_REQ, &from);
  ASSERT_EQ(setup.op, MOBI_CLK_ALARM_SETUP_REQ);
  // Of the two alarms left, 14:00 today comes before 8:00 tomorrow.
  EXPECT_EQ(setup.as<ClkAlarmSetupReq>().value, D(2026, 6, 10, 14, 0));
  from = 0;
  const Got cnf = WaitFor(MAPI_SMO_LIST_STATUS_CNF, &from);
  ASSERT_EQ(cnf.op, MAPI_SMO_LIST_STATUS_CNF);
  EXPECT_EQ(cnf.as<SmoListStatusCnf>().total, 4);
  EXPECT_EQ(smo_ReadyLetter(), 'P');

  SmoCard c;
  ASSERT_TRUE(ReadCard(1, &c));
  // A fired single card is no longer armed and now waits to be displayed. Masking both flags
  // checks in one comparison that one is set and the other clear.
  EXPECT_EQ(c.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed), kSmoFlagToBeDisplayed);
  ASSERT_TRUE(ReadCard(3, &c));
  // The daily card fired once and moved to tomorrow, its first alarm not before now.
  EXPECT_EQ(smo_Get32(c.b + kSmoCardStart), D(2026, 6, 11, 8, 0));
  // A repeated card can do both at once: it waits to be displayed for the passed event and is
  // armed for the next.
  EXPECT_EQ(c.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed), kSmoFlagArmed | kSmoFlagToBeDisplayed);
  ASSERT_TRUE(ReadCard(5, &c));
  EXPECT_EQ(c.b[kSmoCardFlags] & kSmoFlagToBeDisplayed, 0);
}

// At boot the clock drops queries until it runs: the start-up asks again.
TEST_F(SmoProcessTest, StartUpAsksAgainWhenTheClockDropsTheQuery) {
  // The card must be armed, since a start-up without armed cards does not ask for the time at all.
  PutCard(MakeCard(kSmoType10, D(2026, 6, 10, 11, 55), kSmoRepSingle, kSmoFlagWanted | kSmoFlagArmed, 1));
  {
    std::lock_guard<std::mutex> lock(g_mu);
    // The first two queries are dropped and the third is answered.
    g_clock_drops = 2;
  }
  StartWithTimers();
  SimCardIn();
  // A second of the board's clock at a time, until the third query.
  for (int s = 0; s < 10 && Count(MOBI_CLK_TIME_DATE_REQ) < 3; ++s) {
    const size_t asked = Count(MOBI_CLK_TIME_DATE_REQ);
    // Board time moves in steps of one millisecond, at most a second per round, and the round ends
    // as soon as another query is seen. Ten rounds bound the whole wait, so a query that never
    // comes fails the test instead of hanging it.
    for (int i = 0; i < 1000 && Count(MOBI_CLK_TIME_DATE_REQ) == asked; ++i) {
      plat::board::Clock::Advance(plat::board::kMillis);
      // Virtual time passes at once, so this short real pause lets the tasks run and react to each
      // step.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  size_t at = 0;
  const Got alarm = WaitFor(MAPI_SMO_ALARM_IND, &at);
  ASSERT_EQ(alarm.op, MAPI_SMO_ALARM_IND);
  // Two dropped queries and one answered: once it has the time, SMO does not ask again.
  EXPECT_EQ(Count(MOBI_CLK_TIME_DATE_REQ), 3u);
  SmoCard c;
  ASSERT_TRUE(ReadCard(1, &c));
  EXPECT_EQ(c.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed), kSmoFlagToBeDisplayed);
}

TEST_F(SmoProcessTest, WithoutArmedCardsStartUpDoesNotAskTheClock) {
  PutCard(MakeCard(kSmoType10, D(2026, 6, 1, 9, 0), kSmoRepSingle, 0, 1));
  Start();
  SimCardIn();
  size_t at = 0;
  // The indication comes at the end of the start-up. Waiting for it gives the zero counts below
  // their meaning, as a query would have been recorded by then.
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).as<SmoListStatusInd>().total, 1);
  EXPECT_EQ(Count(MOBI_CLK_TIME_DATE_REQ), 0u);
  EXPECT_EQ(Count(MOBI_CLK_ALARM_SETUP_REQ), 0u);
}

TEST_F(SmoProcessTest, SaveReadAndDeleteThroughTheFileServer) {
  Start();
  SimCardIn();
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);

  SmoSaveReq save{};
  // The card goes in with LUID 0 and the list index kSmoNone, which marks it as new; SMO chooses
  // the identifier. The mask 0x7F contains all seven days, so the start already lies on a mask day
  // and is not moved.
  save.card = MakeCard(kSmoType40, D(2026, 6, 12, 9, 0), kSmoRepWeekly, kSmoFlagWanted, 0);
  save.card.b[kSmoCardWeekdays] = 0x7F;
  save.index = kSmoNone;
  save.mode = 1;
  Request(MAPI_SMO_SAVE_REQ, save);
  // A second card in the same breath is saved after the first is answered.
  SmoSaveReq second = save;
  second.card = MakeCard(kSmoType40, D(2026, 6, 13, 9, 0), kSmoRepSingle, 0, 0);
  // Sent without waiting for the first answer, so SMO receives it while the first save may still
  // be under way with the file server.
  Request(MAPI_SMO_SAVE_REQ, second);
  const Got c1 = WaitFor(MAPI_SMO_SAVE_CNF, &at);
  ASSERT_EQ(c1.op, MAPI_SMO_SAVE_CNF);
  // The cursor stands behind the first confirmation, so this can only be the second one.
  const Got c2 = WaitFor(MAPI_SMO_SAVE_CNF, &at);
  ASSERT_EQ(c2.op, MAPI_SMO_SAVE_CNF);
  // The index field of this confirmation holds the LUID, which is why it also leads to the file.
  const uint16_t luid1 = c1.as<SmoSaveCnf>().index, luid2 = c2.as<SmoSaveCnf>().index;
  EXPECT_NE(luid1, luid2);
  EXPECT_EQ(luid1 & 1, 1);
  EXPECT_TRUE(std::filesystem::exists(Host(CardPath(luid1))));
  EXPECT_TRUE(std::filesystem::exists(Host(CardPath(luid2))));
  SmoCard stored;
  ASSERT_TRUE(ReadCard(luid1, &stored));
  // The request carried the wanted flag alone. SMO armed the card itself, as its alarm lies ahead
  // of the clock.
  EXPECT_NE(stored.b[kSmoCardFlags] & kSmoFlagArmed, 0);
  size_t from = 0;
  // The first card's alarm is programmed. The second card wants no alarm and has no part in this.
  EXPECT_EQ(WaitFor(MOBI_CLK_ALARM_SETUP_REQ, &from).as<ClkAlarmSetupReq>().value, D(2026, 6, 12, 9, 0));

  SmoReadReq read{};
  // With kind 1 the index is a LUID. The time slot test uses kind 0, where it is a position in the
  // list.
  read.index = luid2, read.kind = 1, read.selection = 0xFF;
  Request(MAPI_SMO_READ_REQ, read);
  const Got r = WaitFor(MAPI_SMO_READ_CNF, &at);
  ASSERT_EQ(r.op, MAPI_SMO_READ_CNF);
  EXPECT_EQ(smo_Get32(r.as<SmoReadCnf>().card.b + kSmoCardStart), D(2026, 6, 13, 9, 0));

  SmoDeleteReq del{};
  del.index = luid2, del.mode = 1, del.selection = 0xFF;
  Request(MAPI_SMO_DELETE_REQ, del);
  ASSERT_EQ(WaitFor(MAPI_SMO_DELETE_CNF, &at).op, MAPI_SMO_DELETE_CNF);
  EXPECT_FALSE(std::filesystem::exists(Host(CardPath(luid2))));
  // The same read request as before now fails, so the card is gone from SMO's table and not just
  // from the folder.
  Request(MAPI_SMO_READ_REQ, read);
  const Got e = WaitFor(MAPI_SMO_READ_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMO_READ_ERR);
  EXPECT_EQ(e.as<SmoReadErr>().cause, kSmoCauseNotFound);

  // An invalid card is refused.
  SmoSaveReq bad = save;
  // The rest of this request is the one accepted above, so the type is what gets it refused.
  bad.card.b[kSmoCardType] = 0x03;
  Request(MAPI_SMO_SAVE_REQ, bad);
  const Got be = WaitFor(MAPI_SMO_SAVE_ERR, &at);
  ASSERT_EQ(be.op, MAPI_SMO_SAVE_ERR);
  EXPECT_EQ(be.as<SmoSaveErr>().cause, kSmoCauseInvalid);
}

TEST_F(SmoProcessTest, ClockChangesMoveTheCards) {
  // The two cards start an hour apart and differ in the fixed time flag. After a move by one hour
  // both must stand at 10:00.
  PutCard(MakeCard(kSmoType10, D(2026, 6, 11, 9, 0), kSmoRepSingle, kSmoFlagWanted | kSmoFlagArmed, 1));
  PutCard(MakeCard(kSmoType10, D(2026, 6, 11, 10, 0), kSmoRepSingle, kSmoFlagFixedTime, 3));
  Start();
  SimCardIn();
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);

  // The zone moves one hour east: the card without fixed time moves with it.
  auto* m = static_cast<SmoDateTimeInd*>(RtkGetMemory(sizeof(SmoDateTimeInd)));
  // The block is filled field by field. The zone change sits in the top byte, and the 4 given here
  // shifts 9:00 to 10:00, so one unit is a quarter of an hour.
  m->value = kNow, m->unused = 0, m->zone_change = 4u << 24, m->changed = 1;
  SendToSmo(MOBI_CLK_TIME_DATE_SETUP_IND, m);
  size_t from = 0;
  // The first setup comes from the start-up, for 9:00. It is taken off so that the next wait finds
  // the one caused by the zone change.
  WaitFor(MOBI_CLK_ALARM_SETUP_REQ, &from);
  const Got moved = WaitFor(MOBI_CLK_ALARM_SETUP_REQ, &from);
  ASSERT_EQ(moved.op, MOBI_CLK_ALARM_SETUP_REQ);
  EXPECT_EQ(moved.as<ClkAlarmSetupReq>().value, D(2026, 6, 11, 10, 0));
  SmoCard c;
  ASSERT_TRUE(ReadCard(1, &c));
  EXPECT_EQ(smo_Get32(c.b + kSmoCardStart), D(2026, 6, 11, 10, 0));
  ASSERT_TRUE(ReadCard(3, &c));
  // The card with fixed time keeps the 10:00 it was stored with.
  EXPECT_EQ(smo_Get32(c.b + kSmoCardStart), D(2026, 6, 11, 10, 0));

  // The clock set a day later: the card's alarm has passed and fires.
  m = static_cast<SmoDateTimeInd*>(RtkGetMemory(sizeof(SmoDateTimeInd)));
  // The zone change is 0 this time, so the cards keep their times and just the present moves, to a
  // day after the alarm.
  m->value = D(2026, 6, 12, 12, 0), m->unused = 0, m->zone_change = 0, m->changed = 1;
  SendToSmo(MOBI_CLK_TIME_DATE_SETUP_IND, m);
  const Got alarm = WaitFor(MAPI_SMO_ALARM_IND, &at);
  ASSERT_EQ(alarm.op, MAPI_SMO_ALARM_IND);
  EXPECT_EQ(alarm.as<SmoAlarmInd>().types, kSmoType10);
  ASSERT_TRUE(ReadCard(1, &c));
  // The card is treated as at start-up: disarmed and waiting to be displayed.
  EXPECT_EQ(c.b[kSmoCardFlags] & (kSmoFlagArmed | kSmoFlagToBeDisplayed), kSmoFlagToBeDisplayed);
}

// Fired cards wait to be displayed: read earliest and latest, then cleared.
TEST_F(SmoProcessTest, EventsWaitingToBeDisplayedAndTheirClearing) {
  const uint8_t waiting = kSmoFlagWanted | kSmoFlagToBeDisplayed;
  // Sorted by date, the cards stand in the list in the reverse order of their LUIDs: position 0 is
  // the 7th (LUID 5), position 1 the 8th (LUID 3) and position 2 the 9th (LUID 1).
  PutCard(MakeCard(kSmoType10, D(2026, 6, 9, 9, 0), kSmoRepSingle, waiting, 1));
  PutCard(MakeCard(kSmoType10, D(2026, 6, 8, 9, 0), kSmoRepSingle, waiting, 3));
  PutCard(MakeCard(kSmoType10, D(2026, 6, 7, 9, 0), kSmoRepSingle, 0, 5));  // not waiting
  Start();
  SimCardIn();
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);
  // The index is a position in the list or kSmoNone. From a position, kind 5 goes to the next
  // waiting card and kind 4 to the one before; without a position they give the earliest and the
  // latest. Kind 0 reads the position itself.
  const struct {
    uint16_t index;
    uint8_t kind;
    uint16_t luid;  // 0: not found
    uint8_t cause;
  } cases[] = {
      {kSmoNone, 5, 3, 0},  // the earliest display time
      {kSmoNone, 4, 1, 0},  // the latest
      {1, 5, 1, 0},         // after the one at position 1 (the 8th)
      {2, 4, 3, 0},         // before the 9th
      {0, 0, 0, 1},         // position 0 (the 7th) is not waiting
      {kSmoNone, 3, 0, 1},
  };
  for (const auto& c : cases) {
    SmoToBeDisplayedReq q{};
    q.index = c.index, q.selection = 0xFF, q.kind = c.kind;
    Request(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_REQ, q);
    if (c.luid != 0) {
      const Got r = WaitFor(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF, &at);
      ASSERT_EQ(r.op, MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF) << int(c.kind);
      EXPECT_EQ(smo_Get16(r.as<SmoReadCnf>().card.b + kSmoCardLuid), c.luid) << c.index << " " << int(c.kind);
    } else {
      const Got e = WaitFor(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_ERR, &at);
      ASSERT_EQ(e.op, MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_ERR) << int(c.kind);
      EXPECT_EQ(e.as<SmoToBeDisplayedErr>().cause, c.cause);
    }
  }
  // Clearing the 8th's waiting state (position 1); again gives cause 1.
  SmoDisplayStatusReq clear{};
  // The request names a position, not a LUID: position 1 is the card with LUID 3, whose file is
  // read below.
  clear.position = 1;
  Request(MAPI_SMO_UPDATE_DISPLAY_STATUS_REQ, clear);
  ASSERT_EQ(WaitFor(MAPI_SMO_UPDATE_DISPLAY_STATUS_CNF, &at).op, MAPI_SMO_UPDATE_DISPLAY_STATUS_CNF);
  SmoCard card;
  ASSERT_TRUE(ReadCard(3, &card));
  EXPECT_EQ(card.b[kSmoCardFlags] & kSmoFlagToBeDisplayed, 0);
  // The card is still in the list but no longer waiting, which has a cause of its own rather than
  // that of a missing card.
  Request(MAPI_SMO_UPDATE_DISPLAY_STATUS_REQ, clear);
  const Got e = WaitFor(MAPI_SMO_UPDATE_DISPLAY_STATUS_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMO_UPDATE_DISPLAY_STATUS_ERR);
  EXPECT_EQ(e.as<SmoDisplayStatusErr>().cause, kSmoCauseCleared);
  SmoToBeDisplayedReq q{};
  // The same question gave LUID 3 before the clearing. Now the card of the 9th is the earliest one
  // waiting.
  q.index = kSmoNone, q.selection = 0xFF, q.kind = 5;
  Request(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_REQ, q);
  const Got r = WaitFor(MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF, &at);
  ASSERT_EQ(r.op, MAPI_SMO_READ_TO_BE_DISPLAY_EVENT_CNF);
  EXPECT_EQ(smo_Get16(r.as<SmoReadCnf>().card.b + kSmoCardLuid), 1);
}

TEST_F(SmoProcessTest, TimeSlotStatus) {
  PutCard(MakeCard(kSmoType10, D(2026, 6, 12, 9, 0), kSmoRepSingle, 0, 1));  // 9:00 to 10:00
  PutCard(MakeCard(kSmoType20, D(2026, 6, 1, 8, 0), kSmoRepDaily, 0, 3));    // every day at 8:00
  PutCard(MakeCard(kSmoType80, D(2026, 6, 12, 7, 0), kSmoRepSingle, 0, 5));  // no end
  Start();
  SimCardIn();
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);
  // Events counts the occurrences in the slot and cards the different cards behind them. In the
  // fourth case card 1 is still running at 9:30 and the daily card occurs on the 13th and 14th,
  // which makes 3 events of 2 cards.
  const struct {
    PackedDateTime t1, t2;
    uint8_t selection;
    uint16_t events, cards;
    std::vector<uint16_t> luids;  // in the order listed
  } cases[] = {
      {D(2026, 6, 12, 8, 0), D(2026, 6, 12, 8, 0), 0xFF, 1, 1, {3}},       // a daily event exactly
      {D(2026, 6, 12, 9, 0), D(2026, 6, 12, 9, 0), 0xFF, 1, 1, {1}},
      {D(2026, 6, 12, 6, 0), D(2026, 6, 12, 9, 30), 0xFF, 3, 3, {5, 3, 1}},  // sorted by event
      {D(2026, 6, 12, 9, 30), D(2026, 6, 14, 12, 0), 0xFF, 3, 2, {1, 3}},    // running at T1; 13th, 14th
      {D(2026, 6, 12, 6, 0), D(2026, 6, 12, 9, 30), kSmoType80, 1, 1, {5}},
      {D(2026, 6, 13, 12, 0), D(2026, 6, 13, 13, 0), 0xFF, 0, 0, {}},
  };
  for (const auto& c : cases) {
    // Both ends of the slot belong to it: the first two cases have equal ends and still find the
    // event that starts at that moment.
    SmoTimeSlotReq q{};
    q.start = c.t1, q.end = c.t2, q.selection = c.selection;
    Request(MAPI_SMO_TIME_SLOT_STATUS_REQ, q);
    const Got r = WaitFor(MAPI_SMO_TIME_SLOT_STATUS_CNF, &at);
    ASSERT_EQ(r.op, MAPI_SMO_TIME_SLOT_STATUS_CNF);
    const auto cnf = r.as<SmoTimeSlotCnf>();
    EXPECT_EQ(cnf.events, c.events) << c.t1;
    EXPECT_EQ(cnf.cards, c.cards) << c.t1;
    EXPECT_EQ(cnf.found, c.cards > 0 ? 1 : 0);
    // List positions: the cards sorted by origin, luid 5 (7:00), 1, then the daily one.
    for (size_t i = 0; i < kSmoSlotPositions; ++i) {
      // Positions beyond the cards found must be kSmoNone, so a reader can stop at the first of
      // them.
      if (i >= c.luids.size()) {
        EXPECT_EQ(cnf.positions[i], kSmoNone);
        continue;
      }
      SmoReadReq read{};
      // The answer gives list positions. Reading each one back by kind 0 yields the LUID to
      // compare, and proves that the position is valid for a later request.
      read.index = cnf.positions[i], read.selection = 0xFF, read.kind = 0;
      Request(MAPI_SMO_READ_REQ, read);
      const Got card = WaitFor(MAPI_SMO_READ_CNF, &at);
      ASSERT_EQ(card.op, MAPI_SMO_READ_CNF);
      EXPECT_EQ(smo_Get16(card.as<SmoReadCnf>().card.b + kSmoCardLuid), c.luids[i]) << c.t1 << " " << i;
    }
  }
  // T1 after T2: a defence and no answer.
  SmoTimeSlotReq q{};
  q.start = D(2026, 6, 13, 0, 0), q.end = D(2026, 6, 12, 0, 0), q.selection = 0xFF;
  Request(MAPI_SMO_TIME_SLOT_STATUS_REQ, q);
  SmoListStatusReq ls{};
  ls.selection = 0xFF, ls.filter = 0xFF;
  // This second request serves as a marker. SMO takes its messages in order, so once the list
  // status is answered the bad slot has been dealt with, and the count of 6 confirmations belongs
  // to the six cases above.
  Request(MAPI_SMO_LIST_STATUS_REQ, ls);
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_CNF, &at).op, MAPI_SMO_LIST_STATUS_CNF);
  EXPECT_EQ(Count(MAPI_SMO_TIME_SLOT_STATUS_CNF), 6u);
  EXPECT_TRUE(defences_.Reported(kSmoDefTimeSlot));
}

TEST_F(SmoProcessTest, DeletesByKindAndByDate) {
  // One card before the limit of 10 June, one after it, one that repeats across it and one of a
  // type that the first request does not select.
  PutCard(MakeCard(kSmoType10, D(2026, 6, 1, 9, 0), kSmoRepSingle, 0, 1));
  PutCard(MakeCard(kSmoType10, D(2026, 6, 20, 9, 0), kSmoRepSingle, 0, 3));
  PutCard(MakeCard(kSmoType20, D(2026, 6, 1, 8, 0), kSmoRepDaily, 0, 5));
  PutCard(MakeCard(kSmoType80, D(2026, 6, 2, 8, 0), kSmoRepSingle, 0, 7));
  Start();
  SimCardIn();
  size_t at = 0;
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);

  // Up to 10 June, types 0x10 and 0x20: card 1 goes, the daily card loses its
  // events up to then, the later card and the unselected type stay.
  SmoDeleteReq del{};
  // With no index the request works on all cards of the selected types, up to and including the
  // given moment.
  del.date_time = D(2026, 6, 10, 12, 0), del.index = kSmoNone, del.selection = kSmoType10 | kSmoType20;
  Request(MAPI_SMO_DELETE_REQ, del);
  const Got d1 = WaitFor(MAPI_SMO_DELETE_CNF, &at);
  ASSERT_EQ(d1.op, MAPI_SMO_DELETE_CNF);
  EXPECT_EQ(d1.as<SmoDeleteCnf>().index, kSmoNone);
  SmoCard c;
  EXPECT_FALSE(ReadCard(1, &c));
  EXPECT_TRUE(ReadCard(3, &c));
  EXPECT_TRUE(ReadCard(7, &c));
  ASSERT_TRUE(ReadCard(5, &c));
  // The event of 10 June at 8:00 still lies before the limit of 12:00, so the series now begins on
  // the 11th. The origin moves along with the start, or the removed events would still belong to
  // the card.
  EXPECT_EQ(smo_OriginDateTime(c), D(2026, 6, 11, 8, 0));
  EXPECT_EQ(smo_Get32(c.b + kSmoCardStart), D(2026, 6, 11, 8, 0));

  // Nothing of the selection up to the date: cause 2.
  del.date_time = D(2026, 6, 5, 0, 0), del.selection = kSmoType10;
  // The one card of type 0x10 left is that of 20 June, later than the limit. Finding nothing to
  // delete is an error and not an empty success.
  Request(MAPI_SMO_DELETE_REQ, del);
  const Got e = WaitFor(MAPI_SMO_DELETE_ERR, &at);
  ASSERT_EQ(e.op, MAPI_SMO_DELETE_ERR);
  EXPECT_EQ(e.as<SmoDeleteErr>().cause, kSmoCauseNotFound);

  // Every card of type 0x10 and 0x80, whatever its date.
  del.date_time = 0, del.selection = kSmoType10 | kSmoType80;
  // A date of 0 lifts the limit, so the card of 20 June goes now, although the same type was
  // spared twice before.
  Request(MAPI_SMO_DELETE_REQ, del);
  ASSERT_EQ(WaitFor(MAPI_SMO_DELETE_CNF, &at).op, MAPI_SMO_DELETE_CNF);
  EXPECT_FALSE(ReadCard(3, &c));
  EXPECT_FALSE(ReadCard(7, &c));
  EXPECT_TRUE(ReadCard(5, &c));
  SmoListStatusReq ls{};
  ls.selection = 0xFF, ls.filter = 0xFF;
  Request(MAPI_SMO_LIST_STATUS_REQ, ls);
  // Just the daily card is left, in the list as well as in the folder.
  EXPECT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_CNF, &at).as<SmoListStatusCnf>().total, 1);
}

TEST_F(SmoProcessTest, ShutDownInIdleIsConfirmedAtOnce) {
  Start();
  SimCardIn();
  size_t at = 0;
  // The indication shows that the scan has ended, so the shut-down request meets SMO at rest with
  // no file work open.
  ASSERT_EQ(WaitFor(MAPI_SMO_LIST_STATUS_IND, &at).op, MAPI_SMO_LIST_STATUS_IND);
  SendToSmo(MAPI_MEA_SHUT_DOWN_APPLI_REQ, RtkGetMemory(12));
  size_t from = 0;
  ASSERT_EQ(WaitFor(MAPI_MEA_SHUT_DOWN_APPLI_CNF, &from).op, MAPI_MEA_SHUT_DOWN_APPLI_CNF);
}

}  // namespace
