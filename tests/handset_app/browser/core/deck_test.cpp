// The kit with its compiled WML deck reader: decks compiled by xml2wbxml
// from WML in tests/, served by the scripted request manager, driven
// through the API entries.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "tests/handset_app/browser/core/test_builtin_page.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/script/install.h"
#include "handset_app/browser/nav/engine.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/handset_app/browser/core/scripted_net.h"

namespace {

std::string Compiled(const char* name) {
  std::ifstream in(std::string(KIT_DECK_DIR) + "/" + name + "c", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class KitDecks : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    area.assign(512 * 1024 / 4, 0);
    ops = browser_StoreKeys();
    net = std::make_unique<ScriptedNet>();
    net->ServeSite(&site);
    WmlDeckQueriesInstall();
    BrowserScriptInstall();
    NavEngineInit();
    InstallTestBuiltinPage();
    ASSERT_EQ(UPStart(area.data(), 512 * 1024, kKitRevisions), 1);
    EXPECT_FALSE(rec.Has(kErrorHdrRevisions));
    site["http://h/start.wml"] = Compiled("start.wml");
    site["http://h/hop.wml"] = Compiled("hop.wml");
    site["http://h/menu.wml"] = Compiled("menu.wml");
    site["http://h/loopa.wml"] = Compiled("loopa.wml");
    site["http://h/loopb.wml"] = Compiled("loopb.wml");
    ASSERT_FALSE(site["http://h/start.wml"].empty());
  }
  void TearDown() override {
    net->Pump();
    UPStop(nullptr);
    net.reset();
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallStoreKeys(ops);
    BrowserEarlyGlobalsClear();
  }
  void Drive() {
    for (int turn = 0; turn < 50; ++turn) {
      int answered = net->Pump();
      // An event run may start requests: the kit is done only when it is
      // idle and the network has nothing to answer.
      if (UPProcessEvents(0) == 1 && answered == 0 && net->Pump() == 0) break;
    }
  }
  // A go as WAP control posts it: a start kind (5 before a go-to), then
  // the URL; each post runs the kit until it is idle.
  void Go(const char* url, uint16_t startKind = 5) {
    ASSERT_EQ(UPPostEvent(0, startKind), 0);
    Drive();
    ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)), 0);
    Drive();
  }
  std::string Url() {
    char buffer[161];
    return UPGetCurrentUrl(buffer, 161) != 0 ? buffer : "";
  }
  std::string Title() {
    char buffer[161];
    return UPGetCurrentTitle(buffer, 161) != 0 ? buffer : "";
  }

  KitRecorder rec;
  std::vector<uint32_t> area;
  BrowserStoreKeyOps ops;
  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::string> site;
};

