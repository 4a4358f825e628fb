// Prints the expiry and delivery dates for every setting value from a set
// of start dates, and the ticks of periods, for the datetime oracle.
#include <cstdio>

#include "libtessan/mmsctr/srce/timer/mmsdal_timer.h"

// Runs the expiry and delivery calculations over a fixed grid of start times and prints one E and
// one D line per setting, inputs first and the resulting date after them. Days 29 to 31 are passed
// for every month, so dates such as 30 February go in as they are.
int main() {
  const int years[] = {2023, 2024, 2000, 2100, 2099};
  for (const int year : years) {
    for (int month = 1; month <= 12; ++month) {
      for (const int day : {1, 15, 27, 28, 29, 30, 31}) {
        for (const int hour : {0, 11, 12, 17, 23}) {
          const EngineDateTime now{2, static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                   static_cast<uint8_t>(day), static_cast<uint8_t>(hour), 59, 30, 0};
          for (int setting = 0; setting <= 8; ++setting) {
            EngineDateTime e{};
            EngineDateTime d{};
            mmsdal_ExpiryFrom(now, static_cast<uint8_t>(setting), &e);
            mmsdal_DeliveryFrom(now, static_cast<uint8_t>(setting), &d);
            std::printf("E %d %d %d %d %d %u %u %u %u %u %u %u\n", year, month, day, hour, setting, e.kind, e.year,
                        e.month, e.day, e.hour, e.minute, e.second);
            std::printf("D %d %d %d %d %d %u %u %u %u %u %u %u\n", year, month, day, hour, setting, d.kind, d.year,
                        d.month, d.day, d.hour, d.minute, d.second);
          }
        }
      }
    }
  }
  // A step of 7 ms is shorter than one tick of 7.8125 ms (1000 / 128), so no tick count in the
  // range is passed over.
  for (uint32_t ms = 150; ms <= 70000; ms += 7) std::printf("T %u %u\n", ms, mmsdal_TimerTicks(ms));
  return 0;
}
