// The SIM access process: the activation, the card events and the states.
#include "handset_app/PROT/spv/access/sap.h"

#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_emu.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_internal.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

using namespace sap_detail;

namespace {

// ---- Activation and card events -----------------------------------------------------

void ResetCard(bool class2) {
  // Falling back to the first class clears both retry marks. The failure paths test them before
  // resetting again, so the fallback is not repeated for the same activation.
  if (!class2) g.class2_first = g.reset_retry = false;
  SendToHsmc(TDA_RESET_CARD_REQ, class2 ? 2 : 1);
}

void SelectGsm() { SendApdu(NewSelect(g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm)); }

// Starts an activation that ends in OnActivationAnswer: reset the card, select its GSM directory,
// then send the confirm prepared here. Modes above 1 are refused at once, and the process goes to
// Ready on emulated values.
const RtkTransition* OnActivate(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  const uint8_t mode = FileOf(m);
  if (mode > 1) {
    SendError(m->tx, MOBI_SAP_ACTIVATE_CARD_ERR, kSapActivateErrClass, kSapActivateErrValue, 0, 0);
    EmulatedValues();
    return s_sap_Ready;
  }
  // Read before PowerOnValues, so that the reset follows the value in force when the request
  // arrived, whatever that call stores.
  const bool class2 = g.class2_first;
  PowerOnValues();
  g.activation_pending = true;
  // The confirm is built now but sent only when the directory select succeeds; on failure
  // ActivationFailed frees it and sends an error instead.
  Prepare(MOBI_SAP_ACTIVATE_CARD_CNF, sizeof(RtkMessage), m->tx);
  ResetCard(class2);
  return s_sap_Reset;
}

// Runs the same reset and select sequence as a requested activation, but the prepared message is a
// card-in indication for ACC, so success is announced rather than confirmed.
const RtkTransition* OnCardActive(RtkReceived*) {
  PowerOnValues();
  g_sap_RealCardInUse.store(0);
  SendToHsmc(TDA_RESET_CARD_REQ, 2);
  Prepare(MOBI_SAP_SIM_CARD_IN_IND, sizeof(RtkMessage), kAcc);
  g.request = 0;
  return s_sap_Reset;
}

// The real card counts as in use from the reset on, before the select shows whether a GSM
// directory exists.
const RtkTransition* OnResetCnf(RtkReceived*) {
  g_sap_RealCardInUse.store(1);
  SelectGsm();
  return nullptr;
}

const RtkTransition* ActivationFailed(const CardAnswer& a, bool defence) {
  const uint8_t d = g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm;
  sap_SetPresence(d, kSimMissing);
  sap_SetValidity(d, kSimInvalidated);
  // A requester waiting for its confirm gets an error. If the activation came from an inserted
  // card, nobody asked, and ACC gets the card-in indication instead. Either way the prepared
  // message is freed, as it will not be sent.
  if (g.activation_pending && g.answer_id == MOBI_SAP_ACTIVATE_CARD_CNF) {
    const RtkProcessAddress to = g.requester;
    Free(g.answer);
    SendError(to, MOBI_SAP_ACTIVATE_CARD_ERR, d, kSapCauseCard, a.sw1, a.sw2);
  } else {
    Free(g.answer);
    SendCardIn();
  }
  EmulatedValues();
  // The confirm of this disconnect arrives in Ready, where OnDisconnectCnf sends the card-in
  // indication and marks the session active.
  SendToHsmc(TDA_DISCONNECT_CARD_REQ);
  if (defence) din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefActivation);
  return s_sap_Ready;
}

