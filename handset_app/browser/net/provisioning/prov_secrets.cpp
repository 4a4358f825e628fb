#include "handset_app/browser/net/provisioning/prov_secrets.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdlib>

#include "platform/crypto/seal.h"

namespace {

// Marks the stored form; a clear password of an older handset never
// carries it (provisioned passwords are at most 32 characters of text).
constexpr char kSealedMark[] = "{sealed}";
constexpr size_t kSealedMarkLength = sizeof kSealedMark - 1;
constexpr char kAad[] = "pxauth-pw";

ProvSecretKeyFn gKey = nullptr;

bool Marked(const std::string& value) { return value.compare(0, kSealedMarkLength, kSealedMark) == 0; }

// "browser:pxlogical..N.pxauthinfo..M.pxauth-pw", N and M one digit each.
bool IsPxAuthPassword(const char* name) {
  static constexpr char kHead[] = "browser:pxlogical..";
  static constexpr char kMiddle[] = ".pxauthinfo..";
  static constexpr char kTail[] = ".pxauth-pw";
  if (strncasecmp(name, kHead, sizeof kHead - 1) != 0) return false;
  name += sizeof kHead - 1;
  if (*name < '0' || *name > '9') return false;
  ++name;
  if (strncasecmp(name, kMiddle, sizeof kMiddle - 1) != 0) return false;
  name += sizeof kMiddle - 1;
  if (*name < '0' || *name > '9') return false;
  ++name;
  return strcasecmp(name, kTail) == 0;
}

}  // namespace

void ProvSecretsInstallKey(ProvSecretKeyFn key) { gKey = key; }

bool ProvSecretName(const std::string& name) { return IsPxAuthPassword(name.c_str()); }

std::string ProvSecretSeal(const std::string& plain) {
  if (Marked(plain)) return plain;
  uint8_t key[kSealKeySize];
  if (gKey == nullptr || gKey(key) == 0) return {};
  const std::string sealed = SealText(key, plain, kAad);
  OPENSSL_cleanse(key, sizeof key);
  return sealed.empty() ? std::string() : kSealedMark + sealed;
}

bool ProvSecretOpen(const std::string& stored, std::string* plain, bool* clear) {
  if (clear != nullptr) *clear = false;
  if (plain == nullptr) return false;
  if (!Marked(stored)) {
    *plain = stored;
    if (clear != nullptr) *clear = true;
    return true;
  }
  uint8_t key[kSealKeySize];
  if (gKey == nullptr || gKey(key) == 0) return false;
  const bool ok = OpenSealedText(key, stored.substr(kSealedMarkLength), kAad, plain);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}
