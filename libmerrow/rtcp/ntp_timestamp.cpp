/*
 * Converts Unix time to NTP time and subtracts NTP times.
 */
#include "libmerrow/rtcp/ntp_timestamp.h"

#include <sys/time.h>

#include "platform/os/os.h"

void NTPTimeStamp::SetTime(uint64_t unix_seconds, uint32_t microseconds) {
  seconds_ = static_cast<uint32_t>(unix_seconds + kNTPUnixEpochOffset);
  // Whole milliseconds only: 500999 microseconds give 500 * 4294967 = 2147483500, and 999 still
  // fits 32 bits.
  fraction_ = (microseconds / 1000u) * 4294967u;
}

void NTPTimeStamp::SetCurrentTime() {
  timeval tv{};
  plat::os::GetTimeOfDay(&tv);
  SetTime(static_cast<uint64_t>(tv.tv_sec), static_cast<uint32_t>(tv.tv_usec));
}

NTPTimeStamp NTPTimeStamp::operator-(const NTPTimeStamp& other) const {
  const uint64_t a = (static_cast<uint64_t>(seconds_) << 32) | fraction_;
  const uint64_t b = (static_cast<uint64_t>(other.seconds_) << 32) | other.fraction_;
  // Joined to 64 bits so the fraction borrows from the seconds.
  const uint64_t d = a - b;
  return NTPTimeStamp(static_cast<uint32_t>(d >> 32), static_cast<uint32_t>(d));
}
