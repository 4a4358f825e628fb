// The framework's message pools and the calls that hand messages to the
// host, the router with its builders; the framework's start and its
// per-frame entry. The message records are in ldx_msg.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_msg.h"
#include "kvd/framework/mem/mem.h"

#define LDX_MEMCFG_NUM_MSGS 100
// More free message blocks than this: a refusable command may be taken.
#define LDX_MSG_POOL_RESERVE 11

// Extended-data pools: small and large blocks, each behind its header.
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

// The host's side: takes the message and frees it. Called with interrupts
// disabled.
typedef void (*LDX_HOST_MSG_CALLBACK)(uint16_t handle, LDX_SOCKET_MSG* msg);
extern LDX_HOST_MSG_CALLBACK LDX_gHostMsgCallback;

// Ticks since the scheduler last took one; raised while it is still busy.
extern uint32_t gKnlFrameSyncCount;
extern int gLhapiContextInApm;

// The message layer's part of the framework's start (LDX_HapiInit, in the
// resource manager's folder, runs the whole start in order):
// LDX_SetHostCallback first; LDX_InitMemory after the frame kernel and the
// devices: the three pools, the scratch memory (filled with 0xDD), the
// deferred-free queue, the heap; the frame kernel's host events go to the
// host callback.
void LDX_SetHostCallback(LDX_HOST_MSG_CALLBACK callback);
void LDX_InitMemory();

// The resource manager's message queue (handles 0x30 and below).
extern MEM_QUEUE RM_gMsgQueue;

// Frame scratch memory: its allocation point goes back to the start at every
// thread run; the 0xDD fill is laid once, so untouched words show the
// high-water mark.
#define LDX_HAPI_SCRATCH_SIZE 8000
#define LDX_HAPI_SCRATCH_FILL 0xDD
extern MEM_SCRATCH LDX_gHapiScratch;
extern char LDX_gHapiScratchMem[LDX_HAPI_SCRATCH_SIZE];
// The framework heap: sockets (each with its service table, private heap for
// service instances and media queues) and the devices' thread records.
// Sized for 64-bit records: the start-up devices with video and the line
// echo canceller fit, as 100,160 bytes held them with 32-bit pointers.
#define LDX_HAPI_HEAP_SIZE 102400
extern MEM_HEAP LDX_gHapiHeap;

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

// Gives a filled msg to the host's callback (freed when there is none),
// interrupts disabled; 0.
int LDX_GiveMsgToHost(uint16_t handle, LDX_SOCKET_MSG* msg);
int LDX_SendStdMsgToHost(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
// The data is not copied: it must outlive the host's handling.
int LDX_SendExtMsgToHost(uint16_t handle, uint16_t header, void* data, uint16_t len, uint16_t srcId,
                         uint16_t dstId, uint16_t transId, uint32_t flags);
int LDX_ErrorEvent(uint16_t code, uint16_t detail);

// Framework error codes (event 0x80C0, detail in operand 2).
#define LDX_ERR_NO_DESCRIPTOR 1
#define LDX_ERR_BAD_STACK 2
#define LDX_ERR_BAD_PORT 5
#define LDX_ERR_NO_HANDLE 6
#define LDX_ERR_EXISTS 7
#define LDX_ERR_NO_SLOT 8
#define LDX_ERR_NO_HEAP 10

// ---- building and routing messages ----

// Handles: low byte 0 and 1 the HAL-shim devices, 0x30 and below the
// resource manager, else a virtual device's socket.
#define LDX_HANDLE_INDEX(handle) ((handle) & 0xFF)
#define LDX_NUM_HALSHIM_DEVICES 2

// The router: delivers msg to the resource manager, a HAL-shim device's
// egress queue or a socket's queue, or frees it (error 6 for a handle
// without socket). Takes interrupts off itself.
void LDX_QueueMsg(uint16_t handle, LDX_SOCKET_MSG* msg);

// Hands a device's leftover media to the switchboard (SWB_IbdRecv): 1 when
// taken, 0 when the caller keeps msg.
typedef int (*LDX_IBD_SEND_FN)(uint16_t handle, LDX_SOCKET_MSG* msg);

// Where the router puts egress data for HAL-shim device index (0 or 1),
// interrupts off: the HAL shim queues it when its kind shares a bit with the
// device's mask and the device is enabled, else frees it. Installed at the
// framework's start; none installed: freed.
typedef void (*LDX_HALSHIM_EGRESS_FN)(uint16_t index, LDX_SOCKET_MSG* msg);
void LDX_SetHalShimEgressFn(LDX_HALSHIM_EGRESS_FN fn);

// Builders: 0 when the message was routed, -1 when no message (or, for the
// extended forms, no data block) could be had; nothing is sent then.
// Control messages (flags get LDX_MsgFlagCtrl):
int LDX_QueueStdObdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId,
                       uint16_t dstId, uint16_t transId, uint32_t flags);
int LDX_QueueExtObdMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint16_t srcId,
                       uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag);
// Data messages of a data kind:
int LDX_QueueStdIbdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint32_t kind,
                       uint32_t flags);
int LDX_QueueExtIbdMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint32_t kind,
                       uint32_t flags, uint16_t tag);
// The data behind a 64-byte preamble holding its first hdrLen bytes.
int LDX_QueueExtIbdMsg_Pad(uint16_t handle, uint16_t header, const void* data, uint16_t hdrLen, uint16_t len,
                           uint32_t kind, uint32_t flags, uint16_t tag);
// The common builders.
int LDX_QueueStdMsg(uint16_t handle, uint16_t header, uint16_t op1, uint16_t op2, uint16_t srcId, uint16_t dstId,
                    uint16_t transId, uint32_t flags);
int LDX_QueueExtMsg(uint16_t handle, uint16_t header, const void* data, uint16_t len, uint16_t srcId,
                    uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag);
int LDX_QueueExtMsg_Pad(uint16_t handle, uint16_t header, const void* data, uint16_t hdrLen, uint16_t len,
                        uint16_t srcId, uint16_t dstId, uint16_t transId, uint32_t flags, uint16_t tag);

// One more holder of msg's data block (a copy of the message shares it).
void LDX_AddExtDataRef_Unprotected(LDX_SOCKET_MSG* msg);
// Drops one reference of the data block whose data starts at bufp.
void LDX_FreeExtData_Unprotected(void* bufp);
// The header of the data block whose data starts at bufp.
inline LDX_EXTDATA* LDX_ExtDataHdr(void* bufp) {
  return reinterpret_cast<LDX_EXTDATA*>(static_cast<char*>(bufp) - LDX_EXTDATA_HDR_SIZE);
}
// Free and lowest-free counts of the message, small and large data pools.
void LDX_PoolStats(uint32_t free[3], uint32_t lowest[3]);

// The per-frame entry from the audio interrupt: the frame-sync count goes
// up, then (flagged in gLhapiContextInApm) the HAL shim's pending commands
// and the audio frame's ingress and egress run, then the scheduler ticks
// when no earlier frame's scheduling is still active. The audio frame's
// work runs inside the entry, so the HAL shim sees the count of this frame.
void lhapiProcessEntrySync();
typedef void (*LDX_FRAME_FN)();
// Installed by the layers that own them (none: skipped): the HAL shim's
// command drain at the framework's start, the audio layer's ingress and
// egress frame processing at its start.
void LDX_SetHalShimCommandFn(LDX_FRAME_FN fn);
void LDX_SetAudioFrameFns(LDX_FRAME_FN ingress, LDX_FRAME_FN egress);
