// The settings, server-profile, voice-clip and sound-file task operations
// on a private root: task tables with what each leaves in the settings,
// the profile items, the edit buffer and the MMS folders.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/srg/srg.h"
#include "handset_app/WAP/profile/wap_items.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/hw/mel/mel.h"
#include "handset_app/settings/set0_small.h"
#include "libtessan/MMI/mms/srce/mms0if.h"
#include "libtessan/MMI/mms/srce/mms0task.h"
#include "libtessan/MMI/mms/srce/mms1disp.h"
#include "libtessan/MMI/mms/srce/mms1text.h"
#include "libtessan/MMI/mms/srce/mms2bs.h"
#include "libtessan/MMI/mms/srce/mms_module.h"
#include "libtessan/mmsctr/srce/settings/mms4eep.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

// The empty braces zero the fields not set here. v_attrib1 is the same in all these records; the
// operation's number goes into v_attrib2 and its operands into v_attrib3 and v_attrib4.
MccRecord Record(uint16_t op, uint16_t att3 = 0, uint16_t att4 = 0) {
  MccRecord r{};
  r.v_attrib1 = 19;
  r.v_attrib2 = op;
  r.v_attrib3 = att3;
  r.v_attrib4 = att4;
  return r;
}

void Task(uint16_t op, uint16_t att3 = 0, uint16_t att4 = 0) {
  const MccRecord r = Record(op, att3, att4);
  mms0_5task(&r);
}

uint8_t If(uint16_t op, uint16_t att3) {
  const MccRecord r = Record(op, att3);
  return mms0_4if(nullptr, &r);
}

std::string Edit() {
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

// The MMS module works on globals, so SetUp starts it and the edit buffer anew for each test. A
// failed root check there keeps the test body from running.
class MmsVoiceAndSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    mms0_0init();
    lk3_0InitEditBuffer();
    gv_ApplicationIdSound = 16;
  }
  void TearDown() override {
    // The clip buffer and the edit page pointer are globals that outlive the fixture, so they are
    // let go here.
    srg_FreeBuffer();
    gp_MmsEditPage = nullptr;
  }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void Make(const std::string& p, const std::string& content) const {
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }
  // The profile follows gs_MMSServerProfile_Index at the moment of the call, so a test that
  // changes the index reads another profile's items.
  static uint8_t Profile() { return static_cast<uint8_t>(kMmsFirstServerProfile + gs_MMSServerProfile_Index); }
  static std::string Item(uint8_t item) { return wap1_0ReadEeprom(item, Profile()); }
  static void SetItem(uint8_t item, const char* text) {
    wap1_1WriteEeprom(item, Profile(), reinterpret_cast<const uint8_t*>(text), 0);
  }
  // Stands for the user's choice in a list: the set operations take the row from DspList.current.
  static void Row(uint16_t row) {
    CreateList(&DspList, 0, 20, 0);
    DspList.current = row;
  }
  // Takes a clip buffer of `bytes` filled with `fill`, the clip `size` bytes.
  static void Clip(uint32_t bytes, char fill, uint32_t size) {
    uint8_t* b = srg_NewBuffer(bytes);
    ASSERT_NE(b, nullptr);
    std::memset(b, fill, bytes);
    // The size is set apart from the buffer's length and may exceed it, which the storing test
    // uses.
    v_srg_size = size;
  }

  handset_testing::TempRoot root_{"mms-tasks-test", true};
  // The settings saves without a flash writer are defences, not restarts.
  handset_testing::DefenceRecorder defences_;
};

constexpr const char* kVoice = "/data/mms/voice/";

// ---- Settings and server profiles ----

