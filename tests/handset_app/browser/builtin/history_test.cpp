// The history table: visits, paging keys, saving across restarts and
// killed commits, and damaged saved tables.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstring>
#include <string>

#include "handset_app/browser/builtin/history_list.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/text.h"
#include "tests/handset_app/browser/builtin/kit_fixture.h"

namespace {

using builtin_test::StartKit;
using builtin_test::StopKit;

// Without a title the address serves as one. The handles made here are released after the call,
// while Titles() reads the titles later, so the table has to hold on to what it keeps.
void Visit(const std::string& url, uint32_t method = 0, const char* title = nullptr, const char* fragment = nullptr) {
  KitRequestDesc request{};
  request.url.set(HandleFromString(url.c_str()));
  request.method = method;
  HZN32MID t = HandleFromString(title != nullptr ? title : url.c_str());
  HZN32MID f = fragment != nullptr ? HandleFromString(fragment) : kNoMID;
  HistoryAddVisit(&request, kNoMID, t, f, kNoMID);
  HZN32MemDecUseCount(request.url.get());
  HZN32MemDecUseCount(t);
  if (f != kNoMID) HZN32MemDecUseCount(f);
}

// The titles, newest first.
std::string Titles() {
  std::string out;
  const HistoryLink* head = HistoryLinkAt(kMaxHistoryListEntries);
  // The links form a ring through the head slot. The table holds at most 20 entries, so 30 steps
  // are enough for a sound ring and end the walk on one that never returns to the head.
  int guard = 0;
  for (uint8_t i = head->prev; i != kMaxHistoryListEntries && guard < 30; i = HistoryLinkAt(i)->prev, ++guard) {
    out += static_cast<const char*>(HZN32GetMIDData(HistoryLinkAt(i)->title.get()));
    out += ";";
  }
  return out;
}

std::string Key(const char* key) {
  HZN32MID v = StoreKeyGet(kNoMID, "%s", key);
  if (v == kNoMID) return "<none>";
  std::string s(static_cast<const char*>(HZN32GetMIDData(v)), StrLenBounded(static_cast<const char*>(HZN32GetMIDData(v)), HZN32GetMIDSize(v)));
  HZN32MemDecUseCount(v);
  return s;
}

class History : public builtin_test::KitTest {
 protected:
  void Start() {
    StartKit();
    // Comes after StartKit because the saved table is read from the record store that StartKit
    // opens.
    HistoryListInit();
  }
  void Stop() {
    HistoryListReset();
    StopKit();
  }
  // Runs even after a test that has already stopped its kit, as KilledCommitLosesNothing does, so
  // Stop() must bear a second call. The folder goes last, once the store in it is closed.
  void TearDown() override {
    Stop();
    KitTest::TearDown();
  }
};

TEST_F(History, VisitsKeepTwentyDistinctGetPages) {
  Start();
  Visit("http://a/1", 0, "one");
  Visit("http://a/2", 0, "two");
  // The same address and fragment move the existing entry to the front under its new title, so the
  // count stays at two.
  Visit("http://a/1", 0, "one again");
  EXPECT_EQ(Titles(), "one again;two;");
  Visit("http://a/1", 0, "frag", "sec");  // another fragment is another page
  EXPECT_EQ(HistoryCount(), 3);
  // Not added: POST, built-in pages, "proxy:"; "proxys" and case are.
  Visit("http://a/p", 1);
  Visit("internal:historylist/start");
  Visit("proxy:x");
  Visit("HTTPS://s/");
  Visit("proxysomething");
  EXPECT_EQ(Titles(), "proxysomething;HTTPS://s/;frag;one again;two;");
  for (int i = 0; i < 20; ++i) Visit("http://b/" + std::to_string(i));
  EXPECT_EQ(HistoryCount(), 20);
  EXPECT_TRUE(HistoryListValid());
  Visit("http://b/new");
  EXPECT_EQ(HistoryCount(), 20);
  EXPECT_EQ(Titles().substr(0, 25), "http://b/new;http://b/19;");
  EXPECT_EQ(Titles().find("http://b/0;"), std::string::npos);
  HistoryClearAll();
  EXPECT_EQ(HistoryCount(), 0);
  EXPECT_EQ(Titles(), "");
}

TEST_F(History, PagesOfNine) {
  Start();
  for (int i = 1; i <= 12; ++i) Visit("http://p/" + std::to_string(i), 0, ("t" + std::to_string(i)).c_str());
  HistListData data{};
  ASSERT_EQ(HistoryListGet(&data, 9, 0), 9);
  HistoryListWriteKeys(&data);
  EXPECT_EQ(Key("tmp:history..1.title"), "t12");
  EXPECT_EQ(Key("tmp:history..9.title"), "t4");
  EXPECT_EQ(Key("tmp:history..9.bold"), "false");
  // "prev" tells of older entries and "next" of newer ones: with t12 to t4 listed, t3 to t1 remain
  // on the "prev" side.
  EXPECT_EQ(Key("tmp:history.prev"), "true");
  EXPECT_EQ(Key("tmp:history.next"), "false");
  // Older: the three oldest.
  ASSERT_EQ(HistoryListGet(&data, 9, 1), 3);
  // The older page fills only three rows; clearing first keeps row 4 from still showing t9 of the
  // first page.
  HistoryKeysClear();
  HistoryListWriteKeys(&data);
  EXPECT_EQ(Key("tmp:history..1.title"), "t3");
  EXPECT_EQ(Key("tmp:history..3.title"), "t1");
  EXPECT_EQ(Key("tmp:history..4.title"), "<none>");
  EXPECT_EQ(Key("tmp:history.prev"), "false");
  EXPECT_EQ(Key("tmp:history.next"), "true");
  // Nothing older.
  EXPECT_EQ(HistoryListGet(&data, 9, 1), 0);
  // Newer again.
  ASSERT_EQ(HistoryListGet(&data, 9, -1), 9);
  EXPECT_EQ(data.identities[0], HistoryLinkAt(HistoryLinkAt(kMaxHistoryListEntries)->prev)->identity);
  // Removing a listed entry.
  ASSERT_EQ(HistoryRemoveListed(&data, 0), 1);
  EXPECT_EQ(HistoryCount(), 11);
  EXPECT_EQ(HistoryListedUrl(&data, 0), kNoMID);
  HZN32MID url = HistoryListedUrl(&data, 1);
  ASSERT_NE(url, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(url)), "http://p/11");
  HZN32MID mid = HZN32AllocMID(sizeof data, 0);
  std::memcpy(HZN32GetMIDData(mid), &data, sizeof data);
  FreeHistListData(mid);
}

