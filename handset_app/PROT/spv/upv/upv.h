// Utilities shared by the supervisor processes: phone numbers in BCD form,
// the GSM default alphabet and the handset's 8-bit code (PCC), SIM alpha
// fields in the UCS2 schemes, data coding schemes and the record ids of the
// personal data servers. The kernel-facing helpers are in upv_msg.h.
//
// Every buffer is given with its size; a length or count read from a SIM
// field or a message that does not fit its buffer is refused, never copied
// past the end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// ---- Phone numbers ---------------------------------------------------------

// Longest digit text of a phone-number record: 40 digits with a "+" in
// front, and room for a DTMF part after a pause.
constexpr size_t kUpvPhoneTextSize = 82;

// Phone-number record.
struct UpvPhoneNumber {
  uint8_t ton_npi;                  // 0xFF: not set
  uint8_t flag;                     // 0xFF once ton_npi is settled, 0: to compute
  char digits[kUpvPhoneTextSize];   // zero-ended: 0-9 * # P ? and a leading +
};

// The dialled-string services that the supplementary-service supervisor
// installs at its start (null before): the classifier (buffer byte 0 the
// type of number in and out, the string from byte 2; the type of number
// returned) and the comparer (1 when the strings of the two buffers stand
// for the same thing).
using UpvGsmStringTypeFn = uint8_t (*)(uint8_t* buffer);
using UpvCmpGsmStringFn = uint8_t (*)(const uint8_t* buffer1, const uint8_t* buffer2, uint8_t mode);
extern std::atomic<UpvGsmStringTypeFn> gv_upv_GsmStringType;
extern std::atomic<UpvCmpGsmStringFn> gv_upv_CmpGsmString;

// TON/NPI values of the standard rule.
constexpr uint8_t kUpvTonNpiInternational = 0x91;
constexpr uint8_t kUpvTonNpiUnknown = 0x81;
constexpr uint8_t kUpvTonNpiControl = 0x80;
constexpr uint8_t kUpvTonNpiInvalid = 0xFF;

// Nibble of a dialling character ('0'-'9', '*', '#', 'P' and 'W', '?'), or
// 255.
uint8_t upv3_1AsciiToBcdArray(char c);

// BCD bytes (first digit in the low nibble) to text; digit_count nibbles at
// most, 0xE skipped, 0xF ends. Pauses are written as "P". Returns the
// characters written; a text that does not fit size is refused (empty text,
// 0).
size_t upv3_2BcdToStr(const uint8_t* bcd, size_t digit_count, char* text, size_t size);
// The same; with pause_flag 0 the text ends at the first pause (the number
// without its DTMF part).
size_t upv3_4BcdToStrWithDtmf(const uint8_t* bcd, size_t digit_count, char* text, size_t size,
                              uint8_t pause_flag);

// Fills buffer with 0xFF and packs the dialling characters of text (others
// are skipped). Returns the bytes used; 0 when the digits do not fit.
size_t upv3_3StrToBcd(const char* text, uint8_t* buffer, size_t size);

// The type test of a digit text: the TON/NPI the standard rule gives it.
uint8_t upv3_11GsmStringType(const char* text);
// Settles the record's TON/NPI by the standard rule; the flag becomes 0xFF.
void upv3_10StdTonNpi(UpvPhoneNumber* number);

// "+" in front of a digit text (when there is none and it fits) / removed.
void upv3_12AddInterCharacter(char* text, size_t size);
void upv3_13RemoveInterCharacter(char* text);

// Decodes a BCD number field {length, TON/NPI, digits} of field_size bytes
// into the record: the number without its DTMF part. A "+" is put in front
// when the TON says international. Lengths 0, 1 and 0xFF give an empty
// record. Returns 1, or 0 when the length byte does not fit the field (the
// record is then empty with TON/NPI 0xFF).
uint8_t upv3_20BcdToPhoneNum(const uint8_t* field, size_t field_size, UpvPhoneNumber* number);
// The same, keeping the DTMF part after the first pause.
uint8_t upv3_25BcdToPhoneNumAndDtmf(const uint8_t* field, size_t field_size,
                                    UpvPhoneNumber* number);

// Encodes the record into {length, TON/NPI, digits} (0xFF after them, up to
// size): the number up to its first pause. Returns length + 1, or 0 when it
// does not fit. A record whose TON/NPI is not settled gets the standard one.
size_t upv3_21PhoneNumToBcd(const UpvPhoneNumber* number, uint8_t* buffer, size_t size);
// The same with the DTMF part.
size_t upv3_22PhoneNumberAndDtmfToBcd(const UpvPhoneNumber* number, uint8_t* buffer, size_t size);

// Cuts a digit text at its first pause ("P" or "W").
void upv3_23RemoveDtmf(char* text);

