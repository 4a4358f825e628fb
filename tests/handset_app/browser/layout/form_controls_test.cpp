// The form controls' sizes: text inputs and textareas from their markup,
// the select's pop control, check boxes, and pages with controls laid out.
#include "handset_app/browser/layout/form_controls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/draw_rules.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/font_metrics.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/list_select.h"
#include "handset_app/browser/layout/text_attributes.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {


TEST(InputBoxSize, TheMarkupGivesTheFieldItsWidthRowsAndHeight) {
  // "W" 7 x 10 pixels, reserve 1: a row is 10 + 2, the insets 2 x 3.
  struct Case {
    const char* what;
    // A size of -1 stands for a size that is not given; for the other measures 0 does.
    int16_t line, size, rows, cols, width, height;
    int textarea;
    int16_t outWidth, outHeight, outRows;
    uint8_t rest, newLine;
  };
  const Case cases[] = {
      {"size 10", 200, 10, 0, 0, 0, 0, 0, 77, 18, 1, 0, 0},
      {"size 80 wider than the line", 200, 80, 0, 0, 0, 0, 0, 200, 3 * 12 + 6, 3, 0, 0},
      {"size 80 with a height stays one box", 200, 80, 0, 0, 0, 40, 0, 200, 40, 1, 0, 0},
      {"cols and rows", 200, -1, 4, 20, 0, 0, 1, 147, 4 * 12 + 6, 4, 0, 0},
      {"a width of its own", 200, 10, 0, 0, 50, 0, 0, 50, 18, 1, 0, 0},
      {"a width below the minimum", 200, -1, 0, 0, 5, 0, 0, 7 + 6 + 1, 18, 1, 0, 0},
      {"a height below one row", 200, 4, 0, 0, 0, 9, 0, 35, 18, 1, 0, 0},
      {"an input with nothing", 200, -1, 0, 0, 0, 0, 0, 14, 18, 1, 1, 0},
      {"a textarea with nothing", 200, -1, 0, 0, 0, 0, 1, 200, 18, -1, 0, 1},
  };
  // Size 10 gives 10 * 7 + 1 + 6 = 77. Size 80 would need 567, more than the line's 200, so the
  // text goes over rows of 200 - 6 - 1 = 193: 567 / 193 is 2, plus 1 makes 3 rows, 42 high. 20
  // columns give 147 and 4 rows 54. The least size is one character and one row, 14 by 18.
  for (const Case& c : cases) {
    InputSizeArgs a;
    a.lineWidth = c.line;
    a.charWidth = 7;
    a.charHeight = 10;
    a.reserve = 1;
    a.size = c.size;
    a.rows = c.rows;
    a.cols = c.cols;
    a.width = c.width;
    a.height = c.height;
    a.textarea = c.textarea;
    const InputSize s = InputBoxSize(a);
    EXPECT_EQ(s.width, c.outWidth) << c.what;
    EXPECT_EQ(s.height, c.outHeight) << c.what;
    EXPECT_EQ(s.rows, c.outRows) << c.what;
    EXPECT_EQ(s.restOfLine, c.rest) << c.what;
    EXPECT_EQ(s.newLine, c.newLine) << c.what;
  }
  // A growing textarea is a row taller than its lines.
  EXPECT_EQ(InputGrownHeight(10, 2), 3 * 12 + 6);
  // No lines at all still leave the one spare row, so the height is 12 + 6 = 18.
  EXPECT_EQ(InputGrownHeight(10, 0), 12 + 6);
}

