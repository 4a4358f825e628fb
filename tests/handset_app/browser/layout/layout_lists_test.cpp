// Lists and selects in the flow: list styles, item numbers, indents of
// nested lists, select presentations and expanded selects, on compiled
// pages laid out by LayoutPage.
#include "handset_app/browser/layout/layout_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/image/image_decoder.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/form_controls.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {


// What list items saw at their start.
struct ItemSeen {
  // The state an item's start leaves in the layout globals. The image handle serves to tell blocks
  // apart, while the bytes are copied at once and can still be compared after the layout has
  // released the picture.
  uint32_t listType;
  int16_t number;
  int16_t left;
  int16_t x;
  uint32_t flags;
  HZN32MID image;
  std::string imageBytes;
};
std::vector<ItemSeen>& Items() {
  static std::vector<ItemSeen> items;
  return items;
}
// The item handler in place before the recording one. It is global because the recording lambda
// captures nothing.
LayoutElementHandler gItem;
HZN32MID gPageList = kNoMID;

// Wraps the start handler of list items: a test opens a page and lays it out, each item's start
// runs as usual, and the state it leaves is added to Items() for the test to compare. Results in
// the display list itself are read through Dump() and Strings().
class ListLayoutTest : public layout_testing::PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    Items().clear();
    gPageList = list;
    // Items of the page record the state their start leaves (a pop-up's
    // options are laid out in a list of its own).
    gItem = LayoutElementHandlerOf(kKindListItem);
    // A copy in which only the start is replaced, so the handler's other members keep working.
    LayoutElementHandler h = gItem;
    h.start = [](LayoutGlobals* g, ElementRef e) {
      // Runs first, because the number, edge and image recorded are those the real start sets up.
      gItem.start(g, e);
      // A page's items may also be run through to measure them; counting those passes would record
      // an item more than once.
      if ((g->flags & kFlowMeasuring) != 0 || g->list != gPageList) return;
      std::string bytes;
      if (g->listImage != kNoMID) {
        // Copied by the block's size, since picture data has no ending zero to stop at.
        bytes.assign(static_cast<const char*>(HZN32GetMIDData(g->listImage)), HZN32GetMIDSize(g->listImage));
      }
      Items().push_back({g->listType, g->listItemNumber, g->left, g->x, g->flags, g->listImage, bytes});
    };
    LayoutSetElementHandler(kKindListItem, h);
  }
};

