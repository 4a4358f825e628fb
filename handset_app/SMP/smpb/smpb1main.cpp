// SMPB's process: the two instances, the start-up scan of the ten contact
// folders, the list status and services answers, the reads, deletes and
// saves of contacts through SPA, and the refused call-list requests. One
// request is served at a time; the busy states save the others.

#include <cstring>
#include <mutex>
#include <string>

#include "handset_app/PROT/spv/mea/mea_messages.h"
#include "handset_app/PROT/spv/spa/spa_messages.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/PROT/spv/upv/upv_msg.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/SMP/smc/smc_process.h"
#include "handset_app/SMP/smpb/smpb_process.h"
#include "handset_app/SMP/smpb/smpb_server.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/trace/trace.h"

namespace smpb_proc {

// The state both instances share: the origin of the request in hand, copies of the read, delete
// and save requests, the table place being worked on, and the file bytes. A handler fills it,
// sends a request to SPA and returns a busy state; the confirmation handler picks the work up
// again from here. The v_smb_ tables lie outside it and are guarded by smb_TableLock.
Server g;

void Trace(const char* name) { upv2_0SpvTrace("\tFunction SMPB called : %s", name); }

// A null block, as after a failed allocation, is dropped: no message goes out, but the caller's
// state change still takes place.
void Send(uint8_t instance, uint8_t pid, RtkMessageId id, void* block) {
  if (block != nullptr) Rtk05_2SendMsgToProcess(RtkAddress(0, kPid), RtkAddress(instance, pid), id, block);
}
void Answer(RtkMessageId id, void* block) {
  // The instance sits in the high four bits of the stored sender byte, so 0x10 answers instance 1.
  // The origin must have been stored by upv0_30StoreRcvMsg before, or the answer goes to an
  // earlier requester.
  Send(static_cast<uint8_t>(g.origin.sender_instance >> 4), g.origin.sender_pid, id, block);
}
// The returned state ends the server, so callers return it at once and send nothing after it.
const RtkTransition* ConfirmShutDown() {
  Send(0, PID_MEA, MAPI_MEA_SHUT_DOWN_APPLI_CNF, New<RtkMessage>());
  return s_smb_End;
}

// ---- Start-up ------------------------------------------------------------------

void ScanFolder(unsigned folder) {
  // The lock is taken for one file at a time inside the callback, not over the whole folder, so
  // instance 0 can reach the tables between two files.
  smc_ReadFolderFiles(smb_FolderPath(folder), kSmbFileMaxSize, [](const uint8_t* data, size_t length) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (smb0_3FileInitialisation(data, length) && length >= 6) {
      // The LUID is stored high byte first at offsets 4 and 5: the bytes 0x01 and 0x2C give 300.
      // The length test in the condition above keeps this read inside the data.
      const uint16_t luid = static_cast<uint16_t>(data[4] << 8 | data[5]);
      // kSmbNone is the "no entry" value and must not count as the highest LUID.
      if (luid > g.highest_luid && luid != kSmbNone) g.highest_luid = luid;
    }
  });
}

// Starts the scan by a message to instance 1, so that instance 0 does not block on the file reads.
// The card indication only sets mms_client here; OwnCardDone starts the client later. Another
// triggering event starts the scan without setting it.
const RtkTransition* smb1_SimCardInd(RtkReceived* r) {
  Trace("smb1_SimCardInd");
  if (r->kind == kRtkReceivedMessage && r->message->op == APPI_ACC_SIM_CARD_IN_IND) g.mms_client = true;
  auto* q = static_cast<uint8_t*>(RtkGetMemory(12));
  // The four bytes after the eight-byte head are cleared, as fresh memory has no defined content.
  if (q != nullptr) std::memset(q + 8, 0, 4);
  Send(1, kPid, MOBI_FMM_MGF_INIT_REQ, q);
  return nullptr;
}
// Instance 1: the ten folders, then the end of the scan to instance 0.
const RtkTransition* smb1_FolderScan(RtkReceived*) {
  Trace("smb1_FolderScan");
  for (unsigned k = 0; k < kSmbFolders; ++k) ScanFolder(k);
  Rtk05_2SendMsgToProcess(RtkAddress(1, kPid), RtkAddress(0, kPid), MOBI_FMM_MGF_INIT_CNF, New<RtkMessage>());
  return s_smb_ScanDone;
}

// The caller holds smb_TableLock. A mask other than kSmbMaskOwn gets the contacts' figures, and
// the manual total is the same for both lists.
void FillListStatus(uint16_t mask, SmbListStatusCnf* c) {
  const uint8_t list = mask == kSmbMaskOwn ? kSmbListOwn : kSmbListContacts;
  c->mask = mask;
  c->count = v_smb_ListStatus[list].count;
  c->ucs2_count = v_smb_ListStatus[list].ucs2_count;
  c->manual = gv_Total_Man_Added;
}
void FillServices(SmbServicesCnf* c) {
  c->five = 5;
  // Services go in pairs to lists 0, 1 and 2. With only list 0 available the six values are 2, 2,
  // 33, 33, 33, 33.
  const uint8_t lists[6] = {0, 0, 1, 1, 2, 2};
  for (int i = 0; i < 6; ++i) c->services[i] = v_smb_ListStatus[lists[i]].status == kSmbStatusAvailable ? 2 : 33;
}

void ServicesInd() {
  auto* s = New<SmbServicesCnf>();
  if (s != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillServices(s);
  }
  Send(0, PID_MMI, MAPI_SMPB_SERVICES_IND, s);
}
void SyncChange(uint16_t luid, uint8_t change);

// Stays null until smb_SetPushInboxRebuild is called, so it is tested before use.
void (*push_inbox_rebuild)() = nullptr;

// Sets the flag and uses it in the same step, where smb1_SimCardInd leaves it for the end of the
// start-up.
const RtkTransition* smb1_SimCardInIdle(RtkReceived*) {
  Trace("smb1_SimCardInIdle");
  g.mms_client = true;
  smb4_302InitializeMmsClient();
  return nullptr;
}

