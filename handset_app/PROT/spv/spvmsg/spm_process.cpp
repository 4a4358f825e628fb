// SPM's process: its states and rows, the request context and action
// registers, the start of the SIM files, the service status, the SIM error
// dispatch and the generic handlers.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/PROT/spv/spvmsg/spm_internal.h"
#include "handset_app/rapgen/rapgen.h"
#include "handset_app/trace/trace.h"

namespace spm {

namespace {

// Zeroed as a whole by spm0_0InitProcess. Other sources reach it through S(); the memory flag and
// the links are kept apart, so that reset does not touch them.
SpmData g_data;
// Also read by the MMI SMS module's task.
std::atomic<uint8_t> g_memory_exceeded{0};
SpmLinks g_links;
// Guards g_links both when spm_InstallLinks writes it and when Links() copies it.
std::mutex g_links_lock;

// The id 0xFFFF marks a context slot as unused; spm_Registers counts the slots in use by that
// value.
constexpr UpvOrigin kEmptyContext{0xFFFF, PID_MMI, 0x01, nullptr};

void ClearContexts() {
  for (auto& c : g_data.contexts) c = kEmptyContext;
}

// init_status packs two bits for each SIM file: bits 6-7 status file, 4-5 messages, 2-3 reports,
// and 0-1 for the parameters, which take the default branch along with any other code.
uint8_t FileShift(uint8_t file) {
  switch (file) {
    case kFileStatus: return 6;
    case kFileMessages: return 4;
    case kFileReports: return 2;
    default: return 0;
  }
}

uint8_t FileStatus(uint8_t file) { return static_cast<uint8_t>(g_data.init_status >> FileShift(file) & 3); }

// Clears the file's two bits before setting them, leaving the other files alone. Status 2 for the
// messages file on an init_status of 0x00 gives 2 << 4 = 0x20. A status must fit in two bits;
// higher bits are masked off.
void SetFileStatus(uint8_t file, uint8_t status) {
  const uint8_t shift = FileShift(file);
  g_data.init_status = static_cast<uint8_t>((g_data.init_status & ~(3u << shift)) | (status & 3u) << shift);
}

// Changes only the low nibble, and only when it equals kAvailable; the high nibble is kept, and
// other values pass through as they are.
uint8_t LowTwoToOne(uint8_t a) { return (a & 0x0F) == kAvailable ? static_cast<uint8_t>((a & 0xF0) | 1) : a; }

// Turns a file's start status into the service byte shown to the MMI. The access test runs only
// once the start has ended: before that the answer is the fixed 0 or 33. With failed_rule set, a
// failed file cannot be reported as available even if the access test says so.
uint8_t FromStatus(uint8_t status, uint16_t test, bool failed_rule) {
  if (status == kNotStarted) return 0;
  if (status == kDescribed) return 33;
  const uint8_t a = acc3_6TestAllAccessFiles(test);
  return status == kFailed && failed_rule ? LowTwoToOne(a) : a;
}

// Exact values, not a mask: 66 is 0x42 and 130 is 0x82, that is 2 with a high bit set, while 65
// and 129 count as not accessible.
bool Accessible(uint8_t a) { return a == 1 || a == 2 || a == 66 || a == 130; }

// Answers the requester of a file start, and does nothing if it asked for no answer. The two
// layouts differ: the code lies in byte 12 on success but in byte 14 on failure, behind the error
// class and the access byte. It addresses the newest context, so it must run before GetBack drops
// that context.
void SendInitAnswer(uint8_t code, bool ok, uint8_t access) {
  if (g_data.answer_wanted == 0) return;
  uint8_t* b = NewBlock(16);
  if (b == nullptr) return;
  if (ok) {
    b[12] = code;
    b[13] = 0xFF;
  } else {
    b[12] = kClassSpm;
    b[13] = access;
    b[14] = code;
    b[15] = 0xFF;
  }
  const UpvOrigin& o = Requester();
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(static_cast<uint8_t>(o.sender_instance >> 4), o.sender_pid),
                          ok ? APPI_ACC_START_INIT_PROFILE_CNF : APPI_ACC_START_INIT_PROFILE_ERR,
                          reinterpret_cast<RtkMessage*>(b));
}

void TakeAnswerFlag(const RtkReceived* r) { g_data.answer_wanted = (Byte(r->message, 13) & 0x80) != 0 ? 1 : 0; }

// The size is read first and put back afterwards, so the image loses its contents but still knows
// how many records the SIM file has.
void ClearMessageImage() {
  const uint8_t size = spm_ImageCounters().size;
  spm2_81FreeInfoOnSimFiles(22);
  spm_ImageSetSize(size);
}

// Common end of a file start. The new status is stored first because SendServicesInd computes the
// service bytes from it, and a failed image is cleared before SendStatusListInd counts its
// records. GetBack comes last, since the answer still needs the requester.
const RtkTransition* EndInit(uint8_t result, uint8_t file) {
  SetFileStatus(file, result);
  uint8_t code = 24;
  uint16_t test = kTestReadParameters;
  if (file == kFileMessages) code = 22, test = kTestReadMessages;
  if (file == kFileReports) code = 25, test = kTestReports;
  if (file == kFileStatus) code = 23, test = kTestStatus;
  if (result == kDone) {
    SendInitAnswer(code, true, 0);
  } else {
    SendInitAnswer(code, false, acc3_6TestAllAccessFiles(test));
    if (file == kFileMessages) ClearMessageImage();
    if (file == kFileParameters) ClearParameterImage();
  }
  SendServicesInd();
  if (file == kFileMessages) SendStatusListInd();
  const RtkTransition* state = GetBack();
  // START is left only when both the messages and the reports file have ended, in either order and
  // with either result. With messages done and reports still described the process stays in START;
  // the end of the reports start then moves it to IDLE.
  if ((file == kFileMessages || file == kFileReports) && state == s_spm_START) {
    const uint8_t other = FileStatus(file == kFileMessages ? kFileReports : kFileMessages);
    return other == kDone || other == kFailed ? s_spm_IDLE : s_spm_START;
  }
  return state;
}

// Shared by the messages and reports starts. access_byte must be set before EndInit, because the
// services indication sent from there reads it for service 3.
const RtkTransition* InitSmsSmsr(RtkReceived* r, uint8_t file) {
  if (file == kFileMessages) ClearMessageImage();
  TakeAnswerFlag(r);
  const bool ok = Accessible(acc3_6TestAllAccessFiles(file));
  g_data.access_byte = ok ? 2 : 1;
  return EndInit(ok ? kDone : kFailed, file);
}

// Fills bytes 12 to 18 only; the block must come zeroed from NewBlock with the size of
// AppiSmsServices, so that the rest goes out as 0.
void ServicesBody(uint8_t* b) {
  b[12] = 1;
  for (uint8_t s = 0; s < 6; ++s) b[13 + s] = ServiceStatus(s);
}

// State tables handed to upv0_70UnexpectedEvent; the null pointer ends the list, so a new state
// goes before it.
const RtkTransition* const kStates[] = {s_spm_START,         s_spm_IDLE,           s_spm_UPDATE_VMWI,
                                        s_spm_SIM_SMS,       s_spm_SIM_SMSP,       s_spm_SENDING,
                                        s_spm_SENDING_RECEIVING, s_spm_WAIT_APPLICATION,
                                        s_spm_WAIT_DEPERSONALISATION, nullptr};

}  // namespace