TEST_F(ListLayoutTest, ListStyleValuesGiveTheirTypesAndGlyphs) {
  struct Case {
    const char* attribute;  // the type attribute; null for none
    int32_t fallback;
    int32_t type;
    int glyph;
    int inherit;
  };
  // An unknown word gives the fallback type: "bogus" stays 1 with fallback 1, and with fallback 6
  // it also gets glyph 24, the disc. With no attribute the fallback comes back without a glyph.
  const Case cases[] = {
      {"a", 1, 4, 0, 0},           {"alpha", 1, 4, 0, 0},      {"lower-alpha", 1, 4, 0, 0},
      {"LOWER-LATIN", 1, 4, 0, 0}, {"A", 1, 5, 0, 0},          {"ALPHA", 1, 5, 0, 0},
      {"upper-latin", 1, 5, 0, 0}, {"i", 1, 2, 0, 0},          {"roman", 1, 2, 0, 0},
      {"Lower-Roman", 1, 2, 0, 0}, {"I", 1, 3, 0, 0},          {"ROMAN", 1, 3, 0, 0},
      {"upper-roman", 1, 3, 0, 0}, {"1", 6, 1, 0, 0},          {"decimal", 6, 1, 0, 0},
      {"western-decimal", 6, 1, 0, 0}, {"disc", 1, 6, 24, 0}, {"Circle", 1, 6, 23, 0},
      {"square", 1, 6, 18, 0},     {"none", 1, 6, 173, 0},     {"inherit", 1, 3, 0, 1},
      // Only the exact forms of the short names count.
      {"Alpha", 1, 1, 0, 0},       {"Roman", 6, 6, 24, 0},     {"bogus", 1, 1, 0, 0},
      {"bogus", 6, 6, 24, 0},      {nullptr, 6, 6, 0, 0},      {nullptr, 1, 1, 0, 0},
  };
  std::string source = "<wml><card><p>";
  for (const Case& c : cases) {
    // All cases share one page, so the list at index k belongs to case k.
    source += c.attribute != nullptr ? std::string("<ol type=\"") + c.attribute + "\"><li>x</li></ol>" : "<ol><li>x</li></ol>";
  }
  source += "</p></card></wml>";
  Open(source);
  const std::vector<ElementRef> lists = ElementsOf(kKindOrderedList);
  ASSERT_EQ(lists.size(), std::size(cases));
  const StyleContext context = Context();
  for (size_t k = 0; k < lists.size(); ++k) {
    const Case& c = cases[k];
    // -1 is none of the expected answers, so each result must have been written by the call.
    int given = -1, glyph = -1, inherit = -1;
    // The closing 3 is the type of the surrounding list; "inherit" returns it and sets its flag,
    // and the other values ignore it.
    EXPECT_EQ(ListStyleTypeParse(&context, lists[k].pos, &given, &glyph, &inherit, c.fallback, 3), c.type)
        << (c.attribute ? c.attribute : "(none)");
    EXPECT_EQ(given, c.attribute != nullptr ? 1 : 0);
    EXPECT_EQ(glyph, c.glyph) << (c.attribute ? c.attribute : "(none)");
    EXPECT_EQ(inherit, c.inherit);
  }
}

TEST_F(ListLayoutTest, SelectPresentationsFollowTheirAttributes) {
  struct Case {
    const char* attributes;
    int inForm;
    int listKind;
    int32_t type;
  };
  // With no attributes the place decides: 7 on its own, 11 in a form and 14 under list kind 5. An
  // unknown type in a form gives 11 too. A true "multiple" gives 9 even beside type "popup".
  const Case cases[] = {
      {"", 0, 0, 7},
      {"", 1, 0, 11},
      {"", 0, 5, 14},
      {"type=\"popup\"", 0, 0, 11},
      {"type=\"SPIN\"", 0, 0, 11},
      {"type=\"radio\"", 1, 0, 12},
      {"type=\"list\"", 1, 0, 8},
      {"type=\"other\"", 1, 0, 11},
      {"method=\"alpha\"", 0, 0, 18},
      // A type attribute wins over the method.
      {"type=\"radio\" method=\"alpha\"", 0, 0, 12},
      {"multiple=\"multiple\" type=\"popup\"", 1, 0, 9},
      {"multiple=\"TRUE\"", 0, 0, 9},
      {"multiple=\"false\"", 0, 0, 7},
  };
  std::string source = "<html><body>";
  for (const Case& c : cases) source += std::string("<select ") + c.attributes + "><option>o</option></select>";
  source += "</body></html>";
  Open(source);
  const std::vector<ElementRef> selects = ElementsOf(kKindSelect);
  ASSERT_EQ(selects.size(), std::size(cases));
  const StyleContext context = Context();
  for (size_t k = 0; k < selects.size(); ++k) {
    const Case& c = cases[k];
    EXPECT_EQ(SelectTypeParse(&context, selects[k].pos, c.inForm, 0, c.listKind), c.type) << c.attributes;
  }
}

