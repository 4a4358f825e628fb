/*
 * Runs a virtual device's socket from creation to close. LDX_SocketProcessMessages drains the
 * command queues, handing commands to the services' message functions, whose responses go back
 * into the synchronous queue. A stack switch starts in hsfStackSwitch, goes to the resource
 * manager as a message, has its services swapped by LDX_SocketStackSwitch, and ends with commands
 * to the socket that bring the requester's callback and clear the switch flags. The support calls
 * take their socket, service and direction from LDX_gSocketContext, which must be set before
 * service code runs. The socket list and the message queues are changed with interrupts off.
 */
#include "kvd/framework/ldx/ldx_socket.h"

#include <cstring>

#include "kvd/xchg_common/bos/LinuxKernel/xchgAssert.h"
#include "platform/kernel/klock.h"

namespace {

LDX_FRAMESIZE_FN gIngressFrameSizeFn = nullptr;
LDX_FRAMESIZE_FN gEgressFrameSizeFn = nullptr;

// Rounds up to a multiple of 8: 13 gives 16, and 16 stays 16. This keeps the parts carved from the
// socket's block aligned for pointers.
constexpr uint32_t R8(uint64_t n) { return static_cast<uint32_t>((n + 7) / 8 * 8); }

// Interrupts off until the end of the scope. Each object restores the state it found, so scopes
// may nest, as when LDX_CloseSocket calls LDX_FreeDeferred; a copy would restore twice.
struct IrqOff {
  unsigned long flags;
  IrqOff() { local_irq_save(flags); }
  ~IrqOff() { local_irq_restore(flags); }
  IrqOff(const IrqOff&) = delete;
  IrqOff& operator=(const IrqOff&) = delete;
};

bool HasIngress(const LDX_SOCKET_CFG* cfg) { return (cfg->flags & LDX_SOCKCFG_NO_INGRESS) == 0; }
bool HasEgress(const LDX_SOCKET_CFG* cfg) { return (cfg->flags & LDX_SOCKCFG_NO_EGRESS) == 0; }

uint16_t ServiceIdOf(const LDX_SERVICE* s) {
  return (s != nullptr && s->arc != nullptr) ? static_cast<uint16_t>(s->arc->serviceId & 0xFF) : 0;
}

LDX_SOCKET_MSG* Deq_Unprotected(MEM_QUEUE* q) {
  if (q->count == 0) return nullptr;
  return static_cast<LDX_SOCKET_MSG*>(MEM_QueueDeqNotEmpty_Unprotected(q));
}

LDX_SOCKET_MSG* Deq(MEM_QUEUE* q) {
  IrqOff off;
  return Deq_Unprotected(q);
}

void FreeMsg(LDX_SOCKET_MSG* msg) {
  IrqOff off;
  LDX_FreeSocketMsg_Unprotected(msg);
}

void DrainQueue_Unprotected(MEM_QUEUE* q) {
  while (LDX_SOCKET_MSG* m = Deq_Unprotected(q)) LDX_FreeSocketMsg_Unprotected(m);
}

// A message block, or null (with the pool's assertion) when none is free.
LDX_SOCKET_MSG* TryAlloc() {
  if (LDX_NumFreeMsgs() == 0) return nullptr;
  return LDX_AllocSocketMsg();
}

// Goes to the tail of syncQ, so LDX_SocketProcessMessages reaches it after the commands already
// waiting there.
void QueueToSelf(LDX_SOCKET* socket, uint16_t header, uint16_t dstId) {
  LDX_QueueStdObdMsg(socket->handle, header, 0, 0, 0, dstId, 0, 0);
}

// Runs fn with service as the current entry.
template <typename Fn>
void WithService(LDX_SERVICE* service, Fn fn) {
  LDX_SERVICE* saved = LDX_gSocketContext.curService;
  LDX_gSocketContext.curService = service;
  fn();
  LDX_gSocketContext.curService = saved;
}

// The exit function gets the instance data, so it must run before the data is freed. Zeroing the
// slot clears arc, the mark of a used slot, so a second call does nothing.
void ExitService(LDX_SOCKET* socket, LDX_SERVICE* service) {
  if (service->arc == nullptr) return;
  if (service->arc->exitFn != nullptr) WithService(service, [&] { service->arc->exitFn(service->serviceData); });
  if (service->serviceData != nullptr) MEM_HeapFree(&socket->heap, service->serviceData);
  std::memset(service, 0, sizeof(*service));
}

LDX_MEDQ* CurrentMedq(LDX_SOCKET* socket) {
  return LDX_gSocketContext.curDirection == LDX_DIR_INGRESS ? socket->ingressMedq : socket->egressMedq;
}

LDX_SOCKET* CurrentSocket() {
  LDX_SOCKET* s = LDX_gSocketContext.curSocket;
  return (s == nullptr || s == LDX_RmSocketContext()) ? nullptr : s;
}

}  // namespace

