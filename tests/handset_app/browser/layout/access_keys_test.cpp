/*
 * Runs the access key code against a small block of slots, first directly and then through whole
 * page layouts, and checks the text record of a page string. Each key character maps to a slot
 * that holds the position of the element owning it, with zero for a free slot. A label's key first
 * reserves its slot and keeps the target's id, and the target is put in once a display list
 * exists. The layout tests compile markup, install the neighbour table, lay the page out and then
 * ask that table which keys are bound.
 */
#include "handset_app/browser/layout/access_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_neighbours.h"
#include "handset_app/browser/layout/layout_page.h"
#include "handset_app/browser/layout/page_string.h"
#include "handset_app/browser/layout/style_values.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "handset_app/browser/markup/deck/deck_queries.h"
#include "handset_app/browser/markup/style/style_lookup.h"
#include "tests/handset_app/browser/layout/layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;

class AccessKeysTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    // Zero marks a slot as free, so the block has to start zeroed or the first parse would find
    // keys taken. The cast to void is there because the block has handle members and is not plain
    // data.
    std::memset(static_cast<void*>(&keys), 0, sizeof keys);
  }
  void TearDown() override {
    AccessKeysRelease(&keys);
    LayoutFixture::TearDown();
  }

  static HZN32MID Text(const char* text) { return MemNewStringMID(text); }

  // Parses a value for an element; the slots after.
  int Parse(const char* value, uint32_t element) {
    return AccessKeyParse(&keys, kNoMID, element, 0, Text(value), 0, nullptr);
  }

  // Compiles markup and opens it as the deck. The compiler replaces the text in the handle with
  // the compiled form, so data and size are read again afterwards. A failed assertion here returns
  // only from this helper, and the calling test goes on.
  void Open(const std::string& source) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
    ASSERT_EQ(MarkupCompileText(0, mid), 0) << source;
    const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(mid));
    // The deck is opened over this copy, so the vector must stay unchanged for as long as the deck
    // is read.
    bytes.assign(p, p + HZN32GetMIDSize(mid));
    HZN32FreeMID(mid);
    ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &deck), 1);
  }

  // The element of the page whose id is given.
  WbxmlPos ElementWithId(const StyleContext& context, const char* id) {
    // Tries every byte position, since the reader answers null where no element starts. The search
    // begins at 1 because 0 is the answer for an id that was not found. The context must already
    // point at the deck.
    for (WbxmlPos pos = 1; pos < bytes.size(); ++pos) {
      if (deck.reader.Element(pos) == nullptr) continue;
      std::optional<std::string> v = StyleValueText(&context, pos, kAttrId);
      if (v && *v == id) return pos;
    }
    return 0;
  }

  AccessKeyBlock keys;
  std::vector<uint8_t> bytes;
  WmlDeckReader deck;
};

TEST_F(AccessKeysTest, KeysAndTokensNameTheirSlots) {
  EXPECT_EQ(AccessKeyIndex('0'), 0);
  EXPECT_EQ(AccessKeyIndex('9'), 9);
  EXPECT_EQ(AccessKeyIndex('*'), 10);
  EXPECT_EQ(AccessKeyIndex('#'), 11);
  struct Case {
    const char* token;
    int slot;
  };
  // Slot 12 means no key. "12" gets it for being two characters long, not for its number, just as
  // "a", a blank and an empty token do.
  const Case cases[] = {{"0", 0}, {"7", 7}, {"*", 10}, {"#", 11}, {"12", 12}, {"a", 12}, {"", 12}, {" ", 12}};
  for (const Case& c : cases)
    EXPECT_EQ(AccessKeyTokenIndex(c.token, c.token + std::strlen(c.token)), c.slot) << c.token;
}

