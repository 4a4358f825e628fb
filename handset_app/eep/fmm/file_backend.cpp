#include "handset_app/eep/fmm/file_backend.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/fs/root_fs.h"

namespace eep {

namespace {

struct SectionFile {
  int fd = -1;
  uint8_t* map = nullptr;
};

// Touched by the flash writer's task only.
struct Files {
  SectionFile file[kSectionCount];
  int dir_fd = -1;
};

Files& F() {
  static Files* f = new Files;
  return *f;
}

std::string TempName(uint8_t s) { return std::string(".") + kSections[s].file + ".tmp"; }

void Unmap(uint8_t s) {
  SectionFile& f = F().file[s];
  if (f.map != nullptr) munmap(f.map, kSections[s].size);
  f.map = nullptr;
  if (f.fd >= 0) close(f.fd);
  f.fd = -1;
}

// Maps `fd`, the open section file of s, in place of the file's earlier
// descriptor and mapping; 0 or errno (fd is closed then).
int Map(uint8_t s, int fd) {
  void* m = mmap(nullptr, kSections[s].size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (m == MAP_FAILED) {
    const int e = errno;
    close(fd);
    return e;
  }
  Unmap(s);
  F().file[s].fd = fd;
  F().file[s].map = static_cast<uint8_t*>(m);
  return 0;
}

// Opens and maps the section file; 0 or errno.
int OpenAndMap(uint8_t s) {
  const int fd = openat(F().dir_fd, kSections[s].file, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  return Map(s, fd);
}

// Writes a temporary file, syncs it and renames it over the section file,
// which then reads the new bytes; the folder is not synced.
int Stage(uint8_t s, const uint8_t* bytes) {
  Files& files = F();
  if (files.dir_fd < 0) return EBADF;
  const uint16_t size = kSections[s].size;
  const std::string tmp = TempName(s);
  const int fd = openat(files.dir_fd, tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (err == 0 && renameat(files.dir_fd, tmp.c_str(), files.dir_fd, kSections[s].file) != 0) err = errno;
  if (err != 0) {
    close(fd);
    unlinkat(files.dir_fd, tmp.c_str(), 0);
    return err;
  }
  // The descriptor now names the section file.
  return Map(s, fd);
}

// Makes the renames in the folder durable.
int Sync() {
  const int dir = F().dir_fd;
  if (dir < 0) return EBADF;
  return fsync(dir) == 0 ? 0 : errno;
}

int Replace(uint8_t s, const uint8_t* bytes) {
  const int err = Stage(s, bytes);
  return err != 0 ? err : Sync();
}

// Whether every byte is 0xFF: the content the start gives a new file.
bool Blank(const uint8_t* bytes, uint16_t size) {
  for (uint16_t i = 0; i < size; ++i)
    if (bytes[i] != 0xFF) return false;
  return true;
}

void Open(SectionOpenReport* report) {
  Files& files = F();
  // The folder is reached beneath the root folder; its files by name
  // beneath the folder, never through a link.
  if (files.dir_fd >= 0) close(files.dir_fd);
  files.dir_fd = -1;
  const auto no_medium = [report](int err) {
    for (uint8_t s = 0; s < kSectionCount; ++s) Unmap(s);
    report->Add(err);
    report->no_medium = true;
  };
  if (plat::fs::MakeDir(kSectionFolder, 0700) != 0 && errno != EEXIST) return no_medium(errno);
  files.dir_fd = plat::fs::Open(kSectionFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (files.dir_fd < 0) return no_medium(errno);
  fchmod(files.dir_fd, 0700);
  bool staged = false;
  for (uint8_t s = 0; s < kSectionCount; ++s) {
    const uint16_t size = kSections[s].size;
    unlinkat(files.dir_fd, TempName(s).c_str(), 0);
    struct stat st {};
    const bool found = fstatat(files.dir_fd, kSections[s].file, &st, AT_SYMLINK_NOFOLLOW) == 0;
    const bool missing = !found && errno == ENOENT;
    const bool usable = found && S_ISREG(st.st_mode) && st.st_size == size;
    int err = 0;
    bool empty = missing;  // a file of the wrong size or kind is damage, not news
    if (usable) {
      err = OpenAndMap(s);
      if (err == 0) fchmod(files.file[s].fd, 0600);
      empty = err == 0 && Blank(files.file[s].map, size);
    } else {
      std::vector<uint8_t> ff(size, 0xFF);
      err = Stage(s, ff.data());
      staged = staged || err == 0;
    }
    if (err != 0) report->Add(err);
    if (empty && err == 0) report->unwritten |= 1ull << s;
  }
  if (staged) {
    if (const int err = Sync()) report->Add(err);
  }
}

const uint8_t* Read(uint8_t s) { return s < kSectionCount ? F().file[s].map : nullptr; }

void Close() {
  Files& files = F();
  for (uint8_t s = 0; s < kSectionCount; ++s) Unmap(s);
  if (files.dir_fd >= 0) close(files.dir_fd);
  files.dir_fd = -1;
}

uint32_t FreeBytes() {
  struct statvfs st {};
  uint32_t bytes = 0;
  const int dir = plat::fs::Open(kSectionFolder, O_RDONLY | O_DIRECTORY);
  if (dir >= 0 && fstatvfs(dir, &st) == 0)
    bytes = static_cast<uint32_t>(static_cast<uint32_t>(st.f_bsize) * static_cast<uint32_t>(st.f_bavail));
  if (dir >= 0) close(dir);
  return bytes;
}

constexpr SectionBackend kFiles = {Open, Read, Replace, Close, FreeBytes, Stage, Sync};

}  // namespace

const SectionBackend& FileSectionBackend() { return kFiles; }

}  // namespace eep
