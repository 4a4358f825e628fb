#include "handset_app/browser/core/store/objects.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/store_keys.h"

namespace {

constexpr int32_t kModuleObjects = 32957;
constexpr char kPhone[] = "phone:";
constexpr size_t kPhoneLength = 6;
constexpr size_t kSuffixRoom = 12;
constexpr uint8_t kEnumDevice = 0;
constexpr uint8_t kEnumStore = 1;

struct Enumerator {
  uint8_t kind;
  uint8_t separator;
  uint16_t pad;
  int32_t index;
  uint32_t key;  // store: the key's handle index; device: the key text's length + 1
};

bool IsPhone(const char* key) { return key != nullptr && std::strncmp(key, kPhone, kPhoneLength) == 0; }

HZN32MID ValueHandle(const void* bytes, int32_t n) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(n), 0);
  if (mid != kNoMID && n != 0) std::memcpy(HZN32GetMIDData(mid), bytes, static_cast<size_t>(n));
  return mid;
}

int StoreValue(const char* key, const void* bytes, int32_t n) {
  if (bytes == nullptr) return StoreKeyDelete(kNoMID, "%s", key) == 0 ? 1 : 0;
  HZN32MID value = ValueHandle(bytes, n);
  if (value == kNoMID) return 0;
  int result = StoreKeySet(kNoMID, value, "%s", key) == 0 ? 1 : 0;
  HZN32MemDecUseCount(value);
  return result;
}

}  // namespace

int PhoneObjectRead(const char* key, void* buffer, int32_t* length) {
  if (!IsPhone(key)) {
    BrowserAssertFailed(kModuleObjects, 1, "memcmp(name, \"phone:\", 6) == 0");
    return 0;
  }
  return browser_DevOps().DevReadObject(key + kPhoneLength, buffer, length, 0) == 0 ? 1 : 0;
}

int PhoneObjectReadMID(const char* key, HZN32MID* out) {
  *out = kNoMID;
  if (!IsPhone(key)) {
    BrowserAssertFailed(kModuleObjects, 2, "memcmp(name, \"phone:\", 6) == 0");
    return 0;
  }
  int32_t length = 0;
  if (browser_DevOps().DevReadObject(key + kPhoneLength, nullptr, &length, 0) != 0 || length < 0) return 0;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(length), 0);
  if (mid == kNoMID) return 0;
  int32_t got = length;
  if (browser_DevOps().DevReadObject(key + kPhoneLength, HZN32LockMID(mid), &got, 0) != 0) {
    HZN32UnlockMID(mid);
    HZN32FreeMID(mid);
    return 0;
  }
  HZN32UnlockMID(mid);
  if (got >= 0 && got < length) HZN32ResizeMID(mid, static_cast<uint32_t>(got), 0);
  *out = mid;
  return 1;
}

int PhoneObjectWrite(const char* key, const char* text) {
  if (!IsPhone(key) || text == nullptr) return 0;
  return browser_DevOps().DevWriteObject(key + kPhoneLength, text, static_cast<int32_t>(std::strlen(text) + 1), 0) == 0
             ? 1
             : 0;
}

int ObjectReadData(const char* key, void* buffer, int32_t* length) {
  if (key == nullptr || length == nullptr) return 0;
  if (IsPhone(key)) {
    int32_t size = 0;
    if (browser_DevOps().DevReadObject(key + kPhoneLength, nullptr, &size, 0) != 0) return 0;
    int32_t want = size < *length ? size : *length;
    if (want < 0) want = 0;
    if (browser_DevOps().DevReadObject(key + kPhoneLength, buffer, &want, 0) != 0) return 0;
    *length = want;
    return 1;
  }
  HZN32MID value = StoreKeyGet(kNoMID, "%s", key);
  if (value == kNoMID) return 0;
  int32_t size = static_cast<int32_t>(HZN32GetMIDSize(value));
  if (*length == 0) {
    *length = size;
  } else if (buffer != nullptr) {
    std::memcpy(buffer, HZN32GetMIDData(value), static_cast<size_t>(size < *length ? size : *length));
  }
  HZN32MemDecUseCount(value);
  return 1;
}

int ObjectReadMID(const char* key, HZN32MID* out) {
  if (out == nullptr) return 0;
  if (IsPhone(key)) return PhoneObjectReadMID(key, out);
  *out = key == nullptr ? kNoMID : StoreKeyGet(kNoMID, "%s", key);
  return *out != kNoMID ? 1 : 0;
}

