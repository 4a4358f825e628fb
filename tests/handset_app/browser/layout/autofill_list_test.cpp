// The suggestion list of named text inputs over the form-fill database:
// which remembered values are shown for the typed text, the keys that
// open, move through and close the list, its placement and its glyph, and
// the capture of a page's field values.
#include "handset_app/browser/layout/autofill_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "handset_app/WAP/wctr/ui_input_modes.h"
#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/entry/text_entry.h"
#include "handset_app/browser/layout/disp_keys.h"
#include "handset_app/browser/layout/display_list.h"
#include "handset_app/browser/layout/drawable.h"
#include "handset_app/browser/layout/layout_constants.h"
#include "handset_app/browser/layout/input.h"
#include "handset_app/browser/layout/layout_keys.h"
#include "handset_app/browser/markup/autofill/autofill_store.h"
#include "tests/handset_app/browser/layout/input_fixture.h"

// The setting writer of the kit API (its header names keys of its own).
void SettingSetBool(const char* key, int flag, int commit);

namespace {

using Attrs = layout_testing::ElementAttrs;

struct Glyph {
  int glyph;
  int x;
  int y;
  bool operator==(const Glyph&) const = default;
};
std::vector<Glyph>& Glyphs() {
  static std::vector<Glyph> glyphs;
  return glyphs;
}

class AutofillList : public layout_testing::InputFixture {
 protected:
  void SetUp() override {
    InputFixture::SetUp();
    StoreInit();
    Glyphs().clear();
    BrowserDevOps ops = browser_DevOps();
    wctr_InputModesFill(&ops);
    ops.DevKeyLegal = [](int, int) {};
    ops.DevSpecialMeasure = [](int glyph, const void*, int16_t* w, int16_t* h, int16_t* b) {
      *w = static_cast<int16_t>(glyph);  // 10 or 11 pixels wide
      *h = 8;
      *b = 6;
    };
    ops.DevSpecialDraw = [](int glyph, const void*, int16_t x, int16_t y) { Glyphs().push_back({glyph, x, y}); };
    browser_InstallDevOps(ops);
    TextEntryInstall();
    LayoutNeighbours n;
    layout_testing::AnswerAttributesFromTable(&n);
    layout_InstallNeighbours(n);
    browser_InstallNeighbours(BrowserNeighbours{});
    AutofillInstall();
  }
  void TearDown() override {
    FreeInputs();
    StoreShutdown();
    browser_InstallNeighbours(BrowserNeighbours{});
    InputFixture::TearDown();
  }

