// The SIM access process's blocks and context: building and sending
// blocks and APDUs, the context values, the start and the end of a request
// with the next one fetched from the queue.
#include "handset_app/PROT/spv/access/sap_internal.h"

#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap.h"
#include "handset_app/PROT/spv/access/sap_emu.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace sap_detail {

// One context serves one request at a time. Its pointers hold the blocks of the current request
// and must be cleared whenever a block is handed on, or a later Free would release a block that
// belongs to someone else.
Context g;

// ---- Blocks --------------------------------------------------------------------

void Free(RtkMessage*& m) {
  // Takes the pointer by reference and clears it, so freeing the same field twice does nothing.
  if (m != nullptr) RtkReleaseMemory(m);
  m = nullptr;
}


// Prepares the answer block for the requester.
void Prepare(RtkMessageId id, uint16_t size, RtkProcessAddress to) {
  // An answer left from before is released first. The new one can be null when no block is
  // available, so its users test it.
  Free(g.answer);
  g.answer = NewBlock<RtkMessage>(size);
  g.answer_id = id;
  g.requester = to;
}

void SendPrepared() {
  if (g.answer == nullptr) return;
  // The pointer is cleared before the send, so a second call sends nothing and the block is no
  // longer freed from here.
  RtkMessage* a = g.answer;
  g.answer = nullptr;
  Rtk05_2SendMsgToProcess(kSap, g.requester, g.answer_id, a);
}

void SendSimple(RtkProcessAddress to, RtkMessageId id, uint16_t size) {
  if (auto* m = NewBlock<RtkMessage>(size)) Rtk05_2SendMsgToProcess(kSap, to, id, m);
}

void SendCardIn() { SendSimple(kAcc, MOBI_SAP_SIM_CARD_IN_IND); }

void SendError(RtkProcessAddress to, RtkMessageId id, uint8_t file, uint8_t cls, uint8_t sw1, uint8_t sw2) {
  if (auto* e = NewBlock<SapErrAnswerHead>()) {
    e->file_index = file, e->error_class = cls, e->sw1 = sw1, e->sw2 = sw2;
    Rtk05_2SendMsgToProcess(kSap, to, id, e);
  }
}

void SendToHsmc(RtkMessageId id, int byte) {
  // A negative byte means a message without parameters; 0 to 255 goes into the first parameter
  // byte of a 12-byte block.
  auto* m = NewBlock<RtkMessage>(byte < 0 ? sizeof(RtkMessage) : 12);
  if (m == nullptr) return;
  if (byte >= 0) RtkParams(m)[0] = static_cast<uint8_t>(byte);
  Rtk05_2SendMsgToProcess(kSap, kHsmc, id, m);
}

// Commands whose data flow from the card. For them P3 is the length expected back, so NewApdu
// copies no data.
bool IsRead(uint8_t ins) { return ins == 0xB0 || ins == 0xB2 || ins == 0xF2 || ins == 0xC0 || ins == 0x12; }
bool IsStraight(uint8_t ins) { return ins == 0xC0 || ins == 0x10 || ins == 0xC2 || ins == 0x14 || ins == 0x12; }

RtkMessage* NewApdu(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, const uint8_t* data) {
  const bool read = IsRead(ins);
  const size_t n = read ? 0 : p3;
  // Blocks have at least 16 bytes. For a command that sends data the length is then set to the
  // exact size, so HSMC does not take the filler as data; a SELECT carries 2 bytes after the
  // command header.
  auto* m = NewBlock<HsmcCommandReq>(static_cast<uint16_t>(std::max<size_t>(16, kHsmcCommandHeaderSize + n)));
  if (m == nullptr) return nullptr;
  m->header.op = read ? TDA_REQ_DATA_FROM_CARD_REQ : TDA_SEND_DATA_TO_CARD_REQ;
  m->apdu[0] = 0xA0, m->apdu[1] = ins, m->apdu[2] = p1, m->apdu[3] = p2, m->apdu[4] = p3;
  if (n > 0 && data != nullptr) std::memcpy(m->data, data, n);
  if (!read) m->header.length = static_cast<uint16_t>(kHsmcCommandHeaderSize + n);
  return &m->header;
}

