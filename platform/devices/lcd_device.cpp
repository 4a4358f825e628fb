/*
 * Emulates the display with two pixel buffers: the handset draws into frame_ through the mapping,
 * and a refresh request copies a rectangle of it into panel_. Ioctl also updates the state flags
 * and logs requests under mu_, while the accessors return copies taken under the same lock. The
 * "lcd" command prints from those copies, so drawing shows up there only after a refresh.
 */
#include "platform/devices/lcd_device.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/board/control.h"

namespace plat::devices {

using plat::board::CopyFromUser;
using plat::board::OpenFile;

// Both buffers start as 16384 zero pixels, 32768 bytes each.
LcdDevice::LcdDevice()
    : plat::board::Device(kNode), frame_(kWidth * kHeight), panel_(kWidth * kHeight) {}

long LcdDevice::Ioctl(OpenFile&, unsigned long request, uintptr_t arg) {
  std::lock_guard<std::mutex> lk(mu_);
  long result = 0;
  uint32_t value = static_cast<uint32_t>(arg);
  switch (request) {
    case kInit: state_.initialised = true; break;
    case kBlank: state_.blanked = true; break;
    case kUnblank: state_.blanked = false; break;
    case kLight: state_.light = arg != 0; break;
    case kContrast: state_.contrast = static_cast<uint8_t>(arg); break;
    case kRefresh: {
      // Drops the pointer, so that the log entry below holds the refresh word and not its address.
      value = 0;
      if ((result = CopyFromUser(&value, arg, sizeof value)) != 0) break;
      int top = value >> 24, bottom = (value >> 16) & 0xFF, left = (value >> 8) & 0xFF, right = value & 0xFF;
      // The bounds are inclusive. The word 0x0A14050F means rows 10 to 20 and columns 5 to 15, so
      // 11 rows of 11 pixels (22 bytes) are copied. Top and left need no limit of their own, as
      // they may not exceed bottom and right.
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
  // Refused requests are logged too. Once the log is full, the oldest entries stay and new ones
  // are left out until ClearRequests.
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
  // The mapping is the vector's own storage, which is why frame_ must never be resized. A length
  // shorter than the frame is accepted.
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

namespace {

plat::board::ControlReply LcdCommand(const std::vector<std::string>& args) {
  auto lcd = std::dynamic_pointer_cast<LcdDevice>(plat::board::FindDevice(LcdDevice::kNode));
  if (!lcd) return plat::board::ControlError("no display");
  plat::board::ControlReply r;
  if (args.size() == 2 && args[1] == "panel") {
    const std::vector<uint16_t> panel = lcd->Panel();
    for (int y = 0; y < LcdDevice::kHeight; ++y) {
      std::string line(LcdDevice::kWidth * 4, '0');
      for (int x = 0; x < LcdDevice::kWidth; ++x) {
        // Four digits and the terminating zero; only the four digits go into the line.
        char hex[5];
        std::snprintf(hex, sizeof hex, "%04x", panel[y * LcdDevice::kWidth + x]);
        line.replace(static_cast<size_t>(x) * 4, 4, hex);
      }
      r.lines.push_back(std::move(line));
    }
    return r;
  }
  if (args.size() == 2 && args[1] == "state") {
    const LcdDevice::State s = lcd->GetState();
    r.lines.push_back(std::string("initialised ") + (s.initialised ? "yes" : "no") + ", " +
                      (s.blanked ? "blanked" : "shown") + ", light " + (s.light ? "on" : "off") + ", contrast " +
                      std::to_string(s.contrast) + ", refreshes " + std::to_string(s.refreshes));
    return r;
  }
  return plat::board::ControlError("usage: lcd panel | lcd state");
}

}  // namespace

void RegisterLcdCommands() {
  plat::board::RegisterControlCommand(
      "lcd", "lcd panel | lcd state: the display's pixels as last refreshed (hex, 5-6-5), or its state", LcdCommand);
}

}  // namespace plat::devices