class FormControlsTest : public layout_testing::PageLayoutFixture {
 protected:
  // The options of a select are a display list inside the drawable. They are cleared here while
  // the select is still in the outer list and can be found, before the base fixture takes things
  // down.
  void TearDown() override {
    DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeListSelect) DispListClear(&ListSelectOf(d)->options, 0, 0);
    }
    PageLayoutFixture::TearDown();
  }
  void Layout(int16_t width = kWidth) {
    LayoutRequest request{};
    request.kind = kLayoutNestedPage;
    request.width = width;
    request.height = 100;
    request.fresh = 1;
    LayoutPage(list, ElementRef{}, &deck, &request);
  }
  // The drawables of a type in the list.
  std::vector<HZN32MID> OfType(uint32_t type) const {
    // Filled in list order, so index 0 is the first control of that type that was laid out.
    std::vector<HZN32MID> out;
    for (int i = 0; i < List()->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(List(), i);
      if (DrawableAt(d)->m_type == type) out.push_back(d);
    }
    return out;
  }
  static constexpr int16_t kWidth = 124;
};

TEST_F(FormControlsTest, ATextInputIsAsWideAsItsSizeInCharactersOfW) {
  Open("<html><body><p>ab <input type=\"text\" size=\"10\"/></p></body></html>");
  Layout(200);
  const std::vector<HZN32MID> inputs = OfType(kTypeInput);
  ASSERT_EQ(inputs.size(), 1u);
  const InputData* in = GetInputData(inputs[0]);
  const FontMetrics w = FontMetricsW(&in->style);
  // Room for the cursor is kept beside the characters, at least 1 pixel even where the device
  // reports a narrower cursor. The expected widths are worked out from measured values, so they
  // hold for whatever font the fixture answers with.
  const int16_t reserve = std::max<int16_t>(in->cursorWidth, 1);
  const DrawableHeader* h = DrawableAt(inputs[0]);
  EXPECT_EQ(h->m_width, 10 * w.width + reserve + 2 * kInsetInput);
  EXPECT_EQ(h->m_height, w.height + kBufferY + 2 * kInsetInput);
  EXPECT_GT(h->m_x, 0);  // beside the text
  EXPECT_EQ(h->m_y, 0);
}

TEST_F(FormControlsTest, ATextareasFirstLineStartsAtItsTextIndentWithinItsInnerWidth) {
  Open("<html><body><p><textarea cols=\"10\" rows=\"2\" style=\"text-indent: 12px\">abc</textarea>"
       "<textarea cols=\"10\" rows=\"2\" style=\"text-indent: 900px\">abc</textarea></p></body></html>");
  Layout(200);
  const std::vector<HZN32MID> inputs = OfType(kTypeInput);
  ASSERT_EQ(inputs.size(), 2u);
  const InputData* in = GetInputData(inputs[0]);
  EXPECT_EQ(in->firstLineShift, 12);
  const DrawableHeader* h = DrawableAt(inputs[1]);
  // An indent of 900 would push the first line out of the field. It is cut to the inner width: the
  // field less both insets and the cursor's room. The 12 of the first field fits and is kept.
  EXPECT_EQ(GetInputData(inputs[1])->firstLineShift,
            h->m_width - 2 * kInsetInput - std::max<int16_t>(GetInputData(inputs[1])->cursorWidth, 1));
}

TEST_F(FormControlsTest, AWideInputBecomesABoxOfRowsAtTheFullLineWidth) {
  Open("<html><body><p><input type=\"text\" size=\"80\"/></p></body></html>");
  Layout(200);
  const std::vector<HZN32MID> inputs = OfType(kTypeInput);
  ASSERT_EQ(inputs.size(), 1u);
  const InputData* in = GetInputData(inputs[0]);
  const FontMetrics w = FontMetricsW(&in->style);
  const int16_t c = std::max<int16_t>(in->cursorWidth, 1);
  // The flow's line is the list's width.
  const int line = List()->viewport.width;
  // Makes sure the division below works on a sensible inner width, and with it that the row count
  // means something.
  ASSERT_GT(line, 100);
  // The full width of 80 characters is divided by the inner width of a row, and one is added for
  // the rest. The 6 is the inset on both sides. The next check needs more than one row, or the
  // case would be an ordinary single-line field.
  const int rows = (80 * w.width + c + 6) / (line - 6 - c) + 1;
  ASSERT_GT(rows, 1);
  const DrawableHeader* h = DrawableAt(inputs[0]);
  EXPECT_EQ(h->m_width, line);
  EXPECT_EQ(h->m_height, rows * (w.height + kBufferY) + 6);
}