TEST_F(MmsVoiceAndSettings, SettingsAccessByLocation) {
  struct Case {
    uint8_t location;
    uint16_t row;
    uint8_t setting7, setting15, index, original;
  } const cases[] = {
      {7, 1, 1, 0, 0, 1},  // delivery report: also the original value
      {15, 2, 0, 0, 2, 0},  // profile in use only
      {16, 3, 0, 3, 3, 0},  // profile in use and stored
  };
  for (const Case& c : cases) {
    const uint8_t zero = 0;
    // Both settings and both globals start at 0, so a value other than 0 was written by this case.
    // For location 16 with row 3, the server profile setting and the index become 3 while the
    // delivery report stays 0.
    mms4_1write_eeprom(MMS_EEP_DELIVERY_REPORT, &zero);
    mms4_1write_eeprom(MMS_EEP_SERVER_PROFILE, &zero);
    gs_MMSServerProfile_Index = 0;
    gv_originalDeliveryReportValue = 0;
    // Operation 60 picks the location that the next operation 61 reads or writes, so it has to
    // come first.
    Task(60, c.location);
    Row(c.row);
    Task(61, 0, MMS_STATUS_SET);
    EXPECT_EQ(*mms4_0read_eeprom(MMS_EEP_DELIVERY_REPORT), c.setting7) << int(c.location);
    EXPECT_EQ(*mms4_0read_eeprom(MMS_EEP_SERVER_PROFILE), c.setting15) << int(c.location);
    EXPECT_EQ(gs_MMSServerProfile_Index, c.index) << int(c.location);
    EXPECT_EQ(gv_originalDeliveryReportValue, c.original) << int(c.location);
  }
  // Reading back (the row the list opens on): setting 15 into the profile in
  // use; an unknown location row 0.
  const uint8_t four = 4, two = 2;
  mms4_1write_eeprom(MMS_EEP_SERVER_PROFILE, &four);
  mms4_1write_eeprom(MMS_EEP_ALERT_TYPE, &two);
  // The index starts at 1 and the setting at 4; reading makes both the list row and the index 4.
  gs_MMSServerProfile_Index = 1;
  Task(60, 16);
  Row(0);
  Task(61, 0, MMS_STATUS_GET);
  EXPECT_EQ(CurListIndex, 4);
  EXPECT_EQ(gs_MMSServerProfile_Index, 4);
  Task(60, 2);
  Task(61, 0, MMS_STATUS_GET);
  EXPECT_EQ(CurListIndex, 2);
  // CurListIndex still holds 2 from the read before, so the 0 shows that an unknown location sets
  // the row.
  Task(60, 40);
  Task(61, 0, MMS_STATUS_GET);
  EXPECT_EQ(CurListIndex, 0);
}

TEST_F(MmsVoiceAndSettings, ConnectionItemsThroughTheEditBuffer) {
  gs_MMSServerProfile_Index = 1;
  // The order of the cases matters: the empty password entries must find secret1 and secret2
  // stored by the case before.
  struct Case {
    uint8_t item;
    const char* typed;
    std::string stored;
  } const cases[] = {
      {TPW_IP_ADDRESS, "10.1.2.3", "10.1.2.3"},
      {TPW_GPRS_IP_ADDRESS, "", "0.0.0.0"},
      {TPW_IP_ADDRESS, "", "0.0.0.0"},
      {TPW_ISP_NUMBER, "0123456", "0123456"},
      {TPW_GPRS_IP_PORT, "8080", "8080"},
      {TPW_APN, "mms.example", "mms.example"},
      {TPW_GPRS_LOGIN, "user", "user"},
      {TPW_ISP_PASSWORD, "secret1", "secret1"},
      {TPW_ISP_PASSWORD, "", "secret1"},  // an empty entry keeps the password
      {TPW_GPRS_PASSWORD, "secret2", "secret2"},
      {TPW_GPRS_PASSWORD, "", "secret2"},
  };
  for (const Case& c : cases) {
    // The flag is cleared per case. It is set again even by an empty password entry that changes
    // nothing.
    gv_MMS_NetChanged = 0;
    lk3_2WriteEditBuffer(c.typed);
    Task(91, c.item);
    EXPECT_EQ(Item(c.item), c.stored) << int(c.item) << " " << c.typed;
    EXPECT_EQ(gv_MMS_NetChanged, 1);
  }
  // An item number without a text entry writes nothing.
  const std::string option = Item(TPW_PROFILE_OPTION);
  lk3_2WriteEditBuffer("7");
  Task(91, TPW_PROFILE_OPTION);
  EXPECT_EQ(Item(TPW_PROFILE_OPTION), option);

  // Into the edit buffer: every text item but the passwords and the line type.
  struct Shown {
    uint8_t item;
    std::string edit;
  } const shown[] = {
      {TPW_IP_ADDRESS, "0.0.0.0"}, {TPW_ISP_NUMBER, "0123456"}, {TPW_APN, "mms.example"},
      {TPW_GPRS_IP_PORT, "8080"},  {TPW_GPRS_LOGIN, "user"},    {TPW_ISP_PASSWORD, ""},
      {TPW_GPRS_PASSWORD, ""},     {TPW_LINE_TYPE, ""},         {TPW_CONNECTION_MODE, ""},
  };
  for (const Shown& s : shown) {
    // The old text makes an empty result meaningful: for a password the operation clears the
    // buffer instead of leaving it alone. The other texts are those the first loop stored last.
    lk3_2WriteEditBuffer("left over");
    Task(92, s.item);
    EXPECT_EQ(Edit(), s.edit) << int(s.item);
  }
}

