// The Q.931 message library: admission and parse-rule tables, message
// preparation, element allocation and lookup, the message encoder and the
// decoder with its element walk.
#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "libdurvel/Voip/h323stack/h323c/prot/h225/q931/em_q931_ie.h"

namespace {

// ---- Admission table ----------------------------------------------------------

struct IeBits {
  uint32_t w[8];
  constexpr bool Has(uint8_t id) const { return (w[id >> 5] >> (id & 31)) & 1u; }
};

constexpr IeBits MakeBits(std::initializer_list<uint8_t> ids) {
  IeBits bits{};
  for (uint8_t id : ids) bits.w[id >> 5] |= 1u << (id & 31);
  return bits;
}

constexpr IeBits alertingIeBits = MakeBits({0x04, 0x1C, 0x1E, 0x27, 0x28, 0x34, 0x7E});
constexpr IeBits callProcIeBits = MakeBits({0x04, 0x1C, 0x1E, 0x27, 0x28, 0x7E});
constexpr IeBits progressIeBits = MakeBits({0x04, 0x08, 0x1C, 0x1E, 0x27, 0x28, 0x7E});
constexpr IeBits setupIeBits =
    MakeBits({0x04, 0x1C, 0x27, 0x28, 0x2C, 0x34, 0x6C, 0x70, 0x7E, 0xA1});
constexpr IeBits connectIeBits = MakeBits({0x04, 0x1C, 0x1E, 0x27, 0x28, 0x29, 0x7E});
constexpr IeBits setupAckIeBits = MakeBits({0x1E, 0x28, 0x34});
constexpr IeBits relCompIeBits = MakeBits({0x08, 0x1C, 0x27, 0x28, 0x34, 0x7E});
constexpr IeBits facilityIeBits = MakeBits({0x1C, 0x27, 0x28, 0x7E});
constexpr IeBits notifyIeBits = MakeBits({0x04, 0x27, 0x28});
constexpr IeBits statusEnqIeBits = MakeBits({0x28});
constexpr IeBits infoIeBits = MakeBits({0x28, 0x2C, 0x34, 0x70, 0x7E, 0xA1});
constexpr IeBits statusIeBits = MakeBits({0x08, 0x14, 0x28});

constexpr std::array<const IeBits*, EM_Q931_MAX_MSG_TYPE + 1> MakeValidIeTable() {
  std::array<const IeBits*, EM_Q931_MAX_MSG_TYPE + 1> t{};
  t[EM_Q931_ALERTING] = &alertingIeBits;
  t[EM_Q931_CALL_PROCEEDING] = &callProcIeBits;
  t[EM_Q931_PROGRESS] = &progressIeBits;
  t[EM_Q931_SETUP] = &setupIeBits;
  t[EM_Q931_CONNECT] = &connectIeBits;
  t[EM_Q931_SETUP_ACK] = &setupAckIeBits;
  t[EM_Q931_RELEASE_COMPLETE] = &relCompIeBits;
  t[EM_Q931_FACILITY] = &facilityIeBits;
  t[EM_Q931_NOTIFY] = &notifyIeBits;
  t[EM_Q931_STATUS_ENQUIRY] = &statusEnqIeBits;
  t[EM_Q931_INFORMATION] = &infoIeBits;
  t[EM_Q931_STATUS] = &statusIeBits;
  return t;
}

constexpr std::array<const IeBits*, EM_Q931_MAX_MSG_TYPE + 1> validIeTable = MakeValidIeTable();

// ---- Parse rule table ----------------------------------------------------------

constexpr EmQ931IeKind kNotSupportedSlot = static_cast<EmQ931IeKind>(47);
static_assert(EM_Q931_KIND_COUNT <= 47);

constexpr void SetRule(EmQ931MsgInfoRow* row, EmQ931IeKind kind, uint8_t rule) {
  const unsigned shift = (kind % 16) * 2;
  row->bits[kind / 16] = (row->bits[kind / 16] & ~(3u << shift)) | uint32_t{rule} << shift;
}

struct RuleRow {
  uint16_t header;
  std::initializer_list<EmQ931IeKind> mandatory;
  std::initializer_list<EmQ931IeKind> optional;
};

constexpr uint16_t Header(uint8_t type) { return uint16_t{EM_Q931_PD} << 8 | type; }

// The rows of the supported messages, in row order from row 1; row 0 and the
// rows after them are the not-supported row.
constexpr std::array<uint16_t, 12> kRowHeaders = {
    Header(EM_Q931_ALERTING),       Header(EM_Q931_CALL_PROCEEDING), Header(EM_Q931_PROGRESS),
    Header(EM_Q931_SETUP),          Header(EM_Q931_CONNECT),         Header(EM_Q931_SETUP_ACK),
    Header(EM_Q931_RELEASE_COMPLETE), Header(EM_Q931_FACILITY),      Header(EM_Q931_NOTIFY),
    Header(EM_Q931_STATUS_ENQUIRY), Header(EM_Q931_INFORMATION),     Header(EM_Q931_STATUS)};

constexpr std::array<EmQ931MsgInfoRow, EM_Q931_MSG_INFO_ROWS> MakeMsgInfo() {
  using K = EmQ931IeKind;
  constexpr K BC = EM_Q931_KIND_BEARER_CAP, CA = EM_Q931_KIND_CAUSE, CS = EM_Q931_KIND_CALL_STATE,
              FA = EM_Q931_KIND_FACILITY, PI = EM_Q931_KIND_PROGRESS,
              NI = EM_Q931_KIND_NOTIFICATION, DI = EM_Q931_KIND_DISPLAY,
              DT = EM_Q931_KIND_DATE_TIME, KP = EM_Q931_KIND_KEYPAD, SI = EM_Q931_KIND_SIGNAL,
              CG = EM_Q931_KIND_CALLING_NUMBER, CD = EM_Q931_KIND_CALLED_NUMBER,
              UU = EM_Q931_KIND_USER_USER;
  const RuleRow rows[12] = {
      {Header(EM_Q931_ALERTING), {UU}, {BC, FA, PI, NI, DI, SI}},
      {Header(EM_Q931_CALL_PROCEEDING), {UU}, {BC, FA, PI, NI, DI}},
      {Header(EM_Q931_PROGRESS), {UU}, {BC, CA, FA, PI, NI, DI}},
      {Header(EM_Q931_SETUP), {BC, UU}, {FA, NI, DI, KP, SI, CG, CD}},
      {Header(EM_Q931_CONNECT), {UU}, {BC, FA, PI, NI, DI, DT}},
      {Header(EM_Q931_SETUP_ACK), {}, {PI, DI, SI}},
      {Header(EM_Q931_RELEASE_COMPLETE), {UU}, {CA, NI, DI, SI}},
      {Header(EM_Q931_FACILITY), {FA, UU}, {NI, DI}},
      {Header(EM_Q931_NOTIFY), {NI}, {BC, DI}},
      {Header(EM_Q931_STATUS_ENQUIRY), {}, {DI}},
      {Header(EM_Q931_INFORMATION), {UU}, {KP, SI, CD}},
      {Header(EM_Q931_STATUS), {CA, CS}, {DI}},
  };
  std::array<EmQ931MsgInfoRow, EM_Q931_MSG_INFO_ROWS> t{};
  for (EmQ931MsgInfoRow& row : t) SetRule(&row, kNotSupportedSlot, 1);
  for (size_t r = 0; r < 12; ++r) {
    EmQ931MsgInfoRow& row = t[r + 1];
    row = {};
    for (K k : rows[r].mandatory) SetRule(&row, k, EM_Q931_RULE_MANDATORY);
    for (K k : rows[r].optional) SetRule(&row, k, EM_Q931_RULE_OPTIONAL);
    SetRule(&row, EM_Q931_KIND_SENDING_COMPLETE, EM_Q931_RULE_FLAG_ONLY);
  }
  return t;
}

// Constant from the start, so a parse never meets a half-filled table.
constexpr std::array<EmQ931MsgInfoRow, EM_Q931_MSG_INFO_ROWS> msgInfo = MakeMsgInfo();

const EmQ931MsgInfoRow& RowOf(uint16_t header) {
  for (size_t r = 0; r < kRowHeaders.size(); ++r)
    if (kRowHeaders[r] == header) return msgInfo[r + 1];
  return msgInfo[0];
}

bool NotSupported(const EmQ931MsgInfoRow& row) {
  return EmQ931Rule(row, kNotSupportedSlot) == 1;
}

// ---- Record helpers -----------------------------------------------------------

void ResetRec(EmQ931Rec* rec) {
  std::memset(rec->ieSet, 0, sizeof rec->ieSet);
  rec->used = 0;
  std::memset(rec->offsets, 0, sizeof rec->offsets);
  std::memset(rec->facilityMore, 0, sizeof rec->facilityMore);
  rec->capacity = EM_Q931_STORAGE_SIZE;
  rec->facilityPass = 0;
}

bool NotAllocatable(uint8_t id) { return id == 0x0D || id == 0x6D || id == 0x71 || id == 0x7D; }

void ClearStorageFull(EmQ931Rec* rec) {
  rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] &=
      static_cast<uint8_t>(~EM_Q931_FLAG_STORAGE_FULL.mask);
}

