// The "wax:" rewrite: decks compiled by the markup compiler, rewritten,
// and read back by libwbxml2's wbxml2xml.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "handset_app/browser/builtin/wax.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/builtin/decompile.h"

namespace {

// Items of a vector are written "a,b,c"; "ONE" evaluates to "1".
std::string Text(HZN32MID mid) { return static_cast<const char*>(HZN32GetMIDData(mid)); }

// Fixture that gives each test a fresh handle heap and stub expression functions, so the rewrite
// runs without the real expression evaluator. Rewrite carries a source text through the compiler,
// the "wax:" rewrite and the decoder; the tests then search the resulting XML.
class Wax : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    // The vector holds 32-bit words, so 512 * 1024 / 4 is 131072 elements, exactly the 512 KB
    // passed to MemCreateHeap. Change both sizes together, or the heap would run past its storage.
    heap.assign(512 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 512 * 1024);
    BrowserNeighbours n;
    // For every text but "ONE" the answer is kNoMID, which stands for "no value": the rewrite then
    // keeps the text as written, as "plain" shows in ValuesAndPseudoElements.
    n.ExprEvaluate = [](HZN32MID, HZN32MID text) { return Text(text) == "ONE" ? HandleFromString("1") : kNoMID; };
    // The count is one more than the number of commas: "0,1,2" has two, so three items. Empty text
    // and "none" must be caught first, because the formula would give them one item.
    n.ExprVectorCount = [](HZN32MID, HZN32MID text) {
      std::string t = Text(text);
      if (t.empty() || t == "none") return 0;
      int count = 1;
      for (char c : t) count += c == ',';
      return count;
    };
    // The added comma ends the last item like the others. For index 1 of "0,1,2" the search starts
    // at 2, just after the first comma, finds the next comma at 3 and returns "1".
    n.ExprVectorElement = [](HZN32MID, HZN32MID text, int index) {
      std::string t = Text(text) + ",";
      size_t at = 0;
      for (int i = 0; i < index; ++i) at = t.find(',', at) + 1;
      return HandleFromString(t.substr(at, t.find(',', at) - at).c_str());
    };
    browser_InstallNeighbours(n);
  }
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    BrowserEarlyGlobalsClear();
  }
  // The source compiled, rewritten and decoded.
  std::string Rewrite(const std::string& source, std::string* compiledXml = nullptr) {
    HZN32MID doc = HandleFromString(source.c_str());
    // The block is set to the exact byte count of the source, so its size alone tells where the
    // text ends.
    HZN32ResizeMID(doc, static_cast<uint32_t>(source.size()), 0);
    // The compiler works in place: after this call the same handle holds the compiled deck.
    EXPECT_EQ(MarkupCompileText(0, doc), 0);
    // Compiled decks are binary and may contain zero bytes, so the length comes from the handle
    // and not from a string scan.
    std::string compiled(static_cast<const char*>(HZN32GetMIDData(doc)), HZN32GetMIDSize(doc));
    if (compiledXml != nullptr) *compiledXml = builtin_test::Decompile(compiled);
    HZN32MID out = WaxConvertDeck(doc, kNoMID);
    // The compiled deck is released before the result is checked, so a refusal leaves no handle
    // behind either.
    HZN32MemDecUseCount(doc);
    if (out == kNoMID) return "<refused>";
    std::string bytes(static_cast<const char*>(HZN32GetMIDData(out)), HZN32GetMIDSize(out));
    HZN32MemDecUseCount(out);
    return builtin_test::Decompile(bytes);
  }
  std::vector<uint32_t> heap;
};

std::string Deck(const std::string& body) {
  return "<?xml version=\"1.0\"?><wml wax:version=\"0.1\"><card id=\"c\" title=\"T\"><p>" + body +
         "</p></card></wml>";
}

