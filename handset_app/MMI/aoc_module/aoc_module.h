// The MMI's advice-of-charge module aoc (column 11 of the module table):
// the call timers of each call, the running call time on the call screen
// with its minute reminder, and the stored timers per line in the
// settings section. The charge side keeps the helpers' variables
// (MMI/aoc/aoc.h). Everything here runs in the MMI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/aoc/aoc.h"
#include "handset_app/MMI/look/srce/lk8_mcc_module.h"

extern uint8_t gv_AOCCallId;     // the current call id (aoc_ip)
extern uint8_t mv_AocLine;       // 1 or 2 (task 24), 0 at start
extern uint16_t mv_AocOptions;   // option flags (task 22, the key handling)

// Call states of AocCallInfo::state.
enum : uint8_t {
  kAocFree = 0,
  kAocActive = 1,
  kAocHeld = 2,
  kAocMptyActive = 3,
  kAocMptyHeld = 4,
};

// The timers' blocks in the settings section, each a big-endian count of
// seconds.
enum class AocTimer : uint8_t { kIncoming, kOutgoing, kTotal, kLastCall };
// The stored timer of a line (1 or 2).
uint32_t aoc_StoredTimer(AocTimer timer, uint8_t line);

constexpr size_t kAocTimeTextSize = 24;
// 'HH:MM:SS', hours taken mod 99.
void aoc1_12IntTimeDisplayFormat(char* text, uint32_t seconds);
// The number in decimal; its length.
int aoc1_13Int2String(uint32_t value, char* text);
uint32_t aoc1_14String2Int(const char* text);

void aoc_ip(RtkMessage* message, const MccRecord* record);
uint8_t aoc0_4if(RtkMessage* message, const MccRecord* record);
void aoc0_5task(const MccRecord* record);
void aoc0_1bs(const MccRecord* record);
void aoc0_2rp(RtkMessage* message, uint8_t type_bit, const MccRecord* record);
// The module's init: the helpers' variables and the module's own.
void aoc_Init();

// Binds the entries and the init in column 11 (the MMI's start).
void aoc_BindModule();
