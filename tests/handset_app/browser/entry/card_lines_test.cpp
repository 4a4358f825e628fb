// The page layout in the running kit with the handset's entry modes: a
// deck (compiled by xml2wbxml) with a link, options and an input field; up
// and down move the focus, the field takes its keys through its text
// entry, its text kept in its variable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/text_services.h"
#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/WAP/wctr/ui_resources.h"
#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/api/kit.h"
#include "handset_app/browser/core/api/up_entries.h"
#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/wml/activation.h"
#include "handset_app/browser/core/wml/binding.h"
#include "handset_app/browser/core/wml/go.h"
#include "handset_app/browser/builtin/service_table.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/markup/content/content_types.h"
#include "handset_app/browser/nav/dialogs.h"
#include "handset_app/browser/script/expr.h"
#include "handset_app/browser/script/install.h"
#include "handset_app/browser/script/script_run.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/nav/engine.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "tests/handset_app/browser/entry/page_layout_install.h"
#include "tests/support/temp_root.h"

namespace {

std::vector<std::string> g_texts;
std::vector<std::string> g_titles;

class CardLines : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok()) << root.error();
    uint8_t* block = hfd2_30ReadBlockNameInRamImage(kNativeCharsetBlock);
    ASSERT_NE(block, nullptr);
    block[0] = 0;
    block[1] = kSetUtf8;
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = 96;
    };
    ops.DevIFontTextMeasure = [](const char*, int32_t bytes, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = static_cast<int16_t>(5 * bytes);
      *h = 12;
      *b = 10;
    };
    ops.DevIFontTextDraw = [](int16_t, int16_t, const char* text, int32_t bytes, const void*) {
      g_texts.push_back(std::string(text, static_cast<size_t>(bytes)));
    };
    ops.DevSetTitle = [](const char* title) {
      g_titles.push_back(title);
      return 0;
    };
    ops.DevITextCharLen = DevITextCharLen;
    ops.DevITextPrevChar = DevITextPrevChar;
    ops.DevITextIsSpace = DevITextIsSpace;
    ops.DevITextIsDigit = DevITextIsDigit;
    ops.DevITextIsAlpha = DevITextIsAlpha;
    ops.DevITextToUpper = DevITextToUpper;
    ops.DevITextToLower = DevITextToLower;
    wctr_InputModesFill(&ops);
    wctr_ResourcesFill(&ops);
    browser_InstallDevOps(ops);
    BrowserEarlyGlobalsClear();
    area.assign(1024 * 1024 / 4, 0);
    keys = browser_StoreKeys();
    WmlDeckQueriesInstall();
    InstallPageLayout();
    WindowManagerInstall();
    TextEntryInstall();
    NavEngineInit();
    BrowserNeighbours n = browser_Neighbours();
    n.ContentTypeGetName = [](int id) -> const char* { return id == kContentWml ? "application/vnd.wap.wmlc" : nullptr; };
    browser_InstallNeighbours(n);
    InstallMore();
    ASSERT_EQ(UPStart(area.data(), 1024 * 1024, kKitRevisions), 1);
    const std::string host = root.path() + "/data/wap/browser";
    ASSERT_EQ(std::system(("mkdir -p " + host).c_str()), 0);
    std::ifstream in(std::string(CARD_DECK_DIR) + "/form.wmlc", std::ios::binary);
    const std::string deck((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(deck.empty());
    std::ofstream(host + "/form.wmlc", std::ios::binary) << deck;
    g_texts.clear();
    g_titles.clear();
  }
  // Further modules of the kit, installed before its start.
  virtual void InstallMore() {}
  void Put(const std::string& from, const std::string& name) {
    std::ifstream in(from, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty()) << from;
    std::ofstream(root.path() + "/data/wap/browser/" + name, std::ios::binary) << bytes;
  }
  void TearDown() override {
    UPStop(nullptr);
    browser_InstallNeighbours(BrowserNeighbours{});
    browser_InstallDevOps(BrowserDevOps{});
    browser_InstallStoreKeys(keys);
    BrowserEarlyGlobalsClear();
  }
  void Drive() {
    for (int turn = 0; turn < 50; ++turn) {
      if (UPProcessEvents(0) == 1) break;
    }
  }
  // The lines drawn by one key.
  std::vector<std::string> Key(uint32_t code) {
    g_texts.clear();
    EXPECT_EQ(UPPostEvent(1, code), 0);
    Drive();
    return g_texts;
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  }

  handset_testing::TempRoot root{"card-lines"};
  std::vector<uint32_t> area;
  BrowserStoreKeyOps keys;
};

