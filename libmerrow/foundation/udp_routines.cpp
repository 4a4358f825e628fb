/*
 * Opens, binds, connects and closes IPv4 UDP sockets for C callers and moves one datagram per
 * call. The server and client openers both go through mUDP_Open, which binds a new descriptor and,
 * for a client with a peer, passes it to mUDP_Connect. Addresses for binding, connecting and
 * sending are all built by sock_setaddr. mUDP_Send needs a connected descriptor, while mUDP_SendTo
 * names the destination on each call.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "libmerrow/foundation/merrow_os.h"
#include "libmerrow/foundation/socket_routines.h"

namespace {

// Above 0, mUDP_RecvFrom traces the sender of each datagram. Atomic, so the level can change while
// another thread receives.
std::atomic<int> g_debug{0};

// No SO_REUSEADDR: while the socket holds its port, no other socket on
// the host can bind it and take its datagrams.
int OpenUdp() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int Bind(int fd, const char* name, int port) {
  sockaddr_in addr{};
  if (sock_setaddr(&addr, name, port) != 0) return -1;
  return bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

}  // namespace

extern "C" {

int sock_setaddr(sockaddr_in* addr, const char* name, int port) {
  if (addr == nullptr) return -1;
  std::memset(addr, 0, sizeof *addr);
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  // No name gives the wildcard address, which is how mUDP_OpenSrv binds its port on all
  // interfaces.
  if (name == nullptr || name[0] == '\0') {
    addr->sin_addr.s_addr = htonl(INADDR_ANY);
    return 0;
  }
  // A dotted address needs no resolver call. Other text goes to getaddrinfo, and the first IPv4
  // result is copied out before the list is freed.
  if (inet_pton(AF_INET, name, &addr->sin_addr) == 1) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return -1;
  addr->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 0;
}

void set_sock_debug_level(int level) { g_debug.store(level); }

int sock_debug_level(void) { return g_debug.load(); }

int mUDP_Open(const char* local_name, int local_port, const char* peer_name, int peer_port,
              const char* mode) {
  const char m = mode ? static_cast<char>(std::toupper(static_cast<unsigned char>(mode[0]))) : 0;
  if (m == 'S') {
    // A failed bind is retried without limit, each time on a new socket, so the caller may wait
    // here for long. Only a failing socket() returns -1.
    for (;;) {
      const int fd = OpenUdp();
      if (fd < 0) return -1;
      if (Bind(fd, local_name, local_port) == 0) return fd;
      print_time("bind() port=%d error(%s) !", local_port, std::strerror(errno));
      close(fd);
      mLIB_Delay(5000);
    }
  }
  if (m == 'C') {
    const int fd = OpenUdp();
    if (fd < 0) return -1;
    if (Bind(fd, local_name, local_port) != 0) {
      close(fd);
      return -1;
    }
    // No close here: mUDP_Connect has already closed fd when it fails, and a second close could
    // hit a descriptor opened since by another thread.
    if (peer_name != nullptr && mUDP_Connect(fd, peer_name, peer_port) != 0) return -1;
    return fd;
  }
  return 0;
}

int mUDP_OpenSrv(int port) { return mUDP_Open(nullptr, port, nullptr, 0, "S"); }

int mUDP_OpenCli(const char* peer_name, int peer_port) {
  return mUDP_Open(nullptr, 0, peer_name, peer_port, "C");
}

// Takes over fd on failure: it is closed, and the caller must not use it again.
int mUDP_Connect(int fd, const char* name, int port) {
  sockaddr_in peer{};
  if (sock_setaddr(&peer, name, port) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer) != 0) {
    close(fd);
    return -1;
  }
  return 0;
}

int mUDP_Send(int fd, const void* bytes, int length) {
  if (bytes == nullptr || length < 0) return -1;
  return static_cast<int>(send(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL));
}

int mUDP_Recv(int fd, void* buffer, int size) {
  if (buffer == nullptr || size <= 0) return -1;
  // Interrupted waits and empty datagrams both go round again, so 0 is never returned.
  for (;;) {
    const ssize_t n = recv(fd, buffer, static_cast<size_t>(size), 0);
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && errno != EINTR) return -1;
  }
}

int mUDP_SendTo(int fd, const char* name, int port, const void* bytes, int length) {
  sockaddr_in to{};
  if (bytes == nullptr || length < 0 || sock_setaddr(&to, name, port) != 0) return -1;
  return static_cast<int>(sendto(fd, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                 reinterpret_cast<sockaddr*>(&to), sizeof to));
}

int mUDP_RecvFrom(int fd, void* buffer, int size, sockaddr_in* from) {
  if (buffer == nullptr || size <= 0) return -1;
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  // No loop here, unlike mUDP_Recv: an empty datagram returns 0 and an interrupted wait returns
  // -1.
  const ssize_t n =
      recvfrom(fd, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&peer), &len);
  if (n < 0) return -1;
  if (g_debug.load() > 0) {
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    print_time("[UDP] from %s:%d, size=%d", text, ntohs(peer.sin_port), static_cast<int>(n));
  }
  if (from != nullptr) *from = peer;
  return static_cast<int>(n);
}

int mUDP_Close(int fd) {
  if (fd < 0) return -1;
  // An unconnected socket reports ENOTCONN here, so only the result of close counts.
  shutdown(fd, SHUT_RDWR);
  return close(fd);
}

}  // extern "C"
