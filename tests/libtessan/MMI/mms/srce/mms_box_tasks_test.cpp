// The message-box, list, menu, transaction and information task operations
// against a small kernel whose MMS controller answers the synchronous
// requests: task tables with what each leaves in the module's records, the
// display list, the edit buffer and the requests sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/core/lk_look.h"
#include "handset_app/MMI/look/srce/lk4driv_services.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/neighbour_services.h"
#include "handset_app/uitexts/lk_texts.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

// Feeds hand-made records to the task and condition entry points of the MMS module and checks what
// each leaves behind. Task and If build the records; the results are read from the module's
// globals, the display list, the edit buffer and the recorded requests. The side task runs
// Controller in place of the MMS controller, which lets synchronous requests return. Box lays out
// a message box from headers that the fixture owns. Much of the state is global, so SetUp and
// TearDown reset it, and inside a test many tables build on the result of the row before.
constexpr uint8_t kSideTask = 1;

// Stands for the stored copy of a message, apart from the rows in headers_, so a test can tell
// which of the two a task changed. It is handed out by address, so the module writes straight into
// it.
MessageHeader g_stored{};

// The test controller: the header asked for is g_stored; every synchronous
// request is answered on semaphore 26.
int Controller(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return 0;
  const RtkMessage* m = r->message;
  if (m->op == MAPI_MMSCTR_MM_RETRIEVE_MESSAGE_HEADER_REQ) {
    const auto* req = reinterpret_cast<const MmsCtrTwoSlotReq*>(m);
    *reinterpret_cast<MessageHeader**>(req->second) = &g_stored;
  }
  // Must come after the pointer is filled: the requester goes on as soon as the semaphore is
  // raised and may read it at once.
  if (MmsCtrIsSyncRequest(m->op)) RtkSemProduce(MMS_SEM_SYNC);
  return 0;
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMS, Controller>>;

struct Tone {
  int melody, volume, mode;
  // Lets EXPECT_EQ compare whole vectors of tones.
  bool operator==(const Tone&) const = default;
};
std::vector<Tone> g_tones;

// Runs one task operation: op picks it, and att3 and att4 are its arguments. The task returns
// nothing, so callers look at the state it leaves.
void Task(uint16_t op, uint16_t att3 = 0, uint16_t att4 = 0) {
  MccRecord r{};
  r.v_attrib1 = 19;
  r.v_attrib2 = op;
  r.v_attrib3 = att3;
  r.v_attrib4 = att4;
  mms0_5task(&r);
}

// The condition counterpart of Task; it returns the verdict of the condition.
uint8_t If(uint16_t op, uint16_t att3) {
  MccRecord r{};
  r.v_attrib1 = 19;
  r.v_attrib2 = op;
  r.v_attrib3 = att3;
  return mms0_4if(nullptr, &r);
}

std::string Edit() {
  // A missing buffer counts as empty text, so a test can compare strings without a null check.
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

std::vector<std::string> Rows() {
  std::vector<std::string> rows;
  // Copies the first texts of the rows, with an empty string for a null one, so that the position
  // in the vector stays the row number.
  for (uint16_t i = 0; i < DspList.count; ++i)
    rows.emplace_back(DspList.items[i].text1 != nullptr ? DspList.items[i].text1 : "");
  return rows;
}

class MmsBoxTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // The recorder is shared by the tests, so requests from the one before are dropped first.
    MessageRecorder::Get().Clear();
    // Fills each entry with plain defaults; the test's own task and the side task then replace
    // theirs. The tables must be complete before the kernel is started with them.
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MmsBoxTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("MmsBoxSide");
    Side::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    mms0_0init();
    lk3_0InitEditBuffer();
    g_stored = MessageHeader{};
    g_tones.clear();
    // Tones go to g_tones instead of a melody player, with id, volume and mode as requested.
    hs_InstallServices(HsMelodyServices{
        .hmel_StartMelody = [](int id, int volume, int mode) { g_tones.push_back({id, volume, mode}); },
    });
  }
  void TearDown() override {
    // Not every test builds a list, so there may be nothing to release.
    if (DspList.items != nullptr) lk_ReleaseList(&DspList);
    lk3_ClearAllEditBuffers();
    // Points into the fixture's own array, which ends with the test; left set, it would dangle.
    gp_SortingMessageHeaderList = nullptr;
    gs_MmsContext = MmsContext{};
    gs_look.v_flag.store(0);
    hs_ResetNeighbourServices();
    RtkStop();
  }
  // The box holds `n` headers, the list stands on row `row`.
  void Box(uint8_t box, size_t n, uint16_t row) {
    // At most 4 headers fit in the fixture's arrays.
    gv_MmsMsgBoxLocation = box;
    for (size_t i = 0; i < n; ++i) {
      headers_[i] = MessageHeader{};
      // Ids are 100 plus the row, so row 2 is message 102 in the checks.
      headers_[i].id = static_cast<int32_t>(100 + i);
      sorted_[i] = &headers_[i];
    }
    gp_SortingMessageHeaderList = sorted_;
    // The count is kept apart from the pointer; a test can set it to 0 to get an empty box with
    // the pointer still set.
    gv_SortingMessageHeaderNumber = static_cast<uint16_t>(n);
    mms1_24IconListMenuInit(gp_MmsMsgBoxList, 0, static_cast<uint16_t>(n), 2, 1, 1, 1, 1, row);
  }
  // The ops of the requests sent, once the controller has taken them all.
  static std::vector<RtkMessageId> Sent(size_t expected) {
    std::vector<RtkMessageId> ops;
    // Keeps the order in which the requests arrived.
    for (const RecordedMessage& m : MessageRecorder::Get().Wait(expected)) ops.push_back(m.op);
    return ops;
  }

  handset_testing::TempRoot root_{"mms-box-tasks", true};
  handset_testing::DefenceRecorder defences_;
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
  MessageHeader headers_[4];
  MessageHeader* sorted_[4] = {};
};

