#include <algorithm>

#include "kvd/framework/sigutil/sigutil.h"

namespace {

const int16_t utilPower2dBTable[16] = {-736, -671, -609, -551, -495, -442, -392, -343,
                                       -297, -252, -210, -168, -129, -90,  -53,  -17};

// 32,767 x 10^(-r/80).
const int16_t utillogfactorTable[24] = {32767, 31838, 30935, 30057, 29205, 28376, 27571, 26789,
                                        26029, 25290, 24573, 23875, 23198, 22540, 21900, 21279,
                                        20675, 20089, 19519, 18965, 18427, 17904, 17396, 16902};

// round(32,768 x 10^(-(k+1)/20)).
const int16_t hsfdBTable[90] = {
    29205, 26029, 23198, 20675, 18427, 16423, 14637, 13045, 11627, 10362, 9235, 8231, 7336, 6538, 5827,
    5193,  4629,  4125,  3677,  3277,  2920,  2603,  2320,  2068,  1843,  1642, 1464, 1305, 1163, 1036,
    924,   823,   734,   654,   583,   519,   463,   413,   368,   328,   292,  260,  232,  207,  184,
    164,   146,   130,   116,   104,   92,    82,    73,    65,    58,    52,   46,   41,   37,   33,
    29,    26,    23,    21,    18,    16,    15,    13,    12,    10,    9,    8,    7,    7,    6,
    5,     5,     4,     4,     3,     3,     3,     2,     2,     2,     2,    1,    1,    1,    1};

int32_t Sat32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

int16_t utilPower2dB(uint32_t power, int16_t offset) {
  const uint32_t p = power | 1u;
  int n = __builtin_clz(p) - 1;
  if (n < 0) n = 0;
  const uint32_t x = p << n;
  return static_cast<int16_t>(utilPower2dBTable[(x >> 26) & 0xF] + offset - 768 * n);
}

int16_t utildB2scale(int32_t g) {
  if (g >= 0) return 32767;
  if (g <= CNG_LEVEL_MIN) return 0;
  const int32_t q = (1 - (g >> 5)) >> 1;
  const int32_t k = q / 24;
  return static_cast<int16_t>(utillogfactorTable[q - 24 * k] >> k);
}

int16_t utilRand(uint16_t* state, int16_t amplitude) {
  *state = static_cast<uint16_t>(*state * 31821u + 13849u);
  return static_cast<int16_t>((static_cast<int32_t>(static_cast<int16_t>(*state)) * amplitude) >> 17);
}

int32_t hsfdB20(int32_t dB, int32_t value) {
  if (dB < -90) return 0;
  if (dB < 0) {
    const int32_t e = hsfdBTable[-dB - 1];
    if (value > 0x7FFF80) return Sat32(static_cast<int64_t>(value >> 15) * e);
    return static_cast<int32_t>((static_cast<int64_t>(value) * e) >> 15);
  }
  int64_t v = value;
  while (dB > 6) {
    v = std::clamp<int64_t>(v * 2, INT32_MIN * 2LL, INT32_MAX * 2LL);
    dB -= 6;
  }
  for (; dB > 0; --dB) v = std::clamp<int64_t>(v * 287 / 256, INT32_MIN * 2LL, INT32_MAX * 2LL);
  return Sat32(v);
}
