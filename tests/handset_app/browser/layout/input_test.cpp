// Input drawables over the real text entry: the entry settings the markup
// gives, creation, switching editing on and off, the keys, line scrolling
// and where the cursor line is drawn.
#include "handset_app/browser/layout/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/browser/core/ui/ui.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_draw.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/form_values.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/layout/text_draw.h"
#include "handset_app/browser/markup/compiler/markup_compiler.h"
#include "tests/handset_app/browser/layout/input_fixture.h"

namespace {

using layout_testing::Call;
using layout_testing::Calls;
using layout_testing::Attributes;
using layout_testing::Refused;
using Attrs = layout_testing::ElementAttrs;

// An odd value returned for kInputClearColour alone, with 0 for other indexes, so the background
// recorded at creation proves which colour was asked for.
constexpr uint32_t kClear = 0xC0FFEE;
constexpr int16_t kCursorWidth = 2;

// Puts fields over the real text entry, with a fixed cursor size and with element attributes
// answered from Attributes(). A test makes a field, sends it keys with Key() or calls the Input
// functions directly, then compares the entry's text, the laid out run and the InputData, which
// have to stay in step.
class InputTest : public layout_testing::InputFixture {
 protected:
  void SetUp() override {
    // The base goes first: it creates the heap and installs the drawing recorders. The copy of the
    // device operations taken next keeps those recorders and adds to them.
    InputFixture::SetUp();
    BrowserDevOps ops = browser_DevOps();
    wctr_InputModesFill(&ops);
    layout_testing::RecordRefusedKeys(&ops);
    ops.DevGetClearColor = [](int index) -> uint32_t { return index == kInputClearColour ? kClear : 0; };
    ops.DevIFontCursorMeasure = [](const void*, int16_t* width, int16_t* baseline, int16_t* height) {
      *width = kCursorWidth;
      *baseline = 9;
      *height = 12;
    };
    // The additions work on a local copy until this call. It stands before TextEntryInstall() so
    // that the entry is installed over the finished set.
    browser_InstallDevOps(ops);
    TextEntryInstall();
    // A fresh set with just the two element lookups filled in. It replaces the one the base
    // installed, and a test that needs more neighbours copies the installed set and adds to it.
    LayoutNeighbours n;
    layout_testing::AnswerAttributesFromTable(&n);
    layout_InstallNeighbours(n);
  }
  // The null text pointer asks for the cursor index alone, so no text has to be given back.
  static int Cursor(HZN32MID d) { return EntryGetTextAndCursor(GetInputEntry(d), nullptr); }
  // What a key did: "used" is what InputHandleEvent() returned, and "move" is the way the focus
  // should go, -1 up, 1 down and 0 for staying.
  struct Outcome {
    int used;
    int move;
  };
  // Sends one event straight to the field, without a display list. Class 1 carries key codes and
  // class 2 characters; the change and relayout results are dropped, so tests look at the run
  // itself to see a new layout.
  static Outcome Key(HZN32MID d, uint32_t code, uint16_t eventClass = 1) {
    int16_t change = 0;
    int relayout = 0, move = 0;
    const int used = InputHandleEvent(d, eventClass, code, &change, &relayout, &move, nullptr);
    return {used, move};
  }
  // A field whose text breaks into three lines of one word, two lines high.
  HZN32MID ThreeLinesTwoHigh() {
    // The width holds "aaa " and two spare pixels, so a second word has to break. The height holds
    // two line steps, so with three lines the first line shown can be 0 or 1.
    const int16_t step = static_cast<int16_t>(LineHeight() + kLineSpacing);
    HZN32MID d = Make({{"value", "aaa bbb ccc"}}, static_cast<int16_t>(W("aaa ") + 2 * kInsetInput + 2),
                      static_cast<int16_t>(2 * kInsetInput + 2 * step));
    return d;
  }

};

TEST_F(InputTest, TheMarkupGivesTheEntrySettingsInTheTablesOrder) {
  // Flags are compared whole, so a row also fails on a bit that it does not list.
  struct Case {
    Attrs attributes;
    uint16_t flags;
    uint32_t fieldType;
    int16_t maxLength;
  };
  // The flags of a field that says nothing about empty values. "emptyok" set to "true" drops the
  // unsaid bit, "false" drops both, and an unknown word such as "maybe" counts as not given.
  const uint16_t none = kEntryMayBeEmpty | kEntryEmptyUnsaid;
  // Unknown values fall back to what an absent attribute gives: "istyle" 9 adds no flag and
  // "maxlength" of "many" stays at -1. "istyle" and "mode" add up: 1 with "word" gives 8 and 4 on
  // top of the empty value flags.
  const std::vector<Case> cases = {
      {{}, none, 0, -1},
      {{{"type", "PassWord"}}, static_cast<uint16_t>(kEntryMasked | none), 0, -1},
      {{{"type", "phonenum"}}, none, 1, -1},
      {{{"vuda-www-input", "TRUE"}}, static_cast<uint16_t>(kEntryUrlField | none), 0, -1},
      {{{"vuda-www-input", "no"}}, none, 0, -1},
      {{{"emptyok", "false"}}, 0, 0, -1},
      {{{"emptyok", "true"}}, kEntryMayBeEmpty, 0, -1},
      {{{"emptyok", "maybe"}}, none, 0, -1},
      {{{"mode", "hk"}}, static_cast<uint16_t>(none | 16), 0, -1},
      {{{"mode", "katakana"}}, static_cast<uint16_t>(none | 512), 0, -1},
      {{{"mode", "N"}}, static_cast<uint16_t>(none | 32), 0, -1},       // any case
      {{{"mode", "T"}}, static_cast<uint16_t>(none | 4096), 0, -1},     // any case
      {{{"mode", "S"}}, none, 0, -1},                                   // exact only
      {{{"mode", "A"}}, static_cast<uint16_t>(none | 2048), 0, -1},
      {{{"mode", "Aa"}}, static_cast<uint16_t>(none | 1024), 0, -1},
      {{{"istyle", "3"}}, static_cast<uint16_t>(none | 64), 0, -1},
      {{{"istyle", "1"}, {"mode", "word"}}, static_cast<uint16_t>(none | 8 | 4), 0, -1},
      {{{"istyle", "9"}}, none, 0, -1},
      {{{"maxlength", "12"}}, none, 0, 12},
      {{{"maxlength", "many"}}, none, 0, -1},
  };
  for (const Case& c : cases) {
    // No style context is passed, so the attributes alone decide. Element() gives each row a
    // position of its own, and earlier rows cannot leak into it.
    const InputEntrySettings s = InputEntrySettingsOf(Element(c.attributes), nullptr);
    // Names the row by its first attribute in key order; the empty row is caught first because
    // begin() of an empty map must not be read.
    const std::string label = c.attributes.empty() ? "none" : c.attributes.begin()->first + "=" +
                                                                   c.attributes.begin()->second;
    EXPECT_EQ(s.flags, c.flags) << label;
    EXPECT_EQ(s.fieldTypeKey, c.fieldType) << label;
    EXPECT_EQ(s.maxLength, c.maxLength) << label;
  }
  const InputEntrySettings named = InputEntrySettingsOf(Element({{"name", "q"}, {"format", "*N"}}), nullptr);
  EXPECT_EQ(named.name, "q");
  EXPECT_EQ(named.format, "*N");
}

// Style properties come before the attributes they stand for.
TEST_F(InputTest, StylePropertiesGoBeforeTheirAttributes) {
  // The page is compiled for its style properties, which are read through the context. The plain
  // attributes still come from the table filled further down.
  const std::string source =
      "<html><body><input name='a' mode='a' emptyok='true' format='*a' "
      "style='-pcs-input-mode: hk; -wap-input-required: true; -wap-input-format: \"NNN\"'/>"
      "<input name='b' mode='a' style='-wap-input-required: false'/></body></html>";
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(source.size()), 0);
  std::memcpy(HZN32GetMIDData(mid), source.data(), source.size());
  ASSERT_EQ(MarkupCompileText(0, mid), 0);
  // The compiled deck is read from the same block that held the source. It is copied because the
  // block is freed next, and the copy has to live as long as the reader uses it.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(HZN32GetMIDData(mid)),
                             static_cast<const uint8_t*>(HZN32GetMIDData(mid)) + HZN32GetMIDSize(mid));
  HZN32FreeMID(mid);
  WmlDeckReader page;
  ASSERT_EQ(WmlDeckOpen(bytes.data(), bytes.size(), &page), 1);
  StyleContext context;
  context.page = &page;
  std::vector<WbxmlPos> inputs;
  // Walks the tree with a stack of its own and collects the inputs in document order, so that
  // inputs[0] is "a" and inputs[1] is "b".
  std::vector<WbxmlPos> stack{page.reader.Root()};
  while (!stack.empty()) {
    const WbxmlPos e = stack.back();
    stack.pop_back();
    std::string name;
    if (StyleElementTagName(&page, e, &name) && name == "input") inputs.push_back(e);
    std::vector<WbxmlPos> kids;
    for (WbxmlPos c = page.reader.FirstChild(e); c != kWbxmlNoElement; c = page.reader.NextSibling(c)) kids.push_back(c);
    // Children go on in reverse, so the first child is on top and is visited next.
    stack.insert(stack.end(), kids.rbegin(), kids.rend());
  }
  ASSERT_EQ(inputs.size(), 2u);
  // The lookups answer from this table and not from the page, so the attributes are entered again
  // under the compiled positions.
  Attributes()[inputs[0]] = {{"name", "a"}, {"mode", "a"}, {"emptyok", "true"}, {"format", "*a"}};
  Attributes()[inputs[1]] = {{"name", "b"}, {"mode", "a"}};
  const InputEntrySettings first = InputEntrySettingsOf(inputs[0], &context);
  EXPECT_EQ(first.flags, 16);  // "hk"; required, so no empty value and "emptyok" unread
  EXPECT_EQ(first.format, "NNN");
  // "required: false" allows an empty value and also counts as having said so, hence no unsaid
  // bit. With no mode property the "mode" attribute is used.
  const InputEntrySettings second = InputEntrySettingsOf(inputs[1], &context);
  EXPECT_EQ(second.flags, kEntryMayBeEmpty | kEntryHintAlphabet);
}