// The flag works once: it is cleared before the request goes out, so a further call without a new
// card indication sends no second one. The inbox rebuild below does not depend on the flag and
// runs on each call where it is set.
void smb4_302InitializeMmsClient() {
  if (g.mms_client) {
    // The messaging controller starts its engine at this request (12 bytes,
    // no parameters).
    g.mms_client = false;
    auto* q = static_cast<uint8_t*>(RtkGetMemory(sizeof(RtkMessage) + 4));
    if (q != nullptr) std::memset(q + sizeof(RtkMessage), 0, 4);
    Send(0, PID_MMS, MAPI_MMSCTR_DAL_INIT_REQ, q);
  }
  // The push-message inbox menu is the WAP module's.
  if (push_inbox_rebuild != nullptr) push_inbox_rebuild();
}

// The own card is there (or could not be made): list 1's status, its list
// status and the services to the MMI; the server is idle. The messaging
// client starts once the card is there or its creation was confirmed.
const RtkTransition* OwnCardDone(bool available, bool startClient) {
  {
    // This block ends before the indications below, because ListStatusInd and ServicesInd take the
    // same non-recursive mutex and would deadlock inside it.
    std::lock_guard<std::mutex> lock(smb_TableLock);
    v_smb_ListStatus[kSmbListOwn].status = available ? kSmbStatusAvailable : kSmbStatusStarting;
  }
  // A shut-down asked for during the start-up was only noted; it is confirmed here in place of the
  // indications.
  if (g.shut_down) return ConfirmShutDown();
  ListStatusInd(kSmbMaskOwn);
  ServicesInd();
  if (startClient) smb4_302InitializeMmsClient();
  return s_smb_Idle;
}

const RtkTransition* smb1_ScanEnd(RtkReceived*) {
  Trace("smb1_ScanEnd");
  bool own = false;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    // The index is sorted before the contacts are declared available, so that positions given out
    // from then on follow the sorted order.
    smb2_SortOrderIndex();
    v_smb_ListStatus[kSmbListContacts].status = kSmbStatusAvailable;
    // Copied under the lock, since the decision below is made after its release.
    own = v_smb_OwnCardIndex != kSmbNone;
  }
  if (g.shut_down) return ConfirmShutDown();
  ListStatusInd(kSmbMaskContacts);
  if (own) return OwnCardDone(true, true);
  // No own card: an empty one (LUID 0, kind 1) is created.
  SmartRecord card;
  std::memset(card.b, 0, sizeof card.b);
  // Follows the memset, which would otherwise leave 0 in the TonNpi byte of the slots.
  for (size_t k = 0; k < kSmbSlots; ++k) card.b[kSmbSlotSize * k + kSmbSlotTonNpi] = 0xFF;
  card.b[kSmbKind] = 1;
  // WriteFile returns 255 when the request has gone to SPA. With another value no confirmation
  // will come, so waiting in s_smb_OwnCard would never end; the server goes idle with list 1 still
  // starting up.
  if (WriteFile(&card, kSmbOwnCardLuid, true) != 255) return OwnCardDone(false, false);
  return s_smb_OwnCard;
}
const RtkTransition* smb0_6CreateOwnCardCnf(RtkReceived*) {
  Trace("smb0_6CreateOwnCardCnf");
  SmartRecord record;
  // g.file still holds the bytes that were sent to SPA. They are decoded as a check and then filed
  // through the same function as a scanned file, so a created card and a found one reach the
  // tables in the same way.
  bool filed = smb2_13EncodingFmmToMapi(g.file, g.file_length, &record) == kSmbEncoded;
  if (filed) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    // The file may be accepted and still not be taken as the own card, so the index is tested as
    // well.
    filed = smb0_3FileInitialisation(g.file, g.file_length) && v_smb_OwnCardIndex != kSmbNone;
  }
  if (filed && !g.shut_down) {
    auto* m = New<SmbSynchroInd>();
    if (m != nullptr) m->luid = kSmbOwnCardLuid, m->change = kSmbChangeCreated;
    // Sent directly: SyncChange announces a change only when the stored request came from the MMI,
    // and no request stands behind this card.
    Send(0, PID_ATPCTM, MAPI_SMPB_SYNCHRO_CHANGE_RECORD_IND, m);
  }
  return OwnCardDone(filed, true);
}
const RtkTransition* smb0_7CreateOwnCardErr(RtkReceived*) {
  Trace("smb0_7CreateOwnCardErr");
  return OwnCardDone(false, false);
}
// Confirms at once only when idle. In a busy state the flag is left for the handler that ends the
// work, which calls ConfirmShutDown itself; a new path back to s_smb_Idle must test the flag too.
const RtkTransition* smb1_ShutDownReq(RtkReceived*) {
  Trace("smb1_ShutDownReq");
  g.shut_down = true;
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(kPid, &state);
  if (state == s_smb_Idle) return ConfirmShutDown();
  return nullptr;
}

// ---- Requests ------------------------------------------------------------------

const RtkTransition* smb1_ServicesReq(RtkReceived* r) {
  // Keeps the sender for Answer. Handlers that reply with Answer do this before their first
  // possible reply.
  upv0_30StoreRcvMsg(r, &g.origin);
  auto* c = New<SmbServicesCnf>();
  if (c != nullptr) FillServices(c);
  Answer(MAPI_SMPB_SERVICES_CNF, c);
  return nullptr;
}
const RtkTransition* smb1_ListStatusReq(RtkReceived* r) {
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbListStatusReq q{};
  // Copies no more than the message holds and no more than the structure takes. Fields missing
  // from a short message stay 0, and surplus bytes are dropped.
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  // An exact comparison: a mask naming both lists at once is refused, although a read may name
  // several.
  if (q.mask != kSmbMaskContacts && q.mask != kSmbMaskOwn) {
    auto* e = New<SmbListStatusErr>();
    if (e != nullptr) e->mask = q.mask, e->error_class = kSmbErrorClass, e->cause = kSmbCauseMask;
    Answer(MAPI_SMPB_LIST_STATUS_ERR, e);
    return nullptr;
  }
  auto* c = New<SmbListStatusCnf>();
  if (c != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillListStatus(q.mask, c);
  }
  Answer(MAPI_SMPB_LIST_STATUS_CNF, c);
  return nullptr;
}

