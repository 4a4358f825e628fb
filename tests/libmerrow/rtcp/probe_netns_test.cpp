// Ping and traceroute through a router: three network namespaces made by
// the test (this test's thread, a router and a far host, joined by veth
// pairs), so that the first hop answers with time exceeded and the far
// host with port unreachable. Skipped where namespaces cannot be made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "libmerrow/probe/send_ping.h"
#include "libmerrow/probe/traceroute.h"

extern char** environ;

namespace {

// The exit status of a command, spawned from the calling thread (so in
// its network namespace); -1 when it cannot start.
int Command(const std::vector<std::string>& args, int out_fd = -1) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A process in a network namespace of its own, alive until killed; its
// pid once it is there, else -1.
pid_t Namespace() {
  int p[2];
  if (pipe(p) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, p[1], 1);
  posix_spawn_file_actions_addclose(&actions, p[0]);
  const char* argv[] = {"unshare", "-n", "sh", "-c", "echo in; exec sleep 120", nullptr};
  pid_t pid = -1;
  const int r = posix_spawnp(&pid, "unshare", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(p[1]);
  char c = 0;
  // "in" is printed only once the namespace is made.
  const bool in = r == 0 && read(p[0], &c, 1) == 1 && c == 'i';
  close(p[0]);
  if (!in) {
    if (r == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return -1;
  }
  return pid;
}

struct Hop {
  int final;
  int hop;
  unsigned long addr;
  unsigned short t[3];
};
std::vector<Hop> gHops;

void Record(int final, int hop, unsigned long addr, unsigned short a, unsigned short b,
            unsigned short c, char*) {
  gHops.push_back({final, hop, addr, {a, b, c}});
}

unsigned long Addr(const char* dotted) { return ntohl(inet_addr(dotted)); }

class ProbeNetns : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t p : {router_, host_}) {
      if (p > 0) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
    }
  }
  // In the calling thread, which is in its own namespace: the link to the
  // router and on to the host.
  bool Build() {
    router_ = Namespace();
    host_ = Namespace();
    if (router_ < 0 || host_ < 0) return false;
    const std::string r = std::to_string(router_), h = std::to_string(host_);
    auto in = [](const std::string& pid, std::vector<std::string> cmd) {
      cmd.insert(cmd.begin(), {"nsenter", "-t", pid, "-n"});
      return Command(cmd) == 0;
    };
    return Command({"ip", "link", "set", "lo", "up"}) == 0 &&
           Command({"ip", "link", "add", "qa0", "type", "veth", "peer", "name", "qr0", "netns", r}) == 0 &&
           Command({"ip", "addr", "add", "10.201.1.1/24", "dev", "qa0"}) == 0 &&
           Command({"ip", "link", "set", "qa0", "up"}) == 0 &&
           Command({"ip", "route", "add", "default", "via", "10.201.1.2"}) == 0 &&
           in(r, {"ip", "link", "set", "lo", "up"}) &&
           in(r, {"ip", "addr", "add", "10.201.1.2/24", "dev", "qr0"}) &&
           in(r, {"ip", "link", "set", "qr0", "up"}) &&
           in(r, {"ip", "link", "add", "qr1", "type", "veth", "peer", "name", "qb0", "netns", h}) &&
           in(r, {"ip", "addr", "add", "10.201.2.1/24", "dev", "qr1"}) &&
           in(r, {"ip", "link", "set", "qr1", "up"}) &&
           in(r, {"sysctl", "-q", "-w", "net.ipv4.ip_forward=1"}) &&
           in(h, {"ip", "link", "set", "lo", "up"}) &&
           in(h, {"ip", "addr", "add", "10.201.2.2/24", "dev", "qb0"}) &&
           in(h, {"ip", "link", "set", "qb0", "up"}) &&
           in(h, {"ip", "route", "add", "default", "via", "10.201.2.1"});
  }
  // Runs `body` on a thread in a namespace of its own with the path built;
  // false when the namespaces cannot be made.
  template <class F>
  bool InNamespace(F body) {
    bool made = false;
    std::thread t([&] {
      // Only this thread moves: the rest of the process stays where it is.
      if (unshare(CLONE_NEWNET) != 0) return;
      if (!Build()) return;
      made = true;
      body();
    });
    t.join();
    return made;
  }

  pid_t router_ = -1;
  pid_t host_ = -1;
};

TEST_F(ProbeNetns, TracerouteReportsTheRouterThenTheHostAndPingCrossesTheHop) {
  gHops.clear();
  int traced = -2, pinged = -2, unrouted = -2;
  std::vector<Hop> unroutedHops;
  const bool made = InNamespace([&] {
    traced = startTraceroute("10.201.2.2", nullptr, 0, 5, 2, Record, 0);
    pinged = SendPing("10.201.2.2", 2, 0, 0);
    // The router has no route on: it answers net unreachable, and a hop of
    // unreachable probes is not reported.
    const std::vector<Hop> before = gHops;
    unrouted = startTraceroute("10.201.3.3", nullptr, 0, 5, 2, Record, 0);
    unroutedHops.assign(gHops.begin() + static_cast<long>(before.size()), gHops.end());
    gHops = before;
  });
  if (!made) GTEST_SKIP() << "network namespaces cannot be made here";
  EXPECT_EQ(traced, 0);
  ASSERT_EQ(gHops.size(), 2u);
  EXPECT_EQ(gHops[0].hop, 1);
  EXPECT_EQ(gHops[0].final, 0);
  EXPECT_EQ(gHops[0].addr, Addr("10.201.1.2"));
  EXPECT_EQ(gHops[1].hop, 2);
  EXPECT_EQ(gHops[1].final, 1);
  EXPECT_EQ(gHops[1].addr, Addr("10.201.2.2"));
  for (const Hop& h : gHops) {
    for (unsigned short t : h.t) {
      EXPECT_GE(t, 1);
      EXPECT_LT(t, kTrNoAnswer);
    }
  }
  EXPECT_EQ(pinged, 0);
  EXPECT_EQ(unrouted, 0);
  EXPECT_TRUE(unroutedHops.empty());
}

}  // namespace
