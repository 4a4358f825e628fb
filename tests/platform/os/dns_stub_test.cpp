// The DNS stub against dnsmasq on this test's own loopback address: names
// it answers, NXDOMAIN, the resolv.conf under the root folder, a dead
// server, dotted addresses and refused names.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/fs/root_fs.h"
#include "platform/os/dns_stub.h"
#include "tests/support/own_address.h"
#include "tests/support/temp_root.h"

namespace {

// Runs lookups against a private dnsmasq child, so no answer comes from the host's own resolver
// settings. SetUp forks the server and polls it with the lookup under test until it answers.
// TearDown stops and reaps it. Text and Addr convert between dotted text and the network-order
// integers the lookups use.
std::string Text(uint32_t a) {
  char s[INET_ADDRSTRLEN];
  in_addr in{};
  in.s_addr = a;
  return inet_ntop(AF_INET, &in, s, sizeof s);
}

uint32_t Addr(const std::string& s) {
  in_addr in{};
  inet_pton(AF_INET, s.c_str(), &in);
  return in.s_addr;
}

class DnsStub : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::make_unique<handset_testing::TempRoot>("dns-stub");
    ASSERT_TRUE(root_->ok());
    address_ = handset_testing::OwnAddress();
    // Gives 20000 to 39999, so port_ + 1 also fits 16 bits; pid 45123 gives 25123.
    port_ = static_cast<uint16_t>(20000 + getpid() % 20000);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const std::string listen = "--listen-address=" + address_, port = "--port=" + std::to_string(port_);
      // Staying in the foreground keeps the server under the forked pid, which TearDown signals.
      // The --address entry also covers names below handset.test, and --local makes other .test
      // names fail here instead of being forwarded.
      execl("/usr/sbin/dnsmasq", "dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--bind-interfaces",
            "--conf-file=/dev/null", "--pid-file=", "--user=root", listen.c_str(), port.c_str(),
            "--address=/handset.test/10.1.2.3", "--host-record=two.test,10.0.0.1", "--host-record=two.test,10.0.0.2",
            "--local=/test/", static_cast<char*>(nullptr));
      // Reached only when execl fails; _exit keeps the child from running the parent's exit
      // handlers.
      _exit(127);
    }
    // Wait until it answers.
    uint32_t a[2];
    for (int i = 0; i < 100; ++i) {
      if (plat::os::ResolveHostA("handset.test", a, 2, 100, Addr(address_), port_) == 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "dnsmasq did not answer";
  }
  void TearDown() override {
    // pid_ is still -1 if SetUp stopped before the fork, and kill(-1) would signal every process
    // it may reach.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Reaping frees the port before the next test in this process, which computes the same
      // number.
      waitpid(pid_, nullptr, 0);
    }
  }
  std::unique_ptr<handset_testing::TempRoot> root_;
  std::string address_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(DnsStub, Answers) {
  uint32_t a[4] = {};
  ASSERT_EQ(plat::os::ResolveHostA("handset.test", a, 4, 1000, Addr(address_), port_), 1);
  EXPECT_EQ(Text(a[0]), "10.1.2.3");
  EXPECT_EQ(plat::os::ResolveHostA("www.handset.test.", a, 4, 1000, Addr(address_), port_), 1);
  // The return value is the number of addresses, here one for each --host-record.
  ASSERT_EQ(plat::os::ResolveHostA("two.test", a, 4, 1000, Addr(address_), port_), 2);
  EXPECT_EQ(plat::os::ResolveHostA("nothing.test", a, 4, 1000, Addr(address_), port_), plat::os::kDnsNoSuchName);
}

TEST_F(DnsStub, ServerFromTheHandsetsResolvConf) {
  uint32_t a[1] = {};
  EXPECT_EQ(plat::os::DnsServerAddress(), 0u);
  EXPECT_EQ(plat::os::ResolveHostA("handset.test", a, 1, 200), plat::os::kDnsNoServer);
  {
    std::ofstream conf(plat::fs::Map("/etc/resolv.conf"));
    conf << "# written by the Wi-Fi side\nsearch example\nnameserver " << address_ << "\nnameserver 10.9.9.9\n";
  }
  EXPECT_EQ(plat::os::DnsServerAddress(), Addr(address_));
  // Server 0 means the one from resolv.conf; the port is still passed because dnsmasq is not on
  // 53.
  EXPECT_EQ(plat::os::ResolveHostA("handset.test", a, 1, 1000, 0, port_), 1);
  EXPECT_EQ(Text(a[0]), "10.1.2.3");
}

TEST_F(DnsStub, DeadServerDottedAndRefusedNames) {
  uint32_t a[1] = {};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::os::ResolveHostA("handset.test", a, 1, 300, Addr(address_), static_cast<uint16_t>(port_ + 1)),
            plat::os::kDnsNoAnswer);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // A dotted address needs no server, so 0 and 0 suffice.
  EXPECT_EQ(plat::os::ResolveHostA("192.168.7.9", a, 1, 100, 0, 0), 1);
  EXPECT_EQ(Text(a[0]), "192.168.7.9");
  // Covers an empty name, one beyond DNS's total length, a 64-byte label where 63 is the limit, an
  // empty label, a space and a newline.
  for (const std::string& bad : {std::string(), std::string(300, 'a'), std::string(64, 'b') + ".test", std::string("a..test"),
                                std::string("sp ace.test"), std::string("nl\n.test")})
    EXPECT_EQ(plat::os::ResolveHostA(bad, a, 1, 100, Addr(address_), port_), plat::os::kDnsRefused) << bad;
}

}  // namespace
