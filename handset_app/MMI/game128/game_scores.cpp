/*
 * Keeps a five-row high-score table for the running game, draws it and edits the name of a new row
 * by multi-tap. Inserting a score loads the table, makes room for the row and points the editor at
 * its name bytes. The editor then changes the name in place, so saving the table afterwards also
 * saves the name. A block is a validity byte followed by 16-byte rows: month, day, score with the
 * high byte first, then the name.
 */
#include "handset_app/MMI/game128/game_scores.h"

#include <cstdio>
#include <cstring>

#include "handset_app/MMI/game128/game_art.h"
#include "handset_app/MMI/game128/game_data.h"
#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_screen.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/MMI/game128/gfx.h"

namespace {

// One saved-data block a game, so a suspended name entry keeps its table.
uint8_t g_records[kGameStoredGames][kGameStoreSize];
// Shared by games without a stored block. The data services ignore such games, so this table lives
// in memory only.
uint8_t g_unstored[kGameStoreSize];

// State of the name being typed. The name points into a score row and is not owned; the cursor is
// a byte offset, pending a kTaps index or -1, and presses the place in that key's string.
struct NameEditor {
  char* name;
  int32_t cursor;
  int32_t pending;
  int32_t presses;
  int32_t ticks;
  int32_t set;
  int32_t row;
  int32_t x;
  int32_t y;
};
NameEditor g_editor{};

// Multi-tap characters of the keys 1..9 and 0 (game events 1..10).
const char* const kTaps[10] = {".@-_/:~1", "ABC2", "DEF3", "GHI4", "JKL5", "MNO6", "PQRS7", "TUV8", "WXYZ9", "0"};
// Ticks without a key after which a pending character is taken. The shell ticks once a second
// here, so about three seconds.
constexpr int32_t kCommitTicks = 3;
constexpr int32_t kRowNumberBoxRight = 19;

uint8_t* Record() {
  return game_index >= 0 && game_index < kGameStoredGames ? g_records[game_index] : g_unstored;
}

// Row 4 covers bytes 65..80, so five rows and the validity byte fit the 82-byte block.
uint8_t* Row(int i) { return Record() + 1 + kGameScoreRowSize * i; }

char* NameOf(int i) { return reinterpret_cast<char*>(Row(i) + 4); }

int32_t NameLength(const char* name) {
  int32_t n = 0;
  while (n < kGameNameMax && name[n] != '\0') ++n;
  return n;
}

// A byte with the top bit set starts a two-byte character, unless the string ends right after it.
int32_t CharSize(const char* name, int32_t at) {
  return (static_cast<uint8_t>(name[at]) & 0x80) != 0 && name[at + 1] != '\0' ? 2 : 1;
}

void SetFreshRow(int i) {
  uint8_t* row = Row(i);
  // Clears 15 of the row's 16 bytes; the last one is left as it is.
  std::memset(row, 0, 4 + kGameNameKept);
  row[4] = ' ';
}

const uint8_t* Label(int item) {
  static const char* const kNames[4] = {"label_new_game", "label_high_scores", "label_help", "label_continue"};
  return game_FindImage(kNames[item - 1]);
}

void ClearPending() {
  g_editor.pending = -1;
  g_editor.presses = 0;
}

// Moves the cursor past the pending character; never to byte 10.
void Commit() {
  char* name = g_editor.name;
  // The pending character is already in the name, so committing only steps over it.
  if (g_editor.pending >= 0 && g_editor.cursor < NameLength(name)) g_editor.cursor += CharSize(name, g_editor.cursor);
  // In a full name of single bytes the cursor goes from 9 to 10 and back to 9, so it rests on the
  // last character.
  if (g_editor.cursor >= kGameNameMax) g_editor.cursor -= GameCharBack(name, kGameNameMax);
  ClearPending();
}

void PutTap(int32_t key, int32_t press) {
  const char character[2] = {kTaps[key][press], '\0'};
  GamePutChar(g_editor.name, g_editor.cursor, character);
}

void KeyPress(int32_t key) {
  const auto count = static_cast<int32_t>(std::strlen(kTaps[key]));
  // The same key again replaces the character in place: pressing 2 five times shows A, B, C, 2 and
  // A again.
  if (g_editor.pending == key) {
    g_editor.presses = (g_editor.presses + 1) % count;
    PutTap(key, g_editor.presses);
    return;
  }
  const bool other = g_editor.pending >= 0;
  if (other) Commit();
  // The cursor may be at most 9, since byte 10 holds the end of the text.
  if (g_editor.cursor + 1 < kGameNameMax + 1) {
    g_editor.presses = 0;
    g_editor.pending = key;
    PutTap(key, 0);
    // The 0 key has a single character and nothing to cycle through, so it is taken at once.
    if (count == 1) Commit();
  } else {
    ClearPending();
  }
}

void Delete() {
  char* name = g_editor.name;
  const int32_t length = NameLength(name);
  const int32_t at = g_editor.cursor;
  // At the end of the name the character before the cursor goes; inside it, the one under the
  // cursor. On an empty name the step back is 0 and nothing changes.
  if (at >= length) {
    const int32_t back = GameCharBack(name, at);
    g_editor.cursor = at - back;
    name[g_editor.cursor] = '\0';
  } else {
    const int32_t size = CharSize(name, at);
    // The extra byte moves the terminator along with the rest.
    std::memmove(name + at, name + at + size, static_cast<size_t>(length - at - size + 1));
  }
  ClearPending();
}

}  // namespace

