// The menu node through the test device: moves as a table (wraps, pages,
// hidden items), the scrolling text of the highlighted item on the device
// timer, softkeys and item functions, the media library, heap exhaustion.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"
#include "libtessan/Sms/tsnsmslib/entry/client.h"
#include "libtessan/Sms/tsnsmslib/entry/dialog.h"
#include "libtessan/Sms/tsnsmslib/entry/menu_node.h"
#include "libtessan/Sms/tsnsmslib/entry/message_types.h"
#include "libtessan/Sms/tsnsmslib/entry/navigator.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// Each test pushes a menu on the Navigator's stack, sends keys, softkeys and notifications through
// ClientProcessMessage, and then reads the front node, the texts the device drew and the item
// calls recorded. The fixture runs the engine over gHeap, and its device posts queued events back
// into ClientProcessMessage, so timer expiries take the same path as keys. Build swaps a plain
// menu's items for ones that call Record, which makes the item that ran visible. TearDown empties
// the stack before it asks for a block count of zero, so a leak fails the test that made it. The
// heap, the store and the recorders are file-wide and carry over between tests unless started
// afresh.
alignas(8) uint8_t gHeap[kMemMgrMaxArea];
alignas(8) uint8_t gStore[8192];

// Build loads this row and then throws its items away, so the tests depend on the row's softkeys
// but not on its contents.
constexpr uint32_t kRowPlainMenu = 20;  // menu 16, no initialiser
constexpr uint32_t kRowMainMenu = 5;
constexpr uint32_t kRowMediaLibrary = 6;
constexpr uint32_t kRowAlignment = 13;  // Menu_Initialise

struct Call {
  Node* menu;
  uintptr_t argument, data1, data2;
};
std::vector<Call> gCalls;

// Has the signature of an item function, so it can stand in for a real one. It answers kEngineOk,
// so any other result seen in a test comes from the engine and not from the item.
EngineResult Record(Node* menu, uintptr_t argument, uintptr_t data1, uintptr_t data2) {
  gCalls.push_back({menu, argument, data1, data2});
  return kEngineOk;
}

