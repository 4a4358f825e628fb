// The predictive-text engine over the generated databases: candidates in
// rank order per language, next and previous, no further word, the
// user's words, multi-tap letters, shift states, digit and symbol modes,
// the key of a character and the statuses of malformed requests.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/predictive/p9_userdb.h"
#include "tests/platform/predictive/p9_test_field.h"

using p9test::TestField;

namespace {

enum Lang { kEn = 0, kIt = 1, kFr = 2, kDe = 3, kEs = 4 };

struct CandidateCase {
  int language;
  const char* keys;
  std::vector<std::string> candidates;  // the first ones, in rank order
};

TEST(P9Engine, CandidatesInRankOrderPerLanguage) {
  const CandidateCase cases[] = {
      {kEn, "4663", {"home", "hone", "good", "hood", "goof", "hoof", "gone"}},
      {kEn, "43556", {"hello"}},
      {kEn, "228", {"cat", "bat", "act"}},
      {kEn, "7243", {"page", "raid", "sage", "rage", "paid", "said"}},
      {kIt, "228", {"bat", "cat", "cav", "cau"}},
      {kIt, "53", {"le"}},
      {kFr, "7243", {"page", "raid", "rage", "saie", "scie"}},
      {kFr, "53", {"lé", "le", "je"}},
      {kDe, "7243", {"sage", "säge", "rage", "sähe"}},
      {kDe, "228", {"Bau", "Abt", "bat"}},
      {kEs, "4663", {"home"}},
      {kEs, "53", {"le"}},
  };
  for (const auto& c : cases) {
    TestField t(c.language);
    ASSERT_EQ(t.Start(), kP9StatusStarted);
    EXPECT_EQ(t.Keys(c.keys), kP9StatusOk) << c.keys;
    auto got = t.Candidates(c.candidates.size());
    EXPECT_EQ(got, c.candidates) << "language " << c.language << " keys " << c.keys;
    EXPECT_EQ(t.f.word_length, std::string(c.keys).size());
    EXPECT_EQ(t.f.cursor, t.f.length);
  }
}

TEST(P9Engine, NextAndPreviousCandidate) {
  TestField t(kEn);
  t.Start();
  t.Keys("4663");
  EXPECT_EQ(t.Utf8(), "home");
  EXPECT_NE(t.f.candidate_state, 0u);
  EXPECT_EQ(t.Key(kP9KeyDown), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "hone");
  EXPECT_EQ(t.f.candidate_index, 1u);
  EXPECT_EQ(t.Key(kP9KeyDown), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "good");
  EXPECT_EQ(t.Key(kP9KeyUp), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "hone");
  EXPECT_EQ(t.Key(kP9KeyUp), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "home");
  // Up at the first candidate stays.
  EXPECT_EQ(t.Key(kP9KeyUp), kP9StatusOk);
  EXPECT_EQ(t.f.candidate_index, 0u);
  // Down past the last candidate: no further word, the last one stays.
  uint16_t s = kP9StatusOk;
  std::string last;
  for (int i = 0; i < 100 && s == kP9StatusOk; ++i) {
    last = t.Utf8();
    s = t.Key(kP9KeyDown);
  }
  EXPECT_EQ(s, kP9StatusNoWord);
  EXPECT_EQ(t.Utf8(), last);
  // No word in progress: up and down are refused.
  t.Key(kP9KeyHash);
  EXPECT_EQ(t.Utf8(), last + " ");
  EXPECT_EQ(t.f.word_length, 0u);
  EXPECT_EQ(t.Key(kP9KeyDown), kP9StatusRefused);
}

TEST(P9Engine, NoWordForTheKeysLeavesTheText) {
  TestField t(kEn);
  t.Start();
  EXPECT_EQ(t.Keys("999"), kP9StatusOk);
  const std::string before = t.Utf8();
  const uint32_t keys_word = t.f.word_length;
  uint16_t s = kP9StatusOk;
  for (int i = 0; i < 8 && s == kP9StatusOk; ++i) s = t.Key(9);
  EXPECT_EQ(s, kP9StatusNoWord);
  const std::string stuck = t.Utf8();
  EXPECT_EQ(t.Key(9), kP9StatusNoWord);
  EXPECT_EQ(t.Utf8(), stuck);
  EXPECT_GE(t.f.word_length, keys_word);
  EXPECT_NE(before, "");
}

TEST(P9Engine, ClearTakesBackOneKeyThenTheCharacterBefore) {
  TestField t(kEn);
  t.Start();
  t.Keys("43556");
  EXPECT_EQ(t.Utf8(), "hello");
  EXPECT_EQ(t.Key(kP9KeyClear), kP9StatusOk);
  EXPECT_EQ(t.f.word_length, 4u);
  EXPECT_EQ(t.Utf8(), "hell");
  t.Key(kP9KeyHash);
  EXPECT_EQ(t.Utf8(), "hell ");
  EXPECT_EQ(t.Key(kP9KeyClear), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "hell");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t.Key(kP9KeyClear), kP9StatusOk);
  EXPECT_EQ(t.f.length, 0u);
  EXPECT_EQ(t.Key(kP9KeyClear), kP9StatusRefused);
  // The space and the 0 after the text.
  EXPECT_EQ(t.text[0], 0x20);
  EXPECT_EQ(t.text[1], 0);
}