uint8_t* game_ScoreRecord() { return Record(); }

uint16_t game_Score(int row) {
  const uint8_t* r = Row(row);
  return static_cast<uint16_t>(r[2] << 8 | r[3]);
}

const char* game_Name(int row) { return NameOf(row); }

int32_t game_NameCursor() { return g_editor.cursor; }

int32_t game_NamePending() { return g_editor.pending; }

void GameDrawMenu(int32_t continue_enabled) {
  GameAnimate();
  const GameEntry entry = GameTableRow(game_index).entry;
  // Variant and cursor travel in one number: variant 1 with cursor 2 gives 12. The game draws
  // first, so the labels lie on top of its picture.
  if (entry != nullptr) entry(kGameEvMenu, game_variant * 10 + game_cursor);
  gfx_SetBrightness(kGfxNormalLevel);
  if (game_variant == 0) {
    gfx_DrawImage(Label(1), 30, 55);
    gfx_DrawImage(Label(2), 30, 73);
    gfx_DrawImage(Label(3), 30, 91);
  }
  if (continue_enabled == 0) {
    gfx_PushNormalBrightness();
    gfx_SetBrightness(4);
  }
  if (game_variant == 0) gfx_DrawImage(Label(4), 30, 109);
  gfx_PopBrightness();
  gfx_SetBrightness(kGfxNormalLevel);
  GameFlush(GameGetBuffer(0));
}

void GameLoadScores() {
  uint8_t* record = Record();
  gext_ReadData(game_index, record);
  // Without the validity byte the block counts as never written and all rows are made fresh. This
  // happens in memory only; nothing is stored until GameSaveScores.
  if (record[0] != kGameScoresValid) {
    record[0] = kGameScoresValid;
    for (int i = 0; i < kGameScoreRows; ++i) SetFreshRow(i);
  }
}

// Writes the table's own bytes (the validity byte and each row's score and
// name) over the stored block, so that what another game keeps in the
// block's other bytes is never written back from an older copy.
void GameSaveScores() {
  uint8_t* record = Record();
  uint8_t stored[kGameStoreSize] = {};
  gext_ReadData(game_index, stored);
  stored[0] = record[0];
  for (int i = 0; i < kGameScoreRows; ++i) {
    const int at = 1 + kGameScoreRowSize * i;
    std::memcpy(stored + at, record + at, 4 + kGameNameKept);
  }
  // The memory copy takes over the merged block, so it also holds the other bytes as now stored.
  std::memcpy(record, stored, kGameStoreSize);
  gext_WriteData(game_index, record);
}

