/*
 * Checks the scanner that finds mail addresses, web addresses, IP addresses and phone numbers in a
 * text, and the highlight that steps through those items. The Scan cases call GetTextObj directly
 * and compare the items after item 0, which is the whole text. The Highlight tests go through
 * DM_CreateDisplayInfo with the extract hooks installed and record the device calls, so they show
 * how scroll events share out movement between highlight and view. The last tests cover the list
 * built over the slides of a message and its error returns. Items are blocks of the engine heap,
 * so a test that gets a list must free it before teardown counts the blocks.
 */
#include "libtessan/Mms/tsnmmslib/EV/Extract/extract.h"

#include <string>
#include <vector>

#include "libtessan/Mms/tsnmmslib/dal/mms_events.h"
#include "tests/libtessan/Mms/tsnmmslib/EV/Globals/dm_fixture.h"

namespace dm_test {
namespace {

// A found item with its place as an index into the text instead of a pointer, so that cases can
// state it as a plain number.
struct Found {
  uint32_t start;
  std::u16string text;
  uint32_t type;
  bool operator==(const Found& o) const { return start == o.start && text == o.text && type == o.type; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found.
// Characters from 0x80 up print as '?'.
void PrintTo(const Found& f, std::ostream* os) {
  *os << "{" << f.start << ", \"";
  for (char16_t c : f.text) *os << (c < 0x80 ? static_cast<char>(c) : '?');
  *os << "\", " << f.type << "}";
}

struct ScanCase {
  const char* name;
  std::u16string text;
  std::vector<Found> items;  // after item 0
};

class Scan : public DmTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(Scan, FindsTheItems) {
  const ScanCase& c = GetParam();
  ExtractItemList list{};
  const auto* t = reinterpret_cast<const uint16_t*>(c.text.data());
  ASSERT_EQ(GetTextObj(t, static_cast<uint32_t>(c.text.size()), &list), 0u);
  // Guards the reads of items[0] below; with no items the pointer may be null.
  ASSERT_GE(list.count, 1);
  EXPECT_EQ(list.items[0].text, t);
  EXPECT_EQ(list.items[0].length, c.text.size());
  EXPECT_EQ(list.items[0].type, kExtractWholeText);
  std::vector<Found> got;
  for (uint16_t k = 1; k < list.count; ++k) {
    const ExtractItem& i = list.items[k];
    got.push_back({static_cast<uint32_t>(i.text - t), std::u16string(i.text, i.text + i.length), i.type});
  }
  EXPECT_EQ(got, c.items);
  // The list is one block; left allocated, it would fail the block count in TearDown.
  MMS_MemMgr_Deallocate(list.items);
}

const std::u16string k50Digits(50, u'7');

INSTANTIATE_TEST_SUITE_P(
    Texts, Scan,
    ::testing::Values(
        ScanCase{"MailOfSixteen", u"john.doe@mail.fi", {{0, u"john.doe@mail.fi", kExtractMail}}},
        ScanCase{"MailInSentence", u"write to a@b.cd. now", {{9, u"a@b.cd", kExtractMail}}},
        ScanCase{"MailWithUnderscoreFoundAfterIt", u"ab_cd@ef.gh", {{3, u"cd@ef.gh", kExtractMail}}},
        ScanCase{"MailWithHyphen", u"x-y@ef.gh", {{2, u"y@ef.gh", kExtractMail}}},
        ScanCase{"MailWithoutDotIsNone", u"a@bcd", {}},
        ScanCase{"MailDotRightAfterAt", u"a@.bc", {}},
        ScanCase{"UrlWww", u"see www.ab.fi today", {{4, u"www.ab.fi", kExtractUrl}}},
        ScanCase{"UrlUpperCase", u"HTTP://X.ORG", {{0, u"HTTP://X.ORG", kExtractUrl}}},
        ScanCase{"UrlOneCharacterIsNone", u"www.a", {}},
        ScanCase{"UrlTwoCharactersAndStop", u"www.ab.", {{0, u"www.ab", kExtractUrl}}},
        ScanCase{"UrlStopsAtTwoStops", u"wap.ab..cd", {{0, u"wap.ab", kExtractUrl}}},
        ScanCase{"UrlHttps", u"https://a.b/c?d=1", {{0, u"https://a.b/c?d=1", kExtractUrl}}},
        ScanCase{"IpFourGroups", u"at 10.0.12.255", {{3, u"10.0.12.255", kExtractIp}}},
        ScanCase{"IpSixGroups", u"1.2.3.4.5.6", {{0, u"1.2.3.4.5.6", kExtractIp}}},
        ScanCase{"IpThreeGroupsIsNone", u"1.2.3", {}},
        ScanCase{"IpGroupOfFourDigits", u"1.2.3.4567", {{6, u"4567", kExtractNumber}}},
        ScanCase{"NumberPlusTwoDigits", u"+12", {{0, u"+12", kExtractNumber}}},
        ScanCase{"NumberPlusOneDigitIsNone", u"+1", {}},
        ScanCase{"NumberTwoDigitsIsNone", u"12 x", {}},
        ScanCase{"NumberDialCharacters", u"call *123# now", {{5, u"*123#", kExtractNumber}}},
        ScanCase{"NumberOfFiftyDigitsTakesForty", k50Digits + u" 123", {{0, std::u16string(40, u'7'), kExtractNumber},
                                                                      {51, u"123", kExtractNumber}}},
        ScanCase{"SeveralInOrder", u"+358401234 a@b.cc www.x.com",
                 {{0, u"+358401234", kExtractNumber}, {11, u"a@b.cc", kExtractMail}, {18, u"www.x.com", kExtractUrl}}},
        ScanCase{"NoItems", u"nothing here", {}}),
    [](const ::testing::TestParamInfo<ScanCase>& i) { return std::string(i.param.name); });

TEST_F(DmTest, ManyItemsGrowTheList) {
  std::u16string text;
  // Forty numbers of four characters each, counting the space: the last one starts at 39 * 4 =
  // 156, and with item 0 the list holds 41.
  for (int k = 0; k < 40; ++k) text += u"123 ";
  ExtractItemList list{};
  ASSERT_EQ(GetTextObj(reinterpret_cast<const uint16_t*>(text.data()), static_cast<uint32_t>(text.size()), &list), 0u);
  EXPECT_EQ(list.count, 41);
  // The block ends up exactly as large as the items need, with no spare entries.
  EXPECT_EQ(MMS_MemMgr_BlockSize(list.items), 41 * sizeof(ExtractItem));
  EXPECT_EQ(list.items[40].text - reinterpret_cast<const uint16_t*>(text.data()), 156);
  MMS_MemMgr_Deallocate(list.items);
}

// A length of zero gives not even the whole-text item, and the list stays without a block, so
// there is nothing to free.
TEST_F(DmTest, EmptyTextGivesNoItems) {
  ExtractItemList list{};
  const uint16_t t[] = {0};
  EXPECT_EQ(GetTextObj(t, 0, &list), 0u);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

// Twenty characters a line; a number on lines 1, 3, 10 and 12 (positions).
std::u16string Numbered() {
  std::u16string s;
  for (int line = 1; line <= 12; ++line) {
    const bool number = line == 1 || line == 3 || line == 10 || line == 12;
    s += number ? u"ABCD 1234567 ABCDEF " : u"ABCD ABCD ABCD ABCD ";
  }
  return s;
}

class Highlight : public DmTest {
 protected:
  void SetUp() override {
    DmTest::SetUp();
    // Starts from the table the base class installed, which keeps its client area and measurer,
    // and replaces two entries.
    ops_ = mms_DeviceOps();
    ops_.DeviceHighlightRegion = [](const MmsDeviceRegion* r) {
      inverted().push_back(*r);
      return 0;
    };
    ops_.DeviceMMSFocusChange = [](const void*, int kind, int index) {
      focus().push_back({kind, index});
      return 0;
    };
    mms_InstallDeviceOps(ops_);
    // The records are static and outlast a test, so they are emptied before Show makes the first
    // device calls. The hooks must be in place by then too, since Show itself highlights the first
    // item.
    inverted().clear();
    focus().clear();
    ev_InstallExtractHooks();
    slide_ = AddSlide(Numbered());
    editor_.playState = kDmPlayStopped;
    Show(slide_, kDmPlayMode);
  }
  void TearDown() override {
    // The hooks are set without naming an editor, so they would otherwise stay for the next test.
    DM_SetExtractHooks(DmExtractHooks{});
    DmTest::TearDown();
  }
  // Static because the device handlers capture nothing and have no test object to reach.
  static std::vector<MmsDeviceRegion>& inverted() {
    static std::vector<MmsDeviceRegion> v;
    return v;
  }
  static std::vector<std::pair<int, int>>& focus() {
    static std::vector<std::pair<int, int>> v;
    return v;
  }
  MmsDeviceOps ops_;
  SmilSlide* slide_ = nullptr;
};

TEST_F(Highlight, FirstVisibleItemIsHighlighted) {
  const DmExtractHighlight& h = editor_.display.extract;
  EXPECT_EQ(h.index, 1);
  EXPECT_EQ(h.start, 5);
  EXPECT_EQ(h.length, 7);
  ASSERT_EQ(inverted().size(), 1u);
  // Four letters of 6 and a space of 4 put the number at 28.
  EXPECT_EQ(inverted()[0].x, 5 * kCharWidth - 2);  // after "ABCD "
  EXPECT_EQ(inverted()[0].y, 18);
  EXPECT_EQ(inverted()[0].width, 7 * kCharWidth);
  ASSERT_FALSE(focus().empty());
  EXPECT_EQ(focus().back(), std::make_pair(0, 1));
}

TEST_F(Highlight, ScrollEventsMoveTheHighlightThenTheView) {
  struct Step {
    uint32_t event;
    uint16_t index;
    uint16_t start;
    int32_t scroll;
  };
  // Items: 1 at 5 (line 1), 2 at 45 (line 3), 3 at 185 (line 10), 4 at 225
  // (line 12). An item out of view scrolls one line; a line counts when
  // 9 of its 12 pixels show; the content ends at 144 - 92 = 52.
  const std::vector<Step> steps = {
      {ETSN_ScrollDown, 2, 45, 0},   // next item in view
      {ETSN_ScrollDown, 2, 45, 12},  // item 3 not yet in view: the view moves
      {ETSN_ScrollDown, 2, 45, 24},
      {ETSN_ScrollDown, 3, 185, 36},
      {ETSN_ScrollDown, 3, 185, 48},
      {ETSN_ScrollDown, 4, 225, 52},
      {ETSN_ScrollDown, 4, 225, 52},  // nothing further
      {ETSN_ScrollUp, 3, 185, 52},
      {ETSN_ScrollUp, 3, 185, 40},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(DM_UpdateScrollInfo(s.event, &editor_), 0u);
    EXPECT_EQ(editor_.display.extract.index, s.index) << "scroll " << editor_.display.scrollPosition;
    EXPECT_EQ(editor_.display.extract.start, s.start);
    EXPECT_EQ(editor_.display.scrollPosition, s.scroll);
  }
}

TEST_F(DmTest, ExtractableListOfTheMessage) {
  AddSlide(u"call +12345");
  AddSlide(u"");
  AddSlide(u"plain");
  editor_.tree = tree_;
  editor_.mode = kDmPlayMode;
  ExtractableMessageList list{};
  ASSERT_EQ(ExtractableList(&editor_, 0, 0, &list), 0u);
  EXPECT_EQ(list.release, &FreeExtractableInMessage);
  // The empty slide counts as a slide but gets no entry, so the entries carry numbers 1 and 3.
  EXPECT_EQ(list.slideCount, 3);
  ASSERT_EQ(list.entryCount, 2);
  EXPECT_EQ(list.entries[0].slideNumber, 1);
  ASSERT_NE(list.entries[0].text, nullptr);
  // The whole text and +12345; the plain slide has just its whole text.
  EXPECT_EQ(list.entries[0].text->count, 2);
  EXPECT_EQ(list.entries[1].slideNumber, 3);
  EXPECT_EQ(list.entries[1].text->count, 1);
  list.release(&list);
  EXPECT_EQ(list.entries, nullptr);
}

// The states are set up one at a time in the order they are told apart: no editor, then the wrong
// mode, then no tree.
TEST_F(DmTest, GetExtractableListStates) {
  ExtractableMessageList list{};
  ev_BindExtractEditor(nullptr, nullptr);
  EXPECT_EQ(EV_GetExtractableList(0, &list), EExtractNoEditor);
  ev_BindExtractEditor(&editor_, nullptr);
  editor_.mode = kDmPreviewMode;
  EXPECT_EQ(EV_GetExtractableList(0, &list), EExtractInvalidState);
  editor_.mode = kDmPlayMode;
  editor_.tree = nullptr;
  EXPECT_EQ(EV_GetExtractableList(0, &list), EExtractNoTree);
  PPObjectData* data = nullptr;
  ExtractableObjectInfo info{};
  EXPECT_EQ(EV_ReadExtractableItem(&info, &data), EExtractInvalidState);
  // The binding lives outside the fixture and would point at an editor that is gone after this
  // test.
  ev_BindExtractEditor(nullptr, nullptr);
}

}  // namespace
}  // namespace dm_test