TEST_F(MmsVoiceAndSettings, NameUrlBearerAndLineType) {
  gs_MMSServerProfile_Index = 0;
  lk3_2WriteEditBuffer("Operator MMS");
  Task(61, kMmsSettingsServerName, MMS_STATUS_SET);
  EXPECT_EQ(Item(TPW_PROFILE_NAME), "Operator MMS");
  // Emptying the buffer first proves that the text comes back from the stored item.
  lk3_2WriteEditBuffer("");
  Task(61, kMmsSettingsServerName, MMS_STATUS_GET);
  EXPECT_EQ(Edit(), "Operator MMS");
  gv_MMS_NetChanged = 0;
  lk3_2WriteEditBuffer("http://mmsc.example/mms");
  Task(61, kMmsSettingsServerUrl, MMS_STATUS_SET);
  EXPECT_EQ(Item(TPW_HOMEPAGE_URL), "http://mmsc.example/mms");
  EXPECT_EQ(gv_MMS_NetChanged, 1);
  lk3_2WriteEditBuffer("");
  Task(61, kMmsSettingsServerUrl, MMS_STATUS_GET);
  EXPECT_EQ(Edit(), "http://mmsc.example/mms");

  gv_MMS_NetChanged = 0;
  Task(93, TPW_CONNECTION_MODE, 3);
  EXPECT_EQ(gv_MMSBearerSelected, 3);
  // The item holds the number itself as one byte, not the digit's character.
  EXPECT_EQ(Item(TPW_CONNECTION_MODE)[0], 3);
  EXPECT_EQ(gv_MMS_NetChanged, 1);
  Task(89, TPW_LINE_TYPE, 1);
  EXPECT_EQ(Item(TPW_LINE_TYPE)[0], 1);
  EXPECT_EQ(If(77, 1), 1);
  Task(89, TPW_LINE_TYPE, 0);
  EXPECT_EQ(Item(TPW_LINE_TYPE)[0], 0);
}

TEST_F(MmsVoiceAndSettings, ProfileTitleWithoutABlankBeforeTheNumber) {
  gs_MMSServerProfile_Index = 2;
  SetItem(TPW_PROFILE_NAME, "");
  Task(90);
  // The number shown is the index plus one, so index 2 gives 3, joined to the text without a
  // blank.
  const std::string expected = std::string(mms1_Text(1724)) + "3";
  ASSERT_FALSE(std::string(mms1_Text(1724)).empty());
  EXPECT_EQ(mms0_ProfileName(2), expected);
  EXPECT_STREQ(lk_MenuLevel(6).title_text, expected.c_str());
  SetItem(TPW_PROFILE_NAME, "Carrier");
  Task(90);
  EXPECT_STREQ(lk_MenuLevel(6).title_text, "Carrier");
}

TEST_F(MmsVoiceAndSettings, PerMessageDeliveryReportIsUndone) {
  const uint8_t one = 1;
  mms4_1write_eeprom(MMS_EEP_DELIVERY_REPORT, &one);
  // SetUp ran the initialisation before the setting was 1, so it is run again to take 1 as the
  // original value.
  mms0_0init();
  ASSERT_EQ(gv_originalDeliveryReportValue, 1);
  // Row 0 is written over the setting for one message; operation 124 then puts the original 1
  // back.
  Row(0);
  Task(123, 1);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING)[3], 0);
  Task(124);
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING)[3], 1);
  Task(123, 0);  // other values: nothing
  EXPECT_EQ(hfd2_30ReadBlockNameInRamImage(eep::block::HEE_MMS_SEND_SETTING)[3], 1);
}

// ---- The recorder ----

