// WTAI addresses, "tel:" and "mailto:" parsing as tables, with the device
// operations recorded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/builtin/wtai.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/util/var_list.h"

namespace {

// The log and the answer below are at namespace scope because the device stubs are lambdas without
// captures and can reach no fixture member. SetUp resets both, so no test sees another's calls.
std::vector<std::string> calls;
// What the stub DevCall returns: 1 makes WTAIMakeCall succeed, 0 makes it fail with -1.
int callAnswer = 1;

// Fixture with a fresh heap, device stubs that write what they are asked into calls, and a
// variable list in which the WTAI functions leave their named results.
class Wtai : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    heap.assign(256 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 256 * 1024);
    calls.clear();
    callAnswer = 1;
    BrowserDevOps ops;
    ops.DevCall = [](const char* number, const char* post, const char* sub, const char* context) {
      // " +" is added when any of the three extra arguments is given, so a logged "call 5551234"
      // also proves that all three were null.
      calls.push_back(std::string("call ") + number + (post || sub || context ? " +" : ""));
      return callAnswer;
    };
    ops.DevAddrbookOpen = [] { return 0; };
    ops.DevAddrbookWrite = [](const char* number, const char* name) {
      calls.push_back(std::string("pb ") + number + "/" + name);
      return 0;
    };
    // Closing is logged so that a test can check that it happens, and that it comes after the
    // write.
    ops.DevAddrbookClose = [] { calls.push_back("close"); };
    browser_InstallDevOps(ops);
    vars = VarListNew();
  }
  void TearDown() override {
    // The variable list lives in the fixture's heap, so it has to be released while that heap
    // still exists.
    HZN32MemDecUseCount(vars);
    browser_InstallDevOps(BrowserDevOps{});
    BrowserEarlyGlobalsClear();
  }
  // A successful operation stores an empty string, so a variable that was never set needs the
  // distinct answer "<unset>".
  std::string Var(const char* name) {
    const char* v = VarListLookup(vars, name);
    return v == nullptr ? "<unset>" : v;
  }
  std::vector<uint32_t> heap;
  HZN32MID vars = kNoMID;
};

// Each row gives a tail, the number of parameters asked for and the expected answer. Escapes are
// decoded, so "%41b%6a" becomes "Abj". The parser leaves "!r" in the parameter, whereas
// WTAIMakeCall takes what follows '!' as the result name.
TEST_F(Wtai, ParametersAsATable) {
  struct Case {
    const char* tail;
    int count;
    int ok;
    std::vector<std::string> params;
  } cases[] = {
      {";12345", 1, 1, {"12345"}},
      {";+1(555)-0100", 1, 1, {"+1(555)-0100"}},
      {";%41b%6a", 1, 1, {"Abj"}},
      {";a!r", 1, 1, {"a!r"}},
      {";", 1, 1, {""}},
      {"12345", 1, 0, {}},           // no leading ';'
      {";12 345", 1, 0, {}},         // a space
      {";12%00", 1, 0, {}},          // an encoded zero byte
      {";12%4", 1, 0, {}},           // a short escape
      {";12%G1", 1, 0, {}},          // not hexadecimal
      {";1;2", 1, 0, {}},            // extra text
      {";1", 2, 0, {}},              // too few
      {";1;Bob", 2, 1, {"1", "Bob"}},
      {";1;Bob;x", 2, 0, {}},
      {";a\"b", 1, 0, {}},
      {"", 0, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    HZN32MID params[3] = {kNoMID, kNoMID, kNoMID};
    ASSERT_EQ(WtaiParseParams(c.tail, c.count, params), c.ok);
    for (int i = 0; i < c.count; ++i) {
      if (!c.ok) {
        // A failed parse must leave no handle, even where parameters came before the error, as in
        // ";1;Bob;x" with a count of 2.
        EXPECT_EQ(params[i], kNoMID);
        continue;
      }
      EXPECT_EQ(static_cast<const char*>(HZN32GetMIDData(params[i])), c.params[i]);
      // The block includes the terminating zero: "Abj" takes 4 bytes.
      EXPECT_EQ(HZN32GetMIDSize(params[i]), c.params[i].size() + 1);
      HZN32MemDecUseCount(params[i]);
    }
  }
}

TEST_F(Wtai, MakeCallSetsTheNamedResult) {
  EXPECT_EQ(WTAIMakeCall(";5551234!res", vars), 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"call 5551234"}));
  EXPECT_EQ(Var("res"), "");
  callAnswer = 0;
  // The two failures differ: a device that refuses gives -1 and stores "-1" in the variable, while
  // a malformed tail gives -200 and leaves the variable untouched.
  EXPECT_EQ(WTAIMakeCall(";5551234!res", vars), -1);
  EXPECT_EQ(Var("res"), "-1");
  // Invalid tails: no call and no result.
  calls.clear();
  EXPECT_EQ(WTAIMakeCall("5551234!bad", vars), -200);
  EXPECT_EQ(WTAIMakeCall(";555 1234!bad", vars), -200);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Var("bad"), "<unset>");
  // Without a result name nothing is set.
  callAnswer = 1;
  EXPECT_EQ(WTAIMakeCall(";%2B1555", vars), 0);
  EXPECT_EQ(calls.back(), "call +1555");
}

