// The 812-byte stream parameter record of CreateStream and ModifyStream
// (and query parameter 48), in native byte order, with its payload-type
// maps. The driver keeps the last applied copy per stream in kvdProp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/uapi/kvd.h"

namespace kvd {

constexpr int kMaxPtMapEntries = 35;

// RTP payload-type map: count, then {driver codec, payload type}.
struct KVD_PT_MAP {
  int32_t count;
  struct {
    int32_t codec;
    int32_t payloadType;  // low byte used
  } entry[kMaxPtMapEntries];
};
static_assert(sizeof(KVD_PT_MAP) == 284);

// Connection modes.
constexpr int32_t KVDCNXMODE_TXRX = 0;
constexpr int32_t KVDCNXMODE_TXONLY = 1;
constexpr int32_t KVDCNXMODE_RXONLY = 2;
constexpr int32_t KVDCNXMODE_INACTIVE = 3;

constexpr size_t kSrtpParmBytes = 84;

struct KVD_STREAM_PARM {
  int32_t codec;       // 0: driver codec number
  int32_t pktPeriod;   // 4: ms
  int32_t vadMode;     // 8: 1 and 2 passed on, others off
  int32_t cngMode;     // 12
  int32_t plcMode;     // 16: 0 to 4
  int32_t cngParm;     // 20: low 4 bits
  uint8_t jitDefaults; // 24: use-framework-defaults flag
  uint8_t pad25;
  uint16_t jitMin;     // 26: ms
  uint16_t jitMax;     // 28
  uint16_t jitNom;     // 30
  uint16_t jitOptions; // 32
  uint16_t pad34;
  int32_t gain;        // 36: dB, as a signed 16-bit value
  int32_t toneRelay;   // 40
  int32_t voiceSpare[3];  // 44
  int32_t videoCodec;  // 56
  int32_t videoKbps;   // 60
  int32_t videoFps;    // 64
  int32_t videoSet[2]; // 68
  int32_t encSet[5];   // 76
  int32_t encStream;   // 96
  int32_t decSet[5];   // 100
  uint8_t vjitDefaults;  // 120
  uint8_t pad121;
  uint16_t vjitMin;    // 122
  uint16_t vjitMax;    // 124
  uint16_t vjitNom;    // 126
  uint16_t vjitOptions;  // 128
  uint16_t pad130;
  int32_t decWord24;   // 132
  uint8_t avSync;      // 136
  uint8_t pad137[3];
  int32_t cnxMode;     // 140
  uint16_t rtcpInterval;  // 144
  uint16_t pad146;
  KVD_PT_MAP ingressMap;  // 148
  KVD_PT_MAP egressMap;   // 432
  uint8_t resetStats;  // 716
  uint8_t pad717[3];
  uint8_t srtp[kSrtpParmBytes];  // 720
  int32_t rtpSock;     // 804: a descriptor of the caller, 0 none
  int32_t rtcpSock;    // 808
};
static_assert(sizeof(KVD_STREAM_PARM) == kStreamParmBytes);
static_assert(offsetof(KVD_STREAM_PARM, jitMin) == 26 && offsetof(KVD_STREAM_PARM, jitOptions) == 32);
static_assert(offsetof(KVD_STREAM_PARM, gain) == 36 && offsetof(KVD_STREAM_PARM, videoCodec) == 56);
static_assert(offsetof(KVD_STREAM_PARM, encSet) == 76 && offsetof(KVD_STREAM_PARM, decSet) == 100);
static_assert(offsetof(KVD_STREAM_PARM, vjitDefaults) == 120 && offsetof(KVD_STREAM_PARM, vjitOptions) == 128);
static_assert(offsetof(KVD_STREAM_PARM, decWord24) == 132 && offsetof(KVD_STREAM_PARM, avSync) == 136);
static_assert(offsetof(KVD_STREAM_PARM, cnxMode) == 140 && offsetof(KVD_STREAM_PARM, rtcpInterval) == 144);
static_assert(offsetof(KVD_STREAM_PARM, ingressMap) == 148 && offsetof(KVD_STREAM_PARM, egressMap) == 432);
static_assert(offsetof(KVD_STREAM_PARM, resetStats) == 716 && offsetof(KVD_STREAM_PARM, srtp) == 720);
static_assert(offsetof(KVD_STREAM_PARM, rtpSock) == 804 && offsetof(KVD_STREAM_PARM, rtcpSock) == 808);

}  // namespace kvd
