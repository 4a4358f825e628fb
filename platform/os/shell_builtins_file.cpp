// The shell's file builtins: echo, cat, mkdir, rm, cp, mv, touch, sync.
// Every path resolves inside the root folder; /proc/uptime comes from the
// uptime source the board installs.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/os/shell_builtins.h"
#include "platform/os/shell_support.h"

namespace plat::os {
namespace shell {
namespace {

const auto g_start = std::chrono::steady_clock::now();

std::mutex g_uptime_mu;
std::function<double()> g_uptime;

// Seconds since start, from the installed source or this process's start.
double Uptime() {
  std::function<double()> src;
  {
    std::lock_guard<std::mutex> lk(g_uptime_mu);
    src = g_uptime;
  }
  return src ? src() : std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start).count();
}

int Echo(const std::vector<std::string>& args, Io& io) {
  size_t i = 0;
  bool newline = true;
  if (!args.empty() && args[0] == "-n") {
    newline = false;
    i = 1;
  }
  for (size_t k = i; k < args.size(); ++k) {
    if (k > i) io.out += ' ';
    io.out += args[k];
  }
  if (newline) io.out += '\n';
  return 0;
}

int Cat(const std::vector<std::string>& args, Io& io) {
  if (args.empty()) {
    io.err += "cat: reading standard input is not supported\n";
    return 1;
  }
  int status = 0;
  for (const auto& a : args) {
    if (!a.empty() && a[0] == '/' && Normal(a) == "/proc/uptime") {
      const double up = Uptime();
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f %.2f\n", up, up);
      io.out += buf;
      continue;
    }
    int fd = fs::Open(a, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      fd = -1;
      errno = EISDIR;
    }
    if (fd < 0 || !ReadAll(fd, &io.out)) {
      io.err += "cat: " + a + ": " + Err(errno) + "\n";
      status = 1;
    }
    if (fd >= 0) close(fd);
  }
  return status;
}

int Mkdir(const std::vector<std::string>& args, Io& io) {
  std::string flags;
  std::vector<std::string> dirs;
  if (!Flags(args, "mkdir", "p", &flags, &dirs, io)) return 1;
  if (dirs.empty()) {
    io.err += "mkdir: missing operand\n";
    return 1;
  }
  const bool parents = flags.find('p') != std::string::npos;
  int status = 0;
  for (const auto& d : dirs) {
    errno = 0;
    bool ok = parents ? fs::MakeFolders(d, 0777, nullptr) : fs::MakeDir(d, 0777) == 0;
    if (!ok) {
      io.err += "mkdir: can't create directory '" + d + "': " + Err(errno ? errno : ENOTDIR) + "\n";
      status = 1;
    }
  }
  return status;
}

// Removes a tree without following links. 0, or the first errno.
int RemoveAt(int dirfd, const char* name) {
  struct stat st {};
  if (fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dirfd, name, 0) == 0 ? 0 : errno;
  int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int e = errno;
    close(fd);
    return e;
  }
  int first = 0;
  while (dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    int r = RemoveAt(fd, e->d_name);
    if (r != 0 && first == 0) first = r;
  }
  closedir(dir);
  if (first != 0) return first;
  return unlinkat(dirfd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

int Rm(const std::vector<std::string>& args, Io& io) {
  std::string flags;
  std::vector<std::string> paths;
  if (!Flags(args, "rm", "frR", &flags, &paths, io)) return 1;
  const bool force = flags.find('f') != std::string::npos;
  const bool recursive = flags.find_first_of("rR") != std::string::npos;
  if (paths.empty()) {
    if (force) return 0;
    io.err += "rm: missing operand\n";
    return 1;
  }
  int status = 0;
  for (const auto& p : paths) {
    std::string host = fs::Map(p);
    std::string base = BaseName(p);
    if (IsRootFolder(host) || base == "." || base == "..") {
      io.err += "rm: refusing to remove '" + p + "'\n";
      status = 1;
      continue;
    }
    struct stat st {};
    if (fs::Lstat(p, &st) != 0) {
      if (!(force && errno == ENOENT)) {
        io.err += "rm: can't remove '" + p + "': " + Err(errno) + "\n";
        status = 1;
      }
      continue;
    }
    int e = 0;
    std::string name;
    const int dir = S_ISDIR(st.st_mode) && !recursive ? -1 : fs::OpenParent(p, &name);
    if (S_ISDIR(st.st_mode) && !recursive)
      e = EISDIR;
    else if (dir < 0)
      e = errno;
    else
      e = RemoveAt(dir, name.c_str());
    if (dir >= 0) close(dir);
    if (e != 0) {
      io.err += "rm: can't remove '" + p + "': " + Err(e) + "\n";
      status = 1;
    }
  }
  return status;
}

// The destination of cp and mv: inside DST when it is a folder.
std::string Destination(const std::string& src, const std::string& dst) {
  struct stat st {};
  if (fs::Stat(dst, &st) == 0 && S_ISDIR(st.st_mode)) return dst + "/" + BaseName(src);
  return dst;
}

bool TwoOperands(const std::vector<std::string>& args, const char* name, Io& io) {
  for (const auto& a : args) {
    if (a.size() > 1 && a[0] == '-') {
      io.err += std::string(name) + ": invalid option -- '" + a.substr(1) + "'\n";
      return false;
    }
  }
  if (args.size() != 2) {
    io.err += std::string("usage: ") + name + " SRC DST\n";
    return false;
  }
  return true;
}

int Cp(const std::vector<std::string>& args, Io& io) {
  if (!TwoOperands(args, "cp", io)) return 1;
  const std::string& src = args[0];
  struct stat ss {};
  if (fs::Stat(src, &ss) != 0) {
    io.err += "cp: can't stat '" + args[0] + "': " + Err(errno) + "\n";
    return 1;
  }
  if (S_ISDIR(ss.st_mode)) {
    io.err += "cp: omitting directory '" + args[0] + "'\n";
    return 1;
  }
  const std::string dst = Destination(src, args[1]);
  struct stat ds {};
  if (fs::Stat(dst, &ds) == 0 && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
    io.err += "cp: '" + args[0] + "' and '" + args[1] + "' are the same file\n";
    return 1;
  }
  int in = fs::Open(src, O_RDONLY | O_NOCTTY);
  if (in < 0) {
    io.err += "cp: can't open '" + args[0] + "': " + Err(errno) + "\n";
    return 1;
  }
  std::string data;
  bool ok = ReadAll(in, &data);
  int e = errno;
  close(in);
  if (!ok) {
    io.err += "cp: read error: " + Err(e) + "\n";
    return 1;
  }
  int out = fs::Open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, ss.st_mode & 0777);
  if (out < 0) {
    io.err += "cp: can't create '" + args[1] + "': " + Err(errno) + "\n";
    return 1;
  }
  ok = WriteAll(out, data);
  e = errno;
  if (close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    io.err += "cp: write error: " + Err(e) + "\n";
    return 1;
  }
  return 0;
}

int Mv(const std::vector<std::string>& args, Io& io) {
  if (!TwoOperands(args, "mv", io)) return 1;
  const std::string& src = args[0];
  if (IsRootFolder(fs::Map(src))) {
    io.err += "mv: can't move '" + args[0] + "'\n";
    return 1;
  }
  struct stat ss {};
  if (fs::Lstat(src, &ss) != 0) {
    io.err += "mv: can't stat '" + args[0] + "': " + Err(errno) + "\n";
    return 1;
  }
  const std::string dst = Destination(src, args[1]);
  if (fs::Rename(src, dst) != 0) {
    io.err += "mv: can't rename '" + args[0] + "': " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

int Touch(const std::vector<std::string>& args, Io& io) {
  if (args.empty()) {
    io.err += "touch: missing operand\n";
    return 1;
  }
  int status = 0;
  for (const auto& a : args) {
    // The times are set through the descriptor's own /proc entry, which
    // needs only ownership, as touch does.
    int fd = fs::Open(a, O_PATH);
    if (fd >= 0) {
      const std::string self = "/proc/thread-self/fd/" + std::to_string(fd);
      const int rc = utimensat(AT_FDCWD, self.c_str(), nullptr, 0);
      const int e = errno;
      close(fd);
      if (rc == 0) continue;
      errno = e;
      fd = -1;
    } else if (errno == ENOENT) {
      fd = fs::Open(a, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
    }
    if (fd < 0) {
      io.err += "touch: " + a + ": " + Err(errno) + "\n";
      status = 1;
      continue;
    }
    close(fd);
  }
  return status;
}

int Sync(const std::vector<std::string>&, Io&) {
  if (!fs::HasRoot()) return 0;
  int fd = fs::OpenDir("/");
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
  return 0;
}

constexpr Builtin kFileBuiltins[] = {
    {"echo", Echo}, {"cat", Cat},     {"mkdir", Mkdir}, {"rm", Rm},
    {"cp", Cp},     {"mv", Mv},       {"touch", Touch}, {"sync", Sync},
};

}  // namespace

std::span<const Builtin> FileBuiltins() { return kFileBuiltins; }

}  // namespace shell

void SetUptimeSource(std::function<double()> source) {
  std::lock_guard<std::mutex> lk(shell::g_uptime_mu);
  shell::g_uptime = std::move(source);
}

}  // namespace plat::os
