/*
 * Checks the high score table and the name editor of the games against the RAM image of the stored
 * blocks. The fixture zeroes those blocks and selects game 1, after which tests insert scores,
 * edit names and save. Edits stay in a working record until a save carries them to the block,
 * which is why some tests look at the record and others at the block. game_index decides whose
 * block is used, so it has to be set before the table is touched.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_scores.h"
#include "handset_app/MMI/game128/game_shell.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/hfd/ram_image.h"

namespace {

// The pointer leads into the RAM image itself, so a write through it changes the stored data
// without a save.
uint8_t* Block(int game) { return hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + game)); }

void Clock(int32_t* year, int32_t* month, int32_t* day, int32_t* hour, int32_t* minute, int32_t* second) {
  *year = 2026;
  *month = 7;
  *day = 14;
  *hour = *minute = *second = 0;
}

class ScoresTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saves go to the RAM image only: no flash writer runs here.
    eep::SetWriterPhase(eep::WriterPhase::kSwitchedOff);
    game_SetHost(GameHost{nullptr, nullptr, nullptr, nullptr, Clock});
    game_ResetShell();
    // A zeroed first byte does not count as the valid mark, so the next load builds a fresh table.
    for (int n = 0; n < kGameStoredGames; ++n) std::memset(Block(n), 0, kGameStoreSize);
    game_index = 1;
  }
  void TearDown() override { game_index = -1; }
  std::vector<int> Scores() {
    std::vector<int> out;
    for (int i = 0; i < kGameScoreRows; ++i) out.push_back(game_Score(i));
    return out;
  }
  void Fill(const std::vector<int>& scores) {
    GameLoadScores();
    for (int i = 0; i < kGameScoreRows; ++i) {
      // Byte 0 is the valid mark and rows of 16 bytes follow: month, day, score with the high byte
      // first, then the name from offset 4. Row 4 thus starts at byte 65 and its name fills bytes
      // 69 to 79.
      uint8_t* row = game_ScoreRecord() + 1 + 16 * i;
      row[2] = static_cast<uint8_t>(scores[static_cast<size_t>(i)] >> 8);
      row[3] = static_cast<uint8_t>(scores[static_cast<size_t>(i)]);
      std::snprintf(reinterpret_cast<char*>(row + 4), 11, "P%d", i);
    }
    GameSaveScores();
  }
};

TEST_F(ScoresTest, AFreshTableHasFiveEmptyRows) {
  GameLoadScores();
  EXPECT_EQ(game_ScoreRecord()[0], kGameScoresValid);
  for (int i = 0; i < kGameScoreRows; ++i) {
    EXPECT_EQ(game_Score(i), 0);
    // A fresh row is named with one space, while a newly inserted one has an empty name.
    EXPECT_STREQ(game_Name(i), " ");
    EXPECT_EQ(game_ScoreRecord()[1 + 16 * i], 0);
  }
}

TEST_F(ScoresTest, InsertsEnterBelowTheFirstLowerScore) {
  struct Row {
    const char* name;
    int score;
    int32_t result;
    std::vector<int> after;
  };
  // An equal score goes below the one already there: 10 is refused against a fifth row of 10,
  // while a second 40 becomes the third row. Scores are ranked as unsigned 16-bit values, so
  // 0x10000 + 45 counts as 45 and 0xFFFF as 65535 rather than -1.
  const std::vector<Row> rows = {
      {"equal to the fifth", 10, kGameOver, {50, 40, 30, 20, 10}},
      {"zero", 0, kGameOver, {50, 40, 30, 20, 10}},
      {"just above the fifth", 11, kGameOverHighScore, {50, 40, 30, 20, 11}},
      {"a new first", 60, kGameOverHighScore, {60, 50, 40, 30, 20}},
      {"equal to the second", 40, kGameOverHighScore, {50, 40, 40, 30, 20}},
      {"the low 16 bits", 0x10000 + 45, kGameOverHighScore, {50, 45, 40, 30, 20}},
      {"an unsigned score", 0xFFFF, kGameOverHighScore, {0xFFFF, 50, 40, 30, 20}},
  };
  for (const Row& r : rows) {
    Fill({50, 40, 30, 20, 10});
    EXPECT_EQ(GameInsertScore(r.score), r.result) << r.name;
    EXPECT_EQ(Scores(), r.after) << r.name;
  }
  // The new row: the clock's month and day, an empty name; the rows below
  // moved down with their names.
  Fill({50, 40, 30, 20, 10});
  GameInsertScore(35);
  // 35 lands below 50 and 40 in row 2, which starts at byte 33, and the row of 10 drops off the
  // end.
  const uint8_t* row = game_ScoreRecord() + 1 + 16 * 2;
  EXPECT_EQ(row[0], 7);
  EXPECT_EQ(row[1], 14);
  EXPECT_STREQ(game_Name(2), "");
  EXPECT_STREQ(game_Name(3), "P2");
  EXPECT_STREQ(game_Name(4), "P3");
}

struct Press {
  int32_t event;  // 0: a tick of the name editor
};

// The score of 100 must land in row 0, since that row's name is returned. The entry is not
// finished first, so a letter still pending is part of the result.
std::string Enter(const std::vector<int32_t>& script) {
  GameInsertScore(100);
  GameNameEntry(kGameNameStart, 0);
  for (int32_t e : script) {
    if (e == 0) {
      GameNameEntry(kGameNameTick, 0);
    } else {
      GameNameEntry(kGameNameKey, e);
    }
  }
  return game_Name(0);
}

TEST_F(ScoresTest, NamesAreEnteredByMultiTap) {
  struct Row {
    const char* name;
    std::vector<int32_t> script;
    const char* expected;
    int32_t cursor;
  };
  constexpr int32_t kTick = 0;
  // A pending letter keeps the cursor on it until three ticks or a different key commit it.
  // Pressing 2 three times steps through A, B and C, and the ticks then move the cursor to 1; a
  // fifth press is back at A. Key 10 enters a 0 and moves on at once. After nine zeros the cursor
  // stays at 9, so D overwrites the committed A.
  const std::vector<Row> rows = {
      {"2 2 2 and wait", {2, 2, 2, kTick, kTick, kTick}, "C", 1},
      {"2 2 2 2 2 wraps", {2, 2, 2, 2, 2}, "A", 0},
      {"2 then 3", {2, 3, kTick, kTick, kTick}, "AD", 2},
      {"two ticks keep it pending", {2, kTick, kTick, 2}, "B", 0},
      {"0 commits at once", {10, 10}, "00", 2},
      {"delete at the end", {2, 3, kTick, kTick, kTick, kGameKeyPause}, "A", 1},
      {"left then delete", {2, 3, kTick, kTick, kTick, kGameKeyLeft, kGameKeyPause}, "A", 1},
      {"right at the end appends a space", {2, kTick, kTick, kTick, kGameKeyRight, 3}, "A D", 2},
      {"down commits", {5, 5, kGameKeyDown, 6}, "KM", 1},
      {"the tenth character is replaced",
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 2, kTick, kTick, kTick, 3, kTick, kTick, kTick},
       "000000000D",
       9},
  };
  for (const Row& r : rows) {
    // Repeats the fixture's reset for each script, so nothing left by the previous one can keep
    // 100 out of row 0.
    SetUp();
    EXPECT_EQ(Enter(r.script), std::string(r.expected)) << r.name;
    EXPECT_EQ(game_NameCursor(), r.cursor) << r.name;
    EXPECT_LE(std::strlen(game_Name(0)), static_cast<size_t>(kGameNameMax)) << r.name;
  }
  EXPECT_EQ(GameNameEntry(kGameNameFinish, kGameKeySelect), 1);
}

TEST_F(ScoresTest, TheNameNeverGrowsPastTenBytes) {
  std::vector<int32_t> script;
  for (int i = 0; i < 30; ++i) {
    script.push_back(i % 2 == 0 ? kGameKeyRight : 4);
    script.push_back(0);
    script.push_back(0);
    script.push_back(0);
  }
  const std::string name = Enter(script);
  EXPECT_LE(name.size(), static_cast<size_t>(kGameNameMax));
  EXPECT_LT(game_NameCursor(), kGameNameMax);
  // This is the byte right behind the longest name in row 0; it must stay zero to end the string.
  EXPECT_EQ(game_ScoreRecord()[1 + 4 + kGameNameMax], 0);
}

TEST_F(ScoresTest, CharacterSizesAndPlacement) {
  // The literal is split because B is a hex digit and would otherwise be read as part of the \xA9
  // escape.
  char name[kGameNameSize] = "A\xC3\xA9" "B";
  EXPECT_EQ(GameCharBack(name, 0), 0);
  EXPECT_EQ(GameCharBack(name, 1), 1);
  EXPECT_EQ(GameCharBack(name, 3), 2);
  EXPECT_EQ(GameCharBack(name, 4), 1);
  // The name is 4 bytes long, so position 5 is past its end and gives 0.
  EXPECT_EQ(GameCharBack(name, 5), 0);
  GamePutChar(name, 1, "x");  // over the first byte of a 2-byte character
  EXPECT_STREQ(name, "Ax B");
  GamePutChar(name, 4, "\xC3\xB6");  // appended
  EXPECT_STREQ(name, "Ax B\xC3\xB6");
  // The new character covers bytes 3 and 4. Byte 5, the tail of the old last character, would be
  // left without its first byte and becomes a space.
  GamePutChar(name, 3, "\xC3\xA4");  // over B and the start of the next one
  EXPECT_STREQ(name, "Ax \xC3\xA4 ");
}

// A table loaded before the other game wrote its bytes: the save writes the
// table's own bytes and keeps the stored ones.
TEST_F(ScoresTest, ASaveKeepsBytesWrittenAfterTheTableWasLoaded) {
  game_index = 1;
  GameLoadScores();
  ASSERT_EQ(GameInsertScore(25), kGameOverHighScore);
  // Byte 80 is the last one of row 4, behind its name, and byte 81 lies past the rows.
  Block(1)[80] = 0x56;
  Block(1)[81] = 0x78;
  GameSaveScores();
  EXPECT_EQ(Block(1)[80], 0x56);
  EXPECT_EQ(Block(1)[81], 0x78);
  EXPECT_EQ(Block(1)[0], kGameScoresValid);
  EXPECT_EQ(Block(1)[3] << 8 | Block(1)[4], 25);
}

TEST_F(ScoresTest, BothGamesSavesKeepEachOthersBytes) {
  // The hamster's block (game 1) carries the other game's chapter in its
  // last two bytes.
  Block(1)[80] = 0x12;
  Block(1)[81] = 0x34;
  game_index = 1;
  GameLoadScores();  // not valid yet: a fresh table
  EXPECT_EQ(game_ScoreRecord()[80], 0x12);
  // Each score is a new first, so every insert shifts the rows down and the sixth pushes 10 out.
  // Moving all 16 bytes of row 3 into row 4 would overwrite byte 80.
  for (int score : {10, 20, 30, 40, 50, 60}) {
    ASSERT_EQ(GameInsertScore(score), kGameOverHighScore);
    GameNameEntry(kGameNameStart, 0);
    for (int i = 0; i < 12; ++i) GameNameEntry(kGameNameKey, 10);
    GameSaveScores();
  }
  EXPECT_EQ(Block(1)[80], 0x12);
  EXPECT_EQ(Block(1)[81], 0x34);
  EXPECT_EQ(Block(1)[0], kGameScoresValid);
  // The other games' blocks are untouched.
  EXPECT_EQ(Block(0)[0], 0);
  EXPECT_EQ(Block(2)[0], 0);
  game_index = 0;
  // No load comes before this insert. Game 1's table ends at 20 and would refuse a 5, so the high
  // score result shows that game 0's own table is used.
  EXPECT_EQ(GameInsertScore(5), kGameOverHighScore);
  GameSaveScores();
  EXPECT_EQ(Block(1)[80], 0x12);
  EXPECT_EQ(Block(0)[3] << 8 | Block(0)[4], 5);
}

}  // namespace