SpmData& S() { return g_data; }

// Returns a copy, so a caller runs a hook after the lock is released, and a hook may itself call
// Links() or spm_InstallLinks without deadlock.
SpmLinks Links() {
  std::lock_guard<std::mutex> hold(g_links_lock);
  return g_links;
}

// ---- Registers ---------------------------------------------------------------

void InitializeRecepContext(const RtkReceived* r) {
  // Pushes the message's origin on a stack three deep, moving from the oldest slot down so that
  // nothing is overwritten before it is copied. A fourth nested request drops the oldest context.
  g_data.contexts[2] = g_data.contexts[1];
  g_data.contexts[1] = g_data.contexts[0];
  upv0_30StoreRcvMsg(r, &g_data.contexts[0]);
}

// Pops the newest context and returns the state kept in it, which a handler returns to go back to
// where the request came in. The freed last slot is marked empty.
const RtkTransition* GetBackRecepContext() {
  const RtkTransition* state = g_data.contexts[0].state;
  g_data.contexts[0] = g_data.contexts[1];
  g_data.contexts[1] = g_data.contexts[2];
  g_data.contexts[2] = kEmptyContext;
  return state;
}

// Keeps one earlier action only. Starting B during A saves A; starting C before B has ended
// replaces the saved A with B.
void InitializeCurrentAction(uint8_t action) {
  g_data.saved_action = g_data.action;
  g_data.action = action;
}

// Restores the saved action and empties the save slot, so a second call in a row leaves kNoAction.
void GetBackCurrentAction() {
  g_data.action = g_data.saved_action;
  g_data.saved_action = kNoAction;
}

// Ends a request that called both InitializeRecepContext and InitializeCurrentAction. A handler
// that only stored the context must use GetBackRecepContext instead, or the action of an outer
// request would be lost.
const RtkTransition* GetBack() {
  GetBackCurrentAction();
  return GetBackRecepContext();
}