TEST_F(InputTest, CreationRecordsTheFieldAndItsInitialText) {
  HZN32MID d = Make({{"name", "q"}, {"value", "hello"}});
  const DrawableHeader* h = DrawableAt(d);
  const InputData* in = GetInputData(d);
  EXPECT_EQ(h->m_flags & (kDrawFocusable | kDrawReadOnly | kDrawDisabled), kDrawFocusable);
  // -1 marks a field whose cursor line has not been tracked yet; tracking or scrolling puts a real
  // line here.
  EXPECT_EQ(in->firstLine, -1);
  EXPECT_EQ(in->column, -1);
  EXPECT_EQ(in->background, kClear);
  EXPECT_EQ(in->cursorWidth, kCursorWidth);
  EXPECT_NE(in->style.flags & kTextInput, 0u);
  EXPECT_EQ(in->editFlags, 0);
  EXPECT_NE(in->autofillKey.get(), kNoMID);
  EXPECT_EQ(Text(d), "hello");
  // Breaks count line ends, the last one included, so a text on one line has one break.
  ASSERT_EQ(in->run.m_numBreaks, 1);
  EXPECT_STREQ(DrawTextChars(&in->run), "hello");
  // One line with the insets, the rest of the line wide.
  EXPECT_EQ(h->m_height, 2 * kInsetInput + LineHeight() + kLineSpacing);
  // Width 0 takes what is left of the line: from x 10 to the limit at 210.
  EXPECT_EQ(h->m_width, 200);
  {
    // "maxlength" absent: the entry's own cap.
    EntryLock lock(GetInputEntry(d));
    EXPECT_EQ(lock.get()->maxChars, kEntryMaxChars);
  }

  struct Case {
    Attrs attributes;
    uint32_t contextKind;
    uint16_t flags;
  };
  // A read-only field keeps its focus while a disabled one loses it. Contexts 39 and 40 disable a
  // field without a name, a name keeps the field usable in context 40, and context 41 disables
  // nothing.
  const std::vector<Case> cases = {
      {{{"readonly", ""}}, 0, kDrawFocusable | kDrawReadOnly},
      {{{"disabled", ""}}, 0, kDrawDisabled},
      {{}, 39, kDrawDisabled},
      {{}, 40, kDrawDisabled},
      {{{"name", "n"}}, 40, kDrawFocusable},
      {{}, 41, kDrawFocusable},
  };
  for (const Case& c : cases) {
    HZN32MID e = Make(c.attributes, 0, 0, c.contextKind);
    EXPECT_EQ(DrawableAt(e)->m_flags & (kDrawFocusable | kDrawReadOnly | kDrawDisabled), c.flags)
        << "context " << c.contextKind;
  }
  HZN32MID masked = Make({{"type", "password"}, {"value", "pin"}});
  // The entry keeps the plain text and only the run differs, so code that needs the value has to
  // read the entry and not what is drawn.
  EXPECT_EQ(Text(masked), "pin");
  EXPECT_STRNE(DrawTextChars(&GetInputData(masked)->run), "pin");  // drawn masked
}