void LDX_SetFrameSizeFns(LDX_FRAMESIZE_FN ingress, LDX_FRAMESIZE_FN egress) {
  IrqOff off;
  gIngressFrameSizeFn = ingress;
  gEgressFrameSizeFn = egress;
}

// Allocates one cleared block and carves it, in order, into the socket, the service table, the
// private heap, the extra bytes and the media queues with their histories. config is kept by
// pointer, so it must outlive the socket. Returns null after an error event when the handle is
// reserved or taken, or when memory runs out.
LDX_SOCKET* LDX_CreateSocket(uint16_t handle, const LDX_SOCKET_CFG* config, uint32_t extraBytes) {
  if (LDX_HANDLE_INDEX(handle) <= LDX_RM_HANDLE) {
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return nullptr;
  }
  if (LDX_FindSocket(handle) != nullptr) {
    LDX_ErrorEvent(LDX_ERR_EXISTS, handle);
    return nullptr;
  }
  // The table fits the largest stack, so a switch needs no new one: stacks of 3, 7 and 5 services
  // give 7 entries.
  uint16_t n = 0;
  for (uint16_t i = 0; i < config->numStacks; ++i) {
    if (config->stacks[i].numServices > n) n = config->stacks[i].numServices;
  }
  // Each term must match a step of p below; a part carved but not counted here would run past the
  // block.
  uint64_t size = R8(sizeof(LDX_SOCKET)) + R8(uint64_t{n} * sizeof(LDX_SERVICE)) + R8(config->heapSize) +
                  R8(extraBytes);
  if (HasIngress(config)) size += R8(sizeof(LDX_MEDQ)) + R8(config->ingressHistoryBytes);
  if (HasEgress(config)) size += R8(sizeof(LDX_MEDQ)) + R8(config->egressHistoryBytes);
  char* scratchMem =
      size <= UINT32_MAX ? static_cast<char*>(MEM_HeapAllocClear(&LDX_gHapiHeap, static_cast<uint32_t>(size)))
                         : nullptr;
  if (scratchMem == nullptr) {
    xchgAssertFailed("scratchMem", __FILE__, __LINE__);
    LDX_ErrorEvent(LDX_ERR_NO_HEAP, handle);
    return nullptr;
  }
  char* p = scratchMem;
  auto* socket = reinterpret_cast<LDX_SOCKET*>(p);
  XCHG_ASSERT(socket == reinterpret_cast<LDX_SOCKET*>(scratchMem));
  p += R8(sizeof(LDX_SOCKET));
  socket->services = reinterpret_cast<LDX_SERVICE*>(p);
  socket->numServiceEntries = n;
  p += R8(uint64_t{n} * sizeof(LDX_SERVICE));
  if (config->heapSize > 0) MEM_InitHeap(&socket->heap, p, config->heapSize);
  p += R8(config->heapSize);
  socket->extra = extraBytes > 0 ? p : nullptr;
  p += R8(extraBytes);
  auto carve = [&](uint16_t historyBytes) {
    auto* q = reinterpret_cast<LDX_MEDQ*>(p);
    p += R8(sizeof(LDX_MEDQ));
    MEM_InitQueue(&q->normal);
    MEM_InitQueue(&q->priority);
    q->history = historyBytes > 0 ? p : nullptr;
    p += R8(historyBytes);
    return q;
  };
  if (HasIngress(config)) socket->ingressMedq = carve(config->ingressHistoryBytes);
  if (HasEgress(config)) socket->egressMedq = carve(config->egressHistoryBytes);
  socket->magic = LDX_SOCKET_MAGIC;
  socket->handle = handle;
  socket->config = config;
  MEM_InitQueue(&socket->syncQ);
  MEM_InitQueue(&socket->asyncQ);
  // Linked last, once its queues are ready, since the router can find the socket from here on.
  IrqOff off;
  socket->next = LDX_gSocketList;
  LDX_gSocketList = socket;
  return socket;
}

