// The MMS settings, memory-status, delete-all and voice-clip screen
// scripts run in the MMI's interpreter with the MMS module and the
// handset's other modules bound, driven by keys as the editor process
// sends them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/MMI/look/scripts/lk_scripts.h"
#include "handset_app/MMI/look/srce/context/lk6cont.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/MMI/look/srce/interpreter/lk0tab.h"
#include "handset_app/MMI/look/srce/interpreter/lk2sub.h"
#include "handset_app/MMI/look/srce/interpreter/lk_common.h"
#include "handset_app/MMI/look/srce/interpreter/lk_script_image.h"
#include "handset_app/MMI/look/srce/lk1disp_route.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_report.h"
#include "handset_app/MMI/look/srce/toolkit/lk4driv.h"
#include "handset_app/MMI/settings/set0if.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/mmiapps/mmi_apps.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms3util.h"
#include "handset_app/hw/mel/mel.h"
#include "libtessan/MMI/mms/srce/mms_context.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"
#include "platform/fs/root_fs.h"
#include "platform/png/png_image.h"
#include "tests/handset_app/MMI/look/mmi_dispatch_fixture.h"
#include "tests/libtessan/MMI/mms/srce/mms_picture_fixture.h"
#include "tests/support/temp_root.h"

namespace looktest {
namespace {

// Key codes as the editor process sends them for the handset's keys.
constexpr uint8_t kSelect = 14;   // left softkey
constexpr uint8_t kBack = 9;      // right softkey
constexpr uint8_t kEnd = 15;
constexpr uint8_t kUp = 4;
constexpr uint8_t kDown = 5;
constexpr uint8_t kLeft = 6;
constexpr uint8_t kRight = 7;

class MmsScriptsTest : public MmiDispatchTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    MmiDispatchTest::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_NE(lk_LoadScriptImage(ga_lk_BuiltInScripts, ga_lk_BuiltInScripts_size, &error), nullptr) << error;
    mmi_BindApplicationModules();
    set_BindModule();
    sms_BindModule();
    mms_BindMmiModule();
    lk0_1InitMmi();
    SentMessages(1);  // the LCD start request
    ClearSent();
    lk1_ResetRout();
    gs_look.v_state = MMI_STATE_OPERATIONAL;
    mms0_0init();
    lk3_0InitEditBuffer();
    lk_ResetMenuModel();
  }
  void TearDown() override {
    lk6_ClearOneContext(kLkLiveContext, 0);
    lk2_11init_menu_edit_fsm();
    lk_ResetMmiModuleTable();
    srg_FreeBuffer();
    MmiDispatchTest::TearDown();
  }
  void Deliver(uint8_t sender, uint16_t id, std::vector<uint8_t> params) {
    SendToMmi(sender, id, std::move(params));
    ASSERT_TRUE(DispatchNext());
  }
  void Key(uint8_t code) { Deliver(PID_EDP, APPI_EDP_KEY_INFO_IND, {0, 0, 0, 0, code, 0, 0}); }
  void Keys(std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes) Key(c);
  }
  static void Start(const char* script) { lk1_StartHandler(script); }
  // The script the interpreter stands in, and its record.
  static std::string Here() {
    const LkScript* s = gs_look.s_me.p_mcc != nullptr ? lk_ScriptOf(gs_look.s_me.p_mcc) : nullptr;
    return s != nullptr ? s->name : "";
  }
  static const MccRecord& Record() { return *gs_look.s_me.p_mcc; }
  static uint8_t State() { return gs_look.s_me.state; }
  // The UI text of the report or confirmation on screen.
  static uint16_t Shown() { return Record().v_attrib4; }
  static uint8_t Setting(uint8_t id) { return *mms4_0read_eeprom(id); }
  static void SetSetting(uint8_t id, uint8_t v) { mms4_1write_eeprom(id, &v); }

  handset_testing::TempRoot root_{"mms-scripts-test", true};
};

// ---- Settings ----

