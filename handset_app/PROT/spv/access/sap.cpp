// The SIM access process: states, request table, path selection, status
// words, the card errors and the file scans (files status, search,
// service-table fill) with the authentication first.
#include "handset_app/PROT/spv/access/sap.h"

#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/access/sap_emu.h"
#include "handset_app/PROT/spv/access/sap_files.h"
#include "handset_app/PROT/spv/access/sap_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/hw/sim/hsmc.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "handset_app/trace/trace.h"

namespace {

constexpr uint16_t kNone = 0x40;
constexpr uint8_t kTask = 6;
constexpr uint32_t kPresenceTicks = 3712;  // 29 s
constexpr uint32_t kSleepTicks = 256;      // 2 s
constexpr uint8_t kSmsRecordsMax = 50;
constexpr uint8_t kDfStatusLength = 22;  // the mandatory bytes of a directory's status
constexpr RtkTimerId kPollingTimer = TIMER_SIM_PRESENCE_DETECTION;
constexpr RtkTimerId kSleepTimer = TIMER_SIM_SLEEP_MODE;

const RtkProcessAddress kSap = RtkAddress(0, PID_SAP);
const RtkProcessAddress kHsmc = RtkAddress(0, PID_HSMC);
const RtkProcessAddress kAcc = RtkAddress(0, PID_ACC);

struct Context {
  uint16_t cur_dir = kNone, sel_dir = kNone, cur_ef = kNone, sel_ef = kNone;
  uint16_t cur_len = 0;
  uint8_t records = 0, found = 0, search_count = 0, resp_len = 0;
  uint8_t sw1 = 0, sw2 = 0, structure = 0, clock_stop = 0, search_stage = 2;
  uint32_t polling = 0;
  // Pending blocks.
  RtkMessage* answer = nullptr;
  RtkMessageId answer_id = 0;
  RtkProcessAddress requester{};
  RtkMessage* apdu = nullptr;
  RtkMessage* second_select = nullptr;
  RtkMessage* seek = nullptr;
  RtkMessage* held = nullptr;
  MobiSapFilesStatusCnf* fs_saved = nullptr;
  uint8_t pattern[1 + kSapPathMax] = {};
  RtkListQueue queue{};
  // The request being served and its file.
  RtkMessageId request = 0;
  uint8_t file = 0;
  uint8_t walk = 0;  // files-status position
  // First flag byte.
  bool presence = false, fs_interrupted = false, activated = false, scan = false, search = false,
       len_unknown = false, select_expected = false, clock_stop_allowed = false;
  // Second.
  bool invalidate = false, details = false, activation_pending = false, asleep = false, read_phase = false,
       reset_retry = false, class2_first = false, card_change = false;
  // Third.
  bool timer_running = false, polling_on = false, dcs1800 = false, fill = false, rehabilitate = false;
  // Fourth.
  bool card_available = false;
  bool deactivating = false;
  bool dcs_tried = false;
  bool alternating = false;
};
Context g;

// ---- Blocks --------------------------------------------------------------------

void Free(RtkMessage*& m) {
  if (m != nullptr) RtkReleaseMemory(m);
  m = nullptr;
}

template <typename T>
T* NewBlock(uint16_t size = sizeof(T)) {
  auto* b = static_cast<T*>(RtkGetMemory(size));
  if (b != nullptr) std::memset(reinterpret_cast<uint8_t*>(b) + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return b;
}

// Prepares the answer block for the requester.
void Prepare(RtkMessageId id, uint16_t size, RtkProcessAddress to) {
  Free(g.answer);
  g.answer = NewBlock<RtkMessage>(size);
  g.answer_id = id;
  g.requester = to;
}

void SendPrepared() {
  if (g.answer == nullptr) return;
  RtkMessage* a = g.answer;
  g.answer = nullptr;
  Rtk05_2SendMsgToProcess(kSap, g.requester, g.answer_id, a);
}

void SendSimple(RtkProcessAddress to, RtkMessageId id, uint16_t size = sizeof(RtkMessage)) {
  if (auto* m = NewBlock<RtkMessage>(size)) Rtk05_2SendMsgToProcess(kSap, to, id, m);
}

void SendCardIn() { SendSimple(kAcc, MOBI_SAP_SIM_CARD_IN_IND); }

void SendError(RtkProcessAddress to, RtkMessageId id, uint8_t file, uint8_t cls, uint8_t sw1, uint8_t sw2) {
  if (auto* e = NewBlock<SapErrAnswerHead>()) {
    e->file_index = file, e->error_class = cls, e->sw1 = sw1, e->sw2 = sw2;
    Rtk05_2SendMsgToProcess(kSap, to, id, e);
  }
}

void SendToHsmc(RtkMessageId id, int byte = -1) {
  auto* m = NewBlock<RtkMessage>(byte < 0 ? sizeof(RtkMessage) : 12);
  if (m == nullptr) return;
  if (byte >= 0) RtkParams(m)[0] = static_cast<uint8_t>(byte);
  Rtk05_2SendMsgToProcess(kSap, kHsmc, id, m);
}

bool IsRead(uint8_t ins) { return ins == 0xB0 || ins == 0xB2 || ins == 0xF2 || ins == 0xC0 || ins == 0x12; }
bool IsStraight(uint8_t ins) { return ins == 0xC0 || ins == 0x10 || ins == 0xC2 || ins == 0x14 || ins == 0x12; }

RtkMessage* NewApdu(uint8_t ins, uint8_t p1, uint8_t p2, uint8_t p3, const uint8_t* data = nullptr) {
  const bool read = IsRead(ins);
  const size_t n = read ? 0 : p3;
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
  const uint8_t fid[2] = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id)};
  return NewApdu(0xA4, 0, 0, 2, fid);
}

// A local answer that SAP gives itself when no card can take the command.
void AnswerLocally(uint8_t sw1, uint8_t sw2) {
  auto* a = NewBlock<HsmcAnswerCnf>();
  if (a == nullptr) return;
  a->count = 2, a->bytes[0] = sw1, a->bytes[1] = sw2;
  Rtk05_2SendMsgToProcess(kHsmc, kSap, TDA_ANSWER_FROM_CARD_CNF, a);
}

