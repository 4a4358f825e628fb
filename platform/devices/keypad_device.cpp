/*
 * Models the key matrix as a queue of one-byte key changes that the board side fills and the
 * handset drains. Presses and releases both go through Queue, which tracks the keys that are down,
 * appends the byte while scanning is on and wakes the opens; Read takes bytes off the front. The
 * power key bypasses the queue and raises PMU interrupts instead. The "key" control command drives
 * both from text. The queue, the held bits and the flags are guarded by mu_, which is let go
 * before the opens or the PMU are told.
 */
#include "platform/devices/keypad_device.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/board/clock.h"
#include "platform/board/control.h"
#include "platform/devices/board_abi.h"
#include "platform/devices/board_devices.h"

namespace plat::devices {

using plat::board::ControlError;
using plat::board::ControlReply;
using plat::board::OpenFile;

namespace {

// Lookups go by the name alone; the label appears only in the command's help text.
struct KeyName {
  const char* name;
  uint8_t code;
  const char* label;  // what the key is on the handset, where it is not its name
};
// The matrix keys by their labels; the function keys by logical key
// number. The headset key is not on the matrix.
constexpr KeyName kKeys[] = {
    {"1", 1, ""}, {"2", 2, ""}, {"3", 3, ""}, {"4", 8, ""}, {"5", 9, ""}, {"6", 10, ""}, {"7", 15, ""},
    {"8", 16, ""}, {"9", 17, ""}, {"0", 23, ""}, {"dual", 5, "clear"}, {"f10", 18, "up"}, {"f11", 25, "down"},
    {"f12", 19, "left"}, {"f13", 26, "right"}, {"f15", 6, "send"}, {"f16", 30, "right-softkey"},
    {"f18", 22, "*"}, {"f19", 24, "#"}, {"f20", 4, "left-softkey"}, {"f21", 11, "end"},
    {"f22", 20, "volume-up"}, {"f24", 12, ""}, {"f25", 13, "volume-down"}, {"f26", 27, ""}, {"f27", 14, ""},
    {"f28", 7, ""},
};

}  // namespace

// The match is exact and ignores labels: "f10" gives 18, but "up" gives -1.
int KeypadDevice::CodeOf(const std::string& name) {
  for (const auto& k : kKeys) {
    if (name == k.name) return k.code;
  }
  return -1;
}

std::vector<std::string> KeypadDevice::KeyNames() {
  std::vector<std::string> names;
  for (const auto& k : kKeys) names.emplace_back(k.name);
  return names;
}

// Hands over one byte however large the buffer is; the rest stay queued, so Poll keeps reporting
// readable until the last is taken.
ssize_t KeypadDevice::Read(OpenFile&, void* buf, size_t n) {
  if (n < 1) return -EINVAL;
  std::lock_guard<std::mutex> lk(mu_);
  if (pending_.empty()) return -EAGAIN;
  *static_cast<uint8_t*>(buf) = pending_.front();
  pending_.pop_front();
  return 1;
}

// Stopping the scan keeps the bytes already queued and the held bits; it only stops new bytes from
// being added.
long KeypadDevice::Ioctl(OpenFile&, unsigned long request, uintptr_t) {
  std::lock_guard<std::mutex> lk(mu_);
  switch (request) {
    case kStartScan: scanning_ = true; return 0;
    case kStopScan: scanning_ = false; return 0;
    default: return -ENOTTY;
  }
}

unsigned KeypadDevice::Poll(OpenFile&) {
  std::lock_guard<std::mutex> lk(mu_);
  return pending_.empty() ? 0u : static_cast<unsigned>(POLLIN | POLLRDNORM);
}

// Takes the byte in the form the handset reads it: for code 8, 0x08 is the press and 0x88 the
// release.
bool KeypadDevice::Queue(uint8_t byte) {
  uint8_t code = byte & kCodeMask;
  bool down = !(byte & kReleaseBit);
  {
    std::lock_guard<std::mutex> lk(mu_);
    // The range test comes first because a masked code can reach 127, and shifting the 32-bit
    // held_ that far is undefined. A repeated press or release is refused here and is not counted
    // as dropped.
    if (code > kMaxCode || ((held_ >> code) & 1u) == (down ? 1u : 0u)) return false;
    // The key moves even when the change is not reported.
    if (down) held_ |= 1u << code;
    else held_ &= ~(1u << code);
    if (!scanning_ || pending_.size() >= kMaxPending) {
      ++dropped_;
      return false;
    }
    pending_.push_back(byte);
  }
  // Must run after mu_ is unlocked, since NotifyAll locks it again and the mutex is not recursive.
  NotifyAll();
  return true;
}

// The mask clears bit 7, so a press can't turn into a release: 0x88 is treated as code 8.
bool KeypadDevice::Press(uint8_t code) { return Queue(code & kCodeMask); }
bool KeypadDevice::Release(uint8_t code) { return Queue(static_cast<uint8_t>((code & kCodeMask) | kReleaseBit)); }

bool KeypadDevice::Scanning() {
  std::lock_guard<std::mutex> lk(mu_);
  return scanning_;
}

bool KeypadDevice::Held(uint8_t code) {
  std::lock_guard<std::mutex> lk(mu_);
  return code <= kMaxCode && ((held_ >> code) & 1u);
}

uint64_t KeypadDevice::Dropped() {
  std::lock_guard<std::mutex> lk(mu_);
  return dropped_;
}

size_t KeypadDevice::Pending() {
  std::lock_guard<std::mutex> lk(mu_);
  return pending_.size();
}

// Testing and setting the flag under one lock lets just one of two simultaneous callers raise the
// interrupts.
bool KeypadDevice::PowerDown() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (power_held_) return false;
    power_held_ = true;
  }
  PmuRaiseInterrupt(kPmuOnKeyPressSource);
  PmuRaiseInterrupt(kPmuOnKeyHoldSource);
  return true;
}

