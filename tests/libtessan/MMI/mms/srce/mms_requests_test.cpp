// The requests to the MMS controller: each builder's message bytewise, the
// hand-shake behind a controller waiting for the network, and the
// synchronous rendezvous on semaphore 26 with a test controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/MMI/look/srce/lk_toolkit_neighbours.h"
#include "handset_app/rtk/rtk_internal.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk8_mcc_neighbours.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/ring/ring.h"
#include "handset_app/callmgr/callmgr_state.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "handset_app/MMI/settings/set_neighbours.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/libtessan/MMI/mms/srce/mms_picture_fixture.h"
#include "tests/support/temp_root.h"
#include "handset_app/files/ffs.h"
#include "platform/fs/root_fs.h"
#include "platform/png/png_image.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

// Runs the MMI side of the MMS client on the test thread while a side task stands in for the
// processes it talks to and records what they receive. Requests are checked byte by byte,
// controller answers are fed to mms3_51ProcessMessage, and screen operations go through
// mms0_5task, each judged by the messages that follow and by the globals left behind. A
// synchronous request blocks until Controller has written its result and given the semaphore.
// Recorded messages arrive from another thread, so a test waits for the expected ones and clears
// the recorder before the step it measures. Pages, contexts and lists are process-wide, so tests
// put back what they point at locals or change.
constexpr uint8_t kSideTask = 1;

// The list and the header are static because the controller hands out their addresses, which the
// tests then compare with the pointers found in the context.
MessageHeaderList g_list{nullptr, 3, nullptr};
MessageHeader g_header{};
// Counted up on the side task and read on the test thread, hence atomic.
std::atomic<int> g_sync_answers{0};

