/*
 * Checks that stop and reboot requests reach init as datagrams on a Unix socket, go to a hook when
 * one is set, and otherwise end the process with SIGTERM. The fixture plays the receiving end: a
 * test calls Bind before it makes a request, and Receive then takes one datagram per call. Both
 * share fd_, which is -1 while no socket is open, so that TearDown knows whether there is one to
 * close.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <vector>

#include "os_fixture.h"

namespace {

using plat::os::InitRequest;

class InitRequests : public os_test::OsTest {
 protected:
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
    OsTest::TearDown();
  }
  // Plays boot: binds the init socket.
  void Bind() {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd_, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string path = plat::os::InitSocketPath();
    // Strictly less, so that the copy below has room for the path's terminating null.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << strerror(errno);
  }
  // The next datagram, or "" when none comes within timeout_ms.
  std::string Receive(int timeout_ms = 2000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return "";
    char buf[64];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  int fd_ = -1;
};

TEST_F(InitRequests, SocketLivesUnderTheRoot) {
  EXPECT_EQ(plat::os::InitSocketPath(), plat::fs::Root() + "/run/init.sock");
}

TEST_F(InitRequests, AreSentToTheInitSocket) {
  Bind();
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::RequestSystemStop(), 0);
  EXPECT_EQ(Receive(), "stop");
  EXPECT_EQ(plat::os::RequestReboot(), 0);
  EXPECT_EQ(Receive(), "reboot");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("os: system stop requested\n"), std::string::npos) << err;
  EXPECT_NE(err.find("os: reboot requested\n"), std::string::npos) << err;
}

TEST_F(InitRequests, HookTakesThemInsteadOfTheSocket) {
  Bind();
  std::vector<InitRequest> seen;
  plat::os::SetInitRequestHook([&](InitRequest r) { seen.push_back(r); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(plat::os::RequestReboot(), 0);
  EXPECT_EQ(plat::os::RequestSystemStop(), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(seen, (std::vector<InitRequest>{InitRequest::kReboot, InitRequest::kSystemStop}));
  // A timeout of 0 looks once without waiting: a datagram sent beside the hook call would already
  // be queued on the bound socket.
  EXPECT_EQ(Receive(0), "");
}

using InitRequestsDeathTest = InitRequests;

TEST_F(InitRequestsDeathTest, WithoutInitTheProcessEndsBySigterm) {
  // "fast": the child shares this fixture's root, which TearDown removes.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(plat::os::RequestSystemStop(), testing::KilledBySignal(SIGTERM),
              "os: system stop requested\nos: no init at .*/run/init.sock");
  // A socket file that nobody reads any more.
  Bind();
  // Closing the descriptor leaves the bound path in the file system, so the file is still found
  // but a send to it is refused.
  close(fd_);
  // Keeps TearDown from closing the same number a second time.
  fd_ = -1;
  EXPECT_EXIT(plat::os::RequestReboot(), testing::KilledBySignal(SIGTERM), "os: reboot requested");
}

}  // namespace