// ---- Delete-all ----

TEST_F(MmsBoxTasks, DeleteAllToggleRule) {
  // The steps build on each other. Row n stands for bit n and bit 0 for all boxes: after rows 1 to
  // 3 the mask is 0x0E, and row 4 makes it 0x1E, which is complete and so gains bit 0, 0x1F.
  // Turning row 1 off then clears 0x02 and 0x01, which leaves 0x1C.
  struct Step {
    uint16_t row;
    uint8_t after;
  } const steps[] = {
      {1, 0x02}, {2, 0x06}, {3, 0x0E}, {4, 0x1F},  // the four boxes: all boxes too
      {1, 0x1C},                                   // the inbox off: the all-boxes bit too
      {0, 0x1F},                                   // all boxes selects everything
      {0, 0x00},                                   // and again clears everything
      {4, 0x10}, {4, 0x00}, {7, 0x00},             // a row past the list does nothing
  };
  for (const Step& s : steps) {
    gs_lk_Menu.selected_index = s.row;
    Task(26, 1);
    EXPECT_EQ(gv_MessageDeleteAll, s.after) << "row " << s.row;
  }
  // Bits 1 and 3 are set, so rows 1 and 3 get the image 0x2E and the other three 0x2F.
  gv_MessageDeleteAll = 0x0A;
  // Each call sets the image of one row.
  for (uint16_t row = 0; row < 5; ++row) Task(27, row);
  EXPECT_EQ(std::string(gs_lk_Menu.ga_MenuIndexImage, 5), std::string("\x2F\x2E\x2F\x2E\x2F"));
  Task(26, 0);
  EXPECT_EQ(gv_MessageDeleteAll, 0);
  // Selects everything in one call, and 122 clears it, whatever the mask was before.
  Task(121);
  EXPECT_EQ(gv_MessageDeleteAll, 0x1F);
  Task(122);
  EXPECT_EQ(gv_MessageDeleteAll, 0);
}

// ---- Selection, opening and the field changes ----