// The calls share one block, so each expectation depends on the keys taken by the calls before it.
TEST_F(AccessKeysTest, TheFirstAlternativeWhoseKeysAreAllFreeIsTaken) {
  // "1" free: the first alternative.
  EXPECT_EQ(Parse("1, 2 3", 100), 1);
  EXPECT_EQ(keys.slots[1], 100u);
  // Alternatives after the one taken are not assigned, so 2 and 3 stay free for the next element.
  EXPECT_EQ(keys.slots[2], 0u);
  // "1" taken: both keys of the second.
  EXPECT_EQ(Parse("1, 2 3", 200), 1);
  EXPECT_EQ(keys.slots[2], 200u);
  EXPECT_EQ(keys.slots[3], 200u);
  // Neither passes: nothing assigned.
  EXPECT_EQ(Parse("1, 3 4", 300), 0);
  // Key 4 was free, but 3 belongs to element 200. An alternative is taken whole or not at all.
  EXPECT_EQ(keys.slots[4], 0u);
  // A second element asking for a taken key gets nothing.
  EXPECT_EQ(Parse("1", 400), 0);
  EXPECT_EQ(keys.slots[1], 100u);
  // Invalid tokens make their alternative fail; empty ones are skipped.
  EXPECT_EQ(Parse("12, x 5, , 6 #", 500), 1);
  // "x 5" fails on its x, and the valid 5 beside it must not be left assigned.
  EXPECT_EQ(keys.slots[5], 0u);
  EXPECT_EQ(keys.slots[6], 500u);
  EXPECT_EQ(keys.slots[11], 500u);
  EXPECT_EQ(Parse("  ,  ", 600), 0);
}

TEST_F(AccessKeysTest, AKeyCharacterWithoutValueTakesItsSlot) {
  EXPECT_EQ(AccessKeyForKey(&keys, 100, 0, '3', nullptr), 1);
  EXPECT_EQ(keys.slots[3], 100u);
  EXPECT_EQ(AccessKeyForKey(&keys, 200, 0, '3', nullptr), 0);
  EXPECT_EQ(AccessKeyForKey(&keys, 200, 0, 'x', nullptr), 0);
  EXPECT_EQ(AccessKeyMatches(keys.slots, 100, '3'), 1);
  EXPECT_EQ(AccessKeyMatches(keys.slots, 200, '3'), 0);
  // Slot 0 is free and so holds 0, equal to the element asked for. Element 0 must still not match,
  // or free slots would count as bound.
  EXPECT_EQ(AccessKeyMatches(keys.slots, 0, '0'), 0);
  EXPECT_EQ(AccessKeyMatches(keys.slots, 100, 'z'), 0);
}

TEST_F(AccessKeysTest, ALabelsKeyGoesToTheElementItNames) {
  Open("<html><body><label id=\"l\" for=\"f\" accesskey=\"#\">Name</label>"
       "<input id=\"f\" name=\"n\"/><label id=\"m\" for=\"nowhere\" accesskey=\"5\">x</label></body></html>");
  StyleContext context;
  context.page = &deck;
  const WbxmlPos label = ElementWithId(context, "l");
  const WbxmlPos input = ElementWithId(context, "f");
  const WbxmlPos stray = ElementWithId(context, "m");
  ASSERT_NE(label, 0u);
  ASSERT_NE(input, 0u);
  EXPECT_EQ(AccessKeyForLabel(&keys, Text("f"), label, 0, &context), 1);
  // Reserving does not look for the target, so a label naming a missing id succeeds here too.
  EXPECT_EQ(AccessKeyForLabel(&keys, Text("nowhere"), stray, 0, &context), 1);
  EXPECT_EQ(keys.slots[11], kAccessKeyReserved);
  ASSERT_NE(keys.myFors[11].get(), kNoMID);
  // The list holds the input's field.
  HZN32MID listMid = HZN32AllocMID(sizeof(DisplayList), 0);
  auto* dl = static_cast<DisplayList*>(HZN32GetMIDData(listMid));
  DispListInit(dl, 1, nullptr, 0);
  LayoutPen pen;
  DispListAddItem(dl, DrawableNew(&pen, kTypeString, label));
  DispListAddItem(dl, DrawableNew(&pen, kTypeInput, input));
  // Resolving replaces the reservation in slot 11 with the input's position, and afterwards the
  // list can hand out the slots itself.
  AccessKeysResolve(dl, &keys, &context);
  EXPECT_EQ(keys.slots[11], input);
  // A label whose target is missing keeps its slot reserved.
  EXPECT_EQ(keys.slots[5], kAccessKeyReserved);
  const uint32_t* slots = DispListAccessSlots(dl);
  ASSERT_NE(slots, nullptr);
  EXPECT_EQ(AccessKeyMatches(slots, input, '#'), 1);
  EXPECT_EQ(AccessKeyMatches(slots, label, '#'), 0);
  // The list lives inside the handle's memory, so it is cleared before the handle is freed.
  DispListClear(dl, 0, 0);
  HZN32FreeMID(listMid);
}

