/*
 * Resolves handset paths to descriptors beneath one root folder and does the file operations
 * there. Locate picks the starting folder and the remaining path; OpenUnder resolves it with
 * openat2, or with Walk where the kernel lacks that call. Operations on a name, such as rename or
 * unlink, open its parent folder through ParentOf and then act on the last component relative to
 * that descriptor. Absolute paths fail with ENOENT until SetRoot has succeeded, while relative
 * ones start at the working directory.
 */
#include "platform/fs/root_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

namespace plat::fs {
namespace {

// Guards g_root and g_root_fd, which SetRoot changes together. It is not recursive, so code
// holding it must not call RootFd, HasRoot or Root.
std::mutex g_mu;
std::string g_root;
// A descriptor of the root folder. Its number never changes once opened:
// a new root is put in its place, so a reader never sees a stale number.
int g_root_fd = -1;

// Cleared for good when openat2 answers ENOSYS, so later opens go straight to Walk.
std::atomic<bool> g_have_openat2{true};
std::atomic<bool> g_force_walk{false};

constexpr int kMaxLinks = 40;       // as the kernel's limit of nested links
constexpr int kOpenat2Retries = 8;  // EAGAIN: a rename raced the lookup

// Folders of a fresh handset, with their modes.
struct LayoutDir {
  const char* path;
  unsigned mode;
};
// Listed parents stand before their children, because Walk makes a missing parent with the mode of
// the path asked for: /data/eep first would create /data as 0700.
constexpr LayoutDir kLayout[] = {
    {"/data", 0755},       {"/data/eep", 0700},   {"/data/app", 0755},
    {"/data/sms", 0755},   {"/data/mms", 0755},   {"/data/certs", 0700},
    {"/home", 0755},       {"/home/certs", 0700}, {"/phone", 0755},
    {"/dev", 0755},        {"/proc/sys", 0755},   {"/etc", 0755},
    {"/tmp", 01777},       {"/var/log", 0755},    {"/run", 0755},
    {"/board", 0755},
    // The MMS folders.
    {"/data/mms/inbox", 0755}, {"/data/mms/outbox", 0755}, {"/data/mms/draft", 0755},
    {"/data/mms/myfolder", 0755}, {"/data/mms/template", 0755}, {"/data/mms/voice", 0755},
    {"/data/mms/mmsimage", 0755}, {"/data/mms/temp", 0755}, {"/data/mms/mmssound", 0755},
    {"/data/mms/camera", 0755}, {"/data/mms/camera/image", 0755}, {"/data/mms/camera/thumb", 0755},
    {"/data/mms/camera/myalbum1", 0755}, {"/data/mms/camera/myalbum1/image", 0755},
    {"/data/mms/camera/myalbum1/thumb", 0755}, {"/data/mms/camera/myalbum2", 0755},
    {"/data/mms/camera/myalbum2/image", 0755}, {"/data/mms/camera/myalbum2/thumb", 0755},
    {"/data/mms/owtest", 0755}, {"/data/mms/updwload", 0755},
};

// Splits a path into components, dropping ".", resolving ".." without
// ever leaving the top.
std::vector<std::string_view> Normalise(std::string_view p) {
  // The views point into the caller's text, which must outlive them. "/data/../../etc/./x" gives
  // etc, x: a ".." with nothing before it is ignored.
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view c = p.substr(i, j - i);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(c);
    }
    i = j;
  }
  return parts;
}

// Components as written ("." dropped, ".." kept).
std::deque<std::string> Split(std::string_view p) {
  // Copies the components, since ExpandLink passes a local buffer. ".." is kept because after a
  // link it means the parent of the link's target, which the text alone cannot tell.
  std::deque<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = i;
    while (j < p.size() && p[j] != '/') ++j;
    std::string_view c = p.substr(i, j - i);
    if (!c.empty() && c != ".") parts.emplace_back(c);
    i = j;
  }
  return parts;
}

int Fail(int e) {
  errno = e;
  return -1;
}

// Closes a descriptor without disturbing errno.
void Drop(int fd) {
  if (fd < 0) return;
  const int saved = errno;
  close(fd);
  errno = saved;
}

int RootFd() {
  std::lock_guard<std::mutex> lk(g_mu);
  // The descriptor stays owned here; callers use it as a base and must not close it.
  return g_root.empty() ? -1 : g_root_fd;
}

