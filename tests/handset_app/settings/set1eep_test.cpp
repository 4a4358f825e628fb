// The settings accessors by index over the settings RAM image: each
// index's block, byte and bits, the write rules, the refused indexes, the
// tokenizer, the language choice and the restart reason; the values
// written survive a reboot of the store.
#include "handset_app/settings/set1eep.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "handset_app/uitexts/lk_texts.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using eep_testing::EepFixture;

struct SentLanguage {
  uint8_t receiver = 0;
  uint16_t op = 0;
  uint8_t b12 = 0, b16 = 0;
  int count = 0;
};
SentLanguage g_sent;

void OnSend(RtkMessage* m, RtkProcessAddress, RtkProcessAddress receiver) {
  if (m->op != APPI_PAP_SAVE_LANGUAGE_REQ) return;
  const auto* b = reinterpret_cast<const uint8_t*>(m);
  g_sent.receiver = RtkPidOf(receiver);
  g_sent.op = m->op;
  g_sent.b12 = b[12];
  g_sent.b16 = b[16];
  ++g_sent.count;
}

// A refused write's defence (the store's own reports are not counted).
bool AnyRefusal() {
  for (const auto& d : Defences())
    if ((d.second & 0xFFFFFF00u) == set1::kRefusedWriteDefence) return true;
  return false;
}

class Set1Eep : public EepFixture {
 protected:
  void SetUp() override {
    EepFixture::SetUp();
    BootDirect();
    eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
    set1::gv_set_MelodySlot = 0;
    set1::gv_set_MelodyKind = 0;
    set1::gv_set_BackupPending = 0;
    g_sent = {};
  }
  static uint8_t* Block(BlockName id) { return hfd2_30ReadBlockNameInRamImage(id); }
  static uint8_t Read(uint8_t index) { return *set1_0read_eeprom(index); }
  static void Write(uint8_t index, uint8_t v) { set1_1write_eeprom(index, &v); }
};

// Each readable and writable index against its block, byte and bits: the
// byte is the catalogue's block, the write keeps the other bits, the read
// gives the field back.
TEST_F(Set1Eep, EachIndexLivesInItsBlockByteAndBits) {
  struct Case {
    uint8_t index;
    BlockName block;
    uint16_t at;
    uint8_t mask;  // in place
  } cases[] = {
      {1, 0x0F01, 3, 0x0F},   {6, 0x2303, 0, 0xFF},   {10, 0x0F06, 0, 0x10},  {11, 0x1501, 3, 0x04},
      {12, 0x2302, 5, 0xFF},  {13, 0x2302, 4, 0xFF},  {14, 0x0F09, 70, 0xFF}, {15, 0x0F09, 71, 0xFF},
      {16, 0x2302, 1, 0xFF},  {18, 0x0F09, 76, 0xFF}, {19, 0x0F0B, 3, 0x07},  {20, 0x0F06, 1, 0x10},
      {21, 0x0F07, 2, 0x02},  {22, 0x0F01, 2, 0x60},  {23, 0x0F01, 2, 0x10},  {24, 0x0F01, 2, 0x01},
      {25, 0x0F01, 3, 0x80},  {27, 0x0F06, 0, 0xC0},  {28, 0x0F09, 73, 0xFF}, {29, 0x0F09, 74, 0xFF},
      {33, 0x0F09, 75, 0xFF}, {34, 0x0F0A, 0, 0x04},  {35, 0x0F0A, 0, 0x02},  {36, 0x0F0A, 0, 0x01},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << int(c.index));
    uint16_t offset = 0, size = 0;
    ASSERT_TRUE(eep::LocateBlock(c.block, &offset, &size));
    ASSERT_LT(c.at, size);
    uint8_t shift = 0;
    while (((c.mask >> shift) & 1) == 0) ++shift;
    const uint8_t field = static_cast<uint8_t>(c.mask >> shift);
    // Other bits set: a write of all ones and then 0 moves only the field.
    Block(c.block)[c.at] = static_cast<uint8_t>(~c.mask);
    Write(c.index, 0xFF);
    EXPECT_EQ(Block(c.block)[c.at], 0xFF);
    EXPECT_EQ(Read(c.index), field);
    Write(c.index, 0);
    EXPECT_EQ(Block(c.block)[c.at], static_cast<uint8_t>(~c.mask));
    EXPECT_EQ(Read(c.index), 0);
  }
  EXPECT_FALSE(AnyRefusal());
}

