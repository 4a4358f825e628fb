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

// Extended data: a pool block with a six-word header in front of the data.
#define LDX_EXTDATA_HDR_SIZE 12
#define LDX_MEMCFG_EXTDATA_BUF_SIZE 656
#define LDX_MEMCFG_NUM_EXTDATA 525
#define LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE 20480
#define LDX_MEMCFG_NUM_BIG_EXTDATA 30
#define LDX_CFG_PKT_PREAMBLE_SIZE 64
#define LDX_EXTDATA_TAG_HOST 0xFFFE
#define LDX_EXTDATA_TAG_RM 0x00FE
// Free blocks kept back from refusable work.
#define LDX_EXTDATA_RESERVE 64
#define LDX_BIG_EXTDATA_RESERVE 2
#define LDX_PEEK_BIG_MAX_LEN 20415

typedef struct {
  uint16_t refCount;  // 0: one owner; every extra holder adds 1
  uint16_t reserved1;
  uint16_t tag;
  uint16_t timestampLow;
  uint16_t timestampHigh;
  uint16_t reserved2;
} LDX_EXTDATA;
static_assert(sizeof(LDX_EXTDATA) == LDX_EXTDATA_HDR_SIZE, "extended-data header layout");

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
// through the host callback), the message and data pools.
void LDX_HapiInit(LDX_HOST_MSG_CALLBACK callback, uint32_t unused);

// A message block from the pool (an empty pool is an assertion failure and
// gives null); back with LDX_FreeSocketMsg_Unprotected.
LDX_SOCKET_MSG* LDX_AllocSocketMsg();
void LDX_FreeSocketMsg_Unprotected(LDX_SOCKET_MSG* msg);
int LDX_PeekMsgPool();
uint32_t LDX_NumFreeMsgs();

// A block (or chain of large blocks) for length bytes behind preamble
// bytes; null when none can be had.
LDX_EXTDATA* LDX_AllocExtData(uint32_t length, uint32_t preamble);
// Copies length bytes of data into block (and its chain), from preamble
// bytes into the first block's data.
void LDX_CopyExtData(const void* data, LDX_EXTDATA* block, uint32_t preamble, uint32_t length);
// 1 when msg (extended) got a copy of the data, 0 otherwise.
int LDX_AllocSocketMsgExtData(LDX_SOCKET_MSG* msg, const void* data, uint16_t len, uint16_t tag);
// As above, the data behind a 64-byte preamble whose last hdrLen bytes
// hold the data's first hdrLen bytes; bufp is the preamble's start.
int LDX_AllocSocketMsgExtData_Pad(LDX_SOCKET_MSG* msg, const void* data, uint16_t hdrLen, uint16_t len,
                                  uint16_t tag);
int LDX_PeekExtMsgPool(uint32_t length);
uint32_t LDX_NumFreeExtData(bool big);
// Copies len bytes of a possibly chained block, from offset (and behind the
// preamble when preamble is set), into dest.
void LDX_LinearizeData(const void* data, void* dest, uint32_t len, uint16_t hdrLen, uint32_t offset,
                       int preamble);

int LDX_SendStdMsgToHost(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
// The data is not copied: it must outlive the host's handling.
int LDX_SendExtMsgToHost(uint16_t handle, uint16_t header, void* data, uint16_t len, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
int LDX_ErrorEvent(uint16_t code, uint16_t detail);

// The per-frame entry from the audio interrupt.
void lhapiProcessEntrySync();
