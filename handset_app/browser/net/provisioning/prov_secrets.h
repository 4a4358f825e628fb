// Provisioned secrets at rest: a logical proxy's passwords
// ("browser:pxlogical..N.proxy-pw", ".basauth-pw" and
// ".pxauthinfo..M.pxauth-pw"), an access point's authentication secret
// ("phone:napdef..N.napauthinfo..M.authsecret") and an application's
// ("phone:application..N.appauth..M.aauthsecret", ".resource..M.aauthsecret")
// are stored sealed under a key bound to the device, and opened only where
// they are sent. A value
// stored in the clear by an older handset still opens, and is sealed again
// when its user next reads it.
#pragma once

#include <cstdint>
#include <string>

// The key that seals the secrets (32 bytes); 0 when none can be had.
// Without one installed nothing is sealed and a secret is not stored.
using ProvSecretKeyFn = int (*)(uint8_t key[32]);
void ProvSecretsInstallKey(ProvSecretKeyFn key);

// True for the names of settings kept sealed.
bool ProvSecretName(const std::string& name);
// True for a value in the stored form.
bool ProvSecretSealed(const std::string& stored);
// The stored form of the secret of setting `name`; empty when it could not
// be sealed (or the name is not one of a secret). A value already in the
// stored form is returned as it is.
std::string ProvSecretSeal(const std::string& name, const std::string& plain);
// The secret a stored value of setting `name` holds: a sealed one opened,
// a clear one of an older handset as it stands (*clear then true); false
// when a sealed value does not open (under another key, or sealed for
// another setting).
bool ProvSecretOpen(const std::string& name, const std::string& stored, std::string* plain, bool* clear);