// Puts the score above the first lower one, so an equal score lands below the older entry. With
// 500, 300, 300, 100, 0 a new 300 goes to row 3 and 100 moves to row 4. If no row is lower, as
// with score 0, the table stays unchanged and the result is kGameOver.
int32_t GameInsertScore(int32_t score) {
  GameLoadScores();
  // A row has two bytes for the score, so only the low 16 bits count.
  const auto value = static_cast<uint16_t>(score & 0xFFFF);
  for (int i = 0; i < kGameScoreRows; ++i) {
    if (game_Score(i) >= value) continue;
    // Moving from the bottom up copies each row before it is overwritten.
    for (int j = kGameScoreRows - 1; j > i; --j) std::memcpy(Row(j), Row(j - 1), 4 + kGameNameKept);
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    gext_GetDateTime(&year, &month, &day, &hour, &minute, &second);
    uint8_t* row = Row(i);
    row[0] = static_cast<uint8_t>(month);
    row[1] = static_cast<uint8_t>(day);
    row[2] = static_cast<uint8_t>(value >> 8);
    row[3] = static_cast<uint8_t>(value & 0xFF);
    std::memset(row + 4, 0, kGameNameKept);
    g_editor.row = i;
    g_editor.x = kGameNameX;
    g_editor.y = kGameScoresTop + kGameScoresPitch * i + 2;
    // From here the editor writes straight into this row.
    g_editor.name = NameOf(i);
    return kGameOverHighScore;
  }
  return kGameOver;
}

void GameDrawScores(int32_t editing) {
  char text[16];
  for (int i = 0; i < kGameScoreRows; ++i) {
    const int y = kGameScoresTop + kGameScoresPitch * i;
    const uint8_t* row = Row(i);
    gfx_SetPen(kGfxBlack);
    gfx_FillRect(kGameScoresLeft, y + 1, kRowNumberBoxRight, y + 13);
    std::snprintf(text, sizeof(text), "%d", i + 1);
    gfx_DrawText(13, y + 2, text, 2, kGfxWhite, 0, kGfxAlignLeft, 0);
    const uint16_t score = game_Score(i);
    // Score 0 marks an empty row, drawn with dashes and without a name.
    if (score == 0) {
      gfx_DrawText(24, y, "--/--", 1, kGfxBlack, 0, kGfxAlignLeft, 0);
      gfx_DrawText(24, y + 8, "-----", 1, kGfxBlack, 0, kGfxAlignLeft, 0);
      gfx_DrawText(kGameNameX, y + 2, " ", 2, kGfxBlack, 0, kGfxAlignLeft, 0);
      continue;
    }
    // Month 0 means the clock gave no date, as the default host's zero clock does.
    if (row[0] == 0) {
      gfx_DrawText(24, y, "--/--", 1, kGfxBlack, 0, kGfxAlignLeft, 0);
    } else {
      // The remainders keep each number to two digits.
      std::snprintf(text, sizeof(text), "%2d/%2d", row[0] % 100, row[1] % 100);
      gfx_DrawText(24, y, text, 1, kGfxBlack, kGfxWhite, kGfxAlignLeft, 1);
    }
    std::snprintf(text, sizeof(text), "%05d", score);
    gfx_DrawText(24, y + 8, text, 1, kGfxBlack, kGfxWhite, kGfxAlignLeft, 1);
    char name[kGameNameSize];
    std::memcpy(name, row + 4, kGameNameMax);
    name[kGameNameMax] = '\0';
    gfx_DrawText(kGameNameX, y + 2, name, 2, kGfxBlack, kGfxWhite, kGfxAlignLeft, 1);
  }
  if (editing != 0 && g_editor.name != nullptr) {
    // Past the end of the name a space stands in, so the cursor is still visible as a block.
    char at[3] = {' ', '\0', '\0'};
    const int32_t cursor = g_editor.cursor;
    if (cursor < NameLength(g_editor.name)) {
      at[0] = g_editor.name[cursor];
      if (CharSize(g_editor.name, cursor) == 2) at[1] = g_editor.name[cursor + 1];
    }
    const bool lit = game_blink == 1;
    // Each byte of the name takes 6 pixels: cursor 3 is drawn at 57 + 18 = 75. The colours swap
    // with game_blink, which changes at each GameAnimate.
    gfx_DrawText(kGameNameX + 6 * cursor, g_editor.y, at, 2, lit ? kGfxWhite : kGfxBlack, lit ? kGfxBlack : kGfxWhite,
                 kGfxAlignLeft, 1);
  }
  GameFlush(GameGetBuffer(0));
}

