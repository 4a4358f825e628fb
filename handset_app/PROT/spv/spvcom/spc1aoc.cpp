// SPC's advice of charge: the charge values of a call, its charging
// intervals on the CDUR timers, ACM increases on the SIM, the stop of a
// call's charging, releases for a supervisor cause, and the network side's
// shared requests (release, communication start and end, cost indication).
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"

using namespace spc;

namespace {

constexpr BlockName kLastCallUnitsBlock = eep::block::HEE_SETTINGS_LASTCALLCOSTL1;
constexpr uint16_t kIncreaseReqSize = 16;
constexpr uint8_t kIncreaseMode = 3;

bool AocOk(uint8_t status) { return (status & 0x0F) == kSpcAccessible; }

void SendIncrease(uint32_t units, bool priority) {
  uint8_t* m = NewBlock(kIncreaseReqSize);
  if (m == nullptr) return;
  m[8] = static_cast<uint8_t>(kSpcFileAcm);
  m[9] = kIncreaseMode;
  m[10] = static_cast<uint8_t>(units >> 16);
  m[11] = static_cast<uint8_t>(units >> 8);
  m[12] = static_cast<uint8_t>(units);
  if (priority) {
    Trace("\n - SPC - send SIM increase in priority mode");
    if (RtkSendMsgToProcessExt(RtkAddress(0, kSpcPid), RtkAddress(0, PID_SAP), MOBI_SAP_RECORD_INCREASE_REQ, m) !=
        RtkOk) {
      RtkReleaseMemory(m);
    }
  } else {
    SendTo(PID_SAP, 0, MOBI_SAP_RECORD_INCREASE_REQ, m);
  }
}

uint16_t ChargeValue(const SpcCallInstance* c, size_t at) { return c->charge != nullptr ? Be16(c->charge + at) : 0; }
void SetChargeValue(SpcCallInstance* c, size_t at, uint16_t v) {
  if (c->charge != nullptr) PutBe16(c->charge + at, v);
}
uint8_t Phase(const SpcCallInstance* c) { return static_cast<uint8_t>(ChargeValue(c, kSpcChargeE3) & 3); }
uint16_t CurrentE3(const SpcCallInstance* c) { return static_cast<uint16_t>(ChargeValue(c, kSpcChargeE3) >> 2); }
void SetPhase(SpcCallInstance* c, uint8_t phase) {
  SetChargeValue(c, kSpcChargeE3, static_cast<uint16_t>((ChargeValue(c, kSpcChargeE3) & ~3u) | phase));
}
void SetCurrentE3(SpcCallInstance* c, uint16_t e3) {
  SetChargeValue(c, kSpcChargeE3, static_cast<uint16_t>(e3 << 2 | Phase(c)));
}
void TakeNewValues(SpcCallInstance* c) {
  SetChargeValue(c, kSpcChargeE1, ChargeValue(c, kSpcChargeNewE1));
  SetChargeValue(c, kSpcChargeE2, ChargeValue(c, kSpcChargeNewE2));
  SetCurrentE3(c, ChargeValue(c, kSpcChargeNewE3));
}

}  // namespace

void spc::NetRequest(uint8_t kind, uint8_t index, uint8_t value1, uint8_t value2) {
  const SpcCallInstance* c = spc3_Call(index);
  L().net_request(kind, c != nullptr ? c->ti : kSpcNone, value1, value2);
}

void spc::StartCdur(uint8_t index, uint32_t ticks, uint8_t flag) {
  if (index >= kSpcMaxCalls) return;
  const RtkTimerId id = kSpcCdurTimerIds[index];
  RtkStopTimer(id);
  RtkStartTimer(id, Task(), ticks, flag);
}

void spc::StopCdur(uint8_t index) {
  if (index >= kSpcMaxCalls) return;
  const RtkTimerId id = kSpcCdurTimerIds[index];
  if (RtkTimerExtractValue(id) != 0) RtkStopTimer(id);
}

static bool MoPendingWithTwo() { return D().mo_setup != kSpcNone && spc3_CountCalls() == 2; }

void spc::ComStart() {
  if (spc3_CountConnected() != 0) return;
  if (spc3_CountCalls() != 1 && !MoPendingWithTwo()) return;
  SendEmpty(PID_ENV, MOBI_ENV_COM_START_REQ, 8);
  SendToMmi(APPI_CALL_COM_START_IND, NewBlock(12));
}