// ---- Decoding -----------------------------------------------------------------

// The header; pos is left at the first element. A status number.
int ParseHeader(EmQ931Rec* rec, const uint8_t* buf, size_t n, size_t* pos) {
  if (n < 4) return EM_Q931_ST_HEADER_ERROR;
  const uint8_t pd = buf[0];
  if (pd != 0x08 && pd != 0x03 && pd != 0x43) return EM_Q931_ST_HEADER_ERROR;
  const uint8_t crvLength = buf[1];
  if (crvLength > 2) return EM_Q931_ST_HEADER_ERROR;
  if (crvLength == 2 && n <= 4) return EM_Q931_ST_HEADER_ERROR;
  size_t i = 2;
  uint16_t crv = 0;
  if (crvLength == 2) {
    crv = static_cast<uint16_t>((buf[2] << 8 | buf[3]) ^ 0x8000);
    i = 4;
  } else if (crvLength == 1) {
    crv = static_cast<uint16_t>(((buf[2] & 0x80) << 8 | (buf[2] & 0x7F)) ^ 0x8000);
    i = 3;
  }
  if (i >= n) return EM_Q931_ST_HEADER_ERROR;
  uint8_t type = buf[i++];
  uint8_t high = pd;
  if (type == 0) {  // escape
    if (i >= n) return EM_Q931_ST_HEADER_ERROR;
    type = buf[i++];
    high = 0xFF;
  }
  if (high == 0x43 && (type == 0x07 || type == 0x0F)) high = 0x03;
  rec->header = static_cast<uint16_t>(high << 8 | type);
  rec->crv = crv;
  rec->crvLength = crvLength;
  *pos = i;
  return EM_Q931_ST_DONE;
}