TEST_F(KitDecks, AttributeTextsMatchTheSourceDeck) {
  std::string bytes = Compiled("menu.wml");
  HZN32MID deck = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  std::memcpy(HZN32GetMIDData(deck), bytes.data(), bytes.size());
  WmlDeck d;
  ASSERT_TRUE(d.Open(deck));
  EXPECT_TRUE(d.TagIs(d.Root(), "wml"));
  WbxmlPos main = d.FirstCard();
  WbxmlPos news = d.NextNamed(main, "card");
  std::string text;
  struct Case {
    WbxmlPos element;
    const char* name;
    const char* value;
  };
  WbxmlPos p = d.Child(main, "p");
  std::vector<WbxmlPos> links;
  for (WbxmlPos c : d.Children(p)) {
    if (d.TagIs(c, "a")) links.push_back(c);
  }
  ASSERT_EQ(links.size(), 2u);
  WbxmlPos go = d.Child(d.Child(main, "do"), "go");
  const Case cases[] = {
      {main, "id", "main"},
      {main, "title", "Main menu"},
      {main, "newcontext", "true"},
      {news, "title", "News"},
      {d.Child(main, "timer"), "value", "50"},
      {p, "align", "center"},
      {links[0], "href", "#news"},
      {links[1], "href", "http://wap.example.com/mail.wml"},
      {d.Child(main, "do"), "type", "accept"},
      {go, "href", "search.wml"},
      {go, "method", "post"},
      {d.Child(go, "postfield"), "value", "$(x)"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(d.Attribute(c.element, c.name, &text)) << c.name;
    EXPECT_EQ(text, c.value) << c.name;
  }
  std::string content;
  EXPECT_TRUE(d.Meta("Cache-Control", &content));
  EXPECT_EQ(content, "max-age=60");
  EXPECT_FALSE(d.Attribute(main, "ontimer", nullptr));
  HZN32MemDecUseCount(deck);
}

TEST_F(KitDecks, ACompiledDeckIsShownAndItsVisitsCounted) {
  Go("http://h/start.wml");
  EXPECT_EQ(Url(), "http://h/start.wml");
  EXPECT_EQ(Title(), "Start page");
  HZN32MID root = BrowserGetRoot();
  EXPECT_EQ(WI(root)->activation.timerDelay, 5000u);
  EXPECT_EQ(WI(root)->activation.windowKind, 3u);
  // A card reached by its fragment, in a dialog window.
  Go("http://h/start.wml#second");
  EXPECT_EQ(Title(), "Second card");
  EXPECT_EQ(WI(root)->activation.windowKind, 1u);
  EXPECT_EQ(UPHistoryCount(), 2);
  // A card whose onenterforward goes on: the history gets both.
  Go("http://h/hop.wml");
  EXPECT_EQ(Url(), "http://h/start.wml");
  EXPECT_EQ(Title(), "Second card");
  EXPECT_EQ(UPHistoryCount(), 4);
  char buffer[64];
  uint16_t length = sizeof buffer;
  ASSERT_EQ(UPHistoryGetUrl(2, buffer, &length), 1);
  EXPECT_STREQ(buffer, "http://h/hop.wml");
  // A prev returns to the hop card without a fetch and without its
  // forward task.
  size_t fetched = net->requests.size();
  BrowserOutermostEntry(1, [] { return browser_Neighbours().ActionPerform(BrowserGetRoot(), 27, kNoMID, kNoMID, 0); });
  Drive();
  EXPECT_EQ(Url(), "http://h/hop.wml");
  EXPECT_EQ(Title(), "Hop");
  EXPECT_EQ(net->requests.size(), fetched);
  EXPECT_EQ(UPHistoryCount(), 4);
  EXPECT_EQ(UPHistoryIndex(), 2);
  // A reload carries "Cache-Control: no-cache" and keeps the history.
  size_t before = net->requests.size();
  EXPECT_EQ(UPPostEvent(42, 0), 0);
  Drive();
  ASSERT_GT(net->requests.size(), before);
  EXPECT_EQ(net->requests[before].Header("Cache-Control"), "no-cache");
  EXPECT_EQ(net->requests[before].url, "http://h/hop.wml");
  EXPECT_EQ(UPHistoryCount(), 4);
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

TEST_F(KitDecks, AnOnEnterForwardLoopEndsOnTheBuiltInPage) {
  Go("http://h/loopa.wml");
  HZN32MID root = BrowserGetRoot();
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(BrowserGetRootUrlMID())), "internal:loop");
  EXPECT_EQ(Title(), "Browser");
  EXPECT_EQ(net->requests.size(), 12u);
  EXPECT_EQ(WI(root)->enterForwardChain, 0);
  EXPECT_EQ(WI(root)->eventDepth, 0);
  EXPECT_EQ(Url(), "");  // not an http page
  // The built-in page's card, as the deck reader sees it.
  HZN32MID page = HZN32AllocMID(static_cast<uint32_t>(kBuiltinPageSize), 0);
  std::memcpy(HZN32GetMIDData(page), kBuiltinPage, kBuiltinPageSize);
  WmlDeck d;
  ASSERT_TRUE(d.Open(page));
  std::string text;
  ASSERT_TRUE(d.Attribute(d.FirstCard(), "title", &text));
  EXPECT_EQ(text, "Browser");
  EXPECT_NE(d.Child(d.FirstCard(), "do"), 0u);
  HZN32MemDecUseCount(page);
}

}  // namespace
