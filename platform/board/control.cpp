/*
 * Answers text commands that drive the board, given in-process or over a Unix stream socket served
 * by one background thread. A line is split into words, the first word picks a handler from the
 * command table, and the handler's reply becomes text ending in OK or ERR. ServeLoop owns the
 * clients and their buffers, and socket commands run on its thread, so a slow handler holds up the
 * other clients. The table and the server state each have their own mutex. Stopping wakes the
 * thread through a pipe and joins it before its descriptors are closed.
 */
#include "platform/board/control.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "platform/board/clock.h"
#include "platform/board/device.h"
#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"

namespace plat::board {
namespace {

// One command line, without what follows its reply.
ControlReply RunLine(const std::string& line);

struct Command {
  std::string help;
  ControlHandler handler;
};

struct Commands {
  std::mutex mu;
  std::map<std::string, Command> table;
};

// Takes the table as an argument because it runs while Cmds() is still initialising its static;
// calling Cmds() from here would re-enter that initialisation.
void RegisterBuiltins(Commands& c);

// Built on first use and never destroyed, so it stays usable while other static objects are torn
// down at exit. The built-ins go in first, so a later registration of the same word replaces them.
Commands& Cmds() {
  static Commands* c = [] {
    auto* c = new Commands();
    RegisterBuiltins(*c);
    return c;
  }();
  return *c;
}

std::string Errno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// ---- Built-in commands --------------------------------------------------------

ControlReply CmdHelp(const std::vector<std::string>&) {
  ControlReply r;
  std::lock_guard<std::mutex> lk(Cmds().mu);
  for (const auto& [word, cmd] : Cmds().table) r.lines.push_back(word + " - " + cmd.help);
  return r;
}

ControlReply CmdDevices(const std::vector<std::string>&) {
  ControlReply r;
  r.lines = DeviceNodes();
  return r;
}

ControlReply CmdCalls(const std::vector<std::string>& args) {
  if (args.size() != 2) return ControlError("usage: calls NODE");
  auto dev = FindDevice(args[1]);
  if (!dev) return ControlError("no device " + args[1]);
  ControlReply r;
  for (const auto& c : dev->Calls()) {
    char line[96];
    std::snprintf(line, sizeof line, "%s 0x%lx %zu %ld", OpName(c.op), c.request, c.size, c.result);
    r.lines.push_back(line);
  }
  return r;
}

bool ParseOp(const std::string& s, Op* op) {
  for (Op o : {Op::kOpen, Op::kRelease, Op::kRead, Op::kWrite, Op::kIoctl, Op::kMmap, Op::kPoll}) {
    if (s == OpName(o)) {
      *op = o;
      return true;
    }
  }
  return false;
}

ControlReply CmdFault(const std::vector<std::string>& args) {
  if (args.size() < 4 || args.size() > 6) return ControlError("usage: fault NODE OP ERRNO [COUNT] [REQUEST]");
  auto dev = FindDevice(args[1]);
  if (!dev) return ControlError("no device " + args[1]);
  Op op;
  if (!ParseOp(args[2], &op)) return ControlError("unknown operation " + args[2]);
  // COUNT defaults to 1 and REQUEST to 0. The bounds below keep both casts to int exact: the errno
  // lies in 1 to 4095 and the count in 1 to 1000000.
  uint64_t err = 0, count = 1, request = 0;
  if (!ParseUnsigned(args[3], &err) || err == 0 || err > 4095) return ControlError("bad errno " + args[3]);
  if (args.size() > 4 && (!ParseUnsigned(args[4], &count) || count == 0 || count > 1000000))
    return ControlError("bad count " + args[4]);
  if (args.size() > 5 && !ParseUnsigned(args[5], &request)) return ControlError("bad request " + args[5]);
  dev->InjectFault(op, static_cast<unsigned long>(request), static_cast<int>(err), static_cast<int>(count));
  return {};
}

ControlReply CmdClock(const std::vector<std::string>& args) {
  if (args.size() == 1) {
    ControlReply r;
    Nanos now = Clock::Now();
    char line[64];
    // Whole milliseconds, then the rest as three digits of microseconds: 12345678 ns prints as
    // 12.345 ms.
    std::snprintf(line, sizeof line, "%" PRId64 ".%03" PRId64 " ms %s", now / kMillis,
                  (now % kMillis) / 1000, Clock::IsVirtual() ? "virtual" : "real");
    r.lines.push_back(line);
    return r;
  }
  if (args.size() == 3 && args[1] == "advance") {
    uint64_t ms = 0;
    // The bound keeps the multiplication by kMillis inside int64_t: at most 9223372036854 ms is
    // accepted, and 1500 becomes 1500000000 ns.
    if (!ParseUnsigned(args[2], &ms) || ms > static_cast<uint64_t>(INT64_MAX / kMillis))
      return ControlError("bad time " + args[2]);
    if (!Clock::IsVirtual()) return ControlError("the clock is not virtual");
    Clock::Advance(static_cast<Nanos>(ms) * kMillis);
    return {};
  }
  return ControlError("usage: clock [advance MS]");
}

void RegisterBuiltins(Commands& c) {
  c.table["help"] = {"list the commands", CmdHelp};
  c.table["devices"] = {"list the device nodes", CmdDevices};
  c.table["calls"] = {"calls NODE: recent calls of a device (op request size result)", CmdCalls};
  c.table["fault"] = {"fault NODE OP ERRNO [COUNT] [REQUEST]: make the next calls fail", CmdFault};
  c.table["clock"] = {"clock [advance MS]: board time; step the virtual clock", CmdClock};
}

// ---- Socket server --------------------------------------------------------------

constexpr size_t kMaxLine = 64 * 1024;

struct Client {
  int fd = -1;
  std::string in;
  std::string out;
  bool eof = false;   // nothing more to read; close once out is sent
  bool dead = false;
  std::vector<std::function<void()>> then;  // after the replies are sent
};

// The mutex covers start and stop only. ServeLoop reads listen_fd and wake without it, which holds
// because they are set before the thread starts and changed only after it is joined.
struct Server {
  std::mutex mu;  // start and stop
  bool running = false;
  std::thread thread;
  int listen_fd = -1;
  int wake[2] = {-1, -1};
  std::string path;
  dev_t st_dev = 0;
  ino_t st_ino = 0;
};

Server& Srv() {
  static Server* s = new Server();
  return *s;
}

std::atomic<size_t> g_pending_peak{0};

void NotePending(size_t n) {
  // A failed exchange reloads peak, so the loop ends once another thread has stored a value at
  // least as high.
  size_t peak = g_pending_peak.load(std::memory_order_relaxed);
  while (n > peak && !g_pending_peak.compare_exchange_weak(peak, n, std::memory_order_relaxed)) {
  }
}

// An ERR reason has to stay on one line, or its tail would be read as part of the next reply.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

std::string FormatReply(const ControlReply& r) {
  std::string out;
  for (const auto& l : r.lines) {
    // A line break inside a line would look like two lines of the answer.
    size_t i = 0;
    // The <= makes an empty line still produce one line break. Text with a CR LF between a and b
    // becomes the two lines a and b.
    while (i <= l.size()) {
      size_t j = l.find('\n', i);
      if (j == std::string::npos) j = l.size();
      std::string part = l.substr(i, j - i);
      if (!part.empty() && part.back() == '\r') part.pop_back();
      out += part;
      out += '\n';
      i = j + 1;
    }
  }
  out += r.ok ? std::string("OK\n") : "ERR " + OneLine(r.error) + "\n";
  return out;
}

void Flush(Client& c) {
  while (!c.out.empty()) {
    // MSG_DONTWAIT keeps one slow client from blocking the thread that serves them all, and
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      c.out.erase(0, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      return;
    } else {
      c.dead = true;
      return;
    }
  }
}

// Queues text for the client, sending what the socket takes at once; a
// client that would hold more than kMaxClientPending unread is dropped.
void Queue(Client& c, const std::string& text) {
  if (c.dead) return;
  // Sending is tried here only when the limit would be passed; otherwise the text waits for the
  // Flush in ServeLoop. With 200 KiB queued, a 100 KiB reply fits only if at least 44 KiB can be
  // sent first.
  if (c.out.size() + text.size() > kMaxClientPending) Flush(c);
  if (c.dead) return;
  if (c.out.size() + text.size() > kMaxClientPending) {
    std::fprintf(stderr, "board control: client dropped: it left %zu bytes of replies unread (at most %zu)\n",
                 c.out.size() + text.size(), kMaxClientPending);
    c.out.clear();
    c.dead = true;
    return;
  }
  c.out += text;
  NotePending(c.out.size());
}

void Answer(Client& c, const std::string& line) {
  ControlReply r = RunLine(line);
  Queue(c, FormatReply(r));
  // Kept for ServeLoop, because the reply has only been queued so far and must be flushed first.
  if (r.then) c.then.push_back(std::move(r.then));
}

void ReadClient(Client& c) {
  char buf[4096];
  for (;;) {
    ssize_t n = recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c.in.append(buf, static_cast<size_t>(n));
      // Caps what one pass buffers at a little over 256 KiB. Bytes left in the socket make the
      // next poll report it again.
      if (c.in.size() > kMaxLine * 4) break;  // handle what we have first
      continue;
    }
    if (n == 0) c.eof = true;
    else if (errno == EINTR) continue;
    else if (errno != EAGAIN && errno != EWOULDBLOCK) c.dead = true;
    break;
  }
  size_t start = 0;
  while (!c.dead) {
    size_t nl = c.in.find('\n', start);
    if (nl == std::string::npos) break;
    std::string line = c.in.substr(start, nl - start);
    start = nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) {
      Queue(c, "ERR line too long\n");
      continue;
    }
    Answer(c, line);
  }
  if (c.dead) {
    c.in.clear();
    return;
  }
  c.in.erase(0, start);
  if (c.eof && !c.in.empty() && c.in.size() <= kMaxLine) {  // a last line without its newline
    std::string line;
    line.swap(c.in);
    if (line.back() == '\r') line.pop_back();
    Answer(c, line);
  }
  // What is left here is a line with no end yet. Past 64 KiB it is dropped, and as its tail could
  // not be told from a new command, reading stops and the client closes once the error is sent.
  if (c.in.size() > kMaxLine) {
    Queue(c, "ERR line too long\n");
    c.in.clear();
    c.eof = true;
  }
}

