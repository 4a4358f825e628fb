/*
 * Checks the two lookups that turn a tag into an element kind, one by number and one by name, and
 * that what they do not know comes out as kKindTransparent. Small tables try the edges, and the
 * last test reads the shipped data file, so that the built lookup and the file have to agree.
 */
#include "handset_app/browser/layout/element_kinds.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(ElementKinds, TagTokensMapInsideTheirRangeOnly) {
  struct Case {
    uint32_t token;
    uint8_t kind;
  };
  const Case cases[] = {
      {0x09, 94}, {0x1C, 44}, {0x2E, 24}, {0x3F, 45},  // first, anchor, img, last
      {0x21, kKindTransparent},                        // inside the range, no kind
      {0x2C, kKindTransparent},                        // listed as transparent
      {0x08, kKindTransparent}, {0x40, kKindTransparent}, {0, kKindTransparent}, {0xFFFFFFFFu, kKindTransparent},
  };
  for (const Case& c : cases) EXPECT_EQ(ElementKindOfToken(c.token), c.kind) << std::hex << c.token;
}

TEST(ElementKinds, TagNamesMatchInAnyCase) {
  struct Case {
    const char* name;
    uint8_t kind;
  };
  // A name must match as a whole: "blinker" merely begins with a known tag and "p:" is a bare
  // prefix, so both are unknown.
  const Case cases[] = {
      {"img", 24}, {"IMG", 24}, {"Img", 24}, {"p", 18}, {"P:Card", 46}, {"p:anchor", 43}, {"plaintext", 19},
      {"a", 44}, {"zoom", 7}, {"script", kKindNotDisplayed}, {"head", kKindTransparent},
      {"blinker", kKindTransparent}, {"p:", kKindTransparent}, {"", kKindTransparent}, {"zzz", kKindTransparent},
  };
  for (const Case& c : cases) EXPECT_EQ(ElementKindOfName(c.name), c.kind) << c.name;
  EXPECT_EQ(ElementKindOfName(nullptr), kKindTransparent);
}

// Every name of the shipped table is found by the search, in upper case
// too, so the generated order agrees with the comparison.
TEST(ElementKinds, EveryListedNameIsFound) {
  std::ifstream rows(std::string(HANDSET_SOURCE_DIR) + "/data/browser/layout_element_kinds.tsv");
  ASSERT_TRUE(rows.good());
  std::string line;
  int names = 0;
  while (std::getline(rows, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string form, key;
    int kind = 0;
    fields >> form >> key >> kind;
    if (form != "name") continue;
    ++names;
    std::string upper = key;
    // The cast is needed because toupper is undefined for a negative char.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ElementKindOfName(key.c_str()), kind) << key;
    EXPECT_EQ(ElementKindOfName(upper.c_str()), kind) << upper;
  }
  // Without this, a file that has no name rows would let the test pass with nothing checked.
  EXPECT_GT(names, 0);
}

}  // namespace
