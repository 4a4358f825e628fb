// List selects, list items and their markers: marker texts, marker kinds
// at creation, the radio behaviour, pop-up placement, the keys of each
// select kind, labels and action codes, and the values submitted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/list_select.h"
#include "layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;
using layout_testing::Refused;

constexpr int16_t kLine = 10;
constexpr int16_t kScreenHeight = 160;

// The elements that created items registered, in order. The hook that fills it captures nothing,
// so the list lives in a function static that outlasts each test; SetUp empties it.
std::vector<uint32_t>& Fragments() {
  static std::vector<uint32_t> fragments;
  return fragments;
}

std::string Text(HZN32MID text) {
  if (text == kNoMID) return "<none>";
  std::string out = static_cast<const char*>(HZN32GetMIDData(text));
  return out;
}

// Takes a label handle: its text, the handle freed.
std::string TakeLabel(HZN32MID text) {
  // The text is copied before the handle is freed, since the characters belong to the handle.
  std::string out = Text(text);
  if (text != kNoMID) DocMemFreeMID(text);
  return out;
}

// A page list with device and layout hooks whose answers can be predicted. Tests add controls to
// the page, mostly through AddSelect, and address them by their index in it.
class ListSelectTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    // Starts from the operations in force after the base SetUp and replaces some of them, so the
    // rest keep working as the base left them.
    BrowserDevOps ops = browser_DevOps();
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = kScreenHeight;
    };
    layout_testing::RecordRefusedKeys(&ops);
    // Each resource is the text "R" and its id, so a label test can name the resource it expects.
    // The length counts the terminator: 21013 gives "R21013" and 7. The buffer is shared, so a
    // returned pointer holds its text only until the next call.
    ops.DevGetResource = [](int id, int32_t* length) -> const void* {
      static std::string text;
      text = "R" + std::to_string(id);
      *length = static_cast<int32_t>(text.size() + 1);
      return text.c_str();
    };
    // A key map with the single entry "9", which the digit case of the key table runs against.
    ops.DevGetSymbolList = [](int* count) -> const DevKeyMapEntry* {
      static const DevKeyMapEntry keys[] = {{"9", "9", "wxyz9"}};
      *count = 1;
      return keys;
    };
    browser_InstallDevOps(ops);
    LayoutNeighbours n;
    // Each font has the same line height, so option k sits at k * 10 and positions can be worked
    // out by hand.
    n.DefaultLineHeight = [](int16_t) { return kLine; };
    n.SettingGetBool = [](const char*) { return 1; };
    n.DispListAddFragment = [](HZN32MID, uint32_t element) { Fragments().push_back(element); };
    // Element 5 has both "n5" and "v5", element 60 only "v60", and 100 or above neither. Selects
    // made by AddSelect use 100 or more and so have no attributes, while their options, numbered
    // from 1, have both.
    n.ElementAttribute = [](WbxmlPos element, const char* name) -> HZN32MID {
      // Elements below 100 carry a value "v<element>", those below 50 a
      // name "n<element>".
      if (std::string(name) == "name" && element < 50) return MemNewStringMID(("n" + std::to_string(element)).c_str());
      if (std::string(name) != "value" || element >= 100) return kNoMID;
      return MemNewStringMID(("v" + std::to_string(element)).c_str());
    };
    layout_InstallNeighbours(n);
    Fragments().clear();
    DispListRequest request;
    DispListInit(&page, 0, &request, 0);
    page.viewport.height = 60;
  }
  // Each select holds a list of its own, which is emptied while the page can still lead to the
  // select; after the page is cleared the options could no longer be reached. The type is tested
  // first because only a select has such a list.
  void TearDown() override {
    for (int i = 0; i < page.m_numElems; ++i) {
      HZN32MID d = DispListItemAt(&page, i);
      if (DrawableAt(d)->m_type == kTypeListSelect) DispListClear(&ListSelectOf(d)->options, 0, 0);
    }
    DispListClear(&page, 0, 0);
    LayoutFixture::TearDown();
  }

  // A select on the page at y with options of the kind (focusable, each a
  // line high); the options' focus is the first.
  int AddSelect(uint32_t kind, int16_t y, int options, WbxmlPos element = 100) {
    HZN32MID d = DrawableNew(nullptr, kTypeListSelect, element);
    DrawableAt(d)->m_y = y;
    DrawableAt(d)->m_height = kLine;
    ListSelectSetup setup;
    setup.selectKind = kind;
    setup.width = 40;
    ListSelectCreate(d, setup);
    ListSelect* s = ListSelectOf(d);
    for (int k = 0; k < options; ++k) {
      HZN32MID o = DrawableNew(nullptr, kTypeListItem, static_cast<WbxmlPos>(k + 1));
      DrawableHeader* h = DrawableAt(o);
      h->m_y = static_cast<int16_t>(k * kLine);
      h->m_height = kLine;
      h->m_width = 40;
      // Made focusable link options, then of the select's kind.
      ListItemSetup item;
      item.listMarkerKind = kSelectMultiple;
      item.counter = static_cast<int16_t>(k + 1);
      item.isLink = 1;
      ListItemCreate(o, item, kNoMID);
      // The kind is changed only after creation. An option created as kSelectPopup or kSelectAlpha
      // comes out hidden, without focus or link, so creating it as kSelectMultiple and renaming it
      // keeps both. Options of a kSelectList select become kSelectDefault.
      GetButtonData(o)->markerKind = kind == kSelectList ? kSelectDefault : kind;
      DispListAddItem(&s->options, o);
    }
    s->options.viewport.contentHeight = static_cast<int16_t>(options * kLine);
    DispListSetListHeight(&s->options, static_cast<int16_t>(options * kLine));
    DispListRebuildArrays(&s->options);
    // Must be set before ListSelectFinish, which takes the options' focus as the confirmed one in
    // savedFocus and decides from the options whether the select itself can have focus. An empty
    // list has focus -1.
    s->options.focus = static_cast<int16_t>(options > 0 ? 0 : -1);
    ListSelectFinish(d, kNoMID);
    DispListAddItem(&page, d);
    // The page only grows here: a select added above earlier ones must not shorten the content.
    page.viewport.contentHeight = std::max<int16_t>(page.viewport.contentHeight, static_cast<int16_t>(y + kLine));
    // The index of the select on the page, not its handle; At and Select turn it into one or the
    // other.
    return page.m_numElems - 1;
  }
  HZN32MID At(int i) { return DispListItemAt(&page, i); }
  ListSelect* Select(int i) { return ListSelectOf(At(i)); }
  // Sends the key through the page, as opposed to calling ListSelectHandleKey on the select
  // itself, so routing between page and open list is covered too. Modifier bits go in extra and
  // are merged into the code.
  DispResult PageKey(int key, uint32_t extra = 0) {
    return DispListHandleEvent(&page, 1, static_cast<uint32_t>(key) | extra);
  }

  DisplayList page{};
};

