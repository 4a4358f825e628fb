#include "handset_app/browser/layout/layout_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/ui/ui_internal.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/access_keys.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/style_collection.h"
#include "handset_app/browser/layout/symbol_page.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/nav/show.h"
#include "tests/handset_app/browser/layout/page_view_fixture.h"

namespace {

using layout_testing::PageViewFixture;

// What the entries the page layout replaced were asked (never, once it
// takes every window).
std::vector<std::string>& Asked() {
  static std::vector<std::string> asked;
  return asked;
}

class LayoutViewTest : public PageViewFixture {
 protected:
  void SetUp() override {
    Asked().clear();
    PageViewFixture::SetUp();
  }
  void InstallOtherWindows() override {
    UILayoutOps others = ui_LayoutDefaults();
    others.LayoutPage = [](HZN32MID, UIView* view, const UILayoutParams* p) {
      Asked().push_back("layout " + std::to_string(p->kind));
      view->kind = p->kind;
      return 1;
    };
    others.DispListClear = [](UIView*, int) { Asked().push_back("clear"); };
    others.DispListScrollStep = [](UIView*, int16_t, uint32_t) -> uint16_t {
      Asked().push_back("scroll");
      return 0x8000;
    };
    ui_InstallLayoutOps(others);
  }

  int Layout(HZN32MID deck, uint32_t card = 0, uint32_t kind = kWindowPage) {
    UILayoutParams p{};
    p.deck = deck;
    p.element = card;
    p.kind = kind;
    return ui_LayoutOps().LayoutPage(kNoMID, &view, &p);
  }

  // A generated menu page opened as the window manager opens an overlay.
  HZN32MID ShowOverlay(const std::vector<std::string>& items, uint32_t kind, uint16_t placement) {
    const HZN32MID deck = ui_MenuPage(items, true);
    decks.push_back(deck);
    UILayoutParams p{};
    p.popup = 1;
    UIPopupSize(&p.width, &p.height);
    int16_t dw = 0, dh = 0;
    browser_DevOps().DevGetDisplaySize(&dw, &dh);
    const int16_t need = ui_LayoutOps().LayoutMeasurePage(deck, dw);
    if (need > 0 && need < p.width) p.width = need;
    p.deck = deck;
    p.kind = kind;
    EXPECT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
    ui_LayoutOps().DispListComputeViewport(&view, placement);
    return deck;
  }
  // The "onpick" of the focused element of a page.
  std::string Pick(HZN32MID deck) {
    WmlDeckReader r;
    std::string value;
    if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), &r) != 1) return "";
    const uint32_t element = ui_LayoutOps().DispListFocusElement(&view);
    return element > 1 && WmlDeckAttributeNamed(&r, element, "onpick", &value) ? value : "";
  }
  std::string FocusText() {
    const HZN32MID text = ui_LayoutOps().DispListFocusText(&view);
    if (text == kNoMID) return "";
    std::string out(static_cast<const char*>(HZN32GetMIDData(text)));
    HZN32MemDecUseCount(text);
    return out;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    const DisplayList* dl = LayoutViewList(&view);
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeString) out.emplace_back(DrawTextChars(DrawableRun(d)));
    }
    return out;
  }
  // The strings laid out as link text.
  std::vector<std::string> LinkTexts() const {
    std::vector<std::string> out;
    const DisplayList* dl = LayoutViewList(&view);
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeString && (GetStringData(d)->style.flags & kTextLink) != 0)
        out.emplace_back(DrawTextChars(DrawableRun(d)));
    }
    return out;
  }

};

