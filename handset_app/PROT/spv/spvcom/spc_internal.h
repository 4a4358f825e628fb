// SPC's data and the helpers its source files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "handset_app/PROT/spv/spvcom/spc.h"
#include "handset_app/trace/trace.h"

namespace spc {

struct PendingRelease {
  uint8_t index = kSpcNone;
  uint8_t source = 0;
  uint8_t cause = 0;
};

struct Data {
  SpcCallInstance* calls[kSpcMaxCalls]{};
  uint8_t aoc_flags = kSpcAocIncreaseAllowed;
  uint8_t call_op = 0;
  uint8_t mpty_op = kSpcNone;
  uint8_t mpty_index = kSpcNone;
  uint8_t swap_index = kSpcNone;
  uint8_t ect_index = kSpcNone;
  uint8_t swap_class = 0, swap_cause = 0;
  uint8_t mo_setup = kSpcNone;
  uint8_t* mo_request = nullptr;  // the kept set-up request
  PendingRelease pending[2];
  uint8_t pending_flag = 0;
  uint32_t acm = kSpcUnknown;
  uint32_t acm_max = kSpcUnknown;
  uint32_t acm_waiting = 0;
  uint32_t save_value = 0;
  uint8_t save_element = 0;
  uint32_t ccm = 0;
  uint32_t acm_added = 0;
  uint8_t charge_count = 0;
  uint8_t ecc[kSpcEccCount][3]{};
  uint8_t release_all = 0;
  uint8_t sim_cause = 0;
  bool audio_on = false;
  uint8_t pending_audio = kSpcNone;  // index of a delayed switch-on
  uint8_t pending_audio_event = 0;
  uint8_t startup_flag = 0;
  uint8_t startup_code = 0;
  uint8_t read_file = 0;  // the file of the AoC read in progress
  UpvOrigin origin{};     // the message being handled
  UpvOrigin startup{};    // a pending start-up or save
  uint8_t bearer_answers = 0;
  uint8_t bearer_accepted = 0;
  uint8_t bearer_kept = 0;
  uint8_t bearer[kSpcBcListSize]{};
  uint8_t reject_class = 0, reject_cause = 0;
  uint8_t repeat_category = 0;
  uint8_t repeat_count = 0;
  uint8_t voip_calls = 0;  // VoIP calls the relay knows
  uint8_t stk_call = 0;     // the toolkit's VoIP call: 1 set-up asked, 2 set up
  uint8_t stk_call_id = 0;
  uint8_t stk_dtmf = 0;     // 1 while the toolkit's DTMF string is being sent
  uint8_t com_flag = 0;    // the VoIP call's audio was opened
  uint16_t dir_position = 0;
  uint8_t last_op38[100]{};
  SpcHistoryEntry history[kSpcHistorySize]{};
  int history_index = -1;
};
Data& D();
const SpcLinks& L();
// SPC's task.
uint8_t Task();

// The received message's bytes, bounded by its length and its block.
struct In {
  const uint8_t* p = nullptr;
  size_t n = 0;
  RtkMessageId id = 0;
  uint8_t sender = 0;
  uint8_t sender_instance = 0;
  uint8_t at(size_t i) const { return i < n ? p[i] : 0; }
  void copy(uint8_t* to, size_t from, size_t count) const {
    for (size_t i = 0; i < count; ++i) to[i] = at(from + i);
  }
  // A zero-ended text from `from`, at most size - 1 characters.
  void text(char* to, size_t from, size_t size) const {
    size_t i = 0;
    for (; i + 1 < size && from + i < n && p[from + i] != 0; ++i) to[i] = static_cast<char>(p[from + i]);
    to[i] = 0;
  }
};
In InOf(const RtkReceived* r);

// A zeroed kernel block of `size` bytes (length set), or null.
uint8_t* NewBlock(uint16_t size);
// Sends from SPC instance 0.
void SendTo(uint8_t pid, uint8_t instance, RtkMessageId id, uint8_t* block);
// Answers through the application router to an origin.
void SendToOrigin(const UpvOrigin& origin, RtkMessageId id, uint8_t* block);
// To the MMI application.
uint8_t SendToMmi(RtkMessageId id, uint8_t* block);
void SendEmpty(uint8_t pid, RtkMessageId id, uint16_t size);

void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline void PutBe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void PutBe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutNative32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// A 24-byte audio-handler open request of kind 0 whose first parameter
// byte is `value`.
constexpr uint16_t kHauRequestSize = 24;
uint8_t* HauOpenRequest(uint8_t value);

// Traced state changes.
void SetCallState(uint8_t index, uint8_t state);
void SetHoldState(uint8_t index, uint8_t state);
void SetMptyState(uint8_t index, uint8_t state);

// Answers (Part of the MMI requests): the confirmation and error forms.
void SendCnfForm(const UpvOrigin& origin, RtkMessageId id, uint8_t call_id);
void SendErrForm(const UpvOrigin& origin, RtkMessageId id, uint8_t cause_class, uint8_t cause, uint8_t call_id);
void SendServices(RtkMessageId id, const UpvOrigin* origin);
void SendCostInd(uint8_t index);

// Network side.
void NetRequest(uint8_t kind, uint8_t index, uint8_t value1, uint8_t value2);
void ComStart();
void ComEnd(uint8_t cause_class, uint8_t cause);
void StartCdur(uint8_t index, uint32_t ticks, uint8_t flag);
void StopCdur(uint8_t index);
void CallNotification(uint8_t index, uint8_t notification);
void FreeMoSetup();
// The facility operations of advice of charge.
constexpr uint8_t kOpAocCharging = 114;
constexpr uint8_t kOpAocInformation = 113;
// Charging parameters of an AoC component of `operation`: {tag, length 1
// or 2, value} items with the tags 1 to 4 and 7 for e1 to e4 and e7.
void ChargingParameters(uint8_t index, uint8_t operation, const uint8_t* items, size_t size);

// The start of the supervisor's handlers.
const RtkTransition* Unexpected(RtkReceived* r);

// Relay handlers (VoIP).
const RtkTransition* spc2_Relay(RtkReceived* r);
const RtkTransition* spc2_MoSetupReq(RtkReceived* r);
const RtkTransition* spc2_SetupInd(RtkReceived* r);
const RtkTransition* spc2_MoSetupCnf(RtkReceived* r);
const RtkTransition* spc2_MoProceedInd(RtkReceived* r);
const RtkTransition* spc2_MoConnectInd(RtkReceived* r);
const RtkTransition* spc2_AnswerReq(RtkReceived* r);
const RtkTransition* spc2_DisconnectReq(RtkReceived* r);
const RtkTransition* spc2_DisconnectCnf(RtkReceived* r);
const RtkTransition* spc2_AsyncDisconnectInd(RtkReceived* r);
const RtkTransition* spc2_VoipReleaseAll(RtkReceived* r);
const RtkTransition* spc2_MoSetupErr(RtkReceived* r);
const RtkTransition* spc2_DtmfSendReq(RtkReceived* r);
const RtkTransition* spc2_DtmfSendFinishInd(RtkReceived* r);

// MMI requests.
const RtkTransition* spc2_CheckEmergency(RtkReceived* r);
const RtkTransition* spc2_EmergencyNumbers(RtkReceived* r);
const RtkTransition* spc2_StatusReq(RtkReceived* r);
const RtkTransition* spc2_ServicesReq(RtkReceived* r);
const RtkTransition* spc2_NewStatusInd(RtkReceived* r);
const RtkTransition* spc2_ReadReq(RtkReceived* r);
const RtkTransition* spc2_SaveReq(RtkReceived* r);
const RtkTransition* spc2_SetupRsp(RtkReceived* r);
const RtkTransition* spc2_SetupRjt(RtkReceived* r);
const RtkTransition* spc2_NoAction(RtkReceived* r);
const RtkTransition* spc2_HoldReq(RtkReceived* r);
const RtkTransition* spc2_RetrieveReq(RtkReceived* r);
const RtkTransition* spc2_SwapReq(RtkReceived* r);
const RtkTransition* spc2_MptyReq(RtkReceived* r);
const RtkTransition* spc2_EctReq(RtkReceived* r);
const RtkTransition* spc2_DtmfReq(RtkReceived* r);
const RtkTransition* spc2_ReleaseReq(RtkReceived* r);

// Network side and SIM answers.
const RtkTransition* spc1_ReleaseAll(RtkReceived* r);
const RtkTransition* spc1_EccStartup(RtkReceived* r);
const RtkTransition* spc1_AocStartup(RtkReceived* r);
const RtkTransition* spc1_EccRead(RtkReceived* r);
const RtkTransition* spc1_EccReadErr(RtkReceived* r);
const RtkTransition* spc1_AcmRead(RtkReceived* r);
const RtkTransition* spc1_AcmMaxRead(RtkReceived* r);
const RtkTransition* spc1_AocReadErr(RtkReceived* r);
const RtkTransition* spc1_SaveCnf(RtkReceived* r);
const RtkTransition* spc1_SaveErr(RtkReceived* r);
const RtkTransition* spc1_IncreaseCnf(RtkReceived* r);
const RtkTransition* spc1_IncreaseErr(RtkReceived* r);
const RtkTransition* spc1_IncreaseTimer(RtkReceived* r);
const RtkTransition* spc1_CdurTimer(RtkReceived* r);
const RtkTransition* spc1_RestrictionErr(RtkReceived* r);
const RtkTransition* spc1_InfoInd(RtkReceived* r);
const RtkTransition* spc1_SetupCnf(RtkReceived* r);
const RtkTransition* spc1_SetupInd(RtkReceived* r);
const RtkTransition* spc1_ConnectInd(RtkReceived* r);
const RtkTransition* spc1_HoldCnf(RtkReceived* r);
const RtkTransition* spc1_RetrieveCnf(RtkReceived* r);
const RtkTransition* spc1_CdurSuspend(RtkReceived* r);
const RtkTransition* spc1_CdurResume(RtkReceived* r);
const RtkTransition* spc1_DisconnectInd(RtkReceived* r);
const RtkTransition* spc1_DtmfFinish(RtkReceived* r);

}  // namespace spc
