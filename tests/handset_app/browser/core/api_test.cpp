/*
 * Runs the browser's API layer on a started kit and checks its answers on addresses, history,
 * settings, page groups, provisioning, the home page and memory purging. Fakes stand at the edges:
 * store keys live in a map, and requests are answered from a map of decks when a test pumps the
 * network. Posted events are recorded, so a test dispatches by hand the ones it wants handled. The
 * hooks capture nothing and find their data through static pointers, which must point at live
 * objects whenever a hook runs. Teardown compares the free heap with a baseline, so a block left
 * behind fails the test that leaked it.
 */
#include "handset_app/browser/core/api/browser_api.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/nav/engine.h"
#include "tests/handset_app/browser/core/test_builtin_page.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/core/text_deck.h"
#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// Key stores in memory, counting the write-outs of each store.
struct Stores {
  std::map<std::string, std::string> keys;
  std::map<std::string, int> commits;
  // Returns the pointer by reference so that SetUp can aim it at the fixture's stores and TearDown
  // can null it again. The key hooks have no other way to the running test.
  static Stores*& Current() {
    static Stores* current = nullptr;
    return current;
  }
  // Keeps the colon in the store name: "browser:a" gives "browser:". A key without a colon gives
  // an empty name, since npos + 1 wraps to 0.
  static std::string StoreOf(const char* key) {
    std::string k = key;
    return k.substr(0, k.find(':') + 1);
  }
};

