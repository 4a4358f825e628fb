// The window manager in the running kit: pages shown through activation,
// soft keys of compiled decks (by xml2wbxml), the soft-key menu, window
// stacks from descriptor lists, the wait indication, scroll and
// cycle-time settings, over a porting table that records the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/navbase/timers.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/guards.h"
#include "handset_app/browser/core/deck/wml_deck.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "tests/handset_app/browser/core/test_builtin_page.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/browser/script/events.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/handset_app/browser/core/scripted_net.h"

namespace {

// Appends a c to the name, so "plain.wml" reads "plain.wmlc" from the deck directory. A file that
// cannot be opened gives an empty string, which SetUp checks for.
std::string Compiled(const char* name) {
  std::ifstream in(std::string(KIT_DECK_DIR) + "/" + name + "c", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the porting layer was asked to do.
struct Screen {
  // The left and right label of each soft-key drawing, oldest first.
  std::vector<std::pair<std::string, std::string>> softkeys;
  std::vector<std::string> texts;
  std::vector<std::string> calls;
  // The class and code of each event on its way into UIHandleEvent, whether it is then taken or
  // not.
  std::vector<std::pair<uint16_t, uint32_t>> events;
  int checks = 0;
  // The kit's tick count. It stands still unless a test adds to it, so nothing timed comes due by
  // itself.
  uint32_t now = 1000;
  static Screen*& Current() {
    static Screen* current = nullptr;
    return current;
  }
};

// The page layout as the window manager uses it: a page's card as its
// paragraphs' texts with the soft keys of its task list; a generated
// overlay page's options (the symbol mode's table: the porting layer's
// symbols in reading order, the line break as "CR") with the first one
// focused, moved by the up and down keys, the focused option's element
// and text offered. Lines are drawn one under the other.
namespace layout_fake {

// The element is the option's position in its deck. It is 0 for page paragraphs and for symbols of
// the porting layer, which cannot be chosen by element.
struct Line {
  WbxmlPos element;
  std::string text;
};

// Keyed by the view's address. A new layout replaces the lines and DispListClear removes them, so
// an address used again does not show old text.
std::map<const UIView*, std::vector<Line>>& Lines() {
  static std::map<const UIView*, std::vector<Line>> lines;
  return lines;
}

// Returns null for a view that was never laid out or has been cleared, which is how the other
// entries know to leave it alone.
std::vector<Line>* Of(const UIView* view) {
  auto it = Lines().find(view);
  return it != Lines().end() ? &it->second : nullptr;
}

// Null when the focus is -1, as on pages, or lies outside the lines.
const Line* Focused(const UIView* view) {
  const std::vector<Line>* lines = Of(view);
  return lines != nullptr && view->focus >= 0 && static_cast<size_t>(view->focus) < lines->size()
             ? &(*lines)[static_cast<size_t>(view->focus)]
             : nullptr;
}

std::vector<Line> PageLines(const UILayoutParams* p) {
  std::vector<Line> lines;
  WmlDeck d;
  if (!d.Open(p->deck)) return lines;
  // The element asked for is used only if it really is a card; otherwise the first card of the
  // deck is shown.
  const WbxmlPos card = p->element != 0 && d.TagIs(p->element, "card") ? p->element : d.FirstCard();
  for (WbxmlPos child : d.Children(card)) {
    if (!d.TagIs(child, "p")) continue;
    // Text inside these elements belongs to tasks, not to the paragraph, and would otherwise be
    // drawn as page text.
    const std::string text = d.Text(child, {"do", "onevent", "timer", "go", "prev", "refresh", "noop", "setvar"});
    if (!text.empty()) lines.push_back({0, text});
  }
  return lines;
}

std::vector<Line> OverlayLines(const UILayoutParams* p) {
  std::vector<Line> lines;
  // Only the symbol mode reads the porting layer's table directly. The symbol table in its address
  // mode falls through and is read from its generated deck, like the menus.
  if (p->kind == kWindowSymbolTable && UIGetSymbolMode() == kSymbolModeSymbols) {
    int rows = 0;
    const DevSymbolPage* table = browser_DevOps().DevGetPunctuationList(&rows);
    for (int r = 0; table != nullptr && r < rows; ++r) {
      for (const char* symbol : table[r].symbols) {
        // Unused places of a symbol row are null or empty and get no line.
        if (symbol != nullptr && *symbol != '\0') lines.push_back({0, std::strcmp(symbol, "\n") == 0 ? "CR" : symbol});
      }
    }
    return lines;
  }
  WmlDeck d;
  if (!d.Open(p->deck)) return lines;
  // Generated overlay decks keep their options in the select of the first paragraph of the first
  // card.
  const WbxmlPos select = d.Child(d.Child(d.FirstCard(), "p"), "select");
  for (WbxmlPos option : d.Children(select)) lines.push_back({option, d.Text(option, {})});
  return lines;
}

// Replaces entries of the default layout table with ones that have no captures, so the state
// between layout, focus and drawing lives in Lines() and in the view itself. Layout has to come
// first: the other entries do nothing for a view without lines.
void Install() {
  UILayoutOps ops = ui_LayoutDefaults();
  ops.LayoutPage = [](HZN32MID, UIView* view, const UILayoutParams* p) {
    const bool page = p->kind == kWindowPage;
    const std::vector<Line> lines = page ? PageLines(p) : OverlayLines(p);
    Lines()[view] = lines;
    int16_t w = 0, h = 0;
    browser_DevOps().DevGetDisplaySize(&w, &h);
    view->kind = p->kind;
    view->card = p->element;
    // A page has no focused line here. An overlay starts on its first option, or on none if it has
    // no options.
    view->focus = page || lines.empty() ? -1 : 0;
    // The size the window manager asks for.
    view->layoutWidth = p->popup ? p->width : w;
    view->layoutHeight = p->popup ? p->height : h;
    view->width = view->layoutWidth;
    view->contentHeight = static_cast<int32_t>(12 * lines.size());
    // A popup is as high as its lines up to the height offered: three options take 36, ten would
    // be cut to 88 when that is the limit. A page takes the full display height.
    view->height = static_cast<int16_t>(p->popup ? std::min<int32_t>(view->contentHeight, p->height) : h);
    view->x = view->y = 0;
    if (page) {
      const HZN32MID tasks = p->softkeySource;
      // The task list is a block of 32-bit element positions, so its size gives the count. A page
      // without tasks still builds a list, from zero elements.
      const int count = tasks != kNoMID ? static_cast<int>(HZN32GetMIDSize(tasks) / sizeof(uint32_t)) : 0;
      std::vector<uint32_t> elements(static_cast<size_t>(count));
      if (count > 0) std::memcpy(elements.data(), HZN32GetMIDData(tasks), elements.size() * sizeof(uint32_t));
      UIBuildSoftkeyList(p->deck, elements.data(), count, view->softkeys, 0);
    }
    return 1;
  };
  ops.DispListClear = [](UIView* view, int) { Lines().erase(view); };
  ops.DispListComputeViewport = [](UIView* view, uint16_t placement) {
    // Full-screen windows stay at the origin set by the layout, and a view without lines is not
    // moved.
    if (Of(view) == nullptr || placement == kPositionFullScreen) return;
    int16_t w = 0, h = 0;
    browser_DevOps().DevGetDisplaySize(&w, &h);
    // On the 128 by 96 display a popup 112 wide starts at x = 8. A three-line soft-key menu, 36
    // high, starts at y = 60 to end at the bottom edge; a six-line dialog, 72 high, is centred at
    // y = 12.
    view->x = static_cast<int16_t>((w - view->width) / 2);
    view->y = static_cast<int16_t>(placement == kPositionSoftkeyMenu ? h - view->height : (h - view->height) / 2);
  };
  // This entry does the drawing in these tests: it ignores the focus arguments and draws all lines
  // of the view, 12 apart from the top.
  ops.DispListMoveFocus = [](UIView* view, int32_t, int32_t, const void*, int) {
    const std::vector<Line>* lines = Of(view);
    for (size_t k = 0; lines != nullptr && k < lines->size(); ++k) {
      const std::string& text = (*lines)[k].text;
      browser_DevOps().DevIFontTextDraw(view->x, static_cast<int16_t>(view->y + 12 * k), text.c_str(),
                                        static_cast<int32_t>(text.size()), nullptr);
    }
  };
  ops.DispListHandleEvent = [](UIView* view, uint16_t eventClass, uint32_t code, HZN32MID) {
    const std::vector<Line>* lines = Of(view);
    if (lines == nullptr || view->focus < 0 || eventClass != 1 || (code != 210 && code != 211)) return 0;
    const int32_t next = view->focus + (code == 211 ? 1 : -1);
    // At either end the key is left untaken and the focus stays, with no wrap from the last line
    // to the first.
    if (next < 0 || static_cast<size_t>(next) >= lines->size()) return 0;
    view->focus = next;
    return 1;
  };
  ops.DispListFocusElement = [](UIView* view) -> uint32_t {
    const Line* line = Focused(view);
    return line != nullptr ? line->element : 0;
  };
  ops.DispListFocusText = [](UIView* view) -> HZN32MID {
    const Line* line = Focused(view);
    return line != nullptr ? MemNewStringMID(line->text.c_str()) : kNoMID;
  };
  ui_InstallLayoutOps(ops);
}

}  // namespace layout_fake

// Runs the real kit over fake porting, network and layout tables. A test drives it with Go, Key
// and Drive, calls kit functions through Inside, and then reads the window state from
// UIGetContext() and the recorded output from screen.
class WindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    Screen::Current() = &screen;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = 96;
    };
    // Fixed metrics, 5 per byte and 12 high, keep the layout predictable and agree with the 12
    // used per line by the fake layout.
    ops.DevIFontTextMeasure = [](const char*, int32_t bytes, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = static_cast<int16_t>(5 * bytes);
      *h = 12;
      *b = 10;
    };
    ops.DevIFontTextDraw = [](int16_t x, int16_t y, const char* text, int32_t bytes, const void*) {
      // The length comes from the byte count, not from a terminator.
      Screen::Current()->texts.push_back(std::string(text, static_cast<size_t>(bytes)));
      Screen::Current()->calls.push_back("text " + std::to_string(x) + "," + std::to_string(y));
    };
    ops.DevClearAreaColor = [](int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint32_t) {
      Screen::Current()->calls.push_back("clear " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                                         "," + std::to_string(h) + " " + std::to_string(style));
    };
    ops.DevDrawSoftkeys = [](const char* a, const char* b, const void*, uint16_t, const void*, uint16_t) {
      Screen::Current()->softkeys.emplace_back(a, b);
      return 0;
    };
    ops.DevCheckScreen = [] { ++Screen::Current()->checks; };
    ops.DevStartWait = [](int r) { Screen::Current()->calls.push_back("start wait " + std::to_string(r)); };
    ops.DevWaitReason = [](int r) { Screen::Current()->calls.push_back("wait reason " + std::to_string(r)); };
    ops.DevEndWait = [] { Screen::Current()->calls.push_back("end wait"); };
    ops.DevWaitAnimationStep = [] { Screen::Current()->calls.push_back("wait step"); };
    ops.DevCurrentContext = [](int flags, void*) {
      Screen::Current()->calls.push_back("context " + std::to_string(flags));
      return 0;
    };
    ops.DevGetTickCount = [] { return Screen::Current()->now; };
    browser_InstallDevOps(ops);
    // Clears what an earlier test may have left in the kit's globals before anything is installed
    // on top of them.
    BrowserEarlyGlobalsClear();
    // Made of 32-bit words so that the kit's memory is aligned; 131072 words are the 512 KiB whose
    // size in bytes is passed to UPStart.
    area.assign(512 * 1024 / 4, 0);
    // Kept so that TearDown can put the same store entries back.
    keys = browser_StoreKeys();
    net = std::make_unique<ScriptedNet>();
    net->ServeSite(&site);
    WmlDeckQueriesInstall();
    WindowManagerInstall();
    // Read after ScriptedNet has installed its entries, so this copy carries them along instead of
    // overwriting them.
    BrowserNeighbours n = browser_Neighbours();
    n.UIHandleEvent = [](uint16_t eventClass, uint32_t code) {
      // Recorded before the window manager sees the event, so untaken events show up in the list
      // too.
      Screen::Current()->events.emplace_back(eventClass, code);
      return UIHandleEvent(eventClass, code);
    };
    // The card's event table gives the page its soft keys.
    n.EventTableBuild = EventTableBuild;
    browser_InstallNeighbours(n);
    NavEngineInit();
    InstallTestBuiltinPage();
    layout_fake::Install();
    ASSERT_EQ(UPStart(area.data(), 512 * 1024, kKitRevisions), 1);
    // The site may be filled after ServeSite because the responder looks into the map at each
    // request. An empty deck fails here by name rather than later as a strange page.
    for (const char* name : {"softkeys.wml", "accept.wml", "plain.wml", "extra.wml", "validfor.wml"}) {
      site[std::string("http://h/") + name] = Compiled(name);
      ASSERT_FALSE(site[std::string("http://h/") + name].empty()) << name;
    }
  }
  void TearDown() override {
    // Answers what is still waiting while the kit runs. The net is destroyed only after UPStop, so
    // that a cancel or submit during the stop still finds it.
    net->Pump();
    UPStop(nullptr);
    net.reset();
    ui_InstallLayoutOps(ui_LayoutDefaults());
    // The keys are addresses of views that are gone once the kit has stopped.
    layout_fake::Lines().clear();
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallStoreKeys(keys);
    BrowserEarlyGlobalsClear();
    Screen::Current() = nullptr;
  }
  void Drive() {
    for (int turn = 0; turn < 50; ++turn) {
      int answered = net->Pump();
      // Ends when the kit reports 1, this turn answered nothing and a second pump finds no request
      // submitted by the events just processed. The limit of 50 turns stops a page that keeps
      // loading from hanging the test.
      if (UPProcessEvents(0) == 1 && answered == 0 && net->Pump() == 0) break;
    }
  }
  // The event carries the address of the URL text and not a copy, so the text must stay valid
  // until Drive has processed it. A failed assertion here ends this helper, not the calling test.
  void Go(const char* url) {
    ASSERT_EQ(UPPostEvent(0, 5), 0);
    Drive();
    ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>(url)), 0);
    Drive();
  }
  // A key press, then the time for its soft-key feedback to end.
  void Key(uint32_t code) {
    ASSERT_EQ(UPPostEvent(1, code), 0);
    Drive();
    // The fake clock must be moved by hand, or the feedback timer would not come due.
    screen.now += 300;
    UPHandleTimer();
    Drive();
  }
  // Runs inside one API entry, as the kit's own code does.
  template <typename F>
  void Inside(F&& f) {
    BrowserOutermostEntry(1, [&] { f(); });
  }
  // Gives a pair of empty strings when nothing was drawn, which looks the same as soft keys that
  // were cleared.
  std::pair<std::string, std::string> LastSoftkeys() const {
    return screen.softkeys.empty() ? std::pair<std::string, std::string>() : screen.softkeys.back();
  }
  // Searches everything recorded since the events were last cleared, so a test that expects an
  // event to be absent must clear the list first.
  bool Posted(uint16_t eventClass, uint32_t code) const {
    for (const auto& e : screen.events) {
      if (e.first == eventClass && e.second == code) return true;
    }
    return false;
  }
  // Matches a whole drawn string, not a part of one.
  bool Drew(const std::string& text) const {
    for (const std::string& t : screen.texts) {
      if (t == text) return true;
    }
    return false;
  }

  Screen screen;
  KitRecorder rec;
  std::vector<uint32_t> area;
  BrowserStoreKeyOps keys;
  std::unique_ptr<ScriptedNet> net;
  std::map<std::string, std::string> site;
};

