// The ss module's entries: init, feature-code tasks and tests, the
// requests to SPS and the handling of its answers.
#include <cstdio>
#include <cstring>

#include "handset_app/MMI/look/srce/lk1disp.h"
#include "handset_app/MMI/look/srce/core/lk3_editbuf.h"
#include "handset_app/MMI/ss/ss_module.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/neighbours/spv_neighbours.h"
#include "handset_app/trace/trace.h"
#include "handset_app/uitexts/lk_texts.h"

// The state shared by the module's entries. The stored_errors pointers own their blocks, so they
// must be released before this is overwritten.
SsModuleData gs_ss{};

namespace {

constexpr uint8_t kUiTrace = PID_MMI;
constexpr uint8_t kSsCodeClip = 0x11;
constexpr uint8_t kOptionBit = 0x40;
constexpr uint16_t kTextTransferTo = 3191;
constexpr uint16_t kTextHideNumberTo = 3330;
constexpr uint16_t kForwardingBlock = eep::block::HEE_SETTINGS_BITFIELD2;
constexpr uint8_t kForwardingShift = 1;
// Four forwarding bits at positions 1 to 4 of the block's first byte: 0x0F shifted left by 1 is
// 0x1E.
constexpr uint8_t kForwardingMask = 0x1E;

// ---- Edit buffer --------------------------------------------------------------

const char* FirstSlot() {
  // Reading needs the position set first, and it stays on slot 1 afterwards. Null becomes an empty
  // string, so callers can look at the first character without a test.
  lk3_1SetEditBufferPosition(1);
  const char* t = lk3_3ReadEditBuffer();
  return t != nullptr ? t : "";
}

void WriteFirstSlot(const char* text) {
  lk3_1SetEditBufferPosition(1);
  lk3_2WriteEditBuffer(text);
}

// Copies text into a field of `size` bytes; false (the field emptied) when
// it does not fit.
bool Hold(char* field, size_t size, const char* text) {
  // The terminator must fit too: a field of 4 bytes takes "abc", while "abcd" gives n = 4 and is
  // turned down.
  const size_t n = strnlen(text, size);
  if (n >= size) {
    field[0] = '\0';
    return false;
  }
  std::memcpy(field, text, n + 1);
  return true;
}

// prefix + middle + suffix into a field; false (the field kept) when the
// whole would not fit.
bool Compose(char* field, size_t size, const char* prefix, const char* middle, const char* suffix) {
  // Built aside so that a refusal leaves the field untouched. snprintf returns the length the
  // whole text would have had, which is how a cut text is noticed.
  char built[kSsTextSize];
  const int n = std::snprintf(built, sizeof built, "%s%s%s", prefix, middle, suffix);
  if (n < 0 || static_cast<size_t>(n) >= size || static_cast<size_t>(n) >= sizeof built) {
    tra1_3trace(kUiTrace, "SS> feature code of %zu characters refused", strlen(prefix) + strlen(middle));
    return false;
  }
  std::memcpy(field, built, static_cast<size_t>(n) + 1);
  return true;
}

// ---- Tasks ------------------------------------------------------------------------

void DialRow(uint16_t row) {
  if (row >= kSsFeatureCodeCount) return;
  const SsFeatureCode& c = kSsFeatureCodes[row];
  if (c.flag == 0) {
    WriteFirstSlot(c.code);
    return;
  }
  switch (row) {
    // The string comes from RingAfter, so task 2 has to run before task 1 for this row.
    case kSsRowRingAfter: WriteFirstSlot(gs_ss.dial_string); return;
    case kSsRowForwardAll:
    case kSsRowForwardBusy:
    case kSsRowForwardNoReply:
    case kSsRowHideNumber:
      // The number is the one held earlier, not the slot's present text, because Confirmation has
      // replaced that text with its question.
      if (Compose(gs_ss.work_text, sizeof gs_ss.work_text, c.code, gs_ss.held_number, c.suffix)) {
        WriteFirstSlot(gs_ss.work_text);
      }
      return;
    // Here the number is still in the first slot. It is copied out before the finished code is
    // written over it.
    case kSsRowBarringOff: {
      char number[kSsTextSize];
      if (!Hold(number, sizeof number, FirstSlot())) {
        tra1_3trace(kUiTrace, "SS> feature code %u: number too long", static_cast<unsigned>(row));
        return;
      }
      if (Compose(gs_ss.dial_string, sizeof gs_ss.dial_string, c.code, number, c.suffix)) {
        WriteFirstSlot(gs_ss.dial_string);
      }
      return;
    }
    default: return;
  }
}

// Takes 0 to 4 and puts the digits 1 to 5 into the code: rings = 2 gives '3'. A larger value is
// ignored and the earlier dial string stays.
void RingAfter(uint16_t rings) {
  if (rings > 4) return;
  const char digit[2] = {static_cast<char>('1' + rings), '\0'};
  const SsFeatureCode& c = kSsFeatureCodes[kSsRowRingAfter];
  Compose(gs_ss.dial_string, sizeof gs_ss.dial_string, c.code, digit, c.suffix);
}

// Turns the number in the first slot into a question about it. The number has to be held before
// the slot is overwritten, since DialRow and Prefill take it from held_number later.
void Confirmation(uint16_t row) {
  uint16_t text_id;
  if (row == kSsRowForwardAll) text_id = kTextTransferTo;
  else if (row == kSsRowHideNumber) text_id = kTextHideNumberTo;
  else return;
  if (!Hold(gs_ss.held_number, sizeof gs_ss.held_number, FirstSlot())) {
    tra1_3trace(kUiTrace, "SS> number too long to hold");
  }
  char text[kSsTextSize * 3];
  std::snprintf(text, sizeof text, "%s\n%s?", lk_get_text(text_id), gs_ss.held_number);
  WriteFirstSlot(text);
}

// Changes only the 0x40 bit, and only when v_attrib3 names it: v_attrib4 = 1 sets it, 0 clears it,
// other values do nothing. An option of 0x41 cleared this way becomes 0x01.
void SetOption(uint8_t* option, const MccRecord* r) {
  if (r->v_attrib3 != kOptionBit) return;
  if (r->v_attrib4 == 1) *option |= kOptionBit;
  else if (r->v_attrib4 == 0) *option = static_cast<uint8_t>(*option & ~kOptionBit);
}

// With the option's bit set, puts the held number back into the first slot. The flag is cleared
// along with it, as ss0_4if does when it finds text in the slot.
void Prefill(uint8_t option, uint8_t* flag) {
  if ((option & kOptionBit) == 0) return;
  *flag = 0;
  WriteFirstSlot(gs_ss.held_number);
}

// ---- Requests -----------------------------------------------------------------------

template <typename T>
T* NewRequest() {
  // T has to begin with an RtkMessage. Everything behind that header is zeroed, so a field the
  // caller does not fill goes out as 0 or as an empty string. Null means no memory, and the
  // callers then send nothing.
  void* block = RtkGetMemory(sizeof(T));
  if (block == nullptr) return nullptr;
  std::memset(static_cast<uint8_t*>(block) + sizeof(RtkMessage), 0, sizeof(T) - sizeof(RtkMessage));
  return static_cast<T*>(block);
}

template <typename T>
void Send(T* m, RtkMessageId id) {
  // The block is not released here, and callers do not touch it after this call. A block that is
  // not sent has to be released by its caller.
  Rtk05_2SendMsgToProcess(RtkAddress(0, PID_MMI), RtkAddress(0, PID_SPS), id, m);
}

// Cuts a text that is too long without telling the caller, unlike Hold; size must be at least 1.
void CopyText(char* out, size_t size, const char* text) {
  const size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

// The source record of a request: in mode 1 the returned record of the
// operation's stored error answer, else the held check record; null when
// there is none.
const uint8_t* SourceRecord(uint16_t operation) {
  if (gs_ss.mode == 1) {
    const uint8_t* err = gs_ss.stored_errors[operation - 1];
    return err != nullptr ? err + kSpsErrRecord : nullptr;
  }
  return static_cast<const uint8_t*>(v_ss_CheckStringCnf);
}

struct Params {
  uint8_t check_flags;
  uint8_t ss_code;
  uint8_t basic_service;
  uint8_t param15;
  const uint8_t* record;  // null for the short form
};

void CopyPassword(char* out, const uint8_t* record, size_t offset) {
  // In the short form there is no record, and the field keeps the zeros from NewRequest, an empty
  // password.
  if (record == nullptr) return;
  std::memcpy(out, record + offset, kSsPasswordSize - 1);
  out[kSsPasswordSize - 1] = '\0';
}

// Builds and sends the request for operations 1 to 7; true only when it went out. The values come
// from the menu's fields in the short form and otherwise from a record: the checked string or, in
// mode 1, the one returned with the last error.
bool SendOperation(uint16_t operation, uint16_t att3) {
  Params p{};
  // Only operations 2 to 6 can do without a record. That is why cases 1 and 7 may read p.record
  // without a test for null.
  const bool short_form = gs_ss.mode == 0 && att3 == 1 && operation >= 2 && operation <= 6;
  if (gs_ss.mode > 1 && operation >= 2 && operation <= 6) return false;
  if (short_form) {
    p = Params{kSsCheckFlagsMenu, gs_ss.ss_code, gs_ss.basic_service, 255, nullptr};
  } else {
    p.record = SourceRecord(operation);
    if (p.record == nullptr) return false;
    p.check_flags = gs_ss.mode == 1 ? kSsCheckFlagsRebuilt : kSsCheckFlagsMenu;
    p.ss_code = p.record[kSsCode];
    p.basic_service = p.record[kSsBasic];
    p.param15 = p.record[kSsParam15];
  }
  switch (operation) {
    case 1: {
      auto* m = NewRequest<SsRegisterPasswordReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->ss_code = p.ss_code;
      // For a password registration the old password is read from kSsBasic, the offset where the
      // other operations find the basic service.
      CopyPassword(m->old_password, p.record, kSsBasic);
      CopyPassword(m->new_password, p.record, kSsNewPassword);
      CopyPassword(m->new_again, p.record, kSsNewAgain);
      Send(m, APPI_SS_REGISTER_PASSWORD_REQ);
      break;
    }
    case 2:
    case 3: {
      auto* m = NewRequest<SsActivationReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->ss_code = p.ss_code;
      m->basic_service = p.basic_service;
      // The password starts at kSsParam15, the byte a registration reads as its timer.
      CopyPassword(m->password, p.record, kSsParam15);
      // Both operations share one layout, and the message id alone tells them apart.
      Send(m, operation == 2 ? APPI_SS_DEACTIVATION_REQ : APPI_SS_ACTIVATION_REQ);
      break;
    }
    case 4: {
      auto* m = NewRequest<SsRegistrationReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->ss_code = p.ss_code;
      m->basic_service = p.basic_service;
      if (p.record != nullptr) {
        m->no_reply_timer = p.param15;
        std::memcpy(&m->number, p.record + kSsNumber, sizeof m->number);
        // The copied number may fill its field completely, so the last byte is forced to the
        // terminator.
        m->number.digits[kSsNumberDigits - 1] = '\0';
      } else {
        // The timer goes along only for codes 0x28 and 0x2A, the two that ForwardingAfter links
        // with the no-reply condition; for others 255 is sent.
        m->no_reply_timer = p.ss_code == 0x28 || p.ss_code == 0x2A ? gs_ss.no_reply_timer : 255;
        const char* number = FirstSlot();
        if (strnlen(number, kSsNumberDigits) >= kSsNumberDigits) {
          // The message was taken but will not be sent, so it has to be given back here. Cutting
          // the number instead would register a different one.
          RtkReleaseMemory(m);
          tra1_3trace(kUiTrace, "SS> registration number too long");
          return false;
        }
        m->number.ton_npi = 255;
        CopyText(m->number.digits, sizeof m->number.digits, number);
      }
      Send(m, APPI_SS_REGISTRATION_REQ);
      break;
    }
    case 5: {
      auto* m = NewRequest<SsErasureReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->ss_code = p.ss_code;
      m->basic_service = p.basic_service;
      Send(m, APPI_SS_ERASURE_REQ);
      break;
    }
    case 6: {
      auto* m = NewRequest<SsInterrogationReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->ss_code = p.ss_code;
      m->basic_service = p.basic_service;
      m->none = 255;
      Send(m, APPI_SS_INTERROGATION_REQ);
      break;
    }
    case 7: {
      auto* m = NewRequest<SsUnstructuredSendReq>();
      if (m == nullptr) return false;
      m->check_flags = p.check_flags;
      m->coding = 1;
      // The byte just before the text in the record goes out as the header.
      m->header = p.record[kSsUssd - 1];
      CopyText(m->text, sizeof m->text, reinterpret_cast<const char*>(p.record + kSsUssd));
      Send(m, APPI_SS_UNSTRUCTURED_SEND_REQ);
      break;
    }
    default: return false;
  }
  // Kept for the reply: after a short form the results are stored, but no status is written to the
  // first slot. It is set only after a successful send, so a failed attempt does not change how an
  // earlier answer is shown.
  gs_ss.short_form = short_form ? 1 : 0;
  return true;
}

void SendReject(RtkMessageId id) {
  auto* m = NewRequest<SsRejectReq>();
  if (m == nullptr) return;
  m->reject_class = kSsRejectClass;
  m->cause = kSsRejectCause;
  Send(m, id);
}

// ---- Answers ---------------------------------------------------------------------------

uint8_t Byte(const RtkMessage* m, size_t offset) {
  // Reading past the message's length gives 0, so a short answer looks like one with zero fields,
  // and loops that stop at a 0 character end there.
  return offset < m->length ? reinterpret_cast<const uint8_t*>(m)[offset] : 0;
}

// A copy of the message in a block of `size` bytes, header included, zero
// past the message's length.
uint8_t* CopyOf(const RtkMessage* m, uint16_t size) {
  auto* copy = static_cast<uint8_t*>(RtkGetMemory(size));
  if (copy == nullptr) return nullptr;
  constexpr size_t kAfterLength = sizeof m->length;
  // The length at the start of the new block is its own and is left alone; clearing and copying
  // both begin behind it.
  std::memset(copy + kAfterLength, 0, size - kAfterLength);
  const size_t n = m->length < size ? m->length : size;
  // A message no longer than its length field has nothing to copy, and without this test the
  // subtraction would wrap to a huge size.
  if (n > kAfterLength) std::memcpy(copy + kAfterLength, reinterpret_cast<const uint8_t*>(m) + kAfterLength, n - kAfterLength);
  return copy;
}

void KeepCheckAnswer(const RtkMessage* m) {
  uint8_t* copy = CopyOf(m, kSsRecordSize);
  // The old answer is released only once the copy exists, so a lack of memory leaves the earlier
  // record usable.
  if (copy == nullptr) return;
  if (v_ss_CheckStringCnf != nullptr) RtkReleaseMemory(v_ss_CheckStringCnf);
  v_ss_CheckStringCnf = copy;
}

void ShowError(const RtkMessage* m) {
  // In mode 1 the operation is to be sent again from the returned record, so the first slot is not
  // overwritten with an error text.
  if (gs_ss.mode != 0) return;
  // A text sent with the error is preferred to the handset's own. Its trailing blanks are cut, and
  // without such a text the class and cause select one.
  if (Byte(m, kSsErrExtraKind) == 1 && Byte(m, kSsErrExtraText) != 0) {
    char text[kSsErrTextMax + 1];
    size_t n = 0;
    while (n < kSsErrTextMax && Byte(m, kSsErrExtraText + n) != 0) {
      text[n] = static_cast<char>(Byte(m, kSsErrExtraText + n));
      ++n;
    }
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    WriteFirstSlot(text);
    return;
  }
  const uint16_t id = lk2_13ErrorText(m->op, Byte(m, kSsErrClass), Byte(m, kSsErrCause));
  WriteFirstSlot(lk_get_text(id));
}

// Keeps the error answer of an operation, since SourceRecord may build the next request from it.
// The operation must be 1 to 7. Without memory for the copy, the earlier answer, the mode and the
// screen all stay as they were.
void KeepError(uint16_t operation, const RtkMessage* m) {
  uint8_t*& slot = gs_ss.stored_errors[operation - 1];
  uint8_t* copy = CopyOf(m, kSpsErrSize);
  if (copy == nullptr) return;
  if (slot != nullptr) RtkReleaseMemory(slot);
  slot = copy;
  // Set before ShowError, which looks at the mode. One pair of class and cause leads to mode 1;
  // every other error returns to mode 0.
  gs_ss.mode = Byte(m, kSsErrClass) == kSsErrRetryClass && Byte(m, kSsErrCause) == kSsErrRetryCause ? 1 : 0;
  ShowError(m);
}

// Works out the forwarding bits after a confirmed change. For a single condition, status 0 removes
// its bit and status 1 or 2 adds it to the rest. The group codes 0x28 and 0x20 replace the whole
// set when switched on: 0x28 leaves its three conditions without the unconditional bit, and 0x20
// gives 0x0F.
uint8_t ForwardingAfter(uint8_t bits, uint8_t code, uint8_t status) {
  uint8_t of;
  switch (code) {
    case 0x21: of = kSsFwdUnconditional; break;
    case 0x29: of = kSsFwdBusy; break;
    case 0x2A: of = kSsFwdNoReply; break;
    case 0x2B: of = kSsFwdNotReachable; break;
    case 0x28: of = kSsFwdBusy | kSsFwdNoReply | kSsFwdNotReachable; break;
    case 0x20: of = 0x0F; break;
    default: return 0;
  }
  if (status == 0) return code == 0x20 ? 0 : static_cast<uint8_t>(bits & ~of);
  if (status == 1 || status == 2) return code == 0x28 || code == 0x20 ? of : static_cast<uint8_t>(bits | of);
  return 0;
}

void SaveForwarding() {
  // Held from the read to the save, so that a change to the block's other bits made in between is
  // not lost.
  std::lock_guard<std::recursive_mutex> g(hfd_ImageLock());
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kForwardingBlock);
  if (block == nullptr) return;
  uint8_t bytes[4];
  std::memcpy(bytes, block, sizeof bytes);
  // Only bits 1 to 4 change: a first byte of 0xE1 with forwarding bits 0x05 becomes 0xEB.
  bytes[0] = static_cast<uint8_t>((bytes[0] & ~kForwardingMask) | (gs_ss.forwarding_active << kForwardingShift));
  hfd2_31SaveBlockNameInRamImage(kForwardingBlock, bytes);
}

// Line 1's voice services (the handset has no second line).
bool IsVoice(uint8_t bs) { return bs == 10 || bs == 11 || bs == 100 || bs == 101; }
// The voice, data and fax sets do not overlap, so the order in which Interrogated tests them does
// not matter.
bool IsData(uint8_t bs) {
  return bs == 12 || bs == 21 || bs == 22 || bs == 24 || bs == 25 || (bs >= 200 && bs <= 207);
}
bool IsFax(uint8_t bs) { return bs == 13 || (bs >= 102 && bs <= 104); }

void TakeFeature(SsForwarding* f, const RtkMessage* m, size_t at) {
  // Copies the full width whatever the number's length; the field has one more byte for the
  // terminator set below.
  for (size_t i = 0; i < kSsForwardNumberSize; ++i) f->number[i] = static_cast<char>(Byte(m, at + kSsFeatureNumber + i));
  f->number[kSsForwardNumberSize] = '\0';
  f->timer = Byte(m, at + kSsFeatureTimer);
}

// The answer of a request that was not a short form, on the screen: the
// service on (active, registered) or off.
constexpr uint16_t kTextOn = 524;
constexpr uint16_t kTextOff = 525;
void ShowStatus(const RtkMessage* m) {
  const uint8_t status = Byte(m, kSsCnfStatus);
  WriteFirstSlot(lk_get_text(status == 1 || status == 2 ? kTextOn : kTextOff));
}

// Takes the answer of an interrogation: the numbers and timers go into gs_ss by service class, and
// the first slot gets the voice number or just on or off. Codes without a feature list get the
// status alone.
void Interrogated(const RtkMessage* m) {
  const uint8_t code = Byte(m, kSsCnfSsCode);
  const bool forwarding = code == 0x21 || code == 0x29 || code == 0x2A || code == 0x2B;
  const bool listed = forwarding || code == 0x41 || (code >= 0x92 && code <= 0x94) || code == 0x9A || code == 0x9B;
  // Cleared first, so a class missing from this answer does not keep the number of an earlier one.
  if (forwarding) gs_ss.voice = gs_ss.data = gs_ss.fax = SsForwarding{};
  if (!listed) {
    if (gs_ss.short_form == 0) ShowStatus(m);
    return;
  }
  bool voice = false;  // a voice number in this answer
  size_t count = Byte(m, kSsCnfFeatureCount);
  // Limits the count claimed by the message to the features the layout has room for.
  if (count > kSsFeatureMax) count = kSsFeatureMax;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = kSsCnfFeatures + i * kSsFeatureSize;
    const uint8_t bs = Byte(m, at);
    const uint8_t active = Byte(m, at + kSsFeatureActive);
    // Voice takes any active value but 0, data and fax only 1. When several features match a
    // class, the last one stays.
    if (IsVoice(bs) && active != 0) {
      TakeFeature(&gs_ss.voice, m, at);
      voice = true;
    } else if (IsData(bs) && active == 1) TakeFeature(&gs_ss.data, m, at);
    else if (IsFax(bs) && active == 1) TakeFeature(&gs_ss.fax, m, at);
  }
  // After a short form the values are only stored and the edit buffer is left alone.
  if (gs_ss.short_form != 0) return;
  if (!voice || gs_ss.voice.number[0] == '\0') {
    ShowStatus(m);
    return;
  }
  char text[kSsTextSize * 2];
  // With number 5551234 and timer 20 the slot reads "5551234 (20 sec.)".
  std::snprintf(text, sizeof text, "%s (%d sec.)", gs_ss.voice.number, gs_ss.voice.timer);
  WriteFirstSlot(text);
  if (Byte(m, kSsCnfStatus) == 1 && (code == 0x21 || (code >= 0x28 && code <= 0x2B))) {
    // The bare number goes into slot 2, because slot 1 now holds it together with the timer text.
    // The position stays at 2, which is why FirstSlot sets it on each call.
    lk3_1SetEditBufferPosition(2);
    lk3_2WriteEditBuffer(gs_ss.voice.number);
    gs_ss.forwarding_data = 1;
  }
}

}  // namespace

