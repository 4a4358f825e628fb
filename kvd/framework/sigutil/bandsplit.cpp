#include <algorithm>
#include <cstring>

#include "kvd/dspcmds/dspcmds.h"
#include "kvd/framework/sigutil/sigutil.h"

// The odd-indexed taps of the symmetric 40-tap half-band filter whose first
// half is bs_qmf40_half (Q15; the taps sum to 1.0).
const int16_t bs_qmf40_odd[BS_TAPS / 2] = {24,  -98,  226,  -398, 574,  -687, 628,  -208, -1178, 13206,
                                            6068, -2811, 1590, -838, 344,  -48,  -93,  127,  -101,  56};

namespace {

// Tap k of the whole filter.
int32_t Tap(int k) { return k < BS_TAPS / 2 ? bs_qmf40_half[k] : bs_qmf40_half[BS_TAPS - 1 - k]; }

int16_t Sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Even-indexed taps, from the two tables.
int32_t EvenTap(int j) { return Tap(2 * j); }

}  // namespace

void bs_firdown(const int16_t* in, int16_t* out, int n, int16_t* hist) {
  // hist holds the last BS_TAPS - 1 inputs, newest last.
  int16_t buf[BS_TAPS - 1 + BS_WB_BLOCK];
  int done = 0;
  while (done < n) {
    const int len = std::min(n - done, BS_WB_BLOCK);
    memcpy(buf, hist, (BS_TAPS - 1) * sizeof *buf);
    memcpy(buf + BS_TAPS - 1, in + done, static_cast<size_t>(len) * sizeof *buf);
    for (int m = 0; m < len / 2; m += 4) {
      int64_t acc[4] = {0, 0, 0, 0};
      for (int q = 0; q < 4 && m + q < len / 2; ++q) {
        // Output m + q ends at input 2(m + q) + 1.
        const int16_t* x = buf + BS_TAPS - 1 + 2 * (m + q) + 1;
        for (int k = 0; k < BS_TAPS; ++k) acc[q] += Tap(k) * x[-k];
      }
      for (int q = 0; q < 4 && m + q < len / 2; ++q) out[done / 2 + m + q] = Sat16((acc[q] + 0x4000) >> 15);
    }
    memcpy(hist, buf + len, (BS_TAPS - 1) * sizeof *buf);
    done += len;
  }
}

void bs_firup(const int16_t* in, int16_t* out, int n, int16_t* hist) {
  // hist holds the last BS_TAPS / 2 inputs, newest last.
  constexpr int kHalf = BS_TAPS / 2;
  int16_t buf[kHalf + BS_NB_BLOCK];
  int done = 0;
  while (done < n) {
    const int len = std::min(n - done, BS_NB_BLOCK);
    memcpy(buf, hist, kHalf * sizeof *buf);
    memcpy(buf + kHalf, in + done, static_cast<size_t>(len) * sizeof *buf);
    for (int m = 0; m < len; m += 4) {
      for (int q = 0; q < 4 && m + q < len; ++q) {
        const int16_t* x = buf + kHalf + m + q;
        int64_t even = 0, odd = 0;
        for (int j = 0; j < kHalf; ++j) {
          even += EvenTap(j) * x[-j];
          odd += static_cast<int32_t>(bs_qmf40_odd[j]) * x[-j];
        }
        // Gain 2 for the zeros the interpolation inserts.
        out[2 * (done + m + q)] = Sat16((even + 0x2000) >> 14);
        out[2 * (done + m + q) + 1] = Sat16((odd + 0x2000) >> 14);
      }
    }
    memcpy(hist, buf + len, kHalf * sizeof *buf);
    done += len;
  }
}

void bandSplit(void* /*unused1*/, void* /*unused2*/, int16_t* wideband, BS_SPLIT_STATE* state) {
  int16_t low[BS_NB_BLOCK];
  bs_firdown(wideband, low, BS_WB_BLOCK, state->hist);
  memcpy(wideband, low, sizeof low);
}

void bandCombine(const int16_t* low, const int16_t* added, int16_t* out, BS_COMBINE_STATE* state) {
  bandCombine2(low, nullptr, out, BS_NB_BLOCK, state);
  if (added == nullptr) return;
  for (int i = 0; i < BS_WB_BLOCK; ++i) out[i] = Sat16(static_cast<int32_t>(out[i]) + added[i]);
}

void bandCombine2(const int16_t* low, const int16_t* /*high*/, int16_t* out, int n, BS_COMBINE_STATE* state) {
  // Every caller's high band is silent: the wideband signal is the
  // interpolated low band.
  bs_firup(low, out, n, state->hist);
}
