// The module's entries: its reply table, init, replies, indications and
// script conditions at their edges.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/ids/message_ids.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/Mms/mmscommon/srce/mmscommon0tfs.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

// The WAP state word's mask the tests' wpi_IsState answers for.
extern uint16_t g_test_wpi_state;

namespace {

using handset_testing::DefenceRecorder;

MccRecord Record(uint16_t op, uint16_t att3 = 0) {
  MccRecord r{};
  r.v_attrib1 = 19;
  r.v_attrib2 = op;
  r.v_attrib3 = att3;
  return r;
}

// A message of `length` bytes, with bytes set at offsets.
struct Answer {
  explicit Answer(uint16_t length) : bytes(length, 0) { header()->length = length; }
  RtkMessage* header() { return reinterpret_cast<RtkMessage*>(bytes.data()); }
  std::vector<uint8_t> bytes;
};

class MmsEntries : public ::testing::Test {
 protected:
  void SetUp() override {
    mms0_0init();
    DefenceRecorder::Clear();
  }
  void TearDown() override { gp_MmsEditPage = nullptr; }
  uint8_t If(uint16_t op, uint16_t att3) {
    const MccRecord r = Record(op, att3);
    return mms0_4if(nullptr, &r);
  }
  DefenceRecorder defences_;
};

TEST_F(MmsEntries, ReplyTable) {
  const MmiModuleEntry e = mms0_ModuleEntries();
  ASSERT_EQ(e.replies.count, 18);
  EXPECT_EQ(e.replies.pairs[2].cnf, MAPI_MMSCTR_EDIT_SEND_CNF);
  EXPECT_EQ(e.replies.pairs[4].err, MAPI_MMSCTR_GET_MESSAGE_ERR);
  EXPECT_EQ(e.replies.pairs[10].cnf, 0x2619);
  EXPECT_EQ(e.replies.pairs[11].cnf, 0x2621);
  EXPECT_EQ(e.replies.pairs[12].cnf, 0);
  EXPECT_EQ(e.replies.pairs[13].cnf, 0x41CB);
  EXPECT_EQ(e.replies.pairs[13].err, 0x4191);
  EXPECT_EQ(e.replies.pairs[15].err, 0x4192);
  EXPECT_EQ(e.replies.pairs[17].cnf, MAPI_MMSCTR_EDIT_SAVE_CNF);
}

TEST_F(MmsEntries, OperationsOutsideTheTablesAreBlockingDefences) {
  struct Case {
    int entry;  // 0 bs, 1 rp, 2 ip, 3 if, 4 task
    uint16_t op;
    uint32_t code;
  } const cases[] = {
      {0, 18, kMmsBadBsOperation}, {1, 18, kMmsBadRpOperation},   {1, 12, kMmsBadRpOperation},
      {2, 2, kMmsBadIpOperation},  {3, 96, kMmsBadIfOperation},   {4, 134, kMmsBadTaskOperation},
  };
  for (const Case& c : cases) {
    DefenceRecorder::Clear();
    const MccRecord r = Record(c.op);
    switch (c.entry) {
      case 0: mms0_1bs(&r); break;
      case 1: mms0_2rp(nullptr, 1, &r); break;
      case 2: mms0_3ip(nullptr, &r); break;
      case 3: EXPECT_EQ(mms0_4if(nullptr, &r), 0); break;
      default: mms0_5task(&r); break;
    }
    EXPECT_EQ(DefenceRecorder::All(), (std::vector<DefenceRecorder::Report>{{1, c.code}})) << c.entry << " " << c.op;
  }
}

TEST_F(MmsEntries, BuildAndSendWithoutRequestSendsNothing) {
  for (uint16_t op : {0, 1, 13, 14, 16}) {
    const MccRecord r = Record(op);
    mms0_1bs(&r);
    EXPECT_EQ(gv_bs_type, op);
  }
  EXPECT_TRUE(DefenceRecorder::All().empty());
}

TEST_F(MmsEntries, OwnNumberAnswers) {
  Answer status(24);
  status.bytes[16] = 1;
  status.bytes[18] = 60;  // longer than the field
  const MccRecord r10 = Record(10);
  mms0_2rp(status.header(), 1, &r10);
  EXPECT_EQ(gs_FromData.status, 1);
  Answer read(184);
  for (size_t i = 0; i < 42; ++i) read.bytes[74 + i] = static_cast<uint8_t>('0' + i % 10);
  const MccRecord r11 = Record(11);
  mms0_2rp(read.header(), 1, &r11);
  EXPECT_EQ(std::strlen(gs_FromData.text), 42u);
  EXPECT_EQ(gs_FromData.text[45], 0);
  // An error answer leaves no own number.
  mms0_2rp(status.header(), 2, &r10);
  EXPECT_EQ(gs_FromData.status, 0);
  mms0_2rp(read.header(), 2, &r11);
  EXPECT_EQ(gs_FromData.text[0], 0);
}

TEST_F(MmsEntries, Indications) {
  Answer progress(12);
  progress.bytes[8] = 100;
  const MccRecord r0 = Record(0);
  mms0_3ip(progress.header(), &r0);
  EXPECT_EQ(gv_progress, 100);
  EXPECT_EQ(gv_amr_ind_check, 0);
  progress.bytes[8] = 40;
  mms0_3ip(progress.header(), &r0);
  EXPECT_EQ(gv_amr_ind_check, 1);
  EXPECT_EQ(gv_amr_time, 2);
  Answer size(12);
  const uint32_t n = 4000;
  std::memcpy(&size.bytes[8], &n, 4);
  const MccRecord r1 = Record(1);
  mms0_3ip(size.header(), &r1);
  EXPECT_EQ(v_srg_size, 4006u);
}

TEST_F(MmsEntries, ConditionsOnTheEditPage) {
  MmsSlide slide{};
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  struct Case {
    uint32_t size;
    uint8_t slides;
    uint8_t subject;
    uint16_t op, att3;
    uint8_t answer;
  } const cases[] = {
      {451, 2, 0, 61, 1, 1},       {451, 2, 1, 61, 1, 0},       {452, 2, 0, 61, 0, 1},
      {101701, 1, 0, 72, 0, 1},    {101700, 1, 0, 72, 0, 0},    {102401, 1, 0, 71, 0, 1},
      {102400, 1, 0, 71, 0, 0},    {101377, 1, 0, 82, 1, 0},    {101377, 1, 0, 82, 0, 1},
      {101376, 1, 0, 82, 1, 1},    {0, 10, 0, 42, 0, 1},        {0, 9, 0, 42, 0, 0},
      {0, 2, 0, 23, 0, 1},         {0, 1, 0, 23, 0, 0},
  };
  for (const Case& c : cases) {
    page.v_SizeOfMsg = c.size;
    page.slideCount = c.slides;
    page.subjectPresent = c.subject;
    EXPECT_EQ(If(c.op, c.att3), c.answer) << c.op << " size " << c.size << " att3 " << c.att3;
  }
}

TEST_F(MmsEntries, GeneralInformationAndPlayError) {
  gv_GeneralInformation = 7;
  EXPECT_EQ(If(51, 7), 1);
  EXPECT_EQ(gv_GeneralInformation, 0);
  gv_GeneralInformation = 60;
  EXPECT_EQ(If(51, 3), 0);
  EXPECT_EQ(gv_GeneralInformation, 60);
  EXPECT_EQ(If(51, 60), 1);
  EXPECT_EQ(gv_GeneralInformation, 0);
  for (uint16_t e : {701, 720, 17, 32}) {
    gv_EVPlayErrorStatus = e;
    EXPECT_EQ(If(52, 0), 1);
    EXPECT_EQ(gv_EVPlayErrorStatus, 0);
  }
  gv_EVPlayErrorStatus = 700;
  EXPECT_EQ(If(52, 0), 0);
  EXPECT_EQ(gv_EVPlayErrorStatus, 0);
  for (uint16_t op : {5, 6, 85}) EXPECT_EQ(If(op, 0), 0);
}

TEST_F(MmsEntries, Ipv4Addresses) {
  struct Case {
    const char* text;
    bool valid;
  } const cases[] = {
      {"10.0.0.1", true}, {"255.255.255.255", true}, {"1.2.3.256", false},
      {"", true},         {nullptr, true},           {"1.2.3", false},   {"a.b.c.d", false},
  };
  for (const Case& c : cases) EXPECT_EQ(mms0_IsValidIpv4(c.text), c.valid) << (c.text ? c.text : "(none)");
}

TEST_F(MmsEntries, InitClearsTheModule) {
  gv_MmsMsgBoxLocation = kMmsBoxDraft;
  gs_MmsContext.v_EditorMode = kMmsModeSending;
  gv_MMSBearerSelected = 0;
  mms3_98SetReceivingMmsStatus(3, MMS_RETRIEVING_IMMEDIATE);
  mms3_112SetSendingMmsStatus(4, MMS_SENDING);
  mms0_0init();
  EXPECT_EQ(gv_MmsMsgBoxLocation, kMmsBoxNone);
  EXPECT_EQ(gs_MmsContext.v_EditorMode, 0u);
  EXPECT_EQ(gv_MMSBearerSelected, 2);
  EXPECT_EQ(mms3_110GetNumRetrieveWapSessionUse(), 0);
  EXPECT_EQ(mms3_111GetNumSendWapSessionUse(), 0);
}

TEST_F(MmsEntries, MemoryFullTextByOperation) {
  struct Case {
    uint8_t operation;
    const char* text;
  } const cases[] = {
      {0, "Memory full\nCannot write"},    {3, "Memory full\nCannot send"}, {4, "Memory full\nCannot retrieve"},
      {5, "Memory full\nCannot save"},     {8, "Memory full\nCannot write"}, {9, "Memory full"},
  };
  for (const Case& c : cases) {
    gv_MmsMemoryReturn = c.operation;
    mms3_64MmsMemoryFull();
    lk3_1SetEditBufferPosition(1);
    const char* got = lk3_3ReadEditBuffer();
    EXPECT_STREQ(got != nullptr ? got : "", c.text) << int(c.operation);
  }
  lk3_0InitEditBuffer();
  gv_MmsMemoryReturn = 0;
}

// The memory checks against the engine heap's free total T: below the
// allowed amount exactly when T < A.
TEST_F(MmsEntries, MemoryChecksAtTheirEdges) {
  ASSERT_EQ(MMS_MemMgr_Initialise(ga_MmsClientHeap, kMmsClientHeapSize), 1);
  const uint32_t total = MMS_MemMgr_TotalAvailableMemory();
  MmsSlide slide{};
  MmsEditPage page{};
  page.slide = &slide;
  gp_MmsEditPage = &page;
  // 26: A = S x 15 / 10 + 20480 + n x 102400, with four sessions.
  v_NumWapActivate = 4;
  uint32_t s = 0;
  while ((s + 1) * 15 / 10 + 20480 + 4 * 102400 <= total) ++s;  // the largest S with A <= T
  page.v_SizeOfMsg = s;
  EXPECT_EQ(If(26, 1), 0);
  EXPECT_EQ(If(26, 0), 1);
  page.v_SizeOfMsg = s + 1;
  EXPECT_EQ(If(26, 1), 1);
  // The size counts at most 102400.
  v_NumWapActivate = 0;
  page.v_SizeOfMsg = 5000000;
  EXPECT_EQ(If(26, 1), 0);
  // 27: the selected message's size x 25 / 10; none without a header.
  MessageHeader h{};
  h.part.mms.messageSize = 102400;
  gs_MmsContext.p_MM_SelectedMessageHeader = &h;
  v_NumWapActivate = 2;
  EXPECT_EQ(If(27, 1), 256000u + 20480 + 204800 > total ? 1 : 0);
  gs_MmsContext.p_MM_SelectedMessageHeader = nullptr;
  EXPECT_EQ(If(27, 1), 20480u + 204800 > total ? 1 : 0);
  // 28: A = n x 102400 + 122880.
  v_NumWapActivate = 3;
  EXPECT_EQ(If(28, 1), 430080u > total ? 1 : 0);
  v_NumWapActivate = 4;
  EXPECT_EQ(If(28, 1), 532480u > total ? 1 : 0);
  v_NumWapActivate = 0;
  gp_MmsEditPage = nullptr;
  MMS_MemMgr_Terminate();
}

}  // namespace