TEST_F(CardLines, FocusMovesOverLinkOptionsAndInputThatTakesItsKeys) {
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("file:///data/wap/browser/form.wmlc")), 0);
  Drive();
  // The card's texts: its words, the link, the options; the field empty.
  for (const char* text : {"Choose", "Next", "Alpha", "Beta", "Name"}) {
    EXPECT_TRUE(Has(g_texts, text)) << text << ": " << ::testing::PrintToString(g_texts);
  }
  // Down over the options to the field.
  Key(211);
  Key(211);
  Key(211);
  // Multi-tap: "3" three times is "f", committed by the right key; "4"
  // gives "g".
  Key('3');
  Key('3');
  Key('3');
  std::vector<std::string> lines = Key(233);
  EXPECT_TRUE(Has(lines, "f")) << ::testing::PrintToString(lines);
  Key('4');
  lines = Key(233);
  EXPECT_TRUE(Has(lines, "fg")) << ::testing::PrintToString(lines);
  // Digits by the mode list's name are typed as they are.
  {
    BrowserNeighbours n = browser_Neighbours();
    UIView* view = UIGetTopWindowView();
    ASSERT_NE(view, nullptr);
    void* entry = ui_LayoutOps().DispListGetFocusEntry(view);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(n.EntrySelectModeByName(entry, "123"), 1);
  }
  lines = Key('7');
  // The left key ends the editing; the field's text is its variable's.
  lines = Key(kKeySoftLeft);
  EXPECT_TRUE(Has(lines, "fg7")) << ::testing::PrintToString(lines);
  EXPECT_EQ(InteractionSubstituteVars(InteractionGetRoot(), "$(n)"), "fg7");
}

// A field filled from its value takes keys like an empty one: the typed
// letters go on after its text (the first a capital), and the text goes on
// in its variable.
TEST_F(CardLines, AFilledFieldTakesKeysAfterItsText) {
  Put(std::string(CARD_DECK_DIR) + "/filled.wmlc", "filled.wmlc");
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("file:///data/wap/browser/filled.wmlc")), 0);
  Drive();
  EXPECT_TRUE(Has(g_texts, "http://localhost/")) << ::testing::PrintToString(g_texts);
  for (uint32_t key : {uint32_t{'5'}, 233u, uint32_t{'2'}, 233u}) Key(key);
  const std::vector<std::string> lines = Key(kKeySoftLeft);
  EXPECT_TRUE(Has(lines, "http://localhost/Ja")) << ::testing::PrintToString(lines);
  HZN32MID root = InteractionGetRoot();
  ASSERT_NE(root, kNoMID);
  EXPECT_EQ(InteractionSubstituteVars(root, "$(input)"), "http://localhost/Ja");
}

// With the built-in pages and the script layer: a link to a unit
// compiled by wmlsc opens the prompt dialog deck in a child; the typed
// answer returns to the script, which keeps it and goes to the card it
// names. Backing out of a second prompt lets the script go on.
class ScriptDialogs : public CardLines {
 protected:
  void InstallMore() override {
    ContentRegistryInstall();
    BrowserScriptInstall();
    BuiltinPagesInstall();
    ScriptInstall();
    NavDialogsInstall();
  }
};

TEST_F(ScriptDialogs, APromptAnswerReturnsToTheScriptThatGoesOn) {
  Put(std::string(CARD_DECK_DIR) + "/script.wmlc", "s.wmlc");
  Put(std::string(CARD_DECK_DIR) + "/s.wmlsc", "s.wmlsc");
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("file:///data/wap/browser/s.wmlc")), 0);
  Drive();
  ASSERT_TRUE(Has(g_texts, "Ask")) << ::testing::PrintToString(g_texts);
  std::vector<std::string> lines = Key(kKeySoftLeft);
  // The prompt deck in the dialog child, its message and its empty field.
  EXPECT_NE(InteractionGetChild(kScriptDialogChild), kNoMID);
  EXPECT_TRUE(ScriptStateBlock().dialogPending);
  EXPECT_TRUE(Has(lines, "Your name?")) << ::testing::PrintToString(lines);
  for (uint32_t key : {uint32_t{'2'}, uint32_t{'6'}, uint32_t{'6'}, 233u, uint32_t{'6'}, uint32_t{'6'}, 233u}) Key(key);
  lines = Key(kKeySoftLeft);
  EXPECT_EQ(InteractionGetChild(kScriptDialogChild), kNoMID);
  EXPECT_FALSE(ScriptStateBlock().runningP);
  // The answer card: its text and the variable's value, a run each.
  const auto hello = std::find(lines.begin(), lines.end(), "Hello ");
  ASSERT_NE(hello, lines.end()) << ::testing::PrintToString(lines);
  ASSERT_NE(hello + 1, lines.end());
  EXPECT_EQ(*(hello + 1), "Ann");
}

