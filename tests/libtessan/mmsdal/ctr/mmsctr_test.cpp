// The MMS controller over the real engine: the engine start, the
// confirmation of each request (id + 1, its length, the status), the
// semaphore the MMI waits on, an asynchronous create's completion and the
// header fields it then answers, terminate in both states, and the token
// answer by status.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/mmscommon/srce/owwrapper.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/EV/EVMgr/evmgr.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/Mms/tsnmmslib/mm/mm.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_types.h"
#include "libtessan/Mms/tsnmmslib/mm/mm_utils.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/mmsdal/ctr/mmsctr.h"
#include "libtessan/mmsdal/dal/mmsdal0dev.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::DefenceRecorder;
using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

constexpr uint8_t kSideTask = 1;
using Side = handset_testing::RecordingTask<kSideTask, PID_MMI, PID_SIPRX, PID_MMSNET>;

// Delivers a message to a state's row (or its default row); the state
// after it.
const RtkTransition* Deliver(const RtkTransition* state, RtkMessage* m) {
  const RtkTransition* row = state;
  while (row->id != m->op && row->id != kRtkIdDefault) ++row;
  RtkReceived r{};
  r.message = m;
  r.kind = kRtkReceivedMessage;
  const RtkTransition* result = row->handler(&r);
  if (row->next == kRtkFromHandler) return result;
  return row->next != nullptr ? row->next : state;
}

class Controller : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MessageRecorder::Get().Clear();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"CtrTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("CtrTstSide");
    Side::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    RtkInitMutex(MMS_SEM_SYNC, 0);
  }
  void TearDown() override {
    if (engine_) DAL_ApplicationUnInitialise();
    mms_InstallDeviceOps(MmsDeviceOps{});
    RtkStop();
  }
  // A request of `bytes` from the MMI with the slots given.
  static RtkMessage* Request(RtkMessageId op, uint16_t bytes, std::vector<uint64_t> slots = {},
                             uint8_t from = PID_MMI) {
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(bytes));
    std::memset(m, 0, bytes);
    m->length = bytes;
    m->tx = RtkAddress(0, from);
    m->rx = RtkAddress(0, PID_MMS);
    m->op = op;
    for (size_t i = 0; i < slots.size(); ++i) std::memcpy(reinterpret_cast<uint8_t*>(m) + 8 + 8 * i, &slots[i], 8);
    return m;
  }
  const RtkTransition* Send(const RtkTransition* state, RtkMessage* m) {
    const RtkTransition* next = Deliver(state, m);
    RtkReleaseMemory(m);
    return next;
  }
  void StartEngine() {
    auto* m = Request(MAPI_MMSCTR_DAL_INIT_REQ, 12);
    ASSERT_EQ(Send(a_mmsctr_Init, m), a_mmsctr_Idle);
    engine_ = true;
    const auto got = MessageRecorder::Get().WaitFor(MAPI_MMSCTR_DAL_INIT_REQ, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pid, PID_MMI);
    EXPECT_EQ(got[0].bytes.size(), 12u);
    MessageRecorder::Get().Clear();
  }
  // Runs the engine's queued events.
  static void Pump() {
    for (int k = 0; k < 1000 && DAL_ProcessRTOSMessage(-1) == 1; ++k) {
    }
  }
  // The one message the MMI got (none: an empty record).
  static RecordedMessage Answer(RtkMessageId id) {
    const auto got = MessageRecorder::Get().WaitFor(id, 1);
    for (const auto& m : got)
      if (m.op == id) return m;
    return {};
  }
  static bool SemGiven() { return RtkSemConsumeFor(MMS_SEM_SYNC, 0) == RtkOk; }

  handset_testing::TempRoot root_{"mmsctr-test", true};
  DefenceRecorder defences_;
  bool engine_ = false;
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

// Before the engine start only the start, the maintenance requests and
// terminate are served; terminate is confirmed in both states.
TEST_F(Controller, BeforeTheStartOnlyTheStartAndTerminateAreServed) {
  EXPECT_EQ(Send(a_mmsctr_Init, Request(MAPI_MMSCTR_EV_INITIALISE_REQ, 8)), a_mmsctr_Init);
  EXPECT_EQ(Send(a_mmsctr_Init, Request(MAPI_MMSCTR_TERMINATE_REQ, 12)), a_mmsctr_Init);
  EXPECT_EQ(Answer(MAPI_MMSCTR_TERMINATE_CNF).bytes.size(), 20u);
  MessageRecorder::Get().Clear();
  StartEngine();
  EXPECT_EQ(Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_TERMINATE_REQ, 12)), a_mmsctr_Init);
  engine_ = false;
  EXPECT_EQ(Answer(MAPI_MMSCTR_TERMINATE_CNF).bytes.size(), 20u);
}

