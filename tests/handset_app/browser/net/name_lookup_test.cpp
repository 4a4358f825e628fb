// The name-lookup queue: numeric hosts, device-management hosts from the
// settings tree, and other names through a porting-layer resolver backed
// by dnsmasq on this test's own loopback address (answered at once), or
// scripted (submitted, busy, cancelled).
#include "handset_app/browser/net/name_lookup.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/browser/core/base/early_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "platform/os/dns_stub.h"
#include "tests/support/own_address.h"

using namespace reqman;

namespace {

// A query with room for two addresses.
struct Query2 {
  DnsQuery q;
  // Lies directly behind the one address slot inside q, so a second address stored at fAddrs[1]
  // lands here and is read back as more[0].
  uint32_t more[1];
};

// Shared by the resolver hooks and the query callback. Their lambdas capture nothing, so they
// reach the test's state through Get().
struct Log {
  std::vector<std::pair<DnsQuery*, int>> done;
  std::vector<std::string> asked;
  std::vector<int32_t> cancelled;
  // 3 really resolves against server and port; other values are returned as they stand. 2 also
  // hands out a request number, 1 stands for busy.
  int answer = 3;  // what the scripted resolver says
  int32_t nextId = 100;
  uint32_t server = 0;
  uint16_t port = 0;
  static Log& Get() {
    static Log log;
    return log;
  }
};

// Copies the closing NUL as well. The caller owns the returned handle and has to drop its use
// count.
HZN32MID Text(const std::string& s) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(s.size() + 1), 0);
  std::memcpy(HZN32GetMIDData(mid), s.c_str(), s.size() + 1);
  return mid;
}

class NameLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    BrowserEarlyGlobalsClear();
    browser_early_globals.apiDepth = 1;
    heap.assign(256 * 1024 / 4, 0);
    MemCreateHeap(heap.data(), 256 * 1024);
    StoreInit();
    // A fresh log puts the request numbers back to 100 and forgets the hosts and callbacks of the
    // test before.
    Log::Get() = Log();
    BrowserDevOps ops;
    ops.DevDnsResolveHostname = [](const char* host, int, int32_t* request, uint32_t* address, int* count) {
      Log& log = Log::Get();
      log.asked.push_back(host);
      if (log.answer == 2) *request = log.nextId++;
      if (log.answer != 3) return log.answer;
      uint32_t found[8];
      // On entry *count is the caller's room, held to the eight slots of the local array.
      int n = plat::os::ResolveHostA(host, found, *count < 8 ? *count : 8, 2000, log.server, log.port);
      if (n <= 0) return 0;
      for (int i = 0; i < n; ++i) address[i] = ntohl(found[i]);
      *count = n;
      return 3;
    };
    ops.DevDnsCancelResolve = [](int32_t request) { Log::Get().cancelled.push_back(request); };
    browser_InstallDevOps(ops);
  }
  void TearDown() override {
    // The queries are locals of the test bodies, so one still queued here would be a pointer to a
    // dead object.
    EXPECT_EQ(DnsQueueHead(), nullptr);
    for (HZN32MID h : hosts) HZN32MemDecUseCount(h);
    browser_InstallDevOps(BrowserDevOps());
    StoreShutdown();
    BrowserEarlyGlobalsClear();
  }
  // fNumAddrs works both ways: room on entry, number of addresses found afterwards. The host text
  // stays owned by the fixture until TearDown, so it outlives the query.
  void Prepare(DnsQuery* q, const std::string& host, uint8_t room) {
    std::memset(q, 0, sizeof *q);
    hosts.push_back(Text(host));
    q->fHostname = hosts.back();
    q->fNumAddrs = room;
    q->fCallback = [](DnsQuery* query, int success) { Log::Get().done.emplace_back(query, success); };
  }
  void SetKey(const char* key, const char* value) {
    HZN32MID v = Text(value);
    // The key goes in as an argument of "%s", so a percent sign in it could not be taken for a
    // format.
    StoreKeySet(kNoMID, v, "%s", key);
    HZN32MemDecUseCount(v);
  }
  std::vector<uint32_t> heap;
  std::vector<HZN32MID> hosts;
};

TEST_F(NameLookup, ANumericHostNeedsNoLookup) {
  DnsQuery q;
  Prepare(&q, "10.0.0.1", 1);
  EXPECT_EQ(DnsQueryStart(&q), kDnsSuccess);
  EXPECT_EQ(q.fNumAddrs, 1);
  EXPECT_EQ(q.fAddrs[0], 0x0A000001u);
  EXPECT_TRUE(Log::Get().asked.empty());
  ASSERT_EQ(Log::Get().done.size(), 1u);
  EXPECT_EQ(Log::Get().done[0].second, 1);
}

TEST_F(NameLookup, DeviceManagementHostsTakeTheirAddressesFromTheSettings) {
  // The first label of the host picks the key: server.mmc.handset.test reads net:dns.server. A
  // comma separates addresses, a semicolon ends the list, and a value that does not start with an
  // address fails.
  SetKey("net:dns.server", "1.2.3.4, 5.6.7.8");
  SetKey("net:dns.bad", "x1.2.3.4");
  SetKey("net:dns.cut", "9.9.9.9;1.1.1.1");
  struct Case {
    const char* host;
    uint8_t room;
    int result;
    std::vector<uint32_t> addresses;
  } cases[] = {
      {"server.mmc.handset.test", 2, kDnsSuccess, {0x01020304u, 0x05060708u}},
      {"server.mmc.handset.test", 1, kDnsSuccess, {0x01020304u}},
      {"cut.mmc.handset.test", 2, kDnsSuccess, {0x09090909u}},
      {"bad.mmc.handset.test", 2, kDnsFail, {}},
      {"missing.mmc.handset.test", 2, kDnsFail, {}},
  };
  for (const Case& c : cases) {
    Query2 q;
    Prepare(&q.q, c.host, c.room);
    EXPECT_EQ(DnsQueryStart(&q.q), c.result) << c.host;
    // Built from the reported count, so the failing rows also check that fNumAddrs has dropped
    // from the room given to 0.
    std::vector<uint32_t> got(q.q.fAddrs, q.q.fAddrs + q.q.fNumAddrs);
    EXPECT_EQ(got, c.addresses) << c.host;
  }
  EXPECT_TRUE(Log::Get().asked.empty());
}

