// The credential wallet: user names and passwords per server or proxy and
// realm in the kit store "auth:" (entries "auth:entry..N.*", at most 10,
// the least recently used replaced), the "lastentry" marker of credentials
// not yet confirmed, and the wallet switch "auth:enabled". Passwords are
// kept sealed (AES-256-GCM under the device key) and opened only for the
// Basic and Digest computations.
#pragma once

#include <cstdint>
#include <string>

#include "handset_app/browser/core/base/heap.h"

namespace reqman {

inline constexpr int32_t kModuleAuth = 1115;
inline constexpr int kWalletMaxEntries = 10;

// Kind letters: Basic and Digest for a server; the proxy letter is the
// server letter plus one.
inline constexpr char kAuthBasic = 'B';
inline constexpr char kAuthBasicProxy = 'C';
inline constexpr char kAuthDigest = 'D';
inline constexpr char kAuthDigestProxy = 'E';

struct WalletNeighbours {
  // The 32-byte key that seals stored passwords; 0 when none can be had.
  // The least form keeps a random key of its own under "authkey:device".
  int (*DeviceKey)(uint8_t key[32]);
  WalletNeighbours();
};
void WalletInstallNeighbours(const WalletNeighbours& neighbours);

void AuthWalletInit();
void AuthWalletEnable(int flag);
int AuthWalletIsEnabled();
// path: the Digest challenge's domain list (space-separated URIs), or null.
void AuthWalletStore(const char* netloc, const char* path, const char* realm, const char* user,
                     const char* password, char descriptor);
// Host as written in the URL (with its port), the request path (null for
// Basic). On a match the entry is touched and its user name and password
// are returned as new handles (NUL-terminated text).
int AuthWalletFind(const char* host, const char* path, char descriptor, const char* realm, HZN32MID* user,
                   HZN32MID* password);
void AuthWalletForgetLast();
void AuthWalletConfirmLast();
void AuthWalletClear();
// Entries present (for checks).
int AuthWalletCount();

}  // namespace reqman
