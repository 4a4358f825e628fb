#include <algorithm>
#include <cmath>
#include <cstring>

#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/framework/sigutil/sigutil.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"

const int16_t sineCoefficients[5] = {7374, 2231, -21812, 83, 12861};
// Q14 taps over the newest-first history: set 2 at the sample, sets 1 and 0
// the first and second order in the fractional position.
const int16_t farrow_coeff[3][8] = {{3341, -6484, 13127, -9348, -7837, 12404, -6291, 3281},
                                    {-3203, 6298, -13100, 26784, -10659, -10864, 5702, -3019},
                                    {-26, 12, 125, -162, 16982, -729, 239, -97}};

namespace {

constexpr int kRate = 8000;
constexpr int kTaps = 8;
// The output sits between taps 4 and 3 of the window (newest first).
constexpr int kLead = 4;
constexpr int kMaxGen = TONE5MSBLOCK * TONE_MAX_UPSAMP / kRate + kTaps;

enum class Wave { kSquare, kTriangle, kRamp };

int16_t Sat16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

int16_t WaveSample(const HSF_TONE* t, Wave w) {
  const int32_t amp = t->amp;
  const int32_t p = t->period;
  const int32_t half = p / 2;
  const int32_t pos = t->repCount;
  switch (w) {
    case Wave::kSquare:
      return static_cast<int16_t>(pos < half ? amp : -amp);
    case Wave::kTriangle: {
      const int32_t up = 2 * amp * pos / half;
      return Sat16(pos < half ? -amp + up : amp - (2 * amp * (pos - half) / half));
    }
    case Wave::kRamp:
      return Sat16(2 * amp * pos / p - amp);
  }
  return 0;
}

// A waveform whose rate would pass 12,000: every harmonic above its
// fundamental lies beyond 4 kHz, so its alias-free form is the fundamental.
void GenFundamental(HSF_TONE* t, int16_t* out, int n, Wave w) {
  const double k = w == Wave::kSquare ? 4.0 / M_PI : w == Wave::kTriangle ? 8.0 / (M_PI * M_PI) : 2.0 / M_PI;
  const int16_t saved = t->amp;
  t->amp = Sat16(std::lround(saved * k));
  hsfToneGen(out, t, n);
  t->amp = saved;
}

void GenWave(HSF_TONE* t, int16_t* out, int outsamples, Wave w) {
  XCHG_ASSERT(outsamples <= TONE5MSBLOCK);
  const int n = std::min(outsamples, TONE5MSBLOCK);
  if (t->period <= 0 || n <= 0) return;
  if (t->upsampFreq > TONE_MAX_UPSAMP) {
    GenFundamental(t, out, n, w);
    return;
  }
  // Input samples the resampler needs for n outputs.
  const int64_t step = (static_cast<int64_t>(t->upsampFreq) * 65536 + kRate / 2) / kRate;
  const int64_t start = (static_cast<int64_t>(t->rsPhase) << 16) + t->rsPos;
  const int64_t last = start + step * (n - 1);
  int need = static_cast<int>((last >> 16) + kTaps - kLead + 1) - TONE_RS_HIST;
  need = std::clamp(need, 0, kMaxGen);
  int16_t gen[kMaxGen];
  for (int i = 0; i < need; ++i) {
    gen[i] = WaveSample(t, w);
    if (++t->repCount >= t->period) t->repCount = 0;
  }
  resample_tone(t, gen, need, out, n);
}

int32_t Dot(const int16_t* taps, const int16_t* newest) {
  int32_t acc = 0;
  for (int k = 0; k < kTaps; ++k) acc += static_cast<int32_t>(taps[k]) * newest[-k];
  return acc;
}

// Resamples buf (history first) from position start (Q16), step (Q16),
// into n samples.
void farrow_resampler(const int16_t* buf, int64_t start, int64_t step, int16_t* res, int n) {
  int64_t pos = start;
  for (int i = 0; i < n; ++i, pos += step) {
    const int64_t j = pos >> 16;
    const int32_t mu = static_cast<int32_t>((pos & 0xFFFF) >> 1);  // Q15
    const int16_t* newest = buf + j + kTaps - kLead;
    const int64_t c0 = Dot(farrow_coeff[0], newest);
    const int64_t c1 = Dot(farrow_coeff[1], newest);
    const int64_t c2 = Dot(farrow_coeff[2], newest);
    const int64_t y = (((((c0 * mu + 0x4000) >> 15) + c1) * mu + 0x4000) >> 15) + c2;
    res[i] = Sat16((y + 0x2000) >> 14);
  }
}

}  // namespace