TEST_F(LayoutViewTest, APageViewShowsTheCardAskedForOrTheFirst) {
  const HZN32MID deck = Deck(
      "<wml><card id=\"a\"><p>first card</p></card><card id=\"b\"><p>second card</p></card></wml>");
  ASSERT_EQ(Layout(deck), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"first card"}));
  EXPECT_EQ(view.kind, kWindowPage);
  EXPECT_GT(view.contentHeight, 0);
  EXPECT_GT(view.width, 0);
  EXPECT_EQ(view.scroll, 0);
  // Drawn by the list's rules.
  layout_testing::Calls().clear();
  ui_LayoutOps().DispListMoveFocus(&view, -1, -1, nullptr, 0);
  std::vector<std::string> drawn;
  for (const layout_testing::Call& c : layout_testing::Calls()) drawn.push_back(c.text);
  EXPECT_EQ(drawn, (std::vector<std::string>{"first card"}));
  // The second card by its element.
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), &r), 1);
  const WbxmlPos second = r.reader.NextSibling(r.reader.FirstChild(r.reader.Root()));
  ui_LayoutOps().DispListClear(&view, 1);
  ASSERT_EQ(Layout(deck, second), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"second card"}));
  // A document without cards is laid out from its root.
  ui_LayoutOps().DispListClear(&view, 1);
  ASSERT_EQ(Layout(Deck("<html><body><p>page text</p></body></html>")), 1);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"page text"}));
  EXPECT_TRUE(Asked().empty());
  EXPECT_EQ(LayoutCurrentPage(), nullptr);
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(LayoutViewTest, TheSamePageLaidOutAgainKeepsItsStyleCollection) {
  ShowInit(0);
  const HZN32MID shown = InteractionNew(0, 0, 0, nullptr, nullptr, nullptr, kNoMID);
  ShowBegin(shown);
  const HZN32MID deck = Deck("<html><head><style>p { color: #ff0000 }</style></head><body><p>red</p></body></html>");
  ASSERT_EQ(Layout(deck), 1);
  const HZN32MID first = LayoutViewList(&view)->styles.get();
  ASSERT_NE(first, kNoMID);
  ASSERT_EQ(Layout(deck), 1);
  EXPECT_EQ(LayoutViewList(&view)->styles.get(), first);
  EXPECT_EQ(StyleCollectionRules(first)->Rules().size(), 1u);
  // A sheet arrived: collected again.
  ShowSetStyleChanged(1);
  ASSERT_EQ(Layout(deck), 1);
  const HZN32MID second = LayoutViewList(&view)->styles.get();
  ASSERT_NE(second, kNoMID);
  EXPECT_EQ(ShowState().flags & kShowStyleChanged, 0);
  // Another page never takes this page's collection.
  const HZN32MID other = Deck("<html><body><p>plain</p></body></html>");
  ASSERT_EQ(Layout(other), 1);
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl->styles.get(), kNoMID);
  EXPECT_EQ(StyleCollectionRules(dl->styles.get())->Rules().size(), 0u);
  const HZN32MID d = DispListItemAt(dl, 0);
  ASSERT_EQ(DrawableAt(d)->m_type, kTypeString);
  EXPECT_NE(GetStringData(d)->style.colour, 0xFF0000u);
  ShowEnd();
  ShowForget();
  InteractionDecUseCount(shown);
}

TEST_F(LayoutViewTest, ScrollStepsStopAtTheEndOfThePage) {
  std::string source = "<wml><card>";
  for (int i = 0; i < 30; ++i) source += "<p>line " + std::to_string(i) + "</p>";
  source += "</card></wml>";
  ASSERT_EQ(Layout(Deck(source)), 1);
  ASSERT_GT(view.contentHeight, view.height);
  const int32_t end = view.contentHeight - view.height;
  EXPECT_EQ(ui_LayoutOps().DispListScrollStep(&view, 10, 0), 0);
  EXPECT_EQ(view.scroll, 10);
  EXPECT_EQ(ui_LayoutOps().DispListScrollStep(&view, 30000, 0), 0x8000);
  EXPECT_EQ(view.scroll, end);
  EXPECT_EQ(ui_LayoutOps().DispListScrollStep(&view, -30000, 0), 0x8000);
  EXPECT_EQ(view.scroll, 0);
  ui_LayoutOps().ViewReset(&view);
  EXPECT_EQ(view.scroll, 0);
}