// Each of the three items must give its own option with {index} replaced by the item, and the two
// loop attributes must not reach the output.
TEST_F(Wax, RepetitionWritesOneOptionPerItem) {
  std::string xml = Rewrite(Deck("<select name=\"s\"><option wax:foreach=\"index\" wax:in=\"0,1,2\" "
                                 "onpick=\"internal:aboutSSLCert?{index}\">Cert</option></select>"));
  EXPECT_NE(xml.find("onpick=\"internal:aboutSSLCert?0\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("onpick=\"internal:aboutSSLCert?1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("onpick=\"internal:aboutSSLCert?2\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("wax:foreach"), std::string::npos) << xml;
  EXPECT_NE(xml.find("wax:version=\"0.1\""), std::string::npos) << xml;
  // Setting WAX_SHOW in the environment prints the rewritten deck, which helps when an expectation
  // has to be updated.
  if (std::getenv("WAX_SHOW") != nullptr) std::fprintf(stderr, "%s\n", xml.c_str());
  EXPECT_EQ(xml.find("wax:in"), std::string::npos) << xml;
  // An empty list writes nothing.
  xml = Rewrite(Deck("<select name=\"s\"><option wax:foreach=\"i\" wax:in=\"none\">x</option>"
                     "<option value=\"k\">kept</option></select>"));
  // The search is for ">x<" because a bare "x" also occurs in "wax:version" and in the XML
  // declaration.
  EXPECT_EQ(xml.find(">x<"), std::string::npos) << xml;
  EXPECT_NE(xml.find("kept"), std::string::npos) << xml;
}

TEST_F(Wax, ConditionsInAndOutOfLoops) {
  // Outside a loop "wax:if" drops the element for "false" but keeps it for "0", and "wax:unless"
  // drops it for "true" but keeps it for "x". So "0" is not a false value here, and the same "0"
  // has the opposite result inside a loop.
  std::string xml = Rewrite(Deck("<a href=\"#a\" wax:if=\"0\">zero</a><a href=\"#b\" wax:if=\"false\">dropped</a>"
                                 "<a href=\"#c\" wax:unless=\"true\">gone</a><a href=\"#d\" wax:unless=\"x\">kept</a>"));
  EXPECT_NE(xml.find("zero"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("dropped"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("gone"), std::string::npos) << xml;
  EXPECT_NE(xml.find("kept"), std::string::npos) << xml;
  // Inside a loop only "true" keeps.
  xml = Rewrite(Deck("<a href=\"#{i}\" wax:foreach=\"i\" wax:in=\"1,2\" wax:if=\"0\">zero</a>"
                     "<a href=\"#x{i}\" wax:foreach=\"i\" wax:in=\"1,2\" wax:if=\"true\">yes</a>"));
  EXPECT_EQ(xml.find("zero"), std::string::npos) << xml;
  EXPECT_NE(xml.find("#x1"), std::string::npos) << xml;
  EXPECT_NE(xml.find("#x2"), std::string::npos) << xml;
  // "wax:foreach" without "wax:in" drops the element.
  xml = Rewrite(Deck("<a href=\"#q\" wax:foreach=\"i\">lone</a>"));
  EXPECT_EQ(xml.find("lone"), std::string::npos) << xml;
}

TEST_F(Wax, ValuesAndPseudoElements) {
  // "ONE" evaluates to "1", so the link must read href="1". The text elements are replaced by
  // their value, so no such tag may remain.
  std::string xml = Rewrite(Deck("<a href=\"ONE\" wax:if=\"true\">one</a><text value=\"ONE\"/>"
                                 "<text value=\"plain\"/>"));
  EXPECT_NE(xml.find("href=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("plain"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("<text"), std::string::npos) << xml;
  // The "wax:" attributes are gone, the root keeps its version.
  EXPECT_EQ(xml.find("wax:if"), std::string::npos) << xml;
}

// A child of one token (a task without attributes, a line break) is kept
// with its parent's content, not dropped as empty.
TEST_F(Wax, AOneTokenChildIsKept) {
  // The deck is spelled out because Deck would put the do element inside the paragraph.
  std::string xml = Rewrite("<?xml version=\"1.0\"?><wml wax:version=\"0.1\"><card id=\"c\" title=\"T\">"
                            "<do type=\"options\" label=\"No\"><prev/></do><p><br/></p></card></wml>");
  // The line breaks in the expected text come from the decoder, which writes each child on a line
  // of its own.
  EXPECT_NE(xml.find("<do type=\"options\" label=\"No\">\n<prev/>\n</do>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<br/>"), std::string::npos) << xml;
}

// The alert and history pages compile, rewrite and read back.
TEST_F(Wax, BuiltInPagesCompile) {
  for (const char* id : {"20486", "20494", "20495", "20496", "20623", "26368", "26374"}) {
    SCOPED_TRACE(id);
    std::ifstream f(std::string(HS_DECK_DIR) + "/" + id + ".wml");
    std::string source((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A file that can't be opened also reads as empty, so a missing deck stops the test here
    // instead of failing later in the compiler.
    ASSERT_FALSE(source.empty());
    std::string xml = Rewrite(source);
    EXPECT_NE(xml.find("<card"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("wax:if"), std::string::npos) << xml;
  }
}

TEST_F(Wax, DeepNestingIsRefusedPastSixteen) {
  // The bindings are named "n0", "n1" and so on, all with the value "v", until the stack is full;
  // the next push must be refused with -1.
  for (int i = 0; i < kWaxMaxBindings; ++i) EXPECT_EQ(WaxLoopPush("n" + std::to_string(i), "v"), 0);
  EXPECT_EQ(WaxLoopPush("x", "v"), -1);
  std::string t = "{n3}-{n15}";
  // One call replaces one binding only: {n15} was pushed after {n3}, so it is the one replaced,
  // and {n3} stays although it is bound too.
  EXPECT_EQ(WaxEvaluate(&t), 1);
  EXPECT_EQ(t, "{n3}-v");  // the innermost binding that occurs
  // The refused push added nothing, so kWaxMaxBindings pops bring the depth back to 0. The
  // bindings outlast a call, so any left here would reach later rewrites.
  for (int i = 0; i < kWaxMaxBindings; ++i) WaxLoopPop();
  EXPECT_EQ(WaxLoopDepth(), 0);
  // Damaged input is refused, never read past its end.
  const uint8_t cut[] = {0x03, 0x01, 0x6A, 0x00, 0xFF};
  std::string out;
  EXPECT_FALSE(WaxRewriteBytes(cut, sizeof cut, kNoMID, &out));
}

}  // namespace