TEST_F(WindowManager, TheBuiltInPageIsOneFullScreenWindowWithItsTextAndSoftKeys) {
  Go("internal:start");
  UIContext* c = UIGetContext();
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->numWindows, 1);
  EXPECT_EQ(c->windows[0].id, 1u);
  EXPECT_EQ(c->windows[0].kind, kWindowPage);
  EXPECT_EQ(c->windows[0].placement, kPositionFullScreen);
  EXPECT_EQ(c->windows[0].navZ, 0);
  EXPECT_TRUE(Drew("This page is built in."));
  // The built-in deck has a single accept task, so the right soft key stays empty.
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string("OK"), std::string()));
  EXPECT_GT(screen.checks, 0);
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

TEST_F(WindowManager, SoftKeysFollowTheCardsTasks) {
  struct Case {
    const char* url;
    const char* left;
    const char* right;
  } cases[] = {
      {"http://h/softkeys.wml", "Go", "Menu"},   // three shown extras, one with a noop child
      {"http://h/accept.wml", "OK", ""},         // an accept task without a label
      {"http://h/plain.wml", "Back", ""},        // no task: the default left key
      {"http://h/extra.wml", "Back", "Help"},    // one extra task: its label on the right
  };
  for (const Case& k : cases) {
    Go(k.url);
    EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string(k.left), std::string(k.right))) << k.url;

  }
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

