// The message editor's size limit, writing style and title bar: the
// engine's size answers as tables, the fifth segment taken back, the
// text-format byte, the title's counters and bands.
#include "handset_app/MMI/sms/tsn/tsn_editor.h"

#include <deque>
#include <string>
#include <vector>

#include "handset_app/MMI/look/srce/toolkit/lk_submodule_draw.h"
#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

// The engine's side of the size query, deletes and inserts.
struct Edits {
  std::deque<TsnMsgSizeRecord> sizes;  // answers of event 11, the last kept
  // A non-zero value plays an engine error: the size record is then left unwritten, whatever sizes
  // holds.
  uint32_t size_result = 0;
  std::vector<uintptr_t> deleted;
  std::vector<std::pair<std::u16string, uint8_t>> inserted;
  std::vector<uintptr_t> styles;
};

// The hooks set here play the engine: a size query is answered from edits_.sizes, and deletes,
// inserts and style changes are recorded in the order they arrive. A test gives its answers with
// Answer() before it calls the editor.
class TsnEditorTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    // The editor keeps its state in globals that outlive a test, so each test starts from one
    // empty segment and the default style.
    TsnMsgSize = {1, 0, 0, 0};
    tsn_ResetWriteStyle();
    // Just the size query can be made to fail; the other events return 0.
    engine_.result = [this](uint32_t event) { return event == kTsnEventMsgSize ? edits_.size_result : 0u; };
    engine_.on_event = [this](uint32_t event) {
      // The data of the event being handled is the last entry the fixture has recorded.
      const uintptr_t data = engine_.data.back();
      if (event == kTsnEventMsgSize && edits_.size_result == 0 && !edits_.sizes.empty()) {
        *reinterpret_cast<TsnMsgSizeRecord*>(data) = edits_.sizes.front();
        // The last answer stays in the queue and repeats, so one entry serves any number of
        // queries, while two entries give a first and a later answer.
        if (edits_.sizes.size() > 1) edits_.sizes.pop_front();
      }
      if (event == kTsnEventDeleteChars) edits_.deleted.push_back(data);
      if (event == kTsnEventInsertText) {
        const auto* d = reinterpret_cast<const TsnInsertData*>(data);
        // The text is read up to its zero and copied at once, since the sender's buffer need not
        // outlive the event.
        edits_.inserted.emplace_back(reinterpret_cast<const char16_t*>(d->text), d->composing);
      }
      if (event == kTsnEventTextStyle) edits_.styles.push_back(data);
    };
  }
  void TearDown() override {
    // Both hooks capture this object, so they are dropped before the base class tears down.
    engine_.on_event = nullptr;
    engine_.result = nullptr;
    TsnScreenTest::TearDown();
  }
  void Answer(std::initializer_list<TsnMsgSizeRecord> sizes, uint32_t result = 0) {
    edits_.sizes = sizes;
    edits_.size_result = result;
  }
  Edits edits_;
};

// What the size query gives and the title shows for the engine's answer.
struct SizeCase {
  TsnMsgSizeRecord size;
  // 1 while the message is below its fourth segment, 0 from the fourth on, full or not.
  uint16_t result;
  // isLast is set from the fourth segment on, block once that segment has no room left.
  uint8_t block, isLast;
  uint16_t left;
  uint8_t segments;
};