int16_t hsfSin(uint16_t phase) {
  int32_t u = phase & 0x3FFF;
  if ((phase & 0x4000) != 0) u = 0x4000 - u;
  // Horner in the 14-bit argument; the coefficients are Q17 down to Q13.
  int32_t y = sineCoefficients[0];
  for (int i = 1; i < 5; ++i) y = sineCoefficients[i] + ((y * u + 0x4000) >> 15);
  int32_t s = (y * u + 0x800) >> 12;
  s = std::min(s, 32767);
  return static_cast<int16_t>((phase & 0x8000) != 0 ? -s : s);
}

void hsfToneChangeFreq(HSF_TONE* t, int freq) {
  if (freq < 0) freq = 0;
  t->freq = static_cast<int16_t>(freq);
  t->incr = static_cast<uint16_t>((static_cast<int64_t>(freq) * 8192 + 500) / 1000);
  if (freq == 0) {
    t->period = 0;
    t->upsampFreq = 0;
  } else {
    int period = (kRate + freq / 2) / freq;
    if ((period & 1) != 0) ++period;
    if (period < 2) period = 2;
    t->period = static_cast<int16_t>(period);
    t->upsampFreq = static_cast<uint16_t>(std::min<int64_t>(static_cast<int64_t>(freq) * period, 0xFFFF));
  }
  t->repCount = 0;
  // The first output needs three samples of history before it.
  t->rsPos = 0;
  t->rsPhase = kTaps - kLead - 1;
  t->saved[0] = t->saved[1] = 0;
  memset(t->hist, 0, sizeof t->hist);
}

void hsfToneReset(HSF_TONE* t, int freq, int16_t amp) {
  t->phase = 0;
  hsfToneChangeFreq(t, freq);
  t->amp = amp;
}

void hsfToneGen(int16_t* out, HSF_TONE* t, int n) {
  if (t->freq == 0) return;
  for (int i = 0; i < n; ++i) {
    out[i] = Sat16(static_cast<int32_t>(out[i]) + ((static_cast<int32_t>(t->amp) * hsfSin(t->phase)) >> 15));
    t->phase = static_cast<uint16_t>(t->phase + t->incr);
  }
}

void hsfToneGenSquare(HSF_TONE* t, int16_t* out, int n) { GenWave(t, out, n, Wave::kSquare); }
void hsfToneGenTriangle(HSF_TONE* t, int16_t* out, int n) { GenWave(t, out, n, Wave::kTriangle); }
void hsfToneGenRamp(HSF_TONE* t, int16_t* out, int n) { GenWave(t, out, n, Wave::kRamp); }

void resample_tone(HSF_TONE* t, const int16_t* gen, int count, int16_t* out, int outsamples) {
  XCHG_ASSERT(outsamples <= TONE5MSBLOCK);
  const int want = std::min(outsamples, TONE5MSBLOCK);
  if (t->upsampFreq == kRate) {
    hsfMedqAdd(out, gen, static_cast<uint32_t>(std::min(count, want)));
    return;
  }
  int16_t buf[TONE_RS_HIST + kMaxGen];
  count = std::clamp(count, 0, kMaxGen);
  memcpy(buf, t->hist, sizeof t->hist);
  memcpy(buf + TONE_RS_HIST, gen, static_cast<size_t>(count) * sizeof *gen);
  const int64_t step = (static_cast<int64_t>(t->upsampFreq) * 65536 + kRate / 2) / kRate;
  const int64_t start = (static_cast<int64_t>(t->rsPhase) << 16) + t->rsPos;
  int16_t res[TONE5MSBLOCK];
  farrow_resampler(buf, start, step, res, want);
  hsfMedqAdd(out, res, static_cast<uint32_t>(want));
  // Keep the last seven samples and the position relative to them.
  memcpy(t->hist, buf + count, sizeof t->hist);
  const int64_t next = start + step * want - (static_cast<int64_t>(count) << 16);
  t->rsPhase = static_cast<int16_t>(next >> 16);
  t->rsPos = static_cast<uint16_t>(next & 0xFFFF);
}

void toneAmplitudeMod(int count, int16_t* out, const int16_t* carrier, const int16_t* modulator) {
  for (int i = 0; i < count; ++i) {
    const int64_t v = static_cast<int64_t>(carrier[i]) * (8192 + modulator[i]);
    out[i] = Sat16((v + 4096) >> 13);
  }
}
