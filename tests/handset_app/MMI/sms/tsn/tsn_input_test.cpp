// The message editor's key input: for each action of the editor process,
// the edit events the engine is sent (as a table), the engine's text kept
// equal to the editor's along a typed sequence, and the fifth segment
// refused with 110.
#include "handset_app/MMI/sms/tsn/tsn_input.h"

#include <algorithm>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/tsn/tsn_adapter.h"
#include "handset_app/MMI/sms/tsn/tsn_editor.h"
#include "tests/handset_app/MMI/sms/tsn/tsn_test_fixture.h"

namespace {

using namespace tsn_testing;

// The editor process's state as the parser reads it.
struct FakeEditor {
  std::u16string text;
  uint32_t cursor = 0;
  uint32_t word = 0;
  uint8_t module = 0;
  uint8_t last = 0;
  int cleared = 0;
};
FakeEditor* g_editor = nullptr;

const TsnEditorInput kFakeInput{
    [] { return reinterpret_cast<const uint16_t*>(g_editor->text.c_str()); },
    [] { return static_cast<uint32_t>(g_editor->text.size()); },
    [] { return g_editor->cursor; },
    [] { return g_editor->word; },
    [] { return g_editor->module; },
    [] { return g_editor->last; },
    [] { ++g_editor->cleared; },
};

class TsnInputTest : public TsnScreenTest {
 protected:
  void SetUp() override {
    TsnScreenTest::SetUp();
    if (HasFatalFailure()) return;
    g_editor = &editor_;
    tsn_SetEditorInput(&kFakeInput);
    TsnKeyTracking = {0, 0, 0};
    TsnWordStart = 0;
    TsnMsgSize = {1, 0, 0, 0};
    TsnBlockState = {0, 0};
    engine_.on_event = [this](uint32_t event) {
      const uintptr_t data = engine_.data.back();
      switch (event) {
        case kTsnEventDeleteChars: {
          log_ += "D" + std::to_string(data) + " ";
          const size_t n = std::min<size_t>(data, text_.size());
          text_.erase(text_.size() - n);
          break;
        }
        case kTsnEventInsertText: {
          const auto* d = reinterpret_cast<const TsnInsertData*>(data);
          const std::u16string t(reinterpret_cast<const char16_t*>(d->text));
          log_ += "I" + std::string(t.begin(), t.end()) + "/" + std::to_string(d->composing) + " ";
          text_ += t;
          break;
        }
        case kTsnEventMsgSize: {
          // 7-bit: 160 characters a segment, 153 once concatenated.
          const size_t n = text_.size();
          TsnMsgSizeRecord s{1, static_cast<uint8_t>(n), 0, 0};
          if (n > 160) {
            s.nbTpdu = static_cast<uint8_t>((n + 152) / 153);
            s.numByte = static_cast<uint8_t>(n - (s.nbTpdu - 1) * 153);
          }
          *reinterpret_cast<TsnMsgSizeRecord*>(data) = s;
          break;
        }
        case kDisplayModeEvent: break;
        default: log_ += "E" + std::to_string(event) + " "; break;
      }
    };
  }
  void TearDown() override {
    engine_.on_event = nullptr;
    tsn_SetEditorInput(nullptr);
    g_editor = nullptr;
    TsnScreenTest::TearDown();
  }
  std::string Take() {
    std::string s = log_;
    log_.clear();
    if (!s.empty()) s.pop_back();
    return s;
  }
  static constexpr uint32_t kDisplayModeEvent = kClientDisplayMode;
  FakeEditor editor_;
  std::u16string text_;  // the engine's message
  std::string log_;
};

// One action on an editor state: the events sent, the result, and whether
// the call kept the editor's values or reset them.
struct ActionCase {
  const char* name;
  uint8_t module;
  std::u16string text;
  uint32_t cursor, word;
  TsnKeyTrackingRecord before;
  uint16_t start;
  uint16_t action, key;
  uint8_t press;
  uint16_t pre;
  std::string events;
  uint16_t result;
  bool reset;
};

TEST_F(TsnInputTest, EachActionSendsItsEdits) {
  const ActionCase cases[] = {
      {"multi-tap letter composed", 0, u"ab", 2, 1, {0, 1, 1}, 0, 1, 0, 0, 0, "Ib/1", 0, false},
      {"letter after a committed one", 0, u"ab", 2, 1, {1, 1, 1}, 0, 1, 0, 0, 'a', "D1 Ia/0 Ib/1", 0, false},
      {"blank ends the word", 0, u"a ", 2, 0, {0, 1, 1}, 0, 1, 0, 0, 0, "I /0", 0, true},
      {"word committed", 0, u"hi", 2, 0, {2, 2, 2}, 0, 2, 0, 0, 'i', "D1 Ii/0", 0, true},
      {"nothing to commit", 0, u"hello", 5, 0, {5, 5, 5}, 0, 2, 0, 0, 0, "", 0, true},
      {"clear, short", 0, u"ab", 1, 0, {0, 2, 2}, 0, 3, kTsnKeyClear, 0, 0, "D1", 0, false},
      {"clear, long", 0, u"abc", 0, 0, {0, 3, 3}, 0, 3, kTsnKeyClear, kTsnLongPress, 0, "D3", 0, false},
      {"cursor up", 0, u"ab", 2, 0, {0, 2, 2}, 0, 4, 47, 0, 0, "E4", 0, true},
      {"cursor right with a pending letter", 0, u"ab", 2, 0, {0, 2, 2}, 0, 4, 61, 0, 'b', "D1 Ib/0 E9", 0, true},
      {"accept key only", 0, u"ab", 2, 0, {0, 2, 2}, 0, 5, 0x40, 0, 'b', "", 0, false},
      {"accept key", 0, u"ab", 2, 0, {0, 2, 2}, 0, 5, kTsnKeyAccept, 0, 'b', "D1 Ib/0", 0, true},
      {"candidate", 2, u"good", 4, 4, {4, 4, 4}, 0, 6, 0, 0, 0, "D4 Igood/0", 0, true},
      {"whole text", 0, u"abc", 3, 0, {0, 0, 0}, 0, 7, 0, 0, 0, "Iabc/0", 0, true},
      {"multi-tap timeout", 0, u"ab", 2, 0, {1, 2, 2}, 0, 8, 0, 0, 0, "D1 Ib/0", 0, true},
      {"nothing", 0, u"ab", 2, 0, {1, 2, 2}, 0, 10, 0, 0, 0, "", 0, false},
      {"letter replaced", 0, u"ac", 2, 1, {1, 2, 2}, 0, 11, 0, 0, 'b', "D1 Ic/1", 0, false},
      {"13 is 1", 0, u"x", 1, 1, {0, 0, 0}, 0, 13, 0, 0, 0, "Ix/1", 0, false},
      {"word module: longer word", 6, u"hel", 3, 3, {2, 2, 2}, 0, 1, 0, 0, 0, "D2 Ihel/1", 0, false},
      {"word module: same word", 6, u"abc", 3, 3, {3, 3, 3}, 0, 1, 0, 0, 0, "D3 Iabc/1", 0, false},
      {"word module: cursor key", 6, u"ab", 2, 0, {2, 2, 2}, 0, 4, 53, 0, 0, "D2 Iab/0 E7", 0, true},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    editor_ = FakeEditor{c.text, c.cursor, c.word, c.module, c.module, 0};
    TsnKeyTracking = c.before;
    TsnWordStart = c.start;
    TsnMsgSize = {1, 10, 0, 0};
    text_ = u"0123456789";
    log_.clear();
    EXPECT_EQ(TsnInputParser(c.action, c.key, c.press, c.pre), c.result);
    EXPECT_EQ(Take(), c.events);
    if (c.reset) {
      EXPECT_EQ(TsnKeyTracking.oldTextLen, 0);
      EXPECT_GT(editor_.cleared, 0);
    } else {
      EXPECT_EQ(TsnKeyTracking.oldTextLen, c.text.size());
      EXPECT_EQ(TsnKeyTracking.oldCurPos, c.cursor);
    }
  }
}

TEST_F(TsnInputTest, AnEmptyMessageRefusesClearAndBack) {
  text_.clear();
  editor_ = FakeEditor{u"", 0, 0, 0, 0, 0};
  EXPECT_EQ(TsnInputParser(3, kTsnKeyClear, 0, 0), kTsnInputRefused);
  EXPECT_EQ(TsnInputParser(9, 0, 0, 0), kTsnInputRefused);
  EXPECT_EQ(TsnMsgSize.nbTpdu, 1);
  EXPECT_EQ(Take(), "");
  text_ = u"x";
  TsnMsgSize = {1, 1, 0, 0};
  EXPECT_EQ(TsnInputParser(9, 0, 0, 0), 0);
  EXPECT_EQ(Take(), "E46");
}

TEST_F(TsnInputTest, TheModuleChangeActivatesAndDeactivatesTheContext) {
  engine_.mode = kTsnModeSoftkeys;
  editor_ = FakeEditor{u"ok", 2, 0, 0, 2, 0};  // back to multi-tap from the predictive module
  EXPECT_EQ(TsnInputParser(2, 0, 0, 0), 0);
  EXPECT_EQ(Take(), "E2 E58 Iok/0");  // activated, its cursor at the editor's, then the whole text as action 7
  editor_ = FakeEditor{u"ok", 2, 0, 2, 0, 0};  // into the predictive module
  EXPECT_EQ(TsnInputParser(2, 0, 0, 0), 0);
  EXPECT_EQ(Take(), "E1");                      // the context stored
}

// Typing keeps the engine's text equal to the editor's; the character that
// would open a fifth segment is refused and taken back.
TEST_F(TsnInputTest, TypedTextStaysInStepAndTheFifthSegmentIsRefused) {
  std::u16string typed;
  uint16_t result = 0;
  int refused_at = -1;
  for (int i = 0; i < 700 && refused_at < 0; ++i) {
    const char16_t ch = i % 6 == 5 ? u' ' : static_cast<char16_t>(u'a' + i % 26);
    typed += ch;
    editor_ = FakeEditor{typed, static_cast<uint32_t>(typed.size()), ch == u' ' ? 0u : 1u, 0, 0, 0};
    tsn_CheckMsgSize();  // the editor process asks the size around each key
    result = TsnInputParser(1, 0, 0, 0);
    if (result != 0) {
      refused_at = i;
      break;
    }
    ASSERT_EQ(text_, typed) << i;
    ASSERT_LE(tsn_TitleCounts().segments, 4);
  }
  EXPECT_EQ(result, kTsnInputRefused);
  EXPECT_EQ(refused_at, 4 * 153);  // 612 characters fit
  typed.pop_back();
  EXPECT_EQ(text_, typed);  // the refused character is gone from the message
  EXPECT_EQ(tsn_TitleCounts().segments, 4);
  EXPECT_EQ(TsnBlockState.isLast, 1);
}

TEST_F(TsnInputTest, AWordWithoutGsm7CodeIsCheckedOutsideTheLastSegment) {
  // Outside the last segment a plain letter asks nothing; one without a
  // 7-bit code is checked at once.
  editor_ = FakeEditor{u"a", 1, 1, 0, 0, 0};
  TsnInputParser(1, 0, 0, 0);
  const size_t asked = std::count(engine_.events.begin(), engine_.events.end(), kTsnEventMsgSize);
  EXPECT_EQ(asked, 0u);
  editor_ = FakeEditor{u"a\u4e2d", 2, 1, 0, 0, 0};
  TsnInputParser(1, 0, 0, 0);
  EXPECT_EQ(std::count(engine_.events.begin(), engine_.events.end(), kTsnEventMsgSize), 1);
}

TEST(TsnUcs2, LengthAndBoundedCopy) {
  const uint16_t text[] = {'a', 'b', 'c', 0};
  EXPECT_EQ(tsn_Ucs2StrLen(text), 3);
  EXPECT_EQ(tsn_Ucs2StrLen(nullptr), 0);
  uint16_t out[4] = {9, 9, 9, 9};
  tsn_Ucs2StrNCopy(out, text, 2);
  EXPECT_EQ(out[0], 'a');
  EXPECT_EQ(out[1], 'b');
  EXPECT_EQ(out[2], 0);
  tsn_Ucs2StrNCopy(out, nullptr, 2);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