// The exit functions run while the socket is still listed and its heap intact. After that
// interrupts stay off to the end, so nothing can be queued between unlinking, draining and the
// free.
void LDX_CloseSocket(LDX_SOCKET* socket) {
  if (!LDX_isValidSocket(socket)) return;
  if (socket->curStack != nullptr) {
    for (uint16_t i = 0; i < socket->curStack->numServices && i < socket->numServiceEntries; ++i) {
      ExitService(socket, &socket->services[i]);
    }
  }
  IrqOff off;
  for (LDX_SOCKET** link = &LDX_gSocketList; *link != nullptr; link = &(*link)->next) {
    if (*link == socket) {
      *link = socket->next;
      break;
    }
  }
  LDX_FreeDeferred();
  DrainQueue_Unprotected(&socket->syncQ);
  DrainQueue_Unprotected(&socket->asyncQ);
  for (LDX_MEDQ* q : {socket->ingressMedq, socket->egressMedq}) {
    if (q == nullptr) continue;
    DrainQueue_Unprotected(&q->normal);
    DrainQueue_Unprotected(&q->priority);
  }
  if (LDX_gSocketContext.curSocket == socket) LDX_gSocketContext.curSocket = nullptr;
  socket->magic = 0;
  MEM_HeapFree(&LDX_gHapiHeap, socket);
}

const LDX_STACK_ARCHIVE* LDX_FindStackArchiveById(const LDX_SOCKET* socket, uint16_t stackId) {
  const LDX_SOCKET_CFG* cfg = socket->config;
  for (uint16_t i = 0; i < cfg->numStacks; ++i) {
    if (cfg->stacks[i].stackId == stackId) return &cfg->stacks[i];
  }
  return nullptr;
}

LDX_SERVICE* LDX_FindServiceById(LDX_SOCKET* socket, uint16_t serviceId) {
  if (socket->curStack == nullptr) return nullptr;
  for (uint16_t i = 0; i < socket->curStack->numServices && i < socket->numServiceEntries; ++i) {
    LDX_SERVICE* s = &socket->services[i];
    if (s->arc != nullptr && ServiceIdOf(s) == serviceId) return s;
  }
  return nullptr;
}

// Matches the archive's address, not its id, so a core service shared by two stacks must be listed
// with the same archive in both.
const LDX_SERVICE* LDX_FindSrvArc(const LDX_SERVICE* saved, uint16_t count, const LDX_SRV_LIST_ENTRY* entry) {
  for (uint16_t i = 0; i < count; ++i) {
    if (saved[i].arc == entry->arc) return &saved[i];
  }
  return nullptr;
}

// Overwrites the slot without an exit call, so its old service must have been stopped or saved
// first. The instance data is cleared memory from the socket's heap, or null when the archive asks
// for none.
void LDX_SrvInit(LDX_SOCKET* socket, LDX_SERVICE* service, const LDX_SRV_LIST_ENTRY* entry) {
  service->evtDstId = entry->evtDstId;
  service->arc = entry->arc;
  service->serviceData = nullptr;
  if (entry->arc->instanceSize > 0) {
    service->serviceData = MEM_HeapAllocClear(&socket->heap, entry->arc->instanceSize);
    if (service->serviceData == nullptr) {
      xchgAssertFailed("service->serviceData != NULL", __FILE__, __LINE__);
      return;
    }
  }
  if (entry->arc->initFn != nullptr) WithService(service, [&] { entry->arc->initFn(service->serviceData); });
}

