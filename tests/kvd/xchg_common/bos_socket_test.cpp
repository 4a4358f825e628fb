// The socket layer on loopback: the address-and-port parser as a table,
// the 30-entry registry, non-blocking receives, listen's backlog cap,
// select's time-out and sockets used from another kernel thread.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "kvd/xchg_common/bos/LinuxKernel/bosSocket.h"
#include "kvd/xchg_common/bos/generic/bosApp.h"
#include "platform/board/clock.h"

#include "platform/kernel/kapi.h"

namespace {

using plat::board::Clock;

// Swallows the layer's log output, since many tests here provoke errors on purpose.
void QuietLog(BOS_LOG_KIND, const char*, const char*, va_list) {}

class BosSocketTest : public ::testing::Test {
 protected:
  // The hook is installed after bosInit and removed after the layer has ended.
  void SetUp() override {
    Clock::SetVirtual(true);
    ASSERT_EQ(bosInit(), BOS_STATUS_OK);
    bosLogSetHook(QuietLog);
  }
  void TearDown() override {
    // A closed socket has s set to -1, so tests may close entries of open_ themselves without a
    // second close here.
    for (BOS_SOCKET& s : open_) {
      if (s.s >= 0) bosSocketClose(&s);
    }
    // Checked before the layer ends, so a socket that a test left registered outside open_ shows
    // up as a failure.
    EXPECT_EQ(bosSocketLinuxKernelRegisteredCount(), 0);
    EXPECT_EQ(bosTerm(), BOS_STATUS_OK);
    EXPECT_EQ(bosCritSectTerm(), BOS_STATUS_OK);
    bosLogSetHook(nullptr);
    Clock::SetVirtual(false);
  }
  // Creates a registered datagram socket owned by open_. The entry starts at -1, so if creation
  // fails and leaves it alone, TearDown skips it. The returned pointer points into the vector.
  BOS_SOCKET* Udp() {
    open_.push_back(BOS_SOCKET{-1, 0});
    BOS_SOCKET* s = &open_.back();
    EXPECT_EQ(bosSocketCreate(AF_INET, SOCK_DGRAM, 0, s), BOS_STATUS_OK);
    return s;
  }
  std::vector<BOS_SOCKET> open_ = std::vector<BOS_SOCKET>();

