// Pitch of a steady tone: the strongest frequency in a band, found by
// Hann-windowed Goertzel steps and refined to a tenth of a hertz, and the
// sixteen DTMF pairs; a tone is at its pitch within 1.5 %, the DTMF
// tolerance of ITU-T Q.23/Q.24.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace handset_testing {

struct DtmfPair {
  char key;
  double row, col;
};
inline constexpr DtmfPair kDtmfPairs[16] = {
    {'0', 941, 1336}, {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'4', 770, 1209}, {'5', 770, 1336},
    {'6', 770, 1477}, {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'*', 941, 1209}, {'#', 941, 1477},
    {'A', 697, 1633}, {'B', 770, 1633}, {'C', 852, 1633}, {'D', 941, 1633}};
inline constexpr double kPitchTolerance = 0.015;

// Power at f of the n samples from x, Hann-windowed.
inline double WindowedPower(const int16_t* x, size_t n, double f, double rate) {
  const double w = 2 * M_PI * f / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = 0; i < n; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(n - 1));
    const double s = x[i] * hann + c * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The strongest frequency between lo and hi hertz.
inline double PeakHz(const int16_t* x, size_t n, double lo, double hi, double rate = 8000) {
  double best = lo, bestP = -1;
  for (double f = lo; f <= hi; f += 2) {
    const double p = WindowedPower(x, n, f, rate);
    if (p > bestP) bestP = p, best = f;
  }
  const double from = best - 2;
  for (double f = from; f <= from + 4; f += 0.1) {
    const double p = WindowedPower(x, n, f, rate);
    if (p > bestP) bestP = p, best = f;
  }
  return best;
}

// The row and column peaks of a DTMF tone (row band 600-1000 Hz, column
// band 1100-1750 Hz).
struct DtmfPeaks {
  double row, col;
};
inline DtmfPeaks DtmfPeaksOf(const int16_t* x, size_t n, double rate = 8000) {
  return {PeakHz(x, n, 600, 1000, rate), PeakHz(x, n, 1100, 1750, rate)};
}

inline bool WithinPitchTolerance(double measured, double nominal) {
  return std::fabs(measured - nominal) <= kPitchTolerance * nominal;
}

}  // namespace handset_testing