// The page view's label for its focus names the left soft key before the
// card's own task; without one the task's label stays.
TEST_F(WindowManager, TheViewsLabelForItsFocusComesBeforeThePagesTask) {
  // The whole table is saved, since it holds the fake layout and not the defaults; it goes back
  // before the second page is loaded.
  const UILayoutOps saved = ui_LayoutOps();
  UILayoutOps ops = saved;
  ops.DispListGetSoftkeyLabel = [](UIView*, int level) -> HZN32MID {
    return level == 0 ? DocMemAdoptMID(MemNewStringMID("Edit")) : kNoMID;
  };
  ui_InstallLayoutOps(ops);
  Go("http://h/accept.wml");
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string("Edit"), std::string()));
  ui_InstallLayoutOps(saved);
  // With the saved table back, the card's own labels must show again and no "Edit" may remain.
  Go("http://h/softkeys.wml");
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string("Go"), std::string("Menu")));
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

TEST_F(WindowManager, TheSoftKeyMenuListsTheShownExtrasAndPicksByNumber) {
  Go("http://h/softkeys.wml");
  // Drops what the page itself drew, so that the comparison below sees the menu's lines alone.
  screen.texts.clear();
  screen.calls.clear();
  Key(kKeySoftRight);
  UIContext* c = UIGetContext();
  ASSERT_EQ(c->numWindows, 2);
  // A reference into the window array: it describes the menu only while the menu is open, so it is
  // not used after the pick below.
  const UIWindow& menu = c->windows[1];
  EXPECT_EQ(menu.kind, kWindowSoftkeyMenu);
  EXPECT_EQ(menu.id, 2u);
  EXPECT_LE(menu.view.width, 112);
  EXPECT_EQ(menu.view.y + menu.view.height, 96);  // at the bottom of the browser area
  EXPECT_EQ(screen.texts, (std::vector<std::string>{"1 One", "2 Two", "3 Three"}));
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string("OK"), std::string("Dismiss")));
  // Item 2 is entry 3 of the task list, the card's event-table position
  // of "Two" (the noop "Skip" has none), which command 145 + 3 fires.
  Key('2');
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_TRUE(Posted(1, kCommandSoftkeyBase + 3));
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string("Go"), std::string("Menu")));
  // The right soft key closes the menu with nothing chosen, and every
  // handle the menu held goes back.
  screen.events.clear();
  uint32_t freeBefore = 0, freeAfter = 0;
  Inside([&] {
    // Compacting before both measurements makes the two byte counts comparable, as memory that
    // could be released is released first. The page is already loaded at the first one, so a
    // difference comes from the menu.
    HZN32CompactHeap(0xFFFFFFFF);
    freeBefore = HZN32FreeBytes();
  });
  Key(kKeySoftRight);
  ASSERT_EQ(c->numWindows, 2);
  Key(kKeySoftRight);
  EXPECT_EQ(c->numWindows, 1);
  Inside([&] {
    HZN32CompactHeap(0xFFFFFFFF);
    freeAfter = HZN32FreeBytes();
  });
  EXPECT_EQ(freeAfter, freeBefore);
  // Checks the whole range of 22 soft-key commands, since dismissing the menu must not fire any of
  // them.
  for (uint32_t k = kCommandSoftkeyBase; k < kCommandSoftkeyBase + 22; ++k) EXPECT_FALSE(Posted(1, k)) << k;
  // The left soft key activates entry 1.
  Key(kKeySoftLeft);
  EXPECT_TRUE(Posted(1, kCommandSoftkeyBase + 1));
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

