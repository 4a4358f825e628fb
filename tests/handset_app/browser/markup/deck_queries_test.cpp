/*
 * Checks the queries that read compiled WML decks, the writers that emit short pieces of deck, and
 * the same queries as reached through the neighbour table. A typical test compiles source text
 * through the fixture, opens a WmlDeckReader on the resulting bytes and asks for positions or
 * text, with position 0 standing for nothing found. The bytes stay alive for as long as a reader
 * on them is in use, and a deck that is replaced is opened again. The DeckEntries tests hold their
 * decks in memory handles instead, because the table's functions take handles and return text in
 * new ones that the test releases.
 */
#include "handset_app/browser/markup/deck/deck_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    // Two hex digits, a space and the NUL fill the four bytes of b exactly.
    std::snprintf(b, sizeof b, "%02X ", p[i]);
    out += b;
  }
  // Drops the space after the last byte; the check matters for n == 0, since pop_back on an empty
  // string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// Gives the tests a heap for memory handles and turns source text into a plain vector, so that
// most tests need not track a handle for the deck itself.
class DeckQueries : public KitHeapTest<512 * 1024> {
 protected:
  // Compiles WML source into bytes.
  std::vector<uint8_t> Compile(const std::string& source) {
    // The block is exactly as long as the source, with no NUL; the compiler has to take the length
    // from the handle.
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    EXPECT_EQ(MarkupCompileText(0, mid), 0) << source;
    // The compiler replaces the source by the deck under the same handle, so both the data pointer
    // and the size are fetched again after the call.
    const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
    std::vector<uint8_t> bytes(p, p + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    return bytes;
  }
};

TEST_F(DeckQueries, SelectWithoutContentIsOpenedInTheCopy) {
  std::vector<uint8_t> deck = Compile("<wml><card><p><select name=\"s\" id=\"start\"/>after</p></card></wml>");
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1);
  int needsEnd = -1;
  // With a null buffer the call only measures. The second call below gets a buffer of exactly that
  // size and must report the same length.
  size_t n = WmlDeckFindSelectById(&r, "start", nullptr, &needsEnd);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(needsEnd, 1);
  std::vector<uint8_t> copy(n);
  EXPECT_EQ(WmlDeckFindSelectById(&r, "start", copy.data(), &needsEnd), n);
  // The copy ends after the list's attributes (their END), the list's tag gains content.
  EXPECT_EQ(copy[n - 1], 0x01);
  size_t tag = 0;
  // Finds the list's tag in the original: the low six bits are the token 0x37 and bit 0x80 says
  // that attributes follow. If several bytes before n match, the last one counts.
  for (size_t i = 0; i < n; ++i)
    if ((deck[i] & 0x3F) == 0x37 && (deck[i] & 0x80)) tag = i;
  ASSERT_NE(tag, 0u);
  // Bit 0x40 marks an element with content: 0xB7 in the deck becomes 0xF7 in the copy, so options
  // can be appended after it. needsEnd is 1 because the copy has then opened one element that the
  // deck never closes.
  EXPECT_EQ(copy[tag], deck[tag] | 0x40);
  EXPECT_EQ(std::memcmp(copy.data(), deck.data(), tag), 0);
  // A search without a match also resets needsEnd, which still held 1 from the call before.
  EXPECT_EQ(WmlDeckFindSelectById(&r, "other", nullptr, &needsEnd), 0u);
  EXPECT_EQ(needsEnd, 0);
}

