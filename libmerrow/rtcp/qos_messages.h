// The QoS queue's messages (queue 5) that the RTCP reader sends. The block
// pointer is native width, so the datagram message is wider than its
// 32-bit form; the offsets are fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "libmerrow/foundation/msg_types.h"

// Sub types of mtQOS beyond the call set-up, tear-down and configuration.
enum : uint32_t {
  stQOSRTCPPACKET = 81,
  stQOSRTCPTIMER = 82,
  stQOSTRACEROUTETIMER = 83,
};

// A received RTCP datagram.
struct qosRTCPPacketMsg {
  mMSG_MsgHdr hdr;          // mtQOS, stQOSRTCPPACKET
  uint32_t srcAddr;         // network order
  uint16_t srcPort;         // network order
  uint16_t unused0;
  unsigned char* packet;    // a 1500-byte heap block the receiver frees
  uint32_t length;          // 1 to 1500
  uint32_t unused1;
  uint32_t ntpSeconds;      // arrival time
  uint32_t ntpFraction;
  uint32_t unused2[4];
};
static_assert(offsetof(qosRTCPPacketMsg, srcAddr) == 24, "source address after the header");
static_assert(offsetof(qosRTCPPacketMsg, srcPort) == 28, "source port");
static_assert(offsetof(qosRTCPPacketMsg, packet) == 32, "block pointer");
static_assert(offsetof(qosRTCPPacketMsg, length) == 40, "length after the widened pointer");
static_assert(offsetof(qosRTCPPacketMsg, ntpSeconds) == 48, "arrival time");
static_assert(sizeof(qosRTCPPacketMsg) == 72, "the datagram message");

// The block size of a received datagram.
inline constexpr int kRTCPMaxDatagram = 1500;

// The greeting a task may send to tQos; logged only.
inline constexpr uint32_t kQosMsgGreeting = 21;
// mtCONTROL's test sub type.
inline constexpr uint32_t kQosControlTest = 4;

// The audio task's notice of a call's media (stCALLSETUP, stCALLTEARDOWN).
// The media session's handle is pointer-wide, so it follows the 32-bit
// words rather than taking one.
struct qosSetupMsg {
  mMSG_MsgHdr hdr;
  uint32_t remoteAddr;  // network order
  uint16_t remotePort;  // network order
  uint16_t localPort;   // network order
  int32_t format;
  uint32_t unused;
  unsigned long sessionId;  // set-up only
};
static_assert(offsetof(qosSetupMsg, format) == 32, "the format word");
static_assert(offsetof(qosSetupMsg, sessionId) == 40, "the widened handle");
static_assert(sizeof(qosSetupMsg) == 48, "the set-up notice");

// What a QoS timer sends: the report timer the far end's address and RTCP
// port, the traceroute timer its call's id and 0.
struct qosTimerMessage {
  mMSG_MsgHdr hdr;
  uint32_t word1;
  uint32_t word2;
};
static_assert(sizeof(qosTimerMessage) == 32, "the timer message");

// tQos's receive buffer: the widest message of the queue.
inline constexpr int kQosMsgBufSize = static_cast<int>(sizeof(qosRTCPPacketMsg));
