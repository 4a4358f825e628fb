// The style lookup over compiled pages: cascaded properties from a sheet,
// inline style and inheritance through the compiled tree, attribute ids,
// and the presentational fallbacks the attribute call allows.
#include "handset_app/browser/markup/style/style_lookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/handset_app/browser/markup/compiled_page.h"

namespace {

class StyleLookup : public KitHeapTest<1024 * 1024>, public CompiledPage {
 protected:
  // The counted handles need the browser globals and the document budget.
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    ASSERT_NE(browser_globals_ptr, nullptr);
    DocMemInit();
  }
  std::string Value(WbxmlPos e, int id) const {
    HZN32MID mid = StyleLookupValue(&context_, e, id);
    if (mid == kNoMID) return "(none)";
    std::string v(static_cast<const char*>(HZN32GetMIDData(mid)));
    EXPECT_EQ(HZN32GetMIDSize(mid), v.size() + 1);
    DocMemDecUseCount(mid);
    return v;
  }
};

constexpr int kFontStyle = 2, kFontWeight = 3, kColor = 6, kWidth = 19, kTextAlign = 41, kFloat = 42,
              kVerticalAlign = 39, kName = 104, kId = 106, kAlign = 129, kStyle = 138, kClass = 139;

TEST_F(StyleLookup, SheetInlineAndInheritance) {
  Page("<html><body class=main><div id=top><p class='note big'>a<b style='color: green'>b</b></p>"
       "<p>c</p></div></body></html>");
  Sheet("body { color: navy; font-style: italic } #top p.note { font-weight: bold; color: red }"
        " p { float: left } div > p { text-align: center } b { float: inherit }");
  WbxmlPos p = Find("p"), b = Find("b"), p2 = Find("p", 1), div = Find("div");
  ASSERT_NE(p, kWbxmlNoElement);
  ASSERT_NE(b, kWbxmlNoElement);
  ASSERT_NE(p2, kWbxmlNoElement);
  EXPECT_EQ(Value(p, kColor), "red");
  EXPECT_EQ(Value(p2, kColor), "navy");        // inherited from body
  EXPECT_EQ(Value(b, kColor), "green");        // inline style
  EXPECT_EQ(Value(b, kFontWeight), "bold");    // inherited from p
  EXPECT_EQ(Value(b, kFontStyle), "italic");   // inherited from body
  EXPECT_EQ(Value(b, kFloat), "left");         // "inherit"
  EXPECT_EQ(Value(div, kFloat), "(none)");     // not inherited, not declared
  EXPECT_EQ(Value(p2, kTextAlign), "center");
  // Attribute ids read the element's attributes.
  EXPECT_EQ(Value(div, kId), "top");
  EXPECT_EQ(Value(p, kClass), "note big");
  EXPECT_EQ(Value(b, kStyle), "color: green");
  EXPECT_EQ(Value(p, kName), "(none)");
}

TEST_F(StyleLookup, PresentationalAttributesWithoutSheets) {
  Page("<html><body><table><tr><td valign=top align=right width=30 height=4>x</td></tr></table>"
       "<font color=red face=x>y</font><input name=user type=text></body></html>");
  WbxmlPos td = Find("td"), font = Find("font"), input = Find("input");
  ASSERT_NE(td, kWbxmlNoElement);
  ASSERT_NE(font, kWbxmlNoElement);
  ASSERT_NE(input, kWbxmlNoElement);
  EXPECT_EQ(Value(td, kVerticalAlign), "top");  // read under valign
  EXPECT_EQ(Value(td, kWidth), "30");
  EXPECT_EQ(Value(td, kAlign), "right");
  EXPECT_EQ(Value(td, kTextAlign), "(none)");   // ids 1-64 other than 6, 19, 20, 39 give nothing
  EXPECT_EQ(Value(font, kColor), "red");
  EXPECT_EQ(Value(input, kName), "user");
  // A sheet's declaration comes before the attribute.
  Sheet("td { width: 50px }");
  EXPECT_EQ(Value(td, kWidth), "50px");
  EXPECT_EQ(StyleLookupValue(&context_, kWbxmlNoElement, kWidth), kNoMID);
  EXPECT_EQ(StyleLookupValue(&context_, td, 145), kNoMID);
  EXPECT_EQ(StyleLookupValue(&context_, td + 1, kWidth), kNoMID);  // no element starts there
}

TEST_F(StyleLookup, ElementAttrFallbackRule) {
  Page("<html><body><p align=center color=blue float=left id=x>t</p></body></html>");
  WbxmlPos p = Find("p");
  ASSERT_NE(p, kWbxmlNoElement);
  struct Case {
    const char* name;
    int id;
    const char* want;
  } cases[] = {{"color", kColor, "blue"}, {"float", kFloat, nullptr}, {"align", kAlign, "center"},
               {"id", kId, "x"},          {"none", 0, nullptr},       {"title", 115, nullptr}};
  for (const Case& c : cases) {
    HZN32MID mid = StyleGetElementAttr(p, c.name, c.id, &page_);
    if (c.want == nullptr) {
      EXPECT_EQ(mid, kNoMID) << c.name;
      continue;
    }
    ASSERT_NE(mid, kNoMID) << c.name;
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(mid)), c.want);
    DocMemDecUseCount(mid);
  }
  EXPECT_EQ(StyleGetElementAttr(kWbxmlNoElement, "id", kId, &page_), kNoMID);
}

}  // namespace
