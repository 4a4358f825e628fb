#include "kvd/framework/vhd/vhd.h"

#include <cstring>

#include "kvd/framework/knl/knl.h"
#include "kvd/framework/ldx/ldx_socket.h"
#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

VHD_INSTANCE VHD_gInstance[VHD_NUM_INSTANCES];
const uint32_t VHD_gNumInstances = VHD_NUM_INSTANCES;
LDX_IBD_SEND_FN VHD_gIbdSend = nullptr;

namespace {

constexpr int16_t kClassStep = 4096;
constexpr uint32_t kWideband = LDX_DATA_WB_AUDIO;

// The media buffer of the running thread: its start, and the guard's place.
char* gRunBuffer = nullptr;

uint32_t GuardOffset(uint16_t mediaQSize) { return (mediaQSize + 1u) & ~1u; }

bool LDX_isValidMedq(const LDX_MEDQ* medq, uint16_t mediaQSize) {
  if (medq == nullptr || gRunBuffer == nullptr) return false;
  uint16_t guard;
  std::memcpy(&guard, gRunBuffer + GuardOffset(mediaQSize), sizeof(guard));
  return guard == VHD_MEDQ_GUARD;
}

// Inside a device thread's run (not the resource manager's, not outside).
bool InDeviceThread() {
  LDX_SOCKET* cur = LDX_gSocketContext.curSocket;
  return cur != nullptr && cur != LDX_RmSocketContext();
}

// The thread part: requested from inside a device thread, applied now from
// the resource manager (or outside any thread).
void SetFrameSize(VHD_INSTANCE* inst, LDX_MEDQ* medq, uint16_t frameSize, int classSign) {
  if (medq == nullptr || medq->thread == nullptr) return;
  if (frameSize == VHD_FRAMESIZE_RESTORE) {
    if (medq->curFrameSize != 0) return;
    frameSize = medq->prevFrameSize;
  }
  const int cls = classSign * (inst->type->priorityClass + 1);
  const int16_t priority = static_cast<int16_t>(cls * kClassStep - frameSize);
  KNL_THREAD* thread = medq->thread;
  unsigned long flags;
  local_irq_save(flags);
  if (InDeviceThread()) {
    thread->changeRequests |= KNL_CHANGE_FRAMESIZE;
    thread->requestedFrameSize = frameSize;
    if (frameSize != 0) {
      thread->changeRequests |= KNL_CHANGE_PRIORITY;
      thread->requestedPriority = priority;
    }
  } else {
    KNL_SetThreadFrameSize(thread, frameSize);
    if (frameSize != 0) KNL_SetThreadPriority_Unprotected(thread, priority);
  }
  medq->prevFrameSize = medq->curFrameSize;
  medq->curFrameSize = frameSize;
  local_irq_restore(flags);
}

void SetFrameSizeAndMode(uint16_t handle, uint16_t frameSize, uint16_t mode, bool ingress) {
  VHD_INSTANCE* inst = VHD_GetInstance(handle);
  if (inst == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return;
  }
  const LDX_SOCKET_CFG* cfg = inst->type->socketCfg;
  if (cfg->flags & (ingress ? LDX_SOCKCFG_NO_INGRESS : LDX_SOCKCFG_NO_EGRESS)) return;
  LDX_MEDQ* medq = ingress ? inst->socket->ingressMedq : inst->socket->egressMedq;
  if (medq == nullptr) return;
  unsigned long flags;
  local_irq_save(flags);
  if (mode != VHD_MODE_UNCHANGED) medq->mode = mode;
  uint32_t mask = ingress ? cfg->ingressDataMask : cfg->egressDataMask;
  if (medq->mode == VHD_MODE_SINGLE) mask &= ~kWideband;
  if (frameSize == 0) mask = 0;
  medq->dataMask = mask;
  local_irq_restore(flags);
  if (ingress) {
    setIngressFrameSize(inst, frameSize);
  } else {
    setEgressFrameSize(inst, frameSize);
  }
}

LDX_SOCKET_MSG* Deq_Unprotected(MEM_QUEUE* q) {
  if (q->count == 0) return nullptr;
  return static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(q));
}

void MovePriorityToNormal(LDX_MEDQ* medq) {
  unsigned long flags;
  local_irq_save(flags);
  while (LDX_SOCKET_MSG* msg = Deq_Unprotected(&medq->priority)) MEM_QueueEnq_Unprotected(&medq->normal, msg);
  local_irq_restore(flags);
}

