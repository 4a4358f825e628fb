// SPC's VoIP relay between the MMI and SIPRX, and the call history that
// records every relayed message ("disp_call").
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "handset_app/appmodules/mmi_module_data.h"
#include "handset_app/callsettings/dial_prefix.h"
#include "handset_app/PROT/spv/spvcom/spc_internal.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/trace/message_names.h"

using namespace spc;

namespace {

// The direction picks the sending branch in spc2_Relay and the text kind picks how Format reads
// the block. The numbers in kCallId19 and kCallId12 are the byte offsets of the call id.
enum Direction : uint8_t { kToMmi, kToNetwork };
enum TextKind : uint8_t { kNoText, kCallId19, kCause, kErrorCause, kDtmfDigit, kDtmfText, kCallId12 };

struct RelayRow {
  RtkMessageId id;
  uint16_t size;
  Direction direction;
  TextKind text;
};

// Sizes count from the start of the block, header included, and fix how many bytes spc2_Relay
// allocates and sends, whatever length was received. An id without a row is recorded in the
// history but not passed on by spc2_Relay.
constexpr RelayRow kRelay[] = {
    {APPI_CALL_COM_START_IND, 12, kToMmi, kNoText},
    {APPI_CALL_DISCONNECT_IND, 20, kToMmi, kNoText},
    {APPI_CALL_HOLD_IND, 20, kToMmi, kNoText},
    {APPI_CALL_MO_SETUP_IND, 256, kToMmi, kNoText},
    {APPI_CALL_MPTY_IND, 20, kToMmi, kNoText},
    {APPI_CALL_RETRIEVE_IND, 20, kToMmi, kNoText},
    {APPI_CALL_SERVICES_IND, 20, kToMmi, kNoText},
    {APPI_CALL_SWAP_IND, 20, kToMmi, kNoText},
    {APPI_CALL_TEXT_INFO_IND, 16, kToMmi, kNoText},
    {APPI_CALL_ANSWER_CNF, 20, kToMmi, kCallId19},
    {APPI_CALL_ANSWER_IND, 20, kToMmi, kCallId19},
    {APPI_CALL_ANSWER_ERR, 24, kToMmi, kCause},
    {APPI_CALL_BC_ACCEPT_IND, 52, kToMmi, kNoText},
    {APPI_CALL_BC_REJECT_IND, 16, kToMmi, kNoText},
    {APPI_CALL_COMPLETION_IND, 60, kToMmi, kNoText},
    {APPI_CALL_DISCONNECT_ERR, 24, kToMmi, kCause},
    {APPI_CALL_ECT_CNF, 12, kToMmi, kNoText},
    {APPI_CALL_ECT_ERR, 16, kToMmi, kNoText},
    {APPI_CALL_ECT_IND, 64, kToMmi, kNoText},
    {APPI_CALL_HOLD_CNF, 20, kToMmi, kCallId19},
    {APPI_CALL_HOLD_ERR, 24, kToMmi, kCause},
    {APPI_CALL_MO_ALERT_IND, 16, kToMmi, kNoText},
    {APPI_CALL_MO_PROGRESS_IND, 12, kToMmi, kNoText},
    {APPI_CALL_MO_SETUP_ERR, 308, kToMmi, kNoText},
    {APPI_CALL_MPTY_CNF, 20, kToMmi, kNoText},
    {APPI_CALL_MPTY_ERR, 24, kToMmi, kNoText},
    {APPI_CALL_NOTIFICATION_IND, 36, kToMmi, kNoText},
    {APPI_CALL_RETRIEVE_CNF, 20, kToMmi, kCallId19},
    {APPI_CALL_RETRIEVE_ERR, 24, kToMmi, kCause},
    {APPI_CALL_STATUS_CNF, 20, kToMmi, kNoText},
    {APPI_CALL_SWAP_CNF, 20, kToMmi, kNoText},
    {APPI_CALL_SWAP_ERR, 24, kToMmi, kNoText},
    {APPI_CALL_USER_ALERT_IND, 16, kToMmi, kNoText},
    {APPI_CALL_OP37_CNF, 16, kToMmi, kErrorCause},
    {APPI_CALL_OP37_ERR, 16, kToMmi, kErrorCause},
    {APPI_CALL_OP38_IND, 100, kToMmi, kNoText},
    {APPI_CALL_OP39_IND, 16, kToMmi, kNoText},
    {APPI_CALL_CHECK_EMERGENCY_REQ, 60, kToNetwork, kNoText},
    {APPI_CALL_DTMF_REQ, 16, kToNetwork, kDtmfDigit},
    {APPI_CALL_DTMF_SEND_REQ, 172, kToNetwork, kDtmfText},
    {APPI_CALL_ECT_REQ, 12, kToNetwork, kNoText},
    {APPI_CALL_EMERGENCY_NUMBERS_REQ, 12, kToNetwork, kNoText},
    {APPI_CALL_HOLD_REQ, 16, kToNetwork, kCallId12},
    {APPI_CALL_MPTY_REQ, 16, kToNetwork, kNoText},
    {APPI_CALL_READ_REQ, 16, kToNetwork, kNoText},
    {APPI_CALL_RETRIEVE_REQ, 16, kToNetwork, kCallId12},
    {APPI_CALL_SAVE_REQ, 20, kToNetwork, kNoText},
    {APPI_CALL_SETUP_RSP, 52, kToNetwork, kNoText},
    {APPI_CALL_SETUP_RJT, 16, kToNetwork, kNoText},
    {APPI_CALL_STATUS_REQ, 12, kToNetwork, kNoText},
    {APPI_CALL_SWAP_REQ, 16, kToNetwork, kCallId12},
    {APPI_CALL_COMPLETION_RSP, 16, kToNetwork, kNoText},
    {APPI_CALL_COMPLETION_RJT, 16, kToNetwork, kNoText},
    {APPI_CALL_OP37_REQ, 16, kToNetwork, kNoText},
    {APPI_CALL_OP38_RSP, 16, kToNetwork, kNoText},
    {APPI_CALL_OP38_RJT, 16, kToNetwork, kNoText},
};

constexpr uint16_t kMoSetupErrSize = 308;
constexpr uint8_t kNotStartedClass = 67;
constexpr uint8_t kNotStartedCause = 38;
constexpr size_t kCallTypeAt = 14;
constexpr size_t kMoCallIdAt = 174;
constexpr size_t kDialledAt = 178;
constexpr size_t kSlashScan = 42;
constexpr size_t kCallerAt = 58;
// spc2_Relay copies this many bytes out of a block allocated with the row's size, so the
// APPI_CALL_OP38_IND row must not become smaller than this; both are 100.
constexpr size_t kOp38Size = 100;
constexpr uint16_t kOp36Size = 8;
constexpr uint8_t kMaxVoipCalls = 0xFF;
// The toolkit's request: number from byte 16, then its DTMF part.
constexpr size_t kStkNumberAt = 16;
// First byte past the number, so at most 160 characters, bytes 16 to 175, are read.
constexpr size_t kStkNumberEnd = 176;
// stk_call is 0 while no toolkit call is tracked, 1 from the toolkit's request on, and 2 once
// spc2_MoSetupCnf has stored the call id. Only in state 2 is stk_call_id usable for comparing.
constexpr uint8_t kStkSetupAsked = 1;
constexpr uint8_t kStkCallUp = 2;
// The two endings carry the call id at different places: byte 21 in the asynchronous disconnect,
// byte 19 in the disconnect confirmation.
constexpr size_t kAsyncCallAt = 21;
constexpr size_t kCnfCallAt = 19;

// The ring is written by task 9 and read by the console.
std::mutex g_history_mu;

const RelayRow* Find(RtkMessageId id) {
  for (const RelayRow& row : kRelay) {
    if (row.id == id) return &row;
  }
  return nullptr;
}

void Format(const RelayRow& row, const uint8_t* m, size_t n, char* text, size_t size) {
  // An offset past the block reads as 0, so a short block gives zeros in the text instead of a
  // read beyond its end.
  auto at = [&](size_t i) -> int { return i < n ? m[i] : 0; };
  switch (row.text) {
    case kCallId19: std::snprintf(text, size, "(call_id:%d)", at(19)); break;
    case kCallId12: std::snprintf(text, size, "(call_id:%d)", at(12)); break;
    case kCause: std::snprintf(text, size, "(cs:%d/c:%d)", at(12), at(13)); break;
    case kErrorCause: std::snprintf(text, size, "(error_cause:%d)", at(12)); break;
    // The digit arrives as an ASCII character, so 48 is taken off: '5' is 53 and shows as 5.
    case kDtmfDigit: std::snprintf(text, size, "(t_type:%d/digit:%d)", at(12), at(13) - 48); break;
    case kDtmfText: {
      char dtmf[kSpcHistoryTextSize];
      size_t i = 0;
      // Copying stops at a zero byte, at the end of the block or one place before the end of dtmf,
      // so the terminator written next has room.
      for (; i + 1 < sizeof dtmf && 12 + i < n && m[12 + i] != 0; ++i) dtmf[i] = static_cast<char>(m[12 + i]);
      dtmf[i] = 0;
      std::snprintf(text, size, "(dtmf:%s)", dtmf);
      break;
    }
    case kNoText: break;
  }
}

// Forwards the received block itself, held once more for the task loop.
void Forward(RtkReceived* r, uint8_t from, uint8_t to) {
  // The receiver gets the very block the caller holds, so changes made in place beforehand, such
  // as the edited number in spc2_MoSetupReq, travel with it. After a failed send nobody else would
  // drop the extra hold, so it is given back here.
  RtkHoldMemory(r->message);
  if (Rtk05_2SendMsgToProcess(RtkAddress(0, from), RtkAddress(0, to), r->message->op, r->message) != RtkOk) {
    RtkReleaseMemory(r->message);
  }
}
void ForwardToMmi(RtkReceived* r) { Forward(r, kSpcPid, PID_MMI); }

// A copy of an answer for the toolkit, which set up the call.
void CopyToStk(const In& in) {
  // The block is as long as the message and the copy overwrites all of it, so it needs no
  // clearing. Without memory the toolkit gets nothing and the caller carries on.
  uint8_t* m = static_cast<uint8_t*>(RtkGetMemory(static_cast<uint16_t>(in.n)));
  if (m == nullptr) return;
  std::memcpy(m, in.p, in.n);
  SendTo(PID_STK, 0, in.id, m);
}

// The toolkit's request in the relay's own layout: the number at the
// dialled-number place, the rest zero.
RtkMessage* FromToolkit(const In& in) {
  uint8_t* m = NewBlock(static_cast<uint16_t>(in.n));
  if (m == nullptr) return nullptr;
  std::memcpy(m, in.p, 12);
  size_t n = 0;
  // The + 1 keeps the last byte of the block free, so the number stays terminated. In a 200-byte
  // request 21 characters fit, in bytes 178 to 198, and byte 199 stays zero.
  while (kStkNumberAt + n < kStkNumberEnd && kDialledAt + n + 1 < in.n && in.at(kStkNumberAt + n) != 0) {
    m[kDialledAt + n] = in.at(kStkNumberAt + n);
    ++n;
  }
  auto* copy = reinterpret_cast<RtkMessage*>(m);
  // spc2_MoSetupReq recognises a toolkit request by its sender. With SPC's own address here, the
  // second pass treats the copy as an ordinary request and does not convert it again.
  copy->tx = RtkAddress(0, kSpcPid);
  return copy;
}

// Communication start and end around the relayed calls, by the number of
// calls the relay knows.
void ComStartIndications() {
  SendToMmi(APPI_CALL_COM_START_IND, NewBlock(12));
  SendEmpty(PID_ENV, MOBI_ENV_COM_START_REQ, 8);
}
void ComEndIndications() {
  SendToMmi(APPI_CALL_COM_END_IND, NewBlock(14));
  SendEmpty(PID_ENV, MOBI_ENV_COM_END_REQ, 8);
}
void OpenAudio() {
  SendTo(PID_HAU, 0, MOBI_HAU_OPEN_REQ, HauOpenRequest(0));
  // Remembers that the open request went out. The disconnect paths test it and CloseAudio clears
  // it, so a disconnect request followed by an asynchronous disconnect asks for one close only.
  D().com_flag = 1;
}
void CloseAudio() {
  SendTo(PID_HAU, 0, MOBI_HAU_CLOSE_REQ, NewBlock(sizeof(RtkMessage) + 1));
  D().com_flag = 0;
}
// A relayed call ended.
void CallEnded() {
  Data& d = D();
  // The test comes before the count goes down, so 1 means the last call is ending. From 2 the
  // count drops to 1 without an end indication, and 0 stays 0.
  if (d.voip_calls == 1) ComEndIndications();
  if (d.voip_calls > 0) --d.voip_calls;
}

}  // namespace

