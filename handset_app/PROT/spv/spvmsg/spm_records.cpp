// SPM's requests on the SIM message and parameter files: reading,
// listing, saving, deleting and marking messages, the parameter records
// and the default parameter record.
#include "handset_app/PROT/spv/acc/acc.h"
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"
#include "handset_app/PROT/spv/spvmsg/spm_image.h"
#include "handset_app/PROT/spv/spvmsg/spm_internal.h"
#include "handset_app/PROT/spv/upv/upv.h"
#include "handset_app/din/din3_defense.h"
#include "handset_app/eep/hfd/hfd_store.h"
#include "handset_app/eep/image/catalogue.h"
#include "handset_app/eep/image/catalogue_blocks.h"
#include "handset_app/trace/trace.h"

namespace spm {

namespace {

constexpr BlockName kDefaultRecordBlock = eep::block::HEE_SETTINGS_QUICKBITFIELD;
constexpr uint8_t kDefaultRecordBit = 0x04;  // byte 1
// A destination that does not fit the parameter record.
constexpr uint32_t kDefSmspAddress = static_cast<uint32_t>(MODULE_SPM) << 24 | 0x0479'0000;
constexpr uint8_t kNonBlocking = 2;


uint8_t ImageSize() { return spm_ImageCounters().size; }

const uint8_t* Params(const RtkMessage* m) { return reinterpret_cast<const uint8_t*>(m); }

uint8_t SmspSize() { return static_cast<uint8_t>(S().alpha_length + kSmspFixedSize); }

// The size of a TP address field from its first byte, capped at 12.
size_t TpFieldSize(const uint8_t* field) {
  const size_t n = spm2_47NbBytesForEncodedTPDUAdd(field[0]);
  return n > 12 ? 12 : n;
}

// ---- Image entries -------------------------------------------------------------------

// Fills an entry from the decoded record and, for received messages, the
// raw fields of the SIM record {status, service-centre field, TPDU}.
void FillEntry(SpmMessageEntry* e, const SmsDecodedRecord& rec, const uint8_t* sim) {
  std::memset(e, 0, sizeof *e);
  std::memset(reinterpret_cast<uint8_t*>(e) + 4, 0xFF, 32);
  e->status = rec.status;
  e->alphabet = rec.tpdu.msg.dcs[0];
  e->service_centre = rec.service_centre;
  e->tpdu = rec.tpdu;
  uint8_t* info = e->info;  // entry offset 5
  const bool concat = rec.status != kSmsStatusReportRead && rec.status != kSmsStatusReportUnread &&
                      rec.tpdu.msg.concat[0] != 0;
  switch (rec.status) {
    case kSmsStatusRead:
    case kSmsStatusUnread: {
      const size_t sca = sim[1] > 11 ? 12 : size_t{sim[1]} + 1;
      const uint8_t* tpdu = sim + 1 + sca;
      const size_t orig = TpFieldSize(tpdu + 1);
      const size_t room = kSimSmsRecordSize - 1 - sca;
      const bool fits = 1 + orig + 1 <= room;
      if (concat) {
        e->flags |= 0x08;
        if (fits) std::memcpy(info + 13, tpdu + 1, orig);
        std::memcpy(info + 25, rec.tpdu.msg.concat + 1, 3);
      }
      if (rec.tpdu.msg.pid[0] != 255 && rec.tpdu.msg.pid[0] != 62 && rec.tpdu.msg.pid[0] != 63 && fits) {
        e->flags |= 0x01;
        std::memcpy(info + 1, sim + 1, sca);
        std::memcpy(info + 13, tpdu + 1, orig);
        info[0] = tpdu[1 + orig];
      }
      uint8_t special = 0;
      for (int k = 0; k < 3; ++k) {
        if ((gv_spm_SpecialIndications[k][0] & 0xC0) != 0) special |= static_cast<uint8_t>(1 << k);
      }
      info[kEntrySpecialAt - kEntryInfoAt] = special;
      break;
    }
    case kSmsStatusSent:
      if (concat) {
        e->flags |= 0x08;
        std::memcpy(info + 28, rec.tpdu.msg.concat + 1, 3);
      }
      info[0] = rec.tpdu.reference;
      e->flags |= 0x02;
      break;
    case kSmsStatusToSend:
      if (concat) {
        e->flags |= 0x08;
        std::memcpy(info, rec.tpdu.msg.concat + 1, 3);
      }
      break;
    default:
      info[kEntrySpecialAt - kEntryInfoAt] = 0;
      break;
  }
}

const RtkTransition* RefuseSave(RtkMessageId id, uint8_t cause) {
  ReplyShort(id, kClassSpm, cause, S().record);
  return GetBack();
}

// The record a save goes to: 0 with *cause set when refused.
uint8_t SavePosition(uint8_t requested, uint8_t* cause) {
  const uint8_t st = ServiceStatus(1);
  if (!Available(st)) {
    *cause = st;
    return 0;
  }
  if (requested > ImageSize()) {
    *cause = kCauseRange;
    return 0;
  }
  if (requested != 0) return requested;
  const uint8_t free = spm2_27GetFirstFreeSmsRecord();
  if (free == 0) *cause = kCauseNoFree;
  return free;
}

bool SaveValid(const SmsDecodedRecord& rec) {
  const uint8_t s = rec.status;
  if (s != kSmsStatusRead && s != kSmsStatusUnread && s != kSmsStatusSent && s != kSmsStatusToSend) return false;
  return rec.tpdu.msg.dcs[0] <= 2 && rec.tpdu.msg.dcs[1] <= 4;
}

// Writes the held SIM record copy; false when the SIM access refused it.
bool WriteHeldRecord(uint8_t record, size_t length) {
  return acc3_14SimRecordUpdReq(PID_SPM, kFileMessages, record, static_cast<uint8_t>(length), S().saved_copy,
                                kSimSmsRecordSize) != 0;
}

// ---- Reading -------------------------------------------------------------------------------

const RtkTransition* ReadRecord(uint8_t action, RtkMessageId err) {
  if (S().record == 0 || S().record > ImageSize()) {
    ReplyListError(err, kClassSpm, kCauseNoPosition);
    return GetBackRecepContext();
  }
  InitializeCurrentAction(action);
  if (acc3_13SimRecordReadReq(PID_SPM, kFileMessages, S().record) == 0) {
    ReplyListError(err, kClassSpm, ServiceStatus(0));
    return GetBack();
  }
  return s_spm_SIM_SMS;
}

bool TakeSelection(const RtkMessage* m, RtkMessageId err) {
  const uint8_t* p = Params(m);
  S().position = p[12], S().special_filter = p[13], S().list_filter = p[14];
  const uint8_t st = ServiceStatus(0);
  if (!Available(st)) {
    ReplyListError(err, kClassSpm, st);
    return false;
  }
  if (spm2_62ListValid(S().special_filter, S().list_filter) == 0) {
    ReplyListError(err, kClassSpm, kCauseRange);
    return false;
  }
  return true;
}

// ---- Marking as read -------------------------------------------------------------------------

const RtkTransition* EndMark(uint8_t record);

// Rebuilds record `record` from its entry and writes it (status byte 1
// for received messages, 5 otherwise).
bool RebuildAndWrite(uint8_t record) {
  SpmMessageEntry e{};
  if (!spm_ImageRead(record, &e)) return false;
  SmsDecodedRecord rec{};
  rec.status = e.status;
  rec.service_centre = e.service_centre;
  rec.tpdu = e.tpdu;
  if (e.status == kSmsStatusToSend) rec.tpdu.address = S().mark_destination;
  SmsEncodedMessage enc{};
  if (!spm2_35EncodeSms(&rec, &enc, 0)) return false;
  std::memcpy(S().saved_copy, &enc, sizeof enc);
  S().saved_copy[0] = e.status == kSmsStatusRead || e.status == kSmsStatusUnread ? kSmsStatusRead : kSmsStatusSent;
  S().record = record;
  return WriteHeldRecord(record, size_t{enc.length} + 1);
}

const RtkTransition* MarkUpdated(uint8_t record) {
  SpmMessageEntry e{};
  if (spm_ImageRead(record, &e)) {
    const uint8_t base = e.status & static_cast<uint8_t>(~0x18);
    if (base == kSmsStatusRead || base == kSmsStatusUnread) {
      spm_ImageChangeStatus(record, e.status == kSmsStatusReportUnread ? kSmsStatusReportRead : kSmsStatusRead);
    } else {
      e.status = kSmsStatusSent;
      e.tpdu.address = S().mark_destination;
      spm_ImageStore(record, &e);
    }
  }
  if (S().mark_concatenated != 0) {
    while (S().mark_next < 12) {
      const uint16_t next = S().mark_list[S().mark_next++];
      if (next == 0xFFFF) break;
      if (next >= 1 && next <= ImageSize() && RebuildAndWrite(static_cast<uint8_t>(next))) return s_spm_SIM_SMS;
    }
    SpmMessageEntry last{};
    if (spm_ImageRead(record, &last) && last.status == kSmsStatusSent) {
      if (const auto f = Links().set_sent_destination) f(S().mark_store_index, S().mark_destination.text);
    }
  }
  return EndMark(S().mark_list[0] == 0xFFFF ? record : static_cast<uint8_t>(S().mark_list[0]));
}

const RtkTransition* EndMark(uint8_t record) {
  S().mark_concatenated = 0;
  S().mark_store_index = 0xFFFF;
  uint8_t* b = NewBlock(sizeof(AppiSmsSetNewMsgToStatusReadCnf));
  if (b != nullptr) {
    b[12] = record;
    Reply(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_CNF, b);
  }
  if (const auto f = Links().update_memory_indicators) f();
  return GetBack();
}

// ---- Parameters ------------------------------------------------------------------------------------

void Put(uint8_t* out, size_t at, const void* from, size_t n) { std::memcpy(out + at, from, n); }

// A SIM parameter record of Y + 28 bytes into the decoded parameters.
void DecodeSmsp(const uint8_t* rec, uint8_t y, uint8_t* out) {
  std::memset(out, 0, sizeof(SmsDecodedParameters));
  if (y != 0 && rec[0] >= 0x80 && rec[0] <= 0x82) {
    out[0] = kParamsCodingUcs2;
    upv5_3Ucs2StrToAppi(out + kParamsAlphaAt, kParamsAlphaMax, rec + 1, y - 1u, rec[0]);
  } else {
    out[0] = kParamsCodingGsm;
    size_t n = 0;
    while (n < y && rec[n] != 0xFF) ++n;
    upv_Gsm8BitToPcc(rec, n, out + kParamsAlphaAt, kParamsAlphaMax - 1);
  }
  const uint8_t* f = rec + y;
  const uint8_t ind = f[0] & 0x1F;
  out[kParamsIndicatorsAt] = ind;
  SmsPhoneNumber dest{}, centre{};
  if ((ind & kIndDestination) == 0) spm2_10DecodeTPDUAddress(f + 1, 12, &dest);
  if ((ind & kIndCentre) == 0) spm_DecodeScField(f + 13, 12, &centre);
  Put(out, kParamsDestinationAt, &dest, sizeof dest);
  Put(out, kParamsCentreAt, &centre, sizeof centre);
  if ((ind & kIndPid) == 0) spm2_11DecodePID(f[25], out + kParamsPidAt);
  if ((ind & kIndDcs) == 0) {
    spm2_12DecodeDCS(f[26], out + kParamsDcsAt, 0);
    if (out[kParamsDcsAt] == 1) out[kParamsDcsAt] = 4;
  }
  if ((ind & kIndValidity) == 0) spm2_19DecodeRelativeTime(f[27], out + kParamsValidityAt);
}

// The decoded parameters into a SIM record of Y + 28 bytes.
void EncodeSmsp(const uint8_t* in, uint8_t y, uint8_t* rec) {
  std::memset(rec, 0xFF, size_t{y} + kSmspFixedSize);
  if (y != 0) {
    if (in[0] == kParamsCodingUcs2) {
      rec[0] = in[kParamsAlphaAt];
      upv5_4AppiToUcs2WithoutTypeByte(in + kParamsAlphaAt, kParamsAlphaMax, rec + 1, y - 1u);
    } else {
      uint8_t text[kParamsAlphaMax + 1] = {};
      std::memcpy(text, in + kParamsAlphaAt, kParamsAlphaMax);
      uint8_t gsm[kParamsAlphaMax + 1];
      const size_t n = upv_PccToGsm8Bit(text, gsm, sizeof gsm);
      std::memcpy(rec, gsm, n < y ? n : y);
    }
  }
  uint8_t* f = rec + y;
  uint8_t ind = 0xFF;
  const uint8_t wanted = in[kParamsIndicatorsAt];
  SmsPhoneNumber dest{}, centre{};
  std::memcpy(&dest, in + kParamsDestinationAt, sizeof dest);
  std::memcpy(&centre, in + kParamsCentreAt, sizeof centre);
  if ((wanted & kIndDestination) == 0) {
    ind &= static_cast<uint8_t>(~kIndDestination);
    if (spm2_46NbBytesForDecodedTPDUAdd(&dest) > 12 || spm_EncodeTpAddress(&dest, f + 1, 12) == 0) {
      din3_0GeneralDefense(kNonBlocking, kDefSmspAddress);
      std::memset(f + 1, 0xFF, 12);
    }
  }
  if ((wanted & kIndCentre) == 0) {
    ind &= static_cast<uint8_t>(~kIndCentre);
    uint8_t field[kSmsAddressFieldMax + 1];
    const size_t n = spm_EncodeScField(&centre, field);
    std::memcpy(f + 13, field, n > 12 ? 12 : n);
  }
  if ((wanted & kIndPid) == 0) ind &= static_cast<uint8_t>(~kIndPid), f[25] = spm2_39EncodePID(in + kParamsPidAt);
  if ((wanted & kIndDcs) == 0) ind &= static_cast<uint8_t>(~kIndDcs), f[26] = spm2_40EncodeDCS(in + kParamsDcsAt);
  if ((wanted & kIndValidity) == 0) {
    ind &= static_cast<uint8_t>(~kIndValidity);
    f[27] = spm2_44EncodeRelativeTime(in + kParamsValidityAt);
  }
  f[0] = ind;
}

const RtkTransition* ReadParameterRecord(uint8_t action, RtkMessageId err) {
  const uint8_t st = ServiceStatus(4);
  if (!Available(st) || S().record == 0 || S().record > S().parameter_count) {
    ReplyShort(err, kClassSpm, Available(st) ? kCauseRange : st, S().record, S().is_default);
    return GetBackRecepContext();
  }
  InitializeCurrentAction(action);
  if (acc3_13SimRecordReadReq(PID_SPM, kFileParameters, S().record) == 0) {
    ReplyShort(err, kClassSpm, ServiceStatus(4), S().record, S().is_default);
    return GetBack();
  }
  return s_spm_SIM_SMSP;
}

void SendParams(RtkMessageId id, const uint8_t* decoded) {
  uint8_t* b = NewBlock(sizeof(AppiSmsReadParamCnf));
  if (b == nullptr) return;
  b[12] = S().record;
  b[13] = id == APPI_SMS_READ_PARAM_CNF ? S().is_default : 0;
  std::memcpy(b + 16, decoded, sizeof(SmsDecodedParameters));
  Reply(id, b);
}

// Answers of the SIM file 11 record updates that no request waits for (a
// deletion is confirmed at once): true when `m` is one, which is then
// consumed, an error being reported.
uint8_t g_pending_deletes = 0;
uint8_t g_deleted_record = 0;

}  // namespace

bool TakeDeleteAnswer(const RtkMessage* m) {
  if (g_pending_deletes == 0) return false;
  if (m->op != MOBI_SAP_RECORD_UPDATE_CNF && m->op != MOBI_SAP_RECORD_UPDATE_ERR) return false;
  if (Byte(m, 8) != kFileMessages) return false;
  --g_pending_deletes;
  if (m->op == MOBI_SAP_RECORD_UPDATE_ERR) {
    const uint8_t cause = acc2_101ForwSimError(PID_SPM, m, 255);
    uint8_t* b = NewBlock(16);
    if (b != nullptr) {
      b[12] = kFileMessages, b[13] = cause, b[14] = g_deleted_record;
      ToMmi(APPI_SMS_DELETE_MSG_ERR, b);
    }
  }
  return true;
}

void ClearParameterImage() {
  for (auto& p : S().parameters) std::memset(&p, 0xFF, sizeof p);
  S().free_parameters = 0;
}

uint8_t DefaultParameterRecord() {
  const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kDefaultRecordBlock);
  return block != nullptr && (block[1] & kDefaultRecordBit) != 0 ? 2 : 1;
}

