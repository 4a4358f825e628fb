#include "kvd/framework/hapi/hapi.h"

#include <cstring>

#include "kvd/framework/lhapi/lhapi.h"
#include "kvd/framework/rm/rm.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

int gApiState = HAPI_STATE_UNINIT;
uint8_t gVhdState[HAPI_MAX_DSPS][XCFG_VHD_MAX_INSTANCES];
uint8_t gHalState[HAPI_MAX_DSPS][HAPI_NUM_HAL_DEVICES];

HAPI_CALLBACK_ENTRY gCallbacks[HAPI_NUM_CALLBACKS];

HAPI_TCB gTcbs[HAPI_NUM_TCBS];
HAPI_TCB* gTcbFree = nullptr;
HAPI_TCB* gTcbHead = nullptr;
HAPI_TCB* gTcbTail = nullptr;
uint16_t gNextTransId = 1;
bool gTcbSemsCreated = false;

// Ingress data with a preamble is gathered here before the callback sees it.
uint8_t gLinearBuf[LDX_MEMCFG_BIG_EXTDATA_BUF_SIZE];
constexpr uint16_t kVideoRtpHdrLen = 12;
constexpr uint32_t kDeliveredKinds = LDX_DATA_VOICE_PACKET | LDX_DATA_RTP | LDX_DATA_RTCP | LDX_DATA_VIDEO_RTP |
                                     LDX_DATA_SERVICE17_PACKET;

constexpr uint16_t kRmServiceId = 0x80;
constexpr uint16_t kOpenVhdBlockLen = 12;
constexpr const char kStars[] = "************************************************************************\n";

bool IsVhdDev(uint16_t dev) { return dev >= HAPIVHD0 && dev < HAPIVHD0 + XCFG_VHD_MAX_INSTANCES; }

uint16_t ServiceOf(uint16_t cmd) { return static_cast<uint16_t>(cmd >> 8); }

uint32_t DataKind(const LDX_SOCKET_MSG* msg) { return (static_cast<uint32_t>(msg->srcId) << 16) | msg->dstId; }

uint16_t StatusOf(const LDX_SOCKET_MSG* msg) { return static_cast<uint16_t>((msg->msgFlags & LDX_MsgFlagStatusMask) >> 8); }

// The error event 0x80C0 to the resource manager's callback, if any.
void M_ErrorEvent(uint16_t code, uint16_t detail) {
  unsigned long flags;
  local_irq_save(flags);
  HAPI_CALLBACK_ENTRY* entry = hapiCallbackFind(HAPIRESMAN);
  if (entry != nullptr && entry->callback != nullptr) {
    HAPI_EVT evt{};
    evt.hsxdevhdl = HAPIRESMAN;
    evt.hsxevt = LDX_EVT_ERROR;
    evt.hsxformat = HAPI_EVT_FORMAT_STD;
    evt.hsxop1 = code;
    evt.hsxop2.val = detail;
    entry->callback(&evt, 0);
  }
  local_irq_restore(flags);
}

// The error event given straight to a callback whose registration failed.
void ErrorToCallback(HAPICALLBACK callback, uint16_t code, int dsp) {
  if (callback == nullptr) return;
  HAPI_EVT evt{};
  evt.hsxdevhdl = HAPIRESMAN;
  evt.hsxevt = LDX_EVT_ERROR;
  evt.hsxformat = HAPI_EVT_FORMAT_STD;
  evt.hsxop1 = code;
  evt.hsxop2.val = 0;
  unsigned long flags;
  local_irq_save(flags);
  callback(&evt, dsp);
  local_irq_restore(flags);
}

HAPI_CALLBACK_ENTRY* M_getEmptyCallback() {
  for (HAPI_CALLBACK_ENTRY& e : gCallbacks) {
    if (!e.inUse) return &e;
  }
  return nullptr;
}