// The index moves on before the write, so it names the newest entry, and after the last slot it
// returns to 0. The returned pointer leads into the ring and shows other text once that slot is
// used again; it is null when no text was given.
const char* spc2_AddCallHistory(RtkMessageId id, const char* text) {
  Data& d = D();
  const time_t now = time(nullptr);
  struct tm t {};
  gmtime_r(&now, &t);
  std::lock_guard<std::mutex> lock(g_history_mu);
  d.history_index = d.history_index + 1 >= static_cast<int>(kSpcHistorySize) ? 0 : d.history_index + 1;
  SpcHistoryEntry& e = d.history[d.history_index];
  e.second = static_cast<uint8_t>(t.tm_sec);
  e.minute = static_cast<uint8_t>(t.tm_min);
  e.hour = static_cast<uint8_t>(t.tm_hour);
  e.day = static_cast<uint8_t>(t.tm_mday);
  e.month = static_cast<uint8_t>(t.tm_mon + 1);
  // tm_year counts from 1900: 2024 is 124 and is stored as 24, and spc2_ShowCallHistory adds the
  // 2000 back. The fields are UTC, as they come from gmtime_r.
  e.year = static_cast<uint8_t>(t.tm_year >= 100 ? t.tm_year - 100 : t.tm_year);
  e.used = 1;
  e.id = id;
  e.text[0] = 0;
  if (text == nullptr) return nullptr;
  const size_t length = strnlen(text, kSpcHistoryTextSize);
  // A text of kSpcHistoryTextSize characters or more is left out whole, not cut, and the entry
  // keeps the empty text set above.
  if (length < kSpcHistoryTextSize) std::memcpy(e.text, text, length + 1);
  return e.text;
}

