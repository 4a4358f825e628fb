// Root-folder mapping: every absolute handset path (/data, /home, /phone,
// /dev, /proc/sys, /etc, /tmp, ...) lives under one folder of the host, and
// the calls that reach it never leave that folder.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace plat::fs {

// Sets the root folder of this process; a missing folder is created.
// Returns false with a message in *err when it cannot be made or written.
bool SetRoot(const std::string& dir, std::string* err);

// The root folder SetRoot(dir) would set: absolute, with the links of the
// part that exists resolved. Nothing is created. false with a message.
bool ResolveRoot(const std::string& dir, std::string* out, std::string* err);

// True once SetRoot succeeded.
bool HasRoot();

// The absolute host path of the root folder ("" before SetRoot).
const std::string& Root();

// Host path of a handset path. Absolute paths map under the root folder
// (under /dev/null/no-root, which cannot be created, before SetRoot);
// ".." never climbs above it. Relative paths are returned unchanged (they
// are relative to the working directory, which lies under the root).
// The host path is for names and messages: opening it follows links, so
// files are reached through the calls below.
std::string Map(std::string_view handset_path);

// The folders a handset expects on first start, with their exact modes.
// A planted link that leaves the root folder makes it fail.
bool MakeLayout(std::string* err);

// mkdir -p of a host path, with the given mode for new folders. A path
// under the root folder is made as MakeFolders makes it; any other (the
// root folder itself) by plain path.
bool MakeDirs(const std::string& host_path, unsigned mode, std::string* err);

// ---- Access confined to the root folder ----------------------------------
//
// These calls take handset paths. An absolute path resolves under the root
// folder (".." stops at its top, as in Map), a relative one under the
// working directory. Resolution never leaves that folder: a symbolic link
// that is absolute or climbs above it fails with EXDEV, a /proc magic link
// with ELOOP; links that stay inside are followed. Without a root folder
// absolute paths fail with ENOENT. Each returns what its system call
// returns: a descriptor (always O_CLOEXEC) or 0, else -1 with errno.

int Open(std::string_view handset_path, int flags, mode_t mode = 0);
// O_RDONLY | O_DIRECTORY.
int OpenDir(std::string_view handset_path);
// The folder holding the last component (O_PATH), and that component in
// *name. A path without one ("/", "a/..") fails with EINVAL.
int OpenParent(std::string_view handset_path, std::string* name);

int Stat(std::string_view handset_path, struct stat* st);
// The last component itself when it is a link.
int Lstat(std::string_view handset_path, struct stat* st);
int MakeDir(std::string_view handset_path, mode_t mode);
// mkdir -p: missing folders are made with `mode` (less the umask).
bool MakeFolders(std::string_view handset_path, mode_t mode, std::string* err);
int Unlink(std::string_view handset_path);
int RemoveDir(std::string_view handset_path);
int Rename(std::string_view from, std::string_view to);
int Mkfifo(std::string_view handset_path, mode_t mode);

// Reads at most `limit` bytes of a file.
int ReadFile(std::string_view handset_path, std::string* out, size_t limit);
// Replaces a file by a new one written beside it and renamed over it, so a
// half-written file never shows; missing folders are made (0755). With
// `sync` the data reaches the disk before the rename.
int ReplaceFile(std::string_view handset_path, std::string_view data, mode_t mode, bool sync = true);

// Binds or connects a Unix socket to the socket file at a handset path,
// through a descriptor of its folder: no link on the way is followed again
// and the root folder's length does not count against sun_path. Bind does
// not remove a file already there.
int BindSocket(int fd, std::string_view handset_path);
int ConnectSocket(int fd, std::string_view handset_path);

// A host path for code that only takes a path (to bind, to make a file
// inside): "/proc/thread-self/fd/N/NAME", N a descriptor of the folder that
// holds the handset path's last component, resolved as above and held open
// for the object's life.
class PinnedPath {
 public:
  explicit PinnedPath(std::string_view handset_path);
  ~PinnedPath();
  PinnedPath(const PinnedPath&) = delete;
  PinnedPath& operator=(const PinnedPath&) = delete;

  bool ok() const { return dir_ >= 0; }
  int error() const { return error_; }  // errno when !ok()
  const std::string& path() const { return path_; }
  int dir() const { return dir_; }
  const std::string& name() const { return name_; }

 private:
  int dir_ = -1;
  int error_ = 0;
  std::string name_;
  std::string path_;
};

// The emulated flash of the /data volume: its size in bytes (0: the host
// disk's own figures are reported) and the bytes the files under /data take
// on it, each rounded up to whole 4096-byte blocks. The size is a board
// setting kept in kFlashFile under the root folder (decimal bytes), read
// when the root is set, so that a reboot keeps it.
inline constexpr uint64_t kFlashBlockBytes = 4096;
inline constexpr uint64_t kMaxFlashBytes = 1ULL << 40;
inline constexpr char kFlashFile[] = "/board/flash";
// Sets the size and keeps it under the root folder (0 removes it).
void SetFlashSize(uint64_t bytes);
uint64_t FlashSize();
uint64_t FlashUsedBytes();
// Reads the kept size again (none, or one that does not read: 0).
void LoadFlashSize();

namespace testing {
// Resolves by walking the components even where the kernel has openat2,
// as on kernels without it.
void ForceComponentWalk(bool on);
}  // namespace testing

}  // namespace plat::fs