// ---- Entries ------------------------------------------------------------------------------

constexpr MmiReplyPair kSsReplyPairs[] = {
    {APPI_SS_CHECK_GSM_STRING_CNF, 0},                                  // 0
    {APPI_SS_REGISTER_PASSWORD_CNF, APPI_SS_REGISTER_PASSWORD_ERR},    // 1
    {APPI_SS_DEACTIVATION_CNF, APPI_SS_DEACTIVATION_ERR},              // 2
    {APPI_SS_ACTIVATION_CNF, APPI_SS_ACTIVATION_ERR},                  // 3
    {APPI_SS_REGISTRATION_CNF, APPI_SS_REGISTRATION_ERR},              // 4
    {APPI_SS_ERASURE_CNF, APPI_SS_ERASURE_ERR},                        // 5
    {APPI_SS_INTERROGATION_CNF, APPI_SS_INTERROGATION_ERR},            // 6
    {APPI_SS_UNSTRUCTURED_SEND_CNF, APPI_SS_UNSTRUCTURED_SEND_ERR},    // 7
    {0, 0},                                                             // 8
    {0, 0},                                                             // 9
    {APPI_SS_UNSTRUCTURED_SEND_CNF, APPI_SS_UNSTRUCTURED_SEND_ERR},    // 10
    {0, 0},                                                             // 11
    {0, 0},                                                             // 12
    {0, 0},                                                             // 13
};
// The position in the list is the operation number, so rows without a reply have to stay as {0,
// 0}. The count follows from the array.
const MmiReplyTable kSsReplies{kSsReplyPairs, static_cast<uint16_t>(sizeof kSsReplyPairs / sizeof kSsReplyPairs[0])};

