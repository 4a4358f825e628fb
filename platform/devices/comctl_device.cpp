// Vibrator and sleep control. Every request is recorded with its argument
// (the last kMaxRequests of them).
#include <cerrno>

#include "platform/devices/devices_internal.h"

namespace plat::devices {

long ComctlDevice::Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) {
  std::lock_guard<std::mutex> lk(mu_);
  long r = 0;
  switch (request) {
    case kComctlVibratorOn: vibrator_ = true; break;
    case kComctlVibratorOff: vibrator_ = false; break;
    case kComctlSleep:
      // Only 0 and 1 are taken. An argument of 2 gives -EINVAL and leaves the earlier permission
      // as it was.
      if (arg > 1) {
        r = -EINVAL;
      } else {
        sleep_allowed_ = arg == 1;
      }
      break;
    default: r = -ENOTTY; break;
  }
  // At 4096 entries the oldest goes first, so the list never grows past the limit and stays in
  // order of arrival.
  if (requests_.size() == kMaxRequests) requests_.erase(requests_.begin());
  // Refused and unknown requests are kept too, with their error as the result; mu_ is held
  // throughout, so the record order matches the order of the state changes.
  requests_.push_back(ComctlRequest{request, arg, r, plat::board::Clock::Now()});
  return r;
}

std::vector<ComctlRequest> ComctlDevice::Requests() {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

void ComctlDevice::Clear() {
  std::lock_guard<std::mutex> lk(mu_);
  requests_.clear();
}

bool ComctlDevice::SleepAllowed() {
  std::lock_guard<std::mutex> lk(mu_);
  return sleep_allowed_;
}

bool ComctlDevice::VibratorOn() {
  std::lock_guard<std::mutex> lk(mu_);
  return vibrator_;
}

}  // namespace plat::devices
