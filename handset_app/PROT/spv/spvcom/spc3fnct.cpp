// SPC's call functions: call instances, the call state list, emergency
// numbers, the audio path, repeat attempts, the toolkit cause map, bearer
// lists and call indications.
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/rapgen/rapgen.h"

using namespace spc;

namespace {

// The two lists share no cause, so the order in which spc3_RepeatCategory searches them does not
// matter. A cause put in both would end up in the short category.
constexpr uint8_t kRepeatCauses10[] = {17, 18, 19, 27, 34, 41, 42, 44, 47};
constexpr uint8_t kRepeatCauses1[] = {1, 3, 22, 28, 38};
// Indexed by the attempts already made: 5 for the first, 60 for the next three, 180 from then on.
constexpr uint8_t kRepeatDelays[10] = {5, 60, 60, 60, 180, 180, 180, 180, 180, 180};
constexpr uint8_t kCategoryLong = 10;
constexpr uint8_t kCategoryShort = 1;

struct CauseMap {
  uint8_t cause, value;
};
// The first match wins, and spc3_MapCauseForToolkit gives 2 for a cause that is not listed: 26
// becomes 0x77, 16 becomes 2.
constexpr CauseMap kToolkitCauses[] = {{22, 0x10}, {21, 0x44}, {23, 0x10}, {24, 0x10},
                                       {15, 0x10}, {26, 0x77}, {17, 0x10}, {27, 0x10}};

// A pending hold or retrieve is tested first and gives 16, the same code as a call being released,
// whether or not the call is in a multiparty. An active call that is held inside a multiparty
// gives 12, and outside one 4. The release test is a range, so it depends on the order of the
// state values.
uint8_t StateCode(const SpcCallInstance& c) {
  if (c.state == kSpcAnswer9 || c.state == kSpcConnectExpected) return 1;
  if (c.state == kSpcActive) {
    if (c.hold == kSpcHoldAsked || c.hold == kSpcRetrieveAsked) return 16;
    const bool multi = c.mpty == kSpcMptyIn || c.mpty == kSpcMptySplitting;
    if (c.hold == kSpcNotHeld) return multi ? 10 : 2;
    return multi ? 12 : 4;
  }
  if (c.state >= kSpcReleaseByMmi && c.state <= kSpcReleaseCardOut) return 16;
  return 0;
}

// The text is emptied first, so callers have a valid string even on false. A first byte of 0xFF
// marks an unused entry; otherwise the three bytes give up to six digits.
bool CodeText(const uint8_t code[3], char* text, size_t size) {
  text[0] = 0;
  if (code[0] == 0xFF) return false;
  upv3_2BcdToStr(code, 6, text, size);
  return text[0] != 0;
}

}  // namespace

// The audio-handler request of kind 0: parameter byte 0 = 2, the kind at
// parameter byte 12.
uint8_t* spc::HauOpenRequest(uint8_t value) {
  uint8_t* m = NewBlock(kHauRequestSize);
  if (m == nullptr) return nullptr;
  m[8] = 2;
  m[8 + 12] = 0;
  m[8] = value;
  return m;
}

// Takes the first free slot and returns its index, or kSpcNone when all are taken or memory runs
// out. The caller still has to set call_id, since the new instance has 0.
uint8_t spc3_CreateCallInstance() {
  Data& d = D();
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    if (d.calls[i] != nullptr) continue;
    auto* c = static_cast<SpcCallInstance*>(RtkGetDynMemory(sizeof(SpcCallInstance)));
    if (c == nullptr) return kSpcNone;
    // Needed before the reset, which reads the old flags and releases charge if it is not null;
    // fresh memory could hold anything in both.
    std::memset(static_cast<void*>(c), 0, sizeof *c);
    // Stored before the reset, because spc3_ResetCallInstance finds the instance through its
    // index.
    d.calls[i] = c;
    Trace("\n - SPC - Initialize settings for call instance number [%d]", i);
    spc3_ResetCallInstance(i);
    Trace("\n - SPC - call instance [%d] is created", i);
    return i;
  }
  return kSpcNone;
}

