// SPC's network side: the start-up of the emergency codes and of advice of
// charge, ACM and ACMmax on the SIM, releases on the access supervisor's
// order, and the handlers of the cpcall messages.
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvss/sps3fnct.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/rapgen/rapgen.h"

using namespace spc;

namespace {

// The constants are matched against an element's first two bytes in Facility(). A type other than
// kInvoke counts there as the answer to a pending request, and a pending transfer is confirmed for
// kReturnResult alone.
constexpr uint8_t kOpEctNotification = 49;
constexpr uint8_t kInvoke = 161;
constexpr uint8_t kReturnResult = 162;
// Both delays start the same SIM_INCREASE_TIMER and go with the same pending_audio fields, so a
// second delayed switch replaces the first one.
constexpr uint32_t kPendingAudioTicks = 218;
constexpr uint32_t kAssignmentAudioTicks = 64;

// Parameter n of the cpcall message being handled.
struct Param {
  // An absent parameter keeps these defaults, and byte() then gives 0. Where a real 0 must be told
  // from a missing value, as with a transaction identifier, the handler has to ask ok() first.
  const uint8_t* p = nullptr;
  size_t n = 0;
  bool ok() const { return p != nullptr && n > 0; }
  uint8_t byte(size_t i = 0) const { return i < n ? p[i] : 0; }
};
// Gives an empty Param for a null event, for an event that is not a message, and for a parameter
// the message lacks. The length is forced to 0 with a null pointer because byte() checks only the
// length before it reads.
Param P(const RtkReceived* r, uint8_t n) {
  Param out;
  if (r == nullptr || r->kind != kRtkReceivedMessage) return out;
  out.p = L().cpcall_param(r->message, n, &out.n);
  if (out.p == nullptr) out.n = 0;
  return out;
}

// Answers the start-up request kept in d.startup, and stays silent unless that request asked for
// an answer. A failure puts the SIM class and cause in front of the code and flag that a success
// carries alone.
void StartupAnswer(bool success, uint8_t sim_cause) {
  Data& d = D();
  if (d.startup_flag != kAccAnswerWanted) return;
  RtkMessage* m = success ? upv0_2BuildSpvMessage(2, d.startup_code, d.startup_flag)
                          : upv0_2BuildSpvMessage(4, kSpcClassSim, sim_cause, d.startup_code, d.startup_flag);
  SendToOrigin(d.startup, success ? APPI_ACC_START_INIT_PROFILE_CNF : APPI_ACC_START_INIT_PROFILE_ERR,
               reinterpret_cast<uint8_t*>(m));
}

// Ends an AoC start-up: the services indication reports the read flags
// before they are cleared.
void EndAocStartup(bool success, uint8_t sim_cause) {
  Data& d = D();
  // This must be set before the indication goes out, since SendServices() fills the four access
  // status bytes only once the start-up is marked done.
  d.aoc_flags |= kSpcAocStartupDone;
  SendServices(APPI_CALL_SERVICES_IND, nullptr);
  d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~(kSpcAocAcmNotReadable | kSpcAocAcmMaxNotReadable));
  StartupAnswer(success, sim_cause);
}

// With acm_too false, an ACM that was already read keeps its value and only ACMmax becomes
// unknown. An unknown value makes spc2_ReadReq() answer with an error, and the cleared flag makes
// SendServices() report the service as absent.
void AocNotAvailable(bool acm_too) {
  Data& d = D();
  if (acm_too) d.acm = kSpcUnknown;
  d.acm_max = kSpcUnknown;
  d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~kSpcAocAvailable);
}

// The call's audio, on a network event or after a delay.
void AudioOnEvent(uint8_t index) {
  Data& d = D();
  const SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  // The last argument depends on the other calls: 2 when at least one call is connected, 1 when
  // none is. The connected case is tested first, so it also applies to an offered call.
  if (spc3_CountConnected() > 0) {
    spc3_SwitchAudio(index, 18, 2);
  } else if (c->state != kSpcOffered && c->state != kSpcAnswer8) {
    spc3_SwitchAudio(index, 18, 1);
  } else {
    // A call in one of these two states is not switched yet. Its index and event are saved and the
    // timer is started instead.
    d.pending_audio = index;
    d.pending_audio_event = 18;
    RtkStartTimer(SIM_INCREASE_TIMER, Task(), kPendingAudioTicks, 0);
  }
  // The indication goes out in all three cases, even when the switch is only delayed. Payload
  // fields start at offset 12 in these blocks, so a block of 12 carries none.
  SendToMmi(APPI_CALL_MO_PROGRESS_IND, NewBlock(12));
}

// Relies on the numeric order of the states: whatever lies between the two bounds counts as a call
// being set up. A state inserted into that range changes which calls get audio here.
bool InProgress(const SpcCallInstance* c) { return c->state >= kSpcWaitRestriction && c->state <= kSpcConnectExpected; }

