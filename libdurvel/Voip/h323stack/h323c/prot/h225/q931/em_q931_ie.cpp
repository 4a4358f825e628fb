// The information element codecs. Decoders read only the element's own
// octets, which the message walk has checked to lie inside the message;
// encoders read only the record's storage.
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931_ie.h"

#include <cstring>

namespace {

// ---- Storage of a decoded element -------------------------------------------

// Reserves the fixed part; the offset is taken over only when the element is
// accepted, so a refused element never replaces an accepted one. A variable
// part is reserved as EmQ931AllocIEContents reserves it.
bool ReserveForm(EmQ931Rec* rec, EmQ931IeKind kind, uint16_t* offset) {
  if (EmQ931Reserve(rec, EmQ931KindInfo(kind).size, offset)) return true;
  rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] &= static_cast<uint8_t>(~EM_Q931_FLAG_STORAGE_FULL.mask);
  return false;
}

bool ReserveVariable(EmQ931Rec* rec, size_t count) {
  if (count == 0) return true;
  if (EmQ931ReserveContents(rec, static_cast<uint32_t>(count))) return true;
  rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] &= static_cast<uint8_t>(~EM_Q931_FLAG_STORAGE_FULL.mask);
  return false;
}

template <typename Form>
Form* At(EmQ931Rec* rec, uint16_t offset) {
  return reinterpret_cast<Form*>(rec->storage + offset);
}

void Accept(EmQ931Rec* rec, EmQ931IeKind kind, uint16_t offset) {
  rec->offsets[kind] = offset;
  EmQ931SetFlag(rec->ieSet, kind);
}

bool Seen(const EmQ931Rec* rec, EmQ931IeKind kind) { return EmQ931FlagIsSet(rec->ieSet, kind); }

// Steps over the extension octets that follow an octet with bit 7 clear;
// false when they run past the element.
bool SkipExtensions(const uint8_t* c, size_t n, size_t* i, uint8_t last) {
  while (!(last & 0x80)) {
    if (*i >= n) return false;
    last = c[(*i)++];
  }
  return true;
}

constexpr int kDone = EM_Q931_ST_DONE;
constexpr int kInvalid = EM_Q931_ST_INVALID_CONTENTS;

// ---- Decoders ---------------------------------------------------------------

bool KnownRate(uint8_t rate) {
  switch (rate) {
    case 0x00: case 0x10: case 0x11: case 0x13: case 0x15: case 0x17: case 0x18:
      return true;
    default:
      return false;
  }
}