namespace {

// The socket and stack for a start; errors 6 and 2.
bool Lookup(uint16_t handle, uint16_t stackId, LDX_SOCKET** socket, const LDX_STACK_ARCHIVE** stack) {
  *socket = LDX_FindSocket(handle);
  if (*socket == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return false;
  }
  *stack = LDX_FindStackArchiveById(*socket, stackId);
  if (*stack == nullptr) {
    LDX_ErrorEvent(LDX_ERR_BAD_STACK, stackId);
    return false;
  }
  return true;
}

}  // namespace

// Fills the core slots and leaves the swap slots alone. It comes before
// LDX_SocketStartSwapServices, which expects the core services in the current stack. curStack is
// set first so that lookups by id work while the init functions run.
void LDX_SocketStartCoreServices(uint16_t handle, uint16_t stackId) {
  LDX_SOCKET* socket;
  const LDX_STACK_ARCHIVE* stack;
  if (!Lookup(handle, stackId, &socket, &stack)) return;
  socket->curStack = stack;
  for (uint16_t i = 0; i < stack->numServices && i < socket->numServiceEntries; ++i) {
    if (stack->services[i].swap == LDX_SRV_CORE) LDX_SrvInit(socket, &socket->services[i], &stack->services[i]);
  }
}

// Core services keep their instance across a switch but may change slot, so their entries are
// copied aside before the table is refilled. If one moves from slot 0 to slot 2, a swap service
// may already have taken slot 0 by the time slot 2 is filled.
void LDX_SocketStartSwapServices(uint16_t handle, uint16_t stackId) {
  LDX_SOCKET* socket;
  const LDX_STACK_ARCHIVE* stack;
  if (!Lookup(handle, stackId, &socket, &stack)) return;
  const uint16_t n = socket->numServiceEntries;
  auto* core_Services = static_cast<LDX_SERVICE*>(hsfMemAllocScratch(n * sizeof(LDX_SERVICE) + 8));
  if (core_Services == nullptr) {
    xchgAssertFailed("core_Services != NULL", __FILE__, __LINE__);
    return;
  }
  uint16_t saved = 0;
  const LDX_STACK_ARCHIVE* old = socket->curStack;
  if (old != nullptr) {
    for (uint16_t i = 0; i < old->numServices && i < n; ++i) {
      if (old->services[i].swap == LDX_SRV_CORE && socket->services[i].arc != nullptr) {
        core_Services[saved++] = socket->services[i];
      }
    }
  }
  socket->curStack = stack;
  for (uint16_t i = 0; i < stack->numServices && i < n; ++i) {
    if (stack->services[i].swap != LDX_SRV_CORE) {
      LDX_SrvInit(socket, &socket->services[i], &stack->services[i]);
    } else {
      const LDX_SERVICE* service = LDX_FindSrvArc(core_Services, saved, &stack->services[i]);
      if (service == nullptr) {
        xchgAssertFailed("service != NULL", __FILE__, __LINE__);
        continue;
      }
      socket->services[i] = *service;
    }
  }
}

// Stops in reverse slot order, so a service exits before those started ahead of it. curStack stays
// as it was, because LDX_SocketStartSwapServices reads it to find the core services.
void LDX_SocketStopSwapServices(uint16_t handle) {
  LDX_SOCKET* socket = LDX_FindSocket(handle);
  if (socket == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return;
  }
  const LDX_STACK_ARCHIVE* stack = socket->curStack;
  if (stack == nullptr) return;
  for (int i = static_cast<int>(stack->numServices) - 1; i >= 0; --i) {
    if (i >= socket->numServiceEntries || stack->services[i].swap == LDX_SRV_CORE) continue;
    ExitService(socket, &socket->services[i]);
  }
}

