// The SIM access process's card answers and file requests: the SELECT
// answers, the requests on files, the PIN commands, the files-status walk,
// the search and the service-table fill, and the command answers.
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

// ---- SELECT answers ---------------------------------------------------------------


CardAnswer Parse(const RtkMessage* m) {
  // The returned data pointer aims into the message itself, so an answer must be used before its
  // message is released. An answer that is too short, or whose count does not fit, leaves through
  // the early returns with no pointer set here.
  CardAnswer a;
  if (m->length < sizeof(RtkMessage) + 2) return a;
  const auto* c = reinterpret_cast<const HsmcAnswerCnf*>(m);
  // Room is what the message really carries after its header and the two bytes before the data,
  // capped by the array, so a count larger than the block cannot lead to reads past its end.
  const size_t room = std::min<size_t>(m->length - sizeof(RtkMessage) - 2, sizeof(c->bytes));
  if (c->count < 2 || c->count > room) return a;
  a.data = c->bytes;
  // The status words are the last two of the counted bytes. With a count of 24, n is 22, the data
  // are bytes 0 to 21 and SW1 and SW2 are bytes 22 and 23; with a count of 2 there is no data.
  a.n = c->count - 2u;
  a.sw1 = c->bytes[a.n], a.sw2 = c->bytes[a.n + 1];
  return a;
}

// Accepts 90 00, 91 xx (done, with a toolkit command waiting) and 92 00 to 92 0F (done after
// internal retries, reported as a warning). 92 40 fails the range test and counts as an error; 9F
// xx is not accepted here either, since its data must first be fetched through OtherStatus.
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
  // Bytes 5 and 6 of the answer carry the file identifier. An unknown one is only reported; the
  // answer is still recorded under the index that was asked for.
  if (a.n >= 6) {
    const uint16_t id = static_cast<uint16_t>(a.data[4] << 8 | a.data[5]);
    if (id == 0 || sap_FileIndexOf(id) == kSimIdNotFound) din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefSelectId);
  }
  const bool walk = g.scan && !g.fill && g.request == MOBI_SAP_FILES_STATUS_REQ;
  // A directory updates the table and the current directory, then leaves, because the record
  // fields below describe an elementary file.
  if (index < kSimFirstEf) {
    sap_ApplySelectAnswer(index, a.data, a.n, g_sap_SimPhase.load(), nullptr);
    g.cur_dir = index;
    return;
  }
  g.cur_ef = index;
  // Positions count from 1, as in the GSM 11.11 tables, and a byte beyond the received answer
  // reads as 0, so a short answer is treated as a transparent file without records.
  auto at = [&](size_t n) -> uint8_t { return n >= 1 && n <= a.n ? a.data[n - 1] : 0; };
  const uint16_t size = static_cast<uint16_t>(at(3) << 8 | at(4));
  g.structure = at(14);
  if (g.structure == 0) {
    g.cur_len = size;
    g.records = 1;
  } else {
    // Byte 15 is the record length: a size of 1760 with 176-byte records gives 10 records. A
    // length of 0 gives 0 records instead of a division by zero, and the count is capped at 255 to
    // fit its byte.
    g.cur_len = at(15);
    g.records = at(15) != 0 ? static_cast<uint8_t>(std::min(size / at(15), 255)) : 0;
  }
  if (index == kSimEfImsi) g.cur_len = 9;
  if (index == kSimEfSms && g.records > kSmsRecordsMax) g.records = kSmsRecordsMax;
  // A table entry already known is left alone on an ordinary request; it is rewritten when its
  // validity is unknown, in a walk, or when the SELECT answer itself was wanted.
  if (sap_Validity(index) == kSimValidityUnknown || walk || g.select_expected) {
    MobiSapFileStatus entry{};
    const bool add = sap_ApplySelectAnswer(index, a.data, a.n, g_sap_SimPhase.load(), &entry);
    auto* fs = FsAnswer();
    // The capacity test stands before the append, so entries beyond kSapFilesStatusMax are dropped
    // and the count never passes the array here.
    if (walk && g.details && add && fs != nullptr && fs->count < kSapFilesStatusMax) fs->entries[fs->count++] = entry;
  }
  if (index == kSimEfPhase && g.read_phase) {
    // The phase is read by the READ BINARY that follows.
  }
}