// The window manager's overlays: the menus laid out as pop-ups of their
// kind, as high as their items, placed inside the display, focused on their
// first option, every item's text drawn over its erased box (never erased
// after it); the navigation keys move the focus, the picking keys are left
// to the window manager.
TEST_F(LayoutViewTest, OverlaysAreLaidOutAsPopUpsOfTheirKind) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t, int16_t, uint32_t, uint32_t) {
    layout_testing::Calls().push_back({"clear", x, y, "", 0});
  };
  browser_InstallDevOps(ops);
  struct Case {
    uint32_t window;
    int16_t layoutKind;
    uint16_t placement;
  };
  int16_t dw = 0, dh = 0;
  browser_DevOps().DevGetDisplaySize(&dw, &dh);
  for (const Case& c : {Case{kWindowSoftkeyMenu, kLayoutPopup, kPositionSoftkeyMenu},
                        Case{kWindowModeList, kLayoutPopup, kPositionModeList},
                        Case{kWindowBrowserMenu, kLayoutPopupList, kPositionMenu},
                        Case{kWindowSymbolTable, kLayoutPopup, kPositionSymbolTable}}) {
    SCOPED_TRACE(c.window);
    const HZN32MID deck = ShowOverlay({"abc", "Sym", "123"}, c.window, c.placement);
    const DisplayList* dl = LayoutViewList(&view);
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(dl->kind, c.layoutKind);
    EXPECT_EQ(view.kind, c.window);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"1 abc", "2 Sym", "3 123"}));
    // Its options are list items, not link text.
    EXPECT_TRUE(LinkTexts().empty());
    EXPECT_EQ(view.height, view.contentHeight);
    EXPECT_GT(view.x, 0);
    EXPECT_LT(view.x + view.width, dw);
    EXPECT_LE(view.y + view.height, dh);
    if (c.placement == kPositionSoftkeyMenu) {
      EXPECT_GT(view.y + view.height, dh / 2);
    }
    EXPECT_EQ(Pick(deck), "1");
    layout_testing::Calls().clear();
    ui_LayoutOps().DispListMoveFocus(&view, -1, -1, nullptr, 0);
    const std::vector<layout_testing::Call>& calls = layout_testing::Calls();
    int drawn = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
      if (calls[k].kind != "text") continue;
      ++drawn;
      for (size_t later = k + 1; later < calls.size(); ++later) {
        EXPECT_FALSE(calls[later].kind == "clear" && calls[later].x == calls[k].x && calls[later].y == calls[k].y)
            << calls[k].text << " erased";
      }
    }
    EXPECT_EQ(drawn, 3);
    EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, 211, kNoMID), 1);
    EXPECT_EQ(Pick(deck), "2");
    EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, 210, kNoMID), 1);
    EXPECT_EQ(Pick(deck), "1");
    for (uint32_t key : {kKeySoftLeft, kKeySoftRight, kKeyMenuAlt, uint32_t{'2'}}) {
      EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, key, kNoMID), 0) << key;
    }
    EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 0);
    EXPECT_EQ(Pick(deck), "1");
    ui_LayoutOps().DispListClear(&view, 0);
  }
  EXPECT_TRUE(Asked().empty());
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

