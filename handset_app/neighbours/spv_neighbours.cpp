#include "handset_app/neighbours/spv_neighbours.h"

#include <cstring>

#include "handset_app/neighbours/neighbour_services.h"

std::atomic<uint32_t> v_spn_CurrRegState{0};
std::atomic<uint8_t> sip_start_flag{0};
std::atomic<uint8_t> v_spp_CspFlags{0};
void* v_ss_CheckStringCnf = nullptr;

void wifi_DhcpReleaseIfBound(void) { hs_Services<HsWifiServices>().wifi_DhcpReleaseIfBound(); }

std::atomic<int> gv_wifi_AveragedQuality{0};
int wifi_GetLinkQuality(void) {
  const auto quality = hs_Services<HsWifiServices>().wifi_GetLinkQuality;
  return quality != nullptr ? quality() : gv_wifi_AveragedQuality.load();
}

uint8_t spm2_28InitMsgStatusFromSim(uint8_t status) {
  // 0bxxxxx001 read, 011 unread, 101 sent, 111 unsent; bit 0 clear: free.
  return (status & 0x01) != 0 ? static_cast<uint8_t>(status & 0x07) : 0;
}

void spm2_12DecodeDCS(uint8_t dcs, uint8_t* record, uint8_t) {
  if (record == nullptr) return;
  uint8_t alphabet = 0;
  if ((dcs & 0xC0) == 0x00 || (dcs & 0xF0) == 0xF0) {
    // General coding (and the message class group): bits 2-3; bit 2 alone
    // in the F group.
    alphabet = (dcs & 0xF0) == 0xF0 ? static_cast<uint8_t>(dcs >> 2 & 1) : static_cast<uint8_t>(dcs >> 2 & 3);
  } else if ((dcs & 0xF0) == 0xE0) {
    alphabet = 2;  // message waiting, UCS2 stored
  }
  record[0] = alphabet > 2 ? 0 : alphabet;
}