TEST_F(Wtai, DtmfAndPhoneBook) {
  EXPECT_EQ(WTAISendDTMF(";123*!r", vars), -1);  // this handset sends no tones
  EXPECT_EQ(Var("r"), "-1");
  EXPECT_EQ(WTAIAddPBEntry(";5551234;Bob%20Smith!r", vars), 0);
  // The whole log is compared, so this also proves that WTAISendDTMF made no device call, and that
  // "%20" became a space before the name was written.
  EXPECT_EQ(calls, (std::vector<std::string>{"pb 5551234/Bob Smith", "close"}));
  EXPECT_EQ(Var("r"), "");
  EXPECT_EQ(WTAIAddPBEntry(";5551234", vars), -200);
  EXPECT_EQ(WTAIAddPBEntry(";1;2;3", vars), -200);
  // A new table replaces all the stubs, leaving an address book that can't be opened; the entry
  // must then fail with -1 and not with -200.
  BrowserDevOps ops;
  ops.DevAddrbookOpen = [] { return -1; };
  browser_InstallDevOps(ops);
  EXPECT_EQ(WTAIAddPBEntry(";1;Al!r", vars), -1);
  EXPECT_EQ(Var("r"), "-1");
}

// Every form releases what it parsed, on success and on failure.
TEST_F(Wtai, NoHandleLeftBehind) {
  const char* tails[] = {";1!r", ";1;Al!r", ";1;2;3", "x", ";%00", ";1 2"};
  for (const char* tail : tails) {
    for (int form = 0; form < 3; ++form) {
      uint32_t f0 = 0;
      for (int round = 0; round < 20; ++round) {
        if (form == 0) WTAIMakeCall(tail, vars);
        if (form == 1) WTAISendDTMF(tail, vars);
        if (form == 2) WTAIAddPBEntry(tail, vars);
        // The level is taken after the second round, because the first may create or resize the
        // result variable "r". The other 18 rounds must then leave the free bytes unchanged, so
        // even one lost handle per call shows.
        if (round == 1) f0 = HZN32FreeBytes();
      }
      EXPECT_EQ(HZN32FreeBytes(), f0) << tail << " " << form;
    }
  }
}

// Escapes are decoded before characters are filtered: "555%20123" becomes "555 123", then
// "555123". Parameter names ignore case and the first of a repeated pair wins, so "ISUB=1;isub=2"
// gives "1". In phone-context a '+' turns into a space, but in the number it stays.
TEST(TelParse, Table) {
  struct Case {
    const char* tail;
    const char* number;
    const char* postDial;
    const char* subaddress;
    const char* context;
  } cases[] = {
      {"+1 (555) 010-0100", "+1(555)010-0100", "", "", ""},
      {"555%20123;postd=pp12;isub=12.3", "555123", "pp12", "12.3", ""},
      {"555;isub=1a", "555", "", "", ""},                      // a letter: no subaddress
      {"555;postd=+1", "555", "", "", ""},                     // '+' not allowed after dialling
      {"555;ISUB=1;isub=2;phone-context=+44", "555", "", "1", " 44"},
      {"555;postd=1;postd=2", "555", "1", "", ""},
      {"x y z", "", "", "", ""},
      {"", "", "", "", ""},
      {"*31#%2B", "*31#+", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    TelAddress t = TelParse(c.tail);
    EXPECT_EQ(t.number, c.number);
    EXPECT_EQ(t.postDial, c.postDial);
    EXPECT_EQ(t.subaddress, c.subaddress);
    EXPECT_EQ(t.context, c.context);
  }
}

// Repeated fields are joined, so "cc=c1&CC=c2" gives "c1, c2". Unknown fields go to other with
// their escapes kept, as in "x-h=1%20&y=2". A '+' means a space in a header value but stays in the
// address before '?'. A second '?' makes the address invalid and leaves all fields empty.
TEST(MailtoParse, Table) {
  struct Case {
    const char* tail;
    bool valid;
    std::vector<std::string> fields;  // to, cc, bcc, subject, body, attachment
    const char* other;
  } cases[] = {
      {"a@b.c", true, {"a@b.c", "", "", "", "", ""}, ""},
      {"a%40b.c?subject=Hi+there&body=x%26y", true, {"a@b.c", "", "", "Hi there", "x&y", ""}, ""},
      {"?to=x@y&cc=c1&CC=c2", true, {"x@y", "c1, c2", "", "", "", ""}, ""},
      {"a@b?x-h=1%20&bcc=z&y=2", true, {"a@b", "", "z", "", "", ""}, "x-h=1%20&y=2"},
      {"a@b?&amp;subject=s", true, {"a@b", "", "", "s", "", ""}, ""},
      {"a@b?attachment=f.txt", true, {"a@b", "", "", "", "", "f.txt"}, ""},
      {"+1@b", true, {"+1@b", "", "", "", "", ""}, ""},
      {"a@b?subject=x?y", false, {"", "", "", "", "", ""}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    MailtoAddress m = MailtoParse(c.tail);
    EXPECT_EQ(m.valid, c.valid);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.fields[i], c.fields[i]) << i;
    EXPECT_EQ(m.other, c.other);
  }
}

}  // namespace
