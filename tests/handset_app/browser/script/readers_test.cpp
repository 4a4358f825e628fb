/*
 * Checks the functions that read metas, tasks, images and store elements out of a loaded deck. The
 * fixture finds the main card once and keeps the positions of its tasks and images for the tests
 * to index. The store tests also need an interaction, since its flags and page variables decide
 * whether anything is written and with what value.
 */
#include "handset_app/browser/script/deck_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/wml/interaction.h"
#include "handset_app/browser/core/util/var_list.h"
#include "tests/handset_app/browser/script/deck_file.h"
#include "tests/handset_app/browser/script/script_fixture.h"

namespace {

class DeckReaders : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    deck = LoadDeck("readers");
    ASSERT_NE(deck, kNoMID);
    WmlDeck d;
    ASSERT_TRUE(d.Open(deck));
    card = CardById(deck, "main");
    for (WbxmlPos c : d.Children(card)) {
      // Takes the first child of each do, so a do without children in the test deck would break
      // the set-up.
      if (d.TagIs(c, "do")) gos.push_back(d.Children(c).front());
      if (d.TagIs(c, "p")) images = d.Children(c);
    }
    // The tests index these lists without further checks, so a changed deck must stop here.
    ASSERT_EQ(gos.size(), 2u);
    ASSERT_EQ(images.size(), 4u);
  }
  HZN32MID deck = kNoMID;
  uint32_t card = 0;
  std::vector<uint32_t> gos;
  std::vector<WbxmlPos> images;
};

// Content may carry a key before an exclamation mark. "k!v" applies only when k is looked up, "!v"
// only to a flagged lookup, and content without the mark applies without a key.
TEST_F(DeckReaders, MetaContentRules) {
  const struct {
    const char* content;
    const char* key;
    int flagged;
    // Null means that the content must not apply to this lookup.
    const char* value;
    int keyed;
  } cases[] = {
      {"plain", nullptr, 0, "plain", 0}, {"k!v", "k", 0, "v", 1},    {"k!v", "kk", 0, nullptr, 0},
      {"k!v", nullptr, 1, nullptr, 0},   {"!v", nullptr, 1, "v", 1}, {"!v", "k", 0, nullptr, 0},
  };
  for (const auto& c : cases) {
    std::string value;
    // Starts at -1, which is neither valid answer, so a function that forgot to set it would be
    // noticed.
    int keyed = -1;
    bool applies = MetaContentMatch(c.content, c.key, c.flagged, &value, &keyed);
    EXPECT_EQ(applies, c.value != nullptr) << c.content;
    if (applies) {
      EXPECT_EQ(value, c.value) << c.content;
      EXPECT_EQ(keyed, c.keyed) << c.content;
    }
  }
  // The keyed meta stops the walk; the flagged one only for a flagged
  // lookup; a later plain meta replaces an earlier one.
  EXPECT_EQ(WmlDeckMetaFlag(deck, "vnd.up.nodisplay", "main", 0, 7), 1);
  // The answers are 0 and 1 while the fallback passed in is 7, so a result of 7 shows that no meta
  // applied.
  EXPECT_EQ(WmlDeckMetaFlag(deck, "vnd.up.nodisplay", "other", 1, 7), 0);
  EXPECT_EQ(WmlDeckMetaFlag(deck, "vnd.up.nodisplay", nullptr, 0, 7), 7);
  EXPECT_EQ(WmlDeckMetaFlag(deck, "vnd.up.hdml", nullptr, 0, 7), 7);
  EXPECT_EQ(Str(WmlDeckGetMeta(deck, "plain", nullptr, 0)), "two");
  // A block that is no deck is not an error either; the caller gets its fallback back.
  HZN32MID junk = MemNewStringMID("not a deck");
  EXPECT_EQ(WmlDeckMetaFlag(junk, "x", nullptr, 0, 3), 3);
}

TEST_F(DeckReaders, TaskElements) {
  EXPECT_EQ(WmlTaskTypeOf(deck, gos[0]), 6);
  WmlTaskAttributes a;
  WmlTaskGetAttributes(deck, gos[0], &a);
  EXPECT_EQ(Str(a.url), "spaced.wml");
  EXPECT_EQ(a.post, 1);
  EXPECT_EQ(a.sendReferer, 1);
  EXPECT_EQ(a.cacheControl, 1);
  EXPECT_EQ(Str(a.acceptCharset), "utf-8");
  WmlTaskAttributes b;
  WmlTaskGetAttributes(deck, gos[1], &b);
  // multipart is cleared for a get.
  EXPECT_EQ(b.post, 0);
  EXPECT_EQ(b.multipart, 0);
  HZN32MID vars = WmlTaskGetSetVars(deck, gos[0]);
  ASSERT_NE(vars, kNoMID);
  EXPECT_STREQ(VarListGetValue(vars, "good"), "1");
  // A name that starts with a digit is dropped from the list.
  EXPECT_EQ(VarListGetValue(vars, "9bad"), nullptr);
  // Lookup is used here because it tells whether the entry exists at all, not just whether it has
  // a value.
  EXPECT_EQ(VarListLookup(vars, "novalue"), nullptr);
  EXPECT_EQ(WmlIsVarName("_a9"), 1);
  EXPECT_EQ(WmlIsVarName("a-b"), 0);
  EXPECT_EQ(WmlIsVarName(""), 0);
  uint32_t task = WmlFindOnEventTask(deck, card, "onenterforward");
  EXPECT_EQ(AttrOf(deck, task, "href"), "fwd.wml");
  // Only the first onevent child is looked at.
  EXPECT_EQ(WmlFindOnEventTask(deck, card, "ontimer"), 0u);
}

