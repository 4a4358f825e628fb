// The alert inbox: records, commands, the saved buffer across restarts and
// killed commits, and damaged saved buffers.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "handset_app/browser/builtin/alert_list.h"
#include "handset_app/browser/builtin/builtin_entries.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/builtin/decompile.h"
#include "tests/handset_app/browser/builtin/kit_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using builtin_test::StartKit;
using builtin_test::StopKit;

// Drives the alert inbox through its own functions, the device:status commands and the browser API
// entries, and mostly reads the outcome back as one string of states and labels. An alert's state
// goes from 'N', new, through 'O', no longer new but unread, to a space, read. Alerts are numbered
// from 1 in the order they were added, while the Info and ByIndex calls count from 0. The list
// lives in memory and in the store's "alert" record, so the restart tests reset the list and stop
// the kit, which leaves the store as the only source.
int Add(const char* href, const char* label, char state = 'N', char urgency = 'M', const char* created = "",
        const char* expires = "", const char* count = "", const char* siId = "") {
  HZN32MID h = HandleFromString(href), l = HandleFromString(label), s = HandleFromString(siId);
  HZN32MID record = AlertRecordBuild(h, s, l, created, expires, count);
  HZN32MemDecUseCount(h);
  HZN32MemDecUseCount(l);
  HZN32MemDecUseCount(s);
  auto* p = static_cast<uint8_t*>(HZN32GetMIDData(record));
  p[2] = static_cast<uint8_t>(state);
  p[3] = static_cast<uint8_t>(urgency);
  int n = AlertAppend(record);
  HZN32MemDecUseCount(record);
  return n;
}

// Gives each alert as its state character, its label and a semicolon: a new "one" and a read "two"
// make "None; two;".
std::string Labels() {
  std::string out;
  for (int n = 1; n <= AlertCount(); ++n) out += std::string(1, static_cast<char>(AlertState(n))) + AlertLabel(n) + ";";
  return out;
}