const RtkTransition* ReadDefaultParameters() {
  const uint8_t rec = DefaultParameterRecord();
  if (Available(ServiceStatus(4)) && rec <= S().parameter_count &&
      acc3_13SimRecordReadReq(PID_SPM, kFileParameters, rec) != 0) {
    return s_spm_SIM_SMSP;
  }
  ReplyPendingError(S().action, kClassSpm, kCauseNoService);
  return GetBack();
}

const RtkTransition* ContinueSaveMsgPdu() {
  uint8_t cause = 0;
  const uint8_t rec = SavePosition(S().record, &cause);
  S().record = rec == 0 ? S().record : rec;
  if (rec == 0) return RefuseSave(APPI_SMS_SAVE_MSG_PDU_ERR, cause);
  if (!SaveValid(S().pending)) return RefuseSave(APPI_SMS_SAVE_MSG_PDU_ERR, kCauseRange);
  std::memcpy(S().saved_copy, S().pending_record, kSimSmsRecordSize);
  if (!WriteHeldRecord(rec, kSimSmsRecordSize)) return RefuseSave(APPI_SMS_SAVE_MSG_PDU_ERR, ServiceStatus(1));
  return s_spm_SIM_SMS;
}

const RtkTransition* spm1_27SimRecordReadCnfSmsp(RtkReceived* r) {
  const RtkMessage* m = r->message;
  uint8_t rec[255];
  std::memset(rec, 0xFF, sizeof rec);
  const size_t n = SmspSize();
  for (size_t i = 0; i < n && i < sizeof rec; ++i) rec[i] = Byte(m, 11 + i);
  uint8_t decoded[sizeof(SmsDecodedParameters)];
  DecodeSmsp(rec, S().alpha_length, decoded);
  switch (S().action) {
    case kReadParameter: SendParams(APPI_SMS_READ_PARAM_CNF, decoded); return GetBack();
    case kSearchParameter: SendParams(APPI_SMS_SEARCH_RECORD_SMSP_CNF, decoded); return GetBack();
    case kSaveMessagePdu:
    case kSendMessagePdu: {
      if ((decoded[kParamsIndicatorsAt] & kIndCentre) != 0) {
        ReplyPendingError(S().action, kClassSpm, kCauseNoCentre);
        return GetBack();
      }
      SmsPhoneNumber centre{};
      std::memcpy(&centre, decoded + kParamsCentreAt, sizeof centre);
      if (S().action == kSaveMessagePdu) {
        if (!spm2_110EncodeNewScaInStatusAndMsgPdu(S().pending_record, &centre)) {
          ReplyPendingError(S().action, kClassSpm, kCauseRange);
          return GetBack();
        }
        return ContinueSaveMsgPdu();
      }
      auto* req = reinterpret_cast<AppiSmsSendMsgPduReq*>(S().request);
      if (!spm2_101EncodeNewScaInLengthAndMsgPdu(&req->message, &centre)) {
        ReplyPendingError(S().action, kClassSpm, kCauseRange);
        return GetBack();
      }
      return ContinueSendMsgPdu();
    }
    default: return GetBack();
  }
}

}  // namespace spm

