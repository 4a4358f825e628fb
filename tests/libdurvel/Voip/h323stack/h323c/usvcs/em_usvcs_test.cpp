// The user-services table: copy, defaults and their trace lines, the
// defaults themselves, result codes and the version record.
#include <gtest/gtest.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "libdurvel/Voip/h323stack/h323c/usvcs/em_usvcs.h"
#include "platform/os/os.h"
#include "tests/libdurvel/Voip/h323stack/h323c/usvcs/capture_log.h"
#include "tests/support/temp_root.h"

namespace {

using durvel_testing::CaptureLog;
using durvel_testing::Line;
// Tests install a table with EmSetUserServices, then look at what emGlobalUserServicesPtr holds
// and which trace lines reached the shared list through CaptureLog. Both the table and the list
// outlive a test, so the fixture installs an empty table before and after each one and clears the
// list. Within a test, the list is cleared again wherever an install has traced lines that the
// next check must not see. The tests of the defaults and of the version record call their
// functions directly, without the fixture.
std::vector<Line>& g_lines = durvel_testing::Lines();

// Severity takes the top two bits, facility the six below, then eight bits of subfacility and
// sixteen of code: 1, 5, 3 and 15 give 0x4503000F.
static_assert(EmMakeResult(EM_SEVERITY_NOTICE, EM_FACILITY_H245, 3, 0x000F) == 0x4503000F);
static_assert(EmResultFacility(0xC4030101) == 4 && EmResultSubFacility(0xC4030101) == 3 &&
              EmResultCode(0xC4030101) == 0x0101 && EmResultSeverity(0xC4030101) == 3);
// A result counts as failed from severity 1 upwards, so a notice is a failure too.
static_assert(!EmFailed(0x3FFFFFFF) && EmFailed(0x40000000));

// Fixed answers let a test tell these entries from the defaults by calling them.
uint32_t MyRandom() { return 7; }
int MyTime(EmSystemTime* t) {
  t->seconds = 1;
  t->milliseconds = 2;
  return 0;
}
void MyCritical(uint32_t, uint32_t, const char*, int, const char*, ...) {}

class UserServices : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    EmUserServices empty{};
    ASSERT_EQ(EmSetUserServices(&empty), 0u);
    // The second clear drops anything the install itself traced, so a test begins with an empty
    // list.
    g_lines.clear();
  }
  void TearDown() override {
    // Takes the test's functions out of the process-wide table before the next test runs.
    EmUserServices empty{};
    EmSetUserServices(&empty);
  }
};

TEST_F(UserServices, EmptyTableGetsDefaultsWithoutTracing) {
  EmUserServices table{};
  EXPECT_EQ(EmSetUserServices(&table), 0u);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(emGlobalUserServicesPtr->FnGenerateRandom32, &em_gen_random32);
  EXPECT_EQ(emGlobalUserServicesPtr->FnGetSystemTime, &em_get_systime);
  EXPECT_EQ(emGlobalUserServicesPtr->FnLogCriticalMessage, &em_critical_message);
  // Just the three entries above are filled in; these stay null when the caller leaves them out.
  EXPECT_EQ(emGlobalUserServicesPtr->FnLog, nullptr);
  EXPECT_EQ(emGlobalUserServicesPtr->FnMalloc, nullptr);
  EXPECT_EQ(emGlobalUserServicesPtr->FnMemset, nullptr);
}

TEST_F(UserServices, LogOnlyTracesEachDefaultInOrder) {
  EmUserServices table{};
  table.FnLog = CaptureLog;
  ASSERT_EQ(EmSetUserServices(&table), 0u);
  // The order matters: line i of the trace must name entry i, spelled as the full expression.
  const char* names[] = {"emGlobalUserServicesPtr->FnGenerateRandom32",
                         "emGlobalUserServicesPtr->FnGetSystemTime",
                         "emGlobalUserServicesPtr->FnLogCriticalMessage"};
  ASSERT_EQ(g_lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const Line& l = g_lines[i];
    EXPECT_EQ(l.text, std::string("Providing default implementation for ") + names[i] + "\n");
    EXPECT_EQ(l.facility, 9u);
    EXPECT_EQ(l.subFacility, 0u);
    EXPECT_EQ(l.level, 256u);
    EXPECT_EQ(l.handle, nullptr);
    EXPECT_EQ(l.file, "em_usvcs");
    // The exact source line would change with edits to the library, so the test asks for a
    // positive number.
    EXPECT_GT(l.line, 0);
  }
}

TEST_F(UserServices, SuppliedEntriesAreKeptAndTheTableIsCopied) {
  // A lambda without captures converts to a plain function pointer, which is compared below but
  // not called here.
  void* (*myMalloc)(size_t) = [](size_t) -> void* { return nullptr; };
  {
    EmUserServices table{};
    table.FnLog = CaptureLog;
    table.FnGenerateRandom32 = MyRandom;
    table.FnGetSystemTime = MyTime;
    table.FnLogCriticalMessage = MyCritical;
    table.FnMalloc = myMalloc;
    ASSERT_EQ(EmSetUserServices(&table), 0u);
    table = EmUserServices{};  // the caller's table need not outlive the call
  }
  // The three entries that have defaults were all supplied, so there was nothing to report
  // although a log entry was present.
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(emGlobalUserServicesPtr->FnGenerateRandom32(), 7u);
  EmSystemTime t{};
  EXPECT_EQ(emGlobalUserServicesPtr->FnGetSystemTime(&t), 0);
  EXPECT_EQ(t.seconds, 1u);
  EXPECT_EQ(emGlobalUserServicesPtr->FnLogCriticalMessage, &MyCritical);
  EXPECT_EQ(emGlobalUserServicesPtr->FnMalloc, myMalloc);
  EXPECT_EQ(emGlobalUserServicesPtr->FnLog, &CaptureLog);
}

