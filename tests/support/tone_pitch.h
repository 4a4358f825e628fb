// Pitch of a steady tone: the strongest frequency in a band, found by
// Hann-windowed Goertzel steps and refined to a tenth of a hertz, and the
// sixteen DTMF pairs; a tone is at its pitch within 1.5 %, the DTMF
// tolerance of ITU-T Q.23/Q.24.
#pragma once

#include <algorithm>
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

// The strongest frequency between lo and hi hertz of samples [from, to)
// of s (to cut at its end).
inline double PeakHzOf(const std::vector<int16_t>& s, size_t from, size_t to, double lo, double hi, double rate) {
  if (to > s.size()) to = s.size();
  if (from + 2 > to) return 0;
  return PeakHz(s.data() + from, to - from, lo, hi, rate);
}

// The root mean square of samples [from, to) of s.
inline double RmsOf(const std::vector<int16_t>& s, size_t from, size_t to) {
  double e = 0;
  size_t n = 0;
  for (size_t i = from; i < to && i < s.size(); ++i, ++n) e += static_cast<double>(s[i]) * s[i];
  return n != 0 ? std::sqrt(e / static_cast<double>(n)) : 0;
}

// The first time (s) from `from` seconds on at which 10 ms of signal reach
// a tenth of the loudest 10 ms, in steps of 2.5 ms; -1 when none does.
inline double OnsetSeconds(const std::vector<int16_t>& s, double from, double rate) {
  const size_t w = static_cast<size_t>(rate / 100), step = w / 4;
  double loudest = 0;
  for (size_t i = 0; i + w < s.size(); i += w) loudest = std::max(loudest, RmsOf(s, i, i + w));
  for (size_t i = static_cast<size_t>(from * rate); i + w < s.size(); i += step)
    if (RmsOf(s, i, i + w) >= loudest / 10) return static_cast<double>(i) / rate;
  return -1;
}

}  // namespace handset_testing