TEST(P9Engine, AddedWordIsOfferedFirstAndKeptInTheBody) {
  TestField t(kEn);
  t.Start();
  // Typed in multi-tap, as the add-word editor does: "Zorbix".
  t.Send(kP9ReqCommand, kP9CmdMultitapOn);
  t.Send(kP9ReqCommand, kP9CmdShiftOnce);
  for (const char* k : {"9999", "666", "777", "22", "444", "99"}) {
    for (const char* p = k; *p; ++p) t.Key(static_cast<uint16_t>(*p - '0'));
    t.Send(kP9ReqMultitapTimeout, 0, p9test::g_timer_requests.back().value2);
  }
  EXPECT_EQ(t.Utf8(), "Zorbix");
  EXPECT_EQ(t.Send(kP9ReqDatabase, kP9DbStoreWord, 1), kP9StatusOk);
  std::vector<P9UserWord> words;
  ASSERT_TRUE(p9_UserDbRead(t.udb.data(), &words));
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].language, 0x09);
  EXPECT_EQ(std::u16string(words[0].text.begin(), words[0].text.end()), u"Zorbix");
  EXPECT_EQ(t.udb[9], 1);  // WORD_COUNT

  // A new field over the same image: the word's keys offer it first, and
  // each of its beginnings has a candidate.
  TestField u(kEn);
  u.udb = t.udb;
  u.f.user_database = u.udb.data();
  u.Start();
  const std::string keys = "967249";
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(u.Key(static_cast<uint16_t>(keys[i] - '0')), kP9StatusOk) << i;
  EXPECT_EQ(u.Utf8(), "Zorbix");
  // A word with a digit or a space is refused.
  TestField v(kEn);
  v.Start();
  v.Send(kP9ReqCommand, kP9CmdDigitsOn);
  v.Keys("12");
  EXPECT_EQ(v.Send(kP9ReqDatabase, kP9DbStoreWord, 1), kP9StatusRefused);
}

TEST(P9Engine, MultitapLettersThroughTheTimer) {
  struct Case {
    int language;
    const char* presses;  // one key pressed repeatedly
    const char* letters;  // the letter after each press
  };
  const Case cases[] = {
      {kEn, "22222", "abc2a"},
      {kIt, "3333", "defè"},
      {kFr, "222222", "abcàâæ"},
      {kDe, "77777", "pqrsß"},
      {kEs, "66666", "mnoñó"},
  };
  for (const auto& c : cases) {
    TestField t(c.language);
    t.Start();
    t.Send(kP9ReqCommand, kP9CmdMultitapOn);
    p9test::g_timer_requests.clear();
    std::string want = c.letters;
    std::u16string letters;
    for (size_t i = 0, at = 0; c.presses[i]; ++i) {
      t.Key(static_cast<uint16_t>(c.presses[i] - '0'));
      EXPECT_EQ(t.f.length, 1u);
      EXPECT_EQ(t.f.word_length, 1u);
      ASSERT_EQ(p9test::g_timer_requests.size(), i + 1);
      EXPECT_EQ(p9test::g_timer_requests.back().value, 1);
      // One UTF-8 letter of the expected string.
      size_t n = (static_cast<unsigned char>(want[at]) < 0x80) ? 1 : 2;
      EXPECT_EQ(t.Utf8(), want.substr(at, n)) << c.language << " press " << i;
      at += n;
    }
    // The timeout commits the letter; the next press starts a new one.
    EXPECT_EQ(t.Send(kP9ReqMultitapTimeout, 0, p9test::g_timer_requests.back().value2), kP9StatusOk);
    EXPECT_EQ(t.f.word_length, 0u);
    t.Key(static_cast<uint16_t>(c.presses[0] - '0'));
    EXPECT_EQ(t.f.length, 2u);
  }
  // Another key commits the waiting letter at once; a stale timeout
  // changes nothing.
  TestField t(kEn);
  t.Start();
  t.Send(kP9ReqCommand, kP9CmdMultitapOn);
  t.Keys("44");
  const int16_t stale = p9test::g_timer_requests.back().value2;
  t.Keys("4");
  t.Keys("3");
  EXPECT_EQ(t.Utf8(), "id");
  t.Send(kP9ReqMultitapTimeout, 0, stale);
  EXPECT_EQ(t.f.word_length, 1u);
  t.Keys("3");
  EXPECT_EQ(t.Utf8(), "ie");
  t.Key(kP9KeyHash);
  EXPECT_EQ(t.Utf8(), "ie ");
  // Clear on a waiting letter takes it away and stops its timer.
  t.Keys("5");
  p9test::g_timer_requests.clear();
  EXPECT_EQ(t.Key(kP9KeyClear), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "ie ");
  ASSERT_FALSE(p9test::g_timer_requests.empty());
  EXPECT_EQ(p9test::g_timer_requests.back().value, 0);
}

