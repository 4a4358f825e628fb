// ACC's communication rows: restriction checks, the forwarding table,
// access-right changes, PIN events and the switch-off steps.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc_internal.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"


namespace acc {

namespace {

constexpr uint8_t kCbPid = 88;
constexpr uint16_t kRestrictionErrSize = 264;
constexpr size_t kBodyAt = 16;
constexpr size_t kBodySize = 200;
constexpr size_t kFirstNumberAt = 18;
constexpr size_t kSecondNumberAt = 62;
constexpr uint8_t kReasonCharacter = 8;
constexpr uint8_t kReasonNotRegistered = 9;

struct ForwardRow {
  RtkMessageId received;
  RtkMessageId forwarded;
  uint8_t instance;
  uint8_t pid;
};
constexpr ForwardRow kForwardTable[] = {
    {SPV_SMS_DEPERSONNALISATION_REQ, SPV_SEC_DEPERSONNALISATION_REQ, 0, PID_SPE},
    {SPV_SEC_DEPERSONNALISATION_CNF, SPV_SMS_DEPERSONNALISATION_CNF, 0, PID_SPM},
    {SPV_NET_LISTEN_FILTER_REQ, SPV_CB_LISTEN_FILTER_REQ, 0, kCbPid},
    {SPV_CB_SMSCB_DATA_IND, SPV_NET_SMSCB_DATA_IND, 0, PID_SPN},
    {APPI_NET_WIFI_DHCP_START_IND, SPV_CB_LOCAL_INFO_IND, 0, kCbPid},
};

// True when the zero-ended number at `at` (within the body) holds one of
// the characters.
bool HoldsAny(const RtkMessage* m, size_t at, const char* set) {
  const auto* p = reinterpret_cast<const uint8_t*>(m);
  const size_t end = std::min<size_t>(m->length, kBodyAt + kBodySize);
  for (size_t i = at; i < end && p[i] != 0; ++i) {
    if (strchr(set, p[i]) != nullptr) return true;
  }
  return false;
}

void SendRestrictionError(const RtkMessage* request, uint8_t reason) {
  auto* m = static_cast<RtkMessage*>(RtkGetMemory(kRestrictionErrSize));
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  memset(p + sizeof(RtkMessage), 0, kRestrictionErrSize - sizeof(RtkMessage));
  p[12] = 0x10;
  p[13] = reason;
  p[14] = Byte(request, 12);
  const size_t copy = request->length > kBodyAt ? std::min<size_t>(request->length - kBodyAt, kBodySize) : 0;
  memcpy(p + kBodyAt, reinterpret_cast<const uint8_t*>(request) + kBodyAt, copy);
  p[216] = 0;
  p[217] = 4;
  p[218] = 0;
  const UpvOrigin& o = S().restriction_origin;
  SendSpv(o.sender_pid, SPV_CHECK_RESTRICTION_ERR, m, static_cast<uint8_t>(o.sender_instance >> 4));
}

void ToRequester(RtkMessage* block, RtkMessageId id) {
  const UpvOrigin& o = S().restriction_origin;
  Forward(block, o.sender_pid, static_cast<uint8_t>(o.sender_instance >> 4), id);
}

bool Activated(uint8_t index) { return (acc3_0ActivationStatus(index) & 0xFF) == 2; }

}  // namespace

const RtkTransition* StoredState(const UpvOrigin& origin) { return origin.state; }

const RtkTransition* acc4_100ForwardRestriction(RtkMessage* block) {
  State& s = S();
  const uint8_t kind = Byte(block, 12);
  const bool by_sim = ((s.restriction_flags & 0x01) != 0 &&
                       ((Activated(71) && kind == 3) || (Activated(69) && kind <= 2))) ||
                      ((s.restriction_flags & 0x08) != 0 && Activated(69) && kind == 0);
  if (by_sim) {
    Forward(block, PID_STK, 0, APPI_ACC_CTRL_BY_SIM_IND);
    return s_acc_WaitRestrictionCheck;
  }
  if (block->length > 13) reinterpret_cast<uint8_t*>(block)[13] = s.restriction_result;
  ToRequester(block, SPV_CHECK_RESTRICTION_CNF);
  return StoredState(s.restriction_origin);
}

const RtkTransition* acc4_CheckRestrictionReq(RtkReceived* r) {
  State& s = S();
  RtkMessage* m = r->message;
  upv0_30StoreRcvMsg(r, &s.restriction_origin);
  s.restriction_flags = Byte(m, 13);
  s.restriction_result = 0;
  const uint8_t kind = Byte(m, 12);
  if (((kind == 0 || kind == 1) && HoldsAny(m, kFirstNumberAt, "?")) ||
      (kind == 3 && (HoldsAny(m, kFirstNumberAt, "?PW/") || HoldsAny(m, kSecondNumberAt, "?PW/")))) {
    SendRestrictionError(m, kReasonCharacter);
    return nullptr;
  }
  const uint32_t registration = v_spn_CurrRegState.load();
  if (registration != 2 && registration != 3 && RtkPidOf(m->tx) != PID_SPG) {
    SendRestrictionError(m, kReasonNotRegistered);
    return nullptr;
  }
  if ((s.restriction_flags & 0x02) != 0) {
    Forward(m, PID_SPD, 0, SPV_DIR_CHECK_PHONE_NUMBER_REQ);
    return s_acc_WaitRestrictionCheck;
  }
  return acc4_100ForwardRestriction(m);
}

const RtkTransition* acc4_12PhoneNumRestrResult(RtkReceived* r) {
  S().restriction_result = Byte(r, 13);
  return acc4_100ForwardRestriction(r->message);
}

const RtkTransition* acc4_13PhoneNumRestrError(RtkReceived* r) {
  ToRequester(r->message, SPV_CHECK_RESTRICTION_ERR);
  return StoredState(S().restriction_origin);
}

const RtkTransition* acc4_15CallControlRsp(RtkReceived* r) {
  RtkMessage* block = r->message;
  if (block->length > 13) reinterpret_cast<uint8_t*>(block)[13] = S().restriction_result;
  ToRequester(block, SPV_CHECK_RESTRICTION_CNF);
  return StoredState(S().restriction_origin);
}

const RtkTransition* acc4_65FormardMessage(RtkReceived* r) {
  for (const ForwardRow& row : kForwardTable) {
    if (row.received == r->message->op) {
      Forward(r->message, row.pid, row.instance, row.forwarded);
      break;
    }
  }
  return nullptr;
}

// ---- Access rights -----------------------------------------------------------------------

void acc4_120SvcSendingReq(std::initializer_list<uint8_t> conditions) {
  uint8_t owners[kEntryCount];
  uint8_t count = 0;
  auto collected = [&](uint8_t pid) {
    for (uint8_t i = 0; i < count; ++i) {
      if (owners[i] == pid) return true;
    }
    return false;
  };
  for (uint8_t c : conditions) {
    for (const IndexEntry& e : kSimIndex) {
      if (e.owner == 0xFF) break;
      if (e.owner == kAccPid || collected(e.owner)) continue;
      for (const IndexItem& item : e.items) {
        if (item.file == 0xFF) break;
        if (item.task == kNoTask || !TaskComplete(item.task)) continue;
        uint8_t read = 0;
        uint8_t update = 0;
        if (acc3_5ExistingSimFile(item.file) != 0) {
          const uint8_t access = acc_FileAccess(item.file);
          read = access >> 4;
          update = access & 0x0F;
        } else {
          const int access = acc_SmmConversionAccess(item.file);
          const uint8_t byte = access < 0 ? 0 : static_cast<uint8_t>(access);
          read = byte >> 2 & 3;
          update = byte & 3;
        }
        if (read == c || update == c) {
          owners[count++] = e.owner;
          break;
        }
      }
    }
  }
  for (uint8_t i = 0; i < count; ++i) SendSpvBytes(owners[i], SPV_NEW_STATUS_IND, {});
}

// ---- PIN events ------------------------------------------------------------------------------

void acc4_62AccessConditionsFor(uint8_t code) {
  if (code == 2 && (Flags(0) & kAccChv2Verified) == 0) {
    acc4_120SvcSendingReq({2});
    SetFlags(0, kAccChv2Verified);
  }
}

const RtkTransition* acc4_62AccessConditions(RtkReceived* r) {
  acc4_62AccessConditionsFor(Byte(r, 12));
  return nullptr;
}

const RtkTransition* acc4_51PinBlocked(RtkReceived* r) {
  if (Byte(r, 12) == 2 && (Flags(0) & kAccChv2Verified) != 0) {
    acc4_120SvcSendingReq({2});
    ClearFlags(0, kAccChv2Verified);
  }
  return nullptr;
}

const RtkTransition* acc4_50Reenabling(RtkReceived*) {
  SendSpvBytes(PID_SPC, SPV_CALL_DISCONNECT_IND, {0xFF});
  SendSpvBytes(PID_SPG, SPV_GCALL_DISCONNECT_IND, {0xFF});
  ClearFlags(0, kAccChv1Verified | kAccChv2Verified);
  acc4_120SvcSendingReq({1, 2});
  acc5_100EndRefreshCommand(0x10, 0x41);
  return nullptr;
}

// ---- Switch-off -------------------------------------------------------------------------------

namespace {

void SwitchOffConfirm() {
  const UpvOrigin& o = S().switch_off_origin;
  RtkMessage* m = upv0_2BuildSpvMessage(0);
  if (m != nullptr) rap1_1SendAppiMessage(kAccPid, 0, o.sender_pid, 0, APPI_ACC_SWITCH_OFF_CNF, m);
}

void DeactivateSim() {
  wifi_DhcpReleaseIfBound();
  if (S().sim_config == kAccConfigNoSim) {
    // No card to deactivate: the switch-off is confirmed at once.
    SwitchOffConfirm();
    return;
  }
  SendFsmBytes(PID_STK, APPI_ACC_DEACTIVATE_CARD_IND, {});
}

void IncreaseAcm() {
  acc4_200ReinitProcess(kAccSimOut);
  // The SIM goes away with the handset: SPE keeps no code of it.
  if (S().sim_config != kAccConfigNoSim) SendSpvBytes(PID_SPE, SPV_SEC_SIM_CONFIG_IND, {kAccConfigNoSim});
  if (acc1_111NetworkOperations(0) == 0) DeactivateSim();
}

}  // namespace

const RtkTransition* acc4_56SwitchOff(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &S().switch_off_origin);
  if (S().sim_config == kAccConfigNoSim) {
    IncreaseAcm();
  } else {
    SendSpvBytes(PID_SPC, SPV_CALL_DISCONNECT_IND, {0});
    SendSpvBytes(PID_SPG, SPV_GCALL_DISCONNECT_IND, {0});
  }
  return nullptr;
}

const RtkTransition* acc4_58IncreaseAcm(RtkReceived*) {
  IncreaseAcm();
  return nullptr;
}

const RtkTransition* acc4_60DeactivateSim(RtkReceived*) {
  DeactivateSim();
  return nullptr;
}

const RtkTransition* acc4_66DeactivateCard(RtkReceived*) {
  SendFsmBytes(PID_SAP, MOBI_SAP_DEACTIVATE_CARD_REQ, {});
  return nullptr;
}

const RtkTransition* acc4_61SwitchOffCnf(RtkReceived*) {
  SwitchOffConfirm();
  return nullptr;
}

}  // namespace acc