// Called for each card answer while in Reset, so it works as a small sequence: a select may lead
// to a fetch of its data, to the other directory, or to a new reset, and each of those brings
// another answer here.
const RtkTransition* OnActivationAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  // Positions count from 1 as in the card specification, so at(14) is data[13]; a position beyond
  // the answer reads as 0.
  auto at = [&](size_t n) -> uint8_t { return n >= 1 && n <= a.n ? a.data[n - 1] : 0; };
  if (a.sw1 == 0x90 || a.sw1 == 0x91) {
    g.sw1 = a.sw1, g.sw2 = a.sw2;
    const uint8_t ch = at(14);
    // A card that does not show bit 0x10 is started again with the first class. This comes before
    // anything is recorded, so no data of the abandoned start is kept; the cleared class2_first
    // lets the next answer pass.
    if ((ch & 0x10) == 0 && g.class2_first) {
      ResetCard(false);
      return nullptr;
    }
    const uint8_t d = g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm;
    RecordSelect(d, a);
    g.cur_dir = d;
    const bool allowed = (ch & 0x01) != 0;
    // Byte 14 gives the clock setting. With bit 0x01 set, 0x05 gives 0x12 and 0x01 gives 2. With
    // it clear, 0x04 gives 0x12, 0x08 gives 2 and 0x00 gives 10.
    if (allowed) g.clock_stop = (ch & 0x04) != 0 ? 0x12 : 2;
    else g.clock_stop = (ch & 0x04) != 0 ? 0x12 : (ch & 0x08) != 0 ? 2 : 10;
    g.clock_stop_allowed = allowed;
    SendToHsmc(TDA_SET_CARD_CLOCK_REQ, allowed ? 2 : 10);
    SendPrepared();
    g.activated = true;
    g.activation_pending = false;
    g.request = 0;
    // Ending the request may begin other work with a state of its own, which then wins over Ready.
    const RtkTransition* next = EndRequest();
    return next != nullptr ? next : s_sap_Ready;
  }
  // The second status byte is the length of the data waiting: 9F 16 leads to a fetch of 22 bytes,
  // whose answer comes back to this function.
  if (a.sw1 == 0x9F) {
    GetResponse(a.sw2);
    return nullptr;
  }
  // The directory was not found. The first time, the DCS 1800 directory is tried in its place; the
  // second time the choice returns to GSM, and a card started in class 2 is reset and goes through
  // both directories once more. At most four selects are refused in this way before the activation
  // fails.
  if (a.sw1 == 0x94) {
    sap_SetPresence(g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm, kSimMissing);
    if (!g.dcs_tried) {
      g.dcs_tried = true;
      g.dcs1800 = true;
      SelectGsm();
      return nullptr;
    }
    g.dcs1800 = false;
    if (g.class2_first) {
      ResetCard(false);
      g.dcs_tried = false;
      return nullptr;
    }
    return ActivationFailed(a, false);
  }
  if (a.sw1 == 0x9E) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefActivation9E);
    return nullptr;
  }
  // Another status is blamed on the class first: one new start with the first class, then failure.
  if (g.class2_first) {
    ResetCard(false);
    return nullptr;
  }
  return ActivationFailed(a, true);
}

// Treats errors in pairs: the first runs a blocking defence and sets the mark, the second reports
// to ACC and clears it. Three errors in a row thus give defence, report, defence.
void Alternating(uint8_t cause, bool then_4 = false) {
  if (!g.alternating) {
    g.alternating = true;
    din3_0GeneralDefense(DIN3_BLOCKING, then_4 ? kSapDefCardError4 : kSapDefCardError + cause);
  } else {
    SendError(kAcc, MOBI_SAP_ERROR_IND, kSapErrorIndClass, kSapErrorIndValue, cause, 0);
    g.alternating = false;
    if (then_4) din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefCardError4);
  }
}

