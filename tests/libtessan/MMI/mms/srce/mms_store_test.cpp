// The message index's backup and recovery on a private root.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "libtessan/MMI/mms/srce/mms3util.h"
#include "platform/fs/root_fs.h"
#include "tests/support/defence_recorder.h"
#include "tests/support/temp_root.h"

namespace {

class MmsStore : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(root_.ok()) << root_.error(); }
  std::string Host(const std::string& p) const { return plat::fs::Map(p); }
  void Make(const std::string& p, const std::string& content) const {
    std::ofstream(Host(p), std::ios::binary) << content;
  }
  std::string Read(const std::string& p) const {
    std::ifstream f(Host(p), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& p) const { return std::filesystem::exists(Host(p)); }

  handset_testing::TempRoot root_{"mms-store-test", true};
  handset_testing::DefenceRecorder defences_;
};

constexpr const char* kIndex = "/data/mms/inbox/1";
constexpr const char* kBackup = "/data/mms/1.bak";

TEST_F(MmsStore, BackupSetAndDelete) {
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_FALSE(Exists(kBackup));  // no index, no backup
  Make(kIndex, "first index");
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_EQ(Read(kBackup), "first index");
  // A newer set command replaces an older backup.
  Make(kIndex, "second index, longer");
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
  EXPECT_EQ(Read(kBackup), "second index, longer");
  mms3_208HandleMmBackup(5);
  EXPECT_TRUE(Exists(kBackup));
  mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_DEL);
  EXPECT_FALSE(Exists(kBackup));
  EXPECT_EQ(Read(kIndex), "second index, longer");
}

TEST_F(MmsStore, RecoveryReplacesOnlyAShortOrMissingIndex) {
  struct Case {
    const char* index;  // null: no index
    bool backup;
    std::string after;
  } const cases[] = {
      {nullptr, true, "backup"}, {"", true, "backup"},        {"abcd", true, "backup"},
      {"abcde", true, "abcde"},  {"abc", false, "abc"},       {nullptr, false, ""},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host(kIndex));
    std::filesystem::remove(Host(kBackup));
    if (c.index != nullptr) Make(kIndex, c.index);
    if (c.backup) Make(kBackup, "backup");
    mms3_210RecoverMmIdx();
    EXPECT_EQ(Read(kIndex), c.after) << (c.index ? c.index : "(none)");
    EXPECT_EQ(Exists(kBackup), c.backup && c.after != "backup") << (c.index ? c.index : "(none)");
  }
}

// A process killed while it writes the backup leaves the old one or the
// new one, never a part of either.
TEST_F(MmsStore, AKillDuringTheBackupLeavesAWholeBackup) {
  const std::string older(20000, 'o');
  const std::string newer(60000, 'n');
  for (int round = 0; round < 12; ++round) {
    Make(kIndex, older);
    mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
    ASSERT_EQ(Read(kBackup), older);
    Make(kIndex, newer);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) mms3_208HandleMmBackup(MMS_STATUS_MM_BACKUP_SET);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200 + 300 * round));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    const std::string got = Read(kBackup);
    EXPECT_TRUE(got == older || got == newer) << "round " << round << ": " << got.size() << " bytes";
  }
}

}  // namespace