TEST_F(DeckQueries, SelectWithOptionsStopsBeforeTheFirst) {
  std::string id40(40, 'k');
  // The deck's id has 32 characters and the one searched for has 40, so a match shows that
  // characters past the 32nd do not count.
  std::vector<uint8_t> deck = Compile("<wml><card><p><select id=\"" + std::string(32, 'k') +
                                      "\"><option value=\"1\">One</option></select></p></card></wml>");
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1);
  int needsEnd = -1;
  size_t n = WmlDeckFindSelectById(&r, id40.c_str(), nullptr, &needsEnd);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(needsEnd, 0);
  // The length doubles as an offset: the n bytes run up to the first option, so deck[n] is that
  // option's tag once its two flag bits are masked off.
  EXPECT_EQ(deck[n] & 0x3F, 0x35);  // the first option starts there
  // A null id accepts a list whatever its id.
  EXPECT_GT(WmlDeckFindSelectById(&r, nullptr, nullptr, &needsEnd), 0u);
}

// A received deck may nest far deeper than any page; the search holds no
// frame per level.
TEST_F(DeckQueries, DeeplyNestedDeck) {
  const int depth = 200000;
  // Four header bytes and the root tag 0x7F, which is token 0x3F with the content bit. The deck is
  // written by hand, so its depth does not depend on what the compiler accepts.
  std::vector<uint8_t> deck = {0x03, 0x01, 0x6A, 0x00, 0x7F};
  for (int i = 0; i < depth; ++i) deck.push_back(0x60);  // p with content
  deck.push_back(0x37);                                  // select, no content
  // One END for each p and one more for the root, hence <= depth. The select has neither
  // attributes nor content and takes no END.
  for (int i = 0; i <= depth; ++i) deck.push_back(0x01);
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1);
  int needsEnd = 0;
  // Five leading bytes, 200000 p tags and the select's own tag byte make 200006. Without
  // attributes there is no END to include.
  EXPECT_EQ(WmlDeckFindSelectById(&r, nullptr, nullptr, &needsEnd), 5u + depth + 1);
  EXPECT_EQ(needsEnd, 1);
  EXPECT_EQ(WmlDeckFindSelectById(&r, "x", nullptr, &needsEnd), 0u);
}

// The html and wml roots share their token; a web page's root holds a body.
TEST_F(DeckQueries, AWebPageIsToldFromAWmlDeck) {
  // The third and fourth rows show that a body is enough, with or without a head before it and
  // even when it is empty.
  const struct {
    const char* source;
    bool web;
  } cases[] = {
      {"<wml><card><p>A</p></card></wml>", false},
      {"<wml><head><meta name=\"x\" content=\"y\"/></head><card><p><pre>A</pre></p></card></wml>", false},
      {"<html><head><title>T</title></head><body><p>A</p></body></html>", true},
      {"<html><body/></html>", true},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> deck = Compile(c.source);
    WmlDeckReader r;
    ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1) << c.source;
    EXPECT_EQ(WmlDeckIsWebPage(&r), c.web) << c.source;
  }
  EXPECT_FALSE(WmlDeckIsWebPage(nullptr));
}

TEST_F(DeckQueries, HeadTemplateAndPick) {
  // Here the head comes after a card, and a head in that place is not reported.
  std::vector<uint8_t> deck = Compile("<wml><card id=\"a\"/><head><meta name=\"x\" content=\"y\"/></head></wml>");
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1);
  EXPECT_EQ(WmlDeckFindHead(&r), 0u);
  deck = Compile("<wml><head><meta name=\"x\" content=\"y\"/></head><template><do type=\"prev\"><prev/></do></template>"
                 "<card><p><select><option onpick=\"#b\">B</option><option><onevent type=\"onpick\"><go href=\"#c\"/>"
                 "</onevent>C</option><option>D</option></select></p></card></wml>");
  // The vector has new contents, so the reader must be opened again before it is asked anything.
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r), 1);
  WbxmlPos head = WmlDeckFindHead(&r);
  WbxmlPos tmpl = WmlDeckFindTemplate(&r);
  EXPECT_TRUE(r.reader.TagIs(head, 0, 0x2C));
  EXPECT_TRUE(r.reader.TagIs(tmpl, 0, 0x3B));
  std::vector<WbxmlPos> options;
  // Tries each byte offset as a position. Element returns null where no element starts, and that
  // test has to come before TagIs.
  for (size_t i = 0; i < deck.size(); ++i)
    if (r.reader.Element(static_cast<WbxmlPos>(i)) != nullptr && r.reader.TagIs(static_cast<WbxmlPos>(i), 0, 0x35))
      options.push_back(static_cast<WbxmlPos>(i));
  ASSERT_EQ(options.size(), 3u);
  // The three options cover the three outcomes: an onpick attribute gives a nonzero result, an
  // onevent child gives that element's position, and neither gives 0.
  EXPECT_NE(WmlOptionFindOnpick(&r, options[0]), 0u);
  uint32_t onevent = WmlOptionFindOnpick(&r, options[1]);
  EXPECT_TRUE(r.reader.TagIs(onevent, 0, 0x33));
  EXPECT_EQ(WmlOptionFindOnpick(&r, options[2]), 0u);
  // Position 0 and an element that is not an option are both answered with 0.
  EXPECT_EQ(WmlOptionFindOnpick(&r, 0), 0u);
  EXPECT_EQ(WmlOptionFindOnpick(&r, head), 0u);
  EXPECT_EQ(WmlDeckOpen(reinterpret_cast<const uint8_t*>("junk"), 4, &r), 0);
}