TEST_F(AccessKeysTest, AnInnerBlocksSlotsGoBackToTheOuterOne) {
  AccessKeyBlock inner;
  std::memset(static_cast<void*>(&inner), 0, sizeof inner);
  keys.slots[1] = 10;
  keys.slots[2] = 20;
  inner.slots[2] = 30;
  HZN32MID f = Text("f");
  // With a target handle given, the slot is reserved and the 40 is not stored in it.
  AccessKeyAssign(4, &inner, f, 40, 0);
  // Only slots the inner block has set replace the outer ones: slot 1 is zero inside and keeps 10,
  // while slot 2 goes from 20 to 30. A reserved slot brings its target handle along.
  AccessKeysMerge(&keys, &inner);
  EXPECT_EQ(keys.slots[1], 10u);
  EXPECT_EQ(keys.slots[2], 30u);
  EXPECT_EQ(keys.slots[4], kAccessKeyReserved);
  EXPECT_EQ(keys.myFors[4].get(), f);
  // Merging the same block again, with the handle already in place, must raise no assertion.
  AccessKeysMerge(&keys, &inner);
  EXPECT_TRUE(layout_testing::Asserts().empty());
  AccessKeysRelease(&inner);
  HZN32MemDecUseCount(f);
  // TearDown releases this block once more, so a release after a release and a clear has to be
  // harmless.
  AccessKeysRelease(&keys);
  AccessKeysClear(&keys);
  for (uint32_t s : keys.slots) EXPECT_EQ(s, 0u);
}

TEST_F(AccessKeysTest, APropertyOnAParagraphBindsItsKey) {
  Open("<html><body><p id=\"a\" style=\"-wap-accesskey: 1\">first</p>"
       "<p id=\"b\" style=\"-wap-accesskey: 1, 2\">second</p><p id=\"c\" style=\"-wap-accesskey: 1\">third</p>"
       "</body></html>");
  StyleContext context;
  context.page = &deck;
  const WbxmlPos a = ElementWithId(context, "a"), b = ElementWithId(context, "b"), c = ElementWithId(context, "c");
  LayoutNeighbours n;
  DispListFillNeighbours(&n);
  AccessKeysFillNeighbours(&n);
  // The layout reaches the access key functions through this table, so it is installed before the
  // page is laid out.
  layout_InstallNeighbours(n);
  HZN32MID listMid = HZN32AllocMID(sizeof(DisplayList), 0);
  std::memset(HZN32GetMIDData(listMid), 0, sizeof(DisplayList));
  LayoutRequest request{};
  request.kind = kLayoutNestedPage;
  request.width = 124;
  request.height = 100;
  EXPECT_EQ(LayoutPage(listMid, ElementRef{}, &deck, &request), 1);
  auto* dl = static_cast<DisplayList*>(HZN32GetMIDData(listMid));
  const LayoutNeighbours& bound = layout_Neighbours();
  EXPECT_EQ(bound.AccessKeyBound(dl, a, '1'), 1);
  // Key 1 already belongs to a, so b falls back to its second alternative. The third paragraph has
  // no alternative and ends up without a key.
  EXPECT_EQ(bound.AccessKeyBound(dl, b, '2'), 1);
  EXPECT_EQ(bound.AccessKeyBound(dl, c, '1'), 0);
  EXPECT_EQ(bound.AccessKeyBound(dl, c, '3'), 0);
  // Each keyed element has its marker in the list.
  int markers = 0;
  for (int i = 0; i < dl->m_numElems; ++i) markers += DrawableAt(DispListItemAt(dl, i))->m_type == kTypeMarker;
  // The third paragraph counts as well: its marker is there although its key was refused.
  EXPECT_EQ(markers, 3);
  DispListClear(dl, 0, 0);
  HZN32FreeMID(listMid);
}

TEST_F(AccessKeysTest, AListItemsOwnKeyIsRegistered) {
  Open("<html><body><ul><li id=\"a\" accesskey=\"4\">four</li><li id=\"b\">none</li></ul></body></html>");
  StyleContext context;
  context.page = &deck;
  const WbxmlPos a = ElementWithId(context, "a"), b = ElementWithId(context, "b");
  LayoutNeighbours n;
  DispListFillNeighbours(&n);
  AccessKeysFillNeighbours(&n);
  layout_InstallNeighbours(n);
  LayoutResetElementHandlers();
  HZN32MID listMid = HZN32AllocMID(sizeof(DisplayList), 0);
  std::memset(HZN32GetMIDData(listMid), 0, sizeof(DisplayList));
  LayoutRequest request{};
  request.kind = kLayoutNestedPage;
  request.width = 124;
  request.height = 100;
  EXPECT_EQ(LayoutPage(listMid, ElementRef{}, &deck, &request), 1);
  auto* dl = static_cast<DisplayList*>(HZN32GetMIDData(listMid));
  EXPECT_EQ(layout_Neighbours().AccessKeyBound(dl, a, '4'), 1);
  // The second item has no key of its own and must not pick up its neighbour's 4.
  for (int key : {'0', '1', '2', '3', '4', '5'}) EXPECT_EQ(layout_Neighbours().AccessKeyBound(dl, b, key), 0);
  DispListClear(dl, 0, 0);
  HZN32FreeMID(listMid);
}

