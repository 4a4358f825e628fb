/*
 * Keeps credentials as numbered groups of fields in the "auth:" store and finds them again by
 * kind, server and realm. Writing an entry seals the password, replaces the fields and sets the
 * lastentry marker; AuthWalletConfirmLast later drops the marker, or AuthWalletForgetLast drops
 * the entry with it. A successful lookup refreshes the entry's timestamp, which decides what is
 * replaced when the wallet is full. The sealing key comes through gWalletN, and changes to the
 * store end with a Commit.
 */
#include "handset_app/browser/net/auth_wallet.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/errors.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/kit_time.h"
#include "platform/crypto/random.h"
#include "platform/crypto/seal.h"

namespace reqman {
namespace {

constexpr size_t kKeyBytes = kSealKeySize;
constexpr const char* kEntryParent = "auth:entry..";
constexpr const char* kFields[] = {"netloc", "path", "realm", "username", "password", "descriptor", "timestamp"};

// Reads the key from the store, or makes a random one when there is none. A stored value of the
// wrong length is replaced too, and passwords sealed under an earlier key then no longer open. A
// new key is handed out after StoreKeySet has taken it, since a key that was not kept could open
// nothing later.
int DefaultDeviceKey(uint8_t key[32]) {
  HZN32MID stored = StoreKeyGet(kNoMID, "authkey:device");
  if (stored != kNoMID) {
    bool ok = HZN32GetMIDSize(stored) == kKeyBytes;
    if (ok) std::memcpy(key, HZN32GetMIDData(stored), kKeyBytes);
    HZN32MemDecUseCount(stored);
    if (ok) return 1;
  }
  uint8_t fresh[kKeyBytes];
  if (RandomBytes(fresh, sizeof fresh) == 0) return 0;
  HZN32MID mid = HZN32AllocMID(kKeyBytes, 1);
  if (mid == kNoMID) return 0;
  std::memcpy(HZN32GetMIDData(mid), fresh, kKeyBytes);
  int set = StoreKeySet(kNoMID, mid, "authkey:device");
  HZN32MemDecUseCount(mid);
  if (set != 0) return 0;
  StoreKeyCommit(kNoMID, "authkey:device");
  std::memcpy(key, fresh, kKeyBytes);
  OPENSSL_cleanse(fresh, sizeof fresh);
  return 1;
}

WalletNeighbours gWalletN;

// An absent field and an empty one both read as ""; Has tells them apart. Reading stops at the
// first NUL, so stored text, the sealed password included, must hold none.
std::string Get(int n, const char* field) {
  HZN32MID v = StoreKeyGet(kNoMID, "auth:entry..%d.%s", n, field);
  if (v == kNoMID) return {};
  const char* p = static_cast<const char*>(HZN32GetMIDData(v));
  std::string out(p, strnlen(p, HZN32GetMIDSize(v)));
  HZN32MemDecUseCount(v);
  return out;
}

bool Has(int n, const char* field) {
  HZN32MID v = StoreKeyGet(kNoMID, "auth:entry..%d.%s", n, field);
  HZN32MemDecUseCount(v);
  return v != kNoMID;
}

HZN32MID Handle(const std::string& text) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(text.size() + 1), 1);
  if (mid != kNoMID) std::memcpy(HZN32GetMIDData(mid), text.c_str(), text.size() + 1);
  return mid;
}