void enqueueTcb(HAPI_TCB* tcb) {
  tcb->next = nullptr;
  tcb->prev = gTcbTail;
  if (gTcbTail != nullptr) {
    gTcbTail->next = tcb;
  } else {
    gTcbHead = tcb;
  }
  gTcbTail = tcb;
}

void dequeueTcb(HAPI_TCB* tcb) {
  if (tcb->prev != nullptr) {
    tcb->prev->next = tcb->next;
  } else if (gTcbHead == tcb) {
    gTcbHead = tcb->next;
  }
  if (tcb->next != nullptr) {
    tcb->next->prev = tcb->prev;
  } else if (gTcbTail == tcb) {
    gTcbTail = tcb->prev;
  }
  tcb->next = tcb->prev = nullptr;
}

void PrintCommandLine(const char* what, uint16_t cmd, uint16_t handle, uint16_t op1, uint16_t op2, int status) {
  lhapiErrorPrint("%s", kStars);
  lhapiErrorPrint("%s", what);
  lhapiErrorPrint("Command: 0x%x   handle 0x%x  op1: 0x%x\t, op2: 0x%x, status 0x%x\n", cmd, handle, op1, op2,
                  status);
  lhapiErrorPrint("%s", kStars);
}

// A command to the resource manager of dsp, waited for: 0, its failure
// status, or 0xFFFF.
int sendCmdToResman(uint16_t cmd, uint16_t op1, uint16_t op2, void* data, int dsp) {
  HAPI_TCB* tcb = hapiTcbAllocate(1);
  if (tcb == nullptr) {
    M_ErrorEvent(HHAPI_TCB_NONE_FREE, 0);
    return HAPI_RESMAN_FAILED;
  }
  const uint16_t handle = HAPI_HANDLE(dsp, HAPIRESMAN);
  HAPI_CMD rec{};
  rec.hsxdevhdl = handle;
  rec.hsxcmd = cmd;
  rec.hsxop1 = op1;
  if (HSF_IS_STD(cmd)) {
    rec.hsxformat = HAPI_FORMAT_STD;
    rec.hsxop2.val = op2;
  } else {
    rec.hsxformat = HAPI_FORMAT_EXT;
    rec.hsxop2.ref = data;
  }
  tcb->cmdp = &rec;
  int sent;
  if (HSF_IS_STD(cmd)) {
    sent = LDX_QueueStdObdMsg(handle, cmd, op1, op2, 0, kRmServiceId, tcb->transId, LDX_MsgFlagSync);
  } else {
    sent = LDX_QueueExtObdMsg(handle, cmd, data, op1, 0, kRmServiceId, tcb->transId, LDX_MsgFlagSync,
                              LDX_EXTDATA_TAG_RM);
  }
  const BOS_STATUS waited = sent == 0 ? lhapiOsSemTake(tcb->semHandle, HAPI_RESPONSE_TIMEOUT_MS) : BOS_STATUS_ERR;
  if (waited != BOS_STATUS_OK) {
    hapiTcbFree(tcb);
    PrintCommandLine("HAPI ERROR: sema4Take failed!\n", cmd, handle, op1, op2, waited);
    return HAPI_RESMAN_FAILED;
  }
  const uint16_t status = tcb->status;
  hapiTcbFree(tcb);
  if (status != HAPISUCCESS) {
    PrintCommandLine("HAPI ERROR: hapi command Failed!\n", cmd, handle, op1, op2, status);
    return status;
  }
  return 0;
}

bool DspValid(int dsp) { return dsp >= 0 && dsp < HAPI_MAX_DSPS; }

// An extended command's data block is there for its length.
bool DataPresent(const HAPI_CMD* cmd) {
  return cmd->hsxformat != HAPI_FORMAT_EXT || cmd->hsxop1 == 0 || cmd->hsxop2.ref != nullptr;
}