using namespace spm;

// ---- Messages ----------------------------------------------------------------------------------

const RtkTransition* spm1_14AppiSmsReadMsgReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_14AppiSmsReadMsgReq");
  const bool pdu = r->message->op == APPI_SMS_READ_MSG_PDU_REQ;
  const RtkMessageId err = pdu ? APPI_SMS_READ_MSG_PDU_ERR : APPI_SMS_READ_MSG_ERR;
  if (!TakeSelection(r->message, err)) return GetBackRecepContext();
  const uint8_t requested = Byte(r->message, offsetof(AppiSmsReadMsgReq, record));
  if (requested != 0) {
    S().record = requested;
  } else if (S().list_filter != 0) {
    S().record = spm2_60SearchRecordInList(S().position, S().special_filter, S().list_filter);
  } else {
    S().record = S().position;
  }
  return ReadRecord(pdu ? kReadMessagePdu : kReadMessage, err);
}

const RtkTransition* spm1_21AppiSmsReadNextPrevMsgReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_21AppiSmsReadNextPrevMsgReq");
  if (!TakeSelection(r->message, APPI_SMS_READ_MSG_ERR)) return GetBackRecepContext();
  const bool next = r->message->op == APPI_SMS_READ_NEXT_MSG_REQ;
  uint8_t& pos = S().position;
  if (S().list_filter != 0) {
    const uint8_t size = spm2_58GiveMaxNbInList(S().special_filter, S().list_filter);
    if (next) {
      pos = pos >= size ? 1 : static_cast<uint8_t>(pos + 1);
    } else {
      pos = pos <= 1 ? size : static_cast<uint8_t>(pos - 1);
    }
    S().record = spm2_60SearchRecordInList(pos, S().special_filter, S().list_filter);
  } else {
    const uint8_t size = ImageSize();
    if (next) {
      S().record = pos >= size ? 1 : static_cast<uint8_t>(pos + 1);
    } else {
      S().record = pos <= 1 ? size : static_cast<uint8_t>(pos - 1);
    }
  }
  return ReadRecord(kReadMessage, APPI_SMS_READ_MSG_ERR);
}

