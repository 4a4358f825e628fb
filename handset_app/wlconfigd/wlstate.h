// The WLAN library's link management ("wlstate"): scans, matching scan
// results with a profile, joining with the profile's security and radio
// settings, the link check, the interface reset and the link timer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/wlconfigd/wlprofile.h"

inline constexpr size_t kWlScanBufferSize = 8192;

extern "C" {

int wlcd_start_scan(const char* ssid, int wmode);
int wlcd_get_scan_results(uint8_t* buf, size_t size);
int wlcd_scan_networks(uint8_t* buf);
int wlcd_check_scan_results(const uint8_t* results, WlcdProfile* profile);
int wlcd_join_newtwork(void);
int wlstate_check_link(const WlcdProfile* profile);
int wlstate_reset_interface(void);
int wlstate_set_wep(const WlcdProfile* profile);
void wlstate_clear_security(void);
int wlstate_get_auth_status(void);
void wlstate_start_ip(void);
void wlstate_start_timer(int seconds);
void wlstate_dump_profile(const WlcdProfile* profile);
// The QoS-info byte of the APSD settings: access-category list text and
// the maximum service-period length.
uint8_t wlstate_apsd_qosinfo(const char* list, int max_sp);

}  // extern "C"

// The DHCP client's start, installed by it (link management starts DHCP
// for a DHCP profile).
void wlstate_SetDhcpStart(long (*start)());
