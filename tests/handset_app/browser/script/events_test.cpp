#include "handset_app/browser/script/events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/script/deck_readers.h"
#include "handset_app/browser/script/expr.h"
#include "tests/handset_app/browser/script/deck_file.h"
#include "tests/handset_app/browser/script/script_fixture.h"

namespace {

class DeckEvents : public ScriptTest {
 protected:
  // The labels of the soft-key positions 1 to 22 ("-" for an empty one,
  // the list cut after the last taken position).
  std::string Softkeys(HZN32MID deck, const uint32_t* table) {
    std::string out;
    int last = 0;
    for (int i = 1; i <= kSoftkeyPositions; ++i) last = table[i] != 0 ? i : last;
    for (int i = 1; i <= last; ++i) out += (i > 1 ? " " : "") + (table[i] != 0 ? AttrOf(deck, table[i], "label") : "-");
    return out;
  }
};

TEST_F(DeckEvents, SoftkeyLimits) {
  HZN32MID deck = LoadDeck("softkeys");
  ASSERT_NE(deck, kNoMID);
  uint32_t table[kEventTableEntries] = {};
  EventTableBuild(kNoMID, deck, CardById(deck, "full"), 0, table);
  // No accept: position 1 stays empty, so 21 of the 23 show.
  std::string expected = "-";
  for (int i = 1; i <= 21; ++i) expected += " k" + std::to_string(i);
  EXPECT_EQ(Softkeys(deck, table), expected);

  uint32_t opt[kEventTableEntries] = {};
  EventTableBuild(kNoMID, deck, CardById(deck, "opt"), 0, opt);
  expected = "-";
  for (int i = 1; i <= 22; ++i) expected += i == 5 ? "" : " k" + std::to_string(i);
  EXPECT_EQ(Softkeys(deck, opt), expected);

  uint32_t mixed[kEventTableEntries] = {};
  EventTableBuild(kNoMID, deck, CardById(deck, "mixed"), 0, mixed);
  // Accepts first, in order; the noop do is removed.
  EXPECT_EQ(Softkeys(deck, mixed), "a1 a2 o1");

  uint32_t single[kEventTableEntries] = {};
  EventTableBuild(kNoMID, deck, CardById(deck, "noaccept"), 0, single);
  EXPECT_EQ(Softkeys(deck, single), "- only");
}

TEST_F(DeckEvents, SoftkeyAddMakesRoomFromOptionalEntries) {
  HZN32MID deck = LoadDeck("softkeys");
  WmlDeck d;
  ASSERT_TRUE(d.Open(deck));
  std::vector<WbxmlPos> dos = d.Children(CardById(deck, "opt"));
  uint32_t list[kSoftkeyPositions + 1] = {};
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(SoftkeyAdd(deck, list, dos[static_cast<size_t>(i)], false));
  // Full: the optional fifth goes for the 23rd, then nothing is left.
  EXPECT_TRUE(SoftkeyAdd(deck, list, dos[22], false));
  EXPECT_EQ(AttrOf(deck, list[5], "label"), "k6");
  EXPECT_EQ(AttrOf(deck, list[22], "label"), "k23");
  EXPECT_FALSE(SoftkeyAdd(deck, list, dos[0], false));
  // An optional element finds no room and is left out, as success.
  EXPECT_TRUE(SoftkeyAdd(deck, list, dos[4], false));
}

TEST_F(DeckEvents, TemplateMerge) {
  HZN32MID deck = LoadDeck("template");
  uint32_t table[kEventTableEntries] = {};
  uint32_t card = CardById(deck, "c");
  EXPECT_EQ(EventTableBuild(kNoMID, deck, card, 0, table), 0u);
  // The card's shared do hides the template's; the template's noop do,
  // not its first candidate, is removed.
  EXPECT_EQ(Softkeys(deck, table), "- c-shared t-only");
  // The card's onenterforward wins; the template's ontimer fills 30.
  EXPECT_EQ(AttrOf(deck, table[kEventOnEnterForwardIndex] & ~kEventAttributeRef, "onenterforward"), "card-forward.wml");
  EXPECT_EQ(AttrOf(deck, table[kEventOnTimerIndex] & ~kEventAttributeRef, "ontimer"), "tmpl-timer.wml");
  EXPECT_NE(table[kEventPrev], 0u);

  uint32_t other[kEventTableEntries] = {};
  uint32_t d = CardById(deck, "d");
  uint32_t timer = EventTableBuild(kNoMID, deck, d, 0, other);
  EXPECT_EQ(AttrOf(deck, timer, "value"), "10");
  EXPECT_NE(other[kEventOnEnterBackwardIndex], 0u);
  EXPECT_EQ(AttrOf(deck, other[kEventOnEnterForwardIndex] & ~kEventAttributeRef, "onenterforward"), "tmpl-forward.wml");
}

TEST_F(DeckEvents, IntrinsicAttributesAndMetas) {
  HZN32MID deck = LoadDeck("events");
  uint32_t table[kEventTableEntries] = {};
  uint32_t refresh = EventTableBuild(kNoMID, deck, CardById(deck, "e"), 0, table);
  // ontimer, onshow and onhide each have their own entry.
  EXPECT_NE(table[kEventOnTimerIndex], 0u);
  EXPECT_NE(table[kEventOnShow], 0u);
  EXPECT_EQ(table[kEventOnHide], 0u);
  // Without a timer the last refresh meta is the result.
  EXPECT_EQ(AttrOf(deck, refresh, "content"), "5;url=b");
  EXPECT_EQ(Str(DeckGetAppEntry(deck)), "entry!main");
  HZN32MID domain = kNoMID, path = kNoMID;
  EXPECT_EQ(WmlDeckGetAccess(deck, &domain, &path), 1);
  EXPECT_EQ(Str(domain), "example.com");
  EXPECT_EQ(Str(path), "/app");
  EXPECT_EQ(WmlDeckGetAccess(LoadDeck("template"), &domain, &path), 0);
}

struct Performed {
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
};

TEST_F(DeckEvents, PerformRunsBoundTasksAndDefaults) {
  BrowserGlobalsCreate();
  BrowserNeighbours n;
  n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID setvars, uint32_t) {
    std::string text = std::to_string(type);
    if (task != kNoMID) text += " " + std::string(static_cast<const char*>(HZN32GetMIDData(task)));
    if (setvars != kNoMID) text += " vars";
    Performed::Log().push_back(text);
    return 0;
  };
  browser_InstallNeighbours(n);
  Performed::Log().clear();
  HZN32MID i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  HZN32MID deck = LoadDeck("events");
  uint32_t card = CardById(deck, "c");
  HZN32MID table = HZN32AllocMID(kEventTableEntries * 4, 0);
  std::memset(HZN32GetMIDData(table), 0, kEventTableEntries * 4);
  EventTableBuild(i, deck, card, 0, static_cast<uint32_t*>(HZN32GetMIDData(table)));
  InteractionActivation& a = WI(i)->activation;
  a.currentDocumentMID.set(deck);
  a.eventTable.set(table);
  a.baseUrl.set(MemNewStringMID("http://h/dir/deck.wml"));
  a.flags |= kActivationCurrent;