TEST_F(ListLayoutTest, OrderedListsNumberTheirItemsFromTheirStart) {
  // The start of 0 is not taken as a number to begin with, and the value in the middle of the
  // third list renumbers the items after it.
  Open("<html><body><ol type=\"i\"><li>a</li><li>b</li><li>c</li><li>d</li></ol>"
       "<ol start=\"0\"><li>e</li></ol><ol start=\"7\" type=\"A\"><li>f</li><li value=\"3\">g</li><li>h</li></ol>"
       "<ul><li>i</li></ul><dl><dd>j</dd></dl></body></html>");
  Layout();
  struct Want {
    uint32_t type;
    int16_t number;
  };
  // The third list starts at 7, its second item sets 3 and the next goes on from there to 4. The
  // list with start 0 begins at 1. Bullets and definitions are numbered too, although they show no
  // number.
  const Want want[] = {{2, 1}, {2, 2}, {2, 3}, {2, 4}, {1, 1}, {5, 7}, {5, 3}, {5, 4}, {6, 1}, {17, 1}};
  // Has to stop the test on a mismatch, because the loop indexes both arrays by one counter.
  ASSERT_EQ(Items().size(), std::size(want));
  for (size_t k = 0; k < Items().size(); ++k) {
    EXPECT_EQ(Items()[k].listType, want[k].type) << k;
    EXPECT_EQ(Items()[k].number, want[k].number) << k;
  }
}

TEST_F(ListLayoutTest, EachItemGetsItsMarkerBeforeItsText) {
  // The disc icon's width from its picture's header.
  int32_t size = 0;
  const auto* disc = static_cast<const uint8_t*>(browser_DevOps().DevGetLocalSrcImage(24, &size));
  // The width is read from bytes 6 and 7, so at least eight bytes must be there.
  ASSERT_GE(size, 8);
  // The width is stored with its high byte first.
  const int bullet = disc[6] << 8 | disc[7];
  ASSERT_GT(bullet, 0);
  Open("<html><body><ol type=\"I\" style=\"list-style-position: outside\"><li>a</li><li>b</li><li>c</li>"
       "<li>d</li></ol><ol type=\"a\"><li>e</li><li>f</li></ol><ul><li>g</li></ul></body></html>");
  Layout();
  // The room is that of the widest marker in the list, measured and not guessed from the last
  // number: "III." can be wider than "IV.".
  const int roman = std::max({W("I."), W("II."), W("III."), W("IV.")}), alpha = std::max(W("a."), W("b."));
  const int line = LineHeight() + 2;
  // Each entry is the drawable's type, x, y and text, with markers as 76 and strings as 23. An
  // inside marker stands at the indent and its text one marker room further, so "e" is at twice
  // the width of the widest letter marker.
  const std::vector<std::string> want = {
      // Outside markers stand at the list's edge, the text at its indent.
      "76 0 0 [I.]", "23 " + std::to_string(roman) + " 0 \"a\"",
      "76 0 " + std::to_string(line) + " [II.]", "23 " + std::to_string(roman) + " " + std::to_string(line) + " \"b\"",
      "76 0 " + std::to_string(2 * line) + " [III.]",
      "23 " + std::to_string(roman) + " " + std::to_string(2 * line) + " \"c\"",
      "76 0 " + std::to_string(3 * line) + " [IV.]",
      "23 " + std::to_string(roman) + " " + std::to_string(3 * line) + " \"d\"",
      // Inside markers move in with the item.
      "76 " + std::to_string(alpha) + " " + std::to_string(4 * line) + " [a.]",
      "23 " + std::to_string(2 * alpha) + " " + std::to_string(4 * line) + " \"e\"",
      "76 " + std::to_string(alpha) + " " + std::to_string(5 * line) + " [b.]",
      "23 " + std::to_string(2 * alpha) + " " + std::to_string(5 * line) + " \"f\"",
      // A bullet has no text: its picture moves in with the item as well.
      "76 " + std::to_string(bullet) + " " + std::to_string(6 * line) + " []",
      "23 " + std::to_string(2 * bullet) + " " + std::to_string(6 * line) + " \"g\"",
  };
  EXPECT_EQ(Dump(), want);
}

