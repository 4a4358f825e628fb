/*
 * Drives InteractionActivate through whole navigations and checks which card is shown, which flags
 * are set and what the history holds afterwards. Decks supplies scripted answers in place of a
 * parsed document, and the WmlActivation fixture installs them over the stubs of WmlTest. A test
 * usually sets attributes, calls Navigate one or more times, and then reads the live activation
 * through WI(i) and the committed entry through HistoryCurrentStableActivation. The order of
 * navigations matters, since each builds on the history left by the one before. The last tests
 * also check the URL classifiers, request matching and request keys directly.
 */
#include "handset_app/browser/core/wml/activation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "tests/handset_app/browser/core/wml_fixture.h"

namespace {

// Every deck looks alike to the reader's queries: a wml root (element 1)
// and three cards (10, 11, 12) with the ids "a", "b" and "c".
struct Decks {
  // Keyed by element number and attribute name. A pair that is absent reads as kNoMID, so a test
  // adds just the attributes it is about.
  std::map<std::pair<uint32_t, std::string>, std::string> attributes;
  std::map<uint32_t, std::string> tags{{1, "wml"}, {10, "card"}, {11, "card"}, {12, "card"}, {20, "timer"}};
  // The element that EventTableBuild reports as the card's timer; 0 means the card has none.
  uint32_t timer = 0;
  // Lowering this to 0 makes the deck a document without cards.
  int cards = 3;
  // The block returned by the latest conversion. It stays kNoMID until WaxConvertDeck is called,
  // which is how a test proves that no conversion took place.
  HZN32MID converted = kNoMID;
  // The neighbour stubs are lambdas without captures, so they find the running test's decks
  // through this pointer. It is returned by reference so that SetUp and TearDown can assign it.
  static Decks*& Current() {
    static Decks* current = nullptr;
    return current;
  }
};

const char kUntitled[] = "Untitled";

// Fixture with one root interaction and a three-card deck. TearDown compares the free heap with
// the baseline, so every test here is also a leak test.
class WmlActivation : public WmlTest {
 protected:
  void SetUp() override {
    WmlTest::SetUp();
    Decks::Current() = &decks;
    decks.attributes[{10, "id"}] = "a";
    decks.attributes[{11, "id"}] = "b";
    decks.attributes[{12, "id"}] = "c";
    // The table already installed is copied and changed, so the stubs not replaced below stay in
    // force.
    BrowserNeighbours n = browser_Neighbours();
    n.DeckAttributeText = [](HZN32MID, uint32_t element, const char* name) {
      auto& a = Decks::Current()->attributes;
      auto found = a.find({element, name});
      return found == a.end() ? kNoMID : MemNewStringMID(found->second.c_str());
    };
    n.DeckTagIs = [](HZN32MID, uint32_t element, const char* tag) {
      auto& t = Decks::Current()->tags;
      // The count is tested first because operator[] would add an empty tag for an unknown
      // element.
      return t.count(element) != 0 && t[element] == tag ? 1 : 0;
    };
    n.DeckRootElement = [](HZN32MID) { return 1u; };
    n.DeckFirstCard = [](HZN32MID) { return Decks::Current()->cards > 0 ? 10u : 0u; };
    // With three cards the limit is 13, so the walk goes 10, 11, 12 and then 0, which ends it.
    n.DeckNextCard = [](HZN32MID, uint32_t card) {
      return card + 1 < 10u + static_cast<uint32_t>(Decks::Current()->cards) ? card + 1 : 0u;
    };
    n.EventTableBuild = [](HZN32MID, HZN32MID, uint32_t, uint32_t, uint32_t*) { return Decks::Current()->timer; };
    n.WaxConvertDeck = [](HZN32MID, HZN32MID) {
      Decks::Current()->converted = HZN32AllocMID(32, 0);
      return Decks::Current()->converted;
    };
    browser_InstallNeighbours(n);
    BrowserDevOps ops = browser_DevOps();
    // The length reported is 9: the eight letters and the terminating zero.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      if (id != kResourceUntitled) return nullptr;
      *length = sizeof kUntitled;
      return kUntitled;
    };
    browser_InstallDevOps(ops);
    i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
    InteractionSetRoot(i);
    // The root setting holds its own reference, so the one from InteractionNew can be given up.
    // From here on the handle is valid only as long as it remains the root.
    InteractionDecUseCount(i);
  }
  void TearDown() override {
    // Clearing the root lets go of the interaction and its history, which has to happen before the
    // free bytes can return to the baseline.
    InteractionSetRoot(kNoMID);
    Decks::Current() = nullptr;
    EXPECT_EQ(FreeAfterCompaction(), baseline);
    WmlTest::TearDown();
  }