const RtkTransition* spm1_20AppiSmsStatusMsgListReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_20AppiSmsStatusMsgListReq");
  const uint8_t special = Byte(r->message, 12), list = Byte(r->message, 13);
  const uint8_t st = ServiceStatus(0);
  uint8_t* b = NewBlock(16);
  if (b != nullptr) {
    if (!Available(st) || list == 0 || spm2_62ListValid(special, list) == 0) {
      b[12] = kClassSpm, b[13] = Available(st) ? kCauseRange : st, b[14] = special, b[15] = list;
      Reply(APPI_SMS_STATUS_MSG_LIST_ERR, b);
    } else {
      b[12] = special, b[13] = list, b[14] = spm2_58GiveMaxNbInList(special, list);
      Reply(APPI_SMS_STATUS_MSG_LIST_CNF, b);
    }
  }
  GetBackRecepContext();
  return nullptr;
}

const RtkTransition* spm1_15AppiSmsDeleteMsgReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_15AppiSmsDeleteMsgReq");
  const uint8_t rec = Byte(r->message, 12);
  S().record = rec;
  const uint8_t st = ServiceStatus(1);
  if (!Available(st) || rec == 0 || rec > ImageSize()) {
    ReplyShort(APPI_SMS_DELETE_MSG_ERR, kClassSpm, Available(st) ? kCauseRange : st, rec);
    return GetBackRecepContext();
  }
  const uint8_t zero = 0;
  if (acc3_14SimRecordUpdReq(PID_SPM, kFileMessages, rec, 1, &zero, kSimSmsRecordSize) == 0) {
    ReplyShort(APPI_SMS_DELETE_MSG_ERR, kClassSpm, ServiceStatus(1), rec);
    return GetBackRecepContext();
  }
  ++g_pending_deletes;
  g_deleted_record = rec;
  spm_ImageDelete(rec);
  uint8_t* b = NewBlock(16);
  if (b != nullptr) {
    b[12] = rec;
    Reply(APPI_SMS_DELETE_MSG_CNF, b);
  }
  spm_MemoryAvailIfExceeded();
  if (const auto f = Links().update_memory_indicators) f();
  return GetBackRecepContext();
}