TEST_F(DeckQueries, VariablesSubstitutedOrKept) {
  std::vector<uint8_t> deck = Compile("<wml><card><p><go href=\"a$(v)b$(w:unesc)\"/></p></card></wml>");
  // Setting a value returns the handle to use from then on, so the result is carried into the next
  // call and only the last one is freed.
  HZN32MID vars = VarListSetValue(kNoMID, "v", "x y");
  vars = VarListSetValue(vars, "w", "%41");
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r, vars), 1);
  WbxmlPos go = 0;
  for (size_t i = 0; i < deck.size() && go == 0; ++i)
    if (r.reader.Element(static_cast<WbxmlPos>(i)) != nullptr && r.reader.TagIs(static_cast<WbxmlPos>(i), 0, 0x2B))
      go = static_cast<WbxmlPos>(i);
  ASSERT_NE(go, 0u);
  std::string href;
  ASSERT_TRUE(WmlDeckAttributeText(&r, go, 0x4A, "href", &href));
  // In an href a plain reference is escaped, so "x y" arrives as x%20y, while :unesc turns %41
  // into A. Between the literal a and b that reads ax%20ybA.
  EXPECT_EQ(href, "ax%20ybA");
  WmlDeckOpenKeepVariables(&r);
  ASSERT_TRUE(WmlDeckAttributeText(&r, go, 0x4A, "href", &href));
  // Kept references come back in encoded form: 0xC0, the name and a NUL, with the same marker for
  // v and for w despite its :unesc. The length 8 is explicit because the text contains NULs.
  EXPECT_EQ(href, std::string("a\xC0v\0b\xC0w\0", 8));
  HZN32FreeMID(vars);
}

// A variable in a card's text reads by the same rule as one in an
// attribute; a string part is no variable.
TEST_F(DeckQueries, ContentVariablesReadByTheDecksRule) {
  std::vector<uint8_t> deck = Compile("<wml><card><p>t $(v) $(v:escape)</p></card></wml>");
  HZN32MID vars = VarListSetValue(kNoMID, "v", "x y");
  WmlDeckReader r;
  ASSERT_EQ(WmlDeckOpen(deck.data(), deck.size(), &r, vars), 1);
  WbxmlPos p = 0;
  for (size_t i = 0; i < deck.size() && p == 0; ++i)
    if (r.reader.Element(static_cast<WbxmlPos>(i)) != nullptr && r.reader.TagIs(static_cast<WbxmlPos>(i), 0, 0x20))
      p = static_cast<WbxmlPos>(i);
  ASSERT_NE(p, 0u);
  std::vector<std::string> values;
  int strings = 0;
  // The content is a run of parts, and WmlDeckVariableText returns false for those that are plain
  // strings. The strings are only required to exist, so the test does not fix how the text is
  // split.
  for (const WbxmlPart* part = r.reader.FirstContent(p); part != nullptr; part = r.reader.NextContent(part)) {
    std::string value;
    if (WmlDeckVariableText(&r, part, &value)) {
      values.push_back(value);
    } else {
      ++strings;
    }
  }
  // Unlike in an href, a plain reference in text is not escaped; only the one marked :escape is.
  EXPECT_EQ(values, (std::vector<std::string>{"x y", "x%20y"}));
  EXPECT_GT(strings, 0);
  // From here the same reader gives references back as they were written, mode included, even
  // though v has a value.
  WmlDeckOpenKeepReferences(&r);
  values.clear();
  for (const WbxmlPart* part = r.reader.FirstContent(p); part != nullptr; part = r.reader.NextContent(part)) {
    std::string value;
    if (WmlDeckVariableText(&r, part, &value)) values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<std::string>{"$(v)", "$(v:escape)"}));
  HZN32FreeMID(vars);
}