  // A navigation to `url` (step 1: a new entry; negative: back).
  void Navigate(const char* url, const char* fragment, int step, uint8_t stepFlags = 0) {
    WMLNavState state{};
    // Without a url the state carries neither document nor request, so a step back must find both
    // in the history.
    if (url != nullptr) {
      state.doc.entity.set(HZN32AllocMID(64, 0));
      state.history.request.url.set(MemNewStringMID(url));
    }
    if (fragment != nullptr) state.history.fragment.set(MemNewStringMID(fragment));
    state.history.step = static_cast<int16_t>(step);
    state.history.stepFlags = stepFlags;
    // The direction is also given as an event: a negative step enters backward, any other step
    // forward.
    state.events.eventIndex = step < 0 ? kEventOnEnterBackward : kEventOnEnterForward;
    InteractionActivate(i, &state);
    // The test gives up its own references right after the activation, so whatever is shown or
    // stored later must be held by the interaction itself.
    HZN32MemDecUseCount(state.doc.entity.get());
    HZN32MemDecUseCount(state.history.request.url.get());
    HZN32MemDecUseCount(state.history.fragment.get());
  }
  std::string ShownUrl() const {
    HZN32MID url = InteractionGetUrlMID(i);
    return url != kNoMID ? static_cast<const char*>(HZN32GetMIDData(url)) : "";
  }
  std::string Fragment() const {
    HZN32MID f = WI(i)->activation.fragment.get();
    return f != kNoMID ? static_cast<const char*>(HZN32GetMIDData(f)) : "";
  }
  // Counts the entries of the current stable context, with 0 when there is no context yet.
  int StableEntries() const {
    const WMLContext* c = HistoryCurrentStableContext(i);
    return c != nullptr ? interactionWMLActivationStackMeasure(c->activationsMID.get()) : 0;
  }

  Decks decks;
  HZN32MID i = kNoMID;
};

TEST_F(WmlActivation, AGoShowsTheFirstCardAndCommitsTheEntry) {
  decks.attributes[{10, "title"}] = "Welcome";
  Navigate("http://h/d.wml", nullptr, 1);
  EXPECT_NE(WI(i)->activation.flags & kActivationCurrent, 0);
  EXPECT_EQ(ShownUrl(), "http://h/d.wml");
  EXPECT_EQ(WI(i)->activation.card, 10u);
  // No fragment was asked for, so this is the id of the first card, filled in by the activation.
  EXPECT_EQ(Fragment(), "a");
  EXPECT_NE(WI(i)->activation.flags2 & kActivationFirstCard, 0);
  EXPECT_NE(WI(i)->activation.flags2 & kActivationEnteredForward, 0);
  ASSERT_EQ(StableEntries(), 1);
  const WMLActivation* entry = HistoryCurrentStableActivation(i);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(entry->title.get())), "Welcome");
  EXPECT_NE(entry->flags & kEntryRealTitle, 0);
  EXPECT_NE(entry->flags & kEntryFirstCard, 0);
  // A card without a window attribute gets kind 3, the same as "full".
  EXPECT_EQ(entry->flags & kEntryWindowKind, 3);
  EXPECT_EQ(WI(i)->state & kStateActivating, 0);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlActivation, AGoToTheShownRequestStaysOnItsEntry) {
  Navigate("http://h/d.wml", nullptr, 1);
  uint32_t id = HistoryCurrentStableActivation(i)->id;
  Navigate("HTTP://h/D.wml", nullptr, 1);  // the same request: URLs ignore case
  EXPECT_EQ(StableEntries(), 1);
  // The history does not grow, but the entry gets a new id, so an id saved before a repeated
  // navigation no longer names the shown entry.
  EXPECT_NE(HistoryCurrentStableActivation(i)->id, id);
  EXPECT_NE(WI(i)->state & kStateSameEntry, 0);
  // The same URL with another fragment is a different request, so a second entry is added.
  Navigate("http://h/d.wml", "b", 1);
  EXPECT_EQ(StableEntries(), 2);
  EXPECT_EQ(WI(i)->state & kStateSameEntry, 0);
}

TEST_F(WmlActivation, APrevToAnotherUrlBeginsAPageGroup) {
  Navigate("http://h/one.wml", nullptr, 1);
  Navigate("http://h/one.wml", "b", 1);
  Navigate("http://h/two.wml", nullptr, 1);
  // The counter is cleared after the forward steps, so only the steps back are counted.
  events.groupBegins = 0;
  // The history is one.wml at "a", one.wml at "b", two.wml. The first step back changes the URL
  // and begins a group; the second moves only from "b" to "a" and begins none.
  Navigate(nullptr, nullptr, -1);
  EXPECT_EQ(ShownUrl(), "http://h/one.wml");
  EXPECT_EQ(Fragment(), "b");
  EXPECT_EQ(WI(i)->activation.card, 11u);
  EXPECT_EQ(events.groupBegins, 1);
  EXPECT_NE(WI(i)->activation.flags2 & kActivationEnteredBackward, 0);
  // Back to the same URL: no new group.
  Navigate(nullptr, nullptr, -1);
  EXPECT_EQ(Fragment(), "a");
  EXPECT_EQ(events.groupBegins, 1);
  // Going back moves the position but removes no entry, so all three remain.
  EXPECT_EQ(StableEntries(), 3);
}