int DecodeBearerCap(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_BEARER_CAP)) return kDone;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_BEARER_CAP, &offset)) return kInvalid;
  if (n < 2 || n > 11) return kInvalid;

  EmQ931BearerCap bc{};
  size_t i = 0;
  const uint8_t o3 = c[i++];
  const uint8_t capability = o3 & 0x1F;
  if (capability != 0x00 && capability != 0x08 && capability != 0x09 && capability != 0x10)
    return kInvalid;
  bc.octet3 = o3 & 0x7F;
  if (!SkipExtensions(c, n, &i, o3)) return kInvalid;

  if (i >= n) return kInvalid;
  const uint8_t o4 = c[i++];
  const uint8_t mode = (o4 >> 5) & 0x3;
  if (mode != 0 && mode != 2) return kInvalid;
  bc.octet4 = o4 & 0x7F;
  const uint8_t rate = o4 & 0x1F;
  switch (rate) {
    case 0x00: case 0x10: bc.rateMultiplier = 1; break;
    case 0x11: bc.rateMultiplier = 2; break;
    case 0x13: bc.rateMultiplier = 6; break;
    case 0x15: bc.rateMultiplier = 24; break;
    case 0x17: bc.rateMultiplier = 30; break;
    case EM_Q931_BC_MULTIRATE: {
      if (i >= n) return kInvalid;
      const uint8_t o41 = c[i++];
      bc.rateMultiplier = o41 & 0x7F;
      if (!SkipExtensions(c, n, &i, o41)) return kInvalid;
      break;
    }
    default:
      return EM_Q931_ST_INVALID_RATE;
  }

  uint8_t presence = 0;
  if (rate != EM_Q931_BC_MULTIRATE && !(o4 & 0x80)) {
    if (i >= n) return kInvalid;
    const uint8_t o4a = c[i++];
    presence |= EM_Q931_BC_OCTET_4A;
    const uint8_t structure = (o4a >> 4) & 0x7;
    const uint8_t configuration = (o4a >> 2) & 0x3;
    const uint8_t establishment = o4a & 0x3;
    if (structure > 1 || configuration != 0) return kInvalid;
    if (establishment != 0 && !(establishment == 1 && (o3 & 0x40))) return kInvalid;
    if (!(o4a & 0x80)) {
      if (i >= n) return kInvalid;
      const uint8_t o4b = c[i++];
      presence |= EM_Q931_BC_OCTET_4B;
      if ((o4b >> 5) & 0x3) return kInvalid;
      if (!KnownRate(o4b & 0x1F)) return EM_Q931_ST_INVALID_RATE;
      if (!SkipExtensions(c, n, &i, o4b)) return kInvalid;
    }
  }

  bool seen[4] = {};
  while (i < n) {
    const uint8_t b = c[i++];
    const uint8_t layer = (b >> 5) & 0x3;
    if (layer == 0 || seen[layer]) return kInvalid;
    seen[layer] = true;
    const uint8_t protocol = b & 0x1F;
    if (layer == 1) {
      bc.layer1 = protocol;
      presence |= EM_Q931_BC_LAYER1;
      if (!(b & 0x80)) {
        if (i >= n) return kInvalid;
        const uint8_t ext = c[i++];
        presence |= EM_Q931_BC_LAYER1_EXT;
        if (!SkipExtensions(c, n, &i, ext)) return kInvalid;
      }
    } else {
      if (layer == 2) {
        bc.layer2 = protocol;
        presence |= EM_Q931_BC_LAYER2;
      } else {
        bc.layer3 = protocol;
        presence |= EM_Q931_BC_LAYER3;
      }
      if (!SkipExtensions(c, n, &i, b)) return kInvalid;
    }
  }

  bc.filled = 2;
  bc.presence = presence;
  std::memcpy(At<EmQ931BearerCap>(rec, offset), &bc, sizeof bc);
  Accept(rec, EM_Q931_KIND_BEARER_CAP, offset);
  return kDone;
}

int DecodeCause(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_CAUSE)) return EM_Q931_ST_DUPLICATE;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_CAUSE, &offset)) return kInvalid;
  if (n < 2) return kInvalid;
  size_t i = 0;
  const uint8_t o3 = c[i++];
  uint8_t location = o3 & 0x0F;
  if (location == 0) location = 15;
  if (!(o3 & 0x80)) {
    const uint8_t o3a = c[i++];
    if (o3a & 0x7F) return kInvalid;
  }
  if (i >= n) return kInvalid;
  const uint8_t o4 = c[i++];
  if (!SkipExtensions(c, n, &i, o4)) return kInvalid;
  size_t diagnostics = n - i;
  if (diagnostics > EM_Q931_CAUSE_MAX_DIAGNOSTICS) diagnostics = EM_Q931_CAUSE_MAX_DIAGNOSTICS;
  if (!ReserveVariable(rec, diagnostics)) return kInvalid;

  EmQ931Cause* cause = At<EmQ931Cause>(rec, offset);
  cause->location = location;
  cause->codingStandard = o3 & 0x60;
  cause->value = o4 & 0x7F;
  cause->diagnosticsLength = static_cast<uint8_t>(diagnostics);
  std::memcpy(EmQ931CauseDiagnostics(cause), c + i, diagnostics);
  Accept(rec, EM_Q931_KIND_CAUSE, offset);
  return kDone;
}

