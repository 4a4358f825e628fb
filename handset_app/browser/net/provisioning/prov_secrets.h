// Provisioned proxy passwords at rest: the proxy-authentication password
// of a logical proxy ("browser:pxlogical..N.pxauthinfo..M.pxauth-pw") is
// stored sealed under a key bound to the device, and opened only where it
// is sent. A value stored in the clear by an older handset still opens,
// and is sealed again when the sender next reads it.
#pragma once

#include <cstdint>
#include <string>

// The key that seals proxy passwords (32 bytes); 0 when none can be had.
// Without one installed nothing is sealed and a password is not stored.
using ProvSecretKeyFn = int (*)(uint8_t key[32]);
void ProvSecretsInstallKey(ProvSecretKeyFn key);

// True for the names of settings kept sealed.
bool ProvSecretName(const std::string& name);
// The stored form of a password; empty when it could not be sealed. A
// value already in the stored form is returned as it is.
std::string ProvSecretSeal(const std::string& plain);
// The password a stored value holds: a sealed one opened, a clear one of
// an older handset as it stands (*clear then true); false when a sealed
// value does not open.
bool ProvSecretOpen(const std::string& stored, std::string* plain, bool* clear);
