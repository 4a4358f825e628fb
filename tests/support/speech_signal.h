// Test signals for the voice paths: a voiced, speech-like signal (a glottal
// pulse train through moving formants, syllables with pauses) at 8 or
// 16 kHz, a plainer one of harmonics for the calls between handsets, and
// signal-to-noise measurements with alignment.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace handset_testing {

inline std::vector<int16_t> SpeechLike(int rate, int ms, double peak = 12000.0, bool pauses = true) {
  const int n = rate * ms / 1000;
  std::vector<int16_t> out(static_cast<size_t>(n));
  double phase = 0.0;
  uint32_t seed = 12345;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double pitch = 120.0 + 30.0 * std::sin(2 * M_PI * 0.7 * t);
    phase += pitch / rate;
    if (phase >= 1.0) phase -= 1.0;
    const double f1 = 500 + 200 * std::sin(2 * M_PI * 1.3 * t);
    const double f2 = 1500 + 400 * std::sin(2 * M_PI * 0.9 * t + 1.0);
    const double f3 = 2500.0;
    double v = 0.0;
    for (int h = 1; h * pitch < rate / 2.0 - 200 && h < 40; ++h) {
      const double f = h * pitch;
      const double g = 1.0 / (1.0 + std::pow((f - f1) / 120, 2)) + 0.6 / (1.0 + std::pow((f - f2) / 160, 2)) +
                       0.3 / (1.0 + std::pow((f - f3) / 200, 2));
      v += g * std::sin(2 * M_PI * h * phase) / std::sqrt(h);
    }
    seed = seed * 1103515245u + 12345u;
    v += 0.02 * (static_cast<double>((seed >> 16) & 0x7FFF) / 16384.0 - 1.0);
    // Syllables of 300 ms with 100 ms pauses.
    double env = 1.0;
    if (pauses) {
      const double s = std::fmod(t, 0.4);
      env = s < 0.3 ? std::sin(M_PI * s / 0.3) : 0.0;
    }
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(peak * 0.5 * env * v, -32767.0, 32767.0));
  }
  return out;
}

// Voiced harmonics of a gliding pitch under a syllable envelope, 8 kHz.
inline std::vector<int16_t> HarmonicSpeech(double seconds, double pitch = 140, double syllables = 3.1) {
  std::vector<int16_t> s(static_cast<size_t>(8000 * seconds));
  double phase = 0;
  for (size_t n = 0; n < s.size(); ++n) {
    const double t = static_cast<double>(n) / 8000.0;
    phase += 2 * M_PI * (pitch + 40 * std::sin(2 * M_PI * 0.7 * t)) / 8000.0;
    double v = 0;
    for (int h = 1; h <= 12; ++h) v += std::sin(h * phase) / h;
    s[n] = static_cast<int16_t>(5000 * (0.55 + 0.45 * std::sin(2 * M_PI * syllables * t)) * v);
  }
  return s;
}

// Half a second of `sent` from `from` against `got` at each lag up to two
// seconds: fn(lag, sent x got, sent x sent, got x got).
constexpr size_t kAlignedLength = 4000;
template <typename Fn>
void ForEachAlignedLag(const std::vector<int16_t>& sent, const std::vector<int16_t>& got, size_t from, Fn fn) {
  for (size_t lag = 0; lag + from + kAlignedLength <= got.size() && lag < 16000; ++lag) {
    double sg = 0, ss = 0, gg = 0;
    for (size_t i = 0; i < kAlignedLength; ++i) {
      const double a = sent[from + i], b = got[from + lag + i];
      sg += a * b;
      ss += a * a;
      gg += b * b;
    }
    fn(lag, sg, ss, gg);
  }
}

// The correlation coefficient of `got` with half a second of `sent` from
// `from`, at the best lag up to two seconds; 0 when none correlates.
inline double AlignedCorrelation(const std::vector<int16_t>& sent, const std::vector<int16_t>& got, size_t from) {
  if (sent.size() < from + kAlignedLength) return 0;
  double best = 0;
  ForEachAlignedLag(sent, got, from, [&](size_t, double sg, double ss, double gg) {
    if (ss > 0 && gg > 0) best = std::max(best, sg / std::sqrt(ss * gg));
  });
  return best;
}

// The SNR in dB of `got` against `sent` over half a second of speech from
// `from`, after the best alignment (lags up to two seconds, the best in
// *lagOut) and the least-squares gain; -100 when there is none.
inline double AlignedSnr(const std::vector<int16_t>& sent, const std::vector<int16_t>& got, size_t from,
                         int* lagOut) {
  if (sent.size() < from + kAlignedLength) return -100;
  double best = -100;
  ForEachAlignedLag(sent, got, from, [&](size_t lag, double sg, double ss, double gg) {
    if (ss == 0 || gg == 0) return;
    const double k = sg / ss;
    const double noise = gg - 2 * k * sg + k * k * ss;
    const double snr = 10 * std::log10((k * k * ss) / std::max(noise, 1e-9));
    if (snr > best) {
      best = snr;
      *lagOut = static_cast<int>(lag);
    }
  });
  return best;
}

// SNR in dB of `test` against `ref` over [from, from + n) after shifting
// test by `lag` samples (test[i + lag] ~ ref[i]).
inline double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t from, size_t n,
                    int lag = 0) {
  double sig = 0, err = 0;
  for (size_t i = from; i < from + n && i < ref.size(); ++i) {
    const long j = static_cast<long>(i) + lag;
    if (j < 0 || static_cast<size_t>(j) >= test.size()) continue;
    const double r = ref[i];
    const double d = r - test[static_cast<size_t>(j)];
    sig += r * r;
    err += d * d;
  }
  if (err <= 0) return 200.0;
  return 10.0 * std::log10(sig / err);
}

// The lag in [0, maxLag] at which test best matches ref (cross-correlation).
inline int BestLag(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, int maxLag) {
  int best = 0;
  double bestC = -1e300;
  for (int lag = 0; lag <= maxLag; ++lag) {
    double c = 0;
    for (size_t i = 0; i + static_cast<size_t>(lag) < test.size() && i < ref.size(); ++i) {
      c += static_cast<double>(ref[i]) * test[i + static_cast<size_t>(lag)];
    }
    if (c > bestC) {
      bestC = c;
      best = lag;
    }
  }
  return best;
}

inline double RmsDb(const int16_t* s, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i) e += static_cast<double>(s[i]) * s[i];
  if (e <= 0) return -200.0;
  return 10.0 * std::log10(e / static_cast<double>(n) / (32768.0 * 32768.0));
}

inline bool WriteRaw(const std::string& path, const void* data, size_t bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(data, 1, bytes, f) == bytes;
  return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadRaw(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buf[4096];
  for (size_t r; (r = std::fread(buf, 1, sizeof buf, f)) > 0;) out.insert(out.end(), buf, buf + r);
  std::fclose(f);
  return out;
}

}  // namespace handset_testing