int DecodeCallState(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_CALL_STATE)) return kDone;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_CALL_STATE, &offset)) return kInvalid;
  if (n == 0) return kInvalid;
  switch (c[0]) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10: case 11:
    case 12: case 18: case 19: case 25:
      break;
    default:
      return kInvalid;
  }
  *At<EmQ931CallState>(rec, offset) = {c[0], {}};
  Accept(rec, EM_Q931_KIND_CALL_STATE, offset);
  return kDone;
}

int DecodeFacility(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_FACILITY)) return kDone;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_FACILITY, &offset)) return kInvalid;
  if (!ReserveVariable(rec, n)) return kInvalid;
  EmQ931Facility* facility = At<EmQ931Facility>(rec, offset);
  std::memset(facility, 0, sizeof *facility);
  facility->length = static_cast<uint8_t>(n);
  std::memcpy(EmQ931FacilityContents(facility), c, n);
  Accept(rec, EM_Q931_KIND_FACILITY, offset);
  return kDone;
}

int DecodeProgress(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_PROGRESS)) return EM_Q931_ST_DUPLICATE;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_PROGRESS, &offset)) return kInvalid;
  if (n < 2) return kInvalid;
  size_t i = 0;
  const uint8_t o3 = c[i++];
  if ((o3 >> 5) & 0x3) return kInvalid;
  uint8_t location = o3 & 0x0F;
  if (location == 0) location = 15;
  if (!(o3 & 0x80)) {
    const uint8_t o3a = c[i++];
    if (o3a & 0x7F) return kInvalid;
    if (!SkipExtensions(c, n, &i, o3a)) return kInvalid;
  }
  if (i >= n) return kInvalid;
  *At<EmQ931Progress>(rec, offset) = {static_cast<uint8_t>(c[i] & 0x7F), location, {}};
  Accept(rec, EM_Q931_KIND_PROGRESS, offset);
  return kDone;
}

int DecodeNotification(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (Seen(rec, EM_Q931_KIND_NOTIFICATION)) return EM_Q931_ST_DUPLICATE;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_NOTIFICATION, &offset)) return kInvalid;
  if (n != 1) return kInvalid;
  const uint8_t description = c[0] & 0x7F;
  if (description == 0x03 || description == 0x40) return kInvalid;
  *At<EmQ931Notification>(rec, offset) = {description, {}};
  Accept(rec, EM_Q931_KIND_NOTIFICATION, offset);
  return kDone;
}

int DecodeDisplay(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (n == 0) return kDone;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_DISPLAY, &offset)) return kInvalid;
  EmQ931Display* display = At<EmQ931Display>(rec, offset);
  display->zero = 0;
  size_t count = 0;
  while (count < n && count < EM_Q931_DISPLAY_MAX && c[count] != 0) {
    display->text[count] = static_cast<char>(c[count]);
    ++count;
  }
  display->text[count] = '\0';
  Accept(rec, EM_Q931_KIND_DISPLAY, offset);
  return kDone;
}

int DecodeDateTime(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_DATE_TIME, &offset)) return kInvalid;
  if (n != 6) return kDone;
  *At<EmQ931DateTime>(rec, offset) = {c[0], c[1], c[2], c[3], c[4], c[5], {}};
  Accept(rec, EM_Q931_KIND_DATE_TIME, offset);
  return kDone;
}

int DecodeKeypad(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_KEYPAD, &offset)) return kInvalid;
  const size_t count = n < EM_Q931_KEYPAD_MAX ? n : EM_Q931_KEYPAD_MAX;
  EmQ931Keypad* keypad = At<EmQ931Keypad>(rec, offset);
  std::memset(keypad, 0, sizeof *keypad);
  keypad->count = static_cast<uint8_t>(count);
  std::memcpy(keypad->chars, c, count);
  Accept(rec, EM_Q931_KIND_KEYPAD, offset);
  return kDone;
}

