// The WLAN driver access layer ("wifi6ioctl"): one function per driver
// setting, and the dotted IPv4 text parser.
#pragma once

#include <cstdint>
#include <cstdio>

extern "C" {

int wlc_set_infra(uint32_t mode);
int wlc_set_channel(const uint32_t* channel);
int wlc_set_ssid(const char* ssid);
int wlc_set_PM(int mode);
int wlc_get_bssid(uint8_t* bssid);
int wlc_cmd163(void);
int wlc_up(void);
int wlc_down(void);
int wlc_set_country(const char* country);
int wlc_set_bcn_timeout(uint32_t value);
int wlc_set_disassoc_sec_chg(uint32_t value);
uint32_t wifi_ParseIpAddress(const char* text);
void wlc_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // extern "C"

// The layer's log mask (initially 7) and stream (standard error until set).
void wlc_SetLogMask(uint32_t mask);
uint32_t wlc_LogMask();
void wlc_SetLogStream(FILE* stream);
