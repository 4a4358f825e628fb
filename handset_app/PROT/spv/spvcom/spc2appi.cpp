// SPC's answers to the MMI's call requests outside the VoIP relay:
// emergency numbers, status, services, the AoC counters, bearer answers,
// hold, retrieve, swap, multiparty, transfer, DTMF and release.
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc_internal.h"

using namespace spc;

namespace {

// Both offsets hold for the request and the answer alike. The 44 bytes between them are the room
// for the number record.
constexpr size_t kNumberAt = 12;
constexpr size_t kEmergencyTypeAt = 56;
// The counters are written to the SIM as three bytes, and this is the largest value that fits.
constexpr uint32_t kSaveMax = 0xFFFFFF;

// Turns an accessible status into 1 if the start-up could not read the file. EndAocStartup()
// clears those flags right after its own indication, so the downgrade belongs to that report and
// later ones show the plain access status.
uint8_t ReadStatus(uint16_t file, uint8_t not_valid_flag) {
  uint8_t s = L().test_access(file);
  if ((s & 0x0F) == kSpcAccessible && (D().aoc_flags & not_valid_flag) != 0) s = 1;
  return s;
}

// Returns a reference to the one shared slot, not a copy, and the next request overwrites it. A
// handler whose answer comes later therefore copies the origin into the call or into d.startup.
const UpvOrigin& Store(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &D().origin);
  return D().origin;
}

// Swap, multiparty and transfer exclude one another. Facility() recognises an answer only by which
// operation is pending, so two at once could not be told apart.
bool Busy() {
  const Data& d = D();
  return (d.call_op & (kSpcOpSwap | kSpcOpTransfer)) != 0 || d.mpty_op != kSpcNone;
}

// Both tests accept a null call and give false. A call whose hold or retrieve is still waiting for
// the network matches neither, which keeps it out of new operations.
bool ActiveNotHeld(const SpcCallInstance* c) { return c != nullptr && c->state == kSpcActive && c->hold == kSpcNotHeld; }
bool ActiveHeld(const SpcCallInstance* c) { return c != nullptr && c->state == kSpcActive && c->hold == kSpcHeld; }

// The list is taken when the error is built, so the requester sees the states as they are after
// the refusal. If no block can be had, no answer is sent.
void SendMptyErr(const UpvOrigin& origin, uint8_t cause, uint8_t operation) {
  uint8_t* m = NewBlock(24);
  if (m == nullptr) return;
  m[12] = kSpcClassSupervisor;
  m[13] = cause;
  spc3_GetCallStateList(m + 14);
  m[21] = operation;
  SendToOrigin(origin, APPI_CALL_MPTY_ERR, m);
}

void SendEctErr(const UpvOrigin& origin, uint8_t cause) {
  uint8_t* m = NewBlock(14);
  if (m == nullptr) return;
  m[12] = kSpcClassSupervisor;
  m[13] = cause;
  SendToOrigin(origin, APPI_CALL_ECT_ERR, m);
}

// Uses the same layout as the error CompleteSwap() sends after a network failure, so the requester
// can read both alike.
void SendSwapErr(const UpvOrigin& origin, uint8_t cause) {
  uint8_t* m = NewBlock(24);
  if (m == nullptr) return;
  m[12] = kSpcClassSupervisor;
  m[13] = cause;
  spc3_GetCallStateList(m + 14);
  SendToOrigin(origin, APPI_CALL_SWAP_ERR, m);
}

// Checks a request for a single call and passes it to the network. Success is not reported here:
// HoldOrRetrieveAnswer() does that when the network has replied.
const RtkTransition* HoldOrRetrieve(RtkReceived* r, bool hold) {
  const UpvOrigin& origin = Store(r);
  const In in = InOf(r);
  const uint8_t call_id = in.at(12);
  const uint8_t index = spc3_FindCallId(call_id);
  SpcCallInstance* c = spc3_Call(index);
  const RtkMessageId err = hold ? APPI_CALL_HOLD_ERR : APPI_CALL_RETRIEVE_ERR;
  if (c == nullptr) {
    Trace("\n - SPC - hold operation error: unknown call id");
    SendErrForm(origin, err, kSpcClassSupervisor, kSpcCauseUnknownCall, call_id);
    return nullptr;
  }
  if ((D().call_op & kSpcOpSwap) != 0) {
    Trace("\n - SPC - hold operation error: busy (swap in progress)");
    SendErrForm(origin, err, kSpcClassSupervisor, kSpcCauseBusy, call_id);
    return nullptr;
  }
  // A member of a multiparty call cannot be held or retrieved on its own. The whole group is
  // handled by operations 122 and 123 in spc2_MptyReq().
  const bool single = c->mpty == kSpcMptyNone;
  const bool ok = hold ? (ActiveNotHeld(c) && single) : (ActiveHeld(c) && single);
  if (!ok) {
    SendErrForm(origin, err, kSpcClassSupervisor, kSpcCauseNotAllowed, call_id);
    return nullptr;
  }
  // The network's answer is sent to this origin, so it must be set before the request leaves.
  c->current = origin;
  // For a retrieve the audio is switched before the network agrees, and a refusal switches it
  // again. For a hold it waits until the network has confirmed.
  if (!hold) spc3_SwitchAudio(index, 16, 0);
  NetRequest(hold ? kSpcNetHold : kSpcNetRetrieve, index, 0, 0);
  return nullptr;
}

}  // namespace