int DecodeSignal(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_SIGNAL, &offset)) return kInvalid;
  if (n != 1) return kInvalid;
  *At<EmQ931Signal>(rec, offset) = {c[0], {}};
  Accept(rec, EM_Q931_KIND_SIGNAL, offset);
  return kDone;
}

int DecodeCallingNumber(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_CALLING_NUMBER, &offset)) return kInvalid;
  if (n == 0) return EM_Q931_ST_HEADER_ERROR;
  size_t i = 0;
  const uint8_t o3 = c[i++];
  uint8_t o3a = EM_Q931_NO_OCTET_3A;
  if (!(o3 & 0x80)) {
    if (i >= n) return EM_Q931_ST_HEADER_ERROR;
    o3a = c[i++];
    if (((o3a >> 5) & 0x3) == 0x3) return kInvalid;
    if (!SkipExtensions(c, n, &i, o3a)) return EM_Q931_ST_HEADER_ERROR;
  }
  size_t digits = n - i;
  if (digits > EM_Q931_CALLING_MAX_DIGITS) digits = EM_Q931_CALLING_MAX_DIGITS;
  EmQ931CallingNumber* number = At<EmQ931CallingNumber>(rec, offset);
  std::memset(number, 0, sizeof *number);
  number->octet3 = o3;
  number->octet3a = o3a;
  std::memcpy(number->digits, c + i, digits);
  Accept(rec, EM_Q931_KIND_CALLING_NUMBER, offset);
  return kDone;
}

int DecodeCalledNumber(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_CALLED_NUMBER, &offset)) return kInvalid;
  EmQ931CalledNumber number{};
  if (n == 0) {
    number.octet3 = EM_Q931_CALLED_EMPTY;
  } else {
    size_t i = 0;
    const uint8_t o3 = c[i++];
    if (!SkipExtensions(c, n, &i, o3)) return kInvalid;
    size_t digits = n - i;
    if (digits > EM_Q931_CALLED_MAX_DIGITS) digits = EM_Q931_CALLED_MAX_DIGITS;
    number.octet3 = o3;
    std::memcpy(number.digits, c + i, digits);
    number.count = static_cast<uint8_t>(digits);
  }
  std::memcpy(At<EmQ931CalledNumber>(rec, offset), &number, sizeof number);
  Accept(rec, EM_Q931_KIND_CALLED_NUMBER, offset);
  return kDone;
}

// Contents that the storage cannot hold refuse the element.
int DecodeUserUser(EmQ931Rec* rec, const uint8_t* c, size_t n, uint8_t) {
  if (n == 0) return kInvalid;
  if (Seen(rec, EM_Q931_KIND_USER_USER)) return kDone;
  uint16_t offset;
  if (!ReserveForm(rec, EM_Q931_KIND_USER_USER, &offset)) return kInvalid;
  const size_t contents = n - 1;
  if (!ReserveVariable(rec, contents)) return kInvalid;
  EmQ931UserUser* uu = At<EmQ931UserUser>(rec, offset);
  std::memset(uu, 0, sizeof *uu);
  uu->length = static_cast<uint32_t>(contents);
  uu->protocolDiscriminator = c[0];
  std::memcpy(EmQ931UserUserContents(uu), c + 1, contents);
  Accept(rec, EM_Q931_KIND_USER_USER, offset);
  return kDone;
}

// ---- Encoders ---------------------------------------------------------------

constexpr int kEncoded = EM_Q931_ST_DONE;
constexpr int kEncodingError = EM_Q931_ST_ENCODING_ERROR;

template <typename Form>
const Form* FormOf(const EmQ931Rec* rec, EmQ931IeKind kind) {
  return reinterpret_cast<const Form*>(EmQ931Form(rec, kind));
}

// The octets from the element's offset plus skip that lie inside the storage.
size_t RoomAfter(const EmQ931Rec* rec, EmQ931IeKind kind, size_t skip) {
  const size_t start = size_t{rec->offsets[kind]} + skip;
  return start < EM_Q931_STORAGE_SIZE ? EM_Q931_STORAGE_SIZE - start : 0;
}

