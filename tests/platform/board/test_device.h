// A small loopback device for the framework tests: what is written can be
// read back; Push() adds data from "the hardware" on any thread.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/device.h"

namespace plat::board::testing {

// Results follow the kernel's style: zero or more for success, a negative error number for
// failure. mu_ guards the data, the list of opens, the release count and the wait flags, since
// Push, Let and the calls may come from different threads.
class FifoDevice : public Device {
 public:
  static constexpr unsigned long kDouble = 0x100;  // returns arg * 2
  static constexpr unsigned long kGet = 0x101;     // copies the value out
  static constexpr unsigned long kSet = 0x102;     // copies a value in
  static constexpr unsigned long kWait = 0x103;    // blocks until Let() and reports the releases seen then

  explicit FifoDevice(std::string node) : Device(std::move(node)), page_(4096, 0) {}

  int Open(OpenFile& f) override {
    std::lock_guard<std::mutex> lk(mu_);
    if (refuse_open_) return -EBUSY;
    // Kept so that Push can notify each open. The pointers are not owned; Release takes them out
    // again.
    opens_.push_back(&f);
    return 0;
  }
  int Release(OpenFile& f) override {
    std::lock_guard<std::mutex> lk(mu_);
    opens_.erase(std::remove(opens_.begin(), opens_.end(), &f), opens_.end());
    ++releases_;
    return 0;
  }
  ssize_t Read(OpenFile&, void* buf, size_t n) override {
    std::lock_guard<std::mutex> lk(mu_);
    // Empty means EAGAIN at once, never a wait. Otherwise up to n bytes leave the front: with
    // "hello" stored and n = 16, the result is 5.
    if (data_.empty()) return -EAGAIN;
    n = std::min(n, data_.size());
    std::memcpy(buf, data_.data(), n);
    data_.erase(0, n);
    return static_cast<ssize_t>(n);
  }
  ssize_t Write(OpenFile&, const void* buf, size_t n) override {
    std::lock_guard<std::mutex> lk(mu_);
    data_.append(static_cast<const char*>(buf), n);
    return static_cast<ssize_t>(n);
  }
  long Ioctl(OpenFile&, unsigned long request, uintptr_t arg) override {
    switch (request) {
      case kDouble: return static_cast<long>(arg * 2);
      case kGet: return CopyToUser(arg, &value_, sizeof value_);
      case kSet: return CopyFromUser(&value_, arg, sizeof value_);
      case kWait: {
        std::unique_lock<std::mutex> lk(mu_);
        waiting_ = true;
        cv_.notify_all();
        // Waiting gives up mu_, so Release and releases() can run meanwhile. let_ is never reset,
        // so after one Let() later kWait calls return at once.
        cv_.wait(lk, [&] { return let_; });
        return releases_;
      }
      default: return -ENOTTY;
    }
  }
  void* Mmap(OpenFile&, size_t length, off_t offset, int* err) override {
    // Only the single buffer can be mapped, from its start and for at most 4096 bytes.
    if (offset != 0 || length > page_.size()) {
      *err = EINVAL;
      return nullptr;
    }
    return page_.data();
  }
  unsigned Poll(OpenFile&) override {
    std::lock_guard<std::mutex> lk(mu_);
    // Writable at all times, because Write appends without a limit.
    return POLLOUT | (data_.empty() ? 0u : static_cast<unsigned>(POLLIN));
  }

  void Push(const std::string& s) {
    std::vector<OpenFile*> opens;
    {
      std::lock_guard<std::mutex> lk(mu_);
      data_ += s;
      // The list is copied so that the notifications run without mu_. Poll takes the same mutex,
      // so a notification that asked for the mask while it was held would deadlock.
      opens = opens_;
    }
    for (OpenFile* f : opens) f->NotifyReadiness();
  }
  void RefuseOpen(bool on) {
    std::lock_guard<std::mutex> lk(mu_);
    refuse_open_ = on;
  }
  int releases() {
    std::lock_guard<std::mutex> lk(mu_);
    return releases_;
  }
  char* page() { return page_.data(); }
  int value() const { return value_; }

  // Waits until a kWait call is inside the device, then lets it return.
  void AwaitWaiter() {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait(lk, [&] { return waiting_; });
  }
  void Let() {
    std::lock_guard<std::mutex> lk(mu_);
    // Set under the mutex, so a waiter cannot miss it between checking let_ and going to sleep.
    let_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::string data_;
  std::vector<OpenFile*> opens_;
  std::vector<char> page_;
  int value_ = 7;
  bool refuse_open_ = false;
  int releases_ = 0;
  std::condition_variable cv_;
  bool waiting_ = false;
  bool let_ = false;
};

}  // namespace plat::board::testing