// Steps 1 to 4 of a run: the socket current, the media buffer laid out, a
// pending switch step. False when no frame memory could be had.
bool BeginRun(LDX_SOCKET* socket, LDX_MEDQ* medq, uint16_t mediaQSize, uint16_t historyBytes, uint16_t direction) {
  LDX_gSocketContext.curSocket = socket;
  LDX_gSocketContext.curService = nullptr;
  LDX_gSocketContext.curDirection = direction;
  const uint16_t frameSize = medq->curFrameSize;
  MovePriorityToNormal(medq);
  LDX_ResetScratch();
  const uint32_t guardAt = GuardOffset(mediaQSize);
  auto* buf = static_cast<char*>(hsfMemAllocScratch(guardAt + sizeof(uint16_t)));
  gRunBuffer = buf;
  if (buf == nullptr) return false;
  std::memset(buf, 0, guardAt + sizeof(uint16_t));
  const uint16_t guard = VHD_MEDQ_GUARD;
  std::memcpy(buf + guardAt, &guard, sizeof(guard));
  if (historyBytes != 0 && medq->history != nullptr && historyBytes <= mediaQSize) {
    std::memcpy(buf, medq->history, historyBytes);
  }
  socket->frame = reinterpret_cast<int16_t*>(buf + historyBytes);
  socket->frame2 = medq->mode == VHD_MODE_SPLIT ? socket->frame + frameSize : nullptr;
  if (socket->ss_ctl.stepPending) LDX_SocketStackSwitchStep(socket);
  return true;
}

void SaveHistory(LDX_SOCKET* socket, LDX_MEDQ* medq, uint16_t historyBytes, uint16_t mediaQSize) {
  if (historyBytes == 0 || medq->history == nullptr || historyBytes > mediaQSize || gRunBuffer == nullptr) return;
  (void)socket;
  std::memcpy(medq->history, gRunBuffer + mediaQSize - historyBytes, historyBytes);
}

void EndRun() {
  LDX_FreeDeferred();
  LDX_gSocketContext.curSocket = nullptr;
  LDX_gSocketContext.curService = nullptr;
  gRunBuffer = nullptr;
}

// Every message left in the normal list goes to the switchboard; those no
// connection takes are freed, or (ingress, without the discard flag) given
// to the host.
void HandOnLeftovers(LDX_SOCKET* socket, LDX_MEDQ* medq, bool toHost) {
  unsigned long flags;
  local_irq_save(flags);
  while (LDX_SOCKET_MSG* msg = Deq_Unprotected(&medq->normal)) {
    if (VHD_gIbdSend != nullptr && VHD_gIbdSend(socket->handle, msg)) continue;
    if (toHost && LDX_gHostMsgCallback != nullptr) {
      LDX_gHostMsgCallback(socket->handle, msg);
    } else {
      LDX_FreeSocketMsg_Unprotected(msg);
    }
  }
  local_irq_restore(flags);
}

void RunServices(LDX_SOCKET* socket, LDX_MEDQ* medq, bool ingress) {
  const LDX_STACK_ARCHIVE* stack = socket->curStack;
  if (stack == nullptr || socket->services == nullptr) return;
  const int n = stack->numServices < socket->numServiceEntries ? stack->numServices : socket->numServiceEntries;
  for (int k = 0; k < n; k++) {
    LDX_SERVICE* service = &socket->services[ingress ? n - 1 - k : k];
    if (service->arc == nullptr) continue;
    LDX_SRV_FRAME_FN fn = ingress ? service->arc->ingressFn : service->arc->egressFn;
    if (fn == nullptr) continue;
    unsigned long flags;
    local_irq_save(flags);
    socket->pending = static_cast<uint16_t>(medq->normal.count);
    local_irq_restore(flags);
    LDX_gSocketContext.curService = service;
    fn(service->serviceData, service->arc);
  }
  LDX_gSocketContext.curService = nullptr;
}

KNL_THREAD* NewThread(KNL_THREAD_FUNC fn, VHD_INSTANCE* inst) {
  auto* thread = static_cast<KNL_THREAD*>(MEM_HeapAllocClear(&LDX_gHapiHeap, sizeof(KNL_THREAD)));
  if (thread == nullptr) return nullptr;
  KNL_InitThread(thread, fn, inst);
  thread->creditAdjust = KNL_CREDIT_NORMAL;
  return thread;
}