// char16_t and uint16_t have the same width but are distinct types, so a u"" literal needs this
// cast. The result points into the caller's text and owns nothing.
const uint16_t* U(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// A fatal failure in SetUp skips the test body, but gtest still runs TearDown, so the clean-up has
// to cope with a start that stopped halfway.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    gCalls.clear();
    // The keys are the text numbers that the resource rows ask for. Text 35 has no entry, and the
    // first test relies on that: the main menu's title must come out as an empty string, not as a
    // null pointer.
    device_.texts[36] = u"Write message";
    device_.texts[37] = u"Inbox";
    device_.texts[38] = u"Drafts";
    device_.texts[40] = u"Outbox";
    device_.texts[41] = u"Media library";
    device_.texts[42] = u"Pictures";
    device_.texts[43] = u"Animations";
    device_.texts[44] = u"Melodies";
    device_.texts[132] = u"None stored";
    // Deliver hands queued events to this function. BlankStore takes it out for a moment so that
    // one completion does not reach the engine.
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
    device_.Install();
    // Reset here and again after Uninstall, so that a test neither inherits cached font data from
    // an earlier device nor leaves its own behind.
    DL_ResetFontCache();
    FS_Reset();
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
  }
  void TearDown() override {
    // 100 is far above any depth these tests build, so the stack ends up empty. The pop comes
    // first because live nodes hold heap blocks, and it runs while the device is still installed
    // because leaving a menu can stop a device timer.
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
    FS_Reset();
    device_.Uninstall();
    DL_ResetFontCache();
  }

  // The cast holds because Menu begins with its Node. It is meaningful only while a menu is in
  // front; with a dialog in front the fields would be misread.
  static Menu* Front() { return reinterpret_cast<Menu*>(Navigator_Foreground()); }
  static EngineResult Key(uint32_t type) { return ClientProcessMessage(type, 0, 0); }
  // The message carries the address of the parameter itself, which ends with this call, so the
  // index has to be read before ClientProcessMessage returns. In the plain menu 0 is back, 2 is
  // select and 1 is not assigned.
  static EngineResult Press(uint32_t softkey) {
    return ClientProcessMessage(kClientSoftkey, 0, reinterpret_cast<uintptr_t>(&softkey));
  }
  // A menu of `n` items "Item k" recording their calls, `hidden` hidden.
  static void Build(uint16_t n, const std::set<uint16_t>& hidden = {}) {
    // ASSERT needs a void function and returns from Build alone. The calling test carries on after
    // a failure here, with the failure recorded.
    ASSERT_EQ(Navigator_Push(kRowPlainMenu, 0, 0), kEngineOk);
    Node* node = Navigator_Foreground();
    Menu_RemoveItems(node);
    for (uint16_t i = 0; i < n; ++i) {
      // The letter is 'A' plus the index: 0 gives "Item A", 25 "Item Z", and 39, the last of the
      // longest list built here, "Item h". The index is also the item's argument, by which
      // SoftkeysAsATable tells which item ran.
      const std::u16string text = u"Item " + std::u16string(1, char16_t(u'A' + i));
      MenuItem* item = MenuItem_New(U(text.c_str()), Record, i);
      ASSERT_NE(item, nullptr);
      item->hidden = hidden.count(i) != 0 ? 1 : 0;
      ASSERT_EQ(Menu_AddItem(node, item), kEngineOk);
    }
    // The items were changed after the push, so the menu has to be drawn again. This draw also
    // brings gMenuItemsShown up to date, which MovesAsATable reads straight after Build.
    ASSERT_EQ(Node_Draw(node), kEngineOk);
  }
  // Starts a blank store (the device's read of a missing copy finished).
  void BlankStore() {
    // kEngineStoreStarted is the good answer here: the read has been asked of the device but has
    // not finished.
    ASSERT_EQ(FS_Initialise(gStore, sizeof gStore, 0), kEngineStoreStarted);
    // With no post function, Deliver clears the completion from the queue without sending it to
    // the engine. These tests have no Portal on the stack to act on it.
    device_.post = nullptr;
    device_.Deliver();
    // Ends the outstanding read by hand; its result is not looked at, since there is no copy to
    // read. FS_Blank then leaves an empty store that can take objects.
    FS_ReadFlash();
    FS_Blank();
    device_.post = [](uint32_t type, uint32_t param, uintptr_t data) {
      return ClientProcessMessage(type, param, data);
    };
  }

  handset_testing::TempDir dir_{"tsn-menu"};
  tsn_test::TestDevice device_{dir_.path()};
};

TEST_F(MenuTest, ResourceMenusLoadTheirTitleAndItems) {
  ASSERT_EQ(Navigator_Push(kRowMainMenu, 0, 0), kEngineOk);
  Menu* menu = Front();
  EXPECT_EQ(menu->node.kind, kNodeKindMenu);
  EXPECT_EQ(menu->itemCount, 5);
  ASSERT_NE(menu->title, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(menu->title->text)), u"");  // text 35 not given
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(menu->items[1]->text)), u"Inbox");
  EXPECT_EQ(menu->items[0]->glyphs[0], kDLGlyphPresent);
  // Opening a submenu is plain data: the item's function is Node_Push and its argument the row to
  // push, so select needs no special case for it.
  EXPECT_EQ(menu->items[4]->function, &Node_Push);
  EXPECT_EQ(menu->items[4]->argument, kRowMediaLibrary);
  // Drawn from the top, the first item highlighted, then the scroll bar.
  EXPECT_EQ(gMenuItemsShown, 5);
  // One is a count and the other an index: five items from index 0 end at index 4.
  EXPECT_EQ(gMenuLastShown, 4);
  EXPECT_EQ(DL_GuiComponent.component, 0u);
  EXPECT_EQ(DL_GuiComponent.words[1], 9);
  ASSERT_GE(device_.drawnTexts.size(), 5u);
  // The items are the last five texts drawn, so counting back five from the end finds the first
  // item, whatever was drawn before it.
  EXPECT_EQ(device_.drawnTexts[device_.drawnTexts.size() - 5], u"Write message");
}