TEST_F(ListSelectTest, ItemsTakeTheirMarkerKindsTextsAndFocusAtCreation) {
  struct Case {
    uint32_t type;
    uint32_t listKind;
    // What the setup asks for, not what the item ends up with: a pop-up option created as a link
    // loses the flag.
    int isLink;
    int16_t counter;
    uint32_t markerKind;
    bool focusable;
    bool hidden;
    const char* text;
    bool registered;
  };
  // Check boxes and radio buttons ignore the kind of the list around them: a check box in a
  // lower-alpha list is still kSelectMultiple. Select kinds that show a marker write the bare
  // counter, "5", where list kinds write "3." with a period.
  const Case cases[] = {
      {kTypeListItem, kMarkerDecimal, 0, 3, kMarkerDecimal, false, false, "3.", false},
      {kTypeListItem, kMarkerUpperRoman, 0, 4, kMarkerUpperRoman, false, false, "IV.", false},
      {kTypeListItem, kMarkerLowerAlpha, 0, 28, kMarkerLowerAlpha, false, false, "ab.", false},
      {kTypeListItem, kMarkerBullet, 0, 2, kMarkerBullet, false, false, "", false},
      {kTypeListItem, kMarkerNone, 0, 2, kMarkerNone, false, true, "", false},
      {kTypeListItem, kSelectPopup, 1, 2, kSelectPopup, false, true, "", false},
      {kTypeListItem, kSelectAlpha, 1, 2, kSelectAlpha, false, true, "", false},
      {kTypeListItem, kSelectMultiple, 0, 5, kSelectMultiple, true, false, "5", true},
      // A "list" option counts as a default one; without a link it is a
      // radio option, focusable but not registered.
      {kTypeListItem, kSelectList, 0, 6, kSelectRadio, true, false, "6", false},
      {kTypeListItem, kSelectDefault, 1, 6, kSelectDefault, true, false, "6", true},
      {kTypeCheckBox, kMarkerLowerAlpha, 0, 1, kSelectMultiple, true, false, "1", true},
      {kTypeRadio, kMarkerDecimal, 0, 1, kSelectRadio, true, false, "1", true},
  };
  for (const Case& c : cases) {
    // Emptied for each case, because the check below expects exactly one entry or none.
    Fragments().clear();
    HZN32MID d = DrawableNew(nullptr, c.type, 42);
    ListItemSetup setup;
    setup.listMarkerKind = c.listKind;
    setup.isLink = c.isLink;
    setup.counter = c.counter;
    // Form and group get different numbers, so the value returned by ListItemMarkerKind tells
    // which of the two it came from: 3 for a list item, 7 for a check box or radio button.
    setup.form = 7;
    setup.group = 3;
    HZN32MID pageHandle = MemNewStringMID("page");
    ListItemCreate(d, setup, pageHandle);
    HZN32FreeMID(pageHandle);
    const DrawableHeader* h = DrawableAt(d);
    const ButtonData* b = GetButtonData(d);
    SCOPED_TRACE("type " + std::to_string(c.type) + " list kind " + std::to_string(c.listKind));
    EXPECT_EQ(b->markerKind, c.markerKind);
    EXPECT_EQ((h->m_flags & kDrawFocusable) != 0, c.focusable);
    EXPECT_EQ((h->m_flags & kDrawHidden) != 0, c.hidden);
    EXPECT_EQ(std::string(DrawTextChars(&b->marker)), c.text);
    EXPECT_EQ(Fragments().size(), c.registered ? 1u : 0u);
    // The link flag survives only on items that were registered.
    EXPECT_EQ(b->isLink, c.isLink && c.registered ? 1 : 0);
    uint32_t kind = 0;
    EXPECT_EQ(ListItemMarkerKind(d, &kind), c.type == kTypeListItem ? 3u : 7u);  // options: the list's group
    EXPECT_EQ(kind, c.markerKind);
    DrawableFree(d, kNoMID);
  }
}

