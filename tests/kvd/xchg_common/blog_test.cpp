// The deferred logger: masks and fields, batches of the print thread on
// virtual time, queue and string-pool overflow, hex dumps, tables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvd/xchg_common/blog/src/blog.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"

#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;
using plat::board::kMillis;

// Guards both vectors below, because the callback and the assert handler can run on another thread
// while a test reads the results.
std::mutex g_mu;
std::vector<std::string> g_lines;
std::vector<std::string> g_asserts;

// Builds the string from the explicit length, so the text needs no terminating zero and the
// expected strings can be compared exactly.
int Capture(const char* text, int length) {
  std::lock_guard<std::mutex> lk(g_mu);
  g_lines.emplace_back(text, static_cast<size_t>(length));
  return length;
}

// Keeps nothing, so the table test can fill callback slots without adding to g_lines.
int Other(const char* text, int length) {
  (void)text;
  return length;
}

// 1 h 2 min 3 s 4 ms 5 us.
void FixedTime(BLOG_TIMESTAMP* stamp) {
  // 3723004 ms is 3600000 + 120000 + 3000 + 4, which with the 5 us below prints as 1:02:03.004005,
  // the text in kStamp.
  stamp->ms = 3723004;
  stamp->us = 5;
  stamp->spare = 0;
}
const char kStamp[] = "   1:02:03.004005 ";

// Records a failed assertion instead of stopping the run. A test that provokes one must clear
// g_asserts itself, or TearDown fails it.
void RecordAssert(const char* expr, const char* file, int line) {
  (void)file;
  (void)line;
  std::lock_guard<std::mutex> lk(g_mu);
  g_asserts.emplace_back(expr);
}

// Returns a copy taken under the lock, so callers can index it freely. Two calls may see different
// contents while the print thread is running.
std::vector<std::string> Lines() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_lines;
}

template <class F>
bool WaitFor(F done) {
  // Sleeps in real time, not board time, so it works while the virtual clock stands still. After
  // at most 2000 naps the condition is evaluated once more for the result, so it must be
  // repeatable.
  for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

using Step = BOS_STATUS (*)();

class BlogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the layers and the logger start, so that their waits run on the virtual clock
    // from the beginning.
    Clock::SetVirtual(true);
    xchgAssertSetHandler(RecordAssert);
    // Each layer is started singly, without the logger that bosInit brings up, so that blogInit
    // below can install Capture and the fixed time. TearDown ends the layers in reverse order.
    for (Step s : {bosErrorInit, bosSleepInit, bosSemInit, bosMutexInit, bosTaskInit, bosTimeInit}) {
      ASSERT_EQ(s(), BOS_STATUS_OK);
    }
    ASSERT_EQ(blogInit(Capture, FixedTime), BOS_TRUE);
    EXPECT_EQ(blogInit(Capture, FixedTime), BOS_TRUE);  // once only
  }
  void TearDown() override {
    // The logger started last and ends first, while the layers started before it are still up.
    blogTerm();
    for (Step s : {bosTimeTerm, bosTaskTerm, bosMutexTerm, bosSemTerm, bosSleepTerm, bosErrorTerm}) {
      EXPECT_EQ(s(), BOS_STATUS_OK);
    }
    xchgAssertSetHandler(nullptr);
    Clock::SetVirtual(false);
    std::lock_guard<std::mutex> lk(g_mu);
    // The streamed front() is evaluated only when the check fails, that is when the vector has an
    // element, so an empty vector is no problem here.
    EXPECT_TRUE(g_asserts.empty()) << g_asserts.front();
    g_asserts.clear();
    g_lines.clear();
  }
  // Queues without printing: no callback enabled (the print thread leaves
  // the entries and sleeps on frozen time).
  static void Hold() { ASSERT_EQ(blogEnablePrintCB(BLOG_ALL_PRINT_CBS, BOS_FALSE), BOS_TRUE); }
};

