/*
 * Checks what an interaction does with the deck it shows: setting and substituting variables,
 * timers and refreshes, arrival events, throws, and entering or leaving contexts. The fixture
 * makes one root interaction and marks it as showing a page, but the deck block has no real
 * content. Tags, attributes, metas and catchers come from a FakeDeck instead, reached through
 * neighbour hooks. A test fills that deck or the activation, calls the binding code, then reads
 * the interaction's state and the recorded events, actions and reports. Teardown releases the root
 * and compares the free heap with the baseline, so reference counts are checked along the way.
 */
#include "handset_app/browser/core/wml/binding.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// A deck as the reader's queries see it: tags and attributes by element.
struct FakeDeck {
  std::map<uint32_t, std::string> tags;
  std::map<std::pair<uint32_t, std::string>, std::string> attributes;
  std::map<std::string, int> metas;
  // Indexes of the events performed, in order, so tests can check both which events fired and how
  // often.
  std::vector<int> fired;
  // What the event hook answers; 0 stands for an event that ran nothing.
  int fireResult = 1;
  int thrown = 0;
  // The element that catches a throw, with 0 for none.
  uint32_t catcher = 0;
  // The neighbour hooks capture nothing, so they find the running test's deck through this
  // pointer, which is null outside a test.
  static FakeDeck*& Current() {
    static FakeDeck* current = nullptr;
    return current;
  }
};

class WmlBinding : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    FakeDeck::Current() = &deck;
    BrowserNeighbours n = browser_Neighbours();
    // Gives a new string for each hit and kNoMID for an absent attribute, so whoever asks must
    // release the result.
    n.DeckAttributeText = [](HZN32MID, uint32_t element, const char* name) {
      auto& a = FakeDeck::Current()->attributes;
      auto found = a.find({element, name});
      return found == a.end() ? kNoMID : MemNewStringMID(found->second.c_str());
    };
    // The count test comes first so that asking about an unknown element does not add it to the
    // map through operator[].
    n.DeckTagIs = [](HZN32MID, uint32_t element, const char* tag) {
      auto& t = FakeDeck::Current()->tags;
      return t.count(element) != 0 && t[element] == tag ? 1 : 0;
    };
    // A meta the deck does not name gives back the caller's own default.
    n.WmlDeckMetaFlag = [](HZN32MID, const char* name, const char*, int, int value) {
      auto& m = FakeDeck::Current()->metas;
      return m.count(name) != 0 ? m[name] : value;
    };
    n.EventPerform = [](HZN32MID, int index) {
      FakeDeck::Current()->fired.push_back(index);
      return FakeDeck::Current()->fireResult;
    };
    n.WmlFindCatch = [](HZN32MID, uint32_t, const char*) { return FakeDeck::Current()->catcher; };
    // The hook is handed references to the name and the values and drops both, as the real
    // receiver of a throw would have to for the heap to balance.
    n.InteractionThrow = [](HZN32MID, HZN32MID name, HZN32MID values) {
      ++FakeDeck::Current()->thrown;
      HZN32MemDecUseCount(name);
      HZN32MemDecUseCount(values);
    };
    browser_InstallNeighbours(n);
    i = NewInteraction();
    InteractionSetRoot(i);
    // The root setting now keeps the interaction alive, so the fixture gives up its own reference.
    // Clearing the root in TearDown is then enough to free it, and i must not be used after that.
    InteractionDecUseCount(i);
    Show(i, "http://h/deck.wml");
  }
  void TearDown() override {
    InteractionSetRoot(kNoMID);
    FakeDeck::Current() = nullptr;
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }
  // Makes the interaction show a deck of 64 bytes at `url`, card 10.
  static void Show(HZN32MID iMID, const char* url) {
    InteractionActivation& a = WI(iMID)->activation;
    a.flags |= kActivationCurrent;
    // The block is never filled, as the hooks answer the deck queries. Its size matters, though:
    // event bindings record a deck length that is compared with it.
    a.currentDocumentMID.set(HZN32AllocMID(64, 0));
    a.currentVarsMID.set(VarListNew());
    a.request.url.set(MemNewStringMID(url));
    // Attributes of the shown card are therefore entered under element 10.
    a.card = 10;
  }
  // Copies by size, so lists with zeros between their items arrive whole.
  static HZN32MID List(const std::string& bytes) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
    return mid;
  }
  std::string Var(const char* name) const {
    const char* v = VarListLookup(WI(i)->activation.currentVarsMID.get(), name);
    return v != nullptr ? v : "<none>";
  }
  FakeDeck deck;
  HZN32MID i = kNoMID;
};