// Supplementary-service strings ("*21*123#") in a phone-number record and a
// BCD field, with the nibbles 0xC to 0xE standing for a, b and c. Results
// as upv3_22PhoneNumberAndDtmfToBcd and upv3_25BcdToPhoneNumAndDtmf.
size_t upv3_24SsStringToBcd(const UpvPhoneNumber* ss, uint8_t* buffer, size_t size);
uint8_t upv3_28BcdToSsString(const uint8_t* field, size_t field_size, UpvPhoneNumber* ss);

// Country codes of the networks on which numbers of different length match
// on 8 digits instead of 9; the network supervisor gives the current one.
void upv3_31SetNetworkCountryCode(uint16_t mcc);

// Compares two BCD number fields; "?" matches any digit. Mode 0xFF: digit
// by digit from the start. Otherwise from the last digit backwards (see the
// .cpp). Result: the number of agreeing digits when they match, else 0.
uint8_t upv3_30CmpPhoneNumber(const uint8_t* number_a, size_t size_a, const uint8_t* number_b,
                              size_t size_b, uint8_t mode);

// Subaddress: {length, bytes}; byte 0 the type (0x80 or 0x88), byte 1 the
// IA5 format 0x50, then the characters minus 32.
constexpr size_t kUpvSubAddressSize = 20;
struct UpvSubAddress {
  uint8_t length;
  uint8_t data[kUpvSubAddressSize];
};
// Returns the characters written, 0 for no IA5 subaddress or one that does
// not fit.
size_t upv3_26SubAdrToStr(const UpvSubAddress* sub, char* text, size_t size);
// Returns 1, or 0 when the text does not fit (the subaddress is then empty).
uint8_t upv3_27StrToSubAdr(const char* text, UpvSubAddress* sub);

// Bearer capability: a length byte and up to 13 bytes; a list of two.
constexpr size_t kUpvBearerCapabilitySize = 13;
struct UpvBearerCapability {
  uint8_t length;
  uint8_t data[kUpvBearerCapabilitySize];
};
struct UpvBcList {
  uint8_t count;
  UpvBearerCapability bc[2];
};

// Copies of records; a source whose length or count does not fit its
// record is refused (the copy is empty) and 0 is returned, else 1.
uint8_t upv3_40CopyPhoneNumber(const UpvPhoneNumber* from, UpvPhoneNumber* to);
uint8_t upv3_44CopyPhoneNumberAndDtmf(const UpvPhoneNumber* from, UpvPhoneNumber* to);
uint8_t upv3_45CopySsString(const UpvPhoneNumber* from, UpvPhoneNumber* to);
uint8_t upv3_41CopySubAddress(const UpvSubAddress* from, UpvSubAddress* to);
uint8_t upv3_42BearerCapability(const UpvBearerCapability* from, UpvBearerCapability* to);
uint8_t upv3_43CopyBcList(const UpvBcList* from, UpvBcList* to);

// PLMN bytes to and from the MCC and MNC, each as 16-bit BCD with 0xF
// filler (MCC 234: 0xF234; MNC 15: 0xFF15; MNC 310: 0xF310); 0xFFFF: none.
void upv3_50GetPlmnElements(const uint8_t plmn[3], uint16_t* mcc, uint16_t* mnc);
void upv3_51SavePlmnElements(uint16_t mcc, uint16_t mnc, uint8_t plmn[3]);

// Transfer information (bits 0 to 2 of the second byte), 0 for an empty or
// unset record.
uint8_t upv3_60GetTransInfoElement(const UpvBearerCapability* bc);
// 129 for the transfer informations 1 or 2, 131 for 3, else 255.
uint8_t upv3_62GetBcListType(const UpvBcList* list);
// User rate (bits 0 to 2) of the octet after the third extension bit, or
// 255.
uint8_t upv3_63GetUserRate(const UpvBearerCapability* bc);

// Bearer-capability types (the information transfer capability of octet 3).
constexpr uint8_t kUpvBcData = 2;        // 3.1 kHz audio, 9.6 kbit/s non-transparent
constexpr uint8_t kUpvBcFax = 3;         // group 3 fax, transparent
constexpr uint8_t kUpvBcAuxSpeech = 6;   // speech on the auxiliary line
// The handset's bearer capability of the type; an empty record for any
// other type.
void upv3_61SetBearerCapability(uint8_t type, UpvBearerCapability* out);

// Decimal and BCD digits (two per byte, low digit in the high nibble, an
// odd count starting with the filler 0xF).
uint16_t upv0_40BcdToDecimal(uint16_t bcd);
uint16_t upv0_42ConvDecimalToBcd(uint8_t digit_count, uint16_t value);

