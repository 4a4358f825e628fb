// The HTTP proxy and the kit's HTTP client through the request manager,
// against lighttpd of tools/web-peers on a loopback address.
#include "handset_app/browser/net/http_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/browser/core/base/browser_globals.h"
#include "handset_app/browser/core/dev_ops.h"
#include "handset_app/browser/core/mem/mem.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/navbase/store_keys.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/net/cert_store.h"
#include "handset_app/browser/net/kit_cookies.h"
#include "handset_app/browser/net/kit_http.h"
#include "handset_app/browser/net/kit_sockets.h"
#include "handset_app/browser/net/provisioning/prov_secrets.h"
#include "handset_app/browser/net/request_defaults.h"
#include "handset_app/browser/net/request_manager.h"
#include "tests/handset_app/browser/core/kit_recorder.h"
#include "tests/support/web_peers.h"

using namespace reqman;

namespace {

// Runs requests through the request manager and the HTTP proxy against live lighttpd peers, then
// checks the proxy records on their own against the settings store. In HttpProxyPeers the device
// hooks open real loopback sockets, and whatever the modules post lands in Device::posted. Submit
// queues an action, Run hands out the posted events and socket readiness, and the callbacks of
// kBlock copy the result into Out(), which the test then reads. The hooks are lambdas without
// captures, so they reach the running test through Device::Current(), set in SetUp before anything
// can call them and cleared last in TearDown. HttpProxyRecords installs no socket hooks and works
// on records, stored settings and sealed passwords.
constexpr char kPeers[] = "127.0.0.242";

// A file that cannot be opened reads as an empty string, so a log that does not exist yet simply
// does not match.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The device side: real loopback sockets, events queued as the porting
// layer would post them.
struct Device {
  // The sockets that Run polls. The close hook takes a descriptor out, and TearDown closes those
  // that remain.
  std::set<int> fds;
  // Counts successful connects and is not lowered by a close, which lets a test tell a reused
  // connection from a second one.
  int opened = 0;
  // Events as class and code, in the order posted; Run delivers them later, outside the call that
  // posted them.
  std::vector<std::pair<uint16_t, uint32_t>> posted;
  // The root certificate that DevReadObject hands to the certificate store.
  std::string caDer;
  // The pointer is set only between SetUp and TearDown, and Dv() dereferences it without a check,
  // so a hook must not run outside that span.
  static Device*& Current() {
    static Device* d = nullptr;
    return d;
  }
};
Device& Dv() { return *Device::Current(); }

// What the callbacks saw of the last action. The done flag is what ends Run, so it has to be false
// before a new action is submitted.
struct Outcome {
  bool done = false;
  bool failed = false;
  uint32_t status = 0;
  std::string body;
  std::string finalUrl;
  std::string type;
};
Outcome& Out() {
  static Outcome o;
  return o;
}

// Reads up to the first NUL and leaves the use count alone: a caller that owns the MID still has
// to release it.
std::string Text(HZN32MID mid) {
  return mid == kNoMID ? std::string() : std::string(static_cast<const char*>(HZN32GetMIDData(mid)));
}

// Shared end of both callbacks. It owns the header list and one use of the action, so everything
// is copied into Out() before the two are released.
void Record(HZN32MID action, uint32_t status, HZN32MID headers, bool failed) {
  Outcome& o = Out();
  o.done = true;
  o.failed = failed;
  o.status = status;
  const Action* a = ActionRec(action);
  if (a->document.entityMID != kNoMID) {
    // Copied by size rather than as a C string, so a body with NUL bytes would be kept whole.
    o.body.assign(static_cast<const char*>(HZN32GetMIDData(a->document.entityMID)),
                  HZN32GetMIDSize(a->document.entityMID));
  }
  o.finalUrl = Text(a->document.responseUriMID);
  // Must come before HeaderListFree; without a Content-Type the type keeps the empty string from
  // the reset.
  HeaderListGet(headers, "Content-Type", &o.type);
  HeaderListFree(headers);
  // Goes last, because the body and the URL above are read through the action record.
  ActionDecUseCount(action);
}

// Success comes first and failure second; the two differ only in the flag given to Record. Actions
// keep a pointer to this table, so it has static lifetime.
const ActionBlock kBlock = {
    [](HZN32MID action, uint32_t status, HZN32MID headers) { Record(action, status, headers, false); },
    [](HZN32MID action, uint32_t status, HZN32MID headers) { Record(action, status, headers, true); }};

class HttpProxyPeers : public KitHeapTest<4 * 1024 * 1024> {
 protected:
  static void SetUpTestSuite() {
    // The result is kept rather than asserted here, so that SetUp can fail each test with the
    // peers' own output.
    ready_ = peers_.Start(HANDSET_SOURCE_DIR, kPeers, "http_proxy");
    state_ = peers_.state();
  }
  static void TearDownTestSuite() { peers_.Stop(); }