uint16_t openVhd(uint16_t type, HAPICALLBACK callback, int dsp) {
  if (!DspValid(dsp)) {
    M_ErrorEvent(HHAPI_DSPNUM_INVALID, static_cast<uint16_t>(dsp));
    return HAPI_NO_DEVICE;
  }
  unsigned long flags;
  local_irq_save(flags);
  int vhdIndex = 0;
  while (vhdIndex < XCFG_VHD_MAX_INSTANCES && gVhdState[dsp][vhdIndex] != HAPI_DEV_CLOSED) vhdIndex++;
  XCHG_ASSERT(vhdIndex < XCFG_VHD_MAX_INSTANCES);
  if (vhdIndex >= XCFG_VHD_MAX_INSTANCES) {
    local_irq_restore(flags);
    return HAPI_NO_DEVICE;
  }
  gVhdState[dsp][vhdIndex] = HAPI_DEV_OPENING;
  local_irq_restore(flags);

  const uint16_t handle = HAPI_HANDLE(dsp, HAPIVHD0 + vhdIndex);
  uint16_t block[kOpenVhdBlockLen / 2] = {handle, type};
  if (sendCmdToResman(HAPI_RM_OPEN_VHD_CMD, kOpenVhdBlockLen, 0, block, dsp) != 0) {
    local_irq_save(flags);
    gVhdState[dsp][vhdIndex] = HAPI_DEV_CLOSED;
    local_irq_restore(flags);
    return HAPI_NO_DEVICE;
  }
  local_irq_save(flags);
  gVhdState[dsp][vhdIndex] = HAPI_DEV_OPEN;
  local_irq_restore(flags);
  if (hapiCallbackRegister(handle, callback) != 0) ErrorToCallback(callback, HHAPI_CBK_REG_FAIL, dsp);
  return handle;
}

uint16_t openHalDevice(int halIndex, int dsp) {
  if (!DspValid(dsp)) {
    M_ErrorEvent(HHAPI_DSPNUM_INVALID, static_cast<uint16_t>(dsp));
    return HAPI_NO_DEVICE;
  }
  if (halIndex < 0 || halIndex >= HAPI_NUM_HAL_DEVICES) return HAPI_NO_DEVICE;
  const uint16_t handle = HAPI_HANDLE(dsp, halIndex);
  unsigned long flags;
  local_irq_save(flags);
  if (gHalState[dsp][halIndex] == HAPI_DEV_OPEN) {
    local_irq_restore(flags);
    return handle;
  }
  gHalState[dsp][halIndex] = HAPI_DEV_OPENING;
  local_irq_restore(flags);
  const int rc = sendCmdToResman(HAPI_RM_OPEN_HAL_CMD, handle, static_cast<uint16_t>(halIndex), nullptr, dsp);
  local_irq_save(flags);
  gHalState[dsp][halIndex] = rc == 0 ? HAPI_DEV_OPEN : HAPI_DEV_CLOSED;
  local_irq_restore(flags);
  return rc == 0 ? handle : HAPI_NO_DEVICE;
}

// The checks both command paths make; false refuses the command.
bool CommandAllowed(const HAPI_CMD* cmd, int dspNum) {
  if (gApiState != HAPI_STATE_INIT) {
    M_ErrorEvent(HHAPI_DSPNUM_UNAVAILABLE, static_cast<uint16_t>(dspNum));
    return false;
  }
  if (cmd == nullptr) return false;
  const uint16_t dev = HAPI_DEV_OF(cmd->hsxdevhdl);
  if (dev == HAPI_NO_DEVICE) return false;
  if (dev > HAPIRESMAN) {
    const int dsp = HAPI_DSP_OF(cmd->hsxdevhdl);
    if (!DspValid(dsp) || !IsVhdDev(dev)) return false;
    unsigned long flags;
    local_irq_save(flags);
    const bool open = gVhdState[dsp][dev - HAPIVHD0] == HAPI_DEV_OPEN;
    local_irq_restore(flags);
    if (!open) return false;
  }
  return true;
}