TEST_F(DeckReaders, ImagesAndObjects) {
  // Both start at 9, so the zeros expected for the second image prove that the function writes
  // them even without spacing.
  uint16_t h = 9, v = 9;
  DocGetSpacing(deck, images[0], 128, 100, &h, &v);
  // The spacing is relative to the size passed in: 64 is half of 128.
  EXPECT_EQ(h, 64);
  EXPECT_EQ(v, 20);
  DocGetSpacing(deck, images[1], 128, 100, &h, &v);
  EXPECT_EQ(h, 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(ElementIsCopyrighted(deck, images[0]), 1);
  EXPECT_EQ(ElementIsCopyrighted(deck, images[1]), 0);
  EXPECT_EQ(Str(DocGetAltText(deck, images[0])), "A picture");
  BrowserDevOps ops = browser_DevOps();
  // Only "phone" counts as a known icon; 0 stands for an unknown name.
  ops.DevLocalSrcIndex = [](const char* name) { return std::string(name) == "phone" ? 3 : 0; };
  browser_InstallDevOps(ops);
  HZN32MID base = MemNewStringMID("http://h/dir/page.wml");
  // A relative source is resolved against the page's address, so pic.png takes the place of
  // page.wml.
  EXPECT_EQ(Str(DocGetObjectSourceUrl(deck, base, images[0])), "http://h/dir/pic.png");
  // A known device icon has no source, even with src.
  EXPECT_EQ(DocGetObjectSourceUrl(deck, base, images[2]), kNoMID);
  EXPECT_EQ(Str(DocGetObjectSourceUrl(deck, base, images[3])), "http://h/dir/pic.png");
  // After all the calls the base address still has its single use, so the reader keeps no hold on
  // it.
  EXPECT_EQ(HZN32MemGetUseCount(base), 1u);
}

TEST_F(DeckReaders, StoreElementsNeedTrustAndSpareCredentials) {
  BrowserGlobalsCreate();
  HZN32MID store = LoadDeck("store");
  uint32_t page = CardById(store, "s");
  HZN32MID i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  // These old values are there to be removed: on a trusted page the keys must be gone afterwards,
  // not merely unchanged.
  MapStore::Put("ui:c", "old");
  MapStore::Put("ui:d", "old");
  MapStore::Put("ui:list!x", "1");
  MapStore::Put("ui:list!y", "2");
  MapStore::Put("ui:n1", "1");
  MapStore::Put("ui:n2", "2");
  // An untrusted page changes nothing.
  EXPECT_EQ(WmlRunStoreElements(i, store, page), 0);
  EXPECT_EQ(MapStore::Keys().count("ui:a"), 0u);
  // The same call now runs with the trusted flag, so the difference from the first call comes from
  // that flag alone.
  WI(i)->activation.flags2 |= kActivationTrusted;
  EXPECT_EQ(WmlRunStoreElements(i, store, page), 1);
  auto& keys = MapStore::Keys();
  // Stored values include their terminating zero, so "1" is two bytes long.
  EXPECT_EQ(keys["ui:a"], std::string("1\0", 2));
  EXPECT_EQ(keys["ui:b"], std::string("3\0", 2));
  // Absent keys are checked with count, because reading them with [] would create them.
  EXPECT_EQ(keys.count("ui:c"), 0u);
  EXPECT_EQ(keys.count("ui:d"), 0u);
  EXPECT_EQ(keys.count("ui:list!x"), 0u);
  EXPECT_EQ(keys.count("ui:list!y"), 0u);
  // A pattern of 2^31 names is walked only so far.
  EXPECT_EQ(keys.count("ui:n1"), 0u);
  EXPECT_EQ(keys.count("ui:n2"), 0u);
  // Even a trusted page cannot write these two keys.
  EXPECT_EQ(keys.count("auth:x"), 0u);
  EXPECT_EQ(keys.count("browser:boot.url"), 0u);
}

// A page the browser made keeps its choices: each store takes the value of
// the page variable the choice set, untrusted as the interaction is.
TEST_F(DeckReaders, StoreElementsOfABrowserMadePageTakeThePageVariables) {
  BrowserGlobalsCreate();
  HZN32MID store = LoadDeck("store");
  uint32_t card = CardById(store, "c");
  HZN32MID i = InteractionNew(1, 0, 0, [](uint32_t) {}, nullptr, nullptr, kNoMID);
  // Passing kNoMID starts a new list; the returned handle is kept after each call because it is
  // the list to go on with.
  HZN32MID vars = VarListSetValue(kNoMID, "SecurityPrompt", "OFF");
  vars = VarListSetValue(vars, "RepostPrompt", "ON");
  WI(i)->activation.currentVarsMID.set(vars);
  WI(i)->activation.flags |= kActivationCurrent;
  // Without the last argument the page counts as an ordinary untrusted one, and nothing is stored.
  EXPECT_EQ(WmlRunStoreElements(i, store, card), 0);
  auto& keys = MapStore::Keys();
  EXPECT_EQ(keys.count("browser:ui.SecurityPrompt"), 0u);
  // The return value is 0 here too although both values are written, so 0 does not mean that
  // nothing was stored.
  EXPECT_EQ(WmlRunStoreElements(i, store, card, true), 0);
  EXPECT_EQ(keys["browser:ui.SecurityPrompt"], std::string("OFF\0", 4));
  EXPECT_EQ(keys["ui:RepostPrompt"], std::string("ON\0", 3));
}

}  // namespace