const RtkTransition* spm1_16AppiSmsSaveMsgReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_16AppiSmsSaveMsgReq");
  InitializeCurrentAction(kSaveMessage);
  const RtkMessage* m = r->message;
  S().record = Byte(m, 12);
  std::memset(&S().pending, 0, sizeof S().pending);
  if (BlockSize(m) >= sizeof(AppiSmsSaveMsgReq)) std::memcpy(&S().pending, Params(m) + 16, sizeof S().pending);
  uint8_t cause = 0;
  const uint8_t rec = SavePosition(S().record, &cause);
  if (rec == 0) return RefuseSave(APPI_SMS_SAVE_MSG_ERR, cause);
  S().record = rec;
  if (!SaveValid(S().pending)) return RefuseSave(APPI_SMS_SAVE_MSG_ERR, kCauseRange);
  SmsEncodedMessage enc{};
  if (!spm2_35EncodeSms(&S().pending, &enc, 0)) return RefuseSave(APPI_SMS_SAVE_MSG_ERR, kCauseRange);
  std::memcpy(S().saved_copy, &enc, sizeof enc);
  S().saved_copy[0] = S().pending.status;
  if (!WriteHeldRecord(rec, size_t{enc.length} + 1)) return RefuseSave(APPI_SMS_SAVE_MSG_ERR, ServiceStatus(1));
  return s_spm_SIM_SMS;
}