TEST_F(BlogTest, MasksDecideWhatIsQueuedAndPrintedFieldsWhatALineCarries) {
  BLOG_MOD_HANDLE bos = blogAddDefaultModule("BOS");
  ASSERT_EQ(bos, 2U);  // after RAW
  blogStrUsrFunc(bos, "fn", BLOG_SEV_USR1, "user %d", 1);  // log mask 7: dropped
  blogStrErrFunc(bos, "fn", "text %d", 2);
  // Waiting for a count of one also shows that the USR1 line queued earlier did not print ahead of
  // this one.
  ASSERT_TRUE(WaitFor([] { return Lines().size() == 1; }));
  EXPECT_EQ(Lines()[0], std::string(kStamp) + "fn: (BOS) ERROR: text 2");

  struct Case {
    uint8_t fields;
    bool noFields;
    uint32_t severity;
    const char* text;
  };
  // The expected texts have no newline, because automatic line ends stay off until later in this
  // test. The ALWAYS row shows a severity that prints no name even with all fields enabled.
  const Case cases[] = {
      {BLOG_FLD_SEVERITY, false, BLOG_SEV_WARN, "WARNING: x"},
      {BLOG_FLD_FUNCNAME, false, BLOG_SEV_WARN, "fn: x"},
      {BLOG_FLD_MODNAME, false, BLOG_SEV_INFO, "(MODUL) x"},
      {BLOG_FLD_TIMESTAMP | BLOG_FLD_SEVERITY, false, BLOG_SEV_USR8, "   1:02:03.004005 USR8: x"},
      {0x02 | 0x20, false, BLOG_SEV_FATAL, "x"},  // bits without effect
      {BLOG_FLD_ALL, true, BLOG_SEV_ERR, "x"},
      {BLOG_FLD_ALL, false, BLOG_SEV_ALWAYS, "   1:02:03.004005 fn: (MODUL) x"},
  };
  // Both masks let everything through, so in the table only the field bits decide the output.
  BLOG_MOD_HANDLE h = blogAddModule("MODULE", BLOG_SEV_ALL, BLOG_SEV_ALL, 0);
  char name[6];
  ASSERT_EQ(blogGetModule(h, name, nullptr, nullptr, nullptr), BOS_TRUE);
  EXPECT_STREQ(name, "MODUL");  // five characters kept
  for (const Case& c : cases) {
    ASSERT_EQ(blogSetModule(h, BLOG_KEEP_SEVERITY, BLOG_KEEP_SEVERITY, c.fields), BOS_TRUE);
    if (c.noFields) {
      blogStrErrNoFieldsFunc(h, "fn", "x");
    } else {
      blogStrUsrFunc(h, "fn", c.severity, "x");
    }
    // The count is taken after the line is queued, so it depends on the print thread still
    // sleeping on frozen time until the Advance below.
    size_t want = Lines().size() + 1;
    // The thread prints at its next batch, 500 ms of board time apart.
    for (int i = 0; i < 20 && Lines().size() < want; ++i) {
      Clock::Advance(500 * kMillis);
      WaitFor([&] { return Lines().size() >= want; });
    }
    ASSERT_EQ(Lines().size(), want);
    EXPECT_EQ(Lines().back(), c.text) << static_cast<int>(c.fields);
  }

  // A print mask that stops a line: queued, not printed.
  ASSERT_EQ(blogSetModule(h, BLOG_KEEP_SEVERITY, BLOG_SEV_ERR, BLOG_FLD_SEVERITY), BOS_TRUE);
  blogEnableAutoEndOfLine(h, BOS_TRUE);
  // INFO passes the log mask, which is still BLOG_SEV_ALL, but not the new print mask of ERR
  // alone.
  blogStrInfoFunc(h, "fn", "hidden");
  blogStrErrFunc(h, "fn", "shown");
  size_t want = Lines().size() + 1;
  for (int i = 0; i < 20 && Lines().size() < want; ++i) {
    Clock::Advance(500 * kMillis);
    WaitFor([&] { return Lines().size() >= want; });
  }
  // The hidden line was queued first, so an exact count of one more line shows it was skipped and
  // not merely late.
  ASSERT_EQ(Lines().size(), want);
  EXPECT_EQ(Lines().back(), "ERROR: shown\n");
}

TEST_F(BlogTest, AFullQueueDropsTheOldestAndQueuesOneNoticeWithTheCountKept) {
  Hold();
  // Constant strings with numeric arguments are used so that the queue limit is reached without
  // the string-pool notice tested further down.
  for (uint32_t i = 1; i <= 600; ++i) blogConstString(0, "fn", BLOG_SEV_ERR, "line %u", i, 0, 0);
  // 512 kept: the notice took the slot after line 512; each later line
  // pushed one more of the oldest out.
  EXPECT_EQ(blogQueueOverflowCount(), 600U - 512U + 1U);
  blogPurge();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 512U);
  int notices = 0;
  for (const auto& l : lines) notices += l.find("BLOG:  LOG QUEUE IS FULL - OVERWRITING OLD LOGS") != std::string::npos;
  EXPECT_EQ(notices, 1);
  EXPECT_NE(lines[0].find("ERROR: line 90"), std::string::npos) << lines[0];
  EXPECT_NE(lines[422].find("ERROR: line 512"), std::string::npos) << lines[422];
  EXPECT_NE(lines[423].find("LOG QUEUE IS FULL"), std::string::npos) << lines[423];
  EXPECT_NE(lines.back().find("ERROR: line 600"), std::string::npos) << lines.back();

  // After the purge the queue is empty and a new overflow is reported again.
  g_mu.lock();
  // Cleared by hand under the lock, so that the second round is counted from zero.
  g_lines.clear();
  g_mu.unlock();
  for (uint32_t i = 1; i <= 513; ++i) blogConstString(0, "fn", BLOG_SEV_ERR, "again %u", i, 0, 0);
  // The counter runs on across a purge: 513 lines and a new notice are 514 entries, two more than
  // fit, giving 89 + 2 = 91.
  EXPECT_EQ(blogQueueOverflowCount(), 600U - 512U + 1U + 2U);
  blogPurge();
  notices = 0;
  for (const auto& l : Lines()) notices += l.find("LOG QUEUE IS FULL") != std::string::npos;
  EXPECT_EQ(notices, 1);
}