void ss0_0init() {
  // The assignment below overwrites these pointers, so blocks not released here would be lost. The
  // held check answer is outside gs_ss and survives.
  for (uint8_t*& e : gs_ss.stored_errors) {
    if (e != nullptr) RtkReleaseMemory(e);
  }
  gs_ss = SsModuleData{};
  gs_ss.ss_code = kSsCodeClip;
  gs_ss.module_word = 1;
}

// v_attrib2 picks the task and v_attrib3 is its operand. Option a belongs to the flag of test 1
// and option b to that of test 2, a pairing ss0_4if relies on as well.
void ss0_5task(const MccRecord* r) {
  switch (r->v_attrib2) {
    case 0: gs_ss.selection = static_cast<uint8_t>(r->v_attrib3); return;
    case 1: DialRow(r->v_attrib3); return;
    case 2: RingAfter(r->v_attrib3); return;
    case 3: Confirmation(r->v_attrib3); return;
    case 4: SetOption(&gs_ss.option_a, r); return;
    case 5: SetOption(&gs_ss.option_b, r); return;
    case 6: Prefill(gs_ss.option_a, &gs_ss.test1_flag); return;
    case 7: Prefill(gs_ss.option_b, &gs_ss.test2_flag); return;
    case 8: SetOption(&gs_ss.option_c, r); return;
    case 9: SetOption(&gs_ss.option_d, r); return;
    default: return;
  }
}

