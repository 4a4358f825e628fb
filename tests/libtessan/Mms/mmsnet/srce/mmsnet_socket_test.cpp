/*
 * Exercises the socket layer over real loopback connections: address parsing, the two-entry socket
 * table, connecting, sending, receiving and the fixed transport values. A Listener plays the
 * server on a port chosen by the system, and the layer under test opens the client side. SetUp
 * starts the engine's memory manager and clears the global cancel flag. Tests that run into waits
 * hold a ClockDriver, which moves the virtual clock on while the code sleeps.
 */
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/tsnmmslib/Globals/tsnstr.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "platform/board/clock.h"
#include "tests/libtessan/Mms/mmsnet/srce/clock_driver.h"
#include "tests/support/own_address.h"

namespace {

using mmsnet_testing::ClockDriver;
using plat::board::Clock;
using plat::board::kSeconds;

// A loopback listener on the test's own address.
struct Listener {
  // The port stays 0 in the address, so the system picks a free one and getsockname reads it back.
  // With a backlog the kernel completes a connection on its own, so a test can connect first and
  // call Accept afterwards on the same thread.
  Listener() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(fd, 4);
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { close(fd); }
  int Accept() const { return accept(fd, nullptr, nullptr); }
  std::string address = handset_testing::OwnAddress();
  int fd = -1;
  uint16_t port = 0;
};

// A loopback port with nobody listening.
uint16_t ClosedPort(const std::string& address) {
  // The listener closes when the function returns, leaving a port that was just free and now
  // refuses connections.
  Listener l;
  const uint16_t port = l.port;
  (void)address;
  return port;
}

class SocketLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(MMS_MemMgr_Initialise(heap_.data(), kMmsClientHeapSize), 1);
    // The flag is global, and a value left over from another test would cancel the first receive.
    gv_transaction_cancel = 0;
  }
  void TearDown() override { DeviceSocketCloseCommSession(); }
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