TEST_F(WindowManager, TheMenuKeyOpensTheBrowserMenuWhosePickIsGoneTo) {
  Go("http://h/plain.wml");
  screen.texts.clear();
  screen.calls.clear();
  Key(kKeyMenu);
  UIContext* c = UIGetContext();
  ASSERT_EQ(c->numWindows, 2);
  EXPECT_EQ(c->windows[1].kind, kWindowBrowserMenu);
  EXPECT_EQ(c->windows[1].placement, kPositionDialog);
  EXPECT_EQ(c->browserMenuOpen, 1);
  EXPECT_EQ(screen.texts, (std::vector<std::string>{"1 Back", "2 Home", "3 Exit", "4 Show URL", "5 Reload", "6 About ..."}));
  EXPECT_NE(std::find(screen.calls.begin(), screen.calls.end(), "context 2"), screen.calls.end());
  // 0 means the command is known but not available now; with the menu closed it would be 1.
  EXPECT_EQ(UIQueryCommand(kKeyMenu), 0);  // already open
  Inside([] {
    HZN32MID kept = StoreKeyGet(kNoMID, "%s", "tmp:currenturl");
    ASSERT_NE(kept, kNoMID);
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(kept)), "http://h/plain.wml");
    // StoreKeyGet hands out a use count that the caller returns.
    HZN32MemDecUseCount(kept);
  });
  // The right soft key closes it; "5" goes to the reload address.
  Key(kKeySoftRight);
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_EQ(c->browserMenuOpen, 0);
  Key(kKeyMenu);
  ASSERT_EQ(c->numWindows, 2);
  screen.texts.clear();
  // A digit picks the item with that number, here "5 Reload".
  Key('5');
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_TRUE(Drew("This page is built in."));  // device:reload is served inside the handset
  // A built-in page removes the kept address.
  Key(kKeyMenu);
  // The menu is opened again first, because the kept address is checked while it is open.
  Inside([] { EXPECT_EQ(StoreKeyGet(kNoMID, "%s", "tmp:currenturl"), kNoMID); });
  Key(kKeySoftRight);
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