// The page size depends on the font, so it is measured first and the expected values are worked
// out from it instead of being fixed numbers.
TEST_F(MenuTest, MovesAsATable) {
  // The page size in the test device's font.
  Build(40);
  // With 40 items the list overflows the display, so the count shown is the page's capacity. A
  // list that fits, such as the main menu, would give its own length instead.
  const uint16_t page = gMenuItemsShown;
  // The short cases have up to five items, at most four of them visible, and expect the first item
  // shown to stay 0. That holds only if a page takes at least four rows.
  ASSERT_GT(page, 3);
  ASSERT_LT(page, 40);
  Navigator_Pop(1);
  // More than two pages, so the first and last pages do not overlap. With a page of 6 the list has
  // 15 items, and moving up from item 0 gives highlight 14 with item 9 at the top.
  const uint16_t longList = static_cast<uint16_t>(2 * page + 3);

  struct Case {
    const char* name;
    uint16_t items;
    std::set<uint16_t> hidden;
    std::vector<uint32_t> keys;
    uint16_t highlighted;
    uint16_t first;
  };
  // With a page of 6, six moves down take the highlight to 6 and the top to 1, so items 1 to 6 are
  // shown. In the last case the hidden items 1 and 3 lie above the last page, which starts at page
  // + 3, so they do not shift its top.
  const Case cases[] = {
      {"previous on the first item shows the last page", longList, {}, {kClientKeyUp}, uint16_t(longList - 1),
       uint16_t(longList - page)},
      {"next on the last item wraps to the first page", longList, {}, {kClientKeyUp, kClientKeyDown}, 0, 0},
      {"next past the page's bottom scrolls by one", longList, {}, std::vector<uint32_t>(page, kClientKeyDown), page, 1},
      {"and back up to the top", longList, {},
       [&] {
         // Goes down by one page and up by as many, which forces a scroll in each direction. The
         // lambda is called on the spot, so its reference to page is still valid.
         std::vector<uint32_t> keys(page, kClientKeyDown);
         keys.insert(keys.end(), page, kClientKeyUp);
         return keys;
       }(),
       0, 0},
      {"the second keys move alike", longList, {}, {kClientKeyDownAlternative, kClientKeyRight, kClientKeyLeft}, 1, 0},
      {"previous wraps a short list without scrolling", 3, {}, {kClientKeyUpAlternative}, 2, 0},
      {"hidden items are skipped down and up", 5, {1, 2}, {kClientKeyDown}, 3, 0},
      {"and up again", 5, {1, 2}, {kClientKeyDown, kClientKeyUp}, 0, 0},
      {"a hidden last item is skipped by the wrap", 4, {3}, {kClientKeyUp}, 2, 0},
      {"every item hidden but one keeps the highlight on it", 4, {0, 1, 3},
       {kClientKeyDown, kClientKeyDown, kClientKeyUp, kClientKeyLeft, kClientKeyRight}, 2, 0},
      {"the last page of a list with hidden items", longList, {1, 3}, {kClientKeyUp}, uint16_t(longList - 1),
       uint16_t(longList - page)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.items, c.hidden);
    // The rules are checked after each key and not just at the end, so a highlight that rests on a
    // hidden item midway is caught. Nothing is checked before the first key, because one case
    // starts with item 0 hidden.
    for (uint32_t key : c.keys) {
      ASSERT_EQ(Key(key), kEngineOk);
      // The highlight is always on the page drawn.
      EXPECT_GE(Front()->highlighted, Front()->firstShown);
      EXPECT_LE(Front()->highlighted, gMenuLastShown);
      EXPECT_EQ(Front()->items[Front()->highlighted]->hidden, 0);
    }
    EXPECT_EQ(Front()->highlighted, c.highlighted);
    EXPECT_EQ(Front()->firstShown, c.first);
    Navigator_Pop(1);
    // Counted per case and not only in TearDown, so that the trace names the case that leaked.
    EXPECT_EQ(MemMgr_BlockCount(), 0);
  }
}

