// The media UDP socket and the RTP port a call draws, the UDP and TCP
// routines and the ping primitives.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "libmerrow/foundation/media_qos_ops.h"
#include "libmerrow/foundation/ping.h"
#include "libmerrow/foundation/socket_routines.h"
#include "libmerrow/foundation/udp_socket.h"
#include "libmerrow/h323/call/h245_call_control.h"
#include "libmerrow/h323/config/hal_config.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Runs the media socket, the UDP and TCP routines, the RTP port draw and the ping primitives
// against real sockets, with the peers on loopback. Sockets get their ports from the kernel or
// from FreePort, so the tests read a port back before they connect to it. ScopedQosOps installs a
// QoS table whose filter writes to g_filtered under g_mu, and puts the defaults back when the test
// ends. Where an open call blocks, it runs on a second thread and hands its result back through an
// atomic. The ping tests share g_PingState, which their fixture resets before and after each one.
std::mutex g_mu;
std::vector<std::string> g_filtered;  // "tos ttl bytes"

// The QoS monitor's filter, as a test version.
int TestQosFilter(int tos, int ttl, uint32_t, const unsigned char* data, int length) {
  // The hook takes g_mu itself, so a test must not hold it while it calls Receive: std::mutex is
  // not recursive, and the same thread would lock it twice.
  std::lock_guard<std::mutex> lk(g_mu);
  // The payload need not end in a null byte, so the text is built from pointer and length.
  g_filtered.push_back(std::to_string(tos) + " " + std::to_string(ttl) + " " +
                       std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)));
  return 0;
}

// Installs a table of QoS operations for one test; the defaults after it.
class ScopedQosOps {
 public:
  // A constructor cannot use the ASSERT macros, which return from the function, so a refused table
  // is reported and the test goes on.
  explicit ScopedQosOps(const mAAL_QosOps& ops) { EXPECT_EQ(mAAL_SetQosOps(&ops), 0); }
  // Runs also when an ASSERT leaves the test early, so a later test does not inherit the hooks.
  ~ScopedQosOps() { mAAL_SetQosOps(&kAAL_DefaultQosOps); }
  // A copy would put the defaults back at its own end, while the first object still counts on its
  // table.
  ScopedQosOps(const ScopedQosOps&) = delete;
  ScopedQosOps& operator=(const ScopedQosOps&) = delete;
};

// Gives the TOS byte, whose upper six bits are the DSCP: 46 reads back as 46 * 4 = 184. The -1 of
// a failed read cannot be mistaken for a TOS.
int SocketTos(int fd) {
  int tos = -1;
  socklen_t len = sizeof tos;
  if (getsockopt(fd, IPPROTO_IP, IP_TOS, &tos, &len) != 0) return -1;
  return tos;
}

using plat::board::Clock;
using plat::board::kSeconds;


// Tells which port the kernel gave a socket that was bound to port 0 or not bound by hand. The
// address starts zeroed, so a failed lookup gives port 0.
int LocalPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// Walks one socket through its states: no descriptor, a descriptor without a peer, and closed.
// Send must refuse with -1 in the first two.
TEST(CUDPSocketTest, SendNeedsAConnectedPeer) {
  CUDPSocket s;
  EXPECT_EQ(s.Send("x", 1), -1);
  EXPECT_EQ(s.Connect("127.0.0.1", 5000), -1);  // no descriptor
  // Numbers 0 to 2 belong to the standard streams, so a good descriptor is at least 3.
  ASSERT_GT(s.Create(), 2);
  EXPECT_EQ(s.Send("x", 1), -1);
  // Port 0 is accepted with 1 but gives no peer, so the return value alone does not tell that Send
  // will work; IsConnected does.
  EXPECT_EQ(s.Connect("127.0.0.1", 0), 1);
  EXPECT_FALSE(s.IsConnected());
  EXPECT_EQ(s.Send("x", 1), -1);
  EXPECT_EQ(s.Close(), 1);
  EXPECT_EQ(s.GetDescriptor(), -1);
  // On a closed socket Receive gives 0, where Send without a descriptor gives -1.
  EXPECT_EQ(s.Receive(nullptr, 0), 0);
}