RtkMessage* NewSelect(uint8_t index) {
  const uint16_t id = sap_FileId(index);
  // The identifier goes out high byte first: 0x6F07 becomes 6F 07.
  const uint8_t fid[2] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  return NewApdu(0xA4, 0, 0, 2, fid);
}

// A local answer that SAP gives itself when no card can take the command.
void AnswerLocally(uint8_t sw1, uint8_t sw2) {
  auto* a = NewBlock<HsmcAnswerCnf>();
  if (a == nullptr) return;
  // Sent to SAP in HSMC's name, so the waiting state handles it like a real card answer. The count
  // of 2 covers the status words alone.
  a->count = 2, a->bytes[0] = sw1, a->bytes[1] = sw2;
  Rtk05_2SendMsgToProcess(kHsmc, kSap, TDA_ANSWER_FROM_CARD_CNF, a);
}

// Sends an APDU: GET RESPONSE and the toolkit commands straight to HSMC
// (answered at once with 6F 00 without a real card), the others through
// the emulator.
void SendApdu(RtkMessage* m) {
  // A command that could not be built still gets an answer, 6F 00; without it the state machine
  // would wait for a card that was never asked.
  if (m == nullptr) {
    AnswerLocally(0x6F, 0x00);
    return;
  }
  const uint8_t ins = reinterpret_cast<HsmcCommandReq*>(m)->apdu[1];
  if (IsStraight(ins)) {
    if (g_sap_RealCardInUse.load(std::memory_order_relaxed) == 0) {
      RtkReleaseMemory(m);
      AnswerLocally(0x6F, 0x00);
      return;
    }
    Rtk05_2SendMsgToProcess(kSap, kHsmc, m->op, m);
    return;
  }
  sap_EmulateCommand(m);
}

void SendPendingApdu() {
  RtkMessage* m = g.apdu;
  g.apdu = nullptr;
  SendApdu(m);
}

void GetResponse(uint8_t length) { SendApdu(NewApdu(0xC0, 0, 0, length)); }

HsmcCommandReq* Apdu() { return reinterpret_cast<HsmcCommandReq*>(g.apdu); }

// ---- Context values --------------------------------------------------------------

void CommonValues() {
  // With nothing marked as selected, the next request must start with a SELECT.
  g.cur_dir = g.sel_dir = g.cur_ef = g.sel_ef = kNone;
  g.cur_len = 0, g.records = 0, g.found = 0, g.search_count = 0, g.resp_len = 0;
  g.search_stage = 2;
  g.polling_on = false, g.dcs1800 = false, g.fill = false, g.rehabilitate = false;
  g.dcs_tried = false;
}

void PowerOnValues() {
  CommonValues();
  g.presence = g.fs_interrupted = g.activated = g.scan = g.search = g.len_unknown = g.select_expected =
      g.clock_stop_allowed = false;
  g.invalidate = g.details = g.activation_pending = g.asleep = g.card_change = false;
  g.reset_retry = g.class2_first = g.read_phase = true;
  g.structure = 0, g.clock_stop = 0;
  g_sap_SimPhase.store(0xFF, std::memory_order_relaxed);
}

// The values while the emulator stands in for the card: present, activated and phase 2. The
// card_change flag makes CommandDone compare the next successful answer with the current
// directory.
void EmulatedValues() {
  CommonValues();
  g.fs_interrupted = g.scan = g.search = g.len_unknown = g.select_expected = g.clock_stop_allowed = false;
  g.presence = true, g.activated = true;
  g.invalidate = g.details = g.asleep = false;
  g.reset_retry = g.class2_first = g.read_phase = g.activation_pending = g.card_change = true;
  g_sap_SimPhase.store(2, std::memory_order_relaxed);
}

void StartRequest() {
  // Clears the marks of the previous request but keeps the current directory, file and length,
  // which let RunPath skip a SELECT.
  g.invalidate = g.details = g.activation_pending = g.asleep = g.card_change = false;
  g.scan = g.search = g.len_unknown = g.select_expected = false;
  g.fill = g.rehabilitate = g.timer_running = false;
  RtkStopTimer(kSleepTimer);
  RtkStopTimer(kPollingTimer);
  if (g.presence) {
    RtkStartTimer(kPollingTimer, kTask, kPresenceTicks, 0);
    g.timer_running = true;
  }
}

