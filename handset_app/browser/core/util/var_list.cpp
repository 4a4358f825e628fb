#include "handset_app/browser/core/util/var_list.h"

#include <cstring>
#include <string>

#include "handset_app/browser/core/util/text.h"
#include "platform/browserkit/url_escape.h"

namespace {

constexpr size_t kMaxText = 4096;

char* Data(HZN32MID list) { return static_cast<char*>(HZN32GetMIDData(list)); }
uint32_t Size(HZN32MID list) { return HZN32GetMIDSize(list); }

// The entry of a name in the list's bytes, or null. Walks only inside the
// handle.
const char* FindIn(HZN32MID list, const char* name, size_t length) {
  if (list == kNoMID || name == nullptr) return nullptr;
  const char* p = Data(list);
  const char* end = p + Size(list);
  while (p < end && *p != '\0') {
    size_t nameLen = strnlen(p, static_cast<size_t>(end - p));
    const char* value = p + nameLen + 1;
    if (value >= end) return nullptr;
    size_t valueLen = strnlen(value, static_cast<size_t>(end - value));
    if (nameLen == length && std::memcmp(p, name, length) == 0) return p;
    p = value + valueLen + 1;
  }
  return nullptr;
}

const char* ValueOf(const char* entry) { return entry + std::strlen(entry) + 1; }

HZN32MID Copy(const char* text) { return text == nullptr ? kNoMID : HandleFromString(text); }

std::string Suffix(uint16_t c) {
  std::string s;
  s.push_back(static_cast<char>('0' + (c & 0x3F)));
  s.push_back(static_cast<char>('0' + ((c >> 6) & 0x3F)));
  s.push_back(static_cast<char>('0' + (c >> 12)));
  return s;
}

}  // namespace

HZN32MID VarListNew() {
  HZN32MID list = HZN32AllocMID(1, 0);
  if (list != kNoMID) Data(list)[0] = '\0';
  return list;
}

void VarListClear(HZN32MID list) {
  if (list == kNoMID) return;
  HZN32ResizeMID(list, 1, 0);
  Data(list)[0] = '\0';
}

int VarListIsEmpty(HZN32MID list) { return list == kNoMID || Size(list) == 0 || Data(list)[0] == '\0' ? 1 : 0; }

const char* VarListFind(HZN32MID list, const char* name, size_t length) { return FindIn(list, name, length); }

const char* VarListLookup(HZN32MID list, const char* name) {
  if (name == nullptr) return nullptr;
  const char* entry = FindIn(list, name, std::strlen(name));
  return entry == nullptr ? nullptr : ValueOf(entry);
}

