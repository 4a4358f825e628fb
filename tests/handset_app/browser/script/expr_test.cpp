/*
 * Feeds short page expressions to the evaluator and compares the text that comes back. The fixture
 * fills a key store before each test, and a (>key) inside an expression reads from it. A table
 * covers arithmetic, conditions, vectors, escapes and key reads. The later tests call the
 * functions for vectors, encoding, memory handles and dialog hooks directly, and then try very
 * deep nesting.
 */
#include "handset_app/browser/script/expr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/handset_app/browser/script/script_fixture.h"

namespace {

class PageExpressions : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ExprCacheReset();
    MapStore::Put("browser:homepage", "http://h/");
    // Three keys with one prefix act as a vector: the table counts "ui:list!" as 3 and finds
    // ui:list!b at index 1.
    MapStore::Put("ui:list!a", "1");
    MapStore::Put("ui:list!b", "2");
    MapStore::Put("ui:list!c", "3");
    // This key and the password below do exist, yet the table expects reading them to fail and :no
    // to answer true, as for a key that was never set.
    MapStore::Put("auth:realm", "secret");
    MapStore::Put("browser:ppg..0.auth.password", "pw");
    MapStore::Put("tmp:bell", "a\x07");
    // The value is itself a key name, so (>(>tmp:name)) takes two reads to reach the homepage.
    MapStore::Put("tmp:name", "browser:homepage");
  }
  // A failed evaluation becomes "<fail>", which keeps it apart from a success with empty text, as
  // in (:cond true, (>k), no).
  std::string Eval(const std::string& text) {
    std::string out;
    return expr::Evaluate(&context, text, &out) ? out : "<fail>";
  }
  ExprContext context;
};

// Arithmetic wraps at 32 bits: 65536 * 65536 is 2^32 and gives 0, and the lowest integer divided
// by -1 gives itself. Division truncates towards zero, so -7 / 2 is -3 with remainder -1, while a
// zero divisor fails.
TEST_F(PageExpressions, Table) {
  const struct {
    const char* text;
    const char* result;
  } cases[] = {
      {"(:add 2, 3)", "5"},
      {"(:sub 2, 3)", "-1"},
      {"(:div 7, 0)", "<fail>"},
      {"(:div -7, 2)", "-3"},
      {"(:mod -7, 2)", "-1"},
      {"(:mod 7, 0)", "<fail>"},
      {"(:mul 6, 7)", "42"},
      {"(:add 2147483647, 1)", "-2147483648"},
      {"(:mul 65536, 65536)", "0"},
      {"(:div -2147483648, -1)", "-2147483648"},
      {"(:mod -2147483648, -1)", "0"},
      {"(:sub -2147483648, 1)", "2147483647"},
      {"(:add x, 1)", "<fail>"},
      {"(:add 0, 1)", "1"},
      {"(:min 4, -4)", "-4"},
      {"(:max 4, -4)", "4"},
      {"(:lessthan 1, 2)", "true"},
      {"(:greaterthan 1, 2)", "false"},
      {"(:eq abc, abc)", "true"},
      {"(:neq abc, abc)", "false"},
      {"(:or false, true)", "true"},
      {"(:and true, TRUE)", "false"},
      {"(:and true, true)", "true"},
      {"(:no (>k))", "true"},
      {"(:no (>browser:homepage))", "false"},
      {"(:any (>browser:homepage))", "true"},
      {"(:emptyStr \"\")", "true"},
      {"(:e (>k))", "true"},
      {"(:ad 1, 1)", "2"},
      {"(:cond true, yes, no)", "yes"},
      {"(:cond maybe, yes, no)", "no"},
      {"(:cond (>k), yes, no)", "<fail>"},
      {"(:cond true, (>k), no)", ""},
      {"(:count (a, b, , c))", "3"},
      {"(:count (:range 1, 5))", "5"},
      {"(:count (:range 5, 1))", "0"},
      {"(:count ui:list!)", "3"},
      {"(:index (a, b, c), 1)", "b"},
      {"(:index (a, b, c), 5)", "<fail>"},
      {"(:index (a, b, c), -1)", "<fail>"},
      {"(:index (:range 10, 20), 3)", "13"},
      {"(:index ui:list!, 1)", "ui:list!b"},
      {"(:index ui:list>~!, 0)", "ui:list!c"},
      {"(:count (=(a, b)(c, d)))", "4"},
      {"(:index (=(a, b)(c, d)), 3)", "bd"},
      {"(:index (=x, (:add 1, 1)), 0)", "x, 2"},
      {"x[(:add 1, 2)]y", "xy"},
      {"^41^#0042^##00000043", "ABC"},
      {"^07", "<fail>"},
      {"^4", "<fail>"},
      {"plain text: /a?b.c-d_e#f&g", "plain text: /a?b.c-d_e#f&g"},
      {"(>browser:homepage)", "http://h/"},
      {"[(>tmp:name)](>(>tmp:name))", "http://h/"},
      {"'quoted (:add 1, 2)'", "quoted (:add 1, 2)"},
      {"a  b", "a  b"},
      {"'x'  \tb", "x b"},
      {"(>tmp:bell)", "<fail>"},
      {"(>auth:realm)", "<fail>"},
      {"(:no (>auth:realm))", "true"},
      {"(>browser:ppg..0.auth.password)", "<fail>"},
      {"(a, b)", "<fail>"},
      {"(:unknown 1)", "<fail>"},
      {"(:add 1", "<fail>"},
      {"a)", "<fail>"},
      {"{wml}x", "wml:x"},
      {"{nothing}", "<fail>"},
  };
  // The expression is printed with a mismatch, and the remaining rows still run.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.text), c.result) << c.text;
}