TEST_F(ListLayoutTest, ItemsStandInsideTheRoomOfTheWidestMarker) {
  Open("<html><body><ol><li>a</li><li>b</li><li>c</li><li>d</li><li>e</li><li>f</li><li>g</li><li>h</li>"
       "<li>i</li><li>j</li></ol>after</body></html>");
  Layout();
  // The widest marker of ten items is "10.".
  const int16_t indent = W("10.");
  // The count is checked first, as an empty list would pass the loop below without testing
  // anything.
  ASSERT_EQ(Items().size(), 10u);
  for (const ItemSeen& item : Items()) {
    EXPECT_EQ(item.left, indent);
    EXPECT_EQ(item.x, indent);
  }
  const std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 11u);
  // The indent and the inside marker each take the full room of "10.", so the text of item 1 lines
  // up with that of item 10.
  EXPECT_EQ(strings[0].substr(0, strings[0].find(' ')), std::to_string(2 * indent));
  // After the list the pen is back at the page's left edge.
  EXPECT_EQ(strings[10].substr(0, strings[10].find(' ')), "0");
}

TEST_F(ListLayoutTest, AMarkerOutsideKeepsTheItemTextAtTheIndent) {
  Open("<html><body><ol style=\"list-style-position: outside\"><li>a</li><li>b</li></ol></body></html>");
  Layout();
  ASSERT_EQ(Items().size(), 2u);
  const int16_t indent = W("2.");
  for (const ItemSeen& item : Items()) {
    EXPECT_NE(item.flags & kFlowMarkerOutside, 0u);
    // The text edge is at the indent while the pen still stands at 0, where the outside marker
    // goes first.
    EXPECT_EQ(item.left, indent);
    EXPECT_EQ(item.x, 0);
  }
  const std::vector<std::string> strings = Strings();
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_EQ(strings[0].substr(0, strings[0].find(' ')), std::to_string(indent));
}

TEST_F(ListLayoutTest, ANestedListPastTheMiddleIsNotIndentedFurther) {
  // A nested list in an item with its marker inside steps in at its start
  // and again at its item, while the left edge is left of the display's
  // middle; past it the markers go inside and the edge stays.
  std::string source = "<html><body>";
  // Starting at 1000 makes the markers wide, so that a few levels are enough to cross the middle
  // of the display.
  for (int k = 0; k < 4; ++k) source += "<ol start=\"1000\"><li>x";
  for (int k = 0; k < 4; ++k) source += "</li></ol>";
  source += "</body></html>";
  const int i = W("1000.");
  struct Case {
    int16_t width;
    std::vector<int> lefts;
  };
  // With i the marker's width, each level that still steps in adds 2i. At width 200 the middle is
  // 100: i is left of it and 3i is past it, so the edge stops there. At 330 the middle is 165 and
  // one more level fits. A test font that moved 3i across either middle would change this table.
  const Case cases[] = {
      {60, {i, i, i, i}},
      {200, {i, 3 * i, 3 * i, 3 * i}},
      {330, {i, 3 * i, 5 * i, 5 * i}},
  };
  for (const Case& c : cases) {
    // The records add up over layouts, so they are emptied for each width.
    Items().clear();
    Open(source);
    Layout(c.width);
    std::vector<int> lefts;
    for (const ItemSeen& item : Items()) lefts.push_back(item.left);
    EXPECT_EQ(lefts, c.lefts) << "width " << c.width;
    // The next width is laid out into the same display list, which has to be empty by then.
    DispListClear(List(), 0, 0);
  }
}

TEST_F(ListLayoutTest, AMultipleSelectIsExpandedAndAPopupIsNot) {
  Open("<html><body><form><select multiple=\"multiple\" type=\"popup\"><option>one</option><option>two</option>"
       "</select><select type=\"popup\"><option>three</option></select><select type=\"spin\"><option>four</option>"
       "</select></form></body></html>");
  Layout();
  // Two items, although the page has four options: those of the two pop-ups are laid out apart
  // from the page's list.
  ASSERT_EQ(Items().size(), 2u);
  for (const ItemSeen& item : Items()) EXPECT_EQ(item.listType, kSelectMultiple);
  EXPECT_EQ(Items()[0].number, 1);
  EXPECT_EQ(Items()[1].number, 2);
  // The options of the pop-ups are not laid out in the page.
  std::vector<std::string> texts;
  // Takes what follows the last space, which works because these option texts are single words.
  for (const std::string& s : Strings()) texts.push_back(s.substr(s.rfind(' ') + 1));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
}