const RtkTransition* CurrentState() {
  const RtkTransition* state = nullptr;
  Rtk05_9GetActiveProcessState(PID_SPM, &state);
  return state;
}

// The origin of the newest request. After GetBack it names the request before it, so answers are
// sent first.
const UpvOrigin& Requester() { return g_data.contexts[0]; }

// ---- Services ----------------------------------------------------------------

uint8_t ServiceStatus(uint8_t service) {
  // Services 0 and 1 share the messages file and 4 and 5 the parameters file, as a read and a
  // write test. Only the read services apply the failed rule.
  switch (service) {
    case 0: return FromStatus(FileStatus(kFileMessages), kTestReadMessages, true);
    case 1: return FromStatus(FileStatus(kFileMessages), kTestWriteMessages, false);
    case 2: return FromStatus(FileStatus(kFileStatus), kTestStatus, true);
    case 4: return FromStatus(FileStatus(kFileParameters), kTestReadParameters, true);
    case 5: return FromStatus(FileStatus(kFileParameters), kTestWriteParameters, false);
    case 3: {
      const uint8_t st = FileStatus(kFileReports);
      if (st == kNotStarted) return 0;
      if (st == kDescribed) return 33;
      if (st == kFailed) return LowTwoToOne(acc3_6TestAllAccessFiles(kTestReports));
      // Reports also depend on the status file: if service 2 is not available, its byte is
      // returned in place of the reports' own. The recursion ends there, as service 2 does not ask
      // for service 3.
      const uint8_t send = ServiceStatus(2);
      if (!Available(send)) return send;
      return g_data.access_byte == 2 ? kAvailable : acc3_6TestAllAccessFiles(kTestReports);
    }
    default: return 0;
  }
}

// ---- Blocks ------------------------------------------------------------------

uint8_t* NewBlock(uint16_t size) {
  // Zeroes everything behind the RtkMessage head, so spare fields need no filling. The size must
  // be at least sizeof(RtkMessage), or the subtraction wraps. Returns null when no memory is left.
  auto* b = static_cast<uint8_t*>(RtkGetMemory(size));
  if (b != nullptr) std::memset(b + sizeof(RtkMessage), 0, size - sizeof(RtkMessage));
  return b;
}

// Sends to whoever made the newest request; the instance is the high nibble of sender_instance, so
// 0x10 gives instance 1. A null block is ignored, which lets callers pass on a failed NewBlock.
void Reply(RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  const UpvOrigin& o = Requester();
  rap1_1SendAppiMessage(PID_SPM, 0, o.sender_pid, static_cast<uint8_t>(o.sender_instance >> 4), id, block);
}

// For indications that answer no request: the receiver is fixed to instance 0 of the MMI, whatever
// the context stack holds.
void ToMmi(RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  rap1_1SendAppiMessage(PID_SPM, 0, PID_MMI, 0, id, block);
}

// Goes straight through the kernel call with full addresses instead of through
// rap1_1SendAppiMessage.
void Direct(uint8_t pid, RtkMessageId id, uint8_t* block) {
  if (block == nullptr) return;
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_SPM), RtkAddress(0, pid), id, reinterpret_cast<RtkMessage*>(block));
}

// Builds the 16-byte error form of AppiSmsPositionErr; bytes 14 and 15 carry the record and the
// default flag where the message has them.
void ReplyShort(RtkMessageId id, uint8_t error_class, uint8_t cause, uint8_t b14, uint8_t b15) {
  uint8_t* b = NewBlock(16);
  if (b == nullptr) return;
  b[12] = error_class, b[13] = cause, b[14] = b14, b[15] = b15;
  Reply(id, b);
}

// Echoes the position and filters kept in the registers, so these must still hold the failed
// request's values when this runs.
void ReplyListError(RtkMessageId id, uint8_t error_class, uint8_t cause) {
  uint8_t* b = NewBlock(20);
  if (b == nullptr) return;
  b[12] = error_class, b[13] = cause;
  b[14] = g_data.position, b[15] = g_data.special_filter, b[16] = g_data.list_filter;
  Reply(id, b);
}

// The number of bytes that may be read: the smaller of the allocated size and the message's own
// length, and 0 for a null or dead block. A 20-byte block with length 16 gives 16.
size_t BlockSize(const RtkMessage* m) {
  size_t size = 0;
  if (m == nullptr || !RtkIsLiveBlock(m, &size)) return 0;
  return size < m->length ? size : m->length;
}

// A byte beyond the block reads as 0, so handlers cannot tell a short message from one that
// carries 0 there.
uint8_t Byte(const RtkMessage* m, size_t at) {
  return at < BlockSize(m) ? reinterpret_cast<const uint8_t*>(m)[at] : 0;
}

