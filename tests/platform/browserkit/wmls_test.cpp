// The WMLScript interpreter over units compiled by Kannel's wmlsc, and the
// verifier over malformed units from the assembler.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/browserkit/wmls_asm.h"
#include "platform/browserkit/wmls_lib.h"
#include "platform/browserkit/wmls_vm.h"

namespace {

std::vector<uint8_t> ReadUnit(const std::string& name) {
  std::ifstream in(std::string(WMLS_UNIT_DIR) + "/" + name + ".wmlsc", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a value with its type in front, so that one string comparison checks both: integer 3 is
// "i:3", the string "3" is "s:3". Booleans are kept in the integer field. Whatever is none of the
// four types reads as "invalid".
std::string Describe(const wmls::Value& v) {
  std::string s;
  switch (v.type) {
    case wmls::Type::kInteger: return "i:" + std::to_string(v.i);
    case wmls::Type::kFloat: wmls::ToString(v, &s); return "f:" + s;
    case wmls::Type::kString: return "s:" + v.s;
    case wmls::Type::kBoolean: return v.i ? "b:true" : "b:false";
    default: return "invalid";
  }
}

// What Run answered, and the script's value as Describe writes it.
struct Outcome {
  int status;
  std::string value;
};

// Runs one function of a compiled unit from start to end. The order is fixed: load, find the
// function, push its arguments, start the call, run. The checks are EXPECT and not ASSERT because
// gtest's ASSERT macros cannot be used in a function that returns a value, so a failure is
// recorded and the call goes on.
Outcome Call(const std::string& unit, const std::string& fn, const std::vector<std::string>& args = {}) {
  std::vector<uint8_t> bytes = ReadUnit(unit);
  wmls::Interpreter vm;
  EXPECT_EQ(vm.Load(bytes.data(), bytes.size()), 0) << unit;
  int params = -1;
  int index = vm.FindFunction(fn, &params);
  EXPECT_GE(index, 0) << fn;
  // FindFunction also reports the parameter count, so a test row with too many or too few
  // arguments shows up here and not as a strange result.
  EXPECT_EQ(params, static_cast<int>(args.size())) << fn;
  // Arguments are given as source literals: "4" is pushed as an integer, and two single quotes as
  // an empty string.
  for (const std::string& a : args) EXPECT_EQ(vm.PushLiteral(a), 0) << a;
  EXPECT_EQ(vm.StartCall(index), 0);
  int status = vm.Run();
  return {status, Describe(vm.result())};
}

// One call and its expected answer; args holds literals for PushLiteral, and expected is in the
// form Describe gives.
struct Case {
  const char* unit;
  const char* fn;
  std::vector<std::string> args;
  const char* expected;
};

TEST(WmlsLibraries, AnswerAsTheLibrariesDefine) {
  const Case cases[] = {
      {"lang", "absInt", {}, "i:3"},
      {"lang", "absFloat", {}, "f:2.5"},
      {"lang", "minMixed", {}, "i:45"},
      {"lang", "maxSame", {}, "i:45"},
      {"lang", "parseIntText", {}, "i:1234"},
      {"lang", "parseIntPrefix", {}, "i:100"},
      {"lang", "parseIntNone", {}, "invalid"},
      {"lang", "parseFloatText", {}, "f:123.7"},
      {"lang", "parseFloatExp", {}, "f:-50.0"},
      {"lang", "parseFloatNone", {}, "invalid"},
      {"lang", "isIntText", {}, "b:true"},
      {"lang", "isIntNot", {}, "b:false"},
      {"lang", "isIntInvalid", {}, "invalid"},
      {"lang", "isFloatText", {}, "b:true"},
      {"lang", "maxInt", {}, "i:2147483647"},
      {"lang", "minInt", {}, "i:-2147483648"},
      {"lang", "hasFloat", {}, "b:true"},
      {"lang", "charset", {}, "i:106"},
      {"lang", "randomZero", {}, "i:0"},
      {"lang", "randomNegative", {}, "invalid"},
      {"lang", "randomRange", {}, "b:true"},
      {"lang", "seedRepeats", {}, "b:true"},
      {"lang", "overflowInvalid", {}, "b:false"},
      {"lang", "divFloat", {}, "f:3.5"},
      {"lang", "divZero", {}, "i:4"},
      {"lang", "idiv", {}, "i:3"},
      {"lang", "remNegative", {}, "i:-1"},
      {"lang", "concatNumber", {}, "s:a12"},
      {"lang", "addNumbers", {}, "s:3a"},
      {"lang", "typeofs", {}, "s:01234"},
      {"lang", "compareStrings", {}, "b:true"},
      {"lang", "compareInvalid", {}, "i:4"},
      {"lang", "shortCircuit", {}, "i:0"},
      {"lang", "loop", {"4"}, "i:10"},
      {"lang", "recurse", {"5"}, "i:120"},
      {"lang", "conditional", {"true"}, "s:yes"},
      {"lang", "conditional", {"''"}, "s:no"},
      {"lang", "bits", {}, "i:31"},
      {"lang", "shifts", {}, "s:-4,15"},
      {"float", "intPos", {}, "i:3"},
      {"float", "intNeg", {}, "i:-3"},
      {"float", "floorNeg", {}, "i:-4"},
      {"float", "ceilPos", {}, "i:4"},
      {"float", "powInt", {}, "f:256.0"},
      {"float", "powZeroNeg", {}, "i:4"},
      {"float", "powNegFraction", {}, "i:4"},
      {"float", "roundHalf", {}, "i:4"},
      {"float", "roundNegHalf", {}, "i:-3"},
      {"float", "roundDown", {}, "i:-4"},
      {"float", "sqrt4", {}, "f:2.0"},
      {"float", "sqrtNeg", {}, "i:4"},
      {"float", "maxFloat", {}, "b:true"},
      {"float", "minFloat", {}, "b:true"},
      {"float", "intText", {}, "i:5"},
      {"string", "length", {}, "i:3"},
      {"string", "lengthNumber", {}, "i:3"},
      {"string", "isEmpty", {}, "b:true"},
      {"string", "charAt", {}, "s:M"},
      {"string", "charAtOut", {}, "s:"},
      {"string", "subString", {}, "s:CD"},
      {"string", "subStringLong", {}, "s:CDEF"},
      {"string", "subStringNegative", {}, "s:AB"},
      {"string", "find", {}, "i:2"},
      {"string", "findNone", {}, "i:-1"},
      {"string", "replace", {}, "s:Hello Don. What is up Don?"},
      {"string", "elements", {}, "i:6"},
      {"string", "elementsEmpty", {}, "i:1"},
      {"string", "elementsSep", {}, "i:4"},
      {"string", "elementAt", {}, "s:My"},
      {"string", "elementAtLast", {}, "s:D"},
      {"string", "removeAt", {}, "s:A B C D"},
      {"string", "replaceAt", {}, "s:A C; E"},
      {"string", "insertAt", {}, "s:B A C; E"},
      {"string", "insertAtEnd", {}, "s:B C; E;F"},
      {"string", "squeeze", {}, "s:Hello Joe"},
      {"string", "trim", {}, "s:Hello"},
      {"string", "compare", {}, "s:01-1"},
      {"string", "toStringValue", {}, "s:12trueinvalid"},
      {"string", "formatWidth", {}, "s:e = 2.72"},
      {"string", "formatInt", {}, "s:   46"},
      {"string", "formatLeadingZeros", {}, "s:007"},
      {"string", "formatString", {}, "s:Jo"},
      {"string", "formatTwo", {}, "s:3 is "},
      {"string", "formatPercent", {}, "s:100% of 9"},
      {"string", "formatBad", {}, "i:4"},
      {"string", "utf8Length", {}, "i:3"},
      {"string", "utf8CharAt", {}, "s:\xe2\x82\xac"},
  };
  // Each row reads the unit again and gets a new interpreter, so nothing such as a random seed
  // carries over from one row to the next.
  for (const Case& c : cases) {
    Outcome o = Call(c.unit, c.fn, c.args);
    // Checked for each row, including those whose value is "invalid": an invalid result is an
    // ordinary return and not an error status.
    EXPECT_EQ(o.status, wmls::kReturned) << c.unit << "." << c.fn;
    EXPECT_EQ(o.value, c.expected) << c.unit << "." << c.fn;
  }
}

// A separator of stray UTF-8 continuation bytes holds no character: the
// element functions answer invalid, as for an empty one.
TEST(WmlsLibraries, ASeparatorWithoutACharacterIsInvalid) {
  using wmls::Value;
  // The library's number. This test calls the library directly by library and function number,
  // without a compiled unit.
  const uint16_t kString = 2;
  // The separator is the last argument in each row. The first three texts contain the byte 0x80
  // themselves, so a plain byte search would find the separator and split there. The literals are
  // written in two pieces because a "b" right after \x80 would be read as another hex digit.
  const struct {
    uint8_t fn;
    std::vector<Value> args;
  } cases[] = {
      {6, {Value::Str("a\x80" "b"), Value::Str("\x80")}},
      {7, {Value::Str("a\x80" "b"), Value::Int(0), Value::Str("\x80\xbf")}},
      {8, {Value::Str("a\x80" "b"), Value::Int(1), Value::Str("\x80")}},
      {9, {Value::Str("a b"), Value::Str("x"), Value::Int(0), Value::Str("\x80")}},
      {10, {Value::Str("a b"), Value::Str("x"), Value::Int(0), Value::Str("\x80")}},
  };
  uint32_t seed = 1;
  for (const auto& c : cases) {
    const wmls::LibResult r = wmls::CallStandardLibrary(kString, c.fn, c.args, &seed);
    // Status 0 together with an invalid value: the call succeeds and the script goes on, with
    // invalid as the answer.
    EXPECT_EQ(r.status, 0) << int(c.fn);
    EXPECT_EQ(r.value.type, wmls::Type::kInvalid) << int(c.fn);
  }
  // A multi-byte character still separates.
  const wmls::LibResult r =
      wmls::CallStandardLibrary(kString, 6, {Value::Str("a\xc3\xa9" "b\xc3\xa9" "c"), Value::Str("\xc3\xa9")}, &seed);
  // The text is a, é, b, é, c. Its two separators of two bytes each leave three elements.
  EXPECT_EQ(r.value.type, wmls::Type::kInteger);
  EXPECT_EQ(r.value.i, 3);
}

// Both end the script early but with statuses of their own, so a host can tell them apart. The
// value given by the script is read through result(), just as after a return.
TEST(WmlsLibraries, ExitAndAbortStopTheScriptWithTheirValue) {
  Outcome exited = Call("lang", "exitValue");
  EXPECT_EQ(exited.status, wmls::kExited);
  EXPECT_EQ(exited.value, "s:done");
  Outcome aborted = Call("lang", "abortText");
  EXPECT_EQ(aborted.status, wmls::kAborted);
  EXPECT_EQ(aborted.value, "s:broken");
}

TEST(WmlsInterpreter, ALoopingScriptYieldsEveryRun) {
  std::vector<uint8_t> bytes = ReadUnit("lang");
  wmls::Interpreter vm;
  ASSERT_EQ(vm.Load(bytes.data(), bytes.size()), 0);
  // Null may be passed for the parameter count when the caller has no use for it.
  ASSERT_EQ(vm.StartCall(vm.FindFunction("forever", nullptr)), 0);
  // Running out of budget is not a failure: the interpreter keeps its place, and the next Run
  // takes up the same loop with a fresh 1000.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(vm.Run(1000), wmls::kBudgetSpent);
}

TEST(WmlsInterpreter, HostLibrariesAreHandedBackWithTheirArguments) {
  std::vector<uint8_t> bytes = ReadUnit("browser");
  wmls::Interpreter vm;
  ASSERT_EQ(vm.Load(bytes.data(), bytes.size()), 0);
  // The single quotes belong to the literal and make it a string; they are gone from the argument
  // seen below.
  ASSERT_EQ(vm.PushLiteral("'next.wml'"), 0);
  ASSERT_EQ(vm.StartCall(vm.FindFunction("go", nullptr)), 0);
  // Run does not carry out the browser call. It returns a status naming the request and leaves the
  // arguments for the host to read.
  ASSERT_EQ(vm.Run(), wmls::kBrowserGo);
  ASSERT_EQ(vm.requestArgs().size(), 1u);
  EXPECT_EQ(vm.requestArgs()[0].s, "next.wml");
  EXPECT_EQ(vm.Run(), wmls::kErrState);  // not completed yet
  // Hands the interpreter the result of the host's call, after which Run can go on to the script's
  // own return. The refused Run just before has not disturbed the waiting request.
  ASSERT_EQ(vm.Complete(wmls::Value::Str("")), 0);
  EXPECT_EQ(vm.Run(), wmls::kReturned);

  // A second interpreter, loaded from the same bytes, for the other kind of request: a function in
  // another unit.
  wmls::Interpreter ext;
  ASSERT_EQ(ext.Load(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(ext.PushLiteral("3"), 0);
  ASSERT_EQ(ext.StartCall(ext.FindFunction("chain", nullptr)), 0);
  ASSERT_EQ(ext.Run(), wmls::kExternalCall);
  std::string url, name;
  // The request names its unit and function by references into the constants of the calling unit,
  // so they are turned into text through that same interpreter.
  ASSERT_TRUE(ext.StringConstant(ext.externalUrl(), &url));
  ASSERT_TRUE(ext.StringConstant(ext.externalName(), &name));
  EXPECT_EQ(url, "other.wmlsc");
  EXPECT_EQ(name, "chain");
  ASSERT_EQ(ext.requestArgs().size(), 1u);
  // The literal "3" has passed through the script and still arrives as an integer.
  EXPECT_EQ(ext.requestArgs()[0].i, 3);
}

TEST(WmlsInterpreter, LiteralsParseAsTheLanguageWritesThem) {
  struct L {
    const char* text;
    const char* expected;
  } cases[] = {{"12", "i:12"}, {"-7", "i:-7"}, {"0x1F", "i:31"}, {"1.5", "f:1.5"}, {"'a,b'", "s:a,b"},
               {"\"q\"", "s:q"}, {"true", "b:true"}, {"invalid", "invalid"}, {"'it\\'s'", "s:it's"}};
  // Either quote may delimit a string, and a backslash lets the delimiter stand inside one. The
  // doubled backslash in the row belongs to C++; the parser sees only one.
  for (const L& c : cases) {
    wmls::Value v;
    ASSERT_TRUE(wmls::ParseLiteral(c.text, &v)) << c.text;
    EXPECT_EQ(Describe(v), c.expected) << c.text;
  }
  // The whole text must be one literal: "12x" fails although it starts with a number, a bare word
  // is no string, an open quote is not closed for the caller, and 99999999999 does not fit in 32
  // bits.
  for (const char* bad : {"", "abc", "'open", "12x", "99999999999"}) {
    wmls::Value v;
    EXPECT_FALSE(wmls::ParseLiteral(bad, &v)) << bad;
  }
}

TEST(WmlsInterpreter, TheWorkingMemoryBoundsStrings) {
  // The 1000-byte constant goes into variable 0 and is then added to itself again and again,
  // giving 2000, 4000 and 8000 bytes, so the third addition at the latest passes the limit.
  wmls::AsmUnit u;
  u.constants.push_back({4, 0, 0, std::string(1000, 'x'), -1});
  // s = s + s, four times: 16000 bytes do not fit in 4096.
  u.functions.push_back({"grow", 0, 1, "load_const_s 0; store_var_s 0; load_var_s 0; add_asg 0; load_var_s 0; add_asg 0;"
                         "load_var_s 0; add_asg 0; load_var_s 0; add_asg 0; load_var_s 0; return", -1});
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(wmls::Assemble(u, &bytes));
  wmls::Interpreter vm;
  ASSERT_EQ(vm.Load(bytes.data(), bytes.size()), 0);
  ASSERT_EQ(vm.StartCall(0), 0);
  // Load and StartCall have succeeded by now. The unit is well formed, and only running it uses up
  // the memory.
  EXPECT_EQ(vm.Run(), wmls::kErrMemory);
}

// A well-formed base the malformed cases change one thing of.
wmls::AsmUnit Base() {
  // Constant 0 is the integer 5 and constant 1 a string. The function has one parameter and one
  // more local, variables 0 and 1; it adds 5 to its argument and returns the sum. The cases below
  // count on these sizes: constant 2, variable 2 and function 1 are the first indexes out of
  // range, so adding to the base can make a bad case valid.
  wmls::AsmUnit u;
  u.constants.push_back({0, 5, 0, "", -1});
  u.constants.push_back({4, 0, 0, "text", -1});
  u.functions.push_back({"f", 1, 1, "load_var_s 0; load_const_s 0; add; store_var_s 1; load_var_s 1; return", -1});
  return u;
}

// The jump rows depend on instruction sizes. In "jump_fw_s 1; load_const_w 0" the jump skips one
// byte, the opcode of load_const_w, and lands in its operand. In "const_1; jump_bw_s 1" each round
// comes back to the start with one more value on the stack than before.
TEST(WmlsVerifier, RefusesMalformedUnits) {
  // A label and one change to make to the base unit. The lambdas capture nothing, so they convert
  // to plain function pointers.
  struct M {
    const char* what;
    void (*change)(wmls::AsmUnit*);
  } cases[] = {
      {"nothing changed", [](wmls::AsmUnit*) {}},
      {"version", [](wmls::AsmUnit* u) { u->version = 2; }},
      {"code size", [](wmls::AsmUnit* u) { u->codeSizeOverride = 3; }},
      {"string length past the end", [](wmls::AsmUnit* u) { u->constants[1].lengthOverride = 4000; }},
      {"bad UTF-8", [](wmls::AsmUnit* u) { u->constants[1].s = "\xc3("; }},
      {"constant type", [](wmls::AsmUnit* u) { u->constants[0].type = 9; }},
      {"constant index", [](wmls::AsmUnit* u) { u->functions[0].code = "load_const_s 2; return"; }},
      {"wide constant index", [](wmls::AsmUnit* u) { u->functions[0].code = "load_const_w 300; return"; }},
      {"local index", [](wmls::AsmUnit* u) { u->functions[0].code = "load_var_s 2; return"; }},
      {"store index", [](wmls::AsmUnit* u) { u->functions[0].code = "const_0; store_var 9; return_es"; }},
      {"function index", [](wmls::AsmUnit* u) { u->functions[0].code = "call_s 1; return"; }},
      {"library function", [](wmls::AsmUnit* u) { u->functions[0].code = "call_lib 40 0; return"; }},
      {"library", [](wmls::AsmUnit* u) { u->functions[0].code = "call_lib_w 0 77; return"; }},
      {"call_url with a number", [](wmls::AsmUnit* u) { u->functions[0].code = "call_url 0 1 0; return"; }},
      {"jump past the end", [](wmls::AsmUnit* u) { u->functions[0].code = "jump_fw_s 9; return_es"; }},
      {"jump before the start", [](wmls::AsmUnit* u) { u->functions[0].code = "const_0; jump_bw_s 3"; }},
      {"jump into an operand", [](wmls::AsmUnit* u) { u->functions[0].code = "load_const_w 0; pop; jump_bw 3; return_es"; }},
      {"jump into a wide operand", [](wmls::AsmUnit* u) { u->functions[0].code = "jump_fw_s 1; load_const_w 0; return"; }},
      {"pop of an empty stack", [](wmls::AsmUnit* u) { u->functions[0].code = "pop; return_es"; }},
      {"return of an empty stack", [](wmls::AsmUnit* u) { u->functions[0].code = "return"; }},
      {"add of one value", [](wmls::AsmUnit* u) { u->functions[0].code = "const_1; add; return"; }},
      {"depth differs at a join", [](wmls::AsmUnit* u) {
         // The conditional jump takes its value off the stack and skips the one byte of const_1.
         // The last instruction is then reached with no value by the jump and with one by falling
         // through, and a place must have the same depth on each path.
         u->functions[0].code = "load_var_s 0; tjump_fw_s 1; const_1; return_es";
       }},
      {"a loop that grows the stack", [](wmls::AsmUnit* u) { u->functions[0].code = "const_1; jump_bw_s 1"; }},
      {"stack deeper than 75", [](wmls::AsmUnit* u) {
         // Pushes 80 values, more than the limit of 75; apart from the depth, the code is valid
         // and ends in a proper return.
         std::string c;
         for (int k = 0; k < 80; ++k) c += "const_1;";
         u->functions[0].code = c + "return";
       }},
      {"reserved opcode", [](wmls::AsmUnit* u) { u->functions[0].code = ".byte 0x3d; return_es"; }},
      {"opcode zero", [](wmls::AsmUnit* u) { u->functions[0].code = ".byte 0; return_es"; }},
      {"reserved short class", [](wmls::AsmUnit* u) { u->functions[0].code = ".byte 0x78; return_es"; }},
      {"cut operand", [](wmls::AsmUnit* u) { u->functions[0].code = "const_0; .byte 0x0f"; }},
      {"scand without a jump", [](wmls::AsmUnit* u) { u->functions[0].code = "const_1; scand; return"; }},
      {"function size past the end", [](wmls::AsmUnit* u) { u->functions[0].sizeOverride = 400; }},
      {"function count", [](wmls::AsmUnit* u) { u->functionCountOverride = 2; }},
      {"no functions", [](wmls::AsmUnit* u) { u->functions.clear(); }},
      {"bad name", [](wmls::AsmUnit* u) { u->functions[0].name = "1f"; }},
      {"pragma index", [](wmls::AsmUnit* u) { u->pragmas.push_back({0, {7}}); }},
      {"pragma of a number", [](wmls::AsmUnit* u) { u->pragmas.push_back({0, {0}}); }},
      {"pragma type", [](wmls::AsmUnit* u) { u->pragmas.push_back({5, {1}}); }},
      {"locals beyond the stack", [](wmls::AsmUnit* u) { u->functions[0].locals = 200; }},
  };
  for (const M& m : cases) {
    // Each case starts from a new base, so changes do not add up and a refusal has a single cause.
    wmls::AsmUnit u = Base();
    m.change(&u);
    std::vector<uint8_t> bytes;
    // The assembler has to write the malformed unit without complaint, using the override fields
    // for sizes that do not match. If it refused, the loader would not be tested at all.
    ASSERT_TRUE(wmls::Assemble(u, &bytes)) << m.what;
    wmls::Unit unit;
    int rc = wmls::LoadUnit(bytes.data(), bytes.size(), &unit);
    // The unchanged unit must load, or the refusals would prove nothing. The row is picked by its
    // label, so a new label there needs the same change here.
    if (std::string(m.what) == "nothing changed") {
      EXPECT_EQ(rc, 0);
    } else {
      EXPECT_EQ(rc, wmls::kErrFormat) << m.what;
    }
  }
}

TEST(WmlsVerifier, EveryCutOfACompiledUnitIsRefused) {
  for (const char* name : {"lang", "string", "browser"}) {
    std::vector<uint8_t> bytes = ReadUnit(name);
    ASSERT_FALSE(bytes.empty()) << name;
    wmls::Unit unit;
    // The uncut unit has to load first, so that the refusals below come from the cut alone.
    ASSERT_EQ(wmls::LoadUnit(bytes.data(), bytes.size(), &unit), 0) << name;
    // Runs from an empty unit to one that lacks only its last byte. The same Unit object is used
    // throughout, and it already holds the result of the successful load.
    for (size_t n = 0; n < bytes.size(); ++n) {
      EXPECT_EQ(wmls::LoadUnit(bytes.data(), n, &unit), wmls::kErrFormat) << name << " cut at " << n;
    }
  }
}

}  // namespace

#include "tests/fuzz/wmls_seeds.h"

namespace {

TEST(WmlsVerifier, TheFuzzSeedsAreTaken) {
  for (const std::string& seed : WmlsSeeds()) {
    wmls::Unit unit;
    // Seeds are strings used as byte buffers. The length is passed separately, so zero bytes
    // inside them do no harm.
    EXPECT_EQ(wmls::LoadUnit(reinterpret_cast<const uint8_t*>(seed.data()), seed.size(), &unit), 0);
  }
  // Without this, an empty list of seeds would let the loop above pass with nothing checked.
  EXPECT_EQ(WmlsSeeds().size(), 3u);
}

}  // namespace
