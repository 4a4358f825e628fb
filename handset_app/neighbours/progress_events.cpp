// Start-up progress events for the MMI: traced until the MMI takes them.
#include <cstdio>
#include <cstring>

#include "handset_app/neighbours/voip_neighbours.h"

extern "C" void send_update_ind(const char* text, int event) {
  if (text == nullptr) text = "";
  if (strnlen(text, kUpdateIndTextLimit + 1) > static_cast<size_t>(kUpdateIndTextLimit)) {
    std::printf("send_update_ind: Message too big\n");
    return;
  }
  std::printf("send_update_ind: event %d: %s\n", event, text);
  std::fflush(stdout);
}

extern "C" void Net0_Send_Regi_Ind(void) {
  std::printf("Net0_Send_Regi_Ind: registered\n");
  std::fflush(stdout);
}