// ---- Indications ---------------------------------------------------------------

void SendServicesInd() {
  uint8_t* b = NewBlock(sizeof(AppiSmsServices));
  if (b == nullptr) return;
  ServicesBody(b);
  ToMmi(APPI_SMS_SERVICES_IND, b);
}

void SendStatusListInd() {
  uint8_t* b = NewBlock(sizeof(AppiSmsStatusMsgListInd));
  if (b == nullptr) return;
  // One snapshot supplies every count, so the numbers in the indication belong together.
  const SpmCounters c = spm_ImageCounters();
  b[12] = c.free, b[13] = c.size, b[14] = 0, b[15] = c.unread, b[16] = c.read, b[17] = c.to_send, b[18] = c.sent;
  ToMmi(APPI_SMS_STATUS_MSG_LIST_IND, b);
}

// ---- Status file -------------------------------------------------------------------

void UpdateSmssFile(uint8_t flag) {
  // Any nonzero flag is stored as 1. The file's second byte has its lowest bit cleared when memory
  // is exceeded: flag 1 writes 0xFE, flag 0 writes 0xFF. The message reference is always written
  // with it, as both bytes go out in one update.
  g_memory_exceeded = flag != 0 ? 1 : 0;
  const uint8_t data[2] = {g_data.message_reference, static_cast<uint8_t>(g_memory_exceeded.load() != 0 ? 0xFE : 0xFF)};
  acc3_12SimBinaryUpdReq(PID_SPM, kFileStatus, 2, data, g_data.status_file_length);
}

// The reference wraps from 255 to 0. Passing the current flag back keeps the memory state
// unchanged while the file is rewritten.
void UpdateMsgRef() {
  g_data.message_reference = static_cast<uint8_t>(g_data.message_reference + 1);
  UpdateSmssFile(g_memory_exceeded.load());
}

}  // namespace spm

using namespace spm;

namespace {

// ---- Start of the SIM files ----------------------------------------------------------

const RtkTransition* spm1_01SpvSmsListInfoInd(RtkReceived* r) {
  const RtkMessage* m = r->message;
  const uint8_t count = Byte(m, 12);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 16 + i * 4;
    // Entries are 4 bytes from byte 16, and only the first 3 are read, so the last entry may lack
    // its spare byte. With count 3 in a 24-byte block, entries at 16 and 20 are taken and the one
    // at 24 ends the loop.
    if (at + 3 > BlockSize(m)) break;
    const uint8_t file = Byte(m, at), records = Byte(m, at + 1), length = Byte(m, at + 2);
    // The image holds at most kImageEntries records; a larger SIM file is cut to that.
    const uint8_t n = records > kImageEntries ? static_cast<uint8_t>(kImageEntries) : records;
    if (file == kFileMessages) {
      spm_ImageSetSize(n);
      SetFileStatus(kFileMessages, kDescribed);
    } else if (file == kFileReports) {
      SetFileStatus(kFileReports, kDescribed);
    } else if (file == kFileParameters) {
      S().parameter_count = n;
      // What a parameter record holds beyond its fixed part is the alpha text. The comparison
      // keeps a shorter record from wrapping to a large length.
      S().alpha_length = length >= kSmspFixedSize ? static_cast<uint8_t>(length - kSmspFixedSize) : 0;
      SetFileStatus(kFileParameters, kDescribed);
    }
  }
  return nullptr;
}

const RtkTransition* spm1_05SpvNewStatusInd(RtkReceived*) {
  SendServicesInd();
  return nullptr;
}

// The context is stored first because the answer sent from EndInit goes to the requester. The
// reference and memory flag go back to their initial values without a write to the SIM.
const RtkTransition* spm1_43StartInitSmss(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_43StartInitSmss");
  TakeAnswerFlag(r);
  InitializeCurrentAction(kStartStatus);
  S().status_file_length = 0;
  S().message_reference = 0;
  g_memory_exceeded = 0;
  return EndInit(kDone, kFileStatus);
}

const RtkTransition* spm1_44StartInitSms(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_44StartInitSms");
  // The hook gets 1 only while the messages file is still kNotStarted; an earlier list information
  // or start gives 0. The status must be read here, before InitSmsSmsr replaces it.
  if (const auto f = Links().clear_tables) f(FileStatus(kFileMessages) == kNotStarted ? 1 : 0);
  InitializeCurrentAction(kStartMessages);
  return InitSmsSmsr(r, kFileMessages);
}

const RtkTransition* spm1_45StartInitSmsr(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_45StartInitSmsr");
  InitializeCurrentAction(kStartReports);
  return InitSmsSmsr(r, kFileReports);
}