// Fills the answer's length field once the SELECT answer gave the length.
void FillLength(const CardAnswer& a) {
  if (g.answer == nullptr) return;
  // Two limits apply: the read answer takes up to kSapAnswerDataMax bytes, while the record answer
  // below has a one-byte length field and is capped at 255.
  const uint16_t read_len = std::min<uint16_t>(g.cur_len, kSapAnswerDataMax);
  switch (g.request) {
    case MOBI_SAP_BINARY_READ_REQ: reinterpret_cast<MobiSapBinaryReadCnf*>(g.answer)->length = read_len; break;
    case MOBI_SAP_RECORD_READ_REQ:
      reinterpret_cast<MobiSapRecordData*>(g.answer)->length = static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 255));
      break;
    // For an enquiry the SELECT answer is the result, so its bytes are copied as the description,
    // cut to kSapDescriptionMax.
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
  // The request handler built the read before the SELECT answer was in, so its length is corrected
  // here. A current length of 300 is capped to 256, which the cast turns into 0x00, the P3 value
  // that asks the card for 256 bytes.
  if (ins == 0xB0 || ins == 0xB2) c->apdu[4] = static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 256));
  if (ins == 0xB2) c->apdu[3] = 0x04;
  if (ins == 0xDC) {
    // A cyclic file (structure 3) can only be updated in PREVIOUS mode, P1 0 and P2 3, so the
    // requested record number is dropped; other files keep it in P1 with absolute mode 4.
    if (g.structure == 3) c->apdu[2] = 0x00, c->apdu[3] = 0x03;
    else c->apdu[3] = 0x04;
  }
}

// ---- Requests on files -------------------------------------------------------------

const RtkTransition* CommandDone(const CardAnswer& a);
const RtkTransition* FsNext();

// Path selection for the request on file `i`: selects what changed.
const RtkTransition* RunPath(uint8_t i) {
  // A directory needs one SELECT at most. Its answer is awaited in WaitSelectEf, where OnSelectEf
  // sees the low index and takes sel_dir as the file; a directory that is already current gets the
  // prepared command at once.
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
  // The file lies in another directory, so two SELECTs are needed. The second is built now and
  // parked in second_select, and OnSelectDf sends it once the card has accepted the directory.
  if (d != g.cur_dir) {
    g.len_unknown = true;
    Free(g.second_select);
    g.second_select = NewSelect(i);
    g.sel_dir = d;
    SendApdu(NewSelect(d));
    return s_sap_WaitSelectDf;
  }
  // An enquiry and a table scan select the file even when it is current, because they need the
  // content of the SELECT answer and not just the selection.
  if (i != g.cur_ef || g.request == MOBI_SAP_FILE_ENQUIRE_REQ || g.scan) {
    g.len_unknown = true;
    SendApdu(NewSelect(i));
    return s_sap_WaitSelectEf;
  }
  // The file is still selected, so the length and structure kept from its last SELECT complete the
  // command without another exchange.
  CompleteApdu();
  SendPendingApdu();
  return s_sap_WaitCommand;
}

// A request with nothing after its header yields 0xFF, so no byte past the block is read.
uint8_t FileOf(const RtkMessage* m) { return m->length > sizeof(RtkMessage) ? RtkParams(m)[0] : 0xFF; }

// Checks that the request block holds `size` bytes.
bool Holds(const RtkMessage* m, size_t size) { return m->length >= size; }