size_t BoundedLength(const char* text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] != '\0') ++n;
  return n;
}

int EncodeSendingComplete(const EmQ931Rec*, EmQ931Writer* out) {
  out->Put(EM_Q931_IE_SENDING_COMPLETE);
  return kEncoded;
}

int EncodeBearerCap(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931BearerCap* bc = FormOf<EmQ931BearerCap>(rec, EM_Q931_KIND_BEARER_CAP);
  // Octet 4.1 follows a multirate octet 4 in either transfer mode.
  const bool multirate = (bc->octet4 & 0x1F) == EM_Q931_BC_MULTIRATE;
  const bool layer1 = bc->presence & EM_Q931_BC_LAYER1;
  out->Put(EM_Q931_IE_BEARER_CAP);
  out->Put(static_cast<uint8_t>(2 + multirate + layer1));
  out->Put(bc->octet3 | 0x80);
  out->Put(bc->octet4 | 0x80);
  if (multirate) out->Put(bc->rateMultiplier | 0x80);
  if (layer1) out->Put((bc->layer1 & 0x1F) | 0xA0);
  return kEncoded;
}

int EncodeCause(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931Cause* cause = FormOf<EmQ931Cause>(rec, EM_Q931_KIND_CAUSE);
  const size_t diagnostics = cause->diagnosticsLength;
  if (diagnostics > EM_Q931_CAUSE_MAX_DIAGNOSTICS ||
      diagnostics > RoomAfter(rec, EM_Q931_KIND_CAUSE, offsetof(EmQ931Cause, diagnostics)))
    return kEncodingError;
  out->Put(EM_Q931_IE_CAUSE);
  out->Put(static_cast<uint8_t>(diagnostics + 2));
  out->Put(cause->location | cause->codingStandard | 0x80);
  out->Put(cause->value | 0x80);
  out->Put(EmQ931CauseDiagnostics(const_cast<EmQ931Cause*>(cause)), diagnostics);
  return kEncoded;
}

int EncodeCallState(const EmQ931Rec* rec, EmQ931Writer* out) {
  out->Put(EM_Q931_IE_CALL_STATE);
  out->Put(1);
  out->Put(FormOf<EmQ931CallState>(rec, EM_Q931_KIND_CALL_STATE)->value);
  return kEncoded;
}

int EncodeFacility(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931Facility* facility = FormOf<EmQ931Facility>(rec, EM_Q931_KIND_FACILITY);
  const size_t n = facility->length;
  if (n > RoomAfter(rec, EM_Q931_KIND_FACILITY, offsetof(EmQ931Facility, contents)))
    return kEncodingError;
  out->Put(EM_Q931_IE_FACILITY);
  out->Put(static_cast<uint8_t>(n));
  out->Put(EmQ931FacilityContents(const_cast<EmQ931Facility*>(facility)), n);
  return kEncoded;
}

int EncodeProgress(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931Progress* progress = FormOf<EmQ931Progress>(rec, EM_Q931_KIND_PROGRESS);
  out->Put(EM_Q931_IE_PROGRESS);
  out->Put(2);
  out->Put((progress->location & 0x0F) | 0x80);
  out->Put(progress->description | 0x80);
  return kEncoded;
}

int EncodeNotification(const EmQ931Rec* rec, EmQ931Writer* out) {
  out->Put(EM_Q931_IE_NOTIFICATION);
  out->Put(1);
  out->Put(FormOf<EmQ931Notification>(rec, EM_Q931_KIND_NOTIFICATION)->description | 0x80);
  return kEncoded;
}