TEST_F(TsnEditorTest, SizeAnswersSetTheLimitsAndTheTitleCounters) {
  // The room left follows from the coding. 7-bit text has 160 characters a segment but 159 in the
  // fourth, so 100 used leaves 60, and 158 used in the fourth leaves 1. UCS-2 has 140 bytes at two
  // a character: (140 - 40) / 2 = 50. A fifth segment is still shown as four with nothing left.
  const SizeCase cases[] = {
      {{1, 0, 0, 0}, 1, 0, 0, 160, 1},       // empty message
      {{3, 100, 0, 0}, 1, 0, 0, 60, 3},      // 7-bit, third segment
      {{4, 158, 0, 0}, 0, 0, 1, 1, 4},       // fourth segment, not full
      {{4, 159, 17, 0}, 0, 1, 1, 0, 4},      // fourth segment full (159 >= 159)
      {{4, 160, 0, 0}, 0, 1, 1, 0, 4},       // past the capacity: none left
      {{1, 40, 25, 0}, 1, 0, 0, 50, 1},      // UCS-2 bytes, halved
      {{4, 140, 25, 0}, 0, 1, 1, 0, 4},      // UCS-2 fourth segment full
      {{2, 139, 8, 0}, 1, 0, 0, 1, 2},       // any other coding holds 140
      {{5, 3, 0, 0}, 0, 1, 1, 0, 4},         // a fifth segment
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "nbTpdu " << +c.size.nbTpdu << " numByte " << +c.size.numByte << " iDCS "
                                    << +c.size.iDCS);
    Answer({c.size});
    // 9 is no valid flag, so an output that was not written would show.
    uint8_t block = 9, last = 9;
    EXPECT_EQ(tsn_CalculateMsgSize(&block, &last, nullptr), c.result);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(last, c.isLast);
    EXPECT_EQ(TsnBlockState.block, c.block);
    EXPECT_EQ(TsnBlockState.isLast, c.isLast);
    // The title takes no size of its own here: its counters come from the record the query has
    // just stored.
    const TsnTitleCounts counts = tsn_TitleCounts();
    EXPECT_EQ(counts.left, c.left);
    EXPECT_EQ(counts.segments, c.segments);
  }
}

TEST_F(TsnEditorTest, AnEngineErrorLeavesTheOutputsAndOutsideTheEditorNothingIsAsked) {
  // isLast starts at 1 to show that a failed query keeps the old state and does not clear it.
  TsnBlockState = {0, 1};
  Answer({{4, 159, 0, 0}}, 1);
  uint8_t block = 7, last = 7;
  // An error also returns 0, the same value as in the fourth segment, so the result alone does not
  // tell the two apart.
  EXPECT_EQ(tsn_CalculateMsgSize(&block, &last, nullptr), 0);
  EXPECT_EQ(block, 7);
  EXPECT_EQ(last, 7);
  EXPECT_EQ(TsnBlockState.isLast, 1);

  TsnLayoutIndex = TSN_LAYOUT_VIEWER;
  engine_.events.clear();
  // An old size of three segments is planted; outside the editor the call clears it without asking
  // the engine, and the title falls back to an empty message's 160 and 1.
  TsnMsgSize = {3, 4, 0, 0};
  EXPECT_EQ(tsn_CalculateMsgSize(&block, &last, nullptr), 0);
  EXPECT_TRUE(engine_.events.empty());
  EXPECT_EQ(TsnMsgSize.nbTpdu, 0);
  const TsnTitleCounts counts = tsn_TitleCounts();
  EXPECT_EQ(counts.left, 160);
  EXPECT_EQ(counts.segments, 1);
}

TEST_F(TsnEditorTest, InputWithinFourSegmentsIsTaken) {
  EXPECT_EQ(Tsn_ClientBlockInput(0, 1, nullptr, 0), 0);
  EXPECT_TRUE(engine_.events.empty());  // check 0 asks nothing

  // A full fourth segment sets block, yet the input that filled it is kept: refusal starts with
  // the fifth segment.
  Answer({{4, 159, 0, 0}});
  EXPECT_EQ(Tsn_ClientBlockInput(1, 1, nullptr, 0), 0);
  EXPECT_EQ(TsnMsgSize.nbTpdu, 4);
  EXPECT_EQ(TsnBlockState.block, 1);
  EXPECT_EQ(TsnBlockState.isLast, 1);
  EXPECT_TRUE(edits_.deleted.empty());
}