// The request and the requester are stored before the first check, since Refuse takes the address
// and the error id from them. Each case then checks the block, prepares the confirmation and parks
// the command in g.apdu; RunPath decides what must be selected before it is sent.
const RtkTransition* FileRequest(RtkReceived* r) {
  RtkMessage* m = r->message;
  StartRequest();
  g.request = m->op;
  g.requester = m->tx;
  const uint8_t i = FileOf(m);
  g.file = i;
  // Relies on the message numbering: the confirmation of each request handled here has the
  // request's id plus 1.
  const RtkMessageId cnf = static_cast<RtkMessageId>(m->op + 1);
  if (i >= kSimFirstService) return Refuse(i, 0x94, 0x04);
  switch (m->op) {
    case MOBI_SAP_BINARY_READ_REQ:
      Prepare(cnf, sizeof(MobiSapBinaryReadCnf), m->tx);
      g.apdu = NewApdu(0xB0, 0, 0, static_cast<uint8_t>(std::min<uint16_t>(g.cur_len, 256)));
      break;
    case MOBI_SAP_BINARY_UPDATE_REQ: {
      const auto* q = reinterpret_cast<const MobiSapBinaryUpdateReq*>(m);
      // The fixed part is checked first, so the length is read only when the block holds it; then
      // the data it announces must fit too. A length of 256 or more is refused because P3 is one
      // byte.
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
      // Length and P3 are provisional, taken from the file selected last. FillLength and
      // CompleteApdu replace them if a SELECT comes first.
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
      // The value to add is exactly three bytes, as the INCREASE command demands; another length
      // is refused before anything is prepared.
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
        // The pattern is kept with its length in front, the form SendSeek takes it in, because the
        // request block may be gone by the time the searches are sent.
        g.pattern[0] = q->path_length;
        std::memcpy(g.pattern + 1, q->path, q->path_length);
        g.search = true;
        g.search_count = 0;
        g.found = 0;
        // The first search tries whether the card can return record numbers. The request is held
        // so that OnSearchAnswer can run it again from the start if the card refuses that form.
        if (g.search_stage == 2) {
          g.search_stage = 3;
          RtkHoldMemory(m);
          Free(g.held);
          g.held = m;
        }
      }
      // The current directory is described by STATUS, which returns the data of the selected
      // directory without selecting it again.
      if (i < kSimFirstEf && i == g.cur_dir) g.apdu = NewApdu(0xF2, 0, 0, kDfStatusLength);
      break;
    }
    case MOBI_SAP_FILE_INVALIDATE_REQ:
      Prepare(cnf, 12, m->tx);
      // Only a mark for CommandDone, which changes the file's validity in the table after the card
      // has confirmed the command.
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
  // The confirmations of file requests carry the file index in their first parameter byte, so it
  // is set once here for all cases.
  if (g.answer != nullptr) RtkParams(g.answer)[0] = i;
  return RunPath(i);
}

// ---- PIN commands ---------------------------------------------------------------------

bool DigitsOrPad(const uint8_t* code, int from, int to, bool pad) {
  // The range is half open: 4 to 8 checks code[4] to code[7]. Padding counts as valid only where
  // the caller allows it.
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
  // Change and unblock carry a second code, so their block must reach to the end of new_code; the
  // others need to hold only what lies before it.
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
  // With a single code the second half of the buffer stays unset; P3 of 8 keeps it out of the
  // command.
  if (two_codes) std::memcpy(data + 8, q->new_code, 8);
  switch (m->op) {
    case MOBI_SAP_PIN_VERIFY_REQ: g.apdu = NewApdu(0x20, 0, q->chv, 8, data); break;
    case MOBI_SAP_PIN_ENABLE_REQ: g.apdu = NewApdu(0x28, 0, 1, 8, data); break;
    case MOBI_SAP_PIN_DISABLE_REQ: g.apdu = NewApdu(0x26, 0, 1, 8, data); break;
    case MOBI_SAP_PIN_CHANGE_REQ: g.apdu = NewApdu(0x24, 0, q->chv, 16, data); break;
    // UNBLOCK numbers the codes differently from the other commands: CHV1 is addressed with P2 0,
    // while CHV2 keeps 2.
    default: g.apdu = NewApdu(0x2C, 0, q->chv == 1 ? 0 : q->chv, 16, data); break;
  }
  std::memset(data, 0, sizeof data);
  // Forgets the selection, so the next request on a file selects its directory and file afresh.
  g.cur_dir = g.cur_ef = kNone;
  SendPendingApdu();
  return s_sap_WaitCommand;
}

// ---- Files status, search, service-table fill -------------------------------------------

const MobiSapFilesStatusReq* HeldFs() { return reinterpret_cast<const MobiSapFilesStatusReq*>(g.held); }