  // Remembers values for a name, the last the most recent.
  static void Seed(const std::string& name, const std::vector<std::string>& values) {
    for (const std::string& v : values) AutofillRemember(MemNewStringMID(name.c_str()), MemNewStringMID(v.c_str()));
  }
  static int Key(HZN32MID d, uint32_t code, uint16_t eventClass = 1) {
    int16_t change = 0;
    int relayout = 0, move = 0;
    return InputHandleEvent(d, eventClass, code, &change, &relayout, &move, nullptr);
  }
  static void Type(HZN32MID d, const std::string& text) {
    EntryReplaceText(GetInputEntry(d), text.c_str());
    int16_t change = 0;
    int relayout = 0;
    InputRelayout(d, &change, &relayout);
  }
  // The suggestions shown, in slot order (most recent first).
  static std::vector<std::string> Shown(HZN32MID d) {
    std::vector<std::string> out;
    const uint16_t mask = AutofillVisibleMask(d);
    HZN32MID list = GetInputData(d)->autofill.get();
    for (int k = 0; k < AUTODB_MAX_VALUES_PER_FIELD; ++k) {
      if ((mask & (1u << k)) != 0) out.emplace_back(static_cast<const char*>(HZN32GetMIDData(AutofillListValue(list, k))));
    }
    return out;
  }
  // Editing switched on with the field's focus rectangle.
  static void Edit(HZN32MID d) {
    const InputRect focus{10, 20, 100, 16};
    InputToggleEdit(d, &focus, nullptr);
  }

};

using Values = std::vector<std::string>;

TEST_F(AutofillList, TypedTextShowsTheSuggestionsThatBeginWithIt) {
  Seed("who", {"alfred", "bob", "al", "alice"});
  struct Case {
    std::string typed;
    Values shown;
    int open;
  } cases[] = {
      {"", {"alice", "al", "bob", "alfred"}, 1},  // opened as editing began
      {"al", {"alice", "al", "alfred"}, 1},
      {"ali", {"alice"}, 1},
      {"alice", {"alice"}, 1},
      // "al" is shorter than the typed text and never matches it.
      {"alx", {}, 0},
      {"b", {"bob"}, 1},
  };
  HZN32MID d = Make({{"name", "who"}});
  Edit(d);
  for (const Case& c : cases) {
    Type(d, c.typed);
    EXPECT_EQ(Shown(d), c.shown) << c.typed;
    EXPECT_EQ(AutofillIsOpen(d), c.open) << c.typed;
  }
}

TEST_F(AutofillList, ReleasingTheFieldGivesBackItsUsesOfTheStoredValues) {
  Seed("who", {"alice"});
  const StoreIndex entry = StoreFirst(kAutofillSubsystem);
  HZN32MID value = StoreSegGetMID(entry, 2);
  const int before = HZN32MemGetUseCount(value);
  HZN32MID d = Make({{"name", "who"}});
  EXPECT_EQ(HZN32MemGetUseCount(value), before + 1);
  made.pop_back();
  DrawableFree(d, kNoMID);
  EXPECT_EQ(HZN32MemGetUseCount(value), before);
  HZN32MemDecUseCount(value);
}

TEST_F(AutofillList, AFieldWithoutNameOrWithTheSettingOffShowsNothing) {
  Seed("who", {"alice"});
  HZN32MID unnamed = Make({});
  EXPECT_EQ(Shown(unnamed), Values{});
  SettingSetBool(kAutofillDisableSetting, 1, 0);
  HZN32MID off = Make({{"name", "who"}});
  EXPECT_EQ(Shown(off), Values{});
  Edit(off);
  Key(off, kKeyDown);
  EXPECT_EQ(AutofillIsOpen(off), 0);
}

TEST_F(AutofillList, SuggestionsLongerThanTheFieldOrOfTheWrongTypeAreHidden) {
  Seed("pin", {"12345", "123", "12a"});
  HZN32MID d = Make({{"name", "pin"}, {"maxlength", "4"}, {"format", "*N"}});
  EXPECT_EQ(Shown(d), Values{"123"});
}

TEST_F(AutofillList, AMaskedFieldShowsNoPrefixMatchesAndIsNotRemembered) {
  Seed("pw", {"secret", "sesame"});
  HZN32MID d = Make({{"name", "pw"}, {"type", "password"}});
  Edit(d);
  Type(d, "se");
  EXPECT_EQ(Shown(d), Values{});
  EXPECT_EQ(AutofillIsOpen(d), 0);
}

TEST_F(AutofillList, DownOnAnEmptyFieldOpensTheListAndEndingEditTakesTheFocusedValue) {
  Seed("who", {"carol", "bob", "alice"});
  HZN32MID d = Make({{"name", "who"}});
  Edit(d);
  EXPECT_EQ(AutofillIsOpen(d), 1);
  EXPECT_EQ(Key(d, kKeyDown), 1);
  EXPECT_EQ(AutofillHasFocus(d), 1);
  EXPECT_EQ(Key(d, kKeyDown), 1);
  EXPECT_EQ(Key(d, kKeyVolumeDown), 1);  // a page down moves as down does
  EXPECT_EQ(Key(d, kKeyUp), 1);
  InputToggleEdit(d, nullptr, nullptr);
  EXPECT_EQ(Text(d), "bob");
  EXPECT_EQ(AutofillIsOpen(d), 0);
}

TEST_F(AutofillList, LeavingOrClearingClosesTheListWithoutTakingAValue) {
  Seed("who", {"bob", "alice"});
  HZN32MID d = Make({{"name", "who"}});
  Edit(d);
  EXPECT_EQ(Key(d, kKeyDown), 1);
  EXPECT_EQ(Key(d, kKeyLeave), 1);
  EXPECT_EQ(AutofillIsOpen(d), 0);
  EXPECT_EQ(Text(d), "");
  EXPECT_EQ(Key(d, kKeyDown), 1);  // opens it again
  EXPECT_EQ(Key(d, static_cast<int>(kKeyClear)), 1);
  EXPECT_EQ(AutofillIsOpen(d), 0);
  InputToggleEdit(d, nullptr, nullptr);
  EXPECT_EQ(Text(d), "");
}

// Typing a matching text opens the list; its keys then take over until
// it is left (229), and the field takes text again.
TEST_F(AutofillList, TypingAMatchOpensTheListTypingOnNarrowsItAndLeavingItReturnsToTheField) {
  Seed("who", {"alfred", "alice"});
  HZN32MID d = Make({{"name", "who"}});
  Edit(d);
  EXPECT_EQ(Key(d, kKeyLeave), 1);
  EXPECT_EQ(Key(d, 'a', 2), 1);
  EXPECT_EQ(Text(d), "a");
  EXPECT_EQ(Shown(d), (Values{"alice", "alfred"}));
  EXPECT_EQ(AutofillIsOpen(d), 1);
  // Typing goes on while the list shows, and narrows it.
  EXPECT_EQ(Key(d, 'l', 2), 1);
  EXPECT_EQ(Key(d, 'i', 2), 1);
  EXPECT_EQ(Text(d), "ali");
  EXPECT_EQ(Shown(d), (Values{"alice"}));
  EXPECT_EQ(AutofillIsOpen(d), 1);
  EXPECT_EQ(Key(d, kKeyLeave), 1);
  EXPECT_EQ(AutofillIsOpen(d), 0);
  EXPECT_EQ(Key(d, 'c', 2), 1);
  EXPECT_EQ(Text(d), "alic");
}

// Rooms below and above a 16-pixel field at y with its insets (3 each).
TEST_F(AutofillList, TheListGoesWhereThereIsMoreRoomAndNeedsMoreThanTwentyPixels) {
  Seed("who", {"alice"});
  struct Case {
    int16_t y;
    int16_t view;
    bool noRoom;
    bool above;
  } cases[] = {
      {10, 200, false, false},  // 168 below, 10 above
      {150, 200, false, true},  // 28 below, 150 above
      {20, 62, true, true},     // 20 below, 20 above
      {21, 63, false, true},    // 20 below, 21 above
      {5, 47, true, false},     // 20 below, 5 above
  };
  HZN32MID d = Make({{"name", "who"}});
  for (const Case& c : cases) {
    Edit(d);
    const InputRect field{10, c.y, 100, 16};
    AutofillPlaceList(d, &field, 1, c.view);
    EXPECT_EQ(AutofillNoRoom() != 0, c.noRoom) << c.y << "/" << c.view;
    EXPECT_EQ((GetInputData(d)->autofillFlags & kAutofillAbove) != 0, c.above) << c.y << "/" << c.view;
    InputToggleEdit(d, nullptr, nullptr);
  }
}

TEST_F(AutofillList, TheGlyphSitsRightOfXBelowOrAboveByTheRoom) {
  Seed("who", {"alice"});
  HZN32MID d = Make({{"name", "who"}});
  Edit(d);
  AutofillClose(d, 0, nullptr);
  const InputRect low{10, 150, 100, 16}, high{10, 10, 100, 16};
  AutofillPlaceList(d, &high, 1, 200);
  AutofillClose(d, 0, nullptr);
  AutofillDrawIndicator(d, &high, 200, 108, 10, 16);
  AutofillDrawIndicator(d, &low, 200, 108, 150, 16);
  // Right edge at 108; centred in 16: its top 4 below the field's.
  EXPECT_EQ(Glyphs(), (std::vector<Glyph>{{10, 98, 14}, {11, 97, 154}}));
  Glyphs().clear();
  Type(d, "x");
  AutofillDrawIndicator(d, &high, 200, 108, 10, 16);
  EXPECT_TRUE(Glyphs().empty());  // only an empty field shows it
  Type(d, "");
  const InputRect cramped{10, 10, 100, 16};
  AutofillPlaceList(d, &cramped, 1, 40);
  AutofillDrawIndicator(d, &cramped, 40, 108, 10, 16);
  EXPECT_TRUE(Glyphs().empty());  // no room: no glyph either
}

// A field of a page list 10 pixels down a viewport at y 20: a letter typed
// through the list opens the suggestions and puts them under the field.
TEST_F(AutofillList, AKeyTakenByTheFocusedFieldPlacesItsListUnderIt) {
  Seed("who", {"alice"});
  HZN32MID d = Make({{"name", "who"}}, 100, 16);
  DrawableHeader* h = DrawableAt(d);
  h->m_x = 4;
  h->m_y = 10;
  h->m_flags |= kDrawFocusable;
  DisplayList dl{};
  DispListInit(&dl, 0, nullptr, 0);
  dl.viewport.x = 0;
  dl.viewport.y = 20;
  dl.viewport.width = 128;
  dl.viewport.height = 100;
  dl.viewport.contentHeight = 100;
  ASSERT_TRUE(DispListAddItem(&dl, d));
  DispListRebuildArrays(&dl);
  dl.focus = 0;
  Edit(d);
  EXPECT_EQ(DispListHandleEvent(&dl, 2, 'a').used, 1);
  ASSERT_EQ(AutofillIsOpen(d), 1);
  const DisplayList* list = static_cast<const DisplayList*>(HZN32GetMIDData(GetInputData(d)->autolist.get()));
  EXPECT_EQ(list->viewport.x, 4);
  EXPECT_EQ(list->viewport.y, 20 + 10 + 16 + kInsetInput);
  EXPECT_EQ(GetInputData(d)->autofillFlags & kAutofillAbove, 0);
  dl.m_numElems = 0;  // the fixture frees the field
  DispListClear(&dl, 0, 0);
}

// The open list is drawn by the field's drawing: each value on one line
// (a dot is no place to break it), where the list was placed.
TEST_F(AutofillList, AnOpenListIsDrawnWhereItWasPlaced) {
  static std::vector<std::pair<std::string, int16_t>> texts;
  texts.clear();
  BrowserDevOps ops = browser_DevOps();
  ops.DevIFontTextDraw = [](int16_t, int16_t y, const char* text, int32_t bytes, const void*) {
    texts.emplace_back(std::string(text, static_cast<size_t>(bytes)), y);
  };
  browser_InstallDevOps(ops);
  Seed("who", {"wap.ab"});
  HZN32MID d = Make({{"name", "who"}}, 100, 16);
  Edit(d);
  Type(d, "w");
  ASSERT_EQ(AutofillIsOpen(d), 1);
  const InputRect field{10, 20, 100, 16};
  AutofillPlaceList(d, &field, 0, 120);
  texts.clear();
  AutofillDrawIndicator(d, &field, 120, 108, 20, 16);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].first, "wap.ab");
  EXPECT_GT(texts[0].second, 20 + 16);  // under the field
}