TEST(MmsListConditions, ConditionsOnTheIconLists) {
  mms0_0init();
  MmsIconList& pictures = *gp_MmsPictureList;
  MmsIconList& boxes = *gp_MmsMsgBoxList;
  mms1_24IconListMenuInit(&pictures, 0, 3, 2, 1, 0, 0, 1, 0);
  mms1_23IconListMenuScrollDown(&pictures);
  mms1_23IconListMenuScrollDown(&pictures);  // item 2, page change 3
  mms1_24IconListMenuInit(&boxes, 0, 4, 2, 1, 1, 0, 1, 0);
  mms1_22IconListMenuScrollUp(&boxes);  // item 3, page change 1
  struct Case {
    uint16_t op, att3;
    uint8_t answer;
  } const cases[] = {
      {11, 2, 1}, {11, 1, 0}, {12, 3, 1}, {12, 2, 0}, {14, 3, 1}, {14, 1, 0}, {15, 1, 1}, {15, 3, 0},
  };
  for (const Case& c : cases) {
    const MccRecord r = Record(c.op, c.att3);
    EXPECT_EQ(mms0_4if(nullptr, &r), c.answer) << c.op << " att3 " << c.att3;
  }
  // 16 and 21: the list shows its preview and the DRM flag matches.
  gv_MmsImageDRMFlag = 1;
  gv_MmsMessageDRMFlag = 0;
  const MccRecord drm1 = Record(16, 1), drm0 = Record(21, 0);
  EXPECT_EQ(mms0_4if(nullptr, &drm1), 0);
  EXPECT_EQ(mms0_4if(nullptr, &drm0), 0);
  mms1_25IconListMenuSetData(&pictures, 1);
  mms1_25IconListMenuSetData(&boxes, 1);
  EXPECT_EQ(mms0_4if(nullptr, &drm1), 1);
  EXPECT_EQ(mms0_4if(nullptr, &drm0), 1);
  gv_MmsImageDRMFlag = 0;
  mms0_0init();
  EXPECT_EQ(gp_MmsPictureList->v_ItemCount, 0);
}

