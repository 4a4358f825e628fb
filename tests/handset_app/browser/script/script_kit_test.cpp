// The script layer inside the kit: a unit delivered to the interaction
// core's hook runs from the event loop's step, fetches through the request
// manager with its Accept header, sets the root's variables and performs
// its go on the root interaction.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/util/action.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/core/util/text.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/script_run.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// Drives compiled units through the neighbour table as the browser would: Deliver hands a unit to
// ScriptRunDocument, and Steps then calls ScriptStep until it stops returning 0. The fixture
// replaces the neighbours for navigation, requests and deck attributes with recording or canned
// ones. Requests complete inside the submit call, so no test waits for a network. Results are read
// from the root interaction's variables or from the record kept here.
struct Seen {
  std::vector<std::pair<int, std::string>> performs;
  std::vector<std::pair<std::string, std::string>> requests;  // URL and Accept
  std::string answerType = "text/plain";
};
// The neighbour callbacks capture nothing, so they find the current test's record through this
// pointer. It is set only between SetUp and TearDown.
Seen* seen = nullptr;

// A unit that cannot be opened gives an empty vector rather than an error here.
std::vector<uint8_t> ReadUnit(const std::string& name) {
  std::ifstream in(std::string(WMLS_UNIT_DIR) + "/" + name + ".wmlsc", std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScriptKit : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    seen = &seen_;
    // Taken before ScriptInstall, so that TearDown also removes the entries the script layer
    // installs.
    saved_ = browser_Neighbours();
    ScriptInstall();
    // Copied after ScriptInstall, so its entries stay in place and just the three assigned below
    // are replaced.
    BrowserNeighbours n = browser_Neighbours();
    n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID, uint32_t) {
      seen->performs.emplace_back(type, task != kNoMID ? HandleText(task) : "");
      return 0;
    };
    n.RequestSubmit = [](HZN32MID action) {
      KitAction* a = ActionAt(action);
      std::string accept;
      if (a->request.headers) HeaderListGet(a->request.headers.get(), "Accept", &accept);
      seen->requests.emplace_back(HandleText(a->request.url.get()), accept);
      HZN32MID body = HandleFromBytes("fetched", 7);
      HZN32MID type = MemNewStringMID(seen->answerType.c_str());
      // The action is looked up again from its handle, because the pointer taken above is not kept
      // across the two allocations.
      ActionAt(action)->body.set(body);
      ActionAt(action)->contentType.set(type);
      ActionAt(action)->status = 200;
      // Completes the request before the submit returns. Body, content type and status must be set
      // by then, since the callback may read them.
      ActionAt(action)->block.get()->complete(action, 200, kNoMID);
      return 0;
    };
    n.DeckAttributeText = [](HZN32MID, uint32_t card, const char* name) {
      // Only card 7 has an id; other cards and attributes answer kNoMID.
      return card == 7 && std::strcmp(name, "id") == 0 ? MemNewStringMID("first") : kNoMID;
    };
    browser_InstallNeighbours(n);
    root_ = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
    InteractionSetRoot(root_);
    // The page address gives the current card its "page.wml" part, and the variable list is where
    // the scripts' results are looked up.
    WI(root_)->activation.request.url.set(MemNewStringMID("http://h/d/page.wml"));
    WI(root_)->activation.currentVarsMID.set(VarListNew());
  }
  void TearDown() override {
    // A test may end with its script still running; its frames are freed before the script is
    // ended.
    if (ScriptStateBlock().runningP) {
      ScriptFreeFrames();
      ScriptEnd(1);
    }
    *ScriptHostTable() = ScriptHost{};
    browser_InstallNeighbours(saved_);
    seen = nullptr;
    // The root is unset before its use count drops, so the core does not keep a handle to a
    // released interaction.
    InteractionSetRoot(kNoMID);
    InteractionDecUseCount(root_);
    BrowserGlobalsFree();
    KitHeapTest::TearDown();
  }
  // Delivers a unit as the interaction core does.
  void Deliver(const std::string& url) {
    std::vector<uint8_t> unit = ReadUnit("browser");
    HZN32MID action = ActionNew();
    HZN32MID body = HandleFromBytes(unit.data(), static_cast<int32_t>(unit.size()));
    HZN32MID final = MemNewStringMID(url.c_str());
    ActionAt(action)->body.set(body);
    ActionAt(action)->finalUrl.set(final);
    EXPECT_NE(browser_Neighbours().ScriptRunDocument(root_, action, nullptr), 0);
    // Drops the test's own use of the action once the unit has been handed over.
    ActionDecUseCount(action);
  }
  int Steps() {
    // Counts the steps that returned 0 and gives up at 20, so a script that never ends cannot hang
    // the test.
    int k = 0;
    while (k < 20 && browser_Neighbours().ScriptStep() == 0) ++k;
    return k;
  }

  Seen seen_;
  BrowserNeighbours saved_;
  HZN32MID root_ = kNoMID;
};