TEST_F(WmlBinding, SetvarsWithFewerValuesSetTheRestEmpty) {
  // The sizes are given because a string built from the literal alone would stop at its first
  // zero. Six bytes hold three names and four bytes hold one value, so "a" gets "one" while "b"
  // and "c" find the values used up.
  HZN32MID names = List(std::string("a\0b\0c\0", 6));
  HZN32MID values = List(std::string("one\0", 4));
  InteractionApplySetvars(i, values, names);
  EXPECT_EQ(Var("a"), "one");
  EXPECT_EQ(Var("b"), "");
  EXPECT_EQ(Var("c"), "");
  EXPECT_STREQ(VarListLookup(WI(i)->activation.currentVarsMID.get(), "b"), "");
  // Without a values list every name is set empty.
  InteractionApplySetvars(i, kNoMID, names);
  EXPECT_EQ(Var("a"), "");
  // Applying the lists does not consume them; the caller still owns both.
  HZN32MemDecUseCount(names);
  HZN32MemDecUseCount(values);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlBinding, VariablesNeedAShownPage) {
  InteractionDeactivate(i);
  // Setting a variable with no page shown is ignored silently, while clearing them all is reported
  // as an assert.
  InteractionSetVar(i, "x", "1");
  EXPECT_EQ(Asserts(), 0u);
  InteractionClearVars(i);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0], (ErrorReport{kErrorAssert, static_cast<int16_t>(kBindingFile & kAssertFileMask), 324}));
}

// References as the deck readers keep them, with the page's variables:
// escaped for a URL (its reserved characters kept), unescaped, as they
// are; an unset variable and a page with none give the empty text.
TEST_F(WmlBinding, ReferencesTakeThePagesVariables) {
  InteractionSetVar(i, "input", "http://h/a b?x=1&y=%41");
  InteractionSetVar(i, "cur", "0");
  // Escaping turns the space into %20 but leaves ?, =, & and the existing %41 alone. Unescaping
  // turns %41 into A. A reference without its closing bracket stays as plain text.
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"internal:home-edit?$(cur):$(input)", "internal:home-edit?0:http://h/a b?x=1&y=%41"},
      {"?$(input:escape)", "?http://h/a%20b?x=1&y=%41"},
      {"$(input:unesc)", "http://h/a b?x=1&y=A"},
      {"[$(missing)]", "[]"},
      {"no references", "no references"},
      {"$(cur", "$(cur"},
      {"$(cur)$(cur:noesc)", "00"},
  };
  for (const auto& c : cases) EXPECT_EQ(InteractionSubstituteVars(i, c.text), c.expected) << c.text;
  InteractionDeactivate(i);
  // With no page there are no variables, so even "cur", set above, gives nothing and only the text
  // around it remains.
  EXPECT_EQ(InteractionSubstituteVars(i, "a$(cur)b"), "ab");
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlBinding, TimerDelaysCountTenthsOfASecond) {
  deck.tags[20] = "timer";
  deck.attributes[{20, "value"}] = "50";
  WI(i)->activation.timerElement = 20;
  InteractionSetupTimer(i);
  // Fifty tenths of a second are 50 * 100 = 5000 milliseconds.
  EXPECT_EQ(WI(i)->activation.timerDelay, 5000u);
  // A named timer takes its variable's value, else sets it.
  deck.attributes[{20, "name"}] = "t";
  InteractionSetupTimer(i);
  EXPECT_EQ(WI(i)->activation.timerDelay, 5000u);
  EXPECT_EQ(Var("t"), "50");
  // The variable now wins over the attribute: 20 gives 2000 although the value attribute still
  // says 50.
  InteractionSetVar(i, "t", "20");
  InteractionSetupTimer(i);
  EXPECT_EQ(WI(i)->activation.timerDelay, 2000u);
  deck.attributes[{20, "value"}] = "-4";
  // The variable has to be negative as well, since it is the one read for a named timer. A delay
  // below zero becomes 0.
  InteractionSetVar(i, "t", "-4");
  InteractionSetupTimer(i);
  EXPECT_EQ(WI(i)->activation.timerDelay, 0u);
  // An element that is no timer is reported, then read as one.
  deck.tags[20] = "p";
  InteractionSetupTimer(i);
  ASSERT_EQ(rec.reports.size(), 1u);
  EXPECT_EQ(rec.reports[0], (ErrorReport{kErrorAssert, static_cast<int16_t>(kTimerFile & kAssertFileMask), 1027}));
}

