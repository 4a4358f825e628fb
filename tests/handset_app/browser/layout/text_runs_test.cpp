#include "handset_app/browser/layout/text_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/layout/layout_constants.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

class TextRunsTest : public layout_testing::PageLayoutFixture {
 protected:
  void LayoutPage(const std::string& source) {
    Open(source);
    DispListClear(List(), 0, 0);
    Layout(124);
  }
  std::vector<HZN32MID> OfType(uint32_t type) const {
    std::vector<HZN32MID> out;
    for (int i = 0; i < List()->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(List(), i);
      if (DrawableAt(d)->m_type == type) out.push_back(d);
    }
    return out;
  }
  // The string whose text begins so.
  HZN32MID Run(const char* start) const {
    for (HZN32MID d : OfType(kTypeString))
      if (std::string(DrawTextChars(DrawableRun(d))).rfind(start, 0) == 0) return d;
    return kNoMID;
  }
  int16_t Flow() const { return List()->viewport.width; }
};

TEST_F(TextRunsTest, LinesBesideAFloatStartAfterItOrEndBeforeItAndTheRestTakeTheWholeLine) {
  const char* text = "one two three four five six seven eight nine ten";
  struct Case {
    const char* floats;
    int16_t top;       // the run's y
    int side;          // 3 left, 4 right: the float the lines pass
    int16_t width;     // its width
    int16_t bottom;    // its bottom
  } const cases[] = {
      {"<img src=\"a\" width=\"40\" height=\"30\" align=\"left\"/>", 0, 3, 40, 30},
      {"<img src=\"a\" width=\"40\" height=\"30\" align=\"right\"/>", 0, 4, 40, 30},
      // No room for a line between them: the run starts below the nearer
      // end, beside the longer one.
      {"<img src=\"a\" width=\"58\" height=\"30\" align=\"left\"/><img src=\"a\" width=\"58\" height=\"50\" "
       "align=\"right\"/>",
       30, 4, 58, 50},
  };
  for (const Case& c : cases) {
    LayoutPage(std::string("<html><body>") + c.floats + text + "</body></html>");
    const std::vector<HZN32MID> images = OfType(kTypeImage);
    ASSERT_FALSE(images.empty()) << c.floats;
    const DrawableHeader* f = DrawableAt(images.back());
    ASSERT_EQ(f->m_width, c.width) << c.floats;
    ASSERT_EQ(f->m_y + f->m_height, c.bottom) << c.floats;
    HZN32MID d = Run("one");
    ASSERT_NE(d, kNoMID) << c.floats;
    const DrawableHeader* h = DrawableAt(d);
    EXPECT_EQ(h->m_y, c.top) << c.floats;
    const DrawText* run = DrawableRun(d);
    ASSERT_GE(run->m_numBreaks, 3) << c.floats;
    int besideFloat = 0;
    for (int k = 0; k < run->m_numBreaks; ++k) {
      const TextBreak& b = DrawTextBreaks(run)[k];
      const int y = h->m_y + k * (run->m_lineHeight + kLineSpacing);
      const bool beside = y < c.bottom;
      besideFloat += beside;
      EXPECT_EQ(b.m_left, beside && c.side == 3 ? c.width : 0) << c.floats << " line " << k;
      EXPECT_EQ(b.m_right, beside && c.side == 4 ? c.width : 0) << c.floats << " line " << k;
      EXPECT_LE(b.m_width, Flow() - (beside ? c.width : 0)) << c.floats << " line " << k;
    }
    EXPECT_GE(besideFloat, 1) << c.floats;
    EXPECT_LT(besideFloat, run->m_numBreaks) << c.floats;
  }
}