  void SetUp() override {
    ASSERT_TRUE(ready_) << "web-peers did not come up: " << peers_.Output();
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    // Set before the hooks are installed, since they go through Dv().
    Device::Current() = &device;
    Out() = Outcome{};
    device.caDer = ReadFile(state_ + "/pki/ca.der");
    BrowserDevOps ops;
    // Answers in two ways: with a null buffer it gives the full size, otherwise it copies at most
    // *length bytes and sets *length to the number copied. With 900 bytes of certificate and room
    // for 1024, it copies 900 and reports 900.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      // Index 0 is the sole root on this device; other names are answered as missing, so a chain
      // to another authority finds no root here.
      if (std::strcmp(name, "tls.x509.rootcert..0") != 0) return kStsMMCBadObject;
      const std::string& der = Dv().caDer;
      const int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(der.size()));
      if (buffer != nullptr) std::memcpy(buffer, der.data(), static_cast<size_t>(n));
      *length = buffer != nullptr ? n : static_cast<int32_t>(der.size());
      return 0;
    };
    // Connects while the socket is still blocking, so a refusal is known at once and returned as
    // -1. The descriptor itself serves as the socket number in the later hooks and events.
    ops.DevSocketTCPOpen = [](int, int, uint32_t address, uint16_t, uint16_t port) -> int32_t {
      const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      // The address arrives in host byte order, as the port does.
      a.sin_addr.s_addr = htonl(address);
      if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
      }
      // Switched only after the connect. From here on a read with nothing waiting returns at once,
      // where a blocking one would hang the single thread that also runs the events.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      Dv().fds.insert(fd);
      ++Dv().opened;
      return fd;
    };
    ops.DevSocketRead = [](int32_t fd, void* b, int32_t n) -> int32_t {
      const ssize_t r = recv(fd, b, static_cast<size_t>(n), 0);
      // Negative when nothing waits, 0 at the peer's close (told as an event).
      if (r == 0) Dv().posted.emplace_back(kSockClosed, static_cast<uint32_t>(fd));
      return r > 0 ? static_cast<int32_t>(r) : r == 0 ? 0 : -1;
    };
    // Returns the bytes taken, which may be fewer than offered, and 0 when none were. MSG_NOSIGNAL
    // keeps a write to a closed peer from ending the test process with SIGPIPE.
    ops.DevSocketWrite = [](int32_t fd, const void* d, int32_t n) -> int32_t {
      const ssize_t r = send(fd, d, static_cast<size_t>(n), MSG_NOSIGNAL);
      return r > 0 ? static_cast<int32_t>(r) : 0;
    };
    // The erase guards the close: a second close of the same number finds nothing in the set and
    // leaves the descriptor table alone.
    ops.DevSocketClose = [](int32_t fd, int) {
      if (Dv().fds.erase(fd) != 0) close(fd);
    };
    browser_InstallDevOps(ops);
    ASSERT_TRUE(CertTrustInit());
    // Events are queued rather than handled in place, so a socket handler is not entered again
    // from inside the call that posted.
    SockInit([](uint16_t c, uint32_t code, int) {
      Dv().posted.emplace_back(c, code);
      return 0;
    });
    ProxyModuleInit();
    ReqManNeighbours n;
    // Shares the queue with the socket events, which keeps the order between the two; Run sorts
    // them by class.
    n.EventPost = [](uint16_t c, uint32_t code) {
      Dv().posted.emplace_back(c, code);
      return 0;
    };
    // The HTTP proxy straight to the URL's host, without the selection.
    n.FindForUrl = [](const char* url, int) { return HttpProxyForUrl(url); };
    ReqManInstallNeighbours(n);
    ReqManStart();
    StoreInit();
  }
  void TearDown() override {
    KitHttpShutdown();
    // Stops the manager only if it still reports itself available.
    if (ReqManGetAvailable() != 0) ReqManStop();
    ProxyShutdown();
    SockShutdown();
    StoreShutdown();
    CertTrustShutdown();
    // Sockets the shutdowns above did not close through the hook.
    for (int fd : device.fds) close(fd);
    // The hooks and neighbours are replaced before Current() is cleared, because the installed
    // ones would dereference a null device.
    browser_InstallDevOps(BrowserDevOps{});
    ReqManInstallNeighbours(ReqManNeighbours{});
    Device::Current() = nullptr;
    KitHeapTest::TearDown();
  }

  // Runs posted events and socket readiness until the action has an
  // outcome (or a round limit).
  bool Run() {
    // The limit keeps a lost answer from hanging the suite. A quiet round waits up to 50 ms in
    // poll, so 400 of them take about 20 seconds; with no socket and no event the rounds pass at
    // once.
    for (int round = 0; round < 400 && !Out().done; ++round) {
      std::vector<std::pair<uint16_t, uint32_t>> posted;
      // The batch is swapped out because a handler may post more, and appending to the vector
      // being walked would invalidate its iterators. New events wait for the next round.
      posted.swap(device.posted);
      for (const auto& [c, code] : posted) {
        // These three classes belong to the request manager; whatever else is posted is taken as a
        // socket event.
        if (c == kEventReqManRun || c == kEventActivationDone || c == kEventConflictsClosed) {
          ReqManEvent(c, code);
        } else {
          SockHandleEvent(c, code);
        }
      }
      // Events posted by the handlers go before the sockets, so no poll wait is spent while work
      // is queued.
      if (!device.posted.empty() || Out().done) continue;
      std::vector<pollfd> p;
      // Built afresh each round, and a copy, so handlers called below may open or close sockets
      // and change the set.
      for (int fd : device.fds) p.push_back({fd, POLLIN, 0});
      if (p.empty() || poll(p.data(), p.size(), 50) <= 0) continue;
      for (const pollfd& q : p) {
        // A hang-up or an error counts as readable too: the read that follows is how the close is
        // noticed.
        if ((q.revents & (POLLIN | POLLHUP | POLLERR)) != 0) SockHandleEvent(kSockReadable, static_cast<uint32_t>(q.fd));
      }
    }
    // False means the rounds ran out without a callback.
    return Out().done;
  }

  HZN32MID Submit(const std::string& url, int8_t type = kRequestGet, const std::string& body = std::string(),
                  const char* contentType = nullptr) {
    // Without this reset Run would return at once with the outcome of the action before.
    Out() = Outcome{};
    Action d{};
    d.request.urlMID = MemNewStringMID(url.c_str());
    // Starts as the requested URL. After a redirect the target is found here, which is what
    // finalUrl reports.
    d.document.responseUriMID = MemNewStringMID(url.c_str());
    d.request.requestType = type;
    d.request.cacheFlags = kCacheAnyType;
    if (contentType != nullptr) d.request.headerMID = HeaderListSet(HeaderListNew(), "Content-Type", contentType);
    // An empty body is the same as none: bodyMID then stays as the empty Action has it.
    if (!body.empty()) {
      // The size excludes a terminating NUL, so "q=ab&c=on" becomes exactly 9 bytes.
      d.request.bodyMID = HZN32AllocMID(static_cast<uint32_t>(body.size()), 1);
      std::memcpy(HZN32GetMIDData(d.request.bodyMID), body.data(), body.size());
    }
    d.control.flags1 = kForegroundP;
    // Connects the action to Record; without it Run would have no outcome to wait for.
    d.block = &kBlock;
    return RequestSubmit(d);
  }

  // The port is written out even where it is the scheme's default. Url("/index.wml", 8443,
  // "https") ends in ":8443/index.wml".
  std::string Url(const std::string& path, int port = 8080, const char* scheme = "http") {
    return std::string(scheme) + "://" + kPeers + ":" + std::to_string(port) + path;
  }

  // Whether lighttpd's access log has the line, waiting for its buffered
  // writes (flushed about once a second).
  bool AccessLogHas(const std::string& text) const {
    // Reads the whole log again up to 100 times, 100 ms apart, so a missing line costs at least 10
    // seconds. The log is shared by the suite, and a line written by an earlier test matches as
    // well; a query such as "?agent" makes a request recognisable.
    for (int i = 0; i < 100; ++i) {
      if (ReadFile(state_ + "/lighttpd-access.log").find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // New for each test, unlike the peers below, which are started once for the suite.
  Device device;
  static handset_testing::WebPeers peers_;
  static bool ready_;
  static std::string state_;
};
handset_testing::WebPeers HttpProxyPeers::peers_;
bool HttpProxyPeers::ready_ = false;
std::string HttpProxyPeers::state_;

TEST_F(HttpProxyPeers, AGetReturnsTheServersDeck) {
  ASSERT_NE(Submit(Url("/index.wml")), kNoMID);
  ASSERT_TRUE(Run());
  EXPECT_FALSE(Out().failed);
  EXPECT_EQ(Out().status, 200u);
  // Compared with the file in the source tree, byte for byte, so a lost or added byte at either
  // end shows.
  EXPECT_EQ(Out().body, ReadFile(std::string(HANDSET_SOURCE_DIR) + "/tools/web_peers/site/index.wml"));
  // Sixteen characters cover "text/vnd.wap.wml" exactly; a charset parameter after it does not
  // matter.
  EXPECT_EQ(Out().type.substr(0, 16), "text/vnd.wap.wml");
  EXPECT_TRUE(AccessLogHas("\"GET /index.wml HTTP/1.1\" 200"));
}

TEST_F(HttpProxyPeers, TheDefaultHeadersGoOut) {
  // Comes with a use of its own, released once the text is copied.
  const HZN32MID agent = ReqUserAgent();
  std::string ua = Text(agent);
  HZN32MemDecUseCount(agent);
  // Leading blanks of a header value do not go on the wire.
  ua.erase(0, ua.find_first_not_of(' '));
  // An empty agent would turn the log search below into a search for two quotes, which could match
  // something unrelated.
  ASSERT_FALSE(ua.empty());
  ASSERT_NE(Submit(Url("/next.wml?agent")), kNoMID);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Out().status, 200u);
  EXPECT_TRUE(AccessLogHas("\"GET /next.wml?agent HTTP/1.1\" 200"));
  // The quotes around the agent make this a match of the whole logged field, not of a part of it.
  EXPECT_TRUE(AccessLogHas("\"" + ua + "\"")) << ua;
}

TEST_F(HttpProxyPeers, APostCarriesItsBody) {
  ASSERT_NE(Submit(Url("/cgi-bin/echo?x=1"), kRequestPost, "q=ab&c=on", "application/x-www-form-urlencoded"),
            kNoMID);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Out().status, 200u);
  // The script echoes the request, so finding the method and the form text in the answer shows
  // that both reached the server.
  EXPECT_NE(Out().body.find("POST"), std::string::npos) << Out().body;
  EXPECT_NE(Out().body.find("q=ab&c=on"), std::string::npos) << Out().body;
}