int EncodeDisplay(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931Display* display = FormOf<EmQ931Display>(rec, EM_Q931_KIND_DISPLAY);
  const size_t n = BoundedLength(display->text, EM_Q931_DISPLAY_MAX);
  out->Put(EM_Q931_IE_DISPLAY);
  out->Put(static_cast<uint8_t>(n));
  out->Put(reinterpret_cast<const uint8_t*>(display->text), n);
  return kEncoded;
}

int EncodeDateTime(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931DateTime* t = FormOf<EmQ931DateTime>(rec, EM_Q931_KIND_DATE_TIME);
  const uint8_t octets[] = {EM_Q931_IE_DATE_TIME, 6, t->year, t->month, t->day, t->hour, t->minute,
                            t->second};
  out->Put(octets, sizeof octets);
  return kEncoded;
}

int EncodeKeypad(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931Keypad* keypad = FormOf<EmQ931Keypad>(rec, EM_Q931_KIND_KEYPAD);
  const size_t n = keypad->count < EM_Q931_KEYPAD_MAX ? keypad->count : EM_Q931_KEYPAD_MAX;
  out->Put(EM_Q931_IE_KEYPAD);
  out->Put(static_cast<uint8_t>(n));
  out->Put(reinterpret_cast<const uint8_t*>(keypad->chars), n);
  return kEncoded;
}

int EncodeSignal(const EmQ931Rec* rec, EmQ931Writer* out) {
  out->Put(EM_Q931_IE_SIGNAL);
  out->Put(1);
  out->Put(FormOf<EmQ931Signal>(rec, EM_Q931_KIND_SIGNAL)->value);
  return kEncoded;
}

int EncodeCallingNumber(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931CallingNumber* number =
      FormOf<EmQ931CallingNumber>(rec, EM_Q931_KIND_CALLING_NUMBER);
  const bool octet3a = !(number->octet3 & 0x80);
  const size_t digits = BoundedLength(number->digits, EM_Q931_CALLING_MAX_DIGITS);
  out->Put(EM_Q931_IE_CALLING_NUMBER);
  out->Put(static_cast<uint8_t>(1 + octet3a + digits));
  out->Put(number->octet3);
  if (octet3a) out->Put(number->octet3a | 0x80);
  out->Put(reinterpret_cast<const uint8_t*>(number->digits), digits);
  return kEncoded;
}

int EncodeCalledNumber(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931CalledNumber* number = FormOf<EmQ931CalledNumber>(rec, EM_Q931_KIND_CALLED_NUMBER);
  out->Put(EM_Q931_IE_CALLED_NUMBER);
  if (number->octet3 == EM_Q931_CALLED_EMPTY) {
    out->Put(0);
    return kEncoded;
  }
  const size_t digits = BoundedLength(number->digits, EM_Q931_CALLED_MAX_DIGITS);
  out->Put(static_cast<uint8_t>(1 + digits));
  out->Put(number->octet3 | 0x80);  // its extension octets were not kept
  out->Put(reinterpret_cast<const uint8_t*>(number->digits), digits);
  return kEncoded;
}

int EncodeUserUser(const EmQ931Rec* rec, EmQ931Writer* out) {
  const EmQ931UserUser* uu = FormOf<EmQ931UserUser>(rec, EM_Q931_KIND_USER_USER);
  const size_t n = uu->length;
  if (n + 1 > 0xFFFF || n > RoomAfter(rec, EM_Q931_KIND_USER_USER, offsetof(EmQ931UserUser, contents)))
    return kEncodingError;
  out->Put(EM_Q931_IE_USER_USER);
  out->Put(static_cast<uint8_t>((n + 1) >> 8));
  out->Put(static_cast<uint8_t>(n + 1));
  out->Put(uu->protocolDiscriminator);
  out->Put(EmQ931UserUserContents(const_cast<EmQ931UserUser*>(uu)), n);
  return kEncoded;
}

// ---- The table --------------------------------------------------------------

constexpr EmQ931Flag kNoFlag = {0, 0};

