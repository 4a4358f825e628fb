// SPG's NSAPI table and state machine.
#include "handset_app/PROT/spv/spvgcall/spg.h"

#include <cstring>
#include <vector>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/trace/trace.h"

namespace {

// One set of working data serves all the handlers. The QoS sets, the cause and the pending request
// exist once, not per table entry, and a new activation request overwrites req_qos and min_qos.
struct SpgData {
  SpgNsapi table[kSpgNsapiCount];
  // Number of table entries that are not free. An activation request raises it and Free lowers it,
  // so an entry should go back to kSpgFree only through Free or ClearTable, or the count drifts.
  uint8_t allocated = 0;
  uint8_t aborting_count = 0;
  // NSAPIs whose deactivation the application has asked for, oldest first. Their owners have been
  // answered when the NSAPI is queued, so later answers about them from PID kSpgSmPid are not
  // passed on.
  uint8_t aborting[kSpgNsapiCount]{};
  uint8_t req_qos[kSpgQosSize]{}, min_qos[kSpgQosSize]{}, mod_qos[kSpgQosSize]{};
  uint8_t cause[2]{};
  // Being non-empty also tells the restriction handlers that the activation is still wanted; a
  // deactivation request during the check empties it.
  std::vector<uint8_t> pending;  // the activation request held during the restriction check
  uint8_t pending_nsapi = 0;
  uint8_t current = 0;  // the NSAPI of the exchange in progress
  UpvOrigin init_origin{};
};
SpgData g;

void Trace(const char* function) { upv2_0SpvTrace("       Function called : %s", function); }

// Forgets the contexts and the queued aborts, but leaves the pending request, the QoS sets and the
// cause as they are.
void ClearTable() {
  for (SpgNsapi& e : g.table) e = {kSpgNone, kSpgNone, kSpgFree, 0};
  g.allocated = 0;
  g.aborting_count = 0;
}

// Null for an NSAPI outside the table, so handlers can pass a byte straight from a message and let
// InUse, Free or InstanceOf deal with a bad one.
SpgNsapi* Entry(uint8_t nsapi) {
  if (nsapi < kSpgFirstNsapi || nsapi >= kSpgFirstNsapi + kSpgNsapiCount) return nullptr;
  return &g.table[nsapi - kSpgFirstNsapi];
}
bool InUse(uint8_t nsapi) {
  const SpgNsapi* e = Entry(nsapi);
  return e != nullptr && (e->state == kSpgAllocated || e->state == kSpgActivated);
}
// Does nothing for a free or unknown NSAPI, so the count drops once per entry. The owner's
// instance is wiped here, so a message to the owner has to be sent before this call. The aborting
// list is left alone; callers take the NSAPI off it themselves.
void Free(uint8_t nsapi) {
  SpgNsapi* e = Entry(nsapi);
  if (e == nullptr || e->state == kSpgFree) return;
  *e = {kSpgNone, kSpgNone, kSpgFree, 0};
  if (g.allocated > 0) --g.allocated;
}

// The aborting list.
uint8_t AbortPosition(uint8_t nsapi) {
  // The position counts from 1, which leaves 0 to mean that the NSAPI is not queued.
  for (uint8_t i = 0; i < g.aborting_count; ++i)
    if (g.aborting[i] == nsapi) return static_cast<uint8_t>(i + 1);
  return 0;
}
void AddAbort(uint8_t nsapi) {
  // A repeated NSAPI is ignored, so one RemoveAbort clears it completely, and the size test keeps
  // the list within its array.
  if (AbortPosition(nsapi) == 0 && g.aborting_count < kSpgNsapiCount) g.aborting[g.aborting_count++] = nsapi;
}
void RemoveAbort(uint8_t nsapi) {
  const uint8_t at = AbortPosition(nsapi);
  if (at == 0) return;
  // Closes the gap and keeps the order. With three entries and at = 1, two bytes move from index 1
  // to index 0, so the next oldest abort becomes the first.
  std::memmove(g.aborting + at - 1, g.aborting + at, g.aborting_count - at);
  --g.aborting_count;
}

// Bytes of the received message, bounded by its length and its block.
struct In {
  const uint8_t* p = nullptr;
  size_t n = 0;
  // A byte past the end reads as 0, so a short message behaves as if it were filled up with zeros
  // and handlers need no length checks of their own.
  uint8_t at(size_t i) const { return i < n ? p[i] : 0; }
  void copy(uint8_t* to, size_t from, size_t count) const {
    for (size_t i = 0; i < count; ++i) to[i] = at(from + i);
  }
};
// The view starts at the message head, so the offsets used by the handlers count the head too.
// Anything but a live message block gives an empty view, and a length larger than the block is cut
// to the block's size.
In InOf(const RtkReceived* r) {
  size_t size = 0;
  if (r->kind != kRtkReceivedMessage || !RtkIsLiveBlock(r->message, &size)) return {};
  return {reinterpret_cast<const uint8_t*>(r->message), r->message->length < size ? r->message->length : size};
}
uint8_t SenderInstance(const RtkReceived* r) { return RtkInstanceOf(r->message->tx); }

uint8_t* NewBlock(uint16_t size) {
  auto* m = static_cast<uint8_t*>(RtkGetMemory(size));
  // Only the part behind the message head is zeroed, so senders fill in just the bytes that differ
  // from 0. The size must be at least that of the head, or the subtraction wraps.
  if (m != nullptr) std::memset(m + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return m;
}
// A null block is skipped, so the result of NewBlock may be handed over unchecked when there are
// no parameters to fill in.
void SendTo(uint8_t instance, uint8_t pid, RtkMessageId id, uint8_t* m) {
  if (m != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kSpgPid), RtkAddress(instance, pid), id, m);
}
void SendApp(uint8_t instance, RtkMessageId id, uint8_t* m) { SendTo(instance, kSpgAppPid, id, m); }
// Falls back to instance 0 for an unknown NSAPI and for an entry whose owner has not been
// recorded.
uint8_t InstanceOf(uint8_t nsapi) {
  const SpgNsapi* e = Entry(nsapi);
  return e == nullptr || e->instance == kSpgNone ? 0 : e->instance;
}

void SendActivateErr(uint8_t instance, uint8_t cause) {
  uint8_t* m = NewBlock(kSpgShortSize);
  if (m == nullptr) return;
  m[8] = kSpgCauseClass;
  m[9] = cause;
  SendApp(instance, APPI_GCALL_PDP_ACTIVATE_ERR, m);
}
void SendDeactivateErr(uint8_t instance) {
  uint8_t* m = NewBlock(kSpgShortSize);
  if (m == nullptr) return;
  m[8] = kSpgCauseDeactivated;
  m[9] = kSpgCauseClass;
  SendApp(instance, APPI_GCALL_PDP_DEACTIVATE_ERR, m);
}
void SendDeactivateCnf(uint8_t instance, uint8_t nsapi) {
  uint8_t* m = NewBlock(kSpgShortSize);
  if (m == nullptr) return;
  m[8] = nsapi;
  SendApp(instance, APPI_GCALL_PDP_DEACTIVATE_CNF, m);
}
// A negative cause means that the message carries none: bytes 9 and 10 then stay zero, as the
// DEACT_RSP and MOD_RSP answers use it.
void SendSmShort(RtkMessageId id, uint8_t nsapi, int cause) {
  uint8_t* m = NewBlock(kSpgShortSize);
  if (m == nullptr) return;
  m[8] = nsapi;
  if (cause >= 0) {
    m[9] = kSpgCauseClass;
    m[10] = static_cast<uint8_t>(cause);
  }
  SendTo(0, kSpgSmPid, id, m);
}

// Sends the deactivation of the first queued abort; false when none.
bool DeactivateQueuedAbort() {
  // The NSAPI stays queued until its confirmation arrives, since spg1_092DeactCnf recognises a
  // requested abort by finding it in the list. Only one deactivation goes out per call; the
  // handler of each answer calls again for the next.
  if (g.aborting_count == 0) return false;
  SendSmShort(CAPI_SM_PDP_DEACT_REQ, g.aborting[0], kSpgCauseDeactivated);
  return true;
}

// Converts the application's activation request into the layout of CAPI_SM_PDP_ACT_REQ. The
// request comes either from the live message or from the copy held during the restriction check,
// which is why it is passed as a view.
void SendSmActivate(const In& req, uint8_t nsapi) {
  uint8_t* m = NewBlock(kSpgSmActReqSize);
  if (m == nullptr) return;
  uint8_t length = req.at(24);
  if (length > 20) length = 20;  // the field from +11 to +31 holds 21 bytes
  // The length sent also counts bytes 9 and 10. A request length of 4 gives 6 here, and request
  // bytes 25 to 28 go to bytes 11 to 14.
  m[8] = static_cast<uint8_t>(length + 2);
  m[9] = req.at(44);
  m[10] = req.at(45);
  req.copy(m + 11, 25, length);
  req.copy(m + 32, 8, kSpgQosSize);
  // The two blocks join without a gap: 104 bytes fill 40 to 143 and 252 bytes fill 144 to 395, so
  // the NSAPI follows at 396. Changing one size moves everything behind it.
  req.copy(m + 40, 48, 104);
  req.copy(m + 144, 152, 252);
  m[396] = nsapi;
  SendTo(0, kSpgSmPid, CAPI_SM_PDP_ACT_REQ, m);
}

// Uses request bytes from 404 on, which SendSmActivate does not copy. It is sent before the
// restriction check, so it goes out even if that check later refuses the activation.
void SendSnRegister(const In& req, uint8_t nsapi) {
  uint8_t* m = NewBlock(kSpgSnRegisterSize);
  if (m == nullptr) return;
  m[22] = req.at(404);
  m[23] = req.at(405);
  m[24] = 0;
  m[25] = req.at(408);
  m[26] = req.at(409);
  m[27] = 1;
  m[28] = nsapi;
  SendTo(0, kSpgLinkPid, SN_REGISTER_REQ, m);
}

// Asks ACC about the fixed dial string *99#, with nothing taken from the request. The answer comes
// back as SPV_CHECK_RESTRICTION_CNF or _ERR in s_spg_WaitRestriction.
void SendRestrictionCheck() {
  uint8_t* m = NewBlock(kSpgRestrictionReqSize);
  if (m == nullptr) return;
  m[12] = 0;
  m[13] = 2;
  m[16] = 0x80;
  m[17] = 0;
  // Five bytes: the four characters and the terminating zero.
  std::memcpy(m + 18, "*99#", 5);
  SendTo(0, PID_ACC, SPV_CHECK_RESTRICTION_REQ, m);
}

bool RestrictionNeeded() {
  const uint8_t* b = hfd2_30ReadBlockNameInRamImage(kSpgRestrictionBlock);
  // When the block cannot be read, or its second byte is 0, the activation goes ahead without
  // asking ACC.
  return b != nullptr && b[1] != 0;
}

// ---- Handlers -----------------------------------------------------------

const RtkTransition* spg1_001StartInitReq(RtkReceived* r) {
  Trace("spg1_001startinitreq");
  // The origin is stored first because the end-of-initialisation call below is given it.
  upv0_30StoreRcvMsg(r, &g.init_origin);
  ClearTable();
  const In in = InOf(r);
  acc3_130EndOfSpvInit(kSpgPid, &g.init_origin, in.at(kAccInitAnswerWanted) == kAccAnswerWanted ? 1 : 0,
                       kSpgInitCode);
  return s_spg_Idle;
}

const RtkTransition* spg1_005PdpActivateReq(RtkReceived* r) {
  Trace("spg1_005pdpactivatereq");
  const In in = InOf(r);
  const uint8_t instance = SenderInstance(r);
  uint8_t nsapi = 0;
  // The limit on contexts is tested apart from the search, so a request can be refused while the
  // table still has free entries.
  if (g.allocated < kSpgMaxAllocated) {
    // The search stops as soon as nsapi is no longer 0, which gives the lowest free NSAPI.
    for (uint8_t n = kSpgFirstNsapi; n < kSpgFirstNsapi + kSpgNsapiCount && nsapi == 0; ++n)
      if (Entry(n)->state == kSpgFree) nsapi = n;
  }
  if (nsapi == 0) {
    SendActivateErr(instance, kSpgCauseNoNsapi);
    return s_spg_Idle;
  }
  // The entry is taken before the QoS check, so a refusal below has to give it back with Free.
  Entry(nsapi)->state = kSpgAllocated;
  ++g.allocated;
  in.copy(g.req_qos, 8, kSpgQosSize);
  in.copy(g.min_qos, 16, kSpgQosSize);
  // The requested QoS is passed as the offered one too: this asks whether the request itself meets
  // its own minimum.
  if (!spg_QosAcceptable(g.req_qos, g.min_qos, g.req_qos)) {
    SendActivateErr(instance, kSpgCauseQos);
    Free(nsapi);
    return s_spg_Idle;
  }
  // The owner is recorded only now. The refusals above use the local instance, because InstanceOf
  // would still give 0 for this entry.
  SpgNsapi* e = Entry(nsapi);
  e->pid = RtkPidOf(r->message->tx);
  e->instance = instance;
  g.current = nsapi;
  SendSnRegister(in, nsapi);
  if (RestrictionNeeded()) {
    // The activation message is built only after ACC answers, so the request's bytes are copied.
    // The entry stays allocated meanwhile, which reserves the NSAPI.
    g.pending.assign(in.p, in.p + in.n);
    g.pending_nsapi = nsapi;
    SendRestrictionCheck();
    return s_spg_WaitRestriction;
  }
  SendSmActivate(in, nsapi);
  return s_spg_WaitActCnf;
}

// An NSAPI of 0 in the request stands for the sender's own context. The loop does not stop at the
// first match, so with several contexts in use the highest NSAPI wins; with no match the result
// stays 0.
uint8_t DeactNsapi(const RtkReceived* r) {
  const In in = InOf(r);
  uint8_t nsapi = in.at(8);
  if (nsapi == 0) {
    const uint8_t instance = SenderInstance(r);
    for (uint8_t n = kSpgFirstNsapi; n < kSpgFirstNsapi + kSpgNsapiCount; ++n)
      if (InUse(n) && Entry(n)->instance == instance) nsapi = n;
  }
  return nsapi;
}

const RtkTransition* spg1_010PdpDeactivateReq(RtkReceived* r) {
  Trace("spg1_010pdpdeactivatereq");
  const uint8_t nsapi = DeactNsapi(r);
  if (!InUse(nsapi)) {
    SendDeactivateErr(SenderInstance(r));
    return nullptr;
  }
  // The owner gets its confirmation at once, without waiting for the answer to the DEACT_REQ sent
  // below. Queueing the NSAPI then makes spg1_092DeactCnf free the entry silently; without it,
  // that handler would send the owner an activation error.
  SendDeactivateCnf(InstanceOf(nsapi), nsapi);
  AddAbort(nsapi);
  g.current = nsapi;
  SendSmShort(CAPI_SM_PDP_DEACT_REQ, nsapi, kSpgCauseDeactivated);
  return s_spg_WaitDeactCnf;
}

// While an activation or deactivation runs.
const RtkTransition* spg1_020AbortiveDeactivation(RtkReceived* r) {
  Trace("spg1_020abortivedeactivation");
  const uint8_t nsapi = DeactNsapi(r);
  const uint8_t instance = SenderInstance(r);
  // Only the first request for an NSAPI is queued; a repeated one, or one for an unused NSAPI,
  // just gets the deactivation error. Nothing is sent to PID kSpgSmPid here, because another
  // exchange is running: the handler that ends it picks up the queue.
  if (InUse(nsapi) && AbortPosition(nsapi) == 0) {
    AddAbort(nsapi);
    // An active context is confirmed as deactivated. One still being activated is instead told
    // that its activation was aborted, and the requester gets a deactivation error as well.
    if (Entry(nsapi)->state == kSpgActivated) {
      SendDeactivateCnf(InstanceOf(nsapi), nsapi);
      return nullptr;
    }
    SendActivateErr(InstanceOf(nsapi), kSpgCauseAborted);
  }
  SendDeactivateErr(instance);
  return nullptr;
}

const RtkTransition* spg1_030DeactInd(RtkReceived* r) {
  Trace("spg1_030deactind");
  const In in = InOf(r);
  const uint8_t nsapi = in.at(8);
  if (!InUse(nsapi)) return s_spg_Idle;
  // Kept for spg1_100DeactComplete, which reports these two bytes to the owner once the
  // deactivation is complete.
  g.cause[0] = in.at(9);
  g.cause[1] = in.at(10);
  g.current = nsapi;
  SendSmShort(CAPI_SM_PDP_DEACT_RSP, nsapi, -1);
  return s_spg_WaitDeactComplete;
}

const RtkTransition* spg1_040ModInd(RtkReceived* r) {
  Trace("spg1_040modind");
  const In in = InOf(r);
  const uint8_t nsapi = in.at(16);
  if (!InUse(nsapi)) return s_spg_Idle;
  uint8_t qos[kSpgQosSize];
  in.copy(qos, 8, kSpgQosSize);
  g.current = nsapi;
  // Both outcomes lead to the same wait state. An accepted QoS is saved for the completion
  // message; a refused one starts a deactivation and saves its cause, which spg1_111ModDeactCnf
  // reports.
  if (spg_QosAcceptable(g.req_qos, g.min_qos, qos)) {
    std::memcpy(g.mod_qos, qos, kSpgQosSize);
    SendSmShort(CAPI_SM_PDP_MOD_RSP, nsapi, -1);
  } else {
    g.cause[0] = kSpgCauseClass;
    g.cause[1] = kSpgCauseQos;
    SendSmShort(CAPI_SM_PDP_DEACT_REQ, nsapi, kSpgCauseQos);
  }
  return s_spg_WaitModComplete;
}

const RtkTransition* spg1_050ActInd(RtkReceived* r) {
  Trace("spg1_050actind");
  const uint8_t nsapi = InOf(r).at(136);
  if (InUse(nsapi)) {
    SendSmShort(CAPI_SM_PDP_ACT_ERR, nsapi, kSpgCauseRefused);
    Free(nsapi);
  }
  return nullptr;
}

const RtkTransition* spg1_060RelInd(RtkReceived* r) {
  Trace("spg1_060relind");
  const In in = InOf(r);
  // Drops all contexts in one go. Owners of queued aborts have been answered before, so only the
  // others get a release indication, and each entry is freed after its message because Free wipes
  // the instance.
  for (uint8_t n = kSpgFirstNsapi; n < kSpgFirstNsapi + kSpgNsapiCount; ++n) {
    if (!InUse(n)) continue;
    if (AbortPosition(n) != 0) {
      RemoveAbort(n);
    } else {
      uint8_t* m = NewBlock(kSpgShortSize);
      if (m != nullptr) {
        m[8] = in.at(9);
        m[9] = in.at(8);
        SendApp(InstanceOf(n), APPI_GCALL_PDP_RELEASE_IND, m);
      }
    }
    Free(n);
  }
  g.pending.clear();
  return s_spg_Idle;
}

const RtkTransition* spg1_070DisconnectInd(RtkReceived*) {
  Trace("spg1_070disconnectind");
  // The answer has no parameters of its own; the block goes out zeroed behind its head.
  uint8_t* m = NewBlock(kSpgShortSize);
  SendTo(0, PID_ACC, SPV_GCALL_DISCONNECT_RSP, m);
  return s_spg_Idle;
}

// Refusal after a restriction answer without a pending activation.
void RefuseRemembered() {
  const uint8_t nsapi = g.pending_nsapi;
  SendActivateErr(InstanceOf(nsapi), 0);
  SendDeactivateErr(InstanceOf(nsapi));
  Free(nsapi);
  g.pending.clear();
}

const RtkTransition* spg1_080RestrictionCnf(RtkReceived*) {
  Trace("spg1_080restrictioncnf");
  if (g.pending.empty()) {
    RefuseRemembered();
    return s_spg_Idle;
  }
  // The view points into the pending vector, so the vector may be cleared only after
  // SendSmActivate has copied from it.
  const In req{g.pending.data(), g.pending.size()};
  SendSmActivate(req, g.pending_nsapi);
  g.pending.clear();
  return s_spg_WaitActCnf;
}

const RtkTransition* spg1_081RestrictionErr(RtkReceived* r) {
  Trace("spg1_081restrictionerr");
  if (g.pending.empty()) {
    RefuseRemembered();
    return s_spg_Idle;
  }
  const In in = InOf(r);
  uint8_t* m = NewBlock(kSpgShortSize);
  if (m != nullptr) {
    // ACC's answer carries its two error bytes at 12 and 13; the application expects them at 8 and
    // 9.
    m[8] = in.at(12);
    m[9] = in.at(13);
    SendApp(InstanceOf(g.pending_nsapi), APPI_GCALL_PDP_ACTIVATE_ERR, m);
  }
  Free(g.pending_nsapi);
  g.pending.clear();
  return s_spg_Idle;
}

// Only forgets the request. The entry stays allocated and the state unchanged because ACC's answer
// is still to come; the handler of that answer then refuses the activation and frees the entry.
const RtkTransition* spg1_082DropPending(RtkReceived*) {
  Trace("spg1_082droppending");
  g.pending.clear();
  return nullptr;
}

const RtkTransition* spg1_090ActCnf(RtkReceived* r) {
  Trace("spg1_090actcnf");
  const In in = InOf(r);
  const uint8_t nsapi = in.at(292);
  if (!InUse(nsapi)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSpgDefActCnfUnused);
    return s_spg_Idle;
  }
  uint8_t qos[kSpgQosSize];
  in.copy(qos, 8, kSpgQosSize);
  const bool aborting = AbortPosition(nsapi) != 0;
  // The context was established but is not wanted: either its owner aborted it meanwhile, or the
  // granted QoS is below the minimum. The deactivation is awaited in the same state, and
  // spg1_092DeactCnf tells the two cases apart by the aborting list.
  if (aborting || !spg_QosAcceptable(g.req_qos, g.min_qos, qos)) {
    SendSmShort(CAPI_SM_PDP_DEACT_REQ, nsapi, aborting ? kSpgCauseDeactivated : kSpgCauseQos);
    return nullptr;
  }
  uint8_t* m = NewBlock(kSpgActivateCnfSize);
  if (m != nullptr) {
    // The reverse of SendSmActivate: the received length counts bytes 17 and 18 too. A 6 gives 4
    // bytes, copied from 19 to 22 into 9 to 12; a value below 2 gives 0 instead of wrapping.
    uint8_t length = in.at(16) >= 2 ? static_cast<uint8_t>(in.at(16) - 2) : 0;
    // Byte 28 holds a value of its own, so the field ends at byte 27.
    if (length > 19) length = 19;  // +9 to +27
    m[8] = length;
    in.copy(m + 9, 19, length);
    m[28] = in.at(17);
    m[29] = in.at(18);
    in.copy(m + 32, 40, 252);
    std::memcpy(m + 284, qos, kSpgQosSize);
    m[292] = nsapi;
    SendApp(InstanceOf(nsapi), APPI_GCALL_PDP_ACTIVATE_CNF, m);
  }
  Entry(nsapi)->state = kSpgActivated;
  // Aborts of other contexts that were queued during this activation start now. While one is sent,
  // null keeps the wait state, which also takes the deactivation's confirmation.
  return DeactivateQueuedAbort() ? nullptr : s_spg_Idle;
}