// The finished key goes to StoreKeySet through "%s", so it is not formatted a second time. Keys
// are cut at 64 characters, and without memory the value is dropped silently.
void SetText(const std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SetText(const std::string& text, const char* format, ...) {
  char key[65];
  va_list args;
  va_start(args, format);
  std::vsnprintf(key, sizeof key, format, args);
  va_end(args);
  HZN32MID mid = Handle(text);
  if (mid == kNoMID) return;
  StoreKeySet(kNoMID, mid, "%s", key);
  HZN32MemDecUseCount(mid);
}

void Commit() { StoreKeyCommit(kNoMID, "auth:"); }

// Indexes of the entries present, in index order.
std::vector<int> Entries() {
  std::vector<int> out;
  const BrowserStoreKeyOps& ops = browser_StoreKeys();
  // Names that are not a plain number from 0 to 999 are passed over and repeats dropped: "10",
  // "2", "2" gives {2, 10}. AuthWalletStore's search for a gap relies on the ascending order.
  for (int i = 0;; ++i) {
    HZN32MID name = ops.ChildName(kEntryParent, '*', i);
    if (name == kNoMID) break;
    const char* t = static_cast<const char*>(HZN32GetMIDData(name));
    char* end = nullptr;
    long n = std::strtol(t, &end, 10);
    if (end != t && *end == '\0' && n >= 0 && n < 1000) {
      int v = static_cast<int>(n);
      auto at = out.begin();
      while (at != out.end() && *at < v) ++at;
      if (at == out.end() || *at != v) out.insert(at, v);
    }
    HZN32MemDecUseCount(name);
  }
  return out;
}

// Leaves the commit to the caller. A new field must be added to kFields, or it would outlive its
// entry.
void DeleteEntry(int n) {
  for (const char* field : kFields) StoreKeyDelete(kNoMID, "auth:entry..%d.%s", n, field);
}

// Binds a sealed password to its server and realm; with other values it does not open. The NUL
// keeps "ab" with "c" apart from "a" with "bc".
std::string Aad(const std::string& netloc, const std::string& realm) { return netloc + '\0' + realm; }

// An empty result tells WriteEntry that nothing could be sealed, as when there is no device key.
std::string Seal(const std::string& plain, const std::string& aad) {
  uint8_t key[kKeyBytes];
  if (gWalletN.DeviceKey == nullptr || gWalletN.DeviceKey(key) == 0) return {};
  std::string out = SealText(key, plain, aad);
  OPENSSL_cleanse(key, sizeof key);
  return out;
}

bool Open(const std::string& sealed, const std::string& aad, std::string* plain) {
  uint8_t key[kKeyBytes];
  if (gWalletN.DeviceKey == nullptr || gWalletN.DeviceKey(key) == 0) return false;
  const bool ok = OpenSealedText(key, sealed, aad, plain);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}

// True when the letters are equal, ASCII case aside.
bool Upper(char a, char b) {
  auto up = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  return up(a) == up(b);
}

// The host part of a domain URI ("http://h:p/x" → "h:p"), and its path.
void SplitUri(const std::string& uri, std::string* host, std::string* path) {
  // Without a scheme the whole URI is taken as a path and the host stays empty; DigestPathMatch
  // then puts the entry's own netloc in its place.
  size_t scheme = uri.find("://");
  if (scheme == std::string::npos) {
    host->clear();
    *path = uri;
    return;
  }
  size_t start = scheme + 3;
  size_t slash = uri.find('/', start);
  *host = uri.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
  *path = slash == std::string::npos ? "/" : uri.substr(slash);
}

bool DigestPathMatch(const std::string& list, const std::string& netloc, const char* host, const char* path) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && list[i] == ' ') ++i;
    size_t end = list.find(' ', i);
    std::string uri = list.substr(i, end == std::string::npos ? std::string::npos : end - i);
    i = end == std::string::npos ? list.size() : end;
    if (uri.empty()) continue;
    std::string uriHost;
    std::string uriPath;
    SplitUri(uri, &uriHost, &uriPath);
    if (uriHost.empty()) uriHost = netloc;
    if (strcasecmp(uriHost.c_str(), host) != 0) continue;
    if (path != nullptr && strncasecmp(path, uriPath.c_str(), uriPath.size()) == 0) return true;
  }
  return false;
}