TEST_F(HttpProxyPeers, ACookieSetByTheServerIsSentBackToIt) {
  // The fixture does not set up cookies, so this test installs and starts them before its first
  // request.
  KitCookiesInstall();
  KitCookiesStart();
  ASSERT_NE(Submit(Url("/cgi-bin/cookie")), kNoMID);
  ASSERT_TRUE(Run());
  // The script lists the cookies it was sent: none yet on the first visit, while its answer sets
  // one.
  EXPECT_EQ(Out().body, "cookies \n");
  ASSERT_NE(Submit(Url("/cgi-bin/cookie?again")), kNoMID);
  ASSERT_TRUE(Run());
  // The same script now receives the cookie from the first answer. The query differs so that the
  // second request has its own line in the log.
  EXPECT_EQ(Out().body, "cookies visit=1\n");
  EXPECT_TRUE(AccessLogHas("\"GET /cgi-bin/cookie?again HTTP/1.1\" 200"));
  KitCookiesStop();
}

TEST_F(HttpProxyPeers, AChunkedResponseIsReadWhole) {
  ASSERT_NE(Submit(Url("/cgi-bin/stream")), kNoMID);
  ASSERT_TRUE(Run());
  EXPECT_EQ(Out().status, 200u);
  // Five pieces joined in order, with no chunk sizes or line ends of the transfer coding left
  // between them.
  EXPECT_EQ(Out().body, "piece 0\npiece 1\npiece 2\npiece 3\npiece 4\n");
}

