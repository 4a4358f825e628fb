/*
 * Defines the shared state at its zero defaults and forwards two Wi-Fi calls to the installed
 * service table.
 */
#include "handset_app/neighbours/spv_neighbours.h"

#include <cstring>

#include "handset_app/neighbours/neighbour_services.h"

std::atomic<uint32_t> v_spn_CurrRegState{0};
std::atomic<uint8_t> sip_start_flag{0};
std::atomic<uint8_t> v_spp_CspFlags{0};
std::atomic<uint8_t> v_upv_Als{0};
std::atomic<uint8_t> v_stk_ServiceByte{0};
void* v_ss_CheckStringCnf = nullptr;

void wifi_DhcpReleaseIfBound(void) { hs_Services<HsWifiServices>().wifi_DhcpReleaseIfBound(); }

std::atomic<int> gv_wifi_AveragedQuality{0};
int wifi_GetLinkQuality(void) {
  // With no function installed, the value last stored in gv_wifi_AveragedQuality is returned, 0 at
  // start.
  const auto quality = hs_Services<HsWifiServices>().wifi_GetLinkQuality;
  return quality != nullptr ? quality() : gv_wifi_AveragedQuality.load();
}
