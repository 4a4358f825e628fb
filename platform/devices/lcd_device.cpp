#include "platform/devices/lcd_device.h"

#include <cerrno>
#include <cstring>

namespace plat::devices {

using plat::board::CopyFromUser;
using plat::board::OpenFile;

LcdDevice::LcdDevice()
    : plat::board::Device(kNode), frame_(kWidth * kHeight), panel_(kWidth * kHeight) {}

long LcdDevice::Ioctl(OpenFile&, unsigned long request, uintptr_t arg) {
  std::lock_guard<std::mutex> lk(mu_);
  long result = 0;
  uint32_t value = static_cast<uint32_t>(arg);
  switch (request) {
    case kBlank: state_.blanked = true; break;
    case kUnblank: state_.blanked = false; break;
    case kLight: state_.light = arg != 0; break;
    case kContrast: state_.contrast = static_cast<uint8_t>(arg); break;
    case kRefresh: {
      value = 0;
      if ((result = CopyFromUser(&value, arg, sizeof value)) != 0) break;
      int top = value >> 24, bottom = (value >> 16) & 0xFF, left = (value >> 8) & 0xFF, right = value & 0xFF;
      if (bottom >= kHeight || right >= kWidth || top > bottom || left > right) {
        result = -EINVAL;
        break;
      }
      for (int y = top; y <= bottom; ++y) {
        std::memcpy(&panel_[y * kWidth + left], &frame_[y * kWidth + left],
                    static_cast<size_t>(right - left + 1) * 2);
      }
      ++state_.refreshes;
      break;
    }
    default: result = -ENOTTY; break;
  }
  if (requests_.size() < kMaxRequests) {
    requests_.push_back({request, value, result, plat::board::Clock::Now()});
  }
  return result;
}

void* LcdDevice::Mmap(OpenFile&, size_t length, off_t offset, int* err) {
  if (offset != 0 || length == 0 || length > kFrameBytes) {
    *err = EINVAL;
    return nullptr;
  }
  return frame_.data();
}

std::vector<LcdDevice::Request> LcdDevice::Requests() {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}

void LcdDevice::ClearRequests() {
  std::lock_guard<std::mutex> lk(mu_);
  requests_.clear();
}

LcdDevice::State LcdDevice::GetState() {
  std::lock_guard<std::mutex> lk(mu_);
  return state_;
}

std::vector<uint16_t> LcdDevice::Panel() {
  std::lock_guard<std::mutex> lk(mu_);
  return panel_;
}

}  // namespace plat::devices
