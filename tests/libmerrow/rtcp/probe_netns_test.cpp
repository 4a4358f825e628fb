// Ping and traceroute through a router: three network namespaces made by
// the test (this test's thread, a router and a far host, joined by veth
// pairs), so that the first hop answers with time exceeded and the far
// host with port unreachable. A far host whose own kernel does not answer
// echo requests, but a responder of the test there that sends foreign ICMP
// packets before its late answer. Skipped where namespaces cannot be made.
#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "libmerrow/foundation/ping.h"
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

// The hops as traceroute prints them, for a failure's message.
std::string Describe(const std::vector<Hop>& hops) {
  std::string text;
  for (const Hop& h : hops) {
    in_addr a{htonl(static_cast<uint32_t>(h.addr))};
    text += "\n" + std::to_string(h.hop) + (h.final ? " (final) " : " ") + inet_ntoa(a);
    for (unsigned short t : h.t) text += " " + (t == kTrNoAnswer ? std::string("*") : std::to_string(t));
  }
  return text;
}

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
  // router and on to the host. The router and the host send every ICMP
  // error they owe (no rate limit), so that what a probe is answered
  // does not depend on how fast the probes before it went.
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
           in(r, {"sysctl", "-q", "-w", "net.ipv4.icmp_ratemask=0"}) &&
           in(h, {"sysctl", "-q", "-w", "net.ipv4.icmp_ratemask=0"}) &&
           in(h, {"ip", "link", "set", "lo", "up"}) &&
           in(h, {"ip", "addr", "add", "10.201.2.2/24", "dev", "qb0"}) &&
           in(h, {"ip", "link", "set", "qb0", "up"}) &&
           in(h, {"ip", "route", "add", "default", "via", "10.201.2.1"});
  }
  // Runs a command in the far host's namespace.
  bool InHost(std::vector<std::string> cmd) const {
    cmd.insert(cmd.begin(), {"nsenter", "-t", std::to_string(host_), "-n"});
    return Command(cmd) == 0;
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
    traced = startTraceroute("10.201.2.2", nullptr, 0, 5, 4, Record, 0);
    pinged = SendPing("10.201.2.2", 2, 0, 0);
    // The router has no route on: it answers net unreachable, and a hop of
    // unreachable probes is not reported.
    const std::vector<Hop> before = gHops;
    unrouted = startTraceroute("10.201.3.3", nullptr, 0, 5, 4, Record, 0);
    unroutedHops.assign(gHops.begin() + static_cast<long>(before.size()), gHops.end());
    gHops = before;
  });
  if (!made) GTEST_SKIP() << "missing capability: network namespaces";
  EXPECT_EQ(traced, 0);
  ASSERT_EQ(gHops.size(), 2u) << Describe(gHops);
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
  EXPECT_TRUE(unroutedHops.empty()) << Describe(unroutedHops);
}