TEST_F(MmsBoxTasks, RowSelectionAndMoves) {
  Box(kMmsBoxInbox, 3, 2);
  // Operation 33 takes over the id of the current row and 34 its header; the later tests run both,
  // in this order, to select a message.
  Task(33);
  Task(34);
  EXPECT_EQ(gs_MmsContext.s_MMIEventHandle.v_MessageId, 102u);
  EXPECT_EQ(gs_MmsContext.p_MM_SelectedMessageHeader, &headers_[2]);
  // No list: no message.
  gv_SortingMessageHeaderNumber = 0;
  Task(33);
  // The id field is unsigned, so it is cast back to compare with the signed constant.
  EXPECT_EQ(static_cast<int32_t>(gs_MmsContext.s_MMIEventHandle.v_MessageId), kMmsFreeId);

  struct Case {
    uint16_t box;
    uint32_t folder;
  } const moves[] = {{kMmsBoxOutbox, 2}, {kMmsBoxDraft, 3}, {kMmsBoxMyFolder, 4}};
  for (const Case& c : moves) {
    // Starts from a folder that none of the moves leads to, so a move that does nothing is
    // noticed.
    g_stored.folder = 1;
    Task(36, c.box);
    EXPECT_EQ(g_stored.folder, c.folder) << c.box;
  }
  MessageRecorder::Get().Clear();
  // A move to the inbox is ignored: the folder keeps the 4 of the last move, and no request goes
  // out.
  Task(36, kMmsBoxInbox);
  EXPECT_EQ(g_stored.folder, 4u);
  EXPECT_TRUE(MessageRecorder::Get().Now().empty());
}

TEST_F(MmsBoxTasks, OpeningPlaysAReadMessageAtOnceAndMarksAnUnreadOne) {
  struct Case {
    uint8_t read;
    bool plays;
  } const cases[] = {{1, true}, {0, false}};
  for (const Case& c : cases) {
    Box(kMmsBoxInbox, 2, 1);
    // The read flag is set in the row and in the stored copy, since both are checked afterwards.
    headers_[1].read = c.read;
    g_stored = MessageHeader{};
    g_stored.read = c.read;
    Task(33);
    Task(34);
    // Drops the requests made by the selection, so that the two awaited below belong to the
    // opening.
    MessageRecorder::Get().Clear();
    Task(39, 7, 6);
    // The pane looks the subject up (a header request) first.
    const std::vector<RtkMessageId> ops = Sent(2);
    const bool played = std::find(ops.begin(), ops.end(), MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ) != ops.end();
    EXPECT_EQ(played, c.plays) << int(c.read);
    EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModePreview);
    // The id of the opened message, 100 + row 1, goes along as the first parameter.
    EXPECT_EQ(gs_MmsContext.s_MMIEventHandle.param[0], 101u);
    // Read or unread at the start, the message ends as read in both copies.
    EXPECT_EQ(headers_[1].read, 1);
    EXPECT_EQ(g_stored.read, 1);
  }
}

// A retrieval that ends while its message is selected updates the inbox row
// and leaves the message selected: the play that follows opens it, not the
// free id.
TEST_F(MmsBoxTasks, ARetrievedMessageStaysSelectedForItsPlay) {
  Box(kMmsBoxInbox, 2, 1);
  headers_[1].read = 1;
  headers_[1].pendingAck = 1;
  g_stored = MessageHeader{};
  g_stored.read = 1;
  // Set in the stored copy alone, so the 5000 found in the row later must have been copied from
  // there.
  g_stored.part.mms.messageSize = 5000;
  Task(33);
  Task(34);
  ASSERT_EQ(gs_MmsContext.s_MMIEventHandle.v_MessageId, 101u);
  // Ends the retrieval of message 101: the row becomes retrieved, its pending acknowledgement is
  // cleared, and its size is filled in.
  mms3_23UpdateFieldsOfMessage(101, 0);
  EXPECT_EQ(headers_[1].retrieved, 1);
  EXPECT_EQ(headers_[1].pendingAck, 0);
  EXPECT_EQ(headers_[1].part.mms.messageSize, 5000u);
  // The update looks up the stored header on its way, and must still leave the selected id at 101.
  EXPECT_EQ(gs_MmsContext.s_MMIEventHandle.v_MessageId, 101u);
  MessageRecorder::Get().Clear();
  Task(39, 7, 6);
  const std::vector<RtkMessageId> ops = Sent(2);
  // Without a selected message the play would carry the free id, so the parameter is checked as
  // well.
  EXPECT_NE(std::find(ops.begin(), ops.end(), MAPI_MMSCTR_EV_PLAY_MESSAGE_REQ), ops.end());
  EXPECT_EQ(gs_MmsContext.s_MMIEventHandle.param[0], 101u);
}