// The confirmation shared by hold, retrieve, answer and disconnect: the call states from 12, then
// the call id at 19.
void spc::SendCnfForm(const UpvOrigin& origin, RtkMessageId id, uint8_t call_id) {
  uint8_t* m = NewBlock(20);
  if (m == nullptr) return;
  spc3_GetCallStateList(m + 12);
  m[19] = call_id;
  SendToOrigin(origin, id, m);
}

// The class and cause come first, so the state list and the call id lie two bytes further on than
// in the confirmation.
void spc::SendErrForm(const UpvOrigin& origin, RtkMessageId id, uint8_t cause_class, uint8_t cause, uint8_t call_id) {
  uint8_t* m = NewBlock(24);
  if (m == nullptr) return;
  m[12] = cause_class;
  m[13] = cause;
  spc3_GetCallStateList(m + 14);
  m[21] = call_id;
  SendToOrigin(origin, id, m);
}

void spc::SendServices(RtkMessageId id, const UpvOrigin* origin) {
  const Data& d = D();
  uint8_t* m = NewBlock(20);
  if (m == nullptr) return;
  m[12] = 2;
  // Reports 1 only if the service is there and the start-up has marked the counters available.
  m[13] = L().aoc_service() != 0 && (d.aoc_flags & kSpcAocAvailable) != 0 ? 1 : 0;
  // Before the start-up is done the access of the counters has not been established, so the four
  // status bytes are not filled in.
  if ((d.aoc_flags & kSpcAocStartupDone) != 0) {
    m[16] = ReadStatus(kSpcFileAcm, kSpcAocAcmNotReadable);
    m[17] = L().test_access(kSpcFileAcm | kSpcUpdateAccess);
    m[18] = ReadStatus(kSpcFileAcmMax, kSpcAocAcmMaxNotReadable);
    m[19] = L().test_access(kSpcFileAcmMax | kSpcUpdateAccess);
  }
  // With an origin this is the answer to a request; a null origin makes it an indication to the
  // MMI that nobody asked for.
  if (origin != nullptr) {
    SendToOrigin(*origin, id, m);
  } else {
    SendToMmi(id, m);
  }
}