// Sends an APDU: GET RESPONSE and the toolkit commands straight to HSMC
// (answered at once with 6F 00 without a real card), the others through
// the emulator.
void SendApdu(RtkMessage* m) {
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

void EmulatedValues() {
  CommonValues();
  g.fs_interrupted = g.scan = g.search = g.len_unknown = g.select_expected = g.clock_stop_allowed = false;
  g.presence = true, g.activated = true;
  g.invalidate = g.details = g.asleep = false;
  g.reset_retry = g.class2_first = g.read_phase = g.activation_pending = g.card_change = true;
  g_sap_SimPhase.store(2, std::memory_order_relaxed);
}

void StartRequest() {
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
  if (state != s_sap_WaitCommand || !g.card_change) Free(g.answer);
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
  const uint16_t length = g.sw2 == 0 ? 256 : g.sw2;
  Prepare(MOBI_SAP_SIM_TOOLKIT_IND, sizeof(MobiSapSimToolkitInd), RtkAddress(0, PID_STK));
  if (g.answer != nullptr) reinterpret_cast<MobiSapSimToolkitInd*>(g.answer)->length = length;
  g.request = MOBI_SAP_SIM_TOOLKIT_IND;
  const uint8_t p3 = g.sw2;
  g.sw1 = g.sw2 = 0;
  SendApdu(NewApdu(0x12, 0, 0, p3));
}

// The error answer for the request being served, after freeing its blocks.
const RtkTransition* Refuse(uint8_t file, uint8_t sw1, uint8_t sw2) {
  const RtkProcessAddress to = g.requester;
  const RtkMessageId request = g.request;
  FreePending(Current());
  if (request == MOBI_SAP_SIM_TOOLKIT_IND) {
    SendError(RtkAddress(0, PID_STK), MOBI_SAP_ERROR_IND, file, kSapCauseCard, sw1, sw2);
  } else if (request != 0) {
    SendError(to, static_cast<RtkMessageId>((request & ~7) | kRtkErr), file, kSapCauseCard, sw1, sw2);
  }
  return EndRequest();
}

// ---- SELECT answers ---------------------------------------------------------------

struct CardAnswer {
  const uint8_t* data = nullptr;
  size_t n = 0;  // response bytes before SW1 SW2
  uint8_t sw1 = 0x6F, sw2 = 0;
};

CardAnswer Parse(const RtkMessage* m) {
  CardAnswer a;
  if (m->length < sizeof(RtkMessage) + 2) return a;
  const auto* c = reinterpret_cast<const HsmcAnswerCnf*>(m);
  const size_t room = std::min<size_t>(m->length - sizeof(RtkMessage) - 2, sizeof(c->bytes));
  if (c->count < 2 || c->count > room) return a;
  a.data = c->bytes;
  a.n = c->count - 2u;
  a.sw1 = c->bytes[a.n], a.sw2 = c->bytes[a.n + 1];
  return a;
}

bool Success(const CardAnswer& a) {
  if (a.sw1 == 0x90 && a.sw2 == 0x00) return true;
  if (a.sw1 == 0x91) return true;
  if (a.sw1 == 0x92 && a.sw2 < 0x10) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefWarning92);
    return true;
  }
  return false;
}

MobiSapFilesStatusCnf* FsAnswer() { return reinterpret_cast<MobiSapFilesStatusCnf*>(g.answer); }

// Records the SELECT answer of entry `index` in the file table and in the
// context; in a files-status walk with details wanted the entry is added.
void RecordSelect(uint8_t index, const CardAnswer& a) {
  if (a.n >= 6) {
    const uint16_t id = static_cast<uint16_t>(a.data[4] << 8 | a.data[5]);
    if (id == 0 || sap_FileIndexOf(id) == kSimIdNotFound) din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefSelectId);
  }
  const bool walk = g.scan && !g.fill && g.request == MOBI_SAP_FILES_STATUS_REQ;
  if (index < kSimFirstEf) {
    sap_ApplySelectAnswer(index, a.data, a.n, g_sap_SimPhase.load(), nullptr);
    g.cur_dir = index;
    return;
  }
  g.cur_ef = index;
  auto at = [&](size_t n) -> uint8_t { return n >= 1 && n <= a.n ? a.data[n - 1] : 0; };
  const uint16_t size = static_cast<uint16_t>(at(3) << 8 | at(4));
  g.structure = at(14);
  if (g.structure == 0) {
    g.cur_len = size;
    g.records = 1;
  } else {
    g.cur_len = at(15);
    g.records = at(15) != 0 ? static_cast<uint8_t>(std::min(size / at(15), 255)) : 0;
  }
  if (index == kSimEfImsi) g.cur_len = 9;
  if (index == kSimEfSms && g.records > kSmsRecordsMax) g.records = kSmsRecordsMax;
  if (sap_Validity(index) == kSimValidityUnknown || walk || g.select_expected) {
    MobiSapFileStatus entry{};
    const bool add = sap_ApplySelectAnswer(index, a.data, a.n, g_sap_SimPhase.load(), &entry);
    auto* fs = FsAnswer();
    if (walk && g.details && add && fs != nullptr && fs->count < kSapFilesStatusMax) fs->entries[fs->count++] = entry;
  }
  if (index == kSimEfPhase && g.read_phase) {
    // The phase is read by the READ BINARY that follows.
  }
}

// Fills the answer's length field once the SELECT answer gave the length.
void FillLength(const CardAnswer& a) {
  if (g.answer == nullptr) return;
  const uint16_t read_len = std::min<uint16_t>(g.cur_len, kSapAnswerDataMax);
  switch (g.request) {
    case MOBI_SAP_BINARY_READ_REQ: reinterpret_cast<MobiSapBinaryReadCnf*>(g.answer)->length = read_len; break;
    case MOBI_SAP_RECORD_READ_REQ:
      reinterpret_cast<MobiSapRecordData*>(g.answer)->length = static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 255));
      break;
    case MOBI_SAP_FILE_ENQUIRE_REQ: {
      auto* e = reinterpret_cast<MobiSapFileEnquireCnf*>(g.answer);
      const size_t n = std::min(a.n, kSapDescriptionMax);
      e->length = static_cast<uint8_t>(n);
      if (n > 0) std::memcpy(e->description, a.data, n);
      break;
    }
    default: break;
  }
}

