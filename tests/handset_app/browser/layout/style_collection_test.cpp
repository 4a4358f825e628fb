// The style sheets of compiled pages: the sheets a head takes, their rules
// in the drawables, the collection kept while nothing arrives, and the
// page laid out again once its linked sheets have come in.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "handset_app/browser/builtin/builtin_decks.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/style_collection.h"
#include "handset_app/browser/nav/show.h"
#include "tests/handset_app/browser/core/scripted_net.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace layout_testing {
namespace {

// Both are file-level because the refresh hook installed in SetUp captures nothing and so can't
// reach the fixture. They outlive each test's fixture, which is why SetUp resets them.
int gRelayouts = 0;
HZN32MID gRelaidOut = kNoMID;

// Fixture that lays pages out against a scripted net. A request is answered only when a test pumps
// the net, so a test can look at the page between the request and the arrival. The refresh hook
// merely counts; the second layout happens when the test calls Relayout itself.
class StyleSheets : public PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    // Saved after the base SetUp and before anything is installed here, so that TearDown puts back
    // exactly what the base class had set up.
    savedKit = browser_Neighbours();
    LayoutNeighbours n = layout_Neighbours();
    StyleCollectionFillNeighbours(&n);
    n.UIRefreshContent = [](HZN32MID interaction) {
      ++gRelayouts;
      gRelaidOut = interaction;
    };
    layout_InstallNeighbours(n);
    StyleCollectionInstall();
    BrowserDevOps ops = browser_DevOps();
    // Serves resource ids from the built-in table. The id is narrowed to 16 bits for the lookup,
    // and the length is written only when the caller passes somewhere to put it.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      uint32_t size = 0;
      const char* text = BuiltinResourceFind(static_cast<uint16_t>(id), &size);
      if (length != nullptr) *length = static_cast<int32_t>(size);
      return text;
    };
    browser_InstallDevOps(ops);
    net = std::make_unique<ScriptedNet>();
    // The net is given the map's address, so a test can still add sheets to the site after SetUp,
    // as long as it does so before pumping.
    net->ServeSite(&site);
    gRelayouts = 0;
    gRelaidOut = kNoMID;
    ShowInit(0);
  }
  // Runs in dependency order: requests still in flight are answered while the show context exists,
  // then the sheets are dropped, then the show ends and the use count on the interaction is given
  // up. The net goes before the neighbours are restored, and the base class is torn down last. A
  // test that never called Show skips the middle part.
  void TearDown() override {
    net->Pump();
    ShowStyleSheetsDrop();
    if (shown != kNoMID) {
      ShowEnd();
      ShowForget();
      InteractionDecUseCount(shown);
    }
    net.reset();
    browser_InstallNeighbours(savedKit);
    PageLayoutFixture::TearDown();
  }

  // A page shown in an interaction: the show context exists.
  void Show() {
    shown = InteractionNew(0, 0, 0, nullptr, nullptr, nullptr, kNoMID);
    // A failed ASSERT here leaves only Show, not the calling test. The member then stays kNoMID
    // and TearDown has nothing to release.
    ASSERT_NE(shown, kNoMID);
    ShowBegin(shown);
  }

  // Lays the page out again, handing the list's collection on as the
  // previous one (as the window manager does for the same page).
  void Relayout() {
    // Takes a use count of its own before the list is cleared, so the collection survives the
    // clear. It isn't released here: it travels with the request, and a later test checks that the
    // list's count is the only one left.
    HZN32MID previous = List()->styles ? HZN32MemIncUseCount(List()->styles.get()) : kNoMID;
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
    LayoutRequest request{};
    request.kind = kLayoutNestedPage;
    request.width = 124;
    request.height = 100;
    request.fresh = 1;
    request.previousStyles = previous;
    LayoutPage(list, ElementRef{}, &deck, &request);
  }

  // The style of the first string drawable with the text; null when none.
  const TextStyle* StyleOf(const std::string& text) const {
    // Compares the whole text of a run, so spaces matter: the text after a span is found as "
    // plain", not "plain". The pointer leads into the drawable's own data, so don't hold it across
    // a Relayout.
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const DrawableHeader* h = DrawableAt(d);
      if (h->m_type == kTypeString && DrawTextChars(DrawableRun(d)) == text) return &GetStringData(d)->style;
    }
    return nullptr;
  }
  // 0xDEAD stands for "no such run". It equals none of the three colours used below, so a missing
  // run fails an equality check instead of crashing on a null style.
  uint32_t ColourOf(const std::string& text) const {
    const TextStyle* s = StyleOf(text);
    return s != nullptr ? s->colour : 0xDEAD;
  }
  std::vector<std::string> Requested() const {
    std::vector<std::string> out;
    for (const RecordedRequest& r : net->requests) out.push_back(r.url);
    return out;
  }
  // Gives -1 when no page is shown, to keep that case apart from 0, where every request has been
  // answered.
  int Outstanding() const { return shown != kNoMID ? WI(shown)->user.cssRequestCount : -1; }

  BrowserNeighbours savedKit;
  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::string> site;
  HZN32MID shown = kNoMID;
};

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kGreen = 0x00FF00;
constexpr uint32_t kBlue = 0x0000FF;