TEST_F(Controller, EachRequestIsConfirmedWithItsIdPlusOne) {
  StartEngine();
  MessageHeaderList* list = nullptr;
  MessageHeader* header = nullptr;
  struct Row {
    const char* name;
    RtkMessageId op;
    uint16_t bytes;
    std::vector<uint64_t> slots;
    uint16_t cnfBytes;  // 0: no confirmation
    bool statusZero;
    bool sem;
  };
  const std::vector<Row> rows = {
      {"list", MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ, 24, {reinterpret_cast<uintptr_t>(&list), 0xFFFF}, 16, true,
       true},
      {"header of none", MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ, 24, {999, reinterpret_cast<uintptr_t>(&header)},
       16, false, true},
      {"begin update of none", MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ, 16, {999}, 12, false, true},
      {"get cancel of none", MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ, 16, {999}, 16, false, false},
      {"close session", MAPI_MMSCTR_PP_CLOSE_MESSAGE_SESSION_REQ, 16, {5}, 16, true, false},
      {"send", MAPI_MMSCTR_EDIT_SEND_REQ, 8, {}, 0, false, false},
      {"templates", MAPI_MMSCTR_GET_TEMPLATES_REQ, 12, {}, 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MessageRecorder::Get().Clear();
    EXPECT_EQ(Send(a_mmsctr_Idle, Request(r.op, r.bytes, r.slots)), a_mmsctr_Idle);
    EXPECT_EQ(SemGiven(), r.sem);
    if (r.cnfBytes == 0) {
      EXPECT_TRUE(MessageRecorder::Get().WaitUntil([](const auto& g) { return !g.empty(); },
                                                   std::chrono::milliseconds(50))
                      .empty());
      continue;
    }
    const RecordedMessage a = Answer(static_cast<RtkMessageId>(r.op + 1));
    ASSERT_EQ(a.op, r.op + 1);
    EXPECT_EQ(a.bytes.size(), r.cnfBytes);
    EXPECT_EQ(RtkPidOf(a.half(2)), PID_MMS);
    EXPECT_EQ(a.word(8) == 0, r.statusZero) << a.word(8);
  }
  // A request from another process is dropped and reported.
  MessageRecorder::Get().Clear();
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_EV_INITIALISE_REQ, 8, {}, PID_MMSNET));
  EXPECT_TRUE(DefenceRecorder::Reported(0xE8010100 | PID_MMSNET));
  EXPECT_FALSE(SemGiven());
}