const RtkTransition* OnCardError(RtkReceived* r) {
  // A file byte of 0xFF is handled as cause 0.
  const uint8_t cause = FileOf(r->message) == 0xFF ? 0 : FileOf(r->message);
  const RtkTransition* state = Current();
  // During a class 2 start that may be retried, the pending blocks are kept, because the new reset
  // continues the same request. ResetCard clears the retry mark, so a further error takes the full
  // path below.
  if (!(g.reset_retry && g.class2_first)) FreePending(state);
  if (g.reset_retry) {
    ResetCard(false);
    return s_sap_Reset;
  }
  Free(g.answer);
  // Causes 3 and 4 during a card change are treated as if no session were active, so they lead to
  // a card-in indication and not to the alternating treatment.
  const bool active = g.activated && !((cause == 3 || cause == 4) && g.card_change);
  switch (cause) {
    case 0:
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefCardError0);
      SendCardIn();
      break;
    case 1: case 2: case 3: case 6:
      if (active) Alternating(cause);
      else SendCardIn(), din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefCardError + cause);
      break;
    case 5:
      if (active) Alternating(cause);
      else SendCardIn();
      break;
    case 4:
      if (active) Alternating(cause, true);
      else SendCardIn(), din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefCardError4);
      break;
    case 7: case 8:
      // These two causes always go through the alternating treatment; without a session ACC gets
      // the card-in indication first.
      if (!active) SendCardIn();
      Alternating(cause);
      break;
    case 9: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F0); break;
    case 10: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F1); break;
    case 11: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F3); break;
    case 12: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F4); break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kSapDefCardErrorHigh); break;
  }
  // Session, presence detection and polling all end here, so a later timer expiry sends no STATUS.
  // The confirm of the disconnect reaches OnDisconnectCnf through the common rows and takes the
  // process from Idle to Ready.
  g.presence = g.polling_on = g.activated = false;
  g_sap_RealCardInUse.store(0);
  SendToHsmc(TDA_DISCONNECT_CARD_REQ);
  EmulatedValues();
  g.activated = false;
  g.request = 0;
  return s_sap_Idle;
}

// The card taken out: ACC hears of it, and the requests wait in the queue
// until a card is in again.
const RtkTransition* OnCardOut(RtkReceived*) {
  // Uses the state still current to find what is pending, so it has to run before the move to
  // Idle. The queue is left alone.
  FreePending(Current());
  Free(g.held);
  g_sap_RealCardInUse.store(0);
  sap_ResetEmulator();
  SendSimple(kAcc, MOBI_SAP_SIM_CARD_OUT_IND);
  g.activated = false;
  g.request = 0;
  return s_sap_Idle;
}

// A card inserted while the emulated card serves: ACC hears the emulated
// card go, then the card-in starts as at power-on. Else the pending blocks
// are freed.
const RtkTransition* OnCardPresent(RtkReceived* r) {
  // With a real card in use, or a reset already under way, the insertion starts nothing new and
  // the state stays.
  if (g_sap_RealCardInUse.load() != 0 || Current() == s_sap_Reset) {
    FreePending(Current());
    return nullptr;
  }
  // The removal runs first because it resets the emulator and clears the request before the new
  // start prepares its own message. The Idle state it returns is dropped; the Reset state from
  // OnCardActive counts.
  OnCardOut(r);
  return OnCardActive(r);
}

// Serves the disconnects that were not requested by a deactivation; in WaitCommand that state's
// own row takes the same confirm to OnDeactivated.
const RtkTransition* OnDisconnectCnf(RtkReceived*) {
  SendCardIn();
  g.activated = true;
  return s_sap_Ready;
}

// The confirm is only prepared here. It goes out when the card driver has confirmed the
// disconnect, which WaitCommand hands to OnDeactivated.
const RtkTransition* OnDeactivate(RtkReceived* r) {
  StartRequest();
  g.request = r->message->op;
  Prepare(MOBI_SAP_DEACTIVATE_CARD_CNF, sizeof(RtkMessage), r->message->tx);
  SendToHsmc(TDA_DISCONNECT_CARD_REQ);
  return s_sap_WaitCommand;
}

const RtkTransition* OnDeactivated(RtkReceived*) {
  g.activated = false;
  SendPrepared();
  return s_sap_Idle;
}

// Answers without starting a request, so it leaves the request fields untouched. If no block can
// be had, no answer is sent.
const RtkTransition* OnSession(RtkReceived* r) {
  if (auto* c = NewBlock<MobiSapByteMsg>()) {
    c->value = g.activated ? 1 : 0;
    Rtk05_2SendMsgToProcess(kSap, r->message->tx, MOBI_SAP_SIM_SESSION_CNF, c);
  }
  return nullptr;
}

