// Call control and MO short message control by the card: the request ACC
// relays, the control envelope, the card's verdict and ACC's answer.
#include <algorithm>
#include <cstring>

#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/stk/stk_control.h"
#include "handset_app/PROT/spv/stk/stk_decode.h"
#include "handset_app/PROT/spv/stk/stk_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/ids/message_ids.h"

namespace stk {

namespace {

constexpr uint8_t kClassControl = 2;
constexpr uint8_t kTagCallControl = 0xD4, kTagSmsControl = 0xD5;
constexpr uint8_t kTagAddress = 0x06, kTagCapability = 0x07, kTagSs = 0x09, kTagUssd = 0x0A;
constexpr uint8_t kTagLocation = 0x13, kTagAction = 0x27, kTagResult = 0x03;
constexpr uint8_t kDeviceMe = 0x82, kDeviceSim = 0x81;
// The flags byte of a call request is compared with this value for equality, so a request with
// further bits set counts as a first attempt and not as a redial.
constexpr uint8_t kRedialAttempt = 0x08;
constexpr uint16_t kActivationUssd = 0x46;
// The limits are counted in bytes. The 23 of a call address include its type byte, which leaves 22
// bytes of BCD, or 44 digits. kUssdAsSsMax leaves the type byte out, so 1 + 80 gives the 81 of
// kSsMax.
constexpr size_t kCallAddressMax = 23, kSsMax = 81, kUssdAsSsMax = 80;
constexpr size_t kRpAddressMax = 13, kTpAddressMax = 12;
constexpr uint8_t kAllowed = 0x00, kBarred = 0x01, kModified = 0x02;
constexpr uint16_t kControlIndSize = 64;
constexpr size_t kIndAlphaTextSize = 43;
// Status words after which a control envelope lets the request through.
constexpr uint8_t kTechnical[] = {0x92, 0x6F, 0x67, 0x6B, 0x6E, 0x9F};

// Gives the typed view of the block that RecordBytes shows as bytes. Neither checks g.control, so
// a caller must know that a record is held; stk30_6SimControlReaction and stk32_ControlFailed test
// for null before they use it.
StkControlRecord* Record() { return reinterpret_cast<StkControlRecord*>(g.control); }
uint8_t* RecordBytes() { return g.control; }

// Decides how FillCallControl encodes a USSD request: as a USSD object when both conditions hold,
// otherwise as an SS object with the text packed like digits.
bool UssdInControl() {
  return ProfileHas(StkFacility::kUssdInCallControl) && acc3_0ActivationStatus(kActivationUssd) == 2;
}

// The number at `at` of the record as a phone-number record, its digits
// bounded by `digits`.
UpvPhoneNumber NumberAt(size_t at, size_t digits) {
  UpvPhoneNumber n{};
  const uint8_t* p = RecordBytes() + at;
  n.ton_npi = p[0];
  n.flag = 0;
  // The last byte of n.digits stays out of reach of the copy and keeps its initial zero, so the
  // string ends even when the record holds no zero within the bound.
  const size_t room = std::min(digits, sizeof n.digits - 1);
  for (size_t i = 0; i < room && p[2 + i] != 0; ++i) n.digits[i] = static_cast<char>(p[2 + i]);
  return n;
}

// Writes a number into the record at `at`: type of number, settled flag,
// digits (at most `digits`, zero-ended).
void PutNumber(size_t at, const UpvPhoneNumber& n, size_t digits) {
  uint8_t* p = RecordBytes() + at;
  p[0] = n.ton_npi;
  p[1] = 0xFF;
  const size_t len = std::min(std::strlen(n.digits), digits);
  // Clearing digits + 1 bytes before the copy removes the tail of a longer old number and leaves
  // the closing zero. The field at `at` must therefore offer digits + 3 bytes: 83 for a bound of
  // 80.
  std::memset(p + 2, 0, digits + 1);
  std::memcpy(p + 2, n.digits, len);
}

// An address TLV of a call: 0x91 with a leading "+", else 0x81, then the
// digits as BCD.
void PutCallAddress(TlvWriter* w) {
  const UpvPhoneNumber n = NumberAt(kStkControlNumberAt, sizeof n.digits - 1);
  // The plus sign survives as the type byte alone and is not packed: "+4912" gives 0x91 and two
  // BCD bytes, a value of three bytes, while "4912" gives 0x81 and the same two.
  uint8_t v[kCallAddressMax] = {static_cast<uint8_t>(n.digits[0] == '+' ? 0x91 : 0x81)};
  const size_t used = upv3_3StrToBcd(n.digits[0] == '+' ? n.digits + 1 : n.digits, v + 1, sizeof v - 1);
  w->Put(kTagAddress, v, 1 + used);
}

// An address TLV of a short message from the record's number at `at`.
void PutSmsAddress(TlvWriter* w, size_t at, size_t max) {
  const UpvPhoneNumber n = NumberAt(at, kStkControlSmsAddressDigits);
  // The converter writes a length byte and then the address, so the object's value starts at field
  // + 1. An output below two bytes holds no address and no object is written. `max` must not
  // exceed kRpAddressMax, which sizes this buffer.
  uint8_t field[kRpAddressMax + 1] = {};
  const size_t used = upv3_21PhoneNumToBcd(&n, field, max + 1);
  if (used >= 2) w->Put(kTagAddress, field + 1, std::min<size_t>(field[0], max));
}

// A length of zero means that the request has no such configuration, and the object is left out
// instead of being sent empty.
void PutCapability(TlvWriter* w, uint8_t length, const uint8_t* value) {
  if (length > 0) w->Put(kTagCapability, value, std::min<size_t>(length, 13));
}

// stk2_13FillCallControl.
const RtkTransition* FillCallControl() {
  // Builds the envelope from the held record, so stk32_1SimControl must have filled g.control
  // first. The objects go in a fixed order: devices, the number or text of the request's kind,
  // first capability, location, second capability. A null return tells the caller that no answer
  // will come and that the request must be settled at once.
  StkControlRecord* rec = Record();
  uint8_t buffer[252];
  TlvWriter w(buffer, sizeof buffer);
  const uint8_t devices[2] = {kDeviceMe, kDeviceSim};
  w.Put(0x02, devices, 2);
  switch (rec->kind) {
    case kStkControlSs: {
      const UpvPhoneNumber n = NumberAt(kStkControlNumberAt, sizeof n.digits - 1);
      uint8_t field[kSsMax + 1] = {};
      if (upv3_24SsStringToBcd(&n, field, sizeof field) >= 2) w.Put(kTagSs, field + 1, std::min<size_t>(field[0], kSsMax));
      break;
    }
    case kStkControlUssd: {
      const uint8_t* p = RecordBytes();
      const uint8_t* text = p + kStkControlUssdTextAt;
      // The text field need not contain a zero when it is full, so the scan stops at the field
      // size as well.
      size_t len = 0;
      while (len < kStkControlUssdTextSize && text[len] != 0) ++len;
      if (UssdInControl()) {
        stk5_8FillString(&w, kTagUssd, p[kStkControlUssdCodingAt] == kUpvCodingUcs2 ? 0x08 : 0x04, text, len);
      } else {
        // The packer takes a zero-ended string, which the record's field may not be, hence the
        // copy into a buffer one byte longer. The type byte in front is 0xFF, as there is no type
        // of number for a USSD text.
        char digits[kStkControlUssdTextSize + 1] = {};
        std::memcpy(digits, text, len);
        uint8_t v[kUssdAsSsMax + 1] = {0xFF};
        const size_t used = upv3_3StrToBcd(digits, v + 1, kUssdAsSsMax);
        w.Put(kTagSs, v, 1 + used);
      }
      break;
    }
    case kStkControlSms:
      PutSmsAddress(&w, kStkControlRpAddressAt, kRpAddressMax);
      PutSmsAddress(&w, kStkControlTpAddressAt, kTpAddressMax);
      break;
    default:
      PutCallAddress(&w);
      PutCapability(&w, rec->capability1_length, rec->capability1);
      break;
  }
  if (ProfileHas(StkFacility::kCellIdInCallControl)) stk5_6FillLocationInformation(&w);
  // The second configuration follows the location object and is limited to calls, although the
  // record has the field for the other kinds too.
  if (rec->kind == kStkControlCall) PutCapability(&w, rec->capability2_length, rec->capability2);
  return stk30_SendNew(kClassControl, rec->kind == kStkControlSms ? kTagSmsControl : kTagCallControl, w);
}

void SendRecord(RtkMessageId id) {
  if (g.control == nullptr) return;
  // The rejection carries the record from byte 8 on, with result, kind and any modified values, so
  // it also serves to report a modified request. The plain response below takes just the kind and
  // the bytes from 16 on.
  if (id == APPI_ACC_CTRL_BY_SIM_RJT) {
    RtkMessage* m = NewBlock(kStkControlRecordSize);
    if (m == nullptr) return;
    std::memcpy(RtkParams(m), g.control + 8, kStkControlRecordSize - 8);
    SendToProcess(PID_ACC, id, m);
    return;
  }
  RtkMessage* m = NewBlock(kStkControlRspSize);
  if (m == nullptr) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  p[12] = Record()->kind;
  std::memcpy(p + 16, g.control + 16, kStkControlRspSize - 16);
  SendToProcess(PID_ACC, id, m);
}

// stk5_4SendControlBySimInd: the answer's alpha to the MMI.
void SendControlBySimInd(uint8_t what) {
  RtkMessage* m = NewBlock(kControlIndSize);
  if (m == nullptr || g.control == nullptr) {
    if (m != nullptr) RtkReleaseMemory(m);
    return;
  }
  uint8_t* p = reinterpret_cast<uint8_t*>(m);
  const StkControlRecord* rec = Record();
  p[12] = what;
  p[16] = rec->alpha_present;
  p[17] = rec->alpha_coding;
  std::memcpy(p + 18, rec->alpha, kIndAlphaTextSize);
  SendToMmi(APPI_STK_CONTROL_BY_SIM_IND, m);
}

// Allowed without modification: the alpha shown, ACC answered.
void Allow() {
  // The indication and the response both read the record, so the release has to come last. The
  // code sent to the MMI lies between 0x10 and 0x13, the low two bits being the kind.
  SendControlBySimInd(static_cast<uint8_t>(0x10 + (Record()->kind & 0x03)));
  SendRecord(APPI_ACC_CTRL_BY_SIM_RSP);
  stk32_ReleaseControl();
}

// While a proactive command is in progress the state machine goes back to waiting for that
// command's response, otherwise to idle.
const RtkTransition* After() { return g.spv_command ? s_stk_WaitSpvRsp : s_stk_Idle; }

// The request allowed unchanged at once, without asking the card.
const RtkTransition* AllowAtOnce(RtkMessage* request) {
  // Builds the response from the request itself and not from the record, because it is also used
  // when no record could be allocated. A short request is copied as far as it reaches, and bytes
  // 13 to 15 are not taken over.
  RtkMessage* m = NewBlock(kStkControlRspSize);
  if (m != nullptr) {
    uint8_t* p = reinterpret_cast<uint8_t*>(m);
    const auto* q = reinterpret_cast<const uint8_t*>(request);
    const size_t n = std::min<size_t>(request->length, kStkControlRspSize);
    p[12] = n > 12 ? q[12] : 0;
    if (n > 16) std::memcpy(p + 16, q + 16, n - 16);
    SendToProcess(PID_ACC, APPI_ACC_CTRL_BY_SIM_RSP, m);
  }
  stk32_ReleaseControl();
  return nullptr;
}

// Keeps two pieces of the record, bytes 16 to 179 and 184 to 215, as 196 consecutive bytes.
// RestoreFirstCall must use the same offsets and lengths, so change both together.
void SaveFirstCall() {
  std::memcpy(g.first_call, g.control + 16, 164);
  std::memcpy(g.first_call + 164, g.control + 184, 32);
  g.first_call_kept = true;
}

// Without a kept call the record stays as the redial request filled it.
void RestoreFirstCall() {
  if (!g.first_call_kept) return;
  std::memcpy(g.control + 16, g.first_call, 164);
  std::memcpy(g.control + 184, g.first_call + 164, 32);
}

// The answer's address into the record's number of the request's kind.
void ApplyAddress(const uint8_t* v, uint8_t length, size_t at, size_t digits, bool ss) {
  // An address missing from the answer leaves the record's number as requested, and so does one
  // the converter refuses. The converters expect a length byte in front, so the value is moved
  // behind one and cut to 47 bytes.
  if (length == 0) return;
  uint8_t field[48] = {};
  field[0] = static_cast<uint8_t>(std::min<size_t>(length, sizeof field - 1));
  std::memcpy(field + 1, v, field[0]);
  UpvPhoneNumber n{};
  const uint8_t ok = ss ? upv3_28BcdToSsString(field, sizeof field, &n) : upv3_20BcdToPhoneNum(field, sizeof field, &n);
  if (ok == 1) PutNumber(at, n, digits);
}

// The modifications of an answer into the record.
void Apply(StkDecoder& d, const StkControlAnswer& c, uint8_t requested) {
  StkControlRecord* rec = Record();
  uint8_t* p = RecordBytes();
  // The card may have turned the request into another kind, so the decoded kind and not the
  // requested one selects the fields to write.
  rec->kind = d.control_kind;
  switch (d.control_kind) {
    case kStkControlSs:
      if (c.ss_length > 0) {
        // Number and USSD fields are cleared together, so that nothing of the requested kind
        // remains beside the new value when the kind has changed.
        std::memset(p + kStkControlNumberAt, 0, kStkControlUssdTextAt + kStkControlUssdTextSize - kStkControlNumberAt);
        ApplyAddress(c.ss, c.ss_length, kStkControlNumberAt, 80, true);
      }
      break;
    case kStkControlUssd:
      if (c.ussd_length > 0) {
        std::memset(p + kStkControlNumberAt, 0, kStkControlUssdTextAt + kStkControlUssdTextSize - kStkControlNumberAt);
        p[kStkControlUssdKindAt] = 1;
        stk4_StoreText(&d, c.ussd, c.ussd_length, p + kStkControlUssdCodingAt, 1 + kStkControlUssdTextSize);
      }
      break;
    case kStkControlSms:
      ApplyAddress(c.address, c.address_length, kStkControlRpAddressAt, kStkControlSmsAddressDigits, false);
      ApplyAddress(c.address2, c.address2_length, kStkControlTpAddressAt, kStkControlSmsAddressDigits, false);
      break;
    default: {
      if (c.address_length > 0) {
        std::memset(p + kStkControlNumberAt, 0, 164);
        ApplyAddress(c.address, c.address_length, kStkControlNumberAt, 80, false);
      }
      // What the answer omits depends on the case. A call that stays a call keeps its
      // configurations if neither is given. A first one alone drops the second and the repeat
      // indicator. An SS or USSD request turned into a call without configurations gets both
      // lengths zeroed.
      const bool second = c.capability2_length > 0;
      const bool first = c.capability_length > 0;
      if (first) {
        rec->capability1_length = static_cast<uint8_t>(std::min<size_t>(c.capability_length, sizeof rec->capability1));
        std::memcpy(rec->capability1, c.capability, rec->capability1_length);
      }
      if (second) {
        rec->capability2_length = static_cast<uint8_t>(std::min<size_t>(c.capability2_length, sizeof rec->capability2));
        std::memcpy(rec->capability2, c.capability2, rec->capability2_length);
        rec->bc_repeat = c.bc_repeat;
      }
      if (requested != kStkControlCall && !first && !second) {
        rec->bc_repeat = 0;
        rec->capability1_length = rec->capability2_length = 0;
      } else if (first && !second) {
        rec->bc_repeat = 0;
        rec->capability2_length = 0;
      }
      break;
    }
  }
}

void KeepAction(const uint8_t* answer, size_t n) {
  upv0_22FreeBuffer(reinterpret_cast<void**>(&g.control_action));
  // The data objects after the control result and their length.
  size_t at = 1, length = 0;
  if (n < 2) return;
  if (answer[1] == 0x81) {
    if (n < 3) return;
    length = answer[2];
    at = 3;
  } else {
    length = answer[1];
    at = 2;
  }
  // A length larger than the bytes received is cut to what is there. For an answer of 5 bytes with
  // length byte 3, `at` is 2 and the stored block is 4 bytes: the 3, then the three data bytes.
  length = std::min(length, n - at);
  auto* b = static_cast<uint8_t*>(RtkGetDynMemory(1 + length));
  if (b == nullptr) return;
  b[0] = static_cast<uint8_t>(length);
  std::memcpy(b + 1, answer + at, length);
  g.control_action = b;
}

}  // namespace

void stk32_ReleaseControl() {
  upv0_22FreeBuffer(reinterpret_cast<void**>(&g.control));
  // The kept action has to outlive the record while cc_result is set, because
  // stk32_FillRequestedAction still needs it for the response to the running command.
  if (!g.cc_result) upv0_22FreeBuffer(reinterpret_cast<void**>(&g.control_action));
}

void stk5_6FillLocationInformation(TlvWriter* w) {
  // The three network bytes stay 0xFF when the network is unknown. Area and cell follow with the
  // high byte first: an area of 0x1234 becomes 0x12, 0x34.
  uint8_t v[7] = {0xFF, 0xFF, 0xFF};
  if (g.plmn_known) upv3_51SavePlmnElements(g.mcc, g.mnc, v);
  v[3] = static_cast<uint8_t>(g.lac >> 8), v[4] = static_cast<uint8_t>(g.lac);
  v[5] = static_cast<uint8_t>(g.cell >> 8), v[6] = static_cast<uint8_t>(g.cell);
  w->Put(kTagLocation, v, sizeof v);
}

void stk32_FillRequestedAction(TlvWriter* w, uint8_t result, const Additional& extra) {
  if (g.control_action != nullptr) {
    w->Put(kTagAction, g.control_action + 1, g.control_action[0]);
    // A result of 0x05 is written as 0 in this object, other results as they are, followed by at
    // most two bytes of additional information. The action is freed afterwards, so it goes into
    // one response.
    uint8_t v[3] = {result == 0x05 ? uint8_t{0} : result, extra.bytes[0], extra.bytes[1]};
    w->Put(kTagResult, v, 1 + std::min<size_t>(extra.length, 2));
  }
  upv0_22FreeBuffer(reinterpret_cast<void**>(&g.control_action));
}

const RtkTransition* stk32_1SimControl(RtkReceived* r) {
  size_t held = 0;
  const uint8_t* q = ReceivedBytes(r, &held);
  if (q == nullptr || held <= 13) return nullptr;
  RtkMessage* request = r->message;
  const uint8_t kind = q[12], flags = q[13];
  // A new request replaces whatever record is still held, so at most one request is under control
  // at a time.
  stk32_ReleaseControl();
  if (kind > kStkControlSms) return AllowAtOnce(request);
  const bool redial = kind == kStkControlCall && flags == kRedialAttempt;
  if (redial && !ProfileHas(StkFacility::kCallControlInRedial)) return AllowAtOnce(request);
  // stk32_3SaveSimControlParam.
  auto* b = static_cast<uint8_t*>(RtkGetDynMemory(kStkControlRecordSize));
  if (b == nullptr) return AllowAtOnce(request);
  std::memset(b, 0, kStkControlRecordSize);
  std::memcpy(b + 16, q + 16, std::min<size_t>(held, kStkControlRecordSize) - 16);
  g.control = b;
  StkControlRecord* rec = Record();
  rec->result_class = kStkControlClass;
  rec->result_value = 0;
  rec->kind = kind;
  rec->flags = flags;
  rec->alpha_coding = kStkTextNone;
  // These lengths come from the request and are later used to read the fields, so they are cut to
  // the field sizes here.
  rec->capability1_length = std::min<uint8_t>(rec->capability1_length, sizeof rec->capability1);
  rec->capability2_length = std::min<uint8_t>(rec->capability2_length, sizeof rec->capability2);
  // The copy is taken before the card is asked and so holds the call as ACC requested it, without
  // the card's changes. A redial puts that first version to the card again.
  if (kind == kStkControlCall && ProfileHas(StkFacility::kCallControlInRedial)) {
    if (redial) RestoreFirstCall();
    else SaveFirstCall();
  }
  const bool asked = kind == kStkControlSms ? ProfileHas(StkFacility::kMoSmControl) : ProfileHas(StkFacility::kCallControl);
  if (!asked) return AllowAtOnce(request);
  const RtkTransition* next = FillCallControl();
  if (next == nullptr) return AllowAtOnce(request);
  return next;
}

const RtkTransition* stk30_6SimControlReaction(const uint8_t* answer, size_t n) {
  if (g.control == nullptr) return After();
  if (answer == nullptr || n == 0) {
    Allow();
    return After();
  }
  StkControlRecord* rec = Record();
  // The kind has to be read before Apply overwrites it, since Apply treats a request that became a
  // call differently from one that was a call.
  const uint8_t requested = rec->kind;
  StkControlAnswer c{};
  StkDecoder d;
  // Decoded values go to `c`, but the decoder refuses to run without a record, so it gets a
  // scratch one.
  uint8_t scratch[kStkRecordSize] = {};
  d.profile = g.profile;
  d.record = scratch;
  d.control_kind = requested;
  d.control = &c;
  const uint8_t decoded = stk4_DecodeObject(&d, answer, n, 1);
  // The alpha is stored before the answer is judged: stk4_StoreAlpha may set ucs2_text, which
  // makes the answer unusable below. The text also reaches the record whatever the verdict is.
  if (c.alpha_present != 0) {
    StkAlphaField a{};
    stk4_StoreAlpha(&d, c.alpha, c.alpha_length, &a);
    rec->alpha_present = 1;
    rec->alpha_coding = a.coding;
    std::memcpy(rec->alpha, a.text, sizeof rec->alpha);
  }
  // The BC repeat indicator counts only after a first capability
  // configuration, with the second one in the profile.
  const bool repeat = c.bc_repeat != 0 && c.capability_length != 0 && ProfileHas(StkFacility::kSecondCapability);
  bool usable = decoded <= kStkResultPartial && !d.ucs2_text && c.result <= kModified;
  if (d.control_kind == kStkControlCall && c.capability2_length != 0 && !repeat) usable = false;
  if (d.control_kind == kStkControlSms && c.result == kModified && c.address2_length == 0) usable = false;
  if (usable && c.result == kAllowed) {
    Allow();
    return After();
  }
  if (!usable) {
    rec->result_value = kStkControlUnusable;
  } else {
    rec->result_value = c.result == kBarred ? kStkControlBarred : kStkControlModified;
    if (c.result == kModified) Apply(d, c, requested);
    // A barred request keeps its own values and takes over just the changed kind.
    if (c.result == kBarred && d.control_changed) rec->kind = d.control_kind;
  }
  if (usable && d.control_changed) {
    g.cc_result = true;
    KeepAction(answer, n);
  }
  SendRecord(APPI_ACC_CTRL_BY_SIM_RJT);
  // With no command in progress there is no response to put the action in. cc_result must be
  // cleared first, or the release would leave the action allocated.
  if (!g.spv_command) {
    g.cc_result = false;
    stk32_ReleaseControl();
  }
  return After();
}

// Handles an envelope that the card did not answer with data. A first status byte from kTechnical,
// such as 0x6F, lets the request through; another value rejects it with `cause` as the result.
const RtkTransition* stk32_ControlFailed(uint8_t sw1, uint8_t cause) {
  if (g.control == nullptr) return After();
  if (std::find(std::begin(kTechnical), std::end(kTechnical), sw1) != std::end(kTechnical)) {
    Allow();
  } else {
    Record()->result_value = cause;
    SendRecord(APPI_ACC_CTRL_BY_SIM_RJT);
    stk32_ReleaseControl();
  }
  return After();
}

}  // namespace stk
