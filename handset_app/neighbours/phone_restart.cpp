// The phone restart: one second, then a system stop asked of init.
#include <cstdio>

#include "handset_app/neighbours/voip_neighbours.h"
#include "platform/board/clock.h"
#include "platform/os/os.h"

extern "C" void Net0_Do_Restart_Phone(void) {
  std::printf("Net0_Do_Restart_Phone: restarting the phone\n");
  std::fflush(stdout);
  plat::board::Clock::SleepFor(plat::board::kSeconds);
  plat::os::RequestSystemStop();
  for (;;) plat::board::Clock::SleepFor(plat::board::kSeconds);  // init stops the program
}