class PageStringTest : public LayoutFixture {};

TEST_F(PageStringTest, TheTextBufferEdits) {
  PageString str;
  EXPECT_EQ(PageStringIsEmpty(&str), 1);
  EXPECT_EQ(PageStringLength(&str), 0u);
  EXPECT_EQ(PageStringAt(&str, 0), nullptr);
  EXPECT_EQ(PageStringAppend(&str, "world"), 1);
  EXPECT_STREQ(PageStringAt(&str, 0), "world");
  EXPECT_EQ(PageStringInsert(&str, "hello ", 0), 1);
  EXPECT_STREQ(PageStringAt(&str, 0), "hello world");
  EXPECT_EQ(PageStringLength(&str), 11u);
  // Position 11 equals the length, which is still allowed and appends. The text is then 12 bytes
  // long, so 13 is the first position tried beyond its end.
  EXPECT_EQ(PageStringInsert(&str, "!", 11), 1);
  EXPECT_STREQ(PageStringAt(&str, 6), "world!");
  // A position past the end is refused.
  EXPECT_EQ(PageStringInsert(&str, "x", 13), 0);
  EXPECT_EQ(layout_testing::Asserts().size(), 1u);
  // The log is emptied so that the count of one further down covers only the later refusal.
  layout_testing::Asserts().clear();
  PageStringDeleteHead(&str, 6);
  EXPECT_STREQ(PageStringAt(&str, 0), "world!");
  PageStringTruncate(&str, 5);
  EXPECT_STREQ(PageStringAt(&str, 0), "world");
  EXPECT_EQ(PageStringLength(&str), 5u);
  HZN32MID more = MemNewStringMID(" again");
  EXPECT_EQ(PageStringAppendMID(&str, more), 1);
  EXPECT_STREQ(PageStringAt(&str, 0), "world again");
  HZN32MemDecUseCount(more);
  PageStringDeleteHead(&str, 11);
  EXPECT_EQ(PageStringIsEmpty(&str), 1);
  PageStringRelease(&str);
  EXPECT_EQ(str.strMID, kNoMID);
  // Without text the record takes the handle itself.
  HZN32MID own = MemNewStringMID("own");
  EXPECT_EQ(PageStringAppendMID(&str, own), 1);
  // The record shares the handle and holds a use of its own, so the test still drops its own use
  // after the record has let go.
  EXPECT_EQ(str.strMID, own);
  PageStringSetText(&str, nullptr);
  EXPECT_EQ(str.strMID, kNoMID);
  HZN32MemDecUseCount(own);
  // A handle longer than its text is refused by assertion.
  HZN32MID odd = HZN32AllocMID(8, 0);
  // The literal has seven characters and its terminator makes eight bytes, while the text "ab"
  // needs only three.
  std::memcpy(HZN32GetMIDData(odd), "ab\0\0\0\0\0", 8);
  PageStringSetMID(&str, odd);
  EXPECT_EQ(layout_testing::Asserts().size(), 1u);
  layout_testing::Asserts().clear();
  HZN32FreeMID(odd);
}

TEST_F(PageStringTest, CharactersAreCountedInTheDeviceSet) {
  PageString str;
  PageStringSetText(&str, "a\xC3\xA9z");
  // The two bytes C3 A9 count as one character when the last argument is 0, so index 2 is the z.
  // With 1 each byte counts, and index 2 falls on A9.
  EXPECT_STREQ(PageStringCharAt(&str, 2, 0), "z");
  EXPECT_STREQ(PageStringCharAt(&str, 2, 1), "\xA9z");
  // An index past the end stops at the terminator and gives an empty string, not null.
  EXPECT_STREQ(PageStringCharAt(&str, 9, 0), "");
  PageStringRelease(&str);
}

}  // namespace