  // The help do is a soft key (position 1 is kept for an accept); the
  // help event itself has no task and shows the help text.
  EXPECT_EQ(EventPerform(i, 2), 1);
  EXPECT_EQ(EventPerform(i, kEventHelp), 1);
  EXPECT_EQ(EventPerform(i, kEventAccept), 1);
  EXPECT_EQ(EventPerform(i, kEventNext), 1);
  EXPECT_EQ(EventPerform(i, kEventOnHome), 0);
  EXPECT_EQ(Performed::Log(), (std::vector<std::string>{"6 http://h/dir/help.wml vars", "6 internal:error-5125", "1", "3"}));

  // A deck that is not shown performs nothing.
  a.flags &= static_cast<uint8_t>(~kActivationCurrent);
  EXPECT_EQ(EventPerform(i, kEventHelp), 0);
  browser_InstallNeighbours(BrowserNeighbours{});
}

// A go whose address is a page expression answers a dialog on a built-in
// page; on a page from the network, trusted or not, it is never evaluated.
TEST_F(DeckEvents, APageExpressionGoAnswersOnlyOnABuiltInPage) {
  BrowserGlobalsCreate();
  BrowserNeighbours n;
  n.ActionPerform = [](HZN32MID, int type, HZN32MID task, HZN32MID, uint32_t) {
    Performed::Log().push_back(std::to_string(type) + " " +
                               (task != kNoMID ? static_cast<const char*>(HZN32GetMIDData(task)) : ""));
    return 0;
  };
  browser_InstallNeighbours(n);
  const ExprDialogOps before = ExprGetDialogOps();
  ExprDialogOps ops = before;
  ops.NavDialogPrompt = [](const ExprContext*, int32_t answer) {
    Performed::Log().push_back("answer " + std::to_string(answer));
    return 1;
  };
  ExprInstallDialogOps(ops);
  HZN32MID deck = LoadDeck("answer");
  ASSERT_NE(deck, kNoMID);
  struct Case {
    const char* url;
    bool trusted;
    bool answered;
  };
  const Case cases[] = {
      {"internal:password#card2", false, true},
      {"internal:gototil?20629", false, true},
      {"http://h/dir/deck.wml", true, false},
      {"http://h/dir/deck.wml", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Performed::Log().clear();
    HZN32MID i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
    HZN32MID table = HZN32AllocMID(kEventTableEntries * 4, 0);
    std::memset(HZN32GetMIDData(table), 0, kEventTableEntries * 4);
    EventTableBuild(i, deck, CardById(deck, "c"), 0, static_cast<uint32_t*>(HZN32GetMIDData(table)));
    InteractionActivation& a = WI(i)->activation;
    a.currentDocumentMID.set(deck);
    a.eventTable.set(table);
    a.request.url.set(MemNewStringMID(c.url));
    a.baseUrl.set(MemNewStringMID(c.url));
    a.flags |= kActivationCurrent;
    if (c.trusted) a.flags2 |= kActivationTrusted;
    EventPerform(i, kEventAccept);
    const std::vector<std::string>& log = Performed::Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "answer 1"), c.answered ? 1 : 0);
  }
  ExprInstallDialogOps(before);
  browser_InstallNeighbours(BrowserNeighbours{});
}