TEST_F(FormControlsTest, ATextareaWithNothingGivenStartsANewLineAndTakesAllOfIt) {
  Open("<html><body><p>ab<textarea></textarea></p></body></html>");
  Layout();
  const std::vector<HZN32MID> inputs = OfType(kTypeInput);
  ASSERT_EQ(inputs.size(), 1u);
  const DrawableHeader* h = DrawableAt(inputs[0]);
  const InputData* in = GetInputData(inputs[0]);
  // "ab" already stands on the line, so x 0 together with a y above 0 shows that the field moved
  // to a new line instead of taking what was left.
  EXPECT_EQ(h->m_x, 0);
  EXPECT_GT(h->m_y, 0);
  EXPECT_EQ(h->m_width, List()->viewport.width);
  EXPECT_EQ(h->m_height, InputGrownHeight(FontMetricsW(&in->style).height, in->run.m_numBreaks));
  // Typed text that wraps makes it taller; the change is reported.
  HZN32MID input = inputs[0];
  ASSERT_NE(GetInputData(input)->entry.get(), kNoMID);
  // Taken before the text is set, as the reported change is compared with this height below.
  const int16_t before = DrawableAt(input)->m_height;
  EntrySetText(GetInputData(input)->entry.get(), "a line of text long enough to wrap over several lines of the field");
  int16_t change = 0;
  int relayout = 0;
  InputRelayout(input, &change, &relayout);
  const int lines = GetInputData(input)->run.m_numBreaks;
  EXPECT_GT(lines, 1);
  EXPECT_EQ(DrawableAt(input)->m_height, InputGrownHeight(FontMetricsW(&GetInputData(input)->style).height, lines));
  // The caller gets the difference in height and not the new height, and a relayout of 1 says that
  // what follows the field has to move.
  EXPECT_EQ(change, DrawableAt(input)->m_height - before);
  EXPECT_EQ(relayout, 1);
}

TEST_F(FormControlsTest, ASelectWithRowsIsOpenAndOneWithoutIsAPopControl) {
  // A select in a form is a pop-up control; its rows make it open.
  struct Case {
    const char* attrs;
    int rows;  // shown (of three options)
  };
  const Case cases[] = {
      {"", 0},
      {" size=\"3\"", 3},
      {" type=\"spin\"", 1},
      {" size=\"2\" type=\"popup\"", 2},
  };
  // Without attributes the select is closed and has 0 rows. A size opens it with that many rows,
  // the spin type opens it with one, and a size wins when both a size and the popup type are
  // given.
  for (const Case& c : cases) {
    Open(std::string("<html><body><form><p><select name=\"s\"") + c.attrs +
         "><option>one</option><option>two</option><option>six</option></select></p></form></body></html>");
    Layout();
    const std::vector<HZN32MID> selects = OfType(kTypeListSelect);
    ASSERT_EQ(selects.size(), 1u) << c.attrs;
    EXPECT_EQ(ListSelectOf(selects[0])->selectKind, kSelectPopup) << c.attrs;
    int16_t popWidth = 0, extra = 0;
    PopControlSize(0, c.rows, &popWidth, &extra);
    // A lower limit only, because long option labels can make the control wider than its bare
    // frame.
    EXPECT_GE(DrawableAt(selects[0])->m_width, popWidth) << c.attrs;
    // An open select shows its rows of options, a closed one its first.
    // Each option is its item and its label.
    const DisplayList& options = ListSelectOf(selects[0])->options;
    std::vector<const DrawableHeader*> labels;
    int items = 0;
    for (int i = 0; i < options.m_numElems; ++i) {
      const DrawableHeader* o = DrawableAt(DispListItemAt(&options, i));
      if (o->m_type == kTypeListItem) ++items;
      if (o->m_type == kTypeString) labels.push_back(o);
    }
    ASSERT_EQ(items, 3) << c.attrs;
    ASSERT_EQ(labels.size(), 3u) << c.attrs;
    const DrawableHeader* first = labels[0];
    // A closed select has 0 rows but still shows one option, so the index of the last label shown
    // is never below 0.
    const int shown = std::max(c.rows, 1);
    const DrawableHeader* last = labels[shown - 1];
    // Measured from the top of the first label to the bottom of the last one shown. Gaps between
    // rows are counted and the gap after the last row is not.
    const int height = last->m_y + last->m_height - first->m_y;
    EXPECT_EQ(DrawableAt(selects[0])->m_height, height + extra) << c.attrs;
    if (c.rows != 0) {
      EXPECT_EQ(options.viewport.height, height) << c.attrs;
    }
    // The same list serves the next case. The options go first, while the select that holds them
    // still exists, then the outer list, and then the header is zeroed so that the next layout
    // meets no state from this one.
    DispListClear(&ListSelectOf(selects[0])->options, 0, 0);
    DispListClear(List(), 0, 0);
    std::memset(HZN32GetMIDData(list), 0, sizeof(DisplayList));
  }
}

