// The power-management unit: a file of 8-bit registers. Registers 0 to 2
// hold the interrupt status of sources 0 to 23 (bit n of register k is
// source 8k+n) and are cleared by the read that returns them; registers 15
// to 17 mask the same sources (1 masks). An interrupt of an unmasked source
// makes the device readable to every open that armed notification; a new
// arm (0x508a, or 0x5080 that enables interrupts) takes the notification,
// so each interrupt is reported once; 0x5081 disarms.
// Registers 6 to 9 are the real-time clock's seconds counter, which runs on
// the board clock.
#include <sys/time.h>

#include <cerrno>

#include "platform/devices/devices_internal.h"
#include "platform/os/os.h"

namespace plat::devices {

using plat::board::Clock;
using plat::board::CopyFromUser;
using plat::board::CopyToUser;
using plat::board::OpenFile;

struct PmuDevice::Open {
  bool armed = false;
  bool notified = false;
};

namespace {

bool IsStatus(int reg) { return reg >= kPmuStatusRegister && reg < kPmuStatusRegister + 3; }
bool IsMask(int reg) { return reg >= kPmuMaskRegister && reg < kPmuMaskRegister + 3; }

constexpr int kRtcRegister = 6;
bool IsRtc(int reg) { return reg >= kRtcRegister && reg < kRtcRegister + 4; }

}  // namespace

PmuDevice::PmuDevice() : OpenListDevice("/dev/pmu") {
  timeval tv{};
  if (plat::os::GetTimeOfDay(&tv) == 0) rtc_base_ = static_cast<uint32_t>(tv.tv_sec);
  rtc_base_at_ = Clock::Now();
}

uint8_t PmuDevice::RtcByteLocked(int reg) const {
  plat::board::Nanos running = Clock::Now() - rtc_base_at_;
  uint32_t counter = rtc_base_ + static_cast<uint32_t>(running / plat::board::kSeconds);
  return static_cast<uint8_t>(counter >> (8 * (reg - kRtcRegister)));
}

void PmuDevice::SetRtcByteLocked(int reg, uint8_t value) {
  uint32_t counter = 0;
  for (int r = kRtcRegister; r < kRtcRegister + 4; ++r) {
    counter |= uint32_t{r == reg ? value : RtcByteLocked(r)} << (8 * (r - kRtcRegister));
  }
  rtc_base_ = counter;
  rtc_base_at_ = Clock::Now();
}

void PmuDevice::OpenedLocked(OpenFile& f) { f.priv = new struct Open(); }

void PmuDevice::ReleasedLocked(OpenFile& f) {
  delete static_cast<struct Open*>(f.priv);
  f.priv = nullptr;
}

void PmuDevice::NotifyArmedLocked(std::unique_lock<std::mutex>& lk) {
  NotifyLocked(lk, [](OpenFile& f) {
    auto* o = static_cast<struct Open*>(f.priv);
    if (!o || !o->armed) return false;
    o->notified = true;
    return true;
  });
}

long PmuDevice::Ioctl(OpenFile& f, unsigned long request, uintptr_t arg) {
  switch (request) {
    case kPmuReadRegisters: {
      PmuReadRecord rec;
      if (int e = CopyFromUser(&rec, arg, sizeof rec)) return e;
      int count = rec.data[0] == 0 ? 1 : rec.data[0];
      if (count < 1 || count > kPmuMaxRead || rec.reg >= kPmuRegisters ||
          rec.reg + static_cast<uint32_t>(count) > kPmuRegisters) {
        return -EINVAL;
      }
      {
        std::lock_guard<std::mutex> lk(mu_);
        for (int i = 0; i < count; ++i) {
          int reg = static_cast<int>(rec.reg) + i;
          rec.data[i] = IsRtc(reg) ? RtcByteLocked(reg) : regs_[reg];
          if (IsStatus(reg)) regs_[reg] = 0;
        }
      }
      return CopyToUser(arg, &rec, sizeof rec);
    }
    case kPmuWriteRegister: {
      PmuWriteRecord rec;
      if (int e = CopyFromUser(&rec, arg, sizeof rec)) return e;
      if (rec.reg >= kPmuRegisters) return -EINVAL;
      Set(static_cast<int>(rec.reg), rec.value);
      return 0;
    }
    case kPmuArmNotify:
    case kPmuEnableInterrupts: {
      std::lock_guard<std::mutex> lk(mu_);
      auto* o = static_cast<struct Open*>(f.priv);
      o->armed = true;
      o->notified = false;  // the framework re-reads Poll() after the call
      return 0;
    }
    case kPmuDisableInterrupts: {
      std::lock_guard<std::mutex> lk(mu_);
      auto* o = static_cast<struct Open*>(f.priv);
      o->armed = false;
      o->notified = false;
      return 0;
    }
    case kPmuPrepareRestart: {
      uint32_t v;
      if (int e = CopyFromUser(&v, arg, sizeof v)) return e;
      if (v != kPmuRestartValue && v != kPmuNormalStartValue) return -EINVAL;
      std::lock_guard<std::mutex> lk(mu_);
      ++restart_controls_;
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

unsigned PmuDevice::Poll(OpenFile& f) {
  std::lock_guard<std::mutex> lk(mu_);
  auto* o = static_cast<struct Open*>(f.priv);
  return o && o->notified ? (POLLIN | POLLRDNORM) : 0;
}

bool PmuDevice::Raise(int source) {
  if (source < 0 || source >= kPmuSources) return false;
  std::lock_guard<std::mutex> nl(notify_mu_);
  std::unique_lock<std::mutex> lk(mu_);
  int k = source / 8;
  uint8_t bit = static_cast<uint8_t>(1u << (source % 8));
  regs_[kPmuStatusRegister + k] |= bit;
  if (regs_[kPmuMaskRegister + k] & bit) return true;  // masked: status only
  NotifyArmedLocked(lk);
  return true;
}

uint8_t PmuDevice::Get(int reg) {
  if (reg < 0 || reg >= kPmuRegisters) return 0;
  std::lock_guard<std::mutex> lk(mu_);
  return IsRtc(reg) ? RtcByteLocked(reg) : regs_[reg];
}

bool PmuDevice::Set(int reg, uint8_t value) {
  if (reg < 0 || reg >= kPmuRegisters) return false;
  std::lock_guard<std::mutex> nl(notify_mu_);
  std::unique_lock<std::mutex> lk(mu_);
  if (IsRtc(reg)) {
    SetRtcByteLocked(reg, value);
    return true;
  }
  uint8_t old = regs_[reg];
  regs_[reg] = value;
  // Unmasking a source whose status is set raises its interrupt.
  if (IsMask(reg) && (regs_[reg - kPmuMaskRegister + kPmuStatusRegister] & old & ~value)) {
    NotifyArmedLocked(lk);
  }
  return true;
}

int PmuDevice::RestartControls() {
  std::lock_guard<std::mutex> lk(mu_);
  return restart_controls_;
}

}  // namespace plat::devices
