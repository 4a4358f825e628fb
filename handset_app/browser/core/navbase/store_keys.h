// Store keys: a key text built printf-style from an optional prefix handle
// and a format; its part up to the first '/' (else the first ':', within
// 32 characters) names a store of the kit's persistent store, the rest an
// entry. A store's entries live sorted in Lexo order in its data segment 0
// as big-endian {dataSize, then {keyLen, valueLen, key, value} padded to
// 4}. The "tmp:" store is never written out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

inline constexpr int kStoreKeySubsystem = 1;
inline constexpr int kMaxFormatArgs = 8;
inline constexpr uint32_t kStoreNameMax = 32;
inline constexpr int32_t kStoreKeyFile = 953;

// The operations on an expanded key (the test seam of the layers that
// read settings); the defaults work on the key stores.
struct BrowserStoreKeyOps {
  int (*Set)(const char* key, HZN32MID value);
  HZN32MID (*Get)(const char* key);
  int (*Delete)(const char* key);
  int (*Count)(const char* key, char separator);
  HZN32MID (*ChildName)(const char* key, char separator, int index);
  int (*Commit)(const char* key);
};
const BrowserStoreKeyOps& browser_StoreKeys();
void browser_InstallStoreKeys(const BrowserStoreKeyOps& ops);

// The format takes %d and %x (both signed decimal), %s (a text), %S (the
// text of a handle) and %%; any other conversion gives nothing.
int StoreKeySet(HZN32MID prefix, HZN32MID value, const char* format, ...);
HZN32MID StoreKeyGet(HZN32MID prefix, const char* format, ...);
int StoreKeyDelete(HZN32MID prefix, const char* format, ...);
int StoreKeyCount(HZN32MID prefix, char separator, const char* format, ...);
HZN32MID StoreKeyChildName(HZN32MID prefix, char separator, int index, int fromEnd, const char* format, ...);
HZN32MID StoreKeyFormat(HZN32MID prefix, const char* format, ...);
int StoreKeyCommit(HZN32MID prefix, const char* format, ...);
int StoreKeyCommitAll();
void StoreKeyDeleteTree(HZN32MID prefix);

// Lexo order: <0 when `s` comes before `k`, 0 equal, >0 after.
int StoreKeyLexoCompare(const char* s, uint32_t sLen, const char* k, uint32_t kLen);
// The length of the store-name part of a key text.
uint32_t StoreKeyPrefixLength(const std::string& key);
// Every key (store name included) of the store named `store` (without its
// ':'), in stored order.
std::vector<std::string> StoreKeyNames(const char* store);
// The entries of a segment-0 area as {key, value}; a length that runs past
// the area ends it.
std::vector<std::pair<std::string, std::string>> StoreKeyParseArea(const uint8_t* bytes, uint32_t length);