TEST_F(InputTest, ReleasingAFieldGivesBackItsEntryAndRun) {
  auto makeAndFree = [&] {
    HZN32MID d = Make({{"name", "q"}, {"value", "some text to keep"}});
    // The field is freed by hand, so it leaves the list that TearDown() would free again.
    made.pop_back();
    DrawableFree(d, kNoMID);
  };
  // One round before measuring lets anything allocated once and then kept settle, so that it does
  // not count as a loss.
  makeAndFree();
  const uint32_t before = HZN32FreeBytes();
  // Five rounds add up even a small block lost each time, which would show as fewer free bytes.
  for (int k = 0; k < 5; ++k) makeAndFree();
  EXPECT_EQ(HZN32FreeBytes(), before);
}

TEST_F(InputTest, TheSelectActionTogglesEditing) {
  HZN32MID d = Make({{"value", "ab"}});
  const InputRect focus{10, 20, 50, 12};
  // The result tells the two directions apart: 0 when editing starts, 1 when it ends.
  EXPECT_EQ(InputActivate(d, &focus), 0);
  EXPECT_TRUE(InputIsEditing(d));
  EXPECT_EQ(GetInputData(d)->editFlags & kInputEditing, kInputEditing);
  // Stands for a field scrolled to its third line; leaving has to bring it back to the top.
  GetInputData(d)->firstLine = 2;
  EXPECT_EQ(InputActivate(d, &focus), 1);  // the window wants a refresh
  EXPECT_FALSE(InputIsEditing(d));
  EXPECT_EQ(GetInputData(d)->firstLine, 0);
  GetInputData(d)->firstLine = -1;
  // Starts at 5 so that the 0 checked below must have been written by the call.
  int16_t change = 5;
  InputToggleEdit(d, nullptr, &change);
  EXPECT_TRUE(InputIsEditing(d));
  EXPECT_EQ(change, 0);
  InputToggleEdit(d, nullptr, &change);
  EXPECT_FALSE(InputIsEditing(d));
  EXPECT_EQ(GetInputData(d)->firstLine, -1);  // only a positive first line goes back
  EXPECT_EQ(Text(d), "ab");

  HZN32MID other = Make({});
  // A drawable of another type has to be turned away by each of these calls with its neutral
  // answer: 0, 0 and -1. The type is put back before the fixture frees the field.
  DrawableAt(other)->m_type = kTypeString;
  EXPECT_EQ(InputActivate(other, &focus), 0);
  EXPECT_EQ(InputIsEditing(other), 0);
  EXPECT_EQ(InputCursorY(other), -1);
  DrawableAt(other)->m_type = kTypeInput;
}

