// The kit's persistent store over the device record store in its area
// file: commits killed at each of their writes, restarts of the process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/kit_drive.h"
#include "handset_app/WAP/wctr/record_store.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "handset_app/browser/net/settings_objects.h"
#include "platform/fs/root_fs.h"
#include "tests/handset_app/browser/builtin/kit_fixture.h"

namespace {

// SetAll and Generation both walk this list, so a name added here joins the commit and the check;
// the record count in the kill test has to grow with it.
const char* const kNames[] = {"browser", "cookies", "mark"};

using builtin_test::StartKit;
using builtin_test::StopKit;
using builtin_test::writesLeft;

std::string Value(const char* name, int segment = 0) {
  StoreIndex i = StoreFind(name, 0);
  if (i == kNoStoreIndex) return "<none>";
  std::vector<char> buffer(70000);
  uint32_t n = StoreSegGetData(i, segment, buffer.data(), static_cast<uint32_t>(buffer.size()));
  return std::string(buffer.data(), n);
}

// Each store gets the tag in two segments, 0 and 2, so a record with parts of both generations can
// be told apart. All stores then go out in one list, which is the commit under test.
void SetAll(const std::string& tag) {
  std::vector<StoreIndex> list;
  for (const char* name : kNames) {
    StoreIndex i = StoreFindOrCreate(name, 0);
    std::string v = tag + ":" + name + std::string(300, tag[0]);
    StoreSegSetData(i, 0, v.data(), static_cast<uint32_t>(v.size()));
    StoreSegSetData(i, 2, tag.data(), static_cast<uint32_t>(tag.size()));
    list.push_back(i);
  }
  ASSERT_EQ(StoreWriteList(list.data(), static_cast<int>(list.size())), 1);
}

// "old", "new" or "mixed".
std::string Generation() {
  std::string seen;
  for (const char* name : kNames) {
    std::string v = Value(name);
    std::string g = v.rfind("old:", 0) == 0 ? "old" : v.rfind("new:", 0) == 0 ? "new" : "bad";
    if (g == "bad" || Value(name, 2) != g) return "torn " + std::string(name);
    if (!seen.empty() && seen != g) return "mixed";
    seen = g;
  }
  return seen;
}

class KitStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the real name over the X characters, so folder must be a writable array. Each
    // test gets its own root and so its own store file.
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string err;
    ASSERT_TRUE(plat::fs::SetRoot(folder, &err)) << err;
  }
  void TearDown() override {
    // The kit is stopped before its files are removed. Some tests have already stopped it, so
    // StopKit has to bear a second call.
    StopKit();
    std::string rm = std::string("rm -rf ") + folder;
    EXPECT_EQ(system(rm.c_str()), 0);
  }
  char folder[32] = "/tmp/kitstoreXXXXXX";
};

// A commit of three stores killed at each of its writes (journal, each
// record, the committed flag, the deletes, the journal's end); after the
// restart every store is wholly old or wholly new, all of them alike.
TEST_F(KitStore, CommitKilledAtEachWrite) {
  bool completed = false;
  bool sawOld = false, sawNew = false;
  // Each round allows the commit one more write until a child gets through to the end; the limit
  // of 40 keeps a commit that never completes from looping forever.
  for (int killAt = 1; !completed && killAt < 40; ++killAt) {
    SCOPED_TRACE(killAt);
    // Without the old file, each round begins with the "old" generation alone.
    plat::fs::Unlink(kRecordStoreFile);
    StartKit();
    SetAll("old");
    StopKit();
    // The kit is stopped before the fork, so the child opens the store on its own and shares only
    // the file with the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StartKit();
      // From here the fixture counts down the child's writes and ends the process when they are
      // used up.
      writesLeft = killAt;
      SetAll("new");
      // Reached only if the commit was not cut off. _exit skips the normal clean-up, so the child
      // leaves the test folder to the parent.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 1 comes from the _exit above and means that all writes fitted; a cut-off child ends
    // with another status.
    completed = WEXITSTATUS(status) == 1;
    // This start has to bring the store back to one generation from whatever the child left in the
    // file.
    StartKit();
    std::string g = Generation();
    EXPECT_TRUE(g == "old" || g == "new") << g;
    sawOld = sawOld || g == "old";
    sawNew = sawNew || g == "new";
    // Only the journal and the three stores remain.
    int records = 0;
    // Record ids are never 0 in this walk, as 0 ends it.
    for (uint16_t id = DevStoreFirstRecord(0); id != 0; id = DevStoreNextRecord(0, id)) ++records;
    EXPECT_EQ(records, 4);
    StopKit();
  }
  // Both outcomes must occur over the rounds; otherwise the kills would not have reached both
  // sides of the point where the commit takes effect.
  EXPECT_TRUE(completed);
  EXPECT_TRUE(sawOld);
  EXPECT_TRUE(sawNew);
}

