// The MMI module table: the 20 columns through which screen scripts reach
// the MMI modules (bs, rp, ip, if and task entries and a reply table per
// column), the modules' init functions in their start order, and the checks
// of a record's module column (att1) and operation (att2) against them.
//
// The table starts with default entries for every column; a module of the
// program binds its own entries at start (lk_BindMmiModule), as the MMS
// library does for column 19. A default entry does the least its caller
// needs: its bs answers the request with the error id of its reply table
// (so a waiting script takes its error path), its rp, ip and task do
// nothing and its if answers 0 (false); columns 7 and 16 answer 1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/MMI/look/srce/core/lk_mcc_record.h"
#include "handset_app/rtk/rtk.h"

// ---- Entry convention ------------------------------------------------------

using MmiBsEntry = void (*)(const MccRecord* record);
using MmiRpEntry = void (*)(RtkMessage* message, uint8_t type_bit, const MccRecord* record);
using MmiIpEntry = void (*)(RtkMessage* message, const MccRecord* record);
using MmiIfEntry = uint8_t (*)(RtkMessage* message, const MccRecord* record);
using MmiTaskEntry = void (*)(const MccRecord* record);
using MmiInitEntry = void (*)();
// The text a module supplies for one of its item records (null or empty:
// the record's own UI text).
using MmiTextEntry = const char* (*)(const MccRecord* record);

// One operation's answers; 0 = no such message expected.
struct MmiReplyPair {
  uint16_t cnf;
  uint16_t err;
};
// A module's reply table, indexed by operation, with its length.
struct MmiReplyTable {
  const MmiReplyPair* pairs;
  uint16_t count;
};

struct MmiModuleEntry {
  MmiBsEntry bs;
  MmiRpEntry rp;
  MmiIpEntry ip;
  MmiIfEntry cond;
  MmiTaskEntry task;
  MmiReplyTable replies;
  MmiTextEntry text = nullptr;  // none by default
};

// ---- Columns -----------------------------------------------------------------
// The columns, their names and LkIsModuleColumn are the record's
// (lk_mcc_record.h).

constexpr uint8_t kMmiModuleColumns = kLkModuleColumnCount;

// Defences of the checks below (look engine codes).
constexpr uint32_t kLkDefenceBadModuleColumn = 0x86010310;
constexpr uint32_t kLkDefenceBadModuleOperation = 0x86010311;

// The entries of a column, or null (with the defence kLkDefenceBadModuleColumn
// and a trace) for a column with none.
const MmiModuleEntry* lk_GetMmiModule(uint8_t column);
// The reply pair of operation `operation` of the column. False, with a
// defence (bad column or kLkDefenceBadModuleOperation), when the column has
// no entries or its reply table has no such operation.
bool lk_GetMmiReply(uint8_t column, uint16_t operation, MmiReplyPair* pair);
// The same without the defence (the validator, the event store's reply check).
bool lk_FindMmiReply(uint8_t column, uint16_t operation, MmiReplyPair* pair);

// The number of operations in the column's reply table (0 for a column
// without entries).
uint16_t lk_MmiReplyCount(uint8_t column);

// Binds a module's entries to its column (at start, before any
// script runs; a null entry keeps the default's); returns the entries bound
// before, or empty entries for a column that cannot be bound (13, 18,
// above 19), which is left unchanged.
MmiModuleEntry lk_BindMmiModule(uint8_t column, const MmiModuleEntry& entries);
// Puts the default entries and inits back in every column (tests).
void lk_ResetMmiModuleTable();
// The default entries of a column (what lk_ResetMmiModuleTable binds).
MmiModuleEntry lk_DefaultMmiModule(uint8_t column);

// ---- Module inits --------------------------------------------------------------

constexpr uint8_t kMmiModuleInitCount = 16;
struct MmiModuleInit {
  const char* name;  // "acc0_0init" ...
  MmiInitEntry init;
};
// Init n (0 to 15) in the order the MMI start calls them.
MmiModuleInit lk_MmiModuleInit(uint8_t n);
// The number of operations in the column's reply table (0 for a column
// without entries).
uint16_t lk_MmiReplyCount(uint8_t column);

// Binds a module's init in place of its default (by name); false when
// the name is not one of the sixteen.
bool lk_BindMmiModuleInit(const char* name, MmiInitEntry init);
// Calls the sixteen inits in order.
void lk_RunMmiModuleInits();