void spc::ComEnd(uint8_t cause_class, uint8_t cause) {
  if (spc3_CountCalls() != 1 && !MoPendingWithTwo()) return;
  SendEmpty(PID_ENV, MOBI_ENV_COM_END_REQ, 8);
  uint8_t* m = NewBlock(14);
  if (m != nullptr) {
    m[12] = cause_class;
    m[13] = cause;
  }
  SendToMmi(APPI_CALL_COM_END_IND, m);
}

void spc::FreeMoSetup() {
  Data& d = D();
  d.mo_setup = kSpcNone;
  if (d.mo_request != nullptr) RtkReleaseMemory(d.mo_request);
  d.mo_request = nullptr;
}

void spc::SendCostInd(uint8_t index) {
  Data& d = D();
  const SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  if (c->state < kSpcActive) {
    Trace("\n - SPC - wait call connected before sending message [ appi_call_cost_ind ] to MMI");
    return;
  }
  uint8_t* m = NewBlock(28);
  if (m == nullptr) return;
  PutNative32(m + 12, c->cost);
  PutNative32(m + 16, d.acm);
  PutNative32(m + 20, d.acm_max);
  m[24] = c->call_id;
  SendToMmi(APPI_CALL_COST_IND, m);
}

uint32_t spc1_IntervalTicks(uint16_t tenths) {
  const uint64_t e = static_cast<uint64_t>(tenths) * 100;
  return static_cast<uint32_t>(e * 10000 / 78125 + (e % 125 != 0 ? 1 : 0));
}

uint32_t spc_Acm() { return D().acm; }
uint32_t spc_AcmMax() { return D().acm_max; }
uint8_t spc_AocFlags() { return D().aoc_flags; }

uint8_t spc1_IncreaseAcm(bool priority, uint32_t units) {
  Data& d = D();
  if (!AocOk(L().acm_increase_access())) {
    Trace("\n - SPC - increase access in SIM for ACM element is not allowed");
    for (uint8_t i = 0; i < kSpcMaxCalls; ++i) spc3_StopCharging(i);
    d.acm_waiting = 0;
    d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~kSpcAocAvailable);
    L().net_request(kSpcNetAocDisable, kSpcNone, 0, 0);
    spc3_ReleaseCalls(kSpcReleaseIncreaseRefused);
    return 0;
  }
  if (priority || (d.aoc_flags & kSpcAocIncreaseAllowed) != 0) {
    const uint32_t total = d.acm_waiting + units;
    SendIncrease(total, priority);
    d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~kSpcAocIncreaseAllowed);
    RtkStartTimer(SIM_INCREASE_TIMER, Task(), kSpcSimIncreaseTicks, 0);
    d.acm += units;  // a waiting increase was counted when it was kept
    d.acm_waiting = 0;
    return 1;
  }
  Trace("\n - SPC - wait 5 seconds delay elapsed before new SIM increase operation");
  d.acm_waiting += units;
  d.acm += units;
  return 1;
}

bool spc3_CheckAoc(uint8_t index) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || (d.aoc_flags & kSpcAocAvailable) == 0) return false;
  const uint8_t aoc = c->flags & kSpcFlagAocMask;
  if ((aoc == kSpcAocInfo || aoc == kSpcAocCharging) && (d.acm == kSpcUnknown || d.acm_max == kSpcUnknown)) {
    Trace("\n - SPC - Aoc element(s) not valid: request to disconnect call with AoCI or AoCC");
    NetRequest(kSpcNetRelease, index, kSpcClassNetwork, 16);
    SetCallState(index, kSpcReleaseAocInvalid);
    return true;
  }
  if (aoc == kSpcAocCharging && d.acm_max != kSpcUnknown && d.acm_max != 0 && d.acm >= d.acm_max) {
    Trace("\n - SPC - ACM >= ACMmax: request to disconnect call with AoCC");
    StopCdur(index);
    NetRequest(kSpcNetRelease, index, kSpcClassNetwork, 68);
    SetCallState(index, kSpcReleaseAcmMax);
    return true;
  }
  return false;
}

bool spc3_ChargeCall(uint8_t index, uint32_t units) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || c->charge == nullptr) return false;
  uint32_t amount = 0;
  if (units > 0) {
    amount = units * ChargeValue(c, kSpcChargeNewE3);
  } else {
    amount = static_cast<uint32_t>(ChargeValue(c, kSpcChargeE1)) * CurrentE3(c);
    TakeNewValues(c);
  }
  c->cost += amount;
  d.ccm += amount;
  const uint32_t due = d.ccm / 1000 + (d.ccm % 1000 != 0 ? 1 : 0);
  if (due == d.acm_added) return true;
  if (spc3_CheckAoc(index) || due < d.acm_added || spc1_IncreaseAcm(false, due - d.acm_added) == 0) {
    c->cost -= amount;
    if (d.ccm != 0) d.ccm -= amount;
    return false;
  }
  d.acm_added = due;
  return true;
}

