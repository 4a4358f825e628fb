// The title of a card or page for the browser API: the card's title, the
// deck's title element, or its first paragraph up to a line break, a list
// or a field; over decks compiled by the markup compiler.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "handset_app/browser/builtin/builtin_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"

namespace {

class PageTitle : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    heap.assign(512 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 512 * 1024);
  }
  void TearDown() override { BrowserEarlyGlobalsClear(); }
  // The title of the compiled source's first card; "<none>" when none.
  std::string Title(const std::string& source, int limit = 256) {
    HZN32MID doc = HandleFromString(source.c_str());
    HZN32ResizeMID(doc, static_cast<uint32_t>(source.size()), 0);
    EXPECT_EQ(MarkupCompileText(0, doc), 0);
    HZN32MID title = PageTitleMID(doc, 0, limit);
    HZN32MemDecUseCount(doc);
    if (title == kNoMID) return "<none>";
    std::string out = HandleText(title);
    HZN32MemDecUseCount(title);
    return out;
  }
  std::vector<uint32_t> heap;
};

std::string Wml(const std::string& head, const std::string& card) {
  return "<?xml version=\"1.0\"?><wml>" + head + card + "</wml>";
}

TEST_F(PageTitle, FirstOfTitleTitleElementAndParagraph) {
  struct Case {
    const char* name;
    std::string source;
    int limit;
    const char* title;
  } cases[] = {
      {"card title", Wml("", "<card id=\"a\" title=\"Card\"><p>Text</p></card>"), 256, "Card"},
      {"paragraph to the line break", Wml("", "<card id=\"a\"><p>One <b>two</b><br/>three</p></card>"), 256, "One two"},
      {"paragraph to the field", Wml("", "<card id=\"a\"><p>Name <input name=\"n\"/> after</p></card>"), 256, "Name "},
      {"the head's title element", "<?xml version=\"1.0\"?><html><head><title>Page</title></head><body><p>x</p></body></html>",
       256, "Page"},
      {"no text at all", Wml("", "<card id=\"a\"><p><br/>late</p></card>"), 256, "<none>"},
      {"300 characters are too long", Wml("", "<card id=\"a\" title=\"" + std::string(300, 'x') + "\"><p/></card>"),
       256, "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Title(c.source, c.limit), c.title) << c.name;
}

// A card titled "a\nb\rc\nd" (its compiled bytes patched, since the
// compiler folds breaks in attributes): line breaks within the limit
// become spaces.
TEST_F(PageTitle, LineBreaksWithinTheLimitBecomeSpaces) {
  const std::string source = Wml("", "<card id=\"a\" title=\"aQbRcQd\"><p/></card>");
  HZN32MID doc = HandleFromString(source.c_str());
  HZN32ResizeMID(doc, static_cast<uint32_t>(source.size()), 0);
  ASSERT_EQ(MarkupCompileText(0, doc), 0);
  char* bytes = static_cast<char*>(HZN32GetMIDData(doc));
  std::string view(bytes, HZN32GetMIDSize(doc));
  const size_t at = view.find("aQbRcQd");
  ASSERT_NE(at, std::string::npos);
  bytes[at + 1] = '\n';
  bytes[at + 3] = '\r';
  bytes[at + 5] = '\n';
  for (auto [limit, expected] : {std::pair<int, const char*>{0, "a\nb\rc\nd"}, {4, "a b c\nd"}, {256, "a b c d"}}) {
    HZN32MID title = PageTitleMID(doc, 0, limit);
    EXPECT_EQ(HandleText(title), expected) << limit;
    HZN32MemDecUseCount(title);
  }
  HZN32MemDecUseCount(doc);
}

TEST_F(PageTitle, MeasureThenWrite) {
  const std::string source = Wml("", "<card id=\"a\" title=\"Hello\"><p/></card>");
  HZN32MID doc = HandleFromString(source.c_str());
  HZN32ResizeMID(doc, static_cast<uint32_t>(source.size()), 0);
  ASSERT_EQ(MarkupCompileText(0, doc), 0);
  EXPECT_EQ(PageTitleText(doc, 0, nullptr, 0), 6u);
  char small[4];
  EXPECT_EQ(PageTitleText(doc, 0, small, sizeof small), 6u);
  EXPECT_STREQ(small, "Hel");
  HZN32MemDecUseCount(doc);
}

}  // namespace
