// The record table SPCT shared by the organiser and phonebook servers: 501
// lines of 52 bytes, one per stored card or contact, keyed by the record's
// LUID, with the list of free lines; and the two memory limits RFM and PMBS.
// Both servers and their callers run in kernel task 10; the phonebook's
// calls from other threads take the phonebook's own lock first.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint16_t kSpctLines = 501;
constexpr size_t kSpctLineSize = 52;
constexpr size_t kSpctOwnerDataSize = 46;
constexpr uint16_t kSpctNone = 0xFFFF;  // free key word, no LUID, no index
constexpr uint32_t kSpctMemoryDefault = 58322;

// Result codes of the table operations.
constexpr uint8_t kSpctOk = 0;
constexpr uint8_t kSpctFull = 1;
constexpr uint8_t kSpctNoLuid = 2;
constexpr uint8_t kSpctEmptyLine = 3;
constexpr uint8_t kSpctBadIndex = 4;
constexpr uint8_t kSpctBadOrder = 5;

// A line: the key words are the owner's; the table reads only the two key
// words and the LUID. Multi-byte fields are native 16-bit words.
struct SpctLine {
  uint16_t key1;
  uint16_t key2;
  uint8_t data[kSpctOwnerDataSize];
  uint16_t luid;
};
static_assert(sizeof(SpctLine) == kSpctLineSize);
static_assert(offsetof(SpctLine, data) == 4);
static_assert(offsetof(SpctLine, luid) == 50);

// Frees every line (all bytes 0xFF); 501 free lines, the first one 0; RFM
// and PMBS 58322. The arguments are not used.
void smc0_0Init(uint8_t unused1, uint8_t unused2);
// Copies the line into the lowest free line and gives its index; 1 when
// the table is full.
uint8_t smc0_1CreateSPCT(const SpctLine* line, uint16_t* index);
// The first line in use with that LUID: a pointer into the table and its
// index; 2 when there is none.
uint8_t smc0_2ReadSPCTbyLUID(uint16_t luid, SpctLine** line, uint16_t* index);
// A pointer to the line; 4 for an index above 500, 3 for an empty line.
uint8_t smc0_3ReadSPCTbyIndex(uint16_t index, SpctLine** line);
// Overwrites a line in use; 4 or 3 as above.
uint8_t smc0_4UpdateSPCT(uint16_t index, const SpctLine* line);
// Frees a line in use; 4 or 3 as above.
uint8_t smc0_5DeleteSPCT(uint16_t index);
// Number of free lines.
uint16_t smc0_6GetNBFR();

// The memory limits (RFM never above PMBS; 5 when a value would break it).
uint8_t smc1_0SetRFM(uint32_t value);
uint8_t smc1_1SetPMBS(uint32_t value);
uint32_t smc1_2GetRFM();
uint32_t smc1_3GetPMBS();
