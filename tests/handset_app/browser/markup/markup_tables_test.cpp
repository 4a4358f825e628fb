/*
 * Checks the markup name tables by passing literal names to their lookups and comparing tokens,
 * block flags and entity values with fixed expectations. Element and attribute lookups take a
 * pointer and a length, so the cases try exact names, prefixes and over-long keys. Entity
 * references pass through one helper as whole texts, from ampersand to semicolon, and are compared
 * with an oracle list whose values are first adjusted to the table's handling of letter case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "handset_app/browser/markup/tables/markup_tables.h"
#include "html_entities_oracle.h"

namespace {

// The cast comes first because tolower is defined only for EOF and values that fit an unsigned
// char, while a plain char may be negative.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A result of 0 means the text is no known reference, which is how the tests below tell a refusal
// from a value.
uint32_t Ref(const std::string& text) { return MarkupEntityReferenceValue(text.data(), text.size()); }

TEST(MarkupTables, ElementsByTokenAndLiteral) {
  struct Case {
    const char* name;
    int token;  // -1 literal, 0 neither
    bool block;
  } cases[] = {
      {"a", 0x1C, false},     {"html", 0x3F, true},   {"body", 0x1B, true},    {"li", 0x1A, true},
      {"link", 0x09, true},   {"object", 0x14, false}, {"do", 0x28, false},    {"setvar", 0x3E, true},
      {"template", 0x3B, true}, {"ul", -1, true},     {"blockquote", -1, true}, {"span", -1, false},
      {"caption", -1, false}, {"wml", 0, false},      {"form", 0, false},     {"textarea", 0, false},
  };
  for (const Case& c : cases) {
    const MarkupElementRow* token = MarkupTokenElementLookup(c.name, std::strlen(c.name));
    const MarkupElementRow* literal = MarkupLiteralElementLookup(c.name, std::strlen(c.name));
    // The two tables must not overlap: a positive token has to be found by the token lookup and
    // missed by the literal one, -1 the other way round, and 0 missed by both.
    if (c.token > 0) {
      ASSERT_NE(token, nullptr) << c.name;
      EXPECT_EQ(token->token, c.token) << c.name;
      EXPECT_EQ(literal, nullptr) << c.name;
    } else {
      EXPECT_EQ(token, nullptr) << c.name;
      EXPECT_EQ(literal != nullptr, c.token < 0) << c.name;
    }
    // The block question is also asked of names in neither table, such as wml, and must then
    // answer false.
    EXPECT_EQ(MarkupElementIsBlock(c.name, std::strlen(c.name)), c.block) << c.name;
  }
  // Keys are exact and length-bound: a prefix, an upper-case name, a
  // longer name or an embedded NUL is not found.
  EXPECT_EQ(MarkupTokenElementLookup("ab", 2), nullptr);
  // The length decides the key, so the same pointer with length 1 finds the element "a".
  EXPECT_NE(MarkupTokenElementLookup("ab", 1), nullptr);
  EXPECT_EQ(MarkupTokenElementLookup("P", 1), nullptr);
  EXPECT_EQ(MarkupTokenElementLookup("", 0), nullptr);
  EXPECT_EQ(MarkupTokenElementLookup("p\0", 2), nullptr);
  EXPECT_EQ(MarkupTokenElementLookup("templates", 9), nullptr);
}

TEST(MarkupTables, AttributesAndKeyLengths) {
  EXPECT_EQ(MarkupAttributeLookup("href", 4)->token, 0x4A);
  EXPECT_EQ(MarkupAttributeLookup("accept-charset", 14)->token, 0x05);
  EXPECT_EQ(MarkupAttributeLookup("onthrow", 7)->token, 0x79);
  EXPECT_EQ(MarkupAttributeLookup("id", 2), nullptr);
  EXPECT_EQ(MarkupAttributeLookup("http-equiv", 10), nullptr);
  EXPECT_EQ(MarkupAttributeLookup("hre", 3), nullptr);
  std::string longName(40, 'a');
  EXPECT_EQ(MarkupAttributeLookup(longName.data(), longName.size()), nullptr);
  // The prefixed rows are never found by a local name.
  EXPECT_EQ(MarkupTokenElementLookup("text", 4), nullptr);
  EXPECT_NE(MarkupTokenElementLookup("wax:clearset", 12), nullptr);
}

// Every HTML 4.01 entity but sigmaf, the case of the first letter choosing
// between the two forms of a name that has both.
TEST(MarkupTables, EntitiesAgainstPython) {
  std::map<std::string, uint32_t> byName;
  for (const OracleEntity& e : kOracleEntities) byName[e.name] = e.value;
  int checked = 0;
  for (const OracleEntity& e : kOracleEntities) {
    std::string name = e.name;
    if (name == "sigmaf") {
      EXPECT_EQ(Ref("&sigmaf;"), 0u);
      continue;
    }
    std::string lower = Lower(name);
    uint32_t expected;
    // The table folds all but the first letter. For lArr the first letter is small, so the value
    // of larr, 0x2190, is expected and not the oracle's own 0x21D0 for lArr.
    if (std::islower(static_cast<unsigned char>(name[0]))) {
      expected = byName.at(lower);
    } else {
      expected = e.value;
    }
    EXPECT_EQ(Ref("&" + name + ";"), expected) << name;
    std::string upper = lower;
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    // Starts from the small form and changes if another spelling folds to the same name: Larr
    // takes 0x21D0 from lArr, while Crarr has no second spelling and keeps the value of crarr.
    uint32_t capital = byName.at(lower);
    for (const OracleEntity& other : kOracleEntities)
      if (Lower(other.name) == lower && other.name != lower) capital = other.value;
    EXPECT_EQ(Ref("&" + upper + ";"), capital) << upper;
    ++checked;
  }
  // Without this an empty or shortened oracle list would let the loop pass having checked little.
  EXPECT_GT(checked, 250);
  EXPECT_EQ(Ref("&Eacute;"), 0xC9u);
  EXPECT_EQ(Ref("&eacute;"), 0xE9u);
  EXPECT_EQ(Ref("&EACUTE;"), 0xC9u);
  EXPECT_EQ(Ref("&lArr;"), 0x2190u);
  EXPECT_EQ(Ref("&Larr;"), 0x21D0u);
  EXPECT_EQ(Ref("&HARR;"), 0x21D4u);
  EXPECT_EQ(Ref("&crarr;"), Ref("&Crarr;"));
}

TEST(MarkupTables, ExtraEntitiesAndBadReferences) {
  EXPECT_EQ(Ref("&apos;"), 0x27u);
  EXPECT_EQ(Ref("&brkbar;"), 0xA6u);
  EXPECT_EQ(Ref("&die;"), 0xA8u);
  EXPECT_EQ(Ref("&hibar;"), 0xAFu);
  EXPECT_EQ(Ref("&Half;"), 0xBDu);
  for (const char* bad : {"&amp", "amp;", "&;", "&a;", "&thetasyms;", "&thetasymxx;", "&foo;", "&am p;"})
    EXPECT_EQ(Ref(bad), 0u) << bad;
  // The full name is known, so the refusals of thetasyms and thetasymxx above come from their
  // extra letters.
  EXPECT_EQ(Ref("&thetasym;"), 0x3D1u);
  EXPECT_EQ(MarkupEntityReferenceValue(nullptr, 5), 0u);
}

}  // namespace
