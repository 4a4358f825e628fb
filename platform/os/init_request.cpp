// Requests to init: the system stop ("SIGTERM to process 1") and the
// reboot and the normal start, sent to boot's socket under the root folder.
#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/fs/root_fs.h"
#include "platform/fs/root_sockets.h"
#include "platform/os/os.h"

namespace plat::os {
namespace {

std::mutex g_init_mu;
constexpr int kInitWaitMs = 2000;
std::function<void(InitRequest)> g_init_hook;

const char* RequestName(InitRequest req) {
  switch (req) {
    case InitRequest::kSystemStop: return "system stop";
    case InitRequest::kReboot: return "reboot";
    case InitRequest::kNormalStart: return "normal start";
  }
  return "?";
}

// What init reads on its socket.
const char* RequestWord(InitRequest req) {
  switch (req) {
    case InitRequest::kSystemStop: return "stop";
    case InitRequest::kReboot: return "reboot";
    case InitRequest::kNormalStart: return "normal";
  }
  return "?";
}

std::function<void(InitRequest)> Hook() {
  std::lock_guard<std::mutex> lk(g_init_mu);
  return g_init_hook;
}

// One datagram to init's socket. 0, or -1 with errno.
int SendToInit(const char* msg) {
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int rc = fs::ConnectSocket(fd, fs::kInitSocket);
  if (rc == 0) {
    rc = static_cast<int>(send(fd, msg, std::strlen(msg), MSG_DONTWAIT | MSG_NOSIGNAL));
    // init's queue is full: give it a bounded while to read.
    if (rc < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, kInitWaitMs) > 0)
        rc = static_cast<int>(send(fd, msg, std::strlen(msg), MSG_DONTWAIT | MSG_NOSIGNAL));
      else
        errno = EAGAIN;
    }
  }
  int e = errno;
  close(fd);
  if (rc >= 0) return 0;
  errno = e;
  return -1;
}

int SendInitRequest(InitRequest req) {
  std::fprintf(stderr, "os: %s requested\n", RequestName(req));
  if (auto hook = Hook()) {
    hook(req);
    return 0;
  }
  if (SendToInit(RequestWord(req)) == 0) return 0;
  // Nobody bound the socket (ENOTDIR: no root folder, so no init either):
  // end as init's stop would end us.
  if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) {
    std::fprintf(stderr, "os: no init at %s, stopping this process\n", InitSocketPath().c_str());
    raise(SIGTERM);
    return 0;
  }
  return -1;
}

}  // namespace

std::string InitSocketPath() { return fs::Map(fs::kInitSocket); }

int RequestSystemStop() { return SendInitRequest(InitRequest::kSystemStop); }

int RequestReboot() { return SendInitRequest(InitRequest::kReboot); }

int RequestNormalStart(const char* script) {
  struct stat st {};
  if (script == nullptr || fs::Stat(script, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = ENOEXEC;
    return -1;
  }
  return SendInitRequest(InitRequest::kNormalStart);
}

void SetInitRequestHook(std::function<void(InitRequest)> hook) {
  std::lock_guard<std::mutex> lk(g_init_mu);
  g_init_hook = std::move(hook);
}

}  // namespace plat::os
