// Pages laid out and painted through the page window's operations, over the
// handset's own fonts and glyphs: what is painted stands where it was laid
// out, and nothing painted stands on anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_text.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_install.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/layout_view.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/layout/page_view_fixture.h"

namespace {

using layout_testing::PageViewFixture;

// A text or glyph as the porting layer was asked to paint it, with the
// size the porting layer measures for it.
struct Painted {
  std::string what;  // the text, or "glyph N"
  int x, y, width, height;
};

std::vector<Painted>& Paints() {
  static std::vector<Painted> paints;
  return paints;
}

struct Box {
  int x, y, width, height;
  bool Overlaps(const Box& o) const {
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
  bool Holds(const Box& o) const {
    return o.x >= x && o.y >= y && o.x + o.width <= x + width && o.y + o.height <= y + height;
  }
};

std::string Describe(const Painted& p) {
  std::ostringstream s;
  s << "\"" << p.what << "\" at " << p.x << "," << p.y << " " << p.width << "x" << p.height;
  return s.str();
}

class LineOverlapTest : public PageViewFixture {
 protected:
  void SetUp() override {
    PageViewFixture::SetUp();
    BrowserDevOps ops = browser_DevOps();
    ops.DevIFontTextDraw = [](int16_t x, int16_t y, const char* text, int32_t bytes, const void* style) {
      int16_t w = 0, h = 0, b = 0;
      browser_DevOps().DevIFontTextMeasure(text, bytes, style, &w, &h, &b);
      Paints().push_back({std::string(text, static_cast<size_t>(bytes)), x, y, w, h});
    };
    ops.DevSpecialDraw = [](int glyph, const void* style, int16_t x, int16_t y) {
      int16_t w = 0, h = 0, b = 0;
      browser_DevOps().DevSpecialMeasure(glyph, style, &w, &h, &b);
      Paints().push_back({"glyph " + std::to_string(glyph), x, y, w, h});
    };
    browser_InstallDevOps(ops);
    Paints().clear();
  }
  // Lays the page out in a page window and paints it.
  void Show(const std::string& source) { ShowPage(source, kNoMID, Paints()); }

  const DisplayList* List() const { return LayoutViewList(&view); }

  // The page box of a drawable as laid out.
  static Box BoxOf(HZN32MID d) {
    const DrawableHeader* h = DrawableAt(d);
    return {h->m_lineLeft + h->m_x, h->m_y, h->m_width, h->m_height};
  }

  // The drawables of a type, in list order.
  std::vector<HZN32MID> OfType(uint32_t type) const {
    std::vector<HZN32MID> out;
    const DisplayList* dl = List();
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == type) out.push_back(d);
    }
    return out;
  }

  // The text drawables' boxes, the options' marks and the controls' boxes:
  // what takes room on the lines.
  std::vector<Box> Boxes() const {
    std::vector<Box> out;
    const DisplayList* dl = List();
    for (int i = 0; dl != nullptr && i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      const uint32_t type = DrawableAt(d)->m_type;
      if (type == kTypeString || type == kTypeListItem || type == kTypeListSelect || type == kTypeInput)
        out.push_back(BoxOf(d));
    }
    return out;
  }

  // The painted texts and glyphs of the page, less the scroll bar's arrows.
  static std::vector<Painted> PagePaints() {
    std::vector<Painted> out;
    for (const Painted& p : Paints())
      if (p.what != "glyph 1" && p.what != "glyph 2") out.push_back(p);
    return out;
  }

  static void ExpectNoOverlap(const std::vector<Painted>& paints, const std::string& page) {
    for (size_t i = 0; i < paints.size(); ++i)
      for (size_t j = i + 1; j < paints.size(); ++j) {
        const Box a{paints[i].x, paints[i].y, paints[i].width, paints[i].height};
        const Box b{paints[j].x, paints[j].y, paints[j].width, paints[j].height};
        EXPECT_FALSE(a.Overlaps(b)) << Describe(paints[i]) << " on " << Describe(paints[j]) << "\n" << page;
      }
  }

  static void ExpectNoOverlap(const std::vector<Box>& boxes, const std::string& page) {
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        if (boxes[i].width <= 0 || boxes[i].height <= 0 || boxes[j].width <= 0 || boxes[j].height <= 0) continue;
        EXPECT_FALSE(boxes[i].Overlaps(boxes[j]))
            << i << " " << boxes[i].x << "," << boxes[i].y << " " << boxes[i].width << "x" << boxes[i].height << " on "
            << j << " " << boxes[j].x << "," << boxes[j].y << " " << boxes[j].width << "x" << boxes[j].height << "\n"
            << page;
      }
  }

  // Where a text was painted; none when it was not.
  static const Painted* PaintOf(const std::string& text) {
    for (const Painted& p : Paints())
      if (p.what == text) return &p;
    return nullptr;
  }

};