// Where a handset path starts and what is left to resolve from there.
struct Target {
  int base = AT_FDCWD;
  std::string rel;  // "." for the base itself
};

bool Locate(std::string_view handset_path, Target* t) {
  if (handset_path.empty()) {
    errno = ENOENT;
    return false;
  }
  // A relative path needs no root folder. Its ".." parts are left to the resolver, which fails
  // with EXDEV if they climb above the working directory.
  if (handset_path[0] != '/') {
    t->base = AT_FDCWD;
    t->rel = std::string(handset_path);
    return true;
  }
  t->base = RootFd();
  if (t->base < 0) {
    errno = ENOENT;
    return false;
  }
  t->rel.clear();
  // ".." is settled by text before links are looked up, so "/a/link/../b" becomes "a/b" wherever
  // link points.
  for (auto c : Normalise(handset_path)) {
    if (!t->rel.empty()) t->rel += '/';
    t->rel += c;
  }
  if (t->rel.empty()) t->rel = ".";
  return true;
}

// Replaces the link `name` in `dir` by its target in *todo.
bool ExpandLink(int dir, const std::string& name, std::deque<std::string>* todo, int* links,
                int not_link_errno) {
  // Walk's failed open gives ENOTDIR for a plain file as well as for a link, so the entry itself
  // is examined; for a non-link the caller's errno is put back.
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st.st_mode)) {
    errno = not_link_errno;
    return false;
  }
  if (++*links > kMaxLinks) {
    errno = ELOOP;
    return false;
  }
  char buf[PATH_MAX];
  const ssize_t n = readlinkat(dir, name.c_str(), buf, sizeof buf);
  if (n < 0) return false;
  // readlinkat cuts a long target without an error, so a full buffer counts as too long.
  if (static_cast<size_t>(n) >= sizeof buf) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (n == 0) {
    errno = ENOENT;
    return false;
  }
  if (buf[0] == '/') {  // an absolute link leaves the folder
    errno = EXDEV;
    return false;
  }
  std::deque<std::string> target = Split(std::string_view(buf, static_cast<size_t>(n)));
  // With a link to "x/y" and "z" still to do, the list becomes x, y, z. The target is resolved
  // from the folder holding the link, which is still the current one.
  todo->insert(todo->begin(), target.begin(), target.end());
  return true;
}