TEST_F(DeckQueries, VariableValues) {
  // Static, because a lambda without captures can still reach it and the returned pointer must
  // outlive the call.
  static const char kText[] = "Device text";
  // Starts from the installed table so that the entries not replaced here keep working.
  BrowserDevOps ops = browser_DevOps();
  ops.DevGetResource = [](int id, int32_t* length) -> const void* {
    if (id != 0x500A && id != 0x5000) return nullptr;
    *length = sizeof kText;
    return kText;
  };
  browser_InstallDevOps(ops);
  char out[8];
  // A name starting with ^ is a hex resource number, not a variable. The result counts the NUL: 11
  // characters and 1 make 12.
  EXPECT_EQ(WmlVariableValue(kNoMID, "^500A", 2, nullptr, 0), sizeof kText);
  // Lower-case digits work too. Into 8 bytes go 7 characters and the NUL, and the result is the
  // number of bytes written.
  EXPECT_EQ(WmlVariableValue(kNoMID, "^500a", 2, out, sizeof out), sizeof out);
  EXPECT_STREQ(out, "Device ");
  // Missing digits are filled with zeros on the right: ^50 asks for 0x5000. A lookup of 0x0050
  // would find nothing here and give the name's own 4 bytes.
  EXPECT_EQ(WmlVariableValue(kNoMID, "^50", 2, nullptr, 0), sizeof kText);
  EXPECT_EQ(WmlVariableValue(kNoMID, "^1234", 2, nullptr, 0), 6u);  // no such text: the name itself
  HZN32MID vars = VarListSetValue(kNoMID, "n", "a b/c");
  vars = VarListSetValue(vars, "e", "");
  EXPECT_EQ(WmlVariableValue(vars, "n", 2, out, sizeof out), 6u);
  EXPECT_STREQ(out, "a b/c");
  // Every mode writes at most size bytes, the last a NUL.
  for (int mode = 0; mode < 3; ++mode) {
    // The fourth byte lies beyond the size passed, so it must still be x afterwards.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WmlVariableValue(vars, "n", mode, small, 3), 3u) << mode;
    EXPECT_EQ(small[2], '\0') << mode;
    EXPECT_EQ(small[3], 'x') << mode;
  }
  // Mode 0 escapes the space and the slash, so the value grows from 5 to 9 characters and the
  // result is 10 with the NUL.
  EXPECT_EQ(WmlVariableValue(vars, "n", 0, nullptr, 0), std::strlen("a%20b%2Fc") + 1);
  // An empty value returns 0, not 1 for its NUL, so a caller cannot tell it from a missing
  // variable.
  EXPECT_EQ(WmlVariableValue(vars, "e", 2, out, sizeof out), 0u);
  EXPECT_EQ(WmlVariableValue(vars, "missing", 2, out, sizeof out), 0u);
  EXPECT_EQ(WmlVariableValue(kNoMID, "n", 2, out, sizeof out), 0u);
  HZN32FreeMID(vars);
}

