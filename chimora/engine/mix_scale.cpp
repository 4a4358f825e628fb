/*
 * Converts between linear gains, 16.16 values and millibels with integer arithmetic only. The
 * millibel conversions share three small tables, for steps of 256, 16 and 1 mB, and take out
 * larger amounts first by shifting: 2404 mB counts as a factor of 16 and 602 mB as a factor of 2.
 * The MixScale products treat 32767 as exactly one, so scaling by full gain leaves a value
 * untouched.
 */
#include "chimora/engine/mix_scale.h"

namespace chimora {

namespace {

// round(32768 * 10^(-m / 2000)), capped at 32767, for m = 0, 256, 512; m =
// 16 i; m = i.
constexpr int16_t T1[3] = {32767, 24403, 18174};
constexpr int16_t T2[16] = {32767, 32170, 31583, 31006, 30440, 29885, 29339, 28804,
                            28278, 27762, 27255, 26758, 26269, 25790, 25319, 24857};
constexpr int16_t T3[16] = {32767, 32730, 32693, 32655, 32617, 32580, 32542, 32505,
                            32468, 32430, 32393, 32356, 32318, 32281, 32244, 32207};

// Rounds to nearest. The factors stay at or below 32768, so the product fits in 32 bits.
int32_t Q15(int32_t g, int32_t f) { return (g * f + 0x4000) >> 15; }

// The index of the last entry of t whose product with g is not below gain.
int FindMB(const int16_t* t, int n, int32_t g, int32_t gain) {
  int lo = 0, hi = n - 1;
  while (lo < hi) {
    // Rounding the middle up is what lets the search end: with lo 0 and hi 1 a middle of 0 could
    // be chosen again without end. The search relies on the tables falling from entry to entry.
    const int mid = (lo + hi + 1) / 2;
    if (Q15(g, t[mid]) >= gain)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

}  // namespace

// For MIDI values 1 to 126 the nearest integer to 4000 log10(i / 127), plus 1;
// entry 0 is silence, entry 127 is 0.
const int16_t ToMbConvex[128] = {
    -9600, -8414, -7210, -6506, -6006, -5618, -5302, -5034, -4802, -4597, -4414, -4249,
    -4097, -3958, -3830, -3710, -3598, -3492, -3393, -3299, -3210, -3125, -3045, -2967,
    -2893, -2822, -2754, -2689, -2626, -2565, -2506, -2449, -2394, -2340, -2288, -2238,
    -2189, -2141, -2095, -2050, -2006, -1963, -1921, -1880, -1840, -1801, -1763, -1726,
    -1689, -1653, -1618, -1584, -1550, -1517, -1485, -1453, -1421, -1391, -1361, -1331,
    -1302, -1273, -1245, -1217, -1189, -1163, -1136, -1110, -1084, -1059, -1034, -1009,
    -985, -961, -937, -914, -891, -868, -846, -824, -802, -780, -759, -738,
    -717, -697, -676, -656, -636, -617, -597, -578, -559, -540, -522, -503,
    -485, -467, -449, -432, -414, -397, -380, -363, -346, -329, -313, -297,
    -281, -265, -249, -233, -217, -202, -187, -171, -156, -141, -127, -112,
    -97, -83, -69, -55, -41, -27, -13, 0,
};

MixScale MixScale_Init(int32_t v) {
  return static_cast<MixScale>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
MixScale MixScale_Add(MixScale a, MixScale b) { return MixScale_Init(int32_t{a} + b); }
MixScale MixScale_Subtract(MixScale a, MixScale b) { return MixScale_Init(int32_t{a} - b); }

MixScale MixScale_Multiply(MixScale a, MixScale b) {
  // Without these shortcuts 32767 times 32767 would give 32766, and repeated full-scale factors
  // would slowly lower a level.
  if (a == kMixScaleOne) return b;
  if (b == kMixScaleOne) return a;
  if (a == 0 || b == 0) return 0;
  // The doubled product wraps in 32 bits, as the 16.16 routine does.
  const auto p = static_cast<int32_t>(static_cast<uint32_t>(int32_t{a} * b) * 2U);
  return static_cast<MixScale>(p >> 16);
}
MixScale MixScale_Multiply3(MixScale a, MixScale b, MixScale c) { return MixScale_Multiply(MixScale_Multiply(a, b), c); }
MixScale MixScale_Multiply4(MixScale a, MixScale b, MixScale c, MixScale d) {
  return MixScale_Multiply(MixScale_Multiply3(a, b, c), d);
}
void MixScale_MultiplyBy(MixScale* a, MixScale b) { *a = MixScale_Multiply(*a, b); }
// 32768 does not fit in 16 bits, so the lowest value maps to 32767.
MixScale MixScale_Negate(MixScale a) { return a == -32768 ? MixScale{32767} : static_cast<MixScale>(-a); }

MixScale MixScale_InitRatio(int32_t numer, int32_t denom) {
  if (denom == 0) return numer == 0 ? MixScale{0} : kMixScaleOne;
  if (denom < 0) {
    denom = -denom;
    numer = -numer;
  }
  // Negating as unsigned also works for the lowest 32-bit value. The sign is put back at the end,
  // so -1/2 goes through 16384 and gives -16384.
  const uint32_t mag = numer < 0 ? 0U - static_cast<uint32_t>(numer) : static_cast<uint32_t>(numer);
  if (mag >= static_cast<uint32_t>(denom)) return numer < 0 ? MixScale{-32768} : kMixScaleOne;
  const uint32_t r = Fix16_Divide(mag, static_cast<uint32_t>(denom)) >> 1;
  return numer < 0 ? MixScale_Init(-static_cast<int32_t>(r)) : MixScale_Init(static_cast<int32_t>(r));
}

// Reads value as a number with the given count of fraction bits and shifts it to 15. A value of 3
// with 2 bits is 0.75 and gives 3 << 13 = 24576. Above 30 bits, 1.0 itself would not fit in an
// int32_t, so the result is 0.
MixScale MixScale_InitFixed(int32_t value, unsigned bits) {
  if (bits > 30) return 0;
  if (value > (int32_t{1} << bits)) return kMixScaleOne;
  if (bits <= 15) return MixScale_Init(static_cast<int32_t>(static_cast<uint32_t>(value) << (15 - bits)));
  return MixScale_Init(value >> (bits - 15));
}

MixScale MixScale_InitFix16(Fix16 v) {
  const uint32_t h = v >> 1;
  return MixScale_Init(h > 32767 ? 32767 : static_cast<int32_t>(h));
}

// For -1000 mB, one halving leaves 398 and a gain of 16384. T1[1] brings it to 12202 with 142
// left, T2[8] to 10530 with 14 left, and T3[14] to 10362. After the two loops x is at most 601,
// which keeps the T1 index at 2 or below.
MixScale MixScale_InitMB(int32_t mb) {
  if (mb >= 0) return kMixScaleOne;
  if (mb <= kMbFloor) return 0;
  int32_t x = -mb;
  int32_t g = 32768;
  while (x > 2403) {
    x -= 2404;
    g >>= 4;
  }
  while (x > 601) {
    x -= 602;
    g >>= 1;
  }
  if (x > 255) {
    g = Q15(g, T1[x / 256]);
    x %= 256;
  }
  if (x > 15) {
    g = Q15(g, T2[x / 16]);
    x %= 16;
  }
  if (x != 0) g = Q15(g, T3[x]);
  return MixScale_Init(g);
}

// Undoes MixScale_InitMB by shifting the gain up past 0x3FFF and then searching the tables from
// coarse to fine. 10362 doubles to 20724 for 602 mB, then the indices 1, 8 and 13 add 256 + 128 +
// 13, giving -999. A round trip can thus be one millibel off.
int32_t MixScale_GetMB(MixScale s) {
  if (s <= 0) return kMbSilence;
  if (s == kMixScaleOne) return 0;
  int32_t gain = s, sum = 0;
  while (gain <= 0x7FF) {
    gain <<= 4;
    sum += 2404;
  }
  while (gain <= 0x3FFF) {
    gain <<= 1;
    sum += 602;
  }
  // A power of two is a whole number of halvings and needs no table: 16384 gives -602, which
  // MixScale_InitMB turns back into 16384.
  if (gain == 0x4000) return -(sum + 602);
  int i = 0;
  while (i < 2 && T1[i + 1] > gain) ++i;
  const int j = FindMB(T2, 16, T1[i], gain);
  const int32_t g2 = Q15(T1[i], T2[j]);
  const int k = FindMB(T3, 16, g2, gain);
  return -(sum + 256 * i + 16 * j + k);
}

int16_t MixScale_ScaleByInt16(MixScale s, int16_t v) {
  if (s == 0 || v == 0) return 0;
  if (s == kMixScaleOne) return v;
  // Division rounds towards zero, where a shift would round negative products down.
  return static_cast<int16_t>((int32_t{s} * v) / 32768);
}

int32_t MixScale_ScaleByInt32(MixScale s, int32_t v) {
  if (s == 0 || v == 0) return 0;
  if (s == kMixScaleOne) return v;
  const bool neg = v < 0;
  // Works on the magnitude so that v and -v give results of equal size. With s at 16384 and v at
  // 100, the multiply gives 25 and doubling makes 50.
  const uint32_t mag = neg ? 0U - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  const uint32_t r = 2U * Fix16_Multiply(mag, static_cast<uint32_t>(static_cast<int32_t>(s)));
  return neg ? -static_cast<int32_t>(r) : static_cast<int32_t>(r);
}

// Changes the number of fraction bits from 15 to the one asked for: 16384 at 8 bits becomes 128.
int32_t MixScale_ScaleByBits(MixScale s, unsigned bits) {
  if (bits == 15) return s;
  if (bits < 15) return s >> (15 - bits);
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(s)) << (bits - 15));
}

Fix16 Fix16_Multiply(Fix16 a, Fix16 b) {
  return static_cast<Fix16>((static_cast<uint64_t>(a) * b + 0x8000) >> 16);
}

// A zero divisor gives the largest value instead of trapping. The numerator is widened before the
// shift so that its upper 16 bits are kept.
Fix16 Fix16_Divide(Fix16 a, Fix16 b) {
  if (b == 0) return 0xFFFFFFFF;
  const uint64_t n = static_cast<uint64_t>(a) << 16;
  uint64_t q = n / b;
  const uint64_t rem = n % b;
  if (rem >= b / 2) ++q;
  return static_cast<Fix16>(q);
}

Fix16 Fix16_Reciprocal(Fix16 b) {
  if (b == 0) return 0xFFFFFFFF;
  // This is 1.0 in 16.16 shifted up by another 16 bits, so 0x20000 (2.0) gives 0x8000 (0.5).
  const uint64_t n = uint64_t{1} << 32;
  uint64_t q = n / b;
  if (n % b >= b / 2) ++q;
  return static_cast<Fix16>(q);
}

int32_t mulh(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 32); }

}  // namespace chimora
