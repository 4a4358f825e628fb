#include "handset_app/browser/net/provisioning/prov_secrets.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdlib>

#include "platform/crypto/seal.h"

namespace {

// Marks the stored form; a clear secret of an older handset never carries
// it (provisioned passwords and secrets are short texts).
constexpr char kSealedMark[] = "{sealed}";
constexpr size_t kSealedMarkLength = sizeof kSealedMark - 1;

ProvSecretKeyFn gKey = nullptr;

// One kind of sealed setting: "<head>N<middle>M<leaf>" with one or two
// digits each (no middle: "<head>N<leaf>"). The leaf is bound into the
// seal, so a value sealed for one kind does not open as another.
struct SecretKind {
  const char* head;
  const char* middle;
  const char* leaf;  // with its leading '.'
};
constexpr SecretKind kKinds[] = {
    {"browser:pxlogical..", ".pxauthinfo..", ".pxauth-pw"},
    {"browser:pxlogical..", nullptr, ".proxy-pw"},
    {"browser:pxlogical..", nullptr, ".basauth-pw"},
    {"phone:napdef..", ".napauthinfo..", ".authsecret"},
    {"phone:application..", ".appauth..", ".aauthsecret"},
    {"phone:application..", ".resource..", ".aauthsecret"},
};

bool Part(const char** name, const char* text) {
  const size_t n = std::char_traits<char>::length(text);
  if (strncasecmp(*name, text, n) != 0) return false;
  *name += n;
  return true;
}

bool Digits(const char** name) {
  int n = 0;
  while (n < 2 && **name >= '0' && **name <= '9') ++*name, ++n;
  return n > 0;
}

// The associated data of the setting's seal; null for a name that is not
// one of a secret.
const char* Aad(const std::string& setting) {
  for (const SecretKind& k : kKinds) {
    const char* name = setting.c_str();
    if (!Part(&name, k.head) || !Digits(&name)) continue;
    if (k.middle != nullptr && (!Part(&name, k.middle) || !Digits(&name))) continue;
    if (strcasecmp(name, k.leaf) == 0) return k.leaf + 1;
  }
  return nullptr;
}

}  // namespace

void ProvSecretsInstallKey(ProvSecretKeyFn key) { gKey = key; }

bool ProvSecretName(const std::string& name) { return Aad(name) != nullptr; }

bool ProvSecretSealed(const std::string& stored) {
  return stored.compare(0, kSealedMarkLength, kSealedMark) == 0;
}

std::string ProvSecretSeal(const std::string& name, const std::string& plain) {
  const char* aad = Aad(name);
  if (aad == nullptr) return {};
  if (ProvSecretSealed(plain)) return plain;
  uint8_t key[kSealKeySize];
  if (gKey == nullptr || gKey(key) == 0) return {};
  const std::string sealed = SealText(key, plain, aad);
  OPENSSL_cleanse(key, sizeof key);
  return sealed.empty() ? std::string() : kSealedMark + sealed;
}

bool ProvSecretOpen(const std::string& name, const std::string& stored, std::string* plain, bool* clear) {
  if (clear != nullptr) *clear = false;
  if (plain == nullptr) return false;
  if (!ProvSecretSealed(stored)) {
    *plain = stored;
    if (clear != nullptr) *clear = true;
    return true;
  }
  const char* aad = Aad(name);
  if (aad == nullptr) return false;
  uint8_t key[kSealKeySize];
  if (gKey == nullptr || gKey(key) == 0) return false;
  const bool ok = OpenSealedText(key, stored.substr(kSealedMarkLength), aad, plain);
  OPENSSL_cleanse(key, sizeof key);
  return ok;
}