TEST_F(ListSelectTest, ADisabledItemIsNotFocusableAndOtherKindsHaveNoMarkerKind) {
  HZN32MID d = DrawableNew(nullptr, kTypeRadio, 9);
  ListItemSetup setup;
  setup.disabled = 1;
  ListItemCreate(d, setup, kNoMID);
  // Masking with both flags checks two things at once: disabled is set and focusable is not.
  EXPECT_EQ(DrawableAt(d)->m_flags & (kDrawFocusable | kDrawDisabled), kDrawDisabled);
  EXPECT_NE(GetButtonData(d)->style.flags & kTextDisabled, 0u);
  DrawableFree(d, kNoMID);
  HZN32MID s = DrawableNew(nullptr, kTypeString, 9);
  // The 99 shows that the kind is written, as 0, even for a drawable that has none.
  uint32_t kind = 99;
  EXPECT_EQ(ListItemMarkerKind(s, &kind), 0u);
  EXPECT_EQ(kind, 0u);
  DrawableFree(s, kNoMID);
}

TEST_F(ListSelectTest, UncheckingAGroupClearsOptionsOfTheGroupAndRadiosOfTheSameNameAndForm) {
  struct Control {
    uint32_t type;
    WbxmlPos form;
    uint32_t group;  // options
    const char* name;
    bool staysChecked;
  };
  // The call below passes 1 and "a". An option is matched by its group alone, so the nameless one
  // in group 1 is cleared. A radio button needs both form 1 and the name "a", so the second and
  // third stay. The check box agrees in form and name and still stays checked.
  const Control controls[] = {
      {kTypeRadio, 1, 0, "a", false},  {kTypeRadio, 2, 0, "a", true},   {kTypeRadio, 1, 0, "b", true},
      {kTypeListItem, 0, 1, nullptr, false}, {kTypeListItem, 0, 2, nullptr, true},
      {kTypeCheckBox, 1, 0, "a", true},
  };
  std::vector<HZN32MID> made;
  for (const Control& c : controls) {
    HZN32MID d = DrawableNew(nullptr, c.type, 5);
    ListItemSetup setup;
    setup.form = c.form;
    setup.group = c.group;
    setup.checked = 1;
    setup.listMarkerKind = kSelectRadio;
    if (c.name != nullptr) setup.name = MemNewStringMID(c.name);
    ListItemCreate(d, setup, kNoMID);
    if (setup.name != kNoMID) HZN32FreeMID(setup.name);
    made.push_back(d);
  }
  HZN32MID name = MemNewStringMID("a");
  // A call deals with one drawable, so unchecking a whole group takes a walk over all its
  // candidates. The 1 is compared as a group for options and as a form for radio buttons.
  for (HZN32MID d : made) ListItemUncheckGroup(d, 1, name);
  HZN32MemDecUseCount(name);
  for (size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(GetButtonData(made[i])->checked != 0, controls[i].staysChecked) << "control " << i;
    DrawableFree(made[i], kNoMID);
  }
}

TEST_F(ListSelectTest, ChoosingARadioButtonOnThePageUnchecksTheOthersOfItsNameInItsFormOnly) {
  // Adds a checked radio button and returns its page index. All four start checked, which a page
  // would not normally show, so that each one cleared or kept can be told apart afterwards.
  auto radio = [&](WbxmlPos form, const char* name, int16_t y) {
    HZN32MID d = DrawableNew(nullptr, kTypeRadio, static_cast<WbxmlPos>(page.m_numElems + 1));
    DrawableAt(d)->m_y = y;
    DrawableAt(d)->m_height = kLine;
    ListItemSetup setup;
    setup.form = form;
    setup.checked = 1;
    setup.name = MemNewStringMID(name);
    ListItemCreate(d, setup, kNoMID);
    HZN32FreeMID(setup.name);
    DispListAddItem(&page, d);
    page.viewport.contentHeight = static_cast<int16_t>(y + kLine);
    return page.m_numElems - 1;
  };
  const int first = radio(1, "a", 0);
  const int other = radio(1, "a", 12);
  const int otherForm = radio(2, "a", 24);
  const int otherName = radio(1, "b", 36);
  DispListRebuildArrays(&page);
  // The button to be chosen starts unchecked, so activating it is a real choice.
  GetButtonData(At(first))->checked = 0;
  page.focus = static_cast<int16_t>(first);
  DispListActivateFocus(&page);
  EXPECT_EQ(GetButtonData(At(other))->checked, 0);
  EXPECT_EQ(GetButtonData(At(otherForm))->checked, 1);
  EXPECT_EQ(GetButtonData(At(otherName))->checked, 1);
}