TEST_F(MmsBoxTasks, ReadReportFieldGoesToBothHeadersAndTheStore) {
  Box(kMmsBoxInbox, 2, 0);
  Task(34);
  MessageRecorder::Get().Clear();
  // att3 is the field type and att4 its argument; both are found again in s_HeaderField, and the
  // read report becomes 1.
  Task(38, 8, 0x0101);
  EXPECT_EQ(headers_[0].part.mms.readReport, 1);
  EXPECT_EQ(g_stored.part.mms.readReport, 1);
  // Waits for this one operation, as the task may send header requests too.
  const auto got = MessageRecorder::Get().WaitFor(MAPI_MMSCTR_MM_UTIL_SET_HEADER_FIELD_REQ, 1);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(gs_MmsContext.s_HeaderField.v_FieldType, 8u);
  EXPECT_EQ(gs_MmsContext.s_HeaderField.v_Argument, 0x0101u);
}

// ---- Screens ----

TEST_F(MmsBoxTasks, MemoryPagesWrap) {
  // With att3 3 the screen opens: att4 becomes both the first page and the return value. The pages
  // run from 0 to 4.
  Task(49, 3, 2);
  EXPECT_EQ(gs_MmsMemoryStatusScreen.page, 2);
  EXPECT_EQ(gs_MmsMemoryStatusScreen.lastPage, 4);
  EXPECT_EQ(gv_MmsMemoryStatusReturn, 2);
  struct Step {
    uint8_t from;
    uint16_t move;
    uint8_t to;
  } const steps[] = {{0, 1, 4}, {4, 1, 3}, {4, 2, 0}, {0, 2, 1}, {3, 9, 3}};
  for (const Step& s : steps) {
    gs_MmsMemoryStatusScreen.page = s.from;
    Task(49, 4, s.move);
    EXPECT_EQ(gs_MmsMemoryStatusScreen.page, s.to) << int(s.from) << " " << s.move;
  }
  // With att3 1 the value goes to a different return variable from the one above.
  Task(49, 1, 5);
  EXPECT_EQ(gv_MmsMemoryReturn, 5);
}

TEST_F(MmsBoxTasks, DetailAndNotificationLinesScrollWithinTheirText) {
  // A reference to the module's own record, so the tasks see the values set here.
  MmsDetailScreen& d = *gp_MmsDetailScreen;
  d = MmsDetailScreen{};
  // Five of the 8 lines are visible, so the first one shown can reach 8 - 5 = 3. Five presses are
  // two more than needed and must stop there, and likewise at 0 on the way back.
  d.lineCount = 8;
  for (int i = 0; i < 5; ++i) Task(46, 9);
  EXPECT_EQ(d.firstShown, 3);  // five lines stay shown
  // Two pairs of operations scroll the same record: 46 with 9 and 8, and 39 with 7 and 13 or 12.
  for (int i = 0; i < 5; ++i) Task(39, 7, 12);
  EXPECT_EQ(d.firstShown, 0);
  for (int i = 0; i < 5; ++i) Task(39, 7, 13);
  EXPECT_EQ(d.firstShown, 3);
  for (int i = 0; i < 5; ++i) Task(46, 8);
  EXPECT_EQ(d.firstShown, 0);
}

// ---- Menus, positions and texts ----