// With no items there is no entry at the highlighted index, so moves and both ways of running an
// item, softkey 2 and kNotifyRunItem, must answer kEngineOk without touching the list.
TEST_F(MenuTest, EmptyMenuIgnoresMovesAndSelect) {
  Build(0);
  EXPECT_EQ(Key(kClientKeyDown), kEngineOk);
  EXPECT_EQ(Key(kClientKeyUp), kEngineOk);
  EXPECT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(ClientProcessMessage(kClientNotify, kNotifyRunItem, 0), kEngineOk);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(MenuTest, TheHighlightedTextScrollsOnTheDeviceTimer) {
  Build(3);
  Node* node = Navigator_Foreground();
  EXPECT_EQ(device_.ActiveTimers(), 0);  // every text fits
  const std::u16string longText = u"Messages waiting in the inbox folder since this morning";
  // Added behind the three short items, so it is not highlighted yet; moving up from item 0 wraps
  // to it at index 3.
  MenuItem* item = MenuItem_New(U(longText.c_str()), Record, 9);
  ASSERT_EQ(Menu_AddItem(node, item), kEngineOk);
  ASSERT_EQ(Key(kClientKeyUp), kEngineOk);  // the long item, at the end
  ASSERT_EQ(Front()->highlighted, 3);
  ASSERT_EQ(device_.ActiveTimers(), 1);

  // Each expiry shows the text from the word after the last one shown in
  // full, until the end is shown; then it starts again.
  std::vector<std::u16string> shown;
  // The limit of 12 ends the loop even if the text never starts again; the check on the last piece
  // after the loop then fails.
  for (int tick = 0; tick < 12; ++tick) {
    // Stops one millisecond short of the period to show that nothing fires early. The next
    // millisecond must bring exactly one event. Since this holds on each pass, a new period
    // follows each expiry.
    device_.Advance(kMenuScrollMs - 1);
    EXPECT_EQ(device_.Pending().size(), 0u);
    const size_t before = device_.drawnTexts.size();
    device_.Advance(1);
    ASSERT_EQ(device_.Deliver(), 1);
    ASSERT_GT(device_.drawnTexts.size(), before);
    // The long item is the last in the list, so the last text drawn is its own.
    shown.push_back(device_.drawnTexts.back());
    if (shown.back().rfind(u"Messages", 0) == 0) break;
  }
  // Two scrolled pieces and the restart are the least that shows the text moving on more than
  // once.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.back().rfind(u"Messages", 0), 0u);
  for (size_t i = 0; i + 1 < shown.size(); ++i) {
    // A piece beginning with "Messages" ended the loop above, so the pieces looked at here start
    // further in and have a character before them.
    const size_t at = longText.find(shown[i]);
    ASSERT_NE(at, std::u16string::npos) << i;
    EXPECT_EQ(longText[at - 1], u' ') << i;  // a word's start
  }
  EXPECT_NE(longText.find(shown[shown.size() - 2]) + shown[shown.size() - 2].size(), longText.size() + 1);
  // The piece before the restart must reach the end of the text, otherwise its last words would
  // never be shown.
  EXPECT_TRUE(longText.ends_with(shown[shown.size() - 2]));

  // A foreign timer's expiry draws nothing; a move stops the timer.
  const size_t before = device_.drawnTexts.size();
  EXPECT_EQ(ClientProcessMessage(kClientTimerExpired, 0, 250), kEngineOk);
  EXPECT_EQ(device_.drawnTexts.size(), before);
  // Moving down from the last item wraps to item 0, whose text fits and needs no timer. The long
  // item's offset goes back to 0, so its text starts from the beginning when it is highlighted
  // again.
  ASSERT_EQ(Key(kClientKeyDown), kEngineOk);
  EXPECT_EQ(device_.ActiveTimers(), 0);
  EXPECT_EQ(item->scrollOffset, 0);
  // Covered: the timer stops too.
  ASSERT_EQ(Key(kClientKeyUp), kEngineOk);
  ASSERT_EQ(device_.ActiveTimers(), 1);
  ASSERT_EQ(Key(kClientStoreContext), kEngineOk);
  EXPECT_EQ(device_.ActiveTimers(), 0);
  ASSERT_EQ(Key(kClientRestoreContext), kEngineOk);
  EXPECT_EQ(device_.ActiveTimers(), 1);
  // Covered by a note: the timer stops; in front again, it runs again.
  ASSERT_EQ(EmptyMailBoxDialog(7), kEngineOk);
  EXPECT_EQ(device_.ActiveTimers(), 0);
  // Five whole periods pass with the note in front; an expiry in that time would mean a timer
  // still ran for a covered menu.
  device_.Advance(5 * kMenuScrollMs);
  EXPECT_EQ(device_.Deliver(), 0);
  ASSERT_EQ(Key(kClientBack), kEngineOk);
  // The same node comes back, so the menu was covered and uncovered, not rebuilt.
  ASSERT_EQ(Navigator_Foreground(), node);
  EXPECT_EQ(device_.ActiveTimers(), 1);
}

// Two kinds of unusable softkey are told apart: index 1 is in range but unassigned and answers
// kEngineOk, while index 3 is out of range and answers kEngineNoSoftkey. Neither changes the
// stack.
TEST_F(MenuTest, SoftkeysAsATable) {
  struct Case {
    const char* name;
    uint32_t softkey;
    uint16_t highlighted;
    EngineResult result;
    uint32_t frontRow;
    size_t calls;
  };
  const Case cases[] = {
      {"select runs the highlighted item", 2, 1, kEngineOk, kRowPlainMenu, 1},
      {"back pops the menu", 0, 0, kEngineOk, 21, 0},
      {"a softkey the row has not", 1, 0, kEngineOk, kRowPlainMenu, 0},
      {"an index above 2", 3, 0, kEngineNoSoftkey, kRowPlainMenu, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gCalls.clear();
    // Back needs a menu to return to. Without this one the plain menu would be the bottom of the
    // stack and would stay in front, as BackOnTheBottomMenuKeepsIt shows.
    ASSERT_EQ(Navigator_Push(21, 0, 0), kEngineOk);  // another menu below
    Build(4);
    for (uint16_t i = 0; i < c.highlighted; ++i) Key(kClientKeyDown);
    EXPECT_EQ(Press(c.softkey), c.result);
    EXPECT_EQ(Navigator_Foreground()->row, c.frontRow);
    ASSERT_EQ(gCalls.size(), c.calls);
    if (c.calls != 0) {
      EXPECT_EQ(gCalls[0].argument, c.highlighted);
    }
    Navigator_Pop(100);
  }
}

// The softkey still answers kEngineOk although nothing is popped, so the result alone does not
// tell a caller whether a menu closed.
TEST_F(MenuTest, BackOnTheBottomMenuKeepsIt) {
  Build(2);
  EXPECT_EQ(Press(0), kEngineOk);
  ASSERT_NE(Navigator_Foreground(), nullptr);
  EXPECT_EQ(Navigator_Foreground()->row, kRowPlainMenu);
}

TEST_F(MenuTest, ItemFunctionsGetTheArgumentAndTheDataWords) {
  device_.texts[76] = u"Left";
  device_.texts[77] = u"Centre";
  device_.texts[78] = u"Right";
  ASSERT_EQ(Navigator_Push(kRowAlignment, 11, 22), kEngineOk);
  Menu* menu = Front();
  ASSERT_EQ(menu->itemCount, 3);
  // Replaces the functions loaded from the resource but leaves the arguments, so the recorded
  // argument 0 is the row's own value for item 2, while 11 and 22 come from the push.
  for (uint16_t i = 0; i < 3; ++i) menu->items[i]->function = Record;
  Key(kClientKeyDown);
  Key(kClientKeyDown);
  ASSERT_EQ(ClientProcessMessage(kClientNotify, kNotifyRunItem, 0), kEngineOk);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].menu, &menu->node);
  EXPECT_EQ(gCalls[0].argument, 0u);
  EXPECT_EQ(gCalls[0].data1, 11u);
  EXPECT_EQ(gCalls[0].data2, 22u);

  // Coming back to the front with an answer pending runs the item again,
  // without drawing; once nothing is pending it draws.
  menu->node.pending = 1;
  const size_t drawn = device_.drawnTexts.size();
  ASSERT_EQ(ClientProcessMessage(kClientNotify, kNotifyToFront, 0), kEngineOk);
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(device_.drawnTexts.size(), drawn);
  menu->node.pending = 0;
  ASSERT_EQ(ClientProcessMessage(kClientNotify, kNotifyToFront, 0), kEngineOk);
  EXPECT_EQ(gCalls.size(), 2u);
  EXPECT_GT(device_.drawnTexts.size(), drawn);
}