TEST_F(StyleSheets, EmbeddedRulesGiveColourSizeAndDisplay) {
  Open("<html><head><style>em { color: #ff0000 } .big { font-size: 20px } .gone { display: none }</style>"
       "</head><body><p><em>red</em> <span class=\"big\">big</span> plain</p><p class=\"gone\">hidden</p>"
       "</body></html>");
  Layout();
  EXPECT_EQ(ColourOf("red"), kRed);
  ASSERT_NE(StyleOf("big"), nullptr);
  EXPECT_EQ(StyleOf("big")->size, 20);
  ASSERT_NE(StyleOf(" plain"), nullptr);
  EXPECT_NE(StyleOf(" plain")->size, 20);
  EXPECT_EQ(StyleOf("hidden"), nullptr);
  EXPECT_TRUE(net->requests.empty());
}

// Both em rules have the same weight, so the later one in document order wins, whatever the order
// of arrival: linked blue, then embedded red, gives red. Only the linked sheet has a strong rule,
// so green there proves that the sheet was applied.
TEST_F(StyleSheets, LinkedSheetArrivesLaterAndComesBeforeTheStyleElement) {
  Show();
  site["http://h/a.css"] = "em { color: #0000ff } strong { color: #00ff00 }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/a.css\"/><style>em { color: #ff0000 }</style></head>"
       "<body><p><em>em</em> <strong>strong</strong></p></body></html>");
  Layout();
  EXPECT_EQ(Requested(), std::vector<std::string>{"http://h/a.css"});
  EXPECT_EQ(Outstanding(), 1);
  // Laid out first without the linked sheet.
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_NE(ColourOf("strong"), kGreen);
  EXPECT_EQ(gRelayouts, 0);
  net->Pump();
  EXPECT_EQ(Outstanding(), 0);
  EXPECT_EQ(gRelayouts, 1);
  EXPECT_EQ(gRelaidOut, shown);
  // The arrival raises the flag and the next layout clears it.
  EXPECT_TRUE((ShowState().flags & kShowStyleChanged) != 0);
  Relayout();
  EXPECT_TRUE((ShowState().flags & kShowStyleChanged) == 0);
  // The style element's rule comes after the linked sheet's.
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_EQ(ColourOf("strong"), kGreen);
  // Not asked for again.
  EXPECT_EQ(net->requests.size(), 1u);
}

// "alternate stylesheet" is refused although it contains the right word. In the media lists
// handheld is accepted in first place ("handheld, print") but not in second ("screen, handheld").
TEST_F(StyleSheets, LinksAreTakenByRelationTypeAndMedia) {
  struct Case {
    const char* attributes;
    bool taken;
  } cases[] = {
      {"rel=\"stylesheet\"", true},
      {"rel=\"StyleSheet\"", true},
      {"rel=\"alternate stylesheet\"", false},
      {"rel=\"icon\"", false},
      {"", false},
      {"rel=\"stylesheet\" type=\"text/css\"", true},
      {"rel=\"stylesheet\" type=\"TEXT/CSS; charset=utf-8\"", true},
      {"rel=\"stylesheet\" type=\"text/plain\"", false},
      {"rel=\"stylesheet\" media=\"print\"", false},
      {"rel=\"stylesheet\" media=\"handheld, print\"", true},
      {"rel=\"stylesheet\" media=\"all\"", true},
      {"rel=\"stylesheet\" media=\"screen, handheld\"", false},
  };
  Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    // Every case uses the same address, and a sheet is asked for once per page. Without dropping
    // the sheets and the recorded requests, a case would be judged by the one before it.
    net->requests.clear();
    ShowStyleSheetsDrop();
    Open(std::string("<html><head><link ") + c.attributes +
         " href=\"http://h/s.css\"/></head><body><p>x</p></body></html>");
    DispListClear(List(), 0, 0);
    Layout();
    EXPECT_EQ(net->requests.size(), c.taken ? 1u : 0u);
    net->Pump();
  }
}

