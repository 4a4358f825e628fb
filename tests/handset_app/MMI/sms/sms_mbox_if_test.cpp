// The SMS module's mailbox tests and tasks over a mailbox in a root folder
// of its own: two fixed pictures (an EMS picture and an animation), two
// fixed melodies (one fit for EMS), MMS pictures, a sound and a voice
// clip; the wallpaper and the ringtone in the settings; what the typed
// name clashes with; the slot list by slot; "delete all" sparing what is
// in use.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/look/srce/lk_longlist.h"
#include "handset_app/MMI/look/srce/lk_menu.h"
#include "handset_app/MMI/look/srce/lk_list.h"
#include "handset_app/settings/set0_small.h"
#include "handset_app/MMI/mbox/mbox_store.h"
#include "handset_app/MMI/sms/sms_mbox_if.h"
#include "handset_app/MMI/sms/sms_module.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/din/din_defence.h"
#include "handset_app/files/ffs.h"
#include "handset_app/uitexts/lk_texts.h"
#include "platform/fs/root_fs.h"
#include "tests/support/temp_root.h"

namespace {

using namespace sms;

uint8_t If(uint16_t op, uint16_t a3 = 0) {
  MccRecord r{};
  r.v_attrib1 = 8;
  r.v_attrib2 = op;
  r.v_attrib3 = a3;
  return sms0_4if(nullptr, &r);
}
void Task(uint16_t op, uint16_t a3 = 0) {
  MccRecord r{};
  r.v_attrib1 = 8;
  r.v_attrib2 = op;
  r.v_attrib3 = a3;
  sms0_5task(&r);
}
void Type(const std::string& text) {
  lk3_0InitEditBuffer();
  lk3_2WriteEditBuffer(text.c_str());
}

MboxImageHeader Picture(const char* name, uint16_t frame_time) {
  MboxImageHeader p{};
  p.width = 16;
  p.height = 16;
  p.byte_size = static_cast<uint16_t>(32 * (frame_time == kMboxStill ? 1 : 4));
  p.bits = 1;
  p.version = 1;
  p.frame_time = frame_time;
  p.slot = kMboxEmptySlot;
  std::strncpy(p.name, name, sizeof p.name - 1);
  return p;
}

std::string MmsPath(uint8_t dir, const char* name) { return std::string(TFS3FsDirs[dir]) + "/" + name; }
bool There(const std::string& path) {
  std::string s;
  return plat::fs::ReadFile(path, &s, 1 << 16) == 0;
}

std::vector<uint32_t> g_defences;

class SmsMailboxTests : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    // No watchdog device here: the kicks of "delete all" are refused.
    g_defences.clear();
    previous_sink_ = din3_SetSink([](uint8_t severity, uint32_t code) {
      if (severity == DIN3_BLOCKING) g_defences.push_back(code);
    });
    sms6_ResetMailbox();
    gs_sms = ModuleState{};
    SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, 0);
    SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, 0xFF);
    gv_selected_line = 1;
  }
  void TearDown() override {
    sms6_ResetMailbox();
    gs_sms = ModuleState{};
    din3_SetSink(previous_sink_);
    for (uint32_t code : g_defences) EXPECT_EQ(code, kWdtDefControl);
  }
  Din3Sink previous_sink_ = nullptr;
  static void SetBlockByte(uint16_t id, size_t at, uint8_t value) {
    uint16_t offset = 0, size = 0;
    ASSERT_TRUE(eep::LocateBlock(id, &offset, &size));
    ASSERT_LT(at, size);
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(block, nullptr);
    block[at] = value;
  }
  static void SetBlockText(uint16_t id, size_t at, const char* text) {
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(id);
    ASSERT_NE(block, nullptr);
    std::memcpy(block + at, text, std::strlen(text) + 1);
  }
  static void SavePicture(const char* name, uint16_t frame_time, uint8_t slot) {
    const MboxImageHeader h = Picture(name, frame_time);
    const std::string data(h.byte_size, '\x55');
    ASSERT_EQ(Mbox_UserSaveImage(&h, reinterpret_cast<const uint8_t*>(data.data()), &slot), 0);
  }
  static void SaveMelody(const char* name, uint8_t not_listed, uint8_t slot) {
    const std::string tune = "BEGIN:IMELODY\r\nMELODY:c2d2\r\nEND:IMELODY\r\n";
    MboxMelodyHeader m{};
    m.format = kMboxMelodyImelody;
    m.length = static_cast<uint16_t>(tune.size());
    m.not_listed = not_listed;
    m.slot = kMboxEmptySlot;
    std::strncpy(m.name, name, sizeof m.name - 1);
    ASSERT_EQ(sms6_SaveMboxObject(&m, reinterpret_cast<const uint8_t*>(tune.data()), &slot), 0);
  }
  static void PutMms(uint8_t dir, const char* name) {
    ASSERT_EQ(plat::fs::ReplaceFile(MmsPath(dir, name), "x", 0644), 0);
  }
  // Pictures: Cat (EMS, slot 0), Run (animation, slot 3), a.jpg, b.jpg;
  // melodies: Tune (EMS, slot 0), Long (left out of the EMS list, slot
  // 1), s.mid; voice clip v.amr.
  void Fill() {
    SavePicture("Cat", kMboxStill, 0);
    SavePicture("Run", 500, 3);
    SaveMelody("Tune", 0, 0);
    SaveMelody("Long", 1, 1);
    PutMms(kMboxDirImage, "a.jpg");
    PutMms(kMboxDirImage, "b.jpg");
    PutMms(kMboxDirSound, "s.mid");
    PutMms(kMboxDirVoice, "v.amr");
    sms6_ReadMmsDirectories();
  }
  handset_testing::TempRoot root_{"sms-mbox-if"};
};

