// A card's text: variable references laid out with the page's variables,
// and the lines that end inside elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/layout/layout_page.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

class CardTextTest : public layout_testing::PageLayoutFixture {
 protected:
  void TearDown() override {
    if (vars != kNoMID) HZN32MemDecUseCount(vars);
    PageLayoutFixture::TearDown();
  }
  void Set(const char* name, const char* value) {
    if (vars == kNoMID) vars = VarListNew();
    vars = VarListSetValue(vars, name, value);
  }
  // The y of the page's last string.
  int16_t LastStringY() const {
    int16_t y = -1;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      const DrawableHeader* h = DrawableAt(DispListItemAt(dl, i));
      if (h->m_type == kTypeString) y = h->m_y;
    }
    return y;
  }
  HZN32MID vars = kNoMID;
};

TEST_F(CardTextTest, ACardsVariablesReadAsTheirValues) {
  struct Case {
    const char* text;
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      {"Hello $(who)", {"Hello ", "Al B"}},
      {"$(who)", {"Al B"}},
      {"$(who:escape)!", {"Al%20B", "!"}},
      // An unset variable reads as nothing.
      {"[$(none)]", {"[", "]"}},
  };
  Set("who", "Al B");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Open(std::string("<wml><card><p>") + c.text + "</p></card></wml>");
    deck.variables = vars;
    ASSERT_EQ(Layout(), 1);
    std::vector<std::string> texts;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeString) texts.emplace_back(DrawTextChars(DrawableRun(d)));
    }
    EXPECT_EQ(texts, c.strings);
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
  }
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

// A line whose last text is followed by elements opened inside it (a go
// with its fields, nested inline elements) is as high as the same line of
// plain text, and the page ends below it.
TEST_F(CardTextTest, ALineEndingInOpenedElementsKeepsItsHeight) {
  Open("<wml><card><p>a</p><p>b Send</p></card></wml>");
  ASSERT_EQ(Layout(), 1);
  const int16_t plain = List()->viewport.contentHeight;
  const int16_t plainY = LastStringY();
  ASSERT_GT(plain, 20);
  LayoutProgressCancel(List());
  DispListClear(List(), 0, 0);
  const char* const endings[] = {
      "<anchor>Send<go href=\"/e\" method=\"post\"><postfield name=\"q\" value=\"$(q)\"/></go></anchor>",
      "<anchor>Send<go href=\"/e\"><setvar name=\"q\" value=\"v\"/></go></anchor>",
      "<b><i><u>Send</u></i></b>",
      "<b><i>Send<br/></i></b>",
  };
  for (const char* ending : endings) {
    SCOPED_TRACE(ending);
    Open(std::string("<wml><card><p>a</p><p>b ") + ending + "</p></card></wml>");
    ASSERT_EQ(Layout(), 1);
    EXPECT_EQ(List()->viewport.contentHeight, plain);
    EXPECT_EQ(LastStringY(), plainY);
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
  }
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

}  // namespace