void spc3_ResetCallInstance(uint8_t index) {
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  c->setup = UpvOrigin{};
  c->setup.sender_pid = kSpcNone;
  c->current = UpvOrigin{};
  c->call_id = 0;
  // An unassigned ti is kSpcNone, not 0 as for call_id, because spc3_FindTi compares the value as
  // it stands and would find a 0.
  c->ti = kSpcNone;
  // The network set-up mark survives the reset and the audio mark is switched on; the other flags
  // are dropped. spc3_DecodeBcList takes the audio mark away again for data calls.
  c->flags = static_cast<uint8_t>((c->flags & kSpcFlagNetSetup) | kSpcFlagAudio);
  c->cause = 0;
  SetCallState(index, kSpcIdle);
  SetHoldState(index, kSpcNotHeld);
  SetMptyState(index, kSpcMptyNone);
  if (c->charge != nullptr) RtkReleaseMemory(c->charge);
  c->charge = nullptr;
  c->cost = 0;
}

void spc3_KillCallInstance(uint8_t index) {
  Data& d = D();
  SpcCallInstance* c = spc3_Call(index);
  if (c == nullptr) return;
  // Has to come before the instance itself is released, since charge is read through it.
  if (c->charge != nullptr) RtkReleaseMemory(c->charge);
  RtkReleaseMemory(c);
  d.calls[index] = nullptr;
  if (d.pending_audio == index) d.pending_audio = kSpcNone;
  Trace("\n - SPC - call instance [%d] is killed", index);
  // The slot is already empty, so this call is no longer counted. With the last call gone, a
  // pending swap or transfer has nothing left to work on, and its marks are cleared.
  if (spc3_CountCalls() == 0) {
    d.call_op = static_cast<uint8_t>(d.call_op & ~(kSpcOpSwap | kSpcOpSwapProgress | kSpcOpTransfer));
    d.mpty_op = kSpcNone;
  }
}

// Gives the lowest free id: with 1 and 3 in use it returns 2. Nothing is reserved, so the same id
// comes back until an instance carries it. 0 means all are taken.
uint8_t spc3_NewCallId() {
  for (uint8_t id = 1; id <= kSpcMaxCalls; ++id) {
    if (spc3_FindCallId(id) == kSpcNone) return id;
  }
  return 0;
}

uint8_t spc3_FindCallId(uint8_t call_id) {
  // A freshly reset instance has call_id 0, so without this check a search for 0 would return a
  // call that has no id yet.
  if (call_id == 0) return kSpcNone;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    if (c != nullptr && c->call_id == call_id) return i;
  }
  return kSpcNone;
}

uint8_t spc3_FindTi(uint8_t ti) {
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    if (c != nullptr && c->ti == ti) return i;
  }
  return kSpcNone;
}

uint8_t spc3_FindTimer(RtkMessageId timer_message) {
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    // A timer that runs out after its call was killed still matches its id, but the empty slot
    // turns the result into kSpcNone.
    if (RtkTimerMessage(kSpcCdurTimerIds[i]) == timer_message) return spc3_Call(i) != nullptr ? i : kSpcNone;
  }
  return kSpcNone;
}

uint8_t spc3_CountCalls() {
  uint8_t n = 0;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) n = static_cast<uint8_t>(n + (spc3_Call(i) != nullptr));
  return n;
}

uint8_t spc3_CountConnected() {
  uint8_t n = 0;
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    n = static_cast<uint8_t>(n + (c != nullptr && (c->flags & kSpcFlagConnected) != 0));
  }
  return n;
}

// The list is ordered by call id, not by slot: id 1 goes to byte 0, and an id without a call gets
// 0. It must have room for kSpcMaxCalls bytes, or may be null when only the result is wanted,
// which is the slot of the call with the highest id.
uint8_t spc3_GetCallStateList(uint8_t* list) {
  uint8_t found = kSpcNone;
  for (uint8_t id = 1; id <= kSpcMaxCalls; ++id) {
    const uint8_t index = spc3_FindCallId(id);
    uint8_t code = 0;
    if (index != kSpcNone) {
      const SpcCallInstance* c = spc3_Call(index);
      code = StateCode(*c);
      // The top bit marks auxiliary speech on top of the state code, so an active call of that
      // kind gives 0x82.
      if ((c->flags & kSpcFlagAuxSpeech) != 0) code = static_cast<uint8_t>(code | 0x80);
    }
    if (list != nullptr) list[id - 1] = code;
    if (id == kSpcMaxCalls) found = index;
  }
  return found;
}

uint16_t spc3_GetCurrentMcc() { return L().current_mcc(); }

const uint8_t* spc3_EmergencyCode(uint8_t entry) { return entry < kSpcEccCount ? D().ecc[entry] : nullptr; }

