// A device that keeps the list of its opens and tells them when its
// readiness changes, so that select and poll see it. Lock order:
// notify_mu_ before mu_; notify_mu_ keeps the listed opens alive while
// they are told, and mu_ (the device's own state lock) is never held
// while they are told, as Poll() takes it.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/board/device.h"

namespace plat::devices {

class OpenListDevice : public plat::board::Device {
 public:
  using Device::Device;

  int Open(plat::board::OpenFile& f) override {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::lock_guard<std::mutex> lk(mu_);
    opens_.push_back(&f);
    OpenedLocked(f);
    return 0;
  }
  int Release(plat::board::OpenFile& f) override {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::lock_guard<std::mutex> lk(mu_);
    auto it = std::find(opens_.begin(), opens_.end(), &f);
    if (it != opens_.end()) opens_.erase(it);
    ReleasedLocked(f);
    return 0;
  }

 protected:
  // Per-open set-up and tear-down, both locks held.
  virtual void OpenedLocked(plat::board::OpenFile&) {}
  virtual void ReleasedLocked(plat::board::OpenFile&) {}

  // Tells every open to re-read its readiness; neither lock is held.
  void NotifyAll() {
    std::lock_guard<std::mutex> nl(notify_mu_);
    std::unique_lock<std::mutex> lk(mu_);
    NotifyLocked(lk);
  }
  // notify_mu_ and mu_ (in lk) held: tells the opens `pick` chooses (all
  // by default), after unlocking mu_.
  template <typename Pick>
  void NotifyLocked(std::unique_lock<std::mutex>& lk, Pick pick) {
    std::vector<plat::board::OpenFile*> todo;
    for (plat::board::OpenFile* f : opens_) {
      if (pick(*f)) todo.push_back(f);
    }
    lk.unlock();
    for (plat::board::OpenFile* f : todo) f->NotifyReadiness();
  }
  void NotifyLocked(std::unique_lock<std::mutex>& lk) {
    NotifyLocked(lk, [](plat::board::OpenFile&) { return true; });
  }

  std::mutex notify_mu_;
  std::mutex mu_;

 private:
  std::vector<plat::board::OpenFile*> opens_;
};

}  // namespace plat::devices