// The test controller: carries a synchronous request out (a list or a
// header where one is asked for) and gives semaphore 26.
int Controller(RtkReceived* r) {
  // The task also gets other kinds of events than messages; those carry nothing to answer.
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  if (m->op == MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ) {
    // A request carries the addresses to write to in its 8-byte slots. For the list it is the
    // first slot; for a message header the first slot holds the message id and the address is in
    // the second.
    const auto* req = reinterpret_cast<const MmsCtrTwoSlotReq*>(m);
    *reinterpret_cast<MessageHeaderList**>(req->first) = &g_list;
  } else if (m->op == MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_REQ) {
    const auto* req = reinterpret_cast<const MmsCtrTwoSlotReq*>(m);
    auto* info = reinterpret_cast<CurrentSlideInfo*>(req->first);
    // These values reach the slide through mms3_7GetCurrentSlideInfo: 5000 becomes a timing of 5,
    // and the format 0x1A is split into style 0x10, alignment 2 and size 0.
    info->duration = 5000;
    info->textColour = static_cast<int16_t>(0xF800);
    info->textFormat = 0x08 | 0x10 | 0x02;
  } else if (m->op == MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ) {
    const auto* req = reinterpret_cast<const MmsCtrTwoSlotReq*>(m);
    *reinterpret_cast<MessageHeader**>(req->second) = &g_header;
  }
  // The results must be written and the answer counted before the semaphore is given, because the
  // requester runs on at once and reads both.
  if (MmsCtrIsSyncRequest(m->op)) {
    ++g_sync_answers;
    RtkSemProduce(MMS_SEM_SYNC);
  }
  return 0;
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMS, Controller>,
                                       handset_testing::Recorded<PID_SPD>, handset_testing::Recorded<PID_WCTR>,
                                       handset_testing::Recorded<PID_MMI>>;

uint64_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Reads the 8 bytes at an offset of a recorded message. A slot that would run past the end gives
// 0, so asking for offset 8 in a 12-byte message reads nothing outside it.
uint64_t Slot(const RecordedMessage& m, size_t offset) {
  uint64_t v = 0;
  if (offset + 8 <= m.bytes.size()) std::memcpy(&v, m.bytes.data() + offset, 8);
  return v;
}

class MmsRequests : public ::testing::Test {
 protected:
  // Brings up a kernel with two tasks, the test's own and the side task. The side task must be
  // defined and its processes placed in the index before the tables are built from both arrays,
  // and the kernel must run before mms0_0init. The recorder is emptied first, so no message of an
  // earlier test is counted.
  void SetUp() override {
    MessageRecorder::Get().Clear();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MmsReqTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("MmsReqSide");
    Side::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    mms0_0init();
    g_sync_answers = 0;
    gv_MmsWapMmsTaskPending = 0;
  }
  void TearDown() override {
    // The context may still hold addresses of a test's locals, so it is emptied here for all
    // derived fixtures too.
    gs_MmsContext = MmsContext{};
    RtkStop();
  }
  // Runs the builder and returns the one message it sent.
  static RecordedMessage Sent(const std::function<void()>& builder) {
    MessageRecorder::Get().Clear();
    builder();
    const auto got = MessageRecorder::Get().Wait(1);
    EXPECT_EQ(got.size(), 1u);
    // Without a message an empty record is returned; the count check above has then already
    // failed, and the caller's own checks fail too instead of indexing an empty vector.
    return got.empty() ? RecordedMessage{} : got[0];
  }

  handset_testing::DefenceRecorder defences_;
  // One entry for each task number from 0 up to the side task.
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

TEST_F(MmsRequests, HandleRequestsCarryTheHandleAndSetTheirEventType) {
  struct Case {
    void (*builder)();
    RtkMessageId id;
    uint32_t type;
  } const cases[] = {
      {mms2_12MapiMmsctrEVCreateDocReq, MAPI_MMSCTR_EV_CREATE_DOC_REQ, 1},
      {mms2_14MapiMmsctrEVOpenDocReq, MAPI_MMSCTR_EV_OPEN_DOC_REQ, 2},
      {mms2_18MapiMmsctrEVPlayMessageReq, MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ, 3},
      {mms2_24MapiMmsctrMMDeleteMessageReq, MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ, 8},
      {mms2_26MapiMmsctrMMCommitUpdateHeaderReq, MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_REQ, 7},
      {mms2_40MapiMmsctrTMGetMessageReq, MAPI_MMSCTR_TM_GET_MESSAGE_REQ, 10},
      {mms2_41MapiMmsctrTMSendMessageReq, MAPI_MMSCTR_TM_SEND_MESSAGE_REQ, 9},
      {mms2_42MapiMmsctrTMForwardMessageReq, MAPI_MMSCTR_TM_FORWARD_MESSAGE_REQ, 11},
      {mms2_45MapiMmsctrTMProcessAckForMessageReq, MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, 12},
  };
  for (const Case& c : cases) {
    MmsEventHandle& h = gs_MmsContext.s_MMIEventHandle;
    // The engine words are filled with 0x55 first, so finding them zero afterwards proves that the
    // builder cleared them. The message holds the address of the one handle in the context, not a
    // copy: 8 bytes of header and 8 of address make the length 16.
    h.engine[0] = h.engine[1] = h.engine[2] = 0x55;
    const RecordedMessage m = Sent(c.builder);
    EXPECT_EQ(m.op, c.id);
    EXPECT_EQ(m.length(), 16);
    EXPECT_EQ(m.tx(), RtkAddress(0, PID_MMI));
    EXPECT_EQ(Slot(m, 8), Addr(&h));
    EXPECT_EQ(h.v_MMIEventType, c.type);
    EXPECT_EQ(h.engine[0] | h.engine[1] | h.engine[2], 0u);
  }
}

TEST_F(MmsRequests, LayoutsByteWise) {
  // The id and the selector are distinct values, so a slot that took the wrong field would show:
  // 0x1234 must appear in the requests that name a message and 3 in the one for the extractable
  // list.
  gs_MmsContext.s_MMIEventHandle.v_MessageId = 0x1234;
  gs_MmsContext.v_ListSelector = 3;
  struct Case {
    std::function<void()> builder;
    RtkMessageId id;
    uint16_t length;
    std::vector<std::pair<size_t, uint64_t>> slots;  // offset, 8-byte value
  } const cases[] = {
      {mms2_0MapiMmsEditSendReq, MAPI_MMSCTR_EDIT_SEND_REQ, 8, {}},
      {mms2_1MapiMmsEditSaveReq, MAPI_MMSCTR_EDIT_SAVE_REQ, 8, {}},
      {mms2_2MapiMmsGetTemplatesReq, MAPI_MMSCTR_GET_TEMPLATES_REQ, 12, {}},
      {mms2_6MapiMmsctrTerminateReq, MAPI_MMSCTR_TERMINATE_REQ, 12, {}},
      {mms2_13MapiMmsctrEVGetCurrentSlideInfoReq, MAPI_MMSCTR_EV_GET_CURRENT_SLIDE_INFO_REQ, 24,
       {{8, Addr(&gs_MmsContext.s_SlideInfo)}, {16, Addr(&gs_MmsContext.v_ObjectStatus)}}},
      {mms2_15MapiMmsctrEVReadExtractableItemReq, MAPI_MMSCTR_EV_READ_EXTRACTABLE_ITEM_REQ, 24,
       {{8, Addr(&gs_MmsContext.s_ExtractableItem)}, {16, Addr(&gs_MmsContext.p_ExtractableData)}}},
      {mms2_16MapiMmsctrEVGetExtractableListReq, MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_REQ, 24,
       {{8, 3}, {16, Addr(&gs_MmsContext.s_ExtractableList)}}},
      {mms2_21MapiMmsctrMMRetrieveMessageHeaderReq, MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ, 24,
       {{8, 0x1234}, {16, Addr(&gs_MmsContext.p_MessageHeader)}}},
      {mms2_25MapiMmsctrMMBeginUpdateHeaderReq, MAPI_MMSCTR_MM_BEGIN_UPDATE_HEADER_REQ, 16, {{8, 0x1234}}},
      {mms2_43MapiMmsctrTMGetMessageCancelReq, MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ, 16, {{8, 0x1234}}},
      {mms2_44MapiMmsctrTMSendMessageCancelReq, MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ, 16, {{8, 0x1234}}},
      {[] { mms2_23MapiMmsctrMMListMessagesByParamReq(0, 6); }, MAPI_MMSCTR_MM_LIST_MESSAGES_BY_PARAM_REQ, 24,
       {{8, Addr(&gs_MmsContext.p_MessageHeaderList)}, {16, 6}}},
      {[] { mms2_9MapiMmsctrDalPostMsg(0xC090, 7, 8, 9); }, MAPI_MMSCTR_DAL_POST_MSG, 32, {{16, 8}, {24, 9}}},
  };
  for (const Case& c : cases) {
    const RecordedMessage m = Sent(c.builder);
    EXPECT_EQ(m.op, c.id);
    EXPECT_EQ(m.length(), c.length) << std::hex << c.id;
    EXPECT_EQ(m.rx(), RtkAddress(0, PID_MMS));
    // Rows without slots are checked for id, length and receiver only.
    for (const auto& [offset, value] : c.slots) EXPECT_EQ(Slot(m, offset), value) << std::hex << c.id << " @" << offset;
  }
  // The event is a 32-bit word at 8 and the first argument a 16-bit one at 12. The two bytes at 14
  // are padding before the 8-byte slots and must be sent as zero.
  const RecordedMessage post = Sent([] { mms2_9MapiMmsctrDalPostMsg(0xC090, 7, 8, 9); });
  EXPECT_EQ(post.word(8), 0xC090u);
  EXPECT_EQ(post.half(12), 7);
  EXPECT_EQ(post.half(14), 0);
}

TEST_F(MmsRequests, HeaderFieldRecordInBothForms) {
  // Both requests share one 48-byte layout: field type and message id as words at 8 and 12, then
  // four slots. The get form puts in addresses for the controller to write through, the set form
  // the values themselves, so folder 1 is an address in the first message and 1 in the second. The
  // text goes by address in both.
  MmsHeaderField& f = gs_MmsContext.s_HeaderField;
  f.v_FieldType = 8;
  f.v_Folder = 1;
  f.v_MessageClass = 128;
  f.v_Argument = 0x81;
  gs_MmsContext.s_MMIEventHandle.v_MessageId = 77;
  MSafeString text{};
  const RecordedMessage get = Sent([&] { mms2_27MapiMmsctrMMUtilGetHeaderFieldReq(&text); });
  EXPECT_EQ(get.op, MAPI_MMSCTR_MM_UTIL_GET_HEADER_FIELD_REQ);
  EXPECT_EQ(get.length(), 48);
  EXPECT_EQ(get.word(8), 8u);
  EXPECT_EQ(get.word(12), 77u);
  EXPECT_EQ(Slot(get, 16), Addr(&f.v_Folder));
  EXPECT_EQ(Slot(get, 24), Addr(&f.v_MessageClass));
  EXPECT_EQ(Slot(get, 32), Addr(&text));
  EXPECT_EQ(Slot(get, 40), Addr(&f.v_Argument));
  const RecordedMessage set = Sent([&] { mms2_28MapiMmsctrMMUtilSetHeaderFieldReq(&text); });
  EXPECT_EQ(set.op, MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ);
  EXPECT_EQ(Slot(set, 16), 1u);
  EXPECT_EQ(Slot(set, 24), 128u);
  EXPECT_EQ(Slot(set, 32), Addr(&text));
  EXPECT_EQ(Slot(set, 40), 0x81u);
  // Only one of the two requests is answered through the semaphore.
  EXPECT_EQ(g_sync_answers.load(), 1);
}

TEST_F(MmsRequests, InsertByNameCarriesTheEngineDirectoryAndABigEndianName) {
  // Folder ids are translated on the way out: 21 becomes 10 and, for the sound below, 19 becomes
  // 9, as in the directory table.
  gv_ApplicationIdImage = 21;
  const RecordedMessage m = Sent([] { mms2_17MapiMmsctrEVInsertObjectByNameReq("ab.jpg"); });
  EXPECT_EQ(m.op, MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ);
  EXPECT_EQ(m.length(), 100);
  EXPECT_EQ(m.half(8), 10);
  // Each character takes two bytes, high byte first, and a zero unit ends the name: 6 characters
  // and the end make 14 bytes, starting at offset 10.
  const uint8_t want[] = {0, 'a', 0, 'b', 0, '.', 0, 'j', 0, 'p', 0, 'g', 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(m.bytes.begin() + 10, m.bytes.begin() + 24), std::vector<uint8_t>(want, want + 14));
  gv_ApplicationIdSound = 19;
  // The byte 0xFF does not begin a valid UTF-8 character. The low byte of the second unit, at
  // offset 13, is therefore 0, while the x before it is kept at 11.
  const RecordedMessage s = Sent([] { mms2_73MapiMmsctrEVInsertSoundObjectByNameReq("x\xFFy"); });
  EXPECT_EQ(s.half(8), 9);
  EXPECT_EQ(s.at(11), 'x');
  EXPECT_EQ(s.at(13), 0);
  gv_ApplicationIdImage = 17;
}

TEST_F(MmsRequests, DirectoryTable) {
  // The entry for folder n stands at n - 10. The order is not a plain shift: 20 gives 12, 21 gives
  // 10 and 22 gives 11. Ids on either side of 10 to 30 give 0.
  const uint16_t want[21] = {19, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 10, 11, 13, 14, 15, 16, 17, 18, 20, 21};
  for (uint16_t tfs = 10; tfs <= 30; ++tfs) EXPECT_EQ(mms2_MmsDirectoryIdOf(tfs), want[tfs - 10]) << tfs;
  EXPECT_EQ(mms2_MmsDirectoryIdOf(9), 0);
  EXPECT_EQ(mms2_MmsDirectoryIdOf(31), 0);
}

TEST_F(MmsRequests, OwnNumberRequestsGoToTheDirectoryServer) {
  const RecordedMessage status = Sent(mms2_70AppiOwnNumberStatusReq);
  EXPECT_EQ(status.pid, PID_SPD);
  EXPECT_EQ(status.op, APPI_DIR_LIST_STATUS_REQ);
  EXPECT_EQ(status.length(), 16);
  EXPECT_EQ(status.half(12), 4);
  const RecordedMessage read = Sent(mms2_71AppiOwnNumberReadReq);
  EXPECT_EQ(read.op, APPI_DIR_READ_REQ);
  EXPECT_EQ(read.length(), 60);
  EXPECT_EQ(read.half(12), 4);
  EXPECT_EQ(read.half(14), 1);
  EXPECT_EQ(read.at(16), 10);
}

TEST_F(MmsRequests, SynchronousRequestsReturnWithTheControllersResults) {
  gs_MmsContext.p_MsgBoxHeaderList = nullptr;
  // The first argument picks the context pointer that receives the list: 1 fills
  // p_MsgBoxHeaderList, 0 in the layout test names p_MessageHeaderList. No waiting is needed
  // before the check, as the call returns only after the controller gave the semaphore.
  mms2_23MapiMmsctrMMListMessagesByParamReq(1, 1);
  EXPECT_EQ(gs_MmsContext.p_MsgBoxHeaderList, &g_list);
  EXPECT_EQ(g_sync_answers.load(), 1);
  mms2_21MapiMmsctrMMRetrieveMessageHeaderReq();
  EXPECT_EQ(gs_MmsContext.p_MessageHeader, &g_header);
  EXPECT_EQ(g_sync_answers.load(), 2);
  // The semaphore is free again for the next one.
  mms2_25MapiMmsctrMMBeginUpdateHeaderReq();
  EXPECT_EQ(g_sync_answers.load(), 3);
  gs_MmsContext.p_MsgBoxHeaderList = nullptr;
}

// The slide's settings are read once the controller has written them.
TEST_F(MmsRequests, CurrentSlideInfoIsReadAfterTheControllerWroteIt) {
  // Slide and page are locals behind the global page pointer, which is therefore cleared at the
  // end. Both start zeroed, so the non-zero values below can only come from the controller's
  // answer.
  MmsSlide slide{};
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  mms3_7GetCurrentSlideInfo();
  EXPECT_EQ(g_sync_answers.load(), 1);
  EXPECT_EQ(slide.v_Timing, 5);
  // The colour 0xF800 is turned into its list row, although it is negative in the 16-bit field
  // that carries it.
  EXPECT_EQ(slide.textColour, 3);
  EXPECT_EQ(slide.textSize, 0);
  EXPECT_EQ(slide.textStyle, 0x10);
  EXPECT_EQ(slide.textAlignment, 2);
  gp_MmsEditPage = nullptr;
}

TEST_F(MmsRequests, ARequestWaitsWhileTheControllerWaitsForTheNetwork) {
  RtkSemConsume(MMS_SEM_MMI);  // the controller's wait holds it
  gv_MmsWapMmsTaskPending = 1;
  MessageRecorder::Get().Clear();
  std::atomic<bool> sent{false};
  // The request blocks on the semaphore held by this thread, so it needs a thread of its own.
  std::thread mmi([&] {
    mms2_41MapiMmsctrTMSendMessageReq();
    sent = true;
  });
  // The sender announces itself in gv_MmsMmiSendPending before it blocks. Polling for up to about
  // a second finds that moment; only then do the checks that nothing was sent mean anything.
  for (int i = 0; i < 1000 && gv_MmsMmiSendPending == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(gv_MmsMmiSendPending.load(), 1);
  EXPECT_TRUE(MessageRecorder::Get().Now().empty());
  EXPECT_FALSE(sent.load());
  // The wait ends: the controller gives the semaphore back.
  gv_MmsWapMmsTaskPending = 0;
  // The network flag is cleared before the semaphore is given, so the woken sender no longer finds
  // a waiting controller.
  RtkSemProduce(MMS_SEM_MMI);
  mmi.join();
  EXPECT_EQ(gv_MmsMmiSendPending.load(), 0);
  const auto got = MessageRecorder::Get().Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_TM_SEND_MESSAGE_REQ);
}

// ---- Controller messages in the MMI ----------------------------------------------

// A controller message in the completion's form: words at 8 and 16, and
// the refused call's status (word24) after the request record.
std::vector<uint8_t> Message(uint16_t id, uint32_t status, uint32_t word16 = 0, uint32_t word24 = 0) {
  // The buffer has the full size of the completion and is zeroed, so the fields a caller leaves
  // out read as 0. The refusal is placed by offsetof because it lies behind the request record.
  std::vector<uint8_t> m(sizeof(MmsCtrCompletionCnf), 0);
  RtkMessage h{sizeof(MmsCtrCompletionCnf), RtkAddress(0, PID_MMS), RtkAddress(0, PID_MMI), id};
  std::memcpy(m.data(), &h, sizeof h);
  std::memcpy(m.data() + 8, &status, 4);
  std::memcpy(m.data() + 16, &word16, 4);
  std::memcpy(m.data() + offsetof(MmsCtrCompletionCnf, refusal), &word24, 4);
  return m;
}

// One controller message handed to the MMI and its outcome. The ids in sent must match in order
// and number, and mode_after is also the mode in which the next step of the chain begins.
struct Step {
  uint16_t id;
  uint32_t status, word16, word24;
  std::vector<RtkMessageId> sent;  // what follows, in order (to 42 and to 27)
  uint32_t mode_after;
};

class MmsChains : public MmsRequests {
 protected:
  // Sets the editor mode once and then hands in the messages one after another, so each step works
  // on the state the one before left.
  void Run(uint32_t mode, const std::vector<Step>& steps) {
    gs_MmsContext.v_EditorMode = mode;
    for (const Step& s : steps) {
      MessageRecorder::Get().Clear();
      const auto m = Message(s.id, s.status, s.word16, s.word24);
      mms3_51ProcessMessage(s.id, reinterpret_cast<const RtkMessage*>(m.data()));
      // With messages expected, Wait returns them; with none expected there is nothing to wait
      // for, and a pause of 20 ms gives an unwanted message time to arrive.
      const auto got = s.sent.empty() ? (std::this_thread::sleep_for(std::chrono::milliseconds(20)),
                                         MessageRecorder::Get().Now())
                                      : MessageRecorder::Get().Wait(s.sent.size());
      std::vector<RtkMessageId> ids;
      for (const RecordedMessage& r : got) ids.push_back(r.op);
      EXPECT_EQ(ids, s.sent) << std::hex << "after 0x" << s.id;
      EXPECT_EQ(gs_MmsContext.v_EditorMode, s.mode_after) << std::hex << "after 0x" << s.id;
    }
  }
};

TEST_F(MmsChains, ComposeForwardSendRetrieveAcknowledgePlay) {
  // The chains run with a page of one slide, kept in locals. The global pointer is cleared at the
  // end, before they go.
  MmsSlide slide{};
  slide.v_Timing = 5;
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  const uint16_t kPost = MAPI_MMSCTR_DAL_POST_MSG;
  struct Chain {
    const char* what;
    uint32_t mode;
    // The rows show how status values are judged: 0, 0x7C01 and 0x4C01 lead on to the next request
    // or a confirmation, 33 and 0x7C02 to an error. A failed retrieval whose refusal is 506 sends
    // general information in place of the error message.
    std::vector<Step> steps;
  } const chains[] = {
      {"compose", kMmsModeNew,
       {{MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF, 0, 55, 0, {MAPI_MMSCTR_EV_CREATE_DOC_REQ}, kMmsModeNew},
        {MAPI_MMSCTR_EV_CREATE_DOC_CNF, 0, 0, 0, {kPost, kPost, MAPI_MMSCTR_CHECK_EDITOR_VIEWER_CNF}, kMmsModeNew}}},
      {"compose refused", kMmsModeNew,
       {{MAPI_MMSCTR_EV_CREATE_DOC_CNF, 33, 0, 0, {MAPI_MMSCTR_CHECK_EDITOR_VIEWER_ERR}, kMmsModeNew}}},
      {"create document while forwarding", kMmsModeForward,
       {{MAPI_MMSCTR_EV_CREATE_DOC_CNF, 0, 0, 0, {}, kMmsModeForward}}},
      {"forward", kMmsModeForward,
       {{MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_CNF, 0, 56, 0, {MAPI_MMSCTR_EV_OPEN_DOC_REQ}, kMmsModeForward},
        {MAPI_MMSCTR_EV_OPEN_DOC_CNF, 0x7C01, 0, 0,
         {MAPI_MMSCTR_EV_GET_EXTRACTABLE_LIST_REQ, MAPI_MMSCTR_CHECK_EDITOR_VIEWER_CNF}, kMmsModeForward}}},
      {"send", kMmsModeSending,
       {{MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF, 0, 0, 0, {MAPI_MMSCTR_TM_SEND_MESSAGE_REQ}, kMmsModeSending},
        {MAPI_MMSCTR_TM_SEND_MESSAGE_CNF, 0x4C01, 0, 0, {MAPI_MMSCTR_EDIT_SEND_CNF}, kMmsModeSent}}},
      {"send refused", kMmsModeSending,
       {{MAPI_MMSCTR_TM_SEND_MESSAGE_CNF, 0x7C02, 0, 0, {MAPI_MMSCTR_EDIT_SEND_ERR}, kMmsModeSendFailed}}},
      {"header commit fails", kMmsModeSending,
       {{MAPI_MMSCTR_MM_COMMIT_UPDATE_HEADER_CNF, 0x7C02, 0, 0, {MAPI_MMSCTR_EDIT_SEND_ERR}, kMmsModeSendFailed}}},
      {"retrieve", kMmsModeRetrieving,
       {{MAPI_MMSCTR_TM_GET_MESSAGE_CNF, 0x7C01, 0, 0, {MAPI_MMSCTR_GET_MESSAGE_CNF}, kMmsModeRetrieved}}},
      {"retrieve fails", kMmsModeRetrieving,
       {{MAPI_MMSCTR_TM_GET_MESSAGE_CNF, 0x7C02, 0, 0, {MAPI_MMSCTR_GET_MESSAGE_ERR}, kMmsModeIdle}}},
      {"retrieve cancelled", kMmsModeRetrieving,
       {{MAPI_MMSCTR_TM_GET_MESSAGE_CNF, 0x7C02, 0, 506, {MAPI_MMSCTR_GENERAL_INFORMATION_IND}, kMmsModeIdle}}},
      {"acknowledge", kMmsModeRetrieving,
       {{MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_CNF, 0x7C01, 0, 0, {MAPI_MMSCTR_GET_MESSAGE_CNF}, kMmsModeRetrieved}}},
      {"play", kMmsModePreview,
       {{MAPI_MMSCTR_MM_MODIFY_MESSAGE_PARAMS_CNF, 0, 0, 0, {MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ}, kMmsModePreview},
        {MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF, 0, 0, 0, {MAPI_MMSCTR_CHECK_PLAY_VIEWER_CNF}, kMmsModePreview}}},
      {"play fails", kMmsModePreview,
       {{MAPI_MMSCTR_EV_PLAY_MESSAGE_CNF, 0, 0x800 | 701, 0, {MAPI_MMSCTR_CHECK_PLAY_VIEWER_ERR}, kMmsModePreview}}},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.what);
    // The flag outlives a chain, so each one starts with it cleared.
    gs_MmsExtractinfosInMessageDone = 0;
    Run(c.mode, c.steps);
  }
  // The failing play step delivered 0x800 | 701; the 0x800 bit is taken off and only 701 is kept.
  EXPECT_EQ(gv_EVPlayErrorStatus, 701);
  EXPECT_EQ(mms3_113GetSendingMmsStatus(56), MMS_SENDING);  // the forwarded entry was sent
  gp_MmsEditPage = nullptr;
}

TEST_F(MmsChains, GeneralInformationAndClassification) {
  struct Case {
    uint32_t status;
    uint8_t type;
  } const cases[] = {
      {1, 6},    {4, 20},   {5, 60},   {19, 20},  {500, 21}, {506, 22}, {507, 40}, {514, 47}, {515, 60}, {600, 20},
      {606, 20}, {607, 60}, {733, 20}, {734, 60}, {805, 20}, {806, 60}, {900, 23}, {903, 24}, {909, 25}, {910, 26},
      {911, 30}, {1001, 48}, {1018, 48}, {1019, 60}, {1030, 31}, {1031, 20}, {0, 60},
  };
  // The rows stand on both sides of the range limits: 506 gives 22 and 507 gives 40, 514 gives 47
  // and 515 falls to 60. The value 60 is also the answer for 0 and for codes between the ranges,
  // such as 607.
  for (const Case& c : cases) EXPECT_EQ(mms3_118GetMmsGeneralInformation(c.status), c.type) << c.status;
  const auto sent = Sent([] { mms3_119SendMmsGeneralInformation(506); });
  EXPECT_EQ(sent.pid, PID_MMI);
  EXPECT_EQ(sent.tx(), RtkAddress(0, PID_MMS));
  EXPECT_EQ(sent.length(), 24);
  // The type found by the classification travels at 12 and the status itself at 16, so the
  // receiver need not classify again.
  EXPECT_EQ(sent.word(12), 22u);
  EXPECT_EQ(sent.word(16), 506u);
  // A second-call failure is kept; power-off drops the information.
  const auto info = Message(MAPI_MMSCTR_GENERAL_INFORMATION_IND, 9, 0x1234);
  std::vector<uint8_t> m = info;
  const uint32_t type = 25;
  // Message fills only the words at 8 and 16, so the type at 12 is patched in here.
  std::memcpy(m.data() + 12, &type, 4);
  // The mark makes the next information end up as 61, whatever type it carries; here the message
  // says 25. The mark is then used up: further down the same message gives 25 and its status.
  mms3_85FailBy2ndCall();
  mms3_51ProcessMessage(MAPI_MMSCTR_GENERAL_INFORMATION_IND, reinterpret_cast<const RtkMessage*>(m.data()));
  EXPECT_EQ(gv_GeneralInformation, 61);
  // Set back to 0, so that an information handled in spite of the power-off would show.
  gv_GeneralInformation = 0;
  gv_MmsIsPowerOff = 1;
  mms3_51ProcessMessage(MAPI_MMSCTR_GENERAL_INFORMATION_IND, reinterpret_cast<const RtkMessage*>(m.data()));
  EXPECT_EQ(gv_GeneralInformation, 0);
  gv_MmsIsPowerOff = 0;
  mms3_51ProcessMessage(MAPI_MMSCTR_GENERAL_INFORMATION_IND, reinterpret_cast<const RtkMessage*>(m.data()));
  EXPECT_EQ(gv_GeneralInformation, 25);
  EXPECT_EQ(gv_GeneralStatus, 0x1234);
}

TEST_F(MmsChains, WaitedForAnswers) {
  int waited = 0;
  // Goes through all 512 ids from 0x5400 to 0x55FF and adds up the ones for which the check gives
  // 1. An answer added to or taken from the waited-for set changes the total of 20.
  for (uint32_t id = 0x5400; id < 0x5600; ++id) waited += mms3_50CheckBSRPMessage(static_cast<uint16_t>(id));
  EXPECT_EQ(waited, 20);
  EXPECT_EQ(mms3_50CheckBSRPMessage(MAPI_MMSCTR_TERMINATE_ERR), 1);
  EXPECT_EQ(mms3_50CheckBSRPMessage(MAPI_MMSCTR_EV_CREATE_DOC_CNF), 0);
}

TEST_F(MmsChains, AlertStepsStopAtTheirLimits) {
  // An unread message is set for the alert steps and taken back at the end.
  gv_UnreadMessageNumber = 1;
  struct Case {
    uint8_t type;
    int calls;
    uint8_t pulses, led_steps;
  } const cases[] = {{2, 20, 6, 0}, {3, 20, 6, 0}, {0, 20, 0, 14}};
  // Twenty calls are more than either limit, so the counters show where the steps stop: types 2
  // and 3 end after 6 vibration pulses without the lamp, type 0 after 14 lamp steps without a
  // pulse. The vibration flag must be off at the end, or the motor would be left running.
  for (const Case& c : cases) {
    mms3_91SaveAlertInfo(2, c.type);
    mms3_92ResetAlertParam();
    for (int i = 0; i < c.calls; ++i) mms3_93ControlAlert(1);
    EXPECT_EQ(mmi_mms_vib_counter, c.pulses) << int(c.type);
    EXPECT_EQ(mmi_mms_led_counter, c.led_steps) << int(c.type);
    EXPECT_EQ(mmi_vib_on_flag, 0) << int(c.type);
  }
  mms3_91SaveAlertInfo(2, 0);
  mms3_92ResetAlertParam();
  // The steps work with a kernel timer, which must not run on after the test.
  RtkStopTimer(MMI_MMS_VIB_TIMER);
  gv_UnreadMessageNumber = 0;
}

TEST_F(MmsChains, StatusBitsAndSizes) {
  gv_UnreadMessageNumber = 0;
  mms3_12SetRetrievingList(9, 2);
  // A retrieval alone is not signalled.
  EXPECT_EQ(mms3_97CheckMemoryStatus() & 0x06, 0);
  // The two bits under the mask 0x06 are set separately: unread messages give 0x02, and a listed
  // retrieval adds 0x04 only while there are unread messages.
  gv_UnreadMessageNumber = 2;
  EXPECT_EQ(mms3_97CheckMemoryStatus() & 0x06, 0x06);
  mms3_12SetRetrievingList(9, 0);
  EXPECT_EQ(mms3_97CheckMemoryStatus() & 0x06, 0x02);
  gv_UnreadMessageNumber = 0;
  EXPECT_EQ(mms3_62GetUsedSizeInKB(0), 0);
  // Sizes are rounded up to whole kilobytes: 1 byte and 1024 bytes both count as 1, 1025 as 2, and
  // only 0 gives 0.
  EXPECT_EQ(mms3_62GetUsedSizeInKB(1), 1);
  EXPECT_EQ(mms3_62GetUsedSizeInKB(1024), 1);
  EXPECT_EQ(mms3_62GetUsedSizeInKB(1025), 2);
}

// Widens byte by byte, which is right for ASCII text only.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }
// The pointer leads into the string's own buffer, so the argument has to be a named string that
// outlives the header using it.
const uint16_t* W(const std::u16string& s) { return reinterpret_cast<const uint16_t*>(s.c_str()); }

TEST_F(MmsChains, CompositionStartsFromTheSelectedMessageAndEndsWithoutAStoredEntry) {
  // With 31 characters the subject fits as it is, but RE: in front makes 34. The title holds 32,
  // so 29 of the 31 remain after the prefix.
  const std::u16string subject = U16(std::string(31, 'x'));
  const std::u16string from = U16("+331234/TYPE=PLMN");
  const std::u16string to = U16("a@b.c,+4455/TYPE=PLMN,d@e.f");
  MessageHeader selected{};
  selected.id = 70;
  selected.part.mms.subject = const_cast<uint16_t*>(W(subject));
  selected.part.mms.from = const_cast<uint16_t*>(W(from));
  selected.part.mms.to = const_cast<uint16_t*>(W(to));
  gs_MmsContext.p_MM_SelectedMessageHeader = &selected;
  // A reply takes its recipient from the From field, without the /TYPE=PLMN ending. The editor
  // then goes on in the mode for a new message and keeps the reply mode in v_EditorModeAtStart.
  gs_MmsContext.v_EditorMode = kMmsModeReply;
  MessageRecorder::Get().Clear();
  mms3_0EditScreenStart();
  ASSERT_NE(gp_MmsEditPage, nullptr);
  EXPECT_EQ(std::string(gp_MmsEditPage->a_Title), "RE:" + std::string(29, 'x'));
  EXPECT_EQ(gp_MmsEditPage->subjectPresent, 1);
  EXPECT_EQ(std::string(gs_Recipients.entry[0].address), "+331234");
  EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeNew);
  EXPECT_EQ(gs_MmsContext.v_EditorModeAtStart, kMmsModeReply);
  auto got = MessageRecorder::Get().Wait(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ);
  // Leaving without a save deletes the entry and ends the editor.
  MessageRecorder::Get().Clear();
  mms3_1EditScreenStop();
  EXPECT_EQ(gp_MmsEditPage, nullptr);
  got = MessageRecorder::Get().Wait(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_MM_DELETE_MESSAGE_REQ);
  EXPECT_EQ(got[1].op, MAPI_MMSCTR_DAL_POST_MSG);
  // Sending again takes the To list; its typed address ends the parse.
  gs_MmsContext.p_MM_SelectedMessageHeader = &selected;
  gs_MmsContext.v_EditorMode = kMmsModeSendAgain;
  mms3_0EditScreenStart();
  EXPECT_EQ(std::string(gs_Recipients.entry[0].address), "a@b.c");
  EXPECT_EQ(std::string(gs_Recipients.entry[1].address), "+4455");
  EXPECT_EQ(gs_Recipients.entry[2].used, 0);
  EXPECT_EQ(std::string(gp_MmsEditPage->a_Title), std::string(31, 'x'));
  EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeForward);
  gp_MmsEditPage->saved = 1;
  // The request to create the entry may still be on its way. It is awaited before the clear, or it
  // would be counted among the messages of leaving the editor.
  MessageRecorder::Get().WaitFor(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, 1);
  MessageRecorder::Get().Clear();
  mms3_1EditScreenStop();
  MessageRecorder::Get().Wait(1);
  // One message is expected, so Wait can return before a second one comes; the pause gives an
  // unwanted deletion time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  got = MessageRecorder::Get().Now();
  ASSERT_EQ(got.size(), 1u);  // the editor's end, no deletion after a save
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_DAL_POST_MSG);
}