TEST_F(MmsBoxTasks, MenusBuildTheirRows) {
  struct Case {
    uint8_t box;
    size_t rows;
  } const boxes[] = {{kMmsBoxInbox, 9}, {kMmsBoxOutbox, 5}, {kMmsBoxDraft, 4}, {kMmsBoxMyFolder, 6}};
  for (const Case& c : boxes) {
    gv_MmsMsgBoxLocation = c.box;
    // The menu depends on the box that is current when the list is built, so the box is set before
    // the task runs.
    Task(44, 6, 2);
    EXPECT_EQ(Rows().size(), c.rows) << int(c.box);
  }
  // An active browser takes one row away from this menu.
  for (auto [browser, rows] : {std::pair{0, 4}, std::pair{1, 3}}) {
    gv_BrowserActivated = static_cast<uint8_t>(browser);
    Task(44, 11, 2);
    EXPECT_EQ(Rows().size(), static_cast<size_t>(rows));
  }
  gv_BrowserActivated = 0;

  // One entry out of 20 is in use, and not the first, so an address placed in the wrong row is
  // noticed.
  gs_Recipients.entry[1].used = 1;
  std::strcpy(gs_Recipients.entry[1].address, "+4930123");
  Task(44, 3, 2);
  const std::vector<std::string> recipients = Rows();
  ASSERT_EQ(recipients.size(), 20u);
  EXPECT_EQ(recipients[1], "+4930123");
  // The text may be missing, and Rows turns a null into an empty string, so the comparison does
  // the same.
  const char* unused = lk_get_text(1923);
  for (size_t i = 0; i < recipients.size(); ++i) {
    if (i == 1) continue;
    EXPECT_EQ(recipients[i], unused != nullptr ? unused : "") << i;
  }

  gs_CutAddress = MmsCutAddress{};
  gs_CutAddress.numberCount = 2;
  std::strcpy(gs_CutAddress.number[0], "111");
  std::strcpy(gs_CutAddress.number[1], "222");
  gs_CutAddress.emailCount = 1;
  std::strcpy(gs_CutAddress.email[0], "a@b.example");
  gs_CutAddress.webCount = 1;
  std::strcpy(gs_CutAddress.web[0], "http://c.example");
  // The three groups follow each other as numbers, e-mail addresses and web addresses, without
  // gaps.
  Task(44, 8, 2);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"111", "222", "a@b.example", "http://c.example"}));
}

TEST_F(MmsBoxTasks, ListPositionsRememberedAndRestored) {
  // Eight rows, so the positions 5 and 7 used below exist.
  CreateList(&DspList, 0, 8, 0);
  struct Case {
    uint16_t list;
    // The variable that must hold the remembered position of this list; each list has its own.
    uint16_t* kept;
  } const rows[] = {
      {0, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Write_Options},
      {1, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN},
      {6, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_MSGBOX_Options},
      {9, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address_Options},
      {19, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_MMSSound_Options},
      {21, &gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Mbox_Voice_Options},
  };
  for (const Case& c : rows) {
    DspList.current = 5;
    Task(45, c.list, 1);
    EXPECT_EQ(*c.kept, 5) << c.list;
    // Moves the list away first, so that the 5 found afterwards comes from the restore.
    SetCurList(0);
    Task(45, c.list, 2);
    EXPECT_EQ(CurListIndex, 5) << c.list;
  }
  // The compose screen's sound source also picks the sound folder.
  struct Source {
    uint16_t row, folder;
  } const sources[] = {{0, 16}, {1, 16}, {2, 19}, {3, 7}};
  for (const Source& s : sources) {
    DspList.current = s.row;
    Task(45, 12, 1);
    EXPECT_EQ(gv_ApplicationIdSound, s.folder) << s.row;
  }
  // The recipient being edited.
  DspList.current = 7;
  Task(45, 3, 1);
  EXPECT_EQ(gs_Recipients.current, 7);
  // The picture long list: its row into the picture list, page change reset.
  gp_MmsPictureList->v_PageChange = 3;
  // The picture list uses the long list, which keeps its current row apart from DspList.
  DspLongList.current = 4;
  Task(45, 2, 1);
  EXPECT_EQ(gp_MmsPictureList->v_CurIndex, 4);
  EXPECT_EQ(gp_MmsPictureList->v_PageChange, 0);
  // Set to another row, so that the 4 below must come from the restore.
  CurrentLongList = 0;
  Task(45, 2, 2);
  EXPECT_EQ(CurrentLongList, 4);
}

