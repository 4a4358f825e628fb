// The engine's fixed-point numbers: mix scales (signed 16-bit, 15 fraction
// bits, 32767 standing for 1.0, every result saturated), 16.16 values and
// levels in millibels (0 or below; -9600 for no gain at all).
//
// The callers' contracts (a ratio not above 1, a level not above 0, a
// fixed value not above 1.0) are kept by saturating: a value past one
// gives full scale.
#pragma once

#include <cstdint>

namespace chimora {

using MixScale = int16_t;
using Fix16 = uint32_t;

inline constexpr MixScale kMixScaleOne = 32767;
inline constexpr int32_t kMbSilence = -9600;
inline constexpr int32_t kMbFloor = -8000;

extern const int16_t ToMbConvex[128];

MixScale MixScale_Init(int32_t v);
MixScale MixScale_Add(MixScale a, MixScale b);
MixScale MixScale_Subtract(MixScale a, MixScale b);
MixScale MixScale_Multiply(MixScale a, MixScale b);
MixScale MixScale_Multiply3(MixScale a, MixScale b, MixScale c);
MixScale MixScale_Multiply4(MixScale a, MixScale b, MixScale c, MixScale d);
void MixScale_MultiplyBy(MixScale* a, MixScale b);
MixScale MixScale_Negate(MixScale a);
MixScale MixScale_InitRatio(int32_t numer, int32_t denom);
MixScale MixScale_InitFixed(int32_t value, unsigned bits);
MixScale MixScale_InitFix16(Fix16 v);
MixScale MixScale_InitMB(int32_t mb);
int32_t MixScale_GetMB(MixScale s);
int16_t MixScale_ScaleByInt16(MixScale s, int16_t v);
int32_t MixScale_ScaleByInt32(MixScale s, int32_t v);
int32_t MixScale_ScaleByBits(MixScale s, unsigned bits);

Fix16 Fix16_Multiply(Fix16 a, Fix16 b);
Fix16 Fix16_Divide(Fix16 a, Fix16 b);
Fix16 Fix16_Reciprocal(Fix16 b);
int32_t mulh(int32_t a, int32_t b);

}  // namespace chimora