TEST_F(StyleSheets, StyleElementsAreTakenByTypeAndMedia) {
  struct Case {
    const char* attributes;
    bool taken;
  } cases[] = {
      {"", true},
      {"type=\"text/css\"", true},
      {"type=\"text/javascript\"", false},
      {"media=\"print\"", false},
      {"media=\"Handheld\"", true},
      {"media=\"all and (color)\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    Open(std::string("<html><head><style ") + c.attributes +
         ">em { color: #00ff00 }</style></head><body><p><em>e</em></p></body></html>");
    // StyleOf returns the first match, so a run "e" left from the previous case would hide the new
    // one.
    DispListClear(List(), 0, 0);
    Layout();
    EXPECT_EQ(ColourOf("e") == kGreen, c.taken);
  }
}

// While the sheet is outstanding, a second pass must hand back the very same collection. After the
// arrival em is red either way, so colour can't show the change; the rule count does: one linked
// rule plus one embedded makes 2.
TEST_F(StyleSheets, AnUnchangedPageKeepsItsCollection) {
  Show();
  site["http://h/late.css"] = "em { color: #0000ff }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/late.css\"/><style>em { color: #ff0000 }</style>"
       "</head><body><p><em>e</em></p></body></html>");
  Layout();
  const HZN32MID first = List()->styles.get();
  ASSERT_NE(first, kNoMID);
  Relayout();
  EXPECT_EQ(List()->styles.get(), first);
  EXPECT_EQ(ColourOf("e"), kRed);
  EXPECT_EQ(net->requests.size(), 1u);
  // A sheet arrives: the next pass builds a new one with it.
  net->Pump();
  Relayout();
  EXPECT_NE(List()->styles.get(), kNoMID);
  EXPECT_EQ(ColourOf("e"), kRed);
  // The list is the sole holder, so the count taken in Relayout has been used up and nothing
  // leaks.
  EXPECT_EQ(HZN32MemGetUseCount(List()->styles.get()), 1u);
  const CssCollection* rules = StyleCollectionRules(List()->styles.get());
  ASSERT_NE(rules, nullptr);
  EXPECT_EQ(rules->Rules().size(), 2u);
}

TEST_F(StyleSheets, WithoutAShownPageEveryPassCollectsAgain) {
  Open("<html><head><style>em { color: #ff0000 }</style></head><body><p><em>e</em></p></body></html>");
  Layout();
  Relayout();
  EXPECT_EQ(ColourOf("e"), kRed);
  ASSERT_NE(StyleCollectionRules(List()->styles.get()), nullptr);
  // One rule, not two: the second pass starts afresh and doesn't add to the collection handed to
  // it.
  EXPECT_EQ(StyleCollectionRules(List()->styles.get())->Rules().size(), 1u);
}

// The outstanding count goes 2, 1, 0, and the refresh comes only at 0, so the page is laid out
// again once and not per sheet.
TEST_F(StyleSheets, TwoLinkedSheetsLayThePageOutAgainWhenTheLastArrives) {
  Show();
  site["http://h/one.css"] = "em { color: #ff0000 }";
  site["http://h/two.css"] = "strong { color: #00ff00 }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/one.css\"/>"
       "<link rel=\"stylesheet\" href=\"http://h/two.css\"/></head>"
       "<body><p><em>em</em> <strong>strong</strong></p></body></html>");
  Layout();
  EXPECT_EQ(Requested(), (std::vector<std::string>{"http://h/one.css", "http://h/two.css"}));
  EXPECT_EQ(Outstanding(), 2);
  EXPECT_EQ(net->Pump(1), 1);
  EXPECT_EQ(gRelayouts, 0);
  EXPECT_EQ(Outstanding(), 1);
  EXPECT_EQ(net->Pump(1), 1);
  EXPECT_EQ(gRelayouts, 1);
  Relayout();
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_EQ(ColourOf("strong"), kGreen);
}

// The site has no missing.css, so that request fails. A failure must lower the count like an
// arrival, or the rules of one.css would never reach the page.
TEST_F(StyleSheets, AFailedLastSheetStillLaysThePageOutAgain) {
  Show();
  site["http://h/one.css"] = "em { color: #ff0000 }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/one.css\"/>"
       "<link rel=\"stylesheet\" href=\"http://h/missing.css\"/></head>"
       "<body><p><em>em</em></p></body></html>");
  Layout();
  net->Pump();
  EXPECT_EQ(Outstanding(), 0);
  EXPECT_EQ(gRelayouts, 1);
  Relayout();
  EXPECT_EQ(ColourOf("em"), kRed);
  // The failed one is not asked for again for this page.
  EXPECT_EQ(net->requests.size(), 2u);
}

