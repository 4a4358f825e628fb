// The look edit buffer: the live buffer through which scripts, opcodes
// and modules hand texts and numbers to one another, its copy in s_me
// while a screen is stored, and the snapshot kept while a hot-key script
// replaces the screen.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_look.h"

// Longest text a slot keeps (longer texts are cut at a character start).
constexpr uint32_t kLkEditTextMax = 65534;
constexpr uint16_t kLkEditSlotStep = 5;
// Type codes of the integer parameters.
constexpr uint16_t kLkIntegerM15 = 0xFFF1;
constexpr uint16_t kLkIntegerM14 = 0xFFF2;
constexpr uint16_t kLkIntegerM13 = 0xFFF3;

extern LookEditBuffer gs_lk_EditBuffer;

void lk3_0InitEditBuffer();
void lk3_1SetEditBufferPosition(uint8_t mode);
void lk3_2WriteEditBuffer(const char* text);
const char* lk3_3ReadEditBuffer();
void lk3_7WriteVariable(int32_t value);
int32_t lk3_ReadVariable();
void lk3_7WriteInteger(uint16_t type_code, int32_t value);
int32_t lk3_6ReadInteger(uint16_t type_code);
void lk3_9WritePointer(void* pointer);
void* lk3_ReadPointer();
void lk3_SaveEditBufferToContext();
void lk3_RestoreEditBufferFromContext();
void lk3_ReleaseContextEditBuffer(LkMeState* context);
void lk3_SnapshotEditBuffer();
void lk3_RestoreEditBufferSnapshot();
// Releases the live buffer, the snapshot and s_me's copy and clears them
// (look start).
void lk3_ClearAllEditBuffers();