uint16_t LDX_SocketStackSwitch(uint16_t handle, uint16_t stackId) {
  LDX_SOCKET* socket = LDX_FindSocket(handle);
  if (socket == nullptr) {
    LDX_ErrorEvent(LDX_ERR_NO_HANDLE, handle);
    return 0;
  }
  if (socket->curStack != nullptr && socket->curStack->stackId == stackId) return socket->curStack->defaultFrameSize;
  // Looked up before anything is stopped, so an unknown id leaves the running stack as it is.
  const LDX_STACK_ARCHIVE* stack = LDX_FindStackArchiveById(socket, stackId);
  if (stack == nullptr) {
    LDX_ErrorEvent(LDX_ERR_BAD_STACK, stackId);
    return 0;
  }
  LDX_SocketStopSwapServices(handle);
  LDX_SocketStartSwapServices(handle, stackId);
  LDX_QueueStdObdMsg(LDX_RM_HANDLE, LDX_CMD_SET_FRAMESIZE, handle, stack->defaultFrameSize, LDX_SRCID_NO_REPLY,
                     LDX_RM_HANDLE, 0, 0);
  return stack->defaultFrameSize;
}

// Records the requester and posts the request; the services are swapped later. switchRequested
// stays set until LDX_CMD_FINISH_SWITCH is handled, and until then it holds back asyncQ and
// refuses a second request.
void hsfStackSwitch(uint16_t stackId, LDX_SWITCH_CALLBACK callback) {
  LDX_SOCKET* socket = CurrentSocket();
  if (socket == nullptr) return;
  if (socket->ss_ctl.switchRequested) {
    xchgAssertFailed("!socket->ss_ctl.switchRequested", __FILE__, __LINE__);
    return;
  }
  LDX_SERVICE* service = LDX_gSocketContext.curService;
  socket->switchCallback = callback;
  socket->callbackArg = service != nullptr ? service->serviceData : nullptr;
  socket->requesterId = ServiceIdOf(service);
  socket->ss_ctl.switchRequested = 1;
  // Same stack: the callback runs at once, but LDX_CMD_CALLBACK_DONE must still follow, because
  // the commands it sets off are what clear switchRequested.
  if (socket->curStack != nullptr && socket->curStack->stackId == stackId) {
    if (callback != nullptr) callback(socket->callbackArg, 0);
    socket->switchCallback = nullptr;
    QueueToSelf(socket, LDX_CMD_CALLBACK_DONE, 0);
    socket->ss_ctl.stackswitchInprogress = 0;
    return;
  }
  LDX_QueueStdObdMsg(LDX_RM_HANDLE, LDX_CMD_STACK_SWITCH, socket->handle, stackId, LDX_SRCID_NO_REPLY,
                     LDX_RM_HANDLE, 0, 0);
  socket->ss_ctl.stackswitchInprogress = 1;
}

// Does nothing until LDX_CMD_SWAP_DONE has set stepPending; clearing the flag first makes the step
// run once for it.
void LDX_SocketStackSwitchStep(LDX_SOCKET* socket) {
  if (!socket->ss_ctl.stepPending) return;
  socket->ss_ctl.stepPending = 0;
  XCHG_ASSERT(socket->ss_ctl.stackswitchInprogress);
  // The requester's instance as it is now: a swap service's old instance
  // went with the old stack, and one no longer in the stack is not called.
  LDX_SERVICE* requester = LDX_FindServiceById(socket, socket->requesterId);
  if (socket->switchCallback != nullptr && requester != nullptr) {
    socket->callbackArg = requester->serviceData;
    WithService(requester, [&] { socket->switchCallback(socket->callbackArg, 0); });
  }
  socket->switchCallback = nullptr;
  // Sent even when no callback ran; without it switchRequested would stay set and asyncQ would not
  // be read again.
  QueueToSelf(socket, LDX_CMD_CALLBACK_DONE, 0);
}

void LDX_QueueResponse(LDX_SOCKET* socket, LDX_SOCKET_MSG* rsp) {
  IrqOff off;
  MEM_QueueEnq_Unprotected(&socket->syncQ, rsp);
}