TEST_F(KitStore, OversizedRecordFailsTheWholeCommit) {
  StartKit();
  SetAll("old");
  StoreIndex a = StoreFind("browser", 0), b = StoreFind("cookies", 0);
  // The record's limit covers the header, the store's name and the data, so this is the longest
  // text that still fits.
  std::string exact(kStoreRecordMax - kStoreRecordHeader - (StoreGetName(b, nullptr, 0)), 'x');
  StoreSegSetData(b, 0, exact.data(), static_cast<uint32_t>(exact.size()));
  // Segment 2 still holds the tag from SetAll, and its bytes would count towards the limit.
  StoreSegSetData(b, 2, nullptr, 0);
  EXPECT_EQ(StoreWrite(b), 1);
  StoreSegSetData(a, 0, "new:", 4);
  std::string over = exact + "y";
  StoreSegSetData(b, 0, over.data(), static_cast<uint32_t>(over.size()));
  StoreIndex list[] = {a, b};
  // The first store would fit by itself, but one oversized record refuses the whole list. The
  // restart makes the checks below read the file and not the changed memory.
  EXPECT_EQ(StoreWriteList(list, 2), 0);
  StopKit();
  StartKit();
  EXPECT_EQ(Value("browser").substr(0, 4), "old:");
  EXPECT_EQ(Value("cookies"), exact);
}

TEST_F(KitStore, EdgeCases) {
  StartKit();
  // A store is identified by its name and the number after it, so these are two stores.
  StoreIndex a = StoreFindOrCreate("same", 0), b = StoreFindOrCreate("same", 3);
  EXPECT_NE(a, b);
  EXPECT_EQ(StoreFind("same", 3), b);
  EXPECT_EQ(StoreGetPermID(a), 0);
  // The states seen here are 0 for a new empty store, 1 after a change, 3 once written with its
  // data in memory, and 2 when written but not loaded.
  EXPECT_EQ(StoreGetState(a), 0);
  StoreSegSetData(a, 1, "v", 1);
  EXPECT_EQ(StoreGetState(a), 1);
  EXPECT_EQ(StoreWrite(a), 1);
  EXPECT_EQ(StoreGetState(a), 3);
  // The permanent id is 0 until the first write gives the store a record.
  uint16_t perm = StoreGetPermID(a);
  EXPECT_NE(perm, 0);
  // Unchanged: nothing written.
  EXPECT_EQ(StoreWrite(a), 1);
  EXPECT_EQ(StoreGetPermID(a), perm);
  // Null data of length 0 removes the segment; the store itself stays and is written without it.
  StoreSegSetData(a, 1, nullptr, 0);
  EXPECT_EQ(StoreSegHasData(a, 1), 0);
  EXPECT_EQ(StoreWrite(a), 1);
  StopKit();
  StartKit();
  a = StoreFind("same", 0);
  ASSERT_NE(a, kNoStoreIndex);
  EXPECT_EQ(StoreGetState(a), 2);
  EXPECT_EQ(StoreSegHasData(a, 1), 0);
  // The 5 bytes after the header are the name "same" and its terminator; no segment is left.
  EXPECT_EQ(StorePersistedBytes(a), kStoreRecordHeader + 5);
  // The second store was never written, so the restart loses it.
  EXPECT_EQ(StoreFind("same", 3), kNoStoreIndex);
  int32_t space = 0, count = 0;
  StoreQuotaRemaining(kStoreSubsystemCache, &space, &count);
  // The cache's quota is still whole, so the store written above was not charged to it.
  EXPECT_EQ(space, static_cast<int32_t>(kCacheMaxLimitSpace));
  EXPECT_EQ(count, static_cast<int32_t>(kCacheMaxLimitFiles));
  StoreDelete(a);
  EXPECT_EQ(StoreFind("same", 0), kNoStoreIndex);
}