TEST_F(InputTest, EditingSetsTheTopWindowsFlags) {
  UIInit();
  UIOpenWindowTop();
  ASSERT_NE(UIGetTopWindow(), nullptr);
  HZN32MID d = Make({{"value", "ab"}});
  // This field is freed before UIStop(), while its window still exists, so the fixture must not
  // free it as well.
  made.pop_back();
  // Only the low byte is compared, since the window's other context bits are not this test's
  // concern.
  auto flags = [] { return UIGetTopWindow()->contextFlags & 0xFF; };
  InputToggleEdit(d, nullptr, nullptr);
  EXPECT_EQ(flags(), kInputWindowEditing);
  InputToggleEdit(d, nullptr, nullptr);
  EXPECT_EQ(flags(), kInputWindowBrowsing);
  EXPECT_EQ(Key(d, '#').used, 1);  // '#' starts editing
  EXPECT_EQ(flags(), kInputWindowEditing);
  // The side key ends editing and asks for a move up in one step, and the window has to follow at
  // once.
  EXPECT_EQ(Key(d, kKeyVolumeUp).move, -1);
  EXPECT_EQ(flags(), kInputWindowBrowsing);
  DrawableFree(d, kNoMID);
  UIStop();
}

TEST_F(InputTest, TheCurrentModeIsTheEntrysFirstListedMode) {
  HZN32MID d = Make({{"mode", "n"}});
  HZN32MID label = InputCurrentMode(d);
  ASSERT_NE(label, kNoMID);
  // One mode is asked for, matching the single variables passed where a longer list would need
  // arrays.
  int count = 1;
  int16_t icon = 0;
  HZN32MID expected = kNoMID;
  uint16_t flags = 0;
  EntryGetModeList(GetInputEntry(d), &count, &icon, &expected, &flags);
  ASSERT_EQ(count, 1);
  // Compared as text, since the two calls may answer with different blocks. Each answer is then
  // released on its own.
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(label)), static_cast<const char*>(HZN32GetMIDData(expected)));
  DocMemDecUseCount(label);
  DocMemDecUseCount(expected);
  DrawableAt(d)->m_type = kTypeString;
  EXPECT_EQ(InputCurrentMode(d), kNoMID);
  DrawableAt(d)->m_type = kTypeInput;
}