// A page whose focused field offers three modes, over a text entry that
// records what the overlays ask of it.
class EntryOverlays : public WindowManager {
 protected:
  static EntryOverlays*& Current() {
    static EntryOverlays* current = nullptr;
    return current;
  }
  // One common log for entry calls and key tones, so the tests check their order against each
  // other as well.
  std::vector<std::string> entryCalls;
  // Only its address matters: a non-null entry tells the window manager that a field has the
  // focus.
  int field = 0;
  void SetUp() override {
    WindowManager::SetUp();
    Current() = this;
    UILayoutOps ops = ui_LayoutOps();
    // Overlays report no entry of their own; otherwise the mode list would seem to contain an
    // editable field too.
    ops.DispListGetFocusEntry = [](UIView* view) -> void* {
      return view->kind == kWindowPage ? &Current()->field : nullptr;
    };
    ui_InstallLayoutOps(ops);
    BrowserNeighbours n = browser_Neighbours();
    n.EntryGetModeList = [](void*, int* count, const char** names, int32_t* modes) {
      static const char* const kNames[] = {"abc", "Sym", "WWW"};
      // The flags of the chosen mode decide which table opens: picking "WWW" leaves 0x8000 in
      // symbolMode, as the test below checks.
      static const int32_t kFlags[] = {0, 0x20, 0x8000};
      *count = 3;
      for (int k = 0; k < 3; ++k) {
        names[k] = kNames[k];
        modes[k] = kFlags[k];
      }
    };
    n.EntrySelectModeByName = [](void*, const char* name) {
      Current()->entryCalls.push_back(std::string("mode ") + name);
      return 1;
    };
    n.EntryInsertString = [](void*, const char* text) {
      Current()->entryCalls.push_back(std::string("insert ") + text);
      // Refuses exactly "b", to give the tests a symbol that cannot be inserted.
      return std::strcmp(text, "b") != 0 ? 1 : 0;
    };
    n.EntryResetMode = [](void*) { Current()->entryCalls.push_back("reset"); };
    browser_InstallNeighbours(n);
    BrowserDevOps dev = browser_DevOps();
    dev.DevGetPunctuationList = [](int* count) -> const DevSymbolPage* {
      // Static because the kit receives a pointer to it. The two rows show that the table joins
      // all rows in reading order, with the line feed last.
      static const DevSymbolPage kPages[] = {{{"a", "b", "c"}}, {{"d", "e", "\n"}}};
      *count = 2;
      return kPages;
    };
    dev.DevKeyLegal = [](int key, int legal) {
      Current()->entryCalls.push_back("tone " + std::to_string(key) + " " + std::to_string(legal));
    };
    browser_InstallDevOps(dev);
  }
  void TearDown() override {
    ui_InstallLayoutOps(ui_LayoutDefaults());
    WindowManager::TearDown();
    // Cleared after the base class has stopped the kit, since calls during the stop may still
    // reach the recording entries.
    Current() = nullptr;
  }
  // The texts of the last drawing of the top window (a posted redraw may
  // have drawn the whole stack again before).
  std::vector<std::string> Shown() {
    std::vector<std::string> out = screen.texts;
    screen.texts.clear();
    // Searches backwards for the start of the last drawing, either a numbered first item or the
    // symbol a. From "1 abc", "2 Sym", "1 abc", "2 Sym", "3 WWW" it returns the last three. The
    // test before the decrement lets the unsigned index reach 0 and stop.
    for (size_t k = out.size(); k-- > 0;) {
      if (out[k].rfind("1 ", 0) == 0 || out[k] == "a") {
        return std::vector<std::string>(out.begin() + static_cast<long>(k), out.end());
      }
    }
    return out;
  }
};

TEST_F(EntryOverlays, TheModeListAndTheSymbolTableInsertIntoTheField) {
  using Texts = std::vector<std::string>;
  Go("http://h/plain.wml");
  UIContext* c = UIGetContext();
  screen.texts.clear();
  Key(kKeySoftRight);
  ASSERT_EQ(c->numWindows, 2);
  EXPECT_EQ(c->windows[1].kind, kWindowModeList);
  EXPECT_EQ(Shown(), (Texts{"1 abc", "2 Sym", "3 WWW"}));
  // "WWW": the address symbols; the first one goes into the field.
  Key('3');
  ASSERT_EQ(c->numWindows, 2);
  EXPECT_EQ(c->windows[1].kind, kWindowSymbolTable);
  EXPECT_EQ(c->symbolMode, 0x8000u);
  EXPECT_EQ(Shown(), (Texts{"1 www.", "2 wap.", "3 mobile.", "4 .org", "5 .com", "6 .net", "7 http://"}));
  Key('1');
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_EQ(c->symbolTableOpen, 0);
  // Each key is judged legal after the layers took it.
  EXPECT_EQ(entryCalls, (Texts{"tone 213 1", "mode WWW", "tone 51 1", "insert www.", "reset", "tone 49 1"}));
  // "Sym": the porting layer's symbols in one table, the focused one
  // inserted by the left key; "CR" inserts a line feed.
  entryCalls.clear();
  Key(kKeySoftRight);
  Key('2');
  EXPECT_EQ(Shown(), (Texts{"a", "b", "c", "d", "e", "CR"}));
  // Five steps down from a reach the sixth line, "CR". The label is for display only; what is
  // inserted is the line feed itself.
  for (int k = 0; k < 5; ++k) Key(211);
  Key(kKeySoftLeft);
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_EQ(entryCalls, (Texts{"tone 213 1", "mode Sym", "tone 50 1", "tone 211 1", "tone 211 1", "tone 211 1",
                               "tone 211 1", "tone 211 1", "insert \n", "reset", "tone 212 1"}));
  // A refused symbol sounds the illegal-key tone; the right key and the
  // clear key insert nothing and leave the table.
  entryCalls.clear();
  Key(kKeySoftRight);
  Key('2');
  // One step down puts the focus on b, the symbol the entry refuses. The refusal is logged as 48
  // with 0, while the left key, 212, still counts as legal.
  Key(211);
  Key(kKeySoftLeft);
  EXPECT_EQ(entryCalls,
            (Texts{"tone 213 1", "mode Sym", "tone 50 1", "tone 211 1", "insert b", "tone 48 0", "reset", "tone 212 1"}));
  entryCalls.clear();
  Key(kKeySoftRight);
  Key('2');
  Key(kKeySoftRight);
  EXPECT_EQ(c->numWindows, 1);
  // No insert appears, yet the entry's mode is reset just as after a chosen symbol.
  EXPECT_EQ(entryCalls, (Texts{"tone 213 1", "mode Sym", "tone 50 1", "reset", "tone 213 1"}));
  entryCalls.clear();
  Key(kKeySoftRight);
  Key('2');
  Key(kKeyClear);
  EXPECT_EQ(c->numWindows, 1);
  EXPECT_EQ(entryCalls, (Texts{"tone 213 1", "mode Sym", "tone 50 1", "reset", "tone 224 1"}));
  EXPECT_FALSE(rec.Has(kErrorAssert));
}

