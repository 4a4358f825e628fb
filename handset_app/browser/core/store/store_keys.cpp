#include "handset_app/browser/core/store/store_keys.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/store/store.h"

namespace {

constexpr size_t kLongestKey = 512;
constexpr char kTemporaryStore[] = "tmp";

struct KeyEntry {
  std::string key;
  std::string value;
};

std::string StoreName(const std::string& key) {
  size_t colon = key.find(':');
  return colon == std::string::npos ? std::string() : key.substr(0, colon);
}

std::vector<KeyEntry> Parse(StoreIndex index) {
  std::vector<KeyEntry> entries;
  HZN32MID seg = StoreSegGetMID(index, 0);
  if (seg == kNoMID) return entries;
  const uint8_t* p = static_cast<const uint8_t*>(HZN32GetMIDData(seg));
  size_t size = HZN32GetMIDSize(seg), at = 0;
  while (at + 2 <= size) {
    size_t klen = static_cast<size_t>(p[at] << 8 | p[at + 1]);
    if (at + 2 + klen + 4 > size) break;
    std::string key(reinterpret_cast<const char*>(p + at + 2), klen);
    at += 2 + klen;
    size_t vlen = static_cast<size_t>(p[at]) << 24 | static_cast<size_t>(p[at + 1]) << 16 |
                  static_cast<size_t>(p[at + 2]) << 8 | p[at + 3];
    at += 4;
    if (vlen > size - at) break;
    entries.push_back({key, std::string(reinterpret_cast<const char*>(p + at), vlen)});
    at += vlen;
  }
  HZN32MemDecUseCount(seg);
  return entries;
}

void Save(StoreIndex index, const std::vector<KeyEntry>& entries) {
  std::string bytes;
  for (const KeyEntry& e : entries) {
    bytes.push_back(static_cast<char>(e.key.size() >> 8));
    bytes.push_back(static_cast<char>(e.key.size()));
    bytes += e.key;
    uint32_t v = static_cast<uint32_t>(e.value.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(v >> shift));
    bytes += e.value;
  }
  StoreSegSetData(index, 0, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

StoreIndex Find(const std::string& key, bool create) {
  std::string name = StoreName(key);
  if (name.empty()) return kNoStoreIndex;
  return create ? StoreFindOrCreate(name.c_str(), kStoreKeySubsystem) : StoreFind(name.c_str(), kStoreKeySubsystem);
}

HZN32MID NewHandle(const std::string& bytes) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  if (mid != kNoMID && !bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  return mid;
}

int PlainSet(const char* key, HZN32MID value) {
  StoreIndex index = Find(key, true);
  if (index == kNoStoreIndex) return -1;
  std::string bytes(static_cast<const char*>(HZN32GetMIDData(value)), HZN32GetMIDSize(value));
  std::vector<KeyEntry> entries = Parse(index);
  bool found = false;
  for (KeyEntry& e : entries) {
    if (e.key == key) {
      e.value = bytes;
      found = true;
    }
  }
  if (!found) entries.push_back({key, bytes});
  Save(index, entries);
  return 0;
}

HZN32MID PlainGet(const char* key) {
  StoreIndex index = Find(key, true);
  if (index == kNoStoreIndex) return kNoMID;
  for (const KeyEntry& e : Parse(index)) {
    if (e.key == key) return NewHandle(e.value);
  }
  return kNoMID;
}

int PlainDelete(const char* key) {
  StoreIndex index = Find(key, false);
  if (index == kNoStoreIndex) return 0;
  std::vector<KeyEntry> entries = Parse(index), kept;
  for (KeyEntry& e : entries) {
    if (e.key != key) kept.push_back(e);
  }
  if (kept.size() != entries.size()) Save(index, kept);
  return 0;
}

// The names directly below a key, in the order first stored.
std::vector<std::string> Children(const char* key, char separator) {
  std::vector<std::string> names;
  StoreIndex index = Find(key, false);
  if (index == kNoStoreIndex) return names;
  std::string prefix = std::string(key) + separator;
  for (const KeyEntry& e : Parse(index)) {
    if (e.key.compare(0, prefix.size(), prefix) != 0) continue;
    std::string rest = e.key.substr(prefix.size());
    std::string name = rest.substr(0, rest.find(separator));
    bool seen = false;
    for (const std::string& n : names) seen = seen || n == name;
    if (!seen && !name.empty()) names.push_back(name);
  }
  return names;
}

int PlainCount(const char* key, char separator) { return static_cast<int>(Children(key, separator).size()); }

HZN32MID PlainChildName(const char* key, char separator, int index) {
  std::vector<std::string> names = Children(key, separator);
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return kNoMID;
  return NewHandle(names[static_cast<size_t>(index)] + '\0');
}

int PlainCommit(const char* key) {
  std::string name = StoreName(key);
  if (name == kTemporaryStore) return 0;
  StoreIndex index = Find(key, false);
  if (index == kNoStoreIndex) return 0;
  return StoreWrite(index) != 0 ? 0 : -1;
}

BrowserStoreKeyOps& Table() {
  static BrowserStoreKeyOps table{PlainSet, PlainGet, PlainDelete, PlainCount, PlainChildName, PlainCommit};
  return table;
}

std::string Expand(HZN32MID prefix, const char* format, va_list args) {
  std::string key;
  if (prefix != kNoMID) {
    const char* text = static_cast<const char*>(HZN32GetMIDData(prefix));
    key.assign(text, strnlen(text, HZN32GetMIDSize(prefix)));
  }
  char buffer[kLongestKey];
  int n = std::vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
  if (n > 0) key.append(buffer, static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1);
  return key;
}

}  // namespace

const BrowserStoreKeyOps& browser_StoreKeys() { return Table(); }
void browser_InstallStoreKeys(const BrowserStoreKeyOps& ops) { Table() = ops; }

#define HS_EXPAND_KEY(prefix, format) \
  va_list args;                       \
  va_start(args, format);             \
  std::string key = Expand(prefix, format, args); \
  va_end(args)

int StoreKeySet(HZN32MID prefix, HZN32MID value, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  if (value == kNoMID) return -1;
  return Table().Set(key.c_str(), value);
}

HZN32MID StoreKeyGet(HZN32MID prefix, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  return Table().Get(key.c_str());
}

int StoreKeyDelete(HZN32MID prefix, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  return Table().Delete(key.c_str());
}

int StoreKeyCount(HZN32MID prefix, char separator, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  return Table().Count(key.c_str(), separator);
}

HZN32MID StoreKeyFormat(HZN32MID prefix, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  return key.empty() ? kNoMID : NewHandle(key + '\0');
}

HZN32MID StoreKeyChildName(HZN32MID key, char separator, int index, int, const char*) {
  if (key == kNoMID) return kNoMID;
  const char* text = static_cast<const char*>(HZN32GetMIDData(key));
  std::string name(text, strnlen(text, HZN32GetMIDSize(key)));
  return Table().ChildName(name.c_str(), separator, index);
}

int StoreKeyCommit(HZN32MID prefix, const char* format, ...) {
  HS_EXPAND_KEY(prefix, format);
  return Table().Commit(key.c_str());
}
#undef HS_EXPAND_KEY

std::vector<std::string> StoreKeyNames(const char* store) {
  std::vector<std::string> names;
  StoreIndex index = Find(std::string(store) + ":", false);
  if (index == kNoStoreIndex) return names;
  for (const KeyEntry& e : Parse(index)) names.push_back(e.key);
  return names;
}