TEST_F(HttpProxyPeers, AKeptConnectionCarriesTheNextRequest) {
  // Reuse depends on each answer being read to its end: leftover bytes would be taken as the start
  // of the next one.
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Submit(Url("/next.wml")), kNoMID);
    ASSERT_TRUE(Run()) << i;
    EXPECT_EQ(Out().status, 200u) << i;
  }
  // One socket for the three requests, still open for a fourth.
  EXPECT_EQ(device.opened, 1);
  // The opened count cannot show a later close; this one counts the connections still held.
  EXPECT_EQ(KitHttpConnectionCount(), 1u);
}

TEST_F(HttpProxyPeers, ARedirectIsFollowedToItsTarget) {
  for (const char* path : {"/r301", "/r302", "/r303"}) {
    ASSERT_NE(Submit(Url(path)), kNoMID);
    ASSERT_TRUE(Run()) << path;
    // The status is that of the target page; the 3xx answer itself does not reach the callback.
    EXPECT_EQ(Out().status, 200u) << path;
    EXPECT_EQ(Out().finalUrl, Url("/index.wml")) << path;
    EXPECT_NE(Out().body.find("Test deck"), std::string::npos) << path;
  }
}

TEST_F(HttpProxyPeers, AMissingPageIsA404) {
  ASSERT_NE(Submit(Url("/no-such-page.wml")), kNoMID);
  ASSERT_TRUE(Run());
  // The mask drops bit 15, so 0x0194 and 0x8194 both compare as 404. Which of the two callbacks
  // ran is left open.
  EXPECT_EQ(Out().status & 0x7fff, 404u);
}

