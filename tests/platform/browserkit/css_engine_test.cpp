// The CSS engine's cascade over a small document: specificity, order,
// !important, inline style, inheritance, presentational fallbacks, and the
// name table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/browserkit/css_engine.h"

namespace {

// Elements are numbered from 1 so that 0 can mean no element: a node whose parent is 0 is the
// root, and the walk up the tree has to stop there.
struct Node {
  uint32_t parent;
  std::string tag;
  std::map<std::string, std::string> attributes;
};

// Elements are 1-based indexes into the nodes.
struct Doc {
  std::vector<Node> nodes;
  // The attribute callback appends here on every call, found or not, so a test can check which id
  // the engine passes along with a name.
  std::vector<std::pair<std::string, int>> asked;  // attribute names asked with their ids

  // Returns the size after the push, which is the new node's 1-based number: the first node added
  // is 1 and sits at nodes[0]. A parent must be added before its children, since its number is
  // needed for theirs.
  uint32_t Add(uint32_t parent, const std::string& tag, std::map<std::string, std::string> attributes = {}) {
    nodes.push_back({parent, tag, std::move(attributes)});
    return static_cast<uint32_t>(nodes.size());
  }

  // The lambdas capture nothing and reach the nodes through context, so the view refers to this
  // Doc and must not outlive it. None of them checks e: element 0 would index before the first
  // node, so the engine has to stop before asking about it.
  CssDocument View() {
    CssDocument d;
    d.context = this;
    d.parent = [](void* c, uint32_t e) { return static_cast<Doc*>(c)->nodes[e - 1].parent; };
    d.tagName = [](void* c, uint32_t e, std::string* name) {
      *name = static_cast<Doc*>(c)->nodes[e - 1].tag;
      return true;
    };
    // False means the attribute is absent and leaves value as it was; an attribute present but
    // empty gives true, which keeps the two cases apart.
    d.attribute = [](void* c, uint32_t e, const char* name, int id, std::string* value) {
      Doc* doc = static_cast<Doc*>(c);
      doc->asked.emplace_back(name, id);
      const auto& a = doc->nodes[e - 1].attributes;
      auto it = a.find(name);
      if (it == a.end()) return false;
      *value = it->second;
      return true;
    };
    return d;
  }
};

// Turns the property name into its table id and looks that up, with "(none)" standing for a failed
// lookup so that tests can compare plain strings. The id check does not stop the test: an unknown
// name goes on as -1, which Lookup refuses.
std::string Value(const CssCollection& sheets, Doc& doc, uint32_t e, const char* property) {
  int id = CssTableId(property, std::strlen(property));
  EXPECT_GE(id, 0) << property;
  std::string v;
  CssDocument view = doc.View();
  return sheets.Lookup(view, e, id, &v) ? v : "(none)";
}

class CssCascade : public ::testing::Test {
 public:
  // Builds html > body > div > p > span, with img as a second child of body. The two blanks in the
  // div's class list make the engine split on runs of blanks, and the span carries the only inline
  // style.
  void SetUp() override {
    html = doc.Add(0, "html");
    body = doc.Add(html, "body", {{"class", "page"}});
    div = doc.Add(body, "div", {{"id", "main"}, {"class", "box  wide"}});
    p = doc.Add(div, "p", {{"class", "note"}});
    span = doc.Add(p, "span", {{"style", "color: olive; font-weight: bold !important"}});
    img = doc.Add(body, "img", {{"width", "40"}, {"align", "left"}, {"valign", "top"}});
  }
  void Sheet(const char* text) { sheets.ParseSheet(text, std::strlen(text)); }