const RtkTransition* spg1_091ActRej(RtkReceived* r) {
  Trace("spg1_091actrej");
  const In in = InOf(r);
  const uint8_t nsapi = in.at(260);
  if (!InUse(nsapi)) {
    g.aborting_count = 0;
    return s_spg_Idle;
  }
  // The owner of an aborted activation was told when it asked for the abort, so only an activation
  // still wanted passes the rejection on.
  if (AbortPosition(nsapi) != 0) {
    RemoveAbort(nsapi);
  } else {
    uint8_t* m = NewBlock(kSpgShortSize);
    if (m != nullptr) {
      m[8] = in.at(261);
      m[9] = in.at(262);
      SendApp(InstanceOf(nsapi), APPI_GCALL_PDP_ACTIVATE_ERR, m);
    }
  }
  Free(nsapi);
  return DeactivateQueuedAbort() ? nullptr : s_spg_Idle;
}

const RtkTransition* spg1_092DeactCnf(RtkReceived* r) {
  Trace("spg1_092deactcnf");
  const uint8_t nsapi = InOf(r).at(8);
  if (!InUse(nsapi)) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSpgDefDeactCnfUnused);
    g.aborting_count = 0;
    return s_spg_Idle;
  }
  // A queued NSAPI was deactivated at its owner's request and has been answered. Any other was
  // given up by spg1_090ActCnf for its QoS, so its owner is still waiting for the result of the
  // activation.
  if (AbortPosition(nsapi) != 0) {
    RemoveAbort(nsapi);
  } else {
    SendActivateErr(InstanceOf(nsapi), kSpgCauseQos);
  }
  Free(nsapi);
  // Works through the queue one by one. With two aborts queued, the confirmation of the first
  // sends the second and stays in this state; the confirmation of the second goes to Idle.
  return DeactivateQueuedAbort() ? nullptr : s_spg_Idle;
}