TEST_F(InputTest, KeysAreSharedBetweenTheEntryAndTheFocus) {
  // "refused" lists the keys reported as not legal, and "cursor" is where the text cursor stands
  // before the key; 2 is the end of "ab".
  struct Case {
    const char* name;
    bool readOnly;
    bool editing;
    uint16_t eventClass;
    uint32_t code;
    int used;
    int move;
    bool editingAfter;
    std::vector<int> refused;
    int cursor = 2;
  };
  // Whether an arrow leaves depends on the cursor. Up from index 2 goes to the start and stays, up
  // from 0 leaves with -1, and down at the end leaves with 1. Left at the start is used up but
  // refused. Keys with used 0 are left to the caller.
  const std::vector<Case> cases = {
      {"a digit on a read-only field", true, false, 1, '5', 0, 0, false, {}},
      {"up on a read-only field", true, false, 1, kKeyUp, 0, 0, false, {}},
      {"down on an idle field", false, false, 1, kKeyDown, 0, 0, false, {}},
      {"the left soft key on an idle field", false, false, 1, kListKeySoftLeft, 0, 0, false, {}},
      {"another class", false, true, 14, 0, 0, 0, true, {}},
      {"the left soft key while editing", false, true, 1, kListKeySoftLeft, 0, 0, true, {}},
      {"the tab key while editing", false, true, 1, kKeyTab, 0, 0, true, {}},
      {"the leave key while editing", false, true, 1, kKeyLeave, 0, 0, true, {}},
      {"the symbol key while editing", false, true, 1, kListKeySymbol, 1, 0, true, {}},
      {"side up while editing", false, true, 1, kKeyVolumeUp, 1, -1, false, {}},
      {"side down while editing", false, true, 1, kKeyVolumeDown, 1, 1, false, {}},
      {"up on the only line", false, true, 1, kKeyUp, 1, 0, true, {}},  // to its start
      {"up from the start", false, true, 1, kKeyUp, 1, -1, false, {}, 0},
      {"down at the end", false, true, 1, kKeyDown, 1, 1, false, {}},
      {"left at the start", false, true, 1, kKeyLeft, 1, 0, true, {kKeyLeft}, 0},
      {"a character on an idle field", false, false, 2, 'x', 1, 0, true, {}},
  };
  for (const Case& c : cases) {
    HZN32MID d = Make({{"value", "ab"}});
    if (c.readOnly) DrawableAt(d)->m_flags |= kDrawReadOnly;
    if (c.editing) InputToggleEdit(d, nullptr, nullptr);
    // The cursor is placed after the switch to editing, so the key meets exactly the position of
    // the row. The refusals are cleared last, so that they are the key's alone.
    EntrySetCursorIndex(GetInputEntry(d), c.cursor);
    Refused().clear();
    const Outcome o = Key(d, c.code, c.eventClass);
    EXPECT_EQ(o.used, c.used) << c.name;
    EXPECT_EQ(o.move, c.move) << c.name;
    EXPECT_EQ(InputIsEditing(d) != 0, c.editingAfter) << c.name;
    EXPECT_EQ(Refused(), c.refused) << c.name;
  }
}