// What the lists hold, empty and filled: the counts the module keeps are
// those of the EMS pictures, the animations and the EMS melodies.
TEST_F(SmsMailboxTests, WhatTheListsHold) {
  struct Case {
    uint16_t op, a3;
    uint8_t empty, filled;
  };
  const Case cases[] = {
      {0x78, 0, 0, 1}, {0x79, 0, 0, 1}, {0x7A, 0, 0, 1}, {0x7B, 0, 0, 1}, {0x27, 1, 0, 1}, {0x27, 2, 0, 1},
      {0x27, 3, 0, 1}, {0x27, 4, 0, 0}, {0x57, 0, 0, 1}, {0x58, 0, 0, 1}, {0x54, 0, 0, 0}, {0x55, 0, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(If(c.op, c.a3), c.empty) << std::hex << c.op << " " << c.a3;
  Fill();
  for (const Case& c : cases) EXPECT_EQ(If(c.op, c.a3), c.filled) << std::hex << c.op << " " << c.a3;
  EXPECT_EQ(gs_sms.mbox_images, 1);
  EXPECT_EQ(gs_sms.mbox_animations, 1);
  EXPECT_EQ(gs_sms.mbox_melodies, 1);
  // Ten pictures fill the mailbox.
  for (uint8_t s = 0; s < kMboxSlots; ++s) SavePicture("p", kMboxStill, s);
  EXPECT_EQ(If(0x54), 1);
  // Voice clips alone do not make 0x7B true.
  sms6_ResetMailbox();
  PutMms(kMboxDirVoice, "w.amr");
  ASSERT_EQ(plat::fs::Unlink(MmsPath(kMboxDirSound, "s.mid")), 0);
  sms6_ReadMmsDirectories();
  EXPECT_EQ(If(0x79), 1);
  EXPECT_EQ(If(0x7B), 0);
}

// The selected row: fixed or MMS, fit for EMS, in use as wallpaper or
// ringtone.
TEST_F(SmsMailboxTests, TheSelectedRow) {
  Fill();
  SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, kMboxWallpaperFirstSlot + 3);  // Run
  SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, static_cast<uint8_t>((kMboxRingtoneFirstSlot + 1) << 2));
  struct Case {
    uint8_t kind;
    uint16_t row, op, a3;
    uint8_t want;
  };
  const Case cases[] = {
      // Pictures: 0 Cat, 1 Run (the wallpaper), 2 a.jpg, 3 b.jpg.
      {1, 0, 0x7D, 0, 1}, {1, 2, 0x7D, 0, 0}, {1, 1, 0x5D, 0, 1}, {1, 0, 0x5D, 0, 0},
      {1, 1, 0x5A, 0, 0}, {1, 2, 0x5A, 0, 1},
      // Melodies: 0 Tune (EMS), 1 Long (the ringtone), 2 s.mid.
      {3, 0, 0x7F, 1, 1}, {3, 1, 0x7F, 0, 1}, {3, 2, 0x7F, 2, 1}, {3, 2, 0x7F, 1, 0},
      {3, 2, 0x80, 1, 1}, {3, 0, 0x80, 0, 1}, {3, 5, 0x80, 0, 1},
      {3, 1, 0x5C, 0, 1}, {3, 0, 0x5C, 0, 0}, {3, 1, 0x5A, 0, 0}, {3, 0, 0x5A, 0, 1},
      {3, 0, 0x60, 0, 0}, {3, 2, 0x60, 0, 0}, {3, 3, 0x60, 0, 1},
      {3, 2, 0x61, 0, 0}, {3, 9, 0x61, 0, 0},
  };
  for (const Case& c : cases) {
    gs_sms.browser_kind = c.kind;
    gs_sms.mbox_selected = c.row;
    EXPECT_EQ(If(c.op, c.a3), c.want) << "kind " << int{c.kind} << " row " << c.row << " op " << std::hex << c.op;
  }
  // The picture at the current list position: Cat is fit for EMS, an MMS
  // picture is not.
  gv_ImageListIndex = 0;
  EXPECT_EQ(If(0x7E), 1);
  gv_ImageListIndex = 2;
  EXPECT_EQ(If(0x7E), 0);
  // 0x50 and 0x51 put the long lists on the wallpaper and the ringtone.
  gv_ImageListIndex = gv_MboxMelIndex = 7;
  EXPECT_EQ(If(0x50), 1);
  EXPECT_EQ(gv_ImageListIndex, 1);
  EXPECT_EQ(If(0x51), 1);
  EXPECT_EQ(gv_MboxMelIndex, 1);
  // No mailbox wallpaper: the picture list starts at 0.
  SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, 1);
  EXPECT_EQ(If(0x50), 1);
  EXPECT_EQ(gv_ImageListIndex, 0);
  // The slot chosen in the slot list is in use.
  for (const auto& [index, want] : {std::pair<uint16_t, uint8_t>{3, 1}, {1, 0}, {12, 0}}) {
    gs_lk_Menu.selected_index = index;
    EXPECT_EQ(If(0x81), want) << index;
  }
}