// Presence detection and polling share one timer, and presence detection has priority. Switching
// it on takes the timer over; switching it off gives the timer back to polling if an interval is
// set.
const RtkTransition* OnPresence(RtkReceived* r) {
  StartRequest();
  g.request = 0;
  const bool on = FileOf(r->message) == 1;
  if (on) {
    // A repeated switch-on does not restart the timer, so it cannot push the next STATUS further
    // away.
    if (!g.presence) {
      RtkStopTimer(kPollingTimer);
      RtkStartTimer(kPollingTimer, kTask, kPresenceTicks, 0);
    }
    g.presence = true;
    g.timer_running = true;
  } else {
    g.presence = false;
    RtkStopTimer(kPollingTimer);
    g.timer_running = false;
    if (g.polling_on && g.polling != 0) {
      RtkStartTimer(kPollingTimer, kTask, g.polling, 0);
      g.timer_running = true;
    }
  }
  return EndRequest();
}

const RtkTransition* OnPolling(RtkReceived* r) {
  StartRequest();
  g.request = 0;
  const auto* q = reinterpret_cast<const MobiSapPollingReq*>(r->message);
  // A message too short to hold the interval counts as interval 0, which switches polling off.
  const uint32_t interval = Holds(r->message, sizeof(MobiSapPollingReq)) ? q->interval : 0;
  if (interval != 0) {
    g.polling = interval;
    g.polling_on = true;
    // While presence detection owns the timer, the interval is only stored; OnPresence starts the
    // timer with it later.
    if (!g.presence) {
      RtkStartTimer(kPollingTimer, kTask, interval, 0);
      g.timer_running = true;
    }
  } else {
    if (!g.presence) {
      RtkStopTimer(kPollingTimer);
      g.timer_running = false;
    }
    g.polling_on = false;
  }
  return EndRequest();
}

// Proactive polling and presence detection: each expiry of the timer
// while polling is on, or while presence detection owns it (a call), sends
// STATUS, so that a command the card queued since is announced (91 xx) and
// fetched at the end of the request; the timer starts again with the
// polling interval, or presence detection's 29 s.
const RtkTransition* OnPollingTimer(RtkReceived*) {
  if (!g.activated) return nullptr;
  const bool presence = g.presence;
  // An expiry that arrives after polling was switched off ends here, and the timer is not started
  // again.
  if (!presence && (!g.polling_on || g.polling == 0)) return nullptr;
  StartRequest();
  g.request = 0;
  // This STATUS has no requester, so no prepared confirm may remain that the end of the command
  // could send.
  Free(g.answer);
  RtkStartTimer(kPollingTimer, kTask, presence ? kPresenceTicks : g.polling, 0);
  g.timer_running = true;
  SendApdu(NewApdu(0xF2, 0, 0, kDfStatusLength));
  return s_sap_WaitCommand;
}

const RtkTransition* OnCardAvailable(RtkReceived* r) {
  g.card_available = FileOf(r->message) == 1;
  SendSimple(r->message->tx, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF);
  return nullptr;
}

// One handler serves the terminal profile, the envelope and the terminal response; they differ in
// the instruction byte and in the size of the confirm.
const RtkTransition* OnToolkit(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  g.file = 0;
  const auto* q = reinterpret_cast<const MobiSapToolkitReq*>(m);
  // Checked in two steps: the fixed part must be present before the length field can be read, and
  // only then can the data be measured. A block that is too short is refused with 67 00, wrong
  // length.
  if (!Holds(m, offsetof(MobiSapToolkitReq, data)) || !Holds(m, offsetof(MobiSapToolkitReq, data) + q->length)) {
    Refuse(0, 0x67, 0x00);
    return s_sap_Ready;
  }
  uint8_t ins = 0x10;
  uint16_t size = sizeof(RtkMessage);
  if (m->op == MOBI_SAP_ENVELOPE_REQ) ins = 0xC2, size = sizeof(MobiSapEnvelopeCnf);
  if (m->op == MOBI_SAP_TERMINAL_RESPONSE_REQ) ins = 0x14, size = 12;
  // Relies on the confirm's id being the request's id plus one, for all three requests.
  Prepare(static_cast<RtkMessageId>(m->op + 1), size, m->tx);
  SendApdu(NewApdu(ins, 0, 0, q->length, q->data));
  return s_sap_WaitCommand;
}