TEST_F(MmsVoiceAndSettings, RecorderMaximum) {
  // The results fit steps of 800 bytes with 218 taken off: 5000 becomes 4800 and then 4582, and
  // 806 becomes 800 and then 582. With mbox set the message size does not count, since 90000 still
  // gives the full 48000.
  struct Case {
    bool mbox, sound;
    uint32_t soundSpace, messageSize, max;
  } const cases[] = {
      {false, false, 0, 102400 - 10000, 9382},  // 10000 → 9600 → 9382
      {false, false, 0, 0, 48000},
      {true, false, 0, 90000, 48000},
      {false, true, 5000, 90000, 4582},  // the slide's sound space
      {false, false, 0, 102400, 0},
      {false, false, 0, 150000, 0},  // a message past the session: nothing
      {false, false, 0, 102400 - 3, 0},
      {false, false, 0, 102400 - 806, 582},
      {false, false, 0, 102400 - 224, 0},  // 218 left: not held again
  };
  for (const Case& c : cases)
    EXPECT_EQ(mms0_AmrMaxSize(c.mbox, c.sound, c.soundSpace, c.messageSize), c.max)
        << c.mbox << c.sound << " " << c.soundSpace << " " << c.messageSize;

  char text[8];
  // At 800 bytes a second 48000 bytes are 60 seconds. 9382 bytes are 11.7 seconds, and the part
  // second is dropped.
  mms0_FormatAmrTime(48000, text, sizeof text);
  EXPECT_STREQ(text, "01:00");
  mms0_FormatAmrTime(9382, text, sizeof text);
  EXPECT_STREQ(text, "00:11");
}

// ---- Storing, loading and naming clips ----

TEST_F(MmsVoiceAndSettings, StoringAClip) {
  std::snprintf(gv_AmrTitle, sizeof gv_AmrTitle, "Memo");
  Clip(200, 'a', 120);
  Task(107);
  EXPECT_STREQ(gv_MMSSoundFileName, "Memo.amr");
  // The six bytes of the AMR header replace the clip's first six, so a 120-byte clip stays 120
  // bytes long: 6 plus 114.
  EXPECT_EQ(Read(std::string(kVoice) + "Memo.amr"), "#!AMR\n" + std::string(114, 'a'));
  // An existing name is overwritten.
  Clip(200, 'b', 50);
  Task(107);
  // 50 bytes replace 120, and no tail of the longer clip may be left in the file.
  EXPECT_EQ(Read(std::string(kVoice) + "Memo.amr"), "#!AMR\n" + std::string(44, 'b'));
  // A size past the buffer writes nothing.
  Clip(64, 'c', 65);
  Task(107);
  EXPECT_EQ(Read(std::string(kVoice) + "Memo.amr"), "#!AMR\n" + std::string(44, 'b'));
  // A name that leaves the folder writes nothing anywhere.
  std::snprintf(gv_AmrTitle, sizeof gv_AmrTitle, "../Out");
  Clip(64, 'd', 64);
  Task(107);
  EXPECT_FALSE(Exists("/data/mms/Out.amr"));
  EXPECT_FALSE(Exists(std::string(kVoice) + "../Out.amr"));
}

TEST_F(MmsVoiceAndSettings, LoadingAClipTakesAtMostItsBlock) {
  Make(std::string(kVoice) + "Long.amr", std::string(60000, 'L'));
  Make(std::string(kVoice) + "Short.amr", "#!AMR\nxyz");
  // The long file is cut to 48005 bytes, the short one is taken whole with its 9. Short.amr comes
  // last because the check after the loop expects its clip to be still loaded.
  for (const auto& [name, size] : {std::pair{"Long.amr", 48005u}, std::pair{"Short.amr", 9u}}) {
    std::snprintf(gv_MBoxSoundFileName, sizeof gv_MBoxSoundFileName, "%s", name);
    Task(119);
    ASSERT_NE(srg_buffer, nullptr) << name;
    EXPECT_EQ(v_srg_size, size) << name;
    EXPECT_EQ(srg_BufferBytes(), size) << name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(srg_buffer), v_srg_size),
              Read(std::string(kVoice) + name).substr(0, size))
        << name;
  }
  // A missing file keeps the loaded clip.
  std::snprintf(gv_MBoxSoundFileName, sizeof gv_MBoxSoundFileName, "None.amr");
  Task(119);
  EXPECT_EQ(v_srg_size, 9u);
  Task(96);
  EXPECT_EQ(srg_buffer, nullptr);
}

