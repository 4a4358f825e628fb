#include "handset_app/hw/sim/hsmc.h"

#include <cstring>
#include <mutex>

#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/dpw_sleep.h"
#include "handset_app/hw/sim/dsmc.h"
#include "handset_app/hw/sim/sim_defence.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"
#include "platform/board/clock.h"

namespace {

using plat::board::Clock;
using plat::board::Nanos;

constexpr uint32_t kActivationControl = 0xca884100u;
constexpr uint32_t kAuxActivation = 0x20000000u;
constexpr Nanos kResetPause = 1 * plat::board::kMillis;
constexpr Nanos kDataPause = 2 * plat::board::kMillis;
// One elementary time at the default rate (372 clocks at 3.57 MHz), rounded up.
constexpr Nanos kEtu = 105 * 1000;
constexpr int kAtrAttempts = 3;
constexpr int kCommandAttempts = 5;
constexpr uint32_t kDisconnectTicks = 2, kRestartTicks = 2, kSleepTicks = 256, kRestartCmdTicks = 3;
constexpr uint8_t kSupply30 = 2, kSupply18 = 0;

enum Phase { kPhaseIdle = 0, kPhaseAtr = 1, kPhasePps = 2, kPhaseCommand = 3 };
enum SleepMode : uint8_t { kSleepOff = 0, kSleepOn = 1, kSleepByTimer = 2 };

struct Exchange {
  RtkProcessAddress requester = RtkAddress(0, PID_SAP);
  int phase = kPhaseIdle;
  int attempts = 0;
  uint8_t supply_class = kSupply30;
  bool inverse = false;
  HsmcAtrReader atr;
  HsmcAtrParams params;
  uint8_t byte0 = 0, byte3 = 3;
  uint8_t power_down = 0;
  uint8_t sleep_mode = kSleepOff;
  bool sleep_requested = false;  // the sleep answers TDA_SET_CARD_SLEEP_MODE_REQ
  bool asleep = false;
  bool command_pending = false;  // waits for the card to wake
  bool command_active = false;   // a command is with the card
  bool card_present = false;     // as SAP last heard of it
  uint64_t generation = 0;       // bumped by every power-down: stale continuations stop
  // PPS
  uint8_t pps[6] = {};
  int pps_count = 0;
  // Command
  uint8_t apdu[5] = {};
  uint8_t data[255] = {};
  bool send = false;
  int data_sent = 0;
  uint8_t tx[255] = {};
  uint8_t proc = 0;
  uint8_t response[256 + 2] = {};
  int response_count = 0;  // data bytes received
  int expected = 0;        // data bytes of a read
  int nulls = 0;
  Nanos deadline = 0;
};

std::recursive_mutex g_mu;
Exchange g_x;

const RtkProcessAddress kHsmc = RtkAddress(0, PID_HSMC);
const RtkProcessAddress kSap = RtkAddress(0, PID_SAP);

extern const RtkTransition s_ActivatingState[];
extern const RtkTransition s_ReadyState[];
extern const RtkTransition s_BusyState[];

uint8_t Line(uint8_t b) { return g_x.inverse ? hsmc_Inverse(b) : b; }

uint8_t Task() { return Rtk06_3DetermineTaskNumber(PID_HSMC); }

template <typename T>
T* NewMessage(uint16_t size = sizeof(T)) {
  auto* m = static_cast<T*>(RtkGetMemory(size));
  if (m == nullptr) return nullptr;
  const RtkMessage header = m->header;
  std::memset(static_cast<void*>(m), 0, size);
  m->header = header;
  return m;
}

void SendEmpty(RtkProcessAddress to, RtkMessageId id) {
  if (void* m = RtkGetMemory(sizeof(RtkMessage))) Rtk05_2SendMsgToProcess(kHsmc, to, id, m);
}

void SendError(uint8_t code) {
  if (auto* m = NewMessage<HsmcErrorInd>()) {
    m->code = code;
    Rtk05_2SendMsgToProcess(kHsmc, g_x.requester, TDA_ERROR_IND, m);
  }
}

void StartTimer(uint32_t id, uint32_t ticks) { RtkStartTimer(id, Task(), ticks, 1); }

void PowerDown() {
  ++g_x.generation;
  dsmc0_SetCallback(nullptr);
  dsmc0_ResetInterface();
  dsmc0_PowerDownInterface();
}

// ---- Answer to reset (receive thread) -------------------------------------------

void EndReceiving(uint32_t link) {
  dsmc0_ResetInterface();
  dsmc0_SetLinkState(link);
  dsmc0_SignalProtocol(kDsmcSignalEvent);
}

int g_atr_asked = 0;

void OnAtrBytes() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  HsmcAtrReader& r = g_x.atr;
  const int got = g_atr_asked;
  if (r.stage == 1) {
    if (r.bytes[0] == kHsmcTsInverseRaw) {
      g_x.inverse = true;
    } else if (r.bytes[0] != kHsmcTsDirect) {
      EndReceiving(kDsmcLinkBadTs);
      return;
    }
    if (g_x.inverse) r.bytes[1] = hsmc_Inverse(r.bytes[1]);
  } else if (g_x.inverse) {
    for (int i = r.count; i < r.count + got; ++i) r.bytes[i] = hsmc_Inverse(r.bytes[i]);
  }
  const int next = hsmc_AtrNext(&r, got);
  if (next > 0) {
    g_atr_asked = next;
    dsmc0_Receive(next, r.bytes + r.count);
    return;
  }
  dsmc0_SetWaitingTime(kHsmcDefaultWaitingTime);
  EndReceiving(kDsmcLinkOk);
}

