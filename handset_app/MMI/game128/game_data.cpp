/*
 * Copies a game's saved block between the settings image and a caller's buffer; games outside 0..2
 * and null buffers are ignored.
 */
#include "handset_app/MMI/game128/game_data.h"

#include <cstring>

#include "handset_app/MMI/game128/game_ext.h"
#include "handset_app/MMI/game128/game_table.h"
#include "handset_app/eep/hfd/hfd_store.h"

void gext_ReadData(int32_t game, uint8_t* buffer) {
  if (game < 0 || game >= kGameStoredGames || buffer == nullptr) return;
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + game));
  if (block == nullptr) return;
  const int32_t length = GameTableRow(game).saved_length;
  // The table's length is cut to 82 bytes; buffer bytes past the copied length keep their old
  // values.
  std::memcpy(buffer, block, static_cast<size_t>(length < kGameStoreSize ? length : kGameStoreSize));
}

void gext_WriteData(int32_t game, const uint8_t* buffer) {
  if (game < 0 || game >= kGameStoredGames || buffer == nullptr) return;
  uint8_t copy[kGameStoreSize];
  // All 82 bytes are read whatever the table's length, so the buffer must be that large.
  std::memcpy(copy, buffer, sizeof(copy));
  hfd2_31SaveBlockNameInRamImage(static_cast<BlockName>(kGameStoreBlock + game), copy);
}