// An MMS sound as the selected line's ringtone, and the typed names that
// clash with a stored name.
TEST_F(SmsMailboxTests, TypedNamesAndTheMmsRingtone) {
  Fill();
  SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, kMboxRingtoneMms << 2);
  SetBlockText(eep::block::HEE_SOUNDSET_BITFIELDS, 4, "s.mid");
  gs_sms.browser_kind = 3;
  gs_sms.mbox_selected = 2;
  EXPECT_EQ(If(0x5E), 1);
  Type("s");
  EXPECT_EQ(If(0x5F), 1);
  Type("t");
  EXPECT_EQ(If(0x5F), 0);
  gv_selected_line = 2;  // line 2 has a built-in melody
  EXPECT_EQ(If(0x5E), 0);
  gv_selected_line = 1;
  gs_sms.mbox_selected = 0;
  EXPECT_EQ(If(0x5E), 0);
  struct Case {
    uint8_t kind;
    uint16_t row, op;
    std::string typed;
    uint8_t want;
  };
  const Case cases[] = {
      {1, 0, 0x62, "", 1},      {1, 0, 0x62, "   ", 1},   {1, 0, 0x62, "Cat", 1},  {1, 0, 0x62, "  Cat", 1},
      {1, 0, 0x62, "Dog", 0},   {1, 2, 0x62, "a", 1},     {3, 0, 0x64, "Tune", 1}, {3, 0, 0x64, "Tun", 0},
      {1, 2, 0x63, "b", 1},     {1, 2, 0x63, "c", 0},     {1, 2, 0x63, "", 0},     {3, 0, 0x66, "Long", 1},
      {3, 0, 0x66, "Longer", 0}, {3, 0, 0x66, "", 0},
  };
  for (const Case& c : cases) {
    gs_sms.browser_kind = c.kind;
    gs_sms.mbox_selected = c.row;
    Type(c.typed);
    EXPECT_EQ(If(c.op), c.want) << std::hex << c.op << " \"" << c.typed << "\"";
  }
  // An empty name is compared as "No name".
  PutMms(kMboxDirImage, (std::string(lk_get_text(1798)) + ".jpg").c_str());
  sms6_ReadMmsDirectories();
  gs_sms.browser_kind = 1;
  gs_sms.mbox_selected = 2;
  Type("");
  EXPECT_EQ(If(0x63), 1);
}