TEST_F(FormControlsTest, ASelectsOptionsAreItsOwnListAndAClosedOneShowsTheCurrentOption) {
  Open("<html><body><form><p><select name=\"s\"><option>one</option><option>two</option></select></p></form>"
       "</body></html>");
  Layout();
  const std::vector<HZN32MID> selects = OfType(kTypeListSelect);
  ASSERT_EQ(selects.size(), 1u);
  const DisplayList& options = ListSelectOf(selects[0])->options;
  std::vector<std::string> texts;
  for (int i = 0; i < options.m_numElems; ++i) {
    HZN32MID o = DispListItemAt(&options, i);
    if (DrawableAt(o)->m_type == kTypeString) texts.push_back(DrawTextChars(DrawableRun(o)));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "two"}));
  // The box holds its first row (the first option's label) and the insets.
  int16_t popWidth = 0, extra = 0;
  PopControlSize(0, 0, &popWidth, &extra);
  ASSERT_GE(options.m_numElems, 2);
  EXPECT_EQ(DrawableAt(DispListItemAt(&options, 0))->m_type, kTypeListItem);
  // Item 0 of the options is the option itself and item 1 its label, so the closed box is one
  // label high plus the insets.
  EXPECT_EQ(DrawableAt(selects[0])->m_height, DrawableAt(DispListItemAt(&options, 1))->m_height + extra);
  // Empties the record of device calls, so that the texts collected below come from this drawing
  // alone.
  layout_testing::Calls().clear();
  DispListDrawAll(List(), nullptr);
  std::vector<std::string> drawn;
  for (const layout_testing::Call& c : layout_testing::Calls())
    if (c.kind == "text") drawn.push_back(c.text);
  // Both options are in the select's list, yet only the first is drawn, since a closed select
  // shows just its current one.
  EXPECT_EQ(drawn, (std::vector<std::string>{"one"}));
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

TEST_F(FormControlsTest, ThePopControlAddsTheWindowInsetsAndTheBarOrArrow) {
  int16_t w = 0, e = 0;
  PopControlSize(0, 0, &w, &e);
  int16_t aw = 0, ah = 0;
  GlyphSizeInset(&aw, &ah, 9, kInsetScroll);
  EXPECT_EQ(e, 2 * kInsetMenu + 2 * kInsetProper);
  // A closed control leaves room for the wider of the scroll bar and the glyph, so the content
  // does not depend on which of the two is drawn.
  EXPECT_EQ(w, e + std::max(ScrollBarWidth(), aw));
  // With rows the control is open: it uses the insets of a larger window and needs room for the
  // scroll bar alone.
  PopControlSize(0, 3, &w, &e);
  EXPECT_EQ(e, 2 * kInsetMultiWindow + 2 * kInsetProper);
  EXPECT_EQ(w, e + ScrollBarWidth());
}

