// Script invocation and the browser-library binding over units compiled by
// Kannel's wmlsc, with a recording host in place of the browser.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/script/script_frames.h"
#include "handset_app/browser/script/script_run.h"

namespace {

// Runs compiled units against a host table whose entries write into a per-test Recorder and take
// their answers from it. Start begins a call, StepToRest steps it until it ends or waits, and the
// test then supplies the dialog or fetch answer and steps again. Value instead runs a function to
// its return and reads the result from the frame. The last tests call the argument parser and the
// access check directly, without starting a script.
std::vector<uint8_t> ReadUnit(const std::string& name) {
  std::ifstream in(std::string(WMLS_UNIT_DIR) + "/" + name + ".wmlsc", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds what the host was asked to do, together with the settings that steer its answers: page,
// card, vars, accessOk and serveUnits. Tests that loop over cases clear the parts they compare.
struct Recorder {
  std::vector<std::pair<int, std::string>> performs;
  int reentered = 0;
  std::vector<std::pair<std::string, std::string>> fetches;
  int cancels = 0;
  std::vector<std::pair<int, std::vector<std::pair<std::string, std::string>>>> dialogs;
  std::map<std::string, std::string> vars;
  std::vector<std::string> asserts;
  std::string page = "http://h/d/page.wml";
  std::string card = "first";
  bool accessOk = true;
  // Units served to fetches of "application/vnd.wap.wmlscriptc".
  bool serveUnits = false;
};
// The host's lambdas capture nothing, so they reach the running test's Recorder through this
// pointer; TearDown sets it back to null.
Recorder* rec = nullptr;

ScriptHost Host() {
  ScriptHost h{};
  h.perform = [](int type, const std::string& url) { rec->performs.emplace_back(type, url); };
  h.reenterCard = [] { ++rec->reentered; };
  h.fetch = [](const std::string& url, const std::string& accept, bool) {
    rec->fetches.emplace_back(url, accept);
    // Units are delivered from inside the fetch call, before it returns, so an external call needs
    // no answer from the test. The unit "other" is served whatever address was asked for.
    if (rec->serveUnits && accept == "application/vnd.wap.wmlscriptc") {
      std::vector<uint8_t> u = ReadUnit("other");
      ScriptFetchData(url, accept, std::string(u.begin(), u.end()));
    }
    return 0;
  };
  h.cancelFetch = [] { ++rec->cancels; };
  h.openDialog = [](int resource, const std::vector<std::pair<std::string, std::string>>& vars) {
    rec->dialogs.emplace_back(resource, vars);
    // Returns 0 without answering, which leaves the dialog pending until the test calls the
    // matching Done function.
    return 0;
  };
  h.getVar = [](const std::string& name, std::string* value) {
    auto it = rec->vars.find(name);
    // An unknown variable answers false and leaves the output untouched.
    if (it == rec->vars.end()) return false;
    *value = it->second;
    return true;
  };
  h.setVar = [](const std::string& name, const std::string& value) { rec->vars[name] = value; };
  h.documentUrl = [] { return rec->page; };
  h.cardName = [] { return rec->card; };
  h.text = [](int id) {
    return std::string(id == kScriptOkText ? "OK" : id == kScriptCancelText ? "Cancel" : id == kScriptSystemErrorText ? "System error" : "");
  };
  h.goInProgress = [] { return false; };
  h.accessAllowed = [](const std::string&, const std::string&, const std::string&) { return rec->accessOk; };
  h.assertFailed = [](const char* t) { rec->asserts.emplace_back(t); };
  return h;
}

class ScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec = &r_;
    // The table is saved before it is overwritten, because TearDown puts this copy back.
    saved_ = *ScriptHostTable();
    *ScriptHostTable() = Host();
  }
  void TearDown() override {
    // Ends a script that the test left looping or waiting, while the recording host is still
    // installed, so that the next test starts with none running.
    if (ScriptStateBlock().runningP) {
      ScriptFreeFrames();
      ScriptEnd(1);
    }
    *ScriptHostTable() = saved_;
    rec = nullptr;
  }
  int Start(const char* call, const std::string& unit = "browser", const std::string& url = "http://h/d/u.wmlsc") {
    // The bytes live only until this function returns, while the script is stepped later. A
    // started script must not depend on the caller's buffer.
    std::vector<uint8_t> u = ReadUnit(unit);
    return ScriptStart(u.data(), u.size(), url, call);
  }
  // Steps until the script ends or waits; the number of steps.
  int StepToRest(int limit = 50) {
    int k = 0;
    // Rests when the script has ended, a dialog is open or a fetch is outstanding. The limit can
    // also end the loop, so callers check the state they expect afterwards.
    while (k < limit && ScriptStateBlock().runningP && !ScriptStateBlock().dialogPending && !ScriptStateBlock().fetchPending) {
      ScriptStep();
      ++k;
    }
    return k;
  }
  // Runs a function of a unit to its return and gives its value.
  std::string Value(const char* call, const std::string& url = "http://h/d/u.wmlsc") {
    EXPECT_EQ(Start(call, "browser", url), 0) << call;
    ScriptState& st = ScriptStateBlock();
    // Calls ScriptRun rather than ScriptStep and stops at 1, because the result has to be read
    // while the frame still exists. At most 20 runs are made.
    for (int k = 0; k < 20 && st.frames != nullptr; ++k) {
      if (ScriptRun() == 1) break;
    }
    if (st.frames == nullptr) return "<no frame>";
    // The value is taken before the frames are freed, as the interpreter holding it belongs to the
    // frame.
    wmls::Value v = st.frames->vmHandle->result();
    ScriptFreeFrames();
    ScriptEnd(1);
    std::string s;
    if (!wmls::ToString(v, &s)) s = "invalid";
    return s;
  }

  Recorder r_;
  ScriptHost saved_{};
};

TEST_F(ScriptTest, PendingNavigationAtTheEnd) {
  // Only the last navigation request counts, and it takes effect when the script ends. In
  // goThenEmpty() the empty go cancels the earlier one, so nothing is performed and the card is
  // re-entered once. In prevAfterGo() the prev replaces the go and carries an empty address.
  struct C {
    const char* call;
    std::vector<std::pair<int, std::string>> performs;
    int reentered;
  } cases[] = {
      {"go('next.wml')", {{kScriptActionGo, "http://h/d/next.wml"}}, 0},
      {"go('')", {}, 1},
      {"goThenEmpty()", {}, 1},
      {"prevAfterGo()", {{kScriptActionPrev, ""}}, 0},
      {"goThenAbort()", {}, 1},
  };
  for (const C& c : cases) {
    // The cases share one Recorder, so earlier entries would otherwise show up in this comparison.
    r_.performs.clear();
    r_.reentered = 0;
    ASSERT_EQ(Start(c.call), 0) << c.call;
    StepToRest();
    EXPECT_FALSE(ScriptStateBlock().runningP) << c.call;
    EXPECT_EQ(r_.performs, c.performs) << c.call;
    EXPECT_EQ(r_.reentered, c.reentered) << c.call;
  }
}

TEST_F(ScriptTest, APromptAnswerReachesTheScriptAndItsGo) {
  ASSERT_EQ(Start("ask()"), 0);
  StepToRest();
  ASSERT_TRUE(ScriptStateBlock().dialogPending);
  ASSERT_EQ(r_.dialogs.size(), 1u);
  EXPECT_EQ(r_.dialogs[0].first, kScriptPromptDeck);
  EXPECT_EQ(r_.dialogs[0].second, (std::vector<std::pair<std::string, std::string>>{{"message", "Name?"}, {"default", "Joe"}}));
  // A step returns 1 while the prompt is open, whereas a looping script returns 0.
  EXPECT_EQ(ScriptStep(), 1);  // waits without running
  ScriptPromptDone("Ann");
  StepToRest();
  EXPECT_EQ(r_.vars["name"], "Ann");
  EXPECT_EQ(r_.performs, (std::vector<std::pair<int, std::string>>{{kScriptActionGo, "http://h/d/page.wml#second"}}));
}

TEST_F(ScriptTest, ConfirmCancelledIsFalseAndEmptyLabelsTakeTheDeviceTexts) {
  ASSERT_EQ(Start("sure()"), 0);
  StepToRest();
  ASSERT_EQ(r_.dialogs.size(), 1u);
  EXPECT_EQ(r_.dialogs[0].first, kScriptConfirmDeck);
  // The labels "OK" and "Cancel" are what the host's text entry returns; the script passed empty
  // ones.
  EXPECT_EQ(r_.dialogs[0].second,
            (std::vector<std::pair<std::string, std::string>>{{"message", "Sure?"}, {"ok", "OK"}, {"cancel", "Cancel"}}));
  ScriptConfirmDone(0);
  StepToRest();
  EXPECT_EQ(r_.vars["sure"], "false");
}

TEST_F(ScriptTest, AlertWaitsForItsAnswer) {
  ASSERT_EQ(Start("tell()"), 0);
  StepToRest();
  ASSERT_EQ(r_.dialogs.size(), 1u);
  EXPECT_EQ(r_.dialogs[0].first, kScriptAlertDeck);
  // The variable is set after the alert in the script, so its absence shows that the script really
  // stopped at the dialog.
  EXPECT_EQ(r_.vars.count("told"), 0u);
  ScriptAlertDone();
  StepToRest();
  EXPECT_EQ(r_.vars["told"], "1");
}

TEST_F(ScriptTest, LoadStringAnswers) {
  // A null type selects ScriptFetchError: error 0 becomes "404", while 503 is passed on as "503".
  // With a type, a mismatch gives "406", but load('') accepts text/html because it asked for no
  // particular type.
  struct C {
    const char* call;
    const char* type;  // of the answer; null: an error
    int error;
    const char* expected;
  } cases[] = {
      {"load('text/plain')", "text/plain", 0, "hello"},
      {"load('text/plain')", "text/html", 0, "406"},
      {"load('')", "text/html", 0, "hello"},
      {"load('text/plain')", nullptr, 0, "404"},
      {"load('text/plain')", nullptr, 503, "503"},
  };
  for (const C& c : cases) {
    r_.fetches.clear();
    r_.vars.clear();
    ASSERT_EQ(Start(c.call), 0) << c.call;
    StepToRest();
    ASSERT_TRUE(ScriptStateBlock().fetchPending) << c.call;
    ASSERT_EQ(r_.fetches.size(), 1u);
    EXPECT_EQ(r_.fetches[0].first, "http://h/d/data.txt");
    if (c.type != nullptr) ScriptFetchData("http://h/d/data.txt", c.type, "hello");
    else ScriptFetchError(c.error);
    StepToRest();
    EXPECT_EQ(r_.vars["r"], c.expected) << c.call << " " << (c.type ? c.type : "error");
  }
}

TEST_F(ScriptTest, LibraryResults) {
  // Numbers such as "4" and "44" are the results in text form, since Value converts them all. The
  // args rows show that a comma inside quotes does not split an argument and that an unquoted %41
  // arrives as "A".
  struct C {
    const char* call;
    const char* expected;
  } cases[] = {
      {"badType()", "44"},
      {"escape()", "4"},
      {"escapeOk()", "a+b%26c"},
      {"host()", "www.host.com"},
      {"port()", "8080"},
      {"setBad()", "4"},
      {"args('a,b',2)", "a,b|2"},
      {"args(%41,'x')", "A|x"},
      {"card()", "page.wml#first"},
      {"referer()", "page.wml#first"},
      {"resolve()", "http://a/d"},
      {"getVar()", "Zed"},
  };
  r_.vars["name"] = "Zed";
  for (const C& c : cases) {
    EXPECT_EQ(Value(c.call), c.expected) << c.call;
  }
  // None of these calls may reach the network, including badType(), which returns its code without
  // fetching.
  EXPECT_TRUE(r_.fetches.empty());
}

TEST_F(ScriptTest, CallsThatCannotStartShowTheSystemError) {
  // Each call fails for its own reason: args takes two arguments and gets none, one or three,
  // nosuch is not in the unit, and go has no argument list.
  for (const char* call : {"args()", "args(1)", "args(1,2,3)", "nosuch()", "go"}) {
    r_.dialogs.clear();
    EXPECT_EQ(Start(call), -1) << call;
    ASSERT_EQ(r_.dialogs.size(), 1u) << call;
    EXPECT_EQ(r_.dialogs[0].first, kScriptAlertDeck);
    // The first pair of the dialog's variables carries the message shown.
    EXPECT_EQ(r_.dialogs[0].second[0].second, "System error");
    EXPECT_FALSE(ScriptStateBlock().runningP);
  }
  r_.dialogs.clear();
  EXPECT_EQ(Start(nullptr), -1);
  // Three bytes cannot form a unit, so the start is refused before any function is looked up.
  std::vector<uint8_t> junk = {1, 2, 3};
  EXPECT_EQ(ScriptStart(junk.data(), junk.size(), "http://h/u", "f()"), -1);
}

TEST_F(ScriptTest, TheAccessPragmaIsChecked) {
  r_.accessOk = false;
  EXPECT_EQ(Start("f()", "access"), -1);
  ScriptFrame* frame = nullptr;
  std::vector<uint8_t> u = ReadUnit("access");
  // Start reports just -1, so the frame is built by hand to see the precise code. Creating it
  // succeeds even with access denied; the check comes at load.
  ASSERT_EQ(ScriptFrameNew(&frame, u.data(), u.size(), "f()", "http://h/d/u.wmlsc", r_.page, "", nullptr), 0);
  EXPECT_EQ(ScriptFrameLoad(frame), kScriptErrAccess);
  // This frame was made directly by the test, so the test frees it itself.
  ScriptFramesFree(frame);
  r_.accessOk = true;
  EXPECT_EQ(Start("f()", "access"), 0);
}

TEST_F(ScriptTest, ExternalCallsGoFiveUnitsDeepAndNoFurther) {
  r_.serveUnits = true;
  EXPECT_EQ(Value("chain(4)"), "end");
  // The starting unit plus four fetched ones makes five levels, the deepest chain that still
  // returns "end".
  EXPECT_EQ(r_.fetches.size(), 4u);
  EXPECT_EQ(r_.fetches[0], (std::pair<std::string, std::string>{"http://h/d/other.wmlsc", "application/vnd.wap.wmlscriptc"}));
  r_.fetches.clear();
  ASSERT_EQ(Start("chain(5)"), 0);
  StepToRest();
  EXPECT_FALSE(ScriptStateBlock().runningP);
  // chain(5) still fetches a fifth unit, which would be the sixth level, and the script ends there
  // instead of returning.
  EXPECT_EQ(r_.fetches.size(), 5u);
}

TEST_F(ScriptTest, ALoopingScriptYieldsAndASecondScriptAbortsIt) {
  ASSERT_EQ(Start("loop()"), 0);
  // Every step returns 0 with the script still running: the endless loop gives control back to the
  // caller each time.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(ScriptStep(), 0);
  EXPECT_TRUE(ScriptStateBlock().runningP);
  ASSERT_EQ(Start("go('x.wml')"), 0);
  // Starting the second script ended the first without a navigation or a card re-entry, so the go
  // recorded further down can only come from the second.
  EXPECT_TRUE(r_.performs.empty());
  EXPECT_EQ(r_.reentered, 0);
  StepToRest();
  EXPECT_EQ(r_.performs, (std::vector<std::pair<int, std::string>>{{kScriptActionGo, "http://h/d/x.wml"}}));
}

TEST_F(ScriptTest, ASecondScriptWhileADialogWaitsEndsTheFirstWithoutNavigation) {
  ASSERT_EQ(Start("ask()"), 0);
  StepToRest();
  ASSERT_TRUE(ScriptStateBlock().dialogPending);
  ASSERT_EQ(Start("tell()"), 0);
  EXPECT_TRUE(r_.performs.empty());
  EXPECT_EQ(r_.reentered, 0);
  ScriptPromptDone("late");  // the first script's answer goes nowhere
  EXPECT_EQ(r_.vars.count("name"), 0u);
}

TEST_F(ScriptTest, UnitsFromTheNetworkReachNoLocalFileAndNoBuiltInPage) {
  // "4" is the returned code in text form; the empty fetch list shows that the load was refused
  // before the host was asked.
  EXPECT_EQ(Value("loadFile()"), "4");
  EXPECT_TRUE(r_.fetches.empty());
  ASSERT_EQ(Start("goInternal()"), 0);
  StepToRest();
  EXPECT_TRUE(r_.performs.empty());
  // A unit from the handset's own data folder may.
  ASSERT_EQ(Start("loadFile()", "browser", "file:///data/wap/browser/u.wmlsc"), 0);
  StepToRest();
  EXPECT_EQ(r_.fetches.size(), 1u);
}

TEST_F(ScriptTest, ArgumentTextParser) {
  wmls::Interpreter vm;
  struct C {
    const char* text;
    // The number of parameters the called function declares; a different number of arguments gives
    // kScriptErrArguments.
    int params;
    int rc;
    // Expected arguments as text, in source order. A '+' becomes a space and %41 becomes "A" even
    // inside quotes, and blanks or line ends after the closing bracket are accepted. A trailing
    // comma as in "(1,)" does not count as an empty second argument.
    std::vector<std::string> values;
  } cases[] = {
      {"()", 0, 0, {}},
      {"()", 1, kScriptErrArguments, {}},
      {"('a,b', 2)", 2, 0, {"a,b", "2"}},
      {"(%41)", 1, 0, {"A"}},
      {"('%41')", 1, 0, {"A"}},
      {"('a+b')", 1, 0, {"a b"}},
      {"(1,)", 2, kScriptErrArguments, {}},
      {"(1) \r\n", 1, 0, {"1"}},
      {"(1", 1, kScriptErrArguments, {}},
      {"1)", 1, kScriptErrArguments, {}},
  };
  for (const C& c : cases) {
    while (vm.depth() > 0) vm.Pop();
    EXPECT_EQ(ScriptParseArgs(&vm, c.text, c.params), c.rc) << c.text;
    // After a failed parse the stack is not examined; whatever is left on it is popped at the
    // start of the next case.
    if (c.rc != 0) continue;
    ASSERT_EQ(vm.depth(), c.values.size()) << c.text;
    // The last argument is on top, so values are compared from the end. Testing k before
    // decrementing it keeps the unsigned index from wrapping when there are no values.
    for (size_t k = c.values.size(); k-- > 0;) {
      wmls::Value v = vm.Pop();
      std::string s;
      if (!wmls::ToString(v, &s)) s = "invalid";
      EXPECT_EQ(s, c.values[k]) << c.text;
    }
  }
}

}  // namespace

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/script/install.h"