bool IsLockingOrNonLockingShiftTo0(uint8_t id) { return id == 0x90 || id == 0x98; }
bool IsShift(uint8_t id) { return (id & 0xF0) == 0x90; }

// Walks the elements after the header; a status number. A mandatory element
// whose decoder refuses it ends the walk with the decoder's status.
int WalkElements(EmQ931Rec* rec, const EmQ931MsgInfoRow& row, const uint8_t* buf, size_t n,
                 size_t pos) {
  while (pos < n) {
    const uint8_t id = buf[pos];
    if (IsLockingOrNonLockingShiftTo0(id)) {
      ++pos;
      continue;
    }
    if (IsShift(id)) return EM_Q931_ST_DONE;  // another codeset: the rest is not ours
    if (id & 0x80) {
      if (id == EM_Q931_IE_SENDING_COMPLETE) EmQ931SetFlag(rec->ieSet, EM_Q931_KIND_SENDING_COMPLETE);
      ++pos;
      continue;
    }
    const EmQ931IeInfo* info = EmQ931FindIE(id);
    const uint8_t rule = info != nullptr ? EmQ931Rule(row, info->kind) : EM_Q931_RULE_SKIP;
    const size_t lengthOctets = id == EM_Q931_IE_USER_USER ? 2 : 1;
    bool truncated = n - pos < 1 + lengthOctets;
    size_t length = 0;
    if (!truncated) {
      length = lengthOctets == 2 ? size_t{buf[pos + 1]} << 8 | buf[pos + 2] : buf[pos + 1];
      truncated = n - pos - 1 - lengthOctets < length;
    }
    if (truncated)
      return rule == EM_Q931_RULE_MANDATORY ? EM_Q931_ST_INVALID_CONTENTS : EM_Q931_ST_DONE;
    const uint8_t* contents = buf + pos + 1 + lengthOctets;
    pos += 1 + lengthOctets + length;

    if (info == nullptr) {
      if (id < 0x10) return EM_Q931_ST_UNKNOWN_MANDATORY;
      continue;
    }
    if ((rule != EM_Q931_RULE_OPTIONAL && rule != EM_Q931_RULE_MANDATORY) || info->decode == nullptr)
      continue;
    const int status = info->decode(rec, contents, length, rule);
    if (rule == EM_Q931_RULE_MANDATORY && status != EM_Q931_ST_DONE &&
        status != EM_Q931_ST_DUPLICATE)
      return status;
  }
  return EM_Q931_ST_DONE;
}

