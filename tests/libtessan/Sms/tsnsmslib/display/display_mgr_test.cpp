// The display manager's line layout over tag chains, on the test device
// with characters 6 pixels wide (a space 4) and 10 high: word and character
// fitting, swallowed spaces and breaks, the trailing space at a wrap,
// objects and cut pictures, alignment, blocks of 20, reading both ways,
// positions of tag positions, line heights and invalidation.
#include "libtessan/Sms/tsnsmslib/display/display_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libtessan/Sms/tsnsmslib/display/dl_draw.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "tests/libtessan/Sms/tsnsmslib/device/test_device.h"
#include "tests/support/temp_root.h"

namespace {

// A line of text comes out 12 high, these 10 pixels and 2 more, and a view 60 wide leaves 56 for
// its contents. The expected positions below follow from these numbers.
constexpr uint16_t kCharWidth = 6, kSpaceWidth = 4, kCharHeight = 10;

// Builds a tag chain by hand and runs the display manager over it. The tags and their characters
// belong to the fixture; the queue and the tags' own links are plain pointers into them.
class DisplayMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    // An array of 64-bit words gives the engine's heap 8-byte alignment; its size is passed in
    // bytes.
    heap_.reset(new uint64_t[4096]);
    ASSERT_EQ(MemMgr_Initialise(heap_.get(), 4096 * 8), 1);
    device_.charWidth = kCharWidth;
    device_.spaceWidth = kSpaceWidth;
    device_.lineHeight = kCharHeight;
    device_.Install();
    DL_ResetFontCache();  // the line height comes from this device
    queue_ = TagQueue{};
    context_ = TagEditContext{};
    context_.list = &queue_;
    view_ = DisplayView{};
    DisplayMgr_Preset(&view_);
    view_.tags = &context_;
    view_.width = 60;
    ASSERT_EQ(DisplayMgr_Set(&view_), kEngineOk);
  }
  void TearDown() override {
    // Teardown runs in the reverse order of the setup: the display list is reset while the device
    // and the heap are still there.
    DisplayMgr_Reset(&view_);
    device_.Uninstall();
    MemMgr_Terminate();
  }

  // Appends a copy of the tag to the chain and returns its address. Each tag has its own
  // allocation, so the links and returned pointers stay valid while tags_ grows, until tags_ is
  // cleared.
  TInfo* Add(TInfo t) {
    tags_.push_back(std::make_unique<TInfo>(t));
    TInfo* p = tags_.back().get();
    if (queue_.first == nullptr) {
      queue_.first = p;
    } else {
      TInfo* last = queue_.first;
      while (last->next != nullptr) last = last->next;
      last->next = p;
      p->prev = last;
    }
    return p;
  }
  TInfo* Text(const std::string& s, uint8_t format = 0, uint8_t line_end = 0) {
    // When texts_ grows, the inner vectors are moved and keep their buffers, so earlier tags' text
    // pointers stay valid.
    texts_.emplace_back(s.begin(), s.end());
    TInfo t{};
    t.baseType = kEmsBaseText;
    t.media.text = texts_.back().data();
    // The length counts 16-bit characters, including a line break at the end; no terminator is
    // stored.
    t.media.length = static_cast<uint16_t>(s.size());
    t.media.format = format;
    t.media.lineEnd = line_end;
    return Add(t);
  }
  TInfo* Picture(uint8_t w, uint8_t h) {
    TInfo t{};
    t.baseType = kEmsBasePicture;
    t.media.width = w;
    t.media.height = h;
    return Add(t);
  }
  TInfo* Object(uint8_t base, uint8_t iei = 0, uint8_t number = 0) {
    TInfo t{};
    t.baseType = base;
    t.iei = iei;
    t.media.number = number;
    return Add(t);
  }
  // Every item from the BOF to the EOF.
  std::vector<DisplayItem> ReadAll() {
    std::vector<DisplayItem> out;
    // Starts again from the BOF on each call, so a test can read the list, change something and
    // read it again for comparison.
    view_.mgr.current = DisplayMgr_GetBOF(&view_);
    DisplayMgr_SetReadForward(&view_);
    // The limit ends the test with a failed expectation rather than an endless loop if the EOF is
    // never handed out.
    for (int guard = 0; guard < 1000; ++guard) {
      DisplayItem item{};
      EXPECT_EQ(DisplayMgr_Read(&view_, &item), kEngineOk);
      out.push_back(item);
      if (item.kind == kDLEof) break;
    }
    return out;
  }
  // Narrows each 16-bit character to a char, which is enough for the ASCII texts used here.
  static std::string TextOf(const DisplayItem& item) { return std::string(item.text, item.text + item.length); }

  handset_testing::TempDir dir_{"tsn-display-mgr"};
  tsn_test::TestDevice device_{dir_.path()};
  std::unique_ptr<uint64_t[]> heap_;
  std::vector<std::unique_ptr<TInfo>> tags_;
  std::vector<std::vector<uint16_t>> texts_;
  TagQueue queue_{};
  TagEditContext context_{};
  DisplayView view_{};
};