 public:
  // Tests keep pointers to elements while adding more sockets, so the vector must not reallocate.
  // The largest use is 31 entries, below the 40 reserved; a test needing more must raise this
  // number.
  BosSocketTest() { open_.reserve(40); }
};

// Both addresses are in host byte order, as the bosSocket calls with an Ip suffix take them. Code
// that fills a socket address converts them with htonl. Two different addresses let a test tell
// sender from receiver.
constexpr BOS_SOCKET_IP_ADDR kLoopA = 0x7F000002;  // 127.0.0.2
constexpr BOS_SOCKET_IP_ADDR kLoopB = 0x7F000003;  // 127.0.0.3

// The tests bind to port 0 and let the kernel choose, then ask here for the result, so they need
// no fixed port. The port is returned in host order.
uint16_t BoundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// The lowest free descriptor number, as the next socket would get it.
int NextFreeDescriptor() {
  // dup picks the lowest free number, and closing it at once frees it again. Equal results before
  // and after a call show that the call left no descriptor open. Descriptor 0 must be open.
  const int fd = dup(0);
  close(fd);
  return fd;
}

TEST(BosSocketParser, AddressAndPortTexts) {
  struct Case {
    const char* text;
    BOS_STATUS status;
    uint32_t addr;
    uint8_t port0, port1;  // 0xEE, 0xEE: left as it was
    const char* error;
  };
  // The port bytes are in network order: 49152 is 0xC000, so C0 then 00. Prefixes select the base
  // as in C, so 0x50 is 80 and 010 is 8. In the last row the port is already stored when the host
  // is rejected, so its bytes change despite the error.
  const Case cases[] = {
      {"10.1.2.3:49152", BOS_STATUS_OK, 0x0A010203, 0xC0, 0x00, ""},
      {"10.1.2.3", BOS_STATUS_OK, 0x0A010203, 0xEE, 0xEE, ""},
      {"192.168.0.1:0x50", BOS_STATUS_OK, 0xC0A80001, 0x00, 80, ""},
      {"1.2.3.4:010", BOS_STATUS_OK, 0x01020304, 0x00, 8, ""},
      {"0.0.0.0:65535", BOS_STATUS_OK, 0, 0xFF, 0xFF, ""},
      {"10.1.2.3:0", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting port to be between 1 and 65535; Found: 0"},
      {"10.1.2.3:70000", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting port to be between 1 and 65535; Found: 70000"},
      {"10.1.2.3:80x", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting a positive numeric port specifier; Found '80x'"},
      {"10.1.2.3:", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting a positive numeric port specifier; Found ''"},
      {"10.1.2.300", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting a positive number between 0 and 255, found: '300'"},
      {"10.1.2", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting IP address of the form a.b.c.d, found: '10.1.2'"},
      {"10.1.2.3.4", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting IP address of the form a.b.c.d, found: '10.1.2.3.4'"},
      {"10..2.3", BOS_STATUS_ERR, 0, 0xEE, 0xEE, "Expecting IP address of the form a.b.c.d, found: '10..2.3'"},
      {"host.example:80", BOS_STATUS_ERR, 0, 0x00, 80, "Non-numeric IP address encountered: 'host.example'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BOS_SOCKET_IP_ADDR addr = 0;
    // Preset to a marker so that an untouched port can be told from a written one.
    uint8_t port[2] = {0xEE, 0xEE};
    // Starts with old text to show that a successful parse empties it.
    char err[128] = "stale";
    EXPECT_EQ(bosSocketLookupServerAndPort(c.text, &addr, port, err, sizeof err), c.status);
    // The address is compared only on success; on failure its content is left open.
    if (c.status == BOS_STATUS_OK) {
      EXPECT_EQ(addr, c.addr);
    }
    EXPECT_EQ(port[0], c.port0);
    EXPECT_EQ(port[1], c.port1);
    EXPECT_STREQ(err, c.error);
  }
}

TEST(BosSocketParser, ErrorTextIsBoundedByItsSize) {
  BOS_SOCKET_IP_ADDR addr = 0;
  uint8_t port[2] = {};
  char err[12];
  EXPECT_EQ(bosSocketLookupServerAndPort("10.1.2", &addr, port, err, sizeof err), BOS_STATUS_ERR);
  // Twelve bytes hold eleven characters and the terminating zero.
  EXPECT_STREQ(err, "Expecting I");
  const std::string longHost(100, '1');
  // Large enough for the message and more than 64 digits of the host, so a missing run of 64 comes
  // from cutting the host, not from this buffer's size.
  char err2[128];
  EXPECT_EQ(bosSocketLookupServerAndPort(longHost.c_str(), &addr, port, err2, sizeof err2), BOS_STATUS_ERR);
  EXPECT_EQ(std::string(err2).find(std::string(64, '1')), std::string::npos);  // host cut at 63
}

TEST_F(BosSocketTest, RegistryHoldsThirtyAndAFullRegistryLeavesNoSocketOpen) {
  for (int i = 0; i < BOS_SOCKET_MAX_REGISTERED; ++i) Udp();
  EXPECT_EQ(bosSocketLinuxKernelRegisteredCount(), BOS_SOCKET_MAX_REGISTERED);
  // Measured with the registry already full, so any later difference comes from the two refused
  // calls.
  const int next = NextFreeDescriptor();
  // The odd start value shows that a failed create does not write to the caller's socket.
  BOS_SOCKET extra{-7, 0};
  EXPECT_EQ(bosSocketCreate(AF_INET, SOCK_DGRAM, 0, &extra), BOS_STATUS_ERR);
  EXPECT_EQ(extra.s, -7);
  EXPECT_EQ(bosSocketLinuxKernelSocket(AF_INET, SOCK_DGRAM, 0), -1);
  EXPECT_EQ(NextFreeDescriptor(), next);  // the refused sockets were closed
  // Closing the middle entry keeps the others reachable and makes room.
  ASSERT_EQ(bosSocketClose(&open_[10]), BOS_STATUS_OK);
  EXPECT_EQ(open_[10].s, -1);
  EXPECT_EQ(bosSocketLinuxKernelRegisteredCount(), BOS_SOCKET_MAX_REGISTERED - 1);
  // Entry 29 was registered last, so using it checks that removing entry 10 did not lose what came
  // after it.
  EXPECT_EQ(bosSocketBindIp(&open_[29], kLoopA, 0), BOS_STATUS_OK);
  Udp();
  EXPECT_EQ(bosSocketLinuxKernelRegisteredCount(), BOS_SOCKET_MAX_REGISTERED);
}

TEST_F(BosSocketTest, AcceptWithAFullRegistryStillReturnsTheDescriptor) {
  BOS_SOCKET* listener = &(open_.emplace_back(BOS_SOCKET{-1, 0}));
  ASSERT_EQ(bosSocketCreate(AF_INET, SOCK_STREAM, 0, listener), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketBindIp(listener, kLoopA, 0), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketListen(listener, 4), BOS_STATUS_OK);
  // Starts at 1 because the listener already takes one of the thirty places.
  for (int i = 1; i < BOS_SOCKET_MAX_REGISTERED; ++i) Udp();
  // A plain system socket, which stays out of the registry and must be closed by this test.
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(BoundPort(listener->s));
  to.sin_addr.s_addr = htonl(kLoopA);
  // The kernel completes the connection from the listen backlog, so connect returns before anyone
  // accepts and one thread is enough.
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  BOS_SOCKET_ADDR_IN remote{};
  BOS_SOCKET_ADDR_LEN len = sizeof remote;
  // The flag starts at 1 so that the check for 0 shows accept really set it.
  BOS_SOCKET accepted{-1, 1};
  ASSERT_EQ(bosSocketAccept(listener, &remote, &len, &accepted), BOS_STATUS_OK);
  EXPECT_GE(accepted.s, 0);
  EXPECT_EQ(accepted.isNonBlocking, 0);
  EXPECT_EQ(remote.sin_family, AF_INET);
  // Still thirty: the accepted socket was handed out without an entry.
  EXPECT_EQ(bosSocketLinuxKernelRegisteredCount(), BOS_SOCKET_MAX_REGISTERED);
  int sent = 0;
  EXPECT_EQ(bosSocketSend(&accepted, "hi", 2, 0, &sent), BOS_STATUS_OK);  // not registered, still usable
  EXPECT_EQ(sent, 2);
  char buf[4] = {};
  EXPECT_EQ(recv(client, buf, sizeof buf, 0), 2);
  // Its close reports the missing entry and still closes it.
  EXPECT_EQ(bosSocketClose(&accepted), BOS_STATUS_OK);
  // Zero bytes means the peer closed the connection, which shows that the descriptor itself was
  // closed and not just forgotten.
  EXPECT_EQ(recv(client, buf, sizeof buf, 0), 0);
  close(client);
}

TEST_F(BosSocketTest, NonBlockingReceiveWouldBlockAndDatagramsCarryTheirSource) {
  BOS_SOCKET* a = Udp();
  BOS_SOCKET* b = Udp();
  ASSERT_EQ(bosSocketBindIp(a, kLoopA, 0), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketBindIp(b, kLoopB, 0), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketSetNonBlocking(a, BOS_TRUE), BOS_STATUS_OK);
  EXPECT_EQ(a->isNonBlocking, 1);
  char buf[32];
  // A nonzero start value shows that the count is reset even when nothing is received.
  int got = 99;
  EXPECT_EQ(bosSocketRecv(a, buf, sizeof buf, 0, &got), BOS_STATUS_WOULD_BLOCK);
  EXPECT_EQ(got, 0);
  // The layer keeps failures as negative errno values.
  EXPECT_EQ(bosSocketLinuxKernelGetError(), -EAGAIN);

  BOS_SOCKET_ADDR_IN to{};
  to.sin_family = BOS_AF_INET;
  to.sin_port = htons(BoundPort(a->s));
  to.sin_addr = htonl(kLoopA);
  int sent = 0;
  // On loopback the datagram is queued at the receiver by the time the send returns, so the
  // non-blocking receive below finds it.
  ASSERT_EQ(bosSocketSendTo(b, "tone", 4, 0, &to, sizeof to, &sent), BOS_STATUS_OK);
  EXPECT_EQ(sent, 4);
  BOS_SOCKET_ADDR_IN from{};
  ASSERT_EQ(bosSocketRecvFrom(a, buf, sizeof buf, 0, &from, sizeof from, &got), BOS_STATUS_OK);
  EXPECT_EQ(got, 4);
  EXPECT_EQ(std::string(buf, 4), "tone");
  EXPECT_EQ(ntohl(from.sin_addr), kLoopB);
  EXPECT_EQ(ntohs(from.sin_port), BoundPort(b->s));
  // A successful call stores its result too, here the 4 bytes received, so a positive value is not
  // an error.
  EXPECT_EQ(bosSocketLinuxKernelGetError(), 4);  // the last call's result
  bosSocketLinuxKernelClearError();
  EXPECT_EQ(bosSocketLinuxKernelGetError(), 0);
}

TEST_F(BosSocketTest, ListenCapsTheBacklogAtOneHundredTwentyEight) {
  BOS_SOCKET* s = &(open_.emplace_back(BOS_SOCKET{-1, 0}));
  ASSERT_EQ(bosSocketCreate(AF_INET, SOCK_STREAM, 0, s), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketBindIp(s, kLoopA, 0), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketListen(s, 500), BOS_STATUS_OK);
  tcp_info info{};
  socklen_t len = sizeof info;
  ASSERT_EQ(getsockopt(s->s, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
  // For a listening socket Linux reports the maximum backlog in this field, so the 500 asked for
  // arrives as 128.
  EXPECT_EQ(info.tcpi_sacked, 128U);  // a listener's backlog
  EXPECT_EQ(bosSocketSetNoDelay(s, BOS_TRUE), BOS_STATUS_OK);
  int v = 0;
  int vlen = sizeof v;
  EXPECT_EQ(bosSocketGetOption(s, IPPROTO_TCP, TCP_NODELAY, &v, &vlen), BOS_STATUS_OK);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(bosSocketGetOption(s, SOL_SOCKET, SO_TYPE, &v, &vlen), BOS_STATUS_OK);
  EXPECT_EQ(v, SOCK_STREAM);
  // A negative length is refused with EINVAL, and v keeps the socket type read before.
  EXPECT_EQ(bosSocketSetOption(s, SOL_SOCKET, SO_REUSEADDR, &v, -1), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketLinuxKernelGetError(), -EINVAL);
}

TEST_F(BosSocketTest, SelectTimeOutClearsTheSetsAndReadinessIsCounted) {
  BOS_SOCKET* a = Udp();
  BOS_SOCKET* b = Udp();
  ASSERT_EQ(bosSocketBindIp(a, kLoopA, 0), BOS_STATUS_OK);
  BOS_SOCKET_FD_SET r{}, w{};
  // The layer's set type is used through the system's fd_set macros, so both must share one bit
  // layout.
  FD_SET(a->s, reinterpret_cast<fd_set*>(&r));
  int count = -1;
  // A time-out of 0 polls once. Nothing has been sent to a yet, so the call times out and clears
  // the set.
  EXPECT_EQ(bosSocketSelect(a->s + 1, &r, nullptr, nullptr, 0, &count), BOS_STATUS_TIMEOUT);
  EXPECT_EQ(count, 0);
  for (uint8_t byte : r.bits) EXPECT_EQ(byte, 0);

  BOS_SOCKET_ADDR_IN to{};
  to.sin_family = BOS_AF_INET;
  to.sin_port = htons(BoundPort(a->s));
  to.sin_addr = htonl(kLoopA);
  int sent = 0;
  ASSERT_EQ(bosSocketSendTo(b, "x", 1, 0, &to, sizeof to, &sent), BOS_STATUS_OK);
  // The time-out cleared this bit, so it has to be set again before the next select.
  FD_SET(a->s, reinterpret_cast<fd_set*>(&r));
  FD_SET(b->s, reinterpret_cast<fd_set*>(&w));
  // The first argument is the highest descriptor plus one. Waiting forever does not hang, because
  // a has a datagram and b has room to send.
  EXPECT_EQ(bosSocketSelect(std::max(a->s, b->s) + 1, &r, &w, nullptr, BOS_WAIT_FOREVER, &count), BOS_STATUS_OK);
  // The count adds up the sets: a readable and b writable make 2.
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(FD_ISSET(a->s, reinterpret_cast<fd_set*>(&r)));
  EXPECT_TRUE(FD_ISSET(b->s, reinterpret_cast<fd_set*>(&w)));
}

// The task function ignores its argument, so the test passes the socket, the result and the
// semaphore through these globals.
std::atomic<int> g_threadStatus{-1};
BOS_SOCKET* g_shared = nullptr;
BOS_SEM g_done = nullptr;

void ReceiveInTask(BOS_TASK_ARG) {
  char buf[8];
  int got = 0;
  g_threadStatus = static_cast<int>(bosSocketRecv(g_shared, buf, sizeof buf, 0, &got));
  // A wrong length replaces the status with 100 plus the length: 2 bytes would give 102, which
  // cannot pass as BOS_STATUS_OK and shows in the failure text.
  if (got != 3) g_threadStatus = 100 + got;
  // Given last, so that the result is final when the test wakes.
  bosSemGive(&g_done);
}

TEST_F(BosSocketTest, AnotherKernelThreadUsesARegisteredSocket) {
  BOS_SOCKET* a = Udp();
  BOS_SOCKET* b = Udp();
  ASSERT_EQ(bosSocketBindIp(a, kLoopA, 0), BOS_STATUS_OK);
  ASSERT_EQ(bosSocketConnectIp(b, kLoopA, BoundPort(a->s)), BOS_STATUS_OK);
  ASSERT_EQ(bosSemCreate("done", 0, 1, &g_done), BOS_STATUS_OK);
  // Set before the task is created, since the task may run at once and read it.
  g_shared = a;
  BOS_TASK_ID id = 0;
  ASSERT_EQ(bosTaskCreate("sockrx", 0, 50, ReceiveInTask, nullptr, &id), BOS_STATUS_OK);
  int sent = 0;
  ASSERT_EQ(bosSocketSend(b, "abc", 3, 0, &sent), BOS_STATUS_OK);
  // Also keeps the test from tearing down the socket while the task is still receiving on it.
  ASSERT_EQ(bosSemTake(&g_done), BOS_STATUS_OK);
  EXPECT_EQ(g_threadStatus.load(), static_cast<int>(BOS_STATUS_OK));
  bosSemDestroy(&g_done);
}

TEST_F(BosSocketTest, FailuresAndUnsupportedCallsReturnErrors) {
  // A descriptor number that is not open, so the send fails with EBADF. The count preset to 7
  // shows that the failed send resets it to 0.
  BOS_SOCKET bad{12345, 0};
  int count = 7;
  EXPECT_EQ(bosSocketSend(&bad, "x", 1, 0, &count), BOS_STATUS_ERR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bosSocketLinuxKernelGetError(), -EBADF);
  BOS_SOCKET* a = Udp();
  ASSERT_EQ(bosSocketBindIp(a, kLoopA, 0), BOS_STATUS_OK);
  BOS_SOCKET* b = Udp();
  // Binding a second socket to the same address and port fails, as neither socket asked for
  // address reuse.
  EXPECT_EQ(bosSocketBindIp(b, kLoopA, BoundPort(a->s)), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketLinuxKernelGetError(), -EADDRINUSE);
  // This call and the five after it return an error even though a is a valid, bound socket.
  EXPECT_EQ(bosSocketShutdown(a), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketGetName(a), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketGetPeerName(a), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketShare(a), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketCloseShared(a), BOS_STATUS_ERR);
  EXPECT_EQ(bosSocketSetIpTos(a), BOS_STATUS_ERR);
  char name[40];
  // The error layer turns the module and function number back into a name, also for a call that is
  // unsupported.
  bosErrorFunctionStr(BOS_MAKE_FUNCTION_ID(BOS_SOCKET_MODULE, BOS_SOCKET_GET_PEER_NAME_FUNC_ID), name, sizeof name);
  EXPECT_STREQ(name, "bosSocketGetPeerName");
  uint16_t words[3] = {0x1234, 0x5678, 0x9ABC};
  uint16_t copy[3] = {};
  bosSocketNtoHU16Array(copy, words, 3);
  // The words arrive unchanged: 0x1234 stays 0x1234 and is not swapped to 0x3412.
  EXPECT_EQ(std::memcmp(copy, words, sizeof words), 0);
}

}  // namespace
