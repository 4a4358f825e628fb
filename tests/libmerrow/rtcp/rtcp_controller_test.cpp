// The RTCP controller on loopback: datagrams from the far end reach the
// QoS queue with their source and arrival time, control messages are a
// rendezvous, and the monitor socket is used only when asked for.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libmerrow/foundation/msg_queue.h"
#include "libmerrow/rtcp/qos_messages.h"
#include "libmerrow/rtcp/rtcp_controller.h"
#include "tests/libmerrow/merrow_test_support.h"

namespace {

// Stands in for the far end or the monitor: a real UDP socket on the loopback address it is given.
// sin_port stays zero, so the kernel picks a free port and two peers can sit on one address. The
// object owns the descriptor and closes it in its destructor, so tests keep it as a named local
// for as long as they expect traffic.
class Peer {
 public:
  explicit Peer(const char* addr) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, addr, &a.sin_addr);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    // The bind asked for port 0, so the real number has to be read back here. port_ is then kept
    // in host order while addr_ stays in network order, which is the mix that Open is given below.
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    addr_ = a.sin_addr.s_addr;
  }
  ~Peer() { close(fd_); }
  void SendTo(const char* addr, int port, const void* data, size_t n) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, addr, &a.sin_addr);
    sendto(fd_, data, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  // The five-second limit turns a datagram that never comes into a -1 result, so the test fails
  // where it would otherwise hang.
  int Receive(void* buf, size_t n) {
    timeval tv{5, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return static_cast<int>(recv(fd_, buf, n, 0));
  }
  int port() const { return port_; }
  uint32_t addr() const { return addr_; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  uint32_t addr_ = 0;
};

class Controller : public ::testing::Test {
 protected:
  // The queue has to exist before a controller delivers into it. A failed ASSERT here makes gtest
  // skip the test body.
  void SetUp() override {
    mMSG_TraceOff();
    ASSERT_EQ(mMSG_MakeQue(), 0);
  }
  void TearDown() override { mMSG_QueClose(eMSG_QueMax); }
  merrow_test::TempRoot root_;
};

// Borrows a port number from the kernel: the Peer binds, reports its port and closes the socket on
// return, which leaves the number free for a controller to bind.
int FreePort() {
  Peer p("127.0.0.1");
  return p.port();
}

TEST_F(Controller, DeliversDatagramsAndSendsToBothPeers) {
  Peer far("127.0.0.3");
  Peer monitor("127.0.0.3");
  const int local = FreePort();
  // Held by pointer so that the last step can destroy the controller while the peers and the queue
  // still exist.
  auto c = std::make_unique<RTCPController>();
  ASSERT_TRUE(c->ReaderRunning());
  EXPECT_FALSE(c->Receiving());
  c->Open(local, 46, false, 0, 0, far.addr(), far.port(), monitor.addr(), monitor.port());
  EXPECT_TRUE(c->Receiving()) << "Open returns once the reader watches";
  // Descriptors 0 to 2 are the standard streams, so a value above 2 shows that a socket was really
  // opened.
  EXPECT_GT(c->EndpointFd(), 2);
  EXPECT_GT(c->MonitorFd(), 2);

  // The smallest receiver report: 0x80 is version 2 with no report blocks, 201 is the packet type,
  // the length field 1 means 8 / 4 - 1 words, and the SSRC is 7.
  const unsigned char rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 7};
  EXPECT_EQ(c->SendToEndPoint(rr, sizeof rr), 8);
  EXPECT_EQ(c->SendToMonitor(rr, sizeof rr), 8);
  unsigned char got[16];
  EXPECT_EQ(far.Receive(got, sizeof got), 8);
  EXPECT_EQ(monitor.Receive(got, sizeof got), 8);

  // A zero-length datagram is not delivered; the next one is.
  far.SendTo("127.0.0.1", local, rr, 0);
  far.SendTo("127.0.0.1", local, rr, sizeof rr);
  qosRTCPPacketMsg msg{};
  // One read has to give the 8-byte datagram. Had the empty one been queued, it would come out
  // first and the length check below would fail.
  ASSERT_EQ(mMSG_RecvQOS(&msg, sizeof msg), static_cast<int>(sizeof msg));
  EXPECT_EQ(msg.hdr.type, static_cast<uint32_t>(mtQOS));
  EXPECT_EQ(msg.hdr.subType, stQOSRTCPPACKET);
  EXPECT_EQ(msg.srcAddr, far.addr());
  // srcPort travels in network order and needs ntohs, while srcAddr compares directly because both
  // sides are in network order.
  EXPECT_EQ(ntohs(msg.srcPort), far.port());
  ASSERT_EQ(msg.length, 8u);
  EXPECT_EQ(memcmp(msg.packet, rr, 8), 0);
  EXPECT_NE(msg.ntpSeconds, 0u);
  // The queue message carries a pointer to the bytes, and whoever takes the message off the queue
  // has to free them.
  free(msg.packet);

  c->sendMsg(7);  // an unknown control value is acknowledged and changes nothing
  EXPECT_TRUE(c->Receiving());
  c->Close();
  EXPECT_FALSE(c->Receiving());
  EXPECT_EQ(c->SendToMonitor(rr, sizeof rr), -1);
  c.reset();  // the reader thread is joined before the controller goes
}

TEST_F(Controller, WithoutMonitorTheMonitorSocketStaysClosed) {
  Peer far("127.0.0.3");
  const int local = FreePort();
  RTCPController c;
  // A zero monitor address and port mean that no monitor was asked for, so its descriptor stays -1
  // and sending to it gives -1.
  c.Open(local, 0, false, 0, 0, far.addr(), far.port(), 0, 0);
  EXPECT_EQ(c.MonitorFd(), -1);
  const unsigned char rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 7};
  EXPECT_EQ(c.SendToMonitor(rr, sizeof rr), -1);
  // Open again on an open controller re-creates the endpoint socket.
  c.Open(local, 0, false, 0, 0, far.addr(), far.port(), 0, 0);
  EXPECT_TRUE(c.Receiving());
  EXPECT_EQ(c.SendToEndPoint(rr, sizeof rr), 8);
}