const RtkTransition* spm1_46StartInitSmsp(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_46StartInitSmsp");
  InitializeCurrentAction(kStartParameters);
  ClearParameterImage();
  TakeAnswerFlag(r);
  return EndInit(kDone, kFileParameters);
}

// The indicator keeps its result in vmwi_status, outside init_status, and so does not use EndInit.
// No action was registered, so only the context is popped.
const RtkTransition* spm1_02StartInitVmwi(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_02StartInitVmwi");
  TakeAnswerFlag(r);
  const uint8_t a = acc3_6TestAllAccessFiles(kTestIndicator);
  if (Accessible(a)) {
    S().vmwi_status = kDone;
    SendInitAnswer(26, true, 0);
  } else {
    S().vmwi_status = kFailed;
    SendInitAnswer(26, false, a);
  }
  return GetBackRecepContext();
}

// ---- Status requests -----------------------------------------------------------------

const RtkTransition* spm1_06AppiSmsServicesReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_06AppiSmsServicesReq");
  uint8_t* b = NewBlock(sizeof(AppiSmsServices));
  if (b != nullptr) {
    ServicesBody(b);
    Reply(APPI_SMS_SERVICES_CNF, b);
  }
  // The popped state is dropped: this request's row has no next state, and the context was stored
  // only so that Reply could find the requester.
  GetBackRecepContext();
  return nullptr;
}

// Only this confirmation clears the exceeded flag after a memory-available request; the flag stays
// set while the answer is outstanding.
const RtkTransition* spm1_19CapiSmsMemoryAvailCnf(RtkReceived*) {
  UpdateSmssFile(0);
  return nullptr;
}

// ---- SIM errors ----------------------------------------------------------------------

const RtkTransition* spm1_08SimError(RtkReceived* r) {
  const RtkMessage* m = r->message;
  // A delete's answer is taken out first. It does not belong to the current action, so it must
  // neither send an error for that action nor pop its context.
  if (TakeDeleteAnswer(m)) return nullptr;
  const uint8_t file = Byte(m, offsetof(SapErrAnswerHead, file_index));
  const uint8_t cause = upv0_90DecodeSimErrorCause(m, nullptr);
  // The action register decides which error message the requester gets, with the SIM file as error
  // class. Actions without a case send no reply here, but the error is still forwarded and the
  // context popped.
  switch (S().action) {
    case kReadMessage: ReplyListError(APPI_SMS_READ_MSG_ERR, file, cause); break;
    case kReadMessagePdu: ReplyListError(APPI_SMS_READ_MSG_PDU_ERR, file, cause); break;
    case kSaveMessage: ReplyShort(APPI_SMS_SAVE_MSG_ERR, file, cause, S().record); break;
    case kSaveMessagePdu: ReplyShort(APPI_SMS_SAVE_MSG_PDU_ERR, file, cause, S().record); break;
    case kReadParameter: ReplyShort(APPI_SMS_READ_PARAM_ERR, file, cause, S().record, S().is_default); break;
    case kDeleteParameter: ReplyShort(APPI_SMS_DELETE_PARAM_ERR, file, cause, S().record); break;
    case kSaveParameter: ReplyShort(APPI_SMS_SAVE_PARAM_ERR, file, cause, S().record, S().is_default); break;
    case kMarkRead:
      // Drops the rest of the mark-read job, so that no further concatenated part or store entry
      // is handled after the failure.
      S().mark_concatenated = 0;
      S().mark_store_index = 0xFFFF;
      ReplyShort(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, file, cause, S().record);
      break;
    case kSearchParameter: ReplyShort(APPI_SMS_SEARCH_RECORD_SMSP_ERR, file, cause); break;
    case kSendMessagePdu: ReplyPendingError(kSendMessagePdu, file, cause); break;
    default: break;
  }
  acc2_101ForwSimError(PID_SPM, m, 0);
  return GetBack();
}

// ---- Generic handlers ------------------------------------------------------------------

const RtkTransition* spm1_00UnexpectedEvent(RtkReceived* r) {
  upv0_70UnexpectedEvent(99, PID_SPM, kStates, r);
  return nullptr;
}

// START and IDLE accept record updates only as answers to deletes; one that TakeDeleteAnswer does
// not claim is reported as unexpected.
const RtkTransition* spm1_DeleteAnswer(RtkReceived* r) {
  if (!TakeDeleteAnswer(r->message)) spm1_00UnexpectedEvent(r);
  return nullptr;
}

const RtkTransition* spm1_30UnusedSapCnfOnSmss(RtkReceived* r) {
  acc2_101ForwSimError(PID_SPM, r->message, 255);
  return nullptr;
}

}  // namespace