// A facility element: {component type, operation, part, items ...}.
void Facility(uint8_t index, const uint8_t* f, size_t size) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  // Two bytes are the minimum. A missing part reads as 0 and missing items as a null pointer with
  // size 0, so the branches below test items_size before they read an item.
  if (c == nullptr || size < 2) return;
  const uint8_t type = f[0];
  const uint8_t operation = f[1];
  const uint8_t part = size > 2 ? f[2] : 0;
  const uint8_t* items = size > 3 ? f + 3 : nullptr;
  const size_t items_size = size > 3 ? size - 3 : 0;
  // With a multiparty request pending, a component that is not an invoke is taken as its answer.
  // Busy() keeps multiparty, swap and transfer requests from overlapping, so this test and the
  // transfer test below cannot compete for one answer.
  if (type != kInvoke && d.mpty_op != kSpcNone) {
    for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
      SpcCallInstance* m = spc3_Call(i);
      if (m != nullptr && (m->mpty == kSpcMptyJoining || m->mpty == kSpcMptySplitting)) {
        // Settles the intermediate mark set by spc2_MptyReq(): a joining call becomes a member, a
        // splitting call becomes single. Each call settled here gets its own confirmation, sent to
        // its current requester.
        SetMptyState(i, m->mpty == kSpcMptyJoining ? kSpcMptyIn : kSpcMptyNone);
        uint8_t* cnf = NewBlock(20);
        if (cnf != nullptr) {
          // The state list starts at 12 and the operation sits at 19, which leaves seven bytes for
          // the list. The other messages with this list keep the same distance, for example 14 and
          // 21.
          spc3_GetCallStateList(cnf + 12);
          cnf[19] = d.mpty_op;
          SendToOrigin(m->current, APPI_CALL_MPTY_CNF, cnf);
        }
      }
    }
    // Until this is cleared, Busy() turns down further swap, multiparty and transfer requests.
    d.mpty_op = kSpcNone;
    return;
  }
  if (type != kInvoke && (d.call_op & kSpcOpTransfer) != 0) {
    d.call_op = static_cast<uint8_t>(d.call_op & ~kSpcOpTransfer);
    // The held call may have ended while the transfer was pending. The answer then goes to the
    // requester of the call that carried this facility.
    const SpcCallInstance* held = spc3_Call(d.ect_index);
    const UpvOrigin origin = held != nullptr ? held->current : c->current;
    if (type == kReturnResult) {
      SendToOrigin(origin, APPI_CALL_ECT_CNF, NewBlock(12));
    } else {
      uint8_t* err = NewBlock(14);
      if (err != nullptr) {
        err[12] = type;
        err[13] = part;
        SendToOrigin(origin, APPI_CALL_ECT_ERR, err);
      }
    }
    return;
  }
  // These are the operations whose high four bits are 9 or 2. For the upper group the cause 28 is
  // also stored in the call, and spc1_DisconnectInd() later reports it in place of the network's
  // cause if no release state applies.
  if (((operation >= 144 && operation <= 159) || (operation >= 32 && operation <= 47)) && items_size > 0) {
    Trace("\n - SPC - call related facility: notify call forward or call barring");
    if (operation >= 144) c->cause = 28;
    CallNotification(index, operation);
    return;
  }
  if (part == 2 && items_size > 0) {
    const uint8_t bits = items_size > 2 ? items[2] : 0;
    uint8_t notification = 0;
    // The lowest set bit of the first five wins and maps to 5 to 9. With bits equal to 6, bit 0 is
    // clear and bit 1 is set, so the notification is 6 and bit 2 is not looked at. If none of the
    // five is set, the first item is used as it is.
    for (uint8_t b = 0; b < 5 && notification == 0; ++b) {
      if ((bits >> b & 1) != 0) notification = static_cast<uint8_t>(5 + b);
    }
    if (notification == 0) notification = items[0];
    if (notification != 0) CallNotification(index, notification);
    return;
  }
  if (operation == kOpAocCharging || operation == kOpAocInformation) {
    ChargingParameters(index, operation, items, items_size);
    return;
  }
  if (operation == kOpEctNotification && items_size > 0) {
    uint8_t* m = NewBlock(64);
    if (m == nullptr) return;
    m[12] = c->call_id;
    m[13] = items[0];
    m[16] = items_size > 1 ? items[1] : 0;
    // The first two items have fields of their own and the rest goes to offset 20. The cap of 44
    // is what remains of the 64-byte block: with 50 items, 48 are left and 44 are copied.
    const size_t n = items_size > 2 ? (items_size - 2 < 44 ? items_size - 2 : 44) : 0;
    if (n > 0) std::memcpy(m + 20, items + 2, n);
    SendToMmi(APPI_CALL_ECT_IND, m);
  }
}

