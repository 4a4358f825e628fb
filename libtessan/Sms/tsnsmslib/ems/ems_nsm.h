// Smart messages: payloads addressed to an application port (ringing
// tones, logos, picture messages, profiles, business cards, vCards and
// vCalendars), read into the same tag lists as EMS messages.
#pragma once

#include <cstdint>

#include "libtessan/Sms/tsnsmslib/ems/ems_types.h"

struct SMS_PACKET;

// Application ports.
inline constexpr uint16_t kNsmPortRingTone = 5505;
inline constexpr uint16_t kNsmPortOperatorLogo = 5506;
inline constexpr uint16_t kNsmPortCallerLogo = 5507;
inline constexpr uint16_t kNsmPortPictureMessage = 5514;
inline constexpr uint16_t kNsmPortBusinessCard = 5501;
inline constexpr uint16_t kNsmPortsVCard[] = {226, 9204, 9206};
inline constexpr uint16_t kNsmPortsVCalendar[] = {228, 9205, 9207};

struct NsmPortInfo {
  uint8_t headerLength;  // characters of a text header, its space included
  uint8_t hasSourcePort;
  uint8_t concatenated;
  uint16_t destinationPort;
  uint16_t sourcePort;
  uint8_t reference;
  uint8_t total;
  uint8_t sequence;
};

// 1 when the segment is a smart message.
uint8_t IsNSM(const SMS_PACKET* segment);
// 1 when a text header or an application-port element is recognised.
uint8_t GetPortInfo(const SMS_PACKET* segment, NsmPortInfo* info);
// Four hexadecimal digits; 0 at a character that is not one.
uint8_t GetHexWord(const uint8_t* text, uint16_t* value);
// Parses the segments into the head *head points to (run form converted
// to position form): 0, 4 not a supported smart message or malformed, 1
// heap exhausted.
uint32_t NSMParser(SMS_PACKET* const* segments, uint8_t count, TagQueue** head);