// The poll set is rebuilt each round: entry 0 is the wake pipe, entry 1 the listening socket, and
// client i sits at i + 2. The client list must therefore not change between the poll and the loop
// that reads the results.
void ServeLoop(Server& s) {
  std::vector<Client> clients;
  for (;;) {
    std::vector<pollfd> pfds;
    pfds.push_back({s.wake[0], POLLIN, 0});
    pfds.push_back({s.listen_fd, POLLIN, 0});
    for (const auto& c : clients) {
      // After end of file the socket stays readable, so asking for POLLIN would make poll return
      // at once, over and over.
      short ev = c.eof ? 0 : POLLIN;
      if (!c.out.empty()) ev |= POLLOUT;
      pfds.push_back({c.fd, ev, 0});
    }
    int r = ::poll(pfds.data(), pfds.size(), -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "board control: poll: %s\n", std::strerror(errno));
      break;
    }
    if (pfds[0].revents) break;
    for (size_t i = 0; i < clients.size(); ++i) {
      Client& c = clients[i];
      short re = pfds[i + 2].revents;
      // Input is handled before a hang-up, so commands sent just before the peer closed are still
      // read and run.
      if (re & POLLIN) ReadClient(c);
      else if (re & (POLLERR | POLLHUP | POLLNVAL)) c.dead = true;
      if (!c.dead) Flush(c);
      // What follows a reply runs once it is sent, or could not be.
      std::vector<std::function<void()>> then;
      then.swap(c.then);
      for (auto& f : then) f();
    }
    for (size_t i = 0; i < clients.size();) {
      Client& c = clients[i];
      if (c.dead || (c.eof && c.out.empty())) {
        ::close(c.fd);
        clients.erase(clients.begin() + static_cast<long>(i));
      } else {
        ++i;
      }
    }
    // One client is accepted per round; others still waiting make the next poll return at once.
    if (pfds[1].revents & POLLIN) {
      int fd = accept4(s.listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        Client c;
        c.fd = fd;
        clients.push_back(std::move(c));
      }
    }
  }
  for (auto& c : clients) ::close(c.fd);
}