// Writes raw bytes as the saved buffer.
void SaveRaw(const std::string& bytes) {
  // The bytes go to segment 0 of the "alert" record, the place the inbox loads from. The kit must
  // be running, and no alert function may have been called yet, or the list already in memory
  // would be used.
  StoreIndex i = StoreFindOrCreate("alert", 0);
  StoreSegSetData(i, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(StoreWrite(i), 0);
}

class Alerts : public builtin_test::KitTest {
 protected:
  // The list is reset while the kit still runs, since its records are handles in the kit's memory.
  // Some tests have already done both steps when they end, so both calls must bear repeating.
  void TearDown() override {
    AlertListReset();
    StopKit();
    KitTest::TearDown();
  }
};

TEST_F(Alerts, RecordsAndAccessors) {
  StartKit();
  EXPECT_EQ(AlertCount(), 0);
  EXPECT_EQ(Add("http://a/1", "one", 'N', 'H', "", "", "3", "si-1"), 1);
  EXPECT_EQ(Add("", "two", ' '), 2);
  EXPECT_EQ(AlertCount(), 2);
  EXPECT_STREQ(AlertHref(1), "http://a/1");
  EXPECT_STREQ(AlertSiId(1), "si-1");
  EXPECT_STREQ(AlertCountText(1), "3");
  // Number 3 is one past the end: each accessor has its own answer for a missing alert, '?', 0, a
  // null pointer or -1.
  EXPECT_EQ(AlertState(3), '?');
  EXPECT_EQ(AlertRecordLength(0), 0);
  EXPECT_EQ(AlertHref(3), nullptr);
  EXPECT_EQ(AlertSelect(0), -1);
  // Five header bytes, then six texts with their closing zeros: href 11, si-id 5, label 4, created
  // 1, expires 1 and count 2, which makes 29.
  EXPECT_EQ(AlertRecordLength(1), 5 + 11 + 5 + 4 + 1 + 1 + 2);
  AlertInfo info;
  ASSERT_EQ(AlertGetInfo(0, &info), 1);
  EXPECT_STREQ(info.label, "one");
  EXPECT_EQ(info.count, 3);
  EXPECT_EQ(info.read, 0);
  EXPECT_EQ(info.urgency, 'H');
  ASSERT_EQ(AlertGetInfo(1, &info), 1);
  EXPECT_EQ(info.read, 1);
  EXPECT_EQ(info.count, 0);
  EXPECT_EQ(AlertGetInfo(2, &info), 0);
  EXPECT_EQ(info.label, nullptr);
  EXPECT_EQ(AlertGetInfo(-1, &info), 0);
  EXPECT_EQ(AlertDelete(5), -1);
  // Index 0 is alert number 1, so "one" goes and "two" moves up to take its number.
  EXPECT_EQ(AlertDeleteByIndex(0), 0);
  EXPECT_EQ(Labels(), " two;");
}

// The browser API reaches the inbox from index 0 through the installed
// entries.
TEST_F(Alerts, BrowserApiEntries) {
  StartKit();
  BuiltinInstallKitEntries();
  Add("http://a/1", "one");
  Add("http://a/2", "two");
  EXPECT_EQ(browser_Neighbours().AlertCountForApi(), 2);
  AlertInfo info;
  ASSERT_EQ(browser_Neighbours().AlertGetInfo(1, &info), 1);
  EXPECT_STREQ(info.label, "two");
  EXPECT_EQ(browser_Neighbours().AlertDeleteByIndex(0), 0);
  EXPECT_EQ(Labels(), "Ntwo;");
  EXPECT_EQ(browser_Neighbours().AlertPopupsEnabled(), 1);
  // The entries are global, so the default table is put back before the next test.
  browser_InstallNeighbours(BrowserNeighbours{});
}

TEST_F(Alerts, FindNewFindAndDropOldest) {
  StartKit();
  Add("h1", "a", 'N', 'N', "2026-01-02T00:00:00Z");
  Add("h2", "b", 'N', 'L', "2026-01-01T00:00:00Z");
  Add("h3", "c", 'O', 'H');
  Add("h4", "d", 'N', 'N', "2026-03-01T00:00:00Z", "", "", "si");
  // The search runs from the last alert back. With 1 it stops at number 4; with 0 it passes over 4
  // for its urgency and 3 because it is 'O', and ends at 2.
  EXPECT_EQ(AlertFindNew(1), 4);
  EXPECT_EQ(AlertFindNew(0), 2);  // urgency 'N' skipped
  // An si-id match gives the alert's number, positive here because the date passed in is later
  // than the stored 1 March. An earlier date or none gives the same number negated.
  EXPECT_EQ(AlertFind("si", "x", "2026-04-01T00:00:00Z"), 4);
  EXPECT_EQ(AlertFind("si", "x", "2026-02-01T00:00:00Z"), -4);  // the new one is older
  EXPECT_EQ(AlertFind("si", "x", nullptr), -4);
  EXPECT_EQ(AlertFind(nullptr, "h3", nullptr), 3);
  EXPECT_EQ(AlertFind(nullptr, "h4", nullptr), 0);  // h4 has an si-id
  AlertDropOldest();
  EXPECT_EQ(Labels(), "Na;Nb;Nd;");  // the first record without a date goes first
  // With only dated alerts left the earliest goes: "b" of 1 January before "a" of 2 January.
  AlertDropOldest();
  EXPECT_EQ(Labels(), "Na;Nd;");
}

TEST_F(Alerts, ExpireKeepsEmptyAndFutureDates) {
  BrowserDevOps ops;
  // The clock stands at midnight, so "future" expires one second after it and "just past" one
  // second before.
  ops.DevGetTimeHook = [] { return uint32_t{1767225600}; };  // 2026-01-01
  StartKit(ops);
  Add("", "past", 'N', 'M', "", "2000-01-01T00:00:00Z");
  Add("", "never");
  Add("", "future", 'N', 'M', "", "2026-01-01T00:00:01Z");
  Add("", "just past", 'N', 'M', "", "2025-12-31T23:59:59Z");
  AlertExpire();
  EXPECT_EQ(Labels(), "Nnever;Nfuture;");
}

TEST_F(Alerts, StatusCommands) {
  StartKit();
  Add("http://a/x", "first");
  Add("", "second");
  AlertStatusResult r;
  AlertStatusCommand("", &r);
  EXPECT_EQ(r.page, 20494);
  // A path after device:status is not the inbox's to answer, which shows as served being 0.
  AlertStatusCommand("/other", &r);
  EXPECT_EQ(r.served, 0);
  // Two new alerts: the higher is announced, and "skip" offers the next.
  AlertStatusCommand("?x", &r);
  ASSERT_EQ(r.page, -2);
  EXPECT_STREQ(VarListGetValue(r.vars, "a"), "2");
  EXPECT_STREQ(VarListGetValue(r.vars, "title"), "second");
  EXPECT_STREQ(VarListGetValue(r.vars, "skip"), "n");
  EXPECT_STREQ(VarListGetValue(r.vars, "args"), "?x");
  EXPECT_STREQ(VarListGetValue(r.vars, "url"), "device:status?x=s#none");
  // The test owns a reference to the variable list, so it releases it before r is filled again.
  HZN32MemDecUseCount(r.vars);
  // This announces the one alert that is still new, so the plain "?x" that follows finds none.
  AlertStatusCommand("?x=e", &r);
  EXPECT_STREQ(VarListGetValue(r.vars, "skip"), "e");
  HZN32MemDecUseCount(r.vars);
  AlertStatusCommand("?x", &r);
  EXPECT_EQ(r.page, -1);  // none new
  // "g" with an href goes there; without one the alert is read at once.
  AlertStatusCommand("?g=1", &r);
  EXPECT_EQ(r.page, 20486);
  EXPECT_STREQ(VarListGetValue(r.vars, "url"), "http://a/x");
  HZN32MemDecUseCount(r.vars);
  EXPECT_EQ(AlertState(1), 'O');
  // An alert with an href becomes read only when its address is reported here, not when "g" is
  // answered. The second call returns 0 because nothing is left to change.
  EXPECT_EQ(AlertReadByAddress("device:status?g=1"), 1);
  EXPECT_EQ(AlertState(1), ' ');
  EXPECT_EQ(AlertReadByAddress("device:status?g=1"), 0);
  AlertStatusCommand("?g=2", &r);
  EXPECT_EQ(r.page, -2);
  EXPECT_STREQ(VarListGetValue(r.vars, "title"), "second");
  HZN32MemDecUseCount(r.vars);
  EXPECT_EQ(AlertState(2), ' ');
  AlertStatusCommand("?g=9", &r);
  EXPECT_EQ(r.page, -1);
  // Deleting number 0 deletes nothing and still refreshes.
  AlertStatusCommand("?d", &r);
  EXPECT_EQ(r.runTask9, 1);
  EXPECT_EQ(AlertCount(), 2);
  AlertStatusCommand("?d=1", &r);
  EXPECT_EQ(AlertCount(), 1);
  AlertStatusCommand("?a", &r);
  EXPECT_EQ(r.runTask9, 1);
  EXPECT_EQ(AlertCount(), 0);
  // Switching off answers with a page whose address leads to a confirmation; switching on needs
  // none and gives page -1.
  AlertStatusCommand("-set?i=0", &r);
  ASSERT_EQ(r.page, -2);
  EXPECT_STREQ(VarListGetValue(r.vars, "url"), "device:status?u#confirm-off");
  HZN32MemDecUseCount(r.vars);
  AlertStatusCommand("-set?i=1", &r);
  EXPECT_EQ(r.page, -1);
}

// The inbox page of three alerts, the second read, from the compiled
// template deck.
TEST_F(Alerts, InboxPage) {
  StartKit();
  std::ifstream f(std::string(HS_DECK_DIR) + "/20494.wml");
  std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  HZN32MID deck = HandleFromBytes(source.data(), static_cast<int32_t>(source.size()));
  // The source is compiled in place: the same handle holds the compiled deck afterwards and is
  // passed on as the template.
  ASSERT_EQ(MarkupCompileText(0, deck), 0);
  Add("http://a/1", "one");
  Add("http://a/2", "two", ' ');
  Add("http://a/3", "three", 'N', 'M', "", "", "5");
  AlertStatusResult r;
  AlertStatusCommand("", &r);
  EXPECT_EQ(r.page, 20494);
  HZN32MID page = AlertListPage(deck);
  HZN32MemDecUseCount(deck);
  ASSERT_NE(page, kNoMID);
  // The size is passed along because compiled markup holds zero bytes, at which a plain C string
  // would end.
  std::string bytes(static_cast<const char*>(HZN32GetMIDData(page)), HZN32GetMIDSize(page));
  HZN32MemDecUseCount(page);
  std::string xml = builtin_test::Decompile(bytes);
  EXPECT_NE(xml.find("<option onpick=\"device:status?g=1\">*one</option>"), std::string::npos) << xml;
  // The reader trims the read alert's leading space; the bytes hold it.
  EXPECT_NE(xml.find("<option onpick=\"device:status?g=2\">two</option>"), std::string::npos) << xml;
  // The length of six counts the byte 0x03, the four characters of " two" and the closing zero.
  EXPECT_NE(bytes.find(std::string("\x03 two\0", 6)), std::string::npos);
  EXPECT_NE(xml.find("<option onpick=\"device:status?g=3\">*three (5)</option>"), std::string::npos) << xml;
  // Showing the list turns new alerts into 'O', so they are not announced again; the read one
  // stays read.
  EXPECT_EQ(Labels(), "Oone; two;Othree;");
  // No alerts: the empty inbox's card.
  AlertDeleteAll();
  AlertStatusCommand("", &r);
  EXPECT_EQ(r.page, 20495);
  EXPECT_STREQ(r.card, "none");
}

// Stands outside the test because the hook is a lambda without captures.
int notifyOffs = 0;

// The pop-up stays for its timer unless forced, and a cancel ends it.
TEST_F(Alerts, Notification) {
  BrowserDevOps ops;
  ops.DevNotifyOff = [] { ++notifyOffs; };
  StartKit(ops);
  BrowserGlobalsCreate();
  // Zeroed after the start, so that only calls made by the pop-up are counted.
  notifyOffs = 0;
  AlertNotifyReset();
  AlertNotifyEnd(1);
  EXPECT_EQ(notifyOffs, 0);  // nothing shown
  AlertNotifyShow('H', 1, "label", "http://a/");
  EXPECT_EQ(AlertNotifyShown(), 1);
  EXPECT_EQ(AlertNotifyTimerRunning(), 1);
  // Without force the running timer keeps the pop-up up; the forced call below ends both and calls
  // the hook once.
  AlertNotifyEnd(0);
  EXPECT_EQ(AlertNotifyShown(), 1);
  AlertNotifyEnd(1);
  EXPECT_EQ(AlertNotifyShown(), 0);
  EXPECT_EQ(AlertNotifyTimerRunning(), 0);
  EXPECT_EQ(notifyOffs, 1);
  AlertNotifyShow('H', 1, "label", "http://a/");
  AlertNotifyCancel();
  EXPECT_EQ(AlertNotifyShown(), 0);
  EXPECT_EQ(notifyOffs, 2);
  AlertNotifyReset();
  BrowserGlobalsFree();
}

TEST_F(Alerts, SavedAcrossRestarts) {
  StartKit();
  Add("http://a/1", "kept", ' ');
  Add("", "gone");
  ASSERT_EQ(AlertListSave(), 1);
  // No save follows, so the restart shows that the deletion reached the store by itself.
  AlertDelete(2);  // writes again
  AlertListReset();
  StopKit();
  StartKit();
  EXPECT_EQ(Labels(), " kept;");
  AlertDeleteAll();
  AlertListReset();
  StopKit();
  StartKit();
  EXPECT_EQ(AlertCount(), 0);
  // Deleting all alerts removes the saved record itself and does not leave an empty one.
  EXPECT_EQ(StoreFind("alert", 0), kNoStoreIndex);
}

// A mark-read commit killed at each of its writes: after the restart the
// inbox holds both alerts, old or new, never torn.
TEST_F(Alerts, KilledCommitLosesNothing) {
  bool completed = false;
  // Each round allows the child one write more, until a commit gets through. The bound of 40 ends
  // the loop if none does, and the check after it then fails.
  for (int killAt = 1; !completed && killAt < 40; ++killAt) {
    SCOPED_TRACE(killAt);
    // Every round starts from an empty store, so the outcome of the last kill cannot carry over.
    plat::fs::Unlink(kRecordStoreFile);
    StartKit();
    Add("http://a/1", "one");
    Add("http://a/2", "two");
    ASSERT_EQ(AlertListSave(), 1);
    AlertListReset();
    StopKit();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StartKit();
      // Set after the start, so that only the writes of the commit use up the allowance.
      builtin_test::writesLeft = killAt;
      AlertReadByAddress("device:status?g=2");
      // Reached only if the commit was not cut short; code 1 tells the parent so. _exit keeps the
      // child from running the test program's own exit handlers.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 1;
    StartKit();
    std::string l = Labels();
    // Both alerts must be there, with the second either still new or already read.
    EXPECT_TRUE(l == "None;Ntwo;" || l == "None; two;") << l;
    AlertListReset();
    StopKit();
  }
  EXPECT_TRUE(completed);
}

// Damaged saved buffers: a bad mark gives an empty list; records whose
// lengths or texts do not hold are dropped with the rest.
TEST_F(Alerts, DamagedSavedBuffers) {
  // Builds one saved record: state, urgency, a zero byte, empty href and si-id, the label, then
  // the label's closing zero and three empty texts. The length comes first, high byte first, and
  // counts its own two bytes: label "a" gives a body of 10 and the length 12, stored as 00 0C.
  auto record = [](char state, const std::string& label) {
    std::string body = std::string(1, state) + "M" + std::string(1, '\0') + std::string(2, '\0') + label +
                       std::string(4, '\0');
    uint32_t length = static_cast<uint32_t>(body.size() + 2);
    return std::string{static_cast<char>(length >> 8), static_cast<char>(length)} + body;
  };
  // A saved buffer opens with the mark 0xAB and the number of records. The strings are given
  // explicit lengths because they contain zeros. In the bad cases 0xFFF0 claims 65520 bytes, and
  // substr(0, 11) cuts off the last of the record's 12.
  struct Case {
    const char* name;
    std::string bytes;
    const char* labels;
  } cases[] = {
      {"good", std::string("\xAB\x02", 2) + record('N', "a") + record(' ', "b"), "Na; b;"},
      {"bad mark", std::string("\xAC\x01", 2) + record('N', "a"), ""},
      {"count past the records", std::string("\xAB\x03", 2) + record('N', "a"), "Na;"},
      {"zero length", std::string("\xAB\x02", 2) + record('N', "a") + std::string("\0\0NM\0", 5), "Na;"},
      {"length past the end", std::string("\xAB\x01", 2) + std::string("\xFF\xF0", 2) + record('N', "a").substr(2), ""},
      {"a text without its end", std::string("\xAB\x01", 2) + record('N', "a").substr(0, 11), ""},
      {"short", std::string("\xAB", 1), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::fs::Unlink(kRecordStoreFile);
    StartKit();
    // Saved before the first alert call, so that Labels below is what loads the damaged bytes.
    SaveRaw(c.bytes);
    EXPECT_EQ(Labels(), c.labels);
    // The list stays usable.
    EXPECT_GE(Add("", "new"), 1);
    AlertListReset();
    StopKit();
  }
}

}  // namespace