// A RELEASE COMPLETE clears the call whatever it lacks; every other message
// needs its mandatory elements.
bool MandatoryMissing(const EmQ931Rec* rec, const EmQ931MsgInfoRow& row) {
  if (rec->header == Header(EM_Q931_RELEASE_COMPLETE)) return false;
  for (int k = 0; k < EM_Q931_KIND_COUNT; ++k) {
    const EmQ931IeKind kind = static_cast<EmQ931IeKind>(k);
    if (EmQ931Rule(row, kind) == EM_Q931_RULE_MANDATORY && !EmQ931FlagIsSet(rec->ieSet, kind))
      return true;
  }
  return false;
}

// ---- Encoding -----------------------------------------------------------------

constexpr uint16_t kEncodable[] = {
    Header(EM_Q931_ALERTING),    Header(EM_Q931_CALL_PROCEEDING), Header(EM_Q931_PROGRESS),
    Header(EM_Q931_SETUP),       Header(EM_Q931_CONNECT),         Header(EM_Q931_SETUP_ACK),
    Header(EM_Q931_USER_INFORMATION), Header(EM_Q931_RELEASE_COMPLETE), Header(EM_Q931_FACILITY),
    Header(EM_Q931_NOTIFY),      Header(EM_Q931_INFORMATION),     Header(EM_Q931_STATUS_ENQUIRY),
    Header(EM_Q931_STATUS)};

constexpr EmQ931IeKind kEncodeOrder[] = {
    EM_Q931_KIND_SENDING_COMPLETE, EM_Q931_KIND_BEARER_CAP,     EM_Q931_KIND_CAUSE,
    EM_Q931_KIND_CALL_STATE,       EM_Q931_KIND_CHANNEL_ID,     EM_Q931_KIND_FACILITY,
    EM_Q931_KIND_PROGRESS,         EM_Q931_KIND_NOTIFICATION,   EM_Q931_KIND_DISPLAY,
    EM_Q931_KIND_DATE_TIME,        EM_Q931_KIND_KEYPAD,         EM_Q931_KIND_SIGNAL,
    EM_Q931_KIND_CALLING_NUMBER,   EM_Q931_KIND_CALLED_NUMBER,  EM_Q931_KIND_REDIRECTING_NUMBER,
    EM_Q931_KIND_REDIRECTION_NUMBER, EM_Q931_KIND_LOW_LAYER_COMPAT,
    EM_Q931_KIND_HIGH_LAYER_COMPAT, EM_Q931_KIND_USER_USER};

