// Inside platform/devices: the device classes, shared by their sources and
// the registration.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/board/device.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"
#include "platform/devices/open_list_device.h"

namespace plat::devices {

// The timer driver behind /dev/rel and /dev/reltime (one timer table for
// both nodes).
class TimerService : public std::enable_shared_from_this<TimerService> {
 public:
  long Start(const void* owner, uintptr_t arg);
  long Stop(uintptr_t arg);
  long Ack(uintptr_t arg);
  long Remaining(uintptr_t arg);
  long Ticks(uintptr_t arg);
  // Stops the timers started through `owner` (all when null) and frees
  // the records the driver still holds; returns once no expiry is still
  // being posted.
  void Release(const void* owner);
  int Running();

  void SetPost(QueuePost post);

 private:
  struct Timer {
    RelTimerRecord* running = nullptr;
    const void* owner = nullptr;
    uint64_t seq = 0;                   // which start a scheduled expiry belongs to
    plat::board::TimerHandle handle = 0;
    int64_t due_tick = 0;
    std::deque<RelTimerRecord*> posted;    // in a queue, waiting for their ack
    std::deque<RelTimerRecord*> unposted;  // expired, the queue refused them
  };
  void Fire(uint32_t id, uint64_t seq);

  std::mutex mu_;
  std::condition_variable posted_cv_;
  int posting_ = 0;  // expiries between taking their record and posting it
  std::unordered_map<uint32_t, Timer> timers_;
  uint64_t next_seq_ = 0;
  QueuePost post_;
};

class TimerDevice : public plat::board::Device {
 public:
  TimerDevice(std::string node, std::shared_ptr<TimerService> svc)
      : Device(std::move(node)), svc_(std::move(svc)) {}
  int Release(plat::board::OpenFile& f) override;
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;

 private:
  std::shared_ptr<TimerService> svc_;
};

class PmuDevice : public OpenListDevice {
 public:
  PmuDevice();
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;
  unsigned Poll(plat::board::OpenFile& f) override;

  bool Raise(int source);
  uint8_t Get(int reg);
  bool Set(int reg, uint8_t value);
  int RestartControls();

 private:
  struct Open;
  void OpenedLocked(plat::board::OpenFile& f) override;
  void ReleasedLocked(plat::board::OpenFile& f) override;
  // Marks every armed open notified and tells those; unlocks mu_.
  void NotifyArmedLocked(std::unique_lock<std::mutex>& lk);

  // Registers 6 to 9: the real-time clock's seconds counter (6 least
  // significant), counting on the board clock from the handset's time of
  // day at power-up; a write of one of its bytes restarts the second.
  uint8_t RtcByteLocked(int reg) const;
  void SetRtcByteLocked(int reg, uint8_t value);

  std::array<uint8_t, kPmuRegisters> regs_{};
  int restart_controls_ = 0;
  uint32_t rtc_base_ = 0;
  plat::board::Nanos rtc_base_at_ = 0;
};

class GpioDevice : public OpenListDevice {
 public:
  GpioDevice() : OpenListDevice("/dev/gpioint") {}
  ssize_t Read(plat::board::OpenFile& f, void* buf, size_t n) override;
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;
  unsigned Poll(plat::board::OpenFile& f) override;

  // Board side: a line's input level; an edge of a line whose interrupt
  // is enabled makes it pending.
  bool SetLevel(int line, bool high);
  bool Level(int line);
  // Makes an enabled line pending without a level change.
  bool Raise(int line);
  uint32_t Pending();
  uint32_t Enabled();

 private:
  uint32_t levels_ = 0;
  uint32_t enabled_ = 0;
  uint32_t pending_ = 0;
};

// /proc/sys/gpio/N: one line of the GPIO device as text.
class GpioTextNode : public plat::board::Device {
 public:
  GpioTextNode(std::shared_ptr<GpioDevice> gpio, int line);
  ssize_t Read(plat::board::OpenFile& f, void* buf, size_t n) override;
  ssize_t Write(plat::board::OpenFile& f, const void* buf, size_t n) override;

 private:
  std::shared_ptr<GpioDevice> gpio_;
  int line_;
};

class AdcDevice : public plat::board::Device {
 public:
  AdcDevice(int channel, uint16_t value);
  ssize_t Read(plat::board::OpenFile& f, void* buf, size_t n) override;
  unsigned Poll(plat::board::OpenFile& f) override { return POLLIN; }

  void Set(uint16_t value);
  uint16_t Get();

 private:
  std::mutex mu_;
  uint16_t value_;
};

class VersionDevice : public plat::board::Device {
 public:
  VersionDevice();
  int Open(plat::board::OpenFile& f) override;
  int Release(plat::board::OpenFile& f) override;
  ssize_t Read(plat::board::OpenFile& f, void* buf, size_t n) override;
  ssize_t Write(plat::board::OpenFile& f, const void* buf, size_t n) override;
  unsigned Poll(plat::board::OpenFile& f) override { return POLLIN | POLLOUT; }

  std::vector<uint8_t> Table();
  void SetTable(const std::vector<uint8_t>& table);

 private:
  struct Open;
  int Store();  // lock held; 0 or -EIO

  std::mutex mu_;
  std::vector<uint8_t> table_;
};

class ComctlDevice : public plat::board::Device {
 public:
  ComctlDevice() : Device("/dev/comctl") {}
  long Ioctl(plat::board::OpenFile& f, unsigned long request, uintptr_t arg) override;

  std::vector<ComctlRequest> Requests();
  void Clear();
  bool SleepAllowed();
  bool VibratorOn();

 private:
  static constexpr size_t kMaxRequests = 4096;
  std::mutex mu_;
  std::vector<ComctlRequest> requests_;
  bool sleep_allowed_ = false;
  bool vibrator_ = false;
};

// The host path of the board's copy of the version table.
std::string VersionTablePath();

}  // namespace plat::devices