// The command after the SELECT answer of the file: P3 of the reads from
// the current length, the record update's mode.
void CompleteApdu() {
  HsmcCommandReq* c = Apdu();
  if (c == nullptr) return;
  const uint8_t ins = c->apdu[1];
  if (ins == 0xB0 || ins == 0xB2) c->apdu[4] = static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 256));
  if (ins == 0xB2) c->apdu[3] = 0x04;
  if (ins == 0xDC) {
    if (g.structure == 3) c->apdu[2] = 0x00, c->apdu[3] = 0x03;
    else c->apdu[3] = 0x04;
  }
}

// ---- Requests on files -------------------------------------------------------------

const RtkTransition* CommandDone(const CardAnswer& a);
const RtkTransition* FsNext();

// Path selection for the request on file `i`: selects what changed.
const RtkTransition* RunPath(uint8_t i) {
  if (i < kSimFirstEf) {
    g.cur_ef = kNone;
    if (i != g.cur_dir) {
      g.sel_dir = i;
      SendApdu(NewSelect(i));
      return s_sap_WaitSelectEf;
    }
    SendPendingApdu();
    return s_sap_WaitCommand;
  }
  const uint8_t d = sap_DirectoryOf(i, g.dcs1800, true);
  if (d == kSimNoDirectory) {
    g.file = i;
    return Refuse(i, 0x94, 0x04);
  }
  g.sel_ef = i;
  if (d != g.cur_dir) {
    g.len_unknown = true;
    Free(g.second_select);
    g.second_select = NewSelect(i);
    g.sel_dir = d;
    SendApdu(NewSelect(d));
    return s_sap_WaitSelectDf;
  }
  if (i != g.cur_ef || g.request == MOBI_SAP_FILE_ENQUIRE_REQ || g.scan) {
    g.len_unknown = true;
    SendApdu(NewSelect(i));
    return s_sap_WaitSelectEf;
  }
  CompleteApdu();
  SendPendingApdu();
  return s_sap_WaitCommand;
}

uint8_t FileOf(const RtkMessage* m) { return m->length > sizeof(RtkMessage) ? RtkParams(m)[0] : 0xFF; }

// Checks that the request block holds `size` bytes.
bool Holds(const RtkMessage* m, size_t size) { return m->length >= size; }

const RtkTransition* FileRequest(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  const uint8_t i = FileOf(m);
  g.file = i;
  const RtkMessageId cnf = static_cast<RtkMessageId>(m->op + 1);
  if (i >= kSimFirstService) return Refuse(i, 0x94, 0x04);
  switch (m->op) {
    case MOBI_SAP_BINARY_READ_REQ:
      Prepare(cnf, sizeof(MobiSapBinaryReadCnf), m->tx);
      g.apdu = NewApdu(0xB0, 0, 0, static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 256)));
      break;
    case MOBI_SAP_BINARY_UPDATE_REQ: {
      const auto* q = reinterpret_cast<const MobiSapBinaryUpdateReq*>(m);
      if (!Holds(m, offsetof(MobiSapBinaryUpdateReq, data)) || q->length > 255 ||
          !Holds(m, offsetof(MobiSapBinaryUpdateReq, data) + q->length))
        return Refuse(i, 0x67, 0x00);
      Prepare(cnf, 12, m->tx);
      g.apdu = NewApdu(0xD6, 0, 0, static_cast<uint8_t>(q->length), q->data);
      break;
    }
    case MOBI_SAP_RECORD_READ_REQ: {
      if (!Holds(m, offsetof(MobiSapRecordReq, record) + 1)) return Refuse(i, 0x67, 0x00);
      const auto* q = reinterpret_cast<const MobiSapRecordReq*>(m);
      Prepare(cnf, sizeof(MobiSapRecordData), m->tx);
      reinterpret_cast<MobiSapRecordData*>(g.answer)->record = q->record;
      reinterpret_cast<MobiSapRecordData*>(g.answer)->length = static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 255));
      g.apdu = NewApdu(0xB2, q->record, 0x04, static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 255)));
      break;
    }
    case MOBI_SAP_RECORD_UPDATE_REQ: {
      const auto* q = reinterpret_cast<const MobiSapRecordData*>(m);
      if (!Holds(m, offsetof(MobiSapRecordData, data)) || !Holds(m, offsetof(MobiSapRecordData, data) + q->length))
        return Refuse(i, 0x67, 0x00);
      Prepare(cnf, 12, m->tx);
      reinterpret_cast<MobiSapRecordReq*>(g.answer)->record = q->record;
      g.apdu = NewApdu(0xDC, q->record, 0x04, q->length, q->data);
      if (g.structure == 3 && i == g.cur_ef) Apdu()->apdu[2] = 0, Apdu()->apdu[3] = 0x03;
      break;
    }
    case MOBI_SAP_RECORD_INCREASE_REQ: {
      const auto* q = reinterpret_cast<const MobiSapRecordIncreaseReq*>(m);
      if (!Holds(m, offsetof(MobiSapRecordIncreaseReq, value) + 3) || q->length != 3) return Refuse(i, 0x67, 0x00);
      Prepare(cnf, sizeof(MobiSapRecordIncreaseCnf), m->tx);
      auto* c = reinterpret_cast<MobiSapRecordIncreaseCnf*>(g.answer);
      c->value_length = 3;
      std::memcpy(c->value, q->value, 3);
      g.apdu = NewApdu(0x32, 0, 0, 3, q->value);
      break;
    }
    case MOBI_SAP_FILE_ENQUIRE_REQ: {
      const auto* q = reinterpret_cast<const SapFileEnquireReq*>(m);
      if (!Holds(m, offsetof(SapFileEnquireReq, path)) || q->path_length > kSapPathMax ||
          !Holds(m, offsetof(SapFileEnquireReq, path) + q->path_length))
        return Refuse(i, 0x67, 0x00);
      Prepare(cnf, sizeof(MobiSapFileEnquireCnf), m->tx);
      g.select_expected = true;
      if (q->path_length > 0) {
        g.pattern[0] = q->path_length;
        std::memcpy(g.pattern + 1, q->path, q->path_length);
        g.search = true;
        g.search_count = 0;
        g.found = 0;
        if (g.search_stage == 2) {
          g.search_stage = 3;
          RtkHoldMemory(m);
          Free(g.held);
          g.held = m;
        }
      }
      if (i < kSimFirstEf && i == g.cur_dir) g.apdu = NewApdu(0xF2, 0, 0, kDfStatusLength);
      break;
    }
    case MOBI_SAP_FILE_INVALIDATE_REQ:
      Prepare(cnf, 12, m->tx);
      g.invalidate = true;
      g.apdu = NewApdu(0x04, 0, 0, 0);
      break;
    case MOBI_SAP_FILE_REHABILITATE_REQ:
      Prepare(cnf, 12, m->tx);
      g.rehabilitate = true;
      g.apdu = NewApdu(0x44, 0, 0, 0);
      break;
    case MOBI_SAP_RUN_GSM_ALGO_REQ: {
      if (!Holds(m, offsetof(MobiSapRunGsmAlgoReq, key_sequence) + 1)) return Refuse(i, 0x67, 0x00);
      const auto* q = reinterpret_cast<const MobiSapRunGsmAlgoReq*>(m);
      Prepare(cnf, sizeof(MobiSapRunGsmAlgoCnf), m->tx);
      reinterpret_cast<MobiSapRunGsmAlgoCnf*>(g.answer)->key_sequence = q->key_sequence;
      g.apdu = NewApdu(0x88, 0, 0, 16, q->rand);
      break;
    }
    default: return nullptr;
  }
  if (g.answer != nullptr) RtkParams(g.answer)[0] = i;
  return RunPath(i);
}

