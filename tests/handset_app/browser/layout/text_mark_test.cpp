// Marking, copying, pasting and finding over a small page of string
// drawables laid out with the handset's fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/text_mark.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::Asserts;
using layout_testing::LayoutFixture;

// The state behind the hooks is global because the lambdas that read it have no captures. SetUp()
// resets it for each test.
std::vector<HZN32MID> g_items;
std::vector<int> g_tones;
std::string g_clipboard;
size_t g_clipMax = 1000;
bool g_clipUnterminated = false;

// Replaces the display list and the clipboard with the globals above. A drawable's place in
// g_items is the index used in the mark's anchor and end.
class Marking : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    g_items.clear();
    g_tones.clear();
    g_clipboard.clear();
    g_clipMax = 1000;
    g_clipUnterminated = false;
    BrowserDevOps ops = browser_DevOps();
    ops.DevKeyLegal = [](int key, int) { g_tones.push_back(key); };
    ops.DevClipboardGetMaxSize = []() -> size_t { return g_clipMax; };
    ops.DevClipboardSetData = [](const char* text, size_t size) { g_clipboard.assign(text, strnlen(text, size)); };
    // Follows a two-call pattern: a null buffer asks for the size, a second call copies at most
    // the size given. The size includes the terminator unless the test asks for a clipboard
    // without one.
    ops.DevClipboardGetData = [](char* buffer, size_t size) -> size_t {
      const size_t whole = g_clipboard.size() + (g_clipUnterminated ? 0 : 1);
      if (buffer == nullptr) return whole;
      const size_t n = std::min(size, whole);
      std::memcpy(buffer, g_clipboard.c_str(), n);
      return n;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    n.DispListCount = [](HZN32MID) { return static_cast<int>(g_items.size()); };
    n.DispListItem = [](HZN32MID, int i) -> HZN32MID {
      return i >= 0 && i < static_cast<int>(g_items.size()) ? g_items[static_cast<size_t>(i)] : nullptr;
    };
    layout_InstallNeighbours(n);
    // The list hooks ignore this handle and read g_items; it is passed along as the page's list.
    list = MemNewStringMID("page");
    MarkInit(&mark);
  }
  void TearDown() override {
    MarkRelease(&mark);
    // The drawables go before the list, because freeing each one still needs the list's handle.
    for (HZN32MID d : g_items) DrawableFree(d, list);
    HZN32MemDecUseCount(list);
    LayoutFixture::TearDown();
  }
  // Lays the text out at a width of 120 and stores the resulting height in the drawable. A
  // string's position in the page follows the order of the calls.
  void AddString(const char* text, int16_t y) {
    LayoutPen pen;
    pen.y = y;
    HZN32MID d = DrawableNew(&pen, kTypeString, 0);
    DrawText* run = DrawableRun(d);
    DrawTextInitFromMID(run, MemNewStringMID(text));
    int16_t x = 0, yy = y;
    TextBox box{};
    DrawTextBreakLines(run, kNoMID, &x, &yy, 120, &style, 0, &box, nullptr, 0, 0, 0, 0, 0);
    DrawableAt(d)->m_height = box.height;
    g_items.push_back(d);
  }
  std::string Selected() {
    // The first call, without a buffer, returns the size needed including the terminator; the
    // second fills a buffer of exactly that size.
    std::vector<char> buffer(MarkSelectedText(list, &mark, nullptr, 0));
    MarkSelectedText(list, &mark, buffer.data(), static_cast<uint32_t>(buffer.size()));
    return buffer.data();
  }
  HZN32MID list = nullptr;
  MarkBlock mark{};
};

TEST_F(Marking, SelectionOverTwoStringsCopiesThemJoined) {
  AddString("first", 0);
  AddString(" ", 20);
  AddString("second", 40);
  MarkHandleEvent(list, &mark, kMarkCommandClass, kMarkCommandStart);
  ASSERT_EQ(mark.markMode, kMarkAnchor);
  EXPECT_EQ(mark.anchor.index, 0);
  EXPECT_EQ(mark.anchor.pos, 0);
  for (int i = 0; i < 2; ++i) MarkHandleEvent(list, &mark, 1, 233);
  EXPECT_EQ(mark.anchor.pos, 2);
  // The same key has two jobs: the first press fixes the anchor and starts extending, the second
  // copies the selection and ends marking.
  MarkHandleEvent(list, &mark, 1, 0x80000000u | 212);
  ASSERT_EQ(mark.markMode, kMarkExtend);
  // Right over the end of "first" lands in "second" (the lone space is no text).
  for (int i = 0; i < 4; ++i) MarkHandleEvent(list, &mark, 1, 233);
  EXPECT_EQ(mark.end.index, 2);
  EXPECT_EQ(mark.end.pos, 1);
  EXPECT_EQ(Selected(), "rstse");
  int16_t s = 0, e = 0;
  // The range's end is exclusive, and -1 means up to the end of the string. The last string
  // therefore gives 2 for an end position of 1.
  MarkRange(&mark, 0, &s, &e);
  EXPECT_EQ(s, 2);
  EXPECT_EQ(e, -1);
  MarkRange(&mark, 1, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, -1);
  MarkRange(&mark, 2, &s, &e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 2);
  MarkHandleEvent(list, &mark, 1, 0x80000000u | 212);
  EXPECT_EQ(g_clipboard, "rstse");
  EXPECT_EQ(mark.markMode, kMarkOff);
  EXPECT_TRUE(g_tones.empty());
}