struct SettingCase {
  const char* what;
  uint8_t menuRow;     // 0 send settings, 1 receive settings
  uint8_t itemRow;     // the setting's row in that menu
  uint8_t id;          // the stored setting
  uint8_t moves;       // key Down presses in the list
  uint8_t stored;      // the value before
  uint8_t expected;    // the value after OK
};

class MmsSettingLists : public MmsScriptsTest, public ::testing::WithParamInterface<SettingCase> {
 protected:
  // A list opens on the stored row; an Off/On list ticks the stored row
  // and stands on the other one, so that OK toggles it.
  void ExpectOpenOn(const SettingCase& c) {
    EXPECT_EQ(gv_MmsSettingLocation, c.id) << c.what;
    ASSERT_NE(DspList.items, nullptr) << c.what;
    if (DspList.count == 2) {
      EXPECT_EQ(DspList.items[c.stored].tick, 1) << c.what;
      EXPECT_EQ(DspList.current, 1 - c.stored) << c.what;
    } else {
      EXPECT_EQ(DspList.current, c.stored) << c.what;
    }
  }
};

// The list opens on the stored value; OK stores the row chosen and the
// menu comes back; the list's Back leaves the value alone.
TEST_P(MmsSettingLists, OkStoresTheRowChosenAndBackKeepsTheStoredOne) {
  const SettingCase& c = GetParam();
  SetSetting(c.id, c.stored);
  Start("mcc_mms_menu_setting");
  ASSERT_EQ(Here(), "mcc_mms_menu_setting");
  for (uint8_t i = 0; i < c.menuRow; ++i) Key(kDown);
  Key(kSelect);
  for (uint8_t i = 0; i < c.itemRow; ++i) Key(kDown);
  Key(kSelect);
  ExpectOpenOn(c);
  for (uint8_t i = 0; i < c.moves; ++i) Key(kDown);
  Key(kBack);
  EXPECT_EQ(Setting(c.id), c.stored) << c.what << ": Back stored the row";
  EXPECT_EQ(Here(), c.menuRow == 0 ? "mcc_mms_menu_setting_send" : "mcc_mms_menu_setting_recceive") << c.what;
  Key(kSelect);
  ExpectOpenOn(c);
  for (uint8_t i = 0; i < c.moves; ++i) Key(kDown);
  Key(kSelect);
  EXPECT_EQ(Setting(c.id), c.expected) << c.what;
  EXPECT_EQ(Here(), c.menuRow == 0 ? "mcc_mms_menu_setting_send" : "mcc_mms_menu_setting_recceive") << c.what;
  Key(kEnd);
  EXPECT_EQ(State(), MCC_ZERO_S) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MmsSettingLists,
    ::testing::Values(SettingCase{"priority Normal to High", 0, 0, MMS_EEP_PRIORITY, 1, 1, 2},
                      SettingCase{"validity wraps from the last row", 0, 1, MMS_EEP_EXPIRY, 1, 5, 0},
                      SettingCase{"delivery after, eight rows", 0, 2, MMS_EEP_DELIVERY_TIME, 7, 0, 7},
                      SettingCase{"delivery report on by OK alone", 0, 4, MMS_EEP_DELIVERY_REPORT, 0, 0, 1},
                      SettingCase{"leave a copy, the last row of the send menu", 0, 6, MMS_EEP_STORE_SENT, 0, 1, 0},
                      SettingCase{"message receipt Reject", 1, 0, MMS_EEP_RETRIEVAL_MODE, 2, 0, 2},
                      SettingCase{"reports allowed: Down and Down again stay on On", 1, 3, MMS_EEP_REPORTS_ALLOWED, 2, 0, 1}));