TEST_F(FormControlsTest, ACheckBoxIsItsGlyphAndASpaceWide) {
  Open("<html><body><p><input type=\"checkbox\" name=\"c\" checked=\"checked\"/>label</p></body></html>");
  Layout();
  const std::vector<HZN32MID> boxes = OfType(kTypeCheckBox);
  ASSERT_EQ(boxes.size(), 1u);
  int16_t gw = 0, gh = 0, gb = 0;
  // Measured with the box's own style, so the expected height follows the font that the layout
  // chose.
  browser_DevOps().DevSpecialMeasure(kGlyphCheckOn, &GetButtonData(boxes[0])->style, &gw, &gh, &gb);
  const DrawableHeader* h = DrawableAt(boxes[0]);
  EXPECT_EQ(h->m_height, gh);
  // More than the glyph, because the space after it belongs to the box. The label can then start
  // exactly at the box's right edge, as checked below.
  EXPECT_GT(h->m_width, gw);
  EXPECT_EQ(h->m_valign, 1u);
  EXPECT_EQ(DrawableCheckedState(boxes[0]), 1);
  // The label follows the box on its line.
  const std::vector<HZN32MID> texts = OfType(kTypeString);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(DrawableAt(texts[0])->m_x, h->m_x + h->m_width);
}

// Hidden fields, and submit and reset buttons hidden by their style, are
// drawables of their own kinds that keep their form, take no room on the
// line and are never focused; a disabled hidden field makes none.
TEST_F(FormControlsTest, HiddenFieldsKeepTheirFormAndTakeNoRoom) {
  Open("<html><body><form action=\"/a\"><p>ab<input type=\"hidden\" name=\"h\" value=\"1\"/>"
       "<input type=\"submit\" style=\"display: none\" value=\"S\"/>"
       "<input type=\"reset\" style=\"display: none\"/>"
       "<input type=\"hidden\" name=\"d\" disabled=\"disabled\"/>cd</p>"
       "<p><input type=\"text\" name=\"q\"/></p></form></body></html>");
  Layout();
  const std::vector<HZN32MID> inputs = OfType(kTypeInput);
  ASSERT_EQ(inputs.size(), 1u);
  const WbxmlPos form = DrawableForm(inputs[0]);
  // Were this the empty value, the comparisons below would also hold for fields that had lost
  // their form.
  EXPECT_NE(form, kWbxmlNoElement);
  for (uint32_t type : {kTypeInputHidden, kTypeInputHiddenSubmit, kTypeInputHiddenReset}) {
    const std::vector<HZN32MID> made = OfType(type);
    // Exactly one of each type: the disabled hidden field would otherwise show up as a second
    // hidden input.
    ASSERT_EQ(made.size(), 1u) << type;
    const DrawableHeader* h = DrawableAt(made[0]);
    EXPECT_EQ(h->m_width, 0) << type;
    EXPECT_EQ(h->m_flags & kDrawFocusable, 0) << type;
    EXPECT_NE(h->m_flags & kDrawHidden, 0) << type;
    EXPECT_EQ(DrawableForm(made[0]), form) << type;
  }
  // The text after them stands where it would without them.
  const std::vector<std::string> with = Strings();
  EXPECT_EQ(with, (std::vector<std::string>{"0 0 ab", "16 0 cd"}));
  DispListClear(List(), 0, 0);
  // The empty element takes the place of the hidden fields and splits the text in the same spot,
  // so both pages give two strings that can be compared by position. The first result was copied
  // as text, so clearing the list does not affect it.
  Open("<html><body><form action=\"/a\"><p>ab<b></b>cd</p></form></body></html>");
  Layout();
  EXPECT_EQ(Strings(), with);
}