// A create is answered by its completion: the new message's id in
// amParam, the record after it; the fields then answer through the
// header-field requests.
TEST_F(Controller, ACreatedEntryCompletesAndItsFieldsAnswer) {
  StartEngine();
  MmsEventHandle record{};
  record.v_MMIEventType = MMI_MM_CREATE_FROM_MSG;
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderInbox;
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, 24,
                              {reinterpret_cast<uintptr_t>(&record), reinterpret_cast<uintptr_t>(h)}));
  EXPECT_EQ(record.callback, reinterpret_cast<void*>(mmsctr8_50MMIEventHandler));
  Pump();
  const RecordedMessage done = Answer(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF);
  ASSERT_EQ(done.op, MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF);
  ASSERT_EQ(done.bytes.size(), sizeof(MmsCtrCompletionCnf));
  EXPECT_EQ(done.word(8), ETSN_FileOpDone);
  const auto id = static_cast<int32_t>(done.word(16));
  EXPECT_GT(id, 0);
  uint64_t at20 = 0;
  std::memcpy(&at20, done.bytes.data() + 20, 8);
  EXPECT_EQ(at20, reinterpret_cast<uintptr_t>(&record));
  EXPECT_EQ(done.word(28), 0u);

  MmsHeaderField f{};
  const auto slot = [](const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); };
  const auto field = [&](RtkMessageId op, uint32_t type, uint64_t folder, uint64_t cls, uint64_t text, uint64_t arg) {
    MessageRecorder::Get().Clear();
    RtkMessage* m = Request(op, sizeof(MmsCtrHeaderFieldReq));
    auto* q = reinterpret_cast<MmsCtrHeaderFieldReq*>(m);
    q->fieldType = type;
    q->messageId = static_cast<uint32_t>(id);
    q->folder = folder;
    q->messageClass = cls;
    q->text = text;
    q->argument = arg;
    Send(a_mmsctr_Idle, m);
    const RecordedMessage a = Answer(static_cast<RtkMessageId>(op + 1));
    EXPECT_EQ(a.bytes.size(), 12u);
    return a.word(8);
  };
  constexpr RtkMessageId kGet = MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ;
  constexpr RtkMessageId kSet = MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ;
  // The folder, into the folder slot.
  EXPECT_EQ(field(kGet, 1, slot(&f.v_Folder), 0, 0, 0), 0u);
  EXPECT_EQ(f.v_Folder, kMmFolderInbox);
  // The sets, between a begin and a commit: a byte field from the low
  // byte, a 16-bit one from the low half, a text by its record.
  MessageRecorder::Get().Clear();
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ, 16, {static_cast<uint64_t>(id)}));
  EXPECT_EQ(Answer(MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_CNF).word(8), 0u);
  EXPECT_TRUE(SemGiven());
  EXPECT_EQ(field(kSet, 0, 0, 0, 0, 1), 0u);
  EXPECT_TRUE(SemGiven());
  EXPECT_EQ(field(kSet, 21, 0, 0, 0, 129), 0u);
  uint16_t hello[] = {'H', 'i', 0};
  MSafeString subject{nullptr, sizeof hello, hello};
  EXPECT_EQ(field(kSet, 13, 0, 0, slot(&subject), 0), 0u);
  MessageRecorder::Get().Clear();
  record.v_MMIEventType = MMI_MM_COMMIT_UPDATE_MSG;
  record.v_MessageId = static_cast<uint32_t>(id);
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ, 16, {slot(&record)}));
  Pump();
  EXPECT_EQ(Answer(MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF).word(8), ETSN_FileOpDone);
  EXPECT_TRUE(SemGiven());
  // The gets: a byte into the top byte, 16 bits into the high half.
  f.v_Argument = 0x00ABCDEF;
  EXPECT_EQ(field(kGet, 0, 0, 0, 0, slot(&f.v_Argument)), 0u);
  EXPECT_EQ(f.v_Argument, 0x01ABCDEFu);
  f.v_Argument = 0;
  EXPECT_EQ(field(kGet, 21, 0, 0, 0, slot(&f.v_Argument)), 0u);
  EXPECT_EQ(f.v_Argument >> 16, 129u);
  MSafeString got{};
  EXPECT_EQ(field(kGet, 13, 0, 0, slot(&got), 0), 0u);
  ASSERT_NE(got.text, nullptr);
  EXPECT_EQ(got.text[0], 'H');
  EXPECT_EQ(got.text[1], 'i');
  if (got.release != nullptr) got.release(&got);
  // Type 23 and one past the table: no field; a set of 18 answers 0.
  EXPECT_EQ(field(kGet, 23, 0, 0, 0, slot(&f.v_Argument)), 800u);
  EXPECT_EQ(field(kGet, 25, 0, 0, 0, slot(&f.v_Argument)), 800u);
  EXPECT_EQ(field(kSet, 18, 0, 0, 0, 1), 0u);
}

// The maintenance requests, served before the start too: every file of
// the four message boxes goes, the root's stays; the index is dumped.
TEST_F(Controller, DeleteAllEmptiesTheMessageBoxes) {
  const uint16_t a[] = {'a', 0};
  const uint16_t b[] = {'b', '.', 'x', 0};
  const uint16_t index[] = {'1', 0};
  for (uint16_t dir = 11; dir <= 14; ++dir) {
    ASSERT_EQ(mmscommon0_0TFSCreateFile(dir, a, "one", 3), 0) << dir;
    ASSERT_EQ(mmscommon0_0TFSCreateFile(dir, b, "two", 3), 0) << dir;
  }
  ASSERT_EQ(mmscommon0_0TFSCreateFile(10, a, "root", 4), 0);
  EXPECT_EQ(Send(a_mmsctr_Init, Request(MMSDAL_DELETE_ALL_MSGBOX_REQ, 8)), a_mmsctr_Init);
  uint32_t size = 0;
  for (uint16_t dir = 11; dir <= 14; ++dir) {
    EXPECT_NE(mmscommon0_7TFSGetFileSize(dir, a, &size), 0) << dir;
    EXPECT_NE(mmscommon0_7TFSGetFileSize(dir, b, &size), 0) << dir;
  }
  EXPECT_EQ(mmscommon0_7TFSGetFileSize(10, a, &size), 0);
  ASSERT_EQ(mmscommon0_0TFSCreateFile(11, index, "\x01\x02idx", 5), 0);
  mms_dump = 1;
  EXPECT_EQ(Send(a_mmsctr_Init, Request(MMSDAL_DUMP_MM_FILE_REQ, 8)), a_mmsctr_Init);
  mms_dump = 0;
  EXPECT_EQ(mmscommon0_7TFSGetFileSize(11, index, &size), 0);
  EXPECT_EQ(size, 5u);
}

