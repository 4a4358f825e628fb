#include "libtessan/Sms/tsnsmslib/ems/packet/sms_packet.h"

#include "libtessan/Sms/tsnsmslib/ems/packet/gsm7.h"
#include "libtessan/Sms/tsnsmslib/heap/mem_mgr.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_device.h"
#include "libtessan/Sms/tsnsmslib/heap/tsn_util.h"
#include "libtessan/Sms/tsnsmslib/store/fs_store.h"

namespace {

constexpr uint8_t kDefaultTypeOfAddress = 0x81;
constexpr uint8_t kDefaultDataCoding = 0x19;
constexpr uint8_t kTimeStampOctets = 7;
constexpr uint8_t kConcat8BitIei = 0x00;
constexpr uint8_t kConcat16BitIei = 0x08;

// Reads a stream from the front, refusing any read past its end.
class Reader {
 public:
  Reader(const uint8_t* data, uint16_t length) : data_(data), length_(length) {}

  bool Octet(uint8_t* out) {
    if (at_ >= length_) return false;
    *out = data_[at_++];
    return true;
  }

  bool Copy(uint8_t* out, uint16_t count) {
    if (count > length_ - at_) return false;
    MEM_CPY(out, data_ + at_, count);
    at_ = static_cast<uint16_t>(at_ + count);
    return true;
  }

  bool Skip(uint16_t count) {
    if (count > length_ - at_) return false;
    at_ = static_cast<uint16_t>(at_ + count);
    return true;
  }

 private:
  const uint8_t* data_;
  uint16_t length_;
  uint16_t at_ = 0;
};

bool IsSubmitLayout(uint8_t firstOctet) { return (firstOctet & 0x01) != 0; }

// Validity-period octets of a submit by TP-VPF when writing.
uint8_t WrittenValidityOctets(uint8_t firstOctet) {
  switch ((firstOctet >> 3) & 0x03) {
    case 0:
      return 0;
    case 2:
      return 1;
    default:
      return kTimeStampOctets;
  }
}

uint8_t DigitOctets(uint8_t digits) { return static_cast<uint8_t>((digits + 1) / 2); }

}  // namespace

void InitialiseSMS_PACKET(SMS_PACKET* packet) {
  TsnSmsRecord& record = packet->record;
  MEM_SET(&record, 0, sizeof record);
  record.smscType = kDefaultTypeOfAddress;
  record.firstOctet = kSmsFirstOctetSubmit;
  record.messageReference = tsn_DeviceOps().DeviceGetNextMsgRef();
  record.addressType = kDefaultTypeOfAddress;
  record.dataCoding = kDefaultDataCoding;
}

void FreeSMS_PACKET_LIST(SMS_PACKET* first) {
  while (first != nullptr) {
    SMS_PACKET* next = first->next;
    MemMgr_Deallocate(first);
    first = next;
  }
}

uint8_t DecodeDCS(uint8_t dcs) {
  if (dcs <= 0x7F || dcs >= 0xF0) {
    switch ((dcs >> 2) & 0x03) {
      case 0:
        return kDcsGsm7;
      case 1:
        return kDcs8Bit;
      case 2:
        return kDcsUcs2;
      default:
        return kDcsNotSupported;
    }
  }
  if (dcs <= 0xCF) return kDcsNotSupported;
  if (dcs <= 0xDF) return kDcsGsm7;
  return kDcsUcs2;
}

uint16_t UserDataOctets(const TsnSmsRecord& record) {
  const uint8_t coding = DecodeDCS(record.dataCoding);
  if (coding == kDcsUcs2 || coding == kDcs8Bit) return record.userDataLength;
  return NumBytesForNumSeptets(record.userDataLength, 0);
}

