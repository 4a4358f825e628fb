// Records the defences reported while it lives, instead of printing,
// logging or restarting: one recorder at a time, each starting empty.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "handset_app/din/din3_defense.h"

namespace handset_testing {

class DefenceRecorder {
 public:
  using Report = std::pair<uint8_t, uint32_t>;  // severity, code

  DefenceRecorder() {
    Clear();
    previous_ = din3_SetSink(&Record);
  }
  ~DefenceRecorder() { din3_SetSink(previous_); }
  DefenceRecorder(const DefenceRecorder&) = delete;
  DefenceRecorder& operator=(const DefenceRecorder&) = delete;

  static std::vector<Report> All() {
    std::lock_guard<std::mutex> lk(Mu());
    return Reports();
  }
  static std::vector<uint32_t> Codes() {
    std::vector<uint32_t> out;
    for (const Report& r : All()) out.push_back(r.second);
    return out;
  }
  static bool Reported(uint32_t code) {
    const auto all = All();
    return std::any_of(all.begin(), all.end(), [&](const Report& r) { return r.second == code; });
  }
  static void Clear() {
    std::lock_guard<std::mutex> lk(Mu());
    Reports().clear();
  }

 private:
  static std::mutex& Mu() {
    static std::mutex mu;
    return mu;
  }
  static std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
  }
  static void Record(uint8_t severity, uint32_t code) {
    std::lock_guard<std::mutex> lk(Mu());
    Reports().emplace_back(severity, code);
  }

  Din3Sink previous_ = nullptr;
};

}  // namespace handset_testing