namespace spc {

const RtkTransition* spc2_CheckEmergency(RtkReceived* r) {
  const UpvOrigin& origin = Store(r);
  const In in = InOf(r);
  uint8_t number[kSpcNumberRecordSize];
  in.copy(number, kNumberAt, sizeof number);
  number[sizeof number - 1] = 0;  // the digits end within the record
  uint8_t* m = NewBlock(60);
  if (m == nullptr) return nullptr;
  std::memcpy(m + kNumberAt, number, sizeof number);
  // The number is repeated at its own offset, and the result takes the place where the request
  // carried its type. The sender is passed on, so the check can depend on who asks.
  m[kEmergencyTypeAt] = spc3_09CheckEmergencyNumber(in.sender, number, sizeof number, in.at(kEmergencyTypeAt));
  SendToOrigin(origin, APPI_CALL_CHECK_EMERGENCY_CNF, m);
  return nullptr;
}

const RtkTransition* spc2_EmergencyNumbers(RtkReceived* r) {
  const UpvOrigin& origin = Store(r);
  uint8_t* m = NewBlock(60);
  if (m == nullptr) return nullptr;
  spc3_GetEmergencyList(m + 12);
  SendToOrigin(origin, APPI_CALL_EMERGENCY_NUMBERS_CNF, m);
  return nullptr;
}

const RtkTransition* spc2_StatusReq(RtkReceived* r) {
  const UpvOrigin& origin = Store(r);
  uint8_t* m = NewBlock(20);
  if (m == nullptr) return nullptr;
  spc3_GetCallStateList(m + 12);
  SendToOrigin(origin, APPI_CALL_STATUS_CNF, m);
  return nullptr;
}

const RtkTransition* spc2_ServicesReq(RtkReceived* r) {
  const UpvOrigin& origin = Store(r);
  SendServices(APPI_CALL_SERVICES_CNF, &origin);
  return nullptr;
}

const RtkTransition* spc2_NewStatusInd(RtkReceived*) {
  SendServices(APPI_CALL_SERVICES_IND, nullptr);
  return nullptr;
}

// Answers from the values kept in memory without reading the SIM again, but the access right is
// still asked for on each request.
const RtkTransition* spc2_ReadReq(RtkReceived* r) {
  const UpvOrigin& origin = Store(r);
  const Data& d = D();
  const uint8_t element = InOf(r).at(12);
  uint8_t cause = kSpcCauseNotAllowed;
  // Only 0 for ACM and 1 for ACMmax exist. Any other element keeps the cause set above.
  if (element <= 1) {
    const uint8_t status = L().test_access(element == 0 ? kSpcFileAcm : kSpcFileAcmMax);
    const uint32_t value = element == 0 ? d.acm : d.acm_max;
    if ((status & 0x0F) == kSpcAccessible && value != kSpcUnknown) {
      uint8_t* m = NewBlock(20);
      if (m == nullptr) return nullptr;
      PutNative32(m + 12, value);
      m[16] = element;
      SendToOrigin(origin, APPI_CALL_READ_CNF, m);
      return nullptr;
    }
    // If access is allowed but the value is unknown, the cause is an invalid counter. If access is
    // refused, the access status itself is used as the cause.
    cause = (status & 0x0F) == kSpcAccessible ? static_cast<uint8_t>(kSpcCauseAocInvalid) : status;
  }
  Trace("\n - SPC - read request rejected: wrong parameter, AoC element not valid or read access in SIM is not "
        "allowed");
  uint8_t* m = NewBlock(15);
  if (m == nullptr) return nullptr;
  m[12] = kSpcClassSupervisor;
  m[13] = cause;
  m[14] = element;
  SendToOrigin(origin, APPI_CALL_READ_ERR, m);
  return nullptr;
}

const RtkTransition* spc2_SaveReq(RtkReceived* r) {
  Data& d = D();
  const UpvOrigin& origin = Store(r);
  const In in = InOf(r);
  uint32_t value = 0;
  uint8_t bytes[4];
  in.copy(bytes, 12, 4);
  // The value arrives in the processor's own byte order, so it is copied as it stands. The SIM
  // wants the high byte first, which is why it is split again below.
  std::memcpy(&value, bytes, 4);
  const uint8_t element = in.at(16);
  // A larger value is reduced, not refused: 0x1000000 is saved and later confirmed as 0xFFFFFF.
  if (value > kSaveMax) value = kSaveMax;
  uint8_t cause = kSpcCauseNotAllowed;
  if (element <= 1) {
    const uint8_t data[3] = {static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value)};
    // ACM is written as record 1 and ACMmax as plain bytes at offset 0, matching the way the
    // start-up reads them.
    const uint8_t sent = element == 0
                             ? L().record_update(kSpcPid, static_cast<uint8_t>(kSpcFileAcm), 1, 3, data, 3)
                             : L().binary_update(kSpcPid, static_cast<uint8_t>(kSpcFileAcmMax), 0, data, 3);
    if (sent != 0) {
      // spc1_SaveCnf() and spc1_SaveErr() need the requester, value and element once the SIM
      // replies. The counters themselves are not touched until then.
      d.startup = origin;
      d.save_value = value;
      d.save_element = element;
      return s_spc_WaitAocUpdate;
    }
    // No write was started, so the update access status serves as the cause.
    cause = L().test_access((element == 0 ? kSpcFileAcm : kSpcFileAcmMax) | kSpcUpdateAccess);
  }
  uint8_t* m = NewBlock(15);
  if (m == nullptr) return nullptr;
  m[12] = kSpcClassSupervisor;
  m[13] = cause;
  m[14] = element;
  SendToOrigin(origin, APPI_CALL_SAVE_ERR, m);
  return nullptr;
}

