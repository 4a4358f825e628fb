// The device record store: numbered records of up to four stores in one
// 204800-byte area, kept in one file under the handset's /data and mapped,
// so that the records survive a restart. Records are blocks found through
// 200 slots; an address-ordered free list coalesces neighbours, and a write
// that finds the free space fragmented slides records to make room. Block
// references are offsets in the area; a move record lets the set-up finish
// a move that was cut short.
#pragma once

#include <cstdint>

struct BrowserDevOps;

inline constexpr uint32_t kRecordStoreAreaBytes = 204800;
inline constexpr uint32_t kRecordStoreMagic = 0xDEADC0DEu;
inline constexpr uint16_t kRecordStoreSlots = 200;
inline constexpr uint16_t kRecordStoreStores = 4;
inline constexpr char kRecordStoreFile[] = "/data/wap/records.dat";

// Maps the area file (a handset path; null keeps the area in memory) and
// sets the area up. 0, or -1 when the file cannot be mapped (the area is
// then kept in memory).
int wctr_RecordStoreOpen(const char* handsetPath);
// Flushes and unmaps the area.
void wctr_RecordStoreClose();
// The area (for tests and the set-up of a given area).
uint8_t* wctr_RecordStoreArea();
// Sets up the area as it is: formats an area without the magic, else
// finishes a move and rebuilds the lists from the slots.
void wctr_RecordStoreSetUp();
// Fills the record-store entries of the kit's porting table.
void wctr_RecordStoreFill(BrowserDevOps* ops);

uint16_t DevStoreNewRecordId(uint16_t store);
uint16_t DevStoreReserveRecord(uint16_t store);
int16_t DevStoreOpenRecord(uint16_t store, uint16_t id, uint16_t mode);
int16_t DevStoreCloseRecord(uint16_t store, uint16_t id);
int16_t DevStoreReadRecord(uint16_t store, uint16_t id, uint32_t offset, void* buffer, uint32_t length);
int16_t DevStoreUpdateRecord(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length);
int16_t DevPMWrite(uint16_t store, uint16_t id, uint32_t offset, const void* data, uint32_t length);
int16_t DevStoreDeleteRecord(uint16_t store, uint16_t id);
uint16_t DevStoreFirstRecord(uint16_t store);
uint16_t DevStoreNextRecord(uint16_t store, uint16_t id);
uint16_t DevStoreSync(uint16_t store);