TEST(CUDPSocketTest, NonBlockingReceiveWithNothingWaitingGivesZero) {
  CUDPSocket s;
  ASSERT_GT(s.Create("127.0.0.1", 0), 2);
  // Needed before the Receive below: nobody sends to this socket, so a blocking one would hang the
  // test.
  ASSERT_EQ(s.SetBlockingMode(0), 1);
  char buf[16];
  EXPECT_EQ(s.Receive(buf, sizeof buf), 0);
  EXPECT_EQ(s.SetBlockingMode(1), 1);
}

TEST(CUDPSocketTest, DatagramsReachThePeerAndTheQosFilterWithTtlAndTos) {
  ScopedQosOps ops({.filterHook = TestQosFilter});
  CUDPSocket a, b;
  ASSERT_GT(a.Create("127.0.0.1", 0), 2);
  ASSERT_GT(b.Create("127.0.0.1", 0), 2);
  // Both sockets must exist before either connects, since each port is known only once the kernel
  // has chosen it.
  ASSERT_EQ(a.Connect("127.0.0.1", static_cast<unsigned short>(LocalPort(b.GetDescriptor()))), 1);
  ASSERT_EQ(b.Connect("127.0.0.1", static_cast<unsigned short>(LocalPort(a.GetDescriptor()))), 1);
  ASSERT_EQ(a.ChangeDSCP(46), 0);  // EF: TOS 184
  {
    std::lock_guard<std::mutex> lk(g_mu);
    // The vector outlives a test, so entries from earlier receives have to go before the count is
    // checked. The block ends here to free the mutex for the hook.
    g_filtered.clear();
  }
  ASSERT_EQ(a.Send("media", 5), 5);
  char buf[4];  // bounded: the rest of the datagram is cut
  EXPECT_EQ(b.Receive(buf, sizeof buf), 4);
  // Taken after Receive has returned, because the hook needs the same mutex.
  std::lock_guard<std::mutex> lk(g_mu);
  // One entry for a send and a receive: the filter sees the datagram once, and with the four bytes
  // that fitted the buffer, not the five sent.
  ASSERT_EQ(g_filtered.size(), 1u);
  EXPECT_EQ(g_filtered[0], "184 64 medi");
}