TEST_F(PageExpressions, VectorsCountAndElements) {
  // The text around the brackets belongs to each element, so the two elements are preapost and
  // prebpost.
  EXPECT_EQ(expr::VectorCount(&context, "pre(a, b)post"), 2);
  std::string e;
  ASSERT_TRUE(expr::VectorElement(&context, "pre(a, b)post", 1, &e));
  EXPECT_EQ(e, "prebpost");
  // The element comes back as an expression, not as a final text, so it goes through Eval before
  // the comparison.
  ASSERT_TRUE(expr::VectorElement(&context, "x.(:range 3, 4)", 0, &e));
  EXPECT_EQ(Eval(e), "x.3");
  EXPECT_EQ(expr::VectorCount(&context, "no vector"), 0);
  // A huge range counts without being built.
  EXPECT_EQ(expr::VectorCount(&context, "(:range -2147483648, 2147483647)"), INT32_MAX);
}

// A flattened vector examines a bounded number of elements: a huge range
// whose elements fail yields nothing and ends, and one whose elements
// evaluate yields the first elements only.
TEST_F(PageExpressions, FlatteningAHugeRangeEnds) {
  EXPECT_EQ(Eval("(:count (=(:range 1, 2147483647)(>k)))"), "0");
  EXPECT_EQ(Eval("(:index (=(:range 1, 2147483647)(>k)), 0)"), "<fail>");
  // The flattened vector stops at 1024 elements. Indexes start at 0 and the range at 1, so index
  // 1023 holds 1024.
  EXPECT_EQ(Eval("(:count (=(:range 1, 2147483647)))"), "1024");
  EXPECT_EQ(Eval("(:index (=(:range 1, 2147483647)), 1023)"), "1024");
  // The inner vector comes out empty, which leaves the outer range nothing to combine with.
  EXPECT_EQ(Eval("(:count (=(=(:range 1, 2147483647)(>k))(:range 1, 2147483647)))"), "0");
}

TEST_F(PageExpressions, EncodeVisualEvaluatesBack) {
  // These texts are full of characters the expression syntax uses, plus line breaks and a
  // non-ASCII letter; encoding must make them plain text again for the evaluator.
  const std::string texts[] = {"a(b)c", "{x}", "^41", "q'\"", "a,b > *!+", std::string("l\nm\rn"), "é"};
  for (const std::string& t : texts) EXPECT_EQ(Eval(expr::EncodeVisual(t)), t) << t;
  EXPECT_EQ(expr::EncodeVisual("a b"), "a^20b");
}

TEST_F(PageExpressions, HandlesAndIntegers) {
  HZN32MID plain = MemNewStringMID("abc def");
  // Text without any expression returns the same handle with one more use, so the count is 2 and
  // both uses have to be released.
  HZN32MID same = ExprEvaluate(&context, plain);
  EXPECT_EQ(same, plain);
  EXPECT_EQ(HZN32MemGetUseCount(plain), 2u);
  HZN32MemDecUseCount(same);
  HZN32MemDecUseCount(plain);
  int32_t v = 0;
  HZN32MID n = MemNewStringMID("(:sub 0, 5)");
  EXPECT_EQ(ExprEvalInt(&context, n, &v), 1);
  EXPECT_EQ(v, -5);
  HZN32MemDecUseCount(n);
  HZN32MID word = MemNewStringMID("word");
  EXPECT_EQ(ExprEvalInt(&context, word, &v), 0);
  HZN32MemDecUseCount(word);
  // The braces may hold spaces around the name, but a {name} inside double quotes stays as it is.
  HZN32MID text = MemNewStringMID("go {name} and \"{name}\" { name }");
  text = ExprSubstitute(text, "name", "x");
  EXPECT_EQ(Str(text), "go x and \"{name}\" x");
  // With no {other} in the text there is nothing to replace, and the result is kNoMID rather than
  // the unchanged handle.
  EXPECT_EQ(ExprSubstitute(text, "other", "y"), kNoMID);
}

TEST_F(PageExpressions, DialogOperatorsReadAnInteger) {
  // Being static, it can be written by the lambda without a capture.
  static int32_t answer = -1;
  ExprDialogOps ops;
  ops.NavDialogPrompt = [](const ExprContext*, int32_t a) {
    answer = a;
    return 1;
  };
  ExprInstallDialogOps(ops);
  // The argument is evaluated first, so the hook receives 2, and the operator itself yields empty
  // text.
  EXPECT_EQ(Eval("(:NavDialogPrompt (:add 1, 1))"), "");
  EXPECT_EQ(answer, 2);
  EXPECT_EQ(Eval("(:NavDialogPrompt yes)"), "<fail>");
  // Empty hooks go back in so that later tests don't reach this lambda.
  ExprInstallDialogOps(ExprDialogOps{});
}

TEST_F(PageExpressions, DeepNestingFails) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "(:no ";
  deep += "x";
  for (int i = 0; i < 200; ++i) deep += ")";
  // A failing argument makes :no answer true, and the :no around that sees text and answers false.
  // The chain therefore ends in "false" even if the depth limit cuts it off inside.
  EXPECT_EQ(Eval(deep), "false");
  std::string keys;
  for (int i = 0; i < 200; ++i) keys += "(>";
  keys += "k";
  for (int i = 0; i < 200; ++i) keys += ")";
  EXPECT_EQ(Eval(keys), "<fail>");
}

}  // namespace