// Gives the captureless FindForUrl below a way to the proxy made by the test. It holds the test's
// own use and is null in the direct case.
IProxy* gRoute = nullptr;

// A refused connection: the server is not responding, or through a
// provisioned proxy, the proxy is unreachable (never "circuit down", which
// asks to start a data call).
TEST_F(HttpProxyPeers, ARefusedConnectionFailsTheActionWithTheFarEndsStatus) {
  struct Case {
    const char* route;
    bool viaProxy;
    uint32_t status;
  } cases[] = {{"direct", false, kStatusServerNotResponding}, {"provisioned proxy", true, kStatusProxyUnreachable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    ReqManNeighbours n = ReqManGetNeighbours();
    // A copy of the whole table: just FindForUrl is exchanged below, so events still go to the
    // device's queue.
    const ReqManNeighbours saved = n;
    if (c.viaProxy) {
      // Nothing listens on port 9 of the peers' address.
      ObjectWriteString("browser:pxlogical..1.pxphysical..0.pxaddr", kPeers);
      HttpServicePorts ports{};
      ports.http = 9;
      ports.flags = kHttpSvcHttp;
      // The first two numbers pick logical proxy 1 and physical proxy 0, the same indices as in
      // the stored address key.
      gRoute = HttpProxyForSettings(1, 0, 0, 0, &ports);
      ASSERT_NE(gRoute, nullptr);
      // The request manager receives a use of its own with each lookup, so the one in gRoute stays
      // the test's to release.
      n.FindForUrl = [](const char*, int) { return IProxyAddRef(gRoute); };
      ReqManInstallNeighbours(n);
    }
    // Through the proxy the URL names port 8080, where lighttpd does answer; a failure therefore
    // shows that the connection went to the proxy's port 9 and not to the URL's host.
    ASSERT_NE(Submit(c.viaProxy ? Url("/") : Url("/", 9)), kNoMID);
    ASSERT_TRUE(Run());
    EXPECT_TRUE(Out().failed);
    EXPECT_EQ(Out().status, c.status);
    // A connection that failed must not stay behind for a later request to pick up.
    EXPECT_EQ(KitHttpConnectionCount(), 0u);
    // Put back before gRoute is released, since the replaced lookup reads it.
    ReqManInstallNeighbours(saved);
    if (gRoute != nullptr) IProxyDecRefCnt(gRoute);
    gRoute = nullptr;
  }
}

TEST_F(HttpProxyPeers, AnHttpsPageComesOverTheKitsTls) {
  // The server's certificate is checked against the root from DevReadObject, so this also covers
  // the way from ca.der to the TLS handshake.
  ASSERT_NE(Submit(Url("/index.wml", 8443, "https")), kNoMID);
  ASSERT_TRUE(Run());
  EXPECT_FALSE(Out().failed);
  EXPECT_EQ(Out().status, 200u);
  EXPECT_NE(Out().body.find("Test deck"), std::string::npos);
}

TEST_F(HttpProxyPeers, AnUntrustedCertificateFailsWithItsSecurityStatus) {
  // 8446: a certificate from an authority the handset does not know.
  ASSERT_NE(Submit(Url("/index.wml", 8446, "https")), kNoMID);
  ASSERT_TRUE(Run());
  // The refused handshake must end in the failure callback; otherwise Run would use up its rounds
  // and return false.
  EXPECT_TRUE(Out().failed);
  EXPECT_EQ(Out().status, 36u);
}

TEST_F(HttpProxyPeers, AnActionForAnotherHostIsReroutedWith43) {
  ReqManNeighbours n = ReqManGetNeighbours();
  n.FindOther = [](IProxy*, const char* url) { return HttpProxyForUrl(url); };
  ReqManInstallNeighbours(n);
  // Without another proxy first, then with one, on the same URL and the same wrong proxy.
  for (bool other : {false, true}) {
    // Submit has no way to preset a proxy, so the action is built by hand and the outcome reset
    // here.
    Out() = Outcome{};
    IProxy* wrong = HttpProxyForUrl("http://other.example/");
    Action d{};
    d.request.urlMID = MemNewStringMID(Url("/next.wml").c_str());
    d.document.responseUriMID = MemNewStringMID(Url("/next.wml").c_str());
    d.request.cacheFlags = kCacheAnyType;
    d.control.flags1 = kForegroundP;
    d.proxy = wrong;
    d.block = &kBlock;
    if (!other) {
      // With no other proxy to offer, the status that asks for one becomes the action's final
      // failure.
      n.FindOther = [](IProxy*, const char*) { return static_cast<IProxy*>(nullptr); };
      ReqManInstallNeighbours(n);
    }
    ASSERT_NE(RequestSubmit(d), kNoMID);
    ASSERT_TRUE(Run());
    if (other) {
      // Here the lookup gives the proxy for the URL's real host, the action moves there, and the
      // caller sees just the page's 200.
      EXPECT_EQ(Out().status, 200u);
    } else {
      EXPECT_TRUE(Out().failed);
      EXPECT_EQ(Out().status, kStatusOtherProxy);
    }
    // Restores the real lookup for the next round, which does not install one itself.
    n.FindOther = [](IProxy*, const char* url) { return HttpProxyForUrl(url); };
    ReqManInstallNeighbours(n);
  }
}

// ---- The proxy records ----

class HttpProxyRecords : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    BrowserGlobalsCreate();
    ProxyModuleInit();
    StoreInit();
  }
  void TearDown() override {
    ProxyShutdown();
    StoreShutdown();
    KitHeapTest::TearDown();
  }
  static std::string Param(IProxy* p, int number) {
    char text[128] = {};
    int32_t size = sizeof text;
    if (p->ops->GetParam(p, number, text, &size) == 0) return "<none>";
    return text;
  }
};