TEST_F(MmsVoiceAndSettings, NamesForClips) {
  Make(std::string(kVoice) + "Taken.amr", "x");
  // Typing nothing gives text 1371 as the title. A refused name is still kept as the title just as
  // typed; the flag is what marks it.
  struct Case {
    const char* typed;
    std::string title;
    uint8_t flag;
  } const cases[] = {
      {"", mms1_Text(1371), 0}, {"Taken", "Taken", 1}, {"Fresh", "Fresh", 0},
      {"a/b", "a/b", kMmsNameNotAllowed}, {"..", "..", kMmsNameNotAllowed}, {"x\\y", "x\\y", kMmsNameNotAllowed},
      {"t\x01", "t\x01", kMmsNameNotAllowed},
  };
  for (const Case& c : cases) {
    lk3_2WriteEditBuffer(c.typed);
    Task(110);
    EXPECT_EQ(gv_AmrTitle, c.title) << c.typed;
    EXPECT_EQ(gv_flagCheckAmrFileExist, c.flag) << c.typed;
    EXPECT_EQ(If(83, c.flag), 1) << c.typed;
    // Condition 84 is asked with a value the flag does not have: 0 when the flag is 1, otherwise
    // 1.
    EXPECT_EQ(If(84, c.flag == 1 ? 0 : 1), 0) << c.typed;
  }
  // The sound's name without its extension, which is kept for the rename.
  std::snprintf(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, "Voice1.amr");
  Task(99, 0, 0);
  EXPECT_EQ(Edit(), "Voice1");
  EXPECT_STREQ(gv_MMSSoundFileExt, ".amr");
  lk3_2WriteEditBuffer("Taken");
  // The typed name is checked with the kept extension, so Taken matches the file Taken.amr.
  Task(113);
  EXPECT_EQ(gv_flagCheckAmrFileExist, 1);
  lk3_2WriteEditBuffer("");
  Task(113);  // text 1798 + ".amr"
  EXPECT_EQ(gv_flagCheckAmrFileExist, 0);
  // A backup put back at the next entry.
  lk3_2WriteEditBuffer("Half typed");
  Task(112);
  // Operation 112 saved the typed text, so this entry shows it in place of the sound's name and
  // leaves the flag at 0. Operation 116 brings the sound's name back.
  Task(99, 0, 0);
  EXPECT_EQ(Edit(), "Half typed");
  EXPECT_EQ(gv_flagNotInitNameEditBuffer, 0);
  Task(116, 0);
  EXPECT_EQ(Edit(), "Voice1");
}

TEST_F(MmsVoiceAndSettings, RenamesAndDeletes) {
  Make(std::string(kVoice) + "Voice1.amr", "one");
  std::snprintf(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, "Voice1.amr");
  lk3_2WriteEditBuffer("Memo");
  Task(110);
  // Operation 110 puts the typed text into the title, and operation 114 renames the file after
  // that title.
  Task(114);
  EXPECT_STREQ(gv_MMSSoundFileName, "Memo.amr");
  EXPECT_EQ(Read(std::string(kVoice) + "Memo.amr"), "one");
  EXPECT_FALSE(Exists(std::string(kVoice) + "Voice1.amr"));
  // A rename of the sound keeps its extension and the name before it.
  Task(99, 0, 0);
  lk3_2WriteEditBuffer("  Song");
  Task(101, 0);
  EXPECT_STREQ(gv_MMSSoundBackupFileName, "Memo.amr");
  EXPECT_STREQ(gv_MMSSoundFileName, "Song.amr");
  EXPECT_STREQ(ga_MboxChangeName, "Song.amr");
  EXPECT_EQ(Read(std::string(kVoice) + "Song.amr"), "one");
  // A name that leaves the folder is refused and reported.
  lk3_2WriteEditBuffer("../Song");
  Task(101, 0);
  EXPECT_STREQ(gv_MMSSoundFileName, "Song.amr");
  EXPECT_EQ(gv_flagCheckAmrFileExist, kMmsNameNotAllowed);
  EXPECT_TRUE(Exists(std::string(kVoice) + "Song.amr"));
  Task(102, 1);  // other values: nothing
  EXPECT_TRUE(Exists(std::string(kVoice) + "Song.amr"));
  // The file deleted is the one named by gv_MMSSoundFileName, still Song.amr after the refused
  // rename.
  Task(115);
  EXPECT_FALSE(Exists(std::string(kVoice) + "Song.amr"));
}