// 0 when every character up to an optional "P" is a decimal digit, else 255.
uint8_t upv0_60CheckDigitFormat(const char* text);
// Format check of a dialled number (cuts a text longer than 42 characters
// to 40); 0 or 255.
uint8_t upv0_61CheckPhoneNumFormat(char* text);
// 255 when the text holds "?", "P", "W" or "/", else upv0_61CheckPhoneNumFormat.
uint8_t upv0_62CheckPhoneNumToNetwork(char* text);
// Always 255.
uint8_t upv0_65GetBsCode();

// Calling-line presentation prefixes of a dialled text, for one call.
constexpr uint8_t kUpvPresentationNone = 0;
constexpr uint8_t kUpvPresentationOn = 1;   // "*31#"
constexpr uint8_t kUpvPresentationOff = 2;  // "#31#"
constexpr uint8_t kUpvDialledTextRefused = 255;

// Splits a dialled text into the number up to its first pause ("P" or
// "W") and the DTMF part from that pause on. A leading "*31#" or "#31#" is
// taken off the number and given as the result. The number record gets
// the standard TON/NPI, also written to *ton_npi. Returns
// kUpvPresentation..., or kUpvDialledTextRefused when the number does not
// fit the record or the DTMF part does not fit dtmf_size (the record is
// then empty with TON/NPI 0xFF, the DTMF text empty).
uint8_t upv0_63PhoneNumAndDtmfStringToDecodedFormat(const char* text, uint8_t* ton_npi,
                                                    UpvPhoneNumber* number, char* dtmf,
                                                    size_t dtmf_size);

// ---- GSM default alphabet and PCC -------------------------------------------

// Codings of SIM and network alpha fields.
constexpr uint8_t kUpvCodingGsm7Bit = 0;  // packed 7-bit
constexpr uint8_t kUpvCodingUcs2 = 2;
constexpr uint8_t kUpvCodingGsm8Bit = 4;  // one GSM character per byte
constexpr uint8_t kUpvCodingNone = 255;

// Coding of an alpha field from its first byte: 0x80-0x82 UCS2, 0x83-0xFE
// none, anything else (and a null field) 8-bit GSM.
uint8_t upv0_7DecodGsmCoding(const uint8_t* field);

// Decodes an alpha field of length bytes: codings 0 and 4 into a zero-ended
// PCC text, coding 2 copied with 0xFF filling up to size. Another coding
// gives the empty text.
void upv0_6CodingStructuredString(uint8_t coding, const uint8_t* source, size_t length,
                                  uint8_t* destination, size_t size);
// upv0_6CodingStructuredString with the field's own coding; returns it.
uint8_t upv0_8DecodGsmFormat(const uint8_t* field, size_t length, uint8_t* text, size_t size);
// Copies length bytes and fills the rest of size with 0xFF; a source longer
// than size is refused (all 0xFF). Returns the bytes copied.
size_t upv0_10CompleteEndString(const uint8_t* source, size_t length, uint8_t* destination,
                                size_t size);

// GSM characters to a zero-ended PCC text: coding 0 takes length septets
// packed 7-bit, coding 4 length bytes. Returns the PCC characters written
// (the text is cut to size - 1). Another coding: blocking defence
// kUpvDefToPcc, empty text.
size_t upv6_1AllGsmFormatsToPCCFormat(uint8_t coding, const uint8_t* source, size_t length,
                                      uint8_t* destination, size_t size);
// A zero-ended PCC text to GSM characters, coding 0 packed into size bytes,
// coding 4 one per byte. Returns the GSM characters (septets) written.
// Another coding: blocking defence kUpvDefFromPcc, 0.
size_t upv6_2PCCFormattoAllGsmFormats(uint8_t coding, const uint8_t* pcc, uint8_t* destination,
                                      size_t size);

size_t upv_Gsm8BitToPcc(const uint8_t* gsm, size_t length, uint8_t* pcc, size_t size);
size_t upv_PccToGsm8Bit(const uint8_t* pcc, uint8_t* gsm, size_t size);
size_t upv_Gsm7BitToPcc(const uint8_t* packed, size_t septets, uint8_t* pcc, size_t size);
size_t upv_PccToGsm7Bit(const uint8_t* pcc, uint8_t* packed, size_t size);

// ---- SIM alpha fields in UCS2 -------------------------------------------------

constexpr uint8_t kUpvUcs2Type80 = 0x80;
constexpr uint8_t kUpvUcs2Type81 = 0x81;
constexpr uint8_t kUpvUcs2Type82 = 0x82;