TEST_F(InputTest, ACharacterOrADigitStartsEditingAndIsInserted) {
  HZN32MID d = Make({{"value", "ab"}});
  // With the cursor at the end, the character that starts editing has to land behind "ab" and must
  // not be lost to the switch.
  EntrySetCursorIndex(GetInputEntry(d), 2);
  EXPECT_EQ(Key(d, 'x', 2).used, 1);
  EXPECT_TRUE(InputIsEditing(d));
  EXPECT_EQ(Text(d), "abx");
  EXPECT_STREQ(DrawTextChars(&GetInputData(d)->run), "abx");  // laid out again

  HZN32MID n = Make({{"mode", "n"}});
  EXPECT_EQ(Key(n, '5').used, 1);
  EXPECT_TRUE(InputIsEditing(n));
  EXPECT_EQ(Text(n), "5");
}

// A suggestion list that is shown when the field opens it, takes the up
// and down keys, and copies "chosen" into the field when it closes.
std::vector<std::string>& Suggestions() {
  // Static, because the lambdas below capture nothing and still have to write to it. It outlives a
  // test, so the test clears it before its first step.
  static std::vector<std::string> log;
  return log;
}

TEST_F(InputTest, AShownSuggestionListTakesItsKeysFirstAndFillsTheFieldOnClosing) {
  // Starts from the installed set, which keeps the attribute lookups that Make() depends on.
  LayoutNeighbours n = layout_Neighbours();
  n.AutofillOpen = [](HZN32MID, int16_t x, int16_t y, int16_t, int16_t) {
    Suggestions().push_back("open " + std::to_string(x) + "," + std::to_string(y));
    return 1;
  };
  n.AutofillHandleEvent = [](HZN32MID, uint16_t, uint32_t code) {
    Suggestions().push_back("key " + std::to_string(code));
    return code == kKeyUp || code == kKeyDown ? 1 : 0;
  };
  // Changes the entry behind the field's back, so the field has to lay its run out again after
  // closing; the drawn text is checked for that.
  n.AutofillClose = [](HZN32MID input) {
    Suggestions().push_back("close");
    EntrySetText(GetInputEntry(input), "chosen");
    return 1;
  };
  n.AutofillRefresh = [](HZN32MID) { Suggestions().push_back("refresh"); };
  layout_InstallNeighbours(n);
  HZN32MID d = Make({{"value", "ch"}});
  Suggestions().clear();
  const InputRect focus{10, 20, 50, 12};
  EXPECT_EQ(InputActivate(d, &focus), 0);
  EXPECT_EQ(GetInputData(d)->open, 1);
  EXPECT_EQ(Key(d, kKeyDown).used, 1);     // the list's
  EXPECT_EQ(Key(d, kKeyVolumeDown).used, 0);  // no leaving while it is shown
  EXPECT_TRUE(InputIsEditing(d));
  EXPECT_EQ(Key(d, 'x', 2).used, 1);          // typing goes on in the entry
  EXPECT_EQ(Text(d), "chx");
  EXPECT_EQ(InputActivate(d, &focus), 1);
  EXPECT_EQ(GetInputData(d)->open, 0);
  EXPECT_EQ(Text(d), "chosen");
  EXPECT_STREQ(DrawTextChars(&GetInputData(d)->run), "chosen");  // laid out again
  // Keys go to the list first: down (211) is taken there, while side down (227) and "x" (120) are
  // turned away. Only "x" then changes the entry, so a refresh follows it. Closing fills in the
  // text and refreshes once more.
  EXPECT_EQ(Suggestions(), (std::vector<std::string>{"open 10,20", "key 211", "key 227", "key 120", "refresh",
                                                     "close", "refresh"}));
}