// Ends a swap once both of its halves are answered. In the progress value 1 means the hold is
// answered, 2 the retrieve, and 4 that one of them failed. So 3 is a complete success, 7 is
// complete with a failure, and values such as 1 or 6 still wait for the other half.
void CompleteSwap() {
  Data& d = D();
  const uint8_t progress = static_cast<uint8_t>((d.call_op & kSpcOpSwapProgress) >> 4);
  if (progress != 3 && progress != 7) {
    Trace("\n - SPC - swap operation already in progress");
    return;
  }
  // The call that was active when the swap began names the requester. If it no longer exists, the
  // origin of the latest stored request is used.
  const SpcCallInstance* c = spc3_Call(d.swap_index);
  const UpvOrigin origin = c != nullptr ? c->current : d.origin;
  if (progress == 3) {
    uint8_t* m = NewBlock(20);
    if (m != nullptr) spc3_GetCallStateList(m + 12);
    SendToOrigin(origin, APPI_CALL_SWAP_CNF, m);
  } else {
    uint8_t* m = NewBlock(24);
    if (m != nullptr) {
      m[12] = d.swap_class;
      m[13] = d.swap_cause;
      spc3_GetCallStateList(m + 14);
    }
    SendToOrigin(origin, APPI_CALL_SWAP_ERR, m);
  }
  // Both the swap mark and the progress bits go, which ends the busy condition for the next
  // request.
  d.call_op = static_cast<uint8_t>(d.call_op & ~(kSpcOpSwap | kSpcOpSwapProgress));
  d.swap_index = kSpcNone;
}

// Handles the network's answer to a hold or a retrieve, whether asked for alone or as half of a
// swap. A single request is answered at once; in a swap the result is only recorded, and
// CompleteSwap() decides whether the requester can be told.
void HoldOrRetrieveAnswer(RtkReceived* r, bool hold) {
  Data& d = D();
  const Param ti = P(r, 0);
  if (!ti.ok()) return;
  const uint8_t index = spc3_FindTi(ti.byte());
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  const uint8_t cls = P(r, 1).byte();
  const uint8_t cause = P(r, 2).byte();
  const bool swap = (d.call_op & kSpcOpSwap) != 0;
  // Class 0 is success. During a swap, class 65 with cause 7 counts as success too, so that half
  // does not set the failure bit.
  const bool success = cls == 0 || (swap && cls == 65 && cause == 7);
  if (!swap) {
    if (success) {
      SetHoldState(index, hold ? kSpcHeld : kSpcNotHeld);
      SendCnfForm(c->current, hold ? APPI_CALL_HOLD_CNF : APPI_CALL_RETRIEVE_CNF, c->call_id);
      if (hold) spc3_SwitchAudio(index, 19, 0);
    } else {
      SendErrForm(c->current, hold ? APPI_CALL_HOLD_ERR : APPI_CALL_RETRIEVE_ERR, cls, cause, c->call_id);
      // HoldOrRetrieve() already switched the audio before asking the network for a retrieve, so a
      // refusal needs another switch here. A refused hold had changed no audio.
      if (!hold) spc3_SwitchAudio(index, 17, 0);
    }
    return;
  }
  // A failed hold gives 1 | 4 = 5. If the retrieve then succeeds and adds 2, the progress is 7 and
  // CompleteSwap() sends the error form.
  const uint8_t bits = static_cast<uint8_t>((hold ? 1 : 2) | (success ? 0 : 4));
  d.call_op = static_cast<uint8_t>(d.call_op | bits << 4);
  // The cause is kept because the error may go out only when the other half is answered. If both
  // halves fail, the later cause is the one reported.
  if (!success) {
    d.swap_class = cls;
    d.swap_cause = cause;
  }
  if (success) SetHoldState(index, hold ? kSpcHeld : kSpcNotHeld);
  CompleteSwap();
}

}  // namespace

// ---- Handlers ----------------------------------------------------------------