// The import is requested while its parent is being taken in, so the count doesn't touch 0 in
// between. Imported rules precede the parent's own: em is blue, then red, and ends red; strong has
// only the imported blue.
TEST_F(StyleSheets, AnImportIsFetchedAndComesBeforeTheSheet) {
  Show();
  site["http://h/main.css"] = "@import url(\"http://h/base.css\"); em { color: #ff0000 }";
  site["http://h/base.css"] = "em { color: #0000ff } strong { color: #0000ff }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/main.css\"/></head>"
       "<body><p><em>em</em> <strong>strong</strong></p></body></html>");
  Layout();
  EXPECT_EQ(net->Pump(1), 1);
  // The import is outstanding: no relayout yet.
  EXPECT_EQ(Requested(), (std::vector<std::string>{"http://h/main.css", "http://h/base.css"}));
  EXPECT_EQ(gRelayouts, 0);
  net->Pump();
  EXPECT_EQ(gRelayouts, 1);
  Relayout();
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_EQ(ColourOf("strong"), kBlue);
}

// Here the import goes out during the first layout, since the element's text is already at hand.
// Its own red rule applies in that pass without waiting.
TEST_F(StyleSheets, AStyleElementsImportIsFetched) {
  Show();
  site["http://h/imp.css"] = "em { color: #0000ff } strong { color: #00ff00 }";
  Open("<html><head><style>@import \"http://h/imp.css\"; em { color: #ff0000 }</style></head>"
       "<body><p><em>em</em> <strong>strong</strong></p></body></html>");
  Layout();
  EXPECT_EQ(Requested(), std::vector<std::string>{"http://h/imp.css"});
  EXPECT_EQ(ColourOf("em"), kRed);
  net->Pump();
  EXPECT_EQ(gRelayouts, 1);
  Relayout();
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_EQ(ColourOf("strong"), kGreen);
}

// An address already loaded isn't fetched or added again, which ends the cycle: one request, one
// rule.
TEST_F(StyleSheets, ASheetThatImportsItselfIsLoadedOnce) {
  Show();
  site["http://h/self.css"] = "@import \"http://h/self.css\"; em { color: #ff0000 }";
  Open("<html><head><link rel=\"stylesheet\" href=\"http://h/self.css\"/></head>"
       "<body><p><em>em</em></p></body></html>");
  Layout();
  net->Pump();
  Relayout();
  EXPECT_EQ(ColourOf("em"), kRed);
  EXPECT_EQ(net->requests.size(), 1u);
  EXPECT_EQ(StyleCollectionRules(List()->styles.get())->Rules().size(), 1u);
}

// The sheet is available at once, so its styles show in the first pass without Pump or Relayout.
// The masks leave the other flag bits out of the comparison.
TEST_F(StyleSheets, TheBuiltInSheetNeedsNoRequest) {
  Show();
  Open("<html><head><link rel=\"stylesheet\" href=\"device:home/intrlcss\"/></head>"
       "<body><p><ins>ins</ins> <del>del</del></p></body></html>");
  Layout();
  EXPECT_TRUE(net->requests.empty());
  EXPECT_EQ(Outstanding(), 0);
  ASSERT_NE(StyleOf("ins"), nullptr);
  EXPECT_EQ(StyleOf("ins")->flags & 0x800u, 0x800u);
  ASSERT_NE(StyleOf("del"), nullptr);
  EXPECT_EQ(StyleOf("del")->flags & 0x2000u, 0x2000u);
}

TEST_F(StyleSheets, OtherBuiltInAndEmptyAddressesAreSkipped) {
  Show();
  Open("<html><head><link rel=\"stylesheet\" href=\"device:home/other\"/><link rel=\"stylesheet\" href=\"\"/>"
       "<link rel=\"stylesheet\" href=\"internal:home\"/></head><body><p><ins>ins</ins></p></body></html>");
  Layout();
  EXPECT_TRUE(net->requests.empty());
  ASSERT_NE(StyleOf("ins"), nullptr);
  // This bit is set when the built-in sheet applies, as the test before shows. Finding it clear
  // proves that none of the three addresses fell back to that sheet.
  EXPECT_EQ(StyleOf("ins")->flags & 0x800u, 0u);
}

}  // namespace
}  // namespace layout_testing