// Takes the smallest of the announced count, the answer's capacity and the items the block really
// holds. The subtraction needs a block that reaches at least to the items, which FilesStatus
// checks before it holds the request.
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
    // The queue is looked at before each file, so authentication waits for one file at most and
    // not for the whole walk. Only the request at the head of the queue is considered.
    if (auto* first = static_cast<RtkMessage*>(RtkPeekQueue(&g.queue));
        first != nullptr && first->op == MOBI_SAP_RUN_GSM_ALGO_REQ) {
      RtkRemoveQueued(&g.queue, first);
      g.fs_interrupted = true;
      RtkRepostMessage(first);
      // The walk's own request goes into the queue, and EndRequest reposts it later. The held and
      // answer pointers are then cleared, because the next request would otherwise free blocks
      // that the queue and fs_saved now keep; g.walk stays as it is and marks where to resume.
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
    // Skips indexes without a real file, and files already known to be missing unless details are
    // wanted; those are tried on the card again.
    if (i >= kSimFirstService || i >= kSimFileCount || (sap_Presence(i) == kSimMissing && !wanted)) {
      ++g.walk;
      continue;
    }
    g.details = wanted;
    g.file = i;
    // The position moves on before the card answers, so while an answer is awaited the item in
    // progress is at walk - 1, which FsMissing relies on.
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
    // With the directory already right, the SELECT is itself the command: CommandDone records its
    // answer and calls back here. After a directory change the same happens through OnSelectEf.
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
    // The entry joins the not-found mark with the low five bits of the item's details byte, and
    // the status words tell the requester why.
    e.kind = static_cast<uint8_t>(kSapKindNotFound | (details & 0x1F));
    e.u.sw.sw1 = sw1, e.u.sw.sw2 = sw2;
  }
  if (i < kSimFirstEf) sap_FlagMissing(i, true);
  return FsNext();
}

// Starts a walk or resumes an interrupted one. The request is held because its item list is read
// again after each card answer.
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
  // The saved answer is taken back with its entries and g.walk is not reset: a walk interrupted
  // before item 3 goes on with item 3.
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
  // Other files have no table to fill; they are reported but still get the normal confirmation,
  // without any card access.
  if (i != kSimEfSst && i != kSimEfCphsInfo) {
    din3_0GeneralDefense(DIN3_NO_BLOCKING, kSapDefFillFile);
    SendPrepared();
    return EndRequest();
  }
  // The scan flag makes RunPath select the file even if it is current, and the fill flag keeps the
  // answers out of the files-status walk and leads the data to the table in CommandDone.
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
  // P2 holds the search type in its high half and the start in its low half. Normally the first
  // search sends 0x10 and the following ones 0x12, continuing after the last match; once the card
  // has refused record numbers (stage 0) they are 0x00 and 0x02.
  const uint8_t type = g.search_stage == 0 ? 0 : 1;
  const uint8_t p2 = static_cast<uint8_t>((first ? 0 : 2) + 16 * type);
  Free(g.seek);
  SendApdu(NewApdu(0xA2, 0, p2, g.pattern[0], g.pattern + 1));
  return s_sap_WaitSearch;
}

const RtkTransition* SearchDone() {
  if (auto* e = reinterpret_cast<MobiSapFileEnquireCnf*>(g.answer)) e->matches = g.found;
  g.search = false;
  // A search that ended without the card refusing the record-number form proves that the form
  // works, so later searches need not hold their request.
  if (g.search_stage == 3) g.search_stage = 1;
  Free(g.held);
  SendPrepared();
  return EndRequest();
}