TEST_F(Set1Eep, MelodyVolumeIsWrittenToTheSoundsetBitsAndReadFromTheCallSettings) {
  Block(0x2301)[0] = 9;
  Block(0x0F01)[1] = 0xF1;
  Write(0, 0x0D);  // & 7 = 5, into bits 1..3
  EXPECT_EQ(Block(0x0F01)[1], 0xF1 | (5 << 1));
  EXPECT_EQ(Read(0), 9);
}

TEST_F(Set1Eep, RingMelodyFollowsTheSlotAndCarriesTheKind) {
  uint8_t* b = Block(0x2301);
  b[3] = 31, b[4] = 42, b[5] = 53;
  struct Case { uint8_t slot; uint8_t expected; } reads[] = {{1, 31}, {2, 42}, {0, 53}, {3, 53}};
  for (const auto& c : reads) {
    set1::gv_set_MelodySlot = c.slot;
    EXPECT_EQ(Read(2), c.expected) << int(c.slot);
  }
  set1::gv_set_MelodySlot = 3;
  set1::gv_set_MelodyKind = 1;
  Write(2, 10);
  EXPECT_EQ(b[5], 138);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 1);
  Write(2, 10);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 0);
  Write(2, 200);  // wraps within the byte
  EXPECT_EQ(b[5], static_cast<uint8_t>(200 + 128));
}

TEST_F(Set1Eep, AlertTypeIsASixteenBitFieldAndCountsAChangeOfItsHighByte) {
  uint8_t* b = Block(0x2301);
  b[1] = 1, b[2] = 2;
  Write(7, 2);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 2);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 1);
  EXPECT_EQ(Read(7), 2);
  Write(7, 2);
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 0);
}

TEST_F(Set1Eep, BackupPendingIsSetByAChangeAndClearedByTheSameValue) {
  for (uint8_t index : {6, 12, 13}) {
    SCOPED_TRACE(int(index));
    Write(index, 3);
    EXPECT_EQ(set1::gv_set_BackupPending.load(), 1);
    Write(index, 3);
    EXPECT_EQ(set1::gv_set_BackupPending.load(), 0);
  }
  Write(16, 77);  // no backup flag
  EXPECT_EQ(set1::gv_set_BackupPending.load(), 0);
}

TEST_F(Set1Eep, WriteOnlyIgnoredAndRefusedIndexes) {
  Write(17, 5);
  EXPECT_EQ(Block(0x0F06)[1] & 7, 5);
  Write(31, 6);
  Write(32, 7);
  EXPECT_EQ(Block(0x0F54)[1], 6);
  EXPECT_EQ(Block(0x0F54)[2], 7);
  for (uint8_t index : {8, 9, 17, 30, 31, 32, 37, 200}) EXPECT_EQ(Read(index), 0) << int(index);

  mmi_quiet_mode_onoff = 1;
  EXPECT_EQ(Read(26), 1);
  Write(26, 0);
  Write(30, 9);
  EXPECT_EQ(mmi_quiet_mode_onoff.load(), 1);
  EXPECT_FALSE(AnyRefusal());
  mmi_quiet_mode_onoff = 0;

  Write(25, 0x81);
  EXPECT_EQ(set1::gv_set_QuietAlertCopy.load(), 0x81);

  for (uint8_t index : {3, 4, 5, 8, 9, 37, 255}) {
    ClearDefences();
    Write(index, 1);
    EXPECT_EQ(Defences(), (std::vector<std::pair<uint8_t, uint32_t>>{{2, 0x8A010100u + index}})) << int(index);
    // nothing was stored, so the store reported nothing either
  }
}

TEST_F(Set1Eep, TextsOfSerialSoftwareAndHardware) {
  uint8_t* imei = Block(0x0100);
  const uint8_t bytes[8] = {0x35, 0x12, 0xAB, 0x01, 0x99, 0x00, 0x7F, 0x0C};
  std::memcpy(imei + 8, bytes, 8);
  EXPECT_STREQ(reinterpret_cast<const char*>(set1_0read_eeprom(3)), "3512ab 01 99007f /c");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(set1_0read_eeprom(4))).rfind("SW_V", 0), 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(set1_0read_eeprom(5)), "H/W Version :HW_PCS00");
}