constexpr EmQ931IeInfo kKinds[EM_Q931_KIND_COUNT] = {
    {EM_Q931_IE_BEARER_CAP, EM_Q931_KIND_BEARER_CAP, {0, 0x80}, 16, true, DecodeBearerCap,
     EncodeBearerCap},
    {EM_Q931_IE_CAUSE, EM_Q931_KIND_CAUSE, {0, 0x20}, 8, true, DecodeCause, EncodeCause},
    {EM_Q931_IE_CALL_STATE, EM_Q931_KIND_CALL_STATE, {0, 0x10}, 4, true, DecodeCallState,
     EncodeCallState},
    {EM_Q931_IE_FACILITY, EM_Q931_KIND_FACILITY, kNoFlag, 12, true, DecodeFacility,
     EncodeFacility},
    {EM_Q931_IE_PROGRESS, EM_Q931_KIND_PROGRESS, {0, 0x40}, 4, true, DecodeProgress,
     EncodeProgress},
    {EM_Q931_IE_NOTIFICATION, EM_Q931_KIND_NOTIFICATION, {3, 0x04}, 4, true, DecodeNotification,
     EncodeNotification},
    {EM_Q931_IE_DISPLAY, EM_Q931_KIND_DISPLAY, {1, 0x02}, 84, true, DecodeDisplay, EncodeDisplay},
    {EM_Q931_IE_DATE_TIME, EM_Q931_KIND_DATE_TIME, {1, 0x40}, 8, true, DecodeDateTime,
     EncodeDateTime},
    {EM_Q931_IE_KEYPAD, EM_Q931_KIND_KEYPAD, {2, 0x80}, 24, true, DecodeKeypad, EncodeKeypad},
    {EM_Q931_IE_SIGNAL, EM_Q931_KIND_SIGNAL, {2, 0x01}, 4, true, DecodeSignal, EncodeSignal},
    {EM_Q931_IE_CALLING_NUMBER, EM_Q931_KIND_CALLING_NUMBER, {0, 0x01}, 20, true,
     DecodeCallingNumber, EncodeCallingNumber},
    {EM_Q931_IE_CALLED_NUMBER, EM_Q931_KIND_CALLED_NUMBER, {1, 0x80}, 36, true, DecodeCalledNumber,
     EncodeCalledNumber},
    {EM_Q931_IE_USER_USER, EM_Q931_KIND_USER_USER, {1, 0x04}, 8, true, DecodeUserUser,
     EncodeUserUser},
    {EM_Q931_IE_SENDING_COMPLETE, EM_Q931_KIND_SENDING_COMPLETE, {5, 0x80}, 0, true, nullptr,
     EncodeSendingComplete},
    {0x01, EM_Q931_KIND_CHANGE_STATUS, {1, 0x08}, 0, true, nullptr, nullptr},
    {0x4C, EM_Q931_KIND_CONNECTED_NUMBER, {0, 0x04}, 0, true, nullptr, nullptr},
    {0x18, EM_Q931_KIND_CHANNEL_ID, {0, 0x02}, 0, true, nullptr, nullptr},
    {0x10, EM_Q931_KIND_CALL_IDENTITY, kNoFlag, 0, true, nullptr, nullptr},
    {0x36, EM_Q931_KIND_SWITCHHOOK, {2, 0x40}, 0, true, nullptr, nullptr},
    {0x74, EM_Q931_KIND_REDIRECTING_NUMBER, {1, 0x20}, 0, true, nullptr, nullptr},
    {0x76, EM_Q931_KIND_REDIRECTION_NUMBER, {1, 0x01}, 0, true, nullptr, nullptr},
    {0x7C, EM_Q931_KIND_LOW_LAYER_COMPAT, {1, 0x10}, 0, true, nullptr, nullptr},
    {0x7D, EM_Q931_KIND_HIGH_LAYER_COMPAT, {8, 0x02}, 0, false, nullptr, nullptr},
    {0x6D, EM_Q931_KIND_CALLING_SUBADDRESS, kNoFlag, 0, false, nullptr, nullptr},
    {0x71, EM_Q931_KIND_CALLED_SUBADDRESS, kNoFlag, 0, false, nullptr, nullptr},
    {0x0D, EM_Q931_KIND_RESERVED_0D, kNoFlag, 0, false, nullptr, nullptr},
};

