// The GPIO lines behind /dev/gpioint: 32 lines, each with a level that the
// board sets or the handset drives, and an interrupt enable. A change of
// the board-side level of an enabled line makes the line pending; a read
// of 4 bytes takes the pending lines as a big-endian word. The device is
// readable while lines are pending.
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "platform/devices/devices_internal.h"

namespace plat::devices {

using plat::board::OpenFile;

namespace {

bool LineOk(uintptr_t line) { return line < static_cast<uintptr_t>(kGpioLines); }
// The line must have passed LineOk first: a shift by 32 or more is undefined.
uint32_t Bit(uintptr_t line) { return 1u << line; }

}  // namespace

ssize_t GpioDevice::Read(OpenFile& f, void* buf, size_t n) {
  if ((f.flags() & O_ACCMODE) == O_WRONLY) return -EBADF;
  if (n < kGpioPendingSize) return -EINVAL;
  uint32_t word;
  {
    std::lock_guard<std::mutex> lk(mu_);
    word = pending_;
    // Taken and cleared under one lock, so a line raised during the copy below stays pending for
    // the next read.
    pending_ = 0;
  }
  uint8_t b[kGpioPendingSize] = {static_cast<uint8_t>(word >> 24), static_cast<uint8_t>(word >> 16),
                                 static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)};
  if (int e = plat::board::CopyToUser(reinterpret_cast<uintptr_t>(buf), b, sizeof b)) {
    std::lock_guard<std::mutex> lk(mu_);
    // Or-ed in rather than assigned, because other lines may have become pending since the word
    // was taken.
    pending_ |= word;  // not delivered: still pending
    return e;
  }
  // The read has changed what Poll reports, so the opens are told; a word of 0 changed nothing.
  if (word != 0) NotifyAll();
  return static_cast<ssize_t>(sizeof b);
}

long GpioDevice::Ioctl(OpenFile&, unsigned long request, uintptr_t line) {
  // This first pass only sorts out unknown requests, so they give -ENOTTY even when the line
  // number is bad too.
  switch (request) {
    case kGpioReadLevel:
    case kGpioDriveLow:
    case kGpioDriveHigh:
    case kGpioEnableInterrupt:
    case kGpioDisableInterrupt:
      break;
    default:
      return -ENOTTY;
  }
  if (!LineOk(line)) return -EINVAL;
  std::lock_guard<std::mutex> lk(mu_);
  switch (request) {
    case kGpioReadLevel:
      return (levels_ & Bit(line)) ? 1 : 0;
    case kGpioDriveLow:
      // Driving a line from this side changes the level alone and never makes it pending, unlike
      // SetLevel.
      levels_ &= ~Bit(line);
      return 0;
    case kGpioDriveHigh:
      levels_ |= Bit(line);
      return 0;
    case kGpioEnableInterrupt:
      enabled_ |= Bit(line);
      return 0;
    // Only kGpioDisableInterrupt can get here, as the first switch let no other request through. A
    // line already pending stays so until it is read.
    default:
      enabled_ &= ~Bit(line);
      return 0;
  }
}

unsigned GpioDevice::Poll(OpenFile&) {
  std::lock_guard<std::mutex> lk(mu_);
  return pending_ != 0 ? (POLLIN | POLLRDNORM) : 0;
}

bool GpioDevice::SetLevel(int line, bool high) {
  if (line < 0 || !LineOk(static_cast<uintptr_t>(line))) return false;
  bool raised = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    uint32_t bit = Bit(static_cast<uintptr_t>(line));
    bool was = (levels_ & bit) != 0;
    levels_ = high ? (levels_ | bit) : (levels_ & ~bit);
    // Both rising and falling edges count. Setting the level a line already has does nothing, and
    // an edge on a line that is not enabled is not remembered for a later enable.
    if (was != high && (enabled_ & bit)) {
      // Opens are told only when the bit is new: a second edge before the next read merges with
      // the first.
      raised = (pending_ & bit) == 0;
      pending_ |= bit;
    }
  }
  if (raised) NotifyAll();
  return true;
}

bool GpioDevice::Level(int line) {
  if (line < 0 || !LineOk(static_cast<uintptr_t>(line))) return false;
  std::lock_guard<std::mutex> lk(mu_);
  return (levels_ & Bit(static_cast<uintptr_t>(line))) != 0;
}

// True means the line number is valid, not that the line became pending; a line that is not
// enabled is left alone.
bool GpioDevice::Raise(int line) {
  if (line < 0 || !LineOk(static_cast<uintptr_t>(line))) return false;
  bool raised = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    uint32_t bit = Bit(static_cast<uintptr_t>(line));
    if (enabled_ & bit) {
      raised = (pending_ & bit) == 0;
      pending_ |= bit;
    }
  }
  if (raised) NotifyAll();
  return true;
}

uint32_t GpioDevice::Pending() {
  std::lock_guard<std::mutex> lk(mu_);
  return pending_;
}

uint32_t GpioDevice::Enabled() {
  std::lock_guard<std::mutex> lk(mu_);
  return enabled_;
}

GpioTextNode::GpioTextNode(std::shared_ptr<GpioDevice> gpio, int line)
    : Device("/proc/sys/gpio/" + std::to_string(line)), gpio_(std::move(gpio)), line_(line) {}

ssize_t GpioTextNode::Read(OpenFile& f, void* buf, size_t n) {
  if ((f.flags() & O_ACCMODE) == O_WRONLY) return -EBADF;
  // Each read gives the whole text from its start.
  const char text[2] = {gpio_->Level(line_) ? '1' : '0', '\n'};
  // A read of 1 byte gets the digit without its newline.
  const size_t len = n < sizeof text ? n : sizeof text;
  if (int e = plat::board::CopyToUser(reinterpret_cast<uintptr_t>(buf), text, len)) return e;
  return static_cast<ssize_t>(len);
}

// Goes through SetLevel, so a write counts as a board-side change and can make an enabled line
// pending on /dev/gpioint.
ssize_t GpioTextNode::Write(OpenFile& f, const void* buf, size_t n) {
  if ((f.flags() & O_ACCMODE) == O_RDONLY) return -EBADF;
  if (n == 0) return 0;
  char first = 0;
  if (int e = plat::board::CopyFromUser(&first, reinterpret_cast<uintptr_t>(buf), 1)) return e;
  if (first != '0' && first != '1') return -EINVAL;
  gpio_->SetLevel(line_, first == '1');
  // Only the first byte is looked at but all are reported as taken: "1\n" drives the line high and
  // returns 2.
  return static_cast<ssize_t>(n);
}

}  // namespace plat::devices