TEST_F(DisplayMgrTest, EmptyMessageIsBofAndEof) {
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].kind, kDLBof);
  EXPECT_EQ(items[1].kind, kDLEof);
  EXPECT_EQ(items[1].index, 1);
  EXPECT_EQ(items[1].line, 0);
  EXPECT_EQ(items[1].height, 8);
  // Filled with nines so that the zeros expected below must have been written by the call. The
  // null tag in the position asked for leads to the BOF.
  DisplayPosition p{nullptr, 9, 9};
  const TagPosition none{nullptr, 0, 0, 0};
  EXPECT_EQ(DisplayMgr_GetDisplayInfo(&view_, &none, &p), kEngineOk);
  EXPECT_EQ(p.element, DisplayMgr_GetBOF(&view_));
  EXPECT_EQ(p.offset, 0);
  EXPECT_EQ(p.line, 0);
}

TEST_F(DisplayMgrTest, WordsWrapAndTheWrappingSpaceIsSwallowed) {
  Text("aaaa bbbb cccc");  // room 56: "aaaa bbbb" is 52
  const auto items = ReadAll();
  // BOF, "aaaa bbbb", the swallowed space, "cccc" and EOF. The first run is 24 + 4 + 24 = 52 wide.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(TextOf(items[1]), "aaaa bbbb");
  EXPECT_EQ(items[1].line, 0);
  EXPECT_EQ(items[1].x, 2);
  EXPECT_EQ(items[1].width, 52);
  EXPECT_EQ(items[2].line, 1);
  EXPECT_EQ(items[2].length, 0);  // the space, swallowed
  EXPECT_EQ(items[2].width, 0);
  EXPECT_EQ(TextOf(items[3]), "cccc");
  EXPECT_EQ(items[3].line, 1);
  EXPECT_EQ(items[3].x, 2);  // the run after a zero-width run starts 2 further left, once
  EXPECT_EQ(items[4].kind, kDLEof);
}

TEST_F(DisplayMgrTest, SpaceBeforeTheWrapMovesToTheNextLine) {
  Text("aaaa bbbb ");
  Text("cccccc");
  const auto items = ReadAll();
  EXPECT_EQ(TextOf(items[1]), "aaaa bbbb");
  EXPECT_EQ(items[1].width, 52);
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[2].line, 1);
}

TEST_F(DisplayMgrTest, LongWordBreaksBetweenCharactersOnlyAtALineStart) {
  Text("xx yyyyyyyyyyyyyyyyyy");  // 18 y: 108 pixels
  const auto items = ReadAll();
  // About 40 pixels remain after "xx " and would hold six y, yet the word is not begun here: it is
  // split only where it starts a line.
  EXPECT_EQ(TextOf(items[1]), "xx");
  EXPECT_EQ(items[1].line, 0);
  // Line 1: the swallowed space, then as many y as fit in 56 pixels.
  EXPECT_EQ(items[2].line, 1);
  EXPECT_EQ(items[2].length, 0);
  // Nine y take 54 pixels and a tenth would need 60, so the 18 fill two lines evenly.
  EXPECT_EQ(TextOf(items[3]), std::string(9, 'y'));
  EXPECT_EQ(items[3].line, 1);
  EXPECT_EQ(TextOf(items[4]), std::string(9, 'y'));
  EXPECT_EQ(items[4].line, 2);
}

TEST_F(DisplayMgrTest, LineBreakAtTheEndOfATagEndsTheLine) {
  // The last argument marks the tag as ending in a line break. The break becomes an item of its
  // own with no width and no text, counted on the line it opens.
  Text("ab\n", 0, 1);
  Text("cd");
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(TextOf(items[1]), "ab");
  EXPECT_EQ(items[1].line, 0);
  EXPECT_EQ(items[2].line, 1);
  EXPECT_EQ(items[2].width, 0);
  EXPECT_EQ(items[2].length, 0);
  EXPECT_EQ(TextOf(items[3]), "cd");
  EXPECT_EQ(items[3].line, 1);
}