// Refuses a path served by a live board, removes a stale socket.
bool ClearPath(const std::string& path, std::string* err) {
  struct stat st {};
  if (plat::fs::Lstat(plat::fs::kBoardSocket, &st) != 0) {
    if (errno == ENOENT) return true;
    if (err) *err = Errno(("cannot inspect " + path).c_str());
    return false;
  }
  if (!S_ISSOCK(st.st_mode)) {
    if (err) *err = path + " exists and is not a socket";
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (err) *err = Errno("socket");
    return false;
  }
  int rc = plat::fs::ConnectSocket(fd, plat::fs::kBoardSocket);
  // Saved now, because close may overwrite errno.
  int e = errno;
  ::close(fd);
  // A connection that succeeds or is merely pending proves a listener; on a Unix socket EAGAIN
  // means that its backlog is full. ECONNREFUSED is the one error taken to mark a leftover file
  // that nobody listens on.
  if (rc == 0 || e == EAGAIN || e == EINPROGRESS) {
    if (err) *err = "another board is serving " + path;
    return false;
  }
  if (e != ECONNREFUSED) {
    errno = e;
    if (err) *err = Errno(("cannot probe " + path).c_str());
    return false;
  }
  if (plat::fs::Unlink(plat::fs::kBoardSocket) != 0 && errno != ENOENT) {
    if (err) *err = Errno(("cannot remove stale " + path).c_str());
    return false;
  }
  return true;
}

}  // namespace