// Builds the response before the call, with source and destination swapped, so the service can
// fill it in. Without a free block the service isn't called. Responses are turned away so that one
// is never answered by another. The result is 0 on each path, so the caller frees msg.
int LDX_SendMessageToService(LDX_SOCKET_MSG* msg, LDX_SERVICE* service, LDX_SOCKET* socket) {
  if (service == nullptr || service->arc == nullptr || (msg->msgFlags & LDX_MsgFlagResponse)) return 0;
  LDX_SOCKET_MSG* rsp = TryAlloc();
  if (rsp == nullptr) return 0;
  rsp->dstId = msg->srcId;
  rsp->srcId = ServiceIdOf(service);
  rsp->transId = msg->transId;
  rsp->msgFlags = LDX_MsgFlagCtrl | LDX_MsgFlagResponse;
  int status = LDX_SRV_UNSUPPORTED;
  if (service->arc->msgFn != nullptr) {
    WithService(service, [&] { status = service->arc->msgFn(service->serviceData, msg, rsp); });
  }
  // Header 0 means the service wrote no response of its own: a success then repeats the command's
  // header, and any other status sends the whole head back.
  if (rsp->msg.std.header == 0) {
    if (status != LDX_SRV_OK) {
      rsp->msg = msg->msg;
      // The command's data goes with the command: the response holds a
      // reference of its own, so it stays valid until the response is freed.
      if (HSF_IS_EXT(msg->msg.ext.header) && (msg->msgFlags & LDX_MsgFlagExtData)) {
        IrqOff off;
        LDX_AddExtDataRef_Unprotected(msg);
        rsp->msgFlags |= msg->msgFlags & (LDX_MsgFlagExtData | LDX_MsgFlagExtDataWithSrcHeader);
      }
    } else {
      rsp->msg.std.header = msg->msg.std.header;
    }
  }
  // The service now owns rsp, its head already filled in, and passes it to LDX_QueueResponse
  // later; no status bits are set here.
  if (status == LDX_SRV_DEFERRED) return 0;
  // Bit 8 is a data flag, not part of the status, so the lowest status bit is masked off:
  // LDX_SRV_UNSUPPORTED, 3, becomes 0x300, is cut to 0x200 and reads back as 2.
  rsp->msgFlags |= LDX_StatusFlags(status);
  if (status != LDX_SRV_OK || (msg->msgFlags & LDX_MsgFlagSync)) {
    LDX_QueueResponse(socket, rsp);
  } else {
    FreeMsg(rsp);
  }
  return 0;
}

int LDX_SocketProcessMessage(LDX_SOCKET* socket, LDX_SOCKET_MSG* msg, int* keep) {
  *keep = 0;
  // Destination 0 is the host. Its callback runs with interrupts off and takes over the message,
  // hence *keep; with no callback installed the caller frees it.
  if (msg->dstId == 0) {
    IrqOff off;
    if (LDX_gHostMsgCallback != nullptr) {
      LDX_gHostMsgCallback(socket->handle, msg);
      *keep = 1;
    }
    return 1;
  }
  LDX_SendMessageToService(msg, LDX_FindServiceById(socket, msg->dstId), socket);
  return 1;
}