// The symbol mode's table is the symbol page: a grid whose symbols are its
// focus stops in reading order, the focused one's text given to the window
// manager.
TEST_F(LayoutViewTest, TheSymbolModesTableIsTheSymbolPage) {
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetPunctuationList = [](int* count) -> const DevSymbolPage* {
    static const DevSymbolPage kRows[] = {{{".", ",", "?", ":", ";", "!", "\"", "'", "@"}},
                                          {{"+", "-", "\n", "", nullptr, "#", "<", ">", "="}}};
    *count = 2;
    return kRows;
  };
  ops.DevGetResource = [](int id, int32_t* length) -> const void* {
    *length = id == kSymbolReturnResource ? 2 : 0;
    return id == kSymbolReturnResource ? "CR" : nullptr;
  };
  browser_InstallDevOps(ops);
  UIInit();
  UIGetContext()->symbolMode = kSymbolModeSymbols;
  ShowOverlay({}, kWindowSymbolTable, kPositionSymbolTable);
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  EXPECT_EQ(dl->kind, kLayoutSymbols);
  EXPECT_NE(dl->flags & kListSymbolPage, 0);
  EXPECT_EQ(Texts().size(), 16u);
  EXPECT_EQ(FocusText(), ".");
  ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, 233, kNoMID), 1);
  EXPECT_EQ(FocusText(), ",");
  ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, 211, kNoMID), 1);
  EXPECT_EQ(FocusText(), "?");
  ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, 232, kNoMID), 1);
  EXPECT_EQ(FocusText(), ",");
  // The line-break entry shows as "CR".
  for (int i = 0; i < 10; ++i) ui_LayoutOps().DispListHandleEvent(&view, 1, 211, kNoMID);
  EXPECT_EQ(FocusText(), "CR");
  ui_LayoutOps().DispListClear(&view, 0);
  UIStop();
}

TEST_F(LayoutViewTest, ClearingAPageViewReleasesItsList) {
  ASSERT_EQ(Layout(Deck("<wml><card><p>text</p></card></wml>")), 1);
  ASSERT_NE(LayoutViewList(&view), nullptr);
  ui_LayoutOps().DispListClear(&view, 0);
  EXPECT_FALSE(view.displayList);
  EXPECT_EQ(view.contentHeight, 0);
  EXPECT_EQ(view.focus, -1);
  EXPECT_EQ(LayoutViewList(&view), nullptr);
}

}  // namespace

namespace {

TEST_F(LayoutViewTest, ALinksTextIsDrawnByItsKeyAndFocusedInTheFocusedLook) {
  ASSERT_EQ(Layout(Deck("<wml><card><p>Hello <a href=\"next.wml\">Next</a> end</p></card></wml>")), 1);
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  ASSERT_GE(view.focus, 0);
  EXPECT_EQ(DrawableAt(DispListItemAt(dl, view.focus))->m_type, kTypeKey);
  layout_testing::Calls().clear();
  ui_LayoutOps().DispListMoveFocus(&view, -1, -1, nullptr, 0);
  std::vector<std::string> drawn;
  uint32_t linkFlags = 0;
  for (const layout_testing::Call& c : layout_testing::Calls()) {
    drawn.push_back(c.text);
    if (c.text == "Next") linkFlags = c.flags;
  }
  EXPECT_EQ(drawn, (std::vector<std::string>{"Hello ", " end", "Next"}));
  EXPECT_NE(linkFlags & 0x8u, 0u);
  EXPECT_EQ(LinkTexts(), (std::vector<std::string>{"Next"}));
  // The focused link as the window manager sees it.
  EXPECT_NE(ui_LayoutOps().DispListFocusElement(&view), 0u);
  EXPECT_EQ(ui_LayoutOps().DispListGetFocusEntry(&view), nullptr);
}

// A page over another is a pop-up too: its links stay link text.
TEST_F(LayoutViewTest, APopUpPagesLinksStayLinkText) {
  UILayoutParams p{};
  p.deck = Deck("<wml><card><p>Go <a href=\"next.wml\">Next</a></p></card></wml>");
  p.kind = kWindowPage;
  p.popup = 1;
  UIPopupSize(&p.width, &p.height);
  ASSERT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
  ASSERT_NE(LayoutViewList(&view), nullptr);
  EXPECT_EQ(LayoutViewList(&view)->kind, kLayoutPopup);
  EXPECT_EQ(LinkTexts(), (std::vector<std::string>{"Next"}));
}

// A focused field is browsed until its select action: the window manager
// sees its text entry only while it is edited.
TEST_F(LayoutViewTest, AFocusedFieldOffersItsTextEntryOnlyWhileEdited) {
  const BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  n.EntryRecord = [](HZN32MID entry) -> void* { return entry != kNoMID ? HZN32GetMIDData(entry) : nullptr; };
  browser_InstallNeighbours(n);
  // On a WML card the select action that ends the editing goes on to a
  // task the card binds to the soft key; without one (the default Back),
  // and on a web page, it is taken, and the focus stays.
  const struct {
    const char* page;
    uint16_t softkey;
    int endTaken;
  } cases[] = {
      {"<wml><card><p>Name <input name=\"n\" value=\"ab\"/></p></card></wml>", kSoftkeyShown, 0},
      {"<wml><card><p>Name <input name=\"n\" value=\"ab\"/></p></card></wml>",
       kSoftkeyShown | kSoftkeyDefaultBack, 1},
      {"<html><body><p>Name <input type=\"text\" name=\"n\" value=\"ab\"/></p></body></html>", kSoftkeyShown, 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Layout(Deck(c.page)), 1);
    // The window manager's entry for the left soft key.
    view.softkeys[1].flags = c.softkey;
    const DisplayList* dl = LayoutViewList(&view);
    ASSERT_NE(dl, nullptr);
    ASSERT_GE(view.focus, 0);
    const int focus = view.focus;
    ASSERT_EQ(DrawableAt(DispListItemAt(dl, view.focus))->m_type, kTypeInput);
    EXPECT_EQ(ui_LayoutOps().DispListGetFocusEntry(&view), nullptr);
    EXPECT_EQ(ui_LayoutOps().ViewClaimsMenuKey(&view), 0);
    // The select action starts the editing, a second one ends it.
    ASSERT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
    EXPECT_NE(ui_LayoutOps().DispListGetFocusEntry(&view), nullptr);
    EXPECT_NE(ui_LayoutOps().ViewClaimsMenuKey(&view), 0);
    EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), c.endTaken) << c.page << " " << c.softkey;
    EXPECT_EQ(ui_LayoutOps().DispListGetFocusEntry(&view), nullptr);
    EXPECT_EQ(view.focus, focus);
  }
  browser_InstallNeighbours(saved);
}

