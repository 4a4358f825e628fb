// The record table SPCT.
#include <cstring>

#include "handset_app/SMP/smc/smc.h"
#include "handset_app/trace/trace.h"

namespace {

SpctLine v_smc_Table[kSpctLines];
uint16_t v_smc_NbFreeRecords = kSpctLines;
uint16_t v_smc_FirstFree = 0;

// Free for a creation: both key words free.
bool IsFree(const SpctLine& line) { return line.key1 == kSpctNone && line.key2 == kSpctNone; }

// Empty for reading, updating and deleting: first key word free, and the
// second one free too or a LUID set.
bool IsEmpty(const SpctLine& line) {
  return line.key1 == kSpctNone && (line.key2 == kSpctNone || line.luid != kSpctNone);
}

uint8_t CheckIndex(uint16_t index) {
  if (index >= kSpctLines) return kSpctBadIndex;
  if (IsEmpty(v_smc_Table[index])) return kSpctEmptyLine;
  return kSpctOk;
}

}  // namespace

void smc0_0Init(uint8_t, uint8_t) {
  upv2_0SpvTrace("\tFunction called : smc0_0Init");
  memset(v_smc_Table, 0xFF, sizeof v_smc_Table);
  v_smc_NbFreeRecords = kSpctLines;
  v_smc_FirstFree = 0;
  smc1_0SetRFM(0);
  smc1_1SetPMBS(kSpctMemoryDefault);
  smc1_0SetRFM(kSpctMemoryDefault);
}

uint8_t smc0_1CreateSPCT(const SpctLine* line, uint16_t* index) {
  upv2_0SpvTrace("\tFunction called : smc0_1CreateSPCT");
  if (v_smc_FirstFree == kSpctNone) return kSpctFull;
  const uint16_t slot = v_smc_FirstFree;
  v_smc_Table[slot] = *line;
  *index = slot;
  --v_smc_NbFreeRecords;
  v_smc_FirstFree = kSpctNone;
  for (uint16_t i = static_cast<uint16_t>(slot + 1); i < kSpctLines; ++i) {
    if (IsFree(v_smc_Table[i])) {
      v_smc_FirstFree = i;
      break;
    }
  }
  return kSpctOk;
}

uint8_t smc0_2ReadSPCTbyLUID(uint16_t luid, SpctLine** line, uint16_t* index) {
  upv2_0SpvTrace("\tFunction called : smc0_2ReadSPCTbyLUID");
  for (uint16_t i = 0; i < kSpctLines; ++i) {
    if (!IsEmpty(v_smc_Table[i]) && v_smc_Table[i].luid == luid) {
      *line = &v_smc_Table[i];
      *index = i;
      return kSpctOk;
    }
  }
  return kSpctNoLuid;
}

uint8_t smc0_3ReadSPCTbyIndex(uint16_t index, SpctLine** line) {
  upv2_0SpvTrace("\tFunction called : smc0_3ReadSPCTbyIndex");
  const uint8_t result = CheckIndex(index);
  if (result == kSpctOk) *line = &v_smc_Table[index];
  return result;
}

uint8_t smc0_4UpdateSPCT(uint16_t index, const SpctLine* line) {
  upv2_0SpvTrace("\tFunction called : smc0_4UpdateSPCT");
  const uint8_t result = CheckIndex(index);
  if (result == kSpctOk) v_smc_Table[index] = *line;
  return result;
}

uint8_t smc0_5DeleteSPCT(uint16_t index) {
  upv2_0SpvTrace("\tFunction called : smc0_5DeleteSPCT");
  const uint8_t result = CheckIndex(index);
  if (result != kSpctOk) return result;
  SpctLine& line = v_smc_Table[index];
  line.key1 = kSpctNone;
  line.key2 = kSpctNone;
  line.luid = kSpctNone;
  ++v_smc_NbFreeRecords;
  if (v_smc_FirstFree == kSpctNone || index < v_smc_FirstFree) v_smc_FirstFree = index;
  return kSpctOk;
}

uint16_t smc0_6GetNBFR() {
  upv2_0SpvTrace("\tFunction called : smc0_6GetNBFR");
  return v_smc_NbFreeRecords;
}