TEST_F(MmsChains, LeavingTheEditorCancelsOnlyASendStillRunning) {
  constexpr int32_t kId = 61;
  struct Case {
    uint32_t mode;
    uint32_t listed;  // the message's sending status when the editor is left
    std::vector<RtkMessageId> sent;
    uint32_t after;
  } const cases[] = {
      {kMmsModeSending, MMS_SENDING, {MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ, MAPI_MMSCTR_DAL_POST_MSG},
       MMS_SENDING_CANCELLING},
      // The controller frees the entry before it confirms or refuses the send.
      {kMmsModeSent, MMS_IDLE, {MAPI_MMSCTR_DAL_POST_MSG}, MMS_IDLE},
      {kMmsModeSendFailed, MMS_IDLE, {MAPI_MMSCTR_DAL_POST_MSG}, MMS_IDLE},
      {kMmsModeSendCancelled, MMS_IDLE, {MAPI_MMSCTR_DAL_POST_MSG}, MMS_IDLE},
      {kMmsModeSendCancelled, MMS_SENDING_CANCELLING, {MAPI_MMSCTR_DAL_POST_MSG}, MMS_SENDING_CANCELLING},
  };
  for (const Case& c : cases) {
    // All rows use the same id, so the sending list is emptied first; the first row, for one,
    // leaves its entry in MMS_SENDING_CANCELLING.
    mms3_112SetSendingMmsStatus(-1, 100);
    if (c.listed != MMS_IDLE) mms3_112SetSendingMmsStatus(kId, MMS_SENDING);
    // The list takes a cancellation only for an id that is already sending, hence the two steps.
    if (c.listed == MMS_SENDING_CANCELLING) mms3_112SetSendingMmsStatus(kId, MMS_SENDING_CANCELLING);
    gs_MmsContext.v_EditorMode = kMmsModeNew;
    mms3_0EditScreenStart();
    MessageRecorder::Get().WaitFor(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, 1);
    gp_MmsEditPage->sending = 1;
    // Mode and message id are set after the start, because mms3_0EditScreenStart chooses the mode
    // itself.
    gs_MmsContext.v_EditorMode = c.mode;
    gs_MmsContext.s_MMIEventHandle.v_MessageId = kId;
    MessageRecorder::Get().Clear();
    handset_testing::DefenceRecorder::Clear();
    mms3_1EditScreenStop();
    MessageRecorder::Get().Wait(c.sent.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<RtkMessageId> ids;
    for (const RecordedMessage& r : MessageRecorder::Get().Now()) ids.push_back(r.op);
    EXPECT_EQ(ids, c.sent) << c.mode;
    EXPECT_EQ(gp_MmsEditPage, nullptr);
    EXPECT_EQ(mms3_113GetSendingMmsStatus(kId), c.after) << c.mode;
    // An attempt to cancel a send that is no longer listed would be refused with a defence. An
    // empty recorder shows that in the finished rows no cancellation was tried.
    EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty()) << c.mode;
  }
  mms3_112SetSendingMmsStatus(-1, 100);
}