void spc3_StopCharging(uint8_t index) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || c->charge == nullptr) return;
  Trace("\n - SPC - call instance [%d]: stop CDUR timer (if running)", index);
  StopCdur(index);
  RtkReleaseMemory(c->charge);
  c->charge = nullptr;
  uint8_t units[4];
  PutBe32(units, c->cost / 1000 + (c->cost % 1000 != 0 ? 1 : 0));
  hfd2_31SaveBlockNameInRamImage(kLastCallUnitsBlock, units);
  if (d.charge_count > 0) --d.charge_count;
  if (d.charge_count == 0) {
    Trace("\n - SPC - no more CDUR timers active");
    d.ccm = 0;
    d.acm_added = 0;
  }
}

void spc3_ReleaseCalls(uint8_t cause) {
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    SpcCallInstance* c = spc3_Call(i);
    if (c == nullptr || c->state < kSpcWaitRestriction || c->state > kSpcActive) continue;
    const uint8_t aoc = c->flags & kSpcFlagAocMask;
    bool release = false;
    switch (cause) {
      case kSpcReleaseSwitchOff: release = true; break;
      case kSpcReleaseCardOut: release = (c->flags & kSpcFlagEmergency) == 0; break;
      case kSpcReleaseIncreaseRefused: release = aoc == kSpcAocCharging; break;
      case kSpcReleaseSimError: release = aoc == kSpcAocCharging || aoc == kSpcAocInfo; break;
      default: break;
    }
    if (!release) continue;
    spc3_StopCharging(i);
    NetRequest(kSpcNetRelease, i, kSpcClassNetwork, 16);
    SetCallState(i, cause);
  }
}

void spc::ChargingParameters(uint8_t index, uint8_t operation, const uint8_t* items, size_t size) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  const uint8_t kind = operation == kOpAocCharging ? kSpcAocCharging : kSpcAocInfo;
  c->flags = static_cast<uint8_t>((c->flags & ~kSpcFlagAocMask) | kind);
  if (kind == kSpcAocInfo && size == 0) {
    c->flags = static_cast<uint8_t>((c->flags & ~kSpcFlagAocMask) | kSpcAocFree);
    return;
  }
  const bool first = c->charge == nullptr;
  if (first) {
    c->charge = static_cast<uint8_t*>(RtkGetDynMemory(kSpcChargeSize));
    if (c->charge == nullptr) return;
    std::memset(c->charge, 0, kSpcChargeSize);
    ++d.charge_count;
  } else {
    SetChargeValue(c, kSpcChargeNewE7, 0);
  }
  uint16_t e[8] = {};
  for (size_t at = 0; at + 2 <= size;) {
    const uint8_t tag = items[at];
    const uint8_t length = items[at + 1];
    if ((length != 1 && length != 2) || at + 2 + length > size) break;
    const uint16_t v = length == 1 ? items[at + 2] : static_cast<uint16_t>(items[at + 2] << 8 | items[at + 3]);
    if (tag < 8) e[tag] = v;
    at += 2 + length;
  }
  SetChargeValue(c, kSpcChargeNewE1, e[1]);
  SetChargeValue(c, kSpcChargeNewE2, e[2]);
  SetChargeValue(c, kSpcChargeNewE3, e[3]);
  SetChargeValue(c, kSpcChargeNewE4, e[4]);
  SetChargeValue(c, kSpcChargeNewE7, e[7]);
  if (e[3] == 0 || (e[1] == 0 && e[4] == 0) || (e[2] == 0 && e[4] == 0 && e[7] == 0)) {
    c->flags = static_cast<uint8_t>((c->flags & ~kSpcFlagAocMask) | kSpcAocFree);
  }
  const RtkTimerId timer = kSpcCdurTimerIds[index];
  if (first || RtkTimerExtractValue(timer) == 0) {
    TakeNewValues(c);
    if (spc3_CheckAoc(index)) return;
    if (e[7] != 0) {
      StartCdur(index, spc1_IntervalTicks(e[7]), 0);
      SetChargeValue(c, kSpcChargeNewE7, 0);
      SetPhase(c, kSpcPhaseInitial);
    } else if (e[2] != 0) {
      StartCdur(index, spc1_IntervalTicks(e[2]), 1);
      SetPhase(c, kSpcPhasePeriodic);
    }
  }
  if (e[4] != 0 && spc3_ChargeCall(index, e[4])) SendCostInd(index);
}