// ---- The token answer ----

std::vector<std::pair<uint32_t, uint32_t>> g_ends;

class TokenAnswer : public Controller {
 protected:
  void SetUp() override {
    Controller::SetUp();
    g_ends.clear();
    MmsToolkitCalls calls;
    calls.HandleMsgEnd = [](uint32_t h, uint32_t s) {
      g_ends.emplace_back(h, s);
      return 0;
    };
    mms_InstallToolkitCalls(calls);
    std::memset(&gs_SRWaitingMsg, 0, sizeof gs_SRWaitingMsg);
    gs_SRWaitingMsg.number = 77;
    gs_SRWaitingMsg.kind = kSrWaitingGet;
    gv_transaction_cancel = 0;
  }
  void TearDown() override {
    mms_InstallToolkitCalls(MmsToolkitCalls{});
    gv_StorageRequest = SR_INITIAL;
    gv_transaction_cancel = 0;
    Controller::TearDown();
  }
  void Answer(const char* token, int32_t status, uint8_t from = PID_SIPRX) {
    RtkMessage* m = Request(MAPI_MMSCTR_SIP_RECV_REQ, sizeof(MmsCtrSipRecvReq), {}, from);
    auto* q = reinterpret_cast<MmsCtrSipRecvReq*>(m);
    std::strncpy(q->token, token, sizeof q->token - 1);
    q->status = status;
    Send(a_mmsctr_Idle, m);
  }
};

TEST_F(TokenAnswer, ByStatusTokenAndState) {
  struct Row {
    const char* name;
    uint32_t state;
    bool cancel;
    const char* token;
    int32_t status;
    bool ended;           // through the HTTP client's end, with
    uint32_t engine;      // the engine status it translates to
    uint32_t stateAfter;
  };
  const Row rows[] = {
      {"400", SR_REQEUST, false, "4712", 400, true, 905, SR_INITIAL},
      {"401", SR_REQEUST, false, "4712", 401, true, 908, SR_INITIAL},
      {"404", SR_REQEUST, false, "4712", 404, true, 911, SR_INITIAL},
      {"500", SR_REQEUST, false, "4712", 500, true, 910, SR_INITIAL},
      {"503", SR_REQEUST, false, "4712", 503, true, 1016, SR_INITIAL},
      // These end with 905 in the engine's transport, not translated.
      {"empty token", SR_REQEUST, false, "", 200, false, 0, SR_INITIAL},
      {"nothing waits", SR_INITIAL, false, "4712", 200, false, 0, SR_INITIAL},
      {"cancelled", SR_REQEUST, true, "4712", 404, false, 0, SR_REQEUST},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    g_ends.clear();
    gv_StorageRequest = r.state;
    gv_transaction_cancel = r.cancel ? 1 : 0;
    Answer(r.token, r.status);
    EXPECT_EQ(gv_transaction_cancel.load(), 0);
    EXPECT_EQ(gv_StorageRequest, r.stateAfter);
    EXPECT_EQ(gs_SRWaitingMsg.token[0], '\0');
    if (r.ended) {
      ASSERT_EQ(g_ends.size(), 1u);
      EXPECT_EQ(g_ends[0].first, 77u);
      EXPECT_EQ(g_ends[0].second, r.engine);
    } else {
      EXPECT_TRUE(g_ends.empty());
    }
  }
}