TEST(ListSelectPopupTop, APopUpGoesBelowThenAboveThenToTheTopOfTheScreen) {
  // The frame inset of 2 on each side: a list of height L takes L + 4.
  struct Case {
    int32_t top, height, viewportHeight, listHeight;
    int16_t expected;
  };
  // Room below is the viewport height less the select's bottom, and the list with its frame must
  // be smaller than that. For a select at 0 of height 10 the room is 150: a list of 145 takes 149
  // and fits, one of 146 takes 150 and does not. Above, the top is the select's bottom less the
  // framed height: 130 - 84 = 46. When neither fits, the list goes to 2, the width of the inset.
  const Case cases[] = {
      {20, 10, kScreenHeight, 50, 21},     // room below: just under the select's top
      {0, 10, kScreenHeight, 145, 1},      // the select at the top edge, one pixel to spare below
      {0, 10, kScreenHeight, 146, 2},      // exactly the room below is not enough: the top
      {120, 10, kScreenHeight, 80, 46},    // room above: its bottom at the select's bottom
      {146, 10, kScreenHeight, 100, 52},   // at the bottom edge, above
      {50, 10, kScreenHeight, 96, 2},      // room neither below nor above: the top of the screen
      {60, 10, kScreenHeight, 200, 2},     // taller than the screen
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ListSelectPopupTop(c.top, c.height, c.viewportHeight, c.listHeight), c.expected)
        << "top " << c.top << " list " << c.listHeight;
  }
}

TEST_F(ListSelectTest, ActivatingPlacesTheOptionListAgainstTheScrolledPageAndOpensIt) {
  const int sel = AddSelect(kSelectPopup, 100, 3);
  page.viewport.offset = -60;  // the select shows at 40
  // The fixture's height of 60 would leave only 10 below the select, too little for three options.
  // With 160, the room under the select's bottom at 50 is 110, the framed list takes 34, and the
  // list goes to 40 + 1 = 41.
  page.viewport.height = kScreenHeight;
  EXPECT_EQ(ListSelectActivate(At(sel), &page.viewport), 1);
  EXPECT_EQ(Select(sel)->options.viewport.y, 41);
  EXPECT_EQ(ListSelectOpenFlag(At(sel)), 1);
  EXPECT_EQ(ListSelectIsClosed(At(sel)), 0);
  // Activating an open select closes it; the result is the new open state.
  EXPECT_EQ(ListSelectActivate(At(sel), &page.viewport), 0);
  // With inPlace set, opening skips the placement, so the 5 written by hand survives.
  Select(sel)->inPlace = 1;
  Select(sel)->options.viewport.y = 5;
  EXPECT_EQ(ListSelectActivate(At(sel), &page.viewport), 1);
  EXPECT_EQ(Select(sel)->options.viewport.y, 5);  // kept in place
  // A drawable that is not a select may be asked as well, and answers as a closed one.
  HZN32MID string = DrawableNew(nullptr, kTypeString, 1);
  EXPECT_EQ(ListSelectOpenFlag(string), 0);
  EXPECT_EQ(ListSelectIsClosed(string), 1);
  DrawableFree(string, kNoMID);
}