TEST_F(Marking, SelectedTextIsWrittenWithinTheBuffer) {
  AddString("abcdef", 0);
  mark.markStrings = 1;
  mark.anchor = {0, 1};
  mark.end = {0, 4};
  // The far character is one byte long, so bytes 1 to 4 are selected: four characters and the
  // terminator make 5.
  mark.farLen = 1;
  EXPECT_EQ(MarkSelectedText(list, &mark, nullptr, 0), 5u);
  char small[3] = {'x', 'x', 'x'};
  // The result stays the full size of 5 even when the buffer is smaller. The text is cut to two
  // characters so that the terminator still fits.
  EXPECT_EQ(MarkSelectedText(list, &mark, small, sizeof small), 5u);
  EXPECT_EQ(std::string(small), "bc");
}

TEST_F(Marking, ExtendingPastTheClipboardIsRefused) {
  AddString("abcdef", 0);
  g_clipMax = 3;  // two characters and the terminator
  MarkStart(list, &mark);
  MarkFixAnchor(list, &mark);
  MarkHandleEvent(list, &mark, 1, 233);
  EXPECT_EQ(mark.end.pos, 1);
  // Three characters would need 4 bytes, more than the 3 allowed. The end stays where it was and
  // the error tone sounds.
  MarkHandleEvent(list, &mark, 1, 233);
  EXPECT_EQ(mark.end.pos, 1);
  EXPECT_EQ(g_tones, (std::vector<int>{kMarkErrorTone}));
  EXPECT_EQ(Selected(), "ab");
}

TEST_F(Marking, LeftFromTheFirstCharacterSoundsTheTone) {
  AddString("abc", 0);
  MarkStart(list, &mark);
  MarkHandleEvent(list, &mark, 1, 232);
  EXPECT_EQ(mark.anchor.pos, 0);
  EXPECT_EQ(g_tones, (std::vector<int>{kMarkErrorTone}));
}

TEST_F(Marking, FindWrapsToItsFirstMatch) {
  AddString("nothing here", 0);
  AddString("Say HELLO once", 20);
  // The search ignores the case of ASCII letters, and the position counts from the start of the
  // string: four characters stand before HELLO.
  EXPECT_EQ(MarkFind(list, &mark, "hello", 0, 1), 1);
  EXPECT_EQ(mark.markMode, kMarkFound);
  EXPECT_EQ(mark.anchor.index, 1);
  EXPECT_EQ(mark.anchor.pos, 4);
  EXPECT_TRUE(g_tones.empty());
  // A null text repeats the stored one. With a single match the search wraps round to the same
  // place, which gives its own mode and the tone.
  EXPECT_EQ(MarkFind(list, &mark, nullptr, 1, 1), 1);
  EXPECT_EQ(mark.markMode, kMarkFoundAgain);
  EXPECT_EQ(g_tones, (std::vector<int>{kMarkErrorTone}));
  // Not found: the tone, marking off, the old text kept.
  EXPECT_EQ(MarkFind(list, &mark, "absent", 0, 1), 0);
  EXPECT_EQ(mark.markMode, kMarkOff);
  EXPECT_EQ(std::string(static_cast<const char*>(HZN32GetMIDData(mark.findText.get()))), "hello");
}

TEST_F(Marking, FindOnAnEmptyPageFindsNothing) {
  EXPECT_EQ(MarkFind(list, &mark, "x", 0, 1), 0);
  EXPECT_EQ(mark.markMode, kMarkOff);
  EXPECT_EQ(g_tones, (std::vector<int>{kMarkErrorTone}));
}

TEST_F(Marking, SeveralByteCharactersMatchExactly) {
  AddString("caf\xC3\x89 caf\xC3\xA9", 0);
  // The first word ends in a capital letter stored as other bytes, so it doesn't match. Positions
  // count bytes: 3 + 2 + 1 puts the second word at 6.
  EXPECT_EQ(MarkFind(list, &mark, "CAF\xC3\xA9", 0, 1), 1);
  EXPECT_EQ(mark.anchor.pos, 6);
}

TEST_F(Marking, AContinuedFindFromAPlaceOutsideTheTextStartsAtTheRun) {
  AddString("abc", 0);
  AddString("abc", 20);
  EXPECT_EQ(MarkFind(list, &mark, "abc", 0, 1), 1);
  // Position 500 lies outside the three-character string. The search reports an assert and begins
  // at position 0 of that string, where it finds a match at once, without wrapping.
  mark.anchor = {1, 500};
  EXPECT_EQ(MarkFind(list, &mark, nullptr, 1, 1), 1);
  EXPECT_EQ(mark.markMode, kMarkFound);
  EXPECT_EQ(mark.anchor.index, 1);
  EXPECT_EQ(mark.anchor.pos, 0);
  EXPECT_EQ(Asserts(), (std::vector<std::string>{"(U16)startbytes < strlen(drawstring) && startbytes >= 0"}));
}

TEST_F(Marking, ClipboardTextIsTerminated) {
  std::string text;
  g_clipboard = "pasted";
  // The clipboard then reports 6 bytes and no terminator, and the text must still come out whole.
  g_clipUnterminated = true;
  EXPECT_TRUE(MarkClipboardText(&text));
  EXPECT_EQ(text, "pasted");
  g_clipboard = "";
  // A clipboard holding only a terminator has size 1, but no text to paste, so the result is
  // false.
  g_clipUnterminated = false;  // just the terminator
  EXPECT_FALSE(MarkClipboardText(&text));
}

}  // namespace