// The kit started on its heap with the API layer's entries, a scripted
// request manager and the text deck reader.
class BrowserApi : public WmlTest {
 public:
  void SetUp() override {
    WmlTest::SetUp();
    InstallTestBuiltinPage();
    Stores::Current() = &stores;
    BrowserStoreKeyOps ops = browser_StoreKeys();
    // Takes the length from the block and not from a terminator, so the stored string holds
    // exactly the bytes written, a trailing zero included.
    ops.Set = [](const char* key, HZN32MID value) {
      Stores::Current()->keys[key].assign(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
      return 0;
    };
    // Each hit hands out a newly allocated copy, which has to be released again for the heap
    // comparison in TearDown to hold.
    ops.Get = [](const char* key) {
      auto& k = Stores::Current()->keys;
      auto found = k.find(key);
      if (found == k.end()) return kNoMID;
      HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(found->second.size()), 0);
      std::memcpy(HZN32GetMIDData(mid), found->second.data(), found->second.size());
      return mid;
    };
    ops.Delete = [](const char* key) {
      Stores::Current()->keys.erase(key);
      return 0;
    };
    // Writes to "tmp:" keys are left out of the count, so commits holds entries for the other
    // stores alone.
    ops.Commit = [](const char* key) {
      if (Stores::StoreOf(key) != "tmp:") ++Stores::Current()->commits[Stores::StoreOf(key)];
      return 0;
    };
    // The key hooks, the deck reader and the network must be in place before the modules start,
    // because start-up code may already read settings or ask for pages.
    browser_InstallStoreKeys(ops);
    InstallDeckReader();
    net = std::make_unique<ScriptedNet>();
    net->ServeSite(&site);
    BrowserGlobalsReset();
    BrowserApiInstall();
    NavEngineInit();
    BrowserModulesStart();
    BrowserModulesStartLate();
    // Start-up may post events and commit stores. Clearing both records here lets the tests count
    // from zero.
    events.posted.clear();
    stores.commits.clear();
  }
  void TearDown() override {
    // Outstanding replies are delivered while the modules still run. The heap is compared only
    // after the modules, the root interaction and the network have gone, as each of them can hold
    // blocks.
    net->Pump();
    BrowserModulesStop();
    BrowserModulesStopLate();
    InteractionSetRoot(kNoMID);
    net.reset();
    browser_InstallStoreKeys(saved);
    Stores::Current() = nullptr;
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  // The pump delivers the scripted reply, and only then is event 66 dispatched, so the API layer
  // handles it with the new deck already there.
  void Show(const char* url) {
    BrowserGoUrl(url);
    net->Pump();
    BrowserApiDispatch(66, 0);
  }
  // Counts by class alone; the code posted with the event is ignored.
  int Posted(uint16_t cls) const {
    int n = 0;
    for (const auto& p : events.posted) n += p.first == cls ? 1 : 0;
    return n;
  }

  Stores stores;
  // Filled when the fixture is constructed, which is before SetUp installs the fakes, so it holds
  // the operations TearDown has to put back.
  BrowserStoreKeyOps saved = browser_StoreKeys();
  std::unique_ptr<ScriptedNet> net;
  // Deck text by URL. The network gets the address of this map, so pages added in a test body are
  // served too. The map is destroyed before net would be, which is why TearDown resets net itself.
  std::map<std::string, std::string> site;
};

TEST_F(BrowserApi, AShownDeckGivesItsUrlTitleAndHistory) {
  site["http://h/a.wml"] = "cards=a|a.title=Welcome";
  site["http://h/b.wml"] = "cards=b|b.title=Second";
  char buffer[161];
  EXPECT_EQ(BrowserCopyCurrentUrl(buffer, 161), 0);  // nothing shown yet
  EXPECT_EQ(BrowserCopyCurrentTitle(buffer, 161), 0);
  Show("http://h/a.wml");
  // Lengths include the terminator: the address has 14 characters and gives 15, and "Welcome" has
  // 7 and gives 8.
  EXPECT_EQ(BrowserCopyCurrentUrl(buffer, 161), 15);
  EXPECT_STREQ(buffer, "http://h/a.wml");
  EXPECT_EQ(BrowserCopyCurrentTitle(buffer, 161), 8);
  EXPECT_STREQ(buffer, "Welcome");
  Show("http://h/b.wml");
  EXPECT_EQ(BrowserHistoryCount(), 2);
  EXPECT_EQ(BrowserHistoryIndex(), 1);
  uint16_t length = 0;
  // With a null buffer the call only reports the length needed.
  ASSERT_EQ(BrowserHistoryGetUrl(0, nullptr, &length), 1);
  EXPECT_EQ(length, 15);
  // The length goes in as the buffer's capacity and comes out as the length used, so it is set
  // again before the copy.
  length = sizeof buffer;
  ASSERT_EQ(BrowserHistoryGetTitle(0, buffer, &length), 1);
  EXPECT_STREQ(buffer, "Welcome");
  // Two entries have the indexes 0 and 1, so 2 is past the end.
  EXPECT_EQ(BrowserHistoryGetTitle(2, buffer, &length), 0);
  // A reload goes past the cache.
  NavHandleEvent(42, 0);
  net->Pump();
  // Two shows and the reload make three requests; a reload answered from the cache would leave
  // two. It also adds no history entry.
  ASSERT_EQ(net->requests.size(), 3u);
  EXPECT_EQ(net->requests[2].url, "http://h/b.wml");
  EXPECT_EQ(net->requests[2].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(BrowserHistoryCount(), 2);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(BrowserApi, CurrentUrlCopiesOnlyHttpAndCutsToTheBuffer) {
  // Addresses kept as given, so that the copy's own prefix test is what
  // refuses "HTTP:".
  BrowserNeighbours n = browser_Neighbours();
  n.UrlNormalise = [](HZN32MID) {};
  browser_InstallNeighbours(n);
  const std::pair<const char*, uint16_t> urls[] = {
      {"http://h/ab", 12}, {"https://h/", 11}, {"HTTP://h/ab", 0}, {"file:///x", 0}, {"internal:x", 0}};
  for (const auto& [url, expected] : urls) {
    site[url] = "cards=a";
    Show(url);
    char buffer[161];
    EXPECT_EQ(BrowserCopyCurrentUrl(buffer, 161), expected) << url;
  }
  Show("http://h/ab");
  // The z filling would show a missing terminator: a size of 5 leaves room for "http" and its
  // zero. A null buffer of size 0 gets the full length, 12, instead of a cut one.
  char cut[8] = "zzzzzzz";
  EXPECT_EQ(BrowserCopyCurrentUrl(cut, 5), 5);
  EXPECT_STREQ(cut, "http");
  EXPECT_EQ(BrowserCopyCurrentUrl(nullptr, 0), 12);
}

TEST_F(BrowserApi, SettingsAndTheirDeferredCommit) {
  SettingSetData("browser:a", "x", 2, 0);
  EXPECT_EQ(stores.keys.count("browser:a"), 1u);
  // Null data of length 0 removes the key instead of storing an empty value.
  SettingSetData("browser:a", nullptr, 0, 0);
  EXPECT_EQ(stores.keys.count("browser:a"), 0u);
  SettingSetData("tmp:t", "x", 2, 1);
  EXPECT_EQ(stores.commits.count("tmp:"), 0u);
  // Of these texts only "0" reads as false; even the word "false" gives 1. A key that does not
  // exist gives 0.
  const std::pair<const char*, int> bools[] = {{"0", 0}, {"1", 1}, {"false", 1}, {"", 1}};
  for (const auto& [text, expected] : bools) {
    SettingSetData("browser:b", text, static_cast<uint16_t>(std::strlen(text) + 1), 0);
    EXPECT_EQ(SettingGetBool("browser:b"), expected) << text;
  }
  EXPECT_EQ(SettingGetBool("browser:absent"), 0);
  SettingSetInt("browser:n", -42, 0);
  EXPECT_EQ(SettingGetInt("browser:n", 7), -42);
  EXPECT_EQ(SettingGetInt("browser:absent", 7), 7);
  EXPECT_EQ(SettingGetLong("browser:absent"), 0);
  // Two "browser:" changes and one "mark:" change: one event, one write each.
  stores.commits.clear();
  SettingNoteChange("browser:x");
  SettingNoteChange("browser:y");
  SettingNoteChange("mark:z");
  EXPECT_EQ(Posted(kClassSettingsCommit), 1);
  BrowserApiDispatch(kClassSettingsCommit, 0);
  EXPECT_EQ(stores.commits["browser:"], 1);
  EXPECT_EQ(stores.commits["mark:"], 1);
  // The first dispatch used up the pending changes, so a second one writes nothing and the count
  // stays at 1.
  BrowserApiDispatch(kClassSettingsCommit, 0);
  EXPECT_EQ(stores.commits["browser:"], 1);
}

TEST_F(BrowserApi, ImageLimitScalesWithTheHeap) {
  // The limit does not fall below 120 on the smaller heaps, and 100000 bytes above 350000 add 10
  // to it. The globals already hold the value worked out for the real heap.
  EXPECT_EQ(BrowserImageLimit(350000), 120);
  EXPECT_EQ(BrowserImageLimit(100000), 120);
  EXPECT_EQ(BrowserImageLimit(450000), 130);
  EXPECT_EQ(browser_globals_ptr->imageLimit, BrowserImageLimit(HZN32HeapBytes()));
}

TEST_F(BrowserApi, PageGroupsAndTheImageLimitReport) {
  // A result of 1 means that this call opened the group; 0 means that one was already open. The
  // group's id is nonzero exactly while it is open here.
  EXPECT_EQ(PageGroupBegin(), 1);
  uint8_t id = PageGroupGetId();
  EXPECT_NE(id, 0);
  EXPECT_EQ(PageGroupBegin(), 0);
  // A child's pending go keeps the group open unless it is cancelled.
  site["http://h/c.wml"] = "cards=c";
  HZN32MID child = ChildCreate(2, kNoMID);
  InteractionGo(child, "http://h/c.wml", kNoMID, 0);
  // The argument says whether pending goes are cancelled. With 0 the child's go keeps the group
  // alive and the call returns 1; with 1 the group closes and its id returns to 0.
  EXPECT_EQ(BrowserEndPageGroup(0), 1);
  EXPECT_NE(PageGroupGetId(), 0);
  EXPECT_EQ(BrowserEndPageGroup(1), 0);
  EXPECT_EQ(PageGroupGetId(), 0);
  net->Pump();
  // An image refused for the limit is reported once when the group ends.
  PageGroupBegin();
  gMaxImageCountExceeded = 1;
  events.posted.clear();
  BrowserEndPageGroupNow();
  EXPECT_EQ(events.posted, (std::vector<std::pair<uint16_t, uint32_t>>{{kClassImageLimit, kCodeImageLimit}}));
  // A second group without a refused image must not add a report, which shows that ending the
  // first one cleared the mark.
  PageGroupBegin();
  BrowserEndPageGroupNow();
  EXPECT_EQ(Posted(kClassImageLimit), 1);
}

TEST_F(BrowserApi, BootProvisioningOnRestartEvents) {
  site["rozede:///prov"] = "prov";
  // Event 88 needs both the trust setting and "browser:boot.restart", while event 94 goes out with
  // trust alone. The request count therefore stays at 0 twice, then becomes 1 and 2.
  BrowserApiDispatch(88, 0);
  EXPECT_TRUE(net->requests.empty());  // not trusted
  SettingSetPrimProvTrusted(1);
  BrowserApiDispatch(88, 0);
  EXPECT_TRUE(net->requests.empty());  // "browser:boot.restart" is false
  BrowserApiDispatch(94, 0);
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].url, "rozede:///prov");
  EXPECT_EQ(net->requests[0].Header("Cache-Control"), "no-cache");
  SettingSetBool("browser:boot.restart", 1, 0);
  BrowserApiDispatch(88, 0);
  EXPECT_EQ(net->requests.size(), 2u);
  net->Pump();
}

TEST_F(BrowserApi, TheHomePageIsMarkedAsHome) {
  site["http://h/home.wml"] = "cards=h";
  site["http://h/other.wml"] = "cards=o";
  // The length 18 is the 17 characters of the address and the terminator.
  SettingSetData("browser:homepage", "http://h/home.wml", 18, 0);
  BrowserApiDispatch(92, 0);  // restart: the cached home URL is refreshed
  BrowserGoHome();
  net->Pump();
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(BrowserGetRootUrlMID())), "http://h/home.wml");
  EXPECT_NE(WI(BrowserGetRoot())->activation.flags & kActivationHome, 0);
  Show("http://h/other.wml");
  EXPECT_EQ(WI(BrowserGetRoot())->activation.flags & kActivationHome, 0);
  // The home mark follows the address and not the way there: an ordinary go to the home URL sets
  // it as BrowserGoHome does.
  Show("http://h/home.wml");
  EXPECT_NE(WI(BrowserGetRoot())->activation.flags & kActivationHome, 0);
}