TEST_F(DeckEvents, SavedHistoryRoundTripAndBadRecords) {
  SavedHistory empty;
  for (SavedHistoryLink& l : empty.links) l.prev = l.next = 20;
  ASSERT_EQ(HistorySave(empty), 1);
  EXPECT_EQ(MapStore::Keys()["hist:save.header"].size(), 21u * 12);
  EXPECT_EQ(MapStore::Keys()["hist:save.data"].size(), 4u + 21 * 12);
  SavedHistory loaded;
  ASSERT_EQ(HistoryLoad(&loaded), 1);
  EXPECT_EQ(loaded.count, 0u);

  SavedHistory h = empty;
  h.count = 2;
  h.links[0] = {1, 0xCAFEBABE, 20, 1, {"http://a/", "", "info", "Title A", "frag", ""}};
  h.links[1] = {2, 7, 0, 20, {"http://b/", "http://a/", "", "B", "", std::string("x\0y", 3)}};
  ASSERT_EQ(HistorySave(h), 1);
  ASSERT_EQ(HistoryLoad(&loaded), 1);
  EXPECT_EQ(loaded.count, 2u);
  EXPECT_EQ(loaded.links[0].identity, 0xCAFEBABEu);
  EXPECT_EQ(loaded.links[0].parts[3], "Title A");
  EXPECT_EQ(loaded.links[1].parts[5], std::string("x\0y", 3));
  EXPECT_EQ(loaded.links[1].prev, 0);

  std::string header = MapStore::Keys()["hist:save.header"], data = MapStore::Keys()["hist:save.data"];
  SavedHistory out;
  // A size past the data, bytes left over, a link out of range, a count
  // too large: each record is dropped whole.
  std::string big = header;
  big[0] = '\x7F';
  EXPECT_FALSE(HistoryDecode(big, data, &out));
  EXPECT_FALSE(HistoryDecode(header, data + "z", &out));
  std::string link = data;
  link[4 + 8] = 21;
  EXPECT_FALSE(HistoryDecode(header, link, &out));
  std::string count = data;
  count[3] = 21;
  EXPECT_FALSE(HistoryDecode(header, count, &out));
  EXPECT_FALSE(HistoryDecode(header.substr(1), data, &out));
  MapStore::Keys().erase("hist:save.data");
  EXPECT_EQ(HistoryLoad(&out), 0);
}

}  // namespace