// The select key on an option of a multiple select ticks it in place and
// is taken by the view: nothing else follows.
TEST_F(LayoutViewTest, AnOptionTickedInPlaceTakesTheSelectKey) {
  ASSERT_EQ(Layout(Deck("<wml><card title=\"T\"><p><select name=\"v\" multiple=\"true\"><option value=\"1\">Show"
                        "</option><option value=\"2\">Wrap</option></select></p></card></wml>")),
            1);
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  const int owner = DispListOwnerOfFocus(dl);
  ASSERT_GE(owner, 0);
  ASSERT_EQ(DrawableAt(DispListItemAt(dl, owner))->m_type, kTypeListItem);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  dl = LayoutViewList(&view);
  EXPECT_EQ(GetButtonData(DispListItemAt(dl, owner))->checked, 1);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  dl = LayoutViewList(&view);
  EXPECT_EQ(GetButtonData(DispListItemAt(dl, owner))->checked, 0);
  // An option with a task to pick leaves the key to the window manager.
  ASSERT_EQ(Layout(Deck("<wml><card title=\"T\"><p><select name=\"w\"><option onpick=\"#b\">Go</option></select></p>"
                        "</card><card id=\"b\"><p>B</p></card></wml>")),
            1);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 0);
}

// A pop-up select: the select key opens its list, Down moves in it, and
// the select key again picks the option and closes the list, taken by the
// view (the page's own soft-key task does not run).
TEST_F(LayoutViewTest, AnOpenPopUpTakesTheSelectKeyAsItsPick) {
  ASSERT_EQ(Layout(Deck("<wml><card title=\"T\"><p><select name=\"v\" type=\"popup\"><option value=\"1\">Red"
                        "</option><option value=\"2\">Blue</option></select></p></card></wml>")),
            1);
  const DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  ASSERT_TRUE(DispListHasFocus(dl));
  HZN32MID select = DispListItemAt(dl, dl->focus);
  ASSERT_EQ(DrawableAt(select)->m_type, kTypeListSelect);
  ASSERT_EQ(ListSelectOf(select)->selectKind, kSelectPopup);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  ASSERT_EQ(ListSelectOpenFlag(select), 1);
  const int16_t first = ListSelectOf(select)->options.focus;
  EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, kKeyDown, kNoMID), 1);
  const int16_t second = ListSelectOf(select)->options.focus;
  EXPECT_GT(second, first);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  EXPECT_EQ(ListSelectOpenFlag(select), 0);
  EXPECT_EQ(ListSelectOf(select)->savedFocus, second);
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