TEST_F(MenuTest, TheMainMenuOpensTheMediaLibrary) {
  BlankStore();
  ASSERT_EQ(Navigator_Push(kRowMainMenu, 0, 0), kEngineOk);
  // Four moves reach item 4, the one whose function is Node_Push.
  for (int i = 0; i < 4; ++i) Key(kClientKeyDown);
  ASSERT_EQ(Press(2), kEngineOk);
  Menu* library = Front();
  ASSERT_EQ(library->node.row, kRowMediaLibrary);
  ASSERT_EQ(library->itemCount, 3);
  // Each library item carries the store kind it lists in data1, which is how one list of items can
  // serve three kinds of media.
  EXPECT_EQ(library->items[0]->data1, kFsKindPicture);
  EXPECT_EQ(library->items[1]->data1, kFsKindAnimation);
  EXPECT_EQ(library->items[2]->data1, kFsKindMelody);
  ASSERT_EQ(Press(0), kEngineOk);
  EXPECT_EQ(Navigator_Foreground()->row, kRowMainMenu);
}

TEST_F(MenuTest, TheMediaLibraryWithNothingStoredShowsANote) {
  BlankStore();
  struct Case {
    uint16_t item;
    const char16_t* title;
  };
  const Case cases[] = {{0, u"Pictures"}, {1, u"Animations"}, {2, u"Melodies"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    ASSERT_EQ(Navigator_Push(kRowMediaLibrary, 0, 0), kEngineOk);
    for (uint16_t i = 0; i < c.item; ++i) Key(kClientKeyDown);
    ASSERT_EQ(Press(2), kEngineOk);
    // The cast is checked on the next line: the Dialog fields mean something only if the row is
    // kRowDialog.
    const auto* dialog = reinterpret_cast<const Dialog*>(Navigator_Foreground());
    ASSERT_EQ(dialog->node.row, kRowDialog);
    EXPECT_EQ(dialog->kind, kDialogKindInformation);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dialog->title)), c.title);
    ASSERT_EQ(dialog->lineCount, 1);
    EXPECT_EQ(dialog->lines[0]->glyph, kDialogLineNote);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(dialog->lines[0]->text)), u"None stored");
    // No gallery below the note.
    EXPECT_EQ(dialog->node.next->row, kRowMediaLibrary);
    ASSERT_EQ(Key(kClientBack), kEngineOk);
    EXPECT_EQ(Navigator_Foreground()->row, kRowMediaLibrary);
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
  }
}