TEST(P9Engine, ShiftStatesOfTheCommands) {
  struct Case {
    std::vector<uint16_t> commands;
    uint32_t flags;         // shift bits after the commands
    const char* two_words;  // "4663", hash, "4663"
  };
  const Case cases[] = {
      {{kP9CmdShiftOnce}, kP9FlagShiftOnce, "Home home"},
      {{kP9CmdShiftOnce, kP9CmdShiftLock}, kP9FlagShiftLock, "HOME HOME"},
      {{kP9CmdShiftLock, kP9CmdShiftClear}, 0, "home home"},
      {{kP9CmdShiftLock, kP9CmdShiftLower}, 0, "home home"},
  };
  for (const auto& c : cases) {
    TestField t(kEn);
    t.Start();
    for (uint16_t cmd : c.commands) EXPECT_EQ(t.Send(kP9ReqCommand, cmd), kP9StatusOk);
    EXPECT_EQ(t.f.flags & 3u, c.flags);
    EXPECT_NE(t.f.flags & kP9FlagProgram, 0u);
    t.Keys("4663");
    t.Key(kP9KeyHash);
    t.Keys("4663");
    EXPECT_EQ(t.Utf8(), c.two_words);
  }
  // The star key steps none, once, lock, none.
  TestField t(kEn);
  t.Start();
  const uint32_t steps[] = {kP9FlagShiftOnce, kP9FlagShiftLock, 0};
  for (uint32_t want : steps) {
    EXPECT_EQ(t.Key(kP9KeyStar), kP9StatusOk);
    EXPECT_EQ(t.f.flags & 3u, want);
  }
  EXPECT_EQ(t.Send(kP9ReqCommand, 99), kP9StatusBadRequest);
}

TEST(P9Engine, DigitPhoneSymbolAndMixedModes) {
  struct Case {
    std::vector<uint16_t> commands;
    std::vector<uint16_t> keys;
    const char* text;
    bool predictive_flag;
  };
  const Case cases[] = {
      {{kP9CmdDigitsOn}, {1, 2, kP9Key0, kP9KeyStar, kP9KeyHash}, "120", false},
      {{kP9CmdPhoneOn}, {9, kP9KeyStar, kP9KeyHash, kP9Key0}, "9*#0", false},
      {{kP9CmdPhoneOn, kP9CmdMixedOn}, {4, kP9KeyHash}, "4#", false},
      {{kP9CmdSymbolOn}, {2, 3, kP9KeyHash}, "", false},
      {{kP9CmdDigitsOn, kP9CmdSymbolOn, kP9CmdSymbolOff}, {7}, "7", false},
      {{kP9CmdMultitapOn, kP9CmdPredictiveOn}, {4, 3, 5, 5, 6}, "hello", true},
  };
  for (const auto& c : cases) {
    TestField t(kEn);
    t.Start();
    for (uint16_t cmd : c.commands) EXPECT_EQ(t.Send(kP9ReqCommand, cmd), kP9StatusOk);
    for (uint16_t k : c.keys) t.Key(k);
    EXPECT_EQ(t.Utf8(), c.text);
    EXPECT_EQ((t.f.flags & kP9FlagProgram) != 0, c.predictive_flag) << c.text;
  }
  // An explicit character goes in at the cursor, after the word.
  TestField t(kEn);
  t.Start();
  t.Keys("4663");
  EXPECT_EQ(t.Send(kP9ReqInsertChar, '!'), kP9StatusOk);
  EXPECT_EQ(t.Utf8(), "home!");
  EXPECT_EQ(t.f.word_length, 0u);
}