void ActivateContinue(uint64_t generation) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (generation != g_x.generation) return;
  dsmc0_SetModeBits(kDsmcModeActive, kDsmcModeClockStopped);
  dsmc0_ApplyMode();
  dsmc0_SetResetLine(1);
  dsmc0_SetCallback(OnAtrBytes);
  g_atr_asked = hsmc_AtrNext(&g_x.atr, 0);
  dsmc0_Receive(g_atr_asked, g_x.atr.bytes);
  dsmc0_ClearControlBits(kAuxActivation);
}

void Activate() {
  g_x.atr = HsmcAtrReader{};
  g_x.inverse = false;
  g_x.asleep = false;
  g_x.params = HsmcAtrParams{};
  dpw0_1SleepModeForbiden(kDsmcSleepVoter);
  dsmc0_SetVoltage(g_x.supply_class);
  dsmc0_SetResetLine(0);
  dsmc0_12WriteControlRegister(kActivationControl);
  const uint64_t generation = ++g_x.generation;
  plat::board::ScheduleAfter(kResetPause, [generation] { ActivateContinue(generation); });
}

void SendResetCnf() {
  if (auto* m = NewMessage<HsmcResetCnf>(kHsmcResetCnfSize)) {
    m->supply = g_x.supply_class == kSupply18 ? 2 : 1;
    m->atr_count = static_cast<uint8_t>(g_x.atr.count);
    std::memcpy(m->atr, g_x.atr.bytes, static_cast<size_t>(g_x.atr.count));
    Rtk05_2SendMsgToProcess(kHsmc, g_x.requester, TDA_RESET_CARD_CNF, m);
  }
  g_x.phase = kPhaseCommand;
}

// ---- PPS (receive thread) ----------------------------------------------------------

void OnPpsRest() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  for (int i = 2; i < g_x.pps_count; ++i) g_x.pps[i] = Line(g_x.pps[i]);
  EndReceiving(kDsmcLinkOk);
}

void OnPpsHead() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.pps[0] = Line(g_x.pps[0]);
  g_x.pps[1] = Line(g_x.pps[1]);
  const int rest = hsmc_PpsRest(g_x.pps[1]);
  g_x.pps_count = 2 + rest;
  dsmc0_SetCallback(OnPpsRest);
  dsmc0_Receive(rest, g_x.pps + 2);
}

