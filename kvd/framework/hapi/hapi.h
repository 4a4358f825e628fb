// The host API: the driver's one door into the voice framework. Commands go
// out as framework messages to the resource manager or to a virtual
// device's socket; a synchronous command blocks until its response; every
// response and event comes back through the callback of the device handle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvd/framework/ldx/ldx.h"
#include "kvd/framework/vhd/vhd.h"
#include "kvd/xchg_common/bos/LinuxKernel/bos.h"

// ---- device handles: high byte the DSP, low byte the device -----------------

#define HAPI_MAX_DSPS 16
#define HAPI_NUM_HAL_DEVICES 48
#define HAPIRESMAN LDX_RM_HANDLE
#define HAPIVHD0 0x50
// One API slot per framework instance.
#define XCFG_VHD_MAX_INSTANCES VHD_NUM_INSTANCES
#define HAPI_NO_DEVICE 0xFF
#define HAPI_HANDLE(dsp, dev) (static_cast<uint16_t>(((dsp) << 8) | (dev)))
#define HAPI_DSP_OF(handle) (((handle) >> 8) & 0xFF)
#define HAPI_DEV_OF(handle) ((handle) & 0xFF)

// Device type of hapiOpen that opens a HAL device.
#define HAPI_DEVTYPE_HAL 9

// ---- command and event records ---------------------------------------------------

#define HAPI_FORMAT_STD 0xFF00
#define HAPI_FORMAT_EXT 0xFE00
#define HAPI_EVT_FORMAT_STD 0xFB00
#define HAPI_EVT_FORMAT_EXT 0xFA00

// The second operand: a 16-bit value in the first half, or a data pointer.
// On this 64-bit board the pointer makes the field 8 bytes, not 4.
typedef union {
  uint16_t val;
  void* ref;
} HAPI_OP2;

typedef struct {
  uint16_t hsxdevhdl;
  uint16_t hsxcmd;  // high byte the service id; bit 7 set: standard command
  uint16_t hsxformat;
  uint16_t hsxop1;  // standard: first operand; extended: data length
  HAPI_OP2 hsxop2;
} HAPI_CMD;

typedef struct {
  uint16_t hsxdevhdl;
  uint16_t hsxevt;
  uint16_t hsxformat;
  uint16_t hsxop1;
  HAPI_OP2 hsxop2;
} HAPI_EVT;

static_assert(sizeof(HAPI_OP2) == 8, "second operand widened to a native pointer");
static_assert(offsetof(HAPI_CMD, hsxop1) == 6 && offsetof(HAPI_CMD, hsxop2) == 8 && sizeof(HAPI_CMD) == 16,
              "command record layout");
static_assert(offsetof(HAPI_EVT, hsxop1) == 6 && offsetof(HAPI_EVT, hsxop2) == 8 && sizeof(HAPI_EVT) == 16,
              "event record layout");

// Called in the framework's context with interrupts disabled: must not sleep.
typedef void (*HAPICALLBACK)(HAPI_EVT* evt, int dspNum);

// ---- results --------------------------------------------------------------------------

#define HAPISUCCESS 0
#define HAPI_STATUS_TRUNCATED 3
#define HAPI_ASYNC_NO_MSG 11
#define HAPI_ASYNC_NO_MSG_OR_DATA 13
#define HAPI_RESMAN_FAILED 0xFFFF
// Wait for a synchronous response.
#define HAPI_RESPONSE_TIMEOUT_MS 2500

// Commands the API itself sends or treats apart.
#define HAPI_RM_OPEN_VHD_CMD 0x8001
#define HAPI_RM_CLOSE_VHD_CMD 0x8082
#define HAPI_RM_OPEN_HAL_CMD 0x809A
#define HAPI_NET_EGRESSPACKET_CMD 0x3001
#define HAPI_NET_EGRESS_RTP_CMD 0x3021
#define HAPI_NET_EGRESS_RTCP_CMD 0x3022
#define HAPI_NET_EGRESS_VIDEO_RTP_CMD 0x3029
#define HAPI_SRV17_EGRESS_PACKET_CMD 0x1701

// Events built from ingress data messages, by data kind.
#define HAPI_NET_INGRESSPACKET_EVT 0x3041
#define HAPI_NET_INGRESS_RTP_EVT 0x304B
#define HAPI_NET_INGRESS_RTCP_EVT 0x304C
#define HAPI_NET_INGRESS_VIDEO_RTP_EVT 0x304D
#define HAPI_SRV17_INGRESS_PACKET_EVT 0x1741