TEST_F(UserServices, NullTableIsRefusedAndThePreviousStays) {
  EmUserServices table{};
  table.FnLog = CaptureLog;
  table.FnGenerateRandom32 = MyRandom;
  ASSERT_EQ(EmSetUserServices(&table), 0u);
  // The install above traced the two defaults it had to provide, time and critical message;
  // without this clear the emptiness check below would fail.
  g_lines.clear();
  // By the layout asserted at the top: severity 3, facility 9, subfacility 0, code 2.
  EXPECT_EQ(EmSetUserServices(nullptr), 0xC9000002u);
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(emGlobalUserServicesPtr->FnLog, &CaptureLog);
  EXPECT_EQ(emGlobalUserServicesPtr->FnGenerateRandom32, &MyRandom);
}

TEST_F(UserServices, SecondTableReplacesTheWholeTable) {
  EmUserServices first{};
  first.FnLog = CaptureLog;
  first.FnGenerateRandom32 = MyRandom;
  ASSERT_EQ(EmSetUserServices(&first), 0u);
  EmUserServices second{};
  g_lines.clear();
  ASSERT_EQ(EmSetUserServices(&second), 0u);
  // Defaults were filled in for the second table, yet nothing was traced: the first table's log
  // entry is no longer consulted by then.
  EXPECT_TRUE(g_lines.empty());
  EXPECT_EQ(emGlobalUserServicesPtr->FnLog, nullptr);
  EXPECT_EQ(emGlobalUserServicesPtr->FnGenerateRandom32, &em_gen_random32);
}

TEST_F(UserServices, TraceMacroWritesOnlyWithALogEntry) {
  // Its address serves as an identity to find again in the captured line.
  int handle = 0;
  EM_TRACE(EM_FACILITY_ASN1, 0, EM_LOG_ENTRY, &handle, "x", "%s(0x%x)\n", "F", 1u);
  EXPECT_TRUE(g_lines.empty());
  EmUserServices table{};
  table.FnLog = CaptureLog;
  ASSERT_EQ(EmSetUserServices(&table), 0u);
  // Removes the lines for the three defaults, leaving the macro's own line as the single entry.
  g_lines.clear();
  EM_TRACE(EM_FACILITY_ASN1, 0, EM_LOG_ENTRY, &handle, "x", "%s(0x%x)\n", "F", 1u);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].text, "F(0x1)\n");
  EXPECT_EQ(g_lines[0].handle, &handle);
  EXPECT_EQ(g_lines[0].level, 1u);
}

// ---- defaults ----

TEST(UserServiceDefaults, SystemTimeIsTheBoardsTimeOfDay) {
  handset_testing::TempRoot root("durvel-usvcs");
  ASSERT_TRUE(root.ok()) << root.error();
  struct timeval set {1000000000, 750000};
  ASSERT_EQ(plat::os::SetTimeOfDay(&set), 0);
  EmSystemTime t{};
  EXPECT_EQ(em_get_systime(&t), 0);
  // A few microseconds pass between the two calls.
  EXPECT_TRUE(t.seconds == 1000000000u || t.seconds == 1000000001u) << t.seconds;
  EXPECT_LT(t.milliseconds, 1000u);
  // 750000 microseconds are 750 milliseconds. The lower bound holds just while the second hasn't
  // rolled over.
  if (t.seconds == 1000000000u) {
    EXPECT_GE(t.milliseconds, 750u);
  }
}

TEST(UserServiceDefaults, CriticalMessageWritesItsHeaderOnly) {
  testing::internal::CaptureStderr();
  // The format and its argument are passed in but must not show up in the output, which ends after
  // the line number.
  em_critical_message(4, 3, "ras_fsm", 120, "secret %s\n", "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Critical Error: Facility=4, SubFacility=3, File: ras_fsm, LineNumber: 120\n");
}

TEST(UserServiceDefaults, RandomValuesVary) {
  // rand() * 0xFFFFFF, reduced modulo 2^32: the values vary.
  uint32_t first = em_gen_random32();
  bool varied = false;
  // Stops at the first value that differs; up to 16 draws keep a chance repeat from failing the
  // test.
  for (int i = 0; i < 16 && !varied; ++i) varied = em_gen_random32() != first;
  EXPECT_TRUE(varied);
}

// ---- version ----

TEST(Version, OneRecordOfTheStack) {
  uint32_t count = 0;
  const S_Version_number* list = nullptr;
  ASSERT_EQ(EmGetVersionList(&count, &list), 0u);
  EXPECT_EQ(count, 1u);
  // The list is the current record itself, compared by address; the assert guards the reads
  // through it below.
  ASSERT_EQ(list, EmGetCurrentVersion());
  // Each word holds two 16-bit numbers: 1 and 0 here, 7 and 0 in the low word, matching the label
  // 1.0.7.0.
  EXPECT_EQ(list->versionHigh, 0x00010000u);
  EXPECT_EQ(list->versionLow, 0x00070000u);
  EXPECT_STREQ(list->productLabel, "Tandrel C stack");
  EXPECT_STREQ(list->versionLabel, "1.0.7.0");
  EXPECT_STREQ(EmGetCurrentProductLabel(), "Tandrel C stack");
  EXPECT_STREQ(EmGetCurrentVersionLabel(), "1.0.7.0");
  EXPECT_EQ(EmGetVersionList(nullptr, &list), 0xC9000002u);
}

}  // namespace