void WriteEntry(int n, const char* netloc, const char* path, const char* realm, const char* user,
                const char* password, char descriptor) {
  // Sealed before anything is deleted, so a failure here leaves the old entry whole.
  std::string sealed = Seal(password, Aad(netloc, realm));
  if (sealed.empty()) {
    BrowserAssertFailed(kModuleAuth, __LINE__, "password sealed");
    return;
  }
  // Clears a path left by the previous contents, because AuthWalletFind chooses its Digest rule by
  // whether that field exists.
  DeleteEntry(n);
  SetText(netloc, "auth:entry..%d.netloc", n);
  if (path != nullptr) SetText(path, "auth:entry..%d.path", n);
  SetText(realm, "auth:entry..%d.realm", n);
  SetText(user, "auth:entry..%d.username", n);
  SetText(sealed, "auth:entry..%d.password", n);
  SetText(std::string(1, descriptor), "auth:entry..%d.descriptor", n);
  SetText(std::to_string(TimeGetNow(nullptr)), "auth:entry..%d.timestamp", n);
  HZN32MID last = HZN32AllocMID(4, 1);
  if (last != kNoMID) {
    uint32_t v = static_cast<uint32_t>(n);
    std::memcpy(HZN32GetMIDData(last), &v, 4);
    StoreKeySet(kNoMID, last, "auth:entry.lastentry");
    HZN32MemDecUseCount(last);
  }
  Commit();
}

// Reads only: a wallet never written has no store yet.
bool WalletStored() { return StoreFind("auth:", kStoreKeySubsystem) != kNoStoreIndex; }

bool LastEntry(int* n) {
  if (!WalletStored()) return false;
  HZN32MID v = StoreKeyGet(kNoMID, "auth:entry.lastentry");
  if (v == kNoMID) return false;
  bool ok = HZN32GetMIDSize(v) == 4;
  uint32_t index = 0;
  if (ok) std::memcpy(&index, HZN32GetMIDData(v), 4);
  HZN32MemDecUseCount(v);
  *n = static_cast<int>(index);
  return ok;
}

}  // namespace

WalletNeighbours::WalletNeighbours() : DeviceKey(DefaultDeviceKey) {}
void WalletInstallNeighbours(const WalletNeighbours& neighbours) { gWalletN = neighbours; }

int AuthWalletCount() { return static_cast<int>(Entries().size()); }

int AuthWalletIsEnabled() {
  HZN32MID v = StoreKeyGet(kNoMID, "auth:enabled");
  if (v == kNoMID) return 1;
  // An absent switch means on, and so does a value other than exactly "0"; "01" is still on.
  bool off = HZN32GetMIDSize(v) >= 1 && static_cast<const char*>(HZN32GetMIDData(v))[0] == '0' &&
             (HZN32GetMIDSize(v) == 1 || static_cast<const char*>(HZN32GetMIDData(v))[1] == '\0');
  HZN32MemDecUseCount(v);
  return off ? 0 : 1;
}

void AuthWalletEnable(int flag) {
  int was = AuthWalletIsEnabled();
  int now = flag != 0 ? 1 : 0;
  // Switching off deletes the stored credentials, so switching on again does not bring them back.
  if (was != 0 && now == 0) AuthWalletClear();
  HZN32MID stored = StoreKeyGet(kNoMID, "auth:enabled");
  bool same = stored != kNoMID && HZN32GetMIDSize(stored) >= 1 &&
              static_cast<const char*>(HZN32GetMIDData(stored))[0] == (now != 0 ? '1' : '0');
  HZN32MemDecUseCount(stored);
  if (!same) {
    SetText(now != 0 ? "1" : "0", "auth:enabled");
    Commit();
  }
}

void AuthWalletInit() {
  HZN32MID v = StoreKeyGet(kNoMID, "auth:enabled");
  HZN32MemDecUseCount(v);
  if (v == kNoMID) SetText("1", "auth:enabled");
  // A marker from an earlier run must not let AuthWalletForgetLast delete that entry.
  StoreKeyDelete(kNoMID, "auth:entry.lastentry");
  Commit();
}