TEST_F(MmsChains, RetrieveOrAcknowledgeByMailboxStatus) {
  struct Case {
    uint32_t status;
    RtkMessageId sent;
    uint32_t kept;
  } const cases[] = {
      {1, MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, 1}, {4, MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, 4},
      {5, MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, 5}, {6, MAPI_MMSCTR_TM_PROCESS_ACK_FOR_MESSAGE_REQ, 6},
      {2, MAPI_MMSCTR_TM_GET_MESSAGE_REQ, 2},             {7, MAPI_MMSCTR_TM_GET_MESSAGE_REQ, 7},
      {3, MAPI_MMSCTR_TM_GET_MESSAGE_REQ, 0},             {10, MAPI_MMSCTR_TM_GET_MESSAGE_REQ, 0},
  };
  const MccRecord r{0, 19, 4, 0, 0, 0, 0, 0};
  // Idle: the deferred notification was answered and its entry freed.
  // Listed: the response to it is still being sent.
  for (const bool listed : {false, true}) {
    for (const Case& c : cases) {
      handset_testing::DefenceRecorder::Clear();
      if (listed) mms3_98SetReceivingMmsStatus(90, MMS_NOTI_RESP_IND_DEFERRED);
      gs_MmsContext.s_MMIEventHandle.v_MessageId = 90;
      gs_MmsContext.v_MmsMessageStatus = c.status;
      // Statuses 1, 4, 5 and 6 only lack the acknowledgement and send it; 2, 3, 7 and 10 fetch the
      // message. The status is kept in the list for all but 3 and 10, for which 0 is read back.
      const RecordedMessage m = Sent([&] { mms0_1bs(&r); });
      EXPECT_EQ(m.op, c.sent) << c.status << " " << listed;
      EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeRetrieving);
      EXPECT_EQ(mms3_109GetMmsMessageStatus(90), c.kept) << c.status << " " << listed;
      // A kept mailbox status is not a receiving status: the entry reads as idle and holds no
      // session.
      EXPECT_EQ(mms3_100GetReceivingMmsStatus(90), MMS_IDLE) << c.status << " " << listed;
      EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), 0) << c.status << " " << listed;
      EXPECT_TRUE(handset_testing::DefenceRecorder::All().empty()) << c.status << " " << listed;
      // The kept status stays listed under id 90, so the lists are reset before the next row.
      mms3_12SetRetrievingList(-1, 1);
    }
  }
}

}  // namespace

TEST_F(MmsRequests, EditorReadyInsertsTheSoundChosenWhereComposingBegan) {
  MmsSlide slide{};
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  gv_ApplicationIdSound = 19;
  // The name stays in the global while both sources are tried; the slide is made new for each, so
  // that every field must be set again.
  std::snprintf(gv_MMSSoundFileName, kMmsSoundFileNameSize, "%s", "tune.imy");
  MccRecord record{};
  record.v_attrib2 = 0;
  for (uint8_t from : {MMS_WRITE_MMS_RETURN_MBOX_MMSSOUND, MMS_WRITE_MMS_RETURN_MBOX_VOICE}) {
    slide = MmsSlide{};
    gv_MmsWriteMMSReturn = from;
    const RecordedMessage m = Sent([&] { mms0_2rp(nullptr, 1, &record); });
    EXPECT_EQ(m.op, MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ);
    // The name starts at offset 10 with the high byte of its first character, so the t is at 11.
    EXPECT_EQ(m.at(11), 't');
    EXPECT_EQ(slide.soundPresent, 1);
    EXPECT_EQ(slide.soundFolder, 19);
    EXPECT_EQ(slide.soundKind, 1);
    EXPECT_EQ(slide.soundSize, 0u);  // no such file
    EXPECT_STREQ(slide.soundName, "tune.imy");
  }
  // From anywhere else nothing is inserted.
  slide = MmsSlide{};
  gv_MmsWriteMMSReturn = 0;
  MessageRecorder::Get().Clear();
  mms0_2rp(nullptr, 1, &record);
  EXPECT_TRUE(MessageRecorder::Get().Now().empty());
  EXPECT_EQ(slide.soundPresent, 0);
  gv_MmsWriteMMSReturn = 0;
  gv_MMSSoundFileName[0] = 0;
  gp_MmsEditPage = nullptr;
}

// ---- Task operations of the compose screen and the recipient screens ----

class MmsTasks : public MmsRequests {
 protected:
  // The edit buffer is prepared after the base class has started the kernel.
  void SetUp() override {
    MmsRequests::SetUp();
    lk3_0InitEditBuffer();
  }
  // Gives back the page and its slides, which come from kernel memory, and must do so before the
  // base class stops the kernel. A test that points the page at locals has to clear the pointer
  // itself, or they would be released here.
  void TearDown() override {
    // The current slide may be anywhere in the chain, so the walk first goes back to its beginning
    // and then releases forward. Clearing the slide pointer ends the outer loop after one round.
    while (gp_MmsEditPage != nullptr && gp_MmsEditPage->slide != nullptr) {
      MmsSlide* s = gp_MmsEditPage->slide;
      while (s->previous != nullptr) s = s->previous;
      while (s != nullptr) {
        // The link is read before the slide is released, as its memory must not be touched
        // afterwards.
        MmsSlide* next = s->next;
        RtkReleaseMemory(s);
        s = next;
      }
      gp_MmsEditPage->slide = nullptr;
    }
    if (gp_MmsEditPage != nullptr) RtkReleaseMemory(gp_MmsEditPage);
    gp_MmsEditPage = nullptr;
    lk3_ClearAllEditBuffers();
    MmsRequests::TearDown();
  }
  // Runs one task operation as a screen would: the record names the operation in v_attrib2, and
  // att3 and att4 are its arguments, which mean something different for each operation.
  static void Task(uint16_t op, uint16_t att3 = 0, uint16_t att4 = 0) {
    MccRecord r{};
    r.v_attrib1 = 19;
    r.v_attrib2 = op;
    r.v_attrib3 = att3;
    r.v_attrib4 = att4;
    mms0_5task(&r);
  }
  // The page with one slide, built as the compose screen's start builds it.
  void NewPage() {
    gs_MmsContext.v_EditorMode = kMmsModeNew;
    mms3_0EditScreenStart();
    // The start asks the controller for a message entry. That request is awaited and cleared, so
    // the tests see only the messages of their own steps.
    MessageRecorder::Get().WaitFor(MAPI_MMSCTR_MM_CREATE_MESSAGE_ENTRY_REQ, 1);
    MessageRecorder::Get().Clear();
  }
  // The engine events posted by a task, in order.
  // Waits until no more messages arrive.
  static std::vector<RecordedMessage> Settled() {
    std::vector<RecordedMessage> got = MessageRecorder::Get().Now();
    // Looks again every 20 ms until two counts in a row agree: counts of 0, 2 and 2 return after
    // the third look.
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::vector<RecordedMessage> now = MessageRecorder::Get().Now();
      if (now.size() == got.size()) return now;
      got = std::move(now);
    }
  }
  // Lets earlier messages arrive and drops them before the task runs, then waits for the expected
  // number. The last wait brings in any extra ones, so the result can be longer than expected, and
  // with 0 expected it alone shows that nothing came.
  static std::vector<RecordedMessage> Sends(const std::function<void()>& task, size_t expected) {
    Settled();
    MessageRecorder::Get().Clear();
    task();
    if (expected > 0) MessageRecorder::Get().Wait(expected);
    return Settled();
  }
  // Keeps only the event words of the posts to the engine and drops all other messages. An empty
  // result therefore means no post, while Sends shows whether anything was sent at all.
  static std::vector<uint32_t> Posted(const std::function<void()>& task, size_t expected) {
    const std::vector<RecordedMessage> got = Sends(task, expected);
    std::vector<uint32_t> events;
    for (const RecordedMessage& m : got)
      if (m.op == MAPI_MMSCTR_DAL_POST_MSG) events.push_back(m.word(8));
    return events;
  }
};

TEST_F(MmsTasks, FieldMovesWrapAtBothEnds) {
  NewPage();
  struct Case {
    uint8_t from;
    uint16_t op;
    uint8_t to;
  } const cases[] = {{0, 5, 3}, {3, 5, 2}, {3, 6, 0}, {1, 6, 2}};
  // Task 5 goes one field back and task 6 one forward among the fields 0 to 3, so 0 goes back to 3
  // and 3 goes forward to 0.
  for (const Case& c : cases) {
    gp_MmsEditPage->currentField = c.from;
    Task(c.op);
    EXPECT_EQ(gp_MmsEditPage->currentField, c.to) << int(c.from) << " task " << c.op;
  }
}

TEST_F(MmsTasks, SlidesAreAddedUpToTenAndDeletedDownToOne) {
  NewPage();
  const std::vector<uint32_t> add = Posted([] { Task(20); }, 2);
  ASSERT_FALSE(add.empty());
  EXPECT_EQ(add[0], static_cast<uint32_t>(ETSN_InsertNewSlide));
  // A new slide lasts 12 seconds: the engine is given 12000 while the slide itself keeps 12.
  EXPECT_EQ(gs_MmsContext.s_SlideParam.duration, 12000u);
  const MmsSlide* second = gp_MmsEditPage->slide;
  EXPECT_EQ(second->v_Timing, 12);
  EXPECT_EQ(second->textSize, 1);
  EXPECT_EQ(second->textAlignment, 1);
  EXPECT_NE(second->previous, nullptr);
  // Two slides exist by now, so counting from 2 adds the remaining eight and reaches the limit of
  // ten. The attempt after that is dropped without a post.
  for (int i = 2; i < kMmsMaxSlides; ++i) Posted([] { Task(20); }, 2);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 10);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 10);
  EXPECT_TRUE(Posted([] { Task(20); }, 0).empty());
  EXPECT_EQ(gp_MmsEditPage->slideCount, 10);
  // The middle slide goes; its neighbours are linked and the next is current.
  Posted([] { Task(7); }, 2);
  Posted([] { Task(7); }, 2);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 8);
  // The neighbours are noted before the deletion, since the slide itself is gone afterwards.
  MmsSlide* before = gp_MmsEditPage->slide->previous;
  MmsSlide* after = gp_MmsEditPage->slide->next;
  EXPECT_EQ(Posted([] { Task(21); }, 1), std::vector<uint32_t>{ETSN_DeleteSlide});
  EXPECT_EQ(gp_MmsEditPage->slide, after);
  EXPECT_EQ(before->next, after);
  EXPECT_EQ(after->previous, before);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 9);
  // Down to the last slide, which stays without a post.
  for (int i = 0; i < 8; ++i) Posted([] { Task(21); }, 1);
  // Eight deletions take nine slides down to one. The page keeps at least one slide, so a further
  // deletion leaves it in place and tells the engine nothing.
  EXPECT_EQ(gp_MmsEditPage->slideCount, 1);
  EXPECT_TRUE(Posted([] { Task(21); }, 0).empty());
  ASSERT_NE(gp_MmsEditPage->slide, nullptr);
  EXPECT_EQ(gp_MmsEditPage->slide->next, nullptr);
  EXPECT_EQ(gp_MmsEditPage->slide->previous, nullptr);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 1);
}