TEST_F(ScriptKit, ALoadedTextReachesTheRootsVariables) {
  Deliver("http://h/d/u.wmlsc#load('text/plain')");
  // Delivery only starts the script; the request and the variable appear after the steps.
  EXPECT_EQ(WI(root_)->script.runningP, 1u);
  Steps();
  ASSERT_EQ(seen_.requests.size(), 1u);
  EXPECT_EQ(seen_.requests[0], (std::pair<std::string, std::string>{"http://h/d/data.txt", "text/plain"}));
  const char* r = VarListGetValue(WI(root_)->activation.currentVarsMID.get(), "r");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "fetched");
  EXPECT_EQ(WI(root_)->script.runningP, 0u);
}

TEST_F(ScriptKit, AnotherContentTypeIs406) {
  // The script asks for text/plain and is answered text/html, so r receives the text "406" instead
  // of the body.
  seen_.answerType = "text/html";
  Deliver("http://h/d/u.wmlsc#load('text/plain')");
  Steps();
  const char* r = VarListGetValue(WI(root_)->activation.currentVarsMID.get(), "r");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r, "406");
}

TEST_F(ScriptKit, TheCurrentCardIsTheShownCardsId) {
  HZN32MID deck = MemNewStringMID("deck");
  WI(root_)->activation.currentDocumentMID.set(deck);
  // Card 7 is the one the fixture names "first", which makes the expected value "page.wml#first".
  WI(root_)->activation.card = 7;
  Deliver("http://h/d/u.wmlsc#cardVar()");
  Steps();
  const char* c = VarListGetValue(WI(root_)->activation.currentVarsMID.get(), "c");
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c, "page.wml#first");
}

TEST_F(ScriptKit, TheGoIsPerformedOnTheRoot) {
  Deliver("http://h/d/u.wmlsc#go('next.wml')");
  Steps();
  EXPECT_EQ(seen_.performs, (std::vector<std::pair<int, std::string>>{{kScriptActionGo, "http://h/d/next.wml"}}));
}

}  // namespace

namespace {

TEST_F(ScriptKit, TheFetchAndTheDeliveredUnitLeaveNothingHeld) {
  // A first run leaves what the kit keeps after its first actions.
  Deliver("http://h/d/u.wmlsc#load('text/plain')");
  Steps();
  // The heap is compacted before both measurements so the free byte counts can be compared. Both
  // runs store the same text in r, so the variable itself should not change the total.
  HZN32CompactHeap(HZN32HeapBytes());
  uint32_t before = HZN32FreeBytes();
  Deliver("http://h/d/u.wmlsc#load('text/plain')");
  Steps();
  EXPECT_STREQ(VarListGetValue(WI(root_)->activation.currentVarsMID.get(), "r"), "fetched");
  HZN32CompactHeap(HZN32HeapBytes());
  EXPECT_EQ(HZN32FreeBytes(), before);
}

}  // namespace

