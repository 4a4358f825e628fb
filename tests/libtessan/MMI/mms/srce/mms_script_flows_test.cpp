// The MMS screen scripts of the message boxes and the notifications run
// by the interpreter with the MMS module bound: the MMI's dispatcher on
// the test thread, a test controller answering the synchronous requests
// on semaphore 26 with a header list, and recorders for what the MMI
// sends. The tracking records name every script entered.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/ed/ed0.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/devices/board_abi.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

// The task number doubles as the index into tasks_, which is sized kMmiTask + 1, so raising it
// grows that table as well.
constexpr uint8_t kMmiTask = 10;
constexpr uint8_t kSideTask = 2;

// Shared by the tests and Controller: a test fills the rows and g_list.count before the event that
// makes the MMI ask for the list. There is room for two rows, so count must not exceed 2.
MessageHeader g_headers[2] = {};
MessageHeaderList g_list{nullptr, 0, g_headers};

// The test controller: the box's list for a list request, then the
// semaphore back for every synchronous request.
int Controller(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  if (m->op == MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ) {
    // The request's first slot carries the address of the requester's own pointer variable.
    // Storing &g_list there hands over the list by address, not as a copy.
    const auto* req = reinterpret_cast<const MmsCtrTwoSlotReq*>(m);
    *reinterpret_cast<MessageHeaderList**>(req->first) = &g_list;
  }
  // Comes after the list pointer is stored, because the semaphore is what lets the waiting
  // requester go on and read it.
  if (MmsCtrIsSyncRequest(m->op)) RtkSemProduce(MMS_SEM_SYNC);
  return 0;
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMS, Controller>,
                                       handset_testing::Recorded<PID_MEL>, handset_testing::Recorded<PID_ENV>,
                                       handset_testing::Recorded<PID_HSC>, handset_testing::Recorded<PID_EDP>,
                                       handset_testing::Recorded<PID_STK>, handset_testing::Recorded<PID_SMPB>>;

// Each event takes a round trip: Deliver sends it through the kernel, MmiTask receives it on its
// own task and queues it in inbox_, and the test thread takes it out and dispatches it. Scripts
// therefore run on the thread that makes the assertions, and gs_look can be read without a lock
// once Deliver or Settle returns.
class MmsScriptFlows : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before going on.
    if (HasFatalFailure()) return;
    // Must be set before the kernel starts, since MmiTask uses this pointer without a null check.
    Self() = this;
    MessageRecorder::Get().Clear();
    lk_UnloadScriptImages();
    // Gives each slot a filler definition with no entry function; slot 0, the side task and the
    // MMI task are then overwritten with their own.
    for (auto& t : tasks_) t = {"T", 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"Task0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("MmsFlowSide", 60);
    tasks_[kMmiTask] = {"MmiTask", 55, 65536, MmiTask, 0xFF, 0xFF};
    Side::Place(index_);
    index_[PID_MMI] = {&kMmiDescriptor, 0};
    // The task and process tables must be complete by now, because the kernel is started from
    // them.
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_).Program());
    // On a tick boundary, so that the timers run their whole time.
    plat::board::Clock::Advance(plat::devices::kRelTickNanos -
                                plat::board::Clock::Now() % plat::devices::kRelTickNanos);
    std::string error;
    ASSERT_NE(lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error), nullptr) << error;
    ed_BindModule();
    mms_BindMmiModule();
    lk0_1InitMmi();
    lk1_ResetRout();
    // The state is set directly, so the tests start with an operational MMI without playing
    // through its start-up.
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    // The list and headers are globals that outlive a test; without this reset, rows of an earlier
    // test would turn up in the next one's box.
    g_list.count = 0;
    std::memset(g_headers, 0, sizeof g_headers);
    // The memory check has run: room to spare, no low-memory warning.
    gv_MmsAvailableSpace = 4u << 20;
    lk8_ClearMccHistory();
    // Drops whatever the initialisation above sent, so that a test finds only messages of its own
    // making.
    MessageRecorder::Get().Clear();
  }
  void TearDown() override {
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    lk_ResetMmiModuleTable();
    // The kernel stops before the inbox is emptied and before Self() becomes null: MmiTask uses
    // both, and its loop ends when the receive no longer returns RtkOk.
    RtkStop();
    RtkCloseTimerDevice();
    // Entries that were received but not dispatched still own their message memory. Other kinds,
    // such as timer events, have none to release.
    for (RtkReceived& r : inbox_)
      if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
    inbox_.clear();
    lk3_ClearAllEditBuffers();
    lk_UnloadScriptImages();
    gs_MmsContext = MmsContext{};
    Self() = nullptr;
    HwFixture::TearDown();
  }

  // An event to the MMI, dispatched as its task would.
  void Deliver(uint8_t sender, uint16_t id, std::vector<uint8_t> params = {}) {
    // One block holds the header and the parameters behind it; a key event, for example, adds 7
    // bytes. The size is passed as 16 bits, which limits how long params may be.
    auto* m = static_cast<RtkMessage*>(RtkGetMemory(static_cast<uint16_t>(sizeof(RtkMessage) + params.size())));
    if (!params.empty()) std::memcpy(RtkParams(m), params.data(), params.size());
    Rtk05_2SendMsgToProcess(RtkAddress(0, sender), RtkAddress(0, PID_MMI), id, m);
    RtkReceived r{};
    // Takes the oldest entry of the inbox, so anything left there by an earlier step is dispatched
    // in place of this event. Call Settle first where a step may leave messages behind.
    ASSERT_TRUE(Next(&r));
    lk1_0dispatch(&r);
    // The message stays owned by the receiver through the dispatch and is released here, once the
    // handlers are done with it.
    if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
  }
  // Dispatches what the MMI received until nothing more comes.
  void Settle() {
    RtkReceived r{};
    // Dispatching may make the MMI send itself more messages; the loop picks those up too and ends
    // after 100 ms without a new one.
    while (Poll(&r)) {
      lk1_0dispatch(&r);
      if (r.kind == kRtkReceivedMessage) RtkReleaseMemory(r.message);
    }
  }
  static void Seconds(uint32_t n) {
    // Moves only the board's clock, without real waiting. A timer that expires through it still
    // has to be dispatched, so a Settle follows.
    plat::board::Clock::Advance(static_cast<int64_t>(n) * 1000000000LL);
  }
  void Key(uint8_t code) {
    // The key code is the fifth of the seven parameter bytes; the others stay zero.
    Deliver(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, code, 0, 0});
    Settle();
  }
  // A general information of the controller: type and status.
  void Information(uint32_t type, uint32_t status = 0) {
    std::vector<uint8_t> p(16, 0);
    // The type goes to offset 4 and the status to offset 8, both in host byte order.
    // Information(4, 129) thus sets byte 4 to 4 and byte 8 to 129 on a little-endian host. Only
    // this one event is dispatched; there is no Settle.
    std::memcpy(p.data() + 4, &type, 4);
    std::memcpy(p.data() + 8, &status, 4);
    Deliver(PID_MMS, MAPI_MMSCTR_GENERAL_INFORMATION_IND, p);
  }
  static std::vector<std::string> Entered() {
    const char* names[kLkMccHistorySize];
    // The names come in order of entry, which Current relies on when it takes the last one as the
    // script entered most recently.
    const unsigned n = lk8_MccHistoryNames(names);
    return std::vector<std::string>(names, names + n);
  }
  static bool Entered(const char* name) {
    const auto e = Entered();
    return std::find(e.begin(), e.end(), name) != e.end();
  }
  static std::string Current() {
    const auto e = Entered();
    return e.empty() ? std::string() : e.back();
  }
  // Whether the MMI sent the controller a message of that id (bounded wait).
  static bool SentToController(uint16_t id) {
    auto has = [id](const std::vector<RecordedMessage>& got) {
      return std::any_of(got.begin(), got.end(), [id](const RecordedMessage& m) { return m.pid == PID_MMS && m.op == id; });
    };
    // The recording happens on the side task, so the message may arrive a little after the
    // dispatch. The predicate looks at everything recorded since the last Clear, so a test clears
    // the recorder before the step it wants to check.
    return has(MessageRecorder::Get().WaitUntil(has, std::chrono::seconds(2)));
  }
  static void SetReception(uint8_t mode) {
    // Writes straight into the RAM image of the settings block, where byte 0 is the reception
    // mode: 0 deferred, 1 immediate.
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_RECEIVE_SETTING);
    ASSERT_NE(b, nullptr);
    b[0] = mode;
  }

 private:
  static MmsScriptFlows*& Self() {
    // The kernel calls MmiTask as a static function, so it finds the running fixture through this
    // pointer. Only one fixture can be current at a time.
    static MmsScriptFlows* self = nullptr;
    return self;
  }
  static void* MmiTask(void*) {
    RtkReceived r{};
    while (RtkReceiveOne(kMmiTask, &r) == RtkOk) {
      MmsScriptFlows* self = Self();
      std::lock_guard<std::mutex> lk(self->mu_);
      // The entry is copied but its message pointer is not duplicated: ownership passes to whoever
      // takes it from the inbox, or to TearDown.
      self->inbox_.push_back(r);
      self->cv_.notify_all();
    }
    return nullptr;
  }
  bool Next(RtkReceived* out) {
    std::unique_lock<std::mutex> lk(mu_);
    // The five seconds are real time, not the board's clock. They only bound a failing test; an
    // event that arrives ends the wait at once.
    if (!cv_.wait_for(lk, std::chrono::seconds(5), [&] { return !inbox_.empty(); })) return false;
    *out = inbox_.front();
    inbox_.pop_front();
    return true;
  }

  bool Poll(RtkReceived* out) {
    std::unique_lock<std::mutex> lk(mu_);
    if (!cv_.wait_for(lk, std::chrono::milliseconds(100), [&] { return !inbox_.empty(); })) return false;
    *out = inbox_.front();
    inbox_.pop_front();
    return true;
  }

  static inline RtkFsmControl mmi_fsm_{};
  static inline const RtkProcessRecord kMmiRecords[] = {
      {&mmi_fsm_, nullptr, s_lk_MmiState, kRtkStateMachine, PID_MMI},
  };
  static inline const RtkTaskDescriptor kMmiDescriptor{kMmiRecords, kMmiTask, kMmiTask, 1};
  RtkTaskDefinition tasks_[kMmiTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  // Guards inbox_ between MmiTask, which appends, and the test thread, which takes from the front.
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<RtkReceived> inbox_;
};