uint8_t ss0_4if(RtkMessage*, const MccRecord* r) {
  switch (r->v_attrib2) {
    case 0: return FirstSlot()[0] == '\0' ? 1 : 0;
    case 1:
    case 2: {
      // These two tests also change state: an empty slot discards the held number and sets the
      // flag, a filled one clears the flag. Running one before Prefill on an empty slot therefore
      // leaves nothing to put back.
      uint8_t& flag = r->v_attrib2 == 1 ? gs_ss.test1_flag : gs_ss.test2_flag;
      uint8_t result = 0;
      if (FirstSlot()[0] == 0) {
        result = 1;
        gs_ss.held_number[0] = '\0';
        flag = 1;
      } else {
        flag = 0;
      }
      // v_attrib3 states the wanted outcome: with an empty slot, 1 makes the test true and 0 makes
      // it false.
      return r->v_attrib3 == result ? 1 : 0;
    }
    case kSsIfCheckedOperation: {
      const auto* held = static_cast<const uint8_t*>(v_ss_CheckStringCnf);
      // False as well while no check answer is held.
      return held != nullptr && held[kSsOperation] == r->v_attrib3 ? 1 : 0;
    }
    default: return 0;
  }
}

void ss0_3ip(RtkMessage*, const MccRecord*) { upv2_0SpvTrace("\tSS - Execute ss0_3ip"); }

