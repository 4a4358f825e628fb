// Keys of the kit's settings tree: the part of a key before its first ":"
// names a store of the persistent store; the entries of a store are kept in
// its first data segment as {16-bit key length, key, 32-bit value length,
// value}, big-endian. Keys of the "tmp" store are never written out. The
// navigation layer may install its own entries; these are the defaults.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/heap.h"

struct BrowserStoreKeyOps {
  // Each takes the expanded key (the prefix handle's text before it).
  int (*Set)(const char* key, HZN32MID value);
  HZN32MID (*Get)(const char* key);
  int (*Delete)(const char* key);
  int (*Count)(const char* key, char separator);
  HZN32MID (*ChildName)(const char* key, char separator, int index);
  int (*Commit)(const char* key);
};

const BrowserStoreKeyOps& browser_StoreKeys();
void browser_InstallStoreKeys(const BrowserStoreKeyOps& ops);

// The subsystem of the key stores.
inline constexpr int kStoreKeySubsystem = 1;

int StoreKeySet(HZN32MID prefix, HZN32MID value, const char* format, ...) __attribute__((format(printf, 3, 4)));
HZN32MID StoreKeyGet(HZN32MID prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
int StoreKeyDelete(HZN32MID prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
int StoreKeyCount(HZN32MID prefix, char separator, const char* format, ...) __attribute__((format(printf, 3, 4)));
HZN32MID StoreKeyFormat(HZN32MID prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
HZN32MID StoreKeyChildName(HZN32MID key, char separator, int index, int, const char*);
int StoreKeyCommit(HZN32MID prefix, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Every key of one store (the name before the ':'), in the order first
// stored.
std::vector<std::string> StoreKeyNames(const char* store);
