// sysctl entries and /proc entries of the test module, and their copies
// under the root folder.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/kernel/kernel_test_util.h"

#include "platform/kernel/kapi.h"

namespace {

using kernel_test::HostFile;
using kernel_test::ModuleTest;
using kernel_test::ReadAll;
using kernel_test::TempRoot;
using kernel_test::WriteText;

// Exercises /proc entries from both sides: the ReadAll, WriteText and plat_ calls go through the
// kernel layer, while HostFile looks at the copy on disk. The first tests use the entries that
// kmodtest registers. The later ones register tables of their own, which pins down when a copy
// appears, what an open descriptor sees after removal and which names are refused.
constexpr const char* kCounter = "/proc/sys/kmodtest/counter";
constexpr const char* kLevels = "/proc/sys/kmodtest/levels";
constexpr const char* kVersion = "/proc/sys/kmodtest/version";

class SysctlTest : public ModuleTest {};

TEST_F(SysctlTest, IntegerEntryReadsAndWrites) {
  EXPECT_EQ(ReadAll(kCounter), "0\n");
  EXPECT_EQ(HostFile(kCounter), "0\n");
  EXPECT_EQ(WriteText(kCounter, "42\n"), 3);
  EXPECT_EQ(ReadAll(kCounter), "42\n");
  EXPECT_EQ(HostFile(kCounter), "42\n");
  int fd = Open();
  ASSERT_GE(fd, 0);
  // The entry is backed by the module's own variable, so its info ioctl reports the written value
  // too.
  EXPECT_EQ(Info(fd).counter, 42);
}

TEST_F(SysctlTest, ArrayEntryIsTabSeparated) {
  EXPECT_EQ(ReadAll(kLevels), "1\t2\t3\n");
  // Two numbers set the first two elements and leave the third at 3.
  EXPECT_EQ(WriteText(kLevels, "7 -8"), 4);
  EXPECT_EQ(ReadAll(kLevels), "7\t-8\t3\n");
  // 0x10 is read as hexadecimal, giving 16. The result counts all 11 bytes, including the ignored
  // number.
  EXPECT_EQ(WriteText(kLevels, "0x10\t5 6 99"), 11);  // values past the array are ignored
  EXPECT_EQ(ReadAll(kLevels), "16\t5\t6\n");
}

TEST_F(SysctlTest, BadNumbersAreRefusedAndChangeNothing) {
  // A value other than the initial 0, so that a refused write which cleared the counter would
  // show.
  ASSERT_EQ(WriteText(kCounter, "5"), 1);
  // No digits, a number with a tail, blanks only, a value too large for an int, and a sign alone.
  // "12x" shows that a valid beginning is not stored either.
  for (const char* text : {"abc", "12x", "   ", "99999999999", "-"}) {
    EXPECT_EQ(WriteText(kCounter, text), -EINVAL) << text;
    EXPECT_EQ(ReadAll(kCounter), "5\n") << text;
  }
}

TEST_F(SysctlTest, ReadOnlyEntryRefusesWriters) {
  EXPECT_EQ(ReadAll(kVersion), "kmodtest 1.0\n");
  // The entry's mode is 0444. plat_open reports failure as -1 with errno, unlike WriteText, which
  // gives the negative error itself.
  EXPECT_EQ(plat_open(kVersion, O_WRONLY), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(plat_open(kVersion, O_RDWR), -1);
  EXPECT_EQ(errno, EACCES);
}

TEST_F(SysctlTest, ReadsInChunksAndAtTheEnd) {
  // Reading 4 bytes at a time must yield the same text as one large read, so the offset has to
  // advance between reads.
  EXPECT_EQ(ReadAll("/proc/kmodtest", 4), "tag=plain counter=0 queued=0\n");
  int fd = plat_open(kCounter, O_RDONLY);
  ASSERT_GE(fd, 0);
  char buf[16];
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 2);
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), 0);  // one value per open
  plat_close(fd);
}

TEST_F(SysctlTest, SyncRewritesTheCopiesInANewRoot) {
  TempRoot other;
  ASSERT_TRUE(other.ok());
  // The module is still registered, but the new root has no copies until SyncProcFiles writes
  // them.
  EXPECT_EQ(HostFile(kCounter), "missing");
  plat::kernel::SyncProcFiles();
  EXPECT_EQ(HostFile(kCounter), "0\n");
  EXPECT_EQ(HostFile(kLevels), "1\t2\t3\n");
  EXPECT_EQ(HostFile(kVersion), "kmodtest 1.0\n");
  EXPECT_EQ(HostFile("/proc/kmodtest"), "tag=plain counter=0 queued=0\n");
}