namespace {
// Collects the bearer answers to an incoming call, of which more than one may be due. The network
// is asked to accept or reject once no second answer is outstanding.
const RtkTransition* BearerAnswer(RtkReceived* r, bool accept) {
  Data& d = D();
  Store(r);
  const In in = InOf(r);
  // A rejection carries its class and cause first, so the call id and the answer mark lie two
  // bytes further on than in an acceptance.
  const uint8_t call_id = in.at(accept ? 12 : 14);
  const uint8_t answer = in.at(accept ? 13 : 15);
  const uint8_t index = spc3_FindCallId(call_id);
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || answer != 1 || c->state != kSpcOffered) {
    Trace("\n - SPC - Call Completion or MT call setup response error: unknown call id or no BC response expected");
    return nullptr;
  }
  if (d.bearer_answers > 0) --d.bearer_answers;
  if (accept) {
    // The first accepted list is kept, except that the data call process always replaces it. Its
    // acceptance also takes away the audio flag, so spc1_ConnectInd() will not switch audio for
    // the call.
    if (d.bearer_kept == 0 || in.sender == kSpcDataCallPid) {
      in.copy(d.bearer, 16, kSpcBcListSize);
      d.bearer_kept = 1;
    }
    if (in.sender == kSpcDataCallPid) c->flags = static_cast<uint8_t>(c->flags & ~kSpcFlagAudio);
  } else if ((d.reject_class == 0 && d.reject_cause == 0) || in.sender == kSpcDataCallPid) {
    d.reject_class = in.at(12);
    d.reject_cause = in.at(13);
  }
  // With two answers expected, the first brings the count to 1 and waits, and the second brings it
  // to 0 and decides. With one expected, the decision is immediate.
  if (d.bearer_answers == 1) {
    Trace("\n - SPC - wait second bearer capability response");
    if (accept) d.bearer_accepted = 1;
    return nullptr;
  }
  // One acceptance is enough, in either order: accept then reject still accepts the call. Only if
  // no answer accepted does the stored reject cause go to the network.
  if (accept || d.bearer_accepted != 0) {
    NetRequest(kSpcNetSetupAccept, index, 0, 0);
  } else {
    NetRequest(kSpcNetSetupReject, index, d.reject_class, d.reject_cause);
  }
  return nullptr;
}
}  // namespace

const RtkTransition* spc2_SetupRsp(RtkReceived* r) { return BearerAnswer(r, true); }
const RtkTransition* spc2_SetupRjt(RtkReceived* r) { return BearerAnswer(r, false); }

const RtkTransition* spc2_NoAction(RtkReceived*) { return nullptr; }

const RtkTransition* spc2_HoldReq(RtkReceived* r) { return HoldOrRetrieve(r, true); }
const RtkTransition* spc2_RetrieveReq(RtkReceived* r) { return HoldOrRetrieve(r, false); }

const RtkTransition* spc2_SwapReq(RtkReceived* r) {
  Data& d = D();
  const UpvOrigin& origin = Store(r);
  if (Busy()) {
    Trace("\n - SPC - swap operation is rejected: swap, MPTY or ECT already active");
    SendSwapErr(origin, kSpcCauseBusy);
    return nullptr;
  }
  uint8_t active = kSpcNone, held = kSpcNone;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    // A multiparty member can stand for its group in a swap, but a call that is just joining or
    // splitting cannot.
    if (c == nullptr || c->state != kSpcActive || (c->mpty != kSpcMptyNone && c->mpty != kSpcMptyIn)) continue;
    if (c->hold == kSpcNotHeld && active == kSpcNone) active = i;
    if (c->hold == kSpcHeld && held == kSpcNone) held = i;
  }
  if (active == kSpcNone || held == kSpcNone) {
    SendSwapErr(origin, kSpcCauseNotAllowed);
    return nullptr;
  }
  // Progress bits of an earlier swap are cleared, since CompleteSwap() would otherwise count them
  // as answers to this one.
  d.call_op = static_cast<uint8_t>((d.call_op & ~kSpcOpSwapProgress) | kSpcOpSwap);
  d.swap_index = active;
  spc3_Call(active)->current = origin;
  spc3_Call(held)->current = origin;
  // The asked states show which half is outstanding, so spc1_DisconnectInd() can still finish the
  // swap if one of the calls ends before its answer.
  SetHoldState(active, kSpcHoldAsked);
  SetHoldState(held, kSpcRetrieveAsked);
  NetRequest(kSpcNetHold, active, 0, 0);
  NetRequest(kSpcNetRetrieve, held, 0, 0);
  return nullptr;
}

