/*
 * Gives callers the 16-byte key of the current root folder, from memory when that folder's key is
 * already cached. Otherwise DeviceKey reads the key file or, failing that, makes it from kernel
 * random bytes. g_mu covers the cache and the whole search, so threads of one process take turns,
 * while exclusive creation of the file settles races between processes.
 */
#include "platform/devices/device_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/root_fs.h"

namespace plat::devices {

namespace {

constexpr char kKeyFile[] = "/board/device-key";

std::mutex g_mu;
std::string g_root;  // the root folder whose key is cached
uint8_t g_key[kDeviceKeySize];

bool ReadKey(uint8_t* out) {
  std::string bytes;
  // One byte more than a key is asked for, so a file of 17 bytes fails the size check instead of
  // passing as a key.
  if (plat::fs::ReadFile(kKeyFile, &bytes, kDeviceKeySize + 1) != 0) return false;
  if (bytes.size() != kDeviceKeySize) return false;
  memcpy(out, bytes.data(), kDeviceKeySize);
  return true;
}

bool FillRandom(uint8_t* out) {
  size_t got = 0;
  while (got < kDeviceKeySize) {
    const ssize_t n = getrandom(out + got, kDeviceKeySize - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  return true;
}

// Makes the key file; only one maker wins, the others read its key.
bool MakeKey(uint8_t* out) {
  std::string err;
  if (!plat::fs::MakeFolders("/board", 0700, &err)) return false;
  uint8_t fresh[kDeviceKeySize];
  if (!FillRandom(fresh)) return false;
  const int fd = plat::fs::Open(kKeyFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return errno == EEXIST && ReadKey(out);
  const bool written = write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && fsync(fd) == 0;
  close(fd);
  if (!written) {
    // A partial file left here would make each later O_EXCL create fail and each read be refused.
    plat::fs::Unlink(kKeyFile);
    return false;
  }
  memcpy(out, fresh, sizeof fresh);
  explicit_bzero(fresh, sizeof fresh);
  return true;
}

}  // namespace

bool DeviceKey(uint8_t out[kDeviceKeySize]) {
  if (!plat::fs::HasRoot()) return false;
  std::lock_guard<std::mutex> lk(g_mu);
  if (g_root != plat::fs::Root()) {
    // A maker that has not written yet leaves a short file: try again.
    bool ok = false;
    for (int tries = 0; tries < 50 && !ok; ++tries) {
      ok = ReadKey(g_key) || MakeKey(g_key);
      if (!ok) usleep(1000);
    }
    if (!ok) return false;
    // Set only after success, so a failed attempt is never taken for a cached key.
    g_root = plat::fs::Root();
  }
  memcpy(out, g_key, kDeviceKeySize);
  return true;
}

}  // namespace plat::devices