// The audio DSCP and its conversion come from the installed operations;
// entries left empty, and a table of none, keep the defaults.
TEST(CUDPSocketTest, InstalledQosOperationsGiveTheTypeOfService) {
  // In the "converted" row the mask 0x38 keeps the upper three of the six DSCP bits: 46 (101110)
  // becomes 40 (101000), TOS 160, and 26 (011010) becomes 24 (011000), TOS 96. The lambdas capture
  // nothing, so they convert to the plain function pointers of the table.
  struct Case {
    const char* what;
    mAAL_QosOps ops;
    int created;  // TOS of a new socket
    // The argument of ChangeDSCP replaces the audio DSCP but still passes through the conversion.
    int changed;  // TOS after ChangeDSCP(26)
  } cases[] = {
      {"defaults", {}, 0, 26 << 2},
      {"audio DSCP 46", {.getDSCPaudio = [] { return 46; }}, 46 << 2, 26 << 2},
      {"converted",
       {.getDSCPaudio = [] { return 46; }, .getWMMConversion = [](int d) { return d & 0x38; }},
       40 << 2,
       24 << 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Lives for one round of the loop, so each row starts from the defaults.
    ScopedQosOps ops(c.ops);
    EXPECT_EQ(mAAL_SetQosOps(nullptr), -1);  // refused: the table stays
    CUDPSocket s;
    ASSERT_GT(s.Create(), 2);
    EXPECT_EQ(SocketTos(s.GetDescriptor()), c.created);
    ASSERT_EQ(s.ChangeDSCP(26), 0);
    EXPECT_EQ(SocketTos(s.GetDescriptor()), c.changed);
  }
}

TEST(CUDPSocketTest, CreateNeverTakesAStandardStream) {
  // Buffered output must go out while the streams are still open; after the closes it would be
  // lost or end up in whatever takes their numbers.
  fflush(nullptr);
  int saved[3];
  // Asks for a copy at 10 or above, which keeps the saved streams clear of the numbers under test.
  for (int fd = 0; fd < 3; ++fd) saved[fd] = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  for (int fd = 0; fd < 3; ++fd) close(fd);
  CUDPSocket s;
  // The kernel hands out the lowest free descriptor, which is 0 at this point, so a bare socket()
  // would land on a standard stream. The result is kept and checked later, since a failure message
  // could not be printed now.
  const int got = s.Create();
  s.Close();
  for (int fd = 0; fd < 3; ++fd) {
    // dup2 clears the close-on-exec flag that the saved copy carries, which is why F_GETFD must
    // read 0 below; a closed stream would give -1.
    dup2(saved[fd], fd);
    close(saved[fd]);
  }
  EXPECT_GT(got, 2);
  EXPECT_EQ(fcntl(0, F_GETFD), 0);  // the streams are ours again
}

TEST(MediaClockTest, DiffTime) {
  // From 10.900 s to 12.100 s: 2 s less 800 ms is 1200 ms, so the negative millisecond part has to
  // borrow from the seconds.
  EXPECT_EQ(mAAL_diff_time(10, 900, 12, 100), 1200);
  // Both start at values that the checks below reject, so an output left unwritten is noticed.
  long s = 0, ms = -1;
  mAAL_get_cur_time(&s, &ms);
  EXPECT_GT(s, 0);
  EXPECT_GE(ms, 0);
  EXPECT_LT(ms, 1000);
}

TEST(UdpRoutinesTest, UnknownModeGivesZeroAndClientReachesServer) {
  // An unknown mode gives 0 here, not the -1 of a failed client open at the end of this test.
  EXPECT_EQ(mUDP_Open(nullptr, 0, nullptr, 0, "x"), 0);
  const int port = merrow_test::FreePort(SOCK_DGRAM);
  const int srv = mUDP_Open("127.0.0.1", port, nullptr, 0, "s");
  ASSERT_GT(srv, 2);
  const int cli = mUDP_OpenCli("127.0.0.1", port);
  ASSERT_GT(cli, 2);
  EXPECT_EQ(mUDP_Send(cli, "ping", 4), 4);
  char buf[16];
  sockaddr_in from{};
  EXPECT_EQ(mUDP_RecvFrom(srv, buf, sizeof buf, &from), 4);
  // The client did not ask for a port of its own, so the server's reply has to go to the source
  // port of the datagram.
  EXPECT_EQ(ntohs(from.sin_port), LocalPort(cli));
  EXPECT_EQ(mUDP_SendTo(srv, "127.0.0.1", LocalPort(cli), "pong", 4), 4);
  EXPECT_EQ(mUDP_Recv(cli, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  mUDP_Close(cli);
  mUDP_Close(srv);
  // Names under .invalid are reserved and do not resolve, so this fails at the lookup.
  EXPECT_EQ(mUDP_OpenCli("no.such.host.invalid", 9), -1);
}

// A server whose port is taken retries every 5 board seconds, saying so.
TEST(UdpRoutinesTest, ServerRetriesItsBindUntilThePortFrees) {
  // Time line on the board clock: the bind fails at 0 s and at 5 s, the holder closes, and the try
  // at 10 s succeeds. That makes two messages.
  const int port = merrow_test::FreePort(SOCK_DGRAM);
  // Without address reuse, so that the server's bind fails.
  const int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  Clock::SetVirtual(true);
  merrow_test::Capture out(STDOUT_FILENO);
  // -2 is neither a descriptor nor an error result, so it means that mUDP_Open has not returned
  // yet.
  std::atomic<int> srv{-2};
  std::thread server([&] { srv = mUDP_Open("127.0.0.1", port, nullptr, 0, "S"); });
  // A real sleep, as the virtual clock moves only by Advance. It lets the server thread fail its
  // first bind and start waiting before the clock jumps.
  usleep(50 * 1000);
  Clock::Advance(5 * kSeconds);
  // Leaves time for the second try to fail while the port is still held; closing the holder sooner
  // could turn it into a success and drop a message.
  usleep(50 * 1000);
  EXPECT_EQ(srv.load(), -2);
  close(holder);
  Clock::Advance(5 * kSeconds);
  // Joined before the output is taken, so the text is complete and srv holds its final value.
  server.join();
  const std::string text = out.Take();
  Clock::SetVirtual(false);
  EXPECT_GT(srv.load(), 2);
  mUDP_Close(srv);
  const std::string line = "bind() port=" + std::to_string(port) + " error(";
  size_t count = 0;
  // Counts the message by its start, up to the opening bracket, so the error text inside is not
  // compared.
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  EXPECT_EQ(count, 2u) << text;
}

// While a media or routine UDP socket holds its port, another socket on
// the host cannot bind it, not even one that asks for address reuse.
TEST(UdpSocketsTest, AHeldPortCannotBeBoundByAnotherSocket) {
  struct Case {
    const char* name;
    // Each opener returns the descriptor that holds the port. Only the first row uses the media
    // socket.
    int (*open)(int port, CUDPSocket* media);
  };
  const Case cases[] = {
      {"CUDPSocket::Create", [](int port, CUDPSocket* media) {
         return media->Create("127.0.0.1", static_cast<unsigned short>(port));
       }},
      {"UDP server", [](int port, CUDPSocket*) { return mUDP_Open("127.0.0.1", port, nullptr, 0, "S"); }},
      {"UDP client", [](int port, CUDPSocket*) { return mUDP_Open("127.0.0.1", port, nullptr, 0, "C"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int port = merrow_test::FreePort(SOCK_DGRAM);
    CUDPSocket media;
    const int held = c.open(port, &media);
    ASSERT_GT(held, 2);
    const int one = 1;
    int reuse = -1;
    socklen_t len = sizeof reuse;
    ASSERT_EQ(getsockopt(held, SOL_SOCKET, SO_REUSEADDR, &reuse, &len), 0);
    // On Linux two UDP sockets can share a port if both set SO_REUSEADDR, so the holder must leave
    // it off for the squatter's request to fail.
    EXPECT_EQ(reuse, 0);
    const int squatter = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(squatter, 0);
    ASSERT_EQ(setsockopt(squatter, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(bind(squatter, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // errno is read straight after the bind, before close can change it.
    EXPECT_EQ(errno, EADDRINUSE);
    close(squatter);
    // Only the first row gave media a descriptor. It is closed through its object, so that the
    // object does not keep a number that is already closed.
    if (media.GetDescriptor() >= 0) {
      media.Close();
    } else {
      mUDP_Close(held);
    }
  }
}

// RTP ports drawn one after the other (as by handsets started in the same
// second) spread over the range: even, inside it, never the RAS port, and
// not all the same.
TEST(RtpPort, DrawsSpreadOverTheRange) {
  // The second range is narrow: 49290 to 49310 has 11 even ports, and 10 once 49300 is left out.
  const struct {
    uint16_t low, high;
  } ranges[] = {{4000, 10000}, {49290, 49310}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(r.low);
    mHAL_init_setLowRTPPort(r.low);
    mHAL_init_setHighRTPPort(r.high);
    std::vector<uint16_t> ports;
    for (int i = 0; i < 40; ++i) {
      // Each draw leaves its port as the backup port, as checked below, so this zero lets each one
      // start without the last.
      mHAL_init_setBackupRTPPort(0);
      const uint16_t port = H245CallControl::pickRtpPort();
      EXPECT_GE(port, r.low);
      EXPECT_LE(port, r.high);
      EXPECT_EQ(port % 2, 0);
      EXPECT_NE(port, 49300);
      EXPECT_EQ(mHAL_init_getBackupRTPPort(), port);
      ports.push_back(port);
    }
    std::sort(ports.begin(), ports.end());
    // unique drops only equal neighbours, hence the sort. The distance is the number of different
    // ports, and at least 6 are wanted from 40 draws.
    EXPECT_GT(std::unique(ports.begin(), ports.end()) - ports.begin(), 5);
  }
  // The range and the backup port outlive this test, so they are set back for the ones that
  // follow.
  mHAL_init_setBackupRTPPort(0);
  mHAL_init_setLowRTPPort(4000);
  mHAL_init_setHighRTPPort(10000);
}

TEST(TcpRoutinesTest, ClientFailureIsMinusOne) {
  // Nothing listens on the free port, so the connection is refused.
  EXPECT_EQ(mTCP_OpenCli("127.0.0.1", merrow_test::FreePort(SOCK_STREAM)), -1);
  // An unknown mode gives -1 here, while mUDP_Open gives 0 for one.
  EXPECT_EQ(mTCP_Open(nullptr, 0, nullptr, 0, "q"), -1);
}

TEST(TcpRoutinesTest, ServerTakesOneConnectionAndFilesTravel) {
  const int port = merrow_test::FreePort(SOCK_STREAM);
  std::atomic<int> conn{-2};
  // mTCP_Open returns the accepted connection, so it blocks until a client comes and needs its own
  // thread.
  std::thread server([&] { conn = mTCP_Open("127.0.0.1", port, nullptr, 0, "S"); });
  int cli = -1;
  // The server may not be listening yet, so the client tries up to 200 times with 5 ms between,
  // about a second in all.
  for (int i = 0; i < 200 && cli < 0; ++i) {
    cli = mTCP_OpenCli("127.0.0.1", port);
    if (cli < 0) usleep(5000);
  }
  ASSERT_GT(cli, 2);
  server.join();
  ASSERT_GT(conn.load(), 2);

  merrow_test::TempRoot root;
  const std::string src = root.Host("/tmp/src"), dst = root.Host("/tmp/dst");
  std::string data(3000, '\0');
  // The low byte of i * 7 takes all 256 values before it repeats, so lost or shifted bytes show in
  // the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  const int in = open(src.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(write(in, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  // The write left the offset at the end of the file; sending from there would find no data.
  lseek(in, 0, SEEK_SET);
  const int out = open(dst.c_str(), O_RDWR | O_CREAT, 0600);
  // Sending and receiving run one after the other on this thread, which works because 3000 bytes
  // fit in the socket buffers.
  EXPECT_EQ(mTCP_SendFile(in, cli, 3000), 3000);
  EXPECT_EQ(mTCP_RecvFile(out, conn.load(), 3000), 3000);
  std::string back(3000, '\0');
  lseek(out, 0, SEEK_SET);
  EXPECT_EQ(read(out, back.data(), back.size()), 3000);
  EXPECT_EQ(back, data);
  EXPECT_EQ(mTCP_Send(cli, "end", 3), 3);
  // Bytes sent before the close still arrive: the next Recv gives the 3 bytes, and the one after
  // it gives 0 for the end of the stream.
  mTCP_Close(cli);
  char buf[8];
  EXPECT_EQ(mTCP_Recv(conn.load(), buf, sizeof buf), 3);
  EXPECT_EQ(mTCP_Recv(conn.load(), buf, sizeof buf), 0);
  EXPECT_EQ(mTCP_RecvFile(out, conn.load(), 10), -1);  // the stream ended early
  mTCP_Close(conn.load());
  close(in);
  close(out);
}

class PingTest : public ::testing::Test {
 protected:
  void SetUp() override { g_PingState.Reset(); }
  void TearDown() override {
    // Tests leave their socket in g_PingState, so it is closed here even when an ASSERT ended the
    // test early.
    if (g_PingState.sock >= 0) close(g_PingState.sock);
    g_PingState.Reset();
  }
  // An echo reply as a raw socket gives it: IP header, then ICMP.
  static std::vector<unsigned char> Reply(uint16_t ident, int datalen) {
    std::vector<unsigned char> p(20 + 8 + static_cast<size_t>(datalen));
    // Version 4 with a header of 5 words, 20 bytes, which puts the ICMP part at offset 20.
    p[0] = 0x45;
    p[20] = 0;  // echo reply
    // The identifier is at bytes 4 and 5 of the ICMP header, high byte first. The checksum stays
    // zero, and such a reply is still counted below.
    p[24] = static_cast<unsigned char>(ident >> 8);
    p[25] = static_cast<unsigned char>(ident);
    return p;
  }
};

TEST_F(PingTest, ChecksumOfAFilledRequestSumsToAllOnes) {
  // A datagram socket as the sink shows the request exactly as built.
  g_PingState.sock = socket(AF_INET, SOCK_DGRAM, 0);
  g_PingState.dest.sin_family = AF_INET;
  g_PingState.dest.sin_port = htons(9);
  g_PingState.dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  g_PingState.ident = 0x1234;
  g_PingState.datalen = 23;  // odd length
  ASSERT_EQ(send_ICMPEchoReq(), 0);
  const unsigned char* p = g_PingState.sendbuf;
  // Type 8 is an echo request.
  EXPECT_EQ(p[0], 8);
  EXPECT_EQ(p[4], 0x12);
  EXPECT_EQ(p[7], 0);  // first sequence number
  // The data start after the 8 header bytes, and data byte i holds i: 8 at offset 16 and 22 at
  // offset 30. The bytes before data byte 8 are not compared.
  EXPECT_EQ(p[8 + 8], 8);
  EXPECT_EQ(p[8 + 22], 22);
  EXPECT_EQ(get_ICMPChecksum(p, 8 + 23), 0);  // the ones' complement sum is 0xFFFF
  EXPECT_EQ(g_PingState.ntransmitted, 1);
  const unsigned char odd[3] = {0x01, 0x02, 0x03};
  // The last odd byte counts as the high half of a word: 0x0102 + 0x0300 = 0x0402, whose
  // complement is 0xFBFD.
  EXPECT_EQ(get_ICMPChecksum(odd, 3), static_cast<uint16_t>(~(0x0102 + 0x0300)));
}

TEST_F(PingTest, RepliesAreCountedOnlyWhenTheyAreOurs) {
  g_PingState.ident = 77;
  g_PingState.timing = 0;
  auto foreign = Reply(78, 8);
  EXPECT_EQ(print_PacketInfo(foreign.data(), static_cast<int>(foreign.size()), nullptr), -1);
  EXPECT_EQ(g_PingState.nreceived, 0);
  auto ours = Reply(77, 8);
  // One byte less than the 20 of the IP header and the 8 of the ICMP header; the identifier
  // matches, so the length alone causes the refusal.
  EXPECT_EQ(print_PacketInfo(ours.data(), 27, nullptr), -1);  // too short
  EXPECT_EQ(print_PacketInfo(ours.data(), static_cast<int>(ours.size()), nullptr), 0);
  EXPECT_EQ(g_PingState.nreceived, 1);
}

TEST_F(PingTest, SummaryNamesUnexpectedPackets) {
  // More replies than requests would make the loss negative, so the summary prints a text in its
  // place. The average divides by the replies: 8 / 4 = 2.
  g_PingState.ntransmitted = 3;
  g_PingState.nreceived = 4;
  g_PingState.tsum = 8;
  g_PingState.tmin = 1;
  g_PingState.tmax = 3;
  merrow_test::Capture out(STDOUT_FILENO);
  print_PingResult();
  EXPECT_EQ(out.Take(),
            "\nping info: transmitted packets=3\nping info: received packets=4\n"
            "ping info: packet loss=unexpected packets!\n"
            "ping info: round-trip (ms)  min=1\nping info: round-trip (ms)  avg=2\n"
            "ping info: round-trip (ms)  max=3\n");
}

TEST_F(PingTest, PingOfLoopback) {
  const int sock = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  // Only a lack of rights skips the test; another error fails at the assertion below.
  if (sock < 0 && (errno == EPERM || errno == EACCES)) {
    GTEST_SKIP() << "missing capability: root (raw ICMP sockets)";
  }
  ASSERT_GE(sock, 0);
  g_PingState.sock = sock;
  g_PingState.dest.sin_family = AF_INET;
  g_PingState.dest.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  g_PingState.ident = static_cast<uint16_t>(getpid());
  ASSERT_EQ(send_ICMPEchoReq(), 0);
  // The raw socket sees our request too; only the reply counts.
  unsigned char buf[1024];
  // Reads up to four packets, since our own request and foreign ICMP traffic can come before the
  // reply.
  for (int i = 0; i < 4 && g_PingState.nreceived == 0; ++i) {
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    // The result is not checked, because packets that do not count are expected here.
    if (n > 0) print_PacketInfo(buf, static_cast<int>(n), &from);
  }
  EXPECT_EQ(g_PingState.nreceived, 1);
  EXPECT_LE(g_PingState.tmin, g_PingState.tmax);
}

}  // namespace
