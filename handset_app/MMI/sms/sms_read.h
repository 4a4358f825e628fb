// Reading a stored message: the user-data header summary, the message
// type, the date and time texts, and the number and time-stamp
// comparisons the MMI, the look engine and WAP control share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/sms/sms_packet.h"

namespace sms {

// Presence bits of the header summary.
enum : uint8_t {
  kUdhConcat8 = 0x01,
  kUdhSpecial = 0x02,
  kUdhPorts8 = 0x04,
  kUdhPorts16 = 0x08,
  kUdhConcat16 = 0x40,
  kUdhElement9 = 0x80,
};

struct UdhSummary {
  uint8_t present;
  uint16_t reference;
  uint8_t total;
  uint8_t sequence;
  uint16_t dest_port;
  uint16_t orig_port;
  uint8_t special_type;
  uint8_t special_count;
};

// Message types.
enum : uint8_t {
  kMsgText = 0,
  kMsgWap = 4,
  kMsgSmart5 = 5,
  kMsgSmart6 = 6,
  kMsgSmart7 = 7,
  kMsgSmart8 = 8,
  kMsgSpecial = 10,
  kMsgServiceLink = 17,
};

// Walks the header whose length byte is ud[0], reading no more than
// `available` bytes of ud. A concatenation element with part 0, total 0 or
// a part above the total leaves its bit clear. Returns 1 when the walk
// ends exactly at the header's end.
uint8_t ParseUdh(UdhSummary* summary, const uint8_t* ud, size_t available);
// The type of a packet.
uint8_t Classify(const uint8_t packet[kPacketSize]);
// 0 for WAP and service-link messages, else 1.
uint8_t IsText(const uint8_t packet[kPacketSize]);

// Date-time texts: year (2 digits), month, day, hour, minute, second.
struct DateTimeTexts {
  char part[6][3];
};
// From a 7-byte semi-octet time stamp.
void TimeStampTexts(const uint8_t stamp[7], DateTimeTexts* out);
// Date text by format 0 (day/month/20year), 1 (20year/month/day), other
// (the texts unchanged, day month year); time text by format 0 (24-hour)
// or 1 (12-hour with AM/PM).
void DateText(const DateTimeTexts& t, uint8_t format, char* out, size_t size);
void TimeText(const DateTimeTexts& t, uint8_t format, char* out, size_t size);

}  // namespace sms

// Hour text to 12-hour text in out (3 bytes); *afternoon 1 for PM.
void sms3_To12HourClock(const char* hour, char* out, uint8_t* afternoon);
// 0 when equal, else -1 or 1 by the first differing byte read with its
// nibbles swapped.
int sms3_CompareSemiOctets(const uint8_t* a, const uint8_t* b, size_t n);
// 1 when the two texts are the same phone number.
uint8_t sms3_CompareNumbers(const char* a, const char* b);