TEST(DeckWriters, Bytes) {
  uint8_t out[64];
  // In a tag byte 0x80 announces attributes and 0x40 content: option (0x35) is 0x75 with content
  // alone and 0xF5 with both. A 03 opens an inline string that ends with 00, and 01 closes the
  // attribute list. The image number 42 is written as the digits 34 32. In the last row a title
  // without a pick is dropped, leaving just 75.
  struct Case {
    const char* label;
    size_t (*write)(uint8_t*);
    const char* bytes;
  } cases[] = {
      {"deck start", [](uint8_t* o) { return WbxmlPutDeckStart(o); }, "00 01 00 7F 67"},
      {"img", [](uint8_t* o) { return WbxmlPutImgLocal(o, 42); },
       "AE 52 03 62 61 73 65 6C 69 6E 65 00 19 03 34 32 00 0C 03 00 01"},
      {"end", [](uint8_t* o) { return WbxmlPutEnd(o); }, "01"},
      {"end2", [](uint8_t* o) { return WbxmlPutEnd2(o); }, "01 01"},
      {"option value", [](uint8_t* o) { return WbxmlPutOptionValue(o, "v"); }, "F5 4D 03 76 00 01"},
      {"option plain", [](uint8_t* o) { return WbxmlPutOptionValue(o, nullptr); }, "75"},
      {"pick digit", [](uint8_t* o) { return WbxmlPutOptionPick(o, "3", nullptr, nullptr, nullptr); },
       "F5 24 03 33 00 01"},
      {"pick all", [](uint8_t* o) { return WbxmlPutOptionPick(o, "p", "t", "i", "k"); },
       "F5 24 03 70 00 36 03 74 00 55 03 69 00 76 03 6B 00 01"},
      {"pick none", [](uint8_t* o) { return WbxmlPutOptionPick(o, nullptr, "t", nullptr, nullptr); }, "75"},
  };
  for (const Case& c : cases) {
    size_t n = c.write(out);
    EXPECT_EQ(Hex(out, n), c.bytes) << c.label;
    // A null buffer must give the same count as a real one, so callers can measure first.
    EXPECT_EQ(c.write(nullptr), n) << c.label;
  }
}

}  // namespace

// The neighbour table's plain deck queries, on one deck compiled by
// xml2wbxml (WML 1.3 with a string table, without one, WML 1.0) and by
// our compiler: the answers are the same.
class DeckEntries : public DeckQueries {
 protected:
  // The base class goes first here and last in TearDown, so the entries are installed and removed
  // while the heap exists.
  void SetUp() override {
    DeckQueries::SetUp();
    WmlDeckQueriesInstall();
  }
  void TearDown() override {
    // Puts back an empty table, so that later tests do not see these entries.
    browser_InstallNeighbours(BrowserNeighbours{});
    DeckQueries::TearDown();
  }
  static std::string Read(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which the callers assert against.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The caller owns the handle and has to release it.
  static HZN32MID Handle(const std::vector<uint8_t>& bytes) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
    return mid;
  }
  static std::string Text(HZN32MID mid) {
    std::string text = mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : "<none>";
    HZN32MemDecUseCount(mid);
    return text;
  }
  // The first element below pos (depth first) with the tag.
  static WbxmlPos Find(HZN32MID deck, WbxmlPos pos, const char* tag) {
    WmlDeckReader r;
    if (WmlDeckOpen(static_cast<const uint8_t*>(HZN32GetMIDData(deck)), HZN32GetMIDSize(deck), &r) == 0) return 0;
    // An explicit stack in place of recursion. The element at pos is itself not tested, only what
    // lies below it.
    std::vector<WbxmlPos> work{pos};
    while (!work.empty()) {
      WbxmlPos at = work.back();
      work.pop_back();
      std::vector<WbxmlPos> children;
      for (WbxmlPos c = r.reader.FirstChild(at); c != kWbxmlNoElement; c = r.reader.NextSibling(c)) {
        // Children are tested while they are listed, so a matching child wins over a match deeper
        // inside one of its earlier siblings.
        if (WmlDeckTagNamed(&r, c, tag)) return c;
        children.push_back(c);
      }
      // Pushed in reverse, so the first child is the next one taken from the back.
      work.insert(work.end(), children.rbegin(), children.rend());
    }
    return 0;
  }
};

