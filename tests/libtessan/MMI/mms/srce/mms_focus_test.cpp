// The MMS screen losing and regaining the display, the folder shut-down
// and the profile display, against a small kernel whose MMS controller
// records the events posted to the viewer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/lk_menu_value.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/image/wap_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/Mms/mmscommon/srce/mmsctr_msgs.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "libtessan/mmsctr/srce/display/mmsdal_display_status.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/side_process.h"
#include "tests/support/temp_root.h"

namespace {

using handset_testing::MessageRecorder;
using handset_testing::RecordedMessage;

constexpr uint8_t kSideTask = 1;
std::atomic<bool> g_answerMark{true};

// The test controller answers the mark after the events before it.
int Controller(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage || r->message->op != MAPI_MMSCTR_DAL_POST_MSG) return 0;
  const auto* m = reinterpret_cast<const MmsCtrDalPostMsg*>(r->message);
  if (m->event == kMmsCtrPostedEventsMark && g_answerMark) RtkSemProduce(MMS_SEM_SYNC);
  return 0;
}

using Side = handset_testing::SideTask<kSideTask, handset_testing::Recorded<PID_MMS, Controller>>;

struct Posted {
  uint32_t event;
  uint16_t value;
  bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Posted& p) { return o << std::hex << p.event << "/" << p.value; }

class MmsFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MessageRecorder::Get().Clear();
    for (auto& t : tasks_) t = {nullptr, 1, 4096, nullptr, 0xFF, 0xFF};
    tasks_[0] = {"MmsFocusTst0", 1, 4096, nullptr, 0xFD, 0xFF};
    tasks_[kSideTask] = Side::Definition("MmsFocusSide");
    Side::Place(index_);
    RtkInitWithTables(handset_testing::KernelTables(tasks_, index_));
    mms0_0init();
    gv_MmsMsgStatus = 0;
    gv_MmsDisplayStatus = 0;
    g_answerMark = true;
  }
  void TearDown() override {
    gv_MmsMsgStatus = 0;
    gv_MmsDisplayStatus = 0;
    RtkStop();
  }
  // The events posted to the viewer, once `expected` requests have arrived.
  static std::vector<Posted> Sent(size_t expected) {
    std::vector<Posted> posted;
    for (const RecordedMessage& m : MessageRecorder::Get().Wait(expected)) {
      const auto p = m.as<MmsCtrDalPostMsg>();
      posted.push_back({p.event, p.param1});
    }
    MessageRecorder::Get().Clear();
    return posted;
  }
  static void SetItem(uint8_t item, uint8_t profile, const char* text) {
    wap1_1WriteEeprom(item, static_cast<uint8_t>(eep::kWapMmsProfileFirst + profile),
                      reinterpret_cast<const uint8_t*>(text), 0);
  }
  static void SetByte(uint8_t item, uint8_t profile, uint8_t value) {
    wap1_1WriteEeprom(item, static_cast<uint8_t>(eep::kWapMmsProfileFirst + profile), &value, 0);
  }

  handset_testing::TempRoot root_{"mms-focus", true};
  handset_testing::DefenceRecorder defences_;
  RtkTaskDefinition tasks_[kSideTask + 1];
  RtkProcessIndex index_[kRtkLiveProcessCount] = {};
};

constexpr Posted kMark{kMmsCtrPostedEventsMark, 0};