int EncodeMessage(const EmQ931Rec* rec, EmQ931Writer* out) {
  const uint8_t high = static_cast<uint8_t>(rec->header >> 8);
  out->Put(high == 0xFF ? EM_Q931_PD : high);
  out->Put(rec->crvLength);
  switch (rec->crvLength) {
    case 0:
      break;
    case 1:
      out->Put(static_cast<uint8_t>((rec->crv >> 8 & 0x80) | (rec->crv & 0x7F)));
      break;
    case 2:
      out->Put(static_cast<uint8_t>(rec->crv >> 8));
      out->Put(static_cast<uint8_t>(rec->crv));
      break;
    default:
      return EM_Q931_ST_CRV_LENGTH;
  }
  out->Put(static_cast<uint8_t>(rec->header));
  bool encodable = false;
  for (uint16_t h : kEncodable) encodable |= h == rec->header;
  if (!encodable) return EM_Q931_ST_ENCODING_ERROR;
  if (rec->header == Header(EM_Q931_STATUS_ENQUIRY)) return EM_Q931_ST_DONE;
  for (EmQ931IeKind kind : kEncodeOrder) {
    const EmQ931IeInfo& info = EmQ931KindInfo(kind);
    if (info.encode == nullptr || !EmQ931FlagIsSet(rec->ieSet, kind)) continue;
    const int status = info.encode(rec, out);
    if (status != EM_Q931_ST_DONE) return status;
  }
  return EM_Q931_ST_DONE;
}

}  // namespace

// ---- Interface -------------------------------------------------------------------

void EmQ931InitMsgLib() {
  // The parse rule table is a constant; nothing is left to fill.
}

const EmQ931MsgInfoRow* EmQ931GetMsgInfo() { return msgInfo.data(); }

uint8_t EmQ931Rule(const EmQ931MsgInfoRow& row, EmQ931IeKind kind) {
  return static_cast<uint8_t>(row.bits[kind / 16] >> ((kind % 16) * 2) & 3u);
}

bool EmQ931IsValidMsg(uint32_t type) {
  return type <= EM_Q931_MAX_MSG_TYPE && validIeTable[type] != nullptr;
}

bool EmQ931IsValidIE(uint32_t type, uint8_t elementId) {
  return EmQ931IsValidMsg(type) && validIeTable[type]->Has(elementId);
}

bool EmQ931Reserve(EmQ931Rec* rec, uint16_t size, uint16_t* offset) {
  const uint32_t capacity =
      rec->capacity < EM_Q931_STORAGE_SIZE ? rec->capacity : EM_Q931_STORAGE_SIZE;
  const uint32_t start = (uint32_t{rec->used} + 3) & ~3u;
  if (start + size > capacity) {
    rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] |= EM_Q931_FLAG_STORAGE_FULL.mask;
    return false;
  }
  *offset = static_cast<uint16_t>(start);
  rec->used = static_cast<uint16_t>(start + size);
  return true;
}

bool EmQ931ReserveContents(EmQ931Rec* rec, uint32_t count) {
  const uint32_t size = (count & ~3u) + 4;
  if (size > EM_Q931_STORAGE_SIZE) {
    rec->ieSet[EM_Q931_FLAG_STORAGE_FULL.byte] |= EM_Q931_FLAG_STORAGE_FULL.mask;
    return false;
  }
  uint16_t offset;
  return EmQ931Reserve(rec, static_cast<uint16_t>(size), &offset);
}