TEST_F(HttpProxyRecords, DirectProxiesAreSharedByHostPortAndBearer) {
  struct Case {
    const char* url;
    // The port expected when the scheme decides (80 or 443) and when the URL names one (8080).
    uint16_t port;
  } cases[] = {{"http://a.example/x", 80}, {"https://a.example/x", 443}, {"http://a.example:8080/", 8080}};
  for (const Case& c : cases) {
    IProxy* p = HttpProxyForUrl(c.url);
    ASSERT_NE(p, nullptr) << c.url;
    EXPECT_EQ(AsHttpProxy(p)->address.port, c.port) << c.url;
    EXPECT_STREQ(HttpProxyHost(p), "a.example");
    EXPECT_EQ(HttpProxyGetEnhancement(p), kNo_ProxyEnhancement);
    // The second lookup returns the same record with one more use, hence the two releases below.
    IProxy* again = HttpProxyForUrl(c.url);
    EXPECT_EQ(again, p) << c.url;
    IProxyDecRefCnt(again);
    IProxyDecRefCnt(p);
  }
  IProxy* b0 = HttpProxyForHost("a.example", 9, nullptr, 0, 0, 0);
  // Differs from b0 in the last argument alone, and that is enough for a separate record.
  IProxy* b1 = HttpProxyForHost("a.example", 9, nullptr, 0, 0, 1);
  EXPECT_NE(b0, b1);
  // A bearer the device does not have gives none.
  EXPECT_EQ(HttpProxyForHost("a.example", 9, nullptr, 0, 0, 7), nullptr);
  // A missing host gives no record rather than one without a name.
  EXPECT_EQ(HttpProxyForHost(nullptr, 0, nullptr, 0, 0, 0), nullptr);
  IProxyDecRefCnt(b0);
  IProxyDecRefCnt(b1);
}