// The digits start at byte 2 of the number. 112 counts for every sender and 999 only with the
// country code below, both decided before the sender and type are looked at; the stored codes are
// not tried for the toolkit or for types 4 and 8.
uint8_t spc3_09CheckEmergencyNumber(uint8_t sender, const uint8_t* number, size_t size, uint8_t type) {
  if (number == nullptr || size < 3) return 0;
  char digits[kSpcNumberRecordSize];
  size_t n = 0;
  for (size_t i = 2; i < size && n + 1 < sizeof digits && number[i] != 0; ++i) digits[n++] = static_cast<char>(number[i]);
  digits[n] = 0;
  if (std::strcmp(digits, "112") == 0) return 1;
  if (std::strcmp(digits, "999") == 0) {
    const uint16_t mcc = spc3_GetCurrentMcc();
    // The country code holds one decimal digit per hex digit, so it is compared with 0x234 and not
    // with decimal 234.
    const uint8_t status = mcc == 0x234 ? 1 : 0;
    tra1_3trace(kSpcPid, "spc3_09CheckEmergencyNumber:MNCx(%x)", mcc);
    tra1_3trace(kSpcPid, "spc3_09CheckEmergencyNumber:vl_Status(%d)", status);
    return status;
  }
  if (sender == PID_STK || type == 4 || type == 8) return 0;
  for (uint8_t e = 1; e < kSpcEccCount; ++e) {
    char code[8];
    if (!CodeText(D().ecc[e], code, sizeof code)) continue;
    // The first stored code that matches settles the answer, and it counts only while the low four
    // bits of the file's access state say it is accessible.
    if (std::strcmp(code, digits) == 0) return (L().test_access(kSpcFileEcc) & 0x0F) == kSpcAccessible ? 1 : 0;
  }
  return 0;
}

// Used codes are packed from the first slot on, so an unused entry leaves no gap and the remaining
// slots stay empty strings. The caller provides kSpcEmergencySlots times kSpcEmergencySlotSize
// bytes.
void spc3_GetEmergencyList(uint8_t* slots) {
  for (size_t s = 0; s < kSpcEmergencySlots; ++s) std::memset(slots + s * kSpcEmergencySlotSize, 0, kSpcEmergencySlotSize - 1);
  size_t slot = 0;
  for (uint8_t e = 0; e < kSpcEccCount && slot < kSpcEmergencySlots; ++e) {
    char code[kSpcEmergencySlotSize];
    if (!CodeText(D().ecc[e], code, sizeof code)) continue;
    std::memcpy(slots + slot * kSpcEmergencySlotSize, code, std::strlen(code) + 1);
    ++slot;
  }
}

bool spc3_AudioOn() { return D().audio_on; }

// Events 16 and 18 open the audio, but only for a call with the audio mark, so a data call leaves
// it shut. Event 17 closes it, while 19 only mutes and leaves audio_on set, so a later 17 still
// closes. Any other event returns without a notification.
void spc3_SwitchAudio(uint8_t index, uint8_t event, uint8_t value) {
  Data& d = D();
  const SpcCallInstance* c = spc3_Call(index);
  if (event == 16 || event == 18) {
    if (c == nullptr || (c->flags & kSpcFlagAudio) == 0) return;
    d.audio_on = true;
    SendTo(PID_HAU, 0, MOBI_HAU_OPEN_REQ, HauOpenRequest(value));
    Trace("\n - SPC - Notify audio switched ON or inband info to MMI");
  } else if (event == 17 || event == 19) {
    if (!d.audio_on) return;
    uint8_t* m = NewBlock(sizeof(RtkMessage) + 1);
    if (event == 17) {
      d.audio_on = false;
      SendTo(PID_HAU, 0, MOBI_HAU_CLOSE_REQ, m);
    } else {
      SendTo(PID_HAU, 0, MOBI_HAU_AUDIO_MUTE_REQ, m);
    }
    Trace("\n - SPC - Notify audio switched OFF to MMI");
  } else {
    return;
  }
  CallNotification(index, event);
}

void spc::CallNotification(uint8_t index, uint8_t notification) {
  (void)index;
  Trace("\n - SPC - send message [ appi_call_notification_ind ] to MMI");
  Trace("\n - SPC --- with notification_id =  %d", notification);
}

