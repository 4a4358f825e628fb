// Form values: the fields text of a submitted form (read back by Python's
// urllib), the ";" lists of check boxes, the option state of selects, and
// the page object that brings back focus, position and entry mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/core/util/var_list.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/form_values.h"
#include "layout_fixture.h"

namespace {

using layout_testing::LayoutFixture;
using layout_testing::Attributes;


std::string Text(HZN32MID mid) { return mid != kNoMID ? static_cast<const char*>(HZN32GetMIDData(mid)) : "<none>"; }

// The tests build their pages by hand on this one display list: Add and Input append drawables
// whose attributes come from a table keyed by element, and the form functions are then called with
// the indices they return.
class FormValuesTest : public LayoutFixture {
 protected:
  void SetUp() override {
    LayoutFixture::SetUp();
    LayoutNeighbours n;
    n.DefaultLineHeight = [](int16_t) -> int16_t { return 10; };
    n.SettingGetBool = [](const char*) { return 1; };
    layout_testing::AnswerAttributesFromTable(&n);
    layout_InstallNeighbours(n);
    DispListRequest request;
    DispListInit(&dl, 0, &request, 0);
    dl.viewport.height = 60;
  }
  void TearDown() override {
    DispListClear(&dl, 0, 0);
    LayoutFixture::TearDown();
  }

  // Elements are numbered from 1 in the order of adding, so index i has element i + 1 and
  // Attributes()[1] belongs to index 0. The attributes go in before the drawable exists, so that a
  // lookup while it is created or added finds them.
  int Add(uint32_t kind, int16_t y, uint16_t flags, std::map<std::string, std::string> attributes) {
    const WbxmlPos element = static_cast<WbxmlPos>(dl.m_numElems + 1);
    Attributes()[element] = std::move(attributes);
    HZN32MID d = DrawableNew(nullptr, kind, element);
    DrawableHeader* h = DrawableAt(d);
    h->m_y = y;
    h->m_height = 10;
    h->m_flags = flags;
    if (kind == kTypeString) GetStringData(d)->run.m_numBreaks = 1;
    DispListAddItem(&dl, d);
    // The content height follows the lowest bottom edge: a drawable at y 200 makes it 210, and one
    // added higher up afterwards leaves it alone.
    dl.viewport.contentHeight = std::max<int16_t>(dl.viewport.contentHeight, static_cast<int16_t>(y + 10));
    return dl.m_numElems - 1;
  }
  // The entry is handed to the drawable, which holds it from there on; the tests do not free it.
  // As this follows Add, the text is not yet there while the item is being added.
  int Input(int16_t y, const char* name, const char* text) {
    const int i = Add(kTypeInput, y, kDrawFocusable, {{"name", name}});
    HZN32MID entry = EntryCreateSimple(0, 0, 4000);
    EntrySetText(entry, text);
    GetInputData(DispListItemAt(&dl, i))->entry.set(entry);
    return i;
  }
  HZN32MID At(int i) { return DispListItemAt(&dl, i); }
  // An unset variable reads as "<unset>" and one set to nothing as "", a difference the removal of
  // list values depends on.
  std::string Variable(const char* name) {
    const char* v = VarListLookup(dl.pageVariables.get(), name);
    return v != nullptr ? v : "<unset>";
  }

