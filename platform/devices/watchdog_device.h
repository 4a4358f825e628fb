// The board's watchdog, /dev/watchdog. Starts disabled; once enabled it
// resets the board unless kicked within its period (board time). The
// handset sets no period, so the device keeps its own (default 60 s,
// "watchdog period MS" on the control socket).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/board/clock.h"
#include "platform/board/device.h"

namespace plat::devices {

using plat::board::Nanos;
using plat::board::kSeconds;
using plat::board::OpenFile;
using plat::board::TimerHandle;

class WatchdogDevice : public plat::board::Device {
 public:
  // ioctl requests; the argument is 0.
  static constexpr unsigned long kEnable = 0x5780;
  static constexpr unsigned long kDisable = 0x5781;
  static constexpr unsigned long kKick = 0x5782;
  static constexpr unsigned long kForceReset = 0x5783;
  static constexpr Nanos kDefaultPeriod = 60 * kSeconds;
  static constexpr const char* kNode = "/dev/watchdog";

  WatchdogDevice() : plat::board::Device(kNode) {}
  ~WatchdogDevice() override;

  long Ioctl(OpenFile& f, unsigned long request, uintptr_t arg) override;

  void Enable();
  void Disable();
  void Kick();        // restarts the period; nothing while disabled
  void ForceReset();  // resets the board now
  // A new period restarts a running watchdog's count from now.
  void SetPeriod(Nanos period);

  struct Status {
    bool enabled;
    Nanos period;
    Nanos left;  // until expiry; 0 while disabled
    uint64_t resets;
  };
  Status GetStatus() const;

 private:
  void Arm();  // lock held
  void Expire(uint64_t gen);
  void Reset(const char* why);

  mutable std::mutex mu_;
  bool enabled_ = false;
  Nanos period_ = kDefaultPeriod;
  Nanos deadline_ = 0;
  uint64_t gen_ = 0;  // bumped on every re-arm and stop; stale timers do nothing
  TimerHandle timer_ = 0;
  uint64_t resets_ = 0;
};

// Registers the "watchdog" control command, acting on the registered
// /dev/watchdog.
void RegisterWatchdogCommands();

}  // namespace plat::devices