// Two handsets on one machine, each on its own address with the same
// ports: each opens its RTCP and monitor sockets, and its reports leave
// from its own address.
TEST_F(Controller, HandsetsOnTheirOwnAddressesShareThePorts) {
  Peer far("127.0.0.4");
  Peer monitor("127.0.0.4");
  // Both controllers get this one port. The last argument of Open, a local address in network
  // order, is what keeps their sockets apart.
  const int local = FreePort();
  RTCPController a;
  RTCPController b;
  a.Open(local, 0, false, 0, 0, far.addr(), far.port(), monitor.addr(), monitor.port(), inet_addr("127.0.0.2"));
  b.Open(local, 0, false, 0, 0, far.addr(), far.port(), monitor.addr(), monitor.port(), inet_addr("127.0.0.3"));
  const unsigned char rr[8] = {0x80, 201, 0, 1, 0, 0, 0, 7};
  for (RTCPController* c : {&a, &b}) {
    EXPECT_EQ(c->SendToEndPoint(rr, sizeof rr), 8);
    EXPECT_EQ(c->SendToMonitor(rr, sizeof rr), 8);
  }
  // Each peer now has two datagrams waiting, one from each controller.
  for (Peer* p : {&far, &monitor}) {
    std::vector<std::string> from;
    for (int i = 0; i < 2; ++i) {
      unsigned char got[16];
      sockaddr_in src{};
      socklen_t len = sizeof src;
      timeval tv{5, 0};
      setsockopt(p->fd(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      // Uses recvfrom directly, since Peer::Receive drops the source address that this test is
      // about.
      ASSERT_EQ(recvfrom(p->fd(), got, sizeof got, 0, reinterpret_cast<sockaddr*>(&src), &len), 8);
      char text[INET_ADDRSTRLEN] = "";
      inet_ntop(AF_INET, &src.sin_addr, text, sizeof text);
      from.push_back(text);
    }
    // Sorting keeps the check independent of the order of arrival.
    std::sort(from.begin(), from.end());
    EXPECT_EQ(from, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));
  }
}

TEST_F(Controller, ControllersDoNotShareAPipeInTheWorkingFolder) {
  RTCPController a;
  RTCPController b;
  // A non-zero result from access means that no file of this name is in the working folder, even
  // with two controllers alive.
  EXPECT_NE(access("rtcpPipe", F_OK), 0);
  // No socket is opened here. sendMsg returns after the reader has taken the message, so the state
  // can be checked at once without waiting.
  a.sendMsg(RTCPController::StartReceiving);
  EXPECT_TRUE(a.Receiving());
  EXPECT_FALSE(b.Receiving()) << "a control message reaches only its own reader";
}

}  // namespace