// The addresses asked of the picture request, in order, so a test can see which bullets were
// fetched and which came from the device.
std::vector<std::string>& Requested() {
  static std::vector<std::string> urls;
  return urls;
}
// Read by the settings lambda on each question, so a test can switch pictures off after SetUp()
// has installed it.
bool gImagesOff = false;

// Device icons are the text "icon N"; "star" names icon 55; requested
// pictures are the text "picture URL".
class BulletTest : public ListLayoutTest {
 protected:
  void SetUp() override {
    ListLayoutTest::SetUp();
    Requested().clear();
    gImagesOff = false;
    // Copied after the base SetUp(), so these replacements are laid over the working set and the
    // text services stay in place.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetLocalSrcImage = [](int code, int32_t* size) -> const void* {
      // Static, since the caller gets a pointer into it. The next request overwrites the text, so
      // the bytes hold only until then.
      static std::string icon;
      icon = "icon " + std::to_string(code);
      *size = static_cast<int32_t>(icon.size());
      return icon.data();
    };
    // 0 means there is no icon of that name, which sends the name on to the picture request.
    ops.DevLocalSrcIndex = [](const char* name) { return std::string(name) == "star" ? 55 : 0; };
    browser_InstallDevOps(ops);
    LayoutNeighbours n = layout_Neighbours();
    n.SettingGetBool = [](const char* name) { return gImagesOff && std::string(name) == "browser:disable.images" ? 1 : 0; };
    n.ImageValueRequest = [](LayoutGlobals*, WbxmlPos, const char* url, const char**) -> HZN32MID {
      Requested().push_back(url);
      // The block holds exactly the text without an ending zero, which is why readers go by its
      // size.
      HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(std::strlen("picture ") + std::strlen(url)), 1);
      std::string text = std::string("picture ") + url;
      std::memcpy(HZN32GetMIDData(mid), text.data(), text.size());
      return mid;
    };
    layout_InstallNeighbours(n);
  }
};

TEST_F(BulletTest, BulletsComeFromTheListStyleImageOrTheGlyph) {
  Open("<html><body><ul><li>a</li></ul><ul type=\"square\"><li>b</li></ul><ul type=\"circle\"><li>c</li></ul>"
       "<ul type=\"none\"><li>d</li></ul><ol><li>e</li></ol><ul type=\"bogus\"><li>f</li></ul>"
       "<ul style=\"list-style-image: localsrc(star)\"><li>g</li></ul>"
       "<ul style=\"list-style-image: url('a\\'b.png')\"><li>h</li></ul>"
       "<ul style=\"list-style-image: localsrc(missing)\"><li>i</li></ul>"
       "<ul style=\"list-style-image: pic.png\"><li>j</li></ul></body></html>");
  Layout();
  std::vector<std::string> images;
  for (const ItemSeen& item : Items()) images.push_back(item.imageBytes);
  // The numbered list has no bullet, and "bogus" falls back to the disc, 24. "star" is found on
  // the device as 55, while "missing" is not and is requested by its name. The backslash before
  // the quote stays in the address.
  EXPECT_EQ(images, (std::vector<std::string>{"icon 24", "icon 18", "icon 23", "icon 173", "", "icon 24", "icon 55",
                                              "picture a\\'b.png", "picture missing", "picture pic.png"}));
  EXPECT_EQ(Requested(), (std::vector<std::string>{"a\\'b.png", "missing", "pic.png"}));
}