TEST_F(AutofillList, ACollectedPageRemembersItsNamedUnmaskedNonBlankFields) {
  HZN32MID listMid = DocMemAllocMID(sizeof(DisplayList));
  auto* dl = static_cast<DisplayList*>(HZN32GetMIDData(listMid));
  DispListInit(dl, kListKindPage, nullptr, 0);
  const struct {
    Attrs attributes;
  } fields[] = {
      {{{"name", "who"}, {"value", "alice"}}},
      {{{"name", "pw"}, {"type", "password"}, {"value", "secret"}}},
      {{{"name", "blank"}, {"value", "   "}}},
      {{{"value", "nameless"}}},
      {{{"name", "city"}, {"value", "Oslo"}}},
  };
  for (const auto& f : fields) {
    HZN32MID d = Make(f.attributes);
    made.pop_back();
    DispListAddItem(dl, d);
  }
  AutofillCollectForm(listMid);
  auto offered = [](const char* name) {
    HZN32MID key = MemNewStringMID(name);
    HZN32MID list = AutofillGetValues(key);
    HZN32MemDecUseCount(key);
    const int count = AutofillListCount(list);
    AutofillReleaseValues(list);
    return count;
  };
  EXPECT_EQ(offered("who"), 1);
  EXPECT_EQ(offered("city"), 1);
  EXPECT_EQ(offered("pw"), 0);
  EXPECT_EQ(offered("blank"), 0);
  DispListClear(dl, 1, 0);
  HZN32MemDecUseCount(listMid);
}

TEST_F(AutofillList, TheKitsEntriesFlushAndClearTheDatabase) {
  Seed("who", {"alice"});
  int calls = 0;
  static int* written = &calls;
  BrowserDevOps ops = browser_DevOps();
  ops.DevStoreNewRecordId = [](uint16_t) -> uint16_t {
    ++*written;
    return 0;  // no room: the commit fails after asking
  };
  browser_InstallDevOps(ops);
  browser_Neighbours().AutofillFlush();
  EXPECT_GE(calls, 1);  // the flush wrote the subsystem's stores
  browser_Neighbours().FormFillClearAll();
  HZN32MID d = Make({{"name", "who"}});
  EXPECT_EQ(Shown(d), Values{});
  EXPECT_EQ(StoreFirst(kAutofillSubsystem), kNoStoreIndex);
}

}  // namespace