TEST_F(HttpProxyRecords, ParametersAndDescription) {
  ObjectWriteString("browser:pxlogical..2.pxphysical..0.pxaddr", "10.1.2.3");
  ObjectWriteString("browser:pxlogical..2.pxphysical..0.enhance", "t");
  // With null ports the record takes defaults, seen below as 80/80/443.
  IProxy* p = HttpProxyForSettings(2, 0, 1, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(HttpProxyGetEnhancement(p), kYes_ProxyEnhancement);
  // Built from the two indices the record was made with, 2 and 0.
  EXPECT_EQ(Param(p, 10), "pxl2,pxp0");
  EXPECT_EQ(Param(p, 11), "[10.1.2.3/80/80/443:sec(1)]");
  // The logical proxy's settings, read where they are stored.
  EXPECT_EQ(Param(p, 0), "<none>");
  ObjectWriteString("browser:pxlogical..2.startpage", "https://portal.test/");
  ObjectWriteString("browser:pxlogical..2.proxy-id", "PX2");
  EXPECT_EQ(Param(p, 0), "https://portal.test/");
  EXPECT_EQ(Param(p, 12), "PX2");
  EXPECT_EQ(Param(p, 7), "t");
  // 0 is a refusal; parameters come from the store and are not set through the record.
  EXPECT_EQ(p->ops->SetParam(p, 0, "x"), 0);
  char text[256];
  const int n = p->ops->Describe(p, text, sizeof text);
  // The result is the length without the terminating NUL.
  EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
  EXPECT_NE(std::string(text).find("(browser:pxlogical..2.pxphysical..0) [10.1.2.3/80/80/443:sec(1)] over (0, 1)"),
            std::string::npos)
      << text;
  // The same physical proxy on the same bearer is the same record.
  IProxy* again = HttpProxyForSettings(2, 0, 1, 0, nullptr);
  EXPECT_EQ(again, p);
  IProxyDecRefCnt(again);
  IProxyDecRefCnt(p);

  IProxy* direct = HttpProxyForUrl("http://a.example/");
  // A direct proxy has no logical or physical index to tell.
  EXPECT_EQ(Param(direct, 10), "<none>");
  EXPECT_EQ(Param(direct, 11), "[0.0.0.0/80/80/80:unsec(0)]");
  // No address and no lookup yet: a state from the lookup.
  EXPECT_EQ(IProxyGetState(direct), kProxyReady);
  IProxyDecRefCnt(direct);
}

TEST_F(HttpProxyRecords, AProxyWithoutAddressOrNameHasState0) {
  // Nothing is stored under logical proxy 3, yet a record is still made; its state is what tells
  // that it cannot be used.
  IProxy* p = HttpProxyForSettings(3, 1, 0, 0, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(IProxyGetState(p), kProxyNoAddress);
  ProxyAddress a{};
  // Set to something other than 0, so that the 0 below must have been written by the call.
  a.address = 99;
  // The call answers 1 although there is no address: a caller has to look at the address as well
  // as the result.
  EXPECT_EQ(HttpProxyResolveHost(p, &a), 1);
  EXPECT_EQ(a.address, 0u);
  IProxyDecRefCnt(p);
}

// The proxy's authentication password, as stored: sealed by the settings
// writers, opened only when the proxy answers a challenge. A password an
// older handset kept in the clear is still used, and sealed in its place.
int TestProxyKey(uint8_t key[32]) {
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x40 + i);
  return 1;
}
int OtherProxyKey(uint8_t key[32]) {
  // Differs from TestProxyKey in every byte, so a value sealed under one key is foreign to the
  // other.
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i);
  return 1;
}

std::string Stored(const char* key) {
  // The "%s" keeps the key out of the format argument, so a percent sign in it would be plain
  // text.
  HZN32MID v = StoreKeyGet(kNoMID, "%s", key);
  if (v == kNoMID) return "<none>";
  // Takes the full stored size, including a terminating NUL if there is one, so the tests see
  // exactly what is kept.
  std::string text(static_cast<const char*>(HZN32GetMIDData(v)), HZN32GetMIDSize(v));
  HZN32MemDecUseCount(v);
  return text;
}

// The user and password the proxy gives for a Basic challenge.
std::pair<std::string, std::string> Credentials(IProxy* p) {
  HZN32MID challenge = MemNewStringMID("Basic realm=\"lab\"");
  // The challenge comes first: GetAuth then answers for the scheme the proxy has taken from it.
  EXPECT_EQ(p->ops->SetAuth(p, challenge), 1);
  HZN32MemDecUseCount(challenge);
  HZN32MID c = kNoMID, user = kNoMID, password = kNoMID;
  p->ops->GetAuth(p, &c, &user, &password);
  auto text = [](HZN32MID v) { return v == kNoMID ? std::string("<none>") : std::string(static_cast<const char*>(HZN32GetMIDData(v))); };
  std::pair<std::string, std::string> out{text(user), text(password)};
  HZN32MemDecUseCount(c);
  HZN32MemDecUseCount(user);
  HZN32MemDecUseCount(password);
  return out;
}

