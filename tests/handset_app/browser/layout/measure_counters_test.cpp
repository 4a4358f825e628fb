#include "handset_app/browser/layout/measure_counters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/layout/form_controls.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

class MeasureCountersTest : public layout_testing::PageLayoutFixture {
 protected:
  void SetUp() override {
    PageLayoutFixture::SetUp();
    LayoutGlobalsInit(&g, 1000, kLayoutNestedPage);
  }
  void TearDown() override {
    LayoutGlobalsFree(&g);
    LayoutDocClose(doc);
    PageLayoutFixture::TearDown();
  }
  void Use(const std::string& source) {
    Open(source);
    doc = LayoutDocOpen(&deck);
    g.doc = doc;
  }
  // The widest line of the first element of a kind, measured as a table
  // cell's content is.
  int16_t Measure(uint8_t kind) {
    const std::vector<ElementRef> found = ElementsOf(kind);
    EXPECT_FALSE(found.empty());
    if (found.empty()) return -1;
    int16_t running = 0, widest = 0;
    EXPECT_EQ(LayoutFlowRange(found[0], kNoMID, &g, &running, &widest, 0, 0), 1);
    return widest;
  }
  // The width of a text in the measuring font.
  int16_t W(const char* text) const {
    int16_t w = 0, h = 0, b = 0;
    browser_DevOps().DevIFontTextMeasure(text, static_cast<int32_t>(std::strlen(text)), &g.style, &w, &h, &b);
    return w;
  }

  LayoutGlobals g{};
  LayoutDoc* doc = nullptr;
};

TEST_F(MeasureCountersTest, ACellsListsAndSelectsAreAsWideAsTheirWidestItemNotTheirSum) {
  int16_t popWidth = 0, extra = 0;
  PopControlSize(kLayoutNestedPage, 0, &popWidth, &extra);
  struct Case {
    const char* cell;
    int16_t want;
  } const cases[] = {
      {"<ol><li>aa</li><li>bbbbbbbbbb</li><li>c</li></ol>", W("bbbbbbbbbb")},
      {"<ul><li>aaaaaaaa</li><li>b</li></ul>", W("aaaaaaaa")},
      // Text before and after the list is a line of its own.
      {"<p>xxxxxxxxxxxxxxxx</p><ol><li>a</li></ol>yy", W("xxxxxxxxxxxxxxxx")},
      // A select's control counts on its first option's line.
      {"<select><option>ab</option><option>abcdefghijklmnop</option><option>x</option></select>",
       std::max<int16_t>(popWidth + W("ab"), W("abcdefghijklmnop"))},
      {"<select><option>abcdefghijklmnop</option><option>x</option></select>",
       static_cast<int16_t>(popWidth + W("abcdefghijklmnop"))},
  };
  for (const Case& c : cases) {
    Use(std::string("<html><body><table><tr><td>") + c.cell + "</td></tr></table></body></html>");
    EXPECT_EQ(Measure(kKindTableCell), c.want) << c.cell;
    LayoutDocClose(doc);
    doc = nullptr;
  }
}

TEST_F(MeasureCountersTest, ANestedListStartsAtItsListsIndentAndDeepListsStaySound) {
  Use("<html><body><table><tr><td><ol><li>aa<ol><li>bbbb</li></ol></li><li>c</li></ol></td></tr></table>"
      "</body></html>");
  // The outer list's markers are "1." and "2.": the nested frame starts at
  // that indent, which its end adds again.
  const int16_t indent = std::max(W("1."), W("2."));
  EXPECT_EQ(Measure(kKindTableCell), std::max<int16_t>(W("aa"), static_cast<int16_t>(2 * indent + W("bbbb"))));
  LayoutDocClose(doc);
  doc = nullptr;
  // Seven lists deep: the sixth and seventh open no frame, and the walk
  // still ends with every element closed.
  std::string cell = "zzzzzzzzzzzzzzzzzzzzzzzz";
  for (int i = 0; i < 7; ++i) cell = "<ul><li>a" + cell + "</li></ul>";
  Use("<html><body><table><tr><td>" + cell + "</td></tr></table></body></html>");
  EXPECT_GE(Measure(kKindTableCell), W("azzzzzzzzzzzzzzzzzzzzzzzz"));
  EXPECT_EQ(LayoutStackDepth(&g), 0);
}

TEST_F(MeasureCountersTest, MeasuredForMarkersAnOptionGivesItsMarkersWidth) {
  Use("<html><body><ol><li>first item</li><li value=\"7\">second</li></ol><p>x</p></body></html>");
  const std::vector<ElementRef> items = ElementsOf(kKindListItem);
  ASSERT_EQ(items.size(), 2u);
  g.listType = 1;
  g.listItemNumber = 12;
  EXPECT_EQ(OptionLayout(items[0], &g), W("12."));
  // The item's value replaces the number.
  EXPECT_EQ(OptionLayout(items[1], &g), W("7."));
  EXPECT_EQ(OptionLayout(ElementsOf(kKindParagraph)[0], &g), 0);
  // The walk's marker measure counts the item alone, not its text.
  g.listItemNumber = 3;
  int16_t running = 0, widest = 0;
  LayoutFlowRange(items[0], kNoMID, &g, &running, &widest, 1, 0);
  EXPECT_EQ(widest, W("3."));
}

}  // namespace
