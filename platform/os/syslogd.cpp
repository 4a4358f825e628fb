// The emulated syslogd: its options, its log file and its forwarding.
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/os/os.h"
#include "platform/os/syslogd_internal.h"

namespace plat::os {
namespace {

constexpr char kLogFolder[] = "/var/log";
constexpr char kLogFile[] = "/var/log/messages";

struct Options {
  int local_level = 8;  // lines with level < local_level go to the file
  bool remote = false;
  std::string remote_host;
  std::string remote_port = "514";
  int remote_level = LOG_DEBUG;  // lines with level <= remote_level are forwarded
};

struct Daemon {
  std::mutex mu;
  bool running = false;
  int next_id = 100;
  std::vector<std::string> args;
  Options opts;
  int file_fd = -1;
  int remote_fd = -1;
  sockaddr_storage remote_addr{};
  socklen_t remote_len = 0;
};

// Never destroyed: static destructors elsewhere may still log.
Daemon& D() {
  static Daemon* d = new Daemon;
  return *d;
}

bool ParseInt(const std::string& s, int lo, int hi, int* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// "host", "host:port", "[v6addr]" or "[v6addr]:port".
bool ParseRemote(const std::string& v, Options* o) {
  std::string host = v;
  std::string port;
  if (!v.empty() && v[0] == '[') {
    size_t close = v.find(']');
    if (close == std::string::npos) return false;
    host = v.substr(1, close - 1);
    std::string rest = v.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else if (size_t colon = v.find(':');
             colon != std::string::npos && v.find(':', colon + 1) == std::string::npos) {
    host = v.substr(0, colon);
    port = v.substr(colon + 1);
    if (port.empty()) return false;
  }
  if (host.empty()) return false;
  if (!port.empty()) {
    int p = 0;
    if (!ParseInt(port, 1, 65535, &p)) return false;
    o->remote_port = port;
  }
  o->remote = true;
  o->remote_host = host;
  return true;
}

// The options of busybox's syslogd that the handset gives; others are
// accepted and ignored.
bool ParseOptions(const std::vector<std::string>& argv, Options* o, std::string* err) {
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a.size() < 2 || a[0] != '-') {
      std::fprintf(stderr, "syslogd: ignoring argument '%s'\n", a.c_str());
      continue;
    }
    for (size_t j = 1; j < a.size(); ++j) {
      char c = a[j];
      if (std::strchr("nSL", c)) continue;
      if (!std::strchr("lRQmsP", c)) {
        std::fprintf(stderr, "syslogd: ignoring option -%c\n", c);
        continue;
      }
      std::string value = a.substr(j + 1);
      if (value.empty()) {
        if (i + 1 >= argv.size()) {
          *err = std::string("option requires an argument -- ") + c;
          return false;
        }
        value = argv[++i];
      }
      bool ok = true;
      if (c == 'l') ok = ParseInt(value, 1, 8, &o->local_level);
      if (c == 'Q') ok = ParseInt(value, 0, 7, &o->remote_level);
      if (c == 'R') ok = ParseRemote(value, o);
      if (!ok) {
        *err = std::string("bad value '") + value + "' for -" + c;
        return false;
      }
      break;  // the value used the rest of the word
    }
  }
  return true;
}

void CloseLocked(Daemon& d) {
  if (d.file_fd >= 0) close(d.file_fd);
  if (d.remote_fd >= 0) close(d.remote_fd);
  d.file_fd = -1;
  d.remote_fd = -1;
  d.remote_len = 0;
  d.running = false;
}

// One line per message: a trailing newline goes, other control
// characters are shown as ^X so that no message can forge a line.
std::string Clean(const char* msg) {
  std::string in = msg ? msg : "";
  while (!in.empty() && (in.back() == '\n' || in.back() == '\r')) in.pop_back();
  std::string out;
  out.reserve(in.size());
  for (unsigned char c : in) {
    if (c < 0x20 || c == 0x7f) {
      out += '^';
      out += static_cast<char>(c == 0x7f ? '?' : c + '@');
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Stamp() {
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  timeval tv{};
  GetTimeOfDay(&tv);
  time_t t = tv.tv_sec;
  struct tm tm {};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s %2d %02d:%02d:%02d", kMonths[tm.tm_mon % 12], tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// The log file, opened for appending with the mode syslogd gives it; -1
// with errno, after a message, when it cannot be.
int OpenLogFile() {
  std::string err;
  errno = 0;
  if (!fs::MakeFolders(kLogFolder, 0755, &err)) {
    std::fprintf(stderr, "syslogd: %s\n", err.c_str());
    if (errno == 0) errno = ENOTDIR;
    return -1;
  }
  int fd = fs::Open(kLogFile, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY, 0640);
  if (fd < 0 || fchmod(fd, 0640) != 0) {
    int e = errno;
    std::fprintf(stderr, "syslogd: can't open %s: %s\n", SyslogPath().c_str(), std::strerror(e));
    if (fd >= 0) close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// The "-R" peer: its address and a socket to it. An address that does
// not resolve leaves forwarding off (fd -1).
struct Remote {
  int fd = -1;
  sockaddr_storage addr{};
  socklen_t len = 0;
};

Remote OpenRemote(const Options& opts) {
  Remote r;
  if (!opts.remote) return r;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* res = nullptr;
  if (getaddrinfo(opts.remote_host.c_str(), opts.remote_port.c_str(), &hints, &res) == 0 &&
      res != nullptr) {
    r.fd = socket(res->ai_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    std::memcpy(&r.addr, res->ai_addr, res->ai_addrlen);
    r.len = res->ai_addrlen;
  }
  if (res) freeaddrinfo(res);
  if (r.fd < 0)
    std::fprintf(stderr, "syslogd: bad address '%s', not forwarding\n", opts.remote_host.c_str());
  return r;
}

}  // namespace

namespace syslogd {

void Write(int priority, const std::string& ident, const char* msg) {
  Daemon& d = D();
  std::lock_guard<std::mutex> lk(d.mu);
  if (!d.running) return;
  const int level = LOG_PRI(priority);
  const std::string text = Clean(msg);
  if (d.file_fd >= 0 && level < d.opts.local_level) {
    char host[72];
    if (GetHostName(host, sizeof host) != 0) std::snprintf(host, sizeof host, "localhost");
    std::string line = Stamp() + " " + host + " " + ident + ": " + text + "\n";
    ssize_t n = write(d.file_fd, line.data(), line.size());
    (void)n;  // a full disk loses the line, as syslogd would
  }
  if (d.remote_fd >= 0 && level <= d.opts.remote_level) {
    std::string dgram = "<" + std::to_string(priority) + ">" + ident + ": " + text;
    ssize_t n = sendto(d.remote_fd, dgram.data(), dgram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&d.remote_addr), d.remote_len);
    (void)n;  // forwarding failures are silent
  }
}

}  // namespace syslogd

// A new start replaces the running daemon; a start that fails keeps it.
int SyslogdStart(const std::vector<std::string>& argv) {
  Options opts;
  std::string err;
  if (!ParseOptions(argv, &opts, &err)) {
    std::fprintf(stderr, "syslogd: %s\n", err.c_str());
    errno = EINVAL;
    return -1;
  }
  const int file_fd = OpenLogFile();
  if (file_fd < 0) return -1;
  const Remote remote = OpenRemote(opts);
  Daemon& d = D();
  std::lock_guard<std::mutex> lk(d.mu);
  CloseLocked(d);
  d.args = argv;
  d.opts = opts;
  d.file_fd = file_fd;
  d.remote_fd = remote.fd;
  d.remote_addr = remote.addr;
  d.remote_len = remote.len;
  d.running = true;
  return d.next_id++;
}

int SyslogdStop() {
  Daemon& d = D();
  std::lock_guard<std::mutex> lk(d.mu);
  if (!d.running) {
    errno = ESRCH;
    return -1;
  }
  CloseLocked(d);
  return 0;
}

bool SyslogdRunning() {
  Daemon& d = D();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.running;
}

std::vector<std::string> SyslogdArgs() {
  Daemon& d = D();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.args;
}

std::string SyslogPath() { return fs::Map(kLogFile); }

}  // namespace plat::os