TEST(DottedQuad, OnlyFourDecimalPartsOfAtMost255MakeAnAddress) {
  const struct {
    const char* text;
    uint32_t address;
  } cases[] = {
      {"1.2.3.4", 0x01020304},     {"127.0.0.1", 0x7F000001}, {"255.255.255.255", 0xFFFFFFFF},
      {"1.2.3", 0},                {"1.2.3.4.5", 0},           {"1.2.3.260", 0},
      {"1.2.3.", 0},               {".1.2.3", 0},              {"1.2.x.4", 0},
      {"", 0},                     {"1.2.3.4 ", 0},            {"1111.2.3.4", 0},
      {"1.2.3.4.5.6.7.8.9.10", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GetValidIntergerIPAddr(c.text), c.address) << c.text;
  EXPECT_EQ(GetValidIntergerIPAddr(nullptr), 0u);
}

TEST_F(SocketLayer, TheTableHoldsTwoAndAThirdSocketIsUntracked) {
  DeviceSocketRecord* s[3] = {};
  // The third socket is still created and closes like the others. Having no table entry, it
  // reports the state -1 and the type 255.
  for (auto*& r : s) ASSERT_EQ(DeviceSocketNew(&r, kDeviceSocketStream), 1);
  EXPECT_EQ(mmsnet_GetSocketState(s[0]->descriptor), 0);
  EXPECT_EQ(mmsnet_GetSocketType(s[1]->descriptor), kDeviceSocketStream);
  EXPECT_EQ(mmsnet_GetSocketState(s[2]->descriptor), -1);
  EXPECT_EQ(mmsnet_GetSocketType(s[2]->descriptor), 255);
  DeviceSocketRecord* bad = nullptr;
  // An unknown socket type leaves the caller's pointer null, so there is nothing to close.
  EXPECT_EQ(DeviceSocketNew(&bad, 7), 0);
  EXPECT_EQ(bad, nullptr);
  for (auto*& r : s) {
    EXPECT_EQ(DeviceSocketClose(&r), 0u);
    EXPECT_EQ(r, nullptr);
  }
  EXPECT_EQ(DeviceSocketClose(nullptr), ESocketErr);
}

TEST_F(SocketLayer, NewSocketsHaveTheLargeReceiveBufferAndMmsTypeOfService) {
  Listener l;
  DeviceSocketRecord* s = nullptr;
  ASSERT_EQ(DeviceSocketNew(&s, kDeviceSocketStream), 1);
  int size = 0;
  socklen_t len = sizeof(size);
  getsockopt(s->descriptor, SOL_SOCKET, SO_RCVBUF, &size, &len);
  // At least, and not equal, because the system may report a larger buffer than was asked for;
  // Linux doubles the value.
  EXPECT_GE(size, kMmsSocketRecvBuffer);
  ASSERT_EQ(DeviceSocketConnect(s, l.address.c_str(), l.port), ESocketSucc);
  EXPECT_EQ(mmsnet_GetSocketState(s->descriptor), 1);
  EXPECT_EQ(ga_httpaddr.port, l.port);
  const int peer = l.Accept();
  const uint8_t data[] = "abc";
  ASSERT_EQ(DeviceSocketSend(s, data, 3, 0), ESocketSucc);
  // The type of service is read after the first send, so this shows the value in force on a
  // connected socket that has carried data.
  int tos = 0;
  len = sizeof(tos);
  getsockopt(s->descriptor, IPPROTO_IP, IP_TOS, &tos, &len);
  EXPECT_EQ(tos, kMmsSocketTos);
  char got[4] = {};
  EXPECT_EQ(recv(peer, got, 3, MSG_WAITALL), 3);
  EXPECT_STREQ(got, "abc");
  close(peer);
  DeviceSocketClose(&s);
}

TEST_F(SocketLayer, ConnectRefusals) {
  ClockDriver clock;
  DeviceSocketRecord* s = nullptr;
  ASSERT_EQ(DeviceSocketNew(&s, kDeviceSocketStream), 1);
  // An empty address and a missing record are refused with different codes, before any connection
  // is tried. The same socket therefore still serves for the connect below.
  EXPECT_EQ(DeviceSocketConnect(s, "", 80), EInvalidArgument);
  EXPECT_EQ(DeviceSocketConnect(nullptr, "1.2.3.4", 80), ESocketInvalid);
  const std::string address = handset_testing::OwnAddress();
  // The connect is in progress when it returns; the refusal reaches the send.
  EXPECT_EQ(DeviceSocketConnect(s, address.c_str(), ClosedPort(address)), ESocketSucc);
  const uint8_t data[] = "x";
  EXPECT_EQ(DeviceSocketSend(s, data, 1, 0), ESocketErr);
  DeviceSocketClose(&s);
}

TEST_F(SocketLayer, ReceiveDataEndOfStreamTimeoutAndCancel) {
  ClockDriver clock;
  Listener l;
  DeviceSocketRecord* s = nullptr;
  ASSERT_EQ(DeviceSocketNew(&s, kDeviceSocketStream), 1);
  ASSERT_EQ(DeviceSocketConnect(s, l.address.c_str(), l.port), ESocketSucc);
  const int peer = l.Accept();
  uint8_t buffer[1400];
  int16_t length = 0;
  // The length is the room on entry and the number of bytes received on return. Room 0 is refused,
  // which is why the length is set again before each later call.
  EXPECT_EQ(DeviceSocketRecv(s, buffer, &length), EInvalidArgument);

  // No data: 61 attempts 250 ms apart.
  length = sizeof(buffer);
  auto before = Clock::Now();
  EXPECT_EQ(DeviceSocketRecv(s, buffer, &length), ESocketErr);
  EXPECT_EQ(length, 0);
  // The 61 attempts have 60 gaps of 250 ms between them, which makes 15 s on the virtual clock.
  EXPECT_GE(Clock::Now() - before, 15 * kSeconds);

  // The cancel flag ends the wait and is cleared.
  gv_transaction_cancel = 1;
  length = sizeof(buffer);
  // The flag was raised before the call on the same thread, so the receive meets it while waiting.
  // It also resets the flag, or the next receive would be cancelled too.
  EXPECT_EQ(DeviceSocketRecv(s, buffer, &length), ETransactionCancelled);
  EXPECT_EQ(gv_transaction_cancel.load(), 0);

  ASSERT_EQ(send(peer, "hello", 5, 0), 5);
  length = sizeof(buffer);
  EXPECT_EQ(DeviceSocketRecv(s, buffer, &length), ESocketSucc);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(length)), "hello");

  // The peer's close is the end of the stream, at once.
  close(peer);
  length = sizeof(buffer);
  before = Clock::Now();
  EXPECT_EQ(DeviceSocketRecv(s, buffer, &length), ESocketNotConnected);
  EXPECT_EQ(length, 0);
  // Less than a second tells the end of the stream from the timeout, which takes 15 s and returns
  // another code.
  EXPECT_LT(Clock::Now() - before, kSeconds);
  DeviceSocketClose(&s);
}

TEST_F(SocketLayer, SendsEveryByteOfALargeBuffer) {
  Listener l;
  DeviceSocketRecord* s = nullptr;
  ASSERT_EQ(DeviceSocketNew(&s, kDeviceSocketStream), 1);
  ASSERT_EQ(DeviceSocketConnect(s, l.address.c_str(), l.port), ESocketSucc);
  const int peer = l.Accept();
  std::vector<uint8_t> data(60000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  std::vector<uint8_t> got(data.size());
  // A second thread reads, because the system's buffers need not hold 60000 bytes and the send
  // could otherwise wait for room that nobody makes.
  std::thread reader([&] { EXPECT_EQ(recv(peer, got.data(), got.size(), MSG_WAITALL), 60000); });
  // The size is passed as 16 bits, so 65535 is the largest buffer one call can take; 60000 stays
  // below that.
  EXPECT_EQ(DeviceSocketSend(s, data.data(), static_cast<uint16_t>(data.size()), 0), ESocketSucc);
  // The reader must have finished before its buffer is compared, or the two threads would race on
  // it.
  reader.join();
  EXPECT_EQ(got, data);
  close(peer);
  DeviceSocketClose(&s);
}

TEST_F(SocketLayer, FixedTransportTexts) {
  MSafeString s{};
  ASSERT_EQ(DeviceMMSGetUserAgent(&s), 0);
  EXPECT_EQ(MMS_GetStringChars(s.text), 27u);
  // The length is in bytes with the terminator: (27 + 1) * 2 = 56.
  EXPECT_EQ(s.length, 56);
  s.release(&s);
  EXPECT_EQ(DeviceSocketGetMaxPacketSize(), 1400);
}

}  // namespace