TEST_F(MmsEntries, EditBufferNamesTheChosenSound) {
  std::snprintf(gv_MMSSoundFileName, kMmsSoundFileNameSize, "%s", "Funky.imy");
  struct Case {
    const char* text;
    uint8_t answer;
  } const cases[] = {{"Funky", 1}, {"  Funky", 1}, {"Funk", 0}, {"Funky.imy", 0}, {"   ", 0}, {"", 0}};
  for (const Case& c : cases) {
    lk3_0InitEditBuffer();
    lk3_2WriteEditBuffer(c.text);
    lk3_1SetEditBufferPosition(1);
    EXPECT_EQ(If(86, 0), c.answer) << '"' << c.text << '"';
  }
  lk3_0InitEditBuffer();
  gv_MMSSoundFileName[0] = 0;
}

// The preset text's flags, the WAP push inbox's state 5 before a changed
// connection item is announced, and the packet-data conflict of a recording.
TEST_F(MmsEntries, PresetTextFlagsAndThePushInboxState) {
  struct Case {
    uint8_t too_long, empty;
    uint16_t op, att3;
    uint8_t answer;
  } const cases[] = {
      {0, 1, 38, 1, 1}, {0, 1, 38, 0, 0}, {1, 0, 38, 0, 1}, {1, 0, 41, 1, 1},
      {1, 0, 41, 0, 0}, {0, 1, 41, 0, 1}, {0, 0, 41, 1, 0}, {0, 0, 38, 1, 0},
  };
  for (const Case& c : cases) {
    gs_MmsPresetMessage.tooLong = c.too_long;
    gs_MmsPresetMessage.empty = c.empty;
    EXPECT_EQ(If(c.op, c.att3), c.answer) << c.op << " " << int{c.too_long} << int{c.empty} << " att3 " << c.att3;
  }
  gs_MmsPresetMessage = MmsPresetMessage{};
  for (uint16_t state : {uint16_t{0}, uint16_t{4}, uint16_t{5}, uint16_t{0x205}}) {
    g_test_wpi_state = state;
    EXPECT_EQ(If(79, 0), state == 5 ? 1 : 0) << state;
  }
  g_test_wpi_state = 0;
  // No packet-data session holds the audio path.
  EXPECT_EQ(If(89, 0), 1);
  EXPECT_EQ(If(89, 1), 0);
}