bool KeypadDevice::PowerUp() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!power_held_) return false;
    power_held_ = false;
  }
  PmuRaiseInterrupt(kPmuOnKeyReleaseSource);
  return true;
}

bool KeypadDevice::PowerHeld() {
  std::lock_guard<std::mutex> lk(mu_);
  return power_held_;
}

namespace {

// A tap of the power key lets go this long after the press, so that the
// handset sees the press and the release as two interrupts.
constexpr plat::board::Nanos kPowerTapNanos = 100 * plat::board::kMillis;

ControlReply PowerKeyCommand(const std::shared_ptr<KeypadDevice>& kp, const std::string& what) {
  if (what == "press" || what == "hold") {
    if (!kp->PowerDown()) return ControlError("key power is held");
    if (what == "press") {
      // The timer holds a weak pointer, so a pending tap doesn't keep the keypad alive. If the key
      // was already let go by then, PowerUp returns false and raises nothing.
      std::weak_ptr<KeypadDevice> weak = kp;
      plat::board::ScheduleAfter(kPowerTapNanos, [weak] {
        if (auto k = weak.lock()) k->PowerUp();
      });
    }
    return {};
  }
  if (what == "release") {
    if (!kp->PowerUp()) return ControlError("key power is not held");
    return {};
  }
  return ControlError("usage: key press|hold|release NAME");
}

constexpr char kKeyUsage[] = "usage: key press|hold|release NAME | key taps NAME[@MS]... | key pending";

// Taps keys in turn: those without an offset at once, in order; the others
// on the board clock MS milliseconds after the command. Every name and
// offset is checked before any key moves.
ControlReply KeyTaps(const std::shared_ptr<KeypadDevice>& kp, const std::vector<std::string>& args) {
  struct Tap {
    uint8_t code;
    long ms;
  };
  std::vector<Tap> taps;
  // Items start after "key" and "taps". For example, "dual@250" becomes code 5 at 250 ms; without
  // an '@', substr takes the whole item and the offset stays 0.
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& item = args[i];
    const size_t at = item.find('@');
    const std::string name = item.substr(0, at);
    const int code = KeypadDevice::CodeOf(name);
    if (code < 0) return ControlError("unknown key " + name);
    long ms = 0;
    if (at != std::string::npos) {
      const std::string digits = item.substr(at + 1);
      // Six digits at most bound the offset to 999999 ms, and digits alone leave nothing for
      // std::stol to throw on.
      if (digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
        return ControlError("bad offset in " + item);
      ms = std::stol(digits);
    }
    taps.push_back({static_cast<uint8_t>(code), ms});
  }
  // The immediate taps go before any timer is set, so an error here leaves no timed tap scheduled.
  // "@0" counts as immediate.
  for (const Tap& t : taps) {
    if (t.ms != 0) continue;
    if (kp->Held(t.code) || !kp->Press(t.code) || !kp->Release(t.code))
      return ControlError("keypad not scanning, full or the key held");
  }
  std::weak_ptr<KeypadDevice> weak = kp;
  for (const Tap& t : taps) {
    if (t.ms == 0) continue;
    // The code is captured by value because the taps vector is gone when the timer runs. Nobody is
    // left to take an error then, so a tap of a key that is held at that moment is skipped
    // silently.
    plat::board::ScheduleAfter(t.ms * plat::board::kMillis, [weak, code = t.code] {
      if (auto k = weak.lock(); k && !k->Held(code) && k->Press(code)) k->Release(code);
    });
  }
  return {};
}

ControlReply KeyCommand(const std::vector<std::string>& args) {
  auto kp = std::dynamic_pointer_cast<KeypadDevice>(plat::board::FindDevice(KeypadDevice::kNode));
  if (!kp) return ControlError("no keypad device");
  if (args.size() >= 3 && args[1] == "taps") return KeyTaps(kp, args);
  if (args.size() == 2 && args[1] == "pending") {
    ControlReply r;
    r.lines.push_back(std::to_string(kp->Pending()));
    return r;
  }
  if (args.size() != 3) return ControlError(kKeyUsage);
  // Tested before the table lookup, as "power" is not in the table and would be reported as an
  // unknown key.
  if (args[2] == "power") return PowerKeyCommand(kp, args[1]);
  int code = KeypadDevice::CodeOf(args[2]);
  if (code < 0) return ControlError("unknown key " + args[2]);
  const std::string& what = args[1];
  auto c = static_cast<uint8_t>(code);
  if (what == "press" || what == "hold") {
    if (kp->Held(c)) return ControlError("key " + args[2] + " is held");
    bool sent = kp->Press(c);
    // Release stands first in the expression so that it runs even when the press was not reported;
    // otherwise the key would stay marked as held.
    if (what == "press") sent = kp->Release(c) && sent;
    if (!sent) return ControlError("keypad not scanning or full");
    return {};
  }
  if (what == "release") {
    if (!kp->Held(c)) return ControlError("key " + args[2] + " is not held");
    // Queue moves the key before it tries to report it, so after this error the key is up although
    // the handset was sent no byte.
    if (!kp->Release(c)) return ControlError("keypad not scanning or full");
    return {};
  }
  return ControlError(kKeyUsage);
}

}  // namespace

void RegisterKeypadCommands() {
  std::string names;
  // Builds entries such as "dual clear, " or, with no label, "f24, "; the last comma leads into
  // "power on-key" below.
  for (const auto& k : kKeys) names += std::string(k.name) + (*k.label != 0 ? std::string(" ") + k.label : "") + ", ";
  plat::board::RegisterControlCommand(
      "key",
      "key press|hold|release NAME, key taps NAME[@MS]..., key pending: tap, hold down or let go a key, tap keys "
      "in turn, each MS milliseconds after the command or at once, or count the key changes the handset has yet "
      "to read (" +
          names + "power on-key)",
      KeyCommand);
}

}  // namespace plat::devices
