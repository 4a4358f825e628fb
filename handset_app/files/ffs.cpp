// The flash file API over POSIX calls; handset paths resolve under the
// root folder and never leave it.
#include "handset_app/files/ffs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "handset_app/din/watchdog.h"
#include "platform/fs/root_fs.h"

namespace {

std::atomic<int> g_open_files{0};

uint8_t NameSum(const char* name) {
  uint8_t sum = 0;
  for (const char* p = name; *p != '\0'; ++p) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(*p));
  return sum;
}

uint32_t Clamp32(unsigned long long v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

void FillStat(const struct stat& st, const char* name, FfsStat* out) {
  out->type = S_ISREG(st.st_mode) ? kFfsTypeFile : kFfsTypeOther;
  out->name_sum = NameSum(name);
  out->reserved = 0;
  out->mode = st.st_mode;
  out->mtime = st.st_mtime < 0 ? 0 : Clamp32(static_cast<unsigned long long>(st.st_mtime));
  out->size = Clamp32(static_cast<unsigned long long>(st.st_size));
}

// The handset path of each stream ffsOpenDir gave out, so that an entry
// that is a link resolves under the root folder too.
std::mutex g_dirs_mu;
std::unordered_map<DIR*, std::string> g_dir_paths;

// The status of a directory entry: read through the stream's descriptor,
// and for a link through the root folder's resolution.
int EntryStat(DIR* dir, const char* name, struct stat* st) {
  if (fstatat(dirfd(dir), name, st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISLNK(st->st_mode)) return 0;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_dirs_mu);
    const auto it = g_dir_paths.find(dir);
    if (it == g_dir_paths.end()) return -1;
    path = it->second;
  }
  return plat::fs::Stat(path + "/" + name, st);
}

int Chmod(const char* path, uint32_t mode) {
  const int fd = plat::fs::Open(path, O_PATH);
  if (fd < 0) return -1;
  struct stat st;
  int rc = fstat(fd, &st);
  if (rc == 0) {
    mode_t want = mode & 07777;
    if ((mode & 07000) != 0) want |= st.st_mode & 07777;
    // The descriptor's own entry: the file it holds, whatever its path.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    rc = chmod(self.c_str(), want);
  }
  close(fd);
  return rc;
}

// Empties one directory of its plain files, keeping subdirectories and
// files marked set-user-id.
int CleanDirectory(const char* path) {
  DIR* dir = nullptr;
  int r = ffsOpenDir(&dir, path);
  if (r != kFfsOk) {
    printf("ffsOpenDir: error(%d)\n", r);
    return r;
  }
  constexpr size_t kPathSize = 256;
  char* buffer = static_cast<char*>(malloc(kPathSize));
  if (buffer == nullptr) {
    ffsCloseDir(dir);
    return kFfsFailed;
  }
  r = kFfsOk;
  FfsDirEntry entry;
  while (ffsReadDir(dir, &entry) == kFfsOk && entry.name[0] != '\0') {
    if (entry.stat.type != kFfsTypeFile || (entry.stat.mode & S_ISUID) != 0) continue;
    memset(buffer, 0, kPathSize);
    const int n = snprintf(buffer, kPathSize, "%s/%s", path, entry.name);
    if (n < 0 || static_cast<size_t>(n) >= kPathSize) {
      r = kFfsFailed;
      break;
    }
    din2_29StartWDTTimer();
    r = ffsRemoveFile(buffer);
    if (r != kFfsOk) break;
    ffsRewindDir(dir);
  }
  free(buffer);
  ffsCloseDir(dir);
  return r;
}

}  // namespace