TEST_F(BulletTest, WithImagesOffTheGlyphStands) {
  gImagesOff = true;
  // Switching pictures off concerns those that would be requested: the first list goes back to the
  // disc, while the device's own icon in the second is still used.
  Open("<html><body><ul style=\"list-style-image: url(a.png)\"><li>a</li></ul>"
       "<ul style=\"list-style-image: localsrc(star)\"><li>b</li></ul></body></html>");
  Layout();
  ASSERT_EQ(Items().size(), 2u);
  EXPECT_EQ(Items()[0].imageBytes, "icon 24");
  EXPECT_EQ(Items()[1].imageBytes, "icon 55");
  EXPECT_TRUE(Requested().empty());
}

TEST_F(BulletTest, AnInheritedListStyleKeepsTheTypeAndACopyOfTheBullet) {
  Open("<html><body><ul type=\"square\"><li>a<ul type=\"inherit\"><li>b</li></ul></li></ul>"
       "<ol type=\"I\"><li>c<ol type=\"inherit\"><li>d</li></ol></li></ol></body></html>");
  Layout();
  // The items come in the order a, b, c, d, so 1 and 3 are the ones in the inheriting lists.
  ASSERT_EQ(Items().size(), 4u);
  EXPECT_EQ(Items()[1].listType, kMarkerBullet);
  EXPECT_EQ(Items()[1].imageBytes, "icon 18");
  // The bytes are equal but the blocks differ, so the inner list can release its bullet without
  // taking the outer list's away.
  EXPECT_NE(Items()[1].image, Items()[0].image);
  EXPECT_EQ(Items()[3].listType, kMarkerUpperRoman);
  EXPECT_EQ(Items()[3].image, kNoMID);
}

TEST_F(ListLayoutTest, APopupIsOneControlAsWideAsItsWidestOption) {
  Open("<html><body><form><select type=\"popup\"><option>ab</option><option>three</option></select>"
       "<select type=\"spin\"><option>four</option></select></form></body></html>");
  Layout();
  // Measures a text in the default font of the given layout kind, so that the expected widths
  // follow the font records and hold no pixel numbers.
  auto widthIn = [](int16_t layoutKind, const char* text) {
    TextStyle font{};
    FontRecordDefault(kKindText, layoutKind, &font);
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(text, static_cast<int32_t>(std::strlen(text)), &font, &w, &h, &b);
    return static_cast<int>(w);
  };
  std::vector<int> widths;
  const DisplayList* dl = List();
  for (int i = 0; i < dl->m_numElems; ++i) {
    HZN32MID d = DispListItemAt(dl, i);
    const DrawableHeader* h = DrawableAt(d);
    ASSERT_EQ(h->m_type, kTypeListSelect);
    EXPECT_EQ(ListSelectOf(d)->selectKind, kSelectPopup);
    widths.push_back(h->m_width);
  }
  // A spin select measures its options in the font of layout kind 7; the
  // control adds its insets and arrow (closed) or bar (open, one row).
  auto control = [](int16_t rows) {
    // The width the control needs besides its options comes back through w; the other result is
    // not needed here.
    int16_t w = 0, extra = 0;
    PopControlSize(0, rows, &w, &extra);
    return static_cast<int>(w);
  };
  // The first control is as wide as "three", the wider of its two options, and each control adds
  // the option inset on both sides. The kinds differ, 5 for the pop-up and 7 for the spin select,
  // so one shared font would give a wrong width.
  EXPECT_EQ(widths, (std::vector<int>{control(0) + widthIn(5, "three") + 2 * kInsetOption,
                                      control(1) + widthIn(7, "four") + 2 * kInsetOption}));
  EXPECT_TRUE(Items().empty());
}