// ---- PIN commands ---------------------------------------------------------------------

bool DigitsOrPad(const uint8_t* code, int from, int to, bool pad) {
  for (int k = from; k < to; ++k) {
    const bool digit = code[k] >= '0' && code[k] <= '9';
    if (!digit && !(pad && code[k] == 0xFF)) return false;
  }
  return true;
}

const RtkTransition* PinRequest(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  g.file = 0;
  const auto* q = reinterpret_cast<const MobiSapPinReq*>(m);
  const bool two_codes = m->op == MOBI_SAP_PIN_CHANGE_REQ || m->op == MOBI_SAP_PIN_UNBLOCK_REQ;
  if (!Holds(m, two_codes ? offsetof(MobiSapPinReq, new_code) + kSapCodeLength : offsetof(MobiSapPinReq, new_code)))
    return Refuse(0, 0x67, 0x00);
  if (m->op == MOBI_SAP_PIN_VERIFY_REQ) {
    // A malformed code is refused here; it never reaches the card.
    if (!DigitsOrPad(q->code, 0, 4, false)) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefVerifyDigits);
      Refuse(0, 0x67, 0x00);
      return s_sap_Ready;
    }
    if (!DigitsOrPad(q->code, 4, 8, true)) {
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefVerifyPadding);
      Refuse(0, 0x67, 0x00);
      return s_sap_Ready;
    }
  }
  Prepare(static_cast<RtkMessageId>(m->op + 1), sizeof(RtkMessage), m->tx);
  uint8_t data[16];
  std::memcpy(data, q->code, 8);
  if (two_codes) std::memcpy(data + 8, q->new_code, 8);
  switch (m->op) {
    case MOBI_SAP_PIN_VERIFY_REQ: g.apdu = NewApdu(0x20, 0, q->chv, 8, data); break;
    case MOBI_SAP_PIN_ENABLE_REQ: g.apdu = NewApdu(0x28, 0, 1, 8, data); break;
    case MOBI_SAP_PIN_DISABLE_REQ: g.apdu = NewApdu(0x26, 0, 1, 8, data); break;
    case MOBI_SAP_PIN_CHANGE_REQ: g.apdu = NewApdu(0x24, 0, q->chv, 16, data); break;
    default: g.apdu = NewApdu(0x2C, 0, q->chv == 1 ? 0 : q->chv, 16, data); break;
  }
  std::memset(data, 0, sizeof data);
  g.cur_dir = g.cur_ef = kNone;
  SendPendingApdu();
  return s_sap_WaitCommand;
}

// ---- Files status, search, service-table fill -------------------------------------------

const MobiSapFilesStatusReq* HeldFs() { return reinterpret_cast<const MobiSapFilesStatusReq*>(g.held); }

uint8_t FsCount() {
  const auto* q = HeldFs();
  const size_t room = (q->header.length - offsetof(MobiSapFilesStatusReq, items)) / sizeof(MobiSapFilesStatusItem);
  return static_cast<uint8_t>(std::min<size_t>({q->count, kSapFilesStatusMax, room}));
}

const RtkTransition* FsFinish() {
  Free(g.held);
  g.scan = false;
  SendPrepared();
  return EndRequest();
}

