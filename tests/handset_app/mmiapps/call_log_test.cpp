// The call log kept in the settings store: each entry a call-log block,
// written by the flash writer as a new section file renamed over the old,
// so a program killed after a call finds the call again at its next start;
// the twenty slots used in turn, newest first across a reload, and a block
// whose lengths do not fit left out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "handset_app/eep/image/catalogue.h"
#include "handset_app/mmiapps/call_log_block.h"
#include "handset_app/mmiapps/call_module.h"
#include "tests/handset_app/eep/eep_fixture.h"

namespace {

using eep_testing::EepPath;

CaFbCallLog LogEntry(const std::u16string& name, const std::u16string& number, int16_t type, uint32_t date) {
  CaFbCallLog e{};
  std::copy(name.begin(), name.end(), e.name);
  std::copy(number.begin(), number.end(), e.number);
  e.nameLength = static_cast<int16_t>(name.size());
  e.numberLength = static_cast<int16_t>(number.size());
  e.callType = type;
  e.callValue = 3;
  e.dateTime = date;
  return e;
}

std::string Number(size_t n) {
  CalCallLogEntry e{};
  return cal_CallLogEntry(n, &e) ? e.number : "-";
}

ino_t Inode(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class CallLogStore : public eep_testing::EepFixture {};

// A call logged with the writer running reaches the section file by a new
// file renamed over the old (no temporary file left); a program that stops
// without switching off, started again on the files, has the call.
TEST_F(CallLogStore, AnEntryReachesTheSectionFileAndComesBackAfterACrash) {
  StartKernel();
  BootByMessage();
  cal_ReloadCallLog();
  ASSERT_EQ(cal_CallLogCount(), 0u);
  const std::string file = EepPath(eep::kSections[eep::HEE_HOTKEY_SECTION].file);
  const ino_t before = Inode(file);
  ASSERT_NE(before, 0u);
  const uint32_t writes = eep::FmmWriteCount(eep::HEE_HOTKEY_SECTION);

  const CaFbCallLog call = LogEntry(u"Anna \u00C5", u"4712", kCallDialled, 0x7EB1266Eu);
  cal_AddCallLog(&call);
  Sync();
  Advance(300);
  ASSERT_TRUE(Eventually([&] { return eep::FmmWriteCount(eep::HEE_HOTKEY_SECTION) > writes; }));
  Sync();
  EXPECT_NE(Inode(file), before);
  for (const auto& f : std::filesystem::directory_iterator(EepPath()))
    EXPECT_EQ(f.path().filename().string().find(".tmp"), std::string::npos) << f.path();

  // The kill: no switch-off, the RAM image forgotten, the files read again.
  StopKernel();
  Reboot();
  cal_ReloadCallLog();
  ASSERT_EQ(cal_CallLogCount(), 1u);
  CalCallLogEntry got{};
  ASSERT_TRUE(cal_CallLogEntry(0, &got));
  EXPECT_STREQ(got.number, "4712");
  EXPECT_STREQ(got.name, "Anna \xC3\x85");
  EXPECT_EQ(got.call_type, kCallDialled);
  EXPECT_EQ(got.call_value, 3);
  EXPECT_EQ(got.date_time, 0x7EB1266Eu);
}

// Twenty slots in turn: beyond them the oldest slot takes the new entry,
// and a reload keeps the order, newest first.
TEST_F(CallLogStore, TheOldestSlotTakesTheNewEntryAndAReloadKeepsTheOrder) {
  BootDirect();
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);  // saves stay in the RAM image
  cal_ReloadCallLog();
  cal_ClearCallLog();
  for (int i = 0; i < 22; ++i) {
    const CaFbCallLog e = LogEntry(u"n", std::u16string(1, static_cast<char16_t>(u'a' + i)), kCallAnswered, 0);
    cal_AddCallLog(&e);
  }
  cal_ReloadCallLog();
  ASSERT_EQ(cal_CallLogCount(), kCalCallLogEntries);
  EXPECT_EQ(Number(0), "v");
  EXPECT_EQ(Number(kCalCallLogEntries - 1), "c");
  const CaFbCallLog e = LogEntry(u"n", u"w", kCallMissed, 0);
  cal_AddCallLog(&e);
  cal_ReloadCallLog();
  EXPECT_EQ(Number(0), "w");
  EXPECT_EQ(Number(1), "v");
  EXPECT_EQ(Number(kCalCallLogEntries - 1), "d");
  // Cleared, the store keeps nothing either.
  cal_ClearCallLog();
  cal_ReloadCallLog();
  EXPECT_EQ(cal_CallLogCount(), 0u);
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
}

// A block whose lengths run past it is no entry; long texts are cut at a
// character boundary, the number kept whole.
TEST_F(CallLogStore, BadBlocksAreLeftOutAndLongTextsCutAtACharacter) {
  BootDirect();
  eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
  cal_ReloadCallLog();
  cal_ClearCallLog();
  CalCallLogEntry e{};
  std::snprintf(e.number, sizeof e.number, "%s", "5016");
  std::string name;
  for (int i = 0; i < 30; ++i) name += "\xE2\x82\xAC";  // 90 bytes of euro signs
  std::snprintf(e.name, sizeof e.name, "%s", name.c_str());
  uint8_t block[kDirCallLogBlockSize];
  cal_EncodeCallLogBlock(9, e, block);
  uint32_t seq = 0;
  CalCallLogEntry back{};
  ASSERT_TRUE(cal_DecodeCallLogBlock(block, &seq, &back));
  EXPECT_EQ(seq, 9u);
  EXPECT_STREQ(back.number, "5016");
  EXPECT_EQ(std::string(back.name), name.substr(0, 81));  // 27 whole signs in the 82 bytes left
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kDirCallLogBlock + 3, block), nullptr);

  uint8_t bad[kDirCallLogBlockSize];
  cal_EncodeCallLogBlock(10, e, bad);
  bad[12] = 80;  // number and name past the block
  ASSERT_NE(hfd2_31SaveBlockNameInRamImage(kDirCallLogBlock + 4, bad), nullptr);
  cal_ReloadCallLog();
  ASSERT_EQ(cal_CallLogCount(), 1u);
  EXPECT_EQ(Number(0), "5016");
  eep::SetWriterPhase(eep::WriterPhase::kNotStarted);
}

}  // namespace
