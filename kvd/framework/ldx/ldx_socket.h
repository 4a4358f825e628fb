// Sockets of the virtual devices: command queues, media queues, a private
// heap and a stack of services; starting, stopping and switching stacks;
// command processing; the support calls the services use.
#pragma once

#include <cstdint>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/mem/mem.h"

// Service statuses.
#define LDX_SRV_OK 0
#define LDX_SRV_UNKNOWN 2
#define LDX_SRV_UNSUPPORTED 3
#define LDX_SRV_DEFERRED 6
#define LDX_SRV_FAIL (-1)

struct LDX_SERVICE_ARCHIVE;

// init (instance) -> status, once after the zeroed instance is allocated.
typedef int (*LDX_SRV_INIT_FN)(void* instance);
typedef void (*LDX_SRV_EXIT_FN)(void* instance);
// Once per frame by the device's ingress or egress thread.
typedef void (*LDX_SRV_FRAME_FN)(void* instance, const LDX_SERVICE_ARCHIVE* arc);
// -> 0, LDX_SRV_DEFERRED (the service keeps rsp and queues it later with
// LDX_QueueResponse), or a failure status.
typedef int (*LDX_SRV_MSG_FN)(void* instance, LDX_SOCKET_MSG* msg, LDX_SOCKET_MSG* rsp);

struct LDX_SERVICE_ARCHIVE {
  uint32_t serviceId;  // the low byte is the id in message codes
  uint16_t instanceSize;
  LDX_SRV_MSG_FN msgFn;
  LDX_SRV_FRAME_FN ingressFn;
  LDX_SRV_FRAME_FN egressFn;
  LDX_SRV_INIT_FN initFn;
  LDX_SRV_EXIT_FN exitFn;
};

#define LDX_SRV_CORE 0
#define LDX_SRV_SWAP 1
// Event destinations: through the network service, or the host.
#define LDX_EVTDST_NETSRV 0x30
#define LDX_EVTDST_HOST 0

struct LDX_SRV_LIST_ENTRY {
  const LDX_SERVICE_ARCHIVE* arc;
  uint32_t swap;  // LDX_SRV_CORE: kept across stack switches
  uint16_t evtDstId;
};

struct LDX_STACK_ARCHIVE {
  uint16_t stackId;
  uint16_t defaultFrameSize;
  const LDX_SRV_LIST_ENTRY* services;
  uint16_t numServices;
};

// Socket configuration flags.
#define LDX_SOCKCFG_NO_INGRESS 0x1
#define LDX_SOCKCFG_NO_EGRESS 0x2
#define LDX_SOCKCFG_SPLIT_BAND 0x4
#define LDX_SOCKCFG_DISCARD_UNTAKEN 0x10

struct LDX_SOCKET_CFG {
  uint16_t heapSize;
  const LDX_STACK_ARCHIVE* stacks;
  uint16_t numStacks;
  uint16_t initialStackId;
  uint32_t flags;
  uint32_t egressDataMask;
  uint32_t ingressDataMask;
  uint16_t ingressHistoryBytes;
  uint16_t egressHistoryBytes;
  uint16_t ingressMediaQSize;
  uint16_t egressMediaQSize;
};

struct LDX_SERVICE {
  uint16_t evtDstId;
  void* serviceData;
  const LDX_SERVICE_ARCHIVE* arc;
};

#define LDX_MEDQ_SINGLE_BAND 0
#define LDX_MEDQ_SPLIT_BAND 1

struct LDX_MEDQ {
  uint16_t curFrameSize;
  uint16_t prevFrameSize;
  MEM_QUEUE normal;
  MEM_QUEUE priority;
  uint16_t mode;
  uint32_t dataMask;
  char* history;
  KNL_THREAD* thread;  // set by the device at open
};

// Stack-switch control bits.
struct LDX_SS_CTL {
  uint16_t stepPending : 1;            // 0x1
  uint16_t stackswitchInprogress : 1;  // 0x2: services suspended
  uint16_t switchRequested : 1;        // 0x4: asynchronous queue held
};

// Called (argument, 0) when the swap services have been replaced.
typedef void (*LDX_SWITCH_CALLBACK)(void* arg, int status);

#define LDX_SOCKET_MAGIC 0xABCD

struct LDX_SOCKET {
  LDX_SOCKET* next;  // LDX_gSocketList, newest first
  uint16_t magic;
  uint16_t handle;
  const LDX_STACK_ARCHIVE* curStack;
  const LDX_SOCKET_CFG* config;
  int16_t* frame;   // band 1 of the current frame's media buffer
  int16_t* frame2;  // band 2 in split-band mode, else null
  LDX_SERVICE* services;  // one entry per position of the largest stack
  uint16_t numServiceEntries;
  MEM_QUEUE syncQ;
  MEM_QUEUE asyncQ;
  MEM_HEAP heap;
  uint16_t pending;  // media messages waiting when the running service was called
  uint16_t frameTimestamp[2];
  LDX_SS_CTL ss_ctl;
  LDX_SWITCH_CALLBACK switchCallback;
  void* callbackArg;
  uint16_t requesterId;
  LDX_MEDQ* ingressMedq;  // null when the direction is disabled
  LDX_MEDQ* egressMedq;
  void* extra;  // the extra bytes asked for at creation, or null
};

extern LDX_SOCKET* LDX_gSocketList;

