// The editor process's text steps: the cursor, insertion and removal, the
// multi-tap tables and the case change, and the cursor moves every kind
// shares.
#pragma once

#include <cstdint>

#include "handset_app/PROT/spv/edp/edp_internal.h"

// The characters of the digit keys by value (1..9, 0, star, hash).
inline constexpr char kEdpDigits[] = " 1234567890*#";
// The end of a multi-tap row, and a character configuration without case.
inline constexpr uint8_t kEdpMtEnd = 0xFF;
inline constexpr int kEdpMtRowBytes = 15;

// The multi-tap rows of the keys 1..9, 0 and star of a case (0 capital).
const uint8_t (*edp_MultiTapTable(uint8_t caps))[kEdpMtRowBytes];
// The configuration byte of a typed character: case, row index and key.
uint8_t edp_ConfigByte(uint8_t caps, uint8_t index, uint8_t value);

// The cursor as a byte index within the text.
uint16_t edp_Cur(const EdpEditor* ed);
void edp_KeyTone(uint8_t value);
// Puts c at the cursor (a position opened there); false when the block is full.
bool edp_InsertChar(EdpEditor* ed, char c);
void edp_MoveLeft(EdpEditor* ed, uint8_t press);
void edp_MoveRight(EdpEditor* ed, uint8_t press);

void edp1_103InsertOneInEditedString(EdpEditor* ed);
void edp1_107RemoveDigitInEditedString(EdpEditor* ed);
void edp1_108ClearEditedString(EdpEditor* ed);
void edp1_114InitPhoneEditData(EdpEditor* ed);
void edp1_113ReinitIndexTable(EdpEditor* ed, bool for_timer);
void edp1_111ChangeUpperLowercase(EdpEditor* ed, uint8_t mode);
void edp_CopyMasked(EdpEditor* ed);