uint32_t EmQ931InitMessage(uint32_t type, EmQ931Msg* msg, uint16_t crv, uint32_t callState) {
  if (!EmQ931IsValidMsg(type) || msg == nullptr) return EM_Q931_E_INVALID_PARAM;
  EmQ931Rec* rec = &msg->q931rec;
  ResetRec(rec);
  std::memset(msg->present, 0, sizeof msg->present);
  msg->msgType = type;
  rec->header = Header(static_cast<uint8_t>(type));
  rec->crvLength = 2;
  rec->crv = crv;

  void* form = nullptr;
  if (type == EM_Q931_SETUP) {
    uint32_t rc = EmQ931AllocIE(EM_Q931_IE_BEARER_CAP, msg, &form);
    if (rc != 0) return rc;
    EmQ931SetIEFlag(msg, EM_Q931_IE_BEARER_CAP);
  } else if (type == EM_Q931_STATUS) {
    uint32_t rc = EmQ931AllocIE(EM_Q931_IE_CAUSE, msg, &form);
    if (rc != 0) return rc;
    EmQ931SetIEFlag(msg, EM_Q931_IE_CAUSE);
    rc = EmQ931AllocIE(EM_Q931_IE_CALL_STATE, msg, &form);
    if (rc != 0) return rc;
    static_cast<EmQ931CallState*>(form)->value = static_cast<uint8_t>(callState);
    EmQ931SetIEFlag(msg, EM_Q931_IE_CALL_STATE);
  }
  return 0;
}

uint32_t EmQ931AllocIE(uint8_t elementId, EmQ931Msg* msg, void** out) {
  if (msg == nullptr || out == nullptr || !EmQ931IsValidMsg(msg->msgType))
    return EM_Q931_E_INVALID_PARAM;
  if (NotAllocatable(elementId)) return EM_Q931_E_IE_NOT_ALLOCATABLE;
  const EmQ931IeInfo* info = EmQ931FindIE(elementId);
  if (info == nullptr) return EM_Q931_E_UNKNOWN_IE;
  if (!EmQ931IsValidIE(msg->msgType, elementId)) return EM_Q931_E_INVALID_PARAM;

  EmQ931Rec* rec = &msg->q931rec;
  const EmQ931IeKind kind = info->kind;
  if (EmQ931FlagIsSet(msg->present, kind)) {
    *out = info->size != 0 ? EmQ931Form(rec, kind) : nullptr;
    return 0;
  }
  uint16_t offset = 0;
  if (info->size != 0 && !EmQ931Reserve(rec, info->size, &offset)) {
    ClearStorageFull(rec);
    return EM_Q931_E_IE_STORAGE_FULL;
  }
  EmQ931SetFlag(msg->present, kind);
  if (kind == EM_Q931_KIND_FACILITY) EmQ931SetFlag(rec->ieSet, kind);
  if (info->size == 0) {
    *out = nullptr;
    return 0;
  }
  rec->offsets[kind] = offset;
  EmQ931WriteDefaults(kind, EmQ931Form(rec, kind));
  *out = EmQ931Form(rec, kind);
  return 0;
}

uint32_t EmQ931AllocIEContents(uint8_t elementId, EmQ931Msg* msg, int count) {
  if (count <= 0) return 0;
  if (msg == nullptr) return EM_Q931_E_INVALID_PARAM;
  if (elementId != EM_Q931_IE_CAUSE && elementId != EM_Q931_IE_FACILITY &&
      elementId != EM_Q931_IE_USER_USER)
    return EM_Q931_E_INVALID_PARAM;
  if (!EmQ931IsValidIE(msg->msgType, elementId)) return EM_Q931_E_INVALID_PARAM;
  if (!EmQ931ReserveContents(&msg->q931rec, static_cast<uint32_t>(count))) {
    ClearStorageFull(&msg->q931rec);
    return EM_Q931_E_IE_STORAGE_FULL;
  }
  return 0;
}

