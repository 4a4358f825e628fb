// The organiser's cards: the 128-byte card record of the organiser
// messages, the "SMO" card file, the card's record-table line, the card
// index list, the validation, the repetition rules, the event ends and
// alarm times, and the search for the next alarm. Task 10 only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/SMP/smc/smc.h"
#include "handset_app/hw/date/clk_date.h"

// Card types (one bit each) and their index types 0 to 5.
constexpr uint8_t kSmoType80 = 0x80;
constexpr uint8_t kSmoType40 = 0x40;
constexpr uint8_t kSmoType20 = 0x20;
constexpr uint8_t kSmoType10 = 0x10;
constexpr uint8_t kSmoType08 = 0x08;
constexpr uint8_t kSmoType04 = 0x04;
constexpr uint8_t kSmoNoIndexType = 0xFF;

// Flags byte.
constexpr uint8_t kSmoRepetitionMask = 0x07;
constexpr uint8_t kSmoRepSingle = 0;
constexpr uint8_t kSmoRepDaily = 1;
constexpr uint8_t kSmoRepWeekly = 2;
constexpr uint8_t kSmoRepMonthly = 3;
constexpr uint8_t kSmoRepYearly = 4;
constexpr uint8_t kSmoFlagFixedTime = 0x08;
constexpr uint8_t kSmoFlagWideScript = 0x10;
constexpr uint8_t kSmoFlagToBeDisplayed = 0x20;
constexpr uint8_t kSmoFlagArmed = 0x40;
constexpr uint8_t kSmoFlagWanted = 0x80;

// Alarm offset byte: unit in bits 7-6, amount in bits 5-0.
constexpr uint8_t kSmoAlarmAtStart = 0;
constexpr uint8_t kSmoAlarmDays = 1;
constexpr uint8_t kSmoAlarmHours = 2;
constexpr uint8_t kSmoAlarmMinutes = 3;

constexpr size_t kSmoCardSize = 128;
constexpr size_t kSmoTextChars = 50;
constexpr size_t kSmoTextBytes = 100;
constexpr size_t kSmoFileHeaderSize = 23;
constexpr size_t kSmoFileMaxSize = kSmoFileHeaderSize + kSmoTextBytes;
constexpr size_t kSmoListSize = 501;
constexpr uint16_t kSmoListMaxCards = 500;  // a new card needs at most this many before it
constexpr uint16_t kSmoNone = 0xFFFF;

// Offsets in the card record.
constexpr size_t kSmoCardStart = 0;
constexpr size_t kSmoCardEnd = 4;
constexpr size_t kSmoCardOrigin = 8;
constexpr size_t kSmoCardFlags = 12;
constexpr size_t kSmoCardWeekdays = 13;
constexpr size_t kSmoCardAlarm = 16;
constexpr size_t kSmoCardLuid = 20;
constexpr size_t kSmoCardStatus = 22;
constexpr size_t kSmoCardType = 23;
constexpr size_t kSmoCardTextLength = 24;
constexpr size_t kSmoCardText = 26;

// Offsets in the card's record-table line (of the whole 52-byte line).
constexpr size_t kSmoLineStart = 4;
constexpr size_t kSmoLineOriginEnd = 8;
constexpr size_t kSmoLineOriginStart = 12;
constexpr size_t kSmoLineFlags = 16;
constexpr size_t kSmoLineWeekdays = 17;
constexpr size_t kSmoLineAlarm = 20;
constexpr size_t kSmoLineType = 24;

// Valid date-times.
constexpr PackedDateTime kSmoFirstDateTime = clk_Make(1999, 1, 1, 0, 0);
constexpr PackedDateTime kSmoLastDateTime = clk_Make(2098, 12, 31, 23, 59);
constexpr PackedDateTime kSmoAlarmBound = clk_Make(2099, 1, 1, 0, 0);

struct SmoCard {
  uint8_t b[kSmoCardSize];
};

// Big-endian fields of the card, the file and the line.
uint32_t smo_Get32(const uint8_t* p);
void smo_Put32(uint8_t* p, uint32_t v);
uint16_t smo_Get16(const uint8_t* p);
void smo_Put16(uint8_t* p, uint16_t v);
// A field of the line by its offset in the 52-byte line.
uint32_t smo_LineGet32(const SpctLine& line, size_t offset);
uint8_t smo_LineByte(const SpctLine& line, size_t offset);