void spc2_ShowCallHistory() {
  const Data& d = D();
  // The lock is held for the whole printout, so a task adding an entry waits until the list is
  // done and the ring cannot move during the walk.
  std::lock_guard<std::mutex> lock(g_history_mu);
  std::printf("CALL HISTORY\n");
  std::printf("=============================\n");
  const int index = d.history_index;
  size_t slot = index < 1 || index == static_cast<int>(kSpcHistorySize) - 1 ? 0 : static_cast<size_t>(index) + 1;
  int number = 0;
  // Visits each slot once and wraps at the end: with index 5 it starts at slot 6 and finishes at
  // 5, the newest. Unused slots are skipped without raising number, so the printed numbering has
  // no gaps.
  for (size_t n = 0; n < kSpcHistorySize; ++n, slot = (slot + 1) % kSpcHistorySize) {
    const SpcHistoryEntry& e = d.history[slot];
    if (e.used == 0) continue;
    if (e.id == APPI_CALL_MO_SETUP_REQ) std::printf(">>>>>> ORIGINATING CALL START =========\n");
    if (e.id == APPI_CALL_SETUP_IND) std::printf("<<<<<<  TERMINATING CALL START=========\n");
    char when[40];
    std::snprintf(when, sizeof when, "[%04d/%02d/%02d  %02d:%02d:%02d] ", e.year + 2000, e.month, e.day, e.hour,
                  e.minute, e.second);
    std::printf("%d.\t%s\t%s", number++, when, RtkGetMessageName(e.id));
    char text[kSpcHistoryTextSize];
    std::memcpy(text, e.text, sizeof text);
    text[sizeof text - 1] = 0;
    if (text[0] != 0) {
      std::printf("%s\n", text);
    } else {
      std::printf("\n");
    }
    if (e.id == APPI_CALL_ASYNC_DISCONNECT_IND || e.id == APPI_CALL_DISCONNECT_CNF) {
      std::printf("======= CALL_TERMINATED <<<<<\n");
    }
  }
  std::fflush(stdout);
}

