// The framework's socket message and the calls that hand messages to the
// host; the framework's start and its per-frame entry.
#pragma once

#include <cstdint>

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

#define LDX_RM_HANDLE 0x30
#define LDX_EVT_ERROR 0x80C0

#define LDX_MEMCFG_NUM_MSGS 100
// More free message blocks than this: a refusable command may be taken.
#define LDX_MSG_POOL_RESERVE 11

struct LDX_SOCKET_MSG {
  union {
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
  } msg;
  uint16_t srcId;
  uint16_t dstId;
  uint32_t msgFlags;
  uint16_t transId;
};

// The host's side: takes the message and frees it. Called with interrupts
// disabled.
typedef void (*LDX_HOST_MSG_CALLBACK)(uint16_t handle, LDX_SOCKET_MSG* msg);
extern LDX_HOST_MSG_CALLBACK LDX_gHostMsgCallback;

// Ticks since the scheduler last took one; raised while it is still busy.
extern uint32_t gKnlFrameSyncCount;
extern int gLhapiContextInApm;

// Start of the framework: the host callback, the frame kernel (reporting
// through the host callback) and the message pool.
void LDX_HapiInit(LDX_HOST_MSG_CALLBACK callback, uint32_t unused);

// A message block from the pool (an empty pool is an assertion failure and
// gives null); back with LDX_FreeSocketMsg_Unprotected.
LDX_SOCKET_MSG* LDX_AllocSocketMsg();
void LDX_FreeSocketMsg_Unprotected(LDX_SOCKET_MSG* msg);
int LDX_PeekMsgPool();
uint32_t LDX_NumFreeMsgs();

int LDX_SendStdMsgToHost(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
// The data is not copied: it must outlive the host's handling.
int LDX_SendExtMsgToHost(uint16_t handle, uint16_t header, void* data, uint16_t len, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
int LDX_ErrorEvent(uint16_t code, uint16_t detail);

// The per-frame entry from the audio interrupt.
void lhapiProcessEntrySync();