TEST_F(History, SavedAcrossRestarts) {
  Start();
  Visit("http://s/1", 0, "one", "f");
  Visit("http://s/2", 0, "two");
  EXPECT_TRUE(HistoryChanged());
  HistorySaveIfChanged();
  EXPECT_FALSE(HistoryChanged());
  Stop();
  // StartKit builds a fresh heap, so the titles below can come only from the record store.
  Start();
  EXPECT_EQ(Titles(), "two;one;");
  EXPECT_TRUE(HistoryListValid());
  // The handles are new after the restart, so the identity has to follow from the contents of
  // address and fragment; otherwise this visit would add a third entry.
  Visit("http://s/1", 0, "one", "f");  // the same identity after the reload
  EXPECT_EQ(Titles(), "one;two;");
}

TEST_F(History, SecurityPromptSetting) {
  Start();
  // With nothing stored yet, the prompt counts as on.
  EXPECT_EQ(NavSecurityPromptOn(), 1);
  HZN32MID off = HandleFromString("OFF");
  StoreKeySet(kNoMID, off, "browser:ui.SecurityPrompt");
  EXPECT_EQ(NavSecurityPromptOn(), 0);
  HZN32MemDecUseCount(off);
  HZN32MID on = HandleFromString("ON");
  StoreKeySet(kNoMID, on, "browser:ui.SecurityPrompt");
  EXPECT_EQ(NavSecurityPromptOn(), 1);
  HZN32MemDecUseCount(on);
}

