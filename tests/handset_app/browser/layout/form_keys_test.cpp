// The values a card's controls keep after the keys that change them: a
// small card of a text field, a pop-up select and a multiple select in one
// form, driven through the display list with key sequences; the values
// are read back from the form variables the card's tasks read, and the
// page is scrolled to keep the field's cursor line in view.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/list_select.h"
#include "layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;
using layout_testing::Attributes;
using layout_testing::Refused;
using Attrs = layout_testing::ElementAttrs;

// Both the default line height given to the layout and the height of every option, select and
// button made here, so positions in the cases can be worked out in steps of ten.
constexpr int16_t kLine = 10;
// One form number for all controls. Value builds variable names from it, so a control made with
// another number would not be found there.
constexpr WbxmlPos kForm = 7;


// One event: class 2 for a typed character, class 1 for a key.
struct Event {
  uint16_t eventClass;
  uint32_t code;
};

// A key sequence: characters are typed; in braces, A the accept key, D and
// U down and up, V side down, C clear, T tab.
std::vector<Event> Keys(const std::string& text) {
  // For example "{A}ab" becomes three events: class 1 with kKeyMenuAlt, then class 2 with 'a' and
  // class 2 with 'b'.
  std::vector<Event> out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '{') {
      // The cast through uint8_t keeps a character above 0x7F from being sign extended into a huge
      // code.
      out.push_back({2, static_cast<uint8_t>(text[i])});
      continue;
    }
    // at() throws when the text ends right after the brace, where plain indexing would give the
    // terminator.
    const char k = text.at(i + 1);
    // Skips the brace and the letter; the loop's own increment then steps past the closing brace,
    // which is not checked.
    i += 2;
    switch (k) {
      case 'A': out.push_back({1, kKeyMenuAlt}); break;
      case 'D': out.push_back({1, kKeyDown}); break;
      case 'U': out.push_back({1, kKeyUp}); break;
      case 'V': out.push_back({1, kKeyVolumeDown}); break;
      case 'C': out.push_back({1, kKeyClear}); break;
      case 'T': out.push_back({1, kKeyTab}); break;
      // An unknown letter fails the test but adds no event, and the rest of the sequence is still
      // turned into events.
      default: ADD_FAILURE() << "no key " << k;
    }
  }
  return out;
}

class FormKeysTest : public LayoutFixture {
 protected:
  // The device operations are changed in a local copy and take effect once installed, so every
  // change to ops must come before browser_InstallDevOps. The display list is set up last, after
  // the operations and neighbours are in place.
  void SetUp() override {
    LayoutFixture::SetUp();
    BrowserDevOps ops = browser_DevOps();
    wctr_InputModesFill(&ops);
    layout_testing::RecordRefusedKeys(&ops);
    ops.DevGetDisplaySize = [](int16_t* w, int16_t* h) {
      *w = 128;
      *h = 160;
    };
    browser_InstallDevOps(ops);
    TextEntryInstall();
    LayoutNeighbours n;
    n.DefaultLineHeight = [](int16_t) { return kLine; };
    n.SettingGetBool = [](const char*) { return 1; };
    layout_testing::AnswerAttributesFromTable(&n);
    layout_InstallNeighbours(n);
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    dl.viewport.width = 128;
    // Four lines of kLine. The scrolling cases depend on this height, and the tests that start a
    // fresh list in a loop set it again.
    dl.viewport.height = 40;
  }
  // A select's options are a display list of their own, reached through the select's drawable.
  // They are therefore cleared first, while dl still holds the selects.
  void TearDown() override {
    for (int i = 0; i < dl.m_numElems; ++i) {
      HZN32MID d = At(i);
      if (DrawableAt(d)->m_type == kTypeListSelect) DispListClear(&ListSelectOf(d)->options, 0, 0);
    }
    DispListClear(&dl, 0, 0);
    LayoutFixture::TearDown();
  }

  // Gives element positions 1, 2, 3 and so on by taking the table's size before the insertion.
  // This stays unique as long as entries are not removed from the table between calls.
  WbxmlPos Element(Attrs attributes) {
    const WbxmlPos element = static_cast<WbxmlPos>(Attributes().size() + 1);
    Attributes()[element] = std::move(attributes);
    return element;
  }
  // Raises the content height to cover a control's bottom edge and does not lower it, so controls
  // may be added in any order of y.
  void Grow(int16_t bottom) { dl.viewport.contentHeight = std::max(dl.viewport.contentHeight, bottom); }