void FreeThread(LDX_MEDQ* medq) {
  if (medq == nullptr || medq->thread == nullptr) return;
  KNL_TermThread(medq->thread);
  MEM_HeapFree(&LDX_gHapiHeap, medq->thread);
  medq->thread = nullptr;
}

}  // namespace

void VHD_Init(LDX_IBD_SEND_FN send) {
  unsigned long flags;
  local_irq_save(flags);
  VHD_gIbdSend = send;
  for (VHD_INSTANCE& inst : VHD_gInstance) {
    inst.magic = VHD_MAGIC;
    inst.socket = nullptr;
    inst.type = nullptr;
  }
  local_irq_restore(flags);
  LDX_SetFrameSizeFns(VHD_SetIngressFrameSizeAndMode, VHD_SetEgressFrameSizeAndMode);
}

const VHD_ARCHIVE* VHD_FindArchive(uint16_t type) {
  for (const VHD_ARCHIVE& arc : VHD_gArchive) {
    if (arc.type == type) return &arc;
  }
  return nullptr;
}

VHD_INSTANCE* VHD_FindAvailableInstance() {
  for (VHD_INSTANCE& inst : VHD_gInstance) {
    if (inst.socket == nullptr) return &inst;
  }
  return nullptr;
}

VHD_INSTANCE* VHD_GetInstance(uint16_t handle) {
  for (VHD_INSTANCE& inst : VHD_gInstance) {
    if (inst.socket != nullptr && inst.socket->handle == handle) return &inst;
  }
  return nullptr;
}

int VHD_isValidInstance(const VHD_INSTANCE* instance) {
  if (instance < VHD_gInstance || instance >= VHD_gInstance + VHD_NUM_INSTANCES) return 0;
  return instance->magic == VHD_MAGIC && instance->socket != nullptr ? 1 : 0;
}

int VHD_OpenInstance(uint16_t handle, uint16_t type) {
  const VHD_ARCHIVE* arc = VHD_FindArchive(type);
  if (arc == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_DESCRIPTOR, type);
    return 0;
  }
  if (VHD_GetInstance(handle) != nullptr) {
    LDX_ErrorEvent(LDX_ERR_EXISTS, handle);
    return 0;
  }
  VHD_INSTANCE* inst = VHD_FindAvailableInstance();
  if (inst == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_SLOT, handle);
    return 0;
  }
  const LDX_SOCKET_CFG* cfg = arc->socketCfg;
  LDX_SOCKET* socket = LDX_CreateSocket(handle, cfg, 0);
  if (socket == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_SLOT, handle);
    return 0;
  }
  bool threads = true;
  if (socket->ingressMedq != nullptr) {
    socket->ingressMedq->thread = NewThread(VHD_IngressThread, inst);
    threads = threads && socket->ingressMedq->thread != nullptr;
  }
  if (socket->egressMedq != nullptr) {
    socket->egressMedq->thread = NewThread(VHD_EgressThread, inst);
    threads = threads && socket->egressMedq->thread != nullptr;
  }
  if (!threads) {
    FreeThread(socket->ingressMedq);
    FreeThread(socket->egressMedq);
    LDX_CloseSocket(socket);
    LDX_ErrorEvent(LDX_ERR_NO_HEAP, handle);
    return 0;
  }
  unsigned long flags;
  local_irq_save(flags);
  inst->type = arc;
  inst->socket = socket;
  local_irq_restore(flags);

  LDX_SOCKET* const outer = LDX_gSocketContext.curSocket;
  LDX_gSocketContext.curSocket = socket;
  LDX_SocketStartCoreServices(handle, cfg->initialStackId);
  LDX_SocketStartSwapServices(handle, cfg->initialStackId);
  LDX_gSocketContext.curSocket = outer;
  LDX_gSocketContext.curService = nullptr;

  const uint16_t mode = (cfg->flags & LDX_SOCKCFG_SPLIT_BAND) ? VHD_MODE_SPLIT : VHD_MODE_SINGLE;
  VHD_SetIngressFrameSizeAndMode(handle, VHD_FRAMESIZE_DEFAULT, mode);
  VHD_SetEgressFrameSizeAndMode(handle, VHD_FRAMESIZE_DEFAULT, mode);
  return 1;
}