TEST_F(MenuTest, TheMediaLibraryWithAStoredPictureOpensItsGallery) {
  BlankStore();
  uint8_t bits[8] = {0x18, 0x3C, 0x7E, 0xFF, 0xFF, 0x7E, 0x3C, 0x18};
  const FsMedia picture{0, 1, 1, 8, 8, 0, 0, 0, 0, 0, bits};
  ASSERT_EQ(FS_StoreNewMedia(kFsKindPicture, 0, &picture), kEngineOk);
  ASSERT_EQ(Navigator_Push(kRowMediaLibrary, 0, 0), kEngineOk);
  const EngineResult result = Press(2);
  // The gallery row of pictures, when this build holds the gallery;
  // otherwise its refusal, with the request freed and no note.
  if (result == kEngineOk) {
    EXPECT_EQ(Navigator_Foreground()->row, 26u);
  } else {
    EXPECT_EQ(result, kEngineRefused);
    EXPECT_EQ(Navigator_Foreground()->row, kRowMediaLibrary);
  }
  // Melodies: none stored, so the note.
  Navigator_Pop(100);
  ASSERT_EQ(Navigator_Push(kRowMediaLibrary, 0, 0), kEngineOk);
  Key(kClientKeyUp);
  ASSERT_EQ(Press(2), kEngineOk);
  EXPECT_EQ(Navigator_Foreground()->row, kRowDialog);
}

