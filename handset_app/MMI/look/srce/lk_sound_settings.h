// The user's sound settings as the look engine reads them.
#pragma once

#include <cstdint>

// The ring volume setting, 0 to 15: bits 0 to 2 of settings block
// 0x0F07's second byte, bit 7 of its third above them.
uint8_t lk_RingVolumeSetting();