inline uint8_t smo_Repetition(const SmoCard& c) { return c.b[kSmoCardFlags] & kSmoRepetitionMask; }
bool smo_HasEnd(uint8_t type);
bool smo_InRange(PackedDateTime v);
// The index type of a card type; 0xFF (and a blocking defence) for others.
uint8_t smo2_IndexType(uint8_t type);

// The origin date (16 bits) and the origin date-time of a card.
uint16_t smo_OriginDate(PackedDateTime v);
PackedDateTime smo_OriginDateTime(const SmoCard& c);

// Card file (at most 123 bytes) of a card; returns its length.
size_t smo2_74EncodingMapiToFmm(const SmoCard& card, uint8_t* file, size_t size);
// Card record from file bytes; false for a file that is not a card file or
// whose text length does not fit the file.
bool smo2_73EncodingFmmToMapi(const uint8_t* file, size_t length, SmoCard* card);
// The file check of the start-up scan.
bool smo_IsCardFile(const uint8_t* file, size_t length);
// The card's record-table line from its file bytes (checked as above).
bool smo2_76CodingFmmtoSPCTLine(const uint8_t* file, size_t length, uint16_t luid, uint16_t size,
                                SpctLine* line);
// The counted UCS-2 file name "<luid>.vcs" (22 bytes).
void smo2_301GenerateFileName(uint16_t luid, uint8_t name[22]);

// The LUID of a new card of the type: always an odd identifier, also for
// the types the record-id service gives none.
uint16_t smo2_NewLuid(uint8_t type);

// 1 when the card is valid; may move a weekly card's start and origin.
int smo2_02ControlDataRecord(SmoCard* card);
int smo2_03ControlOriginDate(SmoCard* card);

// Event of a periodical card at or after / at or before r.
PackedDateTime smo2_55SearchNextOccurenceOfCard(const SmoCard& card, PackedDateTime r,
                                                bool inclusive);
PackedDateTime smo2_56SearchPreviousOccurenceOfCard(const SmoCard& card, PackedDateTime r,
                                                    bool inclusive);
PackedDateTime smo2_58SearchNextOccurenceOfSmartCard(const SpctLine& line, PackedDateTime r,
                                                     bool inclusive);
PackedDateTime smo2_57SearchPreviousOccurenceOfSmartCard(const SpctLine& line, PackedDateTime r,
                                                         bool inclusive);
// End of the card's event that starts at s.
PackedDateTime smo2_53CalculateEndDatetimeOfEvent(const SmoCard& card, PackedDateTime s);
void smo2_52UpdateRecordWithStartEvent(SmoCard* card, PackedDateTime s);
// Start minus the alarm offset.
PackedDateTime smo2_07CalculateAlarmDateTime(const SmoCard& card);
PackedDateTime smo2_08CalculateAlarmDateTime(PackedDateTime start, uint8_t alarm);
// Moves an armed card on to its first event whose alarm is not before r
// (a single card, or a card that leaves the range, is disarmed).
void smo2_11UpdateNextAlarmOfCurrentCard(SmoCard* card, PackedDateTime r);

// ---- Card index list -----------------------------------------------------
struct SmoIndex {
  uint16_t entry[kSmoListSize];
  uint16_t singles;
  uint16_t periodicals;
};
void smo_ClearIndex(SmoIndex* index);
inline uint16_t smo_Count(const SmoIndex& index) {
  return static_cast<uint16_t>(index.singles + index.periodicals);
}
// Appends a line in its part at start-up; false when the list is full.
bool smo2_21AddSMOITIndex(SmoIndex* index, uint16_t line, bool periodical);
// Sorts each part by origin start (selection sort, stable for equal keys).
void smo2_01InitVar(SmoIndex* index);
// Places a saved card (removing its old entry); returns its position.
uint16_t smo2_20UpdateCardInIndexCardList(SmoIndex* index, uint16_t line);
// Removes a card's entry.
void smo2_22DelCardOfIndexCardList(SmoIndex* index, uint16_t line);
// Position of a line in the list, or 0xFFFF.
uint16_t smo_PositionOf(const SmoIndex& index, uint16_t line);

// Line index of the armed card with the earliest alarm after r, or 0xFFFF.
uint16_t smo2_09SearchNextAlarm(const SmoIndex& index, PackedDateTime r);