TEST_F(DisplayMgrTest, WidePictureIsCutAndStandsAlone) {
  Text("ab");
  Picture(100, 20);
  Text("cd");
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1].line, 0);
  EXPECT_EQ(items[2].kind, kDLPicture);
  EXPECT_EQ(items[2].line, 1);
  // 100 pixels wide, cut to the 56 available; the height is kept, and the line is 20 + 2 = 22
  // high.
  EXPECT_EQ(items[2].width, 56);
  EXPECT_EQ(items[2].picture.width, 56);
  EXPECT_EQ(items[3].line, 2);
  uint16_t h = 0;
  EXPECT_EQ(DisplayMgr_GetLineHeight(&view_, 1, &h), kEngineOk);
  EXPECT_EQ(h, 22);
  uint16_t y = 0;
  EXPECT_EQ(DisplayMgr_GetLinePosition(&view_, 2, &y), kEngineOk);
  EXPECT_EQ(y, 12 + 22);
  EXPECT_EQ(DisplayMgr_GetLineHeight(&view_, 5, &h), kEngineNoSuchLine);
}

TEST_F(DisplayMgrTest, ObjectsShowTheirGlyphs) {
  Object(kEmsBaseUserSound);
  Object(kEmsBasePredefSound, kIeiPredefSound, 12);
  Object(kEmsBaseVCard);
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[1].kind, kDLPicture);  // handed out as pictures
  EXPECT_EQ(items[1].picture.data, kDLMusicNote.data);
  // The predefined sound numbered 12 gets the invalid note, unlike the user sound before it.
  EXPECT_EQ(items[2].picture.data, kDLInvalidMusicNote.data);
  EXPECT_EQ(items[3].picture.data, kDLVCardGlyph.data);
  EXPECT_EQ(items[3].width, 16);
  EXPECT_EQ(items[1].x, 2);
  EXPECT_EQ(items[2].x, 12);
  EXPECT_EQ(items[3].x, 22);
  // They stand on a common bottom line.
  EXPECT_EQ(items[1].y, 10);
  // The card's top is 8 rows above the notes' top, since the taller glyph reaches further up from
  // the shared bottom.
  EXPECT_EQ(items[3].y, 2);
}

TEST_F(DisplayMgrTest, AlignmentPlacesTheLine) {
  struct Case {
    uint8_t format;
    uint16_t x;
  };
  // "abc" is 18 wide: the final x is 22, the slack 38.
  for (const Case& c : {Case{0, 2}, Case{1, (60 - 22 + 4) / 2}, Case{2, 38}, Case{3, 2}}) {
    // The display list of the previous case is dropped before its tags are freed.
    DisplayMgr_Reset(&view_);
    ASSERT_EQ(DisplayMgr_Set(&view_), kEngineOk);
    tags_.clear();
    // Without this, Add would walk the chain of tags just freed.
    queue_.first = nullptr;
    Text("abc", c.format);
    const auto items = ReadAll();
    EXPECT_EQ(items[1].x, c.x) << int(c.format);
  }
}

TEST_F(DisplayMgrTest, ListGrowsInBlocksAndReadsBothWays) {
  for (int i = 0; i < 30; ++i) Picture(10, 10);  // four a line
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 32u);
  // 30 pictures with BOF and EOF make 32 elements, which need two blocks of 20.
  EXPECT_EQ(view_.mgr.capacity, 40);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].index, i);
  EXPECT_EQ(items[20].line, 4);
  EXPECT_EQ(items[31].kind, kDLEof);
  // Backwards from the EOF to the BOF, and no further.
  DisplayMgr_SetReadBackward(&view_);
  view_.mgr.current = DisplayMgr_GetDLElement(&view_, 31);
  for (int i = 31; i >= 0; --i) {
    DisplayItem item{};
    ASSERT_EQ(DisplayMgr_Read(&view_, &item), kEngineOk);
    EXPECT_EQ(item.index, i);
  }
  DisplayItem item{};
  // Reading backward at the BOF hands out the BOF again and reports no error.
  ASSERT_EQ(DisplayMgr_Read(&view_, &item), kEngineOk);
  EXPECT_EQ(item.index, 0);
  EXPECT_EQ(DisplayMgr_SetAtLineStart(&view_, 4), 4);
  EXPECT_EQ(view_.mgr.current->index, 17);
  EXPECT_EQ(DisplayMgr_SetAtLineEnd(&view_, 4), 4);
  EXPECT_EQ(view_.mgr.current->index, 20);
}