void FreeSearch() {
  Free(g.seek);
  g.search = false;
  // The held block belongs to the search only during the trial stage 3; otherwise it may be the
  // request of a walk.
  if (g.search_stage == 3) Free(g.held);
}

// Frees what the current state holds.
void FreePending(const RtkTransition* state) {
  if (state == s_sap_WaitSelectDf) Free(g.second_select);
  if (state == s_sap_WaitSelectDf || state == s_sap_WaitSelectEf || state == s_sap_WaitCommand ||
      state == s_sap_WaitSearch) {
    Free(g.apdu);
    if (g.search || state == s_sap_WaitSearch) FreeSearch();
  }
  // The answer is kept while a card check is waiting in WaitCommand, since that check is not the
  // request the answer was prepared for.
  if (state != s_sap_WaitCommand || !g.card_change) Free(g.answer);
  // The flags decide which blocks are released, so they are reset only after this.
  if (g.scan) Free(g.held);
  g.scan = g.search = g.fill = false;
}

const RtkTransition* Current() {
  const RtkTransition* s = nullptr;
  Rtk05_9GetActiveProcessState(PID_SAP, &s);
  return s;
}

// ---- End of a request --------------------------------------------------------------

void Fetch();

// The order sets the priority: queued requests come first, then a toolkit command announced with
// 91, and only then does the sleep timer start.
const RtkTransition* EndRequest() {
  if (g.card_available) SendSimple(RtkAddress(0, PID_STK), MOBI_SAP_SMART_CARD_AVAILABLE_INFO_IND);
  if (Current() == s_sap_Idle) {
    EmulatedValues();
    return nullptr;
  }
  if (void* next = RtkDeQueue(&g.queue)) {
    RtkRepostMessage(next);
    return s_sap_Ready;
  }
  if (g.sw1 == 0x91) {
    Fetch();
    return s_sap_WaitCommand;
  }
  if (g.asleep) return nullptr;
  RtkStartTimer(kSleepTimer, kTask, kSleepTicks, 0);
  return s_sap_Ready;
}

void Fetch() {
  // SW2 is the length of the waiting command, with 0 for 256. It is copied before the status words
  // are cleared, and they must be cleared or EndRequest would fetch the same command again.
  const uint16_t length = g.sw2 == 0 ? 256 : g.sw2;
  Prepare(MOBI_SAP_SIM_TOOLKIT_IND, sizeof(MobiSapSimToolkitInd), RtkAddress(0, PID_STK));
  if (g.answer != nullptr) reinterpret_cast<MobiSapSimToolkitInd*>(g.answer)->length = length;
  // With this set, CopyData stores the command data, and Refuse sends a failure to the toolkit
  // process as an indication.
  g.request = MOBI_SAP_SIM_TOOLKIT_IND;
  const uint8_t p3 = g.sw2;
  g.sw1 = g.sw2 = 0;
  SendApdu(NewApdu(0x12, 0, 0, p3));
}

// The error answer for the request being served, after freeing its blocks.
const RtkTransition* Refuse(uint8_t file, uint8_t sw1, uint8_t sw2) {
  const RtkProcessAddress to = g.requester;
  const RtkMessageId request = g.request;
  // What is released depends on the state the request failed in, so this runs while that state is
  // still active.
  FreePending(Current());
  if (request == MOBI_SAP_SIM_TOOLKIT_IND) {
    SendError(RtkAddress(0, PID_STK), MOBI_SAP_ERROR_IND, file, kSapCauseCard, sw1, sw2);
  } else if (request != 0) {
    // The error id is the request's id with its low three bits replaced by the error code, so all
    // requests of one group of eight share it. With no request active no error is sent.
    SendError(to, static_cast<RtkMessageId>((request & ~7) | kRtkErr), file, kSapCauseCard, sw1, sw2);
  }
  return EndRequest();
}

}  // namespace sap_detail