// The next file of the walk: an authentication request waiting goes first.
const RtkTransition* FsNext() {
  const auto* q = HeldFs();
  if (q == nullptr) return FsFinish();
  const uint8_t count = FsCount();
  while (g.walk < count) {
    if (auto* first = static_cast<RtkMessage*>(RtkPeekQueue(&g.queue));
        first != nullptr && first->op == MOBI_SAP_RUN_GSM_ALGO_REQ) {
      RtkRemoveQueued(&g.queue, first);
      g.fs_interrupted = true;
      RtkRepostMessage(first);
      RtkPushQueue(&g.queue, g.held);
      g.held = nullptr;
      g.fs_saved = FsAnswer();
      g.answer = nullptr;
      g.scan = false;
      return s_sap_Ready;
    }
    const MobiSapFilesStatusItem item = q->items[g.walk];
    const uint8_t i = item.file_index;
    const bool wanted = item.details != 0;
    if (i >= kSimFirstService || i >= kSimFileCount || (sap_Presence(i) == kSimMissing && !wanted)) {
      ++g.walk;
      continue;
    }
    g.details = wanted;
    g.file = i;
    ++g.walk;
    g.select_expected = true;
    if (i >= kSimFirstEf) {
      const uint8_t d = sap_DirectoryOf(i, g.dcs1800, true);
      if (d != g.cur_dir) {
        Free(g.second_select);
        g.second_select = NewSelect(i);
        g.sel_dir = d;
        SendApdu(NewSelect(d));
        return s_sap_WaitSelectDf;
      }
    }
    SendApdu(NewSelect(i));
    return s_sap_WaitCommand;
  }
  return FsFinish();
}

// The file of the walk is missing: its entry, then the next file.
const RtkTransition* FsMissing(uint8_t sw1, uint8_t sw2) {
  const uint8_t i = g.file;
  sap_SetPresence(i, kSimMissing);
  auto* fs = FsAnswer();
  if (fs != nullptr && fs->count < kSapFilesStatusMax) {
    MobiSapFileStatus& e = fs->entries[fs->count++];
    e = MobiSapFileStatus{};
    e.file_index = i;
    uint8_t details = 0;
    if (const auto* q = HeldFs(); q != nullptr && g.walk >= 1) details = q->items[g.walk - 1].details;
    e.kind = static_cast<uint8_t>(kSapKindNotFound | (details & 0x1F));
    e.u.sw.sw1 = sw1, e.u.sw.sw2 = sw2;
  }
  if (i < kSimFirstEf) sap_FlagMissing(i, true);
  return FsNext();
}

const RtkTransition* FilesStatus(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  g.scan = true;
  g.select_expected = true;
  if (!Holds(m, offsetof(MobiSapFilesStatusReq, items))) return Refuse(0, 0x67, 0x00);
  RtkHoldMemory(m);
  Free(g.held);
  g.held = m;
  if (g.fs_interrupted && g.fs_saved != nullptr) {
    Free(g.answer);
    g.answer = &g.fs_saved->header;
    g.answer_id = MOBI_SAP_FILES_STATUS_CNF;
    g.fs_saved = nullptr;
    g.fs_interrupted = false;
  } else {
    Prepare(MOBI_SAP_FILES_STATUS_CNF, sizeof(MobiSapFilesStatusCnf), m->tx);
    g.walk = 0;
  }
  return FsNext();
}

const RtkTransition* FillSst(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  const uint8_t i = FileOf(m);
  g.file = i;
  Prepare(MOBI_SAP_FILL_SST_CNF, 12, m->tx);
  if (g.answer != nullptr) RtkParams(g.answer)[0] = i;
  if (i != kSimEfSst && i != kSimEfCphsInfo) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefFillFile);
    SendPrepared();
    return EndRequest();
  }
  g.scan = true;
  g.fill = true;
  g.apdu = NewApdu(0xB0, 0, 0, static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 256)));
  return RunPath(i);
}

void ServiceTableInd(const uint8_t* t, size_t n) {
  auto* ind = NewBlock<MobiSapServiceTableInd>();
  if (ind == nullptr) return;
  std::memcpy(ind->table, t, std::min(n, kSapServiceTableIndBytes));
  Rtk05_2SendMsgToProcess(kSap, RtkAddress(0, PID_MMI), MOBI_SAP_SERVICE_TABLE_IND, ind);
}

const RtkTransition* SendSeek(bool first) {
  const uint8_t type = g.search_stage == 0 ? 0 : 1;
  const uint8_t p2 = static_cast<uint8_t>((first ? 0 : 2) + 16 * type);
  Free(g.seek);
  SendApdu(NewApdu(0xA2, 0, p2, g.pattern[0], g.pattern + 1));
  return s_sap_WaitSearch;
}

const RtkTransition* SearchDone() {
  if (auto* e = reinterpret_cast<MobiSapFileEnquireCnf*>(g.answer)) e->matches = g.found;
  g.search = false;
  if (g.search_stage == 3) g.search_stage = 1;
  Free(g.held);
  SendPrepared();
  return EndRequest();
}

const RtkTransition* OnSearchAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  const uint8_t phase = g_sap_SimPhase.load();
  if (a.sw1 == 0x90 && a.sw2 == 0x00) {
    if (g.search_stage == 0 || a.n == 0 || a.data[0] != 0x00) {
      ++g.found;
      if (g.search_stage == 3) g.search_stage = 1;
    } else {
      return SearchDone();
    }
    ++g.search_count;
    if (g.search_count >= g.records) return SearchDone();
    return SendSeek(false);
  }
  if (a.sw1 == 0x6B && g.search_stage == 3 && g.held != nullptr) {
    g.search_stage = 0;
    RtkMessage* again = g.held;
    g.held = nullptr;
    Free(g.answer);
    g.search = false;
    RtkSendMsgToProcessExt(again->tx, kSap, again->op, again);
    return s_sap_Ready;
  }
  if ((a.sw1 == 0x94 && a.sw2 == 0x04) || (phase == 1 && (a.sw1 == 0x6B || (a.sw1 == 0x94 && a.sw2 == 0x02))))
    return SearchDone();
  if (a.sw1 == 0x9F) {
    GetResponse(a.sw2);
    return nullptr;
  }
  return Refuse(g.file, a.sw1, a.sw2);
}

// ---- Command answers -----------------------------------------------------------------