  // A field of the form at y, made as the layout makes it.
  int AddInput(int16_t y, Attrs attributes) {
    LayoutPen pen;
    pen.y = y;
    pen.rightLimit = 120;
    pen.style = style;
    pen.form = kForm;
    HZN32MID d = DrawableNew(&pen, kTypeInput, Element(std::move(attributes)));
    InputCreate(&pen, d, kNoMID);
    DispListAddItem(&dl, d);
    // The height is read from the drawable after InputCreate instead of being taken as one line,
    // since a field with a rows attribute can be taller.
    Grow(static_cast<int16_t>(y + DrawableAt(d)->m_height));
    return dl.m_numElems - 1;
  }
  // A select of the form at y with an option per value; checked gives the
  // options checked at the start, the first option is focused.
  int AddSelect(uint32_t kind, int16_t y, Attrs attributes, const std::vector<std::string>& values,
                const std::vector<int>& checked = {}) {
    // The select itself is one line high at y; its options go into a separate list, placed from 0
    // within it. The kind given here is the select's kind, while the drawable type stays
    // kTypeListSelect.
    HZN32MID d = DrawableNew(nullptr, kTypeListSelect, Element(std::move(attributes)));
    DrawableAt(d)->m_y = y;
    DrawableAt(d)->m_height = kLine;
    ListSelectSetup setup;
    setup.selectKind = kind;
    setup.width = 40;
    setup.form = kForm;
    ListSelectCreate(d, setup);
    ListSelect* s = ListSelectOf(d);
    for (size_t k = 0; k < values.size(); ++k) {
      HZN32MID o = DrawableNew(nullptr, kTypeListItem, Element({{"value", values[k]}}));
      DrawableHeader* h = DrawableAt(o);
      // Options are stacked without gaps: for three values they sit at 0, 10 and 20.
      h->m_y = static_cast<int16_t>(k * kLine);
      h->m_height = kLine;
      h->m_width = 40;
      ListItemSetup item;
      item.listMarkerKind = kSelectMultiple;
      item.counter = static_cast<int16_t>(k + 1);
      item.form = kForm;
      // The positions in checked count from 0, while the counter above and the stored index values
      // count from 1. So {0, 2} on the values a, b, c is expected as "a;c" and "1;3".
      item.checked = std::find(checked.begin(), checked.end(), static_cast<int>(k)) != checked.end();
      ListItemCreate(o, item, kNoMID);
      // Each option is created with the multiple marker kind, whatever the select is. The select's
      // real kind is written over it here, which has to come after ListItemCreate.
      GetButtonData(o)->markerKind = kind;
      DispListAddItem(&s->options, o);
    }
    // Content and list height are equal, so all options fit: three values give 30 for both.
    s->options.viewport.contentHeight = static_cast<int16_t>(values.size() * kLine);
    DispListSetListHeight(&s->options, static_cast<int16_t>(values.size() * kLine));
    DispListRebuildArrays(&s->options);
    // Set before ListSelectFinish, because a pop-up that gets no keys is expected to hold its
    // focused option's value.
    s->options.focus = 0;
    ListSelectFinish(d, kNoMID);
    DispListAddItem(&dl, d);
    Grow(static_cast<int16_t>(y + kLine));
    return dl.m_numElems - 1;
  }
  // A check box or radio button of the form at y.
  int AddButton(uint32_t kind, int16_t y, Attrs attributes) {
    // Unlike in AddSelect, kind is the drawable's type here, kTypeCheckBox or kTypeRadio.
    HZN32MID d = DrawableNew(nullptr, kind, Element(std::move(attributes)));
    DrawableAt(d)->m_y = y;
    DrawableAt(d)->m_height = kLine;
    DrawableAt(d)->m_width = 20;
    ListItemSetup item;
    item.form = kForm;
    ListItemCreate(d, item, kNoMID);
    DispListAddItem(&dl, d);
    Grow(static_cast<int16_t>(y + kLine));
    return dl.m_numElems - 1;
  }
  HZN32MID At(int i) { return DispListItemAt(&dl, i); }
  void Focus(int i) {
    // The arrays are rebuilt because controls were added since. The focus is then set by index,
    // without sending keys, so a test can jump to any control.
    DispListRebuildArrays(&dl);
    dl.focus = static_cast<int16_t>(i);
    dl.flags |= kListFocusSettled;
  }
  // All events go to the outer list, even while a select is open. The down key in "{A}{D}{A}"
  // reaches the options through dl.
  void Send(const std::string& keys) {
    for (const Event& e : Keys(keys)) DispListHandleEvent(&dl, static_cast<int16_t>(e.eventClass), e.code);
  }
  // The form's variable as the card's tasks read it.
  std::string Value(const char* name) {
    // The variable is stored under a name made from the form and the control's name. That name is
    // a block of its own, which is freed here after the lookup.
    HZN32MID scoped = VarListScopedName(static_cast<uint16_t>(kForm), name);
    const char* v = VarListLookup(dl.formVariables.get(), static_cast<const char*>(HZN32GetMIDData(scoped)));
    HZN32FreeMID(scoped);
    // A missing variable reads differently from an empty one. Unchecking the last option leaves
    // "", while a select that never had a value stored gives "<unset>".
    return v != nullptr ? v : "<unset>";
  }
  // The text in the field itself, which runs ahead of the stored value during editing: "hixy"
  // against "hi".
  static std::string Shown(HZN32MID input) { return DrawTextChars(&GetInputData(input)->run); }
  // The offset that shows the focused field's cursor line: unchanged when
  // it is in view, else the line at the nearer edge.
  int16_t OffsetShowing(HZN32MID input, int16_t offset) {
    // Offsets are zero or negative, so the view spans -offset to height - offset in content
    // coordinates. With height 40, offset 0 and a cursor line of height 10 at 100, the result is
    // 40 - 100 - 10 = -70, which puts the line at 30 to 40 on screen. With offset -150 and the
    // line at 20, it is -20, which puts the line at the top.
    const int32_t top = InputCursorY(input);
    if (top < -offset) return static_cast<int16_t>(-top);
    if (top + LineHeight() > dl.viewport.height - offset) {
      return static_cast<int16_t>(dl.viewport.height - top - LineHeight());
    }
    return offset;
  }