// Each operation marks the calls it touches and leaves one of them in changed, which carries the
// single network request. If no call fits, nothing has been marked and the request is refused.
const RtkTransition* spc2_MptyReq(RtkReceived* r) {
  Data& d = D();
  const UpvOrigin& origin = Store(r);
  const In in = InOf(r);
  const uint8_t call_id = in.at(12);
  const uint8_t operation = in.at(13);
  if (Busy()) {
    SendMptyErr(origin, kSpcCauseBusy, operation);
    return nullptr;
  }
  uint8_t changed = kSpcNone;
  switch (operation) {
    case 121: {
      const uint8_t index = spc3_FindCallId(call_id);
      const SpcCallInstance* c = spc3_Call(index);
      if (c == nullptr) {
        Trace("\n - SPC - multi-party operation error: unknown call id");
        SendMptyErr(origin, kSpcCauseUnknownCall, operation);
        return nullptr;
      }
      // Only an active member that is not held can be split off. It stays marked as splitting
      // until Facility() receives the answer.
      if (ActiveNotHeld(c) && c->mpty == kSpcMptyIn) {
        SetMptyState(index, kSpcMptySplitting);
        changed = index;
      }
      break;
    }
    case 122:
    case 123:
      // Each matching member is marked but only the last one found is kept. With members at 0 and
      // 2, both change their hold state and one request goes out for call 2.
      for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
        const SpcCallInstance* c = spc3_Call(i);
        if (c == nullptr || c->mpty != kSpcMptyIn) continue;
        if (operation == 122 && ActiveHeld(c)) {
          SetHoldState(i, kSpcRetrieveAsked);
          changed = i;
        } else if (operation == 123 && ActiveNotHeld(c)) {
          SetHoldState(i, kSpcHoldAsked);
          changed = i;
        }
      }
      if (operation == 122 && changed != kSpcNone) spc3_SwitchAudio(changed, 16, 0);
      break;
    case 124: {
      uint8_t active = kSpcNone, held = kSpcNone;
      for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
        const SpcCallInstance* c = spc3_Call(i);
        if (c == nullptr || c->mpty != kSpcMptyNone) continue;
        if (ActiveNotHeld(c) && active == kSpcNone) active = i;
        if (ActiveHeld(c) && held == kSpcNone) held = i;
      }
      // An active and a held single call are joined into a new group; the request is sent for the
      // held one. Only if that pair is missing is a single call added to an existing group.
      if (active != kSpcNone && held != kSpcNone) {
        SetMptyState(active, kSpcMptyJoining);
        SetMptyState(held, kSpcMptyJoining);
        changed = held;
        break;
      }
      uint8_t single = kSpcNone;
      bool multi = false;
      for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
        const SpcCallInstance* c = spc3_Call(i);
        if (c == nullptr || c->state != kSpcActive) continue;
        if (c->mpty == kSpcMptyNone && single == kSpcNone) single = i;
        if (c->mpty == kSpcMptyIn) multi = true;
      }
      if (single != kSpcNone && multi) {
        Trace("\n - SPC - request to add a single call to the multi-party call");
        SetMptyState(single, kSpcMptyJoining);
        changed = single;
      }
      break;
    }
    default: break;
  }
  if (changed == kSpcNone) {
    SendMptyErr(origin, kSpcCauseNotAllowed, operation);
    return nullptr;
  }
  // Set only once a request is certain to go out, because it makes Busy() refuse other operations
  // until Facility() clears it.
  d.mpty_op = operation;
  d.mpty_index = changed;
  spc3_Call(changed)->current = origin;
  NetRequest(kSpcNetMpty, changed, operation, 0);
  return nullptr;
}

const RtkTransition* spc2_EctReq(RtkReceived* r) {
  Data& d = D();
  const UpvOrigin& origin = Store(r);
  if (Busy()) {
    Trace("\n - SPC - ECT operation is rejected");
    SendEctErr(origin, kSpcCauseBusy);
    return nullptr;
  }
  uint8_t held = kSpcNone, other = kSpcNone;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    if (c == nullptr) continue;
    // A transfer needs a held single call and a second one that is active and single, or still
    // ringing. The else keeps one call from filling both roles.
    if (held == kSpcNone && ActiveHeld(c) && c->mpty == kSpcMptyNone) {
      held = i;
    } else if (other == kSpcNone && ((ActiveNotHeld(c) && c->mpty == kSpcMptyNone) || c->state == kSpcAlerting)) {
      other = i;
    }
  }
  if (held == kSpcNone || other == kSpcNone) {
    Trace("\n - SPC - ECT operation is rejected");
    SendEctErr(origin, kSpcCauseNotAllowed);
    return nullptr;
  }
  // Facility() finds the requester through this index when the answer arrives. The transfer itself
  // goes out as a multiparty request with its own operation code.
  d.ect_index = held;
  d.call_op |= kSpcOpTransfer;
  spc3_Call(held)->current = origin;
  NetRequest(kSpcNetMpty, held, kSpcEctOperation, 0);
  return nullptr;
}

