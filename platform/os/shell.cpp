// The handset's /bin/sh: one simple command per line, parsed here, with
// each known command emulated or confined to the root folder. No host
// program is ever run.
#include <dirent.h>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

// Set during static initialization; cat measures /proc/uptime from here while no uptime source is
// installed.
const auto g_start = std::chrono::steady_clock::now();

// Guards the history and both hooks. The hooks are copied out under it and called after it is
// released.
std::mutex g_mu;
std::deque<std::string> g_history;
constexpr size_t kHistoryKept = 256;
std::function<double()> g_uptime;
DeviceWriteHook g_device_write;

// ---- parsing ----

struct Redirect {
  // Parse lets through just 1 and 2, and RunCommand relies on that when it uses the number as an
  // index into its sinks.
  int fd = 1;
  bool append = false;
  std::string target;
};

struct Command {
  // Words after quote removal and pattern expansion. Empty for a blank line or one that holds
  // nothing but redirections.
  std::vector<std::string> argv;
  std::vector<Redirect> redirects;
};

// RunCommand turns kUnsupported into status 127 and kSyntax into status 2.
enum class ParseResult { kOk, kUnsupported, kSyntax };

// A character with its quoting remembered, so that after the quotes are gone a quoted "*" stays
// literal and a quoted "2" before ">" stays an argument.
struct Ch {
  char c;
  bool quoted;
};

bool IsGlobChar(char c) { return c == '*' || c == '?' || c == '['; }

// "$x", "${", "$(", "$?"...: an expansion we do not do. A lone "$" is
// literal, as in sh.
bool IsExpansion(const std::string& s, size_t i) {
  // A "$" at the end of the line has nothing to expand.
  if (i + 1 >= s.size()) return false;
  char n = s[i + 1];
  return std::isalnum(static_cast<unsigned char>(n)) || std::strchr("_{(@*#?!$-", n) != nullptr;
}

