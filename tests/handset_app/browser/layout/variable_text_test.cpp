// Variable references in a card's text laid out with the page's variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/layout/layout_page.h"
#include "tests/handset_app/browser/layout/page_layout_fixture.h"

namespace {

class VariableTextTest : public layout_testing::PageLayoutFixture {
 protected:
  // The list is given up before the base fixture's teardown; a test that set nothing holds no
  // handle to release.
  void TearDown() override {
    if (vars != kNoMID) HZN32MemDecUseCount(vars);
    PageLayoutFixture::TearDown();
  }
  // Creates the list on the first call, then keeps whatever handle VarListSetValue returns, since
  // that need not be the one passed in.
  void Set(const char* name, const char* value) {
    if (vars == kNoMID) vars = VarListNew();
    vars = VarListSetValue(vars, name, value);
  }
  HZN32MID vars = kNoMID;
};

TEST_F(VariableTextTest, ACardsVariablesReadAsTheirValues) {
  struct Case {
    const char* text;
    std::vector<std::string> strings;
  };
  // A reference makes a string of its own, so "Hello $(who)" gives two; the escape form turns the
  // space of "Al B" into %20.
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
    // Set after Open and before Layout, which must find the variables on the deck.
    deck.variables = vars;
    ASSERT_EQ(Layout(), 1);
    std::vector<std::string> texts;
    const DisplayList* dl = List();
    for (int i = 0; i < dl->m_numElems; ++i) {
      HZN32MID d = DispListItemAt(dl, i);
      if (DrawableAt(d)->m_type == kTypeString) texts.emplace_back(DrawTextChars(DrawableRun(d)));
    }
    EXPECT_EQ(texts, c.strings);
    // The list is reused, so strings left here would be counted in the next case.
    LayoutProgressCancel(List());
    DispListClear(List(), 0, 0);
  }
  EXPECT_TRUE(layout_testing::Asserts().empty());
}

}  // namespace