extern "C" {

const char* const TFS3FsDirs[kTfsDirCount] = {
    "/phone/",
    "/phone/user",
    "/phone/user/sounds",
    "/phone/images",
    "/phone/images/idle",
    "/phone/wap",
    "/phone/wap/images",
    "/phone/wap/sounds",
    "/phone/sms",
    "/phone/test",
    "/data/mms",
    "/data/mms/inbox",
    "/data/mms/outbox",
    "/data/mms/draft",
    "/data/mms/myfolder",
    "/data/mms/template",
    "/data/mms/voice",
    "/data/mms/mmsimage",
    "/data/mms/temp",
    "/data/mms/mmssound",
    "/data/mms/camera",
    "/data/mms/camera/image",
    "/data/mms/camera/thumb",
    "/data/mms/camera/myalbum1",
    "/data/mms/camera/myalbum1/image",
    "/data/mms/camera/myalbum1/thumb",
    "/data/mms/camera/myalbum2",
    "/data/mms/camera/myalbum2/image",
    "/data/mms/camera/myalbum2/thumb",
    "/data/mms/owtest",
    "/data/mms/updwload",
};

int ffsOpenFile(int* handle, const char* path, uint32_t mode) {
  if (handle == nullptr) return kFfsFailed;
  *handle = 0;
  if (path == nullptr) return kFfsFailed;
  const int fd = plat::fs::Open(path, (mode & kFfsOpenWrite) ? O_RDWR : O_RDONLY);
  if (fd < 0) return kFfsFailed;
  *handle = fd;
  ++g_open_files;
  return kFfsOk;
}

int ffsCreateFile(int* handle, const char* path, uint32_t mode) {
  if (handle == nullptr) return kFfsFailed;
  *handle = 0;
  if (path == nullptr) return kFfsFailed;
  const int how = (mode & kFfsCreateExclusive) ? O_EXCL : O_TRUNC;
  const int fd = plat::fs::Open(path, O_RDWR | O_CREAT | how, 0600);
  if (fd < 0) return errno == EEXIST && (mode & kFfsCreateExclusive) ? kFfsExists : kFfsFailed;
  *handle = fd;
  ++g_open_files;
  return kFfsOk;
}

int ffsCloseFile(int handle) {
  if (close(handle) != 0) return kFfsFailed;
  --g_open_files;
  return kFfsOk;
}

int ffsReadFile(int handle, void* buffer, uint32_t size, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (buffer == nullptr || count == nullptr) return kFfsFailed;
  const ssize_t n = read(handle, buffer, size);
  if (n <= 0) return kFfsFailed;
  *count = static_cast<uint32_t>(n);
  return kFfsOk;
}

int ffsWriteFile(int handle, const void* data, uint32_t length) {
  if (data == nullptr && length != 0) return kFfsFailed;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = write(handle, p + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return kFfsFailed;
    done += static_cast<size_t>(n);
  }
  return kFfsOk;
}

int ffsRemoveFile(const char* path) {
  if (path == nullptr) return kFfsFailed;
  return plat::fs::Unlink(path) == 0 ? kFfsOk : kFfsFailed;
}

int ffsGetFileSize(const char* path, uint32_t* size) {
  struct stat st;
  if (path == nullptr || size == nullptr || plat::fs::Stat(path, &st) != 0) return kFfsFailed;
  *size = Clamp32(static_cast<unsigned long long>(st.st_size));
  return kFfsOk;
}

int ffsReadStat(const char* path, FfsStat* out) {
  struct stat st;
  if (path == nullptr || out == nullptr || plat::fs::Stat(path, &st) != 0) return kFfsFailed;
  FillStat(st, path, out);
  return kFfsOk;
}

int ffsReplaceFile(const char* path, const void* data, uint32_t length, uint32_t mode) {
  if (path == nullptr || (data == nullptr && length != 0)) return kFfsFailed;
  const std::string_view bytes(static_cast<const char*>(data), data == nullptr ? 0 : length);
  return plat::fs::ReplaceFile(path, bytes, static_cast<mode_t>(mode & 07777)) == 0 ? kFfsOk : kFfsFailed;
}

int ffsChangeFileAttr(const char* path, uint32_t mode) {
  if (path == nullptr) return kFfsFailed;
  return Chmod(path, mode) == 0 ? kFfsOk : kFfsFailed;
}

int ffsOpenDir(DIR** dir, const char* path) {
  if (dir == nullptr) return kFfsFailed;
  *dir = nullptr;
  const int fd = path == nullptr ? -1 : plat::fs::OpenDir(path);
  if (fd < 0) return kFfsFailed;
  *dir = fdopendir(fd);
  if (*dir == nullptr) {
    close(fd);
    return kFfsFailed;
  }
  std::lock_guard<std::mutex> lock(g_dirs_mu);
  g_dir_paths[*dir] = path;
  return kFfsOk;
}

int ffsReadDir(DIR* dir, FfsDirEntry* entry) {
  if (entry == nullptr) return kFfsFailed;
  memset(entry, 0, sizeof *entry);
  if (dir == nullptr) return kFfsFailed;
  const dirent* d = readdir(dir);
  if (d == nullptr) return kFfsOk;
  struct stat st;
  if (EntryStat(dir, d->d_name, &st) != 0) return kFfsOk;  // ends the listing
  FillStat(st, d->d_name, &entry->stat);
  const size_t n = strnlen(d->d_name, kFfsDirNameSize - 1);  // longer names are cut
  memcpy(entry->name, d->d_name, n);
  return kFfsOk;
}

int ffsRewindDir(DIR* dir) {
  if (dir != nullptr) rewinddir(dir);
  return kFfsOk;
}

int ffsCloseDir(DIR* dir) {
  if (dir == nullptr) return kFfsFailed;
  {
    std::lock_guard<std::mutex> lock(g_dirs_mu);
    g_dir_paths.erase(dir);
  }
  return closedir(dir) == 0 ? kFfsOk : kFfsFailed;
}

int ffsGetNumOfFiles(DIR* dir) {
  if (dir == nullptr) return 0;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  return n;
}

void ffsSyncVol(void) { sync(); }

int ffsGetVolInfo(const char* volume, FfsVolInfo* info) {
  if (info == nullptr) return kFfsFailed;
  memset(info, 0, sizeof *info);
  struct statvfs vfs;
  const int fd = plat::fs::Open("/data", O_PATH | O_DIRECTORY);
  const int rc = fd < 0 ? -1 : fstatvfs(fd, &vfs);
  if (fd >= 0) close(fd);
  if (rc != 0) return kFfsFailed;
  info->total_blocks = Clamp32(vfs.f_blocks);
  info->block_size = Clamp32(vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize);
  info->free_blocks = Clamp32(vfs.f_bfree);
  info->used_blocks = Clamp32(vfs.f_blocks - vfs.f_bfree);
  info->open_files = static_cast<uint32_t>(g_open_files.load());
  // A board with an emulated flash reports its size and its files' use.
  if (const uint64_t flash = plat::fs::FlashSize(); flash != 0) {
    const uint64_t blocks = flash / plat::fs::kFlashBlockBytes;
    const uint64_t used = std::min<uint64_t>(blocks, plat::fs::FlashUsedBytes() / plat::fs::kFlashBlockBytes);
    info->total_blocks = Clamp32(blocks);
    info->block_size = static_cast<uint32_t>(plat::fs::kFlashBlockBytes);
    info->free_blocks = Clamp32(blocks - used);
    info->used_blocks = Clamp32(used);
  }
  return kFfsOk;
}

int tfs_DeleteMmsFiles(void) {
  for (unsigned row : {11u, 12u, 13u, 14u}) {
    const int r = CleanDirectory(TFS3FsDirs[row]);
    if (r != kFfsOk) return r;
  }
  return kFfsOk;
}

int tfs_DeleteMmsVoiceFiles(void) { return CleanDirectory(TFS3FsDirs[16]); }
int tfs_DeleteMmsImageFiles(void) { return CleanDirectory(TFS3FsDirs[17]); }
int tfs_DeleteMmsSoundFiles(void) { return CleanDirectory(TFS3FsDirs[19]); }

}  // extern "C"

