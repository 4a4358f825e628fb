// A converter channel: every read of 2 bytes or more gives one sample, the
// channel's current count as a 16-bit big-endian value.
#include <fcntl.h>

#include <cerrno>

#include "platform/devices/devices_internal.h"

namespace plat::devices {

AdcDevice::AdcDevice(int channel, uint16_t value)
    : Device("/dev/auxadc" + std::to_string(channel)), value_(value) {}

ssize_t AdcDevice::Read(plat::board::OpenFile& f, void* buf, size_t n) {
  if ((f.flags() & O_ACCMODE) == O_WRONLY) return -EBADF;
  if (n < 2) return -EINVAL;
  uint16_t v = Get();
  uint8_t sample[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  if (int e = plat::board::CopyToUser(reinterpret_cast<uintptr_t>(buf), sample, sizeof sample)) return e;
  return 2;
}

void AdcDevice::Set(uint16_t value) {
  std::lock_guard<std::mutex> lk(mu_);
  value_ = value;
}

uint16_t AdcDevice::Get() {
  std::lock_guard<std::mutex> lk(mu_);
  return value_;
}

}  // namespace plat::devices
