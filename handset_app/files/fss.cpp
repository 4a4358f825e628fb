// The file server: one request at a time, in arrival order, with POSIX
// calls on the handset's file tree. Paths resolve under the root folder and
// never leave it; relative paths against the server's own working
// directory.
#include "handset_app/files/fss.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include "handset_app/din/din3_defense.h"
#include "platform/fs/root_fs.h"

// Turns file requests carried in RTK messages into POSIX calls and sends the outcome back in the
// same message block. A client's request function packs its arguments into the request's words;
// FsSendRequest stamps addresses, operation and sequence number and posts it. Fs10_00FileServer
// checks what arrives and passes it to FssServe, which picks the handler under g_mu. File and
// directory handles are plain pointers, looked up in g_files or g_dirs before use, so each must
// come from an open and is dead after its close. Pointer arguments are used in place: buffers and
// strings must live until the request is served.
struct FssDirStream {
  DIR* dir = nullptr;
  std::string path;                // the handset path it lists
  // Clients receive pointers into these strings, so a name lasts only until the next read, rewind
  // or close of the same stream.
  std::vector<std::string> names;  // names handed out by the last read
};

namespace {

// One counter per client task. Atomic because FsSendRequest runs in the callers' tasks and does
// not take g_mu.
std::atomic<uint32_t> g_sequence[kFssSequenceTasks];

// Server state: touched by the server's thread; the mutex covers tests
// and FssReset.
std::mutex g_mu;
// Handles are looked up here by address before anything behind them is read, so an unknown pointer
// ends as an error reply.
std::unordered_set<FssFile*> g_files;
std::unordered_set<FssDirStream*> g_dirs;
// Shared by all clients. It starts with a slash at all times, since ChDir takes only absolute
// paths, and so HandsetPath yields absolute paths.
std::string g_cwd = "/";

// The read-only mappings GETFILESADDROFDIR gave out, by device, inode and
// length. They are never unmapped: callers keep them for the program's
// life. A file is mapped once per length; the mapping is shared, so a
// rewrite in place shows through it, and a file of another length gets a
// mapping of its own beside the old one. A mapping holds its inode, so an
// inode number is not reused while its mappings live.
std::map<std::tuple<dev_t, ino_t, off_t>, void*> g_mappings;

// Keeps the low 32 bits and reads them as signed, undoing I(): -1 travels as 0xFFFFFFFF and comes
// back as -1.
int32_t Arg32(const FssRequest* r, int i) { return static_cast<int32_t>(static_cast<uint32_t>(r->arg[i])); }
template <typename T>
T* ArgPtr(const FssRequest* r, int i) { return reinterpret_cast<T*>(r->arg[i]); }

int32_t Clamp31(off_t v) { return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v); }
// Saturates instead of wrapping: a volume of 5 GiB reports 4294967295 bytes, where a plain cast
// would give 1 GiB.
uint32_t Clamp32(unsigned long long v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// The handset path of a request path: absolute as given, relative ones
// under the server's working directory.
bool HandsetPath(const char* path, std::string* out) {
  // Null and empty names fail here for every caller. With "/data/app" as working directory,
  // "x.bin" becomes "/data/app/x.bin"; under "/" no second slash is added. Dot components are left
  // in for the file layer to resolve.
  if (path == nullptr || path[0] == '\0') return false;
  *out = path[0] == '/' ? std::string(path) : g_cwd + (g_cwd.back() == '/' ? "" : "/") + path;
  return true;
}

// Statistics of the file system holding a handset path.
int VolumeOf(const std::string& path, struct statvfs* v) {
  // O_PATH only locates the entry, so no read permission on it is needed.
  const int fd = plat::fs::Open(path, O_PATH);
  if (fd < 0) return -1;
  const int rc = fstatvfs(fd, v);
  close(fd);
  return rc;
}

// "/data" itself or a path beneath it, ".." taken as the file layer takes it.
bool OnData(const std::string& path) {
  // Both sides go through Map, so mapped forms are compared. The added slash keeps a sibling such
  // as "/database" from counting as part of "/data".
  const std::string mapped = plat::fs::Map(path), data = plat::fs::Map("/data");
  return mapped == data || mapped.rfind(data + "/", 0) == 0;
}

FssFile* File(const FssRequest* r) {
  auto* f = ArgPtr<FssFile>(r, 0);
  return g_files.count(f) != 0 ? f : nullptr;
}

FssDirStream* Stream(const FssRequest* r) {
  auto* d = ArgPtr<FssDirStream>(r, 0);
  return g_dirs.count(d) != 0 ? d : nullptr;
}

// The record was built by placement new in a block of RTK memory, so it is destroyed by hand and
// released to the kernel; delete would be wrong here.
void CloseFile(FssFile* f) {
  close(f->fd);
  g_files.erase(f);
  f->~FssFile();
  RtkReleaseMemory(f);
}

// closedir also closes the descriptor that OpenDir passed to fdopendir, so it must not be closed
// again.
void CloseStream(FssDirStream* d) {
  closedir(d->dir);
  g_dirs.erase(d);
  delete d;
}

// Mode string: "r", "w" or "a", an optional "+", one optional "b" after
// the first character or after the "+".
bool ParseMode(const char* s, char* kind, bool* plus) {
  if (s == nullptr || (s[0] != 'r' && s[0] != 'w' && s[0] != 'a')) return false;
  *kind = s[0];
  *plus = false;
  size_t i = 1;
  bool b = false;
  if (s[i] == 'b') {
    b = true;
    ++i;
  }
  if (s[i] == '+') {
    *plus = true;
    ++i;
    // The second place for "b" counts only if the first was not used: "rb+" and "r+b" pass, "rb+b"
    // is left with a character over and fails.
    if (s[i] == 'b' && !b) ++i;
  }
  return s[i] == '\0';
}

void FOpen(FssRequest* r) {
  char kind = 0;
  bool plus = false;
  std::string path;
  // The size hint in word 2 is only checked for being negative; nothing else here depends on it.
  if (!ParseMode(ArgPtr<const char>(r, 1), &kind, &plus) || Arg32(r, 2) < 0 ||
      !HandsetPath(ArgPtr<const char>(r, 0), &path)) {
    r->error = kFssErrFailed;
    return;
  }
  int flags = plus ? O_RDWR : (kind == 'r' ? O_RDONLY : O_WRONLY);
  uint8_t mode = plus ? (kFssModeRead | kFssModeWrite) : (kind == 'r' ? kFssModeRead : kFssModeWrite);
  // "r+" starts with no direction, so either a read or a write may come first. "w+" and "a+" start
  // as writing, so a read needs a seek, rewind or flush before it.
  uint8_t direction = kind == 'r' ? (plus ? kFssDirNone : kFssDirRead) : kFssDirWrite;
  if (kind == 'w') {
    flags |= O_CREAT | O_TRUNC;
    mode |= kFssModeOpenedWrite | kFssModeTruncated;
  } else if (kind == 'a') {
    flags |= O_CREAT | O_APPEND;
    mode |= kFssModeOpenedWrite | kFssModeAppend;
  }
  const int fd = plat::fs::Open(path, flags, 0600);
  if (fd < 0) {
    r->error = kFssErrFailed;
    return;
  }
  struct stat st;
  // Fails on a pipe, which has no offset, and so refuses it. For append the offset is still 0
  // here; Refresh moves it after the first write.
  const off_t at = lseek(fd, 0, SEEK_CUR);
  // A failed fstat, a failed lseek and a lack of memory all end as a null block, so one exit
  // closes the descriptor.
  void* block = fstat(fd, &st) == 0 && at >= 0 ? RtkGetDynMemory(sizeof(FssFile)) : nullptr;
  if (block == nullptr) {
    close(fd);
    r->error = kFssErrFailed;
    return;
  }
  auto* f = new (block) FssFile{Clamp31(at), Clamp31(st.st_size), mode, fd, direction, plus};
  g_files.insert(f);
  // The handle goes back in word 3, behind the three input words.
  r->arg[3] = reinterpret_cast<uintptr_t>(f);
}

void Seek(FssRequest* r, FssFile* f, int32_t offset, int32_t origin) {
  int64_t base;
  int whence;
  switch (origin) {
    case 0: base = 0; whence = SEEK_SET; break;
    case 1: base = f->position; whence = SEEK_CUR; break;
    case 2: base = f->size; whence = SEEK_END; break;
    default: r->error = kFssErrFailed; return;
  }
  // Computed in 64 bits so that the sum cannot overflow. With size 100 and position 40, origin 1
  // and offset -50 give -10 and are refused; origin 2 and offset -10 give 90. Targets past the end
  // are refused too, so a seek never prepares a hole.
  const int64_t target = base + offset;
  if (target < 0 || target > f->size) {
    r->error = kFssErrFailed;
    return;
  }
  // Only files opened with "+" may change between reading and writing, and a seek is one of the
  // points where they can.
  if (f->plus) f->direction = kFssDirNone;
  // For origins 1 and 2 the kernel counts from its own offset and size, the target from the
  // record's. If the two have drifted apart, the results differ and the seek fails.
  if (lseek(f->fd, offset, whence) != target) {
    r->error = kFssErrFailed;
    return;
  }
  f->position = static_cast<int32_t>(target);
}

// Asks the kernel rather than adding up, because an append write lands at the end of the file
// wherever the offset stood before.
void Refresh(FssFile* f) {
  struct stat st;
  if (fstat(f->fd, &st) == 0) f->size = Clamp31(st.st_size);
  const off_t at = lseek(f->fd, 0, SEEK_CUR);
  if (at >= 0) f->position = Clamp31(at);
}

// Item size and count of a read or write; false (error 9) when negative or
// when their product does not fit.
bool Items(FssRequest* r, int32_t* size, int32_t* count) {
  *size = Arg32(r, 2);
  *count = Arg32(r, 3);
  r->result = 0;
  // Dividing avoids overflowing the product: size 65536 and count 32768 would make 2^31, but
  // INT32_MAX / 65536 is 32767, so they are refused. The test for zero size guards the division.
  if (*size < 0 || *count < 0 || (*size != 0 && *count > INT32_MAX / *size)) {
    r->error = kFssErrFailed;
    return false;
  }
  return true;
}

void FWrite(FssRequest* r, FssFile* f) {
  int32_t size, count;
  if (!Items(r, &size, &count)) return;
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
  // Zero bytes succeed with result 0, before direction, mode and buffer are looked at.
  if (bytes == 0) return;
  // After a read, writing may go on directly only from the end of the file. A read-only file at
  // its end passes this test and is stopped by the mode check below.
  if (f->direction == kFssDirRead && f->position < f->size) {
    r->error = kFssErrDirection;
    return;
  }
  const auto* data = ArgPtr<const uint8_t>(r, 1);
  if (data == nullptr || (f->mode & kFssModeWrite) == 0) {
    r->error = kFssErrFailed;
    return;
  }
  f->direction = kFssDirWrite;
  size_t done = 0;
  // write may take fewer bytes than offered or be interrupted by a signal, so it repeats from
  // where it stopped.
  while (done < bytes) {
    const ssize_t n = write(f->fd, data + done, bytes - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != bytes) {
    r->error = kFssErrFailed;
    return;
  }
  Refresh(f);
  r->result = static_cast<uintptr_t>(count);
}

void FRead(FssRequest* r, FssFile* f) {
  int32_t size, count;
  if (!Items(r, &size, &count)) return;
  const int64_t bytes = static_cast<int64_t>(size) * count;
  if (bytes == 0) return;
  // Applies until a seek, rewind or flush clears the direction, which happens only for files
  // opened with "+".
  if (f->direction == kFssDirWrite) {
    r->error = kFssErrDirection;
    return;
  }
  auto* buffer = ArgPtr<uint8_t>(r, 1);
  if (buffer == nullptr) {
    r->error = kFssErrFailed;
    return;
  }
  f->direction = kFssDirRead;
  const int64_t remaining = f->size > f->position ? f->size - f->position : 0;
  // Cuts the request down to whole items. With 10 bytes left, 5 items of 4 bytes become 2: 8 bytes
  // are read and the last 2 stay unread. The size is not zero here, since the byte product was
  // not. At the end of the file this gives 0 items and no error.
  if (bytes >= remaining) count = static_cast<int32_t>(remaining / size);
  if (count == 0) return;
  const size_t want = static_cast<size_t>(size) * static_cast<size_t>(count);
  size_t done = 0;
  while (done < want) {
    const ssize_t n = read(f->fd, buffer + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r->error = kFssErrFailed;
      return;
    }
    // The file can end earlier than the recorded size says if it was shortened meanwhile; what was
    // read up to then still counts.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  f->position += static_cast<int32_t>(done);
  // Only complete items are reported, while the position has moved by every byte read.
  r->result = done / static_cast<size_t>(size);
}

void Stat(FssRequest* r) {
  auto* out = ArgPtr<FssStatResult>(r, 1);
  std::string path;
  struct stat st;
  if (out == nullptr) {
    r->error = kFssErrFailed;
  } else if (!HandsetPath(ArgPtr<const char>(r, 0), &path) || plat::fs::Stat(path, &st) != 0) {
    r->error = kFssErrStat;
  } else {
    // The low nine bits are fixed, not the file's real permissions. A directory, like anything
    // else that is not a regular file, yields 0x41FF.
    out->attributes = 0x1FF | (S_ISREG(st.st_mode) ? 0 : 0x4000);
    out->size = Clamp32(static_cast<unsigned long long>(st.st_size));
  }
}

void VolInfo(FssRequest* r) {
  auto* out = ArgPtr<FssVolInfoResult>(r, 1);
  if (out == nullptr) {
    r->error = kFssErrFailed;
    return;
  }
  // Cleared before the lookup, so that a failure leaves the valid field at 0.
  memset(out, 0, sizeof *out);
  std::string path;
  struct statvfs v;
  if (!HandsetPath(ArgPtr<const char>(r, 0), &path) || VolumeOf(path, &v) != 0) {
    r->error = kFssErrVolume;
    return;
  }
  // Widened before the multiplication, so the product is not cut to a narrower block-count type.
  unsigned long long total = static_cast<unsigned long long>(v.f_blocks) * v.f_frsize;
  unsigned long long free_room = static_cast<unsigned long long>(v.f_bfree) * v.f_frsize;
  // A volume under /data on a board with an emulated flash: its size and
  // the room its files leave.
  if (const uint64_t flash = plat::fs::FlashSize(); flash != 0 && OnData(path)) {
    // Rounds down to whole flash blocks; were a block 4096 bytes, a flash of 10000 bytes would
    // count as 8192.
    const uint64_t room = flash / plat::fs::kFlashBlockBytes * plat::fs::kFlashBlockBytes;
    total = room;
    // The minimum keeps the unsigned subtraction from wrapping when the files use more than the
    // rounded size.
    free_room = room - std::min<uint64_t>(room, plat::fs::FlashUsedBytes());
  }
  const uint32_t free_bytes = Clamp32(free_room);
  out->free_bytes = out->free_bytes2 = out->free_bytes3 = out->free_bytes4 = free_bytes;
  out->total_bytes = Clamp32(total);
  out->file_slots = Clamp32(v.f_files);
  out->valid = 1;
}

void MkDir(FssRequest* r) {
  const char* path = ArgPtr<const char>(r, 0);
  if (path == nullptr) {
    r->error = kFssErrFailed;
    return;
  }
  struct stat st;
  // Unlike the other path requests, this one ignores the working directory: "x" always means "/x".
  // Anything already there, a file included, answers kFssErrDirExists.
  const std::string whole = std::string("/") + path;
  if (plat::fs::Stat(whole, &st) == 0) {
    r->error = kFssErrDirExists;
    return;
  }
  // Level after level from the root directory.
  std::string level;
  size_t pos = 0;
  const std::string p = path;
  // Empty and "." parts are skipped, so "a//b/./c" makes /a, /a/b and /a/b/c in turn. Levels made
  // before a failure stay.
  while (pos <= p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      r->error = kFssErrFailed;
      return;
    }
    level += "/" + part;
    // EEXIST is no failure, since upper levels usually exist. If one of them is a file, making the
    // next level beneath it fails.
    if (plat::fs::MakeDir(level, 0775) != 0 && errno != EEXIST) {
      r->error = kFssErrFailed;
      return;
    }
  }
}

void ChDir(FssRequest* r) {
  const char* path = ArgPtr<const char>(r, 0);
  struct stat st;
  // Everything is checked before g_cwd changes, so a refused request leaves the old directory in
  // force.
  if (path == nullptr || path[0] != '/' || plat::fs::Stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
    r->error = kFssErrFailed;
    return;
  }
  g_cwd = path;
}

void GetCwd(FssRequest* r) {
  auto* buffer = ArgPtr<char>(r, 0);
  const int32_t size = Arg32(r, 1);
  // The size must cover the closing zero: "/data" needs 6 bytes. A short buffer is an error and
  // nothing is written to it.
  if (buffer == nullptr || size < 1 || g_cwd.size() + 1 > static_cast<size_t>(size)) {
    r->error = kFssErrFailed;
    return;
  }
  memcpy(buffer, g_cwd.c_str(), g_cwd.size() + 1);
}

void OpenDir(FssRequest* r) {
  std::string path;
  const int fd = HandsetPath(ArgPtr<const char>(r, 0), &path) ? plat::fs::OpenDir(path) : -1;
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (dir == nullptr) {
    // fdopendir takes over the descriptor only when it succeeds; after a failure it still has to
    // be closed here.
    if (fd >= 0) close(fd);
    r->error = kFssErrFailed;
    return;
  }
  auto* d = new FssDirStream;
  d->dir = dir;
  // Kept because FilesAddrOfDir needs the full path to resolve links.
  d->path = path;
  g_dirs.insert(d);
  r->arg[1] = reinterpret_cast<uintptr_t>(d);
}

void ReadDir(FssRequest* r, FssDirStream* d) {
  d->names.clear();
  r->arg[1] = 0;
  const dirent* e = readdir(d->dir);
  // The end of the listing is a success with a null name, so clients must test word 1 as well as
  // the error.
  if (e == nullptr) return;
  // Copied because the next readdir may overwrite the entry.
  d->names.emplace_back(e->d_name);
  r->arg[1] = reinterpret_cast<uintptr_t>(d->names.back().c_str());
}

void FilesAddrOfDir(FssRequest* r, FssDirStream* d) {
  const int32_t most = Arg32(r, 1);
  auto* array = ArgPtr<FssFileMapping>(r, 2);
  // The fourth word is a size in bytes; a remainder too small for a whole entry is dropped.
  const size_t slots = static_cast<uint32_t>(r->arg[3]) / sizeof(FssFileMapping);
  // Preset so that every error exit below returns -1; only the last line replaces it with the
  // count.
  r->result = static_cast<uintptr_t>(-1);
  if (most < 1 || slots == 0 || array == nullptr) {
    r->error = kFssErrFailed;
    return;
  }
  d->names.clear();
  // Growth would move the strings and leave dangling the name pointers already stored in the
  // array. The loop adds at most this many names, so the reserve is enough.
  d->names.reserve(static_cast<size_t>(most));  // names stay put while the list grows
  size_t mapped = 0;
  // Counts directory entries, not files: "." and ".." and subfolders use up turns too. With a
  // limit of 5 and the entries ".", ".." and four files read in that order, three files are
  // listed. A further call goes on from there.
  for (int32_t i = 0; i < most; ++i) {
    const dirent* e = readdir(d->dir);
    if (e == nullptr) break;
    // Relative to the stream's directory; a link through the root
    // folder's resolution. Never waits: a FIFO is passed over like any
    // entry that is not a file.
    int fd = openat(dirfd(d->dir), e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW makes a link fail with ELOOP, which leads to this second open by full path.
    if (fd < 0 && errno == ELOOP) fd = plat::fs::Open(d->path + "/" + e->d_name, O_RDONLY | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
      if (fd >= 0) close(fd);
      r->error = kFssErrFailed;
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      close(fd);
      continue;
    }
    if (mapped == slots) {  // the array is too small for the listing
      close(fd);
      r->error = kFssErrFailed;
      return;
    }
    const size_t length = static_cast<size_t>(st.st_size);
    void* address = nullptr;
    // mmap refuses a length of zero, so an empty file is listed with a null address.
    if (length != 0) {
      const auto key = std::make_tuple(st.st_dev, st.st_ino, st.st_size);
      const auto kept = g_mappings.find(key);
      if (kept != g_mappings.end()) {
        address = kept->second;
      } else {
        address = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
          close(fd);
          r->error = kFssErrFailed;
          return;
        }
        g_mappings.emplace(key, address);
      }
    }
    // The mapping stays valid without the descriptor.
    close(fd);
    d->names.emplace_back(e->d_name);
    array[mapped++] = FssFileMapping{d->names.back().c_str(), 1, address, length};
  }
  r->result = mapped;
}

// Lists the operations whose word 0 is a file handle. One left out would reach its handler with a
// null record; NeedsStream plays the same part for directory streams.
bool NeedsFile(uint8_t op) {
  switch (op) {
    case FSS_FCLOSE: case FSS_SETVBUFF: case FSS_FTELL: case FSS_FSEEK: case FSS_REWIND:
    case FSS_FFLUSH: case FSS_FEOF: case FSS_FWRITE: case FSS_FREAD: return true;
    default: return false;
  }
}

bool NeedsStream(uint8_t op) {
  return op == FSS_CLOSEDIR || op == FSS_READDIR || op == FSS_REWINDDIR || op == FSS_GETFILESADDROFDIR;
}

}  // namespace

void FssServe(FssRequest* r) {
  std::lock_guard<std::mutex> lock(g_mu);
  const uint8_t op = FssOperationOf(r->head.op);
  // Handlers set the error only on failure and rely on this reset.
  r->error = 0;
  FssFile* f = nullptr;
  FssDirStream* d = nullptr;
  if (NeedsFile(op) && (f = File(r)) == nullptr) {
    r->error = kFssErrFailed;  // not a record this server gave out
    return;
  }
  if (NeedsStream(op) && (d = Stream(r)) == nullptr) {
    r->error = kFssErrFailed;
    if (op == FSS_GETFILESADDROFDIR) r->result = static_cast<uintptr_t>(-1);
    return;
  }
  std::string a, b;
  // Just a reading of word 0 as a path; it is dereferenced only by operations that carry a path
  // there.
  const char* path0 = ArgPtr<const char>(r, 0);
  switch (op) {
    case FSS_FOPEN: FOpen(r); break;
    case FSS_FCLOSE: CloseFile(f); break;
    case FSS_REMOVE:
      if (!HandsetPath(path0, &a) || plat::fs::Unlink(a) != 0) r->error = kFssErrFailed;
      break;
    case FSS_RENAME:
      if (!HandsetPath(path0, &a) || !HandsetPath(ArgPtr<const char>(r, 1), &b) || plat::fs::Rename(a, b) != 0) {
        r->error = kFssErrFailed;
      }
      break;
    case FSS_SETVBUFF: printf("Warning!!! Fs24_01SetVBuff() is not implemented\n"); break;
    case FSS_FTELL: {
      const off_t at = lseek(f->fd, 0, SEEK_CUR);
      if (at < 0) r->error = kFssErrFailed;
      else r->arg[1] = static_cast<uintptr_t>(Clamp31(at));
      break;
    }
    case FSS_FSEEK: Seek(r, f, Arg32(r, 1), Arg32(r, 2)); break;
    case FSS_REWIND:
      if (lseek(f->fd, 0, SEEK_SET) != 0) {
        r->error = kFssErrFailed;
        break;
      }
      f->position = 0;
      if (f->plus) f->direction = kFssDirNone;
      break;
    case FSS_STAT: Stat(r); break;
    case FSS_FFLUSH:
      // Flushing a file without write access succeeds and does nothing, and does not touch the
      // direction.
      if ((f->mode & kFssModeWrite) == 0) break;
      if (fsync(f->fd) != 0) r->error = kFssErrFailed;
      if (f->plus) f->direction = kFssDirNone;
      break;
    case FSS_FEOF: {
      const off_t at = lseek(f->fd, 0, SEEK_CUR);
      if (at >= 0) f->position = Clamp31(at);
      // Compares positions and does not wait for a read to hit the end, so an empty file is at its
      // end as soon as it is opened.
      r->arg[1] = f->position == f->size ? 1 : 0;
      break;
    }
    case FSS_FWRITE: FWrite(r, f); break;
    case FSS_FREAD: FRead(r, f); break;
    case FSS_GETVOLINFO: VolInfo(r); break;
    case FSS_CLEARALLVOLOBJ:
      if (r->arg[0] != 0) r->error = kFssErrVolume;  // no volume is registered
      break;
    case FSS_FREEZEVOL: case FSS_UNFREEZEVOL: break;
    case FSS_MKDIR: MkDir(r); break;
    case FSS_RMDIR:
      if (!HandsetPath(path0, &a) || plat::fs::RemoveDir(a) != 0) r->error = kFssErrFailed;
      break;
    case FSS_CHDIR: ChDir(r); break;
    case FSS_GETCWD: GetCwd(r); break;
    case FSS_OPENDIR: OpenDir(r); break;
    case FSS_CLOSEDIR: CloseStream(d); break;
    case FSS_READDIR: ReadDir(r, d); break;
    case FSS_REWINDDIR:
      d->names.clear();
      rewinddir(d->dir);
      break;
    case FSS_FORMATVOL: printf("Warning: Fs54_01FormatVol is not implemented\n"); break;
    case FSS_GETFILEADDR: printf("Warning: Fs55_01GetFileAddress is not implemented\n"); break;
    case FSS_GARBAGEVOL:
      r->error = Arg32(r, 1) > 1 ? kFssErrFailed : kFssErrVolume;
      break;
    case FSS_GETFILESADDROFDIR: FilesAddrOfDir(r, d); break;
    default: r->error = kFssErrFailed; break;
  }
}

extern "C" void Fs10_00FileServer(void) {
  RtkReceived received;
  // The server runs until a receive returns something other than RtkOk.
  while (RtkReceiveOne(kFssTask, &received) == RtkOk) {
    // Expiries (FSS_OPTYPE_TO_IND, the delayed-write tick) were acknowledged
    // by the receive; no delayed-write buffer is held.
    if (received.kind != kRtkReceivedMessage) continue;
    RtkMessage* m = received.message;
    const uint8_t op = FssOperationOf(m->op);
    // The id holds the operation times 8 with the message kind in the low three bits. The length
    // is checked before the cast, so FssServe never reads beyond a short message.
    if ((m->op & 0xFE00) != FssOpType(0, kRtkReq) || op >= FSS_OPERATION_COUNT || (m->op & 7) != kRtkReq ||
        m->length < sizeof(FssRequest)) {
      // Another process's malformed message: reported, never blocking.
      din3_0GeneralDefense(DIN3_NO_BLOCKING, kFssDefBadRequest);
      RtkReleaseMemory(m);
      continue;
    }
    auto* r = reinterpret_cast<FssRequest*>(m);
    FssServe(r);
    // The flag suppresses only the success reply. Errors are still sent, so a client that sets it
    // must be ready to receive them.
    if (r->error == 0 && r->no_confirm != 0) {
      RtkReleaseMemory(r);
      continue;
    }
    // The request block itself becomes the reply, so the sequence number, the words and the result
    // travel back with it.
    r->head.rx = r->head.tx;
    r->head.tx = RtkAddress(0, kFssPid);
    r->head.op = FssOpType(op, r->error != 0 ? kRtkErr : kRtkCnf);
    RtkRepostMessage(r);
  }
}

void Fs00_00FileSystemInit(const FssStartRecord*) {
  std::string err;
  plat::fs::MakeFolders("/data/app", 0775, &err);
  for (auto& s : g_sequence) s.store(0);
}

void FssReset() {
  std::lock_guard<std::mutex> lock(g_mu);
  while (!g_files.empty()) CloseFile(*g_files.begin());
  while (!g_dirs.empty()) CloseStream(*g_dirs.begin());
  // g_mappings is left alone, since callers may still hold its addresses.
  g_cwd = "/";
}

// Takes over the request in every case: it is either posted or released, and the caller must not
// touch it again. 0xFFFFFFFF reports failure.
uint32_t FsSendRequest(uint8_t no_confirm, FssRequest* r, uint16_t operation_x8) {
  const uint8_t task = RtkCurrentTask();
  RtkProcessAddress self = 0;
  if (r == nullptr) return 0xFFFFFFFF;
  if (task >= kFssSequenceTasks || RtkGetCurrentAddress(&self) != RtkOk) {
    RtkReleaseMemory(r);  // requests come from kernel tasks only
    return 0xFFFFFFFF;
  }
  r->head.tx = self;
  r->head.rx = RtkAddress(0, kFssPid);
  r->head.op = static_cast<RtkMessageId>(FssOpType(0, kRtkReq) + operation_x8);
  r->no_confirm = no_confirm;
  r->sequence = g_sequence[task].fetch_add(1);
  // Read before posting, because afterwards the server may already have released or reused the
  // block.
  const uint32_t sequence = r->sequence;
  RtkRepostMessage(r);
  return sequence;
}

namespace {

FssRequest* NewRequest() {
  void* block = RtkGetMemory(sizeof(FssRequest));
  if (block == nullptr) return nullptr;
  auto* r = static_cast<FssRequest*>(block);
  // Saved across the clearing, which would wipe it; the server rejects messages whose length is
  // below that of a request.
  const uint16_t length = r->head.length;  // the kernel's
  *r = FssRequest{};
  r->head.length = length;
  return r;
}

// The order of the arguments fixes the word numbers the handlers read. Words not given stay zero.
template <typename... Args>
uint32_t Send(uint8_t no_confirm, uint8_t op, Args... args) {
  FssRequest* r = NewRequest();
  if (r == nullptr) return 0xFFFFFFFF;
  const uintptr_t words[] = {static_cast<uintptr_t>(args)...};
  for (size_t i = 0; i < sizeof...(args); ++i) r->arg[i] = words[i];
  return FsSendRequest(no_confirm, r, static_cast<uint16_t>(op * 8));
}

uintptr_t P(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Passing through uint32_t leaves the upper half of the word zero for negative values.
uintptr_t I(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// The return value is only the sequence number; the file handle arrives in word 3 of the
// confirmation.
uint32_t FsFOpenReq(const char* path, const char* mode, int32_t size_hint) {
  return Send(0, FSS_FOPEN, P(path), P(mode), I(size_hint));
}
uint32_t FsFCloseReq(uint8_t nc, FssFile* file) { return Send(nc, FSS_FCLOSE, P(file)); }
uint32_t FsRemoveReq(uint8_t nc, const char* path) { return Send(nc, FSS_REMOVE, P(path)); }
uint32_t FsRenameReq(uint8_t nc, const char* o, const char* n) { return Send(nc, FSS_RENAME, P(o), P(n)); }
uint32_t FsFSeekReq(uint8_t nc, FssFile* file, int32_t offset, int32_t origin) {
  return Send(nc, FSS_FSEEK, P(file), I(offset), I(origin));
}
// The server writes straight into the caller's record, which must stay in place and unread until
// the reply arrives.
uint32_t FsStatReq(const char* path, FssStatResult* result) { return Send(0, FSS_STAT, P(path), P(result)); }
// Takes its arguments in the order of fwrite, but puts the file into word 0, where the handle
// check looks. With nc set no message tells when the data has been written, so the caller must
// keep it alive by other means.
uint32_t FsFWriteReq(uint8_t nc, const void* data, int32_t item_size, int32_t count, FssFile* file) {
  return Send(nc, FSS_FWRITE, P(file), P(data), I(item_size), I(count));
}
uint32_t FsFReadReq(void* buffer, int32_t item_size, int32_t count, FssFile* file) {
  return Send(0, FSS_FREAD, P(file), P(buffer), I(item_size), I(count));
}
uint32_t FsGetVolInfoReq(const char* path, FssVolInfoResult* result) {
  return Send(0, FSS_GETVOLINFO, P(path), P(result));
}
uint32_t FsClearAllVolObjReq(uint8_t nc, const char* volume) { return Send(nc, FSS_CLEARALLVOLOBJ, P(volume)); }
uint32_t FsFreezeVolReq(uint8_t nc, const char* volume) { return Send(nc, FSS_FREEZEVOL, P(volume)); }
uint32_t FsUnfreezeVolReq(uint8_t nc, const char* volume) { return Send(nc, FSS_UNFREEZEVOL, P(volume)); }
uint32_t FsMkDirReq(uint8_t nc, const char* path, uint32_t permissions) {
  return Send(nc, FSS_MKDIR, P(path), static_cast<uintptr_t>(permissions));
}
uint32_t FsChDirReq(uint8_t nc, const char* path) { return Send(nc, FSS_CHDIR, P(path)); }
uint32_t FsOpenDirReq(const char* path) { return Send(0, FSS_OPENDIR, P(path)); }
uint32_t FsCloseDirReq(uint8_t nc, FssDirStream* stream) { return Send(nc, FSS_CLOSEDIR, P(stream)); }
uint32_t FsReadDirReq(FssDirStream* stream) { return Send(0, FSS_READDIR, P(stream)); }
uint32_t FsFormatVolReq(uint8_t nc, const char* volume) { return Send(nc, FSS_FORMATVOL, P(volume)); }
uint32_t FsGetFileAddrReq(const char* path) { return Send(0, FSS_GETFILEADDR, P(path)); }
uint32_t FsGetFilesAddrOfDirReq(FssDirStream* stream, int32_t most, FssFileMapping* array, uint32_t array_bytes) {
  return Send(0, FSS_GETFILESADDROFDIR, P(stream), I(most), P(array), static_cast<uintptr_t>(array_bytes));
}