// A real card is asked to sleep and the process waits for its confirm; with the emulated card only
// the mark is set and no command goes out.
const RtkTransition* OnSleepTimer(RtkReceived*) {
  RtkStopTimer(kSleepTimer);
  g.asleep = true;
  if (g_sap_RealCardInUse.load() != 0) {
    SendToHsmc(TDA_SET_CARD_SLEEP_MODE_REQ);
    return s_sap_WaitSleep;
  }
  return nullptr;
}

const RtkTransition* OnAsleep(RtkReceived*) {
  // A timer value of 0 means that none is running. A running one is left alone, so going to sleep
  // does not delay the next poll.
  if (RtkTimerExtractValue(kPollingTimer) == 0) {
    if (g.presence) RtkStartTimer(kPollingTimer, kTask, kPresenceTicks, 0);
    else if (g.polling_on && g.polling != 0) RtkStartTimer(kPollingTimer, kTask, g.polling, 0);
  }
  // Requests that arrived during the wait for sleep were queued by Keep; one of them is put back
  // for delivery, now that Ready can handle it.
  if (void* next = RtkDeQueue(&g.queue)) RtkRepostMessage(next);
  return s_sap_Ready;
}

// Its rows take late answers and confirms out of the way of the default row, where Keep would
// queue them as if they were requests.
const RtkTransition* Ignore(RtkReceived*) { return nullptr; }

// The polling interval ends while a request is under way: the poll is
// not lost (the timer is one-shot), it comes one interval later.
const RtkTransition* OnPollingTimerBusy(RtkReceived*) {
  if (!g.activated) return nullptr;
  if (!g.presence && (!g.polling_on || g.polling == 0)) return nullptr;
  RtkStartTimer(kPollingTimer, kTask, g.presence ? kPresenceTicks : g.polling, 0);
  g.timer_running = true;
  return nullptr;
}

// Stores a message that the current state cannot handle, to be delivered again later. The extra
// hold is taken before queueing, so that the block outlives this delivery. Whatever is not a
// message is dropped, as there is no block to keep.
const RtkTransition* Keep(RtkReceived* r) {
  if (r->kind != kRtkReceivedMessage) return nullptr;
  RtkHoldMemory(r->message);
  RtkSemConsume(1);
  RtkQueue(&g.queue, r->message);
  RtkSemProduce(1);
  return nullptr;
}

const RtkTransition* OnIdleAnswer(RtkReceived*) { return nullptr; }

constexpr RtkMessageId Timer(RtkTimerId id) { return RtkTimerMessage(id); }

}  // namespace

// ---- States ---------------------------------------------------------------------------

namespace {
// Declared ahead because the state tables continue with these rows, while the rows themselves name
// handlers and are defined after the tables.
extern const RtkTransition kCommon[];
}

// The state's own rows come before the common ones, so an inserted card goes to OnCardActive here
// and not to OnCardPresent. File and PIN requests have no row and end in Keep, where they wait for
// a card.
const RtkTransition s_sap_Idle[] = {
    RtkRow(MOBI_SAP_ACTIVATE_CARD_REQ, OnActivate, kRtkFromHandler),
    RtkRow(TDA_CARD_PRESENCE_ACTIVE_IND, OnCardActive, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnIdleAnswer, nullptr),
    RtkRow(MOBI_SAP_SIM_SESSION_REQ, OnSession, nullptr),
    RtkContinueRow(kCommon),
};