TEST_F(WmlActivation, CardSelectionAndWindowKinds) {
  // No card has the id "zzz", so the first card is shown and the flag records the miss.
  Navigate("http://h/d.wml", "zzz", 1);
  EXPECT_EQ(WI(i)->activation.card, 10u);
  EXPECT_NE(WI(i)->activation.flags2 & kActivationFragmentNotFound, 0);
  // "popup" stands for an unknown value, which is treated like "full".
  const std::pair<const char*, uint32_t> kinds[] = {{"dialog", 1}, {"menu", 2}, {"full", 3}, {"popup", 3}};
  for (const auto& [window, kind] : kinds) {
    decks.attributes[{12, "window"}] = window;
    Navigate("http://h/d.wml", "c", 1);
    EXPECT_EQ(WI(i)->activation.card, 12u);
    EXPECT_EQ(WI(i)->activation.windowKind, kind) << window;
    EXPECT_EQ(WI(i)->activation.flags2 & kActivationFirstCard, 0);
  }
  // A document without cards shows its root element.
  decks.cards = 0;
  Navigate("http://h/page.html", "x", 1);
  // With no first card the root element, number 1, takes the card's place, with window kind 0. The
  // stored entry still counts as a first card.
  EXPECT_EQ(WI(i)->activation.card, 1u);
  EXPECT_EQ(WI(i)->activation.windowKind, 0u);
  EXPECT_NE(WI(i)->activation.flags & kActivationNoCards, 0);
  EXPECT_NE(HistoryCurrentStableActivation(i)->flags & kEntryFirstCard, 0);
}

TEST_F(WmlActivation, ACardWithoutTitleStoresTheDeviceText) {
  Navigate("http://h/d.wml", nullptr, 1);
  const WMLActivation* entry = HistoryCurrentStableActivation(i);
  // The device text fills the title, but kEntryRealTitle stays clear, so the two sources can be
  // told apart.
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(entry->title.get())), kUntitled);
  EXPECT_EQ(entry->flags & kEntryRealTitle, 0);
}

// Only built-in pages go through the attribute processor.
TEST_F(WmlActivation, ABuiltInWaxDeckIsShownConverted) {
  decks.attributes[{1, "wax:version"}] = "1.0";
  Navigate("internal:historylist/list", nullptr, 1);
  EXPECT_NE(decks.converted, kNoMID);
  // The handles are compared, not the contents: the shown document must be the very block the
  // converter returned.
  EXPECT_EQ(WI(i)->activation.currentDocumentMID.get(), decks.converted);
}

TEST_F(WmlActivation, ANetworkWaxDeckIsShownUnchanged) {
  decks.attributes[{1, "wax:version"}] = "1.0";
  Navigate("http://h/d.wml", nullptr, 1);
  EXPECT_EQ(decks.converted, kNoMID);
}

TEST_F(WmlActivation, ATimerDelayKeepsItsLow16BitsOnReactivation) {
  decks.timer = 20;
  decks.attributes[{20, "value"}] = "700";
  Navigate("http://h/d.wml", nullptr, 1);
  // The deck gives the delay in tenths of a second, so 700 becomes 70000 milliseconds, more than
  // 16 bits can hold.
  EXPECT_EQ(WI(i)->activation.timerDelay, 70000u);
  InteractionReactivate(i);
  // Reactivation keeps 70000 - 65536 = 4464.
  EXPECT_EQ(WI(i)->activation.timerDelay, 4464u);
  EXPECT_NE(WI(i)->activation.flags & kActivationTimerOn, 0);
  EXPECT_NE(WI(i)->state2 & kState2Reactivated, 0);
}

TEST_F(WmlActivation, RootReactivateKeepsOnlyTheShownEntry) {
  Navigate("http://h/1", nullptr, 1);
  Navigate("http://h/2", nullptr, 1);
  Navigate("http://h/3", nullptr, 1);
  EXPECT_EQ(StableEntries(), 3);
  RootReactivate();
  // The context stack shrinks to one context with one entry, yet the third URL is still shown and
  // current.
  EXPECT_EQ(interactionWMLPlusContextStackMeasure(WI(i)->stableContextsMID.get()), 1);
  EXPECT_EQ(StableEntries(), 1);
  EXPECT_EQ(ShownUrl(), "http://h/3");
  EXPECT_NE(WI(i)->activation.flags & kActivationCurrent, 0);
}