int ffsSeekFile(int handle, int origin, int32_t offset, uint32_t* position) {
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (origin < 0 || origin > 2) return kFfsFailed;
  const off_t at = lseek(handle, offset, kWhence[origin]);
  if (at < 0) return kFfsFailed;
  if (position != nullptr) *position = Clamp32(static_cast<unsigned long long>(at));
  return kFfsOk;
}

const char* ffsFileNameOfRow(unsigned row) { return row < kFfsFileNameRows ? kFfsFileNames[row] : nullptr; }

void ffsLoadNamedFile(unsigned row, void* buffer, uint32_t size) {
  const char* path = ffsFileNameOfRow(row);
  int fd = 0;
  int r = path != nullptr ? ffsOpenFile(&fd, path, 0) : kFfsFailed;
  if (r != kFfsOk) {
    printf("Open File(%s) error code = %d\n", path != nullptr ? path : "", r);
    return;
  }
  uint32_t count = 0;
  r = ffsReadFile(fd, buffer, size, &count);
  if (r != kFfsOk || count < size) printf("Open File(%s) error code = %d\n", path, r);
  ffsCloseFile(fd);
}

void ffsSaveNamedFile(unsigned row, const void* data, uint32_t length) {
  const char* path = ffsFileNameOfRow(row);
  int fd = 0;
  int r = path != nullptr ? ffsCreateFile(&fd, path, 0) : kFfsFailed;
  if (r != kFfsOk) {
    printf("Create File(%s) error code = %d\n", path != nullptr ? path : "", r);
    return;
  }
  r = ffsWriteFile(fd, data, length);
  if (r != kFfsOk) printf("Write File(%s) error code = %d\n", path, r);
  ffsCloseFile(fd);
}

int ffsOpenFileCount() { return g_open_files.load(); }