const char* VarListGetValue(HZN32MID list, const char* name) {
  const char* value = VarListLookup(list, name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

HZN32MID VarListGetValueMID(HZN32MID list, const char* name) {
  HZN32LockMID(list);
  HZN32MID copy = Copy(VarListGetValue(list, name));
  HZN32UnlockMID(list);
  return copy;
}

HZN32MID VarListLookupMID(HZN32MID list, const char* name) {
  HZN32LockMID(list);
  HZN32MID copy = Copy(VarListLookup(list, name));
  HZN32UnlockMID(list);
  return copy;
}

HZN32MID VarListScopedName(uint16_t context, const char* name) {
  return HandleFromString((std::string(name) + Suffix(context)).c_str());
}

HZN32MID VarListGetScopedValueMID(HZN32MID list, uint16_t context, const char* name) {
  std::string scoped = std::string(name) + Suffix(context);
  return VarListGetValueMID(list, scoped.c_str());
}

HZN32MID VarListGetScopedMID(HZN32MID list, uint16_t context, const char* name) {
  std::string scoped = std::string(name) + Suffix(context);
  return VarListLookupMID(list, scoped.c_str());
}

HZN32MID VarListSetN(HZN32MID list, const char* name, size_t nameLength, const char* value, size_t valueLength) {
  if (nameLength > kMaxText || valueLength > kMaxText || name == nullptr || nameLength == 0) return list;
  if (value == nullptr) valueLength = 0;
  std::string v(value != nullptr ? value : "", valueLength);
  std::string n(name, nameLength);
  const char* entry = FindIn(list, n.data(), nameLength);
  if (entry != nullptr) {
    uint32_t size = Size(list);
    size_t at = static_cast<size_t>(ValueOf(entry) - Data(list));
    size_t oldLength = std::strlen(Data(list) + at);
    uint64_t newSize = static_cast<uint64_t>(size) + valueLength - oldLength;
    if (newSize > kVarListMaxBytes) return list;
    size_t tail = size - (at + oldLength);
    if (valueLength > oldLength && HZN32ResizeMID(list, static_cast<uint32_t>(newSize), 0) != 0) return list;
    char* d = Data(list);
    std::memmove(d + at + valueLength, d + at + oldLength, tail);
    std::memcpy(d + at, v.data(), valueLength);
    if (valueLength < oldLength) HZN32ResizeMID(list, static_cast<uint32_t>(newSize), 0);
    return list;
  }
  uint32_t size = list == kNoMID ? 1 : Size(list);
  uint64_t newSize = static_cast<uint64_t>(size) + nameLength + valueLength + 2;
  if (newSize > kVarListMaxBytes) return list;
  if (list == kNoMID) {
    list = HZN32AllocMID(static_cast<uint32_t>(newSize), 0);
    if (list == kNoMID) return kNoMID;
  } else if (HZN32ResizeMID(list, static_cast<uint32_t>(newSize), 0) != 0) {
    return list;
  }
  char* at = Data(list) + size - 1;
  std::memcpy(at, n.data(), nameLength);
  at[nameLength] = '\0';
  std::memcpy(at + nameLength + 1, v.data(), valueLength);
  at[nameLength + 1 + valueLength] = '\0';
  at[nameLength + valueLength + 2] = '\0';
  return list;
}

HZN32MID VarListSetValue(HZN32MID list, const char* name, const char* value) {
  if (name == nullptr) return list;
  return VarListSetN(list, name, std::strlen(name), value, value != nullptr ? std::strlen(value) : 0);
}

HZN32MID VarListSetValueMID(HZN32MID list, const char* name, HZN32MID value) {
  if (value == kNoMID) return VarListSetValue(list, name, "");
  std::string v(Data(value), strnlen(Data(value), Size(value)));
  return VarListSetValue(list, name, v.c_str());
}

HZN32MID VarListSetScopedMID(HZN32MID list, uint16_t context, const char* name, HZN32MID value) {
  std::string scoped = std::string(name) + Suffix(context);
  return VarListSetValueMID(list, scoped.c_str(), value);
}

HZN32MID VarListSetInt(HZN32MID list, const char* name, int32_t value) {
  char digits[12];
  IntToDecimal(value, digits);
  return VarListSetValue(list, name, digits);
}

HZN32MID VarListRemoveScope(HZN32MID list, uint16_t context) {
  HZN32MID fresh = VarListNew();
  if (list == kNoMID) return fresh;
  std::string suffix = Suffix(context);
  std::string bytes(Data(list), Size(list));
  for (size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
    std::string name(bytes.c_str() + at);
    size_t v = at + name.size() + 1;
    if (v >= bytes.size()) break;
    std::string value(bytes.c_str() + v);
    bool scoped = name.size() >= 3 && name.compare(name.size() - 3, 3, suffix) == 0;
    if (!scoped) fresh = VarListSetValue(fresh, name.c_str(), value.c_str());
    at = v + value.size() + 1;
  }
  HZN32MemDecUseCount(list);
  return fresh;
}

HZN32MID VarListMerge(HZN32MID target, HZN32MID source) {
  if (target == kNoMID) return source == kNoMID ? VarListNew() : HZN32MemIncUseCount(source);
  if (VarListIsEmpty(source)) return target;
  if (VarListIsEmpty(target)) {
    if (HZN32ResizeMID(target, Size(source), 0) == 0) std::memcpy(Data(target), Data(source), Size(source));
    return target;
  }
  std::string bytes(Data(source), Size(source));
  for (size_t at = 0; at < bytes.size() && bytes[at] != '\0';) {
    std::string name(bytes.c_str() + at);
    size_t v = at + name.size() + 1;
    if (v >= bytes.size()) break;
    std::string value(bytes.c_str() + v);
    target = VarListSetValue(target, name.c_str(), value.c_str());
    at = v + value.size() + 1;
  }
  return target;
}

HZN32MID VarListParseQuery(HZN32MID list, char* text) {
  if (text == nullptr) return list;
  char* piece = text;
  for (;;) {
    char* amp = std::strchr(piece, '&');
    if (amp != nullptr) *amp = '\0';
    char* eq = std::strchr(piece, '=');
    if (eq == nullptr) {
      if (amp != nullptr) *amp = '&';
      break;
    }
    *eq = '\0';
    UrlUnescapeInPlace(eq + 1);
    list = VarListSetValue(list, piece, eq + 1);
    *eq = '=';
    if (amp == nullptr) break;
    // The value shrank in place: restore the separator right after it.
    size_t valueEnd = std::strlen(eq + 1);
    char* after = amp + 1;
    char* end = eq + 1 + valueEnd;
    if (end != amp) std::memmove(end + 1, after, std::strlen(after) + 1);
    *end = '&';
    piece = end + 1;
  }
  return list;
}