TEST_F(TsnEditorTest, TheCharacterThatOpensAFifthSegmentIsTakenBack) {
  // The accepted first input leaves the size that the refusal must return to.
  Answer({{4, 158, 0, 0}});
  ASSERT_EQ(Tsn_ClientBlockInput(1, 1, nullptr, 0), 0);
  // Non-zero values, so that the reset made by the refusal can be seen.
  TsnKeyTracking = {3, 4, 5};
  Answer({{5, 1, 0, 0}});
  EXPECT_EQ(Tsn_ClientBlockInput(1, 1, nullptr, 0), kTsnInputRefused);
  // The second argument, 1, is the number of characters taken back; with no previous text nothing
  // is inserted again.
  EXPECT_EQ(edits_.deleted, (std::vector<uintptr_t>{1}));
  EXPECT_TRUE(edits_.inserted.empty());
  EXPECT_EQ(TsnKeyTracking.oldTextLen, 0);
  EXPECT_EQ(TsnKeyTracking.oldCurPos, 0);
  // The title still shows the four segments it had.
  EXPECT_EQ(tsn_TitleCounts().segments, 4);
  // 159 - 158 = 1, the room before the refused character.
  EXPECT_EQ(tsn_TitleCounts().left, 1);
  EXPECT_EQ(TsnBlockState.block, 0);
  EXPECT_EQ(TsnBlockState.isLast, 1);
}

TEST_F(TsnEditorTest, AReplacedWordIsPutBackWhenItsReplacementOverflows) {
  struct Case {
    std::u16string previous;
    std::u16string put_back;
  };
  const std::u16string sixty(60, u'x');
  const Case cases[] = {
      {u"word", u"word"},
      {u"end.", u"."},              // a full stop alone
      {sixty, sixty.substr(0, 50)},  // at most 50 characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.previous.begin(), c.previous.end()));
    edits_.deleted.clear();
    edits_.inserted.clear();
    // The first answer causes the refusal and the second serves the query made after the delete.
    // With a single answer the message would still read as five segments.
    Answer({{5, 2, 0, 0}, {3, 150, 0, 0}});
    EXPECT_EQ(Tsn_ClientBlockInput(1, 6, reinterpret_cast<const uint16_t*>(c.previous.data()),
                                   static_cast<uint16_t>(c.previous.size())),
              kTsnInputRefused);
    // The six characters of the new word go first, then the old word returns as committed text,
    // with composing 0.
    EXPECT_EQ(edits_.deleted, (std::vector<uintptr_t>{6}));
    ASSERT_EQ(edits_.inserted.size(), 1u);
    EXPECT_EQ(edits_.inserted[0].first, c.put_back);
    EXPECT_EQ(edits_.inserted[0].second, 0);
    // The size asked again after the delete: three segments, not full.
    EXPECT_EQ(TsnMsgSize.nbTpdu, 3);
    EXPECT_EQ(TsnBlockState.block, 0);
    EXPECT_EQ(TsnBlockState.isLast, 0);
  }
}

TEST_F(TsnEditorTest, AnEngineErrorRefusesTheInput) {
  TsnKeyTracking = {3, 4, 5};
  Answer({{2, 0, 0, 0}}, 1);
  EXPECT_EQ(Tsn_ClientBlockInput(1, 1, nullptr, 0), kTsnInputRefused);
  EXPECT_EQ(TsnKeyTracking.oldTextLen, 0);
  // The input is refused, but nothing is deleted: without a size there is no sign that a fifth
  // segment was opened.
  EXPECT_TRUE(edits_.deleted.empty());
}

TEST_F(TsnEditorTest, DeletesAndInsertsOfNothingSendNothing) {
  tsn_DeleteChars(0);
  tsn_InsertText(nullptr, 3, 0);
  // This single unit has no zero after it, while the hook reads up to one, so tsn_InsertText has
  // to send a terminated copy.
  const uint16_t a = 'a';
  tsn_InsertText(&a, 0, 0);
  EXPECT_TRUE(engine_.events.empty());
  tsn_InsertText(&a, 1, 1);
  ASSERT_EQ(edits_.inserted.size(), 1u);
  EXPECT_EQ(edits_.inserted[0], (std::pair<std::u16string, uint8_t>{u"a", 1}));
}