TEST_F(DisplayMgrTest, CursorPositionAndRelayoutAfterAnEdit) {
  TInfo* t = Text("aaaa bbbb cccc");
  // Offset 11 counts from the start of the tag. "cccc" begins at 10, so within its run the offset
  // is 1.
  context_.cursor = TagPosition{t, 11, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  ASSERT_NE(view_.cursor.element, nullptr);
  EXPECT_EQ(view_.cursor.line, 1);
  EXPECT_EQ(view_.cursor.offset, 1);  // inside "cccc"
  DisplayItem item{};
  EXPECT_EQ(DisplayMgr_GetCursor(&view_, &item), 1);
  EXPECT_EQ(view_.cursorLineTop, 12);

  // The text shrinks: everything is laid out again from the tag.
  t->media.length = 4;
  DisplayMgr_Invalidate(&view_, t);
  const auto items = ReadAll();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(TextOf(items[1]), "aaaa");
  EXPECT_EQ(items[2].kind, kDLEof);
}

TEST_F(DisplayMgrTest, PendingWordIsARunOfItsOwn) {
  TInfo* t = Text("ab cdef gh");
  context_.mode = kTagEditModeEditor;
  // The pending word ends at offset 6 and is 4 long, so it covers offsets 3 to 6; the 2 characters
  // after it, offsets 7 and 8, form a run of their own.
  context_.cursor = TagPosition{t, 6, 4, 2};  // "cdef" pending, " g" follows
  const auto items = ReadAll();
  std::vector<std::pair<std::string, int>> runs;
  for (const auto& i : items)
    if (i.kind == kDLText) runs.push_back({TextOf(i), i.element->highlight});
  // The number beside each run is its highlight: 1 for the pending word, 2 for the characters that
  // follow it, 0 for ordinary text. All four runs come from a single tag.
  const std::vector<std::pair<std::string, int>> want = {{"ab ", 0}, {"cdef", 1}, {" g", 2}, {"h", 0}};
  EXPECT_EQ(runs, want);
}

TEST_F(DisplayMgrTest, FittingCharactersByWordsAndByCharacters) {
  const std::u16string s = u"abc defgh ij";
  const auto* text = reinterpret_cast<const uint16_t*>(s.c_str());
  uint16_t n = 0, w = 0;
  // The fourth argument is taken off the width: 60 - 8 leaves 52, and "abc defgh" needs 18 + 4 +
  // 30 = 52.
  DL_GetFittingChars(text, 0, 60, 8, &n, &w, 0, true);  // room 52: "abc defgh" is 52
  EXPECT_EQ(n, 9);
  EXPECT_EQ(w, 52);
  DL_GetFittingChars(text, 0, 60, 9, &n, &w, 0, true);  // one short: "abc"
  // With 51 pixels the second word no longer fits, and the space before it is not counted either.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(w, 18);
  DL_GetFittingChars(text, 0, 60, 0, &n, &w, 0, true);  // the whole text: 68
  // "abc defgh " with its space would be 56 wide and fit, but the count stops at the end of the
  // word.
  EXPECT_EQ(n, 9);
  DL_GetFittingChars(text, 0, 200, 0, &n, &w, 0, true);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(w, 68);
  // Widths on both sides of a boundary: 5 and 6 around one character, 17 and 18 around three, 67
  // and 68 around the whole text.
  for (uint16_t room : {0, 5, 6, 17, 18, 40, 67, 68, 100}) {
    DL_GetFittingChars(text, 0, room, 0, &n, &w, 0, false);
    uint16_t want = 0, wide = 0;
    for (uint16_t k = 1; k <= 12; ++k) {
      uint16_t kw = 0, kh = 0;
      tsn_DeviceOps().DeviceTextMeasure(text, k, 0, &kw, &kh);
      // Widths grow with each added character, so the last prefix that fits is the longest. This
      // plain search is what the function is checked against.
      if (kw <= room) want = k, wide = kw;
    }
    EXPECT_EQ(n, want) << room;
    EXPECT_EQ(w, wide) << room;
  }
  const uint32_t before = DL_GFCCalls;
  // The 3 limits the number of characters; without it the same room held nine.
  DL_GetFittingChars(text, 0, 60, 0, &n, &w, 3, true);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(DL_GFCCalls, before + 1);
}

TEST_F(DisplayMgrTest, InvalidatingATagRelaysFromItsLastLineOnly) {
  TInfo* t = Text("aaaa bbbb cccc");
  Text(" dd");
  const auto before = ReadAll();
  // Taken after the first full reading, so the difference below counts only the fitting done for
  // the second.
  const uint32_t calls = DL_GFCCalls;
  DisplayMgr_Invalidate(&view_, t);
  EXPECT_EQ(DisplayMgr_GetDLElement(&view_, 1)->valid, 1);  // line 0 kept
  const auto after = ReadAll();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 1; i < after.size(); ++i) {  // the BOF took line 0's place meanwhile
    EXPECT_EQ(after[i].line, before[i].line) << i;
    EXPECT_EQ(after[i].x, before[i].x) << i;
  }
  // Only line 1 was fitted again.
  EXPECT_LT(DL_GFCCalls - calls, 4u);
  // A cursor above the first shown line has no distance.
  context_.cursor = TagPosition{t, 1, 0, 0};
  ASSERT_EQ(DisplayMgr_UpdateCursor(&view_), kEngineOk);
  view_.firstLine = 1;
  DisplayItem item{};
  DisplayMgr_GetCursor(&view_, &item);
  EXPECT_EQ(view_.cursorLineTop, kDLNoLine);
}

}  // namespace
