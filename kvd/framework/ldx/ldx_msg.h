// The framework's socket message: its header bits, flags and data kinds,
// the extended-data block header, and the message records with their
// layout fixed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/framework/knl/knl.h"

// Header: bit 7 standard message, bit 6 event, high byte the service id.
#define HSF_STD_BIT 0x0080
#define HSF_EVT_BIT 0x0040
#define HSF_IS_STD(header) (((header) & HSF_STD_BIT) != 0)
#define HSF_IS_EXT(header) (((header) & HSF_STD_BIT) == 0)

#define LDX_MsgFlagExtData 0x0001
#define LDX_MsgFlagResponse 0x0002
#define LDX_MsgFlagSync 0x0004
#define LDX_MsgFlagCtrl 0x0010
#define LDX_MsgFlagIngressData 0x0020
#define LDX_MsgFlagEgressData 0x0040
#define LDX_MsgFlagPriority 0x0080
#define LDX_MsgFlagExtDataWithSrcHeader 0x0100
#define LDX_MsgFlagStatusMask 0xFE00

// Data kinds of data messages (srcId the high half, dstId the low half).
#define LDX_DATA_VOICE_PACKET 0x2
#define LDX_DATA_TONE_EVENT 0x8
#define LDX_DATA_PCM_FRAME 0x40
#define LDX_DATA_HALSHIM_FLUSH 0x80
#define LDX_DATA_SERVICE17_PACKET 0x100
#define LDX_DATA_NB_AUDIO 0x200
#define LDX_DATA_WB_AUDIO 0x400
#define LDX_DATA_RTP 0x800
#define LDX_DATA_RTCP 0x1000
#define LDX_DATA_VIDEO_FRAME 0x4000
#define LDX_DATA_PREAMBLE 0x8000
#define LDX_DATA_VIDEO_RTP 0x10000
#define LDX_DATA_SYNC_TIME 0x20000

#define LDX_RM_HANDLE KNL_RM_HANDLE
#define LDX_EVT_ERROR 0x80C0

// Extended data: a pool block with a six-word header in front of the data.
#define LDX_EXTDATA_HDR_SIZE 12

typedef struct {
  uint16_t refCount;  // 0: one owner; every extra holder adds 1
  uint16_t reserved1;
  uint16_t tag;
  uint16_t timestampLow;
  uint16_t timestampHigh;
  uint16_t reserved2;
} LDX_EXTDATA;
static_assert(sizeof(LDX_EXTDATA) == LDX_EXTDATA_HDR_SIZE, "extended-data header layout");

// The head of a message: header and operands, or length and data pointer.
union LDX_MSG_HEAD {
  struct {
    uint16_t header;
    uint16_t op1;
    uint16_t op2;
    uint16_t op2High;
  } std;
  struct {
    uint16_t header;
    uint16_t len;
    void* bufp;
  } ext;
};

struct LDX_SOCKET_MSG {
  LDX_MSG_HEAD msg;
  uint16_t srcId;
  uint16_t dstId;
  uint32_t msgFlags;
  uint16_t transId;
};
// On this 64-bit board the second operand's word holds a native pointer: the
// head is 16 bytes, not 8, and the message 32 bytes, not 20.
static_assert(sizeof(LDX_MSG_HEAD) == 16 && offsetof(LDX_MSG_HEAD, ext.bufp) == 8, "message head layout");
static_assert(offsetof(LDX_SOCKET_MSG, srcId) == 16 && offsetof(LDX_SOCKET_MSG, dstId) == 18 &&
                  offsetof(LDX_SOCKET_MSG, msgFlags) == 20 && offsetof(LDX_SOCKET_MSG, transId) == 24 &&
                  sizeof(LDX_SOCKET_MSG) == 32,
              "socket message layout");

// The 32-bit kind of a data message, held in srcId (high) and dstId (low).
inline uint32_t LDX_MsgDataKind(const LDX_SOCKET_MSG* msg) {
  return (static_cast<uint32_t>(msg->srcId) << 16) | msg->dstId;
}
inline void LDX_SetMsgDataKind(LDX_SOCKET_MSG* msg, uint32_t kind) {
  msg->srcId = static_cast<uint16_t>(kind >> 16);
  msg->dstId = static_cast<uint16_t>(kind & 0xFFFF);
}
// The response status in a message's flags (bits 9 to 15), sign-extended
// from the 8 bits it was shifted from, so -1 reads back as -2 (0xFE).
#define LDX_MSG_STATUS_SHIFT 8
inline uint32_t LDX_StatusFlags(int status) {
  return (static_cast<uint32_t>(status) << LDX_MSG_STATUS_SHIFT) & LDX_MsgFlagStatusMask;
}
inline uint16_t LDX_MsgStatus(const LDX_SOCKET_MSG* msg) {
  return static_cast<uint16_t>((msg->msgFlags & LDX_MsgFlagStatusMask) >> LDX_MSG_STATUS_SHIFT);
}