ControlReply ControlError(std::string reason) {
  ControlReply r;
  r.ok = false;
  r.error = std::move(reason);
  return r;
}

// A leading zero does not mean octal: 010 is ten. A bare 0x fails, being too short for the prefix
// test, and x is no decimal digit. *out is written only on success.
bool ParseUnsigned(const std::string& s, uint64_t* out) {
  if (s.empty()) return false;
  int base = 10;
  size_t i = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    int d;
    char ch = s[i];
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    else return false;
    // Tested before multiplying, so v never wraps. In 18446744073709551616 the last step has v =
    // 1844674407370955161 and d = 6, which gives a limit of 1844674407370955160, so it is refused;
    // with d = 5 the limit equals v and the number passes.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return false;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>* words, std::string* err) {
  words->clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string w;
    // Set even when the quotes enclose nothing, so "" gives an empty word. Quotes may also sit
    // inside a word: a"b c"d is the single word ab cd. A quote cannot be escaped.
    bool any = false;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      if (line[i] == '"') {
        size_t close = line.find('"', i + 1);
        if (close == std::string::npos) {
          if (err) *err = "unterminated quote";
          return false;
        }
        w.append(line, i + 1, close - i - 1);
        i = close + 1;
      } else {
        w += line[i++];
      }
      any = true;
    }
    if (any) words->push_back(std::move(w));
  }
  return true;
}

void RegisterControlCommand(const std::string& word, const std::string& help, ControlHandler h) {
  Commands& c = Cmds();
  std::lock_guard<std::mutex> lk(c.mu);
  c.table[word] = Command{help, std::move(h)};
}

ControlReply RunControlCommand(const std::string& line) {
  ControlReply r = RunLine(line);
  if (r.then) {
    auto then = std::move(r.then);
    // A moved-from std::function has no specified content, so it is cleared to keep the caller
    // from running the action a second time.
    r.then = nullptr;
    then();
  }
  return r;
}

namespace {

ControlReply RunLine(const std::string& line) {
  std::vector<std::string> args;
  std::string err;
  if (!SplitCommandLine(line, &args, &err)) return ControlError(err);
  if (args.empty()) return ControlError("empty command");
  ControlHandler h;
  {
    Commands& c = Cmds();
    std::lock_guard<std::mutex> lk(c.mu);
    auto it = c.table.find(args[0]);
    if (it == c.table.end()) return ControlError("unknown command");
    // Copied so that the handler runs with the mutex released: CmdHelp locks it again, and
    // replacing the entry meanwhile does not destroy the handler being run.
    h = it->second.handler;
  }
  // An exception that left the server thread's function would terminate the program; here it
  // becomes an ERR reply.
  try {
    return h(args);
  } catch (const std::exception& e) {
    return ControlError(std::string("command failed: ") + e.what());
  } catch (...) {
    return ControlError("command failed");
  }
}

}  // namespace

