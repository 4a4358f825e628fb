// Reads seconds since 1970, one a line, and writes each as the engine's
// calendar date "YYYY-MM-DD hh:mm:ss".
#include <cstdio>
#include <cstdlib>

#include "libtessan/Sms/tsnsmslib/display/engine_timers.h"

int main() {
  char line[32];
  while (std::fgets(line, sizeof line, stdin) != nullptr) {
    EngineDate date{};
    TM_ConvertTimeStamp(&date, static_cast<uint32_t>(std::strtoul(line, nullptr, 10)));
    std::printf("%04u-%02u-%02u %02u:%02u:%02u\n", date.year, date.month, date.day, date.hour, date.minute,
                date.second);
  }
  return 0;
}
