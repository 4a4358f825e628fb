/*
 * Checks the UP entry points in two ways. A table test runs through the entry ids without starting
 * a kit: it sets the depth and pending-error globals by hand, probes an entry and compares the
 * result and the recorded error reports with the table. The other tests use a fixture that starts
 * a kit on a scripted network; those that post events then alternate network and event processing
 * until both are idle, and look at history, requests or buffers afterwards. To replace outside
 * behaviour, a test copies the current table of operations, overrides some slots with captureless
 * lambdas and installs the table again, so data shared with these lambdas sits in static locals or
 * arrives as an argument.
 */
#include "handset_app/browser/core/api/up_entries.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/test_builtin_page.h"
#include "tests/handset_app/browser/core/text_deck.h"

namespace {

// The entries as the API's table lists them: name, guard kind, line.
struct Listed {
  const char* name;
  // Decides where the entry may run. 'O' needs to be outermost, 'N' may also be nested inside a
  // call-out, and 'P' runs nested with or without one.
  char kind;
  // The line number expected in the error report when the entry is refused. It is compared
  // literally, so it has to change together with the number the entry reports.
  uint16_t line;
};
// The position in this array is the entry id, since the test compares kListed[id] with
// kUpEntries[id]. A new entry has to go in at the same index in both tables; one inserted in the
// middle of just one of them shifts the names of those after it.
const Listed kListed[] = {
    {"UPStart", 'O', 452},
    {"UPStop", 'O', 474},
    {"UPPostEvent", 'P', 1012},
    {"UPProcessEvents", 'O', 1019},
    {"UPHandleTimer", 'O', 2052},
    {"UPRequestRedraw", 'O', 1635},
    {"UPIsCommandAvailable", 'N', 1272},
    {"UPGetFocusValue", 'P', 1069},
    {"UPGetClientVersion", 'O', 1106},
    {"UPGetResource", 'P', 1098},
    {"UPNotImplemented", 'O', 1622},
    {"UPSetObject", 'N', 1673},
    {"UPGetObject", 'N', 1090},
    {"UPGetCurrentUrl", 'N', 1062},
    {"UPGetCurrentTitle", 'N', 1055},
    {"UPHistoryCount", 'O', 1144},
    {"UPHistoryIndex", 'O', 1130},
    {"UPHistoryGetTitle", 'O', 1137},
    {"UPHistoryGetUrl", 'O', 1151},
    {"UPClearRootFlag", 'O', 1650},
    {"UPTrustedDomain", 'O', 2067},
    {"UPFindText", 'O', 1666},
    {"UPGetSelectedText", 'N', 1597},
    {"UPAlertCount", 'O', 1083},
    {"UPAlertGet", 'O', 1048},
    {"UPAlertDelete", 'O', 634},
    {"UPAlertsShown", 'O', 1076},
    {"UPRequestSubmit", 'N', 1164},
    {"UPActionCancel", 'O', 1157},
    {"UPCacheOperation", 'O', 2122},
    {"UPQueryResult", 'O', 681},
    {"UPDigestMD5", 'O', 667},
    {"UPDigestSHA1", 'O', 674},
    {"UPAddHeapRegion", 'O', 1257},
    {"UPRemoveHeapRegion", 'O', 1629},
    {"UPContentSniff", 'O', 1114},
    {"UPContentDispatch", 'O', 1122},
    {"UPContentTypeCount", 'P', 490},
    {"UPContentTypeName", 'P', 497},
    {"UPContentTypeFlags", 'P', 504},
    {"UPEntryInsertInElement", 'O', 244},
    {"UPEntrySetElementText", 'P', 1026},
    {"UPEntryGetFocusInfo", 'O', 421},
    {"UPEntrySelectMode", 'N', 2016},
    {"UPEntryGetModeNames", 'N', 1882},
    {"UPEntryHandleKey", 'O', 1973},
    {"UPCharToCode", 'O', 445},
    {"UPEntryInsertText", 'N', 1799},
    {"UPEntryStepCursor", 'P', 1806},
    {"UPEntryDeleteChars", 'P', 1813},
    {"UPEntryGetCharCount", 'P', 1827},
    {"UPEntryGetShift", 'P', 1834},
    {"UPEntryGetCapsState", 'P', 1841},
    {"UPEntryGetModeIndicator", 'P', 1848},
    {"UPEntryFormatCursor", 'P', 1855},
    {"UPEntryGetMode", 'P', 1862},
    {"UPEntryGetCursorPtr", 'P', 1869},
    {"UPEntryIsFull", 'P', 1876},
    {"UPEntryGetCreateMode", 'P', 1896},
    {"UPEntryGetMaxChars", 'P', 1910},
    {"UPEntryGetUpdateFlag", 'P', 1917},
    {"UPEntryGetFieldType", 'P', 1924},
    {"UPEntryGetFormat", 'P', 1931},
    {"UPEntryGetSecondText", 'P', 1938},
    {"UPEntryInsertsNext", 'P', 1945},
    {"UPEntryIsCycling", 'P', 1952},
    {"UPEntryGetBuffer", 'P', 1959},
    {"UPEntryGetModeFlags", 'P', 1966},
    {"UPEntryResetMode", 'P', 1979},
    {"UPEntrySetShift", 'P', 1985},
    {"UPEntrySetCapsState", 'P', 1991},
    {"UPEntrySetCursor", 'P', 1997},
    {"UPEntryInvalidate", 'P', 2003},
    {"UPEntrySetFull", 'P', 2009},
    {"UPEntrySetCanDelete", 'P', 2022},
    {"UPEntrySetMaxLength", 'P', 2028},
    {"UPEntrySetInsertMode", 'P', 2034},
    {"UPEntrySetInsertNext", 'P', 2040},
    {"UPEntrySetCycling", 'P', 2046},
    {"UPEntryCodeToChar", 'P', 2074},
    {"UPEntryWordBoundary", 'P', 2081},
    {"UPEntrySkipChars", 'P', 2088},
    {"UPEntryCharIndexOf", 'P', 2095},
    {"UPEntryStrLen", 'P', 2102},
    {"UPEntryCountChars", 'P', 2109},
    {"UPEntryCharBytes", 'P', 2116},
    {"UPEntryGetValueA", 'P', 1820},
    {"UPEntryGetValueB", 'P', 1889},
    {"UPEntryGetValueC", 'P', 1903},
    {"UPEntryCbStart", 'O', 511},
    {"UPEntryCbModeEnter", 'P', 518},
    {"UPEntryCbModePass", 'P', 524},
    {"UPEntryCbModeKey", 'P', 531},
    {"UPEntryCbModeLeave", 'P', 538},
    {"UPEntryCbModeIndicator", 'P', 544},
    {"UPEntryCbModeAccept", 'P', 551},
    {"UPEntryCbModeValue", 'P', 558},
    {"UPEntryCbModeValueAgain", 'P', 564},
    {"UPEntryCbTypeEnter", 'P', 571},
    {"UPEntryCbTypeUpdate", 'P', 577},
    {"UPEntryCbTypePass", 'P', 583},
    {"UPEntryCbTypeCopyText", 'P', 589},
    {"UPEntryCbTypeNoop", 'P', 596},
    {"UPEntryCbTypePassFour", 'P', 602},
    {"UPEntryCbTypePassTwo", 'P', 608},
    {"UPEntryCbModeCopyText", 'P', 614},
    {"UPEntryCbModeAllowed", 'P', 621},
    {"UPEntryCbTypeAccept", 'P', 628},
    {"UPImageCreate", 'P', 1238},
    {"UPImageGetSize", 'P', 1248},
    {"UPImageStep", 'P', 1186},
    {"UPImageRestart", 'P', 1205},
    {"UPImageGetInfo", 'P', 1216},
    {"UPImageGetState", 'P', 1227},
};

TEST(UpEntryTable, KindsAndLinesHoldForEveryEntry) {
  // ASSERT rather than EXPECT, because the loop below runs to kUpEntryCount and would read past
  // the end of a shorter list.
  ASSERT_EQ(sizeof kListed / sizeof kListed[0], static_cast<size_t>(kUpEntryCount));
  KitRecorder rec;
  BrowserEarlyGlobalsClear();
  for (int id = 0; id < kUpEntryCount; ++id) {
    const Listed& l = kListed[id];
    SCOPED_TRACE(l.name);
    EXPECT_STREQ(kUpEntries[id].name, l.name);
    // Inside a call-out: an outermost entry refuses, the others run.
    browser_early_globals.apiDepth = 1;
    // Both depths at 1 describe a call-out made from within an entry. The N and P kinds tell this
    // apart from plain nesting by calloutDepth, not by apiDepth, which stays 1 in the next step.
    browser_early_globals.calloutDepth = 1;
    rec.reports.clear();
    int ran = UpEntryProbe(id);
    EXPECT_EQ(ran, l.kind == 'O' ? 0 : 1);
    if (l.kind == 'O') {
      // The size is asserted first because the next line indexes into the vector. A refusal
      // produces two reports; here the re-entrancy report with the entry's own line comes first.
      ASSERT_EQ(rec.reports.size(), 2u);
      EXPECT_EQ(rec.reports[0], (ErrorReport{kErrorReEntrancy, kModuleApiEntry, l.line}));
    }
    // Inside an entry but in no call-out: only a plain entry runs.
    browser_early_globals.calloutDepth = 0;
    rec.reports.clear();
    ran = UpEntryProbe(id);
    // With the call-out depth back at 0, an N entry is now refused as an O entry is. For example
    // UPSetObject, kind N, gives 1 in the step above and 0 here, while UPPostEvent, kind P, gives
    // 1 in both.
    EXPECT_EQ(ran, l.kind == 'P' ? 1 : 0);
    if (l.kind == 'N') {
      ASSERT_EQ(rec.reports.size(), 2u);
      // For this refusal the entry's line is looked for in the second report, with the fatal code,
      // and not in the first as for re-entrancy.
      EXPECT_EQ(rec.reports[1], (ErrorReport{kErrorFatal, kModuleApiEntry, l.line}));
    }
    // A pending error refuses every entry with its line.
    browser_early_globals.apiDepth = 0;
    // The depth is 0 at this point, so nesting can't be the reason for the refusal: the pending
    // error alone has to stop even a P entry.
    browser_early_globals.pendingErrorCode = kErrorFatal;
    rec.reports.clear();
    EXPECT_EQ(UpEntryProbe(id), 0);
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_EQ(rec.reports[1], (ErrorReport{kErrorFatal, kModuleApiEntry, l.line}));
    // Cleared before the next id, which would otherwise be refused in its first probe whatever its
    // kind.
    browser_early_globals.pendingErrorCode = 0;
    // A refused entry must leave the depth as it found it. A count left at 1 would make the next
    // outermost call look nested.
    EXPECT_EQ(browser_early_globals.apiDepth, 0);
  }
  BrowserEarlyGlobalsClear();
}

// Writes two lower-case digits per byte, keeping leading zeros, so 16 bytes give 32 characters and
// the result can be compared with a digest's usual printed form.
std::string Hex(const unsigned char* bytes, size_t n) {
  std::string out;
  // Two digits and the terminator that snprintf writes.
  char two[3];
  for (size_t k = 0; k < n; ++k) {
    std::snprintf(two, sizeof two, "%02x", bytes[k]);
    out += two;
  }
  return out;
}

// A kit started by UPStart on a 512 KiB heap, with the scripted request
// manager and the text deck reader.
class UpKit : public ::testing::Test {
 protected:
  // Builds the surroundings before the kit: the globals are cleared, the network is in place and
  // the engine is initialised before UPStart runs. The deck reader goes in after the start. The
  // store key operations are kept so that TearDown can put them back.
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    // Counted in 32-bit words, so 512 * 1024 / 4 words make up the 512 KiB passed to UPStart, and
    // the heap begins on a word boundary. The vector must not be resized while the kit runs, as
    // that could move the heap.
    area.assign(512 * 1024 / 4, 0);
    ops = browser_StoreKeys();
    net = std::make_unique<ScriptedNet>();
    // Takes the address of the map, so pages that a test adds after SetUp are still found. A test
    // adds its page before it drives the go that asks for it.
    net->ServeSite(&site);
    NavEngineInit();
    InstallTestBuiltinPage();
    EXPECT_EQ(UPStart(area.data(), 512 * 1024, "dev.h 1.2"), 1);
    // Decks written as text stand in for the compiled deck reader here.
    InstallDeckReader();
  }
  // Stops the kit while the network and the heap area still exist, then drops the network and
  // restores the installed tables. Resetting the network earlier would take it away from a kit
  // that is still running.
  void TearDown() override {
    net->Pump();
    UPStop(nullptr);
    net.reset();
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallStoreKeys(ops);
    BrowserEarlyGlobalsClear();
  }
  void Drive() {
    // The bound of 20 turns keeps a kit that stays busy from hanging the test; the checks after
    // the call then show what is missing.
    for (int turn = 0; turn < 20; ++turn) {
      net->Pump();
      // Being idle takes both conditions: UPProcessEvents returns 1 and a further pump finds
      // nothing to deliver. That second pump runs only after a 1, and if it does deliver
      // something, another turn lets the kit handle it.
      if (UPProcessEvents(0) == 1 && net->Pump() == 0) break;
    }
  }
  // A go as WAP control posts it: a start kind, then the URL.
  void Go(const char* url, uint16_t startKind = 5) {
    // The start event is driven to its end before the URL is posted, so the two are handled in
    // separate runs. An ASSERT that fails in here leaves this helper but not the test that called
    // it.
    ASSERT_EQ(UPPostEvent(0, startKind), 0);
    Drive();
    ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)), 0);
    Drive();
  }

  // Built with the fixture, before SetUp runs, so it also catches reports made while UPStart is
  // working.
  KitRecorder rec;
  std::vector<uint32_t> area;
  BrowserStoreKeyOps ops;
  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::string> site;
};