void CopyData(const CardAnswer& a) {
  if (g.answer == nullptr) return;
  switch (g.request) {
    case MOBI_SAP_BINARY_READ_REQ: {
      auto* c = reinterpret_cast<MobiSapBinaryReadCnf*>(g.answer);
      const size_t n = std::min(a.n, kSapAnswerDataMax);
      std::memcpy(c->data, a.data, n);
      c->length = static_cast<uint16_t>(n);
      if (g.file == kSimEfPhase && g.read_phase && n >= 1) {
        g_sap_SimPhase.store(a.data[0]);
        g.read_phase = false;
      }
      break;
    }
    case MOBI_SAP_RECORD_READ_REQ: {
      auto* c = reinterpret_cast<MobiSapRecordData*>(g.answer);
      const size_t n = std::min<size_t>(a.n, sizeof(c->data));
      std::memcpy(c->data, a.data, n);
      c->length = static_cast<uint8_t>(n);
      break;
    }
    case MOBI_SAP_RECORD_INCREASE_REQ: {
      auto* c = reinterpret_cast<MobiSapRecordIncreaseCnf*>(g.answer);
      const size_t n = std::min<size_t>({a.n, g.cur_len, sizeof(c->record)});
      c->record_length = static_cast<uint8_t>(n);
      std::memcpy(c->record, a.data, n);
      break;
    }
    case MOBI_SAP_RUN_GSM_ALGO_REQ: {
      auto* c = reinterpret_cast<MobiSapRunGsmAlgoCnf*>(g.answer);
      if (a.n >= 12) {
        std::memcpy(c->sres, a.data, 4);
        std::memcpy(c->kc, a.data + 4, 8);
      }
      break;
    }
    case MOBI_SAP_ENVELOPE_REQ: {
      auto* c = reinterpret_cast<MobiSapEnvelopeCnf*>(g.answer);
      c->sw1 = a.sw1;
      const size_t n = std::min(a.n, kSapAnswerDataMax);
      std::memcpy(c->data, a.data, n);
      if (n > 0) c->length = static_cast<uint16_t>(n);
      break;
    }
    case MOBI_SAP_TERMINAL_RESPONSE_REQ: RtkParams(g.answer)[0] = a.sw1; break;
    case MOBI_SAP_SIM_TOOLKIT_IND: {
      auto* c = reinterpret_cast<MobiSapSimToolkitInd*>(g.answer);
      std::memcpy(c->command, a.data, std::min(a.n, kSapAnswerDataMax));
      break;
    }
    default: break;
  }
}

const RtkTransition* CommandDone(const CardAnswer& a) {
  g.sw1 = a.sw1, g.sw2 = a.sw2;
  if (g.card_change) {
    const uint16_t id = a.n >= 6 ? static_cast<uint16_t>(a.data[4] << 8 | a.data[5]) : 0;
    if (id != sap_FileId(static_cast<uint8_t>(g.cur_dir))) {
      SendCardIn();
      g.presence = g.polling_on = false;
      SendToHsmc(TDA_DISCONNECT_CARD_REQ);
      EmulatedValues();
      return s_sap_Ready;
    }
    g.card_change = false;
    return EndRequest();
  }
  if (g.invalidate && g.cur_ef != kNone) sap_SetValidity(static_cast<uint8_t>(g.cur_ef), kSimInvalidated);
  if (g.rehabilitate && g.cur_ef != kNone) sap_SetValidity(static_cast<uint8_t>(g.cur_ef), kSimNotInvalidated);
  if (g.scan && !g.fill) {
    RecordSelect(g.file, a);
    return FsNext();
  }
  if (g.select_expected) {
    if (g.request == MOBI_SAP_FILE_ENQUIRE_REQ && g.file >= kSimFirstEf) RecordSelect(g.file, a);
    FillLength(a);
  }
  if (g.fill) {
    if (g.file == kSimEfSst) {
      sap_ApplyServiceTable(a.data, a.n, g_sap_SimPhase.load());
      ServiceTableInd(a.data, a.n);
    } else {
      sap_ApplyCphsInfo(a.data, a.n);
    }
    g.scan = g.fill = false;
    SendPrepared();
    return EndRequest();
  }
  CopyData(a);
  if (g.search) return SendSeek(true);
  if ((g.request == MOBI_SAP_ENVELOPE_REQ || g.request == MOBI_SAP_TERMINAL_RESPONSE_REQ) && a.sw1 == 0x92) {
    SendApdu(NewApdu(0xF2, 0, 0, g.resp_len));
    return nullptr;
  }
  SendPrepared();
  return EndRequest();
}

// Status words other than success, for every waiting state.
const RtkTransition* OtherStatus(const CardAnswer& a, const RtkTransition* state) {
  if (a.sw1 == 0x9F || (a.sw1 == 0x9E && g.request == MOBI_SAP_ENVELOPE_REQ && state == s_sap_WaitCommand)) {
    if (g.request == MOBI_SAP_ENVELOPE_REQ && state == s_sap_WaitCommand && g.answer != nullptr) {
      auto* c = reinterpret_cast<MobiSapEnvelopeCnf*>(g.answer);
      c->length = a.sw2 == 0 ? 256 : a.sw2;
      if (a.sw1 == 0x9E) c->busy = 0x9E;
    }
    if (state != s_sap_WaitCommand || g.select_expected) g.resp_len = a.sw2;
    GetResponse(a.sw2);
    return nullptr;
  }
  if (a.sw1 == 0x9E) return nullptr;
  const bool walk = g.scan && !g.fill && g.request == MOBI_SAP_FILES_STATUS_REQ;
  uint8_t file = g.file;
  if (state == s_sap_WaitSelectDf || (g.sel_dir != kNone && g.cur_dir != g.sel_dir && state == s_sap_WaitSelectEf &&
                                      g.file < kSimFirstEf)) {
    file = static_cast<uint8_t>(g.sel_dir);
  }
  if (a.sw1 == 0x94 && a.sw2 == 0x04) {
    if (g.file == kSimEfPhase) {
      g_sap_SimPhase.store(1);
      g.read_phase = false;
    }
    if (walk) return FsMissing(a.sw1, a.sw2);
    if (g.fill) sap_FlagMissing(g.file, true);
    if (state == s_sap_WaitSelectDf) {
      sap_SetPresence(static_cast<uint8_t>(g.sel_dir), kSimMissing);
      sap_SetValidity(static_cast<uint8_t>(g.sel_dir), kSimInvalidated);
      sap_FlagMissing(static_cast<uint8_t>(g.sel_dir), true);
    } else {
      sap_SetPresence(g.file, kSimMissing);
    }
    return Refuse(file, a.sw1, a.sw2);
  }
  if (walk) return FsMissing(a.sw1, a.sw2);
  return Refuse(file, a.sw1, a.sw2);
}

