// The resource manager: the framework's own device (handle 0x30), a thread
// of the frame scheduler that runs the host's device-management commands,
// forwards framework events to the host and hands switchboard, HAL-shim and
// profiler commands to their owners. Also the framework's start.
#pragma once

#include <cstdint>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/ldx/ldx_socket.h"

#define RM_SERVICE_ID 0x80
#define RM_SRCID 0x80
#define RM_THREAD_FRAMESIZE 80
#define RM_THREAD_PRIORITY (-4176)

// Commands of service 0x80 (standard unless marked).
#define RM_CMD_OPEN_VHD 0x8001      // extended: handle, type
#define RM_CMD_MEM_STATS 0x8004     // extended: buffer of at least 14 bytes
#define RM_CMD_SCRATCH_USAGE 0x8007 // extended: buffer
#define RM_CMD_CLOSE_VHD 0x8082     // op1 = handle
// LDX_CMD_SET_FRAMESIZE: op1 = handle, op2 = size (bits 0-11), mode (12-15)
// LDX_CMD_STACK_SWITCH: op1 = handle, op2 = stack id
#define RM_CMD_HAL_CONFIG 0x809A    // op1 = HAL handle, op2 = HAL index (< HAPIHALMAX)
#define RM_CMD_ENABLE 0x809C        // op1 = handle, op2: directions << 8 | enable
// LDX_CMD_SWAP_DONE: op1 = handle, sent on to that socket
// Framework events forwarded to the host: LDX_EVT_ERROR, RM_EVT_C1,
// KNL_EVT_OVERLOAD and the HAL shim's underrun.
#define RM_EVT_C1 0x80C1
#define HAPIHALMAX 7
#define RM_MEM_STATS_MIN_LEN 14

// Below the resource manager, the virtual devices and the HAL shim give it:
// VHD_Init (LDX_IBD_SEND_FN), VHD_OpenInstance (handle, type) -> 1 or 0,
// VHD_CloseInstance (handle), VHD_SetIngressFrameSizeAndMode and
// VHD_SetEgressFrameSizeAndMode (handle, size, mode; installed as the
// sockets' LDX_SetFrameSizeFns), halShimProcessMessageInRm (msg, int* free,
// int* respond) -> 0 or -1, the HAL-shim configuration's handle per index,
// and the HAL shim's start (devices and command ring cleared, ingress to
// the given LDX_IBD_SEND_FN), which also installs LDX_SetHalShimEgressFn.
// A closing device's switchboard connections are removed here, right after
// VHD_CloseInstance (SWB_RemoveDevice_Unprotected).

extern KNL_THREAD RM_gThread;
extern uint32_t RM_gInitialized;

// The framework's start, in order: the host callback; the HAL-shim devices
// and command ring cleared, its ingress to SWB_IbdRecv; KNL_Init; RM_Init;
// SWB_Init; VHD_Init with SWB_IbdRecv; the pools, scratch memory,
// deferred-free queue and heap.
void LDX_HapiInit(LDX_HOST_MSG_CALLBACK callback, uint32_t unused);

// Also starts the video co-processor's message thread through the start
// the layer that owns it installs before the framework starts (none: no
// thread).
void RM_Init();
typedef int (*RM_START_FN)();
void RM_SetVideoThreadStartFn(RM_START_FN fn);
void RM_ProcessThread(void* context);
void RM_ProcessMessages(LDX_SOCKET_MSG* msg);