// A save killed at each of its writes: after the restart the table is the
// old or the new one, whole.
TEST_F(History, KilledCommitLosesNothing) {
  bool completed = false;
  bool sawOld = false, sawNew = false;
  for (int killAt = 1; !completed && killAt < 40; ++killAt) {
    SCOPED_TRACE(killAt);
    // Each round begins with a new store, so the old table is "b;a;" whatever the last round left.
    plat::fs::Unlink(kRecordStoreFile);
    Start();
    Visit("http://k/1", 0, "a");
    Visit("http://k/2", 0, "b");
    HistorySaveIfChanged();
    Stop();
    // Forked while the kit is stopped, so that the child opens the store itself and shares no open
    // one with the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Start();
      // Set after Start(), so that only writes from here on count. The countdown ends the process
      // before the chosen write is passed on: with 1, nothing of the save is written.
      builtin_test::writesLeft = killAt;
      Visit("http://k/3", 0, "c");
      HistorySaveIfChanged();
      // Status 1 means the save ran to its end, while the countdown exits with 0. _exit also keeps
      // the child from running the fixture's TearDown, which would delete the folder the parent
      // still uses.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    completed = WEXITSTATUS(status) == 1;
    Start();
    std::string t = Titles();
    EXPECT_TRUE(t == "b;a;" || t == "c;b;a;") << t;
    sawOld = sawOld || t == "b;a;";
    sawNew = sawNew || t == "c;b;a;";
    Stop();
  }
  // Fails if the save takes 39 writes or more, since the last round kills at the 39th.
  EXPECT_TRUE(completed);
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

// Damaged saved tables are dropped whole at start.
TEST_F(History, DamagedSavedTables) {
  Start();
  Visit("http://d/1", 0, "a");
  Visit("http://d/2", 0, "b");
  HistoryTableSave();
  HZN32MID header = StoreKeyGet(kNoMID, "hist:save.header");
  HZN32MID data = StoreKeyGet(kNoMID, "hist:save.data");
  // Copied with explicit sizes because the saved bytes may contain NULs, and before Stop() takes
  // the handles' heap out of use.
  std::string h(static_cast<const char*>(HZN32GetMIDData(header)), HZN32GetMIDSize(header));
  std::string d(static_cast<const char*>(HZN32GetMIDData(data)), HZN32GetMIDSize(data));
  HZN32MemDecUseCount(header);
  HZN32MemDecUseCount(data);
  Stop();
  // Takes the string by value, so h and d stay whole and each case carries one damage only.
  // Flipping a bit with d[8] ^ 1 gives a different identity byte whatever the saved one was.
  auto withByte = [](std::string s, size_t at, char value) {
    s[at] = value;
    return s;
  };
  // Slot 0's fixed part starts at 4; slot 20 (the head) is last.
  struct Case {
    const char* name;
    std::string header, data;
  } cases[] = {
      {"count too high", h, withByte(d, 3, 21)},
      {"count off by one", h, withByte(d, 3, 1)},
      {"a link past the head", h, withByte(d, 4 + 8, 40)},
      {"a wrong identity", h, withByte(d, 4 + 4, static_cast<char>(d[8] ^ 1))},
      {"a size past the data", withByte(h, 0, 0x7F), d},
      {"short header", h.substr(0, 20), d},
      {"data cut", h, d.substr(0, d.size() - 3)},
      {"data too long", h, d + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // StartKit rather than Start(): the damaged records must be in the store before
    // HistoryListInit reads them.
    StartKit();
    HZN32MID hh = HandleFromBytes(c.header.data(), static_cast<int32_t>(c.header.size()));
    HZN32MID dd = HandleFromBytes(c.data.data(), static_cast<int32_t>(c.data.size()));
    StoreKeySet(kNoMID, hh, "hist:save.header");
    StoreKeySet(kNoMID, dd, "hist:save.data");
    HZN32MemDecUseCount(hh);
    HZN32MemDecUseCount(dd);
    HistoryListInit();
    EXPECT_EQ(HistoryCount(), 0);
    EXPECT_EQ(Titles(), "");
    // A dropped table must leave a working empty ring, not just a count of zero.
    Visit("http://d/3", 0, "c");
    EXPECT_EQ(Titles(), "c;");
    Stop();
  }
}

}  // namespace