TEST_F(MmsBoxTasks, CutAddressPositionSplitsIntoGroupAndIndex) {
  gs_CutAddress = MmsCutAddress{};
  gs_CutAddress.numberCount = 2;
  gs_CutAddress.emailCount = 1;
  gs_CutAddress.webCount = 2;
  CreateList(&DspList, 0, 5, 0);
  // The row counts through all groups, and the lengths of the groups before it are taken off: row
  // 4 less 2 numbers and 1 e-mail address is index 1 in group 2, the web addresses.
  struct Case {
    uint16_t row;
    uint8_t group, index;
  } const cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 1, 0}, {3, 2, 0}, {4, 2, 1}};
  for (const Case& c : cases) {
    DspList.current = c.row;
    Task(45, 8, 1);
    EXPECT_EQ(gv_MmsCutAddressLocation, c.group) << c.row;
    EXPECT_EQ(gs_CutAddress.selected, c.index) << c.row;
  }
  // Restore makes the remembered row current; att4 3 does nothing.
  Task(45, 8, 2);
  // Row 4 was the last one remembered in the loop.
  EXPECT_EQ(CurListIndex, 4);
  DspList.current = 1;
  // If this call stored the position, the check below would find 1 in place of 4.
  Task(45, 8, 3);
  EXPECT_EQ(gv_MmsMCC_CREATE_N_ADD_LIST_RETURN_For_Cut_Address, 4);
}

TEST_F(MmsBoxTasks, EditBufferTexts) {
  struct Case {
    uint8_t box;
    std::string text;
  } const cases[] = {{kMmsBoxInbox, "Inbox is empty"},
                     {kMmsBoxOutbox, "Outbox is empty"},
                     {kMmsBoxDraft, "Draft is empty"},
                     {kMmsBoxMyFolder, "My folder is empty"}};
  for (const Case& c : cases) {
    gv_MmsMsgBoxLocation = c.box;
    Task(87, 0);
    // The text is at position 1. Position 2 is read as well, to show that nothing is put there.
    lk3_1SetEditBufferPosition(1);
    EXPECT_EQ(Edit(), c.text);
    lk3_1SetEditBufferPosition(2);
    EXPECT_EQ(Edit(), "");
  }
  // Clears the texts and the position left by the loop before the next text is made.
  lk3_0InitEditBuffer();
  Task(127);
  EXPECT_EQ(Edit(), "Not allowed\n*, ?");
  // 6143 bytes, one short of 6 KB: the display rounds down to 5KB.
  gv_MmsAvailableSpace = 5 * 1024 + 1023;
  Task(126);
  EXPECT_NE(Edit().find(":\n 5KB Free"), std::string::npos) << Edit();
}

// ---- Transactions and information ----