// Unloading drops a store's segments only when all of them are written; the
// data comes back from the record store when read again.
TEST_F(KitStore, UnloadKeepsWhatIsNotWritten) {
  StartKit();
  StoreIndex written = StoreFindOrCreate("written", 0), dirty = StoreFindOrCreate("dirty", 0);
  StoreSegSetData(written, 1, "kept", 4);
  StoreSegSetData(dirty, 1, "only here", 9);
  ASSERT_EQ(StoreWrite(written), 1);
  // The list may contain kNoStoreIndex, which is passed over.
  StoreIndex list[] = {written, dirty, kNoStoreIndex};
  StoreUnloadIfPersistedList(list, 3);
  EXPECT_EQ(StoreGetState(written), 2);
  EXPECT_EQ(StoreGetState(dirty), 1);
  char buffer[16] = {};
  // The store is in state 2 here, so this read has to fetch the segment from its record first.
  ASSERT_EQ(StoreSegGetData(written, 1, buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "kept");
  ASSERT_EQ(StoreSegGetData(dirty, 1, buffer, sizeof buffer), 9u);
  EXPECT_EQ(std::string(buffer, 9), "only here");
}

// Many stores: the hash table grows and deletions keep every probe run.
TEST_F(KitStore, ManyStoresFoundAfterDeletes) {
  StartKit();
  for (int i = 0; i < 200; ++i) StoreFindOrCreate(("s" + std::to_string(i)).c_str(), i % 5);
  // Every third store goes, from s0 to s198; the loop below then expects s1 and s2 to be found and
  // s3 to be gone.
  for (int i = 0; i < 200; i += 3) StoreDelete(StoreFind(("s" + std::to_string(i)).c_str(), i % 5));
  for (int i = 0; i < 200; ++i) {
    bool gone = i % 3 == 0;
    EXPECT_EQ(StoreFind(("s" + std::to_string(i)).c_str(), i % 5) == kNoStoreIndex, gone) << i;
  }
}

// The kit started on a 512 KiB heap writes settings through its keys,
// is killed in the middle of their commit, restarts and finds its stores
// whole; the values survive a later restart.
TEST_F(KitStore, SettingsSurviveAKilledCommit) {
  StartKit();
  auto setText = [](const char* key, const char* text) {
    HZN32MID v = HZN32AllocMID(static_cast<uint32_t>(std::strlen(text) + 1), 0);
    std::memcpy(HZN32GetMIDData(v), text, std::strlen(text) + 1);
    // Keys are built from a format, so the key is passed as an argument to "%s" and a percent sign
    // in it has no effect. The block is freed here after the call.
    EXPECT_EQ(StoreKeySet(kNoMID, v, "%s", key), 0);
    HZN32FreeMID(v);
  };
  setText("browser:home", "http://old.example/");
  setText("browser:proxy.1.port", "8080");
  setText("tmp:ui.network.inet", "1");
  // The commit covers the key's whole store and not the one key: proxy.1.port is found again after
  // the restart, although only browser:home is named.
  EXPECT_EQ(StoreKeyCommit(kNoMID, "browser:home"), 0);
  // Committing a tmp key reports success, but its values do not survive, as the check for
  // ui.network.inet shows.
  EXPECT_EQ(StoreKeyCommit(kNoMID, "tmp:x"), 0);
  StopKit();
  pid_t child = fork();
  if (child == 0) {
    StartKit();
    setText("browser:home", "http://new.example/");
    writesLeft = 2;  // the journal, then the store's record
    StoreKeyCommit(kNoMID, "browser:home");
    _exit(1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // Status 0 shows that the child was cut off inside the commit; 1 would mean that it had
  // finished.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  StartKit();
  HZN32MID home = StoreKeyGet(kNoMID, "browser:%s", "home");
  ASSERT_NE(home, kNoMID);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(home)), "http://old.example/");
  EXPECT_EQ(StoreKeyCount(kNoMID, '*', "browser:proxy."), 1);
  HZN32MID proxy = StoreKeyFormat(kNoMID, "browser:proxy.");
  HZN32MID child0 = StoreKeyChildName(proxy, '*', 0, 0, nullptr);
  ASSERT_NE(child0, kNoMID);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(child0)), "1");
  EXPECT_EQ(StoreKeyGet(kNoMID, "tmp:ui.network.inet"), kNoMID);
  // The same change is made again without a kill, which shows that the recovered store still takes
  // commits.
  setText("browser:home", "http://new.example/");
  EXPECT_EQ(StoreKeyCommit(kNoMID, "browser:home"), 0);
  StopKit();
  StartKit();
  home = StoreKeyGet(kNoMID, "browser:home");
  ASSERT_NE(home, kNoMID);
  EXPECT_STREQ(static_cast<char*>(HZN32GetMIDData(home)), "http://new.example/");
  EXPECT_EQ(HZN32CheckHeap(), 1);
}