const RtkTransition* spm1_41AppiSmsSaveMsgPduReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_41AppiSmsSaveMsgPduReq");
  InitializeCurrentAction(kSaveMessagePdu);
  const RtkMessage* m = r->message;
  S().record = Byte(m, 12);
  std::memset(S().pending_record, 0xFF, kSimSmsRecordSize);
  for (size_t i = 0; i < kSimSmsRecordSize; ++i) S().pending_record[i] = Byte(m, 13 + i);
  std::memset(&S().pending, 0, sizeof S().pending);
  spm2_5DecodeSms(S().pending_record + 1, kSimSmsRecordSize - 1, &S().pending, S().pending_record[0], 0);
  const uint8_t sca = S().pending_record[1];
  if (sca != 0 && sca != 0xFF) return ContinueSaveMsgPdu();
  return ReadDefaultParameters();
}

const RtkTransition* spm1_51AppiSmsSetNewMsgToStatusReadReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_51AppiSmsSetNewMsgToStatusReadReq");
  const RtkMessage* m = r->message;
  const uint8_t rec = Byte(m, 12);
  S().record = rec;
  if (!Available(ServiceStatus(1)) || !Available(ServiceStatus(0))) {
    ReplyShort(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, kClassSpm, kCauseNoService, rec);
    return GetBackRecepContext();
  }
  SpmMessageEntry e{};
  if (!spm_ImageRead(rec, &e) ||
      (e.status != kSmsStatusUnread && e.status != kSmsStatusToSend && e.status != kSmsStatusReportUnread)) {
    ReplyShort(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, kClassSpm, kCauseRange, rec);
    return GetBackRecepContext();
  }
  S().mark_store_index = static_cast<uint16_t>(Byte(m, 14) << 8 | Byte(m, 15));
  uint8_t dest[sizeof(SmsPhoneNumber)];
  for (size_t i = 0; i < sizeof dest; ++i) dest[i] = Byte(m, 16 + i);
  std::memcpy(&S().mark_destination, dest, sizeof dest);
  S().mark_destination.text[kSmsNumberTextSize - 1] = '\0';
  for (size_t i = 0; i < 12; ++i) {
    S().mark_list[i] = static_cast<uint16_t>(Byte(m, 40 + 2 * i) << 8 | Byte(m, 41 + 2 * i));
  }
  S().mark_concatenated = (e.flags & 0x08) != 0 ? 1 : 0;
  S().mark_next = 1;
  InitializeCurrentAction(kMarkRead);
  if (e.status == kSmsStatusReportUnread) {
    if (acc3_13SimRecordReadReq(PID_SPM, kFileMessages, rec) != 0) return s_spm_SIM_SMS;
  } else if (RebuildAndWrite(rec)) {
    return s_spm_SIM_SMS;
  }
  S().mark_concatenated = 0;
  S().mark_store_index = 0xFFFF;
  ReplyShort(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, kClassSpm, kCauseRange, rec);
  return GetBack();
}

const RtkTransition* spm1_18SimRecordReadCnfSms(RtkReceived* r) {
  const RtkMessage* m = r->message;
  uint8_t sim[kSimSmsRecordSize];
  for (size_t i = 0; i < kSimSmsRecordSize; ++i) sim[i] = Byte(m, 11 + i);
  if (S().action == kReadMessagePdu) {
    uint8_t* b = NewBlock(sizeof(AppiSmsReadMsgPduCnf));
    if (b != nullptr) {
      b[12] = S().position, b[13] = S().special_filter, b[14] = S().list_filter, b[15] = S().record;
      std::memcpy(b + 16, sim, sizeof sim);
      Reply(APPI_SMS_READ_MSG_PDU_CNF, b);
    }
    return GetBack();
  }
  if (S().action == kMarkRead) {
    if (sim[0] == kSmsStatusUnread || sim[0] == kSmsStatusToSend) sim[0] = static_cast<uint8_t>(sim[0] - 2);
    std::memcpy(S().saved_copy, sim, sizeof sim);
    if (WriteHeldRecord(S().record, kSimSmsRecordSize)) return s_spm_SIM_SMS;
    S().mark_concatenated = 0;
    ReplyShort(APPI_SMS_SET_NEW_MSG_TO_STATUS_READ_ERR, kClassSpm, ServiceStatus(1), S().record);
    return GetBack();
  }
  SmsDecodedRecord rec{};
  const uint8_t status = spm2_28InitMsgStatusFromSim(sim[0]);
  rec.status = status;
  if (status != 0) spm2_5DecodeSms(sim + 1, sizeof sim - 1, &rec, status, 0);
  uint8_t* b = NewBlock(sizeof(AppiSmsReadMsgCnf));
  if (b != nullptr) {
    b[12] = S().position, b[13] = S().special_filter, b[14] = S().list_filter, b[15] = S().record;
    b[16] = rec.status;
    std::memcpy(b + 20, &rec.service_centre, sizeof rec.service_centre);
    std::memcpy(b + 44, &rec.tpdu, sizeof rec.tpdu);
    Reply(APPI_SMS_READ_MSG_CNF, b);
  }
  return GetBack();
}

