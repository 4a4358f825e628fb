// The records of the virtual devices' sockets (service stacks, media
// queues, the socket itself), the list of open sockets and the context of
// the thread run in progress.
#pragma once

#include <cstdint>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_msg.h"
#include "kvd/framework/mem/mem.h"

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

// Socket list and socket context emptied, interrupts off.
void LDX_InitSocketContext();
// The open socket of handle, or null; interrupts off for the list.
LDX_SOCKET* LDX_FindSocket(uint16_t handle);
int LDX_isValidSocket(const LDX_SOCKET* socket);
