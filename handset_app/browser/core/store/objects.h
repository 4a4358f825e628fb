// Named settings objects: a key beginning "phone:" is a configuration
// object of the device (the rest of the key goes to DevReadObject and
// DevWriteObject); any other key is a store key of the settings tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handset_app/browser/core/base/heap.h"

int ObjectReadData(const char* key, void* buffer, int32_t* length);
int ObjectReadMID(const char* key, HZN32MID* out);
int ObjectReadInt(const char* key, int32_t* value);
int ObjectWriteString(const char* key, const char* text);
int ObjectWriteData(const char* key, const void* bytes, int32_t n);
int ObjectWriteInt(const char* key, int32_t value);
int ObjectCountChildren(const char* key, char separator);
HZN32MID ObjectEnumOpen(const char* key, char separator);
int ObjectEnumNext(HZN32MID enumerator, char* buffer, size_t size);
void ObjectEnumClose(HZN32MID enumerator);
int PhoneObjectRead(const char* key, void* buffer, int32_t* length);
int PhoneObjectReadMID(const char* key, HZN32MID* out);
int PhoneObjectWrite(const char* key, const char* text);