void OnPpsSent() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.pps_count = 2;
  dsmc0_SetCallback(OnPpsHead);
  dsmc0_Receive(2, g_x.pps);
}

void SendPps() {
  g_x.phase = kPhasePps;
  for (int i = 0; i < 3; ++i) g_x.tx[i] = Line(kHsmcPpsRequest[i]);
  dsmc0_SetCallback(OnPpsSent);
  dsmc0_Send(3, g_x.tx);
}

// ---- T=0 command (receive thread) ----------------------------------------------------

void OnProcedure();

void ReadProcedure() {
  dsmc0_SetCallback(OnProcedure);
  dsmc0_Receive(1, &g_x.proc);
}

void OnSw2() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  const int at = g_x.response_count + 1;
  g_x.response[at] = Line(g_x.response[at]);
  EndReceiving(kDsmcLinkOk);
}

void ReadSw2() {
  dsmc0_SetCallback(OnSw2);
  dsmc0_Receive(1, g_x.response + g_x.response_count + 1);
}

void OnReadData() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  for (int i = g_x.response_count; i <= g_x.expected; ++i) g_x.response[i] = Line(g_x.response[i]);
  g_x.response_count = g_x.expected;
  ReadSw2();
}

void OnDataSent() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.nulls = 0;
  ReadProcedure();
}

void SendData(int count, uint64_t generation) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (generation != g_x.generation) return;
  for (int i = 0; i < count; ++i) g_x.tx[i] = Line(g_x.data[g_x.data_sent + i]);
  g_x.data_sent += count;
  dsmc0_SetCallback(OnDataSent);
  dsmc0_Send(count, g_x.tx);
}

void OnProcedure() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  const uint8_t b = Line(g_x.proc);
  const uint8_t ins = g_x.apdu[1];
  const int p3 = g_x.apdu[4];
  switch (hsmc_Procedure(b, ins, g_x.send)) {
    case HsmcProcedure::kNull:
      // A card that keeps asking for time is given up after the work waiting time.
      if (++g_x.nulls > hsmc_MaxNulls(g_x.params.waiting_time) || Clock::Now() > g_x.deadline) {
        EndReceiving(kDsmcLinkProtocol);
        return;
      }
      ReadProcedure();
      return;
    case HsmcProcedure::kAckAll:
      if (!g_x.send) {
        dsmc0_SetCallback(OnReadData);
        dsmc0_Receive(g_x.expected - g_x.response_count + 1, g_x.response + g_x.response_count);
        return;
      }
      if (g_x.data_sent < p3) {
        const int count = p3 - g_x.data_sent;
        const uint64_t generation = g_x.generation;
        plat::board::ScheduleAfter(kDataPause, [count, generation] { SendData(count, generation); });
        return;
      }
      break;  // nothing left to send: the card owes its status
    case HsmcProcedure::kAckOne:
      if (g_x.data_sent < p3) {
        const uint64_t generation = g_x.generation;
        plat::board::ScheduleAfter(kDataPause, [generation] { SendData(1, generation); });
        return;
      }
      break;
    case HsmcProcedure::kSw1:
      g_x.response[g_x.response_count] = b;
      ReadSw2();
      return;
    case HsmcProcedure::kInvalid:
      break;
  }
  EndReceiving(kDsmcLinkProtocol);
}

void OnHeaderSent() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  ReadProcedure();
}

void StartCommand() {
  g_x.command_active = true;
  g_x.response_count = 0;
  g_x.data_sent = 0;
  g_x.nulls = 0;
  const uint32_t wi = g_x.params.waiting_time > kHsmcDefaultWaitingTime
                          ? g_x.params.waiting_time - kHsmcDefaultWaitingTime
                          : 10;
  g_x.deadline = Clock::Now() + static_cast<Nanos>(960 * (wi ? wi : 10)) * kEtu;
  for (int i = 0; i < 5; ++i) g_x.tx[i] = Line(g_x.apdu[i]);
  dsmc0_SetCallback(OnHeaderSent);
  dsmc0_Send(5, g_x.tx);
}

// ---- Rows ------------------------------------------------------------------------------