// The sound delete selection: what is there to delete, the bits with
// nothing left cleared, and task 112 deleting the chosen folders only.
TEST_F(SmsMailboxTests, TheSoundDeleteSelection) {
  Fill();
  struct Case {
    uint8_t selection;
    uint8_t exist, holds;
  };
  const Case cases[] = {{kSoundDeleteVoice, 1, 1},
                        {kSoundDeleteMelody, 1, 1},
                        {kSoundDeleteVoice | kSoundDeleteMelody, 1, 1},
                        {0, 0, 0}};
  for (const Case& c : cases) {
    gs_sms.sound_delete = c.selection;
    EXPECT_EQ(If(0x56), c.exist) << int{c.selection};
    EXPECT_EQ(If(0x86), c.holds) << int{c.selection};
  }
  gs_sms.sound_delete = kSoundDeleteVoice | kSoundDeleteMelody;
  EXPECT_EQ(If(0x83, 2), 0);
  EXPECT_EQ(gs_sms.sound_delete, kSoundDeleteVoice | kSoundDeleteMelody);
  gs_sms.sound_delete = kSoundDeleteVoice;
  Task(112);
  EXPECT_FALSE(There(MmsPath(kMboxDirVoice, "v.amr")));
  EXPECT_TRUE(There(MmsPath(kMboxDirSound, "s.mid")));
  EXPECT_EQ(lk3_ReadVariable(), 100);
  // No voice clip left: its bit goes, the melodies' stays.
  gs_sms.sound_delete = kSoundDeleteVoice | kSoundDeleteMelody;
  EXPECT_EQ(If(0x83, 3), 0);
  EXPECT_EQ(gs_sms.sound_delete, kSoundDeleteMelody);
  EXPECT_EQ(If(0x56), 1);
  gs_sms.sound_delete = kSoundDeleteVoice;
  EXPECT_EQ(If(0x86), 0);
  EXPECT_EQ(If(0x83, 2), 1);
}

// Delete all spares the wallpaper picture and the ringtone; the slot list
// goes by slot, whatever rows the pictures have.
TEST_F(SmsMailboxTests, DeleteAllAndTheSlotList) {
  Fill();
  Task(73, 0);
  const auto* list = static_cast<const LkTextChoiceList*>(lk3_ReadPointer());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count, kMboxSlots);
  EXPECT_EQ(list->current, 1);
  EXPECT_STREQ(list->entries[0].text, "Cat.bmp");
  EXPECT_STREQ(list->entries[1].text, lk_get_text(1704));
  EXPECT_STREQ(list->entries[3].text, "Run.bmp");
  SetBlockByte(eep::block::HEE_SETTINGS_LCD, 0, kMboxWallpaperFirstSlot + 3);
  SetBlockByte(eep::block::HEE_SOUNDSET_BITFIELDS, 0, kMboxRingtoneMms << 2);
  SetBlockText(eep::block::HEE_SOUNDSET_BITFIELDS, 4, "s.mid");
  PutMms(kMboxDirSound, "t.mid");
  sms6_ReadMmsDirectories();
  Task(111);
  EXPECT_EQ(gv_NbImage, 1);
  EXPECT_EQ(gMboxFixedImageList[0], 3);
  EXPECT_EQ(gv_NbMMSImage, 0);
  EXPECT_EQ(lk3_ReadVariable(), 100);
  Task(113);
  EXPECT_EQ(gv_NbMelody, 0);
  EXPECT_TRUE(There(MmsPath(kMboxDirSound, "s.mid")));
  EXPECT_FALSE(There(MmsPath(kMboxDirSound, "t.mid")));
  EXPECT_EQ(If(0x83, 1), 1);  // only the wallpaper is left
}

}  // namespace

namespace {

// Task 122 lets go of the MMS picture kept for its animation; without one
// playing it changes nothing.
TEST_F(SmsMailboxTests, AnAnimationPlayingLetsGoOfItsPicture) {
  AniGifPlay = 1;
  Task(122);
  EXPECT_EQ(AniGifPlay, 0);
  Task(122);
  EXPECT_EQ(AniGifPlay, 0);
}

}  // namespace