  Doc doc;
  CssCollection sheets;
  uint32_t html, body, div, p, span, img;
};

// Each row needs one rule of the cascade to come out right. In the "#main p" row, one id beats the
// three classes of div.box.wide p.note although that rule comes later. In the "p, #main" row, the
// div is matched by the id, so the list counts with the id's weight and beats the later div rule.
TEST_F(CssCascade, SpecificityThenOrder) {
  struct Case {
    const char* sheet;
    // A pointer to member, because the element numbers exist only once SetUp has run for the test;
    // the loop reads the number from the fixture.
    uint32_t CssCascade::*element;
    const char* property;
    const char* want;
  } cases[] = {
      {"p { color: red } .note { color: blue }", &CssCascade::p, "color", "blue"},
      {".note { color: blue } p { color: red }", &CssCascade::p, "color", "blue"},
      {"p { color: red } p { color: green }", &CssCascade::p, "color", "green"},
      {"#main p { color: red } div.box.wide p.note { color: blue }", &CssCascade::p, "color", "red"},
      {"div p { color: red } body > div > p { color: blue }", &CssCascade::p, "color", "blue"},
      {"body > p { color: red }", &CssCascade::p, "color", "(none)"},
      {"html p { color: red }", &CssCascade::p, "color", "red"},
      {".page .note { text-align: right }", &CssCascade::p, "text-align", "right"},
      {".wide { float: left }", &CssCascade::div, "float", "left"},
      {".wid { float: left }", &CssCascade::div, "float", "(none)"},
      {"#MAIN { float: left }", &CssCascade::div, "float", "(none)"},
      {"DIV { float: left }", &CssCascade::div, "float", "left"},
      {"p, #main { float: right } div { float: left }", &CssCascade::div, "float", "right"},
      {"* { float: none } div { float: left }", &CssCascade::div, "float", "left"},
  };
  for (const Case& c : cases) {
    // Sheets add up in the collection, so without this the rules of earlier rows would still take
    // part in the next one.
    sheets.Clear();
    Sheet(c.sheet);
    EXPECT_EQ(Value(sheets, doc, this->*c.element, c.property), c.want) << c.sheet;
  }
}

TEST_F(CssCascade, ImportantAndInlineStyle) {
  Sheet("#main p span { color: red; font-weight: normal } span { text-align: left !important }");
  // Inline beats any selector; inline !important beats a sheet's !important.
  EXPECT_EQ(Value(sheets, doc, span, "color"), "olive");
  // The sheet's rule has an id in its selector and still loses to the inline declaration.
  EXPECT_EQ(Value(sheets, doc, span, "font-weight"), "bold");
  sheets.Clear();
  Sheet("span { color: red !important; font-weight: normal !important } p span { color: lime }");
  EXPECT_EQ(Value(sheets, doc, span, "color"), "red");
  EXPECT_EQ(Value(sheets, doc, span, "font-weight"), "bold");
  sheets.Clear();
  // Importance is weighed before specificity, so the lone type selector beats the class here. In
  // the last sheet it also beats order: the earlier important declaration survives a later plain
  // one in the same block.
  Sheet("p { color: red !important } .note { color: blue }");
  EXPECT_EQ(Value(sheets, doc, p, "color"), "red");
  sheets.Clear();
  Sheet("p { color: red !important; color: green }");
  EXPECT_EQ(Value(sheets, doc, p, "color"), "red");
}

TEST_F(CssCascade, Inheritance) {
  // "inherit" takes the parent's value even for a property that does not inherit by itself. The p
  // asks the div for float, and the div has no declaration of its own, so the search ends there
  // and never reaches the body's "left".
  Sheet("body { color: navy; float: left; font-family: serif } div { color: inherit; text-indent: inherit }"
        " p { float: inherit }");
  EXPECT_EQ(Value(sheets, doc, p, "color"), "navy");         // inherited through div's "inherit"
  EXPECT_EQ(Value(sheets, doc, p, "font-family"), "serif");  // an inherited property
  EXPECT_EQ(Value(sheets, doc, p, "float"), "(none)");       // div has none to give
  EXPECT_EQ(Value(sheets, doc, div, "float"), "(none)");     // float is not inherited
  EXPECT_EQ(Value(sheets, doc, span, "color"), "olive");
  EXPECT_EQ(Value(sheets, doc, html, "color"), "(none)");
}

TEST_F(CssCascade, PresentationalFallbacksAndAttributes) {
  Sheet("img { float: right }");
  // Matching selectors may ask for attributes too, so the log is emptied first and only its last
  // entry is compared: the fallback comes after the sheets have given no width.
  doc.asked.clear();
  EXPECT_EQ(Value(sheets, doc, img, "width"), "40");
  // back() on an empty vector is undefined, so the test stops here if nothing was asked.
  ASSERT_FALSE(doc.asked.empty());
  EXPECT_EQ(doc.asked.back(), (std::pair<std::string, int>{"width", 19}));
  // A sheet's declaration comes before the attribute.
  EXPECT_EQ(Value(sheets, doc, img, "float"), "right");
  // Attribute ids read the attribute only, sheets aside.
  EXPECT_EQ(Value(sheets, doc, img, "align"), "left");
  EXPECT_EQ(Value(sheets, doc, div, "id"), "main");
  EXPECT_EQ(Value(sheets, doc, div, "name"), "(none)");
  std::string v;
  CssDocument view = doc.View();
  // The three refusals: an id past the table's end, the -1 that an unknown name gives, and element
  // 0 with a valid property.
  EXPECT_FALSE(sheets.Lookup(view, img, 145, &v));
  EXPECT_FALSE(sheets.Lookup(view, img, -1, &v));
  EXPECT_FALSE(sheets.Lookup(view, 0, 6, &v));
}

TEST(CssSelectors, LongSelectorOnADeepChainEnds) {
  // Sixteen descendant compounds that cannot all match a chain of 300
  // elements: the match gives up after compounds x depth steps.
  Doc doc;
  uint32_t e = 0;
  // Each new element becomes the parent of the next, so e ends as 300, the deepest element of a
  // single chain.
  for (int i = 0; i < 300; ++i) e = doc.Add(e, "a");
  CssCollection sheets;
  const char* sheet = "a a a a a a a a a a a a a a b a { color: red } a a a a a a a a a a a a a a a a { float: left }";
  sheets.ParseSheet(sheet, std::strlen(sheet));
  // No b exists in the chain. A matcher that retried every placement of the compounds before it
  // would run through a vast number of combinations before giving up.
  EXPECT_EQ(Value(sheets, doc, e, "color"), "(none)");
  EXPECT_EQ(Value(sheets, doc, e, "float"), "left");
  // Element 10 has nine ancestors, too few for the compounds that the second selector needs above
  // its last one.
  EXPECT_EQ(Value(sheets, doc, 10, "float"), "(none)");
}

// The rows fix the numbers themselves, so reordering the table fails here even when names and ids
// still agree with each other. The loop after them checks that agreement for each id.
TEST(CssTable, FixedIdsAndLookups) {
  struct Row {
    int id;
    const char* name;
  } rows[] = {{0, "none"},          {1, "font-family"},        {2, "font-style"},   {3, "font-weight"},
              {6, "color"},         {19, "width"},             {20, "height"},      {24, "-wap-marquee-loop"},
              {38, "text-decoration"}, {39, "vertical-align"}, {41, "text-align"},  {42, "float"},
              {71, "border-collapse"}, {78, "focus"},          {83, "value"},       {84, "accept"},
              {90, "loop"},         {104, "name"},             {106, "id"},         {111, "size"},
              {115, "title"},       {116, "type"},             {129, "align"},      {138, "style"},
              {139, "class"}};
  for (const Row& r : rows) {
    EXPECT_STREQ(CssTableName(r.id), r.name);
    EXPECT_EQ(CssTableId(r.name, std::strlen(r.name)), r.id);
  }
  for (int id = 0; id <= kCssLastAttribute; ++id) {
    const char* n = CssTableName(id);
    // Must stop the test on a null name, since strlen reads it on the next line.
    ASSERT_NE(n, nullptr);
    // Going from id to name and back also catches a name entered twice, as the search can give
    // only one of the two ids.
    EXPECT_EQ(CssTableId(n, std::strlen(n)), id);
    EXPECT_EQ(CssPropertyId(n, std::strlen(n)), id >= kCssFirstProperty && id <= kCssLastProperty ? id : -1) << n;
  }
  EXPECT_EQ(CssTableName(145), nullptr);
  // Names match without regard to case but only over their full length: neither a shorter "colo"
  // nor a longer "colorx" finds color.
  EXPECT_EQ(CssPropertyId("COLOR", 5), 6);
  EXPECT_EQ(CssPropertyId("colo", 4), -1);
  EXPECT_EQ(CssTableId("colorx", 6), -1);
  EXPECT_TRUE(CssPropertyInherited(6));
  EXPECT_FALSE(CssPropertyInherited(42));
  EXPECT_FALSE(CssPropertyInherited(104));
}

// Comments and @charset may come before the import, and a medium after the address does not
// matter. Any other rule ahead of it, even an empty @media block, ends the search.
TEST(CssImport, FirstAddress) {
  struct Case {
    const char* sheet;
    const char* want;  // null: none
  } cases[] = {
      {"@import url(a.css); @import 'b.css';", "a.css"},
      {"@charset \"x\"; /* c */ @import \"b.css\" handheld;", "b.css"},
      {"@import url( 'q.css' );", "q.css"},
      {"p { color: red } @import 'late.css';", nullptr},
      {"@import 12;", nullptr},
      {"", nullptr},
      {"@media all { } @import 'x.css';", nullptr},
  };
  for (const Case& c : cases) {
    std::string url;
    bool found = CssFirstImportUrl(c.sheet, std::strlen(c.sheet), &url);
    EXPECT_EQ(found, c.want != nullptr) << c.sheet;
    if (c.want != nullptr) {
      EXPECT_EQ(url, c.want) << c.sheet;
    }
  }
}

TEST(CssParse, DeepNestingAndLongInput) {
  // Unclosed blocks and long runs end without trouble.
  std::string deep(100000, '(');
  CssCollection sheets;
  // One level of recursion for each bracket would go 100000 deep, so nesting has to be bounded or
  // handled without the stack. Nothing here forms a rule, hence the count of 0.
  EXPECT_EQ(sheets.ParseSheet(deep.data(), deep.size()), 0u);
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "p" + std::to_string(i) + " { color: red }\n";
  EXPECT_EQ(sheets.ParseSheet(many.data(), many.size()), 2000u);
  // A block inside a value keeps its closer when the rule's own block is
  // left open by the sheet's end.
  const char* nested = "p { width: a { b }";
  // Clearing makes the sheet's rule the first one; without it Rules()[0] would be a rule of the
  // long sheet above.
  sheets.Clear();
  EXPECT_EQ(sheets.ParseSheet(nested, std::strlen(nested)), 1u);
  ASSERT_EQ(sheets.Rules()[0].declarations.size(), 1u);
  EXPECT_EQ(sheets.Rules()[0].declarations[0].value, "a { b }");
  std::string open = "p { color: red; width: 1px";
  sheets.Clear();
  // The last declaration has neither a semicolon nor a closing brace after it and still counts,
  // which gives two.
  EXPECT_EQ(sheets.ParseSheet(open.data(), open.size()), 1u);
  EXPECT_EQ(sheets.Rules()[0].declarations.size(), 2u);
}

}  // namespace