TEST_F(FormControlsTest, TheLabelRightAfterADisabledCheckBoxIsGreyAndTheTextAfterItIsNot) {
  Open("<html><body><p><input type=\"checkbox\" name=\"c\" disabled=\"disabled\"/>label<b>after</b> "
       "<input type=\"checkbox\" name=\"d\"/>plain</p></body></html>");
  Layout();
  const std::vector<HZN32MID> texts = OfType(kTypeString);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_STREQ(DrawTextChars(DrawableRun(texts[0])), "label");
  // The grey covers the string right after the disabled box and no more. "after" is a separate
  // string because of its bold style, and "plain" follows a box that is enabled.
  EXPECT_NE(GetStringData(texts[0])->style.flags & kTextDisabled, 0u);
  EXPECT_EQ(GetStringData(texts[1])->style.flags & kTextDisabled, 0u);
  EXPECT_STREQ(DrawTextChars(DrawableRun(texts[2])), "plain");
  EXPECT_EQ(GetStringData(texts[2])->style.flags & kTextDisabled, 0u);
  EXPECT_NE(DrawableAt(OfType(kTypeCheckBox)[0])->m_flags & kDrawDisabled, 0);
}

TEST_F(FormControlsTest, MeasuringGivesTheWidthsOfControls) {
  Open("<html><body><p><input type=\"text\" size=\"4\"/><select><option>o</option></select></p></body></html>");
  LayoutGlobals g;
  LayoutGlobalsInit(&g, kWidth, 0);
  LayoutDoc* doc = LayoutDocOpen(&deck);
  // The state has no list here, as nothing is drawn; the width functions read the markup through
  // the document.
  g.doc = doc;
  // Find the input and the select by walking the body's paragraph.
  ElementRef node = LayoutDocRoot(doc);
  std::vector<ElementRef> controls;
  std::vector<ElementRef> work{node};
  while (!work.empty()) {
    ElementRef e = work.back();
    work.pop_back();
    if (e.kind == kKindInput || e.kind == kKindSelect) controls.push_back(e);
    // Children are pushed in document order and taken from the back, so the controls are collected
    // last first. That does no harm, because the checks below go by the kind of each.
    for (ElementRef c = NodeFirstChild(e, doc); !ElementRefEmpty(c); c = NodeNextSibling(c, doc)) work.push_back(c);
  }
  ASSERT_EQ(controls.size(), 2u);
  for (const ElementRef& e : controls) {
    const int16_t w = LayoutElementHandlerOf(e.kind).minWidth(&g, e);
    if (e.kind == kKindSelect) {
      int16_t pw = 0, extra = 0;
      PopControlSize(0, 0, &pw, &extra);
      EXPECT_EQ(w, pw);
    } else {
      // No drawable exists yet to take a style from, so the default font for inputs is used, and
      // the cursor is measured with it.
      TextStyle font{};
      FontRecordDefault(kKindInput, 0, &font);
      int16_t cw = 0, cb = 0, ch = 0;
      browser_DevOps().DevIFontCursorMeasure(&font, &cw, &cb, &ch);
      // A size of 4 gives four characters, the cursor's room and both insets, the same sum that
      // the laid out field has.
      EXPECT_EQ(w, 4 * FontMetricsW(&font).width + std::max<int16_t>(cw, 1) + 2 * kInsetInput);
    }
  }
  LayoutGlobalsFree(&g);
  LayoutDocClose(doc);
}

