// The screens every game shares: the menu, the high-score table of the
// game's saved-data block and the multi-tap name editor of a new entry.
#pragma once

#include <cstdint>

constexpr uint8_t kGameScoresValid = 0x99;
constexpr int kGameScoreRows = 5;
constexpr int kGameScoreRowSize = 16;
constexpr int kGameNameSize = 12;
// The name bytes a row move and a fresh table touch (the text and its end);
// the record's last byte belongs to the block's other user.
constexpr int kGameNameKept = 11;
constexpr int kGameNameMax = 10;
constexpr int kGameScoresLeft = 11;
constexpr int kGameScoresTop = 36;
constexpr int kGameScoresPitch = 17;
constexpr int kGameNameX = 57;

// The running game's saved-data block, its record first.
uint8_t* game_ScoreRecord();
uint16_t game_Score(int row);
const char* game_Name(int row);
// The name editor's cursor and pending key (-1 none).
int32_t game_NameCursor();
int32_t game_NamePending();

void GameInitScreen();
void GameDrawMenu(int32_t continue_enabled);
void GameLoadScores();
void GameSaveScores();
int32_t GameInsertScore(int32_t score);
void GameDrawScores(int32_t editing);
int32_t GameNameEntry(int32_t operation, int32_t event);
int32_t GameCharBack(const char* name, int32_t n);
void GamePutChar(char* name, int32_t position, const char* character);
void GameDrawPaused(int32_t variant);

constexpr int32_t kGameNameStart = 1;
constexpr int32_t kGameNameTick = 4;
constexpr int32_t kGameNameKey = 5;
constexpr int32_t kGameNameFinish = 6;
