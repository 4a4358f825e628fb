// Sockets of the adaptation on loopback (options and the signalling type
// of service read back with getsockopt, the connect attempts with their
// pauses on the virtual clock) and the call-level timer table.
#include "libmerrow/h323/transport/hal_trans.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "libmerrow/h323/config/hal_config.h"
#include "libmerrow/h323/transport/hal_quality.h"
#include "libmerrow/h323/transport/hal_timer.h"
#include "platform/board/clock.h"
#include "tests/libmerrow/merrow_test_support.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

int GetInt(int s, int level, int name) {
  int v = -1;
  socklen_t len = sizeof v;
  EXPECT_EQ(getsockopt(s, level, name, &v, &len), 0);
  return v;
}

// A listening TCP socket on a free loopback port.
struct Listener {
  int fd = -1;
  uint16_t port = 0;  // network order
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = kLoopback;
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = a.sin_port;
  }
  ~Listener() { close(fd); }
};

size_t Count(const std::string& needle) {
  size_t n = 0;
  for (const std::string& line : merrow_test::SyslogLines()) n += line.find(needle) != std::string::npos;
  return n;
}

class HalTransTest : public ::testing::Test {
 protected:
  void SetUp() override {
    merrow_test::ResetH323Items();
    merrow_test::ClearNeighbourCalls();
    merrow_test::ClearSyslogLines();
    merrow_test::SetWmmState(0);
    gWMMMode.store(0);
    tcp_keepidle = tcp_keepintvl = tcp_keepcnt = 0;
  }
  void TearDown() override {
    merrow_test::SetWmmState(0);
    tcp_keepidle = tcp_keepintvl = tcp_keepcnt = 0;
    merrow_test::ResetH323Items();
    mHAL_Init();
  }
};

TEST_F(HalTransTest, SignallingTypeOfServiceOnLiveSockets) {
  struct Case {
    int dscp, wmm, tos;
  } cases[] = {{46, 0, 184}, {26, 0, 104}, {26, 1, 96}, {40, 1, 184}, {0, 0, 0}};
  const uint16_t udp_port = htons(static_cast<uint16_t>(merrow_test::FreePort(SOCK_DGRAM)));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dscp);
    merrow_test::SetH323Value(12, static_cast<uint32_t>(k.dscp));
    mHAL_Init();
    merrow_test::SetWmmState(k.wmm);
    const int udp = TransSyncConnectUDP(kLoopback, 0, kLoopback, udp_port);
    ASSERT_GT(udp, 2);
    mHAL_Trans_SetTOS(udp);
    EXPECT_EQ(GetInt(udp, IPPROTO_IP, IP_TOS), k.tos);
    EXPECT_EQ(TransClose(udp), 0);
    Listener server;
    const int tcp = TransSyncConnectTCP3(kLoopback, 0, kLoopback, server.port);
    ASSERT_GT(tcp, 2);
    mHAL_Trans_SetTOS(tcp);
    EXPECT_EQ(GetInt(tcp, IPPROTO_IP, IP_TOS), k.tos);
    EXPECT_EQ(TransClose(tcp), 0);
  }
  mHAL_Trans_SetTOS(-1);  // nothing to do
}