TEST_F(ListLayoutTest, GroupsShowTheirLabelAndFrameLines) {
  Open("<html><body><select multiple=\"multiple\"><optgroup label=\"G\" disabled=\"disabled\"><option>a</option>"
       "</optgroup><option>b</option></select><fieldset>f</fieldset></body></html>");
  Layout();
  std::vector<std::string> kinds;
  for (const std::string& line : Dump()) {
    const std::string type = line.substr(0, line.find(' '));
    // Lines with a quoted text are reduced to that text and the others to their type number, which
    // leaves order and kind but no positions.
    const size_t quote = line.find('"');
    kinds.push_back(quote != std::string::npos ? line.substr(quote) : type);
  }
  // Each option ends with the highlight of its focus group.
  EXPECT_EQ(kinds, (std::vector<std::string>{"\"G\"", "17", "76", "\"a\"", "10", "17", "76", "\"b\"", "10", "17",
                                             "\"f\"", "17"}));
  ASSERT_EQ(Items().size(), 2u);
  // The group's disabled attribute holds for its options only.
  EXPECT_NE(Items()[0].flags & kFlowDisabled, 0u);
  EXPECT_EQ(Items()[1].flags & kFlowDisabled, 0u);
}

TEST_F(ListLayoutTest, TheOptionListOfASelectHoldsItsOptionsInOrder) {
  Open("<html><body><select><option>a</option><optgroup label=\"g\"><option>b</option><option>c</option>"
       "</optgroup><option>d</option></select><select></select></body></html>");
  const std::vector<ElementRef> selects = ElementsOf(kKindSelect);
  ASSERT_EQ(selects.size(), 2u);
  // Set up by hand without a layout, since collecting the options needs just the globals and an
  // open document.
  LayoutGlobals g;
  LayoutGlobalsInit(&g, 100, 0);
  g.doc = LayoutDocOpen(&deck);
  HZN32MID options = SelectOptionList(selects[0], &g, 1, 0);
  ASSERT_NE(options, kNoMID);
  const auto* r = static_cast<const SelectOptionRecord*>(HZN32GetMIDData(options));
  // Four options: those inside the group are counted in line with the rest, and the group itself
  // takes no place.
  EXPECT_EQ(r->count, 4u);
  EXPECT_EQ(r->multiple, 1u);
  const std::vector<ElementRef> items = ElementsOf(kKindListItem);
  ASSERT_EQ(items.size(), 4u);
  // The positions follow the record directly in the same block, as many as its count says, so
  // reading past that count would leave the block.
  const auto* pos = reinterpret_cast<const WbxmlPos*>(r + 1);
  for (size_t k = 0; k < 4; ++k) EXPECT_EQ(pos[k], items[k].pos);
  // The option list is handed over to the caller, who has to free it. An empty select gives no
  // block, so there is nothing to free after the next call.
  DocMemFreeMID(options);
  EXPECT_EQ(SelectOptionList(selects[1], &g, 0, 0), kNoMID);
  LayoutDocClose(const_cast<LayoutDoc*>(g.doc));
  LayoutGlobalsFree(&g);
}

TEST_F(ListLayoutTest, ItemNumbersAndAccessDigitsAdvanceAndWrap) {
  LayoutGlobals g;
  LayoutGlobalsInit(&g, 100, 0);
  g.listItemNumber = 1;
  // The digit is kept as a character: '8' goes to '9' and then wraps to '0', while the item number
  // counts on by itself.
  g.accessDigit = '8';
  ListItemNumberNext(&g);
  EXPECT_EQ(g.listItemNumber, 2);
  EXPECT_EQ(g.accessDigit, static_cast<uint32_t>('9'));
  ListItemNumberNext(&g);
  EXPECT_EQ(g.accessDigit, static_cast<uint32_t>('0'));
  // The largest value of a 16 bit number. The next item keeps it, where adding one would run over
  // to a negative number.
  g.listItemNumber = 32767;
  ListItemNumberNext(&g);
  EXPECT_EQ(g.listItemNumber, 32767);
  LayoutGlobalsFree(&g);
}

}  // namespace