const RtkTransition* spm1_13SimRecordUpdateCnfSms(RtkReceived* r) {
  if (TakeDeleteAnswer(r->message)) return nullptr;
  const uint8_t rec = Byte(r->message, 9);
  if (S().action == kMarkRead) return MarkUpdated(rec);
  if (S().action != kSaveMessage && S().action != kSaveMessagePdu) return GetBack();
  SpmMessageEntry e{};
  FillEntry(&e, S().pending, S().saved_copy);
  spm_ImageStore(rec, &e);
  uint8_t* b = NewBlock(16);
  if (b != nullptr) {
    b[12] = rec;
    Reply(S().action == kSaveMessage ? APPI_SMS_SAVE_MSG_CNF : APPI_SMS_SAVE_MSG_PDU_CNF, b);
  }
  if (const auto f = Links().update_memory_indicators) f();
  return GetBack();
}

// ---- Parameters ----------------------------------------------------------------------------------

const RtkTransition* spm1_22AppiSmsReadParamReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_22AppiSmsReadParamReq");
  const uint8_t def = DefaultParameterRecord();
  S().record = (Byte(r->message, 13) & 1) != 0 ? def : Byte(r->message, 12);
  S().is_default = S().record == def ? 1 : 0;
  return ReadParameterRecord(kReadParameter, APPI_SMS_READ_PARAM_ERR);
}

const RtkTransition* spm1_23AppiSmsReadNextPrevParamReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_23AppiSmsReadNextPrevParamReq");
  const uint8_t rec = Byte(r->message, 12), count = S().parameter_count;
  if (r->message->op == APPI_SMS_READ_NEXT_PARAM_REQ) {
    S().record = rec >= count ? 1 : static_cast<uint8_t>(rec + 1);
  } else {
    S().record = rec <= 1 ? count : static_cast<uint8_t>(rec - 1);
  }
  S().is_default = S().record == DefaultParameterRecord() ? 1 : 0;
  return ReadParameterRecord(kReadParameter, APPI_SMS_READ_PARAM_ERR);
}

const RtkTransition* spm1_24AppiSmsDeleteParamReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_24AppiSmsDeleteParamReq");
  const uint8_t rec = Byte(r->message, 12);
  S().record = rec;
  const uint8_t st = ServiceStatus(5);
  if (!Available(st) || rec == 0 || rec > S().parameter_count) {
    ReplyShort(APPI_SMS_DELETE_PARAM_ERR, kClassSpm, Available(st) ? kCauseRange : st, rec);
    return GetBackRecepContext();
  }
  InitializeCurrentAction(kDeleteParameter);
  uint8_t ff[256];
  std::memset(ff, 0xFF, sizeof ff);
  if (acc3_14SimRecordUpdReq(PID_SPM, kFileParameters, rec, static_cast<uint8_t>(S().alpha_length + 1), ff,
                             SmspSize()) == 0) {
    ReplyShort(APPI_SMS_DELETE_PARAM_ERR, kClassSpm, ServiceStatus(5), rec);
    return GetBack();
  }
  return s_spm_SIM_SMSP;
}