TEST(P9Engine, KeyOfACharacter) {
  struct Case {
    int language;
    uint16_t character;
    uint16_t status;
    uint16_t key;
  };
  const Case cases[] = {
      {kEn, 'e', kP9StatusOk, 3},     {kEn, 'E', kP9StatusOk, 3},      {kEn, '.', kP9StatusOk, 1},
      {kEn, ' ', kP9StatusOk, kP9Key0}, {kEn, 0x20AC, kP9StatusRefused, 0x20AC}, {kEs, 0x00F1, kP9StatusOk, 6},
      {kDe, 0x00DF, kP9StatusOk, 7},  {kDe, 0x00C4, kP9StatusOk, 2},   {kFr, 0x0153, kP9StatusOk, 6},
  };
  for (const auto& c : cases) {
    TestField t(c.language);
    t.Start();
    P9Request r;
    r.type = kP9ReqCharKey;
    r.value = c.character;
    EXPECT_EQ(p9_ProcessEvent(&t.f, &r), c.status) << c.character;
    EXPECT_EQ(r.value, c.key) << c.character;
  }
}

TEST(P9Engine, CursorPlacementAndMoves) {
  TestField t(kEn);
  t.Start();
  t.Keys("4663");
  t.Key(kP9KeyHash);
  t.Keys("228");
  EXPECT_EQ(t.Utf8(), "home cat");
  P9Request r;
  r.type = kP9ReqPlaceCursor;
  P9SetRequestWord4(&r, 2);
  r.at8.flag = 1;
  EXPECT_EQ(p9_ProcessEvent(&t.f, &r), kP9StatusOk);
  EXPECT_EQ(t.f.cursor, 2u);
  EXPECT_EQ(t.f.word_length, 0u);
  t.Keys("228");
  EXPECT_EQ(t.Utf8(), "hocatme cat");
  EXPECT_EQ(t.f.cursor, 5u);
  EXPECT_EQ(t.Key(kP9KeyLeft), kP9StatusOk);  // ends the word, moves
  EXPECT_EQ(t.f.cursor, 4u);
  P9SetRequestWord4(&r, 1000);
  p9_ProcessEvent(&t.f, &r);
  EXPECT_EQ(t.f.cursor, t.f.length);
  EXPECT_EQ(t.Key(kP9KeyRight), kP9StatusRefused);
}

TEST(P9Engine, CapacityBoundsTheText) {
  TestField t(kEn, 4);
  t.Start();
  t.Keys("4663");
  EXPECT_EQ(t.Utf8(), "home");
  EXPECT_EQ(t.Key(kP9KeyHash), kP9StatusRefused);
  EXPECT_EQ(t.Send(kP9ReqInsertChar, 'x'), kP9StatusRefused);
  EXPECT_EQ(t.f.length, 4u);
  EXPECT_EQ(t.text[4], 0x20);
  TestField z(kEn, 0);
  z.Start();
  EXPECT_NE(z.Key(2), kP9StatusOk);
  EXPECT_EQ(z.f.length, 0u);
}

TEST(P9Engine, StatusesOfMissingPartsAndUnstartedFields) {
  TestField t(kEn);
  P9Request r;
  r.type = kP9ReqKey;
  r.value = 2;
  EXPECT_EQ(p9_ProcessEvent(nullptr, &r), kP9StatusMissing);
  EXPECT_EQ(p9_ProcessEvent(&t.f, nullptr), kP9StatusMissing);
  EXPECT_EQ(p9_ProcessEvent(&t.f, &r), kP9StatusNotStarted);
  for (uint16_t type : {0, 12, 17}) {
    r.type = type;
    EXPECT_NE(p9_ProcessEvent(&t.f, &r), kP9StatusNotStarted) << type;
  }
  t.Start();
  EXPECT_EQ(t.work[kP9WorkMarkOffset] | t.work[kP9WorkMarkOffset + 1] << 8, kP9WorkMark);
  EXPECT_EQ(t.Send(kP9ReqEnd), kP9StatusOk);
  EXPECT_EQ(t.Key(2), kP9StatusNotStarted);
  uint8_t* work = t.f.work;
  t.f.work = nullptr;
  EXPECT_EQ(t.Send(kP9ReqInit), kP9StatusMissing);
  t.f.work = work;
  EXPECT_EQ(t.Send(kP9ReqChangeLanguage), kP9StatusStarted);
  EXPECT_EQ(t.f.charset, kP9CharsetAny);
}