namespace spc {

// Starts reading the emergency codes. The request is stored first because the answer is normally
// sent from a later handler, after the SIM has replied.
const RtkTransition* spc1_EccStartup(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  upv0_30StoreRcvMsg(r, &d.startup);
  d.startup_flag = in.at(kAccInitAnswerWanted);
  d.startup_code = kSpcInitEcc;
  // Each code is three bytes, and all FF marks it empty. Entry 0 is left alone here and in the
  // read handlers. Clearing before the read means that a failed read leaves empty codes rather
  // than old ones.
  for (size_t i = 1; i < kSpcEccCount; ++i) std::memset(d.ecc[i], 0xFF, 3);
  // A result of 0 means that no read was started and no reply will follow, so the failure is
  // answered at once and the wait state is skipped.
  if (L().binary_read(kSpcPid, static_cast<uint8_t>(kSpcFileEcc)) != 0) {
    Trace("\n - SPC - ECC element is readable in SIM or eeprom");
    return s_spc_WaitEcc;
  }
  StartupAnswer(false, 0);
  return s_spc_Ready;
}

const RtkTransition* spc1_EccRead(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  // The codes lie one after another from offset 12: entry 1 at 12, entry 2 at 15, entry 3 at 18.
  for (size_t i = 1; i < kSpcEccCount; ++i) in.copy(d.ecc[i], 12 + (i - 1) * 3, 3);
  if (in.n < 12 + 15) {
    // A short answer leaves the codes it does not hold empty.
    for (size_t i = 1; i < kSpcEccCount; ++i) {
      // A code counts only if its last byte arrived. With 20 bytes, entry 2 ends at 18 and is
      // kept, while entry 3 would end at 21 and is emptied although two of its bytes are there.
      if (12 + i * 3 > in.n) std::memset(d.ecc[i], 0xFF, 3);
    }
  }
  StartupAnswer(true, 0);
  return nullptr;
}

// The codes stay empty, as spc1_EccStartup() left them. The SIM error is also forwarded to the
// access side, apart from the failed start-up answer.
const RtkTransition* spc1_EccReadErr(RtkReceived* r) {
  const uint8_t cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  acc2_101ForwSimError(kSpcPid, r->message, 0xFF);
  StartupAnswer(false, cause);
  return nullptr;
}

// Reads ACM first and then ACMmax, one file per SIM reply. The flags of an earlier start-up are
// cleared first so that they cannot colour this one's indication.
const RtkTransition* spc1_AocStartup(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  upv0_30StoreRcvMsg(r, &d.startup);
  d.startup_flag = in.at(kAccInitAnswerWanted);
  d.startup_code = kSpcInitAoc;
  d.aoc_flags = static_cast<uint8_t>(d.aoc_flags & ~(kSpcAocStartupDone | kSpcAocAcmNotReadable | kSpcAocAcmMaxNotReadable));
  // Notes which file is being read, since spc1_AocReadErr() serves both reads and has nothing else
  // to tell them apart.
  d.read_file = static_cast<uint8_t>(kSpcFileAcm);
  if (L().record_read(kSpcPid, static_cast<uint8_t>(kSpcFileAcm), 1) != 0) return s_spc_WaitAocRead;
  Trace("\n - SPC - AoC elements not available in SIM");
  // A read that cannot be started is not treated as an error: the counters become unknown, the
  // service is marked unavailable and the start-up still ends as a success.
  AocNotAvailable(true);
  EndAocStartup(true, 0);
  return s_spc_Ready;
}

const RtkTransition* spc1_AcmRead(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  // ACM comes from a record read and its three bytes start at 11, while the binary read of ACMmax
  // has them at 12. The high byte is first: 0, 1, 44 gives 256 + 44 = 300.
  d.acm = static_cast<uint32_t>(in.at(11)) << 16 | static_cast<uint32_t>(in.at(12)) << 8 | in.at(13);
  d.read_file = static_cast<uint8_t>(kSpcFileAcmMax);
  if (L().binary_read(kSpcPid, static_cast<uint8_t>(kSpcFileAcmMax)) != 0) return nullptr;
  // ACMmax cannot be read, so the service is marked unavailable, but the ACM just stored is kept.
  AocNotAvailable(false);
  EndAocStartup(true, 0);
  return s_spc_Ready;
}

const RtkTransition* spc1_AcmMaxRead(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  d.acm_max = static_cast<uint32_t>(in.at(12)) << 16 | static_cast<uint32_t>(in.at(13)) << 8 | in.at(14);
  // On the successful path the service becomes available only here, when both counters have been
  // read.
  d.aoc_flags |= kSpcAocAvailable;
  Trace("\n - SPC - AoC elements available in SIM");
  EndAocStartup(true, 0);
  return nullptr;
}

const RtkTransition* spc1_AocReadErr(RtkReceived* r) {
  Data& d = D();
  if (d.read_file == kSpcFileAcm) {
    // ACMmax is read only after ACM, so when ACM fails neither value is known and both flags are
    // set. A failure of ACMmax leaves the ACM value in place.
    d.aoc_flags |= kSpcAocAcmNotReadable | kSpcAocAcmMaxNotReadable;
    d.acm = kSpcUnknown;
  } else {
    d.aoc_flags |= kSpcAocAcmMaxNotReadable;
  }
  d.acm_max = kSpcUnknown;
  d.aoc_flags |= kSpcAocAvailable;
  spc3_ReleaseCalls(kSpcReleaseSimError);
  const uint8_t cause = upv0_90DecodeSimErrorCause(r->message, nullptr);
  // Has to run after the flags are set, because it reports them in the services indication and
  // then clears them.
  EndAocStartup(false, cause);
  acc2_101ForwSimError(kSpcPid, r->message, 0xFF);
  return nullptr;
}

// The counter in memory changes only now that the SIM has confirmed the write, so a failed save
// leaves the old value readable. Element 0 is ACM and 1 is ACMmax; spc2_SaveReq() starts a write
// for no other element.
const RtkTransition* spc1_SaveCnf(RtkReceived*) {
  Data& d = D();
  if (d.save_element == 0) {
    d.acm = d.save_value;
  } else {
    d.acm_max = d.save_value;
  }
  uint8_t* m = NewBlock(20);
  if (m != nullptr) {
    PutNative32(m + 12, d.save_value);
    m[16] = d.save_element;
  }
  // spc2_SaveReq() put its requester into d.startup, so the start-up's slot also serves saves.
  SendToOrigin(d.startup, APPI_CALL_SAVE_CNF, m);
  return nullptr;
}

const RtkTransition* spc1_SaveErr(RtkReceived* r) {
  Data& d = D();
  uint8_t* m = NewBlock(15);
  if (m != nullptr) {
    m[12] = kSpcClassSim;
    m[13] = upv0_90DecodeSimErrorCause(r->message, nullptr);
    m[14] = d.save_element;
  }
  SendToOrigin(d.startup, APPI_CALL_SAVE_ERR, m);
  acc2_101ForwSimError(kSpcPid, r->message, 0xFF);
  return nullptr;
}

const RtkTransition* spc1_ReleaseAll(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  // A waiting ACM increase is dealt with before any call is released.
  if (d.acm_waiting != 0) spc1_IncreaseAcm(true, 0);
  // The value 255 spares emergency calls. The mode stays in release_all because
  // spc1_DisconnectInd() checks it each time a call ends.
  d.release_all = in.at(12) == 255 ? kSpcReleaseAllButEmergency : kSpcReleaseAll;
  spc3_ReleaseCalls(d.release_all);
  // Answers at once if nothing is left to wait for. Otherwise the answer comes from
  // spc1_DisconnectInd() when the check succeeds.
  if (spc3_CheckReleaseAll()) SendTo(PID_ACC, 0, SPV_CALL_DISCONNECT_RSP, reinterpret_cast<uint8_t*>(upv0_2BuildSpvMessage(0)));
  return nullptr;
}

const RtkTransition* spc1_RestrictionErr(RtkReceived* r) {
  Data& d = D();
  const In in = InOf(r);
  SpcCallInstance* c = spc3_Call(d.mo_setup);
  // The answer matters only while the setup waits for it, or when the user has meanwhile asked for
  // a release. In other states it is dropped.
  if (c == nullptr || (c->state != kSpcWaitRestriction && c->state != kSpcReleaseDuringSetup)) return nullptr;
  uint8_t* m = NewBlock(308);
  if (m == nullptr) return nullptr;
  m[12] = in.at(12);
  m[13] = in.at(13);
  m[14] = in.at(14);
  uint8_t type = in.at(14);
  char text[kUpvPhoneTextSize];
  in.text(text, 16, sizeof text);
  switch (type) {
    case 0: {
      uint8_t ton = 0;
      UpvPhoneNumber number{};
      char dtmf[42] = {};
      upv0_63PhoneNumAndDtmfStringToDecodedFormat(text, &ton, &number, dtmf, sizeof dtmf);
      m[16] = ton;
      // The number field runs from 17 to 59 and the DTMF digits from 60, so 43 characters is the
      // most that does not spill into them. The 41 DTMF characters match the 42-byte buffer less
      // its terminator.
      std::memcpy(m + 17, number.digits, std::strlen(number.digits) < 43 ? std::strlen(number.digits) : 43);
      std::memcpy(m + 60, dtmf, std::strlen(dtmf) < 41 ? std::strlen(dtmf) : 41);
      break;
    }
    case 1:
    case 2: {
      // A text that does not pass as a GSM string is passed on as type 2, and the type in the
      // answer is rewritten to match.
      if (type == 1) {
        uint8_t record[kSsRecordSize] = {};
        if (sps3_1CheckGsmString(text, record) != kSsValid) type = 2;
      }
      m[14] = type;
      std::memcpy(m + 16, text, std::strlen(text) < 200 ? std::strlen(text) : 200);
      break;
    }
    default:
      // A peer's unknown restriction type: reported, not blocking.
      din3_0GeneralDefense(2, 0x65020F00);
      break;
  }
  in.copy(m + 260, 216, 48);
  SendToOrigin(c->setup, APPI_CALL_MO_SETUP_ERR, m);
  // A release asked for during the setup is confirmed as well, after the setup error. Both
  // messages need c, so the instance is killed only afterwards.
  if (c->state == kSpcReleaseDuringSetup) SendCnfForm(c->setup, APPI_CALL_DISCONNECT_CNF, c->call_id);
  spc3_KillCallInstance(d.mo_setup);
  FreeMoSetup();
  return nullptr;
}

const RtkTransition* spc1_SetupCnf(RtkReceived* r) {
  Data& d = D();
  const uint8_t index = d.mo_setup;
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr || (c->state != kSpcSetupSent && c->state != kSpcReleaseDuringSetup)) return nullptr;
  const Param ti = P(r, 0);
  const uint8_t result = P(r, 1).byte();
  // Success needs both a zero result and a transaction identifier. A zero result without one goes
  // down the error path, since the call could not be found again by later messages.
  if (result == 0 && ti.ok()) {
    c->ti = ti.byte();
    c->call_id = spc3_NewCallId();
    // From here on, answers about the call go to whoever set it up, until another request takes
    // over. If a release came during the setup, spc2_ReleaseReq() has already put its own origin
    // into setup.
    c->current = c->setup;
    uint8_t* m = NewBlock(256);
    if (m != nullptr) {
      m[12] = c->call_id;
      const uint8_t* req = d.mo_request;
      const uint16_t req_length = req != nullptr ? reinterpret_cast<const RtkMessage*>(req)->length : 0;
      m[13] = req_length > 14 ? req[14] : 0;
      m[14] = (c->flags & kSpcFlagEmergency) != 0 ? 1 : 0;
      // The stored request is read only as far as its length allows. The two fields end at 176 +
      // 44 = 220 and 220 + 36 = 256, and each is skipped on its own if the request is shorter.
      if (req_length >= 176 + 44) std::memcpy(m + 16, req + 176, 44);
      if (req_length >= 220 + 36) std::memcpy(m + 60, req + 220, 36);
    }
    SendToOrigin(c->setup, APPI_CALL_MO_SETUP_CNF, m);
    ComStart();
    // A release asked for before the call had an id is carried over as a state, so the later
    // disconnect is confirmed to the user instead of being indicated as unexpected.
    SetCallState(index, c->state == kSpcReleaseDuringSetup ? kSpcReleaseByMmi : kSpcSetupConfirmed);
  } else {
    uint8_t* m = NewBlock(308);
    if (m != nullptr) {
      m[12] = result;
      m[13] = P(r, 2).byte();
      m[14] = c->call_id;
    }
    SendToOrigin(c->setup, APPI_CALL_MO_SETUP_ERR, m);
    if (c->state == kSpcReleaseDuringSetup) SendCnfForm(c->setup, APPI_CALL_DISCONNECT_CNF, c->call_id);
    spc3_KillCallInstance(index);
  }
  FreeMoSetup();
  return nullptr;
}