// The browser's menu opens the Go To URL page; the offered "http://"
// cleared and a "file:" address typed, the page's own accept ("Go")
// goes to the typed address, whose deck appears.
TEST_F(ScriptDialogs, TheGoToUrlPageGoesToTheTypedAddress) {
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("internal:main-menu")), 0);
  Drive();
  ASSERT_TRUE(Has(g_texts, "Go To URL")) << ::testing::PrintToString(g_texts);
  Key(211);
  Key(211);
  std::vector<std::string> lines = Key(kKeySoftLeft);
  ASSERT_TRUE(Has(g_titles, "Go To URL")) << ::testing::PrintToString(g_titles);
  // The left key edits the field; the offered "http://" cleared.
  Key(kKeySoftLeft);
  for (int i = 0; i < 7; ++i) Key(kKeyClear);
  // Multi-tap over the letter keys; a letter on the key just pressed
  // waits for the right key.
  static const char* const kKeys[10] = {".0,/:;", " 1@_#=", "abc2", "def3", "ghi4", "jkl5", "mno6", "pqrs7", "tuv8",
                                        "wxyz9"};
  int last = -1;
  for (char c : std::string("file:///data/wap/browser/form.wmlc")) {
    for (int key = 0; key < 10; ++key) {
      const char* at = std::strchr(kKeys[key], c);
      if (at == nullptr) continue;
      if (key == last) Key(233);
      for (long n = 0; n <= at - kKeys[key]; ++n) Key(static_cast<uint32_t>('0' + key));
      last = key;
      break;
    }
  }
  Key(233);
  // The page's own accept ("Go") ends the editing: the field's first
  // letter is a capital, the scheme reads as typed.
  g_titles.clear();
  lines = Key(kKeySoftLeft);
  EXPECT_EQ(InteractionSubstituteVars(InteractionGetRoot(), "$(url)"), "File:///data/wap/browser/form.wmlc");
  EXPECT_TRUE(Has(g_titles, "Form")) << ::testing::PrintToString(g_titles);
  EXPECT_TRUE(Has(lines, "Choose")) << ::testing::PrintToString(lines);
}

// A request that fails ends on the no-response page with its status's
// message, also as the first page of a session (nothing to go back to).
class FailedRequests : public ScriptDialogs {
 protected:
  void InstallMore() override {
    ScriptDialogs::InstallMore();
    BrowserNeighbours n = browser_Neighbours();
    n.RequestSubmit = [](HZN32MID) { return -1; };
    n.RequestStatusMessage = [](uint32_t status) { return status == 1 ? 7714 : 0; };
    browser_InstallNeighbours(n);
  }
};

TEST_F(FailedRequests, AFailedRequestShowsTheNoResponsePage) {
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("http://nowhere.invalid/")), 0);
  Drive();
  EXPECT_TRUE(Has(g_titles, "No Response")) << ::testing::PrintToString(g_titles);
  EXPECT_TRUE(Has(g_texts, "Network error")) << ::testing::PrintToString(g_texts);
  HZN32MID root = InteractionGetRoot();
  ASSERT_NE(root, kNoMID);
  EXPECT_EQ(HandleText(InteractionGetUrlMID(root)), "internal:error-noresp");
}

// The no-response page's answers reach the request manager's operators:
// "Retry" (the accept) retries with 0; "Done" and "Menu", the options,
// cancel with 0 and 1; the back key cancels with 0.
std::vector<std::string>& OperatorCalls() {
  static std::vector<std::string> calls;
  return calls;
}

TEST_F(FailedRequests, TheNoResponsePagesAnswersGoToTheRequestManager) {
  ExprDialogOps ops = ExprGetDialogOps();
  const ExprDialogOps saved = ops;
  ops.RequestRetry = [](const ExprContext*, int32_t n) {
    OperatorCalls().push_back("retry " + std::to_string(n));
    return 1;
  };
  ops.RequestCancel = [](const ExprContext*, int32_t n) {
    OperatorCalls().push_back("cancel " + std::to_string(n));
    return 1;
  };
  ExprInstallDialogOps(ops);
  OperatorCalls().clear();
  ASSERT_EQ(UPPostEvent(0, 5), 0);
  Drive();
  ASSERT_EQ(UPPostEvent(kClassGoUrl, reinterpret_cast<uintptr_t>("http://nowhere.invalid/")), 0);
  Drive();
  ASSERT_TRUE(Has(g_titles, "No Response")) << ::testing::PrintToString(g_titles);
  Key(kKeySoftLeft);
  EXPECT_EQ(OperatorCalls(), std::vector<std::string>{"retry 0"});
  std::vector<std::string> lines = Key(kKeySoftRight);
  EXPECT_TRUE(Has(lines, "1 Done")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(Has(lines, "2 Menu")) << ::testing::PrintToString(lines);
  Key(kKeySoftLeft);
  EXPECT_EQ(OperatorCalls(), (std::vector<std::string>{"retry 0", "cancel 0"}));
  Key(kKeySoftRight);
  Key('2');
  EXPECT_EQ(OperatorCalls(), (std::vector<std::string>{"retry 0", "cancel 0", "cancel 1"}));
  Key(kKeyBack);
  EXPECT_EQ(OperatorCalls(), (std::vector<std::string>{"retry 0", "cancel 0", "cancel 1", "cancel 0"}));
  ExprInstallDialogOps(saved);
}

}  // namespace
