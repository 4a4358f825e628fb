// The predictive kinds 19 to 25 at message level, over the recording
// stand-in engine: key information in, the echo, key information,
// mode-change and menu indications out, byte by byte; the multi-tap
// timeout on the virtual clock; the Tessan editor's edit events against a
// recording parser.
#include <mutex>

#include "handset_app/PROT/spv/edp/edp4_p9.h"
#include "handset_app/PROT/spv/edp/p9_modes.h"
#include "tests/handset_app/PROT/spv/edp/edp_fixture.h"
#include "tests/handset_app/PROT/spv/edp/p9_standin.h"

namespace {

using namespace edp_testing;
using p9_testing::Req;
using p9_testing::StandIn;

constexpr Key kMenu{15, 0, 0};
constexpr Key kMenuLong{15, 1, 0};
constexpr Key kSelect{14, 0, 0};
constexpr Key kDown{5, 0, 0};
constexpr Key kStarLong{11, 1, 0};

std::vector<uint8_t> Bytes(const Got& g, size_t from, size_t to) {
  return std::vector<uint8_t>(g.bytes.begin() + static_cast<long>(from), g.bytes.begin() + static_cast<long>(to));
}

class P9EdpTest : public EdpEditorTest {
 protected:
  void SetUp() override {
    EdpEditorTest::SetUp();
    StandIn::Get().Reset();
    p9_SetEngine(StandIn::Entry);
  }
  void TearDown() override {
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
    EdpEditorTest::TearDown();
    p9_SetEngine(nullptr);
    edp4_SetTsnAdapter(nullptr);
  }
  // An editor without left and right keys, counting UTF-8 bytes.
  std::vector<Got> OpenP9(uint8_t kind, uint16_t capacity, uint8_t mode = 0) {
    std::vector<uint8_t> p(13, 0);
    p[0] = kind, p[1] = mode;
    std::memcpy(&p[2], &capacity, 2);
    p[4] = p[5] = 0xFF;
    p[11] = 1;
    return Send(PID_MMI, APPI_EDP_INIT_EDITOR_REQ, p, 12);
  }
  std::vector<Got> MenuAnswer(uint8_t type, uint8_t selection) {
    return Send(PID_MMI, APPI_EDP_P9_ENTERMENU_RSP, {type, selection}, 12);
  }
  // Waits for a message that a timer brings.
  std::vector<Got> WaitFor(uint16_t id) {
    std::vector<Got> all;
    for (int i = 0; i < 100; ++i) {
      auto got = Barrier();
      all.insert(all.end(), got.begin(), got.end());
      if (Last(all, id) != nullptr) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return all;
  }
};

// The init answer and an echo of kind 19, byte by byte.
TEST_F(P9EdpTest, PredictiveEchoBlocks) {
  auto got = OpenP9(19, 20);
  const Got* cnf = Last(got, APPI_EDP_INIT_EDITOR_CNF);
  ASSERT_NE(cnf, nullptr);
  // cursor 0, cursor type 1, word 0, length 0, status 1, id 0, remaining 20, -, P9State {2, shift 1, 0}.
  EXPECT_EQ(Bytes(*cnf, 12, 29), (std::vector<uint8_t>{0, 0, 1, 0, 0, 0, 1, 0, 20, 0, 0, 0, 2, 1, 0, 0, 0}));
  got = Press(D(2));
  const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_NE(echo, nullptr);
  // cursor 1, type 3 (a word in progress), word 1, status 0, id 0, key info 0, -, length 1, remaining 19,
  // P9State {2, 1, result 1}, "b".
  EXPECT_EQ(Bytes(*echo, 12, 30),
            (std::vector<uint8_t>{1, 0, 3, 1, 0, 0, 0, 0, 1, 0, 19, 0, 2, 1, 1, 0, 'b', 0}));
  // The keyboard of the predictive mode at the start: class 8.
  bool class8 = false;
  for (const Got& g : OpenP9(19, 20)) {
    if (g.id == MOBI_HKBD_CONFIG_REQ && g.bytes.size() >= 14 && Bytes(g, 8, 14) == std::vector<uint8_t>{3, 4, 3, 15, 11, 12}) class8 = true;
  }
  EXPECT_TRUE(class8);
}

// Key information of each predictive kind: what goes out.
TEST_F(P9EdpTest, KeysOfEachKind) {
  struct Case {
    const char* name;
    uint8_t kind;
    std::vector<Key> keys;
    uint16_t last_id;        // the last message of the last key
    std::vector<uint8_t> at12;  // its bytes from 12 (echo: its text from 28)
  };
  const Case cases[] = {
      {"digits", 25, {D(1), D(10)}, APPI_EDP_EDITOR_ECHO_IND, {'1', '0', 0}},
      {"phone hash", 23, {D(5), kHash}, APPI_EDP_EDITOR_ECHO_IND, {'5', '#', 0}},
      {"mixed digit", 24, {D(7)}, APPI_EDP_EDITOR_ECHO_IND, {'7', 0}},
      {"clear on empty becomes type 1 long", 19, {kClear}, APPI_EDP_KEY_INFO_IND, {1, 1, 0, 1}},
      {"menu in kind 21 forwarded", 21, {kMenu}, APPI_EDP_KEY_INFO_IND, {15, 0, 0, 1}},
      {"menu in kind 25 forwarded", 25, {kMenuLong}, APPI_EDP_KEY_INFO_IND, {15, 1, 0, 1}},
      {"select with further words forwarded", 19, {D(2), kSelect}, APPI_EDP_KEY_INFO_IND, {14, 0, 0, 1}},
      {"long menu opens the menu", 19, {kMenuLong}, APPI_EDP_P9_ENTERMENU_IND, {1, 0, 0, 0}},
      {"select without further word: add word", 19, {D(2), kDown, kSelect}, APPI_EDP_P9_ENTERMENU_IND, {3, 0, 0, 0}},
      {"long star: symbols", 19, {kStarLong}, APPI_EDP_P9_MODECHANGE_IND, {0, 0, 0, 0, 4, 1, 2, 0}},
      {"menu in symbols: multi-tap", 24, {kStarLong, kMenu}, APPI_EDP_P9_MODECHANGE_IND, {0, 0, 0, 0, 0, 1, 2, 0}},
      {"long star in phone: star", 23, {kStarLong}, APPI_EDP_EDITOR_ECHO_IND, {'P', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenP9(c.kind, 20);
    std::vector<Got> got;
    for (Key k : c.keys) got = Press(k);
    ASSERT_FALSE(got.empty());
    const Got& last = got.back();
    EXPECT_EQ(last.id, c.last_id);
    const size_t from = c.last_id == APPI_EDP_EDITOR_ECHO_IND ? 28 : 12;
    ASSERT_GE(last.bytes.size(), from + c.at12.size());
    EXPECT_EQ(Bytes(last, from, from + c.at12.size()), c.at12);
    if (c.last_id == APPI_EDP_P9_ENTERMENU_IND) {
      EXPECT_EQ(last.bytes.size(), 16u);
    }
    if (c.last_id == APPI_EDP_P9_MODECHANGE_IND) {
      EXPECT_EQ(last.bytes.size(), 20u);
    }
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  }
}

// The menu's answers: an input mode, a language, the closed menu.
TEST_F(P9EdpTest, MenuAnswers) {
  OpenP9(19, 20);
  auto got = MenuAnswer(kEdpMenuInputMode, 2);
  const Got* change = Last(got, APPI_EDP_P9_MODECHANGE_IND);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(Bytes(*change, 12, 20), (std::vector<uint8_t>{0, 0, 0, 0, 4, 1, 0, 0}));
  // The same mode again changes nothing.
  got = MenuAnswer(kEdpMenuInputMode, 2);
  EXPECT_EQ(Last(got, APPI_EDP_P9_MODECHANGE_IND), nullptr);
  // Selection 1 returns to the language mode used last.
  got = MenuAnswer(kEdpMenuInputMode, 1);
  ASSERT_NE(Last(got, APPI_EDP_P9_MODECHANGE_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_P9_MODECHANGE_IND)->bytes[16], 2);
  // A language: the echo, and request 10 with French.
  StandIn::Get().ClearRequests();
  got = MenuAnswer(kEdpMenuLanguage, 2);
  ASSERT_NE(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  bool french = false;
  for (const Req& r : StandIn::Get().Requests()) french = french || r.type == kP9ReqChangeLanguage;
  EXPECT_TRUE(french);
}

// Multi-tap: the character waits (cursor type 2) until the 2-second
// timer of the virtual clock commits it with request 6.
TEST_F(P9EdpTest, MultitapTimeoutOnTheVirtualClock) {
  OpenP9(20, 20);
  Press(D(2));
  auto got = Press(D(2));
  const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->text(), "c");
  EXPECT_EQ(echo->echo().cursor_type, 2);
  StandIn::Get().ClearRequests();
  plat::board::Clock::Advance(1900 * plat::board::kMillis);
  got = Barrier();
  EXPECT_EQ(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  plat::board::Clock::Advance(200 * plat::board::kMillis);
  got = WaitFor(APPI_EDP_EDITOR_ECHO_IND);
  echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->echo().cursor_type, 1);
  EXPECT_EQ(echo->text(), "c");
  const auto r = StandIn::Get().Requests();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.front().type, kP9ReqMultitapTimeout);
  EXPECT_EQ(r.front().value2, 2);
}

// The Tessan editor: the events each step passes to the parser.
struct Parsed {
  uint16_t event, key;
  uint8_t press;
  uint16_t first;
  bool operator==(const Parsed&) const = default;
};
std::mutex g_parsed_mu;
std::vector<Parsed> g_parsed;
uint16_t g_parser_answer = 0;
uint8_t g_block_state = 0, g_last_part = 0;
int g_size_checks = 0;

uint16_t RecordingParser(uint16_t event, uint16_t key, uint8_t press, uint16_t first) {
  std::lock_guard<std::mutex> lock(g_parsed_mu);
  g_parsed.push_back({event, key, press, first});
  return g_parser_answer;
}
uint16_t SizeCheck() { return static_cast<uint16_t>(++g_size_checks, 0); }
void Nothing() {}

std::vector<Parsed> TakeParsed() {
  std::lock_guard<std::mutex> lock(g_parsed_mu);
  auto out = g_parsed;
  g_parsed.clear();
  return out;
}

TEST_F(P9EdpTest, TessanEvents) {
  const EdpTsnAdapter adapter{RecordingParser, SizeCheck, Nothing, Nothing, Nothing, &g_block_state, &g_last_part};
  edp4_SetTsnAdapter(&adapter);
  g_parser_answer = 0;
  OpenP9(22, 20);
  // A predictive key: event 1, no character before it; the echo is empty.
  auto got = Press(D(2));
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{1, 7, 0, 0}}));
  const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
  ASSERT_NE(echo, nullptr);
  EXPECT_EQ(echo->text(), "");
  EXPECT_EQ(echo->echo().length, 0);
  EXPECT_EQ(echo->echo().p9.input_mode, 2);
  // The menu closed: event 2, once.
  MenuAnswer(kEdpMenuClosed, 0);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{2, 0, 0, 'b'}}));
  // A cursor key: event 4 at once.
  Press(kLeft);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{4, 47, 0, 'b'}}));
  // A clear the parser takes while the block state is 0: key type 1, press 1.
  g_parser_answer = 1;
  got = Press(kClear);
  EXPECT_EQ(TakeParsed().back().event, 3);
  const Got* info = Last(got, APPI_EDP_KEY_INFO_IND);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Bytes(*info, 12, 16), (std::vector<uint8_t>{1, 1, 0, 1}));
  g_parser_answer = 0;
  // Multi-tap from the menu: event 2, then a key, and its repeat (event 11).
  got = MenuAnswer(kEdpMenuInputMode, 0);
  ASSERT_NE(Last(got, APPI_EDP_P9_MODECHANGE_IND), nullptr);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{2, 0, 0, 0}}));
  // The packed-size timer, started by the mode change: its indication on
  // every expiry, not restarted while the size check answers 0.
  const int checks = g_size_checks;
  plat::board::Clock::Advance(1100 * plat::board::kMillis);
  got = WaitFor(APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND);
  const Got* packed = Last(got, APPI_EDP_TSN_DISPLAY_PACKEDSIZE_IND);
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(packed->bytes.size(), 16u);
  EXPECT_EQ(g_size_checks, checks + 1);
  Press(D(3));
  Press(D(3));
  const auto parsed = TakeParsed();
  ASSERT_EQ(parsed.size(), 2u);
  // The key's character before each press: none, then the 'c' it cycles.
  EXPECT_EQ(parsed[0], (Parsed{1, 11, 0, 0}));
  EXPECT_EQ(parsed[1], (Parsed{11, 11, 0, 'c'}));
  // The multi-tap timeout: event 8.
  plat::board::Clock::Advance(2100 * plat::board::kMillis);
  WaitFor(APPI_EDP_EDITOR_ECHO_IND);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{8, 0, 0, 'd'}}));
  EXPECT_EQ(g_size_checks, checks + 1);
  // The symbol mode: no parser call for an ordinary result.
  MenuAnswer(kEdpMenuInputMode, 2);
  TakeParsed();
  Press(D(1));
  EXPECT_TRUE(TakeParsed().empty());
}