TEST_F(MmsTasks, SubjectIsCutTo32CharactersAndAnEmptyOneIsAbsent) {
  NewPage();
  // Forty characters are cut to the 32 a title holds. An empty buffer stored over them clears the
  // mark, so the message counts as having no subject.
  lk3_2WriteEditBuffer(std::string(40, 's').c_str());
  Task(17, MMS_ITEM_SUBJECT);
  EXPECT_EQ(std::string(gp_MmsEditPage->a_Title), std::string(32, 's'));
  EXPECT_EQ(gp_MmsEditPage->subjectPresent, 1);
  lk3_2WriteEditBuffer("");
  Task(17, MMS_ITEM_SUBJECT);
  EXPECT_EQ(gp_MmsEditPage->subjectPresent, 0);
  // A multi-byte character is not split at the cut.
  lk3_2WriteEditBuffer((std::string(31, 'a') + "\xC3\xA9").c_str());
  Task(17, MMS_ITEM_SUBJECT);
  // The 31 letters and the two bytes of the last character make 33. A cut at 32 would leave half a
  // character, so it is dropped whole and 31 remain.
  EXPECT_EQ(std::string(gp_MmsEditPage->a_Title), std::string(31, 'a'));
}

TEST_F(MmsTasks, SlideTextGoesToTheEngineAsUcs2AndReplacesTheOldText) {
  NewPage();
  // The text has 254 bytes: 248 letters, one character of two bytes and four more letters. The
  // slide keeps 250, so the cut falls just behind the two-byte character and the tail is lost.
  const std::string text = std::string(248, 'h') + "\xC3\xA9" + "tail";
  lk3_2WriteEditBuffer(text.c_str());
  const std::vector<uint32_t> first = Posted([] { Task(17, MMS_ITEM_TEXT); }, 1);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first[0], static_cast<uint32_t>(ETSN_InsertString));
  const MmsSlide* s = gp_MmsEditPage->slide;
  EXPECT_EQ(s->textPresent, 1);
  EXPECT_EQ(std::strlen(s->text), 250u);
  EvStringRecord& q = gs_MmsContext.s_TextParam;
  ASSERT_NE(q.text, nullptr);
  // The engine's copy counts characters, not UTF-8 bytes: 250 bytes are 249 units, and with the
  // closing zero unit 500 bytes. The two-byte character is the single unit 0xE9 at index 248.
  EXPECT_EQ(q.byteLength, 2u * 249 + 2);
  EXPECT_EQ(q.text[248], 0xE9);
  EXPECT_EQ(q.text[249], 0);
  // The string belongs to the record until its release function is called, which also clears the
  // pointer. The engine would do that after use; the test controller does not, so the test calls
  // it.
  q.release(&q);
  EXPECT_EQ(q.text, nullptr);
  // A second text deletes the first text object before it is inserted.
  lk3_2WriteEditBuffer("again");
  const std::vector<RecordedMessage> got = Sends([] { Task(17, MMS_ITEM_TEXT); }, 2);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0].word(8), static_cast<uint32_t>(ETSN_DeleteObject));
  EXPECT_EQ(Slot(got[0], 16), 0u);  // the text object
  EXPECT_EQ(got[1].word(8), static_cast<uint32_t>(ETSN_InsertString));
  q.release(&q);
  // An empty text removes the old one and inserts nothing.
  lk3_2WriteEditBuffer("");
  EXPECT_EQ(Posted([] { Task(17, MMS_ITEM_TEXT); }, 1), std::vector<uint32_t>{ETSN_DeleteObject});
  EXPECT_EQ(gp_MmsEditPage->slide->textPresent, 0);
}

TEST_F(MmsTasks, PresetTextIsAppendedOnlyWhenItFits) {
  NewPage();
  // The pointer leads into the RAM image of the settings, so writing through it changes the preset
  // for the whole process. The 140 bytes are saved here and put back at the end.
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SMS_PRESET_MSG_1 + 2);
  ASSERT_NE(block, nullptr);
  std::vector<uint8_t> saved(block, block + 140);
  const auto put = [&](const std::string& ascii) {
    std::memset(block, 0, 140);
    // A preset holds up to 70 two-byte characters, low byte first; the high bytes stay zero from
    // the memset.
    for (size_t i = 0; i < ascii.size() && i < 70; ++i) block[2 * i] = static_cast<uint8_t>(ascii[i]);
  };
  CreateList(&DspList, 0, 5, 0);
  // List row 2 selects the same preset as the block offset 2 above.
  DspList.current = 2;
  struct Case {
    std::string edit, preset, result;
    uint8_t tooLong, empty;
  } const cases[] = {
      {std::string(200, 'e'), std::string(60, 'p'), std::string(200, 'e'), 1, 0},
      {"Hello ", "see you", "Hello see you", 0, 0},
      {"kept", "", "kept", 0, 1},
      {std::string(190, 'e'), std::string(60, 'p'), std::string(190, 'e') + std::string(60, 'p'), 0, 0},
  };
  for (const Case& c : cases) {
    put(c.preset);
    gs_MmsPresetMessage = MmsPresetMessage{};
    lk3_2WriteEditBuffer(c.edit.c_str());
    // The limit is 250 characters and counts the text already there: 200 and 60 are refused and
    // leave the buffer as it was, while 190 and 60 fit exactly. An empty preset also changes
    // nothing but is reported by a flag of its own.
    Task(22, 3);
    EXPECT_EQ(std::string(lk3_3ReadEditBuffer()), c.result) << c.preset;
    EXPECT_EQ(gs_MmsPresetMessage.tooLong, c.tooLong) << c.preset;
    EXPECT_EQ(gs_MmsPresetMessage.empty, c.empty) << c.preset;
    if (c.tooLong == 0 && c.empty == 0) {
      // Only a successful append also refreshes the backup of the text.
      EXPECT_EQ(std::string(ga_MmsMessageBackup), c.result);
    }
  }
  std::memcpy(block, saved.data(), saved.size());
  lk_ReleaseList(&DspList);
}

TEST_F(MmsTasks, TimingByListRowAndByEditBuffer) {
  NewPage();
  CreateList(&DspList, 0, 20, 0);
  DspList.current = 7;
  // The list row is the timing in seconds, so row 7 gives 7. The edit forms go through text:
  // EDIT_SET writes the timing into the buffer and EDIT_GET reads the typed number back into the
  // slide.
  Task(23, 0, MMS_STATUS_SET);
  EXPECT_EQ(gp_MmsEditPage->slide->v_Timing, 7);
  Task(23, 0, MMS_STATUS_EDIT_SET);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "7");
  lk3_2WriteEditBuffer("15");
  Task(23, 0, MMS_STATUS_EDIT_GET);
  EXPECT_EQ(gp_MmsEditPage->slide->v_Timing, 15);
  Task(23, 1, MMS_STATUS_SET);  // only att3 0 is the timing
  EXPECT_EQ(gp_MmsEditPage->slide->v_Timing, 15);
  lk_ReleaseList(&DspList);
}

TEST_F(MmsTasks, TextStyleFollowsTheCheckMarks) {
  NewPage();
  CreateList(&DspList, 0, 3, 0);
  DspList.items[0].tick = 1;
  DspList.items[2].tick = 1;
  Task(24, 3, MMS_STATUS_SET);
  // Each check mark is one bit, starting with 0x10 for row 0, so rows 0 and 2 give 0x10 | 0x40 =
  // 0x50.
  EXPECT_EQ(gp_MmsEditPage->slide->textStyle, 0x50);
  // The marks are taken off first, so those found after the read can only come from the slide's
  // style.
  DspList.items[0].tick = DspList.items[2].tick = 0;
  Task(24, 3, MMS_STATUS_GET);
  EXPECT_EQ(DspList.items[0].tick, 1);
  EXPECT_EQ(DspList.items[1].tick, 0);
  EXPECT_EQ(DspList.items[2].tick, 1);
  lk_ReleaseList(&DspList);
}

TEST_F(MmsTasks, MelodyVolumeStopsAtItsEnds) {
  // The volume keys act only while this is set; at the end it is cleared and raising the volume
  // has no effect. The range is 0 to 5, and a step past either end changes nothing.
  smafplaying2 = 1;
  mel_vol = 4;
  Task(14);
  EXPECT_EQ(mel_vol, 5);
  Task(14);
  EXPECT_EQ(mel_vol, 5);
  mel_vol = 1;
  Task(15);
  EXPECT_EQ(mel_vol, 0);
  Task(15);
  EXPECT_EQ(mel_vol, 0);
  smafplaying2 = 0;
  Task(14);
  EXPECT_EQ(mel_vol, 0);
}

TEST_F(MmsTasks, RecipientsAreStoredAndClearedByTheCurrentIndex) {
  // Index 19 is the last of the twenty entries, so a wrong index calculation would write past the
  // list.
  gs_Recipients.current = 19;
  lk3_2WriteEditBuffer(std::string(60, '5').c_str());
  Task(43, 3);
  EXPECT_EQ(gs_Recipients.entry[19].used, 1);
  // The address is cut from 60 to 51 characters when it is stored.
  EXPECT_EQ(std::string(gs_Recipients.entry[19].address), std::string(51, '5'));
  Task(43, 0);
  EXPECT_EQ(std::string(gs_Recipients.work), std::string(51, '5'));
  // Storing an empty buffer frees the entry, and loading it afterwards empties the work address
  // instead of leaving the old digits in it.
  lk3_2WriteEditBuffer("");
  Task(43, 3);
  EXPECT_EQ(gs_Recipients.entry[19].used, 0);
  Task(43, 0);
  EXPECT_STREQ(gs_Recipients.work, "");
  // The phone book's answer becomes the work address.
  Task(43, 1);
  EXPECT_EQ(gs_MmsPhonebook.searching, 1);
  std::strcpy(gs_MmsPhonebook.result, "+44 20 1234");
  // Takes over the phone book's result and ends the search; the address then waits in work until
  // task 43 with 2 puts it into the edit buffer.
  Task(43, 4);
  EXPECT_EQ(gs_MmsPhonebook.searching, 0);
  EXPECT_STREQ(gs_Recipients.work, "+44 20 1234");
  Task(43, 2);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "+44 20 1234");
  lk3_2WriteEditBuffer("x@y.z");
  Task(43, 3);
  Task(94);
  EXPECT_EQ(gs_Recipients.entry[19].used, 0);
  EXPECT_STREQ(gs_Recipients.entry[19].address, "");
}

TEST_F(MmsTasks, WebAddressesGetOneHttpPrefix) {
  struct Case {
    const char* web;
    const char* url;
  } const cases[] = {
      {"example.org/a", "http://example.org/a"},
      {"http://example.org/b", "http://example.org/b"},
      {"HTTPS://x", "http://HTTPS://x"},
  };
  for (const Case& c : cases) {
    gs_CutAddress = MmsCutAddress{};
    gs_CutAddress.webCount = 1;
    std::strcpy(gs_CutAddress.web[0], c.web);
    Task(52, 2, 1);
    EXPECT_STREQ(ga_MmsCutURL, c.url);
  }
  // A long address is cut to the field.
  std::memset(gs_CutAddress.web[0], 'w', kMmsAddressBytes);
  gs_CutAddress.web[0][kMmsAddressBytes] = 0;
  Task(52, 2, 1);
  EXPECT_EQ(std::strlen(ga_MmsCutURL), static_cast<size_t>(kMmsAddressBytes));
  // Without att4 1 nothing is used.
  ga_MmsCutURL[0] = 0;
  Task(52, 2, 0);
  EXPECT_STREQ(ga_MmsCutURL, "");
}

