// The form-fill database: name/value pairs typed into named text fields,
// one store each in store subsystem 5 beside a "metadata" store, kept
// under a least-recently-used byte budget.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/base/kit_records.h"
#include "handset_app/browser/core/store/store.h"

inline constexpr int kAutofillSubsystem = 5;
inline constexpr int AUTODB_MAX_VALUES_PER_FIELD = 10;
inline constexpr uint32_t kAutofillBudget = 2048;
inline constexpr uint32_t kAutofillMaxValueChars = 200;
inline constexpr uint32_t kAutofillMaxNameBytes = 80;
inline constexpr uint32_t kAutofillEntryOverhead = 22;
inline constexpr char kAutofillMetadataName[] = "metadata";
inline constexpr char kAutofillDisableSetting[] = "browser:disable.autofill";

// The metadata's defaults.
inline constexpr uint16_t kAutofillFirstId = 1;
inline constexpr uint16_t kAutofillEmptyBytes = 26;
inline constexpr uint32_t kAutofillFirstStamp = 1;

// A suggestion list (64 bytes): the values offered for one field name,
// the most recently used first; empty slots are 0.
struct AutofillList {
  uint16_t count;
  uint16_t pad;
  KitMID values[AUTODB_MAX_VALUES_PER_FIELD];
  uint16_t ids[AUTODB_MAX_VALUES_PER_FIELD];
};
static_assert(sizeof(AutofillList) == 64);

struct AutofillMetadata {
  uint16_t nextId;
  uint16_t bytesUsed;
  uint32_t nextStamp;
};

// The 12-bit hash of a text's bytes.
uint16_t AutofillHash(const void* bytes, size_t length);
// The entry store name for an id and the two hashes (14 bytes with NUL).
void AutofillEntryName(uint16_t id, uint16_t nameHash, uint16_t valueHash, char out[14]);
// Whether a store of subsystem 5 is an entry; its id and hashes.
int AutofillParseEntryName(const char* name, uint16_t* id, uint16_t* nameHash, uint16_t* valueHash);

AutofillMetadata AutofillLoadMetadata();
void AutofillSaveMetadata(const AutofillMetadata& meta);

// Stores or refreshes a pair; takes both handles.
void AutofillRemember(HZN32MID name, HZN32MID value);
// A new suggestion list for a field name (not taken); none when disabled.
HZN32MID AutofillGetValues(HZN32MID name);
// Releases a suggestion list with its value handles.
void AutofillReleaseValues(HZN32MID list);
// The list's count and a slot's value handle (not a new use).
int AutofillListCount(HZN32MID list);
HZN32MID AutofillListValue(HZN32MID list, int index);
// Deletes every store of subsystem 5.
void AutofillClearAll();
// Writes every store of subsystem 5 out.
void AutofillFlush();