// A session's start goes home, here the built-in page, also over a page
// an earlier session left; the end key no layer took is judged legal and
// closes the browser once.
TEST_F(UpKit, ASessionStartsOnTheBuiltInPageAndItsEndKeyClosesIt) {
  static int closed;
  static std::vector<std::pair<int, int>> verdicts;
  // Static locals outlive the test body, so they are reset here for the case that the test is run
  // repeatedly in one process.
  closed = 0;
  verdicts.clear();
  BrowserDevOps ops = browser_DevOps();
  ops.DevDeactivate = [] { ++closed; };
  ops.DevKeyLegal = [](int key, int legal) { verdicts.emplace_back(key, legal); };
  browser_InstallDevOps(ops);
  char buffer[161];
  ASSERT_EQ(UPPostEvent(0, 1), 0);
  Drive();
  // The built-in page is served inside the handset: a visit, no request.
  EXPECT_EQ(UPHistoryCount(), 1);
  EXPECT_TRUE(net->requests.empty());
  site["http://h/a.wml"] = "cards=a|a.title=Alpha";
  Go("http://h/a.wml");
  ASSERT_GT(UPGetCurrentTitle(buffer, 161), 0);
  EXPECT_STREQ(buffer, "Alpha");
  ASSERT_EQ(UPPostEvent(0, 1), 0);
  Drive();
  // Home again: the built-in page, a visit of its own, no request.
  EXPECT_EQ(UPHistoryCount(), 3);
  EXPECT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(closed, 0);
  // Key 209 goes in as an event of class 1; the verdict recorded below carries the same number,
  // with 1 for legal.
  ASSERT_EQ(UPPostEvent(1, 209), 0);
  Drive();
  EXPECT_EQ(closed, 1);
  ASSERT_FALSE(verdicts.empty());
  EXPECT_EQ(verdicts.back(), std::make_pair(209, 1));
}

