/*
 * Clears or sets the given bits of one shared status byte, leaving the others unchanged.
 */
#include "libtessan/mmsctr/srce/display/mmsdal_display_status.h"

uint8_t gv_MmsDisplayStatus = 0;

void mmsdal1_20MmsdalResetFlag(uint8_t bits) { gv_MmsDisplayStatus = static_cast<uint8_t>(gv_MmsDisplayStatus & ~bits); }
void mmsdal1_21MmsdalSetFlag(uint8_t bits) { gv_MmsDisplayStatus = static_cast<uint8_t>(gv_MmsDisplayStatus | bits); }
