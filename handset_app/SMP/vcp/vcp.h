// The vCard 2.1 and vCalendar 1.0 parser: one card or one calendar entry
// (VEVENT or VTODO) from a text buffer into a fixed record of the
// phonebook or organiser kind. It keeps no state between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/hw/date/clk_date.h"

constexpr uint32_t kVcpDefParseCard = 0x5E040E00;
constexpr uint32_t kVcpDefParseCalendar = 0x5E040F00;
constexpr uint32_t kVcpDefClearCard = 0x5E040800;
constexpr uint32_t kVcpDefClearCalendar = 0x5E040900;

// Sections and statuses of the header.
enum VcpSection : uint8_t { kVcpOutside = 0, kVcpCard = 1, kVcpCalendar = 2, kVcpTodo = 3, kVcpEvent = 4 };
enum VcpStatus : uint8_t { kVcpIncomplete = 0, kVcpComplete = 1, kVcpUnusable = 2, kVcpAdjusted = 3 };
// Flags of the header.
constexpr uint16_t kVcpZoneCut = 1, kVcpStartAdjusted = 2, kVcpEndAdjusted = 4, kVcpAlarmAdjusted = 8;

constexpr size_t kVcpNumbers = 5;
constexpr size_t kVcpNumberSize = 42;
constexpr size_t kVcpNameChars = 20;
constexpr size_t kVcpTextChars = 50;
constexpr size_t kVcpEmailSize = 51;
constexpr uint16_t kVcpNoId = 0xFFFF;
constexpr uint8_t kVcpNoPreferred = 5;
constexpr size_t kVcpMaxLine = 250;

struct VcpHeader {
  UtcOffset zone;
  uint16_t flags;
  uint8_t section;
  uint8_t status;
};

// A counted UCS-2 field of n characters.
template <size_t n>
struct VcpUcs2 {
  uint16_t count;
  uint16_t chars[n];
};

struct VcpNumber {
  char text[kVcpNumberSize];
  uint8_t type1;
  uint8_t type2;
};

struct VCardRecord {
  VcpHeader header;
  VcpNumber numbers[kVcpNumbers];
  uint16_t record_id;
  VcpUcs2<kVcpNameChars> family;
  VcpUcs2<kVcpNameChars> given;
  VcpUcs2<kVcpNameChars> formatted;
  VcpUcs2<kVcpTextChars> note;
  char email[kVcpEmailSize];
  uint8_t preferred;
};

struct VCalendarRecord {
  VcpHeader header;
  PackedDateTime start;
  PackedDateTime end;
  PackedDateTime alarm;
  uint16_t record_id;
  VcpUcs2<kVcpTextChars> description;
  VcpUcs2<kVcpTextChars> summary;
  uint8_t entry_type;  // 1 to-do, 0 event
  uint8_t category;    // 0 none, 1 MEETING, 2 HOLIDAY
  uint8_t recurrence;  // 0 none, 1 daily, 2 weekly, 3 monthly, 4 yearly
};

// Number type codes.
constexpr uint8_t kVcpHome = 1, kVcpWork = 2, kVcpCell = 3, kVcpFax = 4, kVcpPager = 5, kVcpModem = 6,
                  kVcpVoice = 7;

// Each returns the first byte not consumed (after END of the top object
// when it is complete), or null for no data or no record.
const uint8_t* vcp_ParseVCard(const uint8_t* data, uint16_t length, VCardRecord* record);
const uint8_t* vcp_ParseVCalendar(const uint8_t* data, uint16_t length, VCalendarRecord* record);
void vcp_ClearVCardRecord(VCardRecord* record);
void vcp_ClearVCalendarRecord(VCalendarRecord* record);

// The zone word of a "+hh[:][mm]" text; false when it is not one. *cut is
// set when the offset was cut down to whole quarter hours.
bool vcp_ParseZone(const char* text, size_t length, UtcOffset* zone, bool* cut);
// An ISO 8601 date-time "YYYYMMDDTHHMM[SS][Z]"; 0 invalid, 1 valid, 2 out
// of range and normalised. *utc is set for a trailing 'Z'.
int vcp_ParseDateTime(const char* text, size_t length, PackedDateTime* value, bool* utc);