// True once no call is left that the pending release waits for; the request is then cleared. Under
// kSpcReleaseAllButEmergency a remaining emergency call does not hold it back, under
// kSpcReleaseAll it does.
bool spc3_CheckReleaseAll() {
  Data& d = D();
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    if (c == nullptr) continue;
    if (d.release_all == kSpcReleaseAll) return false;
    if (d.release_all == kSpcReleaseAllButEmergency && (c->flags & kSpcFlagEmergency) == 0) return false;
  }
  d.release_all = 0;
  return true;
}

uint8_t spc3_RepeatCategory(uint8_t cause_class, uint8_t cause) {
  Data& d = D();
  if (cause_class != kSpcClassNetwork) return 0;
  uint8_t found = 0;
  for (uint8_t c : kRepeatCauses10) found = c == cause ? kCategoryLong : found;
  for (uint8_t c : kRepeatCauses1) found = c == cause ? kCategoryShort : found;
  if (found == 0) return 0;
  if (d.repeat_count == 0) {
    d.repeat_category = found;
    return found;
  }
  // After a cause of the short category one repeat is all there is, and the long category ends at
  // ten.
  if (d.repeat_category == kCategoryShort || (d.repeat_category == kCategoryLong && d.repeat_count == 10)) return 0;
  // One short cause moves the whole series to the short category. After cause 17 (category 10),
  // cause 1 returns 1, and the next failure returns 0 whatever its cause.
  if (found < d.repeat_category) d.repeat_category = kCategoryShort;
  return found;
}

uint8_t spc3_RepeatDelay(uint8_t category) {
  // The index is held at 9, the last entry, so a higher count keeps the delay of 180.
  if (category == kCategoryLong) return kRepeatDelays[D().repeat_count < 10 ? D().repeat_count : 9];
  return category == kCategoryShort ? 5 : 0;
}

uint8_t spc3_MapCauseForToolkit(uint8_t cause) {
  for (const CauseMap& m : kToolkitCauses) {
    if (m.cause == cause) return m.value;
  }
  return 2;
}

void spc3_DecodeBcList(uint8_t index, const uint8_t* element, size_t size, uint8_t* record) {
  // Cleared before any check, so a missing, broken or plain speech element leaves a record of
  // zeros, which spc3_BcListKind reports as 0.
  std::memset(record, 0, kSpcBcListSize);
  SpcCallInstance* c = spc3_Call(index);
  if (element == nullptr || size < 2 || element[0] == 0) return;
  const uint8_t count = element[1];
  size_t at = 2;
  // Copies one length-prefixed bearer and moves on to the next. The limit of 15 keeps the first
  // one in bytes 4 to 19, clear of the second at 20. A bearer that is too long or not whole is
  // refused and leaves the record as it was.
  auto copy_bearer = [&](size_t length_at) {
    if (at >= size) return false;
    uint8_t length = element[at];
    if (length > 15 || at + 1 + length > size) return false;
    record[length_at] = length;
    std::memcpy(record + length_at + 1, element + at + 1, length);
    at += 1 + length;
    return true;
  };
  if (count == 1) {
    if (at >= size) return;
    const uint8_t length = element[at];
    // A bearer too short to hold this byte counts as 0 and is handled as speech.
    const uint8_t itc = length >= 3 && at + 3 < size ? static_cast<uint8_t>(element[at + 3] & 7) : 0;
    if (itc == kUpvBcAuxSpeech) {
      if (c != nullptr) c->flags |= kSpcFlagAuxSpeech;
      Trace("\n - SPC - bc_list for auxiliary speech");
      copy_bearer(4);
    } else if (itc == 0) {
      Trace("\n - SPC - bc_list for speech");
    } else {
      if (c != nullptr) c->flags = static_cast<uint8_t>(c->flags & ~kSpcFlagAudio);
      Trace("\n - SPC - bc_list for data or fax");
      copy_bearer(4);
    }
  } else if (count >= 2) {
    if (c != nullptr) c->flags = static_cast<uint8_t>(c->flags & ~kSpcFlagAudio);
    Trace("\n - SPC - bc_list for alternate speech-data/fax");
    record[0] = 1;
    // The second bearer is tried only if the first was copied, since otherwise its starting place
    // is not known.
    if (copy_bearer(4)) copy_bearer(20);
  }
}