const RtkTransition* Unexpected(RtkReceived* r, uint32_t state_index) {
  uint32_t code = kHsmcDefUnexpectedOther;
  if (r->kind == kRtkReceivedMessage) code = kHsmcDefUnexpectedMessage + r->message->op;
  if (r->kind == kRtkReceivedTimer) code = kHsmcDefUnexpectedTimer + RtkTimerMessage(r->timer_id());
  din3_0GeneralDefense(DIN3_NO_BLOCKING, code);
  din3_0GeneralDefense(DIN3_NO_BLOCKING, kHsmcDefUnexpectedState + state_index);
  return nullptr;
}
const RtkTransition* UnexpectedIdle(RtkReceived* r) { return Unexpected(r, 1); }
const RtkTransition* UnexpectedActivating(RtkReceived* r) { return Unexpected(r, 2); }
const RtkTransition* UnexpectedReady(RtkReceived* r) { return Unexpected(r, 3); }
const RtkTransition* UnexpectedBusy(RtkReceived* r) { return Unexpected(r, 4); }

const RtkTransition* OnInit(RtkReceived* r) {
  dsmc0_StartReceiveThread();
  dsmc0_Start();
  const bool present = dsmc0_IsCardPresent() != 0;
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    g_x.card_present = present;
  }
  if (present) {
    dsmc0_SetModeBits(0, kDsmcModeActive);
    dsmc0_ApplyMode();
    dpw0_2SleepModeAllowed(kDsmcSleepVoter);
  }
  SendEmpty(r->message->tx, TDA_CARD_PRESENCE_ACTIVE_IND);
  return nullptr;
}

const RtkTransition* OnReset(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.requester = r->message->tx;
  uint8_t card_class = 0;
  if (r->message->length > sizeof(RtkMessage)) card_class = RtkParams(r->message)[0];
  g_x.supply_class = (card_class & 3) == 2 ? kSupply18 : kSupply30;
  g_x.phase = kPhaseAtr;
  g_x.attempts = kAtrAttempts;
  Activate();
  return s_ActivatingState;
}

const RtkTransition* OnResetAgain(RtkReceived* r) {
  {
    std::lock_guard<std::recursive_mutex> lk(g_mu);
    RtkStopTimer(HSMC_SLEEP_TIMER);
    PowerDown();
  }
  OnReset(r);
  return s_ActivatingState;
}

const RtkTransition* OnRestartTimer(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.phase = kPhaseAtr;
  Activate();
  return nullptr;
}

const RtkTransition* OnDisconnect(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  SendEmpty(kSap, TDA_DISCONNECT_CARD_CNF);
  if (r->message->tx == g_x.requester) {
    RtkStopTimer(HSMC_SLEEP_TIMER);
    PowerDown();
    StartTimer(HSMC_DISCONNECT_TIMER, kDisconnectTicks);
  }
  return nullptr;
}

const RtkTransition* OnDisconnectEnd(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.phase = kPhaseIdle;
  g_x.sleep_mode = kSleepOff;
  // SAP had its confirmation with the request.
  if (g_x.requester != kSap) SendEmpty(g_x.requester, TDA_DISCONNECT_CARD_CNF);
  return nullptr;
}

const RtkTransition* OnPowerDownReq(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (r->message->length > sizeof(RtkMessage)) g_x.power_down = RtkParams(r->message)[0];
  SendEmpty(r->message->tx, TDA_SET_CARD_POWER_DOWN_CNF);
  return nullptr;
}

const RtkTransition* OnClockReq(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  uint8_t v = 0;
  if (r->message->length > sizeof(RtkMessage)) v = RtkParams(r->message)[0];
  const uint8_t bits = v & 0x18;
  dsmc0_SetClockMode(bits == 0 ? 0 : bits == 0x10 ? 8 : 16);
  SendEmpty(r->message->tx, TDA_SET_CARD_CLOCK_CNF);
  return nullptr;
}