TEST_F(HttpProxyRecords, TheProxyPasswordIsStoredSealedAndOpenedOnlyToAnswer) {
  // The full key is also given to the sealing, so the sealed text belongs to this one setting.
  const char* pw = "browser:pxlogical..2.pxauthinfo..0.pxauth-pw";
  ProvSecretsInstallKey(TestProxyKey);
  ObjectWriteString("browser:pxlogical..2.pxphysical..0.pxaddr", "10.1.2.3");
  ObjectWriteString("browser:pxlogical..2.pxauthinfo..0.pxauth-type", "HTTP-BASIC");
  ObjectWriteString("browser:pxlogical..2.pxauthinfo..0.pxauth-id", "tester");
  struct Case {
    const char* how;
    bool clear;  // as an older handset stored it
  };
  for (const Case& c : {Case{"sealed", false}, Case{"clear", true}}) {
    SCOPED_TRACE(c.how);
    ObjectWriteString(pw, c.clear ? "walnut" : ProvSecretSeal(pw, "walnut").c_str());
    if (c.clear) {
      // Seven bytes, the six letters and their NUL: proof that this round really starts from a
      // clear password.
      ASSERT_EQ(Stored(pw), std::string("walnut", 7));
    }
    IProxy* p = HttpProxyForSettings(2, 0, 1, 0, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Credentials(p), std::make_pair(std::string("tester"), std::string("walnut")));
    IProxyDecRefCnt(p);
    // What is stored now holds no clear password, and opens to it.
    const std::string stored = Stored(pw);
    // Searched as raw bytes, so the word would be found anywhere in the value, also after a NUL.
    EXPECT_EQ(stored.find("walnut"), std::string::npos) << stored;
    std::string plain;
    // Starts as true, so the false expected below has to come from ProvSecretOpen.
    bool clear = true;
    ASSERT_TRUE(ProvSecretOpen(pw, stored.c_str(), &plain, &clear));
    EXPECT_FALSE(clear);
    EXPECT_EQ(plain, "walnut");
  }
  // Sealed under another device's key it opens to nothing.
  ProvSecretsInstallKey(OtherProxyKey);
  IProxy* p = HttpProxyForSettings(2, 0, 1, 0, nullptr);
  ASSERT_NE(p, nullptr);
  // The stored value is still the one sealed under the first key; the proxy gives no password
  // instead of a garbled one.
  EXPECT_EQ(Credentials(p).second, "<none>");
  IProxyDecRefCnt(p);
  // The key is global state and would otherwise be carried into the next test.
  ProvSecretsInstallKey(nullptr);
  // Without a key nothing is sealed.
  EXPECT_EQ(ProvSecretSeal(pw, "walnut"), "");
}

// The start page's password (parameter 4) is opened for its credentials;
// the proxy password (parameter 13) has no user that sends it and is
// answered sealed. A clear one of an older handset is sealed when read.
TEST_F(HttpProxyRecords, TheStartPageAndProxyPasswordsAreStoredSealed) {
  ProvSecretsInstallKey(TestProxyKey);
  ObjectWriteString("browser:pxlogical..2.pxphysical..0.pxaddr", "10.1.2.3");
  struct Case {
    const char* key;
    int number;
    bool opened;  // the parameter answers the password itself
  };
  for (const Case& c : {Case{"browser:pxlogical..2.basauth-pw", 4, true},
                        Case{"browser:pxlogical..2.proxy-pw", 13, false}}) {
    // Both ways of storing must end the same: the same answer, and a sealed value in the store.
    for (bool clear : {false, true}) {
      SCOPED_TRACE(std::string(c.key) + (clear ? " clear" : " sealed"));
      ObjectWriteString(c.key, clear ? "hazel" : ProvSecretSeal(c.key, "hazel").c_str());
      IProxy* p = HttpProxyForSettings(2, 0, 1, 0, nullptr);
      ASSERT_NE(p, nullptr);
      // This read is what seals a clear value in its place, so it has to come before the look into
      // the store.
      const std::string answer = Param(p, c.number);
      if (c.opened) {
        EXPECT_EQ(answer, "hazel");
      } else {
        EXPECT_TRUE(ProvSecretSealed(answer)) << answer;
      }
      HZN32MID mid = kNoMID;
      // The MID variant hands out a use of its own, released right after.
      EXPECT_EQ(p->ops->GetParamMID(p, c.number, &mid), 1);
      HZN32MemDecUseCount(mid);
      IProxyDecRefCnt(p);
      const std::string stored = Stored(c.key);
      EXPECT_EQ(stored.find("hazel"), std::string::npos) << stored;
      std::string plain;
      bool wasClear = true;
      ASSERT_TRUE(ProvSecretOpen(c.key, stored.c_str(), &plain, &wasClear));
      EXPECT_FALSE(wasClear);
      EXPECT_EQ(plain, "hazel");
    }
  }
  // Sealed for one setting, a value does not open as another.
  ObjectWriteString("browser:pxlogical..2.basauth-pw",
                    ProvSecretSeal("browser:pxlogical..2.proxy-pw", "hazel").c_str());
  IProxy* p = HttpProxyForSettings(2, 0, 1, 0, nullptr);
  ASSERT_NE(p, nullptr);
  // The value was sealed for the other key name, and the parameter counts as absent rather than
  // showing the sealed text.
  EXPECT_EQ(Param(p, 4), "<none>");
  IProxyDecRefCnt(p);
  ProvSecretsInstallKey(nullptr);
}

}  // namespace
