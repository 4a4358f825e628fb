// The keypad matrix, /dev/keypad0. Each read returns one byte: bit 7 set
// for a release, bits 0 to 6 the key code 0..30; a read with nothing
// pending fails with EAGAIN and poll shows POLLIN while a byte waits.
// Keys are scanned only between the controls kStartScan and kStopScan.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/board/device.h"
#include "platform/devices/open_list_device.h"

namespace plat::devices {

class KeypadDevice : public OpenListDevice {
 public:
  static constexpr const char* kNode = "/dev/keypad0";
  // ioctl requests; the argument is 0.
  static constexpr unsigned long kStartScan = 0x80;
  static constexpr unsigned long kStopScan = 0x81;
  static constexpr uint8_t kReleaseBit = 0x80;
  static constexpr uint8_t kCodeMask = 0x7F;
  static constexpr uint8_t kMaxCode = 30;
  static constexpr size_t kMaxPending = 64;  // the driver's own buffer

  KeypadDevice() : OpenListDevice(kNode) {}

  using OpenListDevice::Release;
  ssize_t Read(plat::board::OpenFile& f, void* buf, size_t n) override;
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;
  unsigned Poll(plat::board::OpenFile& f) override;

  // Board side. False when the code is out of range, the key is already in
  // that position, the matrix is not scanned or the buffer is full.
  bool Press(uint8_t code);
  bool Release(uint8_t code);
  bool Scanning();
  bool Held(uint8_t code);
  uint64_t Dropped();
  // The bytes the handset has not read yet.
  size_t Pending();

  // The power key is not on the matrix: it is the PMU's on-key. Down
  // raises the press and hold sources, up the release source. False when
  // the key is already in that position.
  bool PowerDown();
  bool PowerUp();
  bool PowerHeld();

  // The physical code of a matrix key name (one of KeyNames()); -1 for an
  // unknown name.
  static int CodeOf(const std::string& name);
  // The matrix keys' names: "1".."9", "0", "dual" and the function keys
  // by logical key number ("f10", ...).
  static std::vector<std::string> KeyNames();

 private:
  bool Queue(uint8_t byte);

  std::deque<uint8_t> pending_;
  bool scanning_ = false;
  uint32_t held_ = 0;  // bit n: code n is down
  bool power_held_ = false;
  uint64_t dropped_ = 0;
};

// Registers the "key" control command, acting on the registered keypad.
void RegisterKeypadCommands();

}  // namespace plat::devices