TEST_F(UpKit, StartsShowsADeckAndCountsItsVisits) {
  // Refers to the start in SetUp, which was given the revision text "dev.h 1.2": the mismatch is
  // reported, yet UPStart returned 1 there.
  EXPECT_TRUE(rec.Has(kErrorHdrRevisions));
  site["http://h/a.wml"] = "cards=a|a.title=Alpha";
  site["http://h/b.wml"] = "cards=b|b.title=Beta";
  Go("http://h/a.wml");
  char buffer[161];
  EXPECT_EQ(UPGetCurrentUrl(buffer, 161), 15);
  EXPECT_STREQ(buffer, "http://h/a.wml");
  EXPECT_EQ(UPGetCurrentTitle(buffer, 161), 6);
  EXPECT_STREQ(buffer, "Alpha");
  Go("http://h/b.wml", 5);
  EXPECT_EQ(UPHistoryCount(), 2);
  // The index counts from 0, so the second of two visits is 1. The count of 2 also shows that
  // start kind 5 adds no visit of its own, unlike kind 1, which opens the built-in page.
  EXPECT_EQ(UPHistoryIndex(), 1);
  // Goes in as the room in the buffer. It has to be a 16-bit variable here, whereas UPGetObject
  // and UPGetResource take a 32-bit length.
  uint16_t length = sizeof buffer;
  ASSERT_EQ(UPHistoryGetTitle(0, buffer, &length), 1);
  EXPECT_STREQ(buffer, "Alpha");
  // A reload event asks past the cache.
  EXPECT_EQ(UPPostEvent(42, 0), 0);
  Drive();
  ASSERT_EQ(net->requests.size(), 3u);
  EXPECT_EQ(net->requests[2].Header("Cache-Control"), "no-cache");
  // The comma expression refills the buffer, which still holds "Alpha" from the history call,
  // before it is compared. The inner parentheses keep it a single macro argument.
  EXPECT_STREQ((UPGetCurrentUrl(buffer, 161), buffer), "http://h/b.wml");
}