TEST_F(TextRunsTest, AWrappedRunsFirstLineSharesItsLineAndWhatFollowsStartsOnItsLastLine) {
  // A 40-pixel picture on the line the run starts on; the run's first line
  // is placed in that line as the text before it is, by the alignment.
  struct Case {
    const char* valign;
    int16_t above, below;  // the first line's room in the 40-pixel line
  } const cases[] = {
      {"baseline", 26, 0},
      {"top", 0, 26},
      {"bottom", 26, 0},
      {"middle", 13, 13},
  };
  for (const Case& c : cases) {
    LayoutPage(std::string("<html><body><p><span style=\"vertical-align: ") + c.valign +
               "\">ab<img src=\"a\" width=\"20\" height=\"40\"/>cd one two three four five six seven<b>z</b>"
               "</span></p></body></html>");
    HZN32MID before = Run("ab"), run = Run("cd"), after = Run("z");
    ASSERT_NE(before, kNoMID) << c.valign;
    ASSERT_NE(run, kNoMID) << c.valign;
    ASSERT_NE(after, kNoMID) << c.valign;
    const DrawText* r = DrawableRun(run);
    ASSERT_EQ(r->m_lineHeight, 14) << c.valign;
    ASSERT_GE(r->m_numBreaks, 3) << c.valign;
    EXPECT_EQ(r->m_firstLine.above, c.above) << c.valign;
    EXPECT_EQ(r->m_firstLine.below, c.below) << c.valign;
    // The text before it on the line stands the same way.
    EXPECT_EQ(DrawableRun(before)->m_lastLine.above, c.above) << c.valign;
    // What follows the run starts on its last line, below the taller first.
    const DrawableHeader* h = DrawableAt(run);
    const int first = r->m_lineHeight + c.above + c.below;
    const int lastTop = h->m_y + first + kLineSpacing + (r->m_numBreaks - 2) * (r->m_lineHeight + kLineSpacing);
    EXPECT_EQ(DrawableAt(after)->m_y, lastTop) << c.valign;
    EXPECT_EQ(h->m_y + h->m_height, lastTop + r->m_lineHeight) << c.valign;
    EXPECT_EQ(DrawableAt(after)->m_x, DrawTextBreaks(r)[r->m_numBreaks - 1].m_width) << c.valign;
  }
}

TEST_F(TextRunsTest, NoWrapRunsRecordTheRowTheyStartInAndCountTheRowsTheyAdd) {
  LayoutPage(
      "<html><body><table><tr><td nowrap=\"nowrap\">one two three four five six seven eight nine ten"
      "<b>more words of it</b></td></tr></table><p>after</p></body></html>");
  HZN32MID first = Run("one"), second = Run("more"), after = Run("after");
  ASSERT_NE(first, kNoMID);
  ASSERT_NE(second, kNoMID);
  ASSERT_NE(after, kNoMID);
  const DrawText* r = DrawableRun(first);
  ASSERT_GT(r->m_numBreaks, 1);
  EXPECT_EQ(GetStringData(first)->row, 1);
  EXPECT_EQ(GetStringData(second)->row, 1 + r->m_numBreaks - 1);
  // Every row of the cell stands at the same y.
  EXPECT_EQ(DrawableAt(second)->m_y, DrawableAt(first)->m_y);
  // Text outside no-wrap content belongs to no row.
  EXPECT_EQ(GetStringData(after)->row, 0);
}

TEST_F(TextRunsTest, ExtraTextIsLaidOutAfterTheRunsOwnAndReleased) {
  LayoutPage("<html><body><p>x</p></body></html>");
  LayoutGlobals g;
  LayoutGlobalsInit(&g, Flow(), kLayoutNestedPage);
  g.list = list;
  g.y = 40;
  LayoutPen pen = LayoutPenOf(&g);
  pen.pendingText = MemNewStringMID("one two three four ");
  DrawableCreate(&pen, kWbxmlNoElement, kTypeString, list, nullptr);
  HZN32MID d = DispListItemAt(List(), List()->m_numElems - 1);
  HZN32MID extra = MemNewStringMID("five six seven eight nine ten");
  HZN32MemIncUseCount(extra);
  TextRunLayout(d, &g, ElementRef{kWbxmlNoElement, kKindText, 0}, extra);
  EXPECT_EQ(HZN32MemGetUseCount(extra), 1u);
  HZN32MemDecUseCount(extra);
  const DrawText* run = DrawableRun(d);
  EXPECT_STREQ(DrawTextChars(run), "one two three four five six seven eight nine ten");
  ASSERT_GT(run->m_numBreaks, 1);
  // The pen is on the run's last line, after it.
  EXPECT_EQ(g.y, 40 + (run->m_numBreaks - 1) * (run->m_lineHeight + kLineSpacing));
  EXPECT_EQ(g.x, DrawTextBreaks(run)[run->m_numBreaks - 1].m_width);
  g.list = kNoMID;
  LayoutGlobalsFree(&g);
}

}  // namespace