// Only the used marks are cleared. The index stays where it is, so the next entry goes into the
// slot after the last one written.
void spc2_ClearCallHistory() {
  std::lock_guard<std::mutex> lock(g_history_mu);
  for (SpcHistoryEntry& e : D().history) e.used = 0;
}

// Works in place on the first kSlashScan characters; slashes after those stay. "12/34" keeps four
// characters, and the terminator then moves from place 5 to place 4. The result is 1 for any
// non-null number, with or without slashes.
uint8_t spc2_RemoveSlashes(char* number) {
  if (number == nullptr) return 0;
  const size_t length = strnlen(number, kSlashScan);
  size_t out = 0;
  for (size_t i = 0; i < length; ++i) {
    if (number[i] != '/') number[out++] = number[i];
  }
  // The characters after the scanned part move up behind the kept ones.
  std::memmove(number + out, number + length, std::strlen(number + length) + 1);
  return 1;
}

// The pointer leads straight into the ring, so what it shows changes when a later message reaches
// that slot. A slot out of range gives null.
const SpcHistoryEntry* spc2_HistoryEntry(size_t slot) {
  return slot < kSpcHistorySize ? &D().history[slot] : nullptr;
}
int spc2_HistoryIndex() {
  std::lock_guard<std::mutex> lock(g_history_mu);
  return D().history_index;
}
// Points at the buffer that spc2_Relay overwrites with each APPI_CALL_OP38_IND it copies, so a
// caller who needs the content for longer has to copy it.
const uint8_t* spc2_LastOp38Ind() { return D().last_op38; }