void ss0_1bs(const MccRecord* r) {
  const uint16_t operation = r->v_attrib2;
  switch (operation) {
    case 0: {
      auto* m = NewRequest<SsCheckStringReq>();
      if (m == nullptr) return;
      const char* text = FirstSlot();
      if (strnlen(text, sizeof m->text) >= sizeof m->text) {
        tra1_3trace(kUiTrace, "SS> dialled string too long to check");
      }
      CopyText(m->text, sizeof m->text, text);
      Send(m, APPI_SS_CHECK_GSM_STRING_REQ);
      return;
    }
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
      // Marked as pending only when a request really went out; a refused one leaves the flag as it
      // was.
      if (SendOperation(operation, r->v_attrib3)) gs_ss.request_pending = 1;
      return;
    case 9: {
      auto* m = NewRequest<SsEmptyReq>();
      if (m != nullptr) Send(m, APPI_SS_CLEAR_REQ);
      // Cleared even when the message could not be sent. An unstructured answer that still arrives
      // is then not written to the screen, as ss0_2rp wants the flag set.
      gs_ss.request_pending = 0;
      return;
    }
    case 10: {
      auto* m = NewRequest<SsUnstructuredRsp>();
      if (m == nullptr) return;
      CopyText(m->text, sizeof m->text, FirstSlot());
      Send(m, APPI_SS_UNSTRUCTURED_RSP);
      // The network's next text comes back as another APPI_SS_UNSTRUCTURED_SEND_CNF and is shown
      // only while this is set.
      gs_ss.request_pending = 1;
      return;
    }
    case 11: SendReject(APPI_SS_UNSTRUCTURED_RJT); return;
    case 12: {
      auto* m = NewRequest<SsEmptyReq>();
      if (m != nullptr) Send(m, APPI_SS_UNSTRUCTURED_NOTIFY_RSP);
      return;
    }
    case 13: SendReject(APPI_SS_UNSTRUCTURED_NOTIFY_RJT); return;
    default: return;
  }
}