TEST_F(Set1Eep, TokenizerKeepsAPositionPerThread) {
  char text[] = "  a,b";
  EXPECT_STREQ(set1_2strtok(text, " ,"), "a");
  std::thread([] {
    EXPECT_EQ(set1_2strtok(nullptr, " ,"), nullptr);  // this thread has no text
    char other[] = "x y";
    EXPECT_STREQ(set1_2strtok(other, " "), "x");
  }).join();
  EXPECT_STREQ(set1_2strtok(nullptr, " ,"), "b");
  EXPECT_EQ(set1_2strtok(nullptr, " ,"), nullptr);
}

TEST_F(Set1Eep, ResultCellIsPerThread) {
  Block(0x0F09)[70] = 11;
  Block(0x0F09)[71] = 22;
  const uint8_t* mine = set1_0read_eeprom(14);
  std::thread([] { EXPECT_EQ(*set1_0read_eeprom(15), 22); }).join();
  EXPECT_EQ(*mine, 11);
}

class Set1Language : public Set1Eep {
 protected:
  void SetUp() override {
    Set1Eep::SetUp();
    StartKernel();
    RtkSetIpcHooks(&OnSend, nullptr);
  }
  void TearDown() override {
    RtkSetIpcHooks(nullptr, nullptr);
    Set1Eep::TearDown();
  }
};

TEST_F(Set1Language, NoRecordForTheCountryGivesIndexOneAndCodeTwo) {
  for (auto select : {&set1_AutoSelectLanguage, &set1_ManualSelectLanguage}) {
    g_sent = {};
    gv_LkTextLanguage = 0;
    Block(0x2302)[4] = 0;
    select();
    EXPECT_EQ(gv_LkTextLanguage, 1);
    EXPECT_EQ(Read(13), 1);
    EXPECT_EQ(g_sent.count, 1);
    EXPECT_EQ(g_sent.receiver, PID_SPP);
    EXPECT_EQ(g_sent.b12, 1);
    EXPECT_EQ(g_sent.b16, 2);
  }
}

TEST_F(Set1Language, MatchPrefersThePreferenceThenTheLanguage) {
  struct Case {
    uint8_t language, preference, index, code;
  } cases[] = {
      {3, 0, 3, 0},      // German preference wins over French language
      {3, 255, 2, 3},    // no preference: the language
      {4, 9, 4, 4},      // preference not in the table: the language
      {9, 8, 1, 2},      // neither: index 1, code 2
  };
  for (const Case& c : cases) {
    g_sent = {};
    set1_ApplyLanguageMatch(c.language, c.preference);
    EXPECT_EQ(gv_LkTextLanguage, c.index) << int(c.language) << "/" << int(c.preference);
    EXPECT_EQ(Read(13), c.index);
    EXPECT_EQ(g_sent.b16, c.code);
  }
  g_sent = {};
  set1_SendSaveLanguage(7);  // an unknown code is sent as 1
  EXPECT_EQ(g_sent.b16, 1);
}

TEST_F(Set1Eep, BootReasonIsByteZeroOfTheFirstSmsRecord) {
  const size_t waiting = plat::board::Clock::Waiters();
  std::thread t([] { set1_SaveBootReason(set1::kBootReasonRestart); });
  ASSERT_TRUE(Eventually([&] { return plat::board::Clock::Waiters() > waiting; }));
  Advance(1000);
  t.join();
  EXPECT_EQ(Block(0x0F1E)[0], 2);
  EXPECT_EQ(set1_ReadBootReason(), 2);
}

// Written through the accessors, saved by the flash writer, read back
// after the store boots again from its files.
TEST_F(Set1Eep, WrittenSettingsSurviveAReboot) {
  eep::FmmForget();
  StartKernel();
  BootByMessage();
  Write(14, 0x5A);
  Write(22, 2);
  Write(13, 3);
  Send(MOBI_FMM_SWITCH_OFF_REQ, {});  // the writer's last pass stores them
  ASSERT_TRUE(WaitAnswer(MOBI_FMM_SWITCH_OFF_CNF));
  StopKernel();
  Reboot();
  EXPECT_EQ(Read(14), 0x5A);
  EXPECT_EQ(Read(22), 2);
  EXPECT_EQ(Read(13), 3);
}

}  // namespace