// ---- New-message indications ----

TEST_F(MmsScriptFlows, ANotificationAlertsInDeferredModeAndOnlyUpdatesTheIconsInImmediateMode) {
  struct Case {
    uint8_t reception;
    bool alert;
  } const cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.reception});
    SetReception(c.reception);
    // Without this the names entered in the deferred round would still be found in the immediate
    // one, and the expected absences would fail.
    lk8_ClearMccHistory();
    Deliver(PID_MMS, MAPI_MMSDAL_NOTIFY_IND, std::vector<uint8_t>(8, 0));
    EXPECT_TRUE(Entered("mcc_mms_notification"));
    EXPECT_TRUE(Entered("mcc_mms_icon"));
    EXPECT_EQ(Entered("mcc_mms_notification_on"), c.alert);
    EXPECT_EQ(Entered("mcc_mms_beep"), c.alert);
    EXPECT_EQ(Entered("mcc_mms_look_flag"), c.alert);
    // Even the alerting case leaves the menu machine idle: the notification opens no screen that
    // waits for a key.
    EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
}

// ---- General information ----

TEST_F(MmsScriptFlows, EachInformationTypeOpensItsPopupOnceAndTheConfirmationClearsItsFlag) {
  struct Case {
    uint32_t type;
    const char* script;
    uint8_t* flag;
  } const cases[] = {
      {1, "mcc_mms_auto_retrieving_fail", &gv_GeneralInformationPopup_AutoFail},
      {2, "mcc_mms_retrieving_fail_mem_full", &gv_GeneralInformationPopup_MemFull},
      {3, "mcc_mms_max_msg_num_over", &gv_GeneralInformationPopup_MsgFull},
      {25, "mcc_mms_display_error_msg", &gv_GeneralInformationPopup_ErrorMsg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    lk8_ClearMccHistory();
    Information(c.type);
    EXPECT_TRUE(Entered("mcc_mms_general_information"));
    EXPECT_EQ(Current(), c.script);
    EXPECT_EQ(*c.flag, 1);
    EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
    // A second one of the same kind while the pop-up is shown opens none.
    lk8_ClearMccHistory();
    Information(c.type);
    // The flag is still 1 after the second event, not 2: it marks a pop-up as shown and does not
    // count events, so one confirmation is enough to clear it.
    EXPECT_EQ(*c.flag, 1);
    Key(14);
    EXPECT_EQ(*c.flag, 0);
    EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  }
}

TEST_F(MmsScriptFlows, AFailureOfASecondCallShowsNothing) {
  Information(61);
  EXPECT_TRUE(Entered("mcc_mms_general_information"));
  // The general script is also the last one entered, so it went on to no pop-up script for type
  // 61.
  EXPECT_EQ(Current(), "mcc_mms_general_information");
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  EXPECT_EQ(gv_GeneralInformationPopup_ErrorMsg, 0);
}

TEST_F(MmsScriptFlows, DeliveryReportsStackUntilTheCounterIsAboveThree) {
  // Three is the highest count that still opens a pop-up. The report raises it to 4, and
  // confirming brings it back to 3.
  gv_GeneralInformationPopup_DeliveryReport = 3;
  Information(4, 129);
  EXPECT_EQ(Current(), "mcc_mms_delivery_report");
  EXPECT_EQ(gv_GeneralInformationPopup_DeliveryReport, 4);
  EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
  Key(14);
  EXPECT_EQ(gv_GeneralInformationPopup_DeliveryReport, 3);
  gv_GeneralInformationPopup_DeliveryReport = 4;
  lk8_ClearMccHistory();
  Information(4, 129);
  // The report script is still entered at a count of 4, but it leaves the count alone and does not
  // open the confirmation.
  EXPECT_TRUE(Entered("mcc_mms_delivery_report"));
  EXPECT_EQ(gv_GeneralInformationPopup_DeliveryReport, 4);
  EXPECT_NE(gs_look.s_me.state, MCC_CONFIRM_S);
}

// ---- The inbox: a notification retrieved and played ----

TEST_F(MmsScriptFlows, TheIdleViewOpensTheNotificationWhichRetrievesAndPlaysTheMessage) {
  // The play further down needs the client heap. The fixture does not manage it, so the test ends
  // with the matching MMS_MemMgr_Terminate.
  ASSERT_EQ(MMS_MemMgr_Initialise(ga_MmsClientHeap, kMmsClientHeapSize), 1);
  g_headers[0].id = 7;
  g_headers[0].folder = 1;
  g_headers[0].retrievalCondition = 2;  // a deferred notification, not fetched yet
  g_list.count = 1;
  // Stands in for the idle screen's new-message notice; with this flag up, the right softkey leads
  // to the notification view.
  gs_look.v_flag2.fetch_or(FL_NEWMMS_SCREEN);
  Key(kLkKeyRightSoft);
  EXPECT_TRUE(Entered("mcc_mms_notification_view"));
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_inbox_set_data"));
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_list_search_phonebook_name"));
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_list");
  EXPECT_EQ(gv_MmsMsgBoxLocation, 1);
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_MSGBOX_IN_MMS_S);

  // The message opens as its notification; its options: Retrieve.
  Key(14);
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_inbox_notification");
  // The id is that of the header set above, which shows that the selected row, and not just some
  // message, was taken over for the later requests.
  EXPECT_EQ(gs_MmsContext.s_MMIEventHandle.v_MessageId, 7u);
  Key(14);
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_inbox_notification_option");
  MessageRecorder::Get().Clear();
  Key(14);
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_inbox_notification_option_retrieve");
  EXPECT_TRUE(SentToController(MAPI_MMSCTR_TM_GET_MESSAGE_REQ));
  // The script now waits for the controller's answer. Controller only records this request, so the
  // test delivers the confirmation itself.
  EXPECT_EQ(gs_look.s_me.state, MCC_BSRP_S);

  // Fetched: the notice, two seconds, then the play asked of the engine.
  g_headers[0].retrieved = 1;
  MessageRecorder::Get().Clear();
  Deliver(PID_MMS, MAPI_MMSCTR_TM_GET_MESSAGE_CNF, std::vector<uint8_t>(32, 0));
  Settle();
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_inbox_notification_option_retrieve_rsp"));
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_preview_wait");
  // Three seconds on the clock are enough to pass the two-second notice; the Settle after it
  // dispatches the expiry that starts the play.
  Seconds(3);
  Settle();
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_preview_start");
  EXPECT_TRUE(SentToController(MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ));

  // The engine's answer: the play goes on and the keys wait.
  Deliver(PID_MMS, MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF, std::vector<uint8_t>(32, 0));
  Settle();
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_preview_scroll");
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_IN_MMS_S);
  EXPECT_NE(gv_MmsMsgStatus & kMmsMsgStatusPlayed, 0);

  // Back: the view closes and the box list comes again.
  lk8_ClearMccHistory();
  Key(9);
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_preview_exit"));
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_list");
  EXPECT_EQ(gs_look.s_me.state, MCC_GETKEY_MSGBOX_IN_MMS_S);
  Key(15);
  EXPECT_EQ(gs_look.s_me.state, MCC_ZERO_S);
  // The location was 1 while the inbox was open; leaving with the End key sets it back to 0.
  EXPECT_EQ(gv_MmsMsgBoxLocation, 0);
  MMS_MemMgr_Terminate();
}

