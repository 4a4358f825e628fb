// The terminal character set of the switch's 8-bit display messages.
#pragma once

#include <cstdint>

// One byte into UTF-16; `wordStart` picks the capital of the seventeen
// codes that stand for one at the start of a word. 0xFFFF: not displayable.
uint16_t CallMgr_TerminalCharToUcs2(uint8_t c, bool wordStart, bool national);

// What a character the terminal set cannot show is written as.
constexpr uint8_t kTerminalSubstitute = '?';

// One UTF-16 unit into the byte that CallMgr_TerminalCharToUcs2 reads back
// as it at a word start or not (national variant off), else
// kTerminalSubstitute.
uint8_t CallMgr_Ucs2ToTerminalChar(uint16_t u, bool wordStart);