TEST_F(InputTest, MovingDownAndUpScrollsTheLinesAndLeavesAtTheTop) {
  HZN32MID d = ThreeLinesTwoHigh();
  const InputData* in = GetInputData(d);
  ASSERT_EQ(Lines(in->run), (std::vector<std::string>{"aaa ", "bbb ", "ccc"}));
  InputToggleEdit(d, nullptr, nullptr);
  EntrySetCursorIndex(GetInputEntry(d), 4);  // the start of "bbb"
  EXPECT_EQ(InputTrackCursor(d), 1);
  EXPECT_EQ(in->firstLine, 0);

  struct Step {
    uint32_t key;
    int cursor;  // -1: the field left editing
    int firstLine;
    int move;
  };
  const std::vector<Step> steps = {
      {kKeyDown, 8, 1, 0},   // line 2 to line 3 raises the first line
      {kKeyUp, 4, 1, 0},
      {kKeyUp, 0, 0, 0},     // back to the first line
      {kKeyUp, -1, 0, -1},   // up from the first line leaves
  };
  for (size_t k = 0; k < steps.size(); ++k) {
    const Outcome o = Key(d, steps[k].key);
    EXPECT_EQ(o.used, 1) << k;
    EXPECT_EQ(o.move, steps[k].move) << k;
    if (steps[k].cursor >= 0) {
      EXPECT_TRUE(InputIsEditing(d)) << k;
      EXPECT_EQ(Cursor(d), steps[k].cursor) << k;
    } else {
      EXPECT_FALSE(InputIsEditing(d)) << k;
    }
    EXPECT_EQ(in->firstLine, steps[k].firstLine) << k;
  }
}

TEST_F(InputTest, TheCursorLineIsPlacedByTheFirstLineShown) {
  HZN32MID d = ThreeLinesTwoHigh();
  InputData* in = GetInputData(d);
  const int16_t step = static_cast<int16_t>(LineHeight() + kLineSpacing);
  const int16_t top = static_cast<int16_t>(DrawableAt(d)->m_y + kInsetInput);
  struct Case {
    int cursor;
    int16_t firstLine;  // before
    int32_t y;
    int16_t firstLineAfter;
  };
  const std::vector<Case> cases = {
      {8, -1, top + 2 * step, -1},  // not tracked yet: the line itself
      {8, 0, top + 1 * step, 1},    // kept visible first
      {0, 2, top, 0},
      {4, 0, top + step, 0},
  };
  for (const Case& c : cases) {
    EntrySetCursorIndex(GetInputEntry(d), c.cursor);
    in->firstLine = c.firstLine;
    // Asking for the position may scroll the field, so the first line is checked after the call.
    EXPECT_EQ(InputCursorY(d), c.y) << c.cursor << " from " << c.firstLine;
    EXPECT_EQ(in->firstLine, c.firstLineAfter) << c.cursor << " from " << c.firstLine;
  }

  // Tracking: another line with the same line count marks the field.
  EntrySetCursorIndex(GetInputEntry(d), 0);
  InputTrackCursor(d);
  in->editFlags = 0;
  EntrySetCursorIndex(GetInputEntry(d), 2);
  EXPECT_EQ(InputTrackCursor(d), 0);
  EXPECT_EQ(in->editFlags & kInputLineMoved, 0);
  EntrySetCursorIndex(GetInputEntry(d), 9);
  EXPECT_EQ(InputTrackCursor(d), 2);
  EXPECT_EQ(in->editFlags & kInputLineMoved, kInputLineMoved);
  // The pair holds the line first and the text index second.
  EXPECT_EQ(in->lastCursor[0], 2);
  EXPECT_EQ(in->lastCursor[1], 9);
  // The next key clears the mark.
  InputToggleEdit(d, nullptr, nullptr);
  Key(d, kKeyLeft);
  EXPECT_EQ(in->editFlags & kInputLineMoved, 0);
}

TEST_F(InputTest, TheDrawnBarCursorSitsOnTheCursorLine) {
  HZN32MID d = ThreeLinesTwoHigh();
  InputData* in = GetInputData(d);
  InputToggleEdit(d, nullptr, nullptr);
  EntrySetCursorIndex(GetInputEntry(d), 9);  // inside "ccc", the third line
  in->firstLine = 0;
  // Must come before the drawing, because it raises the first line to 1 and the drawing is given
  // that value.
  const int32_t y = InputCursorY(d);
  ASSERT_EQ(in->firstLine, 1);
  const DrawableHeader* h = DrawableAt(d);
  DrawTextArgs a;
  a.origin = {static_cast<int16_t>(h->m_x + kInsetInput), static_cast<int16_t>(h->m_y + kInsetInput)};
  a.box = {static_cast<int16_t>(h->m_width - 2 * kInsetInput), static_cast<int16_t>(h->m_height - 2 * kInsetInput)};
  DrawParams params{0, 0, -1, -1};
  a.params = &params;
  a.insert = 1;
  a.cursor = Cursor(d);
  a.cursorWidth = in->cursorWidth;
  a.firstLine = in->firstLine;
  // Leaves just the calls of this one drawing to look through.
  Calls().clear();
  DrawTextDraw(&in->run, &in->style, a);
  std::vector<Call> bars;
  for (const Call& c : Calls()) {
    if (c.kind == "bar") bars.push_back(c);
  }
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].y, y);
  // Index 9 is one character past the start of "ccc" at 8, so the bar stands one "c" to the right.
  // Its y matches InputCursorY(), which ties the two calculations together.
  EXPECT_EQ(bars[0].x, a.origin.x + W("c"));
}