void spc3_SendCallIndication(uint8_t index, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  const SpcCallInstance* c = spc3_Call(index);
  const uint16_t length = reinterpret_cast<RtkMessage*>(block)->length;
  uint8_t* copy = nullptr;
  RtkMessageId copy_id = id;
  uint16_t copy_size = 0;
  if (c != nullptr && c->setup.sender_pid == kSpcPlatformNetPid) {
    if (id == APPI_CALL_DISCONNECT_CNF) {
      copy_size = 20;
      copy_id = APPI_CALL_DISCONNECT_IND;
    } else if (id == APPI_CALL_ASYNC_DISCONNECT_IND) {
      copy_size = 24;
    } else if (id == APPI_CALL_MO_CONNECT_IND) {
      copy_size = 68;
    }
    if (copy_size != 0) {
      copy = NewBlock(copy_size);
      // The 8 header bytes are left as NewBlock made them, and the smaller of the two lengths
      // limits the copy: a 16-byte block gives 8 bytes, the rest stays as it was.
      if (copy != nullptr) std::memcpy(copy + 8, block + 8, (length < copy_size ? length : copy_size) - 8);
    }
  }
  // From here the block belongs to the MMI, so the platform's copy had to be made before this
  // line.
  SendToMmi(id, block);
  if (copy != nullptr) {
    rap1_1SendAppiMessage(kSpcPid, 0, kSpcPlatformNetPid, static_cast<uint8_t>(c->setup.sender_instance >> 4), copy_id,
                          copy);
  }
}

void spc3_InitBcList(uint8_t kind, uint8_t* record) {
  std::memset(record, 0, kSpcBcListSize);
  if (kind == 2) {
    record[4] = 1;
    record[5] = 0xA6;
  }
}

uint8_t spc3_BcListKind(const uint8_t* record) {
  if (record == nullptr || (record[0] == 0 && record[4] == 0)) return 0;
  if (record[0] != 0) return 1;
  const uint8_t itc = record[5] & 7;
  if (itc == 0) return 0;
  return itc == kUpvBcAuxSpeech ? 2 : 1;
}

// Null matches only null. The lengths are compared before the contents, and the cap of 15 keeps
// the comparison inside each bearer's 16 bytes. Bytes 1 to 3 and anything after a bearer's length
// play no part.
bool spc3_SameBcList(const uint8_t* a, const uint8_t* b) {
  if (a == nullptr || b == nullptr) return a == b;
  if (a[0] != b[0]) return false;
  for (size_t at : {size_t{4}, size_t{20}}) {
    const uint8_t n = a[at] < 16 ? a[at] : 15;
    if (a[at] != b[at] || std::memcmp(a + at + 1, b + at + 1, n) != 0) return false;
  }
  return true;
}

bool spc3_AnyCallInProgress() {
  for (uint8_t i = 0; i < kSpcMaxCalls; ++i) {
    const SpcCallInstance* c = spc3_Call(i);
    // A range over the state values, so a state added between these two counts as in progress.
    if (c != nullptr && c->state >= kSpcWaitRestriction && c->state <= kSpcConnectExpected) return true;
  }
  return false;
}

// The first byte holds the number of bytes after it, so the result is that value plus one. One
// part of 5 gives 7, 1, 5 and the digits, 8 bytes in all; parts of 5 and 3 give 12 and 13 bytes.
// An empty number writes a single 0 if there is room and returns 0.
size_t spc3_EncodeNumber(const SpcNumberParts& parts, uint8_t* out, size_t size) {
  if (parts.first == nullptr || parts.first_length == 0) {
    if (size > 0) out[0] = 0;
    return 0;
  }
  const bool two = parts.second != nullptr;
  const size_t total = two ? parts.first_length + parts.second_length + 4u : parts.first_length + 2u;
  // The total has to fit its one-byte length field and, with that byte, the buffer. Otherwise 0 is
  // returned and out is not touched.
  if (total > 255 || total + 1 > size) return 0;
  size_t at = 0;
  out[at++] = static_cast<uint8_t>(total);
  out[at++] = two ? 2 : 1;
  if (two) out[at++] = parts.type;
  out[at++] = parts.first_length;
  std::memcpy(out + at, parts.first, parts.first_length);
  at += parts.first_length;
  if (two) {
    out[at++] = parts.second_length;
    std::memcpy(out + at, parts.second, parts.second_length);
    at += parts.second_length;
  }
  return at;
}

// 0xFFFF stands for no value and takes no bytes; 127 takes one, 128 takes two.
uint8_t spc3_ValueSize(uint16_t value) {
  if (value == 0xFFFF) return 0;
  return value < 128 ? 1 : 2;
}