const RtkTransition* spc2_DtmfReq(RtkReceived* r) {
  Store(r);
  const In in = InOf(r);
  bool any = false;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    // Each active call that is not held gets the tone, so the members of a multiparty call all
    // receive it.
    if (ActiveNotHeld(spc3_Call(i))) {
      NetRequest(kSpcNetDtmf, i, in.at(12), in.at(13));
      any = true;
    }
  }
  if (any) return nullptr;
  // Calls still being set up get the tone only if no active call took it.
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    if (c != nullptr && c->state >= kSpcWaitRestriction && c->state <= kSpcConnectExpected) {
      NetRequest(kSpcNetDtmf, i, in.at(12), in.at(13));
    }
  }
  return nullptr;
}

const RtkTransition* spc2_ReleaseReq(RtkReceived* r) {
  Data& d = D();
  const UpvOrigin& origin = Store(r);
  const uint8_t call_id = InOf(r).at(12);
  // Id 0 means the outgoing call that has not been given an id yet. It is found through mo_setup
  // instead of the call id.
  if (call_id == 0) {
    SpcCallInstance* c = spc3_Call(d.mo_setup);
    if (c != nullptr && (c->state == kSpcWaitRestriction || c->state == kSpcSetupSent)) {
      // No release is sent at this point; the call is only marked. spc1_SetupCnf() or
      // spc1_RestrictionErr() sees the mark when the pending answer comes, and replies to this
      // origin.
      c->setup = origin;
      SetCallState(d.mo_setup, kSpcReleaseDuringSetup);
      Trace("\n - SPC - wait response from Access or RP for current request");
      return nullptr;
    }
    Trace("\n - SPC - disconnect operation is rejected");
    SendErrForm(origin, APPI_CALL_DISCONNECT_ERR, kSpcClassSupervisor, kSpcCauseNotAllowed, 0);
    return nullptr;
  }
  const uint8_t index = spc3_FindCallId(call_id);
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) {
    Trace("\n - SPC - disconnect operation error: unknown call id");
    SendErrForm(origin, APPI_CALL_DISCONNECT_ERR, kSpcClassSupervisor, kSpcCauseUnknownCall, call_id);
    return nullptr;
  }
  const uint8_t s = c->state;
  // The last range covers active calls and those already being released for another reason, so a
  // repeated request is accepted. An offered call is not in the list.
  const bool releasable = s == kSpcSetupConfirmed || s == kSpcProceeding || s == kSpcAlerting || s == kSpcAnswer9 ||
                          s == kSpcConnectExpected || (s >= kSpcActive && s <= kSpcReleaseCardOut);
  if (!releasable) {
    Trace("\n - SPC - disconnect operation is rejected");
    SendErrForm(origin, APPI_CALL_DISCONNECT_ERR, kSpcClassSupervisor, kSpcCauseNotAllowed, call_id);
    return nullptr;
  }
  c->current = origin;
  if (s == kSpcAnswer9) c->setup = origin;
  const uint8_t cause = s == kSpcAnswer9 ? 17 : 16;
  spc3_StopCharging(index);
  if (spc3_CountCalls() == 1) spc3_SwitchAudio(index, 17, 0);
  // Depends on the order of the states: up to active, the network still has to be told. Beyond
  // that a release is already under way, and only the state changes, so that its end is confirmed
  // to this requester.
  if (s <= kSpcActive) {
    // Takes the first slot if it is free and otherwise the second. spc1_DisconnectInd() reads the
    // source and cause from it for the toolkit and then clears it.
    PendingRelease& p = d.pending[d.pending[0].index == kSpcNone ? 0 : 1];
    p = PendingRelease{index, 18, cause};
    d.pending_flag = 1;
    NetRequest(kSpcNetRelease, index, kSpcClassNetwork, cause);
  }
  // This state makes spc1_DisconnectInd() send a confirmation instead of an unexpected disconnect.
  // The decisions above use the copy in s, taken before the change.
  SetCallState(index, kSpcReleaseByMmi);
  return nullptr;
}

}  // namespace spc