// The handset path with "." and ".." resolved (".." stops at the top).
std::string Normal(const std::string& p) {
  // Works on the text alone, without looking at links: "/a/./b/../c//" collects a, drops b again,
  // adds c and gives "/a/c". An empty path gives "/".
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < p.size()) {
    while (i < p.size() && p[i] == '/') ++i;
    size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string c = p.substr(i, j - i);
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!c.empty() && c != ".") {
      parts.push_back(c);
    }
    i = j;
  }
  std::string out;
  for (auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

// glob's folder access for patterns under the root folder: the host paths
// it builds are taken back to handset paths and resolved as fs resolves.
std::string GlobHandsetPath(const char* host) {
  const std::string& root = fs::Root();
  std::string p = host ? host : "";
  if (root.empty() || p.compare(0, root.size(), root) != 0) return "/dev/null/no-root";
  p = p.substr(root.size());
  return p.empty() ? "/" : p;
}

void* GlobOpenDir(const char* host) {
  const int fd = fs::OpenDir(GlobHandsetPath(host));
  if (fd < 0) return nullptr;
  DIR* d = fdopendir(fd);
  // fdopendir takes over the descriptor on success, and GlobCloseDir then closes it; on failure it
  // is still ours to close.
  if (d == nullptr) close(fd);
  return d;
}

void GlobCloseDir(void* d) { closedir(static_cast<DIR*>(d)); }

dirent* GlobReadDir(void* d) { return readdir(static_cast<DIR*>(d)); }

int GlobStat(const char* host, struct stat* st) { return fs::Stat(GlobHandsetPath(host), st); }

int GlobLstat(const char* host, struct stat* st) { return fs::Lstat(GlobHandsetPath(host), st); }

// Expands an unquoted pattern inside the root folder; no match keeps the
// word, as sh does.
void Expand(const std::vector<Ch>& word, std::vector<std::string>* argv) {
  // Two forms of the word are built: text is what the command sees if nothing matches, pattern is
  // what glob gets. For "*"* with the first star quoted, text is ** and pattern is \**, which
  // matches names beginning with a star.
  std::string text;
  std::string pattern;
  bool glob_word = false;
  for (const Ch& ch : word) {
    text += ch.c;
    if (ch.quoted && (IsGlobChar(ch.c) || ch.c == '\\')) pattern += '\\';
    if (!ch.quoted && IsGlobChar(ch.c)) glob_word = true;
    pattern += ch.c;
  }
  if (!glob_word) {
    argv->push_back(text);
    return;
  }
  const bool absolute = !pattern.empty() && pattern[0] == '/';
  const std::string root = fs::HasRoot() ? fs::Root() : std::string();
  // Without a root folder an absolute pattern would list the host's own folders, so the word is
  // passed on as written.
  if (absolute && root.empty()) {
    argv->push_back(text);
    return;
  }
  glob_t g{};
  std::string host_pattern = pattern;
  if (absolute) {
    // The root folder's own name is matched literally.
    host_pattern.clear();
    for (char c : root) {
      if (IsGlobChar(c) || c == '\\') host_pattern += '\\';
      host_pattern += c;
    }
    // Relies on fs::Map putting the root's name in front: cutting root.size() characters leaves
    // the pattern's own part, which follows the escaped root.
    host_pattern += fs::Map(pattern).substr(root.size());
    // With GLOB_ALTDIRFUNC, glob reads folders through these five functions, so links met on the
    // way are resolved by fs and not by the host.
    g.gl_opendir = GlobOpenDir;
    g.gl_closedir = GlobCloseDir;
    g.gl_readdir = GlobReadDir;
    g.gl_stat = GlobStat;
    g.gl_lstat = GlobLstat;
  }
  const int glob_flags = absolute ? GLOB_ALTDIRFUNC : 0;
  // An error and an empty result are treated alike. glob may have allocated before failing, so its
  // result is freed here too.
  if (glob(host_pattern.c_str(), glob_flags, nullptr, &g) != 0 || g.gl_pathc == 0) {
    globfree(&g);
    argv->push_back(text);
    return;
  }
  for (size_t i = 0; i < g.gl_pathc; ++i) {
    std::string m = g.gl_pathv[i];
    if (absolute) {
      // Matches come back as host paths; the root's name is cut off so that the command sees
      // handset paths: "/tmp/r/etc/a" becomes "/etc/a" under the root "/tmp/r".
      if (m.compare(0, root.size(), root) != 0) continue;
      m = m.substr(root.size());
      if (m.empty()) m = "/";
    }
    argv->push_back(m);
  }
  globfree(&g);
}

// Scans the line once, collecting one word at a time; a blank, a ">" or the end of the line closes
// it. On failure *what names the offending part, and cmd may already hold the words before it.
ParseResult Parse(const std::string& line, Command* cmd, std::string* what) {
  std::vector<Ch> word;
  bool in_word = false;
  bool pending = false;  // a redirection waits for its target
  Redirect redir;

  // Ends the current word as a redirection target or as an argument. A target is taken literally,
  // without pattern expansion. The test is on in_word and not on the word's length, so that ''
  // still yields an empty argument.
  auto finish = [&]() {
    if (!in_word) return;
    if (pending) {
      std::string t;
      for (const Ch& ch : word) t += ch.c;
      redir.target = t;
      cmd->redirects.push_back(redir);
      pending = false;
    } else {
      Expand(word, &cmd->argv);
    }
    word.clear();
    in_word = false;
  };
  auto unsupported = [&](const std::string& w) {
    *what = w;
    return ParseResult::kUnsupported;
  };

  const size_t n = line.size();
  size_t i = 0;
  while (i < n) {
    char c = line[i];
    if (c == ' ' || c == '\t') {
      finish();
      ++i;
      continue;
    }
    // Line breaks and the operators below are refused just outside quotes; the quoted branches
    // further down consume their text before it gets here.
    if (c == '\n') return unsupported("newline");
    if (c == ';') return unsupported(";");
    if (c == '&') return unsupported(i + 1 < n && line[i + 1] == '&' ? "&&" : "&");
    if (c == '|') return unsupported(i + 1 < n && line[i + 1] == '|' ? "||" : "|");
    if (c == '`') return unsupported("`");
    if (c == '<' || c == '(' || c == ')') return unsupported(std::string(1, c));
    if (c == '$' && IsExpansion(line, i)) return unsupported("$");
    // A "#" inside a word is an ordinary character: "a#b" is one word.
    if (c == '#' && !in_word) break;  // comment
    if (c == '>') {
      int fd = 1;
      // Unquoted digits directly before ">" name the descriptor. "echo 2>f" redirects descriptor
      // 2, while "echo a2>f" and "echo 2 >f" send the word to f through descriptor 1.
      bool digits = in_word && !word.empty();
      for (const Ch& ch : word) digits = digits && !ch.quoted && std::isdigit(static_cast<unsigned char>(ch.c));
      if (digits) {
        // Other descriptors, as in "3>" or "10>", are refused and not taken for arguments.
        if (word.size() != 1 || (word[0].c != '1' && word[0].c != '2')) {
          std::string fd_word;
          for (const Ch& ch : word) fd_word += ch.c;
          return unsupported(fd_word + ">");
        }
        fd = word[0].c - '0';
        word.clear();
        in_word = false;
      } else {
        finish();
      }
      // The previous redirection got no target before this one began, as in "> >f" or "> 2>f".
      if (pending) {
        *what = "unexpected redirection";
        return ParseResult::kSyntax;
      }
      ++i;
      bool append = i < n && line[i] == '>';
      if (append) ++i;
      // Duplicating a descriptor, as in "2>&1", and forced overwriting with ">|" are not emulated.
      if (i < n && (line[i] == '&' || line[i] == '|')) return unsupported(std::string(">") + line[i]);
      redir = Redirect{fd, append, ""};
      pending = true;
      continue;
    }
    // Set before the quotes are looked at, so that a pair with nothing between them counts as a
    // word.
    in_word = true;
    if (c == '\'') {
      size_t close = line.find('\'', i + 1);
      if (close == std::string::npos) {
        *what = "unterminated quoted string";
        return ParseResult::kSyntax;
      }
      // Nothing is special between single quotes, so backslashes and "$" are taken as they are.
      for (size_t k = i + 1; k < close; ++k) word.push_back({line[k], true});
      i = close + 1;
      continue;
    }
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < n) {
        char d = line[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        if (d == '`') return unsupported("`");
        if (d == '$' && IsExpansion(line, i)) return unsupported("$");
        // Between double quotes a backslash escapes only these characters; before others it stays,
        // so "\t" remains two characters. A backslash and a line break both vanish, joining the
        // lines.
        if (d == '\\' && i + 1 < n && std::strchr("$`\"\\\n", line[i + 1])) {
          if (line[i + 1] != '\n') word.push_back({line[i + 1], true});
          i += 2;
          continue;
        }
        word.push_back({d, true});
        ++i;
      }
      if (!closed) {
        *what = "unterminated quoted string";
        return ParseResult::kSyntax;
      }
      continue;
    }
    if (c == '\\') {
      // Outside quotes the backslash makes the next character literal, whatever it is. One at the
      // very end of the line stands for itself.
      if (i + 1 < n) {
        if (line[i + 1] != '\n') word.push_back({line[i + 1], true});
        i += 2;
      } else {
        word.push_back({c, true});
        ++i;
      }
      continue;
    }
    word.push_back({c, false});
    ++i;
  }
  // The last word has no blank after it to close it. If a redirection is still pending afterwards,
  // its target never came.
  finish();
  if (pending) {
    *what = "missing redirection target";
    return ParseResult::kSyntax;
  }
  return ParseResult::kOk;
}