const RtkTransition* OnSelectDf(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  const uint8_t d = static_cast<uint8_t>(g.sel_dir);
  if (Success(a) || (a.sw1 == 0x9F && sap_Validity(d) != kSimValidityUnknown)) {
    if (Success(a)) RecordSelect(d, a);
    g.cur_dir = d;
    g.cur_ef = kNone;
    RtkMessage* s = g.second_select;
    g.second_select = nullptr;
    SendApdu(s);
    return s_sap_WaitSelectEf;
  }
  return OtherStatus(a, s_sap_WaitSelectDf);
}

const RtkTransition* OnSelectEf(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  if (!Success(a)) return OtherStatus(a, s_sap_WaitSelectEf);
  const uint8_t i = g.file < kSimFirstEf ? static_cast<uint8_t>(g.sel_dir) : g.file;
  if (g.scan && !g.fill) {
    RecordSelect(i, a);
    return FsNext();
  }
  RecordSelect(i, a);
  if (g.len_unknown || g.select_expected) FillLength(a);
  g.len_unknown = false;
  if (g.request == MOBI_SAP_FILE_ENQUIRE_REQ) {
    g.select_expected = false;
    g.sw1 = a.sw1, g.sw2 = a.sw2;
    if (g.search) return SendSeek(true);
    SendPrepared();
    return EndRequest();
  }
  CompleteApdu();
  SendPendingApdu();
  return s_sap_WaitCommand;
}

const RtkTransition* OnCommandAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  if (!Success(a)) return OtherStatus(a, s_sap_WaitCommand);
  return CommandDone(a);
}

// ---- Activation and card events -----------------------------------------------------

void ResetCard(bool class2) {
  if (!class2) g.class2_first = g.reset_retry = false;
  SendToHsmc(TDA_RESET_CARD_REQ, class2 ? 2 : 1);
}

void SelectGsm() { SendApdu(NewSelect(g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm)); }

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
  const bool class2 = g.class2_first;
  PowerOnValues();
  g.activation_pending = true;
  Prepare(MOBI_SAP_ACTIVATE_CARD_CNF, sizeof(RtkMessage), m->tx);
  ResetCard(class2);
  return s_sap_Reset;
}

const RtkTransition* OnCardActive(RtkReceived*) {
  PowerOnValues();
  g_sap_RealCardInUse.store(0);
  SendToHsmc(TDA_RESET_CARD_REQ, 2);
  Prepare(MOBI_SAP_SIM_CARD_IN_IND, sizeof(RtkMessage), kAcc);
  g.request = 0;
  return s_sap_Reset;
}

const RtkTransition* OnResetCnf(RtkReceived*) {
  g_sap_RealCardInUse.store(1);
  SelectGsm();
  return nullptr;
}

const RtkTransition* ActivationFailed(const CardAnswer& a, bool defence) {
  const uint8_t d = g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm;
  sap_SetPresence(d, kSimMissing);
  sap_SetValidity(d, kSimInvalidated);
  if (g.activation_pending && g.answer_id == MOBI_SAP_ACTIVATE_CARD_CNF) {
    const RtkProcessAddress to = g.requester;
    Free(g.answer);
    SendError(to, MOBI_SAP_ACTIVATE_CARD_ERR, d, kSapCauseCard, a.sw1, a.sw2);
  } else {
    Free(g.answer);
    SendCardIn();
  }
  EmulatedValues();
  SendToHsmc(TDA_DISCONNECT_CARD_REQ);
  if (defence) din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefActivation);
  return s_sap_Ready;
}

const RtkTransition* OnActivationAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  auto at = [&](size_t n) -> uint8_t { return n >= 1 && n <= a.n ? a.data[n - 1] : 0; };
  if (a.sw1 == 0x90 || a.sw1 == 0x91) {
    g.sw1 = a.sw1, g.sw2 = a.sw2;
    const uint8_t ch = at(14);
    if ((ch & 0x10) == 0 && g.class2_first) {
      ResetCard(false);
      return nullptr;
    }
    const uint8_t d = g.dcs1800 ? kSimDfDcs1800 : kSimDfGsm;
    RecordSelect(d, a);
    g.cur_dir = d;
    const bool allowed = (ch & 0x01) != 0;
    if (allowed) g.clock_stop = (ch & 0x04) != 0 ? 0x12 : 2;
    else g.clock_stop = (ch & 0x04) != 0 ? 0x12 : (ch & 0x08) != 0 ? 2 : 10;
    g.clock_stop_allowed = allowed;
    SendToHsmc(TDA_SET_CARD_CLOCK_REQ, allowed ? 2 : 10);
    SendPrepared();
    g.activated = true;
    g.activation_pending = false;
    g.request = 0;
    const RtkTransition* next = EndRequest();
    return next != nullptr ? next : s_sap_Ready;
  }
  if (a.sw1 == 0x9F) {
    GetResponse(a.sw2);
    return nullptr;
  }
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
  if (g.class2_first) {
    ResetCard(false);
    return nullptr;
  }
  return ActivationFailed(a, true);
}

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
  const uint8_t cause = FileOf(r->message) == 0xFF ? 0 : FileOf(r->message);
  const RtkTransition* state = Current();
  if (!(g.reset_retry && g.class2_first)) FreePending(state);
  if (g.reset_retry) {
    ResetCard(false);
    return s_sap_Reset;
  }
  Free(g.answer);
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
      if (!active) SendCardIn();
      Alternating(cause);
      break;
    case 9: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F0); break;
    case 10: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F1); break;
    case 11: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F3); break;
    case 12: din3_0GeneralDefense(DIN3_BLOCKING, 0x050016F4); break;
    default: din3_0GeneralDefense(DIN3_BLOCKING, kSapDefCardErrorHigh); break;
  }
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
  if (g_sap_RealCardInUse.load() != 0 || Current() == s_sap_Reset) {
    FreePending(Current());
    return nullptr;
  }
  OnCardOut(r);
  return OnCardActive(r);
}

