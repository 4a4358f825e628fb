// The short-message TPDU codec: SMS-DELIVER, SMS-SUBMIT and
// SMS-STATUS-REPORT with their service-centre address to and from the
// decoded record. Received bytes are read only within the length given;
// a field that does not fit makes the message undecodable (status 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/PROT/spv/spvmsg/spm_messages.h"

extern "C" {

// The tables a decoding fills beside its record are the decoding thread's
// own: the supervisor reads what its own task decoded, and a decoding in
// another thread (the debug shell's) leaves the supervisor's untouched.
// Special-indication table (voice, fax, e-mail, other): {bits, count}.
extern __thread uint8_t gv_spm_SpecialIndications[4][2];
// Raw PID and DCS of the last received DELIVER.
extern __thread uint8_t gv_spm_LastReceivedPid;
extern __thread uint8_t gv_spm_LastReceivedDcs;

void spm2_90ResetSpecialIndications(void);

// data: the service-centre address field then the TPDU, length bytes in
// all. status 255 lets the type choose. The record's status is 0 when the
// message cannot be decoded.
void spm2_5DecodeSms(const uint8_t* data, size_t length, spm::SmsDecodedRecord* record,
                     uint8_t status, uint8_t flag);
// TPDU decoders over length bytes; false when a field does not fit.
bool spm2_8DecodeDeliverTPDU(const uint8_t* tpdu, size_t length, spm::SmsDecodedTpdu* out,
                             uint8_t flag);
bool spm2_7DecodeSubmitTPDU(const uint8_t* tpdu, size_t length, spm::SmsDecodedTpdu* out,
                            uint8_t flag);
bool spm2_9DecodeStatusReportTPDU(const uint8_t* tpdu, size_t length, spm::SmsDecodedTpdu* out);
// A TP address field {semi-octets, type, digits} of at most field_size
// bytes; false when it does not fit or holds more than 20 digits.
bool spm2_10DecodeTPDUAddress(const uint8_t* field, size_t field_size, spm::SmsPhoneNumber* number);
void spm2_11DecodePID(uint8_t pid, uint8_t out[2]);
// flag 1: a received message, which also fills the special indications.
void spm2_12DecodeDCS(uint8_t dcs, uint8_t out[2], uint8_t flag);
// format 2 relative (1 octet), 3 absolute (7 octets).
void spm2_13DecodeTimeInfo(const uint8_t* bytes, uint8_t format, uint8_t* out);
void spm2_19DecodeRelativeTime(uint8_t vp, uint8_t out[4]);
void spm2_20DecodeAbsoluteTime(const uint8_t bytes[7], uint8_t out[24]);
void spm2_111DecodeByte1(uint8_t first_octet, uint8_t out[4]);
// ud: {length, octets} with ud_size bytes readable. false when the header
// or the octets do not fit.
bool spm4_100DecodeUDHAndUDInBasicFormat(const uint8_t* ud, size_t ud_size, uint8_t alphabet,
                                         uint8_t convert, uint8_t udhi, uint8_t concat[4],
                                         uint8_t text[spm::kSmsUserDataSize], uint8_t flag);
uint8_t spm2_28InitMsgStatusFromSim(uint8_t status);

// Record to {n, service-centre field, TPDU}; false when it does not fit.
bool spm2_35EncodeSms(spm::SmsDecodedRecord* record, spm::SmsEncodedMessage* out, uint8_t flag);
// Write at buf + pos (buf of spm::kSmsEncodedSize bytes); return the new
// position, 0 when the TPDU does not fit.
size_t spm2_37EncodeSubmitTPDU(const spm::SmsDecodedTpdu* tpdu, uint8_t* buf, size_t pos,
                               uint8_t flag);
size_t spm2_113EncodeDeliverTPDU(spm::SmsDecodedTpdu* tpdu, uint8_t* buf, size_t pos);
uint8_t spm2_39EncodePID(const uint8_t pid[2]);
uint8_t spm2_40EncodeDCS(const uint8_t dcs[2]);
// format 2: 1 octet, 3: 7 octets; returns the octets written.
size_t spm2_41EncodeTimeInfo(const uint8_t* time, uint8_t format, uint8_t* out);
uint8_t spm2_44EncodeRelativeTime(const uint8_t time[4]);
void spm2_45EncodeAbsoluteTime(const uint8_t text[24], uint8_t out[7]);

size_t spm2_46NbBytesForDecodedTPDUAdd(const spm::SmsPhoneNumber* number);
size_t spm2_47NbBytesForEncodedTPDUAdd(uint8_t semi_octets);
// 255 for another type or a TPDU running past the message.
size_t spm2_108GetLengthOfTpduSms(const spm::SmsEncodedMessage* message);
// Replace the service-centre address; false (message unchanged) when the
// TPDU and the new address exceed 176 bytes.
bool spm2_101EncodeNewScaInLengthAndMsgPdu(spm::SmsEncodedMessage* message,
                                           const spm::SmsPhoneNumber* number);
bool spm2_110EncodeNewScaInStatusAndMsgPdu(uint8_t record[spm::kSimSmsRecordSize],
                                           const spm::SmsPhoneNumber* number);
uint8_t spm2_32SameAddress(const uint8_t* a, const uint8_t* b, size_t n);

// A text in the basic format (7-bit: a zero-ended handset text; 8-bit:
// {spare, n, octets}; UCS2: {scheme, characters, pairs}) into user data
// {length, octets} of spm::kSmsUserDataSize bytes; 0 (empty user data) for
// a UCS2 text without its scheme byte.
uint8_t spm4_021EncodeUserData(const uint8_t* text, uint8_t* ud, uint8_t alphabet);
uint8_t spm4_005EncodeUDHAndUDFromBasicFormat(uint8_t* ud, uint8_t alphabet, uint8_t spare, const uint8_t* text);

}  // extern "C"

// A TP address field for the number in at most room bytes: its size, 0
// when it does not fit.
size_t spm_EncodeTpAddress(const spm::SmsPhoneNumber* number, uint8_t* out, size_t room);
// The service-centre field {octets, TON/NPI, digits} (1 byte 0 for none).
size_t spm_EncodeScField(const spm::SmsPhoneNumber* number, uint8_t out[spm::kSmsAddressFieldMax + 1]);
// A BCD number field of field_size bytes; false (empty number) when the
// length byte does not fit.
bool spm_DecodeScField(const uint8_t* field, size_t field_size, spm::SmsPhoneNumber* number);