TEST(P9Engine, LanguageChangeReadsTheOtherDatabase) {
  TestField t(kEn);
  t.Start();
  t.Keys("7243");
  EXPECT_EQ(t.Utf8(), "page");
  t.Key(kP9KeyHash);
  p9test::g_language = kDe;
  t.f.language = kP9LanguageDatabases[kDe].id;
  EXPECT_EQ(t.Send(kP9ReqChangeLanguage), kP9StatusStarted);
  t.Keys("7243");
  EXPECT_EQ(t.Utf8(), "page sage");
}

// Callbacks of the program's own, for a field whose pointers are empty.
uint16_t RefuseZ(P9Field*, uint16_t* c) { return (*c == 'z' || *c == 'Z') ? 46 : 0; }

TEST(P9Engine, FieldWithoutCallbacksUsesTheDefaultsAndTheCheck) {
  p9_SetDefaultCallbacks(p9test::EngineRequest, p9test::ReadLdb, RefuseZ);
  TestField t(kEn);
  t.f.request_callback = nullptr;
  t.f.read_ldb_callback = nullptr;
  EXPECT_EQ(t.Start(), kP9StatusStarted);
  t.Keys("43556");
  EXPECT_EQ(t.Utf8(), "hello");
  EXPECT_EQ(t.Send(kP9ReqInsertChar, 'z'), 46);
  EXPECT_EQ(t.Utf8(), "hello");
  // A candidate the check refuses is passed over.
  t.Key(kP9KeyHash);
  t.Send(kP9ReqCommand, kP9CmdMultitapOn);
  t.Keys("9999");
  EXPECT_EQ(t.Utf8(), "hello 9");  // w, x, y, then z passed over
  p9_SetDefaultCallbacks(nullptr, nullptr, nullptr);
}

TEST(P9Engine, TwoTasksOnTwoFields) {
  auto type = [](int language, int rounds) {
    for (int i = 0; i < rounds; ++i) {
      TestField t(language);
      t.Start();
      t.Keys("43556");
      if (t.Utf8() != "hello") return false;
    }
    return true;
  };
  bool a = false, b = false;
  std::thread ta([&] { a = type(kEn, 50); });
  std::thread tb([&] { b = type(kEn, 50); });
  ta.join();
  tb.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
}

// Every sampled word of each list, typed by the key sequence an
// independent script gave it, is among its candidates.
TEST(P9Engine, SampledWordsAreReachedByTheirKeys) {
  std::ifstream in(P9_KEY_SAMPLES);
  ASSERT_TRUE(in.good()) << P9_KEY_SAMPLES;
  std::string line;
  int checked[kP9LanguageCount] = {};
  std::vector<std::string> missed;
  auto fold = [](std::string s) {  // ASCII and Latin-1 capitals
    for (size_t i = 0; i < s.size(); ++i) {
      const auto ch = static_cast<unsigned char>(s[i]);
      if (ch >= 'A' && ch <= 'Z') s[i] = static_cast<char>(ch + 0x20);
      const auto next = i + 1 < s.size() ? static_cast<unsigned char>(s[i + 1]) : 0;
      if (ch == 0xC3 && next >= 0x80 && next <= 0x9E && next != 0x97) s[i + 1] = static_cast<char>(next + 0x20);
    }
    return s;
  };
  while (std::getline(in, line)) {
    std::istringstream row(line);
    int language = 0;
    std::string word, keys;
    row >> language >> word >> keys;
    TestField t(language);
    t.Start();
    ASSERT_EQ(t.Keys(keys), kP9StatusOk) << word;
    bool found = false;
    for (const auto& c : t.Candidates(100)) found = found || fold(c) == fold(word) || c == word;
    if (!found) missed.push_back(std::to_string(language) + " " + word);
    ++checked[language];
  }
  for (int n : checked) EXPECT_GT(n, 100);
  EXPECT_TRUE(missed.empty()) << missed.size() << " missed, first " << missed.front();
}

}  // namespace