const RtkTransition* spg1_093ActivateBusy(RtkReceived* r) {
  Trace("spg1_093activatebusy");
  // No NSAPI has been assigned to this request, so the answer goes to the sender's instance rather
  // than to a table entry's owner.
  SendActivateErr(SenderInstance(r), kSpgCauseBusy);
  return nullptr;
}

const RtkTransition* spg1_100DeactComplete(RtkReceived* r) {
  Trace("spg1_100deactcomplete");
  const uint8_t nsapi = InOf(r).at(8);
  if (InUse(nsapi)) {
    uint8_t* m = NewBlock(kSpgShortSize);
    if (m != nullptr) {
      m[8] = nsapi;
      // The cause was saved when the deactivation began, by spg1_030DeactInd or by a refused QoS
      // in spg1_040ModInd; it is not read from this message.
      m[9] = g.cause[0];
      m[10] = g.cause[1];
      SendApp(InstanceOf(nsapi), APPI_GCALL_PDP_DEACTIVATE_COMPLETE_IND, m);
    }
    Free(nsapi);
  }
  return s_spg_Idle;
}

const RtkTransition* spg1_110ModComplete(RtkReceived* r) {
  Trace("spg1_110modcomplete");
  const uint8_t nsapi = InOf(r).at(8);
  if (InUse(nsapi)) {
    uint8_t* m = NewBlock(kSpgModCompleteSize);
    if (m != nullptr) {
      // The QoS that spg1_040ModInd accepted. The entry stays in use, as only the context's QoS
      // has changed.
      std::memcpy(m + 8, g.mod_qos, kSpgQosSize);
      m[16] = nsapi;
      SendApp(InstanceOf(nsapi), APPI_GCALL_PDP_MODIFICATION_COMPLETE_IND, m);
    }
  }
  return s_spg_Idle;
}