// Sizes from 16 to 1024 in steps of 8 give 127 heaps, so the memory runs out at different points
// of the load. A refused push must give back what it had already taken and leave the stack empty.
TEST_F(MenuTest, OutOfMemoryWhileLoadingLeavesNothing) {
  int refused = 0, opened = 0;
  for (uint32_t size = 16; size <= 1024; size += 8) {
    // Lays the heap out anew over the same area. That is possible because each pass ends with an
    // empty stack, so no live node sits in it.
    ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, size, gHeap), kEngineOk);
    const EngineResult result = Navigator_Push(kRowMainMenu, 0, 0);
    if (result == kEngineOk) {
      ++opened;
      Navigator_Pop(1);
    } else {
      EXPECT_EQ(result, kEngineOutOfMemory) << size;
      ++refused;
      EXPECT_EQ(Navigator_Foreground(), nullptr);
    }
    EXPECT_EQ(MemMgr_BlockCount(), 0) << size;
  }
  // Both counters must move, which shows that the range of sizes straddles the point where the
  // menu fits. With only one outcome the loop would prove little.
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
  ASSERT_EQ(ClientInitApplication(0, 0, 0, 0, sizeof gHeap, gHeap), kEngineOk);
}

TEST_F(MenuTest, MainMenuFrame) {
  ASSERT_EQ(Navigator_Push(kRowMainMenu, 0, 0), kEngineOk);
  Key(kClientKeyDown);
  std::string err;
  ASSERT_TRUE(device_.WriteFrame(dir_.path() + "/main_menu.png", &err)) << err;
  // The highlighted bar (the second) is inverted: black where the first is white.
  const auto& px = device_.frame.pixels;
  const uint16_t h = DL_GetFontHeight(0);  // the bars' height
  ASSERT_GT(h, 0);
  const size_t side = tsn_test::kFrameSide;
  // Pixels are stored row by row, so the index is row times side plus column. With bars 10 high
  // the second starts at row 10 and the sample is taken at row 11, column 2, just inside the bar's
  // edge.
  EXPECT_EQ(px[size_t(h + 1) * side + 2], 0u);     // inside the second bar, left margin: black
  EXPECT_NE(px[size_t(1) * side + 2], 0u);         // inside the first bar: white
}

}  // namespace