// Condition 18: the DRM mark of the sound-folder file the sound list stands
// on; a file that cannot be named answers 1 exactly for att3 0.
TEST_F(MmsEntries, TheListedSoundsDrmMark) {
  handset_testing::TempRoot root{"mms-sound-drm", true};
  ASSERT_TRUE(root.ok());
  constexpr uint16_t kSoundFolder = 19;
  const uint16_t name[] = {'t', 'u', 'n', 'e', '.', 'm', 'i', 'd', 0};
  ASSERT_EQ(mmscommon0_0TFSCreateFile(kSoundFolder, name, "MThd", 4), 0);
  ASSERT_EQ(mmscommon0_32TFSReadDir(kSoundFolder, 1), 0);
  gv_ApplicationIdSound = kSoundFolder;
  struct Case {
    bool drm;
    uint16_t at, att3;
    uint8_t answer;
  } const cases[] = {
      {true, 0, 1, 1}, {true, 0, 0, 0}, {false, 0, 0, 1}, {false, 0, 1, 0},
      {true, 1, 0, 1}, {true, 1, 1, 0}, {true, 0xFFFF, 0, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(mmscommon0_50TFSSetFileAttr(kSoundFolder, name, c.drm ? kTfsAttrDrm : 0), 0);
    gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = c.at;
    EXPECT_EQ(If(18, c.att3), c.answer) << c.drm << " at " << c.at << " att3 " << c.att3;
  }
  gv_MmsMCC_CREATE_N_ADD_LIST_RETURN = 0;
}
