// The pipe an interrupt thread polls beside its device, so that a stop
// request wakes it from its poll.
#pragma once

#include <fcntl.h>
#include <unistd.h>

class HwWakePipe {
 public:
  bool Open() { return pipe2(fd_, O_CLOEXEC | O_NONBLOCK) == 0; }
  int ReadEnd() const { return fd_[0]; }
  void Wake() {
    char c = 's';
    ssize_t n = write(fd_[1], &c, 1);
    (void)n;  // a full pipe is already a wake-up
  }
  void Close() {
    for (int& fd : fd_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
  }

 private:
  int fd_[2] = {-1, -1};
};
