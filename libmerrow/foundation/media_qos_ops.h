// Operations of the layers above that the media socket calls: the audio
// DSCP and its conversion for the Wi-Fi multimedia state (H.323
// adaptation), and the filter of received media datagrams (QoS monitor).
// The library's start installs them; until then, and for entries it leaves
// empty, the defaults apply.
#pragma once

#include <cstdint>

struct mAAL_QosOps {
  // The configured DSCP of audio packets.
  int (*getDSCPaudio)(void) = nullptr;
  // The DSCP converted for the Wi-Fi multimedia state.
  int (*getWMMConversion)(int dscp) = nullptr;
  // Every datagram a media socket receives, with its TOS and TTL and the
  // time stamp in milliseconds x 8; 0.
  int (*filterHook)(int tos, int ttl, uint32_t timestamp, const unsigned char* data,
                    int length) = nullptr;
};

// The defaults: no DSCP configured (0), Wi-Fi multimedia not in force (the
// DSCP unchanged), no RTCP session to filter for.
extern const mAAL_QosOps kAAL_DefaultQosOps;

// Copies the table; its empty entries take the defaults. 0, or -1 for a
// null table (the operations in force stay).
int mAAL_SetQosOps(const mAAL_QosOps* ops);

// The operations in force.
int mAAL_QosGetDSCPaudio(void);
int mAAL_QosGetWMMConversion(int dscp);
int mAAL_QosFilter(int tos, int ttl, uint32_t timestamp, const unsigned char* data, int length);
