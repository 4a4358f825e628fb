// Test signals for the voice paths: a voiced, speech-like signal (a glottal
// pulse train through moving formants, syllables with pauses) at 8 or
// 16 kHz, and signal-to-noise measurements with alignment.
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