int ObjectReadInt(const char* key, int32_t* value) {
  if (key == nullptr || IsPhone(key)) return 0;
  HZN32MID v = StoreKeyGet(kNoMID, "%s", key);
  if (v == kNoMID) return 0;
  int ok = HZN32GetMIDSize(v) >= 4 ? 1 : 0;
  if (ok && value != nullptr) std::memcpy(value, HZN32GetMIDData(v), 4);
  HZN32MemDecUseCount(v);
  return ok;
}

int ObjectWriteString(const char* key, const char* text) {
  if (key == nullptr) return 0;
  return StoreValue(key, text, text == nullptr ? 0 : static_cast<int32_t>(std::strlen(text) + 1));
}

int ObjectWriteData(const char* key, const void* bytes, int32_t n) {
  if (key == nullptr || n < 0) return 0;
  return StoreValue(key, bytes, n);
}

int ObjectWriteInt(const char* key, int32_t value) {
  if (key == nullptr) return 0;
  return StoreValue(key, &value, 4);
}

namespace {

// A store key's children "key.name" ('.') or "key..N" ('+'): the parent
// text the store keys enumerate below, and their separator.
std::string ChildParent(const char* key, char separator) { return std::string(key) + (separator == '+' ? ".." : "."); }
char ChildSeparator(char separator) { return separator == '+' ? '+' : '*'; }

}  // namespace

int ObjectCountChildren(const char* key, char separator) {
  if (key == nullptr) return 0;
  if (IsPhone(key)) {
    BrowserAssertFailed(kModuleObjects, 3, "strncmp(path, \"phone:\", 6) != 0");
    return 0;
  }
  const std::string parent = ChildParent(key, separator);
  return StoreKeyCount(kNoMID, ChildSeparator(separator), "%s", parent.c_str());
}

HZN32MID ObjectEnumOpen(const char* key, char separator) {
  if (key == nullptr) return kNoMID;
  if (IsPhone(key)) {
    if (separator != '+') return kNoMID;
    size_t length = std::strlen(key + kPhoneLength) + 1;
    HZN32MID e = HZN32AllocMID(static_cast<uint32_t>(sizeof(Enumerator) + length + kSuffixRoom), 0);
    if (e == kNoMID) return kNoMID;
    Enumerator* rec = static_cast<Enumerator*>(HZN32GetMIDData(e));
    *rec = Enumerator{kEnumDevice, static_cast<uint8_t>(separator), 0, -1, static_cast<uint32_t>(length)};
    std::memcpy(reinterpret_cast<char*>(rec + 1), key + kPhoneLength, length);
    return e;
  }
  const std::string parent = ChildParent(key, separator);
  HZN32MID expanded = StoreKeyFormat(kNoMID, "%s", parent.c_str());
  if (expanded == kNoMID) return kNoMID;
  HZN32MID e = HZN32AllocMID(sizeof(Enumerator), 0);
  if (e == kNoMID) {
    HZN32MemDecUseCount(expanded);
    return kNoMID;
  }
  *static_cast<Enumerator*>(HZN32GetMIDData(e)) =
      Enumerator{kEnumStore, static_cast<uint8_t>(separator), 0, 0, HZN32MIDIndex(expanded)};
  return e;
}

int ObjectEnumNext(HZN32MID enumerator, char* buffer, size_t size) {
  if (enumerator == kNoMID || buffer == nullptr || size == 0) return 0;
  Enumerator rec = *static_cast<Enumerator*>(HZN32GetMIDData(enumerator));
  if (rec.kind == kEnumDevice) {
    rec.index += 1;
    static_cast<Enumerator*>(HZN32GetMIDData(enumerator))->index = rec.index;
    int n = std::snprintf(buffer, size, "..%d", static_cast<int>(rec.index));
    return n < 0 ? 0 : static_cast<int>(std::strlen(buffer));
  }
  HZN32MID child = StoreKeyChildName(HZN32MIDFromIndex(rec.key), ChildSeparator(static_cast<char>(rec.separator)), rec.index, 0, nullptr);
  if (child == kNoMID) return 0;
  static_cast<Enumerator*>(HZN32GetMIDData(enumerator))->index = rec.index + 1;
  const char* prefix = rec.separator == '+' ? ".." : ".";
  int n = std::snprintf(buffer, size, "%s%s", prefix, static_cast<const char*>(HZN32GetMIDData(child)));
  HZN32MemDecUseCount(child);
  return n < 0 ? 0 : static_cast<int>(std::strlen(buffer));
}

void ObjectEnumClose(HZN32MID enumerator) {
  if (enumerator == kNoMID) return;
  Enumerator rec = *static_cast<Enumerator*>(HZN32GetMIDData(enumerator));
  if (rec.kind == kEnumStore) HZN32MemDecUseCount(HZN32MIDFromIndex(rec.key));
  HZN32FreeMID(enumerator);
}