TEST_F(WindowManager, ValidforShowsUnfocusedEntriesAndReadsOnlyListedObjects) {
  // Stored before the page is loaded, since its soft keys depend on these values. The length 2
  // counts the digit and its terminator.
  Inside([] {
    SettingSetData("ui:feature.off", "0", 2, 0);
    SettingSetData("ui:feature.on", "1", 2, 0);
    SettingSetData("browser:secret", "1", 2, 0);
  });
  Go("http://h/validfor.wml");
  UIWindow* top = UIGetTopWindow();
  ASSERT_NE(top, nullptr);
  uint8_t shown[kSoftkeyEntries];
  int count = 0;
  Inside([&] { count = UICountShownSoftkeys(top->view.softkeys, &top->view, top->document.get(), shown); });
  // Entries: 2 Unfocused, 3 Focused, 4 Off, 5 On, 6 Secret.
  EXPECT_EQ(count, 3);
  // Flags 2 to 6 in order: Unfocused and On are shown. Secret stays hidden although its setting is
  // 1 just like that of On, because its object is not one that may be read.
  EXPECT_EQ(std::vector<int>(shown + 2, shown + 7), (std::vector<int>{1, 0, 0, 1, 0}));
  EXPECT_EQ(LastSoftkeys().second, "Menu");
}

// Descriptor lists handed to UIShowWindows, and the windows they leave.
class WindowStack : public WindowManager {
 protected:
  // Six contents that the tests name by index, both in the lists they show and in the windows they
  // expect.
  HZN32MID content[6] = {};
  HZN32MID deck = kNoMID;
  // Counts LayoutPage calls, so a test can tell a window that was kept from one that was laid out
  // again.
  int layouts = 0;
  static WindowStack*& Current() {
    static WindowStack* current = nullptr;
    return current;
  }
  void SetUp() override {
    WindowManager::SetUp();
    Current() = this;
    Inside([&] {
      for (HZN32MID& m : content) m = InteractionNew(0, 0, 0, nullptr, nullptr, nullptr, kNoMID);
      std::string bytes = Compiled("plain.wml");
      deck = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
      std::memcpy(HZN32GetMIDData(deck), bytes.data(), bytes.size());
    });
    // Static because the counting entry below has no captures and must still call the layout it
    // wraps. It is filled again for each test.
    static UILayoutOps pages;
    pages = ui_LayoutOps();
    UILayoutOps ops = pages;
    ops.LayoutPage = [](HZN32MID c, UIView* v, const UILayoutParams* p) {
      ++Current()->layouts;
      return pages.LayoutPage(c, v, p);
    };
    ui_InstallLayoutOps(ops);
  }
  void TearDown() override {
    Inside([&] {
      // Closes all windows while their contents still exist; only then are the test's own use
      // counts returned.
      UIShowWindows(kNoMID, 0, 0);
      for (HZN32MID m : content) InteractionDecUseCount(m);
      HZN32MemDecUseCount(deck);
    });
    ui_InstallLayoutOps(ui_LayoutDefaults());
    Current() = nullptr;
    WindowManager::TearDown();
  }
  // Shows descriptors of the given contents and types (3 page, 1 dialog).
  void Show(const std::vector<std::pair<int, uint32_t>>& list, uint32_t show = 0) {
    Inside([&] {
      HZN32MID d = kNoMID;
      if (!list.empty()) {
        d = HZN32AllocMID(static_cast<uint32_t>(list.size() * sizeof(UIWindowDescriptor)), 0);
        auto* entries = static_cast<UIWindowDescriptor*>(HZN32GetMIDData(d));
        // The new block is zeroed so that every descriptor field not set below is 0.
        std::memset(entries, 0, list.size() * sizeof(UIWindowDescriptor));
        for (size_t k = 0; k < list.size(); ++k) {
          entries[k].content.set(content[list[k].first]);
          entries[k].type = list[k].second;
          entries[k].deck.set(deck);
        }
      }
      UIShowWindows(d, static_cast<int>(list.size()), show);
      if (d != kNoMID) HZN32FreeMID(d);
    });
  }
  // The windows as {content index, id}.
  std::vector<std::pair<int, uint32_t>> Windows() {
    std::vector<std::pair<int, uint32_t>> out;
    UIContext* c = UIGetContext();
    for (int i = 0; i < c->numWindows; ++i) {
      // Stays -1 for a window whose content is none of the six, which then fails the comparison in
      // the test.
      int which = -1;
      for (int k = 0; k < 6; ++k) {
        if (c->windows[i].content.get() == content[k]) which = k;
      }
      out.emplace_back(which, c->windows[i].id);
    }
    return out;
  }
};

TEST_F(WindowStack, DescriptorSequencesKeepCloseAndOpenWindows) {
  using Stack = std::vector<std::pair<int, uint32_t>>;
  const uint32_t P = kDescriptorPage, G = kDescriptorDialog;
  uint32_t freeBefore = 0;
  Inside([&] {
    HZN32CompactHeap(0xFFFFFFFF);
    freeBefore = HZN32FreeBytes();
  });
  Show({{0, P}});
  Show({{0, P}, {1, G}});
  Show({{0, P}, {1, G}, {2, G}});
  EXPECT_EQ(Windows(), (Stack{{0, 1}, {1, 2}, {2, 3}}));
  EXPECT_EQ(UIGetContext()->windows[2].placement, kPositionDialog);
  // The first two again: the top is closed, the second becomes the top
  // without a new layout.
  int before = layouts;
  Show({{0, P}, {1, G}});
  EXPECT_EQ(Windows(), (Stack{{0, 1}, {1, 2}}));
  EXPECT_EQ(layouts, before);
  // A new show argument lays the top out again.
  Show({{0, P}, {1, G}}, 7);
  EXPECT_EQ(layouts, before + 1);
  // Window ids never repeat.
  Show({{0, P}, {1, G}, {3, G}}, 7);
  // Id 3 belonged to the dialog closed earlier, so the new window gets 4.
  EXPECT_EQ(Windows(), (Stack{{0, 1}, {1, 2}, {3, 4}}));
  // A third entry of type 3 drops the first two from the stack.
  Show({{0, P}, {1, G}, {4, P}, {5, G}}, 7);
  // The last page entry stands at index 2, so the stack is contents 4 and 5. They take over the
  // windows with ids 1 and 2, and the third window, id 4, closes.
  EXPECT_EQ(Windows(), (Stack{{4, 1}, {5, 2}}));  // the windows are kept for the new pages
  // No descriptors: every window closes and the soft keys are cleared.
  Show({});
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(LastSoftkeys(), std::make_pair(std::string(), std::string()));
  EXPECT_FALSE(rec.Has(kErrorAssert));
  // Every handle the windows held went back.
  uint32_t freeAfter = 0;
  Inside([&] {
    HZN32CompactHeap(0xFFFFFFFF);
    freeAfter = HZN32FreeBytes();
  });
  // Equal only if each window returned its content, document and layout memory when it closed.
  EXPECT_EQ(freeAfter, freeBefore);
}