namespace spc {

const RtkTransition* spc2_Relay(RtkReceived* r) {
  const In in = InOf(r);
  char text[2 * kSpcHistoryTextSize] = {};
  const RelayRow* row = Find(in.id);
  if (row != nullptr) {
    uint8_t* copy = static_cast<uint8_t*>(RtkGetMemory(row->size));
    if (copy != nullptr) {
      // The listed length: the bytes the received message holds, zeros after.
      const size_t n = in.n < row->size ? in.n : row->size;
      // A request listed with 16 bytes gets two zeros added when 14 were received, and loses its
      // last four when 20 were.
      std::memcpy(copy, in.p, n);
      if (n < row->size) std::memset(copy + n, 0, row->size - n);
      Format(*row, copy, row->size, text, sizeof text);
      // Saved before the send, because the copy belongs to the receiver afterwards.
      if (in.id == APPI_CALL_OP38_IND) {
        std::memset(D().last_op38, 0, kOp38Size);
        std::memcpy(D().last_op38, copy, kOp38Size);
      }
      if (row->direction == kToMmi) {
        SendTo(PID_MMI, 0, in.id, copy);
      } else {
        // SIPRX sees the MMI as the sender whoever sent the request, the toolkit's DTMF string
        // included.
        if (Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SIPRX), in.id, copy) != RtkOk) {
          RtkReleaseMemory(copy);
        }
      }
    }
  }
  // Runs for unlisted ids and after a failed allocation too, with an empty text in both cases, so
  // an entry here does not prove that the message was passed on.
  spc2_AddCallHistory(in.id, text);
  return nullptr;
}