// The current profile is chosen from the five names and stored as setting
// 15 with its report; the profile to edit changes only the one in use.
TEST_F(MmsScriptsTest, ProfileChoices) {
  SetSetting(MMS_EEP_SERVER_PROFILE, 0);
  Start("mcc_mms_menu_setting_network");
  Key(kSelect);
  ASSERT_EQ(Here(), "mcc_mms_menu_setting_network_server_current");
  EXPECT_EQ(DspList.count, kMmsServerProfiles);
  Keys({kDown, kDown, kSelect});
  EXPECT_EQ(Setting(MMS_EEP_SERVER_PROFILE), 2);
  EXPECT_EQ(gs_MMSServerProfile_Index, 2);
  ASSERT_EQ(State(), MCC_REPORT_S);
  EXPECT_EQ(Shown(), 2097);
  Key(kBack);
  EXPECT_EQ(Here(), "mcc_mms_menu_setting_network");
  Keys({kDown, kSelect});
  ASSERT_EQ(Here(), "mcc_mms_menu_setting_network_proxy_dynmenu");
  EXPECT_EQ(DspList.current, 2);
  Keys({kUp, kSelect});
  EXPECT_EQ(gs_MMSServerProfile_Index, 1);
  EXPECT_EQ(Setting(MMS_EEP_SERVER_PROFILE), 2);
  EXPECT_EQ(Here(), "mcc_mms_menu_setting_network_server_settings_change");
}

// ---- Memory status ----

// Left and Right turn the five pages, wrapping at both ends; Back leaves.
TEST_F(MmsScriptsTest, MemoryStatusPagesWrap) {
  Start("mcc_mms_menu_memorystatus");
  ASSERT_EQ(Here(), "mcc_mms_menu_memorystatus_multimedia_memory_status");
  EXPECT_EQ(gs_MmsMemoryStatusScreen.page, 0);
  Key(kLeft);
  EXPECT_EQ(gs_MmsMemoryStatusScreen.page, 4);
  Keys({kRight, kRight});
  EXPECT_EQ(gs_MmsMemoryStatusScreen.page, 1);
  Key(kUp);  // not a key of the page: it stays
  EXPECT_EQ(Here(), "mcc_mms_menu_memorystatus_multimedia_memory_status");
  Key(kBack);
  EXPECT_EQ(State(), MCC_ZERO_S);
}

// ---- Deleting all messages ----

// A box ticked twice is clear again; confirming with nothing ticked goes
// straight back without a question.
TEST_F(MmsScriptsTest, DeleteAllWithNothingTickedGoesBack) {
  Start("mcc_mms_menu_delete_all_msg_init");
  ASSERT_EQ(Here(), "mcc_mms_menu_delete_all_msg");
  EXPECT_EQ(gv_MessageDeleteAll, 0);
  Keys({kDown, kDown, kSelect});
  EXPECT_EQ(gv_MessageDeleteAll, 0x04);
  EXPECT_EQ(Here(), "mcc_mms_menu_delete_all_msg");
  Key(kSelect);
  EXPECT_EQ(gv_MessageDeleteAll, 0);
  Key(kBack);
  EXPECT_EQ(State(), MCC_ZERO_S);
  EXPECT_EQ(gv_MessageDeleteAll, 0);
}

// All ticks every box, and ticking a box again clears it and All.
TEST_F(MmsScriptsTest, DeleteAllTicks) {
  Start("mcc_mms_menu_delete_all_msg_init");
  Key(kSelect);
  EXPECT_EQ(gv_MessageDeleteAll, 0x1F);
  Keys({kDown, kSelect});
  EXPECT_EQ(gv_MessageDeleteAll, 0x1C);
  Key(kEnd);
  EXPECT_EQ(gv_MessageDeleteAll, 0);
  EXPECT_EQ(State(), MCC_ZERO_S);
}

// ---- Voice clips ----