uint16_t Checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  if (n % 2) sum += static_cast<uint32_t>(p[n - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// In the far host's namespace: the echo requests that reach it, each
// answered first by foreign ICMP packets (a reply to another ident, a
// reply to another sequence, a request of its own, a port unreachable),
// then, 300 ms later and only when `answer`, by its echo reply.
class Responder {
 public:
  Responder(pid_t host, bool answer) : answer_(answer) {
    const std::string path = "/proc/" + std::to_string(host) + "/ns/net";
    const int ns = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0) return;
    thread_ = std::thread([this, ns] {
      const bool in = setns(ns, CLONE_NEWNET) == 0;
      close(ns);
      const int fd = in ? socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP) : -1;
      ready_.store(fd >= 0 ? 1 : -1);
      if (fd < 0) return;
      while (!stop_.load()) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) != 1) continue;
        uint8_t b[1500];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = recvfrom(fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 28) continue;
        const size_t ihl = (b[0] & 0x0F) * 4u;
        if (static_cast<size_t>(n) < ihl + 8 || b[ihl] != ICMP_ECHO) continue;
        std::vector<uint8_t> request(b + ihl, b + n);
        if (request[4] == 0x7E && request[5] == 0x57) continue;  // our own request
        ++requests_;
        auto send = [&](std::vector<uint8_t> m) {
          m[2] = m[3] = 0;
          const uint16_t c = Checksum(m.data(), m.size());
          m[2] = static_cast<uint8_t>(c >> 8);
          m[3] = static_cast<uint8_t>(c);
          sendto(fd, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from);
        };
        std::vector<uint8_t> reply = request;
        reply[0] = ICMP_ECHOREPLY;
        std::vector<uint8_t> other = reply;
        other[4] ^= 0x55;
        send(other);
        other = reply;
        other[7] = static_cast<uint8_t>(other[7] + 100);
        send(other);
        other = request;
        other[4] = 0x7E;
        other[5] = 0x57;
        send(other);
        std::vector<uint8_t> unreachable = {ICMP_DEST_UNREACH, ICMP_PORT_UNREACH, 0, 0, 0, 0, 0, 0};
        unreachable.insert(unreachable.end(), b, b + ihl + 8);
        send(unreachable);
        if (!answer_) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        send(reply);
      }
      close(fd);
    });
    while (ready_.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~Responder() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ready_.load() == 1; }
  int requests() const { return requests_.load(); }

 private:
  const bool answer_;
  std::atomic<bool> stop_{false};
  std::atomic<int> ready_{0};
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// The far host's answers go nowhere (a blackhole route back): its hop's
// three probes time out, which ends the route after the router's hop, and
// a ping of it fails at the try's time-out.
TEST_F(ProbeNetns, AHopThatNeverAnswersEndsTheRouteAfterTheAnsweredHops) {
  gHops.clear();
  int traced = -2, pinged = -2;
  bool dark = false;
  const bool made = InNamespace([&] {
    dark = InHost({"ip", "route", "add", "blackhole", "10.201.1.0/24"});
    if (!dark) return;
    traced = startTraceroute("10.201.2.2", nullptr, 0, 5, 1, Record, 0);
    pinged = SendPing("10.201.2.2", 1, 0, 0);
  });
  if (!made) GTEST_SKIP() << "missing capability: network namespaces";
  ASSERT_TRUE(dark);
  EXPECT_EQ(traced, 0);
  ASSERT_EQ(gHops.size(), 1u);
  EXPECT_EQ(gHops[0].hop, 1);
  EXPECT_EQ(gHops[0].final, 0);
  EXPECT_EQ(gHops[0].addr, Addr("10.201.1.2"));
  EXPECT_EQ(pinged, -1);
  EXPECT_EQ(g_PingState.nreceived, 0);
}

// Packets from the pinged host that are not the try's answer leave the
// try waiting: the late answer still counts, and without one the try
// fails at its time-out.
TEST_F(ProbeNetns, ForeignIcmpPacketsLeaveTheTryWaitingForItsAnswer) {
  int answered = -2, unanswered = -2, requests = 0;
  bool quiet = false, responder = false;
  const bool made = InNamespace([&] {
    quiet = InHost({"sysctl", "-q", "-w", "net.ipv4.icmp_echo_ignore_all=1"});
    if (!quiet) return;
    {
      Responder r(host_, true);
      responder = r.ok();
      if (!responder) return;
      answered = SendPing("10.201.2.2", 2, 0, 0);
      requests = r.requests();
    }
    Responder r(host_, false);
    unanswered = SendPing("10.201.2.2", 1, 0, 0);
  });
  if (!made) GTEST_SKIP() << "missing capability: network namespaces";
  ASSERT_TRUE(quiet);
  ASSERT_TRUE(responder);
  EXPECT_EQ(answered, 0);
  EXPECT_EQ(requests, 2);
  EXPECT_EQ(g_PingState.nreceived, 0);
  EXPECT_EQ(unanswered, -1);
}

}  // namespace