const RtkTransition* spc1_SetupInd(RtkReceived* r) {
  Data& d = D();
  const uint8_t index = spc3_CreateCallInstance();
  if (index == kSpcNone) {
    Trace("\n - SPC - WARNING ... no more call instance free");
    return nullptr;
  }
  SpcCallInstance* c = spc3_Call(index);
  const Param flag = P(r, 2);
  // The flag needs a parameter that is present and 0. A missing parameter also reads as 0 through
  // byte(), hence the ok() test.
  if (flag.ok() && flag.byte() == 0) {
    c->flags |= kSpcFlagNetSetup;
  } else {
    c->flags = static_cast<uint8_t>(c->flags & ~kSpcFlagNetSetup);
  }
  c->ti = P(r, 0).byte();
  c->call_id = spc3_NewCallId();
  uint8_t* m = NewBlock(188);
  if (m == nullptr) return nullptr;
  m[12] = c->call_id;
  m[13] = 1;
  const Param bc = P(r, 1);
  spc3_DecodeBcList(index, bc.p, bc.n, m + 16);
  // Auxiliary speech takes precedence over audio: 2 for the first, 0 for audio alone and 1 for
  // neither.
  m[14] = (c->flags & kSpcFlagAuxSpeech) != 0 ? 2 : ((c->flags & kSpcFlagAudio) != 0 ? 0 : 1);
  const Param calling = P(r, 3);
  if (calling.ok()) std::memcpy(m + 52, calling.p, calling.n < 48 ? calling.n : 48);
  const Param called = P(r, 5);
  if (called.ok()) {
    char text[42];
    // Each byte holds two digits, and the count is capped at 41 to leave room for the terminator.
    // With 21 bytes, 42 digits become 41.
    upv3_2BcdToStr(called.p, called.n * 2 < 41 ? called.n * 2 : 41, text, sizeof text);
    std::memcpy(m + 100, text, std::strlen(text));
  }
  const Param sub1 = P(r, 7);
  if (sub1.ok()) std::memcpy(m + 144, sub1.p, sub1.n < 32 ? sub1.n : 32);
  const Param sub2 = P(r, 8);
  if (sub2.ok()) std::memcpy(m + 176, sub2.p, sub2.n < 12 ? sub2.n : 12);
  // Kept as the starting bearer list; BearerAnswer() replaces it with the one from an accepting
  // answer.
  std::memcpy(d.bearer, m + 16, kSpcBcListSize);
  uint8_t* notification = NewBlock(64);
  if (notification != nullptr) {
    notification[12] = c->ti;
    // The calling number is taken out of m before m is handed over by SendToMmi(); m is not used
    // after that.
    std::memcpy(notification + 16, m + 52, 48);
  }
  // The result is used as the number of bearer answers to expect. BearerAnswer() counts it down
  // and decides the call when no further answer is due.
  d.bearer_answers = SendToMmi(APPI_CALL_SETUP_IND, m);
  rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_STK, 0, APPI_CALL_MT_SETUP_NOTIFICATION_IND, notification);
  // Answers to an earlier call must not influence this one, so the accept, keep and reject marks
  // are all reset.
  d.bearer_accepted = 0;
  d.bearer_kept = 0;
  d.reject_class = 0;
  d.reject_cause = 0;
  ComStart();
  SetCallState(index, kSpcOffered);
  return nullptr;
}