TEST_F(WmlBinding, MetaRefresh) {
  struct Case {
    const char* content;
    uint32_t delay;
    const char* url;
  };
  // The delay is in seconds, so "5" gives 5000. A plain "0" gives 1 instead, while "00" and
  // negative numbers give 0. Without a URL the page refreshes to its own address, and a given URL
  // is kept as written, not resolved against the page.
  const Case cases[] = {
      {"0", 1, "http://h/deck.wml"},
      {"5;url=next.wml", 5000, "next.wml"},
      {"3", 3000, "http://h/deck.wml"},
      {"00", 0, "http://h/deck.wml"},
      {"-2", 0, "http://h/deck.wml"},
      {"0;url=x", 1, "x"},
  };
  deck.tags[30] = "meta";
  WI(i)->activation.timerElement = 30;
  for (const Case& c : cases) {
    deck.attributes[{30, "content"}] = c.content;
    InteractionSetupTimer(i);
    EXPECT_EQ(WI(i)->activation.timerDelay, c.delay) << c.content;
    EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(WI(i)->activation.refreshUrl.get())), c.url) << c.content;
  }
  // "5;" names no URL: no refresh is set up.
  deck.attributes[{30, "content"}] = "7;";
  InteractionSetupTimer(i);
  // The last case above left a delay of 1, so the 0 here shows that the old refresh was cleared.
  EXPECT_EQ(WI(i)->activation.timerDelay, 0u);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlBinding, OnEnterForwardLoopEndsAtTheLoopPage) {
  WMLEventBinding forward{};
  forward.eventIndex = kEventOnEnterForward;
  // Each arrival fires the event and lengthens the chain by one, up to 11. The twelfth fires
  // nothing, goes to the loop page and sets the counters back to 0.
  for (int arrival = 1; arrival <= 11; ++arrival) InteractionBindArrival(i, &forward, 0, 0);
  EXPECT_EQ(deck.fired.size(), 11u);
  EXPECT_TRUE(events.actions.empty());
  EXPECT_EQ(WI(i)->enterForwardChain, 11);
  InteractionBindArrival(i, &forward, 0, 0);
  EXPECT_EQ(deck.fired.size(), 11u);
  EXPECT_EQ(events.actions, std::vector<std::string>{"20 internal:loop"});
  EXPECT_EQ(WI(i)->enterForwardChain, 0);
  EXPECT_EQ(WI(i)->eventDepth, 0);
  EXPECT_EQ(WI(i)->tasksPerformed, 0);
}

TEST_F(WmlBinding, NestingLimitAndACardThatStays) {
  // A binding that runs nothing: the card stays and the counters reset.
  deck.fireResult = 0;
  WMLEventBinding none{};
  // Any depth above 0 would do here; the point is that a card that stays sets it back.
  WI(i)->eventDepth = 5;
  InteractionBindArrival(i, &none, 0, 0);
  EXPECT_EQ(WI(i)->eventDepth, 0);
  // A no-display card fires its opposite arrival event.
  WI(i)->activation.flags |= kActivationNoDisplay;
  // The third argument selects the event: with 1 the hidden card fires its forward event, so the
  // user is not left on a card that shows nothing.
  InteractionBindArrival(i, &none, 1, 0);
  EXPECT_EQ(deck.fired, std::vector<int>{kEventOnEnterForward});
  InteractionBindArrival(i, &none, 1, 1);  // home navigation: not fired
  EXPECT_EQ(deck.fired.size(), 1u);
  // Depth 46 ends at the loop page.
  WMLEventBinding action{};
  action.actionType = 8;
  WI(i)->eventDepth = kMaxEventDepth;
  InteractionBindArrival(i, &action, 0, 0);
  EXPECT_EQ(events.actions, std::vector<std::string>{"20 internal:loop"});
  EXPECT_EQ(WI(i)->eventDepth, 0);
}

TEST_F(WmlBinding, ThrowAndExitBindings) {
  HZN32MID name = MemNewStringMID("oops");
  WMLEventBinding thrown{};
  thrown.taskAction = kActionOnThrow;
  thrown.eventElement = 40;
  // Matches the 64 bytes of the fixture's deck block; a binding made for a deck of another length
  // does not run.
  thrown.deckLength = 64;
  thrown.exceptionName.set(name);
  // No element catches it: a throw of the enclosing level.
  EXPECT_EQ(InteractionRunEventBinding(i, &thrown), 1);
  EXPECT_EQ(deck.thrown, 1);
  // The deck changed: nothing runs.
  thrown.deckLength = 65;
  EXPECT_EQ(InteractionRunEventBinding(i, &thrown), 0);
  EXPECT_EQ(deck.thrown, 1);
  HZN32MemDecUseCount(name);
  // A throw without a name is reported.
  WMLEventBinding unnamed{};
  unnamed.taskAction = kActionOnThrow;
  unnamed.eventElement = 40;
  unnamed.deckLength = 64;
  InteractionRunEventBinding(i, &unnamed);
  EXPECT_EQ(Asserts(), 1u);
}