// A card with a title is shown below the title the device draws at the top
// of the browser area; a card without one takes the whole area.
TEST_F(LayoutViewTest, ACardsTitleHasItsRoomAboveThePage) {
  const int16_t room = browser_DevOps().DevGetTitleHeight();
  ASSERT_GT(room, 0);
  int16_t width = 0, height = 0;
  browser_DevOps().DevGetDisplaySize(&width, &height);
  ASSERT_EQ(Layout(Deck("<wml><card title=\"Test deck\"><p>first line</p></card></wml>")), 1);
  EXPECT_EQ(view.y, room);
  EXPECT_EQ(view.y + view.height, LayoutViewList(&view)->viewport.y + LayoutViewList(&view)->viewport.height);
  EXPECT_LE(view.y + view.height, height);
  // The page's first line is drawn below the title, and the title again
  // over the page drawn whole.
  static std::vector<std::string> titles;
  titles.clear();
  BrowserDevOps ops = browser_DevOps();
  ops.DevSetTitle = [](const char* title) {
    titles.emplace_back(title != nullptr ? title : "");
    return 0;
  };
  browser_InstallDevOps(ops);
  layout_testing::Calls().clear();
  ui_LayoutOps().DispListMoveFocus(&view, -1, -1, nullptr, 0);
  ASSERT_FALSE(layout_testing::Calls().empty());
  for (const layout_testing::Call& c : layout_testing::Calls()) EXPECT_GE(c.y, room) << c.text;
  EXPECT_EQ(titles, (std::vector<std::string>{"Test deck"}));
  ui_LayoutOps().DispListClear(&view, 1);
  ASSERT_EQ(Layout(Deck("<wml><card><p>first line</p></card></wml>")), 1);
  EXPECT_EQ(view.y, 0);
}

}  // namespace

namespace {

// What the page asked the kit to go to.
std::vector<std::string>& Gone() {
  static std::vector<std::string> gone;
  return gone;
}

// A digit bound by accesskey follows its link, wherever the focus was; an
// unbound digit leaves the focus.
TEST_F(LayoutViewTest, AnAccessKeyFollowsItsLink) {
  const BrowserNeighbours saved = browser_Neighbours();
  BrowserNeighbours n = saved;
  n.ActionPerform = [](HZN32MID, int, HZN32MID task, HZN32MID, uint32_t) {
    Gone().push_back(static_cast<const char*>(HZN32GetMIDData(task)));
    return 1;
  };
  browser_InstallNeighbours(n);
  Gone().clear();
  const HZN32MID shown = InteractionNew(0, 0, 0, nullptr, nullptr, nullptr, kNoMID);
  const HZN32MID deck = Deck(
      "<html><body><p><a href=\"first.html\">First</a></p><p><input name=\"q\"/></p>"
      "<p><a href=\"http://lab.example/next.html\" accesskey=\"1\">Next</a></p></body></html>");
  UILayoutParams p{};
  p.deck = deck;
  p.kind = kWindowPage;
  p.content = shown;
  ASSERT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
  DisplayList* dl = LayoutViewList(&view);
  ASSERT_NE(dl, nullptr);
  ASSERT_NE(DispListAccessSlots(dl), nullptr);
  const int first = view.focus;
  ASSERT_GE(first, 0);
  EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, '3', deck), 1);
  EXPECT_EQ(view.focus, first);
  EXPECT_TRUE(Gone().empty());
  EXPECT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, '1', deck), 1);
  ASSERT_EQ(Gone().size(), 1u);
  EXPECT_EQ(Gone()[0], "http://lab.example/next.html");
  browser_InstallNeighbours(saved);
  ui_LayoutOps().DispListClear(&view, 1);
  InteractionDecUseCount(shown);
}

