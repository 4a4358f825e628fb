// The SMIL reader: a tokenizer of its own, an eight-state tag assembler
// and a document handler that admits a fixed subset of SMIL in a fixed
// nesting and builds the presentation tree, resolving the media elements'
// references against a parse session's objects. One parse at a time.
#pragma once

#include <cstdint>

#include "libtessan/Mms/tsnmmslib/PP/pp_tree.h"

// Token types.
namespace smil_token {
inline constexpr int kMarkup = 0;       // < </ > /> --> ?>
inline constexpr int kCommentOpen = 1;  // <!--
inline constexpr int kPiOpen = 2;       // <?
inline constexpr int kWord = 3;
inline constexpr int kSpace = 4;
inline constexpr int kQuoteOrEquals = 5;
inline constexpr int kReference = 6;
inline constexpr int kDeclOpen = 7;     // <!
inline constexpr int kEnd = 8;
}  // namespace smil_token

inline constexpr uint32_t kSmilTokenMax = 255;

// The tokenizer over a UCS-2 text of `length` characters (or up to its 0).
void InitializeTokenizer(const uint16_t* text, uint32_t length);
// The next token: its characters (valid until the next call) and type.
void Tokeniser_GetNextToken(const uint16_t** token, uint32_t* length, int* type);
void UnInitializeTokenizer();

// 0 with the tree; 700 for a document outside the subset; 1 without
// memory. The data record is freed in every case.
uint32_t Parser_ParseDoc(PPObjectData* smil, uint16_t session, MsgTree** out);

// Number readers over UCS-2 texts of n characters.
bool ConvStrToFloatPoint(const uint16_t* text, uint32_t n, double* value);
// 0 with the milliseconds; 711 for an invalid value.
uint32_t GetValForTimeAttrib(const uint16_t* text, uint32_t* ms);
// 0 with the value and its unit flag (1 pixels, 0 percent); 711 when invalid.
uint32_t GetLengthValue(const uint16_t* text, int16_t* value, uint8_t* pixels);
uint32_t FindPower(uint32_t base, uint32_t n);
bool IsCharDigit(uint16_t c);