const RtkTransition* OnSleepReq(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (g_x.sleep_mode == kSleepOn && !g_x.asleep) {
    g_x.sleep_requested = true;
    dsmc0_SleepCard();
  } else {
    SendEmpty(r->message->tx, TDA_SET_CARD_SLEEP_MODE_CNF);
  }
  return nullptr;
}

const RtkTransition* OnSleepTimer(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  g_x.sleep_mode = kSleepByTimer;
  g_x.sleep_requested = false;
  dsmc0_SleepCard();
  return nullptr;
}

const RtkTransition* OnCommand(RtkReceived* r) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  const RtkMessage* m = r->message;
  const bool send = m->op == TDA_SEND_DATA_TO_CARD_REQ;
  if (m->length < kHsmcCommandHeaderSize) {
    SendError(0x03);
    return nullptr;
  }
  const auto* req = reinterpret_cast<const HsmcCommandReq*>(m);
  const int p3 = req->apdu[4];
  // The data of a send are bounded by the message that carries them.
  if (send && m->length < kHsmcCommandHeaderSize + static_cast<size_t>(p3)) {
    SendError(0x03);
    return nullptr;
  }
  RtkStopTimer(HSMC_SLEEP_TIMER);
  g_x.phase = kPhaseCommand;
  g_x.attempts = kCommandAttempts;
  std::memcpy(g_x.apdu, req->apdu, 5);
  g_x.send = send;
  if (send) std::memcpy(g_x.data, req->data, static_cast<size_t>(p3));
  g_x.expected = send ? 0 : (p3 == 0 ? 256 : p3);
  if (g_x.asleep) {
    g_x.command_pending = true;
    dsmc0_WakeCard();
  } else {
    StartCommand();
  }
  return s_BusyState;
}

const RtkTransition* OnRestartCommand(RtkReceived*) {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  StartCommand();
  return s_BusyState;
}

const RtkTransition* OnAnswerForward(RtkReceived* r) {
  const RtkMessage* m = r->message;
  if (void* copy = RtkGetMemory(m->length)) {
    std::memcpy(static_cast<uint8_t*>(copy) + sizeof(RtkMessage), RtkParams(m), m->length - sizeof(RtkMessage));
    Rtk05_2SendMsgToProcess(kHsmc, kSap, TDA_ANSWER_FROM_CARD_CNF, copy);
  }
  return nullptr;
}

void SleepTimerAfterExchange() {
  if (g_x.sleep_mode == kSleepOff) StartTimer(HSMC_SLEEP_TIMER, kSleepTicks);
}

// A failed answer to reset or PPS: again while attempts are left.
const RtkTransition* ActivationFailed(uint32_t defence, uint8_t code) {
  PowerDown();
  if (--g_x.attempts > 0) {
    StartTimer(HSMC_RESTART_TIMER, kRestartTicks);
    return s_ActivatingState;
  }
  if (defence != 0) din3_0GeneralDefense(DIN3_NO_BLOCKING, defence);
  g_x.phase = kPhaseIdle;
  SendError(code);
  return s_hsmc_IdleState;
}

uint8_t CommandErrorCode(uint32_t kind) {
  switch (kind) {
    case 4:
    case 5:
    case 6:
      return 0x0b;
    case 7:
      return 0x03;
    case 8:
      return 0x01;
    default:
      return 0x04;
  }
}

// The card is gone: whatever it was doing ends without an answer.
void CardGone() {
  for (uint32_t id : {HSMC_SLEEP_TIMER, HSMC_RESTART_TIMER, HSMC_RESTARTCMD_TIMER}) RtkStopTimer(id);
  PowerDown();
  dsmc0_SetLinkState(kDsmcLinkOk);
  g_x.phase = kPhaseIdle;
  g_x.command_active = g_x.command_pending = false;
  g_x.asleep = g_x.sleep_requested = false;
  g_x.sleep_mode = kSleepOff;
}

