// Sockets of the virtual devices: command queues, media queues, a private
// heap and a stack of services; creating and closing them, starting,
// stopping and switching stacks; command processing; the support calls
// the services use. Their records are in ldx_socket_list.h.
#pragma once

#include <cstdint>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/ldx/ldx_socket_list.h"
#include "kvd/framework/mem/mem.h"

// Service statuses.
#define LDX_SRV_OK 0
#define LDX_SRV_UNKNOWN 2
#define LDX_SRV_UNSUPPORTED 3
#define LDX_SRV_DEFERRED 6
#define LDX_SRV_FAIL (-1)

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
