#include "platform/init/boot_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plat::init {
namespace {

void WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a full disk or a closed terminal loses the line
    off += static_cast<size_t>(n);
  }
}

}  // namespace

BootLog::~BootLog() {
  if (fd_ >= 0) close(fd_);
}

bool BootLog::Open(const std::string& host_path, std::string* err) {
  int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    *err = "cannot open " + host_path + ": " + std::strerror(errno);
    return false;
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
  return true;
}

void BootLog::Line(const std::string& text) {
  const std::string line = text + "\n";
  if (fd_ >= 0) WriteAll(fd_, line);
  WriteAll(STDERR_FILENO, line);
}

}  // namespace plat::init