// The connected number also goes by its codeset-0 identifier 0x0C.
constexpr uint8_t kConnectedNumberAlias = 0x0C;

}  // namespace

const EmQ931IeInfo* EmQ931FindIE(uint8_t id) {
  if (id == kConnectedNumberAlias) return &kKinds[EM_Q931_KIND_CONNECTED_NUMBER];
  for (const EmQ931IeInfo& info : kKinds)
    if (info.id == id) return &info;
  return nullptr;
}

const EmQ931IeInfo& EmQ931KindInfo(EmQ931IeKind kind) { return kKinds[kind]; }

bool EmQ931FlagIsSet(const uint8_t* set, EmQ931IeKind kind) {
  if (kind == EM_Q931_KIND_FACILITY)
    return (set[EM_Q931_FACILITY_COUNT_BYTE] & EM_Q931_FACILITY_COUNT_MASK) != 0;
  const EmQ931Flag flag = kKinds[kind].flag;
  return flag.mask != 0 && (set[flag.byte] & flag.mask) != 0;
}

void EmQ931SetFlag(uint8_t* set, EmQ931IeKind kind) {
  if (kind == EM_Q931_KIND_FACILITY) {
    set[EM_Q931_FACILITY_COUNT_BYTE] = static_cast<uint8_t>(
        (set[EM_Q931_FACILITY_COUNT_BYTE] & ~EM_Q931_FACILITY_COUNT_MASK) |
        (1u << EM_Q931_FACILITY_COUNT_SHIFT));
    return;
  }
  const EmQ931Flag flag = kKinds[kind].flag;
  set[flag.byte] |= flag.mask;
}

void EmQ931ClearFlag(uint8_t* set, EmQ931IeKind kind) {
  if (kind == EM_Q931_KIND_FACILITY) {
    set[EM_Q931_FACILITY_COUNT_BYTE] &= static_cast<uint8_t>(~EM_Q931_FACILITY_COUNT_MASK);
    return;
  }
  const EmQ931Flag flag = kKinds[kind].flag;
  set[flag.byte] &= static_cast<uint8_t>(~flag.mask);
}

void EmQ931WriteDefaults(EmQ931IeKind kind, uint8_t* form) {
  std::memset(form, 0, kKinds[kind].size);
  switch (kind) {
    case EM_Q931_KIND_BEARER_CAP: {
      EmQ931BearerCap* bc = reinterpret_cast<EmQ931BearerCap*>(form);
      bc->octet3 = 0x08;  // unrestricted digital information
      bc->octet4 = 0x50;  // packet mode, 64 kbit/s
      bc->layer1 = 0x05;  // H.221 and H.242
      bc->filled = 2;
      bc->presence = EM_Q931_BC_LAYER1;
      bc->rateMultiplier = 1;
      break;
    }
    case EM_Q931_KIND_CAUSE: {
      EmQ931Cause* cause = reinterpret_cast<EmQ931Cause*>(form);
      cause->location = 0x1F;
      cause->value = 31;  // normal, unspecified
      break;
    }
    case EM_Q931_KIND_CALLING_NUMBER:
      reinterpret_cast<EmQ931CallingNumber*>(form)->octet3 = 0x89;
      break;
    case EM_Q931_KIND_CALLED_NUMBER:
      reinterpret_cast<EmQ931CalledNumber*>(form)->octet3 = 0x89;
      break;
    case EM_Q931_KIND_USER_USER: {
      EmQ931UserUser* uu = reinterpret_cast<EmQ931UserUser*>(form);
      uu->length = 1;
      uu->protocolDiscriminator = 0x05;
      break;
    }
    default:
      break;
  }
}