// The line of a request: a 1-based position, or a LUID in mode 10.
uint16_t FindLine(uint16_t mask, uint16_t position, uint8_t mode, uint16_t* at) {
  // The caller holds the table lock. For the own card the position and mode are ignored, and the
  // result is kSmbNone when there is no card. For contacts, *at receives the 0-based place in the
  // order index and is left alone when nothing is found.
  if (mask == kSmbMaskOwn) {
    *at = 0;
    return v_smb_OwnCardIndex;
  }
  const uint16_t count = v_smb_ListStatus[kSmbListContacts].count;
  if (mode == kSmbModeByLuid) {
    // The order index is sorted for display, not by LUID, so it is searched from the start; the
    // second bound keeps the loop inside the array.
    for (uint16_t i = 0; i < count && i < kSmbIndexSize; ++i) {
      SpctLine* l = nullptr;
      if (smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[i], &l) == kSpctOk && l->luid == position) {
        *at = i;
        return v_smb_SMPBIT[i];
      }
    }
    return kSmbNone;
  }
  // Positions count from 1: position 3 reads entry 2, and 0 or a value above the count finds
  // nothing.
  if (position == 0 || position > count) return kSmbNone;
  *at = static_cast<uint16_t>(position - 1);
  return v_smb_SMPBIT[position - 1];
}
// The LUID and file length of a line.
bool LineFile(uint16_t line, uint16_t* luid, uint16_t* length) {
  SpctLine* l = nullptr;
  // On failure the outputs are not written, so callers test the result first.
  if (smc0_3ReadSPCTbyIndex(line, &l) != kSpctOk) return false;
  *luid = l->luid, *length = l->key2;
  return true;
}

// A change announced to the synchronisation client.
void SendChange(uint16_t luid, uint8_t change) {
  auto* m = New<SmbSynchroInd>();
  if (m != nullptr) m->luid = luid, m->change = change;
  Send(0, PID_ATPCTM, MAPI_SMPB_SYNCHRO_CHANGE_RECORD_IND, m);
}
// The same when the MMI asked for the change.
void SyncChange(uint16_t luid, uint8_t change) {
  // Changes asked for by another process, the synchronisation client among them, are not
  // announced, so that client is not told of its own changes.
  if (g.origin.sender_pid != PID_MMI) return;
  auto* m = New<SmbSynchroInd>();
  if (m != nullptr) m->luid = luid, m->change = change;
  Send(0, PID_ATPCTM, MAPI_SMPB_SYNCHRO_CHANGE_RECORD_IND, m);
}
// Takes the table lock itself, so it must not be called while the lock is held.
void ListStatusInd(uint16_t mask) {
  auto* l = New<SmbListStatusCnf>();
  if (l != nullptr) {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    FillListStatus(mask, l);
  }
  Send(0, PID_MMI, MAPI_SMPB_LIST_STATUS_IND, l);
}

// In coding 2 the second byte is the character count; in the others the text ends at a zero byte.
bool TextEmpty(const SmbReadReq& q) { return q.coding == 2 ? q.text[1] == 0 : q.text[0] == 0; }
std::string Text8(const SmbReadReq& q) {
  // strnlen stops at the end of the array, as a text that fills it has no closing zero.
  return std::string(reinterpret_cast<const char*>(q.text), strnlen(reinterpret_cast<const char*>(q.text), sizeof q.text));
}