void VHD_CloseInstance(uint16_t handle) {
  VHD_INSTANCE* inst = VHD_GetInstance(handle);
  if (inst == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_DESCRIPTOR, handle);
    return;
  }
  VHD_SetIngressFrameSizeAndMode(handle, 0, VHD_MODE_SINGLE);
  VHD_SetEgressFrameSizeAndMode(handle, 0, VHD_MODE_SINGLE);
  LDX_SOCKET* socket = inst->socket;
  FreeThread(socket->ingressMedq);
  FreeThread(socket->egressMedq);
  LDX_CloseSocket(socket);
  unsigned long flags;
  local_irq_save(flags);
  inst->socket = nullptr;
  inst->type = nullptr;
  local_irq_restore(flags);
}

void setIngressFrameSize(VHD_INSTANCE* instance, uint16_t frameSize) {
  if (instance == nullptr || instance->socket == nullptr) return;
  SetFrameSize(instance, instance->socket->ingressMedq, frameSize, -1);
}

void setEgressFrameSize(VHD_INSTANCE* instance, uint16_t frameSize) {
  if (instance == nullptr || instance->socket == nullptr) return;
  SetFrameSize(instance, instance->socket->egressMedq, frameSize, 1);
}

void VHD_SetIngressFrameSizeAndMode(uint16_t handle, uint16_t frameSize, uint16_t mode) {
  SetFrameSizeAndMode(handle, frameSize, mode, true);
}

void VHD_SetEgressFrameSizeAndMode(uint16_t handle, uint16_t frameSize, uint16_t mode) {
  SetFrameSizeAndMode(handle, frameSize, mode, false);
}

// The socket of a direction thread's instance; null (asserted) when the
// instance or its socket is not valid.
static LDX_SOCKET* ThreadSocket(void* instance) {
  auto* vhdInstance = static_cast<VHD_INSTANCE*>(instance);
  XCHG_ASSERT(VHD_isValidInstance( vhdInstance ));
  if (!VHD_isValidInstance(vhdInstance)) return nullptr;
  XCHG_ASSERT(LDX_isValidSocket( vhdInstance->socket ));
  if (!LDX_isValidSocket(vhdInstance->socket)) return nullptr;
  return vhdInstance->socket;
}

void VHD_IngressThread(void* instance) {
  LDX_SOCKET* socket = ThreadSocket(instance);
  if (socket == nullptr) return;
  LDX_MEDQ* medq = socket->ingressMedq;
  if (medq == nullptr) return;
  const LDX_SOCKET_CFG* cfg = socket->config;
  if (!BeginRun(socket, medq, cfg->ingressMediaQSize, cfg->ingressHistoryBytes, LDX_DIR_INGRESS)) {
    EndRun();
    return;
  }
  if (!socket->ss_ctl.stackswitchInprogress) {
    RunServices(socket, medq, true);
    HandOnLeftovers(socket, medq, (cfg->flags & LDX_SOCKCFG_DISCARD_UNTAKEN) == 0);
  }
  LDX_SocketProcessMessages(socket);
  SaveHistory(socket, medq, cfg->ingressHistoryBytes, cfg->ingressMediaQSize);
  XCHG_ASSERT(LDX_isValidMedq( medq, socket->config->ingressMediaQSize ));
  EndRun();
}

void VHD_EgressThread(void* instance) {
  LDX_SOCKET* socket = ThreadSocket(instance);
  if (socket == nullptr) return;
  LDX_MEDQ* medq = socket->egressMedq;
  if (medq == nullptr) return;
  const LDX_SOCKET_CFG* cfg = socket->config;
  if (!BeginRun(socket, medq, cfg->egressMediaQSize, cfg->egressHistoryBytes, LDX_DIR_EGRESS)) {
    EndRun();
    return;
  }
  if (!socket->ss_ctl.stackswitchInprogress) RunServices(socket, medq, false);
  LDX_SocketProcessMessages(socket);
  SaveHistory(socket, medq, cfg->egressHistoryBytes, cfg->egressMediaQSize);
  XCHG_ASSERT(LDX_isValidMedq( medq, socket->config->egressMediaQSize ));
  if (!socket->ss_ctl.stackswitchInprogress) HandOnLeftovers(socket, medq, false);
  EndRun();
}