const RtkTransition* OnSearchAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  const uint8_t phase = g_sap_SimPhase.load();
  if (a.sw1 == 0x90 && a.sw2 == 0x00) {
    // With record numbers a returned 0 means no further match. Without them, or without data,
    // success alone counts as a match.
    if (g.search_stage == 0 || a.n == 0 || a.data[0] != 0x00) {
      ++g.found;
      if (g.search_stage == 3) g.search_stage = 1;
    } else {
      return SearchDone();
    }
    ++g.search_count;
    // The number of records bounds the repeats, so a card that keeps reporting matches cannot keep
    // the search going for ever.
    if (g.search_count >= g.records) return SearchDone();
    return SendSeek(false);
  }
  // 6B on the trial search means the card rejects the P2 value. The stage drops to 0 and the held
  // request is sent to SAP again with its first sender, so it runs anew in the plain form and the
  // answer still reaches the requester.
  if (a.sw1 == 0x6B && g.search_stage == 3 && g.held != nullptr) {
    g.search_stage = 0;
    RtkMessage* again = g.held;
    g.held = nullptr;
    Free(g.answer);
    g.search = false;
    RtkSendMsgToProcessExt(again->tx, kSap, again->op, again);
    return s_sap_Ready;
  }
  // Pattern not found is the normal end of a search, answered with the matches counted so far. A
  // phase 1 card may report it with 6B or 94 02 as well.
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
      // The first byte of the phase file sets the phase that later decisions use; clearing
      // read_phase makes this happen once.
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
      // The card returns the new record followed by the value added. With a record length of 3 and
      // 6 bytes received, only the first 3 are copied.
      const size_t n = std::min<size_t>({a.n, g.cur_len, sizeof(c->record)});
      c->record_length = static_cast<uint8_t>(n);
      std::memcpy(c->record, a.data, n);
      break;
    }
    case MOBI_SAP_RUN_GSM_ALGO_REQ: {
      auto* c = reinterpret_cast<MobiSapRunGsmAlgoCnf*>(g.answer);
      // The answer is the 4-byte SRES followed by the 8-byte Kc; with fewer than 12 bytes neither
      // is copied.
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
      // Without data the length stays as OtherStatus may have set it from the card's status word.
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
  // Kept for EndRequest, which fetches the waiting toolkit command when SW1 is 91.
  g.sw1 = a.sw1, g.sw2 = a.sw2;
  // This answer checks whether the same card is still there: its file identifier must match the
  // directory believed current. An answer under 6 bytes gives identifier 0.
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
  // The confirmation is held back until STATUS has been answered, and the status words of that
  // answer are then the ones EndRequest looks at.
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
      // SW2 gives the length of the waiting data, where 0 stands for 256: 9F 00 announces 256
      // bytes and 9F 10 announces 16.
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
  // When a directory's SELECT failed, the error must name that directory and not the file that was
  // asked for.
  if (state == s_sap_WaitSelectDf || (g.sel_dir != kNone && g.cur_dir != g.sel_dir && state == s_sap_WaitSelectEf &&
                                      g.file < kSimFirstEf)) {
    file = static_cast<uint8_t>(g.sel_dir);
  }
  if (a.sw1 == 0x94 && a.sw2 == 0x04) {
    // A card without the phase file is taken as phase 1.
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
  // In a walk any other failure also becomes a not-found entry, so one bad file does not end the
  // walk.
  if (walk) return FsMissing(a.sw1, a.sw2);
  return Refuse(file, a.sw1, a.sw2);
}

const RtkTransition* OnSelectDf(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  const uint8_t d = static_cast<uint8_t>(g.sel_dir);
  // For a directory already in the table, 9F is enough and its description is not fetched, which
  // saves a GET RESPONSE. Otherwise OtherStatus fetches it and the answer comes back to this
  // state.
  if (Success(a) || (a.sw1 == 0x9F && sap_Validity(d) != kSimValidityUnknown)) {
    if (Success(a)) RecordSelect(d, a);
    g.cur_dir = d;
    // Selecting a directory ends the selection of any file, so the old one must not be taken as
    // current.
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
  // A request on a directory also waits in this state; its entry is then the directory just
  // selected.
  const uint8_t i = g.file < kSimFirstEf ? static_cast<uint8_t>(g.sel_dir) : g.file;
  if (g.scan && !g.fill) {
    RecordSelect(i, a);
    return FsNext();
  }
  RecordSelect(i, a);
  if (g.len_unknown || g.select_expected) FillLength(a);
  g.len_unknown = false;
  // The SELECT answer is all an enquiry needs. With a pattern the search starts now, as SEEK works
  // on the selected file; otherwise the answer goes out.
  if (g.request == MOBI_SAP_FILE_ENQUIRE_REQ) {
    g.select_expected = false;
    g.sw1 = a.sw1, g.sw2 = a.sw2;
    if (g.search) return SendSeek(true);
    SendPrepared();
    return EndRequest();
  }
  // The length and structure are known only now, so the parked command is completed just before it
  // is sent.
  CompleteApdu();
  SendPendingApdu();
  return s_sap_WaitCommand;
}

const RtkTransition* OnCommandAnswer(RtkReceived* r) {
  const CardAnswer a = Parse(r->message);
  if (!Success(a)) return OtherStatus(a, s_sap_WaitCommand);
  return CommandDone(a);
}

}  // namespace sap_detail