TEST_F(MmsBoxTasks, CancelsOfRetrievalAndSend) {
  // With att3 0 the retrieval is dropped in the module alone; with 1 the cancel flag is raised and
  // the controller is asked to stop too.
  struct Case {
    uint16_t att3;
    bool request;
  } const cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    // The case before may have left the flag and the mode changed, so each round sets up a running
    // retrieval of message 7 anew.
    gv_transaction_cancel = 0;
    gs_MmsContext.s_MMIEventHandle.v_MessageId = 7;
    gs_MmsContext.v_EditorMode = kMmsModeRetrieving;
    mms3_12SetRetrievingList(7, 2);
    ASSERT_EQ(mms3_13GetRetrievingStatus(), 1);
    MessageRecorder::Get().Clear();
    Task(64, c.att3);
    EXPECT_EQ(mms3_13GetRetrievingStatus(), 0) << c.att3;
    EXPECT_EQ(gs_MmsContext.v_EditorMode, kMmsModeIdle);
    EXPECT_EQ(gv_transaction_cancel.load(), c.request ? 1 : 0);
    if (c.request) {
      // Exactly one request is wanted here, so the whole list is compared.
      EXPECT_EQ(Sent(1), std::vector<RtkMessageId>{MAPI_MMSCTR_TM_GET_MESSAGE_CANCEL_REQ});
    } else {
      EXPECT_TRUE(MessageRecorder::Get().Now().empty());
    }
  }
  // Cleared again, so that the 1 found after the send cancel comes from that cancel.
  gv_transaction_cancel = 0;
  mms3_112SetSendingMmsStatus(7, MMS_SENDING);
  Task(65);
  EXPECT_EQ(g_stored.sentStatus, 4u);
  // The message counts as being cancelled, not as idle, while the request is under way.
  EXPECT_EQ(mms3_113GetSendingMmsStatus(7), MMS_SENDING_CANCELLING);
  EXPECT_EQ(gv_transaction_cancel.load(), 1);
  // Looks for the cancel alone, because the change of the stored header may cause other requests.
  EXPECT_FALSE(MessageRecorder::Get().WaitFor(MAPI_MMSCTR_TM_SEND_MESSAGE_CANCEL_REQ, 1).empty());
}

TEST_F(MmsBoxTasks, DeliveryReportCounterBounds) {
  // The steps share one counter. Operation 71 adds one and 76 takes one off, but 76 leaves 0 and 1
  // as they are; condition 55 says yes at 4 and no again at 3.
  struct Step {
    uint16_t op;
    uint8_t counter;
    uint8_t refused;  // condition 55 with att3 1
  } const steps[] = {
      {76, 0, 0}, {71, 1, 0}, {76, 1, 0},  // never counted below 1
      {71, 2, 0}, {71, 3, 0}, {71, 4, 1},  // refused only above 3
      {76, 3, 0}, {76, 2, 0}, {76, 1, 0}, {76, 1, 0},
  };
  for (const Step& s : steps) {
    Task(s.op);
    EXPECT_EQ(gv_GeneralInformationPopup_DeliveryReport, s.counter) << s.op;
    EXPECT_EQ(If(55, 1), s.refused) << s.op;
  }
  struct Flag {
    uint16_t set;
    uint8_t* flag;
  } const flags[] = {{69, &gv_GeneralInformationPopup_AutoFail},
                     {70, &gv_GeneralInformationPopup_MemFull},
                     {72, &gv_GeneralInformationPopup_MsgFull},
                     {73, &gv_GeneralInformationPopup_ErrorMsg}};
  for (const Flag& f : flags) {
    Task(f.set);
    EXPECT_EQ(*f.flag, 1) << f.set;
    // The clearing operation is the setting one plus 5: 69 is undone by 74, 73 by 78. The delivery
    // report pair 71 and 76 has the same distance.
    Task(static_cast<uint16_t>(f.set + 5));
    EXPECT_EQ(*f.flag, 0) << f.set;
  }
}

