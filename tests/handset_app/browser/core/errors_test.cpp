/*
 * Checks what assertion failures and plain error reports hand to the recorder. An assertion goes
 * out both as a report with a shortened file number and as a log line, while a plain report keeps
 * its three values as given.
 */
#include "handset_app/browser/core/errors.h"

#include <gtest/gtest.h>

#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

TEST(BrowserErrors, AssertionPrintsTheTestAndReportsTheLowElevenBits) {
  struct Case {
    int32_t file;
    const char* expression;
    int16_t reported;
    const char* log;
  };
  // 43939 is 21 * 2048 + 931, so 931 is reported; 554 is below 2048 and stays as it is. A null
  // expression prints like an empty one.
  const Case cases[] = {
      {43939, "UIContext.uictx_WMNestingLevel", 931, "\nASSERT FAILED: UIContext.uictx_WMNestingLevel\n"},
      {47800, "", static_cast<int16_t>(47800 & 0x7FF), "\nASSERT FAILED: \n"},
      {554, nullptr, 554, "\nASSERT FAILED: \n"},
  };
  for (const Case& c : cases) {
    // A fresh recorder per case keeps the count of reports at one.
    KitRecorder rec;
    BrowserAssertFailed(c.file, 77, c.expression);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0], (ErrorReport{kErrorAssert, c.reported, 77}));
    EXPECT_EQ(rec.log, c.log);
  }
}

TEST(BrowserErrors, ReportsPassUnchangedAndUnknownTypesAreNamed) {
  KitRecorder rec;
  BrowserReportError(0x7777, -3, 65535);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0], (ErrorReport{0x7777, -3, 65535}));
  EXPECT_STREQ(BrowserErrorTypeName(0x7777), "UNKnown DevReportError");
  EXPECT_STREQ(BrowserErrorTypeName(kErrorMemOutOfMP), "kErrorMemOutOfMP");
  EXPECT_STREQ(BrowserErrorTypeName(0x3501), "kErrorMemUIActiveDuringReclaim");
}

}  // namespace