const RtkTransition* spc1_ConnectInd(RtkReceived* r) {
  const uint8_t index = spc3_FindTi(P(r, 0).byte());
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return nullptr;
  // The old state is saved because the choice of audio and message below depends on it after the
  // call has become active.
  const uint8_t was = c->state;
  if (was != kSpcSetupConfirmed && was != kSpcProceeding && was != kSpcAlerting && was != kSpcConnectExpected) {
    return nullptr;
  }
  c->flags |= kSpcFlagConnected;
  SetCallState(index, kSpcActive);
  // An answered call that already has its channel is not switched here. For such a call
  // spc1_InfoInd() starts a delayed switch when the assignment arrives in the connect-expected
  // state.
  if ((c->flags & kSpcFlagAudio) != 0 && !(was == kSpcConnectExpected && (c->flags & kSpcFlagChannel) != 0)) {
    spc3_SwitchAudio(index, 16, 0);
  }
  // This state means the user answered an incoming call, so the answer is confirmed to its
  // requester. The other accepted states belong to an outgoing call and give a connect indication.
  if (was == kSpcConnectExpected) {
    SendCnfForm(c->current, APPI_CALL_ANSWER_CNF, c->call_id);
  } else {
    uint8_t* m = NewBlock(68);
    if (m != nullptr) {
      m[12] = c->call_id;
      spc3_GetCallStateList(m + 13);
      const Param number = P(r, 1);
      if (number.ok()) std::memcpy(m + 20, number.p, number.n < 48 ? number.n : 48);
    }
    spc3_SendCallIndication(index, APPI_CALL_MO_CONNECT_IND, m);
  }
  uint8_t* n = NewBlock(16);
  if (n != nullptr) n[12] = c->ti;
  rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_STK, 0, APPI_CALL_CONNECT_NOTIFICATION_IND, n);
  if (c->cost != 0) SendCostInd(index);
  return nullptr;
}

