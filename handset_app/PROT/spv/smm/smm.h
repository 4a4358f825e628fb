// The SIM memory manager SMM (process 24, task 9): handset-side copies of
// seven SIM files in settings blocks, read and updated for the supervisor
// processes; a file with a special treatment uses the card while the
// access supervisor finds it accessible there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/rtk/rtk.h"

extern const RtkTransition s_smm_State[];

extern "C" {
// One instance of SMM.
void smm1_0InitProcess(void);
}

// The services the access supervisor calls, by SIM file index.
uint8_t smm1_2RecordLength(uint8_t index);
uint8_t smm1_3NumberOfRecord(uint8_t index);
uint8_t smm1_4ReadingSpecialTreatment(uint8_t index);
uint8_t smm1_5WritingSpecialTreatment(uint8_t index);
uint8_t smm1_6BinaryFileLength(uint8_t index);
uint8_t smm1_7GetSmmIndexId(uint8_t index);
// The access byte of the file's conversion entry (read condition in bits
// 2-3, update in bits 0-1), or -1 when the table holds no entry for it.
int smm_ConversionAccess(uint8_t index);

// The settings block of a file's record (1 for a binary file), or 0 when
// the file or record is not kept.
uint16_t smm_BlockOf(uint8_t index, uint8_t record);

// The flash copy of a binary file (at most the length reported) and of a
// record (its last length-stored bytes): into the RAM image, the write
// queued to the flash writer. False when the file or record is not kept.
bool smm_SaveBinary(uint8_t index, const uint8_t* data, size_t length);
bool smm_SaveRecord(uint8_t index, uint8_t record, const uint8_t* data, size_t length);

constexpr uint32_t kSmmDefBlockFile = 0x6D016600;    // blocking
constexpr uint32_t kSmmDefBlockRecord = 0x6D016B00;  // blocking
