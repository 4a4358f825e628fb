#include "handset_app/browser/core/base/guards.h"

#include <gtest/gtest.h>

#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

enum class Kind { kOutermost, kNested, kPlain };

int Enter(Kind kind, uint16_t line, int (*op)()) {
  switch (kind) {
    case Kind::kOutermost:
      return BrowserOutermostEntry(line, op);
    case Kind::kNested:
      return BrowserNestedEntry(line, op);
    case Kind::kPlain:
      return BrowserPlainEntry(line, op);
  }
  return -1;
}

class BrowserGuards : public ::testing::Test {
 protected:
  void SetUp() override { BrowserEarlyGlobalsClear(); }
  void TearDown() override { BrowserEarlyGlobalsClear(); }
  KitRecorder rec;
};

// Entry kind × API depth × call-out depth × pending error: runs or refused,
// with its reports.
TEST_F(BrowserGuards, EntryTable) {
  struct Case {
    Kind kind;
    int32_t api;
    int32_t callout;
    bool pending;
    bool runs;
  };
  const Case cases[] = {
      {Kind::kOutermost, 0, 0, false, true},  {Kind::kOutermost, 1, 0, false, false},
      {Kind::kOutermost, 1, 1, false, false}, {Kind::kOutermost, 0, 0, true, false},
      {Kind::kNested, 0, 0, false, true},     {Kind::kNested, 1, 1, false, true},
      {Kind::kNested, 2, 1, false, false},    {Kind::kNested, 1, 0, false, false},
      {Kind::kNested, 1, 1, true, false},     {Kind::kPlain, 0, 0, false, true},
      {Kind::kPlain, 1, 0, false, true},      {Kind::kPlain, 2, 1, false, true},
      {Kind::kPlain, 1, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.kind) << " api " << c.api << " callout " << c.callout
                                    << " pending " << c.pending);
    BrowserEarlyGlobalsClear();
    rec.reports.clear();
    BrowserEarlyGlobals& g = browser_early_globals;
    g.apiDepth = c.api;
    g.calloutDepth = c.callout;
    if (c.pending) browser_guard::PostFatal(0x1234, 12, 34);
    static int seenDepth;
    seenDepth = -1;
    int result = Enter(c.kind, 321, [] {
      seenDepth = browser_early_globals.apiDepth;
      return 7;
    });
    EXPECT_EQ(result, c.runs ? 7 : 0);
    EXPECT_EQ(g.apiDepth, c.api);
    EXPECT_EQ(g.calloutDepth, c.callout);
    if (c.runs) {
      EXPECT_EQ(seenDepth, c.kind == Kind::kOutermost ? 1 : c.api + 1);
      EXPECT_TRUE(rec.reports.empty());
    } else {
      EXPECT_EQ(seenDepth, -1);
      std::vector<ErrorReport> expected;
      if (c.pending) {
        expected.push_back({0x1234, 12, 34});
      } else {
        expected.push_back({kErrorReEntrancy, kModuleApiEntry, 321});
      }
      expected.push_back({kErrorFatal, kModuleApiEntry, 321});
      EXPECT_EQ(rec.reports, expected);
    }
  }
}

// Re-entry through a call-out: an outermost entry is refused, a nested one
// runs and leaves the jump point as it was.
TEST_F(BrowserGuards, CallOutReEntry) {
  static const void* before;
  static int inner;
  BrowserDevOps ops = browser_DevOps();
  ops.DevDrawSoftkeys = [](const char*, const char*, const void*, uint16_t, const void*, uint16_t) {
    before = browser_early_globals.jumpPoint;
    int refused = BrowserOutermostEntry(40, [] { return 5; });
    inner = BrowserNestedEntry(41, [] { return 6; });
    EXPECT_EQ(browser_early_globals.jumpPoint, before);
    return refused;
  };
  browser_InstallDevOps(ops);
  int result = BrowserOutermostEntry(39, [] { return CallDevDrawSoftkeys("a", "b", nullptr, 0, nullptr, 0) + 10; });
  EXPECT_EQ(result, 10);
  EXPECT_EQ(inner, 6);
  std::vector<ErrorReport> expected{{kErrorReEntrancy, kModuleApiEntry, 40}, {kErrorFatal, kModuleApiEntry, 40}};
  EXPECT_EQ(rec.reports, expected);
  EXPECT_EQ(browser_early_globals.apiDepth, 0);
  EXPECT_EQ(browser_early_globals.calloutDepth, 0);
}

struct Witness {
  static int destroyed;
  ~Witness() { ++destroyed; }
};
int Witness::destroyed = 0;

// A pending error posted inside a call-out unwinds each entry in turn up
// to the outermost one, running every destructor on the way; the depths
// stay raised until the record is cleared and later entries are refused.
TEST_F(BrowserGuards, UnwindingReturnsToTheOutermostEntry) {
  static int after;
  after = 0;
  Witness::destroyed = 0;
  BrowserDevOps ops = browser_DevOps();
  ops.DevSetTitle = [](const char*) {
    // The porting layer calls back in; the nested entry's own call-out
    // meets the posted error.
    return BrowserNestedEntry(50, [] {
      Witness w;
      browser_guard::PostFatal(kErrorFatal, 1, 2);
      CallDevCurrentContext(0, nullptr);
      ++after;
      return 9;
    });
  };
  browser_InstallDevOps(ops);
  int result = BrowserOutermostEntry(51, [] {
    Witness w;
    int nested = CallDevSetTitle("t");
    EXPECT_EQ(nested, 0);
    ++after;  // not reached: the call-out above unwinds again
    return 3;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(Witness::destroyed, 2);
  EXPECT_EQ(browser_early_globals.apiDepth, 2);
  EXPECT_EQ(browser_early_globals.calloutDepth, 0);

  rec.reports.clear();
  EXPECT_EQ(BrowserPlainEntry(52, [] { return 1; }), 0);
  std::vector<ErrorReport> expected{{kErrorFatal, 1, 2}, {kErrorFatal, kModuleApiEntry, 52}};
  EXPECT_EQ(rec.reports, expected);

  // The start entry clears the record: both depths are 0 and entries run.
  BrowserEarlyGlobalsClear();
  EXPECT_EQ(browser_early_globals.apiDepth, 0);
  EXPECT_EQ(browser_early_globals.calloutDepth, 0);
  EXPECT_EQ(BrowserOutermostEntry(53, [] { return 4; }), 4);
  EXPECT_EQ(browser_early_globals.apiDepth, 0);
}

TEST_F(BrowserGuards, StubZeroNeverUnwinds) {
  browser_early_globals.apiDepth = 1;
  browser_guard::PostFatal(kErrorFatal, 1, 1);
  char buffer[2056];
  int32_t length = 0;
  EXPECT_EQ(CallDevStubZero(nullptr, buffer, &length, nullptr), 0);
  EXPECT_EQ(browser_early_globals.calloutDepth, 0);
}

}  // namespace