int LDX_SocketProcessCustomMessage(LDX_SOCKET* socket, LDX_SOCKET_MSG* msg, int* keep) {
  *keep = 0;
  // A response can carry the same header as its command and would run the switch step again.
  if (msg->msgFlags & LDX_MsgFlagResponse) return 0;
  switch (msg->msg.std.header) {
    // The end of a switch goes through LDX_CMD_CALLBACK_DONE, LDX_CMD_FINISH_SWITCH and
    // LDX_CMD_SWITCH_COMPLETE, each queued by the one before, so commands already in syncQ are
    // handled in between.
    case LDX_CMD_CALLBACK_DONE:
      QueueToSelf(socket, LDX_CMD_FINISH_SWITCH, 0);
      break;
    case LDX_CMD_FINISH_SWITCH:
      socket->ss_ctl.stackswitchInprogress = 0;
      socket->ss_ctl.switchRequested = 0;
      QueueToSelf(socket, LDX_CMD_SWITCH_COMPLETE, socket->requesterId);
      break;
    case LDX_CMD_SWAP_DONE:
      socket->ss_ctl.stepPending = 1;
      break;
    default:
      return 0;
  }
  if (msg->msgFlags & LDX_MsgFlagSync) {
    LDX_SOCKET_MSG* rsp = TryAlloc();
    if (rsp != nullptr) {
      rsp->msg.std.header = msg->msg.std.header;
      rsp->srcId = msg->dstId;
      rsp->dstId = 0;
      rsp->transId = msg->transId;
      rsp->msgFlags = LDX_MsgFlagCtrl | LDX_MsgFlagResponse;
      LDX_QueueResponse(socket, rsp);
    }
  }
  return 1;
}

void LDX_SocketProcessMessages(LDX_SOCKET* socket) {
  // Tested before every message, since handling one may call hsfStackSwitch; the rest then wait.
  // syncQ below is drained regardless, because the switch's own commands travel there.
  while (!socket->ss_ctl.switchRequested) {
    LDX_SOCKET_MSG* msg = Deq(&socket->asyncQ);
    if (msg == nullptr) break;
    int keep = 0;
    LDX_SocketProcessMessage(socket, msg, &keep);
    if (!keep) FreeMsg(msg);
  }
  while (LDX_SOCKET_MSG* msg = Deq(&socket->syncQ)) {
    int keep = 0;
    if (!LDX_SocketProcessCustomMessage(socket, msg, &keep)) LDX_SocketProcessMessage(socket, msg, &keep);
    if (!keep) FreeMsg(msg);
  }
}

void LDX_FreeDeferred() {
  IrqOff off;
  for (uint32_t i = 0; i < LDX_gSocketContext.numDeferred; ++i) {
    LDX_FreeExtData_Unprotected(LDX_gSocketContext.deferredFree[i]);
  }
  LDX_gSocketContext.numDeferred = 0;
}

// Makes the whole scratch area free again, so no pointer from hsfMemAllocScratch may be used past
// this call.
void LDX_ResetScratch() {
  IrqOff off;
  LDX_gHapiScratch.nextp = LDX_gHapiScratch.startp;
}

// ---- service support calls ----

void LDX_QueueMsgInServices(const LDX_MSG_HEAD* head, int control, uint32_t kind, uint32_t flags) {
  LDX_SOCKET* socket = CurrentSocket();
  if (socket == nullptr) return;
  LDX_SOCKET_MSG* datamsg = TryAlloc();
  if (datamsg == nullptr) {
    xchgAssertFailed("( datamsg = LDX_AllocSocketMsg() ) != ((void *)0)", __FILE__, __LINE__);
    return;
  }
  datamsg->msg = *head;
  datamsg->msgFlags = flags;
  if (control) {
    const LDX_SERVICE* service = LDX_gSocketContext.curService;
    datamsg->msgFlags |= LDX_MsgFlagCtrl;
    datamsg->srcId = ServiceIdOf(service);
    // The high byte names the service: 0x1180 goes to service 0x11. With the event bit, as in
    // 0x1140, the current service's event destination replaces it.
    datamsg->dstId = static_cast<uint16_t>(head->std.header >> 8);
    if ((head->std.header & HSF_EVT_BIT) && service != nullptr) datamsg->dstId = service->evtDstId;
    LDX_QueueResponse(socket, datamsg);
    return;
  }
  LDX_SetMsgDataKind(datamsg, kind);
  const bool ingress = LDX_gSocketContext.curDirection == LDX_DIR_INGRESS;
  datamsg->msgFlags |= ingress ? LDX_MsgFlagIngressData : LDX_MsgFlagEgressData;
  // Goes straight to the normal list, past the data mask test that LDX_QueueMsg applies. pending
  // isn't raised, so the message stays outside the window hsfIbdPeekOrRecv searches.
  LDX_MEDQ* q = ingress ? socket->ingressMedq : socket->egressMedq;
  IrqOff off;
  if (q == nullptr) {
    LDX_FreeSocketMsg_Unprotected(datamsg);
  } else {
    MEM_QueueEnq_Unprotected(&q->normal, datamsg);
  }
}