// A pop-up whose options have no focus (none was selected in the page)
// opens on the one last confirmed, else on its first option.
TEST_F(ListSelectTest, APopUpWithoutAFocusedOptionOpensOnTheConfirmedOneElseTheFirst) {
  struct Case {
    const char* name;
    int16_t saved;
    int16_t focus;
  };
  // Three options have indexes 0 to 2. A saved 2 is used as it is, while -1 and 7 name no option
  // and fall back to 0.
  const Case cases[] = {{"confirmed", 2, 2}, {"none confirmed", -1, 0}, {"past the options", 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new select is added for each case, so no state is carried over from the one before.
    const int sel = AddSelect(kSelectPopup, 0, 3);
    Select(sel)->options.focus = -1;
    Select(sel)->savedFocus = c.saved;
    ASSERT_EQ(ListSelectActivate(At(sel), &page.viewport), 1);
    EXPECT_EQ(Select(sel)->options.focus, c.focus);
  }
  // A focused option stays focused.
  const int sel = AddSelect(kSelectPopup, 0, 3);
  // Focus and saved focus differ here, so the result shows which of them wins.
  Select(sel)->options.focus = 1;
  Select(sel)->savedFocus = 2;
  ListSelectActivate(At(sel), &page.viewport);
  EXPECT_EQ(Select(sel)->options.focus, 1);
}

// Options laid out as an item that draws nothing (height 0) followed by
// its focusable text on the same line: one key moves one option, and the
// list opens on the first option's text.
TEST_F(ListSelectTest, AnOptionShownByItsTextTakesOneKeyOfThePopUp) {
  const int sel = AddSelect(kSelectPopup, 0, 0);
  ListSelect* s = Select(sel);
  // Each option takes two places in the list: the items land on 0, 2 and 4, their texts on 1, 3
  // and 5. Only the odd indexes are stops for the keys.
  for (int k = 0; k < 3; ++k) {
    HZN32MID item = DrawableNew(nullptr, kTypeListItem, static_cast<WbxmlPos>(k + 1));
    ListItemSetup setup;
    setup.listMarkerKind = kSelectDefaultOther;
    setup.counter = static_cast<int16_t>(k + 1);
    ListItemCreate(item, setup, kNoMID);
    DrawableAt(item)->m_y = static_cast<int16_t>(k * kLine);
    DrawableAt(item)->m_height = 0;
    DispListAddItem(&s->options, item);
    HZN32MID text = DrawableNew(nullptr, kTypeString, static_cast<WbxmlPos>(k + 1));
    DrawableHeader* h = DrawableAt(text);
    h->m_y = static_cast<int16_t>(k * kLine);
    h->m_height = kLine;
    h->m_width = 30;
    h->m_flags |= kDrawFocusable;
    GetStringData(text)->run.m_numBreaks = 1;
    DispListAddItem(&s->options, text);
  }
  s->options.viewport.height = static_cast<int16_t>(3 * kLine);
  s->options.viewport.contentHeight = static_cast<int16_t>(3 * kLine);
  DispListRebuildArrays(&s->options);
  // Neither a focus nor a confirmed option, so opening has to look for the first option, and must
  // settle on its text at 1, not on the item of no height at 0.
  s->options.focus = -1;
  s->savedFocus = -1;
  ASSERT_EQ(ListSelectActivate(At(sel), &page.viewport), 1);
  EXPECT_EQ(s->options.focus, 1);
  int change = 0, follow = 0, close = 0, move = 0;
  // A key moves the focus by two indexes, which is one option. The last step shows that a pop-up
  // does not wrap: up from the first option stays at 1.
  const struct {
    uint32_t key;
    int16_t focus;
  } steps[] = {{kKeyDown, 3}, {kKeyDown, 5}, {kKeyUp, 3}, {kKeyUp, 1}, {kKeyUp, 1}};
  for (const auto& step : steps) {
    ListSelectHandleKey(At(sel), step.key, &change, &follow, &close, &move);
    EXPECT_EQ(s->options.focus, step.focus) << "key " << step.key;
  }
}

TEST_F(ListSelectTest, ASelectWithoutOptionsIsNotFocusable) {
  const int empty = AddSelect(kSelectPopup, 0, 0, 100);
  const int full = AddSelect(kSelectPopup, 12, 2, 101);
  // Having options is what makes a select focusable; the two selects are otherwise alike in kind.
  EXPECT_EQ(DrawableAt(At(empty))->m_flags & kDrawFocusable, 0);
  EXPECT_NE(DrawableAt(At(full))->m_flags & kDrawFocusable, 0);
  EXPECT_EQ(Select(full)->savedFocus, 0);  // the options' focus when the layout finished
}

// One key on an open select whose option 1 is focused and option 0 was
// the last confirmed.
struct KeyCase {
  const char* what;
  uint32_t kind;
  // Index of the focused option before the key. The confirmed one is 0 in every case, so a cancel
  // shows as a return to 0.
  int focus;  // -1 none
  uint32_t code;
  // The result of ListSelectHandleKey. It is 1 also for a key the select takes but refuses; 0
  // leaves the key to the page.
  int used;
  int close;
  // Whether the page should follow the option's link. AddSelect makes every option a link, so a 0
  // here comes from the key or the kind of select.
  int follow;
  int focusAfter;
  int savedAfter;
  // Whether the device was told of a refused key.
  bool refused;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. Failures then show the case's description.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

class ListSelectKeys : public ListSelectTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ListSelectKeys, EachSelectKindHandlesItsKeys) {
  const KeyCase& c = GetParam();
  const int sel = AddSelect(c.kind, 0, 3);
  ListSelect* s = Select(sel);
  // The flag is set directly because ListSelectActivate would also pick a focus, and the cases
  // that start with -1 need it to stay that way.
  s->open = 1;
  s->savedFocus = 0;
  s->options.focus = static_cast<int16_t>(c.focus);
  // The preset 9 shows that change, follow and close are written on every key, including those the
  // select leaves to the page.
  int change = 9, follow = 9, close = 9, move = 9;
  EXPECT_EQ(ListSelectHandleKey(At(sel), c.code, &change, &follow, &close, &move), c.used);
  EXPECT_EQ(change, 0);
  EXPECT_EQ(close, c.close);
  EXPECT_EQ(follow, c.follow);
  // The select closes itself when it reports close; the caller does not have to reset the flag.
  EXPECT_EQ(s->open, c.close ? 0 : 1);
  EXPECT_EQ(s->options.focus, c.focusAfter);
  EXPECT_EQ(s->savedFocus, c.savedAfter);
  EXPECT_EQ(!Refused().empty(), c.refused);
}

constexpr uint32_t kHeld = kKeyHeld;
// These are int to suit PageKey. As constants that are not negative they may still stand in the
// braces of KeyCase, whose code is unsigned, without counting as a narrowing conversion.
constexpr int kAccept = static_cast<int>(kKeyMenuAlt);
constexpr int kSoftLeft = static_cast<int>(kKeySoftLeft);
constexpr int kSoftRight = static_cast<int>(kKeySoftRight);
constexpr int kClear = static_cast<int>(kKeyClear);
constexpr int kBack = static_cast<int>(kKeyBack);

// A pop-up keeps a tentative focus: down moves 1 to 2 with the confirmed 0 unchanged, accept
// confirms and closes, and a cancel puts 0 back. Accept with no focus closes without following. A
// multiple choice stays open on accept, and closing it leaves the focus where it was. An inline
// list has no tentative state: each move is confirmed at once, wraps at both ends, and accept is
// left to the page.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ListSelectKeys,
    ::testing::Values(
        // Pop-up.
        KeyCase{"popup down", kSelectPopup, 1, kKeyDown, 1, 0, 0, 2, 0, false},
        KeyCase{"popup accept follows a link option", kSelectPopup, 1, kAccept, 1, 1, 1, 1, 1, false},
        KeyCase{"popup soft left", kSelectPopup, 1, kSoftLeft, 1, 1, 1, 1, 1, false},
        KeyCase{"popup accept with nothing focused", kSelectPopup, -1, kAccept, 1, 1, 0, 0, 0, false},
        KeyCase{"popup clear cancels", kSelectPopup, 1, kClear, 1, 1, 0, 0, 0, false},
        KeyCase{"popup back cancels", kSelectPopup, 2, kBack, 1, 1, 0, 0, 0, false},
        KeyCase{"popup held soft right cancels", kSelectPopup, 1, kSoftRight | kHeld, 1, 1, 0, 0, 0, false},
        KeyCase{"popup soft right", kSelectPopup, 1, kSoftRight, 1, 0, 0, 1, 0, false},
        KeyCase{"popup held soft right, nothing focused", kSelectPopup, -1, kSoftRight | kHeld, 1, 0, 0, -1, 0,
                true},
        KeyCase{"popup digit without a match", kSelectPopup, 1, '9', 1, 0, 0, 1, 0, true},
        // Multiple choice.
        KeyCase{"multiple clear closes", kSelectMultiple, 1, kClear, 1, 1, 0, 1, 0, false},
        KeyCase{"multiple soft right closes", kSelectMultiple, 2, kSoftRight, 1, 1, 0, 2, 0, false},
        KeyCase{"multiple back, nothing focused", kSelectMultiple, -1, kBack, 1, 0, 0, -1, 0, true},
        KeyCase{"multiple down", kSelectMultiple, 1, kKeyDown, 1, 0, 0, 2, 0, false},
        KeyCase{"multiple accept keeps the confirmed focus", kSelectMultiple, 1, kAccept, 1, 0, 0, 1, 0, false},
        KeyCase{"multiple-follow accept saves and follows", kSelectMultipleFollow, 1, kAccept, 1, 0, 1, 1, 1,
                false},
        // Inline lists.
        KeyCase{"inline down", kSelectDefault, 1, kKeyDown, 1, 0, 0, 2, 2, false},
        KeyCase{"inline down wraps", kSelectDefault, 2, kKeyRight, 1, 0, 0, 0, 0, false},
        KeyCase{"inline up wraps", kSelectRadio, 0, kKeyUp, 1, 0, 0, 2, 2, false},
        KeyCase{"inline side key up", kSelectList, 1, kKeyVolumeUp, 1, 0, 0, 0, 0, false},
        KeyCase{"inline side key down", kSelectAlpha, 1, kKeyVolumeDown, 1, 0, 0, 2, 2, false},
        KeyCase{"inline accept is the page's", kSelectDefault, 1, kAccept, 0, 0, 0, 1, 0, false},
        KeyCase{"inline soft left is the page's", kSelectDefault, 1, kSoftLeft, 0, 0, 0, 1, 0, false},
        KeyCase{"inline 209 is the page's", kSelectDefault, 1, 209, 0, 0, 0, 1, 0, false},
        KeyCase{"inline other key", kSelectDefault, 1, '5', 1, 0, 0, 1, 0, true}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
      // Test names may hold only letters, digits and underscores, so "popup down" becomes
      // "popup_down". Names must also be unique, so two descriptions must differ in more than
      // punctuation.
      std::string name = info.param.what;
      for (char& ch : name) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST_F(ListSelectTest, AClosedSelectUsesNoKey) {
  // AddSelect leaves the select closed, so the key must come back unused and the focus must stay
  // on 0.
  const int sel = AddSelect(kSelectPopup, 0, 3);
  int change = 0, follow = 0, close = 0, move = 0;
  EXPECT_EQ(ListSelectHandleKey(At(sel), kKeyDown, &change, &follow, &close, &move), 0);
  EXPECT_EQ(Select(sel)->options.focus, 0);
}

TEST_F(ListSelectTest, MovingInAnOpenPopUpAndClearingRestoresTheConfirmedOption) {
  const int sel = AddSelect(kSelectPopup, 0, 3);
  // The page's arrays have to be rebuilt after adding the select and before keys are sent to the
  // page.
  DispListRebuildArrays(&page);
  page.focus = static_cast<int16_t>(sel);
  Select(sel)->options.focus = 1;
  Select(sel)->savedFocus = 1;
  // The first accept key only opens the list; the same key on the open list confirms.
  EXPECT_EQ(PageKey(kAccept).used, 1);
  ASSERT_EQ(ListSelectOpenFlag(At(sel)), 1);
  // While the list is open the page reports its focus as being inside an entry.
  EXPECT_EQ(DispListFocusInEntry(&page), 1);
  EXPECT_EQ(PageKey(kKeyDown).used, 1);
  EXPECT_EQ(Select(sel)->options.focus, 2);
  // Clear undoes the move from 1 to 2 inside the list, and the page's own focus stays on the
  // select.
  EXPECT_EQ(PageKey(kClear).used, 1);
  EXPECT_EQ(ListSelectOpenFlag(At(sel)), 0);
  EXPECT_EQ(Select(sel)->options.focus, 1);
  EXPECT_EQ(page.focus, sel);
  // Opened again, a move and the accept key confirm the new option.
  PageKey(kAccept);
  PageKey(kKeyDown);
  Select(sel)->options.focus = 2;
  // Without the link, accept only confirms the option; a link option would ask the page to follow
  // it as well.
  GetButtonData(DispListItemAt(&Select(sel)->options, 2))->isLink = 0;
  EXPECT_EQ(PageKey(kAccept).used, 1);
  EXPECT_EQ(ListSelectOpenFlag(At(sel)), 0);
  EXPECT_EQ(Select(sel)->savedFocus, 2);
}

TEST_F(ListSelectTest, LabelsAndActionCodesFollowTheListsState) {
  const int popup = AddSelect(kSelectPopup, 0, 3, 100);
  const int inlineList = AddSelect(kSelectDefault, 12, 3, 101);
  // Labels come back as handles that the caller owns, so each one is freed as it is read.
  auto pageLabel = [&](int focus, int level) {
    page.focus = static_cast<int16_t>(focus);
    return TakeLabel(DispListGetSoftkeyLabel(&page, level));
  };
  ListSelect* s = Select(popup);
  // The select's own label does not depend on the page: asked through the page below, the same
  // closed pop-up gives R21017, while the closed inline list gives this R21013.
  EXPECT_EQ(TakeLabel(ListSelectSoftkeyLabel(At(popup), 0)), "R21013");
  EXPECT_EQ(TakeLabel(ListSelectSoftkeyLabel(At(popup), 1)), "<none>");
  EXPECT_EQ(ListSelectFocusedLabel(At(popup)), kActionSelect);
  // A closed pop-up is labelled as any control; a closed inline list by itself.
  EXPECT_EQ(pageLabel(popup, 0), "R21017");
  EXPECT_EQ(pageLabel(inlineList, 0), "R21013");
  // Opening changes both the label and the action code, which are now taken from the focused
  // option, index 0 as AddSelect left it.
  s->open = 1;
  EXPECT_EQ(pageLabel(popup, 0), "R21015");  // the focused option's label
  EXPECT_EQ(ListSelectFocusedLabel(At(popup)), kActionChoose);
  // The option's marker kind decides, not the kind of the select, which is still a pop-up: a
  // checked multiple-choice option gives R21016 and the toggle action.
  GetButtonData(DispListItemAt(&s->options, 0))->markerKind = kSelectMultiple;
  GetButtonData(DispListItemAt(&s->options, 0))->checked = 1;
  EXPECT_EQ(pageLabel(popup, 0), "R21016");
  EXPECT_EQ(ListSelectFocusedLabel(At(popup)), kActionToggle);
  page.focus = static_cast<int16_t>(popup);
  EXPECT_EQ(DispListActionCode(&page, 0), kActionToggle);
  EXPECT_TRUE(layout_testing::Asserts().empty());
  // An open list with no focus has a label of its own and action code 0. Its second label is an
  // empty text, whereas the closed select returned no handle at all.
  s->options.focus = -1;
  EXPECT_EQ(TakeLabel(ListSelectSoftkeyLabel(At(popup), 0)), "R21011");
  EXPECT_EQ(TakeLabel(ListSelectSoftkeyLabel(At(popup), 1)), "");
  EXPECT_EQ(ListSelectFocusedLabel(At(popup)), 0);
}

TEST_F(ListSelectTest, TheValueIsTheValueAttributeOrTheCounter) {
  struct Case {
    WbxmlPos element;
    int valueFlag, numberFlag;
    const char* expected;
  };
  // With valueFlag set, the attribute is used, and numberFlag only decides what happens when it is
  // missing: element 105 gives no handle without it and the counter 12 with it. With valueFlag 0
  // the counter is given even though element 5 has a value.
  const Case cases[] = {
      {5, 1, 0, "v5"}, {5, 1, 1, "v5"}, {5, 0, 0, "12"}, {5, 0, 1, "12"},
      {105, 1, 0, "<none>"}, {105, 1, 1, "12"},
  };
  for (const Case& c : cases) {
    HZN32MID d = DrawableNew(nullptr, kTypeListItem, c.element);
    GetButtonData(d)->counter = 12;
    HZN32MID value = ListItemValue(d, c.valueFlag, c.numberFlag);
    EXPECT_EQ(Text(value), c.expected) << c.element << " " << c.valueFlag << c.numberFlag;
    if (value != kNoMID) HZN32FreeMID(value);
    DrawableFree(d, kNoMID);
  }
}

TEST_F(ListSelectTest, BindingANameGivesThePlainOrTheScopedVariable) {
  HZN32MID vars = VarListNew();
  // Setting a value returns the handle to go on with, so the result has to be stored back each
  // time.
  vars = VarListSetValue(vars, "n5", "plain");
  // The scoped variable is kept in the same list under a name built from the scope 3 and "n5".
  // Both entries exist, so the value found shows which name was looked up.
  HZN32MID scopedName = VarListScopedName(3, "n5");
  vars = VarListSetValue(vars, static_cast<const char*>(HZN32GetMIDData(scopedName)), "scoped");
  HZN32FreeMID(scopedName);
  struct Case {
    WbxmlPos element;
    int scoped;
    int named;
    const char* name;
    const char* value;
  };
  // Element 6 has a name but no variable, which still counts as named, with no value handle.
  // Element 60 has no name, so the result is 0 and both handles stay empty.
  const Case cases[] = {
      {5, 0, 1, "n5", "plain"},
      {5, 1, 1, "n5", "scoped"},
      {6, 0, 1, "n6", "<none>"},
      {60, 0, 0, "<none>", "<none>"},
  };
  for (const Case& c : cases) {
    HZN32MID name = kNoMID, value = kNoMID;
    EXPECT_EQ(ListItemBindName(vars, 3, c.element, &name, &value, c.scoped), c.named);
    EXPECT_EQ(Text(name), c.name);
    EXPECT_EQ(Text(value), c.value);
    // Both handles belong to the caller, and either may be missing.
    if (name != kNoMID) HZN32FreeMID(name);
    if (value != kNoMID) HZN32FreeMID(value);
  }
  HZN32FreeMID(vars);
}

TEST_F(ListSelectTest, DrawableCreateMakesSelectsAndItemsFromTheLayoutsSetup) {
  ListSelectSetup select;
  select.selectKind = kSelectMultiple;
  select.width = 55;
  select.form = 4;
  ListItemSetup item;
  item.listMarkerKind = kMarkerUpperRoman;
  item.counter = 9;
  LayoutPen pen;
  pen.select = &select;
  pen.item = &item;
  HZN32MID selectDrawable = DrawableNew(&pen, kTypeListSelect, 100);
  // First the select is created directly, so that its fields can be read; further down the same
  // setup goes through DrawableCreate.
  ListSelectCreate(selectDrawable, select);
  const ListSelect* s = ListSelectOf(selectDrawable);
  EXPECT_EQ(s->selectKind, kSelectMultiple);
  EXPECT_EQ(s->form, 4u);
  EXPECT_EQ(s->element, 100u);
  EXPECT_EQ(s->options.kind, kListKindSelect);
  EXPECT_EQ(s->open, 0);
  EXPECT_EQ(DrawableAt(selectDrawable)->m_width, 55);
  // The options list is cleared before its drawable is freed, because the list lives inside the
  // select.
  DispListClear(&ListSelectOf(selectDrawable)->options, 0, 0);
  DrawableFree(selectDrawable, kNoMID);
  int16_t width = 0;
  // Without a list handle the select is only measured: the width comes back and nothing is left to
  // free.
  DrawableCreate(&pen, 100, kTypeListSelect, kNoMID, &width);
  EXPECT_EQ(width, 55);
  // Measured items keep nothing; a kept one has its marker.
  LayoutNeighbours n = layout_Neighbours();
  // Static so that the hook below can reach it without a capture. It is reset separately because
  // the initializer runs only once in the process, even if the test is repeated.
  static HZN32MID kept = kNoMID;
  kept = kNoMID;
  // Stands in for appending to the list and keeps the handle, so the test can inspect the item and
  // must free it itself.
  n.DispListAppend = [](HZN32MID, HZN32MID d) {
    kept = d;
    return 0;
  };
  layout_InstallNeighbours(n);
  HZN32MID list = MemNewStringMID("list");
  // The width pointer may be null when an item is made to be kept.
  DrawableCreate(&pen, 5, kTypeListItem, list, nullptr);
  HZN32FreeMID(list);
  ASSERT_NE(kept, kNoMID);
  // Counter 9 in an upper Roman list; the marker is already written when the item reaches the
  // list.
  EXPECT_EQ(std::string(DrawTextChars(&GetButtonData(kept)->marker)), "IX.");
  DrawableFree(kept, kNoMID);
}

TEST_F(ListSelectTest, ClosingAListAsksForARefreshOfThePage) {
  const int sel = AddSelect(kSelectPopup, 0, 2);
  EXPECT_EQ(ListSelectToggle(At(sel)), 1);
  // Cleared after opening, so the 1 found below can only come from closing. ListSelectToggle
  // returns the new state, 1 for open.
  browser_globals_ptr->refreshPending = 0;
  EXPECT_EQ(ListSelectToggle(At(sel)), 0);
  EXPECT_EQ(browser_globals_ptr->refreshPending, 1);
}

}  // namespace