TEST_F(BlogTest, TheHundredAndFirstUnprintedLineReusesTheOldestBufferWithOneNotice) {
  Hold();
  BLOG_MOD_HANDLE h = blogAddModule("POOL", BLOG_SEV_ALL, BLOG_SEV_ALL, 0);
  for (int i = 1; i <= 101; ++i) blogStrErrNoFieldsFunc(h, "fn", "line %d", i);
  blogPurge();
  auto lines = Lines();
  ASSERT_EQ(lines.size(), 102U);
  EXPECT_NE(lines[100].find("BLOG: NO FREE STRING BUFFERS - OVERWRITING OLD LOGS"), std::string::npos)
      << lines[100];
  EXPECT_EQ(lines[101], "line 101");
  EXPECT_EQ(lines[1], "line 2");
  EXPECT_EQ(lines[0], "line 101");  // its buffer was reused
  // 102 entries are well below the 512 of the queue, so only the string pool overflowed.
  EXPECT_EQ(blogQueueOverflowCount(), 0U);
}

TEST_F(BlogTest, HexDumps) {
  Hold();
  const unsigned char three[] = {0x41, 0x00, 0x7F};
  blogHexBufferFunc(three, sizeof three);
  unsigned char twenty[20];
  for (int i = 0; i < 20; ++i) twenty[i] = static_cast<unsigned char>('A' + i);
  blogHexBufferFunc(twenty, sizeof twenty);
  unsigned char many[48] = {};
  blogHexBufferFunc(many, sizeof many);
  blogPurge();
  auto lines = Lines();
  // Three dumps and one truncation warning. The two rows of the 20-byte dump arrive in a single
  // callback call.
  ASSERT_EQ(lines.size(), 4U);
  // A dump that fits one short row has no indent or padding. 0x00 and 0x7F are not printable and
  // show as dots.
  EXPECT_EQ(lines[0], "41 00 7f  | A..\n");
  // Stands for one missing group of four bytes: two spaces of separation and three columns for
  // each byte. The last row has 4 of 16 bytes, so three pads keep its text column aligned.
  const std::string pad = "  " + std::string(12, ' ');
  EXPECT_EQ(lines[1],
            "  41 42 43 44   45 46 47 48   49 4a 4b 4c   4d 4e 4f 50  | ABCDEFGHIJKLMNOP\n"
            "  51 52 53 54 " +
                pad + pad + pad + " | QRST\n");
  EXPECT_EQ(lines[2], "WARNING: Hex buffer truncated!\n");
  // A full row takes 4 * 14 + 3 + 16 + 1 = 76 characters, so 48 bytes would need 228. The text is
  // cut to 199 and still ends in a newline.
  EXPECT_EQ(lines[3].size(), 199U);
  EXPECT_EQ(lines[3].back(), '\n');
}

