// The toolkit context and the helpers its handlers share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/stk/stk.h"
#include "handset_app/PROT/spv/stk/stk_tables.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"

namespace stk {

struct TimerEntry {
  RtkTimerId id;
  uint32_t start;  // reference ticks at the start; 0xFF not running
  uint32_t seconds;  // the length it was started with
};

// An envelope waiting or with the SIM: its class (0 events, menu and timer
// expiry; 1 data download, waits at most 4 s; 2 control, never waits), its
// BER tag and the whole BER-TLV object.
struct Envelope {
  uint8_t cls;
  uint8_t tag;
  uint8_t length;
  uint8_t data[255];
  uint8_t timer;  // the timer of a timer expiration, 1..8
  Envelope* next;
};

// Bytes 16..179 and 184..215 of a call request.
constexpr size_t kStkFirstCallSize = 164 + 32;

struct Context {
  // Session and option flags.
  bool tag_cr = false, empty_text = false, cc_result = false, polling_pending = false;
  bool spv_command = false, hold_failure = false, setup_request = false;
  bool dtmf = false, reference_running = false, refresh_pending = false, cc_change = false;
  bool location_events = false;
  uint8_t expiring_timer = 0;
  uint8_t result = 0;
  RtkMessageId command_id = 0;
  uint8_t command_type = 0;       // the command a supervisor carries out
  uint8_t* saved_details = nullptr;  // kernel block: tag, length, value
  uint8_t* record = nullptr;          // kernel block of kStkRecordSize bytes
  StkDecoder dec;
  const StkItem* published_items = nullptr;
  uint8_t events[kStkEventCount] = {};
  uint8_t language = kStkLanguageUnknown;
  TimerEntry timers[kStkTimerCount] = {};
  UpvOrigin init_origin{};
  uint8_t profile[16] = {};
  uint8_t location_status = 0;
  // Envelopes.
  Envelope* envelope = nullptr;  // with the SIM
  Envelope* waiting = nullptr;   // the waiting list, in order
  uint8_t waiting_count = 0, waiting_downloads = 0;
  const RtkTransition* envelope_return = nullptr;
  UpvOrigin download_origin{}, menu_origin{};
  // Toolkit calls.
  uint8_t call_index = 0;       // the toolkit call, 0 none
  uint8_t redial_attempt = 0;
  int32_t redial_budget = 0;    // tenths of a second, 0 no limit
  uint8_t awaited = 0;          // hold or disconnect answers still due
  uint8_t held_call = 0;        // call index put on hold; bit 3 the multiparty
  uint8_t call_states[7] = {};
  uint8_t err_class = 0, err_value = 0;  // the kept failure of a supervisor
  bool no_notification = false;          // a short message sent unannounced
  // Call control and MO short message control.
  uint8_t* control = nullptr;         // StkControlRecord, kernel block
  uint8_t* control_action = nullptr;  // kernel block: length, the answer's objects
  uint8_t first_call[kStkFirstCallSize] = {};  // the first attempt's number and capabilities
  bool first_call_kept = false;
  // The last location the network process gave (none yet: PLMN 0xFF).
  bool plmn_known = false;
  uint16_t mcc = 0, mnc = 0, lac = 0, cell = 0;
};
extern Context g;

// Result TLV's additional information.
struct Additional {
  uint8_t length = 0;
  uint8_t bytes[2] = {};
};

bool ProfileHas(StkFacility f);
bool ProfileHasBits(uint8_t byte, uint8_t bits);

void SendToMmi(RtkMessageId id, RtkMessage* block);
void SendToProcess(uint8_t pid, RtkMessageId id, RtkMessage* block);
// A block of `size` bytes, parameters zeroed.
RtkMessage* NewBlock(uint16_t size);
// The MMI message of `size` bytes made of the decode record from byte 12.
RtkMessage* stk5_CopyToAppiMessage(uint16_t size);

// Simple-TLV builders over a terminal response buffer.
class TlvWriter {
 public:
  explicit TlvWriter(uint8_t* buffer, size_t size) : buf_(buffer), size_(size) {}
  // Tag (or'ed with 0x80 under the comprehension flag unless `raw`),
  // length in one byte or 0x81 + one byte, value. False when it does not fit.
  bool Put(uint8_t tag, const uint8_t* value, size_t length, bool raw = false);
  bool PutRaw(const uint8_t* bytes, size_t length);
  size_t size() const { return at_; }
  const uint8_t* data() const { return buf_; }
  bool overflow() const { return overflow_; }

