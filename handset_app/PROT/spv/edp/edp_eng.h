// The engineering module's debug-string table that the editor's service
// search walks: entries in table order, ended by an entry of length 0.
// Generated from data/eng/debug_strings.tsv.
#pragma once

#include <cstdint>

constexpr int kEdpEngEntryCount = 205;

struct EdpEngEntry {
  const char* sequence;
  uint8_t length;
  uint8_t minimum_level;        // 2 or 4
  uint8_t parameter_length[3];  // the numeric parameters typed after the sequence
};

extern const EdpEngEntry ga_edp_EngineeringTable[kEdpEngEntryCount];