// In the message editor the 0 key chooses the word's next candidate (the
// engine's down key, an edit of the word for the parser); up and down
// are the message's cursor keys and leave the candidate as it is.
TEST_F(P9EdpTest, TessanNextCandidateIsTheZeroKey) {
  const EdpTsnAdapter adapter{RecordingParser, SizeCheck, Nothing, Nothing, Nothing, &g_block_state, &g_last_part};
  edp4_SetTsnAdapter(&adapter);
  g_parser_answer = 0;
  StandIn::Get().option = 1;
  StandIn::Get().candidates = 1;
  OpenP9(22, 20);
  Press(D(2));
  Press(D(2));
  TakeParsed();
  const auto down_keys = [] {
    int n = 0;
    for (const Req& r : StandIn::Get().Requests()) n += r.type == kP9ReqKey && r.value == kP9KeyDown ? 1 : 0;
    return n;
  };
  StandIn::Get().ClearRequests();
  auto got = Press(D(10));
  EXPECT_EQ(down_keys(), 1);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{1, 37, 0, 'b'}}));
  EXPECT_NE(Last(got, APPI_EDP_EDITOR_ECHO_IND), nullptr);
  EXPECT_EQ(Last(got, APPI_EDP_KEY_INFO_IND), nullptr);
  for (const Key k : {kDown, Key{4, 0, 0}}) {
    StandIn::Get().ClearRequests();
    got = Press(k);
    EXPECT_EQ(down_keys(), 0);
    const auto parsed = TakeParsed();
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].event, 4);
  }
  // Past the last candidate: no further word, still an edit of the word.
  StandIn::Get().ClearRequests();
  Press(D(10));
  EXPECT_EQ(down_keys(), 1);
  EXPECT_EQ(TakeParsed(), (std::vector<Parsed>{{13, 37, 0, 'b'}}));
}

}  // namespace