// tshark, capturing on loopback, reads the DSCP of a RAS datagram.
TEST_F(HalTransTest, TsharkSeesTheSignallingDscpOnTheWire) {
  merrow_test::SetH323Value(12, 26);
  mHAL_Init();
  merrow_test::SetWmmState(1);  // 26 becomes 24
  const uint16_t port = htons(static_cast<uint16_t>(merrow_test::FreePort(SOCK_DGRAM)));
  const int udp = TransSyncConnectUDP(kLoopback, 0, kLoopback, port);
  ASSERT_GT(udp, 2);
  mHAL_Trans_SetTOS(udp);
  handset_testing::TempDir dir("hal-trans-tshark");
  std::atomic<bool> done{false};
  handset_testing::RunResult r;
  std::thread t([&] {
    r = handset_testing::RunProgram({"tshark", "-i", "lo", "-f", "udp dst port " + std::to_string(ntohs(port)),
                                     "-c", "1", "-a", "duration:20", "-T", "fields", "-e", "ip.dsfield.dscp"},
                                    dir.path());
    done = true;
  });
  for (int i = 0; i < 400 && !done; ++i) {
    TransSend(udp, "ras", 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  t.join();
  TransClose(udp);
  ASSERT_EQ(r.spawnError, 0) << "tshark is not installed (tools/setup-deps.sh installs it)";
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "24\n");
}

TEST_F(HalTransTest, SignallingSocketOptionsFollowTheKeepAlive) {
  Listener server;
  int s = TransSyncConnectTCP3(kLoopback, 0, kLoopback, server.port);
  ASSERT_GT(s, 2);
  EXPECT_EQ(GetInt(s, SOL_SOCKET, SO_REUSEADDR), 1);
  EXPECT_EQ(GetInt(s, IPPROTO_TCP, TCP_NODELAY), 1);
  EXPECT_EQ(GetInt(s, SOL_SOCKET, SO_KEEPALIVE), 0);
  TransClose(s);
  close(accept(server.fd, nullptr, nullptr));
  tcp_keepidle = 30;
  tcp_keepintvl = 5;
  tcp_keepcnt = 4;
  s = TransSyncConnectTCP3(kLoopback, 0, kLoopback, server.port);
  ASSERT_GT(s, 2);
  EXPECT_EQ(GetInt(s, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(GetInt(s, IPPROTO_TCP, TCP_KEEPIDLE), 30);
  EXPECT_EQ(GetInt(s, IPPROTO_TCP, TCP_KEEPINTVL), 5);
  EXPECT_EQ(GetInt(s, IPPROTO_TCP, TCP_KEEPCNT), 4);
  // Data both ways through one send and one receive each.
  const int peer = accept(server.fd, nullptr, nullptr);
  ASSERT_GE(peer, 0);
  EXPECT_EQ(TransSend(s, "ping", 4), 4);
  char buf[8] = {};
  EXPECT_EQ(recv(peer, buf, sizeof buf, 0), 4);
  EXPECT_EQ(send(peer, "pong", 4, 0), 4);
  EXPECT_EQ(TransRecv(s, buf, sizeof buf), 4);
  EXPECT_EQ(std::string(buf, 4), "pong");
  EXPECT_EQ(TransSend(s, "x", -1), -1);
  close(peer);
  TransClose(s);
}

TEST_F(HalTransTest, RefusedConnectAndFailedBindGiveMinusOneWithoutRestart) {
  Listener gone;
  const uint16_t port = gone.port;
  close(gone.fd);
  gone.fd = socket(AF_INET, SOCK_DGRAM, 0);  // for the destructor
  EXPECT_EQ(TransSyncConnectTCP3(kLoopback, 0, kLoopback, port), -1);
  EXPECT_EQ(Count("DVRX 'TCP connect' failed"), 1u);
  // A local address that is not the host's.
  EXPECT_EQ(TransSyncConnectUDP(inet_addr("192.0.2.1"), 0, kLoopback, port), -1);
  EXPECT_EQ(Count("TransSyncConnectUDP: bind failed"), 1u);
  EXPECT_EQ(merrow_test::RestartCalls(), 0);
}

// While the handset holds its RAS port no other socket binds it, not even
// one that asks to share it; and a port another socket holds is refused to
// the handset.
TEST_F(HalTransTest, RasPortIsNotShared) {
  const uint16_t remote = htons(static_cast<uint16_t>(merrow_test::FreePort(SOCK_DGRAM)));
  const int udp = TransSyncConnectUDP(kLoopback, 0, kLoopback, remote);
  ASSERT_GT(udp, 2);
  EXPECT_EQ(GetInt(udp, SOL_SOCKET, SO_REUSEADDR), 0);
  sockaddr_in held{};
  socklen_t len = sizeof held;
  ASSERT_EQ(getsockname(udp, reinterpret_cast<sockaddr*>(&held), &len), 0);
  const int one = 1;
  for (bool share : {false, true}) {
    SCOPED_TRACE(share);
    const int other = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(other, 0);
    if (share) {
      ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
    }
    EXPECT_NE(bind(other, reinterpret_cast<const sockaddr*>(&held), sizeof held), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    close(other);
  }
  EXPECT_EQ(TransClose(udp), 0);

  const int other = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(other, 0);
  ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
  ASSERT_EQ(bind(other, reinterpret_cast<const sockaddr*>(&held), sizeof held), 0);
  EXPECT_EQ(TransSyncConnectUDP(kLoopback, held.sin_port, kLoopback, remote), -1);
  EXPECT_EQ(Count("TransSyncConnectUDP: bind failed"), 1u);
  close(other);
}

TEST_F(HalTransTest, TenFailedAttemptsPauseThriceAndRestartThePhone) {
  Listener taken;  // its port cannot be bound again while it listens
  plat::board::Clock::SetVirtual(true);
  const plat::board::Nanos start = plat::board::Clock::Now();
  std::atomic<bool> done{false};
  int result = 0;
  std::thread t([&] {
    result = TransSyncConnectTCP3(kLoopback, taken.port, kLoopback, taken.port);
    done = true;
  });
  while (!done) {
    plat::board::Clock::Advance(100 * plat::board::kMillis);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  t.join();
  const plat::board::Nanos waited = plat::board::Clock::Now() - start;
  plat::board::Clock::SetVirtual(false);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(Count("dvrx socket could not bind"), 10u);
  EXPECT_EQ(Count("tried 10 times"), 1u);
  EXPECT_EQ(Count("TransSyncConnectTCP3: REBOOT"), 1u);
  EXPECT_EQ(merrow_test::RestartCalls(), 1);
  EXPECT_GE(waited, 6 * plat::board::kSeconds);  // three pauses of 2 s
}

TEST_F(HalTransTest, TimerTableHoldsTenAndRefusesBadStops) {
  mHAL_h323_clearTimers();
  _h323TimerInfo* handles[kH323TimerCount] = {};
  int data = 0;
  for (int i = 0; i < kH323TimerCount; ++i) {
    ASSERT_EQ(mHAL_h323_startTimer(100 + i, &handles[i], &data, i + 1), 0);
    EXPECT_EQ(handles[i], &_TimerArray[i]);
    EXPECT_EQ(handles[i]->timeout, (i + 1) * 1000);
    EXPECT_EQ(handles[i]->timerId, 100 + i);
  }
  _h323TimerInfo* eleventh = reinterpret_cast<_h323TimerInfo*>(&data);
  EXPECT_EQ(mHAL_h323_startTimer(200, &eleventh, nullptr, 1), 5);
  EXPECT_EQ(eleventh, reinterpret_cast<_h323TimerInfo*>(&data));  // unchanged
  EXPECT_EQ(mHAL_h323_stopTimer(handles[5]), 0);
  merrow_test::ClearSyslogLines();
  EXPECT_EQ(mHAL_h323_stopTimer(handles[5]), 5);  // slot 5 is free now
  EXPECT_EQ(Count("mHAL_h323_stopTimer: timer alloc is 0"), 1u);
  EXPECT_EQ(mHAL_h323_stopTimer(nullptr), 5);
  EXPECT_EQ(Count("mHAL_h323_stopTimer: timerHandle is NULL"), 1u);
  _h323TimerInfo outside{1, 1, nullptr, 1000};
  EXPECT_EQ(mHAL_h323_stopTimer(&outside), 5);
  // The freed slot is the first free one.
  _h323TimerInfo* again = nullptr;
  EXPECT_EQ(mHAL_h323_startTimer(300, &again, nullptr, 2), 0);
  EXPECT_EQ(again, &_TimerArray[5]);
  EXPECT_EQ(mHAL_h323_timersRunning(), 1);
  mHAL_h323_clearTimers();
  EXPECT_EQ(mHAL_h323_timersRunning(), 0);
}

}  // namespace
