// The key filter of the key waits: whether a key (code, press kind) passes
// a wait's key mask (short presses) and second mask (long presses).
#pragma once

#include <cstdint>

// Press kinds of a key event (its `typeofPress`).
constexpr uint8_t kLkLongPress = 1;

// 1 when the key passes, else 0. The key value (the key's character index)
// does not change the answer.
uint8_t lk2_33key_in_filter(uint8_t key_code, uint8_t key_value, uint16_t mask, uint32_t second_mask,
                            uint8_t press_kind);