// Resolves `rel` under `base` one component at a time, each opened with
// O_NOFOLLOW from the folder before it; links that stay below `base` are
// followed by hand. With make_mode >= 0 every component is a folder,
// missing ones are made, and the last is returned as an O_PATH descriptor.
int Walk(int base, const std::string& rel, int flags, mode_t mode, int make_mode) {
  // base is borrowed and stays out of the stack, so cleanup closes just what was opened here and
  // keeps errno for the caller.
  std::vector<int> stack;  // folders below base, owned
  auto cur = [&] { return stack.empty() ? base : stack.back(); };
  auto cleanup = [&] {
    for (int fd : stack) Drop(fd);
    stack.clear();
  };
  const bool follow_last = (flags & O_NOFOLLOW) == 0;
  std::deque<std::string> todo = Split(rel);
  int links = 0;
  while (!todo.empty()) {
    const std::string c = todo.front();
    todo.pop_front();
    if (c == "..") {
      // An empty stack means the walk stands at base, and going up would leave it. Deeper down,
      // dropping the top returns to the folder it was opened from, even if folders were moved
      // meanwhile.
      if (stack.empty()) {
        cleanup();
        return Fail(EXDEV);
      }
      Drop(stack.back());
      stack.pop_back();
      continue;
    }
    const bool last = todo.empty();
    if (!last || make_mode >= 0) {
      int fd = openat(cur(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && make_mode >= 0) {
        // EEXIST means the name appeared after the open failed; the second open then decides
        // whether it is a folder.
        if (mkdirat(cur(), c.c_str(), static_cast<mode_t>(make_mode)) != 0 && errno != EEXIST) {
          cleanup();
          return -1;
        }
        fd = openat(cur(), c.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd >= 0) {
        stack.push_back(fd);
        continue;
      }
      if ((errno == ENOTDIR || errno == ELOOP) && ExpandLink(cur(), c, &todo, &links, ENOTDIR)) {
        continue;
      }
      cleanup();
      return -1;
    }
    int fd = openat(cur(), c.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing, so that case is turned into
    // ELOOP and expanded below. A caller that passed O_NOFOLLOW gets the link's own descriptor.
    if (fd >= 0 && follow_last && (flags & O_PATH) != 0) {
      struct stat st {};
      if (fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
        Drop(fd);
        fd = -1;
        errno = ELOOP;
      }
    }
    if (fd >= 0) {
      cleanup();
      return fd;
    }
    const int e = errno;
    if (follow_last && (e == ELOOP || e == ENOTDIR) && ExpandLink(cur(), c, &todo, &links, e)) {
      continue;
    }
    cleanup();
    return -1;
  }
  // The path ends on a folder already open (".", "..", or made).
  int fd = make_mode >= 0 ? openat(cur(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC)
                          : openat(cur(), ".", flags | O_CLOEXEC, mode);
  // The last open starts from the top of the stack, so the folders can be closed only after it.
  cleanup();
  return fd;
}

int Openat2(int base, const std::string& rel, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // openat2 refuses a nonzero mode with EINVAL unless a file may be created. O_TMPFILE contains
  // the O_DIRECTORY bit, so it is compared whole; a plain nonzero test would match folder opens
  // too.
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) how.mode = mode;
  // RESOLVE_BENEATH fails with EXDEV when the path or a link in it would leave base, absolute
  // links included, which matches Walk.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (int i = 0;; ++i) {
    long r = syscall(SYS_openat2, base, rel.c_str(), &how, sizeof how);
    if (r >= 0) return static_cast<int>(r);
    if (errno != EAGAIN || i >= kOpenat2Retries) return -1;
  }
}

int OpenUnder(int base, const std::string& rel, int flags, mode_t mode) {
  if (g_have_openat2.load(std::memory_order_relaxed) && !g_force_walk.load(std::memory_order_relaxed)) {
    int fd = Openat2(base, rel, flags, mode);
    // Errors other than ENOSYS are the answer for this path and go back to the caller; a missing
    // system call falls through to Walk.
    if (fd >= 0 || errno != ENOSYS) return fd;
    g_have_openat2.store(false);
  }
  return Walk(base, rel, flags, mode, -1);
}

// The folder of the last component and its name.
int ParentOf(std::string_view handset_path, std::string* name) {
  Target t;
  if (!Locate(handset_path, &t)) return -1;
  std::deque<std::string> parts = Split(t.rel);
  // "/" and paths ending in ".." have no last name to act on. Callers such as AtParent and Lstat
  // recognise this EINVAL and handle it in their own way.
  if (parts.empty() || parts.back() == "..") return Fail(EINVAL);
  *name = parts.back();
  parts.pop_back();
  // For "/data/sms/x" dir becomes "data/sms" and the name is "x"; for "/x" dir is ".". The last
  // name is not looked up, so it need not exist.
  std::string dir;
  for (const auto& p : parts) {
    if (!dir.empty()) dir += '/';
    dir += p;
  }
  if (dir.empty()) dir = ".";
  return OpenUnder(t.base, dir, O_PATH | O_DIRECTORY, 0);
}

// The folder of the path, made if missing; O_PATH.
int MakeFoldersFd(std::string_view handset_path, mode_t mode) {
  Target t;
  if (!Locate(handset_path, &t)) return -1;
  // Uses Walk even where openat2 works, since missing folders have to be made along the way.
  return Walk(t.base, t.rel, 0, 0, static_cast<int>(mode));
}

std::string Describe(std::string_view handset_path) {
  return std::string(handset_path) + " (" + Map(handset_path) + ")";
}

// mkdir -p of a path outside any root folder (the root folder itself).
bool MakeHostDirs(const std::string& host_path, unsigned mode, std::string* err) {
  std::string cur;
  if (!host_path.empty() && host_path[0] == '/') cur = "/";
  for (auto c : Normalise(host_path)) {
    if (!cur.empty() && cur.back() != '/') cur += '/';
    cur += c;
    // An existing plain file gives EEXIST too, so the stat at the end checks that the result is a
    // folder.
    if (mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) {
      if (err) *err = "cannot create " + cur + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(host_path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (err) *err = host_path + " is not a folder";
    return false;
  }
  return true;
}

// The handset path of a host path inside the root folder, or false.
bool HandsetPathOf(const std::string& host_path, std::string* out) {
  std::string root;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    root = g_root;
  }
  // With root /srv/h, "/srv/h/data" gives "/data" and "/srv/h" gives "/"; "/srv/hx" passes this
  // prefix test but fails the slash check below. The comparison is by text, without resolving
  // links.
  if (root.empty() || host_path.compare(0, root.size(), root) != 0) return false;
  if (host_path.size() == root.size()) {
    *out = "/";
    return true;
  }
  if (host_path[root.size()] != '/') return false;
  *out = host_path.substr(root.size());
  return true;
}

bool FillPinned(int dir, const std::string& name, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // A socket address holds 108 bytes on Linux, and naming the folder by its descriptor keeps deep
  // paths within that. With descriptor 7 the prefix takes 23 characters, leaving 84 for the name
  // and one for the terminator.
  const int n = std::snprintf(addr->sun_path, sizeof addr->sun_path, "/proc/thread-self/fd/%d/%s", dir,
                              name.c_str());
  if (n < 0 || static_cast<size_t>(n) >= sizeof addr->sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  return true;
}

int SocketCall(int fd, std::string_view handset_path, bool bind_it) {
  std::string name;
  const int dir = ParentOf(handset_path, &name);
  if (dir < 0) return -1;
  sockaddr_un addr;
  int rc = -1;
  if (FillPinned(dir, name, &addr)) {
    const auto* sa = reinterpret_cast<const sockaddr*>(&addr);
    rc = bind_it ? bind(fd, sa, sizeof addr) : connect(fd, sa, sizeof addr);
  }
  // The folder must stay open through the call, because the address refers to it by descriptor
  // number.
  Drop(dir);
  return rc;
}

}  // namespace

bool MakeDirs(const std::string& host_path, unsigned mode, std::string* err) {
  std::string handset;
  // A host path inside the root goes the handset way, where links leading out are refused; other
  // paths, and calls made before SetRoot, use plain mkdir.
  if (HandsetPathOf(host_path, &handset)) return MakeFolders(handset, mode, err);
  return MakeHostDirs(host_path, mode, err);
}

namespace {

// The root folder given, made absolute against the working directory.
bool AbsoluteRoot(const std::string& dir, std::string* abs, std::string* err) {
  if (dir.empty()) {
    if (err) *err = "empty root folder";
    return false;
  }
  *abs = dir;
  if (dir[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
      if (err) *err = std::string("getcwd: ") + std::strerror(errno);
      return false;
    }
    *abs = std::string(cwd) + "/" + dir;
  }
  return true;
}

}  // namespace

bool SetRoot(const std::string& dir, std::string* err) {
  std::string abs;
  if (!AbsoluteRoot(dir, &abs, err)) return false;
  if (!MakeHostDirs(abs, 0755, err)) return false;
  char real[PATH_MAX];
  // Resolved first, so that a link to / is caught by the next test and g_root holds an absolute
  // path without links or "..".
  if (!realpath(abs.c_str(), real)) {
    if (err) *err = "cannot resolve " + abs + ": " + std::strerror(errno);
    return false;
  }
  // The host's own "/" would map every handset path onto the host.
  if (std::strcmp(real, "/") == 0) {
    if (err) *err = "the host's / cannot be the root folder";
    return false;
  }
  if (access(real, W_OK | X_OK) != 0) {
    if (err) *err = std::string("root folder ") + real + " is not writable";
    return false;
  }
  const int fd = open(real, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (err) *err = std::string("cannot open ") + real + ": " + std::strerror(errno);
    return false;
  }
  {
    std::lock_guard<std::mutex> lk(g_mu);
    if (g_root_fd < 0) {
      g_root_fd = fd;
    } else {
      // dup3 puts the new folder behind the existing number in one step, so a caller that already
      // took the number from RootFd does not find it closed in between. fd is then a spare.
      dup3(fd, g_root_fd, O_CLOEXEC);
      close(fd);
    }
    g_root = real;
  }
  // Must run after the lock is released, as reading the file calls RootFd, which takes g_mu, and
  // after g_root is set, as the file lies under the root.
  LoadFlashSize();
  return true;
}

bool ResolveRoot(const std::string& dir, std::string* out, std::string* err) {
  std::string abs;
  if (!AbsoluteRoot(dir, &abs, err)) return false;
  // The longest leading part that exists, resolved; the rest as written.
  std::deque<std::string> parts = Split(abs);
  // Creates nothing on disk. If /srv links to /mnt/s and /srv/a does not exist, "/srv/a/b" leaves
  // srv in parts and a, b in rest, and the result is /mnt/s/a/b.
  std::deque<std::string> rest;
  char real[PATH_MAX];
  for (;;) {
    std::string prefix;
    for (const auto& p : parts) prefix += "/" + p;
    if (prefix.empty()) prefix = "/";
    if (realpath(prefix.c_str(), real) != nullptr) break;
    // Just ENOENT moves another name to the tail; errors such as a link loop or denied access end
    // the search.
    if (errno != ENOENT || parts.empty()) {
      if (err) *err = "cannot create " + abs + ": " + std::strerror(errno);
      return false;
    }
    rest.push_front(parts.back());
    parts.pop_back();
  }
  std::string tail;
  for (const auto& r : rest) tail += "/" + r;
  std::string result = real;
  for (auto c : Normalise(tail)) {
    if (result.back() != '/') result += '/';
    result += c;
  }
  *out = result;
  return true;
}

bool HasRoot() {
  std::lock_guard<std::mutex> lk(g_mu);
  return !g_root.empty();
}

const std::string& Root() {
  std::lock_guard<std::mutex> lk(g_mu);
  return g_root;  // set once at start, before other threads run
}

std::string Map(std::string_view handset_path) {
  // The result is built by text alone, without looking at the disk, and Describe uses it for
  // messages. Opens go through Locate instead.
  if (handset_path.empty() || handset_path[0] != '/') return std::string(handset_path);
  // Without a root folder nothing may reach the host: paths under
  // /dev/null cannot be opened or created.
  std::string out = HasRoot() ? Root() : std::string("/dev/null/no-root");
  for (auto c : Normalise(handset_path)) {
    out += '/';
    out += c;
  }
  if (out.empty()) out = "/";
  return out;
}

bool MakeLayout(std::string* err) {
  if (!HasRoot()) {
    if (err) *err = "no root folder";
    return false;
  }
  for (const auto& d : kLayout) {
    // The mode is applied to folders that already existed as well. Folders made on the way, such
    // as /var for /var/log, keep mkdir's mode less the umask.
    const int path_fd = MakeFoldersFd(d.path, d.mode);
    // mkdir applies the umask; the layout's modes are exact (/tmp is 01777).
    const int fd = path_fd < 0 ? -1 : openat(path_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // fchmod does not accept an O_PATH descriptor, hence the second open for reading.
    const bool ok = fd >= 0 && fchmod(fd, d.mode) == 0;
    const int e = errno;
    Drop(fd);
    Drop(path_fd);
    if (!ok) {
      if (err) {
        *err = "cannot prepare " + Describe(d.path) + ": " +
               (e == EXDEV ? std::string("a link in it leads out of the root folder") : std::strerror(e));
      }
      return false;
    }
  }
  return true;
}

int Open(std::string_view handset_path, int flags, mode_t mode) {
  Target t;
  if (!Locate(handset_path, &t)) return -1;
  return OpenUnder(t.base, t.rel, flags, mode);
}

int OpenDir(std::string_view handset_path) { return Open(handset_path, O_RDONLY | O_DIRECTORY); }

int OpenParent(std::string_view handset_path, std::string* name) { return ParentOf(handset_path, name); }

int Stat(std::string_view handset_path, struct stat* st) {
  // O_PATH needs no read permission on the file and does not wait on a FIFO. A link at the end is
  // followed, so st describes its target.
  const int fd = Open(handset_path, O_PATH);
  if (fd < 0) return -1;
  const int rc = fstat(fd, st);
  Drop(fd);
  return rc;
}

int Lstat(std::string_view handset_path, struct stat* st) {
  std::string name;
  const int dir = ParentOf(handset_path, &name);
  if (dir < 0) {
    // "/" and paths ending in "..": the folder itself.
    if (errno != EINVAL) return -1;
    return Stat(handset_path, st);
  }
  const int rc = fstatat(dir, name.c_str(), st, AT_SYMLINK_NOFOLLOW);
  Drop(dir);
  return rc;
}

namespace {

// Runs `call` on the folder of a handset path and its last name. A path
// with no last name ("/", or one ending in "..") fails with `no_name`
// (or as its resolution failed, when that is 0).
template <typename Call>
int AtParent(std::string_view handset_path, int no_name, Call call) {
  std::string name;
  const int dir = ParentOf(handset_path, &name);
  // Making "/" thus reports EEXIST and removing it as a folder EBUSY, while Unlink passes 0 and
  // keeps EINVAL.
  if (dir < 0) return errno == EINVAL && no_name != 0 ? Fail(no_name) : -1;
  const int rc = call(dir, name.c_str());
  Drop(dir);
  return rc;
}

}  // namespace

int MakeDir(std::string_view handset_path, mode_t mode) {
  return AtParent(handset_path, EEXIST, [mode](int dir, const char* name) { return mkdirat(dir, name, mode); });
}

bool MakeFolders(std::string_view handset_path, mode_t mode, std::string* err) {
  const int fd = MakeFoldersFd(handset_path, mode);
  if (fd < 0) {
    if (err) *err = "cannot create " + Describe(handset_path) + ": " + std::strerror(errno);
    return false;
  }
  Drop(fd);
  return true;
}

int Unlink(std::string_view handset_path) {
  return AtParent(handset_path, 0, [](int dir, const char* name) { return unlinkat(dir, name, 0); });
}

int RemoveDir(std::string_view handset_path) {
  return AtParent(handset_path, EBUSY, [](int dir, const char* name) { return unlinkat(dir, name, AT_REMOVEDIR); });
}

int Rename(std::string_view from, std::string_view to) {
  std::string from_name, to_name;
  const int from_dir = ParentOf(from, &from_name);
  if (from_dir < 0) return errno == EINVAL ? Fail(EBUSY) : -1;
  const int to_dir = ParentOf(to, &to_name);
  if (to_dir < 0) {
    const int e = errno == EINVAL ? EBUSY : errno;
    Drop(from_dir);
    return Fail(e);
  }
  // Both folders are held open, so the rename acts on the ones found above even if the paths to
  // them change in between.
  const int rc = renameat(from_dir, from_name.c_str(), to_dir, to_name.c_str());
  Drop(from_dir);
  Drop(to_dir);
  return rc;
}

int Mkfifo(std::string_view handset_path, mode_t mode) {
  return AtParent(handset_path, EEXIST, [mode](int dir, const char* name) { return mkfifoat(dir, name, mode); });
}

int ReadFile(std::string_view handset_path, std::string* out, size_t limit) {
  // O_NONBLOCK keeps the open from waiting for a writer on a FIFO, and O_NOCTTY keeps a terminal
  // from becoming the controlling one.
  const int fd = Open(handset_path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  out->clear();
  char buf[4096];
  // Reading stops at limit bytes and still returns 0. *out is untouched if the open fails and
  // holds the part read so far if a read fails.
  while (out->size() < limit) {
    const ssize_t n = read(fd, buf, std::min(sizeof buf, limit - out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Drop(fd);
      return -1;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return 0;
}

int ReplaceFile(std::string_view handset_path, std::string_view data, mode_t mode, bool sync) {
  // Writes a temporary file beside the target and renames it over, so a reader opens either the
  // old content or the complete new one. It must be in the same folder, as rename does not cross
  // file systems. A link at the target name is replaced, not followed.
  std::string name;
  int dir = ParentOf(handset_path, &name);
  if (dir < 0 && errno == ENOENT) {
    // "/data/x/y" gives "/data/x/". A bare "y" gives an empty parent, since npos + 1 wraps to 0,
    // and "." then stands for it.
    std::string_view parent = handset_path.substr(0, handset_path.find_last_of('/') + 1);
    const int made = MakeFoldersFd(parent.empty() ? std::string_view(".") : parent, 0755);
    if (made < 0) return -1;
    Drop(made);
    dir = ParentOf(handset_path, &name);
  }
  if (dir < 0) return -1;
  static std::mutex rng_mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 16; ++tries) {
    char suffix[24];
    {
      std::lock_guard<std::mutex> lk(rng_mu);
      std::snprintf(suffix, sizeof suffix, ".%012llx",
                    static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    }
    tmp = name + suffix;
    // O_EXCL makes a taken name fail with EEXIST, and the loop draws another, up to 16 times. The
    // file starts as 0600 and gets its final mode from fchmod, which ignores the umask.
    fd = openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    Drop(dir);
    return -1;
  }
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // With sync the data is flushed before the rename, so the name does not move to content that has
  // yet to reach the disk.
  ok = ok && (!sync || fsync(fd) == 0);
  // Saved now because close and the cleanup below may change errno; it is used just when ok is
  // false.
  int e = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) unlinkat(dir, tmp.c_str(), 0);
  Drop(dir);
  if (!ok) return Fail(e);
  return 0;
}

int BindSocket(int fd, std::string_view handset_path) { return SocketCall(fd, handset_path, true); }

int ConnectSocket(int fd, std::string_view handset_path) { return SocketCall(fd, handset_path, false); }

PinnedPath::PinnedPath(std::string_view handset_path) {
  // path_ names the folder by its descriptor, so it is valid just while this object lives. On
  // failure dir_ is negative, error_ keeps errno and path_ is not set.
  dir_ = ParentOf(handset_path, &name_);
  if (dir_ < 0) {
    error_ = errno;
    return;
  }
  path_ = "/proc/thread-self/fd/" + std::to_string(dir_) + "/" + name_;
}

PinnedPath::~PinnedPath() { Drop(dir_); }

namespace testing {
// OpenUnder reads the switch on each call, so it takes effect at the next open.
void ForceComponentWalk(bool on) { g_force_walk.store(on); }
}  // namespace testing

namespace {
std::atomic<uint64_t> g_flash_size{0};

// The blocks the regular files under the folder (opened beneath it, links
// not followed) take.
uint64_t UsedUnder(int dir_fd) {
  // fdopendir takes over dir_fd and closedir later closes it; after a failed fdopendir it has to
  // be closed by hand.
  DIR* d = fdopendir(dir_fd);
  if (d == nullptr) {
    close(dir_fd);
    return 0;
  }
  uint64_t used = 0;
  while (const dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st {};
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      // Rounds up to whole blocks: one byte takes a full block, an empty file none. Folders and
      // links add nothing of their own.
      used += (static_cast<uint64_t>(st.st_size) + kFlashBlockBytes - 1) / kFlashBlockBytes * kFlashBlockBytes;
    } else if (S_ISDIR(st.st_mode)) {
      const int sub = openat(dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      // The nested call owns sub and closes it, so one descriptor stays open per level of depth.
      if (sub >= 0) used += UsedUnder(sub);
    }
  }
  closedir(d);
  return used;
}
}  // namespace

void SetFlashSize(uint64_t bytes) {
  // The size in memory changes even without a root folder or when the write fails. 0 is stored by
  // removing the file, and a missing file loads as 0.
  g_flash_size = bytes;
  if (!HasRoot()) return;
  if (bytes == 0) {
    Unlink(kFlashFile);
  } else if (ReplaceFile(kFlashFile, std::to_string(bytes) + "\n", 0644) != 0) {
    std::fprintf(stderr, "board: cannot write %s: %s\n", kFlashFile, std::strerror(errno));
  }
}

uint64_t FlashSize() { return g_flash_size.load(); }

void LoadFlashSize() {
  std::string text;
  uint64_t bytes = 0;
  // 32 bytes are enough for the longest 64-bit number, 20 digits, and a line end. Text such as
  // "4096k", or a value above kMaxFlashBytes, leaves bytes at 0.
  if (ReadFile(kFlashFile, &text, 32) == 0) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    // Digits and an optional line end; anything else is no flash.
    if (errno == 0 && end != text.c_str() && (*end == '\0' || std::strcmp(end, "\n") == 0) && text[0] != '-' &&
        v <= kMaxFlashBytes)
      bytes = v;
  }
  g_flash_size = bytes;
}
uint64_t FlashUsedBytes() {
  const int fd = OpenDir("/data");
  // UsedUnder takes over fd. If /data cannot be opened, as before SetRoot, the answer is 0.
  return fd < 0 ? 0 : UsedUnder(fd);
}

}  // namespace plat::fs