TEST_F(MmsBoxTasks, GeneralInformationPopups) {
  // The delivery report texts end with this address.
  std::strcpy(ga_GeneralInformationString, "+4930555");
  // Kinds 1 to 4 have texts of their own, and kind 4 picks its text by status, with "unrecognised"
  // for a status like 7. Kinds 0 and 9 go by the information code, where 99 gives plain "Failed".
  struct Case {
    uint16_t kind;
    uint8_t information;
    uint16_t status;
    uint8_t box;
    std::string title, body;
  } const cases[] = {
      {1, 0, 0, 1, "Information", "Retrieving\nmessage\nfailed"},
      {2, 0, 0, 6, "Error", "Memory full\nCannot receive"},
      {3, 0, 0, 1, "Information", "Cannot receive.\nDelete msg.\nMax: 150"},
      {4, 0, 129, 1, "Delivery report", "Your message retrieved.\n+4930555"},
      {4, 0, 131, 1, "Delivery report", "Your message deferred.\n+4930555"},
      {4, 0, 7, 1, "Delivery report", "Your message unrecognised.\n+4930555"},
      {9, 99, 0, 1, "Information", "Failed"},
      {9, 5, 0, 1, "Information", "Please Wait"},
      {9, 21, 0, 1, "Information", "Sending\nMultimedia msg.\nfailed"},
      {0, 30, 0, 1, "Information", "No Message\nin server"},
      {9, 45, 0, 1, "Information", "Network problem"},
      {9, 48, 0, 1, "Information", "HTTP service fail"},
  };
  for (const Case& c : cases) {
    gv_GeneralInformation = c.information;
    gv_GeneralStatus = c.status;
    const MmsInformationPopup p = mms0_InformationPopup(c.kind);
    // The casts make gtest print numbers; a uint8_t would be shown as a character.
    EXPECT_EQ(int(p.boxKind), int(c.box)) << c.kind << "/" << int(c.information);
    EXPECT_EQ(std::string(p.title), c.title) << c.kind << "/" << int(c.information);
    EXPECT_EQ(std::string(p.body), c.body) << c.kind << "/" << int(c.information);
  }
}

TEST_F(MmsBoxTasks, GeneralInformationTones) {
  gv_GeneralInformation = 99;
  // The volume expected in the tones outside a call.
  keytone_volume.store(3);
  struct Case {
    uint32_t look;
    uint16_t tone;
    // Outside a call the tone asked for is played at the key tone volume. During a call the
    // request for 170 is heard as 112 with volume 1 and mode 2, whatever the key tone volume is.
    Tone heard;
  } const cases[] = {
      {0, 167, {167, 3, 5}}, {0, 169, {169, 3, 5}}, {0, 170, {170, 3, 5}}, {FL_INCALL, 170, {112, 1, 2}},
  };
  for (const Case& c : cases) {
    // Cleared for each row, as the whole list must equal the one tone expected.
    g_tones.clear();
    gs_look.v_flag.store(c.look);
    Task(68, 9, c.tone);
    EXPECT_EQ(g_tones, std::vector<Tone>{c.heard}) << c.tone;
  }
}

TEST_F(MmsBoxTasks, RetrievalModeOverride) {
  // With att3 0 the stored mode is remembered, and 1 is replaced by 0, while 0 and 2 stay.
  struct Case {
    uint8_t stored;
    uint16_t att3;
    uint8_t after, remembered;
  } const cases[] = {
      {1, 0, 0, 1},  // immediate is deferred while a message is on hold
      {0, 0, 0, 0},
      {2, 0, 2, 2},  // reject stays
      {0, 2, 0, 0},
  };
  for (const Case& c : cases) {
    // 9 is not among the modes used here, so a remembered value that was not written shows up.
    gv_mms_retrieval_origin_val = 9;
    // Written afresh for each row, because the task before may have changed the stored mode.
    mms4_1write_eeprom(MMS_EEP_RETRIEVAL_MODE, &c.stored);
    Task(129, c.att3);
    EXPECT_EQ(*mms4_0read_eeprom(MMS_EEP_RETRIEVAL_MODE), c.after) << int(c.stored) << " " << c.att3;
    EXPECT_EQ(gv_mms_retrieval_origin_val, c.remembered) << int(c.stored) << " " << c.att3;
  }
  const uint8_t immediate = 1;
  mms4_1write_eeprom(MMS_EEP_RETRIEVAL_MODE, &immediate);
  // The first call turns 1 into 0 and remembers the 1; the second, with att3 1, writes it back.
  // The order matters, since the second relies on the value kept by the first.
  Task(129, 0);
  Task(129, 1);
  EXPECT_EQ(*mms4_0read_eeprom(MMS_EEP_RETRIEVAL_MODE), 1);
}

}  // namespace