TEST_F(SysctlTest, TablesAndEntriesOfOurOwn) {
  // Static, like the tables, because a registered table refers to its data until it is
  // unregistered.
  static int value = 7;
  static char text[8] = "abc";
  static ctl_table leaves[] = {
      {1, "value", &value, sizeof value, 0600, nullptr, &proc_dointvec},
      {2, "text", text, sizeof text, 0644, nullptr, &proc_dostring},
      {3, "nohandler", &value, sizeof value, 0644, nullptr, nullptr},
      {},
  };
  // A directory has a child table and no handler; an empty entry ends each table.
  static ctl_table sub[] = {{10, "sub", nullptr, 0, 0555, leaves, nullptr}, {}};
  static ctl_table root[] = {{20, "kt", nullptr, 0, 0555, sub, nullptr}, {}};
  ctl_table_header* h = register_sysctl_table(root, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(register_sysctl_table(root, 0), nullptr);  // the nodes are taken
  EXPECT_EQ(ReadAll("/proc/sys/kt/sub/value"), "7\n");
  // All 16 bytes count as written, though the 8-byte buffer keeps only "a long " and its
  // terminator. The newline seen on reading is added by the handler.
  EXPECT_EQ(WriteText("/proc/sys/kt/sub/text", "a long line\nrest"), 16);
  EXPECT_EQ(ReadAll("/proc/sys/kt/sub/text"), "a long \n");  // maxlen - 1 characters
  EXPECT_EQ(plat_open("/proc/sys/kt/sub/nohandler", O_RDONLY), -1);

  int fd = plat_open("/proc/sys/kt/sub/value", O_RDONLY);
  ASSERT_GE(fd, 0);
  // Unregistering does not wait for open descriptors: fd stays valid to close, but its reads fail
  // with EIO.
  unregister_sysctl_table(h);
  char buf[8];
  EXPECT_EQ(plat_read(fd, buf, sizeof buf), -1);  // the entry is gone
  EXPECT_EQ(errno, EIO);
  plat_close(fd);
  EXPECT_EQ(plat_open("/proc/sys/kt/sub/value", O_RDONLY), -1);
  EXPECT_EQ(HostFile("/proc/sys/kt/sub/value"), "missing");

  // Names that would lead out of the /proc folder are refused, in a sysctl table and in
  // create_proc_entry alike.
  static ctl_table bad[] = {{1, "..", &value, sizeof value, 0644, nullptr, &proc_dointvec}, {}};
  EXPECT_EQ(register_sysctl_table(bad, 0), nullptr);
  EXPECT_EQ(create_proc_entry("../escape", 0, nullptr), nullptr);
  EXPECT_EQ(create_proc_entry("kmodtest", 0, nullptr), nullptr);  // taken
}

// An entry whose reading runs its owner's code is not read at
// registration: its copy comes with its first access.
int g_custom_reads = 0;
// Behaves as proc_dointvec but counts reads, so the test can tell whether anyone has read the
// entry. Writes are not counted.
int CountedRead(ctl_table* ctl, int write, struct file* filp, void __user* buffer, size_t* lenp, loff_t* ppos) {
  if (!write) ++g_custom_reads;
  return proc_dointvec(ctl, write, filp, buffer, lenp, ppos);
}
// Shares the counter with CountedRead, so one check of 0 covers both entries.
int ProcText(char* page, char** start, off_t off, int count, int* eof, void* data) {
  ++g_custom_reads;
  *eof = 1;
  return snprintf(page, count, "custom\n");
}

TEST_F(SysctlTest, EntriesWithTheirOwnReadersAreCopiedAtFirstAccess) {
  static int value = 5, plain = 6;
  static ctl_table leaves[] = {
      {1, "custom", &value, sizeof value, 0444, nullptr, &CountedRead},
      {2, "plain", &plain, sizeof plain, 0444, nullptr, &proc_dointvec},
      {},
  };
  static ctl_table root[] = {{30, "lazy", nullptr, 0, 0555, leaves, nullptr}, {}};
  g_custom_reads = 0;
  ctl_table_header* h = register_sysctl_table(root, 0);
  ASSERT_NE(h, nullptr);
  proc_dir_entry* e = create_proc_read_entry("lazytext", 0, nullptr, ProcText, nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(g_custom_reads, 0);
  // The standard handler's entry is copied at registration, the custom one's is not.
  EXPECT_EQ(HostFile("/proc/sys/lazy/plain"), "6\n");
  EXPECT_EQ(HostFile("/proc/sys/lazy/custom"), "missing");
  // This read is the first access, and it leaves the copy that the next line finds.
  EXPECT_EQ(ReadAll("/proc/sys/lazy/custom"), "5\n");
  EXPECT_EQ(HostFile("/proc/sys/lazy/custom"), "5\n");
  EXPECT_EQ(HostFile("/proc/lazytext"), "missing");
  // The sync also runs readers that have not been accessed yet, so the text entry gets its copy
  // without being opened.
  plat::kernel::SyncProcFiles();
  EXPECT_EQ(HostFile("/proc/lazytext"), "custom\n");
  remove_proc_entry("lazytext", nullptr);
  unregister_sysctl_table(h);
}

}  // namespace