// Host-side error codes of the error event 0x80C0 (operand 1).
#define HHAPI_COMM_ERROR 0x0100
#define HHAPI_DSP_NOT_READY 0x0200
#define HHAPI_CBK_REG_FAIL 0x0300
#define HHAPI_BAD_CBK 0x0400
#define HHAPI_BAD_VHDHDL 0x0500
#define HHAPI_INVALID_REQID 0x0600
#define HHAPI_MSGQ_ERROR 0x0700
#define HHAPI_BAD_TX_MSG_LENGTH 0x0800
#define HHAPI_BAD_RX_MSG_LENGTH 0x0900
#define HHAPI_DSPNUM_INVALID 0x0A00
#define HHAPI_DSPNUM_UNAVAILABLE 0x0B00
#define HHAPI_TCB_NONE_FREE 0x0C00
#define HHAPI_MSQ_SEND 0x0D00

// ---- device and API states ------------------------------------------------------------

#define HAPI_DEV_CLOSED 0
#define HAPI_DEV_OPENING 1
#define HAPI_DEV_OPEN 2
#define HAPI_DEV_CLOSING 3
#define HAPI_DEV_CLOSE_FAILED 4

#define HAPI_STATE_UNINIT 0
#define HAPI_STATE_INIT 1

// ---- entry points ----------------------------------------------------------------------

// Starts the framework on the first call and registers callback for the
// resource manager; a later call drops every device's callback registration
// and registers callback for the resource manager again.
int hapiInit(HAPICALLBACK callback, int dspNum);
// Drops every registration and the transaction blocks' semaphores; the next
// hapiInit starts the framework again. Nothing may be waiting.
void hapiTerm();
// A VHD of devType on DSP arg, or (type 9) HAL device arg & 0xFF on DSP
// arg >> 8: its handle, or 0xFF.
uint16_t hapiOpen(uint16_t devType, HAPICALLBACK callback, uint16_t arg);
// The resource manager's status for the close.
int hapiClose(uint16_t vhdHandle);
// Synchronous: the command's status, -1 when it could not be sent or timed
// out. A response is written back into cmd.
int hapiIOctl(HAPI_CMD* cmd, int dspNum);
// Asynchronous: 0, -1, 11 (no message block) or 13 (no message or data block).
int hapiAsyncIOctl(HAPI_CMD* cmd, int dspNum);
int hapiMultiIOctl();

// The framework's host callback (interrupts disabled): delivers the message
// to its handle's callback and frees it.
void HHA_HostMsgHandler(uint16_t handle, LDX_SOCKET_MSG* msg);

// State of the API and its device slots, for the driver's listings.
int hapiState();
int hapiVhdState(int dspNum, int vhdIndex);
int hapiHalState(int dspNum, int halIndex);

// ---- the callback table and transaction blocks --------------------------------------

#define HAPI_NUM_CALLBACKS 32
#define HAPI_NUM_TCBS 20

typedef struct {
  HAPICALLBACK callback;
  uint16_t handle;
  uint32_t inUse;
} HAPI_CALLBACK_ENTRY;

typedef struct HAPI_TCB {
  uint16_t status;
  uint16_t transId;
  BOS_SEM semHandle;
  HAPI_CMD* cmdp;  // the command being answered
  struct HAPI_TCB* next;
  struct HAPI_TCB* prev;
} HAPI_TCB;

void hapiCallbackInit();
// 0, or -1 when all 32 entries are taken.
int hapiCallbackRegister(uint16_t handle, HAPICALLBACK callback);
// Handles whose device is 0x30 or less share the resource manager's entry.
HAPI_CALLBACK_ENTRY* hapiCallbackFind(uint16_t handle);
void hapiCallbackFree(HAPI_CALLBACK_ENTRY* entry);
void hapiCallbackFreeAll();

void hapiTcbInit();
HAPI_TCB* hapiTcbAllocate(int synchronous);
void hapiTcbFree(HAPI_TCB* tcb);
HAPI_TCB* tcbFindTransId(uint16_t transId);
// Free transaction blocks, for tests and listings.
int hapiTcbNumFree();

// Event records from framework messages (standard or extended form).
void convertIbdToHapiEvt(uint16_t handle, const LDX_SOCKET_MSG* msg, HAPI_EVT* evt);
void convertObdToHapiEvt(uint16_t handle, const LDX_SOCKET_MSG* msg, HAPI_EVT* evt);