TEST_F(DeckEntries, AnswersAlikeOnDecksOfBothCompilers) {
  std::string source = Read(std::string(WML_SOURCE_DIR) + "/menu.wml");
  ASSERT_FALSE(source.empty());
  struct Deck {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  std::vector<Deck> decks;
  for (const char* name : {"menu.wml", "menu-no-table.wml", "menu-1.0.wml"}) {
    std::string b = Read(std::string(WBXML_DECK_DIR) + "/" + name + ".wbxml");
    ASSERT_FALSE(b.empty()) << name;
    decks.push_back({name, std::vector<uint8_t>(b.begin(), b.end())});
  }
  // The fourth deck comes from the same menu source, so one set of expected values serves them
  // all.
  decks.push_back({"compiled here", Compile(source)});
  const BrowserNeighbours& n = browser_Neighbours();
  for (const Deck& d : decks) {
    SCOPED_TRACE(d.name);
    HZN32MID deck = Handle(d.bytes);
    uint32_t root = n.DeckRootElement(deck);
    ASSERT_NE(root, 0u);
    EXPECT_EQ(n.DeckTagIs(deck, root, "wml"), 1);
    EXPECT_EQ(n.DeckTagIs(deck, root, "card"), 0);
    uint32_t main = n.DeckFirstCard(deck);
    ASSERT_NE(main, 0u);
    EXPECT_EQ(n.DeckTagIs(deck, main, "card"), 1);
    uint32_t news = n.DeckNextCard(deck, main);
    ASSERT_NE(news, 0u);
    EXPECT_EQ(n.DeckNextCard(deck, news), 0u);
    uint32_t timer = Find(deck, main, "timer");
    uint32_t go = Find(deck, main, "go");
    uint32_t postfield = Find(deck, go, "postfield");
    uint32_t p = Find(deck, main, "p");
    ASSERT_NE(timer, 0u);
    ASSERT_NE(postfield, 0u);
    EXPECT_EQ(n.DeckTagIs(deck, timer, "timer"), 1);
    const struct {
      uint32_t element;
      const char* name;
      const char* value;
    } cases[] = {
        {main, "id", "main"},          {main, "title", "Main menu"},  {main, "newcontext", "true"},
        {news, "id", "news"},          {news, "title", "News"},       {timer, "value", "50"},
        {p, "align", "center"},        {go, "href", "search.wml"},    {go, "method", "post"},
        {postfield, "value", "$(x)"},  {postfield, "name", "q"},      {main, "ontimer", "<none>"},
        {root, "wax:version", "<none>"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(n.DeckAttributeText(deck, c.element, c.name)), c.value) << c.name;
    EXPECT_EQ(Text(n.DeckMetaText(deck, "cache-control")), "max-age=60");
    EXPECT_EQ(Text(n.DeckMetaText(deck, "app-entry")), "<none>");
    // Position 0 is no element, so a failed search can be passed on without a check.
    EXPECT_EQ(n.DeckAttributeText(deck, 0, "id"), kNoMID);
    HZN32MemDecUseCount(deck);
  }
  // Not a deck: nothing.
  HZN32MID junk = Handle({0x7F, 0x00, 0x42});
  EXPECT_EQ(n.DeckRootElement(junk), 0u);
  EXPECT_EQ(n.DeckFirstCard(junk), 0u);
  EXPECT_EQ(n.DeckMetaText(junk, "x"), kNoMID);
  HZN32MemDecUseCount(junk);
  EXPECT_EQ(n.DeckRootElement(kNoMID), 0u);
}

TEST_F(DeckEntries, VariableReferencesKeepTheirText) {
  HZN32MID deck = Handle(Compile(
      "<wml><card id=\"c\" title=\"Hi $(name) $(q:escape) $(r:unesc) $$\"><p>x</p></card></wml>"));
  const BrowserNeighbours& n = browser_Neighbours();
  uint32_t card = n.DeckFirstCard(deck);
  ASSERT_NE(card, 0u);
  // Modes survive as written, while the escaped $$ comes back as the single dollar sign it stands
  // for.
  EXPECT_EQ(Text(n.DeckAttributeText(deck, card, "title")), "Hi $(name) $(q:escape) $(r:unesc) $");
  HZN32MemDecUseCount(deck);
}

TEST_F(DeckEntries, TagsByName) {
  HZN32MID page = Handle(Compile("<html><body><h1>T</h1><font color=\"red\">x</font></body></html>"));
  const BrowserNeighbours& n = browser_Neighbours();
  uint32_t root = n.DeckRootElement(page);
  ASSERT_NE(root, 0u);
  // One token serves both roots, so the answer is yes for either name, whatever the source said.
  // The other names below are told apart, including by case.
  EXPECT_EQ(n.DeckTagIs(page, root, "wml"), 1);  // the root token's WML name
  EXPECT_EQ(n.DeckTagIs(page, root, "html"), 1);
  uint32_t body = Find(page, root, "body");
  uint32_t h1 = Find(page, root, "h1");
  uint32_t font = Find(page, root, "font");
  ASSERT_NE(body, 0u);
  ASSERT_NE(h1, 0u);
  ASSERT_NE(font, 0u);
  EXPECT_EQ(n.DeckTagIs(page, h1, "h1"), 1);
  EXPECT_EQ(n.DeckTagIs(page, h1, "H1"), 0);
  EXPECT_EQ(n.DeckTagIs(page, h1, "h2"), 0);
  EXPECT_EQ(n.DeckTagIs(page, font, "card"), 0);
  EXPECT_EQ(n.DeckFirstCard(page), 0u);
  EXPECT_EQ(Text(n.DeckAttributeText(page, font, "color")), "red");
  HZN32MemDecUseCount(page);
}

// A card's title for the history: its own, else the title element a page
// converted from HTML keeps in its head; cut to the characters asked for,
// none when empty or longer than 255 bytes.
TEST_F(DeckEntries, TitlesOfCardsAndOfConvertedPages) {
  const struct {
    std::string source;
    int maxChars;
    const char* title;
  } cases[] = {
      {"<wml><card title=\"Lab home\"><p>x</p></card></wml>", 30, "Lab home"},
      {"<wml><card><p>x</p></card></wml>", 30, "<none>"},
      {"<html><head><title>Lab page</title></head><body><p>x</p></body></html>", 30, "Lab page"},
      {"<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>Caf\xc3\xa9 menu</title>"
       "</head><body><p>x</p></body></html>",
       4, "Caf\xc3\xa9"},
      {"<html><head><title></title></head><body><p>x</p></body></html>", 30, "<none>"},
      {"<html><head><title>" + std::string(300, 'a') + "</title></head><body><p>x</p></body></html>", 30, "<none>"},
  };
  const BrowserNeighbours& n = browser_Neighbours();
  for (const auto& c : cases) {
    HZN32MID deck = Handle(Compile(c.source));
    // For the pages converted from HTML this is 0, which is what sends the title lookup to the
    // head.
    const uint32_t card = n.DeckFirstCard(deck);
    // The limit counts characters: 4 of them keep the whole of Café, which is 5 bytes in UTF-8.
    // The 300-byte title is refused outright and not cut to 30.
    EXPECT_EQ(Text(n.DeckGetTitleMID(deck, card, c.maxChars)), c.title) << c.source;
    HZN32FreeMID(deck);
  }
}