 private:
  uint8_t* buf_;
  size_t size_;
  size_t at_ = 0;
  bool overflow_ = false;
};

// stk20_13FillHeader: command details (as saved, or the default) and
// device identities ME to SIM.
void stk20_13FillHeader(TlvWriter* w);
void stk20_16FillResult(TlvWriter* w, uint8_t result, const Additional& extra);
// stk5_8FillString: a text string TLV of `tag` from a handset text.
void stk5_8FillString(TlvWriter* w, uint8_t tag, uint8_t dcs, const uint8_t* text, size_t length);
// Sends the response with the current command's extras and ends the
// command (stk20_5FillSendTerminalRsp); returns s_stk_WaitSimRsp.
const RtkTransition* stk20_5FillSendTerminalRsp(uint8_t result, const Additional& extra = {},
                                                const uint8_t* more = nullptr, size_t more_length = 0);
// The response to a command that could not be taken (stk20_6FillTerminalRsp).
const RtkTransition* stk20_6FillTerminalRsp(uint8_t result);
uint8_t stk20_MapErrorToResult(uint8_t* additional, uint8_t cause_class, uint8_t value);
void stk5_10ResetPointersAndFlags();
// Drops every envelope, waiting or with the SIM, without answers.
void stk5_17SwitchOffAndRefresh();
// Row handlers of the envelopes (stk30_envelope.cpp).
const RtkTransition* stk30_1SimEnvelopeErr(RtkReceived* r);
const RtkTransition* stk30_2SimEnvelopeCnf(RtkReceived* r);
const RtkTransition* stk30_9SmartCardAvailableInfoInd(RtkReceived* r);
const RtkTransition* stk30_10SmartCardAvailableInfoCnf(RtkReceived* r);
const RtkTransition* stk30_12Group2EnvRelease(RtkReceived* r);
const RtkTransition* stk31_1SmsPPDownload(RtkReceived* r);
const RtkTransition* stk31_2CBDownload(RtkReceived* r);
const RtkTransition* stk33_1MenuSelectionReq(RtkReceived* r);
const RtkTransition* stk33_2TimerExpiration(RtkReceived* r);
// Event downloads of the events the last SET UP EVENT LIST registered.
const RtkTransition* stk33_4UserActivityEvent(RtkReceived* r);
const RtkTransition* stk33_9IdleScreenAvailableEvent(RtkReceived* r);
const RtkTransition* stk33_11CallConnectedEvent(RtkReceived* r);
const RtkTransition* stk33_12CallDisconnectedEvent(RtkReceived* r);
const RtkTransition* stk33_13MtCallEvent(RtkReceived* r);
// A timer that ran out while its expiry cannot be sent: it no longer runs.
const RtkTransition* stk33_TimerLost(RtkReceived* r);
// Toolkit calls (stk22_call.cpp).
const RtkTransition* stk22_25SetUpCall();
const RtkTransition* stk20_23SendDtmf();
void stk20_4SendSetupReq(uint8_t mode);
void stk22_9RetrieveCall();
const RtkTransition* stk21_3SetupCallRsp(RtkReceived* r);
const RtkTransition* stk22_19DisconnectHoldCnf(RtkReceived* r);
const RtkTransition* stk1_67DisconnectHolderr(RtkReceived* r);
const RtkTransition* stk22_16MptyAnswer(RtkReceived* r);
const RtkTransition* stk21_AllDisconnectedReq(RtkReceived* r);
const RtkTransition* stk22_4SaveCallId(RtkReceived* r);
const RtkTransition* stk22_6SetupCnfRelease(RtkReceived* r);
const RtkTransition* stk22_18CallConnectInd(RtkReceived* r);
const RtkTransition* stk22_SetupErr(RtkReceived* r);
const RtkTransition* stk22_14CallAsyncDisconnectInd(RtkReceived* r);
const RtkTransition* stk22_3Redial(RtkReceived* r);
const RtkTransition* stk30_7SetUpCallTerminatedReq(RtkReceived* r);
const RtkTransition* stk22_40SendDTMF(RtkReceived* r);
const RtkTransition* stk22_41SendDtmfTerminalResponse(RtkReceived* r);
// SEND SHORT MESSAGE (stk22_services.cpp).
const RtkTransition* stk22_46SendSmsNotification();
void stk22_47SendSms(uint8_t mode);
const RtkTransition* stk22_28SendSms(RtkReceived* r);
const RtkTransition* stk22_SmsCnf(RtkReceived* r);
const RtkTransition* stk22_SmsErr(RtkReceived* r);
// SEND SS and SEND USSD (stk22_services.cpp).
const RtkTransition* stk22_44SendSsNotification();
const RtkTransition* stk22_45SendUssdNotification();
const RtkTransition* stk22_26SendSs(RtkReceived* r);
const RtkTransition* stk22_27SendUssd(RtkReceived* r);
const RtkTransition* stk22_10UnstructuredSendCnf(RtkReceived* r);
const RtkTransition* stk22_SsErr(RtkReceived* r);
const RtkTransition* stk22_11TerminateOngoingCommand(uint8_t cause_class, uint8_t value);
// Call control and MO short message control (stk32_control.cpp).
const RtkTransition* stk32_1SimControl(RtkReceived* r);
// The card's answer to a control envelope (n bytes, none: allowed).
const RtkTransition* stk30_6SimControlReaction(const uint8_t* answer, size_t n);
// A control envelope that failed with status word 1 `sw1`.
const RtkTransition* stk32_ControlFailed(uint8_t sw1, uint8_t cause);
void stk32_ReleaseControl();
// The call control requested action and its result after the result TLV.
void stk32_FillRequestedAction(TlvWriter* w, uint8_t result, const Additional& extra);
void stk5_6FillLocationInformation(TlvWriter* w);
// Sends a new envelope of `cls` (a control one is never queued); null when
// it could not be made.
const RtkTransition* stk30_SendNew(uint8_t cls, uint8_t tag, const TlvWriter& w);
const RtkTransition* CurrentState();
const uint8_t* ReceivedBytes(const RtkReceived* r, size_t* held);
uint8_t SwappedBcd(uint8_t v);
uint8_t ByteAtOf(const RtkReceived* r, size_t at);
void ReleaseRecord();
void FreeDetails();

}  // namespace stk