namespace spc {

const RtkTransition* spc1_IncreaseCnf(RtkReceived* r) {
  const In in = InOf(r);
  D().acm = static_cast<uint32_t>(in.at(14)) << 16 | static_cast<uint32_t>(in.at(15)) << 8 | in.at(16);
  return nullptr;
}

const RtkTransition* spc1_IncreaseErr(RtkReceived* r) {
  Data& d = D();
  RtkStopTimer(SIM_INCREASE_TIMER);
  d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~kSpcAocIncreaseAllowed);
  spc3_ReleaseCalls(kSpcReleaseSimError);
  d.sim_cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  d.aoc_flags |= kSpcAocIncreaseFailed;
  acc2_101ForwSimError(kSpcPid, r->message, 0xFF);
  return nullptr;
}

const RtkTransition* spc1_IncreaseTimer(RtkReceived*) {
  Data& d = D();
  if (d.pending_audio != kSpcNone) {
    const uint8_t index = d.pending_audio;
    d.pending_audio = kSpcNone;
    if (d.pending_audio_event == 16) {
      spc3_SwitchAudio(index, 16, 0);
    } else {
      spc3_SwitchAudio(index, 18, 1);
    }
    return nullptr;
  }
  d.aoc_flags |= kSpcAocIncreaseAllowed;
  if (d.acm_waiting != 0) spc1_IncreaseAcm(false, 0);
  return nullptr;
}

const RtkTransition* spc1_CdurTimer(RtkReceived* r) {
  const RtkMessageId id = r->kind == kRtkReceivedTimer ? RtkTimerMessage(r->timer_id()) : r->message->op;
  const uint8_t index = spc3_FindTimer(id);
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || c->charge == nullptr) {
    Trace("\n - SPC - call is already disconnected when CDUR timer expiry");
    for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
      if (RtkTimerMessage(kSpcCdurTimerIds[i]) == id) StopCdur(i);
    }
    return nullptr;
  }
  if (spc3_ChargeCall(index, 0)) {
    const uint16_t e7 = ChargeValue(c, kSpcChargeNewE7);
    const uint16_t e2 = ChargeValue(c, kSpcChargeE2);
    if (e7 != 0) {
      StartCdur(index, spc1_IntervalTicks(e7), 0);
      SetChargeValue(c, kSpcChargeNewE7, 0);
      SetPhase(c, kSpcPhaseInitial);
      Trace("\n - SPC - start new initial time interval");
    } else if (e2 != 0) {
      // The kernel's timers are one-shot: the periodic interval starts again
      // at each expiry.
      StartCdur(index, spc1_IntervalTicks(e2), 1);
      if (Phase(c) == kSpcPhaseInitial) Trace("\n - SPC - start new periodic time interval");
      SetPhase(c, kSpcPhasePeriodic);
    } else {
      StopCdur(index);
      SetPhase(c, kSpcPhaseNone);
      Trace("\n - SPC - no time interval started");
    }
  } else {
    Trace("\n - SPC - increase ACM element in SIM is not allowed");
    StopCdur(index);
  }
  SendCostInd(index);
  return nullptr;
}

const RtkTransition* spc1_CdurSuspend(RtkReceived* r) {
  const In in = InOf(r);
  const uint8_t index = spc3_FindTi(in.at(8));
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return nullptr;
  if (c->charge != nullptr && Phase(c) != kSpcPhaseSuspended) {
    const RtkTimerId id = kSpcCdurTimerIds[index];
    uint32_t left = RtkTimerExtractValue(id);
    if (left == 0 && ChargeValue(c, kSpcChargeE2) != 0) left = 1;
    PutBe32(c->charge + kSpcChargeRemaining, left);
    StopCdur(index);
    SetPhase(c, kSpcPhaseSuspended);
  }
  spc3_SwitchAudio(index, 17, 0);
  return nullptr;
}

const RtkTransition* spc1_CdurResume(RtkReceived* r) {
  const In in = InOf(r);
  const uint8_t index = spc3_FindTi(in.at(8));
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return nullptr;
  if (c->charge != nullptr && Phase(c) == kSpcPhaseSuspended) {
    const uint32_t left = Be32(c->charge + kSpcChargeRemaining);
    if (left != 0) {
      StartCdur(index, left, 0);
      PutBe32(c->charge + kSpcChargeRemaining, 0);
      SetPhase(c, kSpcPhaseInitial);
    }
  }
  spc3_SwitchAudio(index, 16, 0);
  return nullptr;
}

}  // namespace spc