namespace {

// The add word: the select key without a further word enters it, the
// add-word editor's word is stored (request 16, code 28) and goes into
// the starting editor in place of the letters typed for it; a word that
// does not fit is cut and reported.
TEST_F(P9EdpTest, AddWordGoesIntoTheStartingEditor) {
  struct Case {
    uint16_t capacity;
    int keys;  // digit keys 2, 3 ... typed into the add-word editor
    const char* text;
    uint8_t not_all;  // APPI_EDP_P9_ENTERMENU_IND type 4 expected
  };
  for (const Case c : {Case{20, 1, "b", 0}, Case{20, 2, "bc", 0}, Case{1, 2, "b", 1}}) {
    SCOPED_TRACE(testing::Message() << c.capacity << " " << c.keys);
    OpenP9(19, c.capacity);
    Press(D(2));
    Press(kDown);
    auto got = Press(kSelect);
    ASSERT_NE(Last(got, APPI_EDP_P9_ENTERMENU_IND), nullptr);
    OpenP9(21, 20);
    for (int k = 0; k < c.keys; ++k) Press(D(static_cast<uint8_t>(2 + k)));
    StandIn::Get().ClearRequests();
    got = MenuAnswer(kEdpMenuSaveWord, 0);
    bool stored = false;
    for (const Req& r : StandIn::Get().Requests()) {
      stored = stored || (r.type == kP9ReqDatabase && r.value == kP9DbStoreWord && r.value2 == 1);
    }
    EXPECT_TRUE(stored);
    const Got* ind = Last(got, APPI_EDP_P9_ENTERMENU_IND);
    EXPECT_EQ(ind != nullptr && ind->bytes[12] == kEdpMenuNotAll, c.not_all != 0);
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {1}, 12);
    got = Press(kRight);
    const Got* echo = Last(got, APPI_EDP_EDITOR_ECHO_IND);
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(echo->text(), c.text);
    Send(PID_MMI, APPI_EDP_END_EDITOR_REQ, {kEdpEndAll}, 12);
  }
}

}  // namespace