  DisplayList dl{};
};

TEST_F(FormKeysTest, ATextFieldStoresWhatWasTypedWhenEditingEnds) {
  struct Case {
    const char* name;
    Attrs attributes;
    const char* keys;
    const char* stored;
    const char* shown;
    bool editing;
    // The characters the field turned away, in the order they were typed.
    std::vector<int> refused;
  };
  // In the last case the mask "NN" has two places: 1 takes the first, x is refused, 2 takes the
  // second, and 3 is refused because no place is left.
  const std::vector<Case> cases = {
      {"nothing typed keeps the initial value", {{"value", "hi"}}, "", "hi", "hi", false, {}},
      {"typing and the select action", {}, "{A}ab{A}", "ab", "ab", false, {}},
      {"a character starts editing", {}, "z{A}", "z", "z", false, {}},
      {"still editing: not stored yet", {{"value", "hi"}}, "{A}xy", "hi", "hixy", true, {}},
      {"side down leaves the field", {}, "{A}ab{V}", "ab", "ab", false, {}},
      {"the tab key leaves the field", {}, "{A}ab{T}", "ab", "ab", false, {}},
      {"maxlength refuses the fourth character", {{"maxlength", "3"}}, "{A}abcd{A}", "abc", "abc", false, {'d'}},
      {"a format refuses what its mask does not take", {{"format", "NN"}}, "{A}1x23{A}", "12", "12", false,
       {'x', '3'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attrs attributes = c.attributes;
    attributes["name"] = "q";
    const int input = AddInput(0, attributes);
    // A second field in the same list gives the side down and tab keys another control to move to.
    AddInput(30, {{"name", "other"}});
    Focus(input);
    // The record is shared by the cases, so what an earlier one refused must be dropped before the
    // keys are sent.
    Refused().clear();
    Send(c.keys);
    EXPECT_EQ(Value("q"), c.stored);
    EXPECT_EQ(Shown(At(input)), c.shown);
    EXPECT_EQ(InputIsEditing(At(input)) != 0, c.editing);
    EXPECT_EQ(Refused(), c.refused);
    DispListClear(&dl, 0, 0);
    // The next case uses the same control names and expects its field in a list without the
    // earlier ones.
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    dl.viewport.height = 40;
  }
}

TEST_F(FormKeysTest, SelectsStoreTheirOptionsWhenTheirListCloses) {
  struct Case {
    const char* name;
    uint32_t kind;
    std::vector<int> checked;
    const char* keys;
    const char* value;
    const char* index;
    bool open;
  };
  // The accept key opens either kind. In an open pop-up it then picks the focused option and
  // closes the list, and clear drops the move. In a multiple select it toggles the focused option
  // and leaves the list open, so those cases end with clear, which keeps the checks.
  const std::vector<Case> cases = {
      {"a pop-up starts with its focused option", kSelectPopup, {}, "", "a", "1", false},
      {"open, down: not stored while open", kSelectPopup, {}, "{A}{D}", "a", "1", true},
      {"open, down, accept", kSelectPopup, {}, "{A}{D}{A}", "b", "2", false},
      {"open, down, clear goes back", kSelectPopup, {}, "{A}{D}{D}{C}", "a", "1", false},
      {"open twice, down each time", kSelectPopup, {}, "{A}{D}{A}{A}{D}{A}", "c", "3", false},
      {"a multiple select starts with its checked options", kSelectMultiple, {0, 2}, "", "a;c", "1;3", false},
      // Checked the third, then the first: document order all the same.
      {"checking keeps document order", kSelectMultiple, {}, "{A}{D}{D}{A}{U}{U}{A}{C}", "a;c", "1;3", false},
      {"unchecking the middle one", kSelectMultiple, {0, 1, 2}, "{A}{D}{A}{C}", "a;c", "1;3", false},
      {"unchecking the only one", kSelectMultiple, {1}, "{A}{D}{A}{C}", "", "", false},
      // Never checked: no variable is made.
      {"checking twice is unchecking", kSelectMultiple, {}, "{A}{A}{A}{C}", "<unset>", "<unset>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int select = AddSelect(c.kind, 0, {{"name", "s"}, {"iname", "i"}}, {"a", "b", "c"}, c.checked);
    Focus(select);
    Send(c.keys);
    EXPECT_EQ(Value("s"), c.value);
    EXPECT_EQ(Value("i"), c.index);
    EXPECT_EQ(ListSelectOpenFlag(At(select)) != 0, c.open);
    // The options must be cleared before dl, since the select is reached through it.
    ListSelect* s = ListSelectOf(At(select));
    DispListClear(&s->options, 0, 0);
    DispListClear(&dl, 0, 0);
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    dl.viewport.height = 40;
  }
}

TEST_F(FormKeysTest, CheckBoxesAndRadioButtonsToggleAndStoreOnTheSelectAction) {
  const int box = AddButton(kTypeCheckBox, 0, {{"name", "c"}});
  const int first = AddButton(kTypeRadio, 12, {{"name", "r"}, {"value", "1"}});
  const int second = AddButton(kTypeRadio, 24, {{"name", "r"}, {"value", "2"}});
  struct Step {
    int focus;
    const char* c;
    const char* r;
  };
  // The steps build on one another. A box without a value attribute stores "on", and unchecking it
  // stores an empty value instead of removing the variable. Accepting a radio button that is
  // already checked leaves it checked.
  const std::vector<Step> steps = {
      {box, "on", "<unset>"}, {box, "", "<unset>"}, {first, "", "1"}, {second, "", "2"}, {second, "", "2"}};
  for (size_t k = 0; k < steps.size(); ++k) {
    Focus(steps[k].focus);
    Send("{A}");
    EXPECT_EQ(Value("c"), steps[k].c) << k;
    EXPECT_EQ(Value("r"), steps[k].r) << k;
  }
  // The two buttons share the name r, so checking the second has unchecked the first.
  EXPECT_EQ(DrawableCheckedState(At(first)), 0);
  EXPECT_EQ(DrawableCheckedState(At(second)), 1);
}

TEST_F(FormKeysTest, SubmittingTheFormAfterTheKeysGivesEveryControlsPairs) {
  // Room for all three controls at once; the last one ends at 52.
  dl.viewport.height = 80;
  const int input = AddInput(0, {{"name", "q"}});
  const int popup = AddSelect(kSelectPopup, 30, {{"name", "s"}}, {"a", "b"});
  const int multiple = AddSelect(kSelectMultiple, 42, {{"name", "m"}}, {"x", "y", "z"});
  Focus(input);
  Send("{A}ab{A}");
  Focus(popup);
  Send("{A}{D}{A}");
  Focus(multiple);
  Send("{A}{D}{D}{A}{U}{U}{A}{C}");
  HZN32MID fields = MemNewStringMID("");
  HZN32MID kinds = MemNewStringMID("");
  // Both strings start empty and are passed by the address of their handles.
  DispListCollectValues(&dl, nullptr, kForm, &fields, &kinds);
  // Pairs follow the order of the controls in the list. The multiple select gives one pair for
  // each checked option, so three controls make four pairs, matched by four letters in kinds.
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(fields)), "q=ab&s=b&m=x&m=z");
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(kinds)), "nnnn");
  HZN32FreeMID(fields);
  HZN32FreeMID(kinds);
}