void AuthWalletStore(const char* netloc, const char* path, const char* realm, const char* user,
                     const char* password, char descriptor) {
  if (netloc == nullptr || realm == nullptr || user == nullptr || password == nullptr) return;
  std::vector<int> entries = Entries();
  for (int n : entries) {
    std::string d = Get(n, "descriptor");
    // The low two bits tell the kinds apart whatever their case: B gives 2, C 3, D 0 and E 1. So
    // 'b' equals 'B', and Basic credentials do not replace a Digest entry.
    if (!d.empty() && ((d[0] ^ descriptor) & 3) == 0 && Has(n, "netloc") && Get(n, "netloc") == netloc &&
        Has(n, "realm") && Get(n, "realm") == realm) {
      WriteEntry(n, netloc, path, realm, user, password, descriptor);
      return;
    }
  }
  int target = -1;
  // A full wallet gives up the entry with the smallest timestamp. A missing timestamp reads as 0
  // and so goes first; on a tie the lower index is taken.
  if (static_cast<int>(entries.size()) >= kWalletMaxEntries) {
    uint32_t oldest = 0;
    for (int n : entries) {
      uint32_t t = static_cast<uint32_t>(std::strtoul(Get(n, "timestamp").c_str(), nullptr, 10));
      if (target < 0 || t < oldest) {
        target = n;
        oldest = t;
      }
    }
  } else {
    // The first free index, so a gap left by a forgotten entry is filled.
    target = 0;
    // With entries 0, 1 and 3 the loop stops at 3 with target 2.
    for (int n : entries) {
      if (n != target) break;
      ++target;
    }
  }
  WriteEntry(target, netloc, path, realm, user, password, descriptor);
}

int AuthWalletFind(const char* host, const char* path, char descriptor, const char* realm, HZN32MID* user,
                   HZN32MID* password) {
  if (user != nullptr) *user = kNoMID;
  if (password != nullptr) *password = kNoMID;
  if (!WalletStored() || AuthWalletIsEnabled() == 0 || host == nullptr || realm == nullptr) return 0;
  for (int n : Entries()) {
    std::string d = Get(n, "descriptor");
    if (d.empty() || !Upper(d[0], descriptor) || !Has(n, "netloc") || !Has(n, "realm")) continue;
    std::string netloc = Get(n, "netloc");
    std::string entryRealm = Get(n, "realm");
    bool match = false;
    // Basic needs netloc and realm to match exactly. Digest ignores case, and with a stored domain
    // list the request must fall under one of its URIs.
    char kind = static_cast<char>(d[0] & ~0x20);
    if (kind == kAuthBasic || kind == kAuthBasicProxy) {
      match = netloc == host && entryRealm == realm;
    } else if (Has(n, "path")) {
      match = strcasecmp(entryRealm.c_str(), realm) == 0 && DigestPathMatch(Get(n, "path"), netloc, host, path);
    } else {
      match = strcasecmp(netloc.c_str(), host) == 0 && strcasecmp(entryRealm.c_str(), realm) == 0;
    }
    if (!match) continue;
    std::string plain;
    // An entry whose password does not open is skipped and the search goes on.
    if (!Has(n, "username") || !Open(Get(n, "password"), Aad(netloc, entryRealm), &plain)) continue;
    SetText(std::to_string(TimeGetNow(nullptr)), "auth:entry..%d.timestamp", n);
    Commit();
    if (user != nullptr) *user = Handle(Get(n, "username"));
    if (password != nullptr) *password = Handle(plain);
    OPENSSL_cleanse(plain.data(), plain.size());
    return 1;
  }
  return 0;
}

void AuthWalletForgetLast() {
  int n = 0;
  if (!LastEntry(&n)) return;
  DeleteEntry(n);
  StoreKeyDelete(kNoMID, "auth:entry.lastentry");
  Commit();
}

void AuthWalletConfirmLast() {
  if (!WalletStored()) return;
  HZN32MID v = StoreKeyGet(kNoMID, "auth:entry.lastentry");
  HZN32MemDecUseCount(v);
  if (v == kNoMID) return;
  StoreKeyDelete(kNoMID, "auth:entry.lastentry");
  Commit();
}

void AuthWalletClear() {
  for (int n : Entries()) {
    DeleteEntry(n);
    Commit();
  }
  StoreKeyDelete(kNoMID, "auth:entry.lastentry");
  Commit();
}

}  // namespace reqman