namespace {

// The access check a unit's pragma goes through, as the script layer installs it.
TEST(ScriptAccess, AUnitsAccessMatchesDomainSuffixAndPathPrefix) {
  const BrowserNeighbours saved = browser_Neighbours();
  BrowserScriptInstall();
  struct C {
    const char* referer;
    const char* domain;
    const char* path;
    int allowed;
  } cases[] = {
      {"http://www.example.com/apps/x.wml", "example.com", "/apps", 1},
      {"http://example.com/apps", "example.com", "/apps", 1},
      {"http://EXAMPLE.com:8080/apps/", "example.com", "/apps/", 1},
      {"http://badexample.com/apps/x.wml", "example.com", "/apps", 0},
      {"http://www.example.com/applications", "example.com", "/apps", 0},
      {"http://www.example.com/other", "example.com", "/", 1},
      {"http://user@evil.com@example.org/apps", "example.com", "/apps", 0},
      {"no-scheme", "example.com", "/", 0},
  };
  for (const C& c : cases) {
    EXPECT_EQ(browser_Neighbours().AccessUrlAllowed(c.referer, c.domain, c.path), c.allowed) << c.referer;
  }
  // Puts back the neighbours read before the install, since the table is shared with the tests
  // that run afterwards.
  browser_InstallNeighbours(saved);
}

}  // namespace