const RtkTransition* spc2_MoSetupReq(RtkReceived* r) {
  const In in = InOf(r);
  const bool toolkit = in.sender == PID_STK;
  if (toolkit) {
    D().stk_call = kStkSetupAsked;
    D().stk_call_id = 0;
  }
  // A toolkit request long enough to reach the dialled-number place is rebuilt by FromToolkit and
  // put through this method once more, so both origins share the number editing, the counting and
  // the error answer below.
  if (toolkit && in.n > kDialledAt) {
    RtkMessage* copy = FromToolkit(in);
    if (copy == nullptr) return nullptr;
    RtkReceived mine = *r;
    mine.message = copy;
    spc2_MoSetupReq(&mine);
    D().stk_call = kStkSetupAsked;
    // Forward takes its own hold on the copy when it sends it, so this drops only the one from
    // FromToolkit.
    RtkReleaseMemory(copy);
    return nullptr;
  }
  if (in.n <= kDialledAt) {
    spc2_AddCallHistory(in.id, nullptr);
    return nullptr;
  }
  // The dialled number is edited in place in the request's own block.
  char* number = reinterpret_cast<char*>(r->message) + kDialledAt;
  // At least 1, since shorter requests have returned above. A number that fills the block without
  // a zero loses its last character to the terminator, which the string calls below need.
  const size_t room = in.n - kDialledAt;
  if (strnlen(number, room) == room) number[room - 1] = 0;
  set0_StripInternationalPrefix(number);
  char text[2 * kSpcHistoryTextSize];
  // Written after the prefix is stripped but before the slashes go, so the history can show
  // "12/34" where SIPRX receives "1234".
  std::snprintf(text, sizeof text, "(call_type :%d , call_id = %d, called:%s)", in.at(kCallTypeAt), in.at(kMoCallIdAt),
                number);
  spc2_RemoveSlashes(number);
  spc2_AddCallHistory(APPI_CALL_MO_SETUP_REQ, text);
  // The call counts from the moment its request is forwarded, and spc2_MoSetupErr takes it back if
  // it is refused. With either flag at 0 nothing goes to SIPRX, the count stays as it is and the
  // error is answered from here.
  if (v_spn_CurrRegState.load() != 0 && sip_start_flag.load() != 0) {
    Forward(r, PID_MMI, PID_SIPRX);
    if (D().voip_calls < kMaxVoipCalls) ++D().voip_calls;
  } else {
    uint8_t* m = NewBlock(kMoSetupErrSize);
    if (m != nullptr) {
      m[12] = kNotStartedClass;
      m[13] = kNotStartedCause;
    }
    // The toolkit's copy has to be made first, because the SendTo below hands the block over to
    // the MMI.
    if (D().stk_call == kStkSetupAsked && m != nullptr) {
      D().stk_call = 0;
      CopyToStk(In{m, kMoSetupErrSize, APPI_CALL_MO_SETUP_ERR});
    }
    SendTo(PID_MMI, 0, APPI_CALL_MO_SETUP_ERR, m);
  }
  return nullptr;
}

const RtkTransition* spc2_SetupInd(RtkReceived* r) {
  const In in = InOf(r);
  char caller[kSpcHistoryTextSize];
  in.text(caller, kCallerAt, sizeof caller);
  char text[2 * kSpcHistoryTextSize];
  std::snprintf(text, sizeof text, "(from:%s)", caller);
  spc2_AddCallHistory(in.id, text);
  // The position from before the call is kept here, and the disconnect request and the
  // asynchronous disconnect put it back.
  D().dir_position = gv_dir_CurrentPosition.load();
  // Tested before this call is counted, so the start is announced for the first call only; a
  // second one raises the count from 1 to 2 in silence.
  if (D().voip_calls == 0) ComStartIndications();
  if (D().voip_calls < kMaxVoipCalls) ++D().voip_calls;
  ForwardToMmi(r);
  return nullptr;
}

const RtkTransition* spc2_MoSetupCnf(RtkReceived* r) {
  const In in = InOf(r);
  char called[kSpcHistoryTextSize];
  in.text(called, kDialledAt, sizeof called);
  char text[2 * kSpcHistoryTextSize];
  std::snprintf(text, sizeof text, "called:%s/call_id:%d", called, in.at(12));
  spc2_AddCallHistory(in.id, text);
  // The call was already counted at its request, so 1 means it is the only one. Announcing the
  // start here and not at the request means a refused set-up has no end to announce.
  if (D().voip_calls == 1) {
    ComStartIndications();
    OpenAudio();
  }
  if (D().stk_call == kStkSetupAsked) {
    D().stk_call = kStkCallUp;
    // From here on the toolkit's call is known by this id, and the endings of other calls no
    // longer match it.
    D().stk_call_id = in.at(12);
    CopyToStk(in);
  }
  ForwardToMmi(r);
  return nullptr;
}

const RtkTransition* spc2_MoProceedInd(RtkReceived* r) {
  spc2_AddCallHistory(r->message->op, nullptr);
  // The count includes the call being set up, so a value above 1 means another call exists beside
  // it.
  if (D().voip_calls > 1) CloseAudio();
  ForwardToMmi(r);
  return nullptr;
}