const RtkTransition* spm1_17UnusedSapCnfOnVmwi(RtkReceived* r) {
  // Forwarded before the file check, so a failed write of the status file is reported too, though
  // it does not end the wait.
  if (r->message->op == MOBI_SAP_BINARY_UPDATE_ERR) acc2_101ForwSimError(PID_SPM, r->message, 255);
  // The status file's answer, written just before, does not end the wait.
  if (Byte(r->message, 8) == kFileStatus) return nullptr;
  // The state to return to is used once and then cleared; without one the process goes to IDLE. An
  // update error ends the wait just as a confirmation does.
  const RtkTransition* back = S().received_state;
  S().received_state = nullptr;
  return back != nullptr ? back : s_spm_IDLE;
}

const RtkTransition* spm1_62AppiSmsAbortReq(RtkReceived*) {
  static constexpr uint8_t kCancel[] = {6, 'c', 'a', 'n', 'c', 'e', 'l'};
  // The cancel travels as a transmit request: bearer 99 in byte 8, then a length byte of 6 and the
  // word in the message field from byte 9, 16 bytes in all. The process goes to IDLE even if no
  // block could be had.
  uint8_t* b = NewBlock(static_cast<uint16_t>(9 + sizeof kCancel));
  if (b != nullptr) {
    b[8] = 99;
    std::memcpy(b + 9, kCancel, sizeof kCancel);
    Direct(PID_SIPRX, CAPI_SMS_TRANSMIT_REQ, b);
  }
  return s_spm_IDLE;
}

// ---- States --------------------------------------------------------------------------------

#define R(id, fn, next) RtkRow(id, fn, next)
#define FROM kRtkFromHandler

// Answers to binary updates that no state is waiting for: confirmations are consumed without a
// handler, errors are forwarded.
#define GROUP_U                                                   \
  R(MOBI_SAP_BINARY_UPDATE_CNF, nullptr, nullptr),                \
      R(MOBI_SMM_BINARY_UPDATE_CNF, nullptr, nullptr),            \
      R(MOBI_SAP_BINARY_UPDATE_ERR, spm1_30UnusedSapCnfOnSmss, nullptr)

// The requests START and IDLE have in common. FROM rows take the next state from the handler's
// return value, so those handlers must return the right state; rows with a null next state ignore
// it.
#define GROUP_R                                                                              \
  R(SPV_LIST_INFO_IND, spm1_01SpvSmsListInfoInd, nullptr),                                   \
      R(SPV_NEW_STATUS_IND, spm1_05SpvNewStatusInd, nullptr),                                \
      R(SPV_SMS_START_INIT_SMSS_REQ, spm1_43StartInitSmss, FROM),                            \
      R(SPV_SMS_START_INIT_SMS_REQ, spm1_44StartInitSms, FROM),                              \
      R(SPV_SMS_START_INIT_SMSR_REQ, spm1_45StartInitSmsr, FROM),                            \
      R(SPV_SMS_START_INIT_SMSP_REQ, spm1_46StartInitSmsp, FROM),                            \
      R(SPV_SMS_START_INIT_VMWI_REQ, spm1_02StartInitVmwi, FROM),                            \
      R(APPI_SMS_SEND_MSG_REQ, spm1_03AppiSmsSendMsgReq, FROM),                              \
      R(APPI_SMS_SERVICES_REQ, spm1_06AppiSmsServicesReq, nullptr),                          \
      R(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_REQ, spm1_51AppiSmsSetNewMsgToStatusReadReq, FROM), \
      R(APPI_SMS_READ_MSG_REQ, spm1_14AppiSmsReadMsgReq, FROM),                              \
      R(APPI_SMS_READ_NEXT_MSG_REQ, spm1_21AppiSmsReadNextPrevMsgReq, FROM),                 \
      R(APPI_SMS_READ_PREVIOUS_MSG_REQ, spm1_21AppiSmsReadNextPrevMsgReq, FROM),             \
      R(APPI_SMS_DELETE_MSG_REQ, spm1_15AppiSmsDeleteMsgReq, FROM),                          \
      R(APPI_SMS_SAVE_MSG_REQ, spm1_16AppiSmsSaveMsgReq, FROM),                              \
      R(APPI_SMS_STATUS_MSG_LIST_REQ, spm1_20AppiSmsStatusMsgListReq, nullptr),              \
      R(APPI_SMS_READ_PARAM_REQ, spm1_22AppiSmsReadParamReq, FROM),                          \
      R(APPI_SMS_READ_NEXT_PARAM_REQ, spm1_23AppiSmsReadNextPrevParamReq, FROM),             \
      R(APPI_SMS_READ_PREVIOUS_PARAM_REQ, spm1_23AppiSmsReadNextPrevParamReq, FROM),         \
      R(APPI_SMS_DELETE_PARAM_REQ, spm1_24AppiSmsDeleteParamReq, FROM),                      \
      R(APPI_SMS_SAVE_PARAM_REQ, spm1_25AppiSmsSaveParamReq, FROM),                          \
      R(APPI_SMS_STATUS_PARAM_LIST_REQ, spm1_26AppiSmsStatusParamListReq, nullptr),          \
      R(APPI_SMS_SEND_MSG_PDU_REQ, spm1_35AppiSmsSendMsgPduReq, FROM),                       \
      R(APPI_SMS_SAVE_MSG_PDU_REQ, spm1_41AppiSmsSaveMsgPduReq, FROM),                       \
      R(APPI_SMS_READ_MSG_PDU_REQ, spm1_14AppiSmsReadMsgReq, FROM),                          \
      R(APPI_SMS_SEARCH_RECORD_SMSP_REQ, spm1_52AppiSmsSearchRecordSmspReq, FROM),           \
      R(MOBI_SAP_RECORD_UPDATE_CNF, spm1_DeleteAnswer, nullptr),                             \
      R(MOBI_SAP_RECORD_UPDATE_ERR, spm1_DeleteAnswer, nullptr)

