// The predictive-text layer and its input modes over the recording
// stand-in engine: the requests of each operation, the timer list, the
// callbacks, the rules of each mode and the cluster test.
#include <string>

#include "handset_app/PROT/spv/edp/edp4_p9.h"
#include "handset_app/charset/cnv_text.h"
#include "handset_app/PROT/spv/edp/p9_join.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "tests/handset_app/PROT/spv/edp/edp_fixture.h"
#include "tests/handset_app/PROT/spv/edp/p9_standin.h"

namespace {

using p9_testing::Req;
using p9_testing::StandIn;

class P9LayerTest : public edp_testing::EdpEditorTest {
 protected:
  void SetUp() override {
    EdpEditorTest::SetUp();
    StandIn::Get().Reset();
    p9_SetEngine(StandIn::Entry);
    guard_ = p9_Guard();
  }
  void TearDown() override {
    if (ed_.p9_field != nullptr) p9_ReleaseClient(&ed_);
    p9_StopMultitap();
    guard_.unlock();
    p9_SetEngine(nullptr);
    EdpEditorTest::TearDown();
  }
  // Starts a field of the kind; the requests it sent.
  std::vector<Req> Start(uint8_t kind, uint16_t capacity, const char* text = nullptr, uint8_t mode = 0) {
    if (ed_.p9_field != nullptr) p9_ReleaseClient(&ed_);
    ed_ = EdpEditor{};
    ed_.s.kind = kind;
    ed_.s.mode = mode;
    ed_.s.capacity = capacity;
    ed_.text = buffer_;
    ed_.text_size = sizeof buffer_;
    StandIn::Get().ClearRequests();
    p9_StartField(&ed_, text);
    return Take();
  }
  static std::vector<Req> Take() {
    auto r = StandIn::Get().Requests();
    StandIn::Get().ClearRequests();
    return r;
  }
  static std::u16string Text() {
    const P9Field* f = p9_CurrentField();
    return std::u16string(reinterpret_cast<const char16_t*>(f->text), f->length);
  }
  uint16_t Key(uint16_t key) { return p9_CurrentState()->table->key(key); }
  uint16_t Long(uint16_t key) { return p9_CurrentState()->table->long_press(key); }
  static uint32_t Mode() { return p9_CurrentState()->current_mode; }

