// The kit's sockets against a loopback server of the test's own address:
// open, the reader's notices to WNET, write with type of service 0x20,
// read, the peer's close, an eleventh reader refused, close joining the
// reader.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/WAP/wctr/sockets.h"
#include "handset_app/ids/message_ids.h"
#include "handset_app/ids/process_ids.h"
#include "handset_app/rtk/rtk_timer.h"
#include "tests/handset_app/hw/hw_test_util.h"
#include "tests/support/kernel_tables.h"
#include "tests/support/message_recorder.h"
#include "tests/support/own_address.h"
#include "tests/support/side_process.h"

namespace {

using Peers = handset_testing::RecordingTask<1, PID_WNET>;

// Each test gets a recording task in WNET's place and a listening socket on a port the system
// picks. The kit's notices are read back from the recorder, while the far end of a connection is
// an ordinary descriptor from Accept.
class Sockets : public hw_testing::HwFixture {
 protected:
  void SetUp() override {
    HwFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure has to be
    // looked for here before going on.
    if (HasFatalFailure()) return;
    handset_testing::MessageRecorder::Get().Clear();
    processes_.fill(RtkProcessIndex{});
    // The table must be filled before RtkInitWithTables, which is given a pointer into it.
    processes_[PID_WNET] = Peers::Of(PID_WNET);
    RtkInitWithTables(handset_testing::KernelTables(kTasks, 2, processes_.data(), static_cast<uint8_t>(processes_.size())).Program());
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener_, 0);
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, handset_testing::OwnAddress().c_str(), &a.sin_addr);
    address_ = ntohl(a.sin_addr.s_addr);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 16), 0);
    // The port was left 0 in the bind, so the system chose one; getsockname reads it back. Address
    // and port are kept in host byte order, the form the tests hand to wctr_DevSocketTCPOpen.
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    for (int fd : accepted_) close(fd);
    // A test that closes the listener itself sets it to -1, so that the descriptor is not closed a
    // second time here.
    if (listener_ >= 0) close(listener_);
    RtkStop();
    RtkCloseTimerDevice();
    HwFixture::TearDown();
  }
  // The descriptor is kept for TearDown to close, so a test may shut it down but must not close
  // it.
  int Accept() {
    const int fd = accept(listener_, nullptr, nullptr);
    if (fd >= 0) accepted_.push_back(fd);
    return fd;
  }
  // Waits up to three seconds for at_least matching notices: the socket is the word at offset 8,
  // the type the byte at 16. After a timeout the count can be lower, so callers compare the result
  // instead of relying on the wait.
  static size_t Notices(int32_t socket, uint8_t type, size_t at_least) {
    const auto got = handset_testing::MessageRecorder::Get().WaitUntil(
        [&](const auto& all) {
          size_t n = 0;
          for (const auto& m : all) n += m.op == WNET_PPP_NOTIFICATION_IND && m.word(8) == static_cast<uint32_t>(socket) && m.at(16) == type;
          return n >= at_least;
        },
        std::chrono::seconds(3));
    size_t n = 0;
    for (const auto& m : got) n += m.op == WNET_PPP_NOTIFICATION_IND && m.word(8) == static_cast<uint32_t>(socket) && m.at(16) == type;
    return n;
  }

  // Indexed by process id, hence one entry more than PID_WNET. It is a member so that it outlives
  // the kernel, which TearDown stops first.
  std::array<RtkProcessIndex, PID_WNET + 1> processes_{};
  static inline const RtkTaskDefinition kTasks[] = {{"Task0", 1, 4096, nullptr, 0xFD, 0xFF}, Peers::Definition("Peers", 60)};
  int listener_ = -1;
  uint32_t address_ = 0;
  uint16_t port_ = 0;
  std::vector<int> accepted_;
};