TEST_F(UpKit, GoEventsCopyTheirUrl) {
  site["http://h/a.wml"] = "cards=a|a.title=Alpha";
  {
    // The event keeps its own copy: the poster's text is gone before the run.
    std::string url = "http://h/a.wml";
    ASSERT_EQ(UPPostEvent(0, 5), 0);
    ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url.c_str())), 0);
    // Overwrites the characters in place before the event is run, so a kit that had kept the
    // pointer would ask for a row of x instead of the URL.
    url.assign(url.size(), 'x');
  }
  Drive();
  char buffer[161];
  EXPECT_EQ(UPGetCurrentUrl(buffer, 161), 15);
  EXPECT_STREQ(buffer, "http://h/a.wml");
  ASSERT_EQ(net->requests.size(), 1u);
  // A go event without a URL, or with an empty one, goes nowhere.
  EXPECT_EQ(UPPostEvent(kClassGoUrl, 0), 0);
  // Both posts are accepted with 0; the URL is judged when the event runs, which is why the
  // request and visit counts are checked after Drive.
  EXPECT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("")), 0);
  Drive();
  EXPECT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(UPHistoryCount(), 1);
}

TEST_F(UpKit, RefusedGoEventReleasesItsCopy) {
  const char url[] = "http://h/none.wml";
  int queued = 0;
  while (queued < kEventQueueEntries + 1 && UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)) == 0) ++queued;
  // The loop may make one post more than the queue holds, so a queue that takes too many ends at
  // kEventQueueEntries + 1 and fails here instead of looping on.
  EXPECT_EQ(queued, kEventQueueEntries);
  // Measured with the queue already full. The refused post has to give back whatever it allocated
  // for its copy, or the free count below would be lower.
  uint32_t before = HZN32FreeBytes();
  EXPECT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)), -1);
  EXPECT_EQ(HZN32FreeBytes(), before);
  // The queued copies are released when the kit stops (TearDown).
}

