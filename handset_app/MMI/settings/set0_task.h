// The settings task: one numbered operation per call, chosen through the
// operation table generated from data/settings/tasks.tsv, and the
// operations' handlers.
#pragma once

#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"

inline constexpr uint16_t kSetTaskCount = 318;

using SetTaskHandler = void (*)(const MccRecord* record);
enum SetTaskKind : uint8_t {
  kSetTaskOp = 0,      // the handler runs
  kSetTaskSilent = 1,  // accepted; nothing happens, nothing is traced
  kSetTaskNone = 2,    // no operation: the default's trace
};
struct SetTaskRow {
  SetTaskKind kind;
  SetTaskHandler handler;
};
extern const SetTaskRow kSetTaskTable[kSetTaskCount];

// Task 10's sub-operation of the factory reset.
inline constexpr uint8_t kSetWriteFactoryReset = 37;
inline constexpr uint16_t kSetTaskLanguageByCode = 121;

// ---- Dispatcher's operations (write one setting) ----------------------------
void set_TaskWriteSetting(const MccRecord* record);

// ---- Language ---------------------------------------------------------------
// Task 121: the automatic or manual language and dialling-code selection.
void set_TaskLanguageByCode(const MccRecord* record);
// The language chosen by a language code that SPS has checked.
void set_LanguageByCode();

// ---- Helpers the operations share -------------------------------------------

// A list record handed to a list screen (lk3_9WritePointer).
struct SetListItem {
  uint8_t mark;  // 0 plain, 1 checked
  const char* text;
};
struct SetListRecord {
  uint16_t count;
  uint16_t highlighted;
  SetListItem* items;
};
// The item array of list `owner` (one per list operation), built anew: the
// array the same owner built before is given back first. Null when no
// memory is left.
SetListItem* set_NewListItems(uint8_t owner, uint16_t count);
// Frees the item arrays of every owner (tests).
void set_FreeLists();

// Reads "%d.%d.%d.%d" with each number above 255 (a negative one included)
// taken as 255; the numbers the text does not give are 0. The count read.
int set_ReadDottedAddress(const char* text, uint8_t out[4]);
