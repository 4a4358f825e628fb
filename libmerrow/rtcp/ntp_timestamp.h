// The 64-bit NTP time: seconds since 1 January 1900 and a fraction in
// units of 2^-32 s.
#pragma once

#include <cstdint>

class NTPTimeStamp {
 public:
  NTPTimeStamp() = default;
  NTPTimeStamp(uint32_t seconds, uint32_t fraction) : seconds_(seconds), fraction_(fraction) {}

  // The system time of day, to the millisecond.
  void SetCurrentTime();
  // From a time of day in seconds and microseconds since 1970.
  void SetTime(uint64_t unix_seconds, uint32_t microseconds);

  NTPTimeStamp operator-(const NTPTimeStamp& other) const;

  uint32_t Seconds() const { return seconds_; }
  uint32_t Fraction() const { return fraction_; }
  // The compact form of RFC 3550 in 1/65536 s.
  uint32_t Middle() const { return (seconds_ << 16) | (fraction_ >> 16); }

 private:
  uint32_t seconds_ = 0;
  uint32_t fraction_ = 0;
};

// Seconds from 1900 to 1970.
inline constexpr uint32_t kNTPUnixEpochOffset = 2208988800u;
