// Kernel sockets on the process's descriptors, over loopback UDP, and the
// blocking receive that a signal to its kernel thread interrupts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/kernel/kapi.h"
#include "platform/kernel/ksocket.h"

namespace {

// Runs sockfd_lookup and the calls built on it against real UDP descriptors. Bound makes a
// descriptor, sockfd_lookup turns it into a struct socket, and Send and Recv wrap one buffer in a
// msghdr for it. The signal test moves the receive to a kernel thread; test and thread share a
// Receiver, and its two completions order them.
sockaddr_in Addr(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

// A UDP socket bound to ip on a free port.
int Bound(const char* ip, sockaddr_in* out) {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Port 0 lets the system choose; getsockname below reads the choice back, since the tests
  // connect to it.
  sockaddr_in a = Addr(ip, 0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
  socklen_t len = sizeof *out;
  getsockname(fd, reinterpret_cast<sockaddr*>(out), &len);
  return fd;
}

int Send(struct socket* s, const char* text) {
  // The terminating zero is not sent: "hello" goes out as 5 bytes.
  iovec iov{const_cast<char*>(text), strlen(text)};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  return sock_sendmsg(s, &m, iov.iov_len);
}

int Recv(struct socket* s, char* buf, size_t n, int flags) {
  // Nothing terminates the received text, so a caller that compares strings must pass a zeroed
  // buffer.
  iovec iov{buf, n};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  return sock_recvmsg(s, &m, n, flags);
}

TEST(KernelSocket, LookupRefusesWhatIsNoSocket) {
  int err = 0;
  EXPECT_EQ(sockfd_lookup(-1, &err), nullptr);
  EXPECT_EQ(err, -EBADF);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  // An open descriptor of another kind gives -ENOTSOCK; once closed, the same number gives -EBADF.
  EXPECT_EQ(sockfd_lookup(p[0], &err), nullptr);
  EXPECT_EQ(err, -ENOTSOCK);
  close(p[0]);
  close(p[1]);
  EXPECT_EQ(sockfd_lookup(p[0], &err), nullptr);
  EXPECT_EQ(err, -EBADF);
}

// The driver's reference outlives the user's descriptor.
TEST(KernelSocket, SendsAndReceivesOnConnectedSockets) {
  sockaddr_in a{}, b{};
  int fa = Bound("127.0.0.2", &a), fb = Bound("127.0.0.3", &b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  // Connecting both ways fixes each peer, so Send needs no address in its msghdr.
  ASSERT_EQ(connect(fa, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
  ASSERT_EQ(connect(fb, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Starts non-zero so that the check below proves a successful lookup writes 0.
  int err = 1;
  struct socket* sa = sockfd_lookup(fa, &err);
  ASSERT_NE(sa, nullptr);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(sa->type, SOCK_DGRAM);
  struct socket* sb = sockfd_lookup(fb, &err);
  ASSERT_NE(sb, nullptr);
  // From here the sockets live only by the references the lookups took, which the fput calls drop.
  close(fa);
  close(fb);
  int tos = 0xB8;
  EXPECT_EQ(sock_setsockopt(sa, IPPROTO_IP, IP_TOS, reinterpret_cast<char*>(&tos), sizeof tos), 0);
  EXPECT_EQ(Send(sa, "hello"), 5);
  char buf[32] = {};
  EXPECT_EQ(Recv(sb, buf, sizeof buf, 0), 5);
  EXPECT_STREQ(buf, "hello");
  // The one datagram is consumed; without MSG_DONTWAIT this call would block the test.
  EXPECT_EQ(Recv(sb, buf, sizeof buf, MSG_DONTWAIT), -EAGAIN);
  sockaddr_in peer{};
  int len = sizeof peer;
  EXPECT_EQ(kernel_getpeername(sa, reinterpret_cast<sockaddr*>(&peer), &len), 0);
  EXPECT_EQ(peer.sin_port, b.sin_port);
  fput(sa->file);
  fput(sb->file);
  // An unconnected socket has no peer.
  sockaddr_in c{};
  int fc = Bound("127.0.0.2", &c);
  struct socket* sc = sockfd_lookup(fc, &err);
  close(fc);
  len = sizeof peer;
  EXPECT_EQ(kernel_getpeername(sc, reinterpret_cast<sockaddr*>(&peer), &len), -ENOTCONN);
  fput(sc->file);
}

// Lives on the test's stack, so the test must wait for done before the loop body ends.
struct Receiver {
  struct socket* sock;
  bool allow;
  completion ready;
  completion done;
  int result = 0;
  char buf[16] = {};
};

int ReceiverThread(void* arg) {
  auto* r = static_cast<Receiver*>(arg);
  daemonize("krecv");
  if (r->allow) allow_signal(SIGKILL);
  // Comes after allow_signal, so the signal cannot arrive while still blocked. It may arrive
  // before Recv starts, and must end the receive then too.
  complete(&r->ready);
  r->result = Recv(r->sock, r->buf, sizeof r->buf, 0);
  complete_and_exit(&r->done, 0);
}

// A signal the thread lets through ends its wait with -ERESTARTSYS; one it
// blocks does not, and a packet ends the wait.
TEST(KernelSocket, SignalInterruptsTheBlockingReceive) {
  for (bool allow : {true, false}) {
    SCOPED_TRACE(allow);
    sockaddr_in a{}, b{};
    int fa = Bound("127.0.0.2", &a), fb = Bound("127.0.0.3", &b);
    ASSERT_EQ(connect(fa, reinterpret_cast<sockaddr*>(&b), sizeof b), 0);
    int err = 0;
    Receiver r{};
    r.sock = sockfd_lookup(fb, &err);
    r.allow = allow;
    init_completion(&r.ready);
    init_completion(&r.done);
    const int pid = kernel_thread(ReceiverThread, &r, CLONE_KERNEL);
    ASSERT_GT(pid, 0);
    wait_for_completion(&r.ready);
    EXPECT_EQ(kill_proc(pid, SIGKILL, 1), 0);
    if (!allow) {
      // With the signal blocked, only data can end the receive; the 4 bytes of "late" become the
      // result.
      ASSERT_EQ(send(fa, "late", 4, 0), 4);
    }
    wait_for_completion(&r.done);
    EXPECT_EQ(r.result, allow ? -ERESTARTSYS : 4);
    fput(r.sock->file);
    close(fa);
    close(fb);
  }
}

}  // namespace
