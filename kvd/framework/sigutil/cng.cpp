#include <algorithm>
#include <cstring>

#include "kvd/framework/sigutil/sigutil.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

namespace {

constexpr int16_t kNbFilter[CNG_ORDER + 1] = {4096, -3516, 491, -339, 176, -80, 51};
constexpr int16_t kNbGain = -1130;
constexpr int16_t kWbFilter[CNG_ORDER + 1] = {4096, -4984, 1302, -25, 39, -56, 76};
constexpr int16_t kWbGain = -2204;
constexpr uint16_t kNoiseSeed = 21845;
constexpr int16_t kLevelMax = -9216;
constexpr int kMaxBlock = 80;

void LoadFilter(CNG* c, bool wideband) {
  memcpy(c->a, wideband ? kWbFilter : kNbFilter, sizeof c->a);
  c->gainWord = wideband ? kWbGain : kNbGain;
}

// y[k] = (a0 x[k] - a1 y[k-1] - ... - a6 y[k-6] + 2048) >> 12.
void lpc_synthesis(int16_t* y, const int16_t* x, const int16_t* a, int16_t* mem, int n) {
  for (int k = 0; k < n; ++k) {
    int64_t acc = static_cast<int64_t>(a[0]) * x[k];
    for (int i = 1; i <= CNG_ORDER; ++i) acc -= static_cast<int64_t>(a[i]) * mem[i - 1];
    acc = std::clamp<int64_t>(acc + 2048, INT32_MIN, INT32_MAX);
    const int16_t out = static_cast<int16_t>(std::clamp<int64_t>(acc >> 12, INT16_MIN, INT16_MAX));
    for (int i = CNG_ORDER - 1; i > 0; --i) mem[i] = mem[i - 1];
    mem[0] = out;
    y[k] = out;
  }
}

}  // namespace

void cng(int16_t* out, const int16_t* filter, int16_t* memory, uint16_t* noiseState, int16_t level,
         int16_t gainWord, int order, int n) {
  XCHG_ASSERT(n >= 2);
  if (n < 2 || n > kMaxBlock) return;
  if (order == 0) {
    const int16_t amp = utildB2scale(level + 3072);
    for (int k = 0; k < n; ++k) out[k] = utilRand(noiseState, amp);
    return;
  }
  const int16_t amp = utildB2scale(level + gainWord + 3072);
  int16_t x[kMaxBlock];
  for (int k = 0; k < n; ++k) x[k] = utilRand(noiseState, amp);
  lpc_synthesis(out, x, filter, memory, n);
}

void cngInit(CNG* c, int mode) {
  c->noiseState = kNoiseSeed;
  LoadFilter(c, false);
  c->band = 0;
  memset(c->bcState, 0, sizeof c->bcState);
  memset(c->mem, 0, sizeof c->mem);
  c->mode = mode;
  c->level = CNG_LEVEL_MIN;
}

void cngCfg(CNG* c, int mode, int band) {
  if (c->mode == mode && c->band == band) return;
  c->noiseState = kNoiseSeed;
  c->level = CNG_LEVEL_MIN;
  c->mode = mode;
  c->band = static_cast<int16_t>(band);
  LoadFilter(c, band == 1 && mode == CNG_MODE_SHAPED);
  memset(c->mem, 0, sizeof c->mem);
}

void cngProcess(CNG* c, int16_t* out, const uint16_t* sid, int sidCount, int n) {
  if (c->mode == CNG_MODE_SILENCE) {
    memset(out, 0, static_cast<size_t>(n) * sizeof *out);
    return;
  }
  int block = 40;
  int total = n;
  const bool widen = c->band == 1 && c->mode == CNG_MODE_SHAPED_WB;
  if (c->band == 1 && !widen) {
    block = 80;
    total = 2 * n;
  }
  if (sidCount >= 1) {
    int32_t level = -static_cast<int32_t>(sid[0] & 0xFF00);
    if (level >= 0 || level <= CNG_LEVEL_MIN) level = CNG_LEVEL_MIN;
    if (level > kLevelMax) level = kLevelMax;
    if (c->mode == CNG_MODE_WHITE) level -= 2560;
    c->level = static_cast<int16_t>(level);
  }
  int order = 0;
  if (c->mode != CNG_MODE_WHITE) {
    LoadFilter(c, c->band == 1);
    order = CNG_ORDER;
  }
  int16_t low[kMaxBlock];
  for (int done = 0; done < total; done += block) {
    const int len = std::min(block, total - done);
    if (widen) {
      cng(low, c->a, c->mem, &c->noiseState, c->level, c->gainWord, order, len);
      bandCombine2(low, nullptr, out + 2 * done, len, reinterpret_cast<BS_COMBINE_STATE*>(c->bcState));
    } else {
      cng(out + done, c->a, c->mem, &c->noiseState, c->level, c->gainWord, order, len);
    }
  }
}