TEST_F(MmsVoiceAndSettings, SoundAsRingtoneOfTheActiveLine) {
  for (const uint8_t line : {1, 2}) {
    gv_selected_line = line;
    uint8_t* b = hfd2_30ReadBlockNameInRamImage(eep::block::HEE_SOUNDSET_BITFIELDS);
    ASSERT_NE(b, nullptr);
    b[0] = 0xFF;
    b[1] = 0xFF;
    std::snprintf(gv_MMSSoundFileName, sizeof gv_MMSSoundFileName, "Ring%d.imy", line);
    Task(100);
    const size_t at = line == 2 ? kMmsRingNameLine2 : kMmsRingNameLine1;
    EXPECT_STREQ(reinterpret_cast<const char*>(b + at), gv_MMSSoundFileName);
    if (line == 2) {
      EXPECT_EQ(b[0], 0xFC);
      EXPECT_EQ(b[1], 0x0F);
    } else {
      EXPECT_EQ(b[0], 0x03);
      EXPECT_EQ(b[1], 0xFF);
    }
    // Condition 87: the ringtone is the sound named before a rename.
    std::snprintf(gv_MMSSoundBackupFileName, sizeof gv_MMSSoundBackupFileName, "%s", gv_MMSSoundFileName);
    EXPECT_EQ(If(87, 0), 1) << int(line);
    std::snprintf(gv_MMSSoundBackupFileName, sizeof gv_MMSSoundBackupFileName, "Other.imy");
    EXPECT_EQ(If(87, 0), 0) << int(line);
    std::snprintf(gv_MMSSoundBackupFileName, sizeof gv_MMSSoundBackupFileName, "%s", gv_MMSSoundFileName);
    b[0] = static_cast<uint8_t>(b[0] | (line == 2 ? 0x01 : 0x04));  // another ringtone type
    EXPECT_EQ(If(87, 0), 0) << int(line);
  }
  gv_selected_line = 1;
}

TEST_F(MmsVoiceAndSettings, BuiltInSoundsTestClipsAndFactoryReset) {
  Task(103);
  const char* const names[] = {"iMelody1.imy", "iMelody2.imy", "Funky.imy", "Magic.imy", "Scary.imy", "MissYou.imy"};
  for (const char* n : names) {
    const std::string t = Read(std::string("/data/mms/mmssound/") + n);
    // rfind from position 0 can match at the beginning alone, so this asks whether the text starts
    // with the header.
    EXPECT_EQ(t.rfind("BEGIN:IMELODY\r\nVERSION:1.2\r\nFORMAT:CLASS1.0\r\n", 0), 0u) << n;
    EXPECT_NE(t.find("\r\nMELODY:"), std::string::npos) << n;
    EXPECT_EQ(t.substr(t.size() - 13), "END:IMELODY\r\n") << n;
  }
  Task(95);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Read(std::string(kVoice) + "Voice" + std::to_string(i) + ".amr"), "hell!");
  Task(130);
  Task(132);
  EXPECT_FALSE(Exists(std::string(kVoice) + "Voice1.amr"));
  EXPECT_FALSE(Exists("/data/mms/mmssound/Funky.imy"));
}

// A process killed while it stores a clip over an older one leaves the old
// clip or the whole new one.
TEST_F(MmsVoiceAndSettings, AKillDuringAClipsSaveKeepsAWholeClip) {
  const std::string path = std::string(kVoice) + "Memo.amr";
  // The sizes count the six header bytes, so the files are 20000 and 48000 bytes long; letter and
  // length show which clip was found.
  const std::string older = "#!AMR\n" + std::string(20000 - 6, 'o');
  const std::string newer = "#!AMR\n" + std::string(48000 - 6, 'n');
  std::snprintf(gv_AmrTitle, sizeof gv_AmrTitle, "Memo");
  for (int round = 0; round < 12; ++round) {
    // The old clip is put back in each round, because a child that finished a save has replaced
    // it.
    Make(path, older);
    // The clip is made before the fork, so the child works on its own copy of this memory.
    Clip(48006, 'n', 48000);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) Task(107);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string got = Read(path);
    EXPECT_TRUE(got == older || got == newer) << "round " << round << ": " << got.size() << " bytes";
  }
}

}  // namespace