// Catch-all continuation for the states that wait for a particular answer. It comes last in each
// table, after the rows the state handles itself.
static const RtkTransition kSaveAll[] = {
    RtkSaveRow(nullptr),
    RtkDefaultRow(nullptr, nullptr),
};

// Has no row for CAPI_SMS_RECEIVE_IND, unlike IDLE: an incoming message is handled only once the
// messages and reports files have ended their start.
const RtkTransition s_spm_START[] = {
    GROUP_R,
    R(CAPI_SMS_MEMORY_AVAIL_CNF, spm1_19CapiSmsMemoryAvailCnf, nullptr),
    GROUP_U,
    R(CAPI_SMS_TRANSMIT_CNF, spm1_11CapiSmsTransmitCnf, FROM),
    RtkContinueRow(kSaveAll),
};
// The one state that ends in spm1_00UnexpectedEvent instead of kSaveAll.
const RtkTransition s_spm_IDLE[] = {
    GROUP_R,
    R(CAPI_SMS_RECEIVE_IND, spm1_04CapiSmsReceiveInd, FROM),
    R(CAPI_SMS_MEMORY_AVAIL_CNF, spm1_19CapiSmsMemoryAvailCnf, nullptr),
    GROUP_U,
    R(CAPI_SMS_TRANSMIT_CNF, spm1_11CapiSmsTransmitCnf, FROM),
    RtkDefaultRow(spm1_00UnexpectedEvent, nullptr),
};
const RtkTransition s_spm_SIM_SMS[] = {
    R(MOBI_SAP_RECORD_UPDATE_CNF, spm1_13SimRecordUpdateCnfSms, FROM),
    R(MOBI_SAP_RECORD_READ_CNF, spm1_18SimRecordReadCnfSms, FROM),
    R(MOBI_SAP_RECORD_UPDATE_ERR, spm1_08SimError, FROM),
    R(MOBI_SAP_RECORD_READ_ERR, spm1_08SimError, FROM),
    RtkContinueRow(kSaveAll),
};
// Confirmations may come under the SAP or the SMM identifier; both lead to the same handler.
const RtkTransition s_spm_SIM_SMSP[] = {
    R(MOBI_SAP_RECORD_UPDATE_CNF, spm1_28SimRecordUpdateCnfSmsp, FROM),
    R(MOBI_SMM_RECORD_UPDATE_CNF, spm1_28SimRecordUpdateCnfSmsp, FROM),
    R(MOBI_SAP_RECORD_READ_CNF, spm::spm1_27SimRecordReadCnfSmsp, FROM),
    R(MOBI_SMM_RECORD_READ_CNF, spm::spm1_27SimRecordReadCnfSmsp, FROM),
    R(MOBI_SAP_RECORD_UPDATE_ERR, spm1_08SimError, FROM),
    R(MOBI_SAP_RECORD_READ_ERR, spm1_08SimError, FROM),
    RtkContinueRow(kSaveAll),
};
const RtkTransition s_spm_SENDING[] = {
    R(CAPI_SMS_TRANSMIT_CNF, spm1_11CapiSmsTransmitCnf, FROM),
    GROUP_U,
    RtkContinueRow(kSaveAll),
};
// Differs from SENDING in that an incoming message is handled while the transmit confirmation is
// outstanding, and the MMI may abort.
const RtkTransition s_spm_SENDING_RECEIVING[] = {
    R(CAPI_SMS_TRANSMIT_CNF, spm1_11CapiSmsTransmitCnf, FROM),
    R(CAPI_SMS_RECEIVE_IND, spm1_04CapiSmsReceiveInd, FROM),
    GROUP_U,
    R(APPI_SMS_ABORT_REQ, spm1_62AppiSmsAbortReq, FROM),
    RtkContinueRow(kSaveAll),
};
// Serves two different waits: the MMI's answer to a data download and the result of a restriction
// check.
const RtkTransition s_spm_WAIT_APPLICATION[] = {
    R(APPI_SMS_PP_DATA_DOWNLOAD_RSP, spm1_33AppiSmsPpDownloadRsp, FROM),
    R(APPI_SMS_PP_DATA_DOWNLOAD_RJT, spm1_34AppiSmsPpDownloadRjt, FROM),
    R(SPV_CHECK_RESTRICTION_CNF, spm1_39CheckRestrictionCnf, FROM),
    R(SPV_CHECK_RESTRICTION_ERR, spm1_40CheckRestrictionErr, FROM),
    RtkContinueRow(kSaveAll),
};
const RtkTransition s_spm_WAIT_DEPERSONALISATION[] = {
    R(SPV_SMS_DEPERSONNALISATION_CNF, spm1_37SpvDepersonnalisationCnf, FROM),
    RtkContinueRow(kSaveAll),
};
// Lists the binary update answers itself instead of using GROUP_U, because here they end the wait.
const RtkTransition s_spm_UPDATE_VMWI[] = {
    R(MOBI_SAP_BINARY_UPDATE_CNF, spm1_17UnusedSapCnfOnVmwi, FROM),
    R(MOBI_SAP_BINARY_UPDATE_ERR, spm1_17UnusedSapCnfOnVmwi, FROM),
    R(MOBI_SMM_BINARY_UPDATE_CNF, spm1_17UnusedSapCnfOnVmwi, FROM),
    RtkContinueRow(kSaveAll),
};