TEST_F(MmsScriptFlows, AnEmptyBoxSaysSoAndABrokenMessageIsOfferedForDeletion) {
  g_list.count = 0;
  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_menu_msgbox_outbox_set_data"), nullptr);
  Settle();
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_empty"));
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_M);

  // An inbox message of no known status is broken: Yes deletes it.
  lk6_ClearOneContext(kLkLiveContext, 0);
  lk2_11init_menu_edit_fsm();
  g_headers[0].id = 9;
  g_headers[0].folder = 1;
  // The deferred notification in the test above has 2 here; 9 is a value the scripts do not know,
  // which takes the message to the broken-message question.
  g_headers[0].retrievalCondition = 9;
  g_list.count = 1;
  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_menu_msgbox_inbox_set_data"), nullptr);
  Settle();
  ASSERT_EQ(gs_look.s_me.state, MCC_GETKEY_MSGBOX_IN_MMS_S);
  Key(14);
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_broken_message");
  EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
  MessageRecorder::Get().Clear();
  Key(14);
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_option_deleted"));
  EXPECT_TRUE(SentToController(MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ));
}

// ---- The outbox: a message played at once, deleted from its options ----

TEST_F(MmsScriptFlows, AnOutboxMessagePlaysAtOnceAndItsOptionsDeleteIt) {
  ASSERT_EQ(MMS_MemMgr_Initialise(ga_MmsClientHeap, kMmsClientHeapSize), 1);
  g_headers[0].id = 5;
  // Folder 2 is the outbox, where the inbox messages above have 1.
  g_headers[0].folder = 2;
  g_headers[0].read = 1;
  g_list.count = 1;
  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_menu_msgbox_outbox_set_data"), nullptr);
  Settle();
  ASSERT_EQ(gs_look.s_me.state, MCC_GETKEY_MSGBOX_IN_MMS_S);
  MessageRecorder::Get().Clear();
  Key(8);
  // Unlike the inbox notification, this message needs no retrieval, so the key leads directly to
  // the notice before the play.
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_preview_wait");
  Seconds(3);
  Settle();
  EXPECT_TRUE(SentToController(MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ));
  Deliver(PID_MMS, MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF, std::vector<uint8_t>(32, 0));
  Settle();
  ASSERT_EQ(gs_look.s_me.state, MCC_GETKEY_IN_MMS_S);

  // Options: the outbox's first row is Delete; confirmed, the message goes.
  Key(14);
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_option");
  Key(14);
  EXPECT_TRUE(Entered("mcc_mms_menu_outbox_option_index"));
  EXPECT_EQ(Current(), "mcc_mms_menu_msgbox_option_delete");
  EXPECT_EQ(gs_look.s_me.state, MCC_CONFIRM_S);
  // Clears away the play request and the rest, so the delete request found below can only come
  // from the confirming key.
  MessageRecorder::Get().Clear();
  Key(14);
  EXPECT_TRUE(Entered("mcc_mms_menu_msgbox_option_deleted"));
  EXPECT_TRUE(SentToController(MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ));
  EXPECT_EQ(gs_look.s_me.state, MCC_REPORT_S);
  MMS_MemMgr_Terminate();
}

}  // namespace