// 399 is no error: the waiting GET goes with its token (the client, not
// started here, refuses it with a status of its own, never 905).
TEST_F(TokenAnswer, A399WithATokenSendsTheRequest) {
  gv_StorageRequest = SR_REQEUST;
  Answer("4712", 399);
  EXPECT_STREQ(gs_SRWaitingMsg.token, "4712");
  EXPECT_EQ(gv_StorageRequest, SR_INITIAL);
  for (const auto& e : g_ends) EXPECT_NE(e.second, 905u);
}

TEST_F(TokenAnswer, AnAnswerFromAnotherProcessIsIgnored) {
  gv_StorageRequest = SR_REQEUST;
  Answer("4712", 404, PID_MMI);
  EXPECT_EQ(gv_StorageRequest, SR_REQEUST);
  EXPECT_TRUE(g_ends.empty());
}

}  // namespace

namespace {

// The posted-events mark is answered on its second pass only, so the
// wake-ups of the events posted before it run first.
TEST_F(Controller, ThePostedEventsMarkIsAnsweredOnItsSecondPass) {
  StartEngine();
  RtkInitMutex(MMS_SEM_SYNC, 0);
  auto mark = [](uint16_t pass) {
    auto* m = reinterpret_cast<MmsCtrDalPostMsg*>(Request(MAPI_MMSCTR_DAL_POST_MSG, sizeof(MmsCtrDalPostMsg)));
    m->event = kMmsCtrPostedEventsMark;
    m->param1 = pass;
    return &m->header;
  };
  Send(a_mmsctr_Idle, mark(0));
  EXPECT_FALSE(SemGiven());
  Send(a_mmsctr_Idle, mark(1));
  EXPECT_TRUE(SemGiven());
}

// The save the compose screen posts reaches the editor through the engine's
// event queue: an editor started on a new entry packs its message into the
// store and the MMI gets the save confirmation.
TEST_F(Controller, APostedSaveReachesTheEditorAndIsConfirmed) {
  StartEngine();
  MmsEventHandle entry{};
  entry.v_MMIEventType = MMI_MM_CREATE_FROM_MSG;
  auto* h = static_cast<MessageHeader*>(MMS_MemMgr_Callocate(1, sizeof(MessageHeader)));
  h->release = FreeDynamicMessageHeader;
  h->type = 3;
  h->folder = kMmFolderOutbox;
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, 24,
                              {reinterpret_cast<uintptr_t>(&entry), reinterpret_cast<uintptr_t>(h)}));
  Pump();
  const auto id = static_cast<uint32_t>(Answer(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF).word(16));
  ASSERT_GT(id, 0u);
  MessageRecorder::Get().Clear();
  MmsEventHandle editor{};
  editor.v_MMIEventType = MMI_EV_CREATE_MSG;
  editor.v_MessageId = id;
  editor.param[3] = 4;  // a presentation
  Send(a_mmsctr_Idle, Request(MAPI_MMSCTR_EV_CREATE_DOC_REQ, 16, {reinterpret_cast<uintptr_t>(&editor)}));
  Pump();
  ASSERT_EQ(Answer(MAPI_MMSCTR_EV_CREATE_DOC_CNF).word(8), 0u);
  MessageRecorder::Get().Clear();
  // The editor's events as the MMI posts them: a slide with a letter, then the save.
  const auto post = [&](uint32_t event, uintptr_t value) {
    auto* m = reinterpret_cast<MmsCtrDalPostMsg*>(Request(MAPI_MMSCTR_DAL_POST_MSG, sizeof(MmsCtrDalPostMsg)));
    m->event = event;
    m->param2 = value;
    Send(a_mmsctr_Idle, &m->header);
    Pump();
  };
  auto* slide = static_cast<EvSlideRequest*>(MMS_MemMgr_Callocate(1, sizeof(EvSlideRequest)));
  slide->release = MMS_MemMgr_Deallocate;
  slide->duration = 4000;
  post(ETSN_Resume, 0);
  post(ETSN_InsertNewSlide, reinterpret_cast<uintptr_t>(slide));
  post(ETSN_Character, 'x');
  MessageRecorder::Get().Clear();
  post(ETSN_SaveMsg, 0);
  const RecordedMessage saved = Answer(MAPI_MMSCTR_EDIT_SAVE_CNF);
  ASSERT_EQ(saved.op, MAPI_MMSCTR_EDIT_SAVE_CNF);
  EXPECT_EQ(saved.word(8), ETSN_FileOpDone);
  EV_Uninitialize();
  Pump();
}

}  // namespace