TEST_F(UpKit, SettingsObjects) {
  const char data[] = "x";
  // The length 2 counts the terminator of "x". The prefix of the key decides the outcome:
  // certificates and unknown prefixes are refused with -101, while net: and browser: keys are
  // accepted.
  EXPECT_EQ(UPSetObject("browser:cacertificate.1", data, 2), -101);
  uint32_t length = 8;
  char buffer[8];
  EXPECT_EQ(UPGetObject("browser:cacertificate.1", buffer, &length, 0), -1);
  EXPECT_EQ(UPSetObject("other:key", data, 2), -101);
  EXPECT_EQ(UPSetObject("net:proxy", data, 2), 0);
  EXPECT_EQ(UPGetObject("net:proxy", buffer, &length, 0), -101);  // not readable here
  EXPECT_EQ(UPSetObject("browser:greeting", "hello", 6), 0);
  EXPECT_NE(browser_globals_ptr->pendingCommit & kPendingBrowser, 0);
  // With room for 3 of the 6 stored bytes the call still succeeds, copies "hel" and adds no
  // terminator, so the check builds its string from an explicit length.
  length = 3;
  EXPECT_EQ(UPGetObject("browser:greeting", buffer, &length, 0), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  // A null buffer with length 0 asks for the size: the call returns 0 and sets length to 6, the
  // five letters of "hello" and the terminator.
  length = 0;
  EXPECT_EQ(UPGetObject("browser:greeting", nullptr, &length, 0), 0);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(UPGetObject("mark:none", buffer, &length, 0), -1);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(UPAlertCount(), 0);
  EXPECT_EQ(UPAlertsShown(), 1);
}

TEST_F(UpKit, DigestsMatchTheirStandardVectors) {
  struct Vector {
    const char* text;
    const char* md5;
    const char* sha1;
  };
  // The last text is 56 bytes long. With the one padding byte and the 8-byte length field it needs
  // 65 bytes, one more than a 64-byte block, so the padding has to spill into a second block.
  const Vector vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Vector& v : vectors) {
    unsigned char md5[16];
    unsigned char sha1[20];
    ASSERT_NE(UPDigestMD5(v.text, static_cast<uint32_t>(std::strlen(v.text)), md5), 0);
    ASSERT_NE(UPDigestSHA1(v.text, static_cast<uint32_t>(std::strlen(v.text)), sha1), 0);
    EXPECT_EQ(Hex(md5, 16), v.md5) << v.text;
    EXPECT_EQ(Hex(sha1, 20), v.sha1) << v.text;
  }
  // One million bytes are exactly 15625 blocks of 64, so the data ends on a block boundary and the
  // padding fills a block of its own.
  std::string million(1000000, 'a');
  unsigned char sha1[20];
  ASSERT_NE(UPDigestSHA1(million.data(), static_cast<uint32_t>(million.size()), sha1), 0);
  EXPECT_EQ(Hex(sha1, 20), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST_F(UpKit, AnEntryFromAnotherTaskWaitsForTheKit) {
  site["http://h/a.wml"] = "cards=a";
  Go("http://h/a.wml");
  std::atomic<int> done{0};
  // Declared outside the block so that the join comes after the lock is released. Joining while
  // the lock is held would deadlock, since the thread can't finish without it.
  std::thread other;
  {
    // The kit is busy on this task: the other task's entry waits.
    std::lock_guard<std::recursive_mutex> busy(KitLock());
    other = std::thread([&done] {
      char buffer[161];
      // 1 stands for the right length and 2 for a wrong one, so that 0 can mean that the call
      // hasn't returned yet.
      done = UPGetCurrentUrl(buffer, 161) == 15 ? 1 : 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // EXPECT, not ASSERT: leaving the test here would destroy a thread that hasn't been joined,
    // which ends the whole process.
    EXPECT_EQ(done.load(), 0);
    // An entry made from inside the kit on this task passes the lock.
    char buffer[161];
    // Works because the lock is a recursive mutex and this thread already owns it; with a plain
    // mutex the call would block on itself.
    EXPECT_EQ(UPGetCurrentUrl(buffer, 161), 15);
  }
  other.join();
  EXPECT_EQ(done.load(), 1);
}

TEST_F(UpKit, ARequestFromTheApiGoesOutAsDescribed) {
  const char body[] = "a=1&b=2";
  // The header text is split at line ends, with or without a carriage return. Blanks before a
  // value are dropped, so "X-One:  1" gives "1", and "bad line", having no colon, is left out,
  // which makes two headers.
  uint32_t action = UPRequestSubmit(2, "http://h/form", "Content-Type: text/plain\r\nX-One:  1\nbad line\r\n", body,
                                    7, 0x80, 0x02);
  EXPECT_NE(action, 0u);
  ASSERT_EQ(net->requests.size(), 1u);
  const RecordedRequest& r = net->requests[0];
  EXPECT_EQ(r.url, "http://h/form");
  EXPECT_EQ(r.method, 2u);
  EXPECT_EQ(r.body, "a=1&b=2");
  EXPECT_EQ(r.cacheFlags, 0x80);
  EXPECT_EQ(r.Header("Content-Type"), "text/plain");
  EXPECT_EQ(r.Header("X-One"), "1");
  EXPECT_EQ(r.headers.size(), 2u);
  // Bad descriptions are refused before anything is sent.
  EXPECT_EQ(UPRequestSubmit(1, nullptr, nullptr, nullptr, 0, 0, 0), 0u);
  // A body length of 4 without a body is refused. The result 0 marks a refusal, in contrast to the
  // non-zero action above.
  EXPECT_EQ(UPRequestSubmit(1, "http://h/x", nullptr, nullptr, 4, 0, 0), 0u);
  EXPECT_EQ(net->requests.size(), 1u);
}

TEST_F(UpKit, CacheOperationsAndQueryResults) {
  BrowserNeighbours n = browser_Neighbours();
  static std::vector<std::string> seen;
  seen.clear();
  n.CacheInvalidateUrl = [](const char* url, int type) { seen.push_back(std::to_string(type) + url); };
  n.RequestUrlHandOver = [](HZN32MID url, int code) {
    seen.push_back(std::to_string(code) + static_cast<const char*>(HZN32GetMIDData(url)));
    // The URL arrives as a memory handle that the receiver has to release; without this the block
    // would stay in use on the kit's heap.
    HZN32MemDecUseCount(url);
  };
  browser_InstallNeighbours(n);
  const char* url = "http://h/a";
  EXPECT_EQ(UPCacheOperation(url, 0), 0);
  EXPECT_EQ(UPCacheOperation(url, 1), 0);
  EXPECT_EQ(UPCacheOperation(url, 2), 0);
  // An operation number without a meaning calls neither stub and returns the URL pointer itself as
  // an integer, while the handled numbers return 0.
  EXPECT_EQ(UPCacheOperation(url, 9), reinterpret_cast<intptr_t>(url));
  EXPECT_EQ(seen, (std::vector<std::string>{"0http://h/a", "1http://h/a", "67http://h/a"}));
  // No query is pending: a result for any key fails its assertion.
  rec.reports.clear();
  const uint32_t words[] = {1, 2};
  UPQueryResult(7, words, 2);
  ASSERT_FALSE(rec.reports.empty());
  EXPECT_EQ(rec.reports[0].fileNumber, 265);
  EXPECT_EQ(rec.reports[0].lineNumber, 244);
}

TEST_F(UpKit, PageFieldEntries) {
  BrowserNeighbours n = browser_Neighbours();
  static std::vector<std::string> edits;
  static int answer;
  edits.clear();
  n.UIEntryEdit = [](int element, const char* text, int replace) {
    // Marks a replacement with "=" and an insertion with "+", so "3=hi" is element 3 having its
    // text replaced by "hi".
    edits.push_back(std::to_string(element) + (replace ? "=" : "+") + text);
    return answer;
  };
  browser_InstallNeighbours(n);
  struct Case {
    const char* element;
    int answer;
    int insert;
    int replace;
    size_t edits;  // edits made so far
  };
  // The last column is a running total over the rows. Element 3 adds an insertion and a
  // replacement per row, giving 2 and then 4; the other rows leave it alone, although "-1" and
  // "65535" still return 1.
  const Case cases[] = {
      {"-1", 1, 1, 1, 0},      // a negative number does nothing
      {"abc", 1, 0, 0, 0},     // not a number
      {"3", 1, 1, 1, 2},       // done
      {"3", 0, 0, 0, 4},       // no window
      {"65535", 1, 1, 1, 4},   // bit 15 set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    answer = c.answer;
    EXPECT_EQ(UPEntryInsertInElement(c.element, "hi"), c.insert);
    EXPECT_EQ(UPEntrySetElementText(c.element, "hi"), c.replace);
    EXPECT_EQ(edits.size(), c.edits);
  }
  EXPECT_EQ(edits, (std::vector<std::string>{"3+hi", "3=hi", "3+hi", "3=hi"}));
  // Without a window manager no field has the focus and every command of
  // the navigation counts as available.
  EXPECT_EQ(UPEntryGetFocusInfo(), 0);
  EXPECT_EQ(UPIsCommandAvailable(12), 1);
  // Starts at 9, as does the count, so the zeros checked below must have been written by the call.
  uint32_t total = 9;
  uint32_t count = 9;
  UPEntryGetModeNames(nullptr, &total, &count);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(UPEntrySelectMode("UPal"), 0);
  EXPECT_EQ(UPFindText("x", 0, 1), 0);
}

// A text entry record behind the text-entry accessors.
struct FakeEntry {
  int32_t count = 0;
  int32_t maxChars = 4;
  int32_t createMode = 0;
  // The -1 is a value that the update callback doesn't produce in these cases, so a flag it failed
  // to set would show up. The same goes for canDelete.
  int32_t full = -1;
  int32_t canDelete = -1;
};

TEST_F(UpKit, TextEntryAccessorsForwardAndUpdateCallbackRecomputesFlags) {
  BrowserNeighbours n = browser_Neighbours();
  n.EntryGetCharCount = [](void* e) { return static_cast<FakeEntry*>(e)->count; };
  n.EntryGetMaxChars = [](void* e) { return static_cast<FakeEntry*>(e)->maxChars; };
  n.EntryGetCreateMode = [](void* e) { return static_cast<FakeEntry*>(e)->createMode; };
  n.EntrySetFull = [](void* e, int32_t v) { static_cast<FakeEntry*>(e)->full = v; };
  n.EntrySetCanDelete = [](void* e, int32_t v) { static_cast<FakeEntry*>(e)->canDelete = v; };
  browser_InstallNeighbours(n);
  struct Case {
    int32_t count, createMode, full, canDelete;
  };
  // With maxChars at 4, full turns 1 when the count reaches 4. canDelete is 1 once there is a
  // character or when createMode is set, so a count of 0 gives 0 in the first row and 1 in the
  // second.
  const Case cases[] = {{0, 0, 0, 0}, {0, 1, 0, 1}, {2, 0, 0, 1}, {4, 0, 1, 1}};
  for (const Case& c : cases) {
    FakeEntry e;
    e.count = c.count;
    e.createMode = c.createMode;
    EXPECT_EQ(UPEntryGetCharCount(&e), c.count);
    UPEntryCbTypeUpdate(&e);
    EXPECT_EQ(e.full, c.full) << c.count;
    EXPECT_EQ(e.canDelete, c.canDelete) << c.count;
  }
  // No entry record: nothing is called.
  EXPECT_EQ(UPEntryGetCharCount(nullptr), 0);
  UPEntrySetFull(nullptr, 1);
  EXPECT_EQ(UPEntryGetBuffer(nullptr), nullptr);
  EXPECT_EQ(UPEntryGetValueC(nullptr), 0);
}

TEST_F(UpKit, DefaultCallbacksImagesAndContentTypes) {
  EXPECT_EQ(UPEntryCbModePass(42), 42);
  EXPECT_EQ(UPEntryCbTypePassTwo(5, 6), 5);
  EXPECT_EQ(UPEntryCbTypePassFour(7, 8, 9, 10), 7);
  EXPECT_EQ(UPEntryCbModeAccept(), 1);
  EXPECT_EQ(UPEntryCbStart(), 0);
  int32_t indicator = 0;
  EXPECT_EQ(UPEntryCbModeIndicator(nullptr, nullptr, 3, &indicator, 1), nullptr);
  EXPECT_EQ(indicator, -1);
  // Without a decoder.
  EXPECT_EQ(UPImageCreate(nullptr, 1, 2), nullptr);
  EXPECT_EQ(UPImageStep(nullptr, 1), -2);
  EXPECT_EQ(UPImageGetState(nullptr), 0);
  EXPECT_EQ(UPContentTypeCount(), 30);
  EXPECT_EQ(UPContentSniff("abc", 3), 0);
  uint32_t length = 5;
  // The length reported is 4, the three letters and the terminator. The unknown number after it
  // returns null and sets the length to 0.
  EXPECT_STREQ(UPGetResource(6682, &length), "WWW");
  EXPECT_EQ(length, 4u);
  EXPECT_EQ(UPGetResource(6683, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(UPGetClientVersion(), "");
  int marker = 0;
  EXPECT_EQ(UPClearRootFlag(&marker), &marker);
}

// Multi-byte text: UTF-8 lengths from the porting layer.
TEST_F(UpKit, TextHelpersStepByCharacters) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevITextCharLen = [](const char* text) -> uint16_t {
    auto lead = static_cast<uint8_t>(*text);
    // Works from the lead byte alone, so callers have to pass the start of a character. The cast
    // to unsigned matters where char is signed, as bytes from 0x80 up would otherwise compare as
    // negative.
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  };
  ops.DevITextIsSpace = [](const char* text) { return *text == ' ' ? 1 : 0; };
  ops.DevITextPrevChar = [](const char* at, const char* start) {
    const char* p = at;
    // Steps back at least one byte unless already at the start, then on past continuation bytes.
    // From offset 7 it passes 6 and 5 and stops at 4, the lead byte of the euro sign.
    while (p > start && (static_cast<uint8_t>(*--p) & 0xC0) == 0x80) {
    }
    return p;
  };
  browser_InstallDevOps(ops);
  // Byte offsets used below: a at 0, é at 1, a space at 3, € at 4, the emoji at 7, a space at 11,
  // the two z at 12 and 13, and the end at 14.
  const char* text = "a\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80 zz";  // "aé €😀 zz"
  EXPECT_EQ(UPEntryCountChars(text), 8);
  EXPECT_EQ(UPEntryStrLen(text), 14);
  EXPECT_EQ(UPEntryCharBytes(text, 2), 3);
  EXPECT_EQ(UPEntrySkipChars(text, 4), text + 7);
  // A count beyond the text stops at its terminator instead of running past it.
  EXPECT_EQ(UPEntrySkipChars(text, 99), text + 14);
  EXPECT_EQ(UPEntryCharIndexOf(text, text + 7), 4);
  EXPECT_EQ(UPEntryWordBoundary(text, text, 1), text + 3);
  // Going forward skips the blank at 3 and stops behind the word, at 11. Going backward, as in the
  // next two checks, stops on the first character of the word: 14 gives 12 and 11 gives 4.
  EXPECT_EQ(UPEntryWordBoundary(text, text + 3, 1), text + 11);
  EXPECT_EQ(UPEntryWordBoundary(text, text + 14, 0), text + 12);
  EXPECT_EQ(UPEntryWordBoundary(text, text + 11, 0), text + 4);
  struct Case {
    const char* character;
    uint32_t code;
  };
  // The code is the character's UTF-8 bytes packed with the first byte highest, not its Unicode
  // number: é is 0xC3A9 here and not 0xE9.
  const Case cases[] = {{"A", 0x41}, {"\xC3\xA9", 0xC3A9}, {"\xE2\x82\xAC", 0xE282AC}, {"\xF0\x9F\x98\x80", 0xF09F9880}};
  for (const Case& c : cases) {
    EXPECT_EQ(UPCharToCode(c.character), c.code);
    EXPECT_STREQ(UPEntryCodeToChar(c.code), c.character);
  }
  EXPECT_EQ(UPCharToCode(""), 0u);
  ops.DevITextCharLen = [](const char*) -> uint16_t { return 5; };
  browser_InstallDevOps(ops);
  EXPECT_EQ(UPCharToCode("abcdef"), 0u);  // longer than 4 bytes
}

}  // namespace
