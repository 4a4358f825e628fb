// Services of other parts of this library that the foundation calls: the
// H.323 adaptation's audio DSCP and Wi-Fi multimedia conversion, and the
// QoS monitor's filter of received media datagrams.
#pragma once

#include <cstdint>

extern "C" {

// The configured DSCP of audio packets.
int mHAL_init_getDSCPaudio(void);
// The DSCP converted for the Wi-Fi multimedia state.
int mHAL_api_getWMMConversion(int dscp);
// Every datagram a media socket receives, with its TOS and TTL and the
// time stamp in milliseconds x 8; 0.
int QosFilterHook(int tos, int ttl, uint32_t timestamp, const unsigned char* data, int length);

}  // extern "C"