const RtkTransition* OnDisconnectCnf(RtkReceived*) {
  SendCardIn();
  g.activated = true;
  return s_sap_Ready;
}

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

const RtkTransition* OnSession(RtkReceived* r) {
  if (auto* c = NewBlock<MobiSapByteMsg>()) {
    c->value = g.activated ? 1 : 0;
    Rtk05_2SendMsgToProcess(kSap, r->message->tx, MOBI_SAP_SIM_SESSION_CNF, c);
  }
  return nullptr;
}

const RtkTransition* OnPresence(RtkReceived* r) {
  StartRequest();
  g.request = 0;
  const bool on = FileOf(r->message) == 1;
  if (on) {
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
  const uint32_t interval = Holds(r->message, sizeof(MobiSapPollingReq)) ? q->interval : 0;
  if (interval != 0) {
    g.polling = interval;
    g.polling_on = true;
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

const RtkTransition* OnCardAvailable(RtkReceived* r) {
  g.card_available = FileOf(r->message) == 1;
  SendSimple(r->message->tx, MOBI_SAP_SMART_CARD_AVAILABLE_INFO_CNF);
  return nullptr;
}

const RtkTransition* OnToolkit(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  g.file = 0;
  const auto* q = reinterpret_cast<const MobiSapToolkitReq*>(m);
  if (!Holds(m, offsetof(MobiSapToolkitReq, data)) || !Holds(m, offsetof(MobiSapToolkitReq, data) + q->length)) {
    Refuse(0, 0x67, 0x00);
    return s_sap_Ready;
  }
  uint8_t ins = 0x10;
  uint16_t size = sizeof(RtkMessage);
  if (m->op == MOBI_SAP_ENVELOPE_REQ) ins = 0xC2, size = sizeof(MobiSapEnvelopeCnf);
  if (m->op == MOBI_SAP_TERMINAL_RESPONSE_REQ) ins = 0x14, size = 12;
  Prepare(static_cast<RtkMessageId>(m->op + 1), size, m->tx);
  SendApdu(NewApdu(ins, 0, 0, q->length, q->data));
  return s_sap_WaitCommand;
}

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
  if (RtkTimerExtractValue(kPollingTimer) == 0) {
    if (g.presence) RtkStartTimer(kPollingTimer, kTask, kPresenceTicks, 0);
    else if (g.polling_on && g.polling != 0) RtkStartTimer(kPollingTimer, kTask, g.polling, 0);
  }
  if (void* next = RtkDeQueue(&g.queue)) RtkRepostMessage(next);
  return s_sap_Ready;
}

const RtkTransition* Ignore(RtkReceived*) { return nullptr; }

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
extern const RtkTransition kCommon[];
}

const RtkTransition s_sap_Idle[] = {
    RtkRow(MOBI_SAP_ACTIVATE_CARD_REQ, OnActivate, kRtkFromHandler),
    RtkRow(TDA_CARD_PRESENCE_ACTIVE_IND, OnCardActive, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnIdleAnswer, nullptr),
    RtkRow(MOBI_SAP_SIM_SESSION_REQ, OnSession, nullptr),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_Reset[] = {
    RtkRow(TDA_RESET_CARD_CNF, OnResetCnf, nullptr),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnActivationAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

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
    RtkRow(Timer(kPollingTimer), Ignore, nullptr),
    RtkRow(Timer(kSleepTimer), OnSleepTimer, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnIdleAnswer, nullptr),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSelectDf[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSelectDf, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSelectEf[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSelectEf, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitCommand[] = {
    RtkRow(TDA_DISCONNECT_CARD_CNF, OnDeactivated, kRtkFromHandler),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnCommandAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSearch[] = {
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, OnSearchAnswer, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

const RtkTransition s_sap_WaitSleep[] = {
    RtkRow(TDA_SET_CARD_SLEEP_MODE_CNF, OnAsleep, kRtkFromHandler),
    RtkContinueRow(kCommon),
};

namespace {
const RtkTransition kCommon[] = {
    RtkRow(TDA_CARD_PRESENCE_ACTIVE_IND, OnCardPresent, kRtkFromHandler),
    RtkRow(TDA_CARD_PRESENCE_PASSIVE_IND, OnCardOut, kRtkFromHandler),
    RtkRow(TDA_ERROR_IND, OnCardError, kRtkFromHandler),
    RtkRow(TDA_DISCONNECT_CARD_CNF, OnDisconnectCnf, kRtkFromHandler),
    RtkRow(TDA_RESET_CARD_CNF, Ignore, nullptr),
    RtkRow(TDA_ANSWER_FROM_CARD_CNF, Ignore, nullptr),
    RtkRow(TDA_SET_CARD_CLOCK_CNF, Ignore, nullptr),
    RtkRow(TDA_SET_CARD_SLEEP_MODE_CNF, Ignore, nullptr),
    RtkRow(Timer(kPollingTimer), Ignore, nullptr),
    RtkRow(Timer(kSleepTimer), Ignore, nullptr),
    RtkDefaultRow(Keep, nullptr),
};
}  // namespace

extern "C" void sap_InitProcess(void) {
  RtkInitQueue(&g.queue);
  uint8_t instance = 0;
  Rtk05_3CreateProcessInstance(PID_SAP, &instance);
  g = Context{};
  RtkInitQueue(&g.queue);
  PowerOnValues();
  g.activated = false;
  g_sap_RealCardInUse.store(0);
  sap_ResetEmulator();
}

bool sap_CardActivated() { return g.activated; }
uint8_t sap_SearchStage() { return g.search_stage; }
