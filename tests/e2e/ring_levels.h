// The first ringtone file's recording measured with sox: its level and
// the share of its spectrum on the score's notes; the ringer's output and
// the ringer paths' gains the board's "audio status" and "halaudio status"
// print.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/spawn.h"

namespace ring_testing {

// The notes of the first ringtone file's score (data/sounds/ringtones.tsv):
// E5 D5 C5 G4 A4.
const std::vector<double> kScoreHz = {659.26, 587.33, 523.25, 392.00, 440.00};

// The notes of the sixth file's score (Don_tWorry.mid) that neither the
// first file's notes nor their harmonics hold: E4 D4 B4.
const std::vector<double> kSixthOnlyHz = {329.63, 293.66, 493.88};

struct Levels {
  double rms_db = -200;
  double in_score = 0;  // share of the spectrum's power at the score's notes and their harmonics
  double in_notes = 0;  // share at the notes Measure is given, without harmonics
};

std::string Sox(const std::vector<std::string>& args, const std::string& dir) {
  std::vector<std::string> argv = {"sox"};
  argv.insert(argv.end(), args.begin(), args.end());
  const handset_testing::RunResult r = handset_testing::RunProgram(argv, dir);
  EXPECT_EQ(r.spawnError, 0) << "sox is not installed (tools/setup-deps.sh installs it)";
  return r.out + r.err;
}

// sox's level ("stats") and spectrum ("stat -freq") of a recording.
Levels Measure(const std::string& wav, const std::string& dir, const std::vector<double>& notes = {}) {
  Levels l;
  std::ifstream f(wav, std::ios::binary | std::ios::ate);
  if (!f || f.tellg() <= 44) return l;  // no samples
  std::istringstream stats(Sox({wav, "-n", "stats"}, dir));
  for (std::string line; std::getline(stats, line);) {
    if (line.rfind("RMS lev dB", 0) == 0) {
      const std::string v = line.substr(line.find_last_of(' ') + 1);
      l.rms_db = v == "-inf" ? -200 : std::stod(v);
    }
  }
  std::istringstream freq(Sox({wav, "-n", "stat", "-freq"}, dir));
  double total = 0, near = 0, at_notes = 0;
  for (std::string line; std::getline(freq, line);) {
    std::istringstream row(line);
    double hz = 0, amp = 0;
    if (!(row >> hz >> amp) || hz <= 0) continue;
    const double p = amp * amp;
    total += p;
    bool matched = false;
    for (double note : kScoreHz) {
      for (int h = 1; h <= 4 && !matched; ++h) matched = std::fabs(hz - note * h) <= note * h * 0.03;
    }
    if (matched) near += p;
    for (double note : notes) {
      if (std::fabs(hz - note) <= note * 0.03) {
        at_notes += p;
        break;
      }
    }
  }
  l.in_score = total > 0 ? near / total : 0;
  l.in_notes = total > 0 ? at_notes / total : 0;
  return l;
}

// "ringer NAME" of each "audio status", in order: the output the codec
// routes the ringer to.
inline std::vector<std::string> Ringers(const std::string& out) {
  std::vector<std::string> r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("ringer ");
    if (at != std::string::npos && line.find_first_not_of(' ', 0) == at) r.push_back(line.substr(at + 7));
  }
  return r;
}
inline std::string Ringer(const std::string& out) {
  const std::vector<std::string> r = Ringers(out);
  return r.empty() ? "" : r[0];
}

// The analog gains of paths 2 (handset ringer) and 3 (headset ringer) of
// each "halaudio status", in order.
inline std::vector<std::map<int, int>> Gains(const std::string& out) {
  std::vector<std::map<int, int>> r;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    int path = 0, analog = 0;
    if (std::sscanf(line.c_str(), "path %d analog %d", &path, &analog) == 2) {
      if (path == 0) r.emplace_back();
      if (!r.empty()) r.back()[path] = analog;
    }
  }
  return r;
}

}  // namespace ring_testing