const RtkTransition* spc1_InfoInd(RtkReceived* r) {
  const Param ti = P(r, 0);
  if (!ti.ok()) return nullptr;
  const uint8_t index = spc3_FindTi(ti.byte());
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return nullptr;
  const uint8_t kind = P(r, 1).byte();
  const uint8_t event = P(r, 2).byte();
  const Param element = P(r, 3);
  if (kind == 16 && element.ok()) {
    // An element of one byte reads as 0 at position 1, so it cannot match by accident. The match
    // stops charging whatever the state, but audio follows only for a call still being set up.
    if (element.byte(1) == 136) {
      spc3_StopCharging(index);
      if (InProgress(c)) AudioOnEvent(index);
      return nullptr;
    }
    const uint8_t value = element.byte(0);
    // With configuration 0x80 the values 1 to 3 and 6 to 20 switch the audio; otherwise only 1 and
    // 8 do. A value of 10 therefore has an effect under that configuration alone.
    const bool config = L().sim_config() == 0x80 && ((value >= 6 && value <= 20) || (value >= 1 && value <= 3));
    if (InProgress(c) && (config || value == 8 || value == 1)) AudioOnEvent(index);
    return nullptr;
  }
  if (kind == 32 && element.ok()) {
    Facility(index, element.p, element.n);
    return nullptr;
  }
  // Element values 0, 1 and 2 become notifications 48, 49 and 50; larger values are not passed on.
  if (event == 1 && element.ok() && element.byte() <= 2) {
    CallNotification(index, static_cast<uint8_t>(element.byte() + 48));
  } else if (event == 32 && c->state == kSpcProceeding) {
    SetCallState(index, kSpcAlerting);
    Trace("\n - SPC - notify to MMI that distant caller's phone is ringing");
    uint8_t* m = NewBlock(16);
    if (m != nullptr) m[12] = c->call_id;
    spc3_SendCallIndication(index, APPI_CALL_MO_ALERT_IND, m);
  } else if (event == 64 && c->state == kSpcSetupConfirmed) {
    SetCallState(index, kSpcProceeding);
    uint8_t* m = NewBlock(52);
    if (m != nullptr) {
      spc3_DecodeBcList(index, element.p, element.n, m + 12);
      m[48] = c->call_id;
    }
    spc3_SendCallIndication(index, APPI_CALL_MO_PROCEED_IND, m);
  } else if (event == 128) {
    Trace("\n - SPC - call related event: Assignment message");
    // The channel is noted in any state, since spc1_ConnectInd() looks at it later. Only an audio
    // call whose answer awaits the network's connect gets the delayed switch.
    c->flags |= kSpcFlagChannel;
    if (c->state == kSpcConnectExpected && (c->flags & kSpcFlagAudio) != 0) {
      D().pending_audio = index;
      D().pending_audio_event = 16;
      RtkStartTimer(SIM_INCREASE_TIMER, Task(), kAssignmentAudioTicks, 0);
    }
  }
  return nullptr;
}

const RtkTransition* spc1_HoldCnf(RtkReceived* r) {
  HoldOrRetrieveAnswer(r, true);
  return nullptr;
}
const RtkTransition* spc1_RetrieveCnf(RtkReceived* r) {
  HoldOrRetrieveAnswer(r, false);
  return nullptr;
}

