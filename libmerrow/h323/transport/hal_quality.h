// Call-quality figures of the current call (set by the media and QoS
// threads, read by the settings module's call-quality screen) and the WMM
// conversion of DSCP values. Each figure is one atomic word.
#pragma once

#include <atomic>
#include <cstdint>

// 1 forces the WMM conversion whatever the link.
extern std::atomic<int> gWMMMode;

extern "C" {

// With WMM on the link (get_wmm_state) or forced: bits 3 to 5 kept, the
// access category of those bits in bits 1 and 2, the others 0. Otherwise
// the value unchanged.
int mHAL_api_getWMMConversion(int dscp);

void mHAL_api_setReceivedCoding(int codec);
int mHAL_api_getReceivedCoding(void);
// RTCP fraction lost (1/256 units); kept in percent.
void mHAL_api_setPacketLoss(int fraction);
int mHAL_api_getPacketLoss(void);
void mHAL_api_setPacketizationDelay(int ms);
int mHAL_api_getPacketizationDelay(void);
// Round-trip milliseconds; kept one way (half).
void mHAL_api_setNetworkDelay(int round_trip_ms);
int mHAL_api_getNetworkDelay(void);
void mHAL_api_setJitterDelay(int ms);
int mHAL_api_getJitterDelay(void);

}  // extern "C"