TEST_F(WmlBinding, NewContextStartsWithTheCurrentCardAlone) {
  InteractionProcessBegin(i);
  Push(i, "a");
  Push(i, "b");
  // The literal is split because "\01" would be read as one octal escape. The five bytes are the
  // name "v", the value "1" and a closing empty name.
  HZN32MID vars = List(std::string("v\0" "1\0\0", 5));
  InteractionMergeVars(i, vars);
  HZN32MemDecUseCount(vars);
  InteractionNewContext(i);
  EXPECT_EQ(HistoryProcessContextCount(i), 1);
  EXPECT_EQ(HistoryProcessEntryCount(i, 0), 1);
  // The entry pushed last is the current one, so "b" stays and "a" goes. Variables are emptied
  // both in the interaction and in its current context.
  EXPECT_EQ(Url(HistoryCurrentProcessActivation(i)), "b");
  EXPECT_EQ(VarListIsEmpty(WI(i)->vars.get()), 1);
  EXPECT_EQ(VarListIsEmpty(HistoryCurrentProcessContext(i)->vars.get()), 1);
  InteractionProcessCommit(i);
}

TEST_F(WmlBinding, ContextEffects) {
  InteractionProcessBegin(i);
  Push(i, "a");
  WMLContextEffect push{};
  // A positive step pushes a context and a negative one leaves it. Leaving drops "b" with the
  // context it was pushed in, so "a" is current again.
  push.step = 1;
  int exit = 0;
  EXPECT_EQ(InteractionApplyContextEffect(i, &push, &exit, 0), 1);
  EXPECT_EQ(HistoryProcessContextCount(i), 2);
  Push(i, "b");
  WMLContextEffect leave{};
  leave.step = -1;
  InteractionApplyContextEffect(i, &leave, &exit, 0);
  EXPECT_EQ(HistoryProcessContextCount(i), 1);
  EXPECT_EQ(Url(HistoryCurrentProcessActivation(i)), "a");
  EXPECT_EQ(exit, 0);
  // Leaving a context begins a page group; pushing one does not.
  EXPECT_EQ(events.groupBegins, 1);
  // The root exits: the browser closes.
  WMLContextEffect close{};
  close.flags = kEffectExit;
  InteractionApplyContextEffect(i, &close, &exit, 0);
  // The exit flag is an output the caller has to look at; the close itself is only posted, as
  // event 113.
  EXPECT_EQ(exit, 1);
  EXPECT_EQ(events.posted.back(), (std::pair<uint16_t, uint32_t>{113, 0}));
  InteractionProcessCommit(i);
}

TEST_F(WmlBinding, OnlyChildClosingWithNoRootHistoryExitsTheBrowser) {
  HZN32MID child = ChildCreate(2, kNoMID);
  WMLContextEffect close{};
  close.flags = kEffectExit | kEffectExitChildOnly;
  int exit = 0;
  events.posted.clear();
  InteractionApplyContextEffect(child, &close, &exit, 0);
  EXPECT_EQ(exit, 1);
  EXPECT_EQ(InteractionGetChild(2), kNoMID);
  // Searches the whole record, because closing the child may post other events around the one
  // looked for.
  EXPECT_NE(std::find(events.posted.begin(), events.posted.end(), std::pair<uint16_t, uint32_t>{113, 0}),
            events.posted.end());
  // With root history the browser stays.
  Visit(i, "http://r/");
  // The first child was closed by its exit, so a new one is needed, and exit is cleared because
  // the earlier call left it at 1.
  child = ChildCreate(2, kNoMID);
  exit = 0;
  InteractionApplyContextEffect(child, &close, &exit, 0);
  EXPECT_EQ(exit, 0);
  // The child-only exit does nothing for the root.
  InteractionApplyContextEffect(i, &close, &exit, 0);
  EXPECT_EQ(exit, 0);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlBinding, MarkersAndNewContextAttribute) {
  deck.metas["vnd.up.nodisplay"] = 1;
  InteractionReadMarkers(i);
  EXPECT_NE(WI(i)->activation.flags & kActivationNoDisplay, 0);
  EXPECT_EQ(WI(i)->activation.flags & kActivationHdml, 0);
  EXPECT_EQ(InteractionHasNewContext(i), 0);
  // The attribute is read from the shown card, element 10. Only "true" gives 1 here; "false"
  // counts the same as a missing attribute.
  deck.attributes[{10, "newcontext"}] = "true";
  EXPECT_EQ(InteractionHasNewContext(i), 1);
  deck.attributes[{10, "newcontext"}] = "false";
  EXPECT_EQ(InteractionHasNewContext(i), 0);
}

}  // namespace