TEST_F(BlogTest, ModuleAndCallbackTables) {
  BLOG_MOD_HANDLE a = blogAddModule("A", 1, 2, 3);
  BLOG_MOD_HANDLE b = blogAddModule("B", 4, 5, 6);
  // The KEEP values leave the log mask and fields of each module alone, so only the print masks of
  // a and b change, as the reads below confirm.
  EXPECT_EQ(blogSetModule(BLOG_ALL_MODULES, BLOG_KEEP_SEVERITY, BLOG_SEV_ALL, BLOG_KEEP_FIELDS), BOS_TRUE);
  uint32_t log = 0;
  uint32_t print = 0;
  uint8_t fields = 0;
  ASSERT_EQ(blogGetModule(a, nullptr, &log, &print, &fields), BOS_TRUE);
  EXPECT_EQ(log, 1U);
  EXPECT_EQ(print, BLOG_SEV_ALL);
  EXPECT_EQ(fields, 3);
  ASSERT_EQ(blogGetModule(b, nullptr, &log, &print, &fields), BOS_TRUE);
  EXPECT_EQ(log, 4U);
  EXPECT_EQ(print, BLOG_SEV_ALL);
  EXPECT_EQ(fields, 6);
  EXPECT_EQ(blogSetModule(b + 1, 0, 0, 0), BOS_FALSE);
  EXPECT_EQ(blogGetModule(0, nullptr, nullptr, nullptr, nullptr), BOS_FALSE);

  // The new default is taken up by the module added after it.
  blogSetDefaultLogSeverity(0x20);
  BLOG_MOD_HANDLE d = blogAddDefaultModule("D");
  ASSERT_EQ(blogGetModule(d, nullptr, &log, nullptr, nullptr), BOS_TRUE);
  EXPECT_EQ(log, 0x20U);
  // Handle 0 means that no module was added, so the loop ends when the table is full. Handles
  // therefore run from 1 to BLOG_MAX_MODULES inclusive.
  while (blogAddDefaultModule("M") != 0) {
  }
  ASSERT_EQ(blogGetModule(BLOG_MAX_MODULES, nullptr, nullptr, nullptr, nullptr), BOS_TRUE);
  EXPECT_EQ(blogGetModule(BLOG_MAX_MODULES + 1, nullptr, nullptr, nullptr, nullptr), BOS_FALSE);

  // Slot 0 already belongs to Capture from blogInit, so new callbacks get 1 upwards, and a result
  // of 0 can signal a full table.
  for (int i = 1; i < BLOG_MAX_PRINT_CBS; ++i) EXPECT_EQ(blogAddPrintCB(Other, BOS_TRUE), i);
  EXPECT_EQ(blogAddPrintCB(Other, BOS_TRUE), 0);
  EXPECT_EQ(blogEnablePrintCB(4, BOS_FALSE), BOS_TRUE);
  EXPECT_EQ(blogEnablePrintCB(6, BOS_FALSE), BOS_FALSE);

  blogEnableAutoEndOfLine(b + 100, BOS_TRUE);
  // The lock ends with the test body, before TearDown takes the same non-recursive mutex.
  std::lock_guard<std::mutex> lk(g_mu);
  ASSERT_EQ(g_asserts.size(), 1U);
  EXPECT_EQ(g_asserts[0].rfind("moduleHandle <= modVars.numModules (", 0), 0U) << g_asserts[0];
  g_asserts.clear();
}

struct SoftirqLog {
  std::atomic<bool> ran{false};
};

void LogFromTasklet(unsigned long data) {
  blogStrErrFunc(0, "tasklet", "from softirq");
  // Set after the logging call, so a test that sees it true knows the line has already been
  // handled.
  reinterpret_cast<SoftirqLog*>(data)->ran = true;
}

TEST_F(BlogTest, LinesFromSoftirqContextAreDroppedAndCounted) {
  Hold();
  SoftirqLog probe;
  struct tasklet_struct t;
  tasklet_init(&t, LogFromTasklet, reinterpret_cast<unsigned long>(&probe));
  tasklet_schedule(&t);
  ASSERT_TRUE(WaitFor([&] { return probe.ran.load(); }));
  // Waits for the tasklet to finish before probe and t, both on this stack, go out of scope.
  tasklet_kill(&t);
  // The line is dropped when it is logged, not when it is printed, so the purge has nothing to
  // deliver.
  EXPECT_EQ(blogDroppedLineCount(), 1U);
  blogPurge();
  EXPECT_TRUE(Lines().empty());
}

// Uses no fixture, because bosInit starts the logger itself and adds the BOS module as handle 2.
TEST(BlogBosTest, TheLayerLogsThroughTheModuleBos) {
  Clock::SetVirtual(true);
  ASSERT_EQ(bosInit(), BOS_STATUS_OK);
  ASSERT_EQ(blogAddPrintCB(Capture, BOS_TRUE), 1);
  ASSERT_EQ(blogEnablePrintCB(0, BOS_FALSE), BOS_TRUE);  // not printk
  char name[6];
  uint32_t log = 0;
  ASSERT_EQ(blogGetModule(2, name, &log, nullptr, nullptr), BOS_TRUE);
  EXPECT_STREQ(name, "BOS");
  EXPECT_EQ(log, 7U);
  BOS_TASK_ID id = 0;
  // Suspending task id 0 fails, and the layer reports that failure through its own log module.
  EXPECT_EQ(bosTaskSuspend(&id), BOS_STATUS_ERR);
  ASSERT_TRUE(WaitFor([] { return !Lines().empty(); }));
  EXPECT_NE(Lines()[0].find("(BOS) ERROR: returned by bosTaskSuspend: 2\n"), std::string::npos) << Lines()[0];
  EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
  EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
  Clock::SetVirtual(false);
  std::lock_guard<std::mutex> lk(g_mu);
  // g_lines is shared by all tests in this file, so it is left empty for the next one.
  g_lines.clear();
}

}  // namespace