EngineResult GetSMSInfo(const SmsStreamPair* streams, SMS_PACKET* packet) {
  TsnSmsRecord& record = packet->record;
  record.smscLength = 0;
  if (streams->serviceCentre != nullptr) {
    Reader centre(streams->serviceCentre, streams->serviceCentreLength);
    if (!centre.Octet(&record.smscLength) || record.smscLength > kSmsMaxServiceCentreRead) {
      return kEngineMalformedTpdu;
    }
    if (record.smscLength != 0 &&
        (!centre.Octet(&record.smscType) || !centre.Copy(record.smscDigits, record.smscLength - 1u))) {
      return kEngineMalformedTpdu;
    }
  }

  Reader tpdu(streams->tpdu, streams->tpdu == nullptr ? 0 : streams->tpduLength);
  if (!tpdu.Octet(&record.firstOctet)) return kEngineMalformedTpdu;
  const bool submit = IsSubmitLayout(record.firstOctet);
  if (submit && !tpdu.Octet(&record.messageReference)) return kEngineMalformedTpdu;
  if (!tpdu.Octet(&record.addressLength) || !tpdu.Octet(&record.addressType)) return kEngineMalformedTpdu;
  if ((record.addressType & 0x80) == 0 || record.addressLength > kSmsMaxAddressDigits) return kEngineMalformedTpdu;
  if (!tpdu.Copy(record.addressDigits, DigitOctets(record.addressLength))) return kEngineMalformedTpdu;
  if (!tpdu.Octet(&record.protocolId) || !tpdu.Octet(&record.dataCoding)) return kEngineMalformedTpdu;
  if (submit) {
    uint8_t skip = 0;
    switch ((record.firstOctet >> 3) & 0x03) {
      case 0:
        break;
      case 2:
        skip = 1;
        break;
      case 3:
        skip = kTimeStampOctets;
        break;
      default:
        return kEngineMalformedTpdu;  // enhanced format
    }
    if (!tpdu.Skip(skip)) return kEngineMalformedTpdu;
  } else if (!tpdu.Copy(record.validityOrTimeStamp, kTimeStampOctets)) {
    return kEngineMalformedTpdu;
  }
  if (!tpdu.Octet(&record.userDataLength)) return kEngineMalformedTpdu;
  const uint16_t octets = UserDataOctets(record);
  if (octets > kSmsUserDataOctets || !tpdu.Copy(record.userData, octets)) return kEngineMalformedTpdu;
  return kEngineOk;
}

EngineResult BytestreamToSms(const uint8_t* stream, uint16_t length, int hasServiceCentre, SMS_PACKET* packet) {
  SmsStreamPair streams{nullptr, 0, stream, length};
  if (hasServiceCentre != 0) {
    if (stream == nullptr || length == 0 || stream[0] >= length) return kEngineMalformedTpdu;
    const uint16_t centre = static_cast<uint16_t>(stream[0] + 1);
    streams = SmsStreamPair{stream, centre, stream + centre, static_cast<uint16_t>(length - centre)};
  }
  return GetSMSInfo(&streams, packet);
}

EngineResult SmsToBytestream(const SMS_PACKET* packet, int withServiceCentre, uint8_t** stream, uint8_t* length) {
  const TsnSmsRecord& record = packet->record;
  *stream = nullptr;
  *length = 0;
  const uint16_t userData = UserDataOctets(record);
  if ((withServiceCentre != 0 && record.smscLength > kSmsMaxServiceCentreWritten) ||
      record.addressLength > kSmsMaxAddressDigits || userData > kSmsUserDataOctets) {
    return kEngineMalformedTpdu;
  }
  const bool submit = IsSubmitLayout(record.firstOctet);
  uint16_t total = 0;
  if (withServiceCentre != 0) total = static_cast<uint16_t>(1 + record.smscLength);
  total = static_cast<uint16_t>(total + 1 + (submit ? 1 : 0) + 2 + DigitOctets(record.addressLength) + 2 +
                                (submit ? WrittenValidityOctets(record.firstOctet) : kTimeStampOctets) + 1 + userData);
  auto* out = static_cast<uint8_t*>(MemMgr_Allocate(total));
  if (out == nullptr) return kEngineOutOfMemory;
  uint16_t at = 0;
  if (withServiceCentre != 0) {
    out[at++] = record.smscLength;
    if (record.smscLength != 0) {
      out[at++] = record.smscType;
      at = static_cast<uint16_t>(at + MEM_CPY(out + at, record.smscDigits, record.smscLength - 1u));
    }
  }
  out[at++] = record.firstOctet;
  if (submit) out[at++] = record.messageReference;
  out[at++] = record.addressLength;
  out[at++] = record.addressType;
  at = static_cast<uint16_t>(at + MEM_CPY(out + at, record.addressDigits, DigitOctets(record.addressLength)));
  out[at++] = record.protocolId;
  out[at++] = record.dataCoding;
  if (submit) {
    at = static_cast<uint16_t>(at + MEM_SET(out + at, 0, WrittenValidityOctets(record.firstOctet)));
  } else {
    at = static_cast<uint16_t>(at + MEM_CPY(out + at, record.validityOrTimeStamp, kTimeStampOctets));
  }
  out[at++] = record.userDataLength;
  at = static_cast<uint16_t>(at + MEM_CPY(out + at, record.userData, userData));
  *stream = out;
  *length = static_cast<uint8_t>(at);
  return kEngineOk;
}

