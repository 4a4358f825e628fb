// The completion of a synchronous save: what hfd_SaveBlockAndWait waits on
// and the flash writer answers.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/board/clock.h"

namespace eep {

// The longest hfd_SaveBlockAndWait waits for the flash writer, in board
// time.
constexpr plat::board::Nanos kSaveWaitLimit = 10 * plat::board::kSeconds;

// One waiting caller of hfd_SaveBlockAndWait, held by the caller and by
// the flash writer; the last to let go frees it, so a caller that stopped
// waiting leaves the writer nothing dangling.
class SaveCompletion {
 public:
  // A completion of `section` with both holders.
  static SaveCompletion* New(uint8_t section) { return new SaveCompletion(section); }
  uint8_t section() const { return section_; }
  // The writer's answer (written or not); the writer lets go.
  void Signal(bool written) {
    {
      std::lock_guard<std::mutex> lk(mu_);
      done_ = true;
      written_ = written;
      cv_.notify_all();
    }
    Release();
  }
  // The caller's wait until the answer or `deadline`; the caller lets go.
  // True when the section was written.
  bool Wait(plat::board::Nanos deadline) {
    bool written = false;
    {
      std::unique_lock<std::mutex> lk(mu_);
      plat::board::Clock::WaitUntil(cv_, lk, deadline, [this] { return done_; });
      written = done_ && written_;
    }
    Release();
    return written;
  }
  // Lets go without waiting or answering.
  void Release() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }

 private:
  explicit SaveCompletion(uint8_t section) : section_(section) {}
  ~SaveCompletion() = default;

  const uint8_t section_;
  std::atomic<int> holders_{2};
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool written_ = false;
};

}  // namespace eep