// Each page has a first and a last line of text around what is tested.
TEST_F(LineOverlapTest, NothingPaintedStandsOnTheNextLine) {
  const char* const pages[] = {
      // A do element between two paragraphs: a soft key, nothing in the flow.
      "<wml><card><p>first line</p><do type=\"accept\" label=\"Go\"><go href=\"#b\"/></do><p>last line</p></card>"
      "</wml>",
      // Links and text after other content on their lines, as the home page
      // editor has them around its do elements.
      "<wml><card><p>first line</p><p><a href=\"#s\">Save</a> <a href=\"#c\">Cancel</a></p>"
      "<p>Current URL: <a href=\"#u\">Set</a></p><p>ab <b>cd</b> ef</p>"
      "<do type=\"accept\" label=\"Save\"><go href=\"#s\"/></do><do type=\"prev\" label=\"Cancel\"><prev/></do>"
      "<p>last line</p></card></wml>",
      // A multiple select between two lines of text: options with check marks.
      "<wml><card><p>first line</p><p><select name=\"c\" multiple=\"true\"><option value=\"a\">Alpha</option>"
      "<option value=\"b\">Beta</option></select></p><p>last line</p></card></wml>",
      // A single select expanded: options with radio marks.
      "<wml><card><p>first line</p><p><select name=\"s\"><option value=\"a\">Alpha</option>"
      "<option value=\"b\">Beta</option></select></p><p>last line</p></card></wml>",
      // A single select as a pop-up control.
      "<wml><card><p>first line</p><p><select name=\"s\" type=\"popup\"><option value=\"a\">Alpha</option>"
      "<option value=\"b\">Beta</option></select></p><p>last line</p></card></wml>",
  };
  for (const char* page : pages) {
    Show(page);
    ASSERT_NE(List(), nullptr);
    ExpectNoOverlap(Boxes(), page);
    ExpectNoOverlap(PagePaints(), page);
    const Painted* first = PaintOf("first line");
    const Painted* last = PaintOf("last line");
    ASSERT_NE(first, nullptr) << page;
    ASSERT_NE(last, nullptr) << page;
    // The last line stands below everything else painted.
    for (const Painted& p : PagePaints())
      if (p.what != "last line") {
        EXPECT_LE(p.y + p.height, last->y) << Describe(p) << "\n" << page;
      }
    EXPECT_TRUE(layout_testing::Asserts().empty()) << page;
  }
}

TEST_F(LineOverlapTest, TextAfterContentOnItsLineIsPaintedWhereItWasLaidOut) {
  Show("<wml><card><p><a href=\"#s\">Save</a> <a href=\"#c\">Cancel</a></p><p>Current URL: <a href=\"#u\">Set</a>"
       "</p><p>ab <b>cd</b> ef</p></card></wml>");
  int checked = 0;
  for (HZN32MID d : OfType(kTypeString)) {
    const std::string text = DrawTextChars(DrawableRun(d));
    const Painted* p = PaintOf(text);
    ASSERT_NE(p, nullptr) << text;
    const Box box = BoxOf(d);
    EXPECT_EQ(p->x, box.x) << text;
    EXPECT_EQ(p->y, box.y) << text;
    ++checked;
  }
  EXPECT_EQ(checked, 7);
  const Painted* save = PaintOf("Save");
  const Painted* cancel = PaintOf("Cancel");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(save->y, cancel->y);
  EXPECT_GE(cancel->x, save->x + save->width);
}

TEST_F(LineOverlapTest, AnOptionsMarkIsPaintedInItsBoxBeforeItsLabel) {
  // A choice of one starts on its first option.
  struct Case {
    const char* select;
    std::string glyph;
    std::string first;
  };
  const Case cases[] = {
      {"<select name=\"c\" multiple=\"true\">", "glyph " + std::to_string(kGlyphCheckOff),
       "glyph " + std::to_string(kGlyphCheckOff)},
      {"<select name=\"c\">", "glyph " + std::to_string(kGlyphRadioOff), "glyph " + std::to_string(kGlyphRadioOn)},
  };
  for (const Case& c : cases) {
    Show(std::string("<wml><card><p>first line</p><p>") + c.select +
         "<option value=\"a\">Alpha</option><option value=\"b\">Beta</option></select></p><p>last line</p></card>"
         "</wml>");
    const std::vector<HZN32MID> items = OfType(kTypeListItem);
    ASSERT_EQ(items.size(), 2u) << c.select;
    std::vector<Painted> marks;
    for (const Painted& p : Paints())
      if (p.what == c.glyph || p.what == c.first) marks.push_back(p);
    ASSERT_EQ(marks.size(), 2u) << c.select;
    std::sort(marks.begin(), marks.end(), [](const Painted& a, const Painted& b) { return a.y < b.y; });
    EXPECT_EQ(marks[0].what, c.first) << c.select;
    EXPECT_EQ(marks[1].what, c.glyph) << c.select;
    const char* const labels[] = {"Alpha", "Beta"};
    for (size_t i = 0; i < items.size(); ++i) {
      const Box item = BoxOf(items[i]);
      const Box mark{marks[i].x, marks[i].y, marks[i].width, marks[i].height};
      EXPECT_GT(mark.width, 0);
      EXPECT_TRUE(item.Holds(mark)) << c.select << " " << Describe(marks[i]) << " in " << item.x << "," << item.y << " "
                                    << item.width << "x" << item.height;
      const Painted* label = PaintOf(labels[i]);
      ASSERT_NE(label, nullptr) << labels[i];
      EXPECT_GE(label->x, mark.x + mark.width) << c.select << " " << labels[i];
      EXPECT_EQ(label->y, item.y) << c.select << " " << labels[i];
    }
  }
}

}  // namespace