TEST_F(InputTest, AFormResetSetsTheInitialTextAgain) {
  DisplayList dl{};
  DispListRequest request;
  DispListInit(&dl, 0, &request, 0);
  LayoutPen pen;
  pen.rightLimit = 120;
  pen.style = style;
  // The fields take their form from the pen, and the reset below picks them by this number.
  pen.form = 7;
  struct Case {
    Attrs attributes;
    uint8_t editFlags;
    const char* after;
  };
  // A field without a value goes back to empty. One marked as file data is emptied too, although
  // it has a value.
  const std::vector<Case> cases = {
      {{{"value", "orig"}}, 0, "orig"},
      {{}, 0, ""},
      {{{"value", "c:/a.txt"}, {"name", "f"}}, kInputFileData, ""},
  };
  std::vector<HZN32MID> fields;
  for (const Case& c : cases) {
    // Made without Make(), because the display list holds these fields and clearing it ends them;
    // putting them in the fixture's list as well would free them twice.
    HZN32MID d = DrawableNew(&pen, kTypeInput, Element(c.attributes));
    InputCreate(&pen, d, kNoMID);
    GetInputData(d)->editFlags = c.editFlags;
    // Every field starts from a text that differs from each expected result, so a reset that does
    // nothing would show.
    EntrySetText(GetInputEntry(d), "typed");
    DispListAddItem(&dl, d);
    fields.push_back(d);
  }
  DispListResetForm(&dl, 7);
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_EQ(Text(fields[k]), cases[k].after) << k;
    EXPECT_STREQ(DrawTextChars(&GetInputData(fields[k])->run), cases[k].after) << k;
  }
  DispListClear(&dl, 0, 0);
}

TEST_F(InputTest, TheDisplayListGivesAFocusedFieldItsKeys) {
  DisplayList dl{};
  DispListRequest request;
  DispListInit(&dl, 0, &request, 0);
  dl.viewport.height = 100;
  LayoutPen pen;
  pen.x = 0;
  pen.y = 0;
  pen.rightLimit = 120;
  pen.style = style;
  HZN32MID d = DrawableNew(&pen, kTypeInput, Element({{"value", "ab"}}));
  InputCreate(&pen, d, kNoMID);
  DispListAddItem(&dl, d);
  dl.viewport.contentHeight = DrawableAt(d)->m_height;
  // The field was added by hand, so the list's arrays are built again before its index 0 is used
  // as the focus.
  DispListRebuildArrays(&dl);
  dl.focus = 0;
  dl.flags |= kListFocusSettled;
  // Having the focus is not enough: the field counts as in entry only once editing has started.
  EXPECT_EQ(DispListFocusInEntry(&dl), 0);
  EXPECT_EQ(DispListHandleEvent(&dl, 2, 'z').used, 1);  // a character starts editing
  EXPECT_EQ(DispListFocusInEntry(&dl), 1);
  EXPECT_EQ(Text(d), "abz");
  // The select action ends it and leaves the key to the page's soft key;
  // the next one edits again and keeps the key.
  EXPECT_EQ(DispListActivateFocus(&dl).used, 0);
  EXPECT_EQ(DispListFocusInEntry(&dl), 0);
  EXPECT_EQ(DispListActivateFocus(&dl).used, 1);
  EXPECT_EQ(DispListFocusInEntry(&dl), 1);
  DispListHandleEvent(&dl, 1, kKeyVolumeDown);  // the side key leaves
  EXPECT_EQ(DispListFocusInEntry(&dl), 0);
  DispListClear(&dl, 0, 0);
}

}  // namespace