TEST_F(MmsTasks, CutNumbersAndEmailAddressesAreUsedWhenSelected) {
  const std::string email = std::string(40, 'm') + "@example.org";  // 52 characters
  struct Case {
    uint16_t att3, att4;
    uint8_t selected;
    const char* edit;   // the edit buffer after the task
    std::string mail;   // ga_SMPBEmail_MMS after the task
    uint8_t menuType;
  } const cases[] = {
      {0, 1, 1, "+4420555", "", 0},
      {0, 1, 2, "before", "", 0},  // past the numbers
      {0, 0, 0, "before", "", 0},  // without att4 1
      {1, 1, 0, "before", email.substr(0, kMmsAddressBytes), 2},
      {1, 1, 1, "before", "", 0},  // past the e-mail addresses
      {1, 2, 0, "before", "", 0},
  };
  // The first argument chooses the numbers or the e-mail addresses and selected is the index in
  // that group: 1 is the second number but already past the single e-mail address. Each row starts
  // from known values, so an untouched buffer, address or menu type can be told from a changed
  // one.
  for (const Case& c : cases) {
    gs_CutAddress = MmsCutAddress{};
    gs_CutAddress.numberCount = 2;
    std::strcpy(gs_CutAddress.number[0], "0123");
    std::strcpy(gs_CutAddress.number[1], "+4420555");
    gs_CutAddress.emailCount = 1;
    // The record keeps the address as far as its field allows, and the expected result is cut to
    // kMmsAddressBytes in the same way.
    std::snprintf(gs_CutAddress.email[0], sizeof gs_CutAddress.email[0], "%s", email.c_str());
    gs_CutAddress.selected = c.selected;
    std::memset(ga_SMPBEmail_MMS, 0, sizeof ga_SMPBEmail_MMS);
    lk_SetMenuType(0);
    lk3_2WriteEditBuffer("before");
    Task(52, c.att3, c.att4);
    EXPECT_STREQ(lk3_3ReadEditBuffer(), c.edit) << c.att3 << " " << c.att4 << " " << int(c.selected);
    EXPECT_EQ(std::string(ga_SMPBEmail_MMS), c.mail) << c.att3 << " " << c.att4 << " " << int(c.selected);
    EXPECT_EQ(lk_GetMenuType(), c.menuType) << c.att3 << " " << c.att4 << " " << int(c.selected);
  }
  gs_CutAddress = MmsCutAddress{};
  std::memset(ga_SMPBEmail_MMS, 0, sizeof ga_SMPBEmail_MMS);
  lk_SetMenuType(0);
}

TEST_F(MmsTasks, OnlyATelephoneSenderIsCalledBack) {
  struct Case {
    uint8_t type;
    const char* address;
    const char* edit;
  } const cases[] = {
      {3, "+4420555", "+4420555"}, {2, "ann@example.org", "before"}, {1, "example.org", "before"}, {0, "", "before"}};
  // Only type 3 reaches the edit buffer. For the other types the text "before" must still be
  // there, so the task may not empty it either.
  for (const Case& c : cases) {
    gs_Address = MmsAddress{};
    gs_Address.type = c.type;
    std::strcpy(gs_Address.text, c.address);
    lk3_2WriteEditBuffer("before");
    Task(51);
    EXPECT_STREQ(lk3_3ReadEditBuffer(), c.edit) << int(c.type);
  }
  gs_Address = MmsAddress{};
}

TEST_F(MmsTasks, TwentyRecipientsEachInItsOwnEntry) {
  for (uint8_t i = 0; i < kMmsRecipients; ++i) {
    gs_Recipients.current = i;
    lk3_2WriteEditBuffer(("0100" + std::to_string(i)).c_str());
    Task(43, 3);
  }
  // An index past the list stores, clears and reads nothing.
  gs_Recipients.current = kMmsRecipients;
  lk3_2WriteEditBuffer("extra");
  Task(43, 3);
  Task(94);
  std::strcpy(gs_Recipients.work, "stale");
  Task(43, 0);
  EXPECT_STREQ(gs_Recipients.work, "");
  for (uint8_t i = 0; i < kMmsRecipients; ++i) {
    EXPECT_EQ(gs_Recipients.entry[i].used, 1) << int(i);
    EXPECT_EQ(std::string(gs_Recipients.entry[i].address), "0100" + std::to_string(i)) << int(i);
  }
  // The tenth goes; the others stay.
  gs_Recipients.current = 9;
  Task(94);
  for (uint8_t i = 0; i < kMmsRecipients; ++i) EXPECT_EQ(gs_Recipients.entry[i].used, i == 9 ? 0 : 1) << int(i);
  gs_Recipients = MmsRecipients{};
}

TEST_F(MmsTasks, PreviewSetsItsStatusBitAndPostsItsEvents) {
  // A bit unrelated to the preview is set beforehand, as both operations may change only their
  // own. The order of the events counts too: the engine is suspended before it goes back to
  // editing.
  gv_MmsMsgStatus = 0x01;
  EXPECT_EQ(Posted([] { Task(2); }, 2), (std::vector<uint32_t>{ETSN_Preview, ETSN_Resume}));
  EXPECT_EQ(gv_MmsMsgStatus, 0x01 | kMmsMsgStatusPreview);
  EXPECT_EQ(Posted([] { Task(3); }, 2), (std::vector<uint32_t>{ETSN_Suspend, ETSN_Edit}));
  EXPECT_EQ(gv_MmsMsgStatus, 0x01);
  gv_MmsMsgStatus = 0;
}

TEST_F(MmsTasks, ClearingTheCurrentFieldDeletesOnlyItsObject) {
  NewPage();
  struct Case {
    uint8_t field;
    int object;  // the object deleted in the engine, -1 none
  } const cases[] = {{0, -1}, {1, 1}, {2, 2}, {3, 0}, {4, -1}, {5, -1}};
  // Every row fills all four parts again and then checks each of them, so a deletion that touches
  // a second part is found.
  for (const Case& c : cases) {
    MmsEditPage* p = gp_MmsEditPage;
    MmsSlide* s = p->slide;
    p->subjectPresent = 1;
    std::strcpy(p->a_Title, "subject");
    s->picturePresent = 1;
    std::strcpy(s->pictureName, "p.png");
    s->pictureSize = 9;
    s->soundPresent = 1;
    std::strcpy(s->soundName, "s.imy");
    s->soundSize = 7;
    s->textPresent = 1;
    std::strcpy(s->text, "text");
    p->currentField = c.field;
    // The subject belongs to the page and not to the slide, so clearing field 0 sends nothing.
    // Field and object numbers differ for the text, which is field 3 but object 0. Fields 4 and 5
    // change nothing.
    const std::vector<RecordedMessage> got = Sends([] { Task(18); }, c.object < 0 ? 0 : 1);
    if (c.object < 0) {
      EXPECT_TRUE(got.empty()) << int(c.field);
    } else {
      ASSERT_EQ(got.size(), 1u) << int(c.field);
      EXPECT_EQ(got[0].word(8), static_cast<uint32_t>(ETSN_DeleteObject));
      EXPECT_EQ(Slot(got[0], 16), static_cast<uint64_t>(c.object));
    }
    EXPECT_EQ(p->subjectPresent, c.field == 0 ? 0 : 1) << int(c.field);
    EXPECT_EQ(std::string(p->a_Title), c.field == 0 ? "" : "subject");
    EXPECT_EQ(s->picturePresent, c.field == 1 ? 0 : 1) << int(c.field);
    EXPECT_EQ(s->pictureSize, c.field == 1 ? 0u : 9u) << int(c.field);
    EXPECT_EQ(s->soundPresent, c.field == 2 ? 0 : 1) << int(c.field);
    EXPECT_EQ(std::string(s->soundName), c.field == 2 ? "" : "s.imy");
    EXPECT_EQ(s->textPresent, c.field == 3 ? 0 : 1) << int(c.field);
    EXPECT_EQ(std::string(s->text), c.field == 3 ? "" : "text");
  }
}

TEST_F(MmsTasks, SlidesAreInsertedAfterTheCurrentAndDeletedAtEitherEnd) {
  NewPage();
  // Slides are linked and not moved, so the pointers noted here stay good for the comparisons
  // until their own slide is deleted.
  MmsSlide* first = gp_MmsEditPage->slide;
  Posted([] { Task(20); }, 2);
  MmsSlide* last = gp_MmsEditPage->slide;
  // Back on the first slide, a new one goes between the two.
  Posted([] { Task(7); }, 2);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 1);
  // The new slide goes behind the current one and not at the end, so all four links between the
  // three slides have to be right.
  Posted([] { Task(20); }, 2);
  MmsSlide* middle = gp_MmsEditPage->slide;
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 2);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 3);
  EXPECT_EQ(middle->previous, first);
  EXPECT_EQ(middle->next, last);
  EXPECT_EQ(first->next, middle);
  EXPECT_EQ(last->previous, middle);
  // The last slide goes: the one before it is current, one number back.
  Posted([] { Task(8); }, 2);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 3);
  EXPECT_EQ(Posted([] { Task(21); }, 1), std::vector<uint32_t>{ETSN_DeleteSlide});
  // With no slide behind it, the one before becomes current and the number falls from 3 to 2. When
  // the first goes further down, the next takes its place and the number stays 1.
  EXPECT_EQ(gp_MmsEditPage->slide, middle);
  EXPECT_EQ(middle->next, nullptr);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 2);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 2);
  // The first slide goes: the next one becomes the first.
  Posted([] { Task(7); }, 2);
  EXPECT_EQ(Posted([] { Task(21); }, 1), std::vector<uint32_t>{ETSN_DeleteSlide});
  EXPECT_EQ(gp_MmsEditPage->slide, middle);
  EXPECT_EQ(middle->previous, nullptr);
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 1);
  EXPECT_EQ(gp_MmsEditPage->slideCount, 1);
  // Moves past either end do nothing.
  EXPECT_TRUE(Posted([] { Task(7); }, 0).empty());
  EXPECT_TRUE(Posted([] { Task(8); }, 0).empty());
  EXPECT_EQ(gp_MmsEditPage->currentSlide, 1);
}

TEST_F(MmsTasks, TextFormatByListRow) {
  NewPage();
  CreateList(&DspList, 0, 5, 0);
  struct Case {
    uint16_t attribute;
    // A pointer to the member lets one loop check three different fields.
    uint8_t MmsSlide::*field;
  } const cases[] = {{1, &MmsSlide::textColour}, {2, &MmsSlide::textSize}, {4, &MmsSlide::textAlignment}};
  for (const Case& c : cases) {
    DspList.current = 2;
    Task(24, c.attribute, MMS_STATUS_SET);
    EXPECT_EQ(gp_MmsEditPage->slide->*c.field, 2) << c.attribute;
    // The cursor is moved off row 2 first, so that the read must bring it back from the slide.
    SetCurList(0);
    Task(24, c.attribute, MMS_STATUS_GET);
    EXPECT_EQ(CurListIndex, 2) << c.attribute;
  }
  // Attributes without a meaning change nothing.
  DspList.current = 4;
  // Row 4 differs from the stored 2, so an attribute wrongly taken for one of the known ones would
  // leave a visible change.
  Task(24, 0, MMS_STATUS_SET);
  Task(24, 6, MMS_STATUS_SET);
  const MmsSlide* s = gp_MmsEditPage->slide;
  EXPECT_EQ(s->textColour, 2);
  EXPECT_EQ(s->textSize, 2);
  EXPECT_EQ(s->textAlignment, 2);
  EXPECT_EQ(s->textStyle, 0);
  EXPECT_EQ(s->objectOrder, 0);
  lk_ReleaseList(&DspList);
}