int32_t GameNameEntry(int32_t operation, int32_t event) {
  // Until a score has been inserted there is no row to edit, and only finishing is answered with
  // 1.
  if (g_editor.name == nullptr) return operation == kGameNameFinish ? 1 : 0;
  switch (operation) {
    case kGameNameStart:
      ClearPending();
      g_editor.ticks = 0;
      g_editor.cursor = 0;
      g_editor.set = 0;
      break;
    case kGameNameTick:
      if (g_editor.pending >= 0 && ++g_editor.ticks >= kCommitTicks) Commit();
      break;
    case kGameNameKey:
      g_editor.ticks = 0;
      // In the editor the pause key deletes.
      if (event == kGameKeyPause) {
        Delete();
      } else if (event >= 1 && event <= 10) {
        KeyPress(event - 1);
      } else if (event == kGameKeyRight) {
        if (g_editor.cursor + 1 < kGameNameMax) {
          char* name = g_editor.name;
          if (g_editor.cursor >= NameLength(name)) {
            // Going right at the end of the name adds a space, so the cursor never leaves a gap
            // behind it.
            GamePutChar(name, g_editor.cursor, " ");
            g_editor.cursor += 1;
          } else {
            g_editor.cursor += CharSize(name, g_editor.cursor);
          }
        }
        ClearPending();
      } else if (event == kGameKeyLeft) {
        g_editor.cursor -= GameCharBack(g_editor.name, g_editor.cursor);
        ClearPending();
      } else if (event == kGameKeyDown) {
        if (g_editor.cursor + 1 < kGameNameMax) {
          if (g_editor.pending >= 0) Commit();
          g_editor.presses = 0;
          g_editor.set = 0;
          ClearPending();
        }
      }
      break;
    case kGameNameFinish:
      // A pending character needs no commit, since PutTap has already written it into the name.
      return 1;
    default:
      return 0;
  }
  GameDrawScores(1);
  return 0;
}

// Gives the size of the character that ends at byte n. It walks from the start because the second
// byte of a pair cannot be told from a single one when seen from behind. For a pair followed by A,
// n = 3 gives 1 and n = 2 gives 2; an n inside a pair gives 1.
int32_t GameCharBack(const char* name, int32_t n) {
  if (name == nullptr || n <= 0 || n > NameLength(name)) return 0;
  if (n == 1) return 1;
  int32_t at = 0;
  int32_t last = 1;
  while (at < n) {
    last = CharSize(name, at);
    at += last;
  }
  return at == n ? last : 1;
}

void GamePutChar(char* name, int32_t position, const char* character) {
  if (name == nullptr || character == nullptr || position < 0 || position >= kGameNameMax) return;
  const int32_t length = NameLength(name);
  const bool wide = (static_cast<uint8_t>(character[0]) & 0x80) != 0 && character[1] != '\0';
  const int32_t size = wide ? 2 : 1;
  // A two-byte character must fit whole, so position 9 refuses it.
  if (position + size > kGameNameMax) return;
  // A position past the end appends at the end instead, leaving no gap.
  if (length <= position) {
    std::memcpy(name + length, character, static_cast<size_t>(size));
    name[length + size] = '\0';
    return;
  }
  if (!wide) {
    const bool started_wide = CharSize(name, position) == 2;
    name[position] = character[0];
    // The second half of the overwritten pair becomes a space, so no stray half character is left.
    if (started_wide) name[position + 1] = ' ';
    return;
  }
  const bool next_end = name[position + 1] == '\0';
  const bool next_wide = !next_end && CharSize(name, position + 1) == 2;
  name[position] = character[0];
  name[position + 1] = character[1];
  // The new pair covers the first half of the next pair, whose second half becomes a space.
  if (next_wide) name[position + 2] = ' ';
  // The pair has overwritten the terminator, so the name grows by a byte and is ended again.
  if (next_end) name[position + 2] = '\0';
}

void GameDrawPaused(int32_t variant) {
  if (variant == 0) gfx_DrawImage(game_FindImage("paused"), 64, 64);
}
