// The games' saved data: block HEE_GAME_STORE_1 + n of the settings image
// for games 0..2, as long as the descriptor table gives.
#pragma once

#include <cstdint>

void gext_ReadData(int32_t game, uint8_t* buffer);
void gext_WriteData(int32_t game, const uint8_t* buffer);