TEST_F(NameLookup, SubmittedLookupsWaitForTheirAnswerAndBusyOnesForAnotherToFinish) {
  Log& log = Log::Get();
  log.answer = 2;
  Query2 a;
  DnsQuery b;
  DnsQuery c;
  Prepare(&a.q, "a.test", 2);
  Prepare(&b, "b.test", 1);
  Prepare(&c, "c.test", 1);
  EXPECT_EQ(DnsQueryStart(&a.q), 2);
  log.answer = 1;
  // The resolver hook notes the host before it answers, so busy attempts show up in the asked list
  // too.
  EXPECT_EQ(DnsQueryStart(&b), 1);
  EXPECT_EQ(DnsQueryStart(&c), 1);
  EXPECT_TRUE(log.done.empty());
  // a's answer: three addresses for room two; b is run again and taken.
  log.answer = 2;
  const uint32_t three[] = {1, 2, 3};
  DnsQueryResult(100, three, 3);
  ASSERT_EQ(log.done.size(), 1u);
  EXPECT_EQ(log.done[0], std::make_pair(&a.q, 1));
  EXPECT_EQ(a.q.fNumAddrs, 2);
  EXPECT_EQ(a.q.fAddrs[0], 1u);
  EXPECT_EQ(a.more[0], 2u);
  // Only b is asked a second time: once it is accepted as request 101, c goes on waiting.
  EXPECT_EQ(log.asked, (std::vector<std::string>{"a.test", "b.test", "c.test", "b.test"}));
  // Cancelling b (submitted as 101): no callback, the resolver is told, and
  // c is run.
  DnsQueryCancel(&b);
  EXPECT_EQ(log.cancelled, std::vector<int32_t>{101});
  EXPECT_EQ(log.done.size(), 1u);
  EXPECT_EQ(log.asked.back(), "c.test");
  // An empty answer fails.
  DnsQueryResult(102, nullptr, 0);
  ASSERT_EQ(log.done.size(), 2u);
  EXPECT_EQ(log.done[1], std::make_pair(&c, 0));
  EXPECT_EQ(c.fNumAddrs, 0);
}

class NameLookupDnsmasq : public NameLookup {
 protected:
  void SetUp() override {
    // Has to come first, because it replaces the whole log and would wipe the server and port set
    // below.
    NameLookup::SetUp();
    std::string address = handset_testing::OwnAddress();
    in_addr in{};
    inet_pton(AF_INET, address.c_str(), &in);
    Log::Get().server = in.s_addr;
    // Ports run from 20000 to 39999 by process number, so test processes side by side rarely meet:
    // process 4321 gets 24328.
    Log::Get().port = static_cast<uint16_t>(20000 + (getpid() + 7) % 20000);
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      const std::string listen = "--listen-address=" + address, port = "--port=" + std::to_string(Log::Get().port);
      // The --address entry also covers names below handset.test, and --local keeps other .test
      // names from being forwarded, so unknown ones fail here.
      execl("/usr/sbin/dnsmasq", "dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--bind-interfaces",
            "--conf-file=/dev/null", "--pid-file=", "--user=root", listen.c_str(), port.c_str(),
            "--address=/handset.test/10.1.2.3", "--host-record=two.test,10.0.0.1", "--host-record=two.test,10.0.0.2",
            "--local=/test/", static_cast<char*>(nullptr));
      // Reached only when execl fails. _exit ends the child without running the test program's own
      // exit work a second time.
      _exit(127);
    }
    uint32_t a[2];
    // dnsmasq needs a moment to bind its port, so a known name is asked until it answers, at most
    // 100 times.
    for (int i = 0; i < 100; ++i) {
      if (plat::os::ResolveHostA("handset.test", a, 2, 100, Log::Get().server, Log::Get().port) == 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "dnsmasq did not answer";
  }
  void TearDown() override {
    // pid_ is -1 when there was no fork or it failed, and kill with -1 would signal every process
    // this user may signal.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    NameLookup::TearDown();
  }
  pid_t pid_ = -1;
};

TEST_F(NameLookupDnsmasq, NamesAreAnsweredByTheResolver) {
  Query2 two;
  Prepare(&two.q, "two.test", 2);
  EXPECT_EQ(DnsQueryStart(&two.q), kDnsSuccess);
  ASSERT_EQ(two.q.fNumAddrs, 2);
  std::vector<uint32_t> got = {two.q.fAddrs[0], two.more[0]};
  // The order of the two records in an answer is not fixed.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint32_t>{0x0A000001u, 0x0A000002u}));
  DnsQuery one;
  Prepare(&one, "www.handset.test", 1);
  EXPECT_EQ(DnsQueryStart(&one), kDnsSuccess);
  EXPECT_EQ(one.fAddrs[0], 0x0A010203u);
  DnsQuery none;
  Prepare(&none, "nothing.test", 1);
  EXPECT_EQ(DnsQueryStart(&none), kDnsFail);
  EXPECT_EQ(none.fNumAddrs, 0);
  ASSERT_EQ(Log::Get().done.size(), 3u);
  EXPECT_EQ(Log::Get().done[2], std::make_pair(&none, 0));
}

}  // namespace