// Option values where one is a part of another are told apart.
TEST_F(FormKeysTest, AMultipleSelectTellsApartValuesThatContainEachOther) {
  const int select = AddSelect(kSelectMultiple, 0, {{"name", "s"}}, {"ab", "a", "b"});
  Focus(select);
  Send("{A}{A}{D}{A}{C}");  // "ab" checked, then "a"
  EXPECT_EQ(Value("s"), "ab;a");
  // The focus is still on "a" when the list opens again, so one step up reaches "ab".
  Send("{A}{U}{A}{C}");  // "ab" unchecked again
  // Treating the stored "ab;a" as plain text to search would also find "a" inside "ab"; the result
  // must be the whole value "a".
  EXPECT_EQ(Value("s"), "a");
}

TEST_F(FormKeysTest, AResetGivesTheFieldItsInitialTextAndKeepsTheSelectsValues) {
  const int input = AddInput(0, {{"name", "q"}, {"value", "hi"}});
  const int select = AddSelect(kSelectPopup, 30, {{"name", "s"}}, {"a", "b"});
  Focus(input);
  Send("{A}yo{A}");
  // Editing goes on at the end of the initial text, so "yo" follows "hi".
  EXPECT_EQ(Value("q"), "hiyo");
  Focus(select);
  Send("{A}{D}{A}");
  EXPECT_EQ(Value("s"), "b");
  DispListResetForm(&dl, kForm);
  EXPECT_EQ(Value("q"), "hi");
  EXPECT_EQ(Shown(At(input)), "hi");
  EXPECT_EQ(Value("s"), "b");
}