// Random descriptor lists: after each show the windows mirror the new
// navigation stack (at most four), ids grow from the bottom up, and the
// handles all come back at the end.
TEST_F(WindowStack, RandomSequencesLeaveTheWindowsMirroringTheStack) {
  uint32_t freeBefore = 0;
  Inside([&] {
    HZN32CompactHeap(0xFFFFFFFF);
    freeBefore = HZN32FreeBytes();
  });
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // A linear congruential generator with a fixed seed, so each run uses the same sequence and
    // the round printed on failure can be repeated. The upper bits are used because the low ones
    // of such a generator repeat quickly.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::pair<int, uint32_t>> list;
    uint32_t length = next(7);
    // Lists have 0 to 6 entries with types 1 to 3, so the same content can occur more than once in
    // a list and several entries can be pages.
    for (uint32_t k = 0; k < length; ++k) list.emplace_back(static_cast<int>(next(6)), 1 + next(3));
    Show(list, next(3));
    // The expected stack starts at the last page entry, or at the first entry if there is no page.
    // Types 1, 3, 1, 3, 1 give b = 3 and a stack of two; an empty list gives none.
    size_t b = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      if (list[k].second == kDescriptorPage) b = k;
    }
    size_t m = list.size() - b;
    UIContext* c = UIGetContext();
    // An assertion rather than an expectation, since the loop below indexes the list by the number
    // of windows.
    ASSERT_EQ(c->numWindows, std::min<size_t>(m, 4)) << round;
    for (int i = 0; i < c->numWindows; ++i) {
      const UIWindow& w = c->windows[i];
      EXPECT_EQ(w.navZ, i) << round;
      EXPECT_EQ(w.content.get(), content[list[b + static_cast<size_t>(i)].first]) << round;
      if (i > 0) {
        EXPECT_GT(w.id, c->windows[i - 1].id) << round;
      }
    }
  }
  Show({});
  uint32_t freeAfter = 0;
  Inside([&] {
    HZN32CompactHeap(0xFFFFFFFF);
    freeAfter = HZN32FreeBytes();
  });
  EXPECT_EQ(freeAfter, freeBefore);
  // The only reports are those of the refused fifth windows.
  for (const ErrorReport& r : rec.reports) {
    if (r.ErrorType == kErrorAssert || r.ErrorType == kErrorFatal) {
      // Lists longer than four windows are refused with a report, so reports from these two places
      // are expected and any other assert or fatal error fails the test.
      EXPECT_TRUE(r.fileNumber == kModuleWindowManager && (r.lineNumber == 25 || r.lineNumber == 39))
          << r.fileNumber << " " << r.lineNumber;
    }
  }
}

TEST_F(WindowStack, AFifthWindowIsRefusedAndTheFourStayIntact) {
  Show({{0, kDescriptorPage}, {1, kDescriptorDialog}, {2, kDescriptorDialog}, {3, kDescriptorDialog},
        {4, kDescriptorDialog}});
  EXPECT_EQ(UIGetContext()->numWindows, 4);
  // The first four entries keep their order; it is the last one, the would-be top, that is
  // refused.
  EXPECT_EQ(Windows(), (std::vector<std::pair<int, uint32_t>>{{0, 1}, {1, 2}, {2, 3}, {3, 4}}));
  EXPECT_TRUE(rec.Has(kErrorFatal));
  // The popups measure 112 by 88 on the 128 by 96 area.
  int16_t w = 0, h = 0;
  UIPopupSize(&w, &h);
  // The popup leaves 16 of the width and 8 of the height of the display free.
  EXPECT_EQ(w, 112);
  EXPECT_EQ(h, 88);
  EXPECT_EQ(UIGetContext()->windows[3].view.layoutWidth, 112);
  EXPECT_EQ(UIGetContext()->windows[3].view.layoutHeight, 88);
}

TEST_F(WindowStack, ARedrawWithAnUnknownViewClearsTheAreaFirst) {
  Show({{0, kDescriptorDialog}});
  screen.calls.clear();
  // Belongs to no window, so the redraw cannot be limited to a known view.
  UIView stranger{};
  Inside([&] { UIRedrawWindows(&stranger, -1, -1, 0, 0); });
  ASSERT_FALSE(screen.calls.empty());
  EXPECT_EQ(screen.calls[0], "clear 0,0,128,96 0");
}

TEST_F(WindowManager, TheWaitIndicationKeepsOneTimerAndTheFirstReason) {
  Go("internal:start");
  UIContext* c = UIGetContext();
  screen.calls.clear();
  screen.softkeys.clear();
  int timers = 0;
  Inside([&] {
    UIStartWait(1);
    timers = TimerCount();
    // The same reason again must not add a second timer.
    UIStartWait(1);
    EXPECT_EQ(TimerCount(), timers);
    UIStartWait(2);
  });
  EXPECT_EQ(c->waitReason, 1);
  // The second reason is passed on to the porting layer, while waitReason keeps the first one and
  // no second start is made.
  EXPECT_EQ(screen.calls, (std::vector<std::string>{"start wait 1", "wait reason 2"}));
  Inside([] { UIUpdateTopSoftkeys(nullptr); });
  EXPECT_TRUE(screen.softkeys.empty());  // not drawn while waiting
  // One end closes the whole indication although three starts were made: the starts are not
  // counted.
  Inside([] { UIEndWait(1); });
  EXPECT_EQ(c->waiting, 0u);
  EXPECT_EQ(c->waitReason, kWaitNone);
  EXPECT_EQ(screen.calls.back(), "end wait");
  // The drawings were cleared above, so this label was drawn by the end of the wait itself.
  EXPECT_EQ(LastSoftkeys().first, "OK");
  int after = 0;
  Inside([&] { after = TimerCount(); });
  // The count was taken with the wait's timer running, so one less means that it was cancelled.
  EXPECT_EQ(after, timers - 1);
}