// The first two rows must precede the common ones, which ignore the same messages; without them an
// activation would never get past the reset.
const RtkTransition s_sap_Reset[] = {
    RtkRow(TDA_RESET_CARD_CNF, OnResetCnf, nullptr),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnActivationAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

// File, PIN and toolkit requests have rows in this state alone. In the waiting states they fall
// through to Keep, which lets one card command finish before the next begins.
const RtkTransition s_sap_Ready[] = {
    RtkRow(MOBI_SAP_BINARY_READ_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_BINARY_UPDATE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILE_ENQUIRE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILE_INVALIDATE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILE_REHABILITATE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_INCREASE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_READ_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_RECORD_UPDATE_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_RUN_GSM_ALGO_REQ, FileRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_DISABLE_REQ, PinRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_ENABLE_REQ, PinRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_VERIFY_REQ, PinRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_CHANGE_REQ, PinRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_PIN_UNBLOCK_REQ, PinRequest, kRtkFromHandler),
    RtkRow(MOBI_SAP_DEACTIVATE_CARD_REQ, OnDeactivate, kRtkFromHandler),
    RtkRow(MOBI_SAP_ACTIVATE_CARD_REQ, OnActivate, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILES_STATUS_REQ, FilesStatus, kRtkFromHandler),
    RtkRow(MOBI_SAP_FILL_SST_REQ, FillSst, kRtkFromHandler),
    RtkRow(MOBI_SAP_SIM_PRESENCE_DETECTION_REQ, OnPresence, kRtkFromHandler),
    RtkRow(MOBI_SAP_SIM_SESSION_REQ, OnSession, nullptr),
    RtkRow(MOBI_SAP_TERMINAL_PROFILE_REQ, OnToolkit, kRtkFromHandler),
    RtkRow(MOBI_SAP_ENVELOPE_REQ, OnToolkit, kRtkFromHandler),
    RtkRow(MOBI_SAP_TERMINAL_RESPONSE_REQ, OnToolkit, kRtkFromHandler),
    RtkRow(MOBI_SAP_PROACTIVE_POLLING_REQ, OnPolling, kRtkFromHandler),
    RtkRow(MOBI_SAP_SMART_CARD_AVAILABLE_INFO_REQ, OnCardAvailable, nullptr),
    RtkRow(Timer(kPollingTimer), OnPollingTimer, kRtkFromHandler),
    RtkRow(Timer(kSleepTimer), OnSleepTimer, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnIdleAnswer, nullptr),
    RtkContinueRow(kCommon),
};

// The card's answer carries the same id for every command; the state tells which step it belongs
// to. This one follows the select of a directory, the next state the select of a file.
const RtkTransition s_sap_WaitSelectDf[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSelectDf, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSelectEf[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSelectEf, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

// The disconnect confirm needs its own row here, or the common one would report a card-in instead
// of confirming the deactivation.
const RtkTransition s_sap_WaitCommand[] = {
    RtkRow(TDA_DISCONNECT_CARD_CNF, OnDeactivated, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnCommandAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSearch[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSearchAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

// Only the sleep confirm leads on from here; an expiry of the polling timer meanwhile just starts
// the timer again.
const RtkTransition s_sap_WaitSleep[] = {
    RtkRow(TDA_SET_CARD_SLEEP_MODE_CNF, OnAsleep, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

namespace {
// Shared tail of the state tables. The default row matches everything left over and must stay
// last; a new message that should not be queued needs a row above it.
const RtkTransition kCommon[] = {
    RtkRow(TDA_CARD_PRESENCE_ACTIVE_IND, OnCardPresent, kRtkFromHandler),
    RtkRow(TDA_CARD_PRESENCE_PASSIVE_IND, OnCardOut, kRtkFromHandler),
    RtkRow(TDA_ERROR_IND, OnCardError, kRtkFromHandler),
    RtkRow(TDA_DISCONNECT_CARD_CNF, OnDisconnectCnf, kRtkFromHandler),
    RtkRow(TDA_RESET_CARD_CNF, Ignore, nullptr),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, Ignore, nullptr),
    RtkRow(TDA_SET_CARD_CLOCK_CNF, Ignore, nullptr),
    RtkRow(TDA_SET_CARD_SLEEP_MODE_CNF, Ignore, nullptr),
    RtkRow(Timer(kPollingTimer), OnPollingTimerBusy, nullptr),
    RtkRow(Timer(kSleepTimer), Ignore, nullptr),
    RtkDefaultRow(Keep, nullptr),
};
}  // namespace

extern "C" void sap_InitProcess(void) {
  RtkInitQueue(&g.queue);
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_SAP, &instance);
  g = Context{};
  // Needed again because the assignment above overwrites the whole context, the queue head
  // included.
  RtkInitQueue(&g.queue);
  PowerOnValues();
  g.activated = false;
  g_sap_RealCardInUse.store(0);
  sap_ResetEmulator();
}

bool sap_CardActivated() { return g.activated; }
uint8_t sap_SearchStage() { return g.search_stage; }