TEST_F(FormControlsTest, AControlGoesBesideFloatsWhenItFitsAndBelowThemWhenCleared) {
  LayoutNeighbours n = layout_Neighbours();
  layout_testing::AnswerAttributesFromTable(&n);
  layout_InstallNeighbours(n);
  DispListRequest request;
  DispListInit(List(), 0, &request, 0);
  // A picture floated left, 40 wide and 30 high, and one floated right, 20
  // wide and 50 high.
  struct Float {
    uint32_t side;
    int16_t x, width, height;
  };
  for (const Float& f : {Float{3, 0, 40, 30}, Float{4, 100, 20, 50}}) {
    // Made without a pen, so side, place and size are all set by hand before the picture joins the
    // list.
    HZN32MID image = DrawableNew(nullptr, kTypeImage, 0);
    DrawableHeader* h = DrawableAt(image);
    h->m_float = f.side;
    h->m_x = f.x;
    h->m_width = f.width;
    h->m_height = f.height;
    DispListAddItem(List(), image);
  }
  List()->firstFloat = 0;
  struct Case {
    const char* clear;
    int16_t width;
    int16_t x, y;
  };
  const Case cases[] = {
      {nullptr, 50, 40, 0},   // fits between them
      {nullptr, 70, 0, 50},   // does not fit: below both
      {"left", 50, 0, 30},    // below the left one, beside the right one
      {"LEFT", 110, 0, 50},   // below the left one, then too wide beside the right one
      {"right", 50, 0, 50},   // below the right one (the left one ended above)
      {"both", 50, 0, 50},
      {"none", 50, 40, 0},
  };
  // Between the floats, from 40 to 100, there is room for 60: a width of 50 fits at x 40, and 70
  // does not. Past y 30 the left float has ended and 100 is free, which suits 50 but not 110; past
  // 50 the whole 120 is free. The values of clear match in capitals too.
  for (const Case& c : cases) {
    layout_testing::Attributes().clear();
    // The attribute belongs to element 7, the position that both the drawable and the ElementRef
    // below are given. The table is emptied first, so that no value stays from the case before.
    if (c.clear != nullptr) layout_testing::Attributes()[7]["clear"] = c.clear;
    LayoutGlobals g;
    LayoutGlobalsInit(&g, 120, 0);
    g.list = list;
    HZN32MID d = DrawableNew(nullptr, kTypeListSelect, 7);
    ClearApply(d, ElementRef{7, kKindSelect, 0}, &g, c.width, 120);
    EXPECT_EQ(DrawableAt(d)->m_x, c.x) << (c.clear ? c.clear : "-") << " " << c.width;
    EXPECT_EQ(DrawableAt(d)->m_y, c.y) << (c.clear ? c.clear : "-") << " " << c.width;
    // The flow moves down with the control, so what comes next does not start above it.
    EXPECT_EQ(g.y, c.y);
    // The control was never put in the list, so clearing the list would not free it.
    DrawableFree(d, kNoMID);
    g.list = kNoMID;
    LayoutGlobalsFree(&g);
  }
}

TEST_F(FormControlsTest, WithNoWrapATextInputStartsANewLineAndACheckBoxEndsOne) {
  LayoutGlobals g;
  LayoutGlobalsInit(&g, kWidth, 0);
  g.noWrap = 1;
  g.x = 30;
  ElementRef input{1, kKindInput, 0};
  // A line with something on it.
  LineSlotRaise(&g.line, 1, 10);
  // The last argument tells the two calls around a control apart: 1 is before it, 0 after it. A
  // text input breaks the line before itself and leaves it open afterwards; a check box does the
  // opposite, which keeps its label beside it.
  LineBreakBeforeControl(input, kNoMID, &g, 1);
  EXPECT_EQ(g.x, 0);
  g.x = 30;
  LineBreakBeforeControl(input, kNoMID, &g, 0);
  EXPECT_EQ(g.x, 30);
  ElementRef box{1, kKindCheckBox, 0};
  // The break before the text input started a fresh line, so something is put on the line again
  // for the check box to end.
  LineSlotRaise(&g.line, 1, 10);
  LineBreakBeforeControl(box, kNoMID, &g, 1);
  EXPECT_EQ(g.x, 30);
  LineBreakBeforeControl(box, kNoMID, &g, 0);
  EXPECT_EQ(g.x, 0);
  // Without no-wrap nothing breaks.
  g.noWrap = 0;
  g.x = 30;
  LineBreakBeforeControl(input, kNoMID, &g, 1);
  EXPECT_EQ(g.x, 30);
  // The switch is cleared around text inputs, kept around check boxes.
  g.noWrap = 1;
  // The call answers 1 while the switch in the state goes to 0, so text in the field can wrap even
  // on a page that does not. For a check box the switch keeps its value.
  EXPECT_EQ(TextLineBreakAllowed(kKindInput, &g), 1u);
  EXPECT_EQ(g.noWrap, 0u);
  g.noWrap = 1;
  TextLineBreakAllowed(kKindCheckBox, &g);
  EXPECT_EQ(g.noWrap, 1u);
  LayoutGlobalsFree(&g);
}

}  // namespace
