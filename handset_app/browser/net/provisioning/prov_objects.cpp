/*
 * Routes each setting by its name: one starting with "phone:" goes to the device, any other to the
 * kit store through memory handles. Text reads build on byte reads and cut the value at its first
 * NUL, and an existence test is a read whose value is dropped. Text writes add the NUL and, for
 * the kit store, continue as byte writes. Temporary keys bypass this routing. Writes and deletes
 * do not commit; that takes a separate call.
 */
#include "handset_app/browser/net/provisioning/prov_objects.h"

#include <cstring>

#include "handset_app/browser/core/api/browser_api.h"
#include "handset_app/browser/core/base/heap.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/navbase/store_keys.h"

namespace {

constexpr char kPhone[] = "phone:";
constexpr size_t kPhoneLength = sizeof kPhone - 1;

bool IsPhone(const std::string& name) { return name.compare(0, kPhoneLength, kPhone) == 0; }

std::string UpToNul(const char* p, size_t n) {
  const void* nul = std::memchr(p, 0, n);
  return std::string(p, nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - p) : n);
}

// Uses up the caller's reference: the text is copied out before the handle is released, since its
// data must not be touched afterwards.
int ReadHandle(HZN32MID mid, std::string* value) {
  if (mid == kNoMID) return -1;
  if (value != nullptr) *value = UpToNul(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
  HZN32MemDecUseCount(mid);
  return 0;
}

}  // namespace

int ProvObjectReadBytes(const std::string& name, std::string* bytes) {
  if (IsPhone(name)) {
    const char* device = name.c_str() + kPhoneLength;
    int32_t size = 0;
    // Asks for the size first, with no buffer. An object of size 0 exists and reads as empty,
    // without a second call.
    if (browser_DevOps().DevReadObject(device, nullptr, &size, 0) != 0 || size < 0) return -1;
    std::string data(static_cast<size_t>(size), '\0');
    int32_t got = size;
    if (size > 0 && browser_DevOps().DevReadObject(device, &data[0], &got, 0) != 0) return -1;
    // The second call may report fewer bytes than the first, say 5 after 8; the tail is cut so
    // that padding zeros are not returned.
    if (got >= 0 && got < size) data.resize(static_cast<size_t>(got));
    if (bytes != nullptr) *bytes = data;
    return 0;
  }
  HZN32MID mid = StoreKeyGet(kNoMID, "%s", name.c_str());
  if (mid == kNoMID) return -1;
  if (bytes != nullptr) bytes->assign(static_cast<const char*>(HZN32GetMIDData(mid)), HZN32GetMIDSize(mid));
  HZN32MemDecUseCount(mid);
  return 0;
}

int ProvObjectRead(const std::string& name, std::string* value) {
  std::string bytes;
  if (ProvObjectReadBytes(name, &bytes) != 0) return -1;
  if (value != nullptr) *value = UpToNul(bytes.data(), bytes.size());
  return 0;
}

bool ProvObjectExists(const std::string& name) { return ProvObjectRead(name, nullptr) == 0; }

int ProvObjectWrite(const std::string& name, const std::string& value) {
  if (IsPhone(name)) {
    return browser_DevOps().DevWriteObject(name.c_str() + kPhoneLength, value.c_str(),
                                           static_cast<int32_t>(value.size() + 1), 0);
  }
  // The length is given explicitly so that the NUL is part of the bytes: "abc" is stored as 4
  // bytes and an empty value as 1.
  return ProvObjectWriteBytes(name, std::string(value.c_str(), value.size() + 1));
}

int ProvObjectWriteBytes(const std::string& name, const std::string& bytes) {
  if (IsPhone(name)) return -1;
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(bytes.size()), 0);
  if (mid == kNoMID) return -1;
  if (!bytes.empty()) std::memcpy(HZN32GetMIDData(mid), bytes.data(), bytes.size());
  int status = StoreKeySet(kNoMID, mid, "%s", name.c_str());
  HZN32MemDecUseCount(mid);
  return status;
}

int ProvObjectDelete(const std::string& name) {
  if (IsPhone(name)) return browser_DevOps().DevWriteObject(name.c_str() + kPhoneLength, nullptr, 0, 0);
  return StoreKeyDelete(kNoMID, "%s", name.c_str());
}

int ProvObjectsCommit() { return browser_DevOps().DevRunRegisteredCallbacks(); }

int ProvStoreCommit(const std::string& branch) { return StoreKeyCommit(kNoMID, "%s", branch.c_str()); }

int ProvTemporaryRead(const std::string& key, std::string* value) { return ReadHandle(SettingGetMID(key.c_str()), value); }

void ProvTemporaryWrite(const std::string& key, const std::string& value) {
  // The length is passed in 16 bits with the NUL counted, so 65534 characters is the longest value
  // stored.
  if (value.size() + 1 > 0xFFFF) return;
  SettingSetData(key.c_str(), value.c_str(), static_cast<uint16_t>(value.size() + 1), 0);
}

void ProvTemporaryDelete(const std::string& key) { SettingSetData(key.c_str(), nullptr, 0, 0); }

std::string KeyAppendIndexDot(const std::string& key, int n) {
  if (n < 0 || n > 9) {
    BrowserAssertFailed(kProvModule, 1, "n < 10");
    return key;
  }
  // For "browser:pxlogical" and 3 the result is "browser:pxlogical..3."; adding n to '0' gives a
  // digit only up to 9.
  return key + ".." + static_cast<char>('0' + n) + ".";
}

std::string KeyAppendIndex(const std::string& key, int n) {
  if (n < 0 || n > 9) {
    BrowserAssertFailed(kProvModule, 2, "n < 10");
    return key;
  }
  return key + ".." + static_cast<char>('0' + n);
}