TEST_F(MmsTasks, BoxRowNamesOnlyForRowsShown) {
  MmsIconList list{};
  // Two rows are shown, so row 2 lies just past them. It has neither number nor name, and the old
  // contents must be emptied, or they would appear beside the wrong message.
  list.v_RowsShown = 2;
  gp_MmsMsgBoxList = &list;
  std::strcpy(gv_PhoneNumber, "stale");
  Task(47, 2, 1);
  EXPECT_STREQ(gv_PhoneNumber, "");
  std::strcpy(gs_Recipients.entry[2].address, "old name");
  Task(47, 2, 2);
  EXPECT_STREQ(gs_Recipients.entry[2].address, "");
  std::strcpy(gv_CallByName, "Ann");
  Task(47, 1, 2);
  EXPECT_STREQ(gs_Recipients.entry[1].address, "Ann");
  std::strcpy(gs_Recipients.entry[0].address, "Bob");
  // With 2 the names move one row down: Ann goes from entry 1 to 2 and Bob from 0 to 1. The copy
  // has to begin at the far end, or Bob would fill all three. With 3 they move back up.
  Task(48, 2);
  EXPECT_STREQ(gs_Recipients.entry[2].address, "Ann");
  EXPECT_STREQ(gs_Recipients.entry[1].address, "Bob");
  Task(48, 3);
  EXPECT_STREQ(gs_Recipients.entry[0].address, "Bob");
  EXPECT_STREQ(gs_Recipients.entry[1].address, "Ann");
  gv_CallByName[0] = 0;
  gp_MmsMsgBoxList = nullptr;
}

TEST_F(MmsTasks, BoxRowNumbersAreTheSenderInTheInboxElseTheRecipient) {
  // The headers hold bare pointers to zero-ended 16-bit text, so the vectors made here must stay
  // alive until the pointers are taken back.
  const auto units = [](const std::string& text) {
    std::vector<uint16_t> u(text.begin(), text.end());
    u.push_back(0);
    return u;
  };
  std::vector<uint16_t> from0 = units("+4420111/TYPE=PLMN"), to0 = units("0207222/TYPE=PLMN");
  std::vector<uint16_t> from1 = units("ann@example.org"), to1 = units(std::string(50, '9') + "/TYPE=PLMN");
  std::vector<uint16_t> fromSelected = units("5550001/TYPE=PLMN"), toSelected = units("5550002/TYPE=PLMN");
  MessageHeader rows[2]{}, selected{};
  rows[0].part.mms.from = from0.data();
  rows[0].part.mms.to = to0.data();
  rows[1].part.mms.from = from1.data();
  rows[1].part.mms.to = to1.data();
  selected.part.mms.from = fromSelected.data();
  selected.part.mms.to = toSelected.data();
  // Three headers sorted, the list showing the second and third first.
  MessageHeader* sorted[3] = {&selected, &rows[0], &rows[1]};
  gp_SortingMessageHeaderList = sorted;
  gv_SortingMessageHeaderNumber = 3;
  MmsIconList list{};
  // The list begins at the second sorted header, so row 0 stands for sorted[1] and row 1 for
  // sorted[2]. Row 3 is not counted from there: it names the selected message.
  list.v_FirstIndex = 1;
  list.v_RowsShown = 2;
  gp_MmsMsgBoxList = &list;
  gs_MmsContext.p_MM_SelectedMessageHeader = &selected;
  struct Case {
    uint8_t box;
    uint16_t row;
    std::string number;
  } const cases[] = {
      {kMmsBoxInbox, 0, "+4420111"},
      {kMmsBoxInbox, 1, "ann@example.org"},
      {kMmsBoxOutbox, 0, "0207222"},
      {kMmsBoxOutbox, 1, std::string(41, '9')},  // cut to 41 characters
      {kMmsBoxInbox, 3, "5550001"},              // the selected message
      {kMmsBoxOutbox, 3, "5550002"},
  };
  for (const Case& c : cases) {
    gv_MmsMsgBoxLocation = c.box;
    // Fetching a number empties the name found for an earlier one, so a failed lookup cannot show
    // a wrong name.
    std::strcpy(gv_CallByName, "stale");
    Task(47, c.row, 1);
    EXPECT_EQ(std::string(gv_PhoneNumber), c.number) << int(c.box) << " " << c.row;
    EXPECT_STREQ(gv_CallByName, "") << int(c.box) << " " << c.row;
  }
  // The name found for the selected message goes to entry 0.
  std::strcpy(gv_CallByName, "Ann");
  Task(47, 3, 2);
  EXPECT_STREQ(gs_Recipients.entry[0].address, "Ann");
  gv_CallByName[0] = 0;
  gv_PhoneNumber[0] = 0;
  gs_Recipients = MmsRecipients{};
  // Headers, list and sorted array are locals, so all global pointers to them are cleared.
  gs_MmsContext.p_MM_SelectedMessageHeader = nullptr;
  gp_MmsMsgBoxList = nullptr;
  gp_SortingMessageHeaderList = nullptr;
  gv_SortingMessageHeaderNumber = 0;
  gv_MmsMsgBoxLocation = kMmsBoxNone;
}

TEST_F(MmsTasks, SavedMediaNamesTakeTheTypesExtensionAndRefuseUnsafeNames) {
  gv_MmsMediaType = 1;
  gs_CutMedia.picture.count = 1;
  gs_CutMedia.picture.type[0] = 0;
  std::strcpy(gs_CutMedia.picture.name[0], "holiday.jpg");
  // Splits the stored name: the part before the extension goes to the edit buffer for typing, and
  // the extension is kept apart. Task 56 with 1 joins them again, so the user cannot change the
  // type.
  Task(56, 2);
  EXPECT_STREQ(lk3_3ReadEditBuffer(), "holiday");
  EXPECT_STREQ(ga_MmsSaveExtension, "jpg");
  lk3_2WriteEditBuffer("beach");
  Task(56, 1);
  EXPECT_STREQ(gs_CutMedia.saveName, "beach.jpg");
  EXPECT_EQ(gs_CutMedia.nameGiven, 1);
  struct Case {
    const char* name;
    bool allowed;
  } const cases[] = {
      {"beach", true}, {"a.b", true}, {"../up", false}, {"a/b", false},
      {"a\\b", false}, {"a..", false}, {"tab\there", false}, {"del\x7F", false},
  };
  // Refused are both kinds of slash, two dots in a row and control characters, here the tab and
  // 0x7F; a single dot is allowed. A refusal leaves nameGiven at 0 and puts its reason into
  // lastSaveResult.
  for (const Case& c : cases) {
    gs_CutMedia.nameGiven = 0;
    gs_CutMedia.lastSaveResult = 0;
    lk3_2WriteEditBuffer(c.name);
    Task(56, 1);
    EXPECT_EQ(gs_CutMedia.nameGiven, c.allowed ? 1 : 0) << c.name;
    EXPECT_EQ(gs_CutMedia.lastSaveResult, c.allowed ? 0 : kTfsInvalidPath) << c.name;
  }
  gs_CutMedia = MmsCutMedia{};
  ga_MmsSaveExtension[0] = 0;
}