namespace {

struct Logo {
  DeviceLogoPicture picture;
  int kind;
};
// The two device functions below capture nothing, so they record through these globals and take
// the tone's answer from gToneAnswer.
std::vector<Logo> gLogos;
std::vector<uint32_t> gTones;
int gToneAnswer = 1;

// The same tag serves as picture, animation and melody. Item 1 hands it to the device and item 3
// discards it without a device call. A refusal leaves the menu in front instead of a dialog.
TEST_F(MenuTest, UserPromptItemsKeepOrDiscardTheObject) {
  // Starts from the installed functions and replaces two, so that drawing, texts and timers still
  // go to the test device.
  TsnDeviceOps ops = tsn_DeviceOps();
  ops.DeviceUpdateLogo = [](const DeviceLogoPicture* picture, int kind) { gLogos.push_back({*picture, kind}); };
  ops.DeviceUpdateRingToneMelody = [](const uint8_t*, uint32_t length, int kind) {
    gTones.push_back(length);
    EXPECT_EQ(kind, 2);
    return gToneAnswer;
  };
  tsn_InstallDeviceOps(ops);
  gLogos.clear();
  gTones.clear();
  uint8_t bits[16] = {};
  TInfo tag{};
  tag.media.width = 16;
  tag.media.height = 8;
  tag.media.bitsPerPixel = 1;
  // 16 by 8 pixels at one bit each make 128 bits, or 16 bytes. The melody cases see the same 16 as
  // their length.
  tag.media.dataLength = 16;
  tag.media.data = bits;

  struct Case {
    const char* name;
    uint32_t row;
    uint16_t item;
    // The object's address as the item will hold it; 0 stands for no object and must end before
    // the device is called.
    uintptr_t tag;
    int toneAnswer;
    EngineResult result;
    bool dialog;
    size_t logos, tones;
  };
  const uintptr_t t = reinterpret_cast<uintptr_t>(&tag);
  const Case cases[] = {
      {"picture as logo", 21, 1, t, 1, kEngineOk, true, 1, 0},
      {"animation as logo", 22, 1, t, 1, kEngineOk, true, 1, 0},
      {"melody as ring tone", 23, 1, t, 1, kEngineOk, true, 0, 1},
      {"ring tone refused", 23, 1, t, 0, kEngineRingtoneRefused, false, 0, 1},
      {"no object", 21, 1, 0, 1, kEngineNothingToActOn, false, 0, 0},
      {"picture discarded", 21, 3, t, 1, kEngineOk, true, 0, 0},
      {"animation discarded", 22, 3, t, 1, kEngineOk, true, 0, 0},
      {"melody discarded", 23, 3, t, 1, kEngineOk, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLogos.clear();
    gTones.clear();
    gToneAnswer = c.toneAnswer;
    ASSERT_EQ(Navigator_Push(c.row, 0, 0), kEngineOk);
    Menu* menu = Front();
    ASSERT_EQ(menu->itemCount, 4);
    // Puts the object in the item by hand, since the menu was pushed with both data words 0.
    menu->items[c.item]->data1 = c.tag;
    for (uint16_t i = 0; i < c.item; ++i) Key(kClientKeyDown);
    EXPECT_EQ(Press(2), c.result);
    EXPECT_EQ(Navigator_Foreground()->row == kRowDialog, c.dialog);
    ASSERT_EQ(gLogos.size(), c.logos);
    if (c.logos != 0) {
      EXPECT_EQ(gLogos[0].picture.width, 16);
      EXPECT_EQ(gLogos[0].picture.height, 8);
      EXPECT_EQ(gLogos[0].picture.bitsPerPixel, 1);
      // Compares addresses, not contents: the device is given the object's own data and not a
      // copy.
      EXPECT_EQ(gLogos[0].picture.data, bits);
    }
    ASSERT_EQ(gTones.size(), c.tones);
    // A refused tone counts here too: the device was asked once and answered 0, and that answer
    // became the result.
    if (c.tones != 0) {
      EXPECT_EQ(gTones[0], 16u);
    }
    Navigator_Pop(100);
    EXPECT_EQ(MemMgr_BlockCount(), 0);
  }
}

}  // namespace
