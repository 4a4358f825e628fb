// The messages a test's recording processes receive, in their order, with
// waits bounded at 10 s.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "handset_app/rtk/rtk.h"

namespace handset_testing {

// One received block: its receiver, id and bytes (header included).
struct RecordedMessage {
  uint8_t pid;  // the receiver
  RtkMessageId op;
  std::vector<uint8_t> bytes;  // the whole block, header included
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : 0xEE; }
  uint32_t word(size_t i) const {
    uint32_t v = 0;
    if (i + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + i, 4);
    return v;
  }
  std::string text(size_t i) const { return i < bytes.size() ? std::string(reinterpret_cast<const char*>(&bytes[i])) : ""; }
};

class MessageRecorder {
 public:
  static MessageRecorder& Get() {
    static MessageRecorder r;
    return r;
  }
  void Add(uint8_t pid, RtkMessage* m) {
    RecordedMessage got{pid, m->op, {}};
    size_t size = 0;
    RtkIsLiveBlock(m, &size);
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    got.bytes.assign(p, p + std::min<size_t>(size, m->length));
    std::lock_guard<std::mutex> lock(mu_);
    got_.push_back(std::move(got));
    cv_.notify_all();
  }
  std::vector<RecordedMessage> Wait(size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] { return got_.size() >= n; });
    return got_;
  }
  // Waits for the n-th message with the id; returns all.
  std::vector<RecordedMessage> WaitFor(RtkMessageId op, size_t n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(10), [&] {
      size_t k = 0;
      for (const RecordedMessage& g : got_) k += g.op == op;
      return k >= n;
    });
    return got_;
  }
  std::vector<RecordedMessage> Now() {
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mu_);
    got_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<RecordedMessage> got_;
};

}  // namespace handset_testing