const RtkTransition* spm1_25AppiSmsSaveParamReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_25AppiSmsSaveParamReq");
  InitializeCurrentAction(kSaveParameter);
  const RtkMessage* m = r->message;
  uint8_t rec = Byte(m, 12);
  const bool make_default = (Byte(m, 13) & 1) != 0;
  S().record = rec;
  S().is_default = make_default ? 1 : 0;
  auto refuse = [&](uint8_t cause) {
    ReplyShort(APPI_SMS_SAVE_PARAM_ERR, kClassSpm, cause, S().record, S().is_default);
    return GetBack();
  };
  if (make_default && rec != 1 && rec != 2) return refuse(kCauseRange);
  const uint8_t st = ServiceStatus(5);
  if (!Available(st)) return refuse(st);
  if (rec == 0) {
    for (uint8_t i = 0; i < S().parameter_count && rec == 0; ++i) {
      if (S().parameters[i].indicator == 0xFF) rec = static_cast<uint8_t>(i + 1);
    }
    if (rec == 0) return refuse(kCauseNoFree);
    S().record = rec;
  }
  if (rec > S().parameter_count) return refuse(kCauseRange);
  if (make_default) {
    uint16_t offset = 0, size = 0;
    const uint8_t* block = hfd2_30ReadBlockNameInRamImage(kDefaultRecordBlock);
    uint8_t copy[16] = {};
    if (block != nullptr && eep::LocateBlock(kDefaultRecordBlock, &offset, &size) && size >= 2 && size <= sizeof copy) {
      std::memcpy(copy, block, size);
      copy[1] = static_cast<uint8_t>(rec == 2 ? copy[1] | kDefaultRecordBit : copy[1] & ~kDefaultRecordBit);
      hfd2_31SaveBlockNameInRamImage(kDefaultRecordBlock, copy);
    }
  }
  uint8_t params[sizeof(SmsDecodedParameters)] = {};
  for (size_t i = 0; i < sizeof params; ++i) params[i] = Byte(m, 16 + i);
  EncodeSmsp(params, S().alpha_length, S().smsp);
  if (acc3_14SimRecordUpdReq(PID_SPM, kFileParameters, rec, SmspSize(), S().smsp, SmspSize()) == 0) {
    return refuse(ServiceStatus(5));
  }
  return s_spm_SIM_SMSP;
}

const RtkTransition* spm1_28SimRecordUpdateCnfSmsp(RtkReceived* r) {
  if (TakeDeleteAnswer(r->message)) return nullptr;
  const uint8_t rec = S().record;
  if (rec >= 1 && rec <= kParameterEntries) {
    ParameterEntry& p = S().parameters[rec - 1];
    if (S().action == kDeleteParameter) {
      if (p.indicator != 0xFF) ++S().free_parameters;
      std::memset(&p, 0xFF, sizeof p);
    } else if (S().action == kSaveParameter) {
      const uint8_t* f = S().smsp + S().alpha_length;
      if (p.indicator == 0xFF && S().free_parameters > 0) --S().free_parameters;
      p.indicator = f[0];
      std::memcpy(p.destination, f + 1, sizeof p.destination);
      if ((f[0] & kIndDestination) != 0) std::memset(p.destination, 0xFF, sizeof p.destination);
    }
  }
  uint8_t* b = NewBlock(16);
  if (b != nullptr) {
    b[12] = rec;
    b[13] = S().action == kSaveParameter ? S().is_default : 0;
    Reply(S().action == kSaveParameter ? APPI_SMS_SAVE_PARAM_CNF : APPI_SMS_DELETE_PARAM_CNF, b);
  }
  return GetBack();
}

const RtkTransition* spm1_26AppiSmsStatusParamListReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_26AppiSmsStatusParamListReq");
  const uint8_t st = ServiceStatus(4);
  if (Available(st)) {
    uint8_t* b = NewBlock(16);
    if (b != nullptr) {
      b[12] = S().alpha_length, b[13] = S().free_parameters, b[14] = S().parameter_count;
      Reply(APPI_SMS_STATUS_PARAM_LIST_CNF, b);
    }
  } else {
    ReplyShort(APPI_SMS_STATUS_PARAM_LIST_ERR, kClassSpm, st);
  }
  GetBackRecepContext();
  return nullptr;
}

const RtkTransition* spm1_52AppiSmsSearchRecordSmspReq(RtkReceived* r) {
  InitializeRecepContext(r);
  upv2_0SpvTrace("spm1_52AppiSmsSearchRecordSmspReq");
  const uint8_t st = ServiceStatus(4);
  if (!Available(st)) {
    ReplyShort(APPI_SMS_SEARCH_RECORD_SMSP_ERR, kClassSpm, st);
    return GetBackRecepContext();
  }
  SmsPhoneNumber number{};
  uint8_t raw[sizeof number];
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = Byte(r->message, 12 + i);
  std::memcpy(&number, raw, sizeof raw);
  number.text[kSmsNumberTextSize - 1] = '\0';
  uint8_t field[12];
  const size_t size = spm_EncodeTpAddress(&number, field, sizeof field);
  uint8_t found = 0;
  for (uint8_t i = 0; size != 0 && i < S().parameter_count && found == 0; ++i) {
    if (spm2_32SameAddress(S().parameters[i].destination, field, size) != 0) found = static_cast<uint8_t>(i + 1);
  }
  if (found == 0) {
    ReplyShort(APPI_SMS_SEARCH_RECORD_SMSP_ERR, kClassSpm, kCauseNotFound);
    return GetBackRecepContext();
  }
  S().record = found;
  S().is_default = 0;
  InitializeCurrentAction(kSearchParameter);
  if (acc3_13SimRecordReadReq(PID_SPM, kFileParameters, found) == 0) {
    ReplyShort(APPI_SMS_SEARCH_RECORD_SMSP_ERR, kClassSpm, ServiceStatus(4));
    return GetBack();
  }
  return s_spm_SIM_SMSP;
}