TEST_F(TsnEditorTest, TheWritingStyleGivesTheTextFormatByte) {
  struct Case {
    TsnWriteStyleRecord style;
    uint8_t format;
  };
  // The fields are size, mode, bold, italic, alignment and format. Alignment fills the two low
  // bits, with 3 as the default; large adds 0x04, small 0x08, bold 0x10, italic 0x20, underline
  // 0x40 and strike-through 0x80. The second row is 0x03 + 0x04 + 0x10 + 0x40 = 0x57.
  const Case cases[] = {
      {{1, 0, 0, 0, 0, 0}, 0x03},  // normal size, language-dependent alignment
      {{2, 1, 1, 0, 0, 0}, 0x57},  // large, underlined, bold
      {{0, 2, 0, 1, 1, 0}, 0xA9},  // small, struck through, italic, centred
      {{1, 3, 1, 1, 2, 0}, 0x32},  // mode 3 sets no bit; right aligned
      {{1, 0, 0, 0, 7, 0}, 0x03},  // an unknown alignment reads as default
  };
  for (const Case& c : cases) EXPECT_EQ(tsn_TextFormatByte(c.style), c.format);

  // These settings repeat the second row of the table on top of the default style, so the same
  // 0x57 is expected.
  tsn_SetWriteStyle(kTsnStyleSize, 2);
  tsn_SetWriteStyle(kTsnStyleBold, 1);
  tsn_SetWriteStyle(kTsnStyleMode, 1);
  tsn_SetWriteStyle(9, 1);  // changes nothing
  // Applying computes the byte, stores it in the record and sends it to the engine once.
  EXPECT_EQ(tsn_ApplyWriteStyle(), 0);
  EXPECT_EQ(TsnWriteStyle.format, 0x57);
  EXPECT_EQ(edits_.styles, (std::vector<uintptr_t>{0x57}));
  TsnBlockState = {1, 1};
  tsn_ResetWriteStyle();
  EXPECT_EQ(TsnWriteStyle.size, 1);
  EXPECT_EQ(TsnWriteStyle.bold, 0);
  // A reset leaves the byte at 0, not at the default style's 0x03, until the style is applied
  // again.
  EXPECT_EQ(TsnWriteStyle.format, 0);
  EXPECT_EQ(TsnBlockState.block, 0);
}

TEST_F(TsnEditorTest, TheTitleFillsItsBandAndRefreshesOnlyWhenAsked) {
  TitleColor = 0x1111;
  TitleBottomLineColor = 0x2222;
  Answer({{2, 10, 0, 0}});
  // This call asks the size again, hence the two segments, and draws without refreshing the
  // display.
  tsn_RefreshTitle(1, 0);
  EXPECT_EQ(TsnMsgSize.nbTpdu, 2);
  EXPECT_EQ(Changed(0, 0, kLcdWidth, 20, false), 0);  // nothing below the band
  // Row 19 is the last of the band's 20 rows and carries the bottom line; the rows above have the
  // title colour.
  EXPECT_EQ(At(0, 127, 19), 0x2222);
  EXPECT_EQ(At(0, 100, 1), 0x1111);
  EXPECT_TRUE(Refreshes(0).empty());
  tsn_DrawEditorTitle(1);
  EXPECT_EQ(Refreshes(1), (std::vector<std::array<int, 4>>{{0, 0, 128, 20}}));
}

TEST_F(TsnEditorTest, TimeStampsBecomeDateAndTimeTexts) {
  tsn_SetDateTimeTexts(TsnTimeStamp{{"26", "12", "31", "19", "05", "07"}});
  EXPECT_STREQ(TsnDateText, "2026/12/31");
  EXPECT_STREQ(TsnTimeText, "19:05:07");
  TsnTimeStamp bad{{"26", "12", "31", "19", "05", "07"}};
  // This overwrites the zero that ends the minutes "05". One unterminated field empties both
  // texts, although the date's own fields are good.
  bad.field[4][2] = '9';
  tsn_SetDateTimeTexts(bad);
  EXPECT_STREQ(TsnDateText, "");
  EXPECT_STREQ(TsnTimeText, "");
}

TEST_F(TsnEditorTest, MessageKindsGiveTheirCharacters) {
  // Kinds outside 1 to 3 give 0, no character.
  const std::pair<uint8_t, uint8_t> cases[] = {{1, '2'}, {2, '"'}, {3, '$'}, {0, 0}, {4, 0}};
  for (const auto& [kind, c] : cases) EXPECT_EQ(tsn_MessageKindChar(kind), c);
}

}  // namespace