uint32_t EmQ931GetIE(uint8_t elementId, EmQ931Msg* msg, void** out) {
  if (msg == nullptr || out == nullptr || !EmQ931IsValidMsg(msg->msgType))
    return EM_Q931_E_INVALID_PARAM;
  if (NotAllocatable(elementId)) return EM_Q931_E_IE_NOT_ALLOCATABLE;
  const EmQ931IeInfo* info = EmQ931FindIE(elementId);
  if (info == nullptr) return EM_Q931_E_UNKNOWN_IE;
  if (!EmQ931IsValidIE(msg->msgType, elementId)) return EM_Q931_E_INVALID_PARAM;
  if (!EmQ931FlagIsSet(msg->present, info->kind)) return EM_Q931_E_IE_NOT_PRESENT;
  *out = info->size != 0 ? EmQ931Form(&msg->q931rec, info->kind) : nullptr;
  return 0;
}

bool EmQ931SetIEFlag(EmQ931Msg* msg, uint8_t elementId) {
  const EmQ931IeInfo* info = msg != nullptr ? EmQ931FindIE(elementId) : nullptr;
  if (info == nullptr) return false;
  EmQ931SetFlag(msg->q931rec.ieSet, info->kind);
  return true;
}

bool EmQ931TestIEFlag(const EmQ931Msg* msg, uint8_t elementId) {
  const EmQ931IeInfo* info = msg != nullptr ? EmQ931FindIE(elementId) : nullptr;
  return info != nullptr && EmQ931FlagIsSet(msg->q931rec.ieSet, info->kind);
}

bool EmQ931IsIEPresent(const EmQ931Msg* msg, uint8_t elementId) {
  const EmQ931IeInfo* info = msg != nullptr ? EmQ931FindIE(elementId) : nullptr;
  return info != nullptr && EmQ931FlagIsSet(msg->present, info->kind);
}

uint32_t EmQ931BuildMessage(EmQ931Msg* msg, uint8_t* buffer, int* length) {
  if (msg == nullptr || buffer == nullptr || length == nullptr || *length < 4)
    return EM_Q931_E_INVALID_PARAM;
  EmQ931Writer out{buffer, static_cast<size_t>(*length)};
  const int status = EncodeMessage(&msg->q931rec, &out);
  if (status != EM_Q931_ST_DONE || out.full) return EM_Q931_E_INVALID_PARAM;
  *length = static_cast<int>(out.length);
  return 0;
}

uint32_t EmQ931ParseMessage(EmQ931Msg* msg, const uint8_t* buffer, int length) {
  if (msg == nullptr || buffer == nullptr || length <= 0) return EM_Q931_E_INVALID_PARAM;
  msg->msgType = 0;
  std::memset(msg->present, 0, sizeof msg->present);
  EmQ931Rec* rec = &msg->q931rec;
  ResetRec(rec);
  rec->header = 0;
  rec->crv = 0;
  rec->crvLength = 0;

  const size_t n = static_cast<size_t>(length);
  size_t pos = 0;
  if (ParseHeader(rec, buffer, n, &pos) != EM_Q931_ST_DONE || rec->crvLength != 2)
    return EM_Q931_E_BAD_HEADER;
  const EmQ931MsgInfoRow& row = RowOf(rec->header);
  if (NotSupported(row)) return EM_Q931_E_MESSAGE_NOT_SUPPORTED;

  const int status = WalkElements(rec, row, buffer, n, pos);
  if (status == EM_Q931_ST_TYPE_NOT_SUPPORTED) return EM_Q931_E_MESSAGE_NOT_SUPPORTED;
  if (status != EM_Q931_ST_DONE || MandatoryMissing(rec, row)) return EM_Q931_E_MALFORMED_MESSAGE;
  msg->msgType = rec->header & 0xFF;
  std::memcpy(msg->present, rec->ieSet, sizeof msg->present);
  return 0;
}