// ---- running ----

struct Io {
  // Commands collect their output here instead of writing it; RunCommand delivers it once the
  // command has returned.
  std::string out;
  std::string err;
};

using Builtin = int (*)(const std::vector<std::string>& args, Io& io);

std::string Err(int e) { return std::strerror(e); }

bool WriteAll(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // write may take just part of the data, so the loop goes on from what was accepted. A result
    // of 0 counts as failure, as retrying it could loop forever.
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Appends to *out. After a read error the bytes read so far stay there, so cat shows the start of
// the file before its message.
bool ReadAll(int fd, std::string* out) {
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

bool IsRootFolder(const std::string& host) { return fs::HasRoot() && host == fs::Root(); }

// Trailing slashes are ignored: "/a/b/" gives "b". For "/" alone the result is empty.
std::string BaseName(const std::string& p) {
  std::string s = p;
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Leading "-xyz" words; "--" ends them. Unknown letters are an error.
bool Flags(const std::vector<std::string>& args, const char* name, const char* allowed,
           std::string* flags, std::vector<std::string>* operands, Io& io) {
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    // The first word that is not an option ends the scan, and a lone "-" counts as such a word.
    // "-rf x -v" gives the flags "rf" and the operands "x" and "-v".
    if (a.size() < 2 || a[0] != '-') break;
    for (size_t j = 1; j < a.size(); ++j) {
      if (!std::strchr(allowed, a[j])) {
        io.err += std::string(name) + ": invalid option -- '" + a[j] + "'\n";
        return false;
      }
      *flags += a[j];
    }
  }
  operands->assign(args.begin() + static_cast<long>(i), args.end());
  return true;
}

int Echo(const std::vector<std::string>& args, Io& io) {
  size_t i = 0;
  bool newline = true;
  // Recognized only as the first word and in exactly this form; other words beginning with "-" are
  // printed.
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
    // Answered from the emulated clock without opening a file. The path is normalized first, so
    // "/proc//uptime" is caught as well.
    if (!a.empty() && a[0] == '/' && Normal(a) == "/proc/uptime") {
      std::function<double()> src;
      {
        std::lock_guard<std::mutex> lk(g_mu);
        // Copied so that the source runs without g_mu and may call back into functions that take
        // it.
        src = g_uptime;
      }
      double up = src ? src()
                      : std::chrono::duration<double>(std::chrono::steady_clock::now() - g_start)
                            .count();
      char buf[64];
      // The second field of the real file is idle time; here it repeats the uptime to keep the
      // two-field format.
      std::snprintf(buf, sizeof buf, "%.2f %.2f\n", up, up);
      io.out += buf;
      continue;
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    int fd = fs::Open(a, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      fd = -1;
      // Set after close, which could otherwise replace it before the message below is built.
      errno = EISDIR;
    }
    // A failing file does not stop the rest; the status remembers it.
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
    // Cleared so that no stale error is reported: if the call fails and leaves errno at 0, the
    // message falls back to ENOTDIR.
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
  // O_NOFOLLOW makes the open fail if the name has become a link since it was examined.
  int fd = openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  // The stream owns fd from here on, so closedir ends both. fd must stay open until the children,
  // which are addressed relative to it, are gone.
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
    // The other entries are still removed after a failure; the folder itself is then left in place
    // and the first error is returned.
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
    // With -f an empty operand list counts as success.
    if (force) return 0;
    io.err += "rm: missing operand\n";
    return 1;
  }
  int status = 0;
  for (const auto& p : paths) {
    std::string host = fs::Map(p);
    std::string base = BaseName(p);
    // Refused even with -rf. The names "." and ".." are checked on the last part of the path, so
    // "/tmp/.." is caught too.
    if (IsRootFolder(host) || base == "." || base == "..") {
      io.err += "rm: refusing to remove '" + p + "'\n";
      status = 1;
      continue;
    }
    struct stat st {};
    if (fs::Lstat(p, &st) != 0) {
      // -f silences just a missing path; other errors are still reported.
      if (!(force && errno == ENOENT)) {
        io.err += "rm: can't remove '" + p + "': " + Err(errno) + "\n";
        status = 1;
      }
      continue;
    }
    int e = 0;
    std::string name;
    // OpenParent gives the folder that holds the entry and its last name, which RemoveAt needs. A
    // folder without -r never gets that far.
    const int dir = S_ISDIR(st.st_mode) && !recursive ? -1 : fs::OpenParent(p, &name);
    // dir is -1 here as well, but errno says nothing about this case, so it has to be tested
    // before dir < 0.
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
  // Moving "/a/x" to the existing folder "/b" gives "/b/x". Stat follows links, so a link to a
  // folder counts as one.
  if (fs::Stat(dst, &st) == 0 && S_ISDIR(st.st_mode)) return dst + "/" + BaseName(src);
  return dst;
}

bool TwoOperands(const std::vector<std::string>& args, const char* name, Io& io) {
  for (const auto& a : args) {
    // No options are supported, wherever they stand; a lone "-" passes as a file name.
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
  // Compares device and inode, which also finds hard links and links to the source. Opening the
  // destination with O_TRUNC would otherwise empty the source.
  if (fs::Stat(dst, &ds) == 0 && ds.st_dev == ss.st_dev && ds.st_ino == ss.st_ino) {
    io.err += "cp: '" + args[0] + "' and '" + args[1] + "' are the same file\n";
    return 1;
  }
  int in = fs::Open(src, O_RDONLY | O_NOCTTY);
  if (in < 0) {
    io.err += "cp: can't open '" + args[0] + "': " + Err(errno) + "\n";
    return 1;
  }
  // The whole source is read into memory before the destination is opened, so a read error leaves
  // the destination untouched.
  std::string data;
  bool ok = ReadAll(in, &data);
  int e = errno;
  close(in);
  if (!ok) {
    io.err += "cp: read error: " + Err(e) + "\n";
    return 1;
  }
  // The source's permission bits matter only when the file is created; an existing file keeps its
  // own. Set-user-ID and similar bits are not copied.
  int out = fs::Open(dst, O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, ss.st_mode & 0777);
  if (out < 0) {
    io.err += "cp: can't create '" + args[1] + "': " + Err(errno) + "\n";
    return 1;
  }
  ok = WriteAll(out, data);
  e = errno;
  // close can report a delayed write error. It runs in either case, but an earlier write error
  // keeps its own errno.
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
  // Lstat looks at a link itself, so a link whose target is missing can still be moved.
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
      // The null pointer sets both times to the current time.
      const int rc = utimensat(AT_FDCWD, self.c_str(), nullptr, 0);
      const int e = errno;
      close(fd);
      if (rc == 0) continue;
      // close may have changed errno, and the message below must show why setting the times
      // failed.
      errno = e;
      fd = -1;
    } else if (errno == ENOENT) {
      // Reached just for a missing file. Creating it sets its times, so nothing more is needed.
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
    // Flushes the file system that holds the root folder, not those of the whole host. Its result
    // is ignored, so the status is 0 either way.
    syncfs(fd);
    close(fd);
  }
  return 0;
}

// "/home/kvd.ko" and "libkvd.so" are the module "kvd".
std::string ModuleName(const std::string& arg) {
  std::string name = BaseName(arg);
  for (const char* suffix : {".ko", ".so"}) {
    size_t len = std::strlen(suffix);
    // Requiring a longer name keeps ".ko" from becoming empty, and the prefix test below does the
    // same for "lib". At most one suffix is cut: "a.ko.so" gives "a.ko".
    if (name.size() > len && name.compare(name.size() - len, len, suffix) == 0) {
      name.resize(name.size() - len);
      break;
    }
  }
  if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name = name.substr(3);
  return name;
}

int Insmod(const std::vector<std::string>& args, Io& io) {
  if (args.empty() || args[0].empty() || args[0][0] == '-') {
    io.err += "usage: insmod FILE [SYMBOL=VALUE]...\n";
    return 1;
  }
  std::string params;
  // The words after the file are joined again with single blanks, so "a=1" and "b=2" reach the
  // loader as "a=1 b=2".
  for (size_t i = 1; i < args.size(); ++i) {
    if (i > 1) params += ' ';
    params += args[i];
  }
  int rc = ModuleLoad(ModuleName(args[0]), params);
  // The module functions return the negative error number, hence -rc in the message; 0 and
  // positive results count as success.
  if (rc < 0) {
    io.err += "insmod: can't insert '" + args[0] + "': " + Err(-rc) + "\n";
    return 1;
  }
  return 0;
}

int Rmmod(const std::vector<std::string>& args, Io& io) {
  int status = 0;
  int names = 0;
  for (const auto& a : args) {
    if (!a.empty() && a[0] == '-') continue;  // -f, -w: no meaning here
    // Counts operands apart from options, so that "rmmod -f" alone gets the usage message.
    ++names;
    int rc = ModuleUnload(ModuleName(a));
    if (rc < 0) {
      io.err += "rmmod: can't unload module '" + a + "': " + Err(-rc) + "\n";
      status = 1;
    }
  }
  if (names == 0) {
    io.err += "usage: rmmod MODULE...\n";
    return 1;
  }
  return status;
}

int Hostname(const std::vector<std::string>& args, Io& io) {
  if (args.empty()) {
    // GetHostName caps the name at 64 characters, so this holds it with its terminator.
    char name[72];
    if (GetHostName(name, sizeof name) != 0) {
      io.err += "hostname: " + Err(errno) + "\n";
      return 1;
    }
    io.out += std::string(name) + "\n";
    return 0;
  }
  if (args.size() > 1 || args[0].empty() || args[0][0] == '-') {
    io.err += "usage: hostname [NAME]\n";
    return 1;
  }
  if (SetHostName(args[0].c_str(), args[0].size()) != 0) {
    io.err += "hostname: sethostname: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

int Reboot(const std::vector<std::string>&, Io& io) {
  if (RequestReboot() != 0) {
    io.err += "reboot: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

int Halt(const std::vector<std::string>&, Io& io) {
  if (RequestSystemStop() != 0) {
    io.err += "halt: " + Err(errno) + "\n";
    return 1;
  }
  return 0;
}

const std::map<std::string, Builtin>& Builtins() {
  // Each entry gets the words after the command name and returns the exit status. CommandWord uses
  // the same table to decide which full paths it shortens.
  static const std::map<std::string, Builtin> k = {
      {"echo", Echo},   {"cat", Cat},       {"mkdir", Mkdir},   {"rm", Rm},
      {"cp", Cp},       {"mv", Mv},         {"touch", Touch},   {"sync", Sync},
      {"insmod", Insmod}, {"rmmod", Rmmod}, {"hostname", Hostname},
      {"reboot", Reboot}, {"halt", Halt},   {"poweroff", Halt},
  };
  return k;
}

// Commands with a system-wide effect: recorded in the history, nothing done.
bool Emulated(const std::string& name) {
  static const char* const k[] = {"mount", "umount", "losetup", "ifconfig",
                                  "route", "setkey", "ping"};
  // Matched by its full path, because CommandWord strips the system's command folders and /home is
  // not one of them.
  if (name == "/home/setkey") return true;
  for (const char* c : k)
    if (name == c) return true;
  return false;
}

// "/sbin/reboot" is "reboot": the folders of the system's own commands.
std::string CommandWord(const std::string& argv0) {
  for (const char* dir : {"/bin/", "/sbin/", "/usr/bin/", "/usr/sbin/"}) {
    size_t len = std::strlen(dir);
    // The name must lie directly in the folder: "/bin/x/cat" is not shortened. An unknown command
    // keeps its path too, and is then reported as not found.
    if (argv0.size() > len && argv0.compare(0, len, dir) == 0 &&
        argv0.find('/', len) == std::string::npos) {
      std::string w = argv0.substr(len);
      if (Builtins().count(w) || Emulated(w)) return w;
    }
  }
  return argv0;
}

// Where one descriptor of the command goes.
struct Sink {
  // fd is open just for kFile. kDevice carries its path to the write hook, and kTerminal means
  // this process's own descriptor 1 or 2.
  enum Kind { kTerminal, kFile, kDevice, kNull } kind = kTerminal;
  int fd = -1;
  std::string path;  // handset path, for devices and messages
};

// Expects a path already through Normal; otherwise "/dev/../etc/x" would pass for a device.
bool IsDevicePath(const std::string& normal) {
  return normal.rfind("/dev/", 0) == 0 || normal.rfind("/proc/sys/", 0) == 0;
}

}  // namespace

// Parses the line, opens its redirections, runs the command into memory and then delivers both
// outputs. Status 127 means refused or not found, 2 a syntax error, and 1 also a redirection or
// delivery that failed.
int RunCommand(const std::string& command_line) {
  DeviceWriteHook device_write;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // Recorded before parsing, so refused and malformed lines appear in the history too.
    g_history.push_back(command_line);
    while (g_history.size() > kHistoryKept) g_history.pop_front();
    // One copy serves the whole command, so a hook changed meanwhile takes effect from the next
    // command, and the call happens without g_mu.
    device_write = g_device_write;
  }

  Command cmd;
  std::string what;
  switch (Parse(command_line, &cmd, &what)) {
    case ParseResult::kOk:
      break;
    case ParseResult::kUnsupported:
      std::fprintf(stderr, "sh: unsupported: %s\n", what.c_str());
      return 127;
    case ParseResult::kSyntax:
      std::fprintf(stderr, "sh: syntax error: %s\n", what.c_str());
      return 2;
  }

  // Redirections are opened before the command runs, as sh does.
  Sink sinks[3];
  // Every return after this point has to go through here, or the files opened for redirections
  // would leak.
  auto close_sinks = [&]() {
    for (auto& s : sinks)
      if (s.fd >= 0) close(s.fd);
  };
  for (const Redirect& r : cmd.redirects) {
    Sink& s = sinks[r.fd];
    // A later redirection of the same descriptor replaces the earlier one, whose file has still
    // been created or emptied: "echo x >a >b" leaves a empty and writes to b.
    if (s.fd >= 0) close(s.fd);
    s = Sink{};
    s.path = r.target;
    const bool absolute = !r.target.empty() && r.target[0] == '/';
    const std::string normal = absolute ? Normal(r.target) : r.target;
    // Has to come before the device test, since "/dev/null" begins with "/dev/" as well and would
    // be handed to the hook.
    if (absolute && normal == "/dev/null") {
      s.kind = Sink::kNull;
      continue;
    }
    if (absolute && IsDevicePath(normal)) {
      // Checked before the command runs, so a redirection that cannot work also prevents the
      // command's effects.
      if (!device_write) {
        std::fprintf(stderr, "sh: can't create %s: %s\n", r.target.c_str(), std::strerror(ENODEV));
        close_sinks();
        return 1;
      }
      s.kind = Sink::kDevice;
      s.path = normal;
      continue;
    }
    int flags = O_WRONLY | O_CREAT | O_NOCTTY | (r.append ? O_APPEND : O_TRUNC);
    // An empty target, as in > "", is not passed to Open and is reported as ENOENT below.
    s.fd = r.target.empty() ? -1 : fs::Open(r.target, flags, 0666);
    if (s.fd < 0) {
      std::fprintf(stderr, "sh: can't create %s: %s\n", r.target.c_str(),
                   std::strerror(r.target.empty() ? ENOENT : errno));
      close_sinks();
      return 1;
    }
    s.kind = Sink::kFile;
  }

  Io io;
  int status = 0;
  // A line with redirections alone runs nothing, but its files have been created or emptied by
  // now; the status is 0.
  if (!cmd.argv.empty()) {
    const std::string word = CommandWord(cmd.argv[0]);
    const std::vector<std::string> args(cmd.argv.begin() + 1, cmd.argv.end());
    auto it = Builtins().find(word);
    if (it != Builtins().end()) {
      status = it->second(args, io);
    } else if (Emulated(word)) {
      // Status stays 0, so callers take the command as done. The note goes to the command's error
      // output and follows its redirection.
      io.err += "sh: " + cmd.argv[0] + ": emulated\n";
    } else {
      io.err += "sh: " + cmd.argv[0] + ": not found\n";
      status = 127;
    }
  }

  // Sends one collected output to its sink and returns false on failure. A device hook is called
  // even for empty output.
  auto deliver = [&](int fd, const std::string& data) {
    Sink& s = sinks[fd];
    switch (s.kind) {
      case Sink::kNull:
        return true;
      case Sink::kTerminal:
        return data.empty() || WriteAll(fd, data);
      case Sink::kFile:
        if (WriteAll(s.fd, data)) return true;
        std::fprintf(stderr, "sh: write error: %s\n", std::strerror(errno));
        return false;
      case Sink::kDevice: {
        int rc = device_write(s.path, data);
        if (rc >= 0) return true;
        std::fprintf(stderr, "sh: can't create %s: %s\n", s.path.c_str(), std::strerror(-rc));
        return false;
      }
    }
    return false;
  };
  bool ok = deliver(1, io.out);
  // deliver stands left of && so that the error output is written even when the standard output
  // failed.
  ok = deliver(2, io.err) && ok;
  close_sinks();
  // A failed delivery turns success into 1 but does not hide a status the command set itself.
  if (!ok && status == 0) status = 1;
  return status;
}

std::vector<std::string> CommandHistory() {
  // Returns a copy in the order the commands ran, oldest first.
  std::lock_guard<std::mutex> lk(g_mu);
  return {g_history.begin(), g_history.end()};
}

void SetUptimeSource(std::function<double()> source) {
  std::lock_guard<std::mutex> lk(g_mu);
  // An empty function brings back the default, the time since g_start.
  g_uptime = std::move(source);
}

void SetDeviceWriteHook(DeviceWriteHook hook) {
  std::lock_guard<std::mutex> lk(g_mu);
  // An empty hook makes later redirections to device nodes fail with ENODEV.
  g_device_write = std::move(hook);
}

}  // namespace plat::os