  EdpEditor ed_{};
  char buffer_[128] = {};
  std::unique_lock<std::recursive_mutex> guard_;
};

constexpr Req C(uint16_t code) { return {kP9ReqCommand, code, 0, code}; }
constexpr Req K(uint16_t key) { return {kP9ReqKey, key, 0, key}; }
constexpr Req kInit{kP9ReqInit, 0, 0, 0};
constexpr Req kOpen{kP9ReqDatabase, kP9DbOpen, 0, kP9DbOpen};

// Field start by kind and shift selection: init, open, the mode's
// activation commands, then command 7 and the shift commands.
TEST_F(P9LayerTest, FieldStartSendsItsRequestsByKind) {
  struct Case {
    uint8_t kind, mode;
    uint32_t start_mode;
    std::vector<Req> requests;
  };
  const Case cases[] = {
      {19, 0, kP9ModeEnglish, {kInit, kOpen, C(7)}},
      {20, 0, kP9ModeMultitap, {kInit, kOpen, C(2), C(7)}},
      {21, 0, kP9ModeAddWord, {kInit, kOpen, C(2), C(7)}},
      {23, 0, kP9ModePhone, {kInit, kOpen, C(5), C(7)}},
      {24, 0, kP9ModeMixed, {kInit, kOpen, C(5), C(33), C(7)}},
      {25, 0, kP9ModeDigits, {kInit, kOpen, C(6), C(7)}},
      {20, 2, kP9ModeMultitap, {kInit, kOpen, C(2), C(7), C(7), C(9)}},
      {20, 0x13, kP9ModeMultitap, {kInit, kOpen, C(2), C(7), C(10), C(8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " mode " << int(c.mode));
    EXPECT_EQ(Start(c.kind, 20, nullptr, c.mode), c.requests);
    const P9Field* f = p9_CurrentField();
    const P9InputState* s = p9_CurrentState();
    EXPECT_EQ(s->current_mode, c.start_mode);
    EXPECT_EQ(s->previous_mode, c.start_mode);
    EXPECT_EQ(s->start_value, kP9StartValue);
    EXPECT_EQ(s->language & 0xFF, kP9LangEnglish);
    EXPECT_EQ(s->remembered_mode, kP9ModeEnglish);
    EXPECT_EQ(s->state_change, 1u);
    EXPECT_EQ(f->capacity, 20u);
    EXPECT_EQ(f->text[0], u' ');
    EXPECT_EQ(f->one, 1u);
    EXPECT_NE(f->flags & kP9FlagProgram, 0u);
    EXPECT_EQ(f->user_database, p9_UserImage());
    EXPECT_EQ(f->request_callback, &p9_EngineRequest);
  }
  // The end sends request 2 and releases the buffers.
  StandIn::Get().ClearRequests();
  p9_EndField();
  EXPECT_EQ(Take(), (std::vector<Req>{{kP9ReqEnd, 0, 0, 0}}));
  EXPECT_EQ(p9_CurrentField()->text, nullptr);
  EXPECT_FALSE(p9_FieldInitialised());
}

// Texts: a loaded text is cut at the capacity, capacity 0 takes nothing,
// and the direct operations stop at the capacity.
TEST_F(P9LayerTest, TextsStopAtTheCapacity) {
  Start(19, 4, "h\xC3\xA9llo");
  EXPECT_EQ(Text(), u"h\u00E9ll");
  EXPECT_EQ(p9_CurrentField()->cursor, 4u);
  EXPECT_EQ(p9_CurrentField()->text[4], u' ');
  EXPECT_EQ(p9_CurrentField()->text[5], 0);
  const uint16_t xy[] = {'x', 'y'};
  EXPECT_EQ(p9_InsertChars(xy, 2), 0);
  EXPECT_EQ(p9_PutChar('z'), 0);

  Start(19, 0, "abc");
  EXPECT_EQ(p9_CurrentField()->length, 0u);
  EXPECT_EQ(p9_InsertChars(xy, 2), 0);
  EXPECT_EQ(p9_PutChar('z'), 0);

  Start(19, 6, "abcd");
  p9_CurrentField()->cursor = 1;
  EXPECT_EQ(p9_InsertChars(xy, 2), 1);
  EXPECT_EQ(Text(), u"axybcd");
  EXPECT_EQ(p9_CurrentField()->cursor, 3u);
  EXPECT_EQ(p9_CurrentField()->word_length, 0u);
  p9_CurrentField()->cursor = 0;
  EXPECT_EQ(p9_PutChar('Q'), 1);
  EXPECT_EQ(Text(), u"Qxybcd");
}

// Each key's engine key; a key without one sends nothing.
TEST_F(P9LayerTest, KeysMapToEngineKeys) {
  Start(19, 20);
  const std::pair<uint16_t, uint16_t> map[] = {{5, 1},   {7, 2},   {11, 3},  {13, 4},  {17, 5},  {19, 6},
                                               {23, 7},  {29, 8},  {31, 9},  {37, 10}, {41, 19}, {43, 16},
                                               {47, 21}, {53, 22}, {61, 17}, {59, 18}, {2, 20}};
  for (auto [p9key, engine] : map) {
    p9_SendKey(p9key);
    EXPECT_EQ(Take(), (std::vector<Req>{K(engine)})) << p9key;
  }
  for (uint16_t p9key : {0, 1, 3, 65, 83, 100}) {
    EXPECT_EQ(p9_SendKey(p9key), 0) << p9key;
    EXPECT_TRUE(Take().empty());
  }
}

// Statuses: a key is taken on 0 and 7 (which marks "no further word" in
// a language mode), refused on 1 to 6 and 8 to 16; commands and inserts
// set the error tone on a warning or a refusal.
TEST_F(P9LayerTest, StatusesDecideTakenAndTone) {
  struct Case {
    uint16_t status;
    uint16_t key_taken, state_change, command, insert;
    uint8_t tone;
  };
  const Case cases[] = {
      {0, 1, 0, 1, 1, kP9NoTone},   {7, 1, 2, 1, 1, kP9ToneError}, {3, 0, 0, 1, 1, kP9ToneError},
      {1, 0, 0, 0, 0, kP9ToneError}, {12, 0, 0, 0, 0, kP9ToneError}, {42, 1, 0, 0, 0, kP9ToneError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Start(19, 20);
    StandIn::Get().Force(kP9ReqKey, c.status);
    StandIn::Get().Force(kP9ReqCommand, c.status);
    StandIn::Get().Force(kP9ReqInsertChar, c.status);
    p9_SetKeyTone(kP9NoTone);
    EXPECT_EQ(p9_SendKey(kP9k1), c.key_taken);
    EXPECT_EQ(GetStateChange(), c.state_change);
    EXPECT_EQ(p9_Command(kP9CmdShiftOnce), c.command);
    EXPECT_EQ(p9_InsertChar('x'), c.insert);
    // A status above 16 leaves an insert without a tone.
    EXPECT_EQ(p9_KeyTone(), c.status == 42 ? kP9ToneError : c.tone);
    StandIn::Get().Reset();
  }
}

// Replacing the word in progress: a clear for the candidate, command 11,
// the cursor placed, one clear per character, the new characters.
TEST_F(P9LayerTest, ReplaceWordAndClearCurrentWord) {
  Start(19, 20);
  p9_SendKey(5);
  p9_SendKey(7);
  p9_SendKey(11);  // "abc", a candidate shown
  Take();
  const uint16_t word[] = {'d', 'o', 'g'};
  p9_ReplaceWord(word, 3);
  // The candidate's clear took "c"; the two characters left go one clear each.
  EXPECT_EQ(Take(), (std::vector<Req>{K(20), C(11), {kP9ReqPlaceCursor, 2, 0, 2}, K(20), K(20)}));
  EXPECT_EQ(Text(), u"dog");
  p9_ClearCurrentWord();
  EXPECT_EQ(Take(), (std::vector<Req>{C(11), {kP9ReqPlaceCursor, 3, 0, 3}, K(20), K(20), K(20)}));
  EXPECT_EQ(Text(), u"");
}

// The engine's requests: one multi-tap entry however often the timer is
// asked for, its 256 ticks, and the word check.
TEST_F(P9LayerTest, EngineRequestsTimerAndWordCheck) {
  Start(20, 20);
  P9Field* f = p9_CurrentField();
  P9Request timer{};
  timer.type = kP9CbTimer;
  timer.value = 1;
  timer.value2 = 7;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p9_EngineRequest(f, &timer), 0);
  int entries = 0;
  for (P9Timer* t = p9_FindTimer(p9_MultitapTimeout); t != nullptr; t = t->next) entries += t->callback == p9_MultitapTimeout;
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(p9_FindTimer(p9_MultitapTimeout)->user, 7);
  EXPECT_EQ(p9_TimerTicks(2000), 256u);
  EXPECT_EQ(p9_TimerTicks(1), 1u);
  timer.value = 0;
  p9_EngineRequest(f, &timer);
  EXPECT_FALSE(p9_MultitapWaiting());

  P9Request check{};
  check.type = kP9CbWordCheck;
  EXPECT_EQ(p9_EngineRequest(f, &check), 0);
  EXPECT_EQ(P9RequestWord4(check), 1u);
  const uint16_t thai[] = {'a', 0x0E01};
  p9_InsertChars(thai, 2);
  f->word_length = 2;
  EXPECT_EQ(p9_EngineRequest(f, &check), 1);
  EXPECT_EQ(P9RequestWord4(check), 0u);
  P9Request other{};
  other.type = 2;
  EXPECT_EQ(p9_EngineRequest(f, &other), 1);
  other.type = 8;
  EXPECT_EQ(p9_EngineRequest(f, &other), 0);
}

// The short- and long-press rules by key and mode.
TEST_F(P9LayerTest, PressRulesByKeyAndMode) {
  struct Case {
    uint32_t mode;
    uint16_t key, outcome, state_change;
    uint16_t short_result, long_result;
  };
  const Case cases[] = {
      {8, 5, 0, 0, 0, 0},        {8, 5, 255, 0, 0xFF00, 0xFF00}, {8, 2, 1, 0, 3, 3},     {8, 41, 1, 0, 1, 2},
      {0, 41, 1, 0, 1, 1},       {1, 43, 1, 0, 1, 1},            {2, 43, 1, 0, 1, 2},    {3, 43, 1, 0, 0, 2},
      {4, 43, 1, 0, 5, 2},       {8, 65, 1, 0, 5, 2},            {2, 59, 1, 0, 4, 4},    {8, 61, 1, 0, 1, 1},
      {8, 47, 1, 0, 4, 4},       {4, 53, 1, 0, 4, 4},            {8, 7, 1, 2, 13, 13},   {8, 7, 1, 1, 1, 1},
  };
  Start(19, 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " key " << c.key << " outcome " << c.outcome);
    p9_CurrentState()->current_mode = c.mode;
    p9_SetStateChange(c.state_change);
    EXPECT_EQ(p9_ShortPressResult(c.key, c.outcome), c.short_result);
    EXPECT_EQ(p9_LongPressResult(c.key, c.outcome), c.long_result);
  }
}

// Each mode's rule: keys on a field of the kind, the results, the text and
// the mode they leave.
TEST_F(P9LayerTest, ModeRules) {
  struct Step {
    bool long_press;
    uint16_t key;
    uint16_t result;
  };
  struct Case {
    const char* name;
    uint8_t kind;
    const char* text;
    uint32_t cursor;  // placed before the steps
    std::vector<Step> steps;
    std::u16string after;
    uint32_t mode;
  };
  const Case cases[] = {
      {"digits replace inside the text", 25, "123", 1, {{false, 13, 1}}, u"143", 0},
      {"digits append", 25, "12", 2, {{false, 37, 1}}, u"120", 0},
      {"digits clear", 25, "12", 2, {{false, 2, 3}}, u"1", 0},
      {"digits left at 0 not taken", 25, "12", 0, {{false, 47, 0}}, u"12", 0},
      {"digits long star is 1", 25, "", 0, {{true, 43, 1}}, u"", 0},
      {"phone inserts inside the text", 23, "123", 1, {{false, 13, 1}}, u"1423", 1},
      {"phone hash and star", 23, "", 0, {{false, 41, 1}, {false, 43, 1}}, u"#*", 1},
      {"phone long 0 leaves a plus", 23, "", 0, {{false, 37, 1}, {true, 37, 1}}, u"+", 1},
      {"phone long hash and star", 23, "1", 1, {{true, 41, 1}, {true, 43, 1}}, u"P", 1},
      {"phone long digit no echo", 23, "", 0, {{true, 7, 0xFF00}}, u"", 1},
      {"mixed digits typed", 24, "", 0, {{false, 5, 1}, {false, 37, 1}}, u"10", 3},
      {"mixed up not taken", 24, "", 0, {{false, 59, 0}}, u"", 3},
      {"mixed long 0 plus", 24, "", 0, {{true, 37, 1}}, u"+", 3},
      {"mixed long digit nothing", 24, "", 0, {{true, 5, 0}}, u"", 3},
      {"mixed long hash, last text mode 0, goes to 4", 24, "", 0, {{true, 41, 2}}, u"", 4},
      {"mixed long menu to symbols", 24, "", 0, {{true, 65, 2}}, u"", 2},
      {"multitap long hash to mixed and back", 20, "", 0, {{true, 41, 2}, {true, 41, 2}}, u"", 4},
      {"multitap long star to symbols and back", 20, "", 0, {{true, 43, 2}, {true, 43, 2}}, u"", 4},
      {"multitap long menu to the language mode", 20, "", 0, {{true, 65, 2}}, u"", 8},
      {"add word long menu star hash nothing", 21, "", 0, {{true, 65, 0}, {true, 43, 0}, {true, 41, 0}}, u"", 5},
      {"multitap up and down not taken", 20, "", 0, {{false, 59, 0}, {false, 61, 0}}, u"", 4},
      {"multitap select not taken", 20, "", 0, {{false, 83, 0}}, u"", 4},
      {"multitap long clear empties", 20, "abc", 3, {{true, 2, 3}}, u"", 4},
      {"multitap long clear on empty", 20, "", 0, {{true, 2, 0}}, u"", 4},
      {"multitap long left and right", 20, "abc", 1, {{true, 53, 4}, {true, 47, 4}}, u"abc", 4},
      {"predictive long digit inserts", 19, "", 0, {{true, 13, 1}}, u"4", 8},
      {"predictive long menu to mixed", 19, "", 0, {{true, 65, 2}}, u"", 3},
      {"predictive down with no further word", 19, "", 0, {{false, 5, 1}, {false, 61, 13}}, u"a", 8},
      {"predictive 0 with the option off", 19, "", 0, {{false, 5, 1}, {false, 37, 13}}, u"a", 8},
      {"symbols pick and line break", 24, "", 0, {{true, 65, 2}, {false, 7, 1}, {false, 59, 4}, {false, 31, 1}},
       u",\n", 2},
      {"symbols 0 not taken", 24, "", 0, {{true, 65, 2}, {false, 37, 0}}, u"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.kind, 20, c.text);
    p9_CurrentField()->cursor = c.cursor;
    for (const Step& s : c.steps) {
      p9_ClearStateChange();
      EXPECT_EQ(s.long_press ? Long(s.key) : Key(s.key), s.result) << "key " << s.key;
    }
    EXPECT_EQ(Text(), c.after);
    EXPECT_EQ(Mode(), c.mode);
  }
}

// The symbol page wraps at its ends and gives its characters.
TEST_F(P9LayerTest, SymbolPageRows) {
  Start(24, 20);
  Long(kP9kMenu);
  ASSERT_EQ(Mode(), kP9ModeSymbols);
  EXPECT_EQ(p9_GetSymbolSelection(), 0xFF);
  EXPECT_EQ(Key(kP9kUp), kP9ResultCursor);
  EXPECT_EQ(p9_GetSymbolRow(), 4);
  char utf8[5];
  EXPECT_EQ(p9_GetSymbolText(8, utf8), kP9SymbolLineBreak);
  EXPECT_EQ(p9_GetSymbolText(0, utf8), 0x00AB);
  EXPECT_STREQ(utf8, "\xC2\xAB");
  EXPECT_EQ(Key(kP9kDown), kP9ResultCursor);
  EXPECT_EQ(p9_GetSymbolRow(), 0);
  EXPECT_EQ(Key(kP9kDown), kP9ResultCursor);
  EXPECT_EQ(p9_GetSymbolText(8, utf8), 0x00B0);
  Key(kP9k1);
  EXPECT_EQ(p9_GetSymbolSelection(), 0);
  EXPECT_EQ(Text(), u"\\");
  EXPECT_EQ(p9_CurrentField()->word_length, 1u);
}

// Shift in the multi-tap modes: the commands by the field's shift bits;
// refused in Hebrew and Arabic.
TEST_F(P9LayerTest, MultitapShift) {
  Start(20, 20);
  const struct {
    uint32_t flags;
    std::vector<Req> requests;
  } cases[] = {{0, {C(7)}}, {kP9FlagShiftOnce, {C(8), C(9)}}, {kP9FlagShiftLock, {C(8), C(10)}}};
  for (const auto& c : cases) {
    p9_CurrentField()->flags = kP9FlagProgram | c.flags;
    Take();
    EXPECT_EQ(Key(kP9kStar), kP9ResultModeShift);
    EXPECT_EQ(Take(), c.requests);
    EXPECT_EQ(GetStateChange(), 1u);
  }
  p9_CurrentField()->language = kP9LangHebrew;
  p9_SetKeyTone(kP9NoTone);
  EXPECT_EQ(Key(kP9kStar), kP9ResultModeShift);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(p9_KeyTone(), kP9ToneError);
}

// Mode and language switching.
TEST_F(P9LayerTest, SwitchModeAndLanguage) {
  Start(19, 20);
  EXPECT_EQ(p9_SwitchMode(kP9ModeEnglish), 0);
  EXPECT_EQ(p9_SwitchMode(kP9ModeMultitap), 1);
  EXPECT_EQ(p9_CurrentState()->previous_mode, kP9ModeEnglish);
  EXPECT_EQ(p9_CurrentState()->last_text_mode, kP9ModeEnglish);
  EXPECT_EQ(p9_CurrentState()->sub->last_left, p9_ModeRow(kP9ModeEnglish).table);
  EXPECT_TRUE(p9_LanguageChanged());
  // French from the menu while multi-tap is current: the mode stays.
  p9_SwitchLanguage(p9_LanguageMode(0x010C));
  EXPECT_EQ(Mode(), kP9ModeMultitap);
  EXPECT_EQ(p9_CurrentState()->remembered_mode, 10u);
  EXPECT_EQ(p9_CurrentState()->language, 0x0Cu);
  EXPECT_EQ(p9_CurrentField()->language, 0x0Cu);
  // Language modes by id.
  EXPECT_EQ(p9_LanguageMode(0x0109), kP9ModeEnglish);
  EXPECT_EQ(p9_LanguageMode(0x0107), 11u);
  EXPECT_EQ(p9_LanguageMode(0x0110), 12u);
  EXPECT_EQ(p9_LanguageMode(0x010A), 15u);
  EXPECT_EQ(p9_LanguageMode(0x0124), 31u);
  EXPECT_EQ(p9_LanguageMode(0x1E), kP9ModeThai);
  EXPECT_EQ(p9_LanguageMode(0x77), kP9ModeCount);
  EXPECT_EQ(p9_StartLanguageMode(0x77), kP9ModeEnglish);
  EXPECT_EQ(p9_ModeLanguage(34), 0u);
  p9_SetRememberedMode(34);
  EXPECT_EQ(p9_CurrentState()->remembered_mode, 10u);
  // Thai and Vietnamese take every key as not theirs.
  p9_SwitchMode(kP9ModeThai);
  EXPECT_EQ(Key(kP9k1), 0);
  EXPECT_EQ(Long(kP9k1), 0);
}

// The multi-tap timer entry: a key waits, the same key again steps the
// letter, the expiry commits it (request 6 with the key as user data).
TEST_F(P9LayerTest, MultitapEntryFiresOnce) {
  Start(20, 20);
  Take();
  EXPECT_EQ(Key(kP9k1 + 2), 1);  // key 2
  EXPECT_TRUE(p9_MultitapWaiting());
  EXPECT_EQ(Key(kP9k1 + 2), 1);
  EXPECT_EQ(Text(), u"c");
  EXPECT_EQ(p9_FireTimer(p9_EdpTimerId()), 1);
  EXPECT_FALSE(p9_MultitapWaiting());
  const auto r = Take();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back(), (Req{kP9ReqMultitapTimeout, 0, 2, 0xFFFF0000u & (2u << 16)}));
  EXPECT_EQ(p9_FireTimer(p9_EdpTimerId()), -1);
}

// The cluster test by the classes: letters of classes 2 to 5 take a
// following diacritic, Thai cells join by WTT 2.0.
TEST(P9JoinTest, ClassesJoin) {
  struct Case {
    uint16_t prev, c;
    int joins;
  };
  const Case cases[] = {
      {0x00E2, 0x0301, 1},  // a circumflex (class 4) takes an acute
      {0x00E1, 0x0301, 0},  // a acute (class 6) does not
      {'a', 0x0300, 1},     {'b', 0x0300, 1},     {'p', 0x0300, 0},  // 'p' is class 1
      {'A', 0x0341, 1},     {0x0104, 0x0308, 1},  {0x0130, 0x0301, 0}, {'1', 0x0301, 0},
      {'a', 0x0350, 0},     {'a', 0x0360, 1},     {'a', 0x0362, 1},    {'a', 0x0363, 0},
      {'a', 'b', 0},        {0x0300, 0x0301, 0},  {0x0250, 0x0301, 0}, {0x022F, 0x0301, 1},
      // Thai: consonant + any dependent.
      {0x0E01, 0x0E31, 1},  {0x0E01, 0x0E34, 1},  {0x0E01, 0x0E3A, 1}, {0x0E01, 0x0E48, 1},
      {0x0E01, 0x0E4E, 1},  {0x0E01, 0x0E33, 0},  {0x0E01, 0x0E01, 0}, {0x0E01, 0x0E40, 0},
      // BV1 (0xD8) with TONE and AD1; BV2 (0xD9) with TONE only.
      {0x0E38, 0x0E48, 1},  {0x0E38, 0x0E4C, 1},  {0x0E38, 0x0E47, 0}, {0x0E39, 0x0E49, 1},
      {0x0E39, 0x0E4D, 0},
      // TONE with AD1; AV1 with TONE and AD1; AV2 with TONE; AV3 with TONE and AD2.
      {0x0E48, 0x0E4C, 1},  {0x0E48, 0x0E49, 0},  {0x0E34, 0x0E4D, 1}, {0x0E31, 0x0E48, 1},
      {0x0E36, 0x0E4C, 0},  {0x0E35, 0x0E47, 1},  {0x0E37, 0x0E4B, 1}, {0x0E35, 0x0E4C, 0},
      // A Thai character after a non-Thai one never joins.
      {'a', 0x0E48, 0},     {0x0E01, 0x0300, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(p9_Joins(c.c, c.prev), c.joins) << std::hex << c.prev << " " << c.c;
  }
}

}  // namespace

namespace {

// What the messaging adapter reads of the current field and mode.
TEST_F(P9LayerTest, GettersOfTheMessagingAdapter) {
  Start(19, 20, "ab");
  p9_SendKey(kP9k1);
  EXPECT_EQ(p9_GetTextBuffer(), p9_CurrentField()->text);
  EXPECT_EQ(p9_GetTextLength(), 3u);
  EXPECT_EQ(p9_GetCursorPosition(), 3u);
  EXPECT_EQ(p9_GetWordLength(), 1u);
  // The modes themselves: a predictive language from 6 on, so that the
  // adapter takes its words whole; the symbols mode 2.
  const uint8_t language = edp_GetCurrentInputModule();
  EXPECT_GE(language, kP9ModeFirstLanguage);
  p9_SwitchMode(kP9ModeSymbols);
  EXPECT_EQ(edp_GetCurrentInputModule(), kP9ModeSymbols);
  EXPECT_EQ(edp_GetLastInputModule(), language);
  p9_SwitchMode(kP9ModeDigits);
  EXPECT_EQ(edp_GetCurrentInputModule(), kP9ModeDigits);
  EXPECT_EQ(ucs2_ToGsm7Code('A'), 0x41);
  EXPECT_EQ(ucs2_ToGsm7Code('@'), 0);
  EXPECT_EQ(ucs2_ToGsm7Code(0x20AC), 0x1B65);
  EXPECT_EQ(ucs2_ToGsm7Code(0x0105), 0xFFFF);
  const uint16_t gsm[] = {'h', 0x00E9, '!', 0};
  const uint16_t other[] = {'h', 0x0105, 0};
  EXPECT_NE(ucs2_IsGsm7Text(gsm, 0), 0xFFFF);
  EXPECT_EQ(ucs2_IsGsm7Text(other, 0), 0xFFFF);
  EXPECT_NE(ucs2_IsGsm7Text(other, 1), 0xFFFF);
}

}  // namespace

namespace {

// The copy into the editor stays inside the editor's text buffer and the
// echo's text room, whole characters only, when every field character
// takes three UTF-8 bytes.
TEST_F(P9LayerTest, CopyIntoTheEditorIsBounded) {
  static char big[3 * 400 + 9];
  ed_ = EdpEditor{};
  ed_.s.kind = 19;
  ed_.s.capacity = 400;
  ed_.text = big;
  ed_.text_size = sizeof big;
  p9_StartField(&ed_, nullptr);
  std::vector<uint16_t> euros(400, 0x20AC);
  p9_InsertChars(euros.data(), 400);
  ConvertP9Info(&ed_);
  const size_t n = std::strlen(big);
  EXPECT_LT(n, static_cast<size_t>(kEdpAnswerTextSize));
  EXPECT_EQ(n % 3, 0u);
  EXPECT_EQ(ed_.cursor, n);
  EXPECT_EQ(ed_.length, 400);
  p9_ReleaseClient(&ed_);
}

}  // namespace

namespace {

// The multi-tap modes move the cursor by clusters: a letter and the
// diacritic after it are passed with two keys.
TEST_F(P9LayerTest, CursorMovesByCluster) {
  Start(20, 20, "a\xCC\x81" "b");
  p9_CurrentField()->cursor = 1;
  Take();
  EXPECT_EQ(Key(kP9kRight), kP9ResultCursor);
  EXPECT_EQ(p9_CurrentField()->cursor, 3u);
  EXPECT_EQ(Take(), (std::vector<Req>{K(22), K(22)}));
  Key(kP9kLeft);
  EXPECT_EQ(p9_CurrentField()->cursor, 2u);
  EXPECT_EQ(Take(), (std::vector<Req>{K(21)}));
  Key(kP9kLeft);
  EXPECT_EQ(p9_CurrentField()->cursor, 0u);
  EXPECT_EQ(Take(), (std::vector<Req>{K(21), K(21)}));
}

}  // namespace