// Scheme 0x81 or 0x82 fields of field_size bytes to scheme 0x80 in out
// (0xFF after the characters up to out_size); the characters that do not
// fit out are dropped. Return the bytes written before the padding, or 0
// when the field is refused (a count that does not fit the field, another
// first byte): out is then all 0xFF.
size_t upv5_0Type81ToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                            size_t out_size);
size_t upv5_1Type82ToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                            size_t out_size);
// Any of the three schemes to 0x80; another first byte: defence kUpvDefAllToType80.
size_t upv5_2AllUcs2StrToType80(const uint8_t* field, size_t field_size, uint8_t* out,
                                size_t out_size);

// APPI text of the MMI: byte 0 the scheme; for 0x80 a character count
// byte and the characters (big-endian pairs); for 0x81 and 0x82 the bytes
// of the SIM field after its first byte.
//
// A SIM field of length bytes in the given scheme into an APPI text of
// text_size bytes. Returns the APPI bytes, 0 when refused (another scheme:
// defence kUpvDefToAppi).
size_t upv5_3Ucs2StrToAppi(uint8_t* text, size_t text_size, const uint8_t* field, size_t length,
                           uint8_t scheme);
// APPI text to plain UCS2 characters without a type byte (another scheme:
// defence kUpvDefAppiWithoutType); returns the bytes written.
size_t upv5_4AppiToUcs2WithoutTypeByte(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                       size_t out_size);
// APPI text to {0x80, character count, characters} (another scheme: defence
// kUpvDefAppiWithLength); returns the bytes written.
size_t upv5_6AppiToUcs2Type80WithLength(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                        size_t out_size);
// APPI text to a scheme-0x80 field padded with 0xFF to out_size; returns
// the bytes before the padding.
size_t upv5_7AppiToUcs2Type80ForGUI(const uint8_t* appi, size_t appi_size, uint8_t* out,
                                    size_t out_size);

// Number of characters of a UCS2 field: for 0x80 the pairs before the first
// 0xFFFF or 0x0000 pair, for 0x81 and 0x82 the count byte (0 when it does
// not fit the field). Another first byte: defence kUpvDefLength and 0.
size_t upv5_5GetLengthUcs2Char(const uint8_t* field, size_t size);

// A scheme-0x80 field of an ASCII text, 0xFF-padded to size. Stops at the
// first character above 0x7F (or when the field is full) and returns its
// position in the text; the length of the text when all of it was written.
size_t upv5_9AsciiToUcs2(const char* text, uint8_t* field, size_t size);

// UCS2 of a GSM default-alphabet character.
void upv5_10GsmToUcs2(uint8_t gsm, uint8_t out[2]);

// The value of the script range that holds the character (0x0E00-0x0E7F:
// 0x0100, 0x3000-0x303F: 0x0010, 0x4E00-0x9FFF: 0x0000), or 0xFFFF.
uint16_t upv5_12IsUCS2CharInRange(uint16_t c);

// Builds the coarse index of the alphabetical weight table (the start of
// task 9; the first weight lookup builds it too). Runs once.
void upv5_11InitAlphabeticalIndex();
// The phonebook's sorting weight of a UCS2 character: high nibble its
// keypad digit, low 12 bits its alphabetical rank, the same for capital and
// small letters; 0xFFFF outside 0x000A to 0x044F or for a character without
// a weight.
uint16_t upv5_13GetPCCAlphabeticalWeight(uint16_t c);

// ---- SIM-toolkit language codes ---------------------------------------------------

// Directions of upv_TranslateStkCode.
constexpr uint8_t kUpvStkLettersToCode = 0;
constexpr uint8_t kUpvStkCodeToLetters = 1;
// Between the two ISO 639 letters of a language (*value: the first letter
// in the high byte) and the handset's language code (*code). Direction 0
// sets *code (0xFF for letters without a code), direction 1 sets *value
// (0xFFFF for a code without letters); another direction changes nothing.
void upv_TranslateStkCode(uint16_t* value, uint8_t* code, uint8_t direction);

// ---- Data coding scheme ---------------------------------------------------------

struct UpvDataCoding {
  uint8_t alphabet;    // 0 GSM 7-bit, 1 8-bit, 2 UCS2
  uint8_t msg_class;   // 0 to 3, 4 none
  uint8_t language;    // 0xFF none
};
static_assert(sizeof(UpvDataCoding) == 3);

// Decodes a cell-broadcast or USSD data coding scheme; returns the byte.
uint8_t upv_DecodeDataCodingScheme(uint8_t scheme, UpvDataCoding* out);

// ---- Record ids of the personal data servers ------------------------------------

// Kind 0: the general counter advances by 2 (from 0xFFFC to 2). Kind 1, for
// the classes 4, 8, 16 and 32: the second counter advances by 2 (from 0xFFFD
// to 1). Anything else: 0xFFFF.
uint16_t smp_NextRecordId(uint8_t kind, uint8_t record_class);
// Flag 0: sets the general counter.
void smp_SetRecordIdCounter(uint8_t flag, uint16_t value);