TEST_F(Sockets, OpenWriteReadAndPeerClose) {
  const int32_t s = wctr_DevSocketTCPOpen(0, 0, address_, 0, port_);
  ASSERT_GE(s, 0);
  const int peer = Accept();
  ASSERT_GE(peer, 0);
  EXPECT_GE(Notices(s, kWctrNoticeWritable, 1), 1u);
  const std::string request = "GET / HTTP/1.0\r\n\r\n";
  EXPECT_EQ(wctr_DevSocketWrite(s, request.data(), static_cast<int32_t>(request.size())), static_cast<int32_t>(request.size()));
  // The socket number is a real descriptor, so the system can be asked directly which type of
  // service the write left on it.
  int tos = 0;
  socklen_t len = sizeof tos;
  ASSERT_EQ(getsockopt(s, IPPROTO_IP, IP_TOS, &tos, &len), 0);
  EXPECT_EQ(tos, kWctrSocketTos);
  char got[64] = {};
  ASSERT_EQ(recv(peer, got, sizeof got, 0), static_cast<ssize_t>(request.size()));
  EXPECT_EQ(std::string(got), request);
  char buffer[64];
  EXPECT_EQ(wctr_DevSocketRead(s, buffer, sizeof buffer), 0);  // nothing yet
  ASSERT_EQ(send(peer, "HTTP/1.0 200 OK\r\n", 17, 0), 17);
  EXPECT_GE(Notices(s, kWctrNoticeReadable, 1), 1u);
  EXPECT_EQ(wctr_DevSocketRead(s, buffer, sizeof buffer), 17);
  // Closes one direction only: the kit's side sees the end of the stream while the peer's
  // descriptor stays open for TearDown.
  shutdown(peer, SHUT_WR);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(wctr_DevSocketRead(s, buffer, sizeof buffer), 0);  // the peer's close
  EXPECT_EQ(wctr_DevSocketClose(s, 0), 0);
  EXPECT_EQ(wctr_ReaderCount(), 0);
  // An open socket with nothing to read gives 0, a closed one -1.
  EXPECT_EQ(wctr_DevSocketRead(s, buffer, sizeof buffer), -1);
  EXPECT_EQ(wctr_DevSocketClose(s, 0), -1);  // closed once only
}

TEST_F(Sockets, AnEleventhReaderIsRefused) {
  std::vector<int32_t> open;
  // No Accept is needed here: the listen queue of 16 has room for these connections to complete by
  // themselves.
  for (int i = 0; i < kWctrReaderSlots; ++i) {
    const int32_t s = wctr_DevSocketTCPOpen(0, 0, address_, 0, port_);
    ASSERT_GE(s, 0) << i;
    open.push_back(s);
  }
  EXPECT_EQ(wctr_ReaderCount(), kWctrReaderSlots);
  EXPECT_EQ(wctr_DevSocketTCPOpen(0, 0, address_, 0, port_), -1);
  // Closing one socket must free its reader's slot by the time the call returns, since the next
  // open follows at once.
  EXPECT_EQ(wctr_DevSocketClose(open.back(), 1), 0);
  open.pop_back();
  const int32_t again = wctr_DevSocketTCPOpen(0, 0, address_, 0, port_);
  EXPECT_GE(again, 0);
  open.push_back(again);
  for (int32_t s : open) EXPECT_EQ(wctr_DevSocketClose(s, 1), 0);
  EXPECT_EQ(wctr_ReaderCount(), 0);
}

TEST_F(Sockets, RefusedConnectionAndForeignSockets) {
  // With the listener gone, port_ still names the port it had, so a connection there is refused.
  close(listener_);
  listener_ = -1;
  const int32_t s = wctr_DevSocketTCPOpen(0, 0, address_, 0, port_);  // nobody listens: the reader sees the error
  // Either outcome is accepted: the open may fail at once, or return a socket whose refusal
  // arrives later as a readable notice followed by a read of 0.
  if (s >= 0) {
    EXPECT_GE(Notices(s, kWctrNoticeReadable, 1), 1u);
    char buffer[8];
    EXPECT_EQ(wctr_DevSocketRead(s, buffer, sizeof buffer), 0);
    EXPECT_EQ(wctr_DevSocketClose(s, 1), 0);
  }
  EXPECT_EQ(wctr_DevSocketWrite(0, "x", 1), -1);
  EXPECT_EQ(wctr_DevSocketClose(0, 0), -1);  // standard input is not ours
}

}  // namespace