uint32_t hsfIbdPeekOrRecv(uint32_t mask, LDX_MSG_HEAD* head, uint16_t index, int mode) {
  LDX_SOCKET* socket = CurrentSocket();
  if (socket == nullptr) return 0;
  LDX_MEDQ* q = CurrentMedq(socket);
  if (q == nullptr) return 0;
  IrqOff off;
  MEM_BLOCK_HDR* prev = nullptr;
  MEM_BLOCK_HDR* h = q->normal.headPtr;
  uint16_t matched = 0;
  // The search stops after pending messages, so later arrivals are left alone. With mask 0x2,
  // index 1 and kinds 0x2, 0x40, 0x2, the third message is taken, since matched counts matching
  // kinds alone.
  for (uint16_t i = 0; i < socket->pending && h != nullptr; ++i, prev = h, h = h->nextp) {
    auto* msg = static_cast<LDX_SOCKET_MSG*>(MEM_HdrBlock(h));
    const uint32_t kind = LDX_MsgDataKind(msg);
    if ((kind & mask) == 0 || matched++ != index) continue;
    *head = msg->msg;
    if (mode == HSF_PEEK) return kind;
    // Unlinked from the normal list.
    if (prev == nullptr) {
      q->normal.headPtr = h->nextp;
    } else {
      prev->nextp = h->nextp;
    }
    if (q->normal.tailPtr == h) q->normal.tailPtr = prev;
    h->nextp = nullptr;
    q->normal.count--;
    // Without this a message from beyond the window would slip into it.
    socket->pending--;
    // The data must outlive the message block. HSF_RECV lists it for LDX_FreeDeferred,
    // HSF_RECV_KEEP leaves it to the caller, and clearing the flag stops the free below from
    // releasing it too.
    if (msg->msgFlags & LDX_MsgFlagExtData) {
      if (mode == HSF_RECV) {
        if (LDX_gSocketContext.numDeferred < LDX_DEFERRED_FREE_MAX) {
          LDX_gSocketContext.deferredFree[LDX_gSocketContext.numDeferred++] = msg->msg.ext.bufp;
        } else {
          xchgAssertFailed("numDeferred < LDX_DEFERRED_FREE_MAX", __FILE__, __LINE__);
        }
      } else {
        XCHG_ASSERT(msg->msgFlags & LDX_MsgFlagExtDataWithSrcHeader);
      }
      msg->msgFlags &= ~static_cast<uint32_t>(LDX_MsgFlagExtData);
    }
    LDX_FreeSocketMsg_Unprotected(msg);
    return kind;
  }
  return 0;
}

void* hsfMemAllocScratch(uint32_t bytes) {
  void* scratch = MEM_ScratchAlloc(&LDX_gHapiScratch, bytes);
  if (scratch == nullptr) xchgAssertFailed("scratch", __FILE__, __LINE__);
  return scratch;
}

// Adds in 32 bits and saturates: 30000 + 10000 gives 32767 instead of wrapping to -25536.
void hsfMedqAdd(int16_t* dst, const int16_t* src, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    int32_t v = static_cast<int32_t>(dst[i]) + src[i];
    if (v > INT16_MAX) v = INT16_MAX;
    if (v < INT16_MIN) v = INT16_MIN;
    dst[i] = static_cast<int16_t>(v);
  }
}

void hsfModeAndFramePeriodSet(uint16_t frameSize, uint16_t mode) {
  LDX_SOCKET* socket = CurrentSocket();
  if (socket == nullptr) return;
  LDX_FRAMESIZE_FN fn = LDX_gSocketContext.curDirection == LDX_DIR_INGRESS ? gIngressFrameSizeFn : gEgressFrameSizeFn;
  if (fn != nullptr) fn(socket->handle, frameSize, mode);
}