size_t ControlPendingPeak() { return g_pending_peak.load(std::memory_order_relaxed); }

std::string ControlSocketPath() { return plat::fs::Map(plat::fs::kBoardSocket); }

bool StartControlServer(std::string* err) {
  Server& s = Srv();
  std::lock_guard<std::mutex> lk(s.mu);
  if (s.running) return true;
  if (!plat::fs::HasRoot()) {
    if (err) *err = "no root folder";
    return false;
  }
  std::string path = ControlSocketPath();
  const std::string_view socket_path = plat::fs::kBoardSocket;
  if (!plat::fs::MakeFolders(socket_path.substr(0, socket_path.rfind('/')), 0755, err)) return false;
  if (!ClearPath(path, err)) return false;

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (err) *err = Errno("socket");
    return false;
  }
  // The socket's mode before bind becomes the file's (less the umask).
  fchmod(fd, 0600);
  if (plat::fs::BindSocket(fd, plat::fs::kBoardSocket) != 0) {
    if (err) *err = errno == EADDRINUSE ? "another board is serving " + path : Errno(("bind " + path).c_str());
    ::close(fd);
    return false;
  }
  struct stat st {};
  bool set_up = false;
  {
    plat::fs::PinnedPath pin(plat::fs::kBoardSocket);
    // Device and inode are read from the file, because fstat on fd would describe the socket
    // object instead of the path's entry; StopControlServer compares them later. Listening comes
    // last, so nobody can connect before the mode is set.
    set_up = pin.ok() && fstatat(pin.dir(), pin.name().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISSOCK(st.st_mode) && fchmodat(pin.dir(), pin.name().c_str(), 0600, 0) == 0 &&
             listen(fd, SOMAXCONN) == 0;
    if (!pin.ok()) errno = pin.error();
  }
  if (!set_up) {
    if (err) *err = Errno(("set up " + path).c_str());
    ::close(fd);
    plat::fs::Unlink(plat::fs::kBoardSocket);
    return false;
  }
  if (pipe2(s.wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    if (err) *err = Errno("pipe");
    ::close(fd);
    plat::fs::Unlink(plat::fs::kBoardSocket);
    return false;
  }
  s.listen_fd = fd;
  s.path = path;
  s.st_dev = st.st_dev;
  s.st_ino = st.st_ino;
  s.running = true;
  // Started last, when the fields that ServeLoop reads are filled in.
  s.thread = std::thread([&s] { ServeLoop(s); });
  return true;
}

void StopControlServer() {
  Server& s = Srv();
  std::lock_guard<std::mutex> lk(s.mu);
  if (!s.running) return;
  // The server thread cannot join itself, so a stop asked for by a command or its follow-up is
  // refused.
  if (std::this_thread::get_id() == s.thread.get_id()) {
    std::fprintf(stderr, "board control: the server cannot stop itself from a command\n");
    return;
  }
  char b = 'q';
  while (write(s.wake[1], &b, 1) < 0 && errno == EINTR) {
  }
  // The descriptors are closed only after the join; closed earlier, their numbers could be reused
  // while the loop still polls them.
  s.thread.join();
  ::close(s.listen_fd);
  ::close(s.wake[0]);
  ::close(s.wake[1]);
  s.listen_fd = s.wake[0] = s.wake[1] = -1;
  // Remove the socket file only if it is still ours.
  struct stat st {};
  if (plat::fs::Lstat(plat::fs::kBoardSocket, &st) == 0 && st.st_dev == s.st_dev && st.st_ino == s.st_ino) {
    plat::fs::Unlink(plat::fs::kBoardSocket);
  }
  s.running = false;
}

}  // namespace plat::board
