/*
 * Writes each log line to an append-only file and to standard error, through a relay if one is
 * running. StartRelays picks the relays from what the two descriptors are, and ProgramFd then
 * hands out their pipes. StopRelays ends them and adds the dropped byte count to the file, so the
 * file must still be open then.
 */
#include "platform/init/boot_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat::init {
namespace {

constexpr size_t kRelayCapacity = 256 * 1024;
constexpr int kExitLingerMs = 1000;  // at exit, a reader's time to take the rest

// Short writes are resumed: if 4 of 10 bytes go out, off becomes 4 and the next write offers 6.
void WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk or a closed terminal loses the line
    off += static_cast<size_t>(n);
  }
}

// A pipe or a socket: a reader that does not read stops it.
bool MayStall(const struct stat& st) { return S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode); }

}  // namespace

BootLog::~BootLog() {
  StopRelays(kExitLingerMs);
  if (fd_ >= 0) close(fd_);
}

bool BootLog::Open(const std::string& host_path, std::string* err) {
  int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *err = "cannot open " + host_path + ": " + std::strerror(errno);
    return false;
  }
  // The old file is closed only once the new one is open, so a failed call leaves logging as it
  // was.
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return true;
}

void BootLog::Line(const std::string& text) {
  const std::string line = text + "\n";
  if (fd_ >= 0) WriteAll(fd_, line);
  if (err_.Running()) {
    err_.Write(line);
  } else {
    WriteAll(STDERR_FILENO, line);
  }
}

void BootLog::StartRelays() {
  struct stat out {}, err {};
  const bool have_out = fstat(STDOUT_FILENO, &out) == 0;
  const bool have_err = fstat(STDERR_FILENO, &err) == 0;
  // Equal device and inode mean one file, as after 2>&1; out_ then stays unstarted and err_ serves
  // both.
  merged_ = have_out && have_err && out.st_dev == err.st_dev && out.st_ino == err.st_ino;
  plat::output::Relay::Options options;
  options.capacity = kRelayCapacity;
  std::string why;
  if (have_err && MayStall(err) && !err_.Start(STDERR_FILENO, options, &why)) {
    Line("boot: standard error is written in place: " + why);
  }
  if (!merged_ && have_out && MayStall(out) && !out_.Start(STDOUT_FILENO, options, &why)) {
    Line("boot: standard output is written in place: " + why);
  }
}

int BootLog::ProgramFd(int fd) const {
  if (fd == STDERR_FILENO || merged_) return err_.Source();
  return out_.Source();
}

void BootLog::StopRelays(int linger_ms) {
  if (!out_.Running() && !err_.Running()) return;
  out_.Stop(linger_ms);
  err_.Stop(linger_ms);
  // Read after both stops, to include bytes dropped while stopping.
  const auto dropped = out_.Dropped() + err_.Dropped();
  if (dropped > 0 && fd_ >= 0) {
    WriteAll(fd_, "boot: " + std::to_string(dropped) +
                      " bytes of output dropped: nobody read them in time\n");
  }
}

}  // namespace plat::init