TEST_F(WindowManager, ScrollAndCycleTimeSettingsWithTheirDefaults) {
  struct Case {
    const char* time;
    const char* dist;
    uint16_t wantTime;
    uint16_t wantDist;
  } cases[] = {
      {nullptr, nullptr, 200, 6},
      {"50", "10", 50, 10},
      {"", "x", 200, 6},
  };
  for (const Case& k : cases) {
    Inside([&] {
      // The stored length includes the terminator, 3 for "50". No value, an empty one and one that
      // is not a number all give the defaults, 200 for the time and 6 for the distance.
      SettingSetData("ui:scroll.time", k.time, k.time ? static_cast<uint16_t>(std::strlen(k.time) + 1) : 0, 0);
      SettingSetData("ui:scroll.dist", k.dist, k.dist ? static_cast<uint16_t>(std::strlen(k.dist) + 1) : 0, 0);
      EXPECT_EQ(UIGetScrollSetting(1), k.wantTime);
      EXPECT_EQ(UIGetScrollSetting(0), k.wantDist);
    });
  }
  // The start stored the missing choices and the current time.
  EXPECT_EQ(UIGetCycleTime(), 1500);
  Inside([] {
    HZN32MID off = StoreKeyGet(kNoMID, "%s", "ui:entry.cycletime.off");
    ASSERT_NE(off, kNoMID);
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(off)), "32767");
    HZN32MemDecUseCount(off);
    HZN32MID current = StoreKeyGet(kNoMID, "%s", "ui:entry.cycletime.current");
    ASSERT_NE(current, kNoMID);
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(current)), "1500");
    HZN32MemDecUseCount(current);
    // Changing the stored value is not enough: the setup call reads it again. The length 5 is four
    // digits and the terminator.
    SettingSetData("ui:entry.cycletime.current", "2000", 5, 0);
    UISetupCycleTimes();
  });
  EXPECT_EQ(UIGetCycleTime(), 2000);
}

TEST_F(WindowManager, ASmoothScrollStepsUntilTheLayoutReportsTheEnd) {
  Go("internal:start");
  std::vector<int16_t> steps;
  // The layout entry has no captures, so it reaches the local vector through this pointer, which
  // is cleared at the end because the vector dies with the test.
  static std::vector<int16_t>* seen = nullptr;
  seen = &steps;
  UILayoutOps ops = ui_LayoutOps();
  ops.DispListScrollStep = [](UIView*, int16_t distance, uint32_t) {
    seen->push_back(distance);
    // The third step returns 0x8000 to report the end of the content.
    return static_cast<uint16_t>(seen->size() >= 3 ? 0x8000 : 0);
  };
  ui_InstallLayoutOps(ops);
  Inside([] {
    SettingSetData("ui:scroll.dist", "10", 3, 0);
    SettingSetData("ui:scroll.time", "50", 3, 0);
    UIScrollStart();
  });
  EXPECT_EQ(UIScrollActive(), 1);
  // Five ticks of 50, the configured time, against three expected steps: the last two show that
  // the scroll's timer has stopped.
  for (int k = 0; k < 5; ++k) {
    screen.now += 50;
    UPHandleTimer();
  }
  EXPECT_EQ(steps, (std::vector<int16_t>{10, 10, 10}));
  EXPECT_EQ(UIScrollActive(), 0);
  ui_InstallLayoutOps(ui_LayoutDefaults());
  seen = nullptr;
}

TEST_F(WindowManager, ARedrawRequestDrawsThePageAgain) {
  Go("internal:start");
  // Clears the first drawing, so what is found below can only come from the requested redraw.
  screen.texts.clear();
  screen.softkeys.clear();
  UPRequestRedraw();
  Drive();
  EXPECT_TRUE(Drew("This page is built in."));
  EXPECT_EQ(LastSoftkeys().first, "OK");
}

TEST_F(WindowManager, KeysTheWindowManagerTakesOnAPage) {
  Go("http://h/plain.wml");
  struct Case {
    uint32_t code;
    int taken;
  } cases[] = {
      {210, 1}, {211, 1}, {226, 1}, {227, 1},                       // taken with no action
      {58, 0},  {100, 0}, {209, 0}, {223, 0}, {225, 0}, {228, 0},   // left to the other modules
      {230, 0}, {243, 0}, {245, 0}, {255, 0}, {kKeyBack, 0},
      {'0', 1}, {'9', 1}, {kKeyClear, 1}, {kKeySoftLeft, 1},
  };
  for (const Case& k : cases) {
    // Starts at -1 so that a call that never ran cannot pass for an answer of 0.
    int taken = -1;
    Inside([&] { taken = UIHandleEvent(1, k.code); });
    EXPECT_EQ(taken, k.taken) << k.code;
    // Lets the feedback of one key run out before the next key is tried.
    screen.now += 300;
    UPHandleTimer();
  }
  // A digit character comes back as its key; a display change is not
  // taken but marks the menu for a rebuild.
  screen.events.clear();
  int taken = -1;
  Inside([&] { taken = UIHandleEvent(2, '5'); });
  EXPECT_EQ(taken, 1);
  Drive();
  // The character event of class 2 returns as a key event of class 1 with the same code, visible
  // only after the queue has been driven.
  EXPECT_TRUE(Posted(1, '5'));
  Inside([&] { taken = UIHandleEvent(7, 0); });
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(UIGetContext()->menuRebuild, 1);
  EXPECT_EQ(UIEventNotHandled(1, 58), 2);
}

TEST_F(WindowManager, TheMenuCommandIsNotAvailableWhileWaiting) {
  // Three answers are told apart: -1 for no window or an unknown command, 0 for a command not
  // available now and 1 for one that is.
  EXPECT_EQ(UIQueryCommand(kKeyMenu), -1);  // no window
  Go("internal:start");
  EXPECT_EQ(UIQueryCommand(kKeyMenu), 1);
  Inside([] { UIStartWait(0); });
  EXPECT_EQ(UIQueryCommand(kKeyMenu), 0);
  Inside([] { UIEndWait(0); });
  EXPECT_EQ(UIQueryCommand(999), -1);
}

}  // namespace