// Fewer than 288 bytes recorded: naming the clip reports that nothing was
// recorded and the recorder is ready again.
TEST_F(MmsScriptsTest, NamingANearlyEmptyRecordingReportsNothingRecorded) {
  ASSERT_NE(srg_NewBuffer(300), nullptr);
  v_srg_size = 200;
  Start("mcc_mms_play_add");
  ASSERT_EQ(Here(), "mcc_mms_play_add");
  Key(kBack);
  ASSERT_EQ(State(), MCC_REPORT_S);
  EXPECT_EQ(Shown(), 2100);
  Key(kBack);
  EXPECT_EQ(Here(), "mcc_mms_record_return");
}

// Renaming a clip to its own name goes back to the options and leaves the
// file alone; a new name renames the file and reports it.
TEST_F(MmsScriptsTest, RenamingAClip) {
  const std::string dir = plat::fs::Map("/data/mms/voice");
  std::filesystem::create_directories(dir);
  std::ofstream(dir + "/Voice1.amr", std::ios::binary) << "#!AMR\nclip";
  gv_ApplicationIdSound = 16;
  std::snprintf(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, "%s", "Voice1.amr");
  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_amr_save_newname"), "Voice1");
  EXPECT_EQ(Here(), "mcc_mms_amr_file_option_select");
  EXPECT_TRUE(std::filesystem::exists(dir + "/Voice1.amr"));
  EXPECT_STREQ(gv_MMSSoundFileName, "Voice1.amr");

  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_amr_save_newname"), "Memo");
  ASSERT_EQ(State(), MCC_REPORT_S);
  EXPECT_EQ(Shown(), 1363);
  EXPECT_TRUE(std::filesystem::exists(dir + "/Memo.amr"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/Voice1.amr"));
  EXPECT_STREQ(gv_MMSSoundFileName, "Memo.amr");

  // A name with a path in it is refused and nothing moves.
  lk2_12start_menu_edit_fsm(lk_FindScript("mcc_mms_amr_save_newname"), "../Memo2");
  EXPECT_EQ(Here(), "mcc_mbox_not_allowed_char_voice");
  EXPECT_TRUE(std::filesystem::exists(dir + "/Memo.amr"));
}

// The media folders' voice list: an empty folder says so.
TEST_F(MmsScriptsTest, AnEmptyVoiceFolderIsReported) {
  Start("mcc_mbox_voice_list_init");
  ASSERT_EQ(State(), MCC_REPORT_S);
  EXPECT_EQ(Shown(), 1872);
}

// ---- The compose screen's picture ----

// The picture folder shows its thumbnails as a grid; OK on one opens the
// preview, which shows that picture itself, decoded and centred.
TEST_F(MmsScriptsTest, ThePicturePreviewShowsThePicture) {
  const MmsDeviceOps before = mms_DeviceOps();
  ASSERT_NO_FATAL_FAILURE(mms_testing::InitPictureDecoding());
  ASSERT_NO_FATAL_FAILURE(mms_testing::WriteGardenPicture());

  Start("mcc_mms_menu_write_picture_read_file_table");
  ASSERT_EQ(Here(), "mcc_mms_menu_write_picture_thumb_list");
  ASSERT_NE(gp_MmsPictureList, nullptr);
  EXPECT_EQ(gp_MmsPictureList->v_ListKind, 0);
  Key(kSelect);
  ASSERT_EQ(Here(), "mcc_mms_menu_write_picture_preview");
  const MmsIconList& list = *gp_MmsPictureList;
  EXPECT_EQ(list.v_ListKind, 1);
  EXPECT_EQ(list.imageWidth, 64);
  EXPECT_EQ(list.imageHeight, 48);
  // Drawn at (32, 20 + 21) to (95, 88), on white.
  EXPECT_EQ(vScreenMem[41 * kLcdWidth + 32], 0xF800);
  EXPECT_EQ(vScreenMem[88 * kLcdWidth + 95], 0xF800);
  EXPECT_EQ(vScreenMem[40 * kLcdWidth + 32], 0xFFFF);
  EXPECT_EQ(vScreenMem[41 * kLcdWidth + 31], 0xFFFF);
  Key(kEnd);
  mms_InstallDeviceOps(before);
}

}  // namespace
}  // namespace looktest