#undef GROUP_R
#undef GROUP_U
#undef R
#undef FROM

// ---- Entry points -------------------------------------------------------------------------

void spm_InstallLinks(const SpmLinks& links) {
  std::lock_guard<std::mutex> hold(g_links_lock);
  // A null hook leaves the installed one in place, so modules can each install their own part in
  // any order; a hook can be replaced but not removed this way.
  auto take = [](auto& mine, auto theirs) {
    if (theirs != nullptr) mine = theirs;
  };
  take(g_links.clear_tables, links.clear_tables);
  take(g_links.mmi_ready, links.mmi_ready);
  take(g_links.store_has_room, links.store_has_room);
  take(g_links.update_memory_indicators, links.update_memory_indicators);
  take(g_links.set_sent_destination, links.set_sent_destination);
  take(g_links.wap_push_setting, links.wap_push_setting);
  take(g_links.wap_trusted_centre, links.wap_trusted_centre);
  take(g_links.clear_push_to_browser, links.clear_push_to_browser);
  take(g_links.mms_memory_full, links.mms_memory_full);
}

SpmRegisters spm_Registers() {
  SpmRegisters out{};
  out.action = g_data.action;
  out.saved_action = g_data.saved_action;
  out.init_status = g_data.init_status;
  out.vmwi_status = g_data.vmwi_status;
  out.voice_indicator[0] = g_data.voice_indicator[0];
  out.voice_indicator[1] = g_data.voice_indicator[1];
  // Counts the slots that hold a request, so the depth is 0 when nothing is pending.
  for (const auto& c : g_data.contexts) out.context_depth += c.id != 0xFFFF ? 1 : 0;
  return out;
}

extern "C" {

void spm0_0InitProcess(void) {
  upv2_0SpvTrace("\tFunction called : spm0_0InitProcess");
  // Everything is reset before the instance is created, so the first message finds empty contexts
  // and images. The installed links are not touched and survive a new start.
  g_data = SpmData{};
  g_memory_exceeded = 0;
  ClearContexts();
  ClearParameterImage();
  spm2_81FreeInfoOnSimFiles(22);
  upv0_4CreateInstance(PID_SPM);
}

void spm_MemoryAvailIfExceeded(void) {
  // Sends nothing unless memory was reported full. The flag is not cleared here, so a repeated
  // call before the confirmation sends another request.
  if (g_memory_exceeded.load() == 0) return;
  uint8_t* b = NewBlock(sizeof(CapiSmsMemoryAvailReq));
  if (b == nullptr) return;
  b[8] = g_data.last_bearer;
  Direct(PID_SIPRX, CAPI_SMS_MEMORY_AVAIL_REQ, b);
}

uint8_t spm_IsMemoryCapacityExceeded(void) { return g_memory_exceeded.load() != 0 ? 1 : 0; }

uint8_t spm_MessageReference(void) { return g_data.message_reference; }

}  // extern "C"