// A presence change: SAP hears the card go out, come in, or both for a
// card changed for another.
const RtkTransition* PresenceChanged(int presence, const RtkTransition* here) {
  if (presence < 0) return here;
  const bool was_present = g_x.card_present;
  g_x.card_present = presence == 2;
  if (was_present) {
    CardGone();
    SendEmpty(kSap, TDA_CARD_PRESENCE_PASSIVE_IND);
  }
  if (g_x.card_present) SendEmpty(kSap, TDA_CARD_PRESENCE_ACTIVE_IND);
  return was_present ? s_hsmc_IdleState : here;
}

const RtkTransition* Evaluate(RtkReceived* r, const RtkTransition* here) {
  dsmc0_WithdrawDueSleepVote();
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  if (!(r->event_bits() & (1u << kDsmcEventBit))) {
    din3_0GeneralDefense(DIN3_BLOCKING, kHsmcDefPendingOther);
    return here;
  }
  if (const int presence = dsmc0_TakePresenceChange(); presence != 0) return PresenceChanged(presence, here);
  const uint32_t link = dsmc0_GetErrorState();
  if (link == kDsmcLinkAsleep) {
    g_x.asleep = true;
    if (g_x.sleep_mode == kSleepByTimer) g_x.sleep_mode = kSleepOn;
    if (g_x.sleep_requested) SendEmpty(g_x.requester, TDA_SET_CARD_SLEEP_MODE_CNF);
    g_x.sleep_requested = false;
    return here;
  }
  if (link == kDsmcLinkAwake) {
    g_x.asleep = false;
    if (g_x.command_pending) {
      g_x.command_pending = false;
      StartCommand();
      return s_BusyState;
    }
    return here;
  }
  switch (g_x.phase) {
    case kPhaseAtr: {
      if (link != kDsmcLinkOk) return ActivationFailed(0, 5);
      const HsmcAtrVerdict v = hsmc_CheckAtr(g_x.atr.bytes, g_x.atr.count, g_x.atr.overflow, &g_x.params);
      if (v == HsmcAtrVerdict::kReject) return ActivationFailed(kHsmcDefAtrRejected, 5);
      if (g_x.params.waiting_time != kHsmcDefaultWaitingTime) dsmc0_SetWaitingTime(g_x.params.waiting_time);
      if (v == HsmcAtrVerdict::kGoodWithPps) {
        SendPps();
        return s_ActivatingState;
      }
      SendResetCnf();
      return s_ReadyState;
    }
    case kPhasePps: {
      if (link != kDsmcLinkOk) return ActivationFailed(0, 5);
      uint8_t fidi = 0;
      if (!hsmc_CheckPpsReply(g_x.pps, g_x.pps_count, &fidi)) return ActivationFailed(kHsmcDefPpsRejected, 5);
      dsmc0_SetBaudRate(0);  // 0x11: the normal rate
      SendResetCnf();
      return s_ReadyState;
    }
    case kPhaseCommand: {
      // A driver event between commands has no exchange to end.
      if (!g_x.command_active) {
        din3_0GeneralDefense(DIN3_NO_BLOCKING, kHsmcDefEventIdle);
        return here;
      }
      g_x.command_active = false;
      if (link == kDsmcLinkOk) {
        if (auto* m = NewMessage<HsmcAnswerCnf>()) {
          m->count = static_cast<uint16_t>(g_x.response_count + 2);
          std::memcpy(m->bytes, g_x.response, m->count);
          Rtk05_2SendMsgToProcess(kHsmc, g_x.requester, TDA_ANSWER_FROM_CARD_CNF, m);
        }
        SleepTimerAfterExchange();
        return s_ReadyState;
      }
      dsmc0_ResetInterface();
      if (--g_x.attempts > 0) {
        StartTimer(HSMC_RESTARTCMD_TIMER, kRestartCmdTicks);
        return s_ReadyState;
      }
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHsmcDefCommand + 2 * link + 192);
      PowerDown();
      SendError(link == kDsmcLinkOverrun ? 4 : CommandErrorCode(link));
      SleepTimerAfterExchange();
      return s_ReadyState;
    }
    default:
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kHsmcDefEventIdle);
      return here;
  }
}