TEST_F(BrowserApi, AnUntitledEntryHasNoHistoryTitle) {
  site["http://h/u.wml"] = "cards=a";
  Show("http://h/u.wml");
  char buffer[32];
  uint16_t length = sizeof buffer;
  EXPECT_EQ(BrowserHistoryGetTitle(0, buffer, &length), 0);
  EXPECT_EQ(BrowserNotImplemented(0, 0, 0), -1);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0].lineNumber, 440);
}

}  // namespace

namespace {

struct ProxyLog {
  std::vector<std::string> seen;
  // How many entries the global history fake can still give up.
  int drops = 1;
  static ProxyLog*& Current() {
    static ProxyLog* current = nullptr;
    return current;
  }
};

}  // namespace

TEST_F(BrowserApi, GoesAreNormalisedAndSentThroughTheirUrlsProxy) {
  ProxyLog log;
  ProxyLog::Current() = &log;
  BrowserNeighbours n = browser_Neighbours();
  // Lowers the text in place, which is possible because the length stays the same.
  n.UrlNormalise = [](HZN32MID url) {
    for (char* c = static_cast<char*>(HZN32GetMIDData(url)); *c != '\0'; ++c) *c = static_cast<char>(std::tolower(*c));
  };
  n.ProxyForUrl = [](HZN32MID url) {
    ProxyLog::Current()->seen.push_back(std::string("for ") + static_cast<const char*>(HZN32GetMIDData(url)));
    return 7u;
  };
  n.ProxyRelease = [](uint32_t proxy) { ProxyLog::Current()->seen.push_back("release " + std::to_string(proxy)); };
  n.ProxyHomePageMID = [](int selector) { return selector == 1 ? MemNewStringMID("http://proxy/second") : kNoMID; };
  browser_InstallNeighbours(n);
  site["http://h/a.wml"] = "cards=a";
  Show("HTTP://H/A.WML");
  ASSERT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(net->requests[0].url, "http://h/a.wml");
  // The proxy is asked for with the lowered address, so normalising comes first. The handle 7 it
  // returned is released once, after use.
  EXPECT_EQ(log.seen, (std::vector<std::string>{"for http://h/a.wml", "release 7"}));
  // The first proxy home page when there is one, else the second.
  HZN32MID home = BrowserGetProxyHomePageMID();
  ASSERT_NE(home, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(home)), "http://proxy/second");
  // The caller owns the returned string and has to release it.
  HZN32MemDecUseCount(home);
  ProxyLog::Current() = nullptr;
}

TEST_F(BrowserApi, PurgingDropsAGlobalHistoryEntryBeforeTheHomeDocument) {
  ProxyLog log;
  ProxyLog::Current() = &log;
  BrowserNeighbours n = browser_Neighbours();
  // Returns the count before lowering it, so the first purge sees 1 and the next sees 0.
  n.GlobalHistoryDropOne = [] { return ProxyLog::Current()->drops > 0 ? ProxyLog::Current()->drops-- : 0; };
  browser_InstallNeighbours(n);
  site["http://h/a.wml"] = "cards=a";
  Show("http://h/a.wml");
  EXPECT_EQ(BrowserPurgeMemory(), 1);  // one global history entry went
  EXPECT_EQ(log.drops, 0);
  EXPECT_EQ(BrowserPurgeMemory(), 0);  // nothing left to free
  ProxyLog::Current() = nullptr;
}
