// Entering the handset's network namespace of a --network run.
#include <fcntl.h>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/os.h"

namespace plat::os {
namespace {

std::string NsPath(pid_t pid) { return "/proc/" + std::to_string(pid) + "/ns/net"; }

bool Fail(std::string* err, const std::string& what) {
  *err = what + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool EnterNetwork(pid_t handset, pid_t air, int* air_fd, ino_t* host_netns, std::string* err) {
  if (handset <= 1 || air <= 1 || handset == air) {
    *err = "the namespaces are held by two processes of their own";
    return false;
  }
  struct stat own {};
  if (stat("/proc/self/ns/net", &own) != 0) return Fail(err, "/proc/self/ns/net");
  const int hs = open(NsPath(handset).c_str(), O_RDONLY | O_CLOEXEC);
  if (hs < 0) return Fail(err, NsPath(handset));
  const int ar = open(NsPath(air).c_str(), O_RDONLY | O_CLOEXEC);
  if (ar < 0) {
    const bool r = Fail(err, NsPath(air));
    close(hs);
    return r;
  }
  struct stat hs_st {}, ar_st {};
  bool ok = fstat(hs, &hs_st) == 0 && fstat(ar, &ar_st) == 0;
  if (!ok) {
    Fail(err, "fstat");
  } else if (hs_st.st_ino == own.st_ino || ar_st.st_ino == own.st_ino || hs_st.st_ino == ar_st.st_ino) {
    // Never the namespace we are in: its interfaces are the host's.
    *err = "the handset and air namespaces must be new ones";
    ok = false;
  }
  int fd = -1;
  const int home = ok ? open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC) : -1;
  if (ok && home < 0) ok = Fail(err, "/proc/self/ns/net");
  if (ok && setns(ar, CLONE_NEWNET) != 0) ok = Fail(err, "setns (air)");
  if (ok) {
    fd = socket(AF_NETLINK, SOCK_RAW, NETLINK_ROUTE);
    if (fd < 0) ok = Fail(err, "netlink socket");
  }
  if (ok && setns(hs, CLONE_NEWNET) != 0) ok = Fail(err, "setns (handset)");
  if (!ok) {
    // Back where we were, whatever happened.
    if (home >= 0) (void)setns(home, CLONE_NEWNET);
    if (fd >= 0) close(fd);
  }
  if (home >= 0) close(home);
  close(hs);
  close(ar);
  if (!ok) return false;
  *air_fd = fd;
  *host_netns = own.st_ino;
  return true;
}

}  // namespace plat::os