// A choice of one shown in place starts on the option its variable
// names, and a pick puts the picked option's value into the shown
// interaction's variable; without a variable the first option starts
// picked.
TEST_F(LayoutViewTest, AChoiceStartsOnItsVariableAndAPickSetsIt) {
  const HZN32MID shown = InteractionNew(0, 0, 0, nullptr, nullptr, nullptr, kNoMID);
  const HZN32MID deck = Deck(
      "<wml><card title=\"T\"><p><select name=\"p\" type=\"radio\"><option value=\"a\">A</option>"
      "<option value=\"b\">B</option><option value=\"c\">C</option></select></p></card></wml>");
  auto checked = [&] {
    std::string marks;
    const DisplayList* dl = LayoutViewList(&view);
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeListItem) marks += GetButtonData(d)->checked != 0 ? 't' : 'f';
    }
    return marks;
  };
  auto variable = [&]() -> std::string {
    const char* v = VarListGetValue(WI(shown)->activation.currentVarsMID.get(), "p");
    return v != nullptr ? v : "(none)";
  };
  UILayoutParams p{};
  p.deck = deck;
  p.kind = kWindowPage;
  p.content = shown;
  WI(shown)->activation.flags |= kActivationCurrent;
  ASSERT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
  EXPECT_EQ(checked(), "tff");
  WI(shown)->activation.currentVarsMID.set(VarListSetValue(VarListNew(), "p", "b"));
  ASSERT_EQ(ui_LayoutOps().LayoutPage(kNoMID, &view, &p), 1);
  EXPECT_EQ(checked(), "ftf");
  // The focus starts on the first option: Down to C, picked.
  ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, kKeyDown, deck), 1);
  ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, kKeyDown, deck), 1);
  EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
  EXPECT_EQ(checked(), "fft");
  EXPECT_EQ(variable(), "c");
  ui_LayoutOps().DispListClear(&view, 1);
  InteractionDecUseCount(shown);
}

}  // namespace

// An inline select's options are focused on the page; the select key on
// one picks it and its value goes to the select's variable, as the
// initial option's did when the card was shown (the first without an
// ivalue).
TEST_F(LayoutViewTest, AnInlineOptionPickedSetsTheSelectsVariable) {
  const struct {
    const char* attributes;
    const char* first;
    int downs;
    const char* picked;
  } cases[] = {
      {"", "red", 1, "blue"},
      {" ivalue=\"2\"", "blue", 0, "red"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Layout(Deck(std::string("<wml><card title=\"T\"><p><select name=\"s\"") + c.attributes +
                          "><option value=\"red\">Red</option><option value=\"blue\">Blue</option></select></p>"
                          "</card></wml>")),
              1);
    const DisplayList* dl = LayoutViewList(&view);
    ASSERT_NE(dl, nullptr);
    ASSERT_TRUE(DispListHasFocus(dl));
    const char* first = VarListGetValue(dl->pageVariables.get(), "s");
    EXPECT_STREQ(first != nullptr ? first : "(none)", c.first) << c.attributes;
    for (int i = 0; i < c.downs; ++i) ASSERT_EQ(ui_LayoutOps().DispListHandleEvent(&view, 1, kKeyDown, kNoMID), 1);
    dl = LayoutViewList(&view);
    const int owner = DispListOwnerOfFocus(dl);
    ASSERT_GE(owner, 0);
    ASSERT_EQ(GetButtonData(DispListItemAt(dl, owner))->counter, c.downs + 1);
    EXPECT_EQ(ui_LayoutOps().ViewTakeActivation(&view, 1), 1);
    dl = LayoutViewList(&view);
    const char* picked = VarListGetValue(dl->pageVariables.get(), "s");
    EXPECT_STREQ(picked != nullptr ? picked : "(none)", c.picked) << c.attributes;
  }
  EXPECT_TRUE(layout_testing::Asserts().empty());
}