EngineResult UDHIEICheck(const uint8_t* header, uint16_t length) {
  uint16_t at = 0;
  while (at < length) {
    if (length - at < 2) return kEngineMalformedTpdu;
    const uint8_t element = header[at + 1];
    if (element == 0 || element > length - at - 2) return kEngineMalformedTpdu;
    at = static_cast<uint16_t>(at + 2 + element);
  }
  return kEngineOk;
}

void GetConcatInfo(const uint8_t* header, uint16_t length, ConcatInfo* info) {
  *info = ConcatInfo{1, 0, 1, 1};
  for (uint16_t at = 0; length - at >= 2;) {
    const uint8_t id = header[at];
    const uint8_t size = header[at + 1];
    if (size > length - at - 2) break;
    const uint8_t* value = header + at + 2;
    // An element with no segments, or a segment number of 0 or above the
    // count, is ignored.
    if (id == kConcat8BitIei && size >= 3 && value[1] != 0 && value[2] != 0 && value[2] <= value[1]) {
      *info = ConcatInfo{2, value[0], value[1], value[2]};
    } else if (id == kConcat16BitIei && size >= 4 && value[2] != 0 && value[3] != 0 && value[3] <= value[2]) {
      *info = ConcatInfo{2, static_cast<uint16_t>((value[0] << 8) | value[1]), value[2], value[3]};
    }
    at = static_cast<uint16_t>(at + 2 + size);
  }
}

EngineResult PDU_ASM_StoreSMSPacket(const SmsStreamPair* streams, uint32_t status) {
  SMS_PACKET packet;
  MEM_SET(&packet, 0, sizeof packet);
  FileInfo info;
  MEM_SET(&info, 0, sizeof info);
  info.part = 1;
  info.parts = 1;
  const EngineResult read = GetSMSInfo(streams, &packet);
  if (read != kEngineOk) return read;

  ConcatInfo concat{1, 0, 1, 1};
  const TsnSmsRecord& record = packet.record;
  if ((record.firstOctet & kSmsFirstOctetUdhi) != 0) {
    const uint16_t octets = UserDataOctets(record);
    const uint8_t header = record.userData[0];
    if (octets == 0 || header >= octets || UDHIEICheck(record.userData + 1, header) != kEngineOk) {
      return kEngineBadUserDataHeader;
    }
    GetConcatInfo(record.userData + 1, header, &concat);
  }
  if (concat.kind != 2) concat.reference = FS_NewMessageReference();

  packet.record.messageReference = static_cast<uint8_t>(concat.reference);
  info.kind = kFsKindSmsSegment;
  info.reference = static_cast<uint8_t>(concat.reference);
  info.id = concat.reference;
  if (concat.kind == 2) {
    info.part = concat.part;
    info.parts = concat.parts;
  }
  info.length = sizeof(TsnSmsRecord);
  info.data = reinterpret_cast<uint8_t*>(&packet.record);
  info.box = status;
  const uint32_t stored = FS_StoreFile(&info);
  return stored == kFsStoreFull ? kEngineStoreFull : stored;
}

EngineResult GetASCDecItem(const uint8_t* text, uint16_t length, uint32_t* value) {
  uint32_t result = 0;
  for (uint16_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      *value = result;
      return kEngineNumberConversion;
    }
    result = result * 10u + (text[i] - '0');
  }
  *value = result;
  return kEngineOk;
}

uint8_t AddressByteCopyLen(uint8_t digits) { return static_cast<uint8_t>(digits / 2 + digits % 2 + 2); }

uint8_t swapNibbles(uint8_t octet) { return static_cast<uint8_t>((octet >> 4) | (octet << 4)); }