TEST_F(WmlActivation, ANewContextCardStartsAnEmptyHistory) {
  Navigate("http://h/1", nullptr, 1);
  Navigate("http://h/2", nullptr, 1);
  // Only the second card asks for a new context, so the first two navigations build up history
  // normally. The third enters that card and is left as the sole entry.
  decks.attributes[{11, "newcontext"}] = "true";
  Navigate("http://h/3", "b", 1);
  EXPECT_EQ(StableEntries(), 1);
  EXPECT_EQ(ShownUrl(), "http://h/3");
  EXPECT_EQ(WI(i)->activation.card, 11u);
  EXPECT_NE(WI(i)->activation.flags & kActivationCurrent, 0);
  EXPECT_EQ(Asserts(), 0u);
}

TEST_F(WmlActivation, ErrorPagesAndTrustedDownloads) {
  const std::pair<const char*, int> errors[] = {
      {"internal:syserr-text", 1}, {"internal:error-noresp", 1}, {"internal:error-x", 1}, {"internal:apperr-text", 1},
      {"internal:main-menu", 1},   {"error:404", 1},             {"internal:home-edit", 0}, {"http://h/", 0},
  };
  for (const auto& [url, expected] : errors) EXPECT_EQ(UrlIsErrorPage(url), expected) << url;
  const std::pair<const char*, int> trusted[] = {
      {"rozede:///download", 1}, {"proxy:download", 1}, {"rozede:///download?x=1", 1},
      {"rozede:///downloads", 0}, {"http://h/download", 0}, {"proxy://host/download", 1},
  };
  for (const auto& [url, expected] : trusted) EXPECT_EQ(UrlIsTrustedDownload(url), expected) << url;
  Navigate("internal:syserr-text", nullptr, 1);
  EXPECT_NE(WI(i)->activation.flags2 & kActivationErrorPage, 0);
  Navigate("internal:home-edit", nullptr, 1);
  // The flag describes the shown page only, so moving from an error page to an ordinary one must
  // clear it.
  EXPECT_EQ(WI(i)->activation.flags2 & kActivationErrorPage, 0);
}

TEST_F(WmlActivation, RequestsMatchCompareUrlFragmentMethodAndBody) {
  auto body = [](const char* text) { return MemNewStringMID(text); };
  WMLActivation entry{};
  entry.request.url.set(MemNewStringMID("http://h/x"));
  entry.request.postData.set(body("a=1"));
  entry.request.method = kRequestPost;
  entry.fragment.set(MemNewStringMID("Card"));
  struct Case {
    const char* url;
    const char* fragment;
    uint32_t method;
    const char* body;
    int match;
  };
  // The first row differs from the entry only in letter case, in both URL and fragment, and must
  // match. Each other row changes one thing, and that alone must prevent a match; a missing
  // fragment or body is not a wildcard.
  const Case cases[] = {
      {"HTTP://H/X", "card", kRequestPost, "a=1", 1}, {"http://h/x", nullptr, kRequestPost, "a=1", 0},
      {"http://h/x", "Card", 0, "a=1", 0},            {"http://h/x", "Card", kRequestPost, "a=2", 0},
      {"http://h/x", "Card", kRequestPost, nullptr, 0}, {"http://h/xy", "Card", kRequestPost, "a=1", 0},
  };
  for (const Case& c : cases) {
    KitRequestDesc request{};
    request.url.set(MemNewStringMID(c.url));
    request.method = c.method;
    if (c.body != nullptr) request.postData.set(body(c.body));
    HZN32MID fragment = c.fragment != nullptr ? MemNewStringMID(c.fragment) : kNoMID;
    EXPECT_EQ(RequestsMatch(&entry, &request, fragment), c.match) << c.url << " " << (c.fragment ? c.fragment : "-");
    HZN32MemDecUseCount(fragment);
    HZN32MemDecUseCount(request.url.get());
    HZN32MemDecUseCount(request.postData.get());
  }
  HZN32MemDecUseCount(entry.request.url.get());
  HZN32MemDecUseCount(entry.request.postData.get());
  HZN32MemDecUseCount(entry.fragment.get());
  // The request key of a POST with a body is 1 + its CRC-32.
  HZN32MID data = HZN32AllocMID(9, 0);
  // The block is exactly nine bytes with no terminating zero, because the CRC must cover the
  // digits alone. 0xCBF43926 is the standard CRC-32 check value for them, so the key is
  // 0xCBF43927.
  std::memcpy(HZN32GetMIDData(data), "123456789", 9);
  EXPECT_EQ(RequestKey(kRequestPost, data), 1u + 0xCBF43926u);
  // With method 0 the key is 0 even though a body is passed. The added 1 keeps a POST body whose
  // CRC is 0 apart from this case.
  EXPECT_EQ(RequestKey(0, data), 0u);
  HZN32MemDecUseCount(data);
}

}  // namespace