// Copies the response into the command being answered.
void CompleteResponse(HAPI_TCB* tcb, const LDX_SOCKET_MSG* msg) {
  tcb->status = StatusOf(msg);
  HAPI_CMD* cmd = tcb->cmdp;
  if (cmd != nullptr) {
    if (cmd->hsxformat == HAPI_FORMAT_STD) {
      cmd->hsxop1 = msg->msg.std.op1;
      cmd->hsxop2.val = msg->msg.std.op2;
    } else {
      const uint16_t len = HSF_IS_EXT(msg->msg.ext.header) ? msg->msg.ext.len : 0;
      if (cmd->hsxop1 > len) {
        cmd->hsxop1 = len;
      } else if (cmd->hsxop1 < len) {
        tcb->status = HAPI_STATUS_TRUNCATED;
      }
      if (cmd->hsxop1 != 0) {
        HAPI_EVT response{};
        response.hsxop2.ref = msg->msg.ext.bufp;
        XCHG_ASSERT(response.hsxop2.ref != NULL);
        if (response.hsxop2.ref != nullptr && cmd->hsxop2.ref != nullptr) {
          LDX_LinearizeData(response.hsxop2.ref, cmd->hsxop2.ref, cmd->hsxop1, 0, 0, 0);
        }
      }
    }
  }
  const BOS_STATUS status = lhapiOsSemGive(tcb->semHandle);
  XCHG_ASSERT(status == HAPISUCCESS);
}

void HHA_ProcessMessages(uint16_t handle, LDX_SOCKET_MSG* msg) {
  HAPI_CALLBACK_ENTRY* entry = hapiCallbackFind(handle);
  if (entry == nullptr || entry->callback == nullptr) return;
  HAPI_EVT evt{};
  if (msg->msgFlags & LDX_MsgFlagIngressData) {
    const uint32_t kind = DataKind(msg);
    if ((kind & kDeliveredKinds) == 0) return;
    convertIbdToHapiEvt(handle, msg, &evt);
    if (kind & LDX_DATA_PREAMBLE) {
      const uint16_t len = msg->msg.ext.len;
      if (len > sizeof(gLinearBuf) || msg->msg.ext.bufp == nullptr) return;
      LDX_LinearizeData(msg->msg.ext.bufp, gLinearBuf, len, kVideoRtpHdrLen, 0, 1);
      evt.hsxop2.ref = gLinearBuf;
    }
    if (kind & LDX_DATA_VOICE_PACKET) {
      evt.hsxevt = HAPI_NET_INGRESSPACKET_EVT;
    } else if (kind & LDX_DATA_RTP) {
      evt.hsxevt = HAPI_NET_INGRESS_RTP_EVT;
    } else if (kind & LDX_DATA_VIDEO_RTP) {
      evt.hsxevt = HAPI_NET_INGRESS_VIDEO_RTP_EVT;
    } else if (kind & LDX_DATA_RTCP) {
      evt.hsxevt = HAPI_NET_INGRESS_RTCP_EVT;
    } else {
      evt.hsxevt = HAPI_SRV17_INGRESS_PACKET_EVT;
    }
    evt.hsxformat = HAPI_EVT_FORMAT_EXT;
    entry->callback(&evt, 0);
    return;
  }
  convertObdToHapiEvt(handle, msg, &evt);
  if (msg->msgFlags & LDX_MsgFlagResponse) {
    HAPI_TCB* tcb = tcbFindTransId(msg->transId);
    if (tcb == nullptr) return;
    entry->callback(&evt, 0);
    CompleteResponse(tcb, msg);
    return;
  }
  entry->callback(&evt, 0);
}

}  // namespace

// ---- callbacks ---------------------------------------------------------------------

void hapiCallbackInit() { hapiCallbackFreeAll(); }

int hapiCallbackRegister(uint16_t handle, HAPICALLBACK callback) {
  unsigned long flags;
  local_irq_save(flags);
  HAPI_CALLBACK_ENTRY* entry = nullptr;
  for (HAPI_CALLBACK_ENTRY& e : gCallbacks) {
    if (e.inUse && e.handle == handle) entry = &e;
  }
  if (entry == nullptr) entry = M_getEmptyCallback();
  if (entry == nullptr) {
    local_irq_restore(flags);
    return -1;
  }
  entry->callback = callback;
  entry->handle = handle;
  entry->inUse = 1;
  local_irq_restore(flags);
  return 0;
}

