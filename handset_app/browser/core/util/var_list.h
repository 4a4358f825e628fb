// Named text variables in one heap handle: name, zero, value, zero for each
// entry, then a final zero; at most 4096 bytes. Setters may move the
// handle and return the list to use afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

inline constexpr uint32_t kVarListMaxBytes = 4096;

HZN32MID VarListNew();
void VarListClear(HZN32MID list);
int VarListIsEmpty(HZN32MID list);
const char* VarListFind(HZN32MID list, const char* name, size_t length);
const char* VarListGetValue(HZN32MID list, const char* name);
const char* VarListLookup(HZN32MID list, const char* name);
HZN32MID VarListGetValueMID(HZN32MID list, const char* name);
HZN32MID VarListLookupMID(HZN32MID list, const char* name);
HZN32MID VarListScopedName(uint16_t context, const char* name);
HZN32MID VarListGetScopedValueMID(HZN32MID list, uint16_t context, const char* name);
HZN32MID VarListGetScopedMID(HZN32MID list, uint16_t context, const char* name);
HZN32MID VarListSetN(HZN32MID list, const char* name, size_t nameLength, const char* value, size_t valueLength);
HZN32MID VarListSetValue(HZN32MID list, const char* name, const char* value);
HZN32MID VarListSetValueMID(HZN32MID list, const char* name, HZN32MID value);
HZN32MID VarListSetScopedMID(HZN32MID list, uint16_t context, const char* name, HZN32MID value);
HZN32MID VarListSetInt(HZN32MID list, const char* name, int32_t value);
HZN32MID VarListRemoveScope(HZN32MID list, uint16_t context);
HZN32MID VarListMerge(HZN32MID target, HZN32MID source);
HZN32MID VarListParseQuery(HZN32MID list, char* text);