const RtkTransition* EvaluateIdle(RtkReceived* r) { return Evaluate(r, s_hsmc_IdleState); }
const RtkTransition* EvaluateActivating(RtkReceived* r) { return Evaluate(r, s_ActivatingState); }
const RtkTransition* EvaluateReady(RtkReceived* r) { return Evaluate(r, s_ReadyState); }
const RtkTransition* EvaluateBusy(RtkReceived* r) { return Evaluate(r, s_BusyState); }

constexpr RtkMessageId Timer(uint32_t id) { return RtkTimerMessage(id); }

const RtkTransition s_ActivatingState[] = {
    RtkRow(TDA_DISCONNECT_CARD_REQ, OnDisconnect, s_hsmc_IdleState),
    RtkRow(Timer(HSMC_RESTART_TIMER), OnRestartTimer, nullptr),
    RtkRow(kRtkIdEvent, EvaluateActivating, kRtkFromHandler),
    RtkRow(TDA_RESET_CARD_REQ, OnResetAgain, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnAnswerForward, nullptr),
    RtkDefaultRow(UnexpectedActivating, nullptr),
};

const RtkTransition s_ReadyState[] = {
    RtkRow(TDA_DISCONNECT_CARD_REQ, OnDisconnect, nullptr),
    RtkRow(TDA_SET_CARD_CLOCK_REQ, OnClockReq, nullptr),
    RtkRow(TDA_SET_CARD_SLEEP_MODE_REQ, OnSleepReq, nullptr),
    RtkRow(TDA_SET_CARD_POWER_DOWN_REQ, OnPowerDownReq, nullptr),
    RtkRow(Timer(HSMC_SLEEP_TIMER), OnSleepTimer, nullptr),
    RtkRow(Timer(HSMC_RESTARTCMD_TIMER), OnRestartCommand, kRtkFromHandler),
    RtkRow(TDA_REQ_DATA_FROM_CARD_REQ, OnCommand, kRtkFromHandler),
    RtkRow(TDA_SEND_DATA_TO_CARD_REQ, OnCommand, kRtkFromHandler),
    RtkRow(Timer(HSMC_DISCONNECT_TIMER), OnDisconnectEnd, s_hsmc_IdleState),
    RtkRow(TDA_RESET_CARD_REQ, OnResetAgain, kRtkFromHandler),
    RtkRow(kRtkIdEvent, EvaluateReady, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnAnswerForward, nullptr),
    RtkDefaultRow(UnexpectedReady, nullptr),
};

const RtkTransition s_BusyState[] = {
    RtkRow(kRtkIdEvent, EvaluateBusy, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnAnswerForward, nullptr),
    RtkDefaultRow(UnexpectedBusy, nullptr),
};

}  // namespace

const RtkTransition s_hsmc_IdleState[] = {
    RtkRow(TDA_INIT_REQ, OnInit, nullptr),
    RtkRow(TDA_RESET_CARD_REQ, OnReset, kRtkFromHandler),
    RtkRow(TDA_DISCONNECT_CARD_REQ, OnDisconnect, nullptr),
    RtkRow(Timer(HSMC_DISCONNECT_TIMER), OnDisconnectEnd, nullptr),
    RtkRow(TDA_SET_CARD_POWER_DOWN_REQ, OnPowerDownReq, nullptr),
    RtkRow(kRtkIdEvent, EvaluateIdle, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnAnswerForward, nullptr),
    RtkDefaultRow(UnexpectedIdle, nullptr),
};

extern "C" void hsmc_SendInitReq(void) {
  if (void* m = RtkGetMemory(8)) Rtk05_2SendMsgToProcess(kSap, kHsmc, TDA_INIT_REQ, m);
}

int hsmc_Phase() {
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  return g_x.phase;
}

void hsmc_Stop() {
  dsmc0_StopReceiveThread();
  std::lock_guard<std::recursive_mutex> lk(g_mu);
  ++g_x.generation;
  const uint64_t generation = g_x.generation;
  g_x = Exchange{};
  g_x.generation = generation;
}