// Task operations on the MMS folders of a private root.
class MmsFolderTasks : public MmsTasks {
 protected:
  // The media bytes are kernel memory owned by the groups. They are released before the groups are
  // emptied, which would lose the pointers, and before the base class stops the kernel.
  void TearDown() override {
    for (MmsCutGroup* g : {&gs_CutMedia.picture, &gs_CutMedia.sound})
      for (uint8_t i = 0; i < g->count; ++i)
        if (g->data[i] != nullptr) RtkReleaseMemory(g->data[i]);
    gs_CutMedia = MmsCutMedia{};
    ga_MmsSaveExtension[0] = 0;
    gv_MmsMediaType = 0;
    MmsTasks::TearDown();
  }
  // Fills a group with a single medium of four bytes in kernel memory, which TearDown releases.
  // The group is overwritten without a release, so it has to be empty beforehand.
  static void Put(MmsCutGroup& g, uint32_t type, const char* name) {
    g = MmsCutGroup{};
    g.count = 1;
    g.type[0] = type;
    std::snprintf(g.name[0], sizeof g.name[0], "%s", name);
    g.size[0] = 4;
    g.data[0] = static_cast<uint8_t*>(RtkGetDynMemory(4));
    std::memcpy(g.data[0], "data", 4);
  }
  static std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    const std::string host = plat::fs::Map(folder);
    // A folder that does not exist yet counts as empty. The names are sorted because a directory
    // is read in no fixed order.
    if (std::filesystem::exists(host))
      for (const auto& e : std::filesystem::directory_iterator(host)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  handset_testing::TempRoot root_{"mms-folder-task", true};
};

// A cut medium is saved under the typed name or, when that name is refused,
// under its own; wallpaper and ringtone only trace.
TEST_F(MmsFolderTasks, CutMediaSavedByTheTypedName) {
  ASSERT_TRUE(root_.ok());
  Put(gs_CutMedia.picture, 8, "holiday.jpg");
  Put(gs_CutMedia.sound, 6, "tune.imy");
  struct Case {
    uint8_t mediaType;
    const char* typed;  // nullptr: no name typed
    uint16_t att3, att4;
    const char* folder;
    std::vector<std::string> files;  // the folder's files after the task
  } const cases[] = {
      {1, "beach", 0, 1, "/data/mms/mmsimage", {}},        // wallpaper: a trace only
      {0, "song", 1, 1, "/data/mms/mmssound", {}},         // ringtone: a trace only
      {1, "beach", 2, 0, "/data/mms/mmsimage", {}},        // without att4 1
      {1, "beach", 2, 1, "/data/mms/mmsimage", {"beach.jpg"}},
      {1, "../up", 2, 1, "/data/mms/mmsimage", {"beach.jpg", "holiday.jpg"}},
      {0, "a\\b", 2, 1, "/data/mms/mmssound", {"tune.imy"}},
      {0, "song", 2, 1, "/data/mms/mmssound", {"song.imy", "tune.imy"}},
  };
  // The files pile up from row to row: the refused ../up saves the picture as holiday.jpg beside
  // the beach.jpg of the row before.
  for (const Case& c : cases) {
    gv_MmsMediaType = c.mediaType;
    gs_CutMedia.selected = 0;
    gs_CutMedia.nameGiven = 0;
    gs_CutMedia.lastSaveResult = -1;
    ga_MmsSaveExtension[0] = 0;
    Task(56, 2);
    lk3_2WriteEditBuffer(c.typed);
    Task(56, 1);
    // A refused name leaves its own error in the result. It is set back to -1, so that what is
    // checked after task 54 comes from the save alone.
    if (gs_CutMedia.nameGiven == 0) gs_CutMedia.lastSaveResult = -1;
    Task(54, c.att3, c.att4);
    EXPECT_EQ(Files(c.folder), c.files) << c.typed << " " << c.att3 << " " << c.att4;
    const bool saved = c.att3 == 2 && c.att4 == 1;
    // A save under the medium's own name still gives 0, although the typed name was refused; where
    // nothing was saved the -1 must be untouched.
    EXPECT_EQ(gs_CutMedia.lastSaveResult, saved ? 0 : -1) << c.typed << " " << c.att3 << " " << c.att4;
  }
  EXPECT_EQ(Files("/data/mms/voice"), std::vector<std::string>{});
}

TEST_F(MmsFolderTasks, PictureFolderIsCountedAgainOnEachLoad) {
  ASSERT_TRUE(root_.ok());
  const auto make = [](const std::string& path) { std::ofstream(plat::fs::Map(path), std::ios::binary) << "x"; };
  make("/data/mms/mmsimage/a.png");
  make("/data/mms/mmsimage/b.jpg");
  Task(41, 0, 0);  // the MMS picture folders
  EXPECT_EQ(gv_MmsPictureMaxData, 2);
  const uint16_t thumbs = gv_ApplicationIdThumb;
  // The value 99 is a marker: an operation that set the folders again would overwrite it. The
  // third file is made in between, so the count of 3 shows that the folder was read anew.
  gv_ApplicationIdThumb = 99;
  make("/data/mms/mmsimage/d.gif");
  Task(41, 0, 1);  // att4 1 keeps the folders
  EXPECT_EQ(gv_ApplicationIdThumb, 99);
  gv_ApplicationIdThumb = thumbs;
  EXPECT_EQ(gv_MmsPictureMaxData, 3);
}

// The preview reads the whole picture into slot 3 and shows it decoded, at
// its own size, centred in the list.
TEST_F(MmsFolderTasks, PicturePreviewShowsThePictureRead) {
  ASSERT_TRUE(root_.ok());
  // The picture fixture installs another name comparison, so the device operations are noted here
  // and put back at the end.
  const MmsDeviceOps before = mms_DeviceOps();
  // A fatal failure inside a helper only ends the helper, so it is checked here to stop the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(mms_testing::InitPictureDecoding());
  ASSERT_NO_FATAL_FAILURE(mms_testing::WriteGardenPicture());
  Task(41, 0, 0);  // the MMS picture folders
  Task(104, 3);    // the whole picture into slot 3
  ASSERT_NE(ga_MmsDefaultPicture[3], nullptr);
  MmsIconList list{};
  list.listX = 0;
  list.listWidth = 128;
  list.listHeight = 90;
  mms1_32PicturePreviewIconListMenuInitialize(&list);
  EXPECT_STREQ(list.a_ListTitle, "garden.png");
  EXPECT_NE(list.ap_RowImage[3], MmsIconTable[kMmsIconNoImage].bitmap);
  EXPECT_EQ(list.imageWidth, 64);
  EXPECT_EQ(list.imageHeight, 48);
  // Centred in the 128 by 90 list: (128 - 64) / 2 = 32 and (90 - 48) / 2 = 21.
  EXPECT_EQ(list.imageOffsetX, 32);
  EXPECT_EQ(list.imageOffsetY, 21);
  ASSERT_NE(list.ap_RowImage[3], nullptr);
  // Pixels are two bytes with the low one first, and the first must be the red of the written
  // picture.
  EXPECT_EQ(list.ap_RowImage[3][0] | list.ap_RowImage[3][1] << 8, 0xF800);
  // Frees the picture held in slot 3 only.
  mms3_27PictureMemoryFree(3, 3);
  mms_InstallDeviceOps(before);
}

// Supplies user melody files in a private root and reads back the copies made from them in the
// temporary folder, so that a test can compare the bytes and not just the slide's fields.
class MmsMelodyTask : public MmsTasks {
 protected:
  // User melody file `row`: the 40-byte header (length, name) and the melody
  // followed by bytes past its length.
  void MakeMelody(unsigned row, const std::string& name, const std::string& melody, uint16_t length) {
    std::string file(kMmsMelodyHeaderBytes, '\0');
    // The length is stored high byte first at 2 and 3: 300 would be 0x01 and 0x2C. The name begins
    // at 11 and takes at most 28 of the 40 bytes, which leaves a zero at the end of the header.
    file[0] = 1;
    file[2] = static_cast<char>(length >> 8);
    file[3] = static_cast<char>(length & 0xFF);
    std::memcpy(&file[11], name.data(), std::min<size_t>(name.size(), kMmsMelodyHeaderBytes - 12));
    // The extra bytes are not part of the melody; a copy that went by the file's size and not by
    // the stored length would contain them.
    file += melody + "TRAILING";
    const std::string host = plat::fs::Map(ffsFileNameOfRow(kMelWapFirstRow + row));
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << file;
  }
  static std::string Copied(const char* name) {
    uint16_t units[44] = {};
    // The folder functions take 16-bit names. At most 43 characters are widened, so the last unit
    // stays zero and ends the name.
    for (size_t i = 0; name[i] != 0 && i < 43; ++i) units[i] = static_cast<uint8_t>(name[i]);
    uint32_t size = 0;
    if (mmscommon0_7TFSGetFileSize(kMmsTemporaryFolder, units, &size) != 0) return "<none>";
    std::string data(size, '\0');
    mmscommon0_1TFSReadFile(kMmsTemporaryFolder, units, data.data(), size, size);
    return data;
  }
  handset_testing::TempRoot root_{"mms-melody-task", true};
};

TEST_F(MmsMelodyTask, UserMelodyIsCopiedIntoTheTemporaryFolderUnderItsHeaderName) {
  ASSERT_TRUE(root_.ok());
  std::memset(UserMelodyList, 0, sizeof UserMelodyList);
  UserMelodyList[1][kUserMelodyTypeByte] = kUserMelodyFile;
  UserMelodyList[1][kUserMelodyRowByte] = 0;
  UserMelodyList[2][kUserMelodyTypeByte] = kUserMelodyFile;
  UserMelodyList[2][kUserMelodyRowByte] = 1;
  const std::string tune = "BEGIN:IMELODY\r\nMELODY:c2d2e2\r\nEND:IMELODY\r\n";
  MakeMelody(0, "First", "x", 1);
  MakeMelody(1, "Funky", tune, static_cast<uint16_t>(tune.size()));
  NewPage();
  gv_ApplicationIdSound = 19;
  // The number counts only the melodies in use: entry 0 is empty, so 0 means entry 1 and 1 means
  // entry 2, whose file is in row 1.
  gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = 1;  // the second melody in use
  const std::vector<RecordedMessage> got = Sends([] { Task(17, MMS_ITEM_SOUND_MYSOUND); }, 1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ);
  EXPECT_EQ(Copied("Funky.imy"), tune);
  const MmsSlide* s = gp_MmsEditPage->slide;
  EXPECT_EQ(s->soundPresent, 1);
  EXPECT_STREQ(s->soundName, "Funky.imy");
  EXPECT_EQ(s->soundFolder, kMmsTemporaryFolder);
  EXPECT_EQ(s->soundSize, tune.size());
  // The sound folder moves to the temporary one, since the insert request takes its directory from
  // this variable.
  EXPECT_EQ(gv_ApplicationIdSound, kMmsTemporaryFolder);
  // A header whose length runs past the file, or whose name leaves the
  // folder, changes nothing.
  MakeMelody(1, "Long", tune, static_cast<uint16_t>(tune.size() + 100));
  MakeMelody(0, "../up", "x", 1);
  for (uint16_t n : {uint16_t{0}, uint16_t{1}}) {
    gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = n;
    EXPECT_TRUE(Sends([] { Task(17, MMS_ITEM_SOUND_MYSOUND); }, 0).empty()) << n;
    EXPECT_STREQ(gp_MmsEditPage->slide->soundName, "Funky.imy") << n;
  }
  EXPECT_EQ(Copied("Long.imy"), "<none>");
  // Chosen again, the melody replaces the earlier copy.
  const std::string other = "BEGIN:IMELODY\r\nMELODY:g4\r\nEND:IMELODY\r\n";
  MakeMelody(1, "Funky", other, static_cast<uint16_t>(other.size()));
  gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = 1;
  // The slide already has a sound, so two messages are expected this time and not one.
  Sends([] { Task(17, MMS_ITEM_SOUND_MYSOUND); }, 2);
  EXPECT_EQ(Copied("Funky.imy"), other);
  EXPECT_EQ(gp_MmsEditPage->slide->soundSize, other.size());
  std::memset(UserMelodyList, 0, sizeof UserMelodyList);
}

// Entered from "My sounds", the editor's ready answer copies the melody the
// list stands on (its position's melody number) and inserts it; an empty
// entry, a position past the list or an unreadable melody inserts nothing.
TEST_F(MmsMelodyTask, EditorReadyFromMySoundsInsertsTheListedMelody) {
  ASSERT_TRUE(root_.ok());
  std::memset(UserMelodyList, 0, sizeof UserMelodyList);
  UserMelodyList[4][kUserMelodyTypeByte] = kUserMelodyFile;
  UserMelodyList[4][kUserMelodyRowByte] = 3;
  const std::string tune = "BEGIN:IMELODY\r\nMELODY:a4b4\r\nEND:IMELODY\r\n";
  MakeMelody(3, "Mine", tune, static_cast<uint16_t>(tune.size()));
  NewPage();
  gv_ApplicationIdSound = 19;
  gv_MmsWriteMMSReturn = MMS_WRITE_MMS_RETURN_MBOX_MYSOUND;
  // Position, melody and file row are three different numbers: position 1 of the list names melody
  // 4, whose entry names row 3. Mixing up any two of them would find an empty entry.
  gv_DspMelodyList[1] = 4;
  gv_MboxMelIndex = 1;
  MccRecord record{};
  record.v_attrib2 = 0;
  const std::vector<RecordedMessage> got = Sends([&] { mms0_2rp(nullptr, 1, &record); }, 1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].op, MAPI_MMSCTR_EV_INSERT_OBJECT_BY_NAME_REQ);
  EXPECT_EQ(Copied("Mine.imy"), tune);
  const MmsSlide* s = gp_MmsEditPage->slide;
  EXPECT_EQ(s->soundPresent, 1);
  EXPECT_EQ(s->soundKind, 1);
  EXPECT_EQ(s->soundFolder, kMmsTemporaryFolder);
  EXPECT_EQ(s->soundSize, tune.size());
  EXPECT_STREQ(s->soundName, "Mine.imy");
  EXPECT_EQ(gv_ApplicationIdSound, kMmsTemporaryFolder);
  struct Case {
    uint16_t position, melody;
  } const nothing[] = {{1, 5}, {1, 40}, {kUserMelodyCount, 4}};
  // Melody 5 has a zeroed entry, and kUserMelodyCount is the first position past the list, which
  // must be refused although the melody at position 1 is a valid one. The folder is set back to 19
  // in each round, so a change made before the refusal would show.
  for (const Case& c : nothing) {
    gp_MmsEditPage->slide->soundPresent = 0;
    gv_ApplicationIdSound = 19;
    gv_DspMelodyList[1] = c.melody;
    gv_MboxMelIndex = c.position;
    EXPECT_TRUE(Sends([&] { mms0_2rp(nullptr, 1, &record); }, 0).empty()) << c.position << " " << c.melody;
    EXPECT_EQ(gp_MmsEditPage->slide->soundPresent, 0);
    EXPECT_EQ(gv_ApplicationIdSound, 19);
  }
  // A header whose length runs past the file.
  MakeMelody(3, "Mine", tune, static_cast<uint16_t>(tune.size() + 100));
  gp_MmsEditPage->slide->soundPresent = 0;
  gv_DspMelodyList[1] = 4;
  gv_MboxMelIndex = 1;
  EXPECT_TRUE(Sends([&] { mms0_2rp(nullptr, 1, &record); }, 0).empty());
  EXPECT_EQ(gp_MmsEditPage->slide->soundPresent, 0);
  gv_DspMelodyList[1] = 0;
  gv_MboxMelIndex = 0;
  gv_MmsWriteMMSReturn = 0;
  std::memset(UserMelodyList, 0, sizeof UserMelodyList);
}

TEST_F(MmsTasks, PictureSlotsMoveForScrollingAndTheComposeReturnIsKept) {
  // The two slots get different bytes, so that their equality after the move proves a copy. The
  // vectors are locals, and the slots are cleared before the test goes on.
  std::vector<uint8_t> a(kMmsThumbnailBytes, 0xA1), b(kMmsThumbnailBytes, 0x00);
  ga_MmsDefaultPicture[0] = a.data();
  ga_MmsDefaultPicture[1] = b.data();
  std::strcpy(ga_MmsDefaultPictureName[0], "zero.png");
  gv_MmsDefaultPictureSize[0] = 1234;
  gv_MmsDefaultPictureDRM[0] = 1;
  // With 2 the slot contents move one further, bytes, name, size and DRM mark together; with 3
  // they move back. All parts have to travel, or a picture would be shown under another one's
  // name.
  Task(42, 2);
  EXPECT_EQ(b, a);
  EXPECT_STREQ(ga_MmsDefaultPictureName[1], "zero.png");
  EXPECT_EQ(gv_MmsDefaultPictureSize[1], 1234u);
  EXPECT_EQ(gv_MmsDefaultPictureDRM[1], 1);
  std::strcpy(ga_MmsDefaultPictureName[1], "one.png");
  Task(42, 3);
  EXPECT_STREQ(ga_MmsDefaultPictureName[0], "one.png");
  ga_MmsDefaultPicture[0] = ga_MmsDefaultPicture[1] = nullptr;
  std::memset(ga_MmsDefaultPictureName, 0, sizeof ga_MmsDefaultPictureName);
  // Entered from the voice folder, the chosen clip's name is kept.
  std::snprintf(gv_MMSSoundFileName, kMmsSoundFileNameSize, "%s", "clip1.amr");
  Task(86, MMS_WRITE_MMS_RETURN_MBOX_VOICE);
  EXPECT_EQ(gv_MmsWriteMMSReturn, MMS_WRITE_MMS_RETURN_MBOX_VOICE);
  EXPECT_STREQ(gv_MBoxSoundFileName, "clip1.amr");
  gv_MMSSoundFileName[0] = 0;
  // From the image folder no clip was chosen, so the name kept earlier stays, even though the
  // sound file name is empty by now.
  Task(86, MMS_WRITE_MMS_RETURN_MBOX_IMAGES);
  EXPECT_STREQ(gv_MBoxSoundFileName, "clip1.amr");
  // Composing to a cut address picks the editor mode; the media group by att4.
  Task(53, 1);
  EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeToCutEmail);
  Task(53, 0);
  EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeToCutNumber);
  Task(55, 1, 1);
  EXPECT_EQ(gv_MmsMediaType, 1);
  // Without att4 1 the group is not changed, so it is still 1 and not the 0 given here.
  Task(55, 0, 0);
  EXPECT_EQ(gv_MmsMediaType, 1);
  gv_MmsWriteMMSReturn = 0;
  gv_MBoxSoundFileName[0] = 0;
}