#define LDX_DIR_INGRESS 0
#define LDX_DIR_EGRESS 1
// Data blocks a thread run may hand to the deferred-free queue.
#define LDX_DEFERRED_FREE_MAX 256

struct LDX_SOCKET_CONTEXT {
  LDX_SOCKET* curSocket;  // LDX_RM_SOCKET_CONTEXT while the resource manager runs
  LDX_SERVICE* curService;
  uint16_t curDirection;
  void* deferredFree[LDX_DEFERRED_FREE_MAX];  // data pointers released at the run's end
  uint32_t numDeferred;
};
extern LDX_SOCKET_CONTEXT LDX_gSocketContext;

// The current socket while the resource manager's thread runs.
inline LDX_SOCKET* LDX_RmSocketContext() { return reinterpret_cast<LDX_SOCKET*>(~uintptr_t{0}); }

// The device's frame size and mode setters, reached by
// hsfModeAndFramePeriodSet; installed at the framework's start.
typedef void (*LDX_FRAMESIZE_FN)(uint16_t handle, uint16_t frameSize, uint16_t mode);
void LDX_SetFrameSizeFns(LDX_FRAMESIZE_FN ingress, LDX_FRAMESIZE_FN egress);

// Socket-internal message codes.
#define LDX_CMD_STACK_SWITCH 0x8086
#define LDX_CMD_SET_FRAMESIZE 0x8083
#define LDX_CMD_SWAP_DONE 0x80C2
#define LDX_CMD_CALLBACK_DONE 0x00B9
#define LDX_CMD_FINISH_SWITCH 0x00F0
#define LDX_CMD_SWITCH_COMPLETE 0x00F1
#define LDX_SRCID_NO_REPLY 0xFF

// Sockets. Creation and close take interrupts off for the list.
LDX_SOCKET* LDX_CreateSocket(uint16_t handle, const LDX_SOCKET_CFG* config, uint32_t extraBytes);
void LDX_CloseSocket(LDX_SOCKET* socket);
LDX_SOCKET* LDX_FindSocket(uint16_t handle);
int LDX_isValidSocket(const LDX_SOCKET* socket);

// Services. Missing socket: error 6; unlisted stack: error 2.
void LDX_SocketStartCoreServices(uint16_t handle, uint16_t stackId);
void LDX_SocketStartSwapServices(uint16_t handle, uint16_t stackId);
void LDX_SocketStopSwapServices(uint16_t handle);
void LDX_SrvInit(LDX_SOCKET* socket, LDX_SERVICE* service, const LDX_SRV_LIST_ENTRY* entry);
const LDX_SERVICE* LDX_FindSrvArc(const LDX_SERVICE* saved, uint16_t count, const LDX_SRV_LIST_ENTRY* entry);
const LDX_STACK_ARCHIVE* LDX_FindStackArchiveById(const LDX_SOCKET* socket, uint16_t stackId);
LDX_SERVICE* LDX_FindServiceById(LDX_SOCKET* socket, uint16_t serviceId);

// The resource manager's side of a switch: the new stack's default frame
// size, 0 on failure.
uint16_t LDX_SocketStackSwitch(uint16_t handle, uint16_t stackId);
// A device thread's step of a pending switch (step pending: the callback
// runs and 0x00B9 is queued).
void LDX_SocketStackSwitchStep(LDX_SOCKET* socket);

// Command processing, once per device thread run.
void LDX_SocketProcessMessages(LDX_SOCKET* socket);
// 1 when handled; *keep 1 when the message must not be freed.
int LDX_SocketProcessMessage(LDX_SOCKET* socket, LDX_SOCKET_MSG* msg, int* keep);
int LDX_SocketProcessCustomMessage(LDX_SOCKET* socket, LDX_SOCKET_MSG* msg, int* keep);
// -> the keep flag.
int LDX_SendMessageToService(LDX_SOCKET_MSG* msg, LDX_SERVICE* service, LDX_SOCKET* socket);
// Queues a response a service kept (status LDX_SRV_DEFERRED) or built, to
// the socket's synchronous queue, interrupts off.
void LDX_QueueResponse(LDX_SOCKET* socket, LDX_SOCKET_MSG* rsp);

// Releases the data blocks of the deferred-free queue (end of a thread run).
void LDX_FreeDeferred();
// The frame scratch memory's allocation point back to its start.
void LDX_ResetScratch();

// ---- service support calls (in a device thread, the socket current) ----

// control 1: a control message to the service named by the header's high
// byte (events: to the current service's event destination), queued to the
// current socket's synchronous queue. control 0: a data message of kind to
// the current direction's media queue. The data is not copied.
void LDX_QueueMsgInServices(const LDX_MSG_HEAD* head, int control, uint32_t kind, uint32_t flags);

#define HSF_PEEK 0
#define HSF_RECV 1       // the data block lives until the thread run ends
#define HSF_RECV_KEEP 2  // the data block stays with the caller
// The (index+1)-th pending message of the current direction whose kind
// shares a bit with mask: -> its kind, or 0.
uint32_t hsfIbdPeekOrRecv(uint32_t mask, LDX_MSG_HEAD* head, uint16_t index, int mode);
void* hsfMemAllocScratch(uint32_t bytes);
void hsfMedqAdd(int16_t* dst, const int16_t* src, uint32_t count);
void hsfModeAndFramePeriodSet(uint16_t frameSize, uint16_t mode);
void hsfStackSwitch(uint16_t stackId, LDX_SWITCH_CALLBACK callback);
