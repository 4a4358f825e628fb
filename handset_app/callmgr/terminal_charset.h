// The terminal character set of the switch's 8-bit display messages.
#pragma once

#include <cstdint>

// One byte into UTF-16; `wordStart` picks the capital of the seventeen
// codes that stand for one at the start of a word. 0xFFFF: not displayable.
uint16_t CallMgr_TerminalCharToUcs2(uint8_t c, bool wordStart, bool national);
