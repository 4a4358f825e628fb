// A client of the debug shell's unix transport: connects once the socket
// appears, sends bytes, reads until the session ends.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace merrow_testing {

class ShellClient {
 public:
  explicit ShellClient(const std::string& link) {
    for (int i = 0; i < 1000 && fd_ < 0; ++i) {
      struct stat st {};
      if (stat(link.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, link.c_str(), sizeof addr.sun_path - 1);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
        close(fd_);
        fd_ = -1;
      }
      usleep(2000);
    }
  }
  ~ShellClient() {
    if (fd_ >= 0) close(fd_);
  }
  ShellClient(const ShellClient&) = delete;
  ShellClient& operator=(const ShellClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything up to the end of the session; false on a time-out.
  bool ReadToEnd() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20000) <= 0) return false;
      char buf[4096];
      const ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) return true;
      out_.append(buf, static_cast<size_t>(n));
    }
  }
  const std::string& out() const { return out_; }

 private:
  int fd_ = -1;
  std::string out_;
};

}  // namespace merrow_testing