void ss0_2rp(RtkMessage* m, uint8_t, const MccRecord* r) {
  if (m == nullptr) return;
  const uint16_t operation = r->v_attrib2;
  if (operation == 0) {
    // The answer is copied, and requests for operations 1 to 7 can then be built from the copy.
    if (m->op == APPI_SS_CHECK_GSM_STRING_CNF) KeepCheckAnswer(m);
    return;
  }
  // The low three bits of a message id give its type, and 2 is an error.
  const bool error = (m->op & 0x7) == 2;
  // The range matters: KeepError uses the operation as an index into stored_errors.
  if (operation >= 1 && operation <= 7 && error) {
    gs_ss.request_pending = 0;
    KeepError(operation, m);
    return;
  }
  switch (m->op) {
    case APPI_SS_REGISTRATION_CNF:
    case APPI_SS_ERASURE_CNF:
    case APPI_SS_ACTIVATION_CNF:
    case APPI_SS_DEACTIVATION_CNF:
      gs_ss.request_pending = 0;
      // The new bits depend on the old ones, so they are worked out from the module's copy and
      // then written to the settings. This happens for a short form too; only the display is left
      // out.
      gs_ss.forwarding_active = ForwardingAfter(gs_ss.forwarding_active, Byte(m, kSsCnfSsCode), Byte(m, kSsCnfStatus));
      SaveForwarding();
      if (gs_ss.short_form == 0) ShowStatus(m);
      return;
    case APPI_SS_INTERROGATION_CNF:
      gs_ss.request_pending = 0;
      Interrogated(m);
      return;
    case APPI_SS_UNSTRUCTURED_SEND_CNF:
      if (gs_ss.request_pending != 0) {
        char text[kSsStringSize];
        size_t n = 0;
        // Leaves one byte for the terminator; a longer text is cut.
        while (n + 1 < sizeof text && Byte(m, kSsCnfUssdText + n) != 0) {
          text[n] = static_cast<char>(Byte(m, kSsCnfUssdText + n));
          ++n;
        }
        text[n] = '\0';
        WriteFirstSlot(text);
      }
      gs_ss.request_pending = 0;
      return;
    default: return;
  }
}

void ss_BindModule() {
  // Init is bound by its name, apart from the entry table that holds the other five functions and
  // the reply list.
  lk_BindMmiModuleInit("ss0_0init", ss0_0init);
  MmiModuleEntry ss{};
  ss.bs = ss0_1bs;
  ss.rp = ss0_2rp;
  ss.ip = ss0_3ip;
  ss.cond = ss0_4if;
  ss.task = ss0_5task;
  ss.replies = kSsReplies;
  lk_BindMmiModule(LK_MOD_SS, ss);
}
