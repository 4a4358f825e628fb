// The network service's packetizer, which joins coded frames into network
// packets on the way out, and its unpacketizer, which splits received
// packets into frames for the jitter control.
#pragma once

#include <cstdint>

#include "kvd/framework/ajc/ajc.h"

// A coded frame or packet: type (class << 8 | code), payload bytes, the
// 8 kHz timestamp (high, low), then the payload.
#define PVE_PACKET_HDR_BYTES 8
#define PVE_MAX_PACKET_PAYLOAD 1280
struct PVE_PACKET {
  uint16_t type;
  uint16_t length;
  uint16_t tsHi;
  uint16_t tsLo;
  uint8_t payload[PVE_MAX_PACKET_PAYLOAD];
};

#define NET_PACKET_EVT 0x3041
#define NET_UNPACK_ERR_EVT 0x03C0
#define NET_UNPACK_SID_EVT 0x03C2
#define NET_UNPACK_PTIME_EVT 0x03C1

// Where finished packets go: the record, its length (payload + 8).
typedef void (*SUPERPKT_SEND_FN)(void* ctx, const PVE_PACKET* rec, int length);
// Events of the unpacketizer.
typedef void (*UNPACK_EVENT_FN)(void* ctx, uint16_t event, uint16_t op1, uint16_t op2);

struct SUPERPKT_CTL {
  uint16_t packetTime;  // samples
  int16_t remaining;
  uint16_t frameTime;
  uint16_t packetNull;  // 1: no packet being assembled
  uint16_t join;        // 1: SIDs 0x42 to 0x44 may join a packet
  SUPERPKT_SEND_FN send;
  void* ctx;
};

void encoder_packetize(PVE_PACKET* assembly, const PVE_PACKET* rec, SUPERPKT_CTL* ctl);
void sendNetSuperPacket(PVE_PACKET* assembly, SUPERPKT_CTL* ctl);
void copySuperPayload(PVE_PACKET* assembly, const PVE_PACKET* rec);

struct UNPACK_STATE {
  uint16_t lastReported;  // code of the last unsupported-codec report
  uint16_t hdrCount;      // voice packets since the last restart
  uint16_t lastTotal;     // frame time of the previous voice packet
  uint16_t reportedTotal;
  UNPACK_EVENT_FN event;
  void* ctx;
};

// A received packet of class 1 or 2 into frames for the jitter control.
// -> the frames kept.
int decoder_unpacketize(const PVE_PACKET* rec, UNPACK_STATE* st, const uint16_t* frameSizes, ajc_obj* ajc);