TEST_F(KitStore, CommitAllWritesEveryKeyStoreButTmp) {
  StartKit();
  for (const char* key : {"browser:a", "tmp:currenturl", "hist:b"}) {
    HZN32MID v = HZN32AllocMID(1, 0);
    std::memcpy(HZN32GetMIDData(v), "1", 1);
    EXPECT_EQ(StoreKeySet(kNoMID, v, "%s", key), 0);
    HZN32FreeMID(v);
  }
  // One call covers several stores; of the three keys, the tmp one alone is gone after the
  // restart.
  EXPECT_EQ(StoreKeyCommitAll(), 0);
  StopKit();
  StartKit();
  for (const char* key : {"browser:a", "hist:b"}) {
    HZN32MID v = StoreKeyGet(kNoMID, "%s", key);
    EXPECT_NE(v, kNoMID) << key;
    HZN32MemDecUseCount(v);
  }
  EXPECT_EQ(StoreKeyGet(kNoMID, "tmp:currenturl"), kNoMID);
  StopKit();
}

TEST_F(KitStore, SettingsObjects) {
  StartKit();
  // The table is copied and put back with one entry replaced, so the other device calls keep
  // working.
  BrowserDevOps ops = browser_DevOps();
  ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
    static const char* const present[] = {"napdef..0", "napdef..1", "model"};
    for (const char* p : present) {
      if (std::strcmp(name, p) == 0) {
        // At most *length bytes are copied, so a short buffer gets the start of the value. With a
        // null buffer the size is reported, 4 for "KLD" and its terminator.
        if (buffer != nullptr) std::memcpy(buffer, "KLD", *length < 4 ? static_cast<size_t>(*length) : 4);
        if (buffer == nullptr) *length = 4;
        return 0;
      }
    }
    return kStsMMCBadObject;
  };
  browser_InstallDevOps(ops);
  EXPECT_EQ(ObjectWriteString("browser:title", "Home"), 1);
  int32_t length = 0;
  EXPECT_EQ(ObjectReadData("browser:title", nullptr, &length), 1);
  // The length counts the terminator: "Home" needs 5.
  EXPECT_EQ(length, 5);
  char text[8] = {};
  length = 8;
  EXPECT_EQ(ObjectReadData("browser:title", text, &length), 1);
  EXPECT_STREQ(text, "Home");
  EXPECT_EQ(ObjectWriteInt("browser:count", 77), 1);
  int32_t value = 0;
  EXPECT_EQ(ObjectReadInt("browser:count", &value), 1);
  EXPECT_EQ(value, 77);
  // Writing null removes the object, so the read below finds nothing.
  EXPECT_EQ(ObjectWriteString("browser:title", nullptr), 1);
  length = 0;
  EXPECT_EQ(ObjectReadData("browser:title", nullptr, &length), 0);
  length = 2;
  // Names with the phone: prefix are answered by the device call installed above, which gets the
  // part after the prefix.
  EXPECT_EQ(ObjectReadData("phone:model", text, &length), 1);
  EXPECT_EQ(length, 2);
  // The device's objects open only with '+', while the browser's own settings below are listed
  // with '.'.
  EXPECT_EQ(ObjectEnumOpen("phone:napdef", '.'), kNoMID);
  HZN32MID e = ObjectEnumOpen("phone:napdef", '+');
  ASSERT_NE(e, kNoMID);
  int children = 0;
  char suffix[16];
  while (ObjectEnumNext(e, suffix, sizeof suffix) > 0) {
    // The enumeration returns only the suffix; joined to the parent's name it gives the child's
    // full name.
    std::string child = std::string("phone:napdef") + suffix;
    length = 4;
    char bytes[4];
    if (ObjectReadData(child.c_str(), bytes, &length) == 0) break;
    ++children;
  }
  EXPECT_EQ(children, 2);
  ObjectEnumClose(e);
  ObjectWriteString("browser:proxy.1.port", "80");
  ObjectWriteString("browser:proxy.2.port", "81");
  EXPECT_EQ(ObjectCountChildren("browser:proxy", '.'), 2);
  e = ObjectEnumOpen("browser:proxy", '.');
  ASSERT_NE(e, kNoMID);
  // The result is the suffix's length, 2 for ".1", and 0 once the children are used up.
  EXPECT_EQ(ObjectEnumNext(e, suffix, sizeof suffix), 2);
  EXPECT_STREQ(suffix, ".1");
  EXPECT_EQ(ObjectEnumNext(e, suffix, sizeof suffix), 2);
  EXPECT_EQ(ObjectEnumNext(e, suffix, sizeof suffix), 0);
  ObjectEnumClose(e);
  EXPECT_EQ(HZN32CheckHeap(), 1);
}