TEST_F(FormKeysTest, TheFocusedFieldsCursorLineIsScrolledIntoView) {
  struct Case {
    const char* name;
    int16_t y;
    int16_t offset;
    Event event;
    bool moves;
    Attrs attributes = {};
  };
  // Long enough to wrap over several lines, so that the cursor line at the end of the text lies
  // below a view of 40.
  const std::string words = "one two three four five six seven eight nine ten eleven twelve thirteen";
  const std::vector<Case> cases = {
      {"a character in a field below the view", 100, 0, {2, 'x'}, true},
      {"a character in a field above the view", 20, -150, {2, 'x'}, true},
      {"a character in a field in view", 10, 0, {2, 'x'}, false},
      {"the input-changed event for a field below", 120, -20, {104, 0}, true},
      {"the input-changed event for a field above", 40, -100, {104, 0}, true},
      // Taller than the view: its last line is below it.
      {"the select action on a tall field", 0, 0, {1, kKeyMenuAlt}, true, {{"rows", "6"}, {"value", words}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Attrs attributes = c.attributes;
    attributes["name"] = "q";
    const int input = AddInput(c.y, attributes);
    // Makes the content much taller than the view, so that starting offsets such as -150 lie
    // within it.
    Grow(300);
    dl.viewport.offset = c.offset;
    Focus(input);
    // Sent directly and not through Send, because Keys has no letter for the class 104 event.
    DispListHandleEvent(&dl, static_cast<int16_t>(c.event.eventClass), c.event.code);
    // The expected offset is worked out after the event, from where the cursor line is now, but
    // starting from the offset the case began with.
    EXPECT_EQ(dl.viewport.offset, OffsetShowing(At(input), c.offset));
    EXPECT_EQ(dl.viewport.offset != c.offset, c.moves);
    // Adding the offset turns the content position into a screen position. This checks that the
    // line is wholly visible without relying on OffsetShowing.
    const int32_t top = InputCursorY(At(input)) + dl.viewport.offset;
    EXPECT_GE(top, 0);
    EXPECT_LE(top + LineHeight(), dl.viewport.height);
    const int16_t* fore = DispListFore(&dl);
    EXPECT_NE(std::find(fore, fore + dl.foreCount, input), fore + dl.foreCount);  // the arrays were rebuilt
    DispListClear(&dl, 0, 0);
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    dl.viewport.height = 40;
  }
  // Another focused kind leaves the offset alone.
  const int select = AddSelect(kSelectPopup, 200, {{"name", "s"}}, {"a"});
  // The select lies at 200, far below the view, so an unchanged offset shows that the focused kind
  // decides and not the position.
  Focus(select);
  EXPECT_EQ(DispListShowInput(&dl), 0);
  EXPECT_EQ(dl.viewport.offset, 0);
}

}  // namespace
