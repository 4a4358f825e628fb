#include "handset_app/appmodules/net_startup.h"

#include <cstdio>
#include <cstring>

#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/voip_neighbours.h"
#include "handset_app/rtk/rtk.h"
#include "libmerrow/foundation/program_services.h"

extern "C" void send_update_ind(const char* text, int event) {
  if (text == nullptr) text = "";
  const size_t n = strnlen(text, kUpdateIndTextLimit + 1);
  if (n > static_cast<size_t>(kUpdateIndTextLimit)) {
    std::printf("send_update_ind: Message too big\n");
    std::fflush(stdout);
    return;
  }
  std::printf("send_update_ind: event %d: %s\n", event, text);
  std::fflush(stdout);
  if (event < 0 || event > 255) return;
  const auto size = static_cast<uint16_t>(kNetStartupTextAt + n + 1);
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(size));
  if (m == nullptr) return;
  std::memset(RtkParams(m), 0, size - sizeof(RtkMessage));
  auto* p = reinterpret_cast<uint8_t*>(m);
  p[kNetStartupEventAt] = static_cast<uint8_t>(event);
  std::memcpy(p + kNetStartupTextAt, text, n);
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_PROV), RtkAddress(0, PID_MMI), APPI_NET_ORVEX_STARTUP_UPDATE_IND, m);
}