  DisplayList dl{};
};

// Five controls give three pairs: the text input, the checked box without a value attribute as
// "on", and the hidden input. The radio button is disabled and unchecked and gives neither a pair
// nor a kind letter.
TEST_F(FormValuesTest, ASubmittedFormGivesEscapedPairsThatUrllibReadsBack) {
  Input(0, "q", "ab");
  const int box = Add(kTypeCheckBox, 12, kDrawFocusable, {{"name", "c"}});
  GetButtonData(At(box))->checked = 1;
  Add(kTypeCheckBox, 24, kDrawFocusable, {{"name", "off"}});  // unchecked: no pair
  Add(kTypeInputHidden, 0, 0, {{"name", "x y"}, {"value", "a b&c=d/\xC3\xA9"}});
  Add(kTypeRadio, 36, kDrawFocusable | kDrawDisabled, {{"name", "r"}, {"value", "1"}});
  HZN32MID fields = MemNewStringMID("");
  HZN32MID kinds = MemNewStringMID("");
  DispListCollectValues(&dl, nullptr, 0, &fields, &kinds);
  const std::string text = Text(fields);
  // "q=ab", "&" and "c=on" make nine characters. The escaped pair after them is left to Python, so
  // the test fixes what is read back and not how it is spelled.
  EXPECT_EQ(text.substr(0, 9), "q=ab&c=on");
  EXPECT_EQ(Text(kinds), "nnn");
  // The single quotes keep the shell from acting on the "&" between pairs, which works because no
  // value here contains a single quote.
  const std::string cmd = "python3 -c \"import sys,urllib.parse;print(urllib.parse.parse_qsl(sys.argv[1]))\" '" + text + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  EXPECT_STREQ(line, "[('q', 'ab'), ('c', 'on'), ('x y', 'a b&c=d/\xC3\xA9')]\n");
  HZN32FreeMID(fields);
  HZN32FreeMID(kinds);
}

TEST_F(FormValuesTest, ListItemsGiveTheirValuesAndOptionNumbers) {
  LayoutNeighbours n = layout_Neighbours();
  n.ListItemSelect = [](HZN32MID) -> WbxmlPos { return 100; };
  layout_InstallNeighbours(n);
  // The three items answer with the same select element, 100, well away from the numbers 1 to 3
  // that Add gives out. Its name receives the values and its iname the option numbers.
  Attributes()[100] = {{"name", "s"}, {"iname", "i"}};
  const char* values[] = {"x", "y", "z"};
  for (int k = 0; k < 3; ++k) {
    const int item = Add(kTypeListItem, static_cast<int16_t>(k * 12), kDrawFocusable, {{"value", values[k]}});
    ButtonData* b = GetButtonData(At(item));
    // Marker kind 9 collects the checked items as a multiple choice does. The counter is the
    // option number from 1, so with the second item unchecked the two variables read "x;z" and
    // "1;3".
    b->markerKind = 9;
    b->counter = static_cast<int16_t>(k + 1);
    b->checked = k != 1;
  }
  HZN32MID fields = MemNewStringMID("");
  HZN32MID kinds = MemNewStringMID("");
  HZN32MID target = VarListNew();
  auto value = [&](const char* name) {
    const char* v = VarListLookup(target, name);
    return std::string(v != nullptr ? v : "<unset>");
  };
  DispListCollectValues(&dl, &target, 0, &fields, &kinds);
  EXPECT_EQ(Text(fields), "s=x&s=z");
  EXPECT_EQ(Text(kinds), "nn");
  EXPECT_EQ(value("s"), "x;z");
  EXPECT_EQ(value("i"), "1;3");
  // A single-choice list gives the row the walk stands on.
  for (int k = 0; k < 3; ++k) GetButtonData(At(k))->markerKind = 11;
  // Item 1 is the unchecked "y". That it is given all the same shows that for kind 11 the focus
  // decides and not the checked mark.
  dl.focus = 1;
  VarListClear(target);
  DispListCollectValues(&dl, &target, 0, nullptr, nullptr);
  EXPECT_EQ(value("s"), "y");
  EXPECT_EQ(value("i"), "2");
  HZN32FreeMID(target);
  HZN32FreeMID(fields);
  HZN32FreeMID(kinds);
}

TEST_F(FormValuesTest, AFileDataInputIsKindFAndTheKindsTextGrows) {
  HZN32MID fields = MemNewStringMID("");
  HZN32MID kinds = MemNewStringMID("");
  // Call 3 passes no value and still makes the pair "n="; call 7 alone sets the file mark. Both
  // handles go by address, as the texts grow far beyond the empty strings they start as.
  for (int i = 0; i < 25; ++i) FormAppendField("n", i == 3 ? nullptr : "v", &fields, &kinds, i == 7);
  const std::string k = Text(kinds);
  ASSERT_EQ(k.size(), 25u);
  EXPECT_EQ(k[7], 'f');
  EXPECT_EQ(k.find('f'), 7u);
  EXPECT_EQ(Text(fields).substr(0, 16), "n=v&n=v&n=v&n=&n");
  HZN32FreeMID(fields);
  HZN32FreeMID(kinds);
}

TEST_F(FormValuesTest, CheckBoxListsAddOnceAndCutOneNeighbouringSeparator) {
  const int box = Add(kTypeCheckBox, 0, kDrawFocusable, {{"name", "c"}});
  GetButtonData(At(box))->checked = 1;
  DispListStoreValue(&dl, box);
  DispListStoreValue(&dl, box);
  EXPECT_EQ(Variable("c"), "on");
  // A removed value takes one separator with it: "x;y;z" without "y" is "x;z" and not "x;;z", and
  // without "z" no ";" is left at the end. The last row removes a value that is not in the list.
  struct Case {
    const char* before;
    const char* value;
    const char* after;
  } cases[] = {{"x;y;z", "y", "x;z"}, {"x;y;z", "x", "y;z"}, {"x;y;z", "z", "x;y"}, {"x", "x", ""}, {"x;z", "y", "x;z"}};
  for (const Case& c : cases) {
    // Setting a value returns the handle to use from then on, and the removal gets its address; it
    // is stored in the display list again before Variable reads through that list.
    HZN32MID page = VarListSetValue(dl.pageVariables.get(), "v", c.before);
    HZN32MID forms = dl.formVariables.get();
    FormRemoveFromList(c.value, "v", FormTarget{&page, &forms, nullptr, nullptr, 0});
    dl.pageVariables.set(page);
    EXPECT_EQ(Variable("v"), c.after) << c.before << " - " << c.value;
  }
  GetButtonData(At(box))->checked = 0;
  DispListStoreValue(&dl, box);
  EXPECT_EQ(Variable("c"), "");
}

TEST_F(FormValuesTest, OptionStatesFromVariablesAttributesAndDefaults) {
  const std::vector<FormOption> options = {
      {"a", 0, 0, 0, 0, 0}, {"b", 0, 0, 0, 0, 0}, {"c", 0, 0, 0, 0, 0}, {"d", 0, 1, 0, 0, 0}};
  // "a" and "b" are disabled, each by a different field, which leaves "c" as the first option that
  // can be a default.
  const std::vector<FormOption> guarded = {{"a", 0, 0, 0, 1, 0}, {"b", 0, 0, 0, 0, 1}, {"c", 0, 0, 0, 0, 0}};
  struct Case {
    const std::vector<FormOption>* options;
    // In the first row "1;3" marks a and c by number, "b" matches by value and d comes from its
    // selected mark. A single choice with the same sources stops at a. With no source at all, a
    // multiple choice marks nothing.
    FormSelectSources sources;
    int multiple, defaults;
    std::string want;
  } cases[] = {
      {&options, {"1;3", nullptr, nullptr, "b", 1}, 1, 1, "tttt"},   // iname, value and the selected option
      {&options, {"1;3", nullptr, nullptr, "b", 1}, 0, 1, "tfff"},   // single choice: the first match
      {&options, {nullptr, "0", nullptr, "b", 1}, 0, 1, "ffff"},     // ivalue 0 selects nothing
      {&options, {nullptr, nullptr, "c", nullptr, 1}, 0, 0, "fftf"}, // the name variable's value
      {&options, {nullptr, nullptr, nullptr, nullptr, 0}, 0, 0, "ffft"},
      {&options, {nullptr, nullptr, nullptr, nullptr, 1}, 0, 0, "tfff"},  // named: no selected attributes
      {&guarded, {nullptr, nullptr, nullptr, nullptr, 0}, 0, 1, "fft"},   // the first option not disabled
      {&guarded, {nullptr, nullptr, nullptr, nullptr, 0}, 1, 1, "fff"},
  };
  for (const Case& c : cases) {
    const std::vector<char> state = FormOptionState(*c.options, c.sources, c.multiple, c.defaults);
    EXPECT_EQ(std::string(state.begin(), state.end()), c.want);
  }
}

TEST_F(FormValuesTest, InitialValuesComeFromVariablesThenAttributes) {
  const int named = Input(0, "q", "");
  const int plain = Add(kTypeInput, 12, kDrawFocusable, {{"value", "  two \n words "}});
  const int box = Add(kTypeCheckBox, 24, kDrawFocusable, {{"name", "c"}, {"checked", "checked"}});
  const int radio = Add(kTypeRadio, 36, kDrawFocusable, {{"name", "r"}, {"value", "2"}, {"checked", "checked"}});
  Attributes()[1]["value"] = "default";
  std::string text;
  // The start value is neither 0 nor 1, so a call that wrote nothing would fail the first
  // comparison.
  int checked = -1;
  HZN32MID page = dl.pageVariables.get();
  VarListClear(page);  // as before the controls stored their values
  // A named input without its variable takes its value only with defaults.
  EXPECT_EQ(FormInputInitialValue(At(named), page, kNoMID, nullptr, nullptr, 0, 0, &text), 0);
  EXPECT_EQ(FormInputInitialValue(At(named), page, kNoMID, nullptr, nullptr, 0, 1, &text), 1);
  EXPECT_EQ(text, "default");
  EXPECT_EQ(FormInputInitialValue(At(named), page, kNoMID, nullptr, nullptr, 1, 1, &text), 0);  // no fallback
  EXPECT_EQ(FormInputInitialValue(At(plain), page, kNoMID, nullptr, nullptr, 0, 0, &text), 1);
  // Blanks at both ends go, and the run around the line break becomes one space. This input has no
  // name, so it uses its attribute without the defaults flag.
  EXPECT_EQ(text, "two words");
  // A variable of 2000 characters gives its first 1024.
  page = VarListSetValue(page, "q", std::string(2000, 'x').c_str());
  dl.pageVariables.set(page);
  EXPECT_EQ(FormInputInitialValue(At(named), page, kNoMID, nullptr, nullptr, 0, 0, &text), 1);
  EXPECT_EQ(text.size(), 1024u);
  // Check boxes and radio buttons.
  FormInputInitialValue(At(box), page, kNoMID, &checked, nullptr, 0, 0, nullptr);
  EXPECT_EQ(checked, 0);
  FormInputInitialValue(At(box), page, kNoMID, &checked, nullptr, 0, 1, nullptr);
  EXPECT_EQ(checked, 1);
  page = VarListSetValue(page, "r", "1");
  dl.pageVariables.set(page);
  FormInputInitialValue(At(radio), page, kNoMID, &checked, nullptr, 0, 1, nullptr);
  EXPECT_EQ(checked, 0);  // its variable exists and names another button
  // The variable is a ";" list in which the box's "on" is the second entry; comparing the whole
  // text would miss it.
  page = VarListSetValue(page, "c", "x;on");
  dl.pageVariables.set(page);
  FormInputInitialValue(At(box), page, kNoMID, &checked, nullptr, 0, 0, nullptr);
  EXPECT_EQ(checked, 1);
  // A list item reads the option state by its option number.
  const int item = Add(kTypeListItem, 48, kDrawFocusable, {});
  GetButtonData(At(item))->counter = 3;
  const std::vector<char> state = {'f', 'f', 't'};
  FormInputInitialValue(At(item), page, kNoMID, &checked, &state, 0, 0, nullptr);
  EXPECT_EQ(checked, 1);
  // Option 3 read state[2] just before. Number 9 lies past the three entries and must give
  // unchecked.
  GetButtonData(At(item))->counter = 9;
  FormInputInitialValue(At(item), page, kNoMID, &checked, &state, 0, 0, nullptr);
  EXPECT_EQ(checked, 0);
}

TEST_F(FormValuesTest, GoingBackRestoresFocusPositionAndEntryMode) {
  for (int i = 0; i < 10; ++i) Add(kTypeString, static_cast<int16_t>(i * 20), kDrawFocusable, {});
  const int input = Input(200, "q", "hello");
  // With the offset at -160 the input at y 200 stands 40 below the top of the window. That
  // distance is what gets saved, not the offset.
  dl.viewport.offset = -160;
  DispListRebuildArrays(&dl);
  dl.focus = static_cast<int16_t>(input);
  dl.flags |= kListFocusSettled;
  GetInputData(At(input))->editFlags = kInputEditing;
  HZN32MID object = PageObjectCreate(&dl, 1);
  const PageObject* po = static_cast<const PageObject*>(HZN32GetMIDData(object));
  EXPECT_EQ(po->savedState, kSavedEditing);
  EXPECT_EQ(po->savedPosition, 40);
  EXPECT_STREQ(VarListLookup(po->variables.get(), "q"), "hello");

  // The page is laid out again, one line lower.
  GetInputData(At(input))->editFlags = 0;
  for (int i = 0; i < dl.m_numElems; ++i) DrawableAt(At(i))->m_y = static_cast<int16_t>(DrawableAt(At(i))->m_y + 5);
  // The input now lies at 205, so keeping it 40 below the top takes an offset of -165. A content
  // height of 400 over a window of 60 leaves room for that.
  dl.viewport.contentHeight = 400;
  dl.viewport.offset = 0;
  dl.focus = -1;
  dl.flags = 0;
  DispListRestoreState(&dl, object);
  EXPECT_EQ(dl.focus, input);
  EXPECT_EQ(dl.viewport.offset, 40 - 205);
  EXPECT_TRUE(InputIsEditing(At(input)));
  EXPECT_NE(dl.flags & kListFocusSettled, 0);

  // A saved drawable with another element keeps only the index.
  PageObject* edit = static_cast<PageObject*>(HZN32GetMIDData(object));
  // The input has element 11, so 99 no longer matches. The saved index still gives the focus, but
  // the position is not applied and the offset stays 0.
  edit->savedElement = 99;
  dl.viewport.offset = 0;
  DispListRestoreState(&dl, object);
  EXPECT_EQ(dl.focus, input);
  EXPECT_EQ(dl.viewport.offset, 0);
  PageObjectRelease(object);
}

TEST_F(FormValuesTest, APageWithoutFocusSavesItsFirstVisibleDrawable) {
  Add(kTypeString, 0, 0, {});
  Add(kTypeString, 30, 0, {});
  // The first drawable now spans -25 to -15, above the window, and the second starts at 30 - 25 =
  // 5.
  dl.viewport.offset = -25;
  DispListRebuildArrays(&dl);
  HZN32MID object = PageObjectCreate(&dl, 0);
  const PageObject* po = static_cast<const PageObject*>(HZN32GetMIDData(object));
  EXPECT_EQ(po->savedState, kSavedFirstVisible);
  EXPECT_EQ(po->savedIndex, 1);
  EXPECT_EQ(po->savedPosition, 5);
  PageObjectRelease(object);
}

TEST_F(FormValuesTest, ThePluginListTakesAUseOfEachInfoAndRefusesNone) {
  HZN32MID object = PageObjectCreate(&dl, 0);
  PageObject* po = static_cast<PageObject*>(HZN32GetMIDData(object));
  HZN32MID info = MemNewStringMID("plugin");
  // Adding takes a use of its own, so the info goes from one use to two until the page object is
  // released. kNoMID is reported and leaves the count at 1.
  PluginStatesAdd(&po->plugins, info);
  PluginStatesAdd(&po->plugins, kNoMID);
  EXPECT_EQ(po->plugins.count, 1u);
  EXPECT_EQ(HZN32MemGetUseCount(info), 2u);
  ASSERT_FALSE(layout_testing::Asserts().empty());
  EXPECT_NE(layout_testing::Asserts().back().find("pluginInfoMID != kNoMID"), std::string::npos);
  PageObjectRelease(object);
  EXPECT_EQ(HZN32MemGetUseCount(info), 1u);

  // A count beyond the handle's entries is reported and only the entries
  // there are released.
  object = PageObjectCreate(&dl, 0);
  po = static_cast<PageObject*>(HZN32GetMIDData(object));
  PluginStatesAdd(&po->plugins, info);
  po->plugins.count = 5;
  // The report about kNoMID is still recorded; it is cleared so that the check below sees the one
  // made by this release.
  layout_testing::Asserts().clear();
  PageObjectRelease(object);
  ASSERT_FALSE(layout_testing::Asserts().empty());
  EXPECT_NE(layout_testing::Asserts().back().find("states->count =="), std::string::npos);
  EXPECT_EQ(HZN32MemGetUseCount(info), 1u);
  HZN32FreeMID(info);
}

}  // namespace
