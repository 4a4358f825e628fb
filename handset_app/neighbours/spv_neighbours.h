// The least forms of the services the SIM-side supervisors use of the
// Wi-Fi management, the SIM profile process and the MMI's
// supplementary-service module, until those land.
#pragma once

#include <atomic>
#include <cstdint>

extern "C" {

// The network supervisor's registration state (2 and 3: registered). The
// least form stays 0, not registered.
extern std::atomic<uint32_t> v_spn_CurrRegState;
// 1 once the VoIP side has started; the least form stays 0.
extern std::atomic<uint8_t> sip_start_flag;

// Gives the DHCP lease back when one is held (the Wi-Fi supervisor's,
// once installed).
void wifi_DhcpReleaseIfBound(void);
// The averaged link quality (the Wi-Fi supervisor's once installed; it
// keeps the average in gv_wifi_AveragedQuality); 0 while no link is up.
extern std::atomic<int> gv_wifi_AveragedQuality;
int wifi_GetLinkQuality(void);

// The customer-service-profile flags of the SIM profile process; bit 5
// makes the supplementary-service supervisor write "not forwarded" to the
// CFU setting at its initialisation. The least form stays 0.
extern std::atomic<uint8_t> v_spp_CspFlags;

// The supervisors' shared alternate-line byte: bit 6 set while the second
// line is in use. The least form stays 0.
extern std::atomic<uint8_t> v_upv_Als;
// The SIM toolkit's service byte: bit 1 set when it handles SMS-PP data
// download. The least form stays 0.
extern std::atomic<uint8_t> v_stk_ServiceByte;

// The saved answer of the supplementary-service string check: none yet.
extern void* v_ss_CheckStringCnf;

}  // extern "C"