// In s_spg_WaitModComplete the deactivation that a refused QoS asked for.
const RtkTransition* spg1_111ModDeactCnf(RtkReceived* r) {
  Trace("spg1_111moddeactcnf");
  return spg1_100DeactComplete(r);
}

const RtkTransition* spg0_00Unexpected(RtkReceived* r) {
  upv2_0SpvTrace("SPG: unexpected message 0x%04X", r->kind == kRtkReceivedMessage ? r->message->op : 0);
  return nullptr;
}

const uint16_t kNothing[] = {0xFFFF};

}  // namespace

const SpgNsapi* spg_Nsapi(uint8_t nsapi) { return Entry(nsapi); }
uint8_t spg_AllocatedCount() { return g.allocated; }

// Compares the first five QoS bytes with the minimum. The requested value is used only to skip a
// field: a 0 there or in the minimum means that the field is not compared.
bool spg_QosAcceptable(const uint8_t* requested, const uint8_t* minimum, const uint8_t* qos) {
  for (int f = 1; f <= 5; ++f) {
    const uint8_t want = requested[f - 1], least = minimum[f - 1], v = qos[f - 1];
    if (want == 0 || least == 0) continue;
    switch (f) {
      case 1:
      case 2:
      case 4:
        // In these fields a smaller value is the better one: with a minimum of 3, a 2 or 3 passes
        // and a 4 fails. Field 3 works the other way round.
        if (v > least) return false;
        break;
      case 3:
        if (v < least) return false;
        break;
      default:
        // Larger is better here, except that 31 counts as acceptable only if the minimum is 31
        // too. With a minimum of 10, 12 passes while 9 and 31 fail.
        if (v < least || (v == 31 && least != 31)) return false;
    }
  }
  return true;
}