const RtkTransition* spc2_MoConnectInd(RtkReceived* r) {
  spc2_AddCallHistory(r->message->op, nullptr);
  if (D().stk_call == kStkCallUp) CopyToStk(InOf(r));
  ForwardToMmi(r);
  return nullptr;
}

const RtkTransition* spc2_AnswerReq(RtkReceived* r) {
  spc2_AddCallHistory(r->message->op, nullptr);
  if (D().voip_calls == 1) OpenAudio();
  Forward(r, kSpcPid, PID_SIPRX);
  return nullptr;
}

const RtkTransition* spc2_DisconnectReq(RtkReceived* r) {
  spc2_AddCallHistory(r->message->op, nullptr);
  gv_dir_CurrentPosition.store(D().dir_position);
  // The count is left alone here. It goes down when the confirmation or the asynchronous
  // disconnect arrives, so both of those still see this call as counted.
  if (D().voip_calls == 1 && D().com_flag == 1) CloseAudio();
  Forward(r, kSpcPid, PID_SIPRX);
  return nullptr;
}

const RtkTransition* spc2_DisconnectCnf(RtkReceived* r) {
  spc2_AddCallHistory(r->message->op, nullptr);
  if (D().stk_call == kStkCallUp && InOf(r).at(kCnfCallAt) == D().stk_call_id) D().stk_call = 0;
  ForwardToMmi(r);
  CallEnded();
  return nullptr;
}

// A refused outgoing set-up ends that call.
const RtkTransition* spc2_MoSetupErr(RtkReceived* r) {
  spc2_Relay(r);
  if (D().stk_call == kStkSetupAsked) {
    D().stk_call = 0;
    CopyToStk(InOf(r));
  }
  // No end indication is sent, because the start is announced only in spc2_MoSetupCnf, which a
  // refused call does not reach.
  if (D().voip_calls > 0) --D().voip_calls;
  return nullptr;
}

const RtkTransition* spc2_AsyncDisconnectInd(RtkReceived* r) {
  const In in = InOf(r);
  gv_dir_CurrentPosition.store(D().dir_position);
  char text[kSpcHistoryTextSize];
  std::snprintf(text, sizeof text, "(cs:%d/c:%d)", in.at(12), in.at(13));
  spc2_AddCallHistory(in.id, text);
  if (D().voip_calls == 1 && D().com_flag == 1) CloseAudio();
  // A toolkit call still being set up has no id yet, so any asynchronous disconnect ends it; once
  // it is up, the id must match. CloseAudio and this check both run before CallEnded lowers the
  // count.
  if (D().stk_call != 0 && (D().stk_call == kStkSetupAsked || in.at(kAsyncCallAt) == D().stk_call_id)) {
    D().stk_call = 0;
    CopyToStk(in);
  }
  ForwardToMmi(r);
  CallEnded();
  return nullptr;
}

// The toolkit's DTMF string is handed to SIPRX, which answers once its
// last key frame went out.
const RtkTransition* spc2_DtmfSendReq(RtkReceived* r) {
  // Remembers who asked, because the relayed copy no longer names the toolkit as sender.
  // spc2_DtmfSendFinishInd uses the mark up, so one request leads to at most one answer, and a
  // finish without a mark is dropped.
  if (InOf(r).sender == PID_STK) D().stk_dtmf = 1;
  spc2_Relay(r);
  return nullptr;
}

const RtkTransition* spc2_DtmfSendFinishInd(RtkReceived* r) {
  if (D().stk_dtmf == 0) return nullptr;
  D().stk_dtmf = 0;
  CopyToStk(InOf(r));
  return nullptr;
}

const RtkTransition* spc2_VoipReleaseAll(RtkReceived* r) {
  const In in = InOf(r);
  spc2_AddCallHistory(in.id, nullptr);
  // voip_calls is not touched here; calls leave the count through their own disconnect messages.
  SendTo(PID_ACC, 0, SPV_CALL_DISCONNECT_RSP, reinterpret_cast<uint8_t*>(upv0_2BuildSpvMessage(0)));
  SendTo(PID_SIPRX, 0, APPI_CALL_OP36_IND, NewBlock(kOp36Size));
  return nullptr;
}

}  // namespace spc
