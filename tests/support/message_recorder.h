// The messages a test's recording processes receive, in their order, with
// bounded waits (10 s unless told).
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "handset_app/rtk/rtk.h"

namespace handset_testing {

// One received block: its receiver, id and bytes (header included); or a
// timer expiry or events delivered to the receiver.
struct RecordedMessage {
  uint8_t pid;  // the receiver
  RtkMessageId op;
  std::vector<uint8_t> bytes;  // the whole block, header included
  const void* block = nullptr;  // where it was delivered (a block passed on keeps its address)
  uint8_t kind = kRtkReceivedMessage;  // or a timer's expiry, or events
  RtkTimerId timer = 0;                // the expired timer
  uint16_t events = 0;                 // the event bits delivered
  uint8_t at(size_t i) const { return i < bytes.size() ? bytes[i] : 0xEE; }
  uint16_t half(size_t i) const {
    uint16_t v = 0;
    if (i + 2 <= bytes.size()) std::memcpy(&v, bytes.data() + i, 2);
    return v;
  }
  uint32_t word(size_t i) const {
    uint32_t v = 0;
    if (i + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + i, 4);
    return v;
  }
  std::string text(size_t i) const { return i < bytes.size() ? std::string(reinterpret_cast<const char*>(&bytes[i])) : ""; }
  // The header's fields.
  uint16_t length() const { return half(offsetof(RtkMessage, length)); }
  RtkProcessAddress tx() const { return half(offsetof(RtkMessage, tx)); }
  RtkProcessAddress rx() const { return half(offsetof(RtkMessage, rx)); }
  // The parameter bytes after the header.
  std::vector<uint8_t> params() const {
    return bytes.size() > sizeof(RtkMessage) ? std::vector<uint8_t>(bytes.begin() + sizeof(RtkMessage), bytes.end())
                                             : std::vector<uint8_t>{};
  }
  // The block read as its message struct (zeros past the recorded bytes).
  template <class T>
  T as() const {
    static_assert(std::is_trivially_copyable_v<T>);
    T v{};
    if (!bytes.empty()) std::memcpy(&v, bytes.data(), std::min(sizeof v, bytes.size()));
    return v;
  }
};

class MessageRecorder {
 public:
  static MessageRecorder& Get() {
    static MessageRecorder r;
    return r;
  }
  void Add(uint8_t pid, RtkMessage* m) {
    RecordedMessage got{pid, m->op, {}, m};
    size_t size = 0;
    RtkIsLiveBlock(m, &size);
    const auto* p = reinterpret_cast<const uint8_t*>(m);
    got.bytes.assign(p, p + std::min<size_t>(size, m->length));
    std::lock_guard<std::mutex> lock(mu_);
    got_.push_back(std::move(got));
    cv_.notify_all();
  }
  // Any delivery: a message as above, a timer expiry or events.
  void Add(uint8_t pid, const RtkReceived* r) {
    if (r->kind == kRtkReceivedMessage) return Add(pid, r->message);
    RecordedMessage got{pid, 0, {}, nullptr, r->kind, 0, 0};
    if (r->kind == kRtkReceivedTimer) got.timer = r->timer_id();
    if (r->kind == kRtkReceivedEvent) got.events = r->event_bits();
    std::lock_guard<std::mutex> lock(mu_);
    got_.push_back(std::move(got));
    cv_.notify_all();
  }
  // Waits until `done` holds for what came (bounded); returns all.
  template <class Done>
  std::vector<RecordedMessage> WaitUntil(Done done, std::chrono::microseconds limit = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, limit, [&] { return done(static_cast<const std::vector<RecordedMessage>&>(got_)); });
    return got_;
  }
  std::vector<RecordedMessage> Wait(size_t n) {
    return WaitUntil([n](const std::vector<RecordedMessage>& got) { return got.size() >= n; });
  }
  // Waits for the n-th message with the id; returns all.
  std::vector<RecordedMessage> WaitFor(RtkMessageId op, size_t n) {
    return WaitUntil([op, n](const std::vector<RecordedMessage>& got) {
      size_t k = 0;
      for (const RecordedMessage& g : got) k += g.op == op;
      return k >= n;
    });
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
