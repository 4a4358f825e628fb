#include "platform/devices/watchdog_device.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "platform/board/board.h"
#include "platform/board/control.h"
#include "platform/os/os.h"

namespace plat::devices {

using namespace plat::board;

WatchdogDevice::~WatchdogDevice() {
  if (timer_) Cancel(timer_);
}

long WatchdogDevice::Ioctl(OpenFile&, unsigned long request, uintptr_t) {
  switch (request) {
    case kEnable: Enable(); return 0;
    case kDisable: Disable(); return 0;
    case kKick: Kick(); return 0;
    case kForceReset: ForceReset(); return 0;
    default: return -ENOTTY;
  }
}

void WatchdogDevice::Arm() {
  ++gen_;
  deadline_ = Clock::Now() + period_;
  uint64_t gen = gen_;
  std::weak_ptr<Device> weak = weak_from_this();
  timer_ = ScheduleAt(deadline_, [weak, gen] {
    if (auto d = std::static_pointer_cast<WatchdogDevice>(weak.lock())) d->Expire(gen);
  });
}

void WatchdogDevice::Enable() {
  std::lock_guard<std::mutex> lk(mu_);
  if (enabled_) return;
  enabled_ = true;
  Arm();
}

void WatchdogDevice::Disable() {
  TimerHandle old;
  {
    std::lock_guard<std::mutex> lk(mu_);
    enabled_ = false;
    ++gen_;
    old = timer_;
    timer_ = 0;
  }
  if (old) Cancel(old);
}

void WatchdogDevice::Kick() {
  TimerHandle old;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!enabled_) return;
    old = timer_;
    Arm();
  }
  if (old) Cancel(old);
}

void WatchdogDevice::SetPeriod(Nanos period) {
  if (period <= 0) return;
  TimerHandle old = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    period_ = period;
    if (enabled_) {
      old = timer_;
      Arm();
    }
  }
  if (old) Cancel(old);
}

void WatchdogDevice::ForceReset() {
  TimerHandle old;
  {
    std::lock_guard<std::mutex> lk(mu_);
    enabled_ = false;  // the reset brings the watchdog back to its start state
    ++gen_;
    old = timer_;
    timer_ = 0;
    ++resets_;
  }
  if (old) Cancel(old);
  Reset("forced");
}

void WatchdogDevice::Expire(uint64_t gen) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!enabled_ || gen != gen_) return;
    enabled_ = false;
    ++gen_;
    timer_ = 0;
    ++resets_;
  }
  Reset("expired");
}

void WatchdogDevice::Reset(const char* why) {
  std::fprintf(stderr, "watchdog: board reset (%s)\n", why);
  ResetBoard(why);
}

WatchdogDevice::Status WatchdogDevice::GetStatus() const {
  std::lock_guard<std::mutex> lk(mu_);
  Status s{enabled_, period_, 0, resets_};
  if (enabled_) {
    Nanos left = deadline_ - Clock::Now();
    s.left = left > 0 ? left : 0;
  }
  return s;
}

namespace {

ControlReply WatchdogCommand(const std::vector<std::string>& args) {
  auto wd = std::dynamic_pointer_cast<WatchdogDevice>(FindDevice(WatchdogDevice::kNode));
  if (!wd) return ControlError("no watchdog device");
  const std::string sub = args.size() > 1 ? args[1] : "";
  if (sub == "period") {
    uint64_t ms = 0;
    if (args.size() != 3 || !ParseUnsigned(args[2], &ms) || ms == 0 ||
        ms > static_cast<uint64_t>(INT64_MAX / kMillis))
      return ControlError("usage: watchdog period MS (MS > 0)");
    wd->SetPeriod(static_cast<Nanos>(ms) * kMillis);
    return {};
  }
  if (args.size() != 2) return ControlError("usage: watchdog status|period MS|enable|disable|kick|reset");
  if (sub == "status") {
    auto s = wd->GetStatus();
    ControlReply r;
    char line[64];
    r.lines.push_back(std::string("state ") + (s.enabled ? "enabled" : "disabled"));
    std::snprintf(line, sizeof line, "period %" PRId64 " ms", s.period / kMillis);
    r.lines.push_back(line);
    std::snprintf(line, sizeof line, "left %" PRId64 " ms", s.left / kMillis);
    r.lines.push_back(line);
    std::snprintf(line, sizeof line, "resets %" PRIu64, s.resets);
    r.lines.push_back(line);
    return r;
  }
  if (sub == "enable") wd->Enable();
  else if (sub == "disable") wd->Disable();
  else if (sub == "kick") wd->Kick();
  else if (sub == "reset") {
    ControlReply r;
    r.then = [wd] { wd->ForceReset(); };  // the answer goes out first
    return r;
  }
  else return ControlError("unknown watchdog command " + sub);
  return {};
}

}  // namespace

void RegisterWatchdogCommands() {
  RegisterControlCommand("watchdog", "watchdog status|period MS|enable|disable|kick|reset", WatchdogCommand);
}

}  // namespace plat::devices