// Also called with the table lock held, from StartRead and ReadGoOn, so nothing here may take that
// lock. The request's own mask, position, text and mode are sent back so that the requester can
// match the error.
const RtkTransition* ReadFails(uint8_t cause) {
  auto* e = New<SmbReadErr>();
  if (e != nullptr) {
    e->mask = g.read.mask, e->position = g.read.position;
    std::memcpy(e->text, g.read.text, sizeof e->text);
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.read.mode;
  }
  Answer(MAPI_SMPB_READ_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}

// Runs the read's search from g.position in the list g.lists[g.at], then in
// the later lists from their start; the found line's file goes to g.luid and
// g.file_length. Called under the table lock.
bool SearchRead() {
  const SmbReadReq& q = g.read;
  const std::string text = Text8(q);
  // A list without a result hands over to the next, starting at its position 0. When true is
  // returned, g.at and g.position still point at the hit, and ReadGoOn continues from them.
  for (; g.at < g.list_count; ++g.at, g.position = 0) {
    const uint8_t list = g.lists[g.at];
    SpctLine* line = nullptr;
    uint8_t result = kSmbNotFound;
    v_smb_SMPBITIndex = g.position;
    switch (g.search) {
      case Search::kPosition:
        // The own list has one entry or none: the comparison yields 1 or 0 as its count, so only
        // position 0 passes, and only when the card exists.
        if (g.position < (list == kSmbListOwn ? (v_smb_OwnCardIndex != kSmbNone) : v_smb_ListStatus[list].count)) {
          const uint16_t index = list == kSmbListOwn ? v_smb_OwnCardIndex : v_smb_SMPBIT[g.position];
          if (smc0_3ReadSPCTbyIndex(index, &line) == kSpctOk) result = kSmbFound;
        }
        break;
      case Search::kLuid: {
        uint16_t at = 0;
        // In this search q.position carries the LUID, not a place; the place found is written to
        // g.position for the answer.
        const uint16_t index = FindLine(list == kSmbListOwn ? kSmbMaskOwn : kSmbMaskContacts, q.position, kSmbModeByLuid, &at);
        if (index != kSmbNone && smc0_3ReadSPCTbyIndex(index, &line) == kSpctOk) {
          result = kSmbFound;
          g.position = at;
        }
        break;
      }
      case Search::kAlpha: {
        uint8_t key[kSmbKeySize];
        const uint8_t key_result = smb2_28ComputeAlphaSearch(q.coding, q.text, key);
        // The character count comes from the text's second byte in coding 2 and from the text's
        // length otherwise.
        const uint8_t chars = q.coding == 2 ? q.text[1] : static_cast<uint8_t>(text.size());
        // This helper and the two below receive g.position by address: it is the place to start
        // from and, on a hit, the place found.
        result = smb4_200ManageAlphaResearch(q.mode, key, key_result, chars, &g.position, &line, list);
        break;
      }
      case Search::kDigit:
        result = smb4_201ManageDigitResearch(text.c_str(), &g.position, &line, list);
        break;
      case Search::kPhone:
        result = smb4_202ManagePhoneResearch(text.c_str(), &g.position, &line, list);
        // Copied because the comparison with the full number has to wait for the file:
        // NumberMatches needs these slot marks when SPA's answer arrives.
        std::memcpy(g.matched, v_smb_SlotMatch, sizeof g.matched);
        break;
    }
    if (result == kSmbFound && line != nullptr) {
      // key2 of a table line is the length of the record's file; ReadFound asks SPA for that many
      // bytes.
      g.luid = line->luid, g.file_length = line->key2;
      return true;
    }
  }
  return false;
}
// Asks SPA for the found record's file.
const RtkTransition* ReadFound() {
  auto* q = New<SpaReadReq>();
  if (q == nullptr) return ReadFails(kSmbCauseFile);
  // The name is built in a shared place that smb_CurrentFileName returns, so it is copied right
  // after, before another name is generated.
  smb4_301GenerateFileName(g.luid);
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->size = g.file_length;
  q->application = smb_Volume(g.luid);
  q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_READ_REQ, q);
  return s_smb_Read;
}
// The next candidate of a search after the current one, or the end.
const RtkTransition* ReadGoOn() {
  // A position or a LUID names one record, so there is no further candidate to try.
  if (g.search == Search::kPosition || g.search == Search::kLuid) return ReadFails(kSmbCauseNotFound);
  // kSmbNone as position means that nothing is left in this list, so the search moves to the start
  // of the next one. Otherwise it resumes one place after the rejected record, which would be
  // found again without the step.
  if (g.position == kSmbNone) ++g.at, g.position = 0;
  else ++g.position;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (!SearchRead()) return ReadFails(kSmbCauseNotFound);
  }
  return ReadFound();
}
// Returns null when a record was found and the caller should go on to ReadFound; otherwise the
// error has been answered and the value is the next state.
const RtkTransition* StartRead() {
  SmbReadReq& q = g.read;
  const bool empty = TextEmpty(q);
  std::lock_guard<std::mutex> lock(smb_TableLock);
  if (!smb4_32TestRequestCorrect(SmbRequest::kRead, q.mask, q.position, q.mode, empty)) return ReadFails(kSmbCauseCheck);
  g.list_count = static_cast<uint8_t>(smb_ListsOf(q.mask, g.lists));
  g.at = 0;
  const bool single = g.list_count == 1;
  // Turns a 1-based position into an index: 5 becomes 4. Position 0 stays 0 instead of wrapping to
  // 65535, and a LUID is kept as it is.
  uint16_t p = (q.position != 0 && q.mode != kSmbModeByLuid) ? static_cast<uint16_t>(q.position - 1) : q.position;
  // The order of the tests matters. LUID, position and alphabetic searches need a single list,
  // while mode 9 works on several. What is left is a phone search: mode 3 on one list is
  // alphabetic, but on two lists it becomes a phone search.
  if (single && q.mode == kSmbModeByLuid) g.search = Search::kLuid;
  else if (single && q.mode == kSmbModeByPosition && empty) g.search = Search::kPosition;
  else if (q.mode == 9) g.search = Search::kDigit;
  else if (single && q.mode >= 2 && q.mode <= 7) g.search = Search::kAlpha;
  else g.search = Search::kPhone;
  const uint16_t count = v_smb_ListStatus[g.lists[0]].count;
  if (g.lists[0] == kSmbListOwn && g.search != Search::kPosition) p = 0;  // the own card: from its start
  // A start beyond the first list falls back to its beginning: with 20 entries, index 24 becomes
  // 0. A LUID is exempt, as it is no index and may well exceed the count.
  if (p >= count && g.search != Search::kLuid) p = 0;
  g.position = p;
  if (!SearchRead()) return ReadFails(kSmbCauseNotFound);
  return nullptr;
}
const RtkTransition* smb1_ReadReq(RtkReceived* r) {
  Trace("smb1_5ReadSmartReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  // Clears what an earlier read left, so that a short message does not inherit its fields.
  std::memset(&g.read, 0, sizeof g.read);
  std::memcpy(&g.read, r->message, r->message->length < sizeof g.read ? r->message->length : sizeof g.read);
  if (const RtkTransition* done = StartRead()) return done;
  return ReadFound();
}
// The previous or next position's read; out of range, a defence and no answer.
const RtkTransition* ReadStep(RtkReceived* r, int step) {
  SmbReadReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  // At these ends the step would wrap, 0 to 65535 or 65535 to 0, and read an unrelated place.
  const bool edge = step < 0 ? q.position == 0 : q.position == 0xFFFF;
  if (edge || !TextEmpty(q)) {
    din3_0GeneralDefense(1, step < 0 ? kSmbDefReadPrevious : kSmbDefReadNext);
    return nullptr;
  }
  // Stored only after the check, so a refused step changes neither the origin nor the saved read.
  upv0_30StoreRcvMsg(r, &g.origin);
  g.read = q;
  // The stepped position goes through the whole of StartRead: next after 4 becomes 5, which is
  // index 4.
  g.read.position = static_cast<uint16_t>(q.position + step);
  if (const RtkTransition* done = StartRead()) return done;
  return ReadFound();
}
const RtkTransition* smb1_ReadPrevReq(RtkReceived* r) {
  Trace("smb1_6ReadPrevSmartReq");
  return ReadStep(r, -1);
}
const RtkTransition* smb1_ReadNextReq(RtkReceived* r) {
  Trace("smb1_7ReadNextSmartReq");
  return ReadStep(r, +1);
}
// True when a matched slot of the record holds the searched number (each
// without its first '+').
bool NumberMatches(const SmartRecord& record) {
  // Both sides lose their '+', so "+4930" and "4930" are equal; beyond that the whole number must
  // agree.
  const std::string searched = smb4_17RemovePlusChar(Text8(g.read).c_str());
  for (size_t j = 0; j < kSmbSlots; ++j) {
    if (!g.matched[j]) continue;
    // One byte longer than the slot and zeroed, so a number that fills the slot still ends in a
    // zero.
    char slot[kSmbSlotTextSize + 1] = {};
    std::memcpy(slot, record.b + kSmbSlotSize * j + kSmbSlotText, kSmbSlotTextSize);
    if (smb4_17RemovePlusChar(slot) == searched) return true;
  }
  return false;
}
const RtkTransition* smb1_ReadCnf(RtkReceived* r) {
  auto* c = reinterpret_cast<SpaReadCnf*>(r->message);
  SmartRecord record;
  const bool ok = c->data != nullptr && smb2_13EncodingFmmToMapi(c->data, c->length, &record) == kSmbEncoded;
  // The buffer is released here on success and failure alike, but only after the decoding that
  // reads it. The pointer is then cleared so that the message keeps no address of released memory.
  if (c->data != nullptr) RtkReleaseMemory(c->data);
  c->data = nullptr;
  // Under shut-down even a good record is answered as an error, because ReadFails also confirms
  // the shut-down.
  if (g.shut_down) return ReadFails(kSmbCauseShutDown);
  // The phone search works on table lines only, so its hit is a candidate until the number in the
  // file agrees. A mismatch or an undecodable file leads to the next candidate, which may mean
  // several rounds through SPA for one request.
  if (!ok || (g.search == Search::kPhone && !NumberMatches(record))) return ReadGoOn();
  auto* a = New<SmbReadCnf>();
  if (a != nullptr) {
    a->record = record;
    a->mask = g.read.mask, a->position = g.read.position;
    // The requested position is returned unchanged, while this is the 1-based place of the hit:
    // index 4 is reported as 5.
    a->found = static_cast<uint16_t>(g.position + 1);
    a->list = g.lists[g.at] == kSmbListOwn ? kSmbMaskOwn : kSmbMaskContacts;
    a->mode = g.read.mode;
    std::memcpy(a->text, g.read.text, sizeof a->text);
  }
  Answer(MAPI_SMPB_READ_CNF, a);
  return s_smb_Idle;
}
// An unreadable file does not end a text or number search; the next candidate is tried.
const RtkTransition* smb1_ReadErr(RtkReceived*) {
  if (g.shut_down) return ReadFails(kSmbCauseShutDown);
  return ReadGoOn();
}

// Called with the table lock held from smb1_DeleteReq and DeleteAllNext, so it must not take it.
const RtkTransition* DeleteFails(uint8_t cause) {
  auto* e = New<SmbDeleteErr>();
  if (e != nullptr) {
    e->mask = g.del.mask, e->position = g.del.position;
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.del.mode;
  }
  Answer(MAPI_SMPB_DELETE_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}
// Null means that no request went out. The delete-all uses only this test and returns its own
// state, so that the confirmation reaches its own handler.
const RtkTransition* SendDelete(uint16_t luid) {
  auto* q = New<SpaFileReq>();
  if (q == nullptr) return nullptr;
  smb4_301GenerateFileName(luid);
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->application = smb_Volume(luid);
  q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, MAPI_SPA_DELETE_REQ, q);
  return s_smb_Delete;
}
// The next contact of a delete-all that passes the kind filter: its file is
// deleted; none left, the answer.
const RtkTransition* DeleteAllNext() {
  // The position runs over the count taken at the start, while the order index closes up after
  // each deletion; subtracting the deleted ones gives the current place. With three contacts and
  // the second filtered out, the places are 0, then 0 (skipped), then 1. An empty list goes
  // straight to the confirmation.
  for (; g.all.position <= g.all.total; ++g.all.position) {
    uint16_t luid = 0, length = 0;
    const uint16_t at = static_cast<uint16_t>(g.all.position - g.all.deleted - 1);
    {
      std::lock_guard<std::mutex> lock(smb_TableLock);
      SpctLine* l = nullptr;
      if (at >= v_smb_ListStatus[kSmbListContacts].count || smc0_3ReadSPCTbyIndex(v_smb_SMPBIT[at], &l) != kSpctOk)
        return DeleteFails(kSmbCauseCheck);
      const bool manual = (l->data[kSmbLineFlags - 4] & kSmbFlagManual) != 0;
      // Filter 1 deletes only manually added contacts, 0 only the others, and another value
      // deletes both kinds. A skipped contact raises the position but not the deleted count, so
      // the next place is one further on.
      if ((g.all.filter == 1 && !manual) || (g.all.filter == 0 && manual)) continue;
      // ForgetRecord needs both the line and its place in the index once the file is gone.
      g.line = v_smb_SMPBIT[at], g.position = at;
      luid = l->luid, length = l->key2;
    }
    (void)length;
    g.luid = luid;
    if (SendDelete(luid) == nullptr) return DeleteFails(kSmbCauseFile);
    return s_smb_DeleteAll;
  }
  auto* c = New<SmbDeleteCnf>();
  if (c != nullptr) c->mask = g.del.mask, c->position = g.del.position, c->mode = g.del.mode;
  Answer(MAPI_SMPB_DELETE_CNF, c);
  if (g.shut_down) return ConfirmShutDown();
  // The MMI gets the new counts once at the end, not after each contact.
  ListStatusInd(kSmbMaskContacts);
  return s_smb_Idle;
}
const RtkTransition* smb1_DeleteReq(RtkReceived* r) {
  Trace("smb1_9DeleteReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  std::memset(&g.del, 0, sizeof g.del);
  std::memcpy(&g.del, r->message, r->message->length < sizeof g.del ? r->message->length : sizeof g.del);
  uint16_t luid = 0, length = 0;
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (!smb4_32TestRequestCorrect(SmbRequest::kDelete, g.del.mask, g.del.position, g.del.mode, true))
      return DeleteFails(kSmbCauseCheck);
    // Position 0 in position mode stands for all contacts. It is tested before FindLine, which
    // would report position 0 as not found.
    if (g.del.mask == kSmbMaskContacts && g.del.mode == kSmbModeByPosition && g.del.position == 0) {
      g.all = DeleteAll{v_smb_ListStatus[kSmbListContacts].count, 1, 0, g.del.filter, false};
      // Null tells smb1_DeleteStart to begin the delete-all. It cannot begin here, as
      // DeleteAllNext takes the lock that is still held.
      return nullptr;
    }
    g.line = FindLine(g.del.mask, g.del.position, g.del.mode, &g.position);
    if (g.line == kSmbNone || !LineFile(g.line, &luid, &length)) return DeleteFails(kSmbCauseNotFound);
  }
  g.luid = luid;
  if (SendDelete(luid) == nullptr) return DeleteFails(kSmbCauseFile);
  return s_smb_Delete;
}
const RtkTransition* smb1_DeleteStart(RtkReceived* r) {
  const RtkTransition* next = smb1_DeleteReq(r);
  return next != nullptr ? next : DeleteAllNext();
}
// The bookkeeping of a deleted record: counts, its line, its entry.
void ForgetRecord() {
  std::lock_guard<std::mutex> lock(smb_TableLock);
  // Relies on g.line and g.position as set when the delete was sent; the busy state keeps other
  // requests from changing them in between.
  if (g.line == v_smb_OwnCardIndex) {
    v_smb_OwnCardIndex = kSmbNone;
    v_smb_ListStatus[kSmbListOwn].count = 0, v_smb_ListStatus[kSmbListOwn].ucs2_count = 0;
  } else {
    SpctLine* l = nullptr;
    SmbListStatus& s = v_smb_ListStatus[kSmbListContacts];
    if (smc0_3ReadSPCTbyIndex(g.line, &l) == kSpctOk) {
      // The flags say which totals the record was part of, so they are read before the line is
      // deleted at the end.
      const uint8_t flags = l->data[kSmbLineFlags - 4];
      // A record counts once here however many of its fields are wide; the test for zero keeps the
      // unsigned count from wrapping.
      if ((flags & (kSmbFlagNameWide | kSmbFlagFirstNameWide | kSmbFlagExtensionWide)) && s.ucs2_count > 0) --s.ucs2_count;
      if ((flags & kSmbFlagManual) && gv_Total_Man_Added > 0) --gv_Total_Man_Added;
    }
    smb2_2DelSMPBITIndex(g.position);
    if (s.count > 0) --s.count;
  }
  smc0_5DeleteSPCT(g.line);
}
const RtkTransition* smb1_DeleteCnf(RtkReceived*) {
  ForgetRecord();
  auto* c = New<SmbDeleteCnf>();
  if (c != nullptr) c->mask = g.del.mask, c->position = g.del.position, c->mode = g.del.mode;
  Answer(MAPI_SMPB_DELETE_CNF, c);
  // With a shut-down pending the requester still gets its answer, but the indications to the MMI
  // and the synchronisation client are left out.
  if (g.shut_down) return ConfirmShutDown();
  ListStatusInd(g.del.mask);
  SyncChange(g.luid, kSmbChangeDeleted);
  return s_smb_Idle;
}
// The file is taken as gone all the same.
const RtkTransition* smb1_DeleteErr(RtkReceived*) {
  // In this case the tables are left unchanged and only the error and the shut-down confirmation
  // are sent.
  if (g.shut_down) return DeleteFails(kSmbCauseShutDown);
  ForgetRecord();
  // The returned state is not needed: shut-down was dealt with above, so the call only sends the
  // error.
  DeleteFails(kSmbCauseNotFound);
  ListStatusInd(g.del.mask);
  SyncChange(g.luid, kSmbChangeDeleted);
  return s_smb_Idle;
}
const RtkTransition* smb5_12DeleteAllCnf(RtkReceived*) {
  ForgetRecord();
  SyncChange(g.luid, kSmbChangeDeleted);
  // Both counters rise together, so the place computed by DeleteAllNext stays the same and now
  // holds the contact that moved up.
  ++g.all.position, ++g.all.deleted;
  // An abort takes effect here, between two files, with the tables already matching the last
  // deletion. The requester then gets the abort confirmation instead of the delete confirmation.
  if (g.all.abort && !g.shut_down) {
    g.all.abort = false;
    Answer(MAPI_SMPB_ABORT_DELETE_ALL_CNF, New<SmbHead>());
    ListStatusInd(kSmbMaskContacts);
    return s_smb_Idle;
  }
  return DeleteAllNext();
}
// Unlike a single delete, a failed file ends the run and its record stays in the tables. The list
// status goes first, since earlier contacts may already be gone.
const RtkTransition* smb5_DeleteAllErr(RtkReceived*) {
  if (g.shut_down) return DeleteFails(kSmbCauseShutDown);
  ListStatusInd(kSmbMaskContacts);
  return DeleteFails(kSmbCauseCheck);
}
const RtkTransition* smb5_AbortDeleteAllReq(RtkReceived*) {
  // Only leaves a mark for smb5_12DeleteAllCnf. The sender is not stored, so the abort is
  // confirmed to the process that asked for the delete-all.
  g.all.abort = true;
  return nullptr;
}
const RtkTransition* smb1_LastLuidReq(RtkReceived*) {
  auto* c = New<SmbLastLuidCnf>();
  if (c != nullptr) c->luid = g.highest_luid;
  // Goes to the synchronisation client whoever asked; no origin is stored.
  Send(0, PID_ATPCTM, MAPI_SMPB_LAST_LUID_USED_CNF, c);
  return nullptr;
}
// ---- Saves ----------------------------------------------------------------------

const RtkTransition* SaveFails(uint8_t cause) {
  auto* e = New<SmbSaveErr>();
  if (e != nullptr) {
    e->mask = g.save.mask, e->position = g.save.position;
    e->error_class = kSmbErrorClass, e->cause = cause, e->mode = g.save.mode;
  }
  Answer(MAPI_SMPB_SAVE_ERR, e);
  if (g.shut_down) return ConfirmShutDown();
  return s_smb_Idle;
}
// An even LUID that no line of the table uses.
uint16_t NewContactLuid() {
  // 0x8000 is the number of even 16-bit values, so the search ends even when all are taken. The
  // caller holds the table lock.
  for (int tries = 0; tries < 0x8000; ++tries) {
    const uint16_t luid = smp_NextRecordId(0, 0);
    SpctLine* l = nullptr;
    uint16_t at = 0;
    if (luid != kSmbOwnCardLuid && luid != kSmbNone && smc0_2ReadSPCTbyLUID(luid, &l, &at) != kSpctOk) return luid;
  }
  return kSmbNone;
}
// Returns 255 when a contact can be added, otherwise the cause to answer. Limit and free lines are
// tested before SPA is involved, so no file is written that could not be listed.
uint8_t NewContact() {
  if (v_smb_ListStatus[kSmbListContacts].count >= kSmbListMax) return kSmbCauseFile;
  if (smc0_6GetNBFR() == 0) return kSmbCauseNoLine;
  // No line yet: smb1_SaveReq derives g.create from this, and FileWritten allocates the line after
  // the file is written.
  g.line = kSmbNone;
  g.luid = NewContactLuid();
  return g.luid == kSmbNone ? kSmbCauseNoLine : 255;
}
namespace {
template <typename Request>
bool SendFileRequest(RtkMessageId id, uint16_t luid) {
  auto* q = New<Request>();
  if (q == nullptr) return false;
  // The request carries the address of g.file, not a copy, so the buffer must not change until SPA
  // has answered. The file name must have been generated before this call.
  q->pieces[0].address = g.file, q->pieces[0].length = g.file_length, q->piece_count = 1;
  std::memcpy(q->name, smb_CurrentFileName(), 22);
  q->application = smb_Volume(luid), q->kind = kSpaKindDirectory;
  Send(0, PID_SPA, id, q);
  return true;
}
}  // namespace
// Encodes the record into g.file and sends it. A result of 255 means only that the request is on
// its way; the tables are updated when SPA confirms. Other values are causes for the error answer,
// and no request has been sent.
uint8_t WriteFile(SmartRecord* record, uint16_t luid, bool create) {
  if (smb0_EncodingMapiToFmm(record, &g.file_length, g.file, luid) != kSmbEncoded) return kSmbCauseMask;
  smb4_301GenerateFileName(luid);
  const bool sent = create ? SendFileRequest<SpaCreateReq>(MAPI_SPA_CREATE_REQ, luid)
                           : SendFileRequest<SpaModifyReq>(MAPI_SPA_MODIFY_REQ, luid);
  return sent ? 255 : kSmbCauseFile;
}
uint8_t WideFlags(const SpctLine& line) {
  return line.data[kSmbLineFlags - 4] & (kSmbFlagNameWide | kSmbFlagFirstNameWide | kSmbFlagExtensionWide);
}
const RtkTransition* smb1_SaveReq(RtkReceived* r) {
  Trace("smb1_SaveReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  std::memset(&g.save, 0, sizeof g.save);
  // Reads and deletes accept a short message, but a save would store the missing part of the
  // record as zeros. The copy cleared above then gives the error defined values.
  if (r->message->length < sizeof g.save) return SaveFails(kSmbCauseMask);
  std::memcpy(&g.save, r->message, sizeof g.save);
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    if (!smb4_32TestRequestCorrect(SmbRequest::kSave, g.save.mask, g.save.position, g.save.mode, true))
      return SaveFails(kSmbCauseCheck);
    g.line = kSmbNone;
    if (g.save.mask == kSmbMaskOwn) {
      // May be kSmbNone when there is no own card; the save then creates it under the fixed LUID.
      g.line = v_smb_OwnCardIndex;
      g.luid = kSmbOwnCardLuid;
    } else if (g.save.position == 0 && g.save.mode == kSmbModeByPosition) {
      if (const uint8_t cause = NewContact(); cause != 255) return SaveFails(cause);
    } else {
      uint16_t length = 0;
      g.line = FindLine(g.save.mask, g.save.position, g.save.mode, &g.position);
      if (g.line == kSmbNone || !LineFile(g.line, &g.luid, &length)) return SaveFails(kSmbCauseNotFound);
    }
  }
  // Decided here and kept until the confirmation, where it selects between a new line and an
  // update, and between a created and a modified announcement.
  g.create = g.line == kSmbNone;
  if (const uint8_t cause = WriteFile(&g.save.record, g.luid, g.create); cause != 255) return SaveFails(cause);
  return s_smb_Save;
}
// Files the record just written from g.file for g.luid (created when
// g.create): its line, the own card or the order index, and the counts;
// the contacts are sorted when `sort`. 255, or the cause of the failure;
// *position is the record's 1-based place.
uint8_t FileWritten(bool sort, uint16_t* position) {
  SmartRecord record;
  // The table line is computed from the bytes that were written, not from the request, so it
  // matches what a later scan would read.
  if (smb2_13EncodingFmmToMapi(g.file, g.file_length, &record) != kSmbEncoded) return kSmbCauseFile;
  SpctLine line;
  smb2_21ComputeSPCTLine(record, g.luid, g.file_length, &line);
  const bool own = g.luid == kSmbOwnCardLuid;
  const uint8_t list = own ? kSmbListOwn : kSmbListContacts;
  *position = 1;
  std::lock_guard<std::mutex> lock(smb_TableLock);
  SmbListStatus& s = v_smb_ListStatus[list];
  if (g.create) {
    if (smc0_1CreateSPCT(&line, &g.line) != kSpctOk) return kSmbCauseNoLine;
    if (own) {
      v_smb_OwnCardIndex = g.line;
      s.count = 1;
    } else {
      if (smb2_1AddSMPBITIndex(g.line) != 255) {
        // Takes back the line just created, since a line outside the order index could not be
        // reached by position.
        smc0_5DeleteSPCT(g.line);
        return kSmbCauseFile;
      }
      ++s.count;
    }
  } else {
    SpctLine* old = nullptr;
    if (smc0_3ReadSPCTbyIndex(g.line, &old) == kSpctOk) {
      // The old line's share of the totals is removed before the update overwrites its flags; the
      // additions below then serve new and changed records alike. A wide contact that stays wide
      // takes a count of 5 to 4 and back to 5, while one that turns plain leaves 4.
      if (WideFlags(*old) && s.ucs2_count > 0) --s.ucs2_count;
      if ((old->data[kSmbLineFlags - 4] & kSmbFlagManual) && gv_Total_Man_Added > 0) --gv_Total_Man_Added;
    }
    smc0_4UpdateSPCT(g.line, &line);
  }
  if (WideFlags(line)) ++s.ucs2_count;
  if (line.data[kSmbLineFlags - 4] & kSmbFlagManual) ++gv_Total_Man_Added;
  if (!own && sort) {
    smb2_SortOrderIndex();
    // Sorting may have moved the record, so its place is looked up again: found at index 6, it is
    // reported as position 7. The own card, or a call without sorting, keeps position 1.
    for (uint16_t i = 0; i < s.count && i < kSmbIndexSize; ++i) {
      if (v_smb_SMPBIT[i] == g.line) *position = static_cast<uint16_t>(i + 1);
    }
  }
  return 255;
}
const RtkTransition* smb1_SaveCnf(RtkReceived*) {
  Trace("smb1_SaveCnf");
  uint16_t position = 1;
  // The tables change only now, after SPA's confirmation, so a failed write leaves the old entry
  // as it was.
  if (const uint8_t cause = FileWritten(true, &position); cause != 255) return SaveFails(cause);
  auto* c = New<SmbSaveCnf>();
  if (c != nullptr) c->mask = g.save.mask, c->luid = g.luid, c->position = position, c->mode = g.save.mode;
  Answer(MAPI_SMPB_SAVE_CNF, c);
  if (g.shut_down) return ConfirmShutDown();
  ListStatusInd(g.save.mask);
  SyncChange(g.luid, g.create ? kSmbChangeCreated : kSmbChangeModified);
  return s_smb_Idle;
}
const RtkTransition* smb1_SaveErr(RtkReceived* r) {
  if (g.shut_down) return SaveFails(kSmbCauseShutDown);
  return SaveFails(reinterpret_cast<SpaSaveErr*>(r->message)->error == kSpaErrFss105 ? kSmbCauseNoLine : kSmbCauseFile);
}

// Instance 1, once the scan is done, takes the answers of the debug shell's
// saves.
const RtkTransition* smb1_DebugSaveCnf(RtkReceived* r) {
  const auto* c = reinterpret_cast<const SmbSaveCnf*>(r->message);
  upv2_0SpvTrace("\tSMPB debug save: LUID %u at position %u", c->luid, c->position);
  return nullptr;
}
const RtkTransition* smb1_DebugSaveErr(RtkReceived* r) {
  upv2_0SpvTrace("\tSMPB debug save refused: cause %u", reinterpret_cast<const SmbSaveErr*>(r->message)->cause);
  return nullptr;
}
// ---- Call lists ----------------------------------------------------------------
// The call lists of this handset are the directory server's (settings blocks
// 0x0C01 on): this server keeps none, its call lists stay unavailable and
// their requests are refused with cause 5.

bool SingleCallList(uint16_t mask) {
  // True for exactly one bit within the call-list masks. Clearing the lowest set bit must leave
  // nothing: 4 & 3 is 0 and passes, 6 & 5 is 4 and does not.
  return (mask & kSmbMaskCallAll) == mask && mask != 0 && (mask & (mask - 1)) == 0;
}
const RtkTransition* smb1_CallListStatusReq(RtkReceived* r) {
  Trace("smb1_CallListStatusReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbListStatusReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  auto* e = New<SmbListStatusErr>();
  if (e != nullptr) {
    e->mask = q.mask, e->error_class = kSmbErrorClass;
    e->cause = SingleCallList(q.mask) ? kSmbCauseNotReady : kSmbCauseMask;
  }
  Answer(MAPI_SMPB_LIST_STATUS_CL_ERR, e);
  return nullptr;
}
const RtkTransition* smb1_CallListChangeReq(RtkReceived* r) {
  Trace("smb1_CallListChangeReq");
  upv0_30StoreRcvMsg(r, &g.origin);
  SmbCallListReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  auto* e = New<SmbCallListErr>();
  if (e != nullptr) {
    e->mask = q.mask, e->position = q.position, e->error_class = kSmbErrorClass;
    e->cause = SingleCallList(q.mask) ? kSmbCauseNotReady : kSmbCauseMask;
  }
  // Save and delete requests share this handler, so the error's identifier is chosen by the
  // request's.
  Answer(r->message->op == MAPI_SMPB_SAVE_CL_REQ ? MAPI_SMPB_SAVE_CL_ERR : MAPI_SMPB_DELETE_CL_ERR, e);
  return nullptr;
}
const RtkTransition* smb1_ReadCallReq(RtkReceived* r) {
  Trace("smb1_ReadCallReq");
  SmbReadCallReq q{};
  std::memcpy(&q, r->message, r->message->length < sizeof q ? r->message->length : sizeof q);
  auto* e = New<SmbReadCallErr>();
  if (e != nullptr) {
    e->mask = q.mask, e->position = q.position, e->error_class = kSmbErrorClass;
    // A read may name several call lists at once, so SingleCallList is not used: only an empty
    // mask or a bit outside the call lists gets the mask cause.
    e->cause = (q.mask & kSmbMaskCallAll) == q.mask && q.mask != 0 ? kSmbCauseNotReady : kSmbCauseMask;
    e->mode = q.mode, e->sub = q.sub;
    std::memcpy(e->text, q.text, sizeof e->text);
  }
  // Answers the MMI directly and leaves the stored origin alone.
  Send(0, PID_MMI, MAPI_SMPB_READ_CL_ERR, e);
  return nullptr;
}

// Activation: with no call lists of its own there is no call-order block to
// read again; the MMI is answered at once and the services follow.
const RtkTransition* smb1_ActivationReq(RtkReceived*) {
  Trace("smb1_ActivationReq");
  Send(0, PID_MMI, MAPI_SMPB_ACTIVATION_CNF, New<SmbHead>());
  ServicesInd();
  return nullptr;
}

// For events that need no reaction: the state stays and nothing is reported, unlike
// smb_Unexpected.
const RtkTransition* smb_Ignore(RtkReceived*) { return nullptr; }
const RtkTransition* smb_Unexpected(RtkReceived* r) {
  upv0_70UnexpectedEvent(kSmbModule, kPid, a_smb_StateList, r);
  return nullptr;
}

}  // namespace smpb_proc

using namespace smpb_proc;

uint16_t smb_Volume(uint16_t file_number) {
  // Each folder has its own volume number, 0x100 apart: folder 0 gives 0x1001 and folder 9 gives
  // 0x1901.
  return static_cast<uint16_t>(0x1001 + 0x100 * smb_FolderOf(file_number));
}

extern "C" void smb0_0InitInstance(void) {
  smb0_CompleteImport();
  upv0_4CreateInstance(kPid);
  // Drops all state of an earlier run, the shut-down flag included; the tables are reset
  // separately under their lock. The second instance is created only after both.
  g = Server{};
  {
    std::lock_guard<std::mutex> lock(smb_TableLock);
    smb0_1Initialization();
  }
  upv0_4CreateInstance(kPid);
}

// The pointer is kept outside g, so the reset in smb0_0InitInstance does not lose it. A null
// pointer turns the rebuild off.
void smb_SetPushInboxRebuild(void (*rebuild)()) { push_inbox_rebuild = rebuild; }
