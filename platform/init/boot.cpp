/*
 * Runs one program as a supervised child: starts it on a root folder, starts it again when it ends
 * by itself or when a datagram asks, and stops it on SIGINT or SIGTERM. RunBoot hands the parsed
 * options to a Boot object, which prepares root, lock, log, signals and socket in that order and
 * then loops in poll. The signal handler writes the signal number to a pipe, and the loop turns it
 * into flags that decide between reaping, stopping and halting. A new start follows the reaping of
 * the old child, so at most one runs at a time.
 */
#include "platform/init/boot.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"
#include "platform/init/boot_log.h"
#include "platform/os/os.h"

namespace plat::init {
namespace {

// StopChild's log line spells this out as "5 s", so the two change together.
constexpr int kStopWaitMs = 5000;     // SIGTERM, then SIGKILL after this
constexpr int kRestartDelayMs = 1000; // after the program ended by itself
constexpr int kFailureLimit = 5;      // ends by itself this many times...
constexpr int kFailureWindowMs = 30000;  // ...within this window: give up

constexpr char kLockFile[] = "/run/boot.lock";
constexpr char kLogFile[] = "/var/log/boot.log";

// Read end, then write end. Global because a signal handler is given no object to work on; closed
// and reset to -1 by ~Boot.
int g_sig_pipe[2] = {-1, -1};

// Runs between any two instructions of boot, so it keeps to write(), which is async-signal-safe,
// and restores errno for the code it interrupted.
void OnSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  ssize_t n = write(g_sig_pipe[1], &b, 1);
  (void)n;  // a full pipe already holds a wake-up
  errno = saved;
}

// Monotonic, so setting the wall clock neither stretches nor cuts a stop deadline, a restart delay
// or the failure window.
int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

// The only signals boot sends go to its own child; never to pid 1, to a
// process group or to itself.
int SignalChild(pid_t pid, int sig) {
  // kill() reads 0 as the caller's own process group, -1 as every process it may signal and other
  // negatives as a group, so a cleared child_ passed here by mistake must not get through.
  if (pid <= 1 || pid == getpid()) {
    errno = EINVAL;
    return -1;
  }
  return kill(pid, sig);
}

std::string Describe(int status) {
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "ended with status " + std::to_string(status);
}

// A request as it may be shown in the log: printable, short.
std::string Printable(const std::string& s) {
  std::string out;
  // Control bytes become '?', so a request holding line breaks cannot forge extra log lines. A
  // request of 40 bytes shows as its first 32 characters and "...".
  for (unsigned char c : s.substr(0, 32)) out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  if (s.size() > 32) out += "...";
  return out;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  // readlink adds no terminating NUL; the string is built from the returned length instead.
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// The supervisor's state. child_ > 0 means a child that is not reaped yet; with no child,
// restart_at_ >= 0 is the time of the next start. The object serves one Run, and its destructor
// cleans up.
class Boot {
 public:
  explicit Boot(const BootOptions& opts) : opts_(opts) {}
  ~Boot();

  int Run();

 private:
  enum class Request { kNone, kStop, kReboot, kNormal };

  bool Prepare();
  bool WriteNormalScript(std::string* err);
  bool BindInitSocket(std::string* err);
  // Removes the sockets of this boot and of its stopped program, at the end.
  void RemoveSockets();
  bool InstallSignals(std::string* err);
  void StartChild();
  // Reads the signal pipe; sets halt_ and child_ended_.
  void DrainSignals();
  // Reaps the child if it has ended; true when it has.
  bool ReapChild(int* status);
  // SIGTERM, up to kStopWaitMs, then SIGKILL.
  void StopChild();
  // Reads every queued datagram; returns the strongest request.
  Request ReadRequests(bool quiet);
  // Records an end of the program by itself; false when it keeps failing.
  bool NoteFailure();

  // A reference, not a copy: the options must outlive this object.
  const BootOptions& opts_;
  BootLog log_;
  std::string program_path_;
  std::string charging_path_;
  bool charging_ = false;  // the charging-mode program is the one to start
  // The program boot starts now.
  const std::string& Program() const { return charging_ ? charging_name_ : opts_.program; }
  const std::string& ProgramPath() const { return charging_ ? charging_path_ : program_path_; }
  const std::string charging_name_ = kChargingProgram;
  int lock_fd_ = -1;
  int sock_fd_ = -1;
  // --network: the air namespace's routing socket and the namespace left.
  int air_fd_ = -1;
  ino_t host_netns_ = 0;
  std::string sock_path_;
  // Device and inode of the socket file bound here, so that RemoveSockets can tell it from a later
  // file of the same name.
  struct stat sock_st_ {};
  pid_t child_ = 0;
  int boot_count_ = 0;
  bool halt_ = false;
  // Only a hint that some SIGCHLD came; ReapChild decides whether the present child has really
  // ended.
  bool child_ended_ = false;
  int64_t restart_at_ = -1;  // when no child runs: next start (monotonic ms)
  // Monotonic times at which the program ended by itself, oldest first; NoteFailure drops those
  // outside the window.
  std::deque<int64_t> failures_;
};

Boot::~Boot() {
  // Sockets are touched only if this boot bound its own. A boot that lost the race for the lock
  // gets here with sock_fd_ still -1 and leaves the running boot's sockets in place.
  if (sock_fd_ >= 0) {
    RemoveSockets();
    close(sock_fd_);
  }
  // Closing the descriptor releases the lock, so it comes after the sockets are gone: a boot
  // starting next cannot have its fresh socket removed by this one.
  if (lock_fd_ >= 0) close(lock_fd_);
  if (air_fd_ >= 0) close(air_fd_);
  for (int& fd : g_sig_pipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

// The order matters: the lock comes before the log and the socket, since both belong to the boot
// that holds it. False means the reason has been logged and Run must return.
bool Boot::Prepare() {
  std::string err;
  // Tools and peers reach each socket under the root by its whole path:
  // checked before anything is made.
  std::string root;
  if (!fs::ResolveRoot(opts_.root, &root, &err)) {
    log_.Line("boot: " + err);
    return false;
  }
  // With Linux's 108-byte sun_path and "/data/debug.d/sock" (18) as the longest socket, the limit
  // is 108 - 1 - 18 = 89 characters; a root of 90 is refused.
  if (root.size() > fs::kMaxRootLength) {
    log_.Line("boot: root folder path too long for its sockets: " + std::to_string(root.size()) +
              " characters, at most " + std::to_string(fs::kMaxRootLength) + ": " + root);
    return false;
  }
  if (!fs::SetRoot(opts_.root, &err) || !fs::MakeLayout(&err)) {
    log_.Line("boot: " + err);
    return false;
  }
  // One boot per root folder: the lock is held for boot's whole life.
  const std::string lock_path = fs::Map(kLockFile);
  lock_fd_ = fs::Open(kLockFile, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
  if (lock_fd_ < 0) {
    log_.Line("boot: cannot open " + lock_path + ": " + std::strerror(errno));
    return false;
  }
  // LOCK_NB makes a second boot fail at once instead of waiting. The lock belongs to the open
  // file, not to its existence, so a lock file left by an ended boot does not block a new one.
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      log_.Line("boot: another boot is running on " + fs::Root());
    } else {
      log_.Line("boot: cannot lock " + lock_path + ": " + std::strerror(errno));
    }
    return false;
  }
  {
    // Opened through its folder's descriptor, never through a link.
    fs::PinnedPath log_path(kLogFile);
    if (!log_path.ok()) {
      log_.Line("boot: cannot open " + fs::Map(kLogFile) + ": " + std::strerror(log_path.error()));
      return false;
    }
    // The path names log_path's folder descriptor, so the file has to be opened before this block
    // ends and closes it.
    if (!log_.Open(log_path.path(), &err)) {
      log_.Line("boot: " + err);
      return false;
    }
  }
  // The board's flash size, a setting kept under the root folder.
  if (opts_.flash_size >= 0) {
    // Reached for 0 too, which removes the kept size; a negative option leaves the kept size as it
    // is.
    fs::SetFlashSize(static_cast<uint64_t>(opts_.flash_size));
    log_.Line("boot: emulated flash of " + std::to_string(opts_.flash_size) + " bytes");
  }
  const std::string dir = ExecutableDir();
  if (dir.empty()) {
    log_.Line("boot: cannot find its own folder");
    return false;
  }
  program_path_ = dir + "/" + opts_.program;
  // Checked here so that a missing program ends boot with one message instead of a series of
  // failing starts.
  if (access(program_path_.c_str(), X_OK) != 0) {
    log_.Line("boot: cannot run " + program_path_ + ": " + std::strerror(errno));
    return false;
  }
  if (opts_.charging) {
    charging_path_ = dir + "/" + kChargingProgram;
    if (access(charging_path_.c_str(), X_OK) != 0) {
      log_.Line("boot: cannot run " + charging_path_ + ": " + std::strerror(errno));
      return false;
    }
    if (!WriteNormalScript(&err)) {
      log_.Line("boot: " + err);
      return false;
    }
    charging_ = true;
  }
  // The handlers must stand before the first child starts, or its SIGCHLD could be missed and its
  // end go unnoticed.
  if (!InstallSignals(&err) || !BindInitSocket(&err)) {
    log_.Line("boot: " + err);
    return false;
  }
  return true;
}

// The script the charging-mode program hands over to; one the user wrote
// is kept.
bool Boot::WriteNormalScript(std::string* err) {
  struct stat st {};
  // Lstat does not follow a link, so a link at this path counts as "not a file" even when it
  // points to a script.
  if (fs::Lstat(kNormalStartScript, &st) == 0) {
    if (S_ISREG(st.st_mode)) return true;
    *err = fs::Map(kNormalStartScript) + " is not a file";
    return false;
  }
  // O_EXCL refuses a file that appeared since the check above, so it is never overwritten.
  const int fd = fs::Open(kNormalStartScript, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
  if (fd < 0) {
    *err = "cannot write " + fs::Map(kNormalStartScript) + ": " + std::strerror(errno);
    return false;
  }
  // The script holds only comment lines: running it does nothing, and the program name in it is
  // for the reader.
  const std::string text = "#!/bin/sh\n# The normal start: init runs " + opts_.program + ".\n";
  const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!ok) *err = "cannot write " + fs::Map(kNormalStartScript);
  return ok;
}

bool Boot::InstallSignals(std::string* err) {
  // Non-blocking at both ends: the handler must not hang on a full pipe, and DrainSignals reads
  // until the pipe is empty.
  if (pipe2(g_sig_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    *err = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  // SA_NOCLDSTOP keeps a child that is merely suspended from raising SIGCHLD. SA_RESTART does not
  // cover poll, so the loops still have to accept EINTR.
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  for (int sig : {SIGINT, SIGTERM, SIGCHLD}) {
    if (sigaction(sig, &sa, nullptr) != 0) {
      *err = std::string("sigaction: ") + std::strerror(errno);
      return false;
    }
  }
  // A closed terminal must not end boot; the log file keeps the lines.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool Boot::BindInitSocket(std::string* err) {
  sock_path_ = os::InitSocketPath();
  // Under the lock, a socket left at the path is a stale one.
  struct stat st {};
  if (fs::Lstat(fs::kInitSocket, &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *err = sock_path_ + " exists and is not a socket";
      return false;
    }
    fs::Unlink(fs::kInitSocket);
  }
  // Non-blocking, because ReadRequests receives until nothing is queued and would otherwise hang
  // there.
  sock_fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock_fd_ < 0) {
    *err = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // The Lstat right after the bind records the identity that RemoveSockets compares later.
  if (fs::BindSocket(sock_fd_, fs::kInitSocket) != 0 || fs::Lstat(fs::kInitSocket, &sock_st_) != 0) {
    *err = "cannot bind " + sock_path_ + ": " + std::strerror(errno);
    close(sock_fd_);
    // Back to -1, so the destructor neither closes the descriptor twice nor goes on to remove
    // sockets.
    sock_fd_ = -1;
    return false;
  }
  return true;
}

void Boot::RemoveSockets() {
  struct stat st {};
  // The init socket, while it is still the one bound here.
  if (fs::Lstat(fs::kInitSocket, &st) == 0 && st.st_dev == sock_st_.st_dev &&
      st.st_ino == sock_st_.st_ino) {
    fs::Unlink(fs::kInitSocket);
  }
  // The program's board socket, when the program could not remove it: with
  // the program stopped, nobody answers there.
  if (fs::Lstat(fs::kBoardSocket, &st) != 0 || !S_ISSOCK(st.st_mode)) return;
  // A trial connection tells a dead socket from a live one: ECONNREFUSED means that nobody listens
  // on the file. After a successful connection or another error the file stays.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  const bool refused = fs::ConnectSocket(fd, fs::kBoardSocket) != 0 && errno == ECONNREFUSED;
  close(fd);
  if (refused) fs::Unlink(fs::kBoardSocket);
}

// Expects no running child. On success child_ holds the pid and restart_at_ is -1; when the folder
// cannot be opened or fork fails, a new try is set for a second later, and NoteFailure does not
// count it.
void Boot::StartChild() {
  ++boot_count_;
  log_.Line("boot: starting " + Program() + " (boot " + std::to_string(boot_count_) + ")");
  const std::string phone = fs::Map(fs::kProgramFolder);
  // The program's working folder, entered through its descriptor.
  const int phone_fd = fs::OpenDir(fs::kProgramFolder);
  if (phone_fd < 0) {
    log_.Line("boot: cannot enter " + phone + ": " + std::strerror(errno));
    child_ = 0;
    restart_at_ = NowMs() + kRestartDelayMs;
    return;
  }
  std::vector<std::string> args = {ProgramPath(), "--root", fs::Root()};
  if (opts_.realtime) args.push_back("--realtime");
  if (charging_) args.push_back("--charging");
  if (!opts_.sim_card.empty()) args.insert(args.end(), {"--sim-card", opts_.sim_card});
  // The program gets the descriptor by its number, as "INODE,FD".
  if (air_fd_ >= 0) args.insert(args.end(), {"--network", std::to_string(host_netns_) + "," + std::to_string(air_fd_)});
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must be complete by now and stay unchanged
  // until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The program writes into boot's relays: a reader that leaves boot's
  // output unread holds up neither of them.
  const int out_fd = log_.ProgramFd(STDOUT_FILENO);
  const int err_fd = log_.ProgramFd(STDERR_FILENO);
  // No handler of boot may run in the child before exec.
  sigset_t all, old;
  sigfillset(&all);
  // Until the child has reset its handlers, a signal to it would run OnSignal and write into the
  // pipe it shares with boot, which would take it for a signal of its own.
  sigprocmask(SIG_BLOCK, &all, &old);
  const pid_t boot_pid = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGCHLD, SIGPIPE}) signal(sig, SIG_DFL);
    // Unblocked only after the reset, so a signal that arrived meanwhile has its default effect.
    // The mask survives exec, so without this the program would start with its signals blocked.
    sigprocmask(SIG_SETMASK, &old, nullptr);
    // When init goes, the system goes: the kernel stops the program.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != boot_pid) _exit(127);
    if ((out_fd >= 0 && dup2(out_fd, STDOUT_FILENO) < 0) ||
        (err_fd >= 0 && dup2(err_fd, STDERR_FILENO) < 0)) {
      // _exit, not exit: the child must not run boot's exit handlers or flush its copied stdio
      // buffers. Boot sees "exited with status 127" and counts it as a failure.
      _exit(127);
    }
    if (fchdir(phone_fd) != 0) {
      std::fprintf(stderr, "boot: cannot enter %s: %s\n", phone.c_str(), std::strerror(errno));
      _exit(127);
    }
    execv(argv[0], argv.data());
    std::fprintf(stderr, "boot: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  // Saved first, since close and sigprocmask may change errno before it is logged.
  const int fork_errno = errno;
  close(phone_fd);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) {
    log_.Line(std::string("boot: cannot start ") + Program() + ": " +
              std::strerror(fork_errno));
    child_ = 0;
    restart_at_ = NowMs() + kRestartDelayMs;
    return;
  }
  child_ = pid;
  child_ended_ = false;
  restart_at_ = -1;
}

void Boot::DrainSignals() {
  unsigned char buf[64];
  for (;;) {
    // Reads until the pipe is empty; a byte left behind would make the next poll return at once.
    ssize_t n = read(g_sig_pipe[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == SIGCHLD) {
        child_ended_ = true;
      } else {
        halt_ = true;
      }
    }
  }
}

// Does not block. Clears child_ when it returns true, so a pid that the kernel may hand out again
// is not signalled later.
bool Boot::ReapChild(int* status) {
  if (child_ <= 0) return false;
  for (;;) {
    pid_t r = waitpid(child_, status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r == child_) {
      child_ = 0;
      return true;
    }
    if (r < 0) {  // not our child any more: nothing to wait for
      *status = 0;
      child_ = 0;
      return true;
    }
    return false;
  }
}

// Returns with the child reaped and child_ at 0; does nothing without a child. It may set halt_ on
// the way, so Run checks that flag again afterwards.
void Boot::StopChild() {
  if (child_ <= 0) return;
  const pid_t pid = child_;
  int status = 0;
  // The child may have ended already without Run having noticed; then there is nothing to signal.
  if (ReapChild(&status)) {
    log_.Line("boot: " + Program() + " " + Describe(status));
    return;
  }
  SignalChild(pid, SIGTERM);
  const int64_t deadline = NowMs() + kStopWaitMs;
  for (;;) {
    if (ReapChild(&status)) {
      log_.Line("boot: " + Program() + " stopped, " + Describe(status));
      return;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) break;
    // The child's SIGCHLD wakes this poll through the pipe, so a quick stop does not wait out the
    // 5 s. Both descriptors are emptied below, or poll would spin on them.
    pollfd fds[2] = {{g_sig_pipe[0], POLLIN, 0}, {sock_fd_, POLLIN, 0}};
    if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) DrainSignals();
    // A request made while stopping is answered by this stop.
    if (fds[1].revents & POLLIN) ReadRequests(true);
  }
  log_.Line("boot: " + Program() + " did not stop within 5 s, killing it");
  SignalChild(pid, SIGKILL);
  for (;;) {
    // Blocking is fine here, as SIGKILL cannot be caught or ignored.
    pid_t r = waitpid(pid, &status, 0);
    if (r < 0 && errno == EINTR) continue;
    break;
  }
  child_ = 0;
  log_.Line("boot: " + Program() + " " + Describe(status));
}

// Empties the queue and merges it into one answer: "reboot" wins over the others, and between
// "stop" and "normal" the first one counts. With `quiet` the datagrams are read and dropped
// unlogged.
Boot::Request Boot::ReadRequests(bool quiet) {
  Request strongest = Request::kNone;
  char buf[256];
  for (;;) {
    // MSG_TRUNC returns the datagram's real length: one of 300 bytes gives n = 300 with 256 in
    // buf, hence the min below.
    ssize_t n = recv(sock_fd_, buf, sizeof buf, MSG_TRUNC);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    std::string req(buf, std::min(static_cast<size_t>(n), sizeof buf));
    // The dots also keep a cut request from matching: "stop" followed by 300 spaces would
    // otherwise be trimmed down to "stop".
    if (static_cast<size_t>(n) > sizeof buf) req += "...";
    while (!req.empty() && (req.back() == '\n' || req.back() == '\r' || req.back() == ' ')) {
      req.pop_back();
    }
    if (quiet) continue;
    if (req == "stop") {
      log_.Line("boot: system stop requested");
      if (strongest == Request::kNone) strongest = Request::kStop;
    } else if (req == "reboot") {
      log_.Line("boot: reboot requested");
      strongest = Request::kReboot;
    } else if (req == "normal" && charging_) {
      log_.Line("boot: normal start requested");
      if (strongest == Request::kNone) strongest = Request::kNormal;
    } else {
      log_.Line("boot: unknown request \"" + Printable(req) + "\" ignored");
    }
  }
  return strongest;
}

// A program that dies at once ends at about 0, 1, 2, 3 and 4 s; the fifth end makes the size 5 and
// the result false. Ends more than 30 s old no longer count.
bool Boot::NoteFailure() {
  const int64_t now = NowMs();
  failures_.push_back(now);
  while (!failures_.empty() && now - failures_.front() > kFailureWindowMs) failures_.pop_front();
  return static_cast<int>(failures_.size()) < kFailureLimit;
}

// Returns 0 after a halt by signal or a poll error, 1 when preparing fails or the program keeps
// failing.
int Boot::Run() {
  log_.StartRelays();
  if (!Prepare()) return 1;
  if (opts_.netns_handset > 0) {
    std::string err;
    if (!os::EnterNetwork(opts_.netns_handset, opts_.netns_air, &air_fd_, &host_netns_, &err)) {
      log_.Line("boot: cannot enter the handset's network: " + err);
      return 1;
    }
    log_.Line("boot: in the handset's network namespace");
  }
  StartChild();
  for (;;) {
    // -1 sleeps until a signal or a request; with a start pending, poll wakes for it, and a time
    // already past gives 0.
    int timeout = -1;
    if (child_ <= 0 && restart_at_ >= 0) {
      timeout = static_cast<int>(std::max<int64_t>(0, restart_at_ - NowMs()));
    }
    pollfd fds[2] = {{g_sig_pipe[0], POLLIN, 0}, {sock_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
      log_.Line(std::string("boot: poll: ") + std::strerror(errno));
      halt_ = true;
    }
    if (fds[0].revents & POLLIN) DrainSignals();
    if (halt_) {
      StopChild();
      log_.Line("boot: halted");
      return 0;
    }
    int status = 0;
    // An end by itself counts as a failure whatever its status, even 0; ends brought about by
    // StopChild are reaped there and do not reach this point.
    if (child_ended_ && ReapChild(&status)) {
      log_.Line("boot: " + Program() + " " + Describe(status));
      if (!NoteFailure()) {
        log_.Line("boot: program keeps failing");
        return 1;
      }
      restart_at_ = NowMs() + kRestartDelayMs;
    }
    // Drops a SIGCHLD that belonged to a child StopChild has already reaped.
    child_ended_ = false;
    if (fds[1].revents & POLLIN) {
      const Request req = ReadRequests(false);
      if (req != Request::kNone) {
        // "stop" and "reboot" take the same way: stop the program and start it again at once,
        // without the restart delay. Only "normal" changes which program comes next.
        StopChild();
        // After StopChild, whose log lines still name the charging-mode program.
        if (req == Request::kNormal) charging_ = false;
        // A SIGTERM or SIGINT that came during the stop must not be followed by a new start.
        if (halt_) {
          log_.Line("boot: halted");
          return 0;
        }
        StartChild();
        continue;
      }
    }
    if (child_ <= 0 && restart_at_ >= 0 && NowMs() >= restart_at_) StartChild();
  }
}

// Without a slash, and not "." or "..", the name stays inside the executable's folder when Prepare
// joins the two.
bool ValidProgramName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// Stops at the first bad argument with a message in *err; options read before it are already
// stored in *opts. An option given twice keeps its last value.
bool ParseBootArgs(int argc, char** argv, BootOptions* opts, std::string* err) {
  bool have_root = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--root" || a == "--program" || a == "--sim-card" || a == "--network" || a == "--flash-size") {
      if (i + 1 >= argc) {
        *err = "option " + a + " needs a value";
        return false;
      }
      const std::string v = argv[++i];
      if (a == "--network") {
        long hs = 0, air = 0;
        char tail = 0;
        // tail catches trailing text: "12,34" converts 2 items and passes, "12,34x" converts 3 and
        // "12," only 1, so both fail. The INT_MAX bounds keep the casts to pid_t exact.
        if (std::sscanf(v.c_str(), "%ld,%ld%c", &hs, &air, &tail) != 2 || hs <= 1 || air <= 1 ||
            hs > INT_MAX || air > INT_MAX) {
          *err = "--network takes two process ids, HANDSET_PID,AIR_PID: " + v;
          return false;
        }
        opts->netns_handset = static_cast<pid_t>(hs);
        opts->netns_air = static_cast<pid_t>(air);
      } else if (a == "--flash-size") {
        char* end = nullptr;
        errno = 0;
        const unsigned long long bytes = std::strtoull(v.c_str(), &end, 10);
        // strtoull by itself accepts leading blanks and a sign, hence the test of the first
        // character; the test of *end refuses "4096k". The upper bound of 2^40 also fits int64_t.
        if (v.empty() || v[0] < '0' || v[0] > '9' || errno != 0 || *end != '\0' || bytes > fs::kMaxFlashBytes) {
          *err = "--flash-size takes a size in bytes, at most " + std::to_string(fs::kMaxFlashBytes) + ": " + v;
          return false;
        }
        opts->flash_size = static_cast<int64_t>(bytes);
      } else if (a == "--sim-card") {
        // Only the form is checked here; StartChild passes the path on to the program as it
        // stands.
        if (v.empty() || v[0] != '/') {
          *err = "the card file is a path under the root folder: " + v;
          return false;
        }
        opts->sim_card = v;
      } else if (a == "--root") {
        if (v.empty()) {
          *err = "empty root folder";
          return false;
        }
        opts->root = v;
        have_root = true;
      } else {
        if (!ValidProgramName(v)) {
          *err = "program must be a plain file name beside boot: " + v;
          return false;
        }
        opts->program = v;
      }
    } else if (a == "--realtime") {
      opts->realtime = true;
    } else if (a == "--charging") {
      opts->charging = true;
    } else {
      *err = "unknown argument " + a;
      return false;
    }
  }
  if (!have_root) {
    *err = "no root folder (--root DIR)";
    return false;
  }
  return true;
}

int RunBoot(const BootOptions& opts) {
  // A local object, so its destructor removes the sockets and then releases the lock on every
  // return from Run.
  Boot boot(opts);
  return boot.Run();
}

}  // namespace plat::init
