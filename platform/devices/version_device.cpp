// The version table behind /dev/mtdb-ctrl: kVersionTableSize bytes kept on
// the board's flash (a file under the root folder). An open for writing
// works on its own copy, which replaces the table when it is closed, so a
// half-written table never shows.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/devices/devices_internal.h"
#include "platform/fs/root_fs.h"

namespace plat::devices {

struct VersionDevice::Open {
  size_t pos = 0;
  bool dirty = false;
  std::vector<uint8_t> staged;
};

namespace {

struct Entry {
  const char* name;
  const char* value;
};

// Entry 2 is the software version that provisioning compares.
constexpr Entry kDefaultEntries[] = {
    {"BOOT", "0.1.0"}, {"KERNEL", "2.6.11"}, {"SOFTWARE", "0.1.0"}, {"DSP", "0.1.0"}, {"HARDWARE", "0.1.0"},
};

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool Readable(int flags) { return (flags & O_ACCMODE) != O_WRONLY; }
bool Writable(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

constexpr char kVersionTableFile[] = "/board/mtdb-ctrl";

}  // namespace

std::string VersionTablePath() { return plat::fs::Map(kVersionTableFile); }

std::vector<uint8_t> DefaultVersionTable() {
  std::vector<uint8_t> t(kVersionTableSize, 0);
  constexpr size_t n = sizeof kDefaultEntries / sizeof kDefaultEntries[0];
  PutBe32(&t[kVersionCountOffset], n);
  for (size_t i = 0; i < n; ++i) {
    uint8_t* e = &t[kVersionEntryOffset + i * kVersionEntrySize];
    std::snprintf(reinterpret_cast<char*>(e), kVersionNameSize, "%s", kDefaultEntries[i].name);
    std::snprintf(reinterpret_cast<char*>(e + kVersionNameSize), kVersionValueSize, "%s",
                  kDefaultEntries[i].value);
  }
  return t;
}

VersionDevice::VersionDevice() : Device("/dev/mtdb-ctrl"), table_(DefaultVersionTable()) {
  if (!plat::fs::HasRoot()) return;
  std::string t;
  if (plat::fs::ReadFile(kVersionTableFile, &t, kVersionTableSize + 1) != 0) return;
  if (t.size() != kVersionTableSize) return;  // not a table of ours
  const auto* bytes = reinterpret_cast<const uint8_t*>(t.data());
  table_.assign(bytes, bytes + t.size());
}

int VersionDevice::Open(plat::board::OpenFile& f) {
  auto* o = new struct Open();
  if (Writable(f.flags())) {
    std::lock_guard<std::mutex> lk(mu_);
    o->staged = table_;
  }
  f.priv = o;
  return 0;
}

int VersionDevice::Release(plat::board::OpenFile& f) {
  auto* o = static_cast<struct Open*>(f.priv);
  f.priv = nullptr;
  int r = 0;
  if (o && o->dirty) {
    std::lock_guard<std::mutex> lk(mu_);
    table_ = std::move(o->staged);
    r = Store();
  }
  delete o;
  return r;
}

ssize_t VersionDevice::Read(plat::board::OpenFile& f, void* buf, size_t n) {
  if (!Readable(f.flags())) return -EBADF;
  auto* o = static_cast<struct Open*>(f.priv);
  std::lock_guard<std::mutex> lk(mu_);
  if (o->pos >= kVersionTableSize) return 0;
  size_t k = std::min(n, kVersionTableSize - o->pos);
  if (int e = plat::board::CopyToUser(reinterpret_cast<uintptr_t>(buf), &table_[o->pos], k)) return e;
  o->pos += k;
  return static_cast<ssize_t>(k);
}

ssize_t VersionDevice::Write(plat::board::OpenFile& f, const void* buf, size_t n) {
  if (!Writable(f.flags())) return -EBADF;
  auto* o = static_cast<struct Open*>(f.priv);
  if (n == 0) return 0;
  if (o->pos >= kVersionTableSize) return -ENOSPC;
  size_t k = std::min(n, kVersionTableSize - o->pos);
  if (int e = plat::board::CopyFromUser(&o->staged[o->pos], reinterpret_cast<uintptr_t>(buf), k)) return e;
  o->pos += k;
  o->dirty = true;
  return static_cast<ssize_t>(k);
}

std::vector<uint8_t> VersionDevice::Table() {
  std::lock_guard<std::mutex> lk(mu_);
  return table_;
}

void VersionDevice::SetTable(const std::vector<uint8_t>& table) {
  std::lock_guard<std::mutex> lk(mu_);
  table_ = table;
  table_.resize(kVersionTableSize, 0);
  Store();
}

int VersionDevice::Store() {
  if (!plat::fs::HasRoot()) return 0;
  const std::string_view data(reinterpret_cast<const char*>(table_.data()), table_.size());
  return plat::fs::ReplaceFile(kVersionTableFile, data, 0600) == 0 ? 0 : -EIO;
}

}  // namespace plat::devices