// The proxy passwords written to the settings reach the store's file only
// sealed under the device's key; they open again after a restart.
TEST_F(KitStore, AProxyPasswordIsInTheFileOnlySealed) {
  StartKit();
  // The key source is installed before the first write and not again after the restart, so it has
  // to outlast StopKit.
  ProvSecretsInstallKey(wctr_ProxySecretKey);
  const char* const names[] = {"browser:pxlogical..0.pxauthinfo..0.pxauth-pw", "browser:pxlogical..0.proxy-pw",
                               "browser:pxlogical..0.basauth-pw"};
  for (const char* name : names) {
    ASSERT_EQ(BrowserObjectWrite(name, "walnut", 7), 0) << name;
    ASSERT_EQ(StoreKeyCommit(kNoMID, "%s", name), 0) << name;
  }
  StopKit();
  std::ifstream in(std::string(folder) + kRecordStoreFile, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // An empty file would also pass the search below, so it is ruled out first.
  ASSERT_GT(file.size(), 0u);
  EXPECT_EQ(file.find("walnut"), std::string::npos);
  StartKit();
  for (const char* name : names) {
    HZN32MID stored = StoreKeyGet(kNoMID, "%s", name);
    ASSERT_NE(stored, kNoMID) << name;
    std::string plain;
    // The flag starts as true, so the check below proves that the call has set it to false.
    bool clear = true;
    EXPECT_TRUE(ProvSecretOpen(name, static_cast<const char*>(HZN32GetMIDData(stored)), &plain, &clear)) << name;
    EXPECT_FALSE(clear) << name;
    EXPECT_EQ(plain, "walnut") << name;
    HZN32MemDecUseCount(stored);
  }
  // The two sealing keys differ.
  uint8_t proxy[32], wallet[32];
  ASSERT_EQ(wctr_ProxySecretKey(proxy), 1);
  ASSERT_EQ(wctr_WalletKey(wallet), 1);
  EXPECT_NE(std::memcmp(proxy, wallet, sizeof proxy), 0);
  // The key source is shared by the whole process, so it is taken out again for the tests that
  // follow.
  ProvSecretsInstallKey(nullptr);
}

}  // namespace