TEST_F(MmsFocus, PlayAndPreviewPauseOnLossAndResumeOnRegain) {
  struct Case {
    const char* name;
    uint8_t status;
    std::vector<Posted> lost, regained;
  } const cases[] = {
      {"play", kMmsMsgStatusPlayed, {{ETSN_PlayMode, 3}, kMark}, {{ETSN_Resume, 0}, {ETSN_PlayMode, 0}}},
      {"preview", kMmsMsgStatusPreview, {{ETSN_Suspend, 0}, {ETSN_Edit, 0}, kMark}, {{ETSN_Preview, 0}, {ETSN_Resume, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gv_MmsMsgStatus = c.status;
    gv_MmsDisplayStatus = kMmsDisplayHeld | kMmsDisplayScroll;
    mms3_104CallMmsctrDalPostMsg(0);
    EXPECT_EQ(Sent(c.lost.size()), c.lost);
    EXPECT_EQ(gv_MmsMsgStatus, c.status | kMmsMsgStatusLostDisplay);
    EXPECT_EQ(gv_MmsDisplayStatus, kMmsDisplayScroll);
    mms3_104CallMmsctrDalPostMsg(1);
    EXPECT_EQ(Sent(c.regained.size()), c.regained);
    EXPECT_EQ(gv_MmsMsgStatus, c.status);
    EXPECT_EQ(gv_MmsDisplayStatus, kMmsDisplayHeld | kMmsDisplayScroll | kMmsDisplayFullTitle);
  }
}

TEST_F(MmsFocus, RegainWithoutLossAndOtherKinds) {
  gv_MmsMsgStatus = kMmsMsgStatusPlayed;
  mms3_104CallMmsctrDalPostMsg(1);
  mms3_104CallMmsctrDalPostMsg(7);
  mms3_104CallMmsctrDalPostMsg(2);
  // Only the end of the viewer was posted.
  EXPECT_EQ(Sent(1), (std::vector<Posted>{{ETSN_Exit, 0}}));
  EXPECT_EQ(gv_MmsMsgStatus, kMmsMsgStatusPlayed);
  EXPECT_EQ(gv_MmsDisplayStatus, 0);
}

TEST_F(MmsFocus, ALossTheControllerNeverAnswersStillReturns) {
  g_answerMark = false;
  gv_MmsMsgStatus = kMmsMsgStatusPlayed;
  mms3_104CallMmsctrDalPostMsg(0);
  EXPECT_EQ(Sent(2), (std::vector<Posted>{{ETSN_PlayMode, 3}, kMark}));
  // The semaphore is free again for the next synchronous request.
  EXPECT_EQ(RtkSemConsumeFor(MMS_SEM_SYNC, 1000), RtkOk);
  RtkSemProduce(MMS_SEM_SYNC);
}

TEST_F(MmsFocus, AnAnimatedFrameOfSevenHundredthsRestartsWithNineTicks) {
  EXPECT_EQ(mms1_GifFrameTicks(7), 9u);
  EXPECT_EQ(mms1_GifFrameTicks(25), 32u);
}

TEST_F(MmsFocus, FolderOffClearsThePopupFlagsAndTheAnimation) {
  gv_GeneralInformationPopup_AutoFail = 1;
  gv_GeneralInformationPopup_MemFull = 1;
  gv_GeneralInformationPopup_DeliveryReport = 2;
  gv_GeneralInformationPopup_MsgFull = 1;
  gv_GeneralInformationPopup_ErrorMsg = 1;
  AniGifPlay = 1;
  mms3_120MmsFolderOff();
  EXPECT_EQ(gv_GeneralInformationPopup_AutoFail, 0);
  EXPECT_EQ(gv_GeneralInformationPopup_MemFull, 0);
  EXPECT_EQ(gv_GeneralInformationPopup_DeliveryReport, 0);
  EXPECT_EQ(gv_GeneralInformationPopup_MsgFull, 0);
  EXPECT_EQ(gv_GeneralInformationPopup_ErrorMsg, 0);
  EXPECT_EQ(AniGifPlay, 0);
}

TEST_F(MmsFocus, ProfileItemsAsDisplayText) {
  SetItem(TPW_PROFILE_NAME, 1, "Operator MMS");
  SetItem(TPW_HOMEPAGE_URL, 1, "http://mms.example.net/a/very/long/path/beyond/32");
  SetItem(TPW_IP_ADDRESS, 1, "10.0.0.254");
  SetItem(TPW_IP_PORT, 1, "9201");
  SetByte(TPW_LINE_TYPE, 1, 1);
  SetItem(TPW_APN, 1, "internet.example");
  SetByte(TPW_CONNECTION_MODE, 1, 2);
  struct Case {
    uint8_t item, sub, form;
    const char* shown;
  } const cases[] = {
      {1, 0, 0, "Operator MMS"},
      {2, 0, 0, "http://mms.example.net/a/very/lo"},
      {3, 1, 1, "10.0.0.254"},
      {3, 1, 2, "9201"},
      {3, 2, 0, "Analogue"},
      {3, 3, 0, "Empty"},
      {4, 2, 0, "internet.example"},
      {4, 3, 0, "Empty"},
      {5, 0, 0, "GPRS first"},
  };
  for (const Case& c : cases) {
    std::strcpy(v_DefaultDispText, "unchanged");
    mms_ShowMMMProfileDsp(c.item, c.sub, c.form, 1);
    EXPECT_STREQ(v_DefaultDispText, c.shown) << int(c.item) << "/" << int(c.sub) << "/" << int(c.form);
    EXPECT_EQ(gs_MMSServerProfile_Index, 1);
  }
  SetByte(TPW_LINE_TYPE, 1, 0);
  mms_ShowMMMProfileDsp(3, 2, 0, 1);
  EXPECT_STREQ(v_DefaultDispText, "ISDN");
  // Mode 0: nothing is written.
  SetByte(TPW_CONNECTION_MODE, 1, 0);
  std::strcpy(v_DefaultDispText, "unchanged");
  mms_ShowMMMProfileDsp(5, 0, 0, 1);
  EXPECT_STREQ(v_DefaultDispText, "unchanged");
}

}  // namespace