const RtkTransition* spc1_DisconnectInd(RtkReceived* r) {
  Data& d = D();
  const uint8_t index = spc3_FindTi(P(r, 0).byte());
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return nullptr;
  spc3_StopCharging(index);
  uint8_t cls = P(r, 1).byte();
  uint8_t cause = P(r, 2).byte();
  // If SPC itself began the release, the state tells why, and that reason replaces the network's
  // class and cause. In other states a cause stored in the call, such as the 28 set by Facility(),
  // takes precedence over the network's.
  switch (c->state) {
    case kSpcReleaseByMmi: cls = 0; cause = 0; break;
    case kSpcReleaseAocInvalid: cls = kSpcClassSupervisor; cause = kSpcCauseAocInvalid; break;
    case kSpcReleaseAcmMax: cls = kSpcClassSupervisor; cause = kSpcCauseAcmLimit; break;
    case kSpcReleaseIncreaseRefused: cls = kSpcClassSupervisor; cause = kSpcCauseIncreaseRefused; break;
    case kSpcReleaseSimError: cls = kSpcClassSim; cause = d.sim_cause; break;
    case kSpcReleaseSwitchOff: cls = kSpcClassSupervisor; cause = kSpcCauseSwitchOff; break;
    case kSpcReleaseCardOut: cls = kSpcClassSim; cause = kSpcCauseCardOut; break;
    default:
      if (c->cause != 0) {
        cls = kSpcClassSupervisor;
        cause = c->cause;
      }
      break;
  }
  uint8_t category = 0;
  // A repeat category is worked out only for an outgoing call that never connected. It uses the
  // replaced cause and must come before the state is set to idle below.
  if (c->state == kSpcSetupConfirmed || c->state == kSpcProceeding || c->state == kSpcAlerting) {
    Trace("\n - SPC - MO call setup failure");
    category = spc3_RepeatCategory(cls, cause);
  }
  // State and hold are saved before the call goes idle, because the swap, the answer and the
  // toolkit notification are all chosen from them.
  const uint8_t was = c->state;
  const uint8_t hold = c->hold;
  SetCallState(index, kSpcIdle);
  if (spc3_CountCalls() == 1) spc3_SwitchAudio(index, 17, 0);
  if ((d.call_op & kSpcOpSwap) != 0) {
    // The ended call can no longer answer its half of the swap, so that half is counted as
    // answered. If the retrieve has already given 2 and this call was still being held, the
    // progress becomes 3 and the swap is confirmed.
    if (hold == kSpcHoldAsked) d.call_op |= 1 << 4;
    if (hold == kSpcRetrieveAsked) d.call_op |= 2 << 4;
    if (hold == kSpcHeld) d.call_op = static_cast<uint8_t>(d.call_op & ~(4 << 4));
    CompleteSwap();
  }
  // A release the user asked for is confirmed to its requester. Any other end is indicated with
  // the cause, the call states and the advice on repeating.
  if (was == kSpcReleaseByMmi) {
    SendCnfForm(c->current, APPI_CALL_DISCONNECT_CNF, c->call_id);
  } else {
    uint8_t* m = NewBlock(24);
    if (m != nullptr) {
      m[12] = cls;
      m[13] = cause;
      spc3_GetCallStateList(m + 14);
      m[21] = c->call_id;
      m[22] = category;
      m[23] = spc3_RepeatDelay(category);
    }
    spc3_SendCallIndication(index, APPI_CALL_ASYNC_DISCONNECT_IND, m);
  }
  uint8_t* n = NewBlock(16);
  if (n != nullptr) {
    n[12] = c->ti;
    if (was == kSpcReleaseByMmi) {
      // spc2_ReleaseReq() left its source and cause in one of two slots. If the first is not this
      // call's, the second is taken.
      const PendingRelease& p = d.pending[d.pending[0].index == index ? 0 : 1];
      n[13] = p.source;
      n[14] = p.cause;
    } else if (cls == kSpcClassNetwork) {
      n[13] = cls;
      n[14] = cause;
    } else if (cls == 65 && cause == 38) {
      n[13] = 24;
      n[14] = 2;
    } else {
      // The other causes are translated for the toolkit. A translation of 2 goes out with class 0,
      // any other with the class found above.
      const uint8_t mapped = spc3_MapCauseForToolkit(cause);
      n[13] = mapped == 2 ? 0 : cls;
      n[14] = mapped;
    }
  }
  // Frees the slot for a later release, after the notification has taken its values.
  for (PendingRelease& p : d.pending) {
    if (p.index == index) p = PendingRelease{};
  }
  rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_STK, 0, APPI_CALL_DISCONNECT_NOTIFICATION_IND, n);
  ComEnd(cls, cause);
  spc3_KillCallInstance(index);
  // This is the postponed answer to spc1_ReleaseAll(). It follows the kill so that the check runs
  // without the call that has just ended.
  if (d.release_all != 0 && spc3_CheckReleaseAll()) {
    SendTo(PID_ACC, 0, SPV_CALL_DISCONNECT_RSP, reinterpret_cast<uint8_t*>(upv0_2BuildSpvMessage(0)));
  }
  return nullptr;
}

// Passes the first three parameters on to the toolkit application; one that is missing goes out as
// 0.
const RtkTransition* spc1_DtmfFinish(RtkReceived* r) {
  uint8_t* m = NewBlock(16);
  if (m == nullptr) return nullptr;
  m[12] = P(r, 0).byte();
  m[13] = P(r, 1).byte();
  m[14] = P(r, 2).byte();
  rap1_1SendAppiMessage(kSpcPid, 0, RAP_APP_STK, 0, APPI_CALL_DTMF_SEND_FINISH_IND, m);
  return nullptr;
}

}  // namespace spc