void spg0_01InitInstance() {
  // Resets what ClearTable leaves alone, such as the pending request and the QoS sets; ClearTable
  // then puts the free-entry marks into the table. Both come before the instance is created.
  g = SpgData{};
  ClearTable();
  upv0_4CreateInstance(kSpgPid);
}

const RtkTransition s_spg_Init[] = {
    RtkRow(SPV_GCALL_START_INIT_PDP_REQ, spg1_001StartInitReq, s_spg_Idle),
    RtkSaveRow(kNothing),
    RtkDefaultRow(nullptr, nullptr),
};
// Rows with kRtkFromHandler take the next state from the handler's return value, so those handlers
// must return a state, or null to stay.
const RtkTransition s_spg_Idle[] = {
    RtkRow(APPI_GCALL_PDP_ACTIVATE_REQ, spg1_005PdpActivateReq, kRtkFromHandler),
    RtkRow(CAPI_SM_PDP_DEACT_IND, spg1_030DeactInd, kRtkFromHandler),
    RtkRow(APPI_GCALL_PDP_DEACTIVATE_REQ, spg1_010PdpDeactivateReq, kRtkFromHandler),
    RtkRow(CAPI_SM_PDP_MOD_IND, spg1_040ModInd, kRtkFromHandler),
    RtkRow(CAPI_SM_PDP_ACT_IND, spg1_050ActInd, nullptr),
    RtkRow(CAPI_SM_REL_IND, spg1_060RelInd, s_spg_Idle),
    RtkRow(SPV_GCALL_DISCONNECT_IND, spg1_070DisconnectInd, s_spg_Idle),
    RtkRow(SPV_GCALL_START_INIT_PDP_REQ, spg1_001StartInitReq, s_spg_Idle),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
// A deactivation request does not end this state; it is left only through one of ACC's two
// answers.
const RtkTransition s_spg_WaitRestriction[] = {
    RtkRow(SPV_CHECK_RESTRICTION_CNF, spg1_080RestrictionCnf, kRtkFromHandler),
    RtkRow(SPV_CHECK_RESTRICTION_ERR, spg1_081RestrictionErr, kRtkFromHandler),
    RtkRow(APPI_GCALL_PDP_DEACTIVATE_REQ, spg1_082DropPending, nullptr),
    RtkSaveRow(kNothing),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
// The deactivation confirmation belongs here too, because spg1_090ActCnf, spg1_091ActRej and
// spg1_092DeactCnf can send a deactivation and stay in this state.
const RtkTransition s_spg_WaitActCnf[] = {
    RtkRow(CAPI_SM_PDP_ACT_CNF, spg1_090ActCnf, kRtkFromHandler),
    RtkRow(CAPI_SM_PDP_ACT_REJ, spg1_091ActRej, kRtkFromHandler),
    RtkRow(CAPI_SM_PDP_DEACT_CNF, spg1_092DeactCnf, kRtkFromHandler),
    RtkRow(CAPI_SM_REL_IND, spg1_060RelInd, s_spg_Idle),
    RtkRow(CAPI_SM_PDP_ACT_IND, spg1_050ActInd, nullptr),
    RtkRow(APPI_GCALL_PDP_DEACTIVATE_REQ, spg1_020AbortiveDeactivation, nullptr),
    RtkRow(APPI_GCALL_PDP_ACTIVATE_REQ, spg1_093ActivateBusy, nullptr),
    RtkSaveRow(kNothing),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
const RtkTransition s_spg_WaitDeactComplete[] = {
    RtkRow(CAPI_SM_PDP_DEACT_COMPLETE_IND, spg1_100DeactComplete, s_spg_Idle),
    RtkRow(CAPI_SM_REL_IND, spg1_060RelInd, s_spg_Idle),
    RtkRow(APPI_GCALL_PDP_ACTIVATE_REQ, spg1_093ActivateBusy, nullptr),
    RtkSaveRow(kNothing),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
const RtkTransition s_spg_WaitDeactCnf[] = {
    RtkRow(CAPI_SM_PDP_DEACT_CNF, spg1_092DeactCnf, kRtkFromHandler),
    RtkRow(CAPI_SM_REL_IND, spg1_060RelInd, s_spg_Idle),
    RtkRow(CAPI_SM_PDP_ACT_IND, spg1_050ActInd, nullptr),
    RtkRow(APPI_GCALL_PDP_ACTIVATE_REQ, spg1_093ActivateBusy, nullptr),
    RtkRow(APPI_GCALL_PDP_DEACTIVATE_REQ, spg1_020AbortiveDeactivation, nullptr),
    RtkSaveRow(kNothing),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
// Two endings are possible, depending on the answer spg1_040ModInd sent: completion of an accepted
// change, or confirmation of the deactivation after a refused one.
const RtkTransition s_spg_WaitModComplete[] = {
    RtkRow(CAPI_SM_PDP_MOD_COMPLETE_IND, spg1_110ModComplete, s_spg_Idle),
    RtkRow(CAPI_SM_PDP_DEACT_CNF, spg1_111ModDeactCnf, s_spg_Idle),
    RtkRow(CAPI_SM_REL_IND, spg1_060RelInd, s_spg_Idle),
    RtkRow(APPI_GCALL_PDP_ACTIVATE_REQ, spg1_093ActivateBusy, nullptr),
    RtkSaveRow(kNothing),
    RtkDefaultRow(spg0_00Unexpected, nullptr),
};