HAPI_CALLBACK_ENTRY* hapiCallbackFind(uint16_t handle) {
  unsigned long flags;
  local_irq_save(flags);
  const uint16_t key = HAPI_DEV_OF(handle) <= HAPIRESMAN ? static_cast<uint16_t>(HAPIRESMAN) : handle;
  HAPI_CALLBACK_ENTRY* found = nullptr;
  for (HAPI_CALLBACK_ENTRY& e : gCallbacks) {
    if (e.inUse && e.handle == key) {
      found = &e;
      break;
    }
  }
  // Without the resource manager's entry a handle of its range has its own.
  for (HAPI_CALLBACK_ENTRY& e : gCallbacks) {
    if (found != nullptr) break;
    if (e.inUse && e.handle == handle) found = &e;
  }
  local_irq_restore(flags);
  return found;
}

void hapiCallbackFree(HAPI_CALLBACK_ENTRY* entry) {
  if (entry == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  entry->inUse = 0;
  local_irq_restore(flags);
}

void hapiCallbackFreeAll() {
  unsigned long flags;
  local_irq_save(flags);
  for (HAPI_CALLBACK_ENTRY& e : gCallbacks) e = HAPI_CALLBACK_ENTRY{};
  local_irq_restore(flags);
}

// ---- transaction blocks ----------------------------------------------------------------

void hapiTcbInit() {
  unsigned long flags;
  if (!gTcbSemsCreated) {
    for (HAPI_TCB& t : gTcbs) {
      const BOS_STATUS status = lhapiOsSemCreate(&t.semHandle);
      XCHG_ASSERT(status == BOS_STATUS_OK);
    }
    gTcbSemsCreated = true;
  }
  local_irq_save(flags);
  gTcbFree = nullptr;
  gTcbHead = gTcbTail = nullptr;
  for (int i = HAPI_NUM_TCBS - 1; i >= 0; i--) {
    HAPI_TCB& t = gTcbs[i];
    t.status = 0;
    t.transId = 0;
    t.cmdp = nullptr;
    t.prev = nullptr;
    t.next = gTcbFree;
    gTcbFree = &t;
  }
  local_irq_restore(flags);
}

HAPI_TCB* hapiTcbAllocate(int synchronous) {
  XCHG_ASSERT(synchronous != 0);
  if (synchronous == 0) return nullptr;
  unsigned long flags;
  local_irq_save(flags);
  HAPI_TCB* tcb = gTcbFree;
  if (tcb != nullptr) {
    gTcbFree = tcb->next;
    tcb->transId = gNextTransId++;
    if (gNextTransId == 0) gNextTransId = 1;
    tcb->status = 0xFFFF;
    tcb->cmdp = nullptr;
    enqueueTcb(tcb);
  }
  local_irq_restore(flags);
  return tcb;
}

void hapiTcbFree(HAPI_TCB* tcb) {
  if (tcb == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  dequeueTcb(tcb);
  tcb->cmdp = nullptr;
  const BOS_STATUS status = lhapiOsSemReset(tcb->semHandle);
  XCHG_ASSERT(status == BOS_STATUS_OK);
  tcb->next = gTcbFree;
  gTcbFree = tcb;
  local_irq_restore(flags);
}

HAPI_TCB* tcbFindTransId(uint16_t transId) {
  unsigned long flags;
  local_irq_save(flags);
  HAPI_TCB* tcb = gTcbHead;
  while (tcb != nullptr && tcb->transId != transId) tcb = tcb->next;
  local_irq_restore(flags);
  return tcb;
}

int hapiTcbNumFree() {
  unsigned long flags;
  local_irq_save(flags);
  int n = 0;
  for (HAPI_TCB* t = gTcbFree; t != nullptr; t = t->next) n++;
  local_irq_restore(flags);
  return n;
}

// ---- event records ----------------------------------------------------------------------

void convertObdToHapiEvt(uint16_t handle, const LDX_SOCKET_MSG* msg, HAPI_EVT* evt) {
  evt->hsxdevhdl = handle;
  evt->hsxevt = msg->msg.std.header;
  if (HSF_IS_STD(msg->msg.std.header)) {
    evt->hsxformat = HAPI_EVT_FORMAT_STD;
    evt->hsxop1 = msg->msg.std.op1;
    evt->hsxop2.ref = nullptr;
    evt->hsxop2.val = msg->msg.std.op2;
  } else {
    evt->hsxformat = HAPI_EVT_FORMAT_EXT;
    evt->hsxop1 = msg->msg.ext.len;
    evt->hsxop2.ref = msg->msg.ext.bufp;
  }
}

void convertIbdToHapiEvt(uint16_t handle, const LDX_SOCKET_MSG* msg, HAPI_EVT* evt) {
  convertObdToHapiEvt(handle, msg, evt);
}

// ---- the API ------------------------------------------------------------------------------

int hapiInit(HAPICALLBACK callback, int dspNum) {
  if (dspNum > 15 || dspNum < 0) return -1;
  if (gApiState == HAPI_STATE_INIT) {
    // The framework keeps running; its answers need the resource manager's
    // callback again, or every later command would time out.
    hapiCallbackFreeAll();
    if (hapiCallbackRegister(HAPIRESMAN, callback) != 0) {
      ErrorToCallback(callback, HHAPI_CBK_REG_FAIL, 0);
      return -1;
    }
    return 0;
  }
  if (gApiState != HAPI_STATE_UNINIT) return -1;
  gApiState = HAPI_STATE_INIT;
  std::memset(gVhdState, HAPI_DEV_CLOSED, sizeof(gVhdState));
  std::memset(gHalState, HAPI_DEV_CLOSED, sizeof(gHalState));
  hapiTcbInit();
  hapiCallbackInit();
  LDX_HapiInit(HHA_HostMsgHandler, 0);
  if (hapiCallbackRegister(HAPIRESMAN, callback) != 0) {
    ErrorToCallback(callback, HHAPI_CBK_REG_FAIL, 0);
    return -1;
  }
  return 0;
}

void hapiTerm() {
  hapiCallbackFreeAll();
  if (gTcbSemsCreated) {
    for (HAPI_TCB& t : gTcbs) bosSemDestroy(&t.semHandle);
    gTcbSemsCreated = false;
  }
  gTcbFree = gTcbHead = gTcbTail = nullptr;
  gApiState = HAPI_STATE_UNINIT;
}

uint16_t hapiOpen(uint16_t devType, HAPICALLBACK callback, uint16_t arg) {
  if (gApiState != HAPI_STATE_INIT) {
    M_ErrorEvent(HHAPI_DSPNUM_UNAVAILABLE, arg);
    return HAPI_NO_DEVICE;
  }
  if (devType == HAPI_DEVTYPE_HAL) return openHalDevice(arg & 0xFF, arg >> 8);
  return openVhd(devType, callback, arg);
}

int hapiClose(uint16_t vhdHandle) {
  if (gApiState != HAPI_STATE_INIT) {
    M_ErrorEvent(HHAPI_DSPNUM_UNAVAILABLE, 0);
    return -1;
  }
  const int dsp = HAPI_DSP_OF(vhdHandle);
  const uint16_t dev = HAPI_DEV_OF(vhdHandle);
  if (!DspValid(dsp) || !IsVhdDev(dev)) {
    M_ErrorEvent(HHAPI_BAD_VHDHDL, vhdHandle);
    return -1;
  }
  uint8_t& state = gVhdState[dsp][dev - HAPIVHD0];
  unsigned long flags;
  local_irq_save(flags);
  state = HAPI_DEV_CLOSING;
  local_irq_restore(flags);
  const int status = sendCmdToResman(HAPI_RM_CLOSE_VHD_CMD, vhdHandle, 0, nullptr, dsp);
  if (status != 0) {
    local_irq_save(flags);
    state = HAPI_DEV_CLOSE_FAILED;
    local_irq_restore(flags);
    XCHG_ASSERT(status == 0);
    return status;
  }
  local_irq_save(flags);
  state = HAPI_DEV_CLOSED;
  local_irq_restore(flags);
  HAPI_CALLBACK_ENTRY* entry = hapiCallbackFind(vhdHandle);
  if (entry != nullptr && entry->handle == vhdHandle) hapiCallbackFree(entry);
  return 0;
}

int hapiIOctl(HAPI_CMD* cmd, int dspNum) {
  if (!CommandAllowed(cmd, dspNum)) return -1;
  if (cmd->hsxformat != HAPI_FORMAT_STD && cmd->hsxformat != HAPI_FORMAT_EXT) {
    XCHG_ASSERT(cmd->hsxformat == HAPI_FORMAT_STD || cmd->hsxformat == HAPI_FORMAT_EXT);
    return -1;
  }
  if (cmd->hsxcmd == HAPI_NET_EGRESSPACKET_CMD) {
    XCHG_ASSERT(cmd->hsxcmd != HAPI_NET_EGRESSPACKET_CMD);
    return -1;
  }
  if (!DataPresent(cmd)) return -1;
  HAPI_TCB* tcb = hapiTcbAllocate(1);
  if (tcb == nullptr) {
    M_ErrorEvent(HHAPI_TCB_NONE_FREE, 0);
    return -1;
  }
  {
    const BOS_STATUS status = lhapiOsSemReset(tcb->semHandle);
    XCHG_ASSERT(status == BOS_STATUS_OK);
  }
  tcb->cmdp = cmd;
  const uint32_t msgFlags = LDX_MsgFlagPriority | LDX_MsgFlagSync;
  int sent;
  if (cmd->hsxformat == HAPI_FORMAT_STD) {
    sent = LDX_QueueStdObdMsg(cmd->hsxdevhdl, cmd->hsxcmd, cmd->hsxop1, cmd->hsxop2.val, 0, ServiceOf(cmd->hsxcmd),
                              tcb->transId, msgFlags);
  } else {
    sent = LDX_QueueExtObdMsg(cmd->hsxdevhdl, cmd->hsxcmd, cmd->hsxop2.ref, cmd->hsxop1, 0, ServiceOf(cmd->hsxcmd),
                              tcb->transId, msgFlags, LDX_EXTDATA_TAG_HOST);
  }
  const BOS_STATUS waited = sent == 0 ? lhapiOsSemTake(tcb->semHandle, HAPI_RESPONSE_TIMEOUT_MS) : BOS_STATUS_ERR;
  if (waited != BOS_STATUS_OK) {
    hapiTcbFree(tcb);
    lhapiErrorPrint("%s", kStars);
    lhapiErrorPrint("hapiIOctl ERROR: Command response Sema4Take failed\n");
    lhapiErrorPrint("Command: 0x%x   handle 0x%x  op1: 0x%x\t, op2: 0x%x, status  0x%x\n", cmd->hsxcmd,
                    cmd->hsxdevhdl, cmd->hsxop1, cmd->hsxop2.val, waited);
    return -1;
  }
  const uint16_t status = tcb->status;
  if (status != HAPISUCCESS) {
    lhapiErrorPrint("hapiIOctl: Command Failed 0x%x   handle 0x%x  op1: 0x%x\t, op2: 0x%x, return code 0x%x\n",
                    cmd->hsxcmd, cmd->hsxdevhdl, cmd->hsxop1, cmd->hsxop2.val, status);
  }
  hapiTcbFree(tcb);
  return static_cast<int16_t>(status);
}

int hapiAsyncIOctl(HAPI_CMD* cmd, int dspNum) {
  if (!CommandAllowed(cmd, dspNum)) return -1;
  const uint16_t svc = ServiceOf(cmd->hsxcmd);
  if (cmd->hsxformat == HAPI_FORMAT_STD) {
    if (!LDX_PeekMsgPool()) return HAPI_ASYNC_NO_MSG;
    const int sent =
        LDX_QueueStdObdMsg(cmd->hsxdevhdl, cmd->hsxcmd, cmd->hsxop1, cmd->hsxop2.val, 0, svc, 0, LDX_MsgFlagPriority);
    return sent == 0 ? 0 : HAPI_ASYNC_NO_MSG;
  }
  if (cmd->hsxformat != HAPI_FORMAT_EXT || !DataPresent(cmd)) return -1;
  if (!LDX_PeekMsgPool() || !LDX_PeekExtMsgPool(cmd->hsxop1)) return HAPI_ASYNC_NO_MSG_OR_DATA;
  XCHG_ASSERT(cmd->hsxdevhdl >= HAPIVHD0);
  if (!IsVhdDev(HAPI_DEV_OF(cmd->hsxdevhdl))) return -1;
  uint32_t kind = 0;
  switch (cmd->hsxcmd) {
    case HAPI_NET_EGRESSPACKET_CMD:
      kind = LDX_DATA_VOICE_PACKET;
      break;
    case HAPI_NET_EGRESS_RTP_CMD:
      kind = LDX_DATA_RTP;
      break;
    case HAPI_NET_EGRESS_RTCP_CMD:
      kind = LDX_DATA_RTCP;
      break;
    case HAPI_NET_EGRESS_VIDEO_RTP_CMD:
      kind = LDX_DATA_VIDEO_RTP | LDX_DATA_PREAMBLE;
      break;
    case HAPI_SRV17_EGRESS_PACKET_CMD:
      kind = LDX_DATA_SERVICE17_PACKET;
      break;
    default:
      break;
  }
  const uint32_t dataFlags = LDX_MsgFlagEgressData | LDX_MsgFlagPriority;
  int sent;
  if (kind & LDX_DATA_PREAMBLE) {
    sent = LDX_QueueExtIbdMsg_Pad(cmd->hsxdevhdl, 0, cmd->hsxop2.ref, 0, cmd->hsxop1, kind, dataFlags,
                                  LDX_EXTDATA_TAG_HOST);
  } else if (kind != 0) {
    sent = LDX_QueueExtIbdMsg(cmd->hsxdevhdl, 0, cmd->hsxop2.ref, cmd->hsxop1, kind, dataFlags, LDX_EXTDATA_TAG_HOST);
  } else {
    sent = LDX_QueueExtObdMsg(cmd->hsxdevhdl, cmd->hsxcmd, cmd->hsxop2.ref, cmd->hsxop1, 0, svc, 0,
                              LDX_MsgFlagPriority, LDX_EXTDATA_TAG_HOST);
  }
  return sent == 0 ? 0 : HAPI_ASYNC_NO_MSG_OR_DATA;
}

int hapiMultiIOctl() { return -1; }

void HHA_HostMsgHandler(uint16_t handle, LDX_SOCKET_MSG* msg) {
  if (msg == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  HHA_ProcessMessages(handle, msg);
  LDX_FreeSocketMsg_Unprotected(msg);
  local_irq_restore(flags);
}

int hapiState() { return gApiState; }

int hapiVhdState(int dspNum, int vhdIndex) {
  if (!DspValid(dspNum) || vhdIndex < 0 || vhdIndex >= XCFG_VHD_MAX_INSTANCES) return -1;
  return gVhdState[dspNum][vhdIndex];
}

int hapiHalState(int dspNum, int halIndex) {
  if (!DspValid(dspNum) || halIndex < 0 || halIndex >= HAPI_NUM_HAL_DEVICES) return -1;
  return gHalState[dspNum][halIndex];
}
