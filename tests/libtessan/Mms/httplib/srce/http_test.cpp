/*
 * Drives the HTTP client against a scripted server, with the device's message posting, timers,
 * settings and report callbacks replaced by hooks that work on globals. A posted event just queues
 * a slot; Pump dispatches the queue and FireTimer plays the expiry of a timer, so a test decides
 * when each step happens. The report hooks fill g_reports and g_body, which the tests compare with
 * the expected text. The hooks have to be installed before the client is initialised and are
 * removed after it is shut down. The last tests call the URL parser, the status translation, the
 * chunk decoder and the request queue directly.
 */
#include "libtessan/Mms/httplib/srce/http.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "handset_app/eep/hfd/hfd_store.h"
#include "libtessan/Mms/httplib/srce/httppp.h"
#include "libtessan/Mms/httplib/srce/httputil.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_settings.h"
#include "libtessan/Mms/mmsnet/srce/mmsnet_socket.h"
#include "libtessan/Mms/tsnmmslib/dal/dal_event.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_codes.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_device.h"
#include "libtessan/Mms/tsnmmslib/dal/mms_memmgr.h"
#include "tests/libtessan/Mms/httplib/srce/raw_server.h"
#include "tests/libtessan/Mms/mmsnet/srce/clock_driver.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_root.h"

namespace {

using http_testing::RawServer;
using http_testing::Script;

// Slots posted by the client wait here until Pump hands them over. The hooks are lambdas without
// captures, so what they record is kept at file scope.
std::deque<int32_t> g_slots;
// A timer the client asked for. No time passes for it: it stays in the list until FireTimer or the
// test takes it out.
struct Timer {
  uint32_t ms;
  EngineRequest* record;
  uint32_t id;
};
std::vector<Timer> g_timers;
uint32_t g_nextTimer = 1;
std::vector<std::string> g_reports;
std::string g_body;
std::string g_pdu;
size_t g_pduAt = 0;
std::vector<uint32_t> g_pieces;
std::vector<uint32_t> g_killed;
std::string g_token;
std::string g_serverUrl;
std::string g_proxy;
uint16_t g_proxyPort = 0;

std::string S(uint32_t n) { return std::to_string(n); }

// Writes the UAProf setting into the RAM image (no flash writer runs here).
void SetUaProf(const std::string& url) {
  uint8_t* block = hfd2_30ReadBlockNameInRamImage(kUaProfBlock);
  ASSERT_NE(block, nullptr);
  // Clearing the whole setting first removes a longer earlier value, and copying at most
  // kUaProfLength - 1 bytes keeps a zero at the end. An empty URL thus gives an empty setting.
  std::memset(block, 0, kUaProfLength);
  std::memcpy(block, url.data(), std::min<size_t>(url.size(), kUaProfLength - 1));
}

class HttpClient : public ::testing::Test {
 protected:
  void SetUp() override {
    g_slots.clear();
    g_timers.clear();
    g_reports.clear();
    g_body.clear();
    g_pdu.clear();
    g_pduAt = 0;
    g_pieces.clear();
    g_killed.clear();
    g_token = "tok123";
    g_serverUrl.clear();
    g_proxy.clear();
    g_proxyPort = 0;
    mms_http_tran = 0;
    MmsDeviceOps ops;
    // Posting just stores the slot. The client is not called back from inside its own call, and
    // the test decides when the event is handled.
    ops.DevicePostRTOSMessage = [](int32_t slot) { g_slots.push_back(slot); };
    ops.DeviceMMSCreateTimer = [](uint32_t ms, uint8_t, EngineRequest* r) -> uint32_t {
      g_timers.push_back({ms, r, g_nextTimer});
      return g_nextTimer++;
    };
    // Stopping a timer is recorded, but its entry stays in g_timers.
    ops.DeviceMMSKillTimer = [](uint32_t id) {
      g_killed.push_back(id);
      return 0;
    };
    mms_InstallDeviceOps(ops);
    MmsNetSettings settings;
    settings.Token = [] { return g_token.c_str(); };
    settings.ServerUrl = [] { return g_serverUrl.c_str(); };
    settings.ProxyServer = [] { return g_proxy.c_str(); };
    settings.ProxyPort = []() -> uint16_t { return g_proxyPort; };
    mmsnet_InstallSettings(settings);
    HttpReports reports;
    reports.MsgStart = [](uint32_t h, uint32_t s) { g_reports.push_back("start " + S(h) + " " + S(s)); };
    reports.MsgData = [](uint32_t h, const uint8_t* b, uint32_t n) {
      g_reports.push_back("data " + S(h) + " " + S(n));
      g_body.append(reinterpret_cast<const char*>(b), n);
    };
    reports.MsgEnd = [](uint32_t h, uint32_t s) { g_reports.push_back("end " + S(h) + " " + S(s)); };
    reports.RequestPostData = [](uint32_t, uint8_t* buf, uint32_t size, int) -> uint32_t {
      // Hands out the next part of g_pdu, at most size bytes; once the body is used up the piece
      // has length 0, and that too is recorded in g_pieces.
      const size_t n = std::min<size_t>(size, g_pdu.size() - g_pduAt);
      std::memcpy(buf, g_pdu.data() + g_pduAt, n);
      g_pduAt += n;
      g_pieces.push_back(static_cast<uint32_t>(n));
      return static_cast<uint32_t>(n);
    };
    HTTP_InstallReports(reports);
    ASSERT_EQ(DAL_ApplicationInitialise(heap_.data(), kMmsClientHeapSize), 0);
    ASSERT_EQ(HT_InterfaceInitialise(), 0);
    SetUaProf("http://profiles.invalid/p.xml");
  }
  void TearDown() override {
    // Open transactions are run to their end first. Pump follows the shutdown to dispatch what it
    // may have posted while the event layer still exists, and the hooks are removed last.
    Run();
    HT_InterfaceUninitialise();
    Pump();
    DAL_ApplicationUnInitialise();
    HTTP_InstallReports(HttpReports{});
    mmsnet_InstallSettings(MmsNetSettings{});
    mms_InstallDeviceOps(MmsDeviceOps{});
  }
  // Dispatches every posted event.
  static void Pump() {
    while (!g_slots.empty()) {
      // The slot leaves the queue before it is dispatched, because the dispatch may post further
      // slots; the loop goes on until those are handled too.
      const int32_t slot = g_slots.front();
      g_slots.pop_front();
      DAL_ProcessRTOSMessage(slot);
    }
  }
  // Fires the oldest timer.
  static bool FireTimer() {
    if (g_timers.empty()) return false;
    // The timer is copied and erased before the event is posted, since handling it may add a new
    // timer to the vector. The order is that of creation, whatever the delays.
    const Timer t = g_timers.front();
    g_timers.erase(g_timers.begin());
    MMS_POST_EVENT(ETSN_Timer, 0, t.id, t.record);
    Pump();
    return true;
  }
  static void Run() {
    // Events come first, then one timer at a time, until neither is left; so a body sent in paced
    // pieces goes out in one call.
    do Pump();
    while (FireTimer());
  }
  // g_pdu has to be set before the call, as its size becomes the announced length. The handle
  // comes back in the reports.
  uint32_t Post(const std::string& url, uint32_t handle = 7) {
    const uint32_t h = handle;
    return HTTP_PostRequest(&h, url.c_str(), "application/vnd.wap.mms-message", static_cast<uint32_t>(g_pdu.size()));
  }
  uint32_t Get(const std::string& url, uint32_t handle = 9) {
    const uint32_t h = handle;
    return HTTP_GetRequest(&h, url.c_str());
  }
  std::string Reports() const {
    std::string all;
    for (const auto& r : g_reports) all += (all.empty() ? "" : ", ") + r;
    return all;
  }

  mmsnet_testing::ClockDriver clock_{10 * plat::board::kMillis};
  RawServer server_;
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

struct Case {
  const char* name;
  std::vector<std::string> pieces;
  std::string reports;
  std::string body;
};

TEST_F(HttpClient, PostResponses) {
  const std::string big(2000, 'b');
  // For a POST a failure comes as the code in the start report, with no end after it, and a body
  // cut short is not passed on. 102401 is one byte past the accepted length. In the chunked case 3
  // and 2 bytes join to 5, and the extension after the semicolon is skipped.
  const Case cases[] = {
      {"empty 200", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, "start 7 0, end 7 0", ""},
      {"blank line in the second packet",
       {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n", "\r\nabc"},
       "start 7 0, data 7 3, end 7 0",
       "abc"},
      {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, "start 7 911", ""},
      {"503", {"HTTP/1.1 503 Service Unavailable\r\n\r\n"}, "start 7 1016", ""},
      {"500", {"HTTP/1.1 500 Oops\r\n\r\n"}, "start 7 910", ""},
      {"418", {"HTTP/1.1 418 Teapot\r\n\r\n"}, "start 7 20", ""},
      {"302", {"HTTP/1.1 302 Found\r\nLocation: x\r\n\r\n"}, "start 7 911", ""},
      {"ended by the close", {"HTTP/1.0 200 OK\r\n\r\n", "conf"}, "start 7 0, data 7 4, end 7 0", "conf"},
      {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabcd"}, "start 7 912", ""},
      {"closed before any byte", {}, "start 7 912", ""},
      {"oversize length refused", {"HTTP/1.1 200 OK\r\nContent-Length: 102401\r\n\r\n"}, "start 7 1", ""},
      {"length not a number", {"HTTP/1.1 200 OK\r\nContent-Length: 1x\r\n\r\nab"}, "start 7 912", ""},
      {"chunked",
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", "2;x=y\r\nde\r\n0\r\n\r\n"},
       "start 7 0, data 7 5, end 7 0",
       "abcde"},
      {"no status line", {"hello there\r\n\r\n"}, "start 7 20", ""},
      {"head split in three", {"HTTP/1.", "1 200 OK\r\nContent-Le", "ngth: 2000\r\n\r\n" + big},
       "start 7 0, data 7 2000, end 7 0", big},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_reports.clear();
    g_body.clear();
    // SetUp runs once for the whole loop, so each case resets the reports and the body position
    // itself.
    g_pdu = "PDU";
    g_pduAt = 0;
    server_.Play(Script{c.pieces});
    ASSERT_EQ(Post(server_.Url()), 0u);
    Run();
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(g_body, c.body);
    EXPECT_EQ(HTTPObject.httpsocketState, 1);
  }
}

TEST_F(HttpClient, GetResponses) {
  const std::string first(1000, 'x');
  const std::string rest(2000, 'y');
  const std::string noLength(5000, 'z');
  // A GET reports start with 0 even when the answer is an error, and the code follows in the end
  // report. The 1000 and 2000 byte parts come as one data report of 3000, so the body is gathered
  // before it is passed on.
  const Case cases[] = {
      {"3000 in two reads", {"HTTP/1.0 200 OK\r\nContent-Length: 3000\r\n\r\n" + first, rest},
       "start 9 0, data 9 3000, end 9 0", first + rest},
      {"whole body in the first packet", {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
       "start 9 0, data 9 2, end 9 0", "ok"},
      {"302", {"HTTP/1.1 302 Found\r\n\r\n"}, "start 9 0, end 9 911", ""},
      {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"}, "start 9 0, end 9 911", ""},
      {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n" + first}, "start 9 0, end 9 912", ""},
      {"no length, to the close", {"HTTP/1.1 200 OK\r\n\r\n", noLength},
       "start 9 0, data 9 5000, end 9 0", noLength},
      {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
       "start 9 0, data 9 5, end 9 0", "hello"},
      {"oversize length refused", {"HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n"}, "start 9 0, end 9 1", ""},
      {"head never ends", {}, "start 9 0, end 9 912", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_reports.clear();
    g_body.clear();
    server_.Play(Script{c.pieces});
    ASSERT_EQ(Get(server_.Url("/m/1")), 0u);
    Run();
    EXPECT_EQ(Reports(), c.reports);
    EXPECT_EQ(g_body, c.body);
  }
}

TEST_F(HttpClient, ABodyWithoutLengthPast102400Fails) {
  // 60000 bytes are still within the limit, 120000 are not. With no length in the head the excess
  // shows up during reading, and none of the body is reported.
  server_.Play(Script{{"HTTP/1.1 200 OK\r\n\r\n", std::string(60000, 'a'), std::string(60000, 'b')}});
  ASSERT_EQ(Get(server_.Url()), 0u);
  Run();
  EXPECT_EQ(Reports(), "start 9 0, end 9 1");
}

TEST_F(HttpClient, PostHeadLinesAreExact) {
  const std::string host = server_.address() + ":" + std::to_string(server_.port());
  // The server setting names the same host as the request, and so the X-token line is sent.
  g_serverUrl = "http://" + host + "/mmsc";
  g_pdu.assign(4321, 'p');
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Post("http://" + host + "/mmsc"), 0u);
  Run();
  ASSERT_TRUE(server_.WaitRequests(1));
  const std::string head =
      "POST http://" + host + "/mmsc HTTP/1.1\r\n"
      "Host: " + host + "\r\n"
      "Content-Type: application/vnd.wap.mms-message\r\n"
      "Content-Length: 4321\r\n"
      "X-Wap-Profile: http://profiles.invalid/p.xml\r\n"
      "User-Agent: KELDRAN KLD-R4820 SW_V0.1.0\r\n"
      "X-token: tok123\r\n"
      "Connection: Close\r\n\r\n";
  EXPECT_EQ(server_.Requests()[0], head + g_pdu);
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{1400, 1400, 1400, 121}));
}

TEST_F(HttpClient, GetRequestLinesAndTheCallingLineHeader) {
  const std::string host = server_.address() + ":" + std::to_string(server_.port());
  g_serverUrl = "http://" + host + "/";
  // With mms_http_tran at 1 the token goes out as x-up-calling-line-id; the POST test above has 0
  // and finds it as X-token.
  mms_http_tran = 1;
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Get("http://" + host + "/m/1"), 0u);
  Run();
  ASSERT_TRUE(server_.WaitRequests(1));
  EXPECT_EQ(server_.Requests()[0],
            "GET http://" + host + "/m/1 HTTP/1.1\r\n"
            "Host: " + host + "\r\n"
            "X-Wap-Profile: http://profiles.invalid/p.xml\r\n"
            "User-Agent: KELDRAN KLD-R4820 SW_V0.1.0\r\n"
            "Accept: " + std::string(ga_HTTPAcceptHeaders) + "\r\n"
            "accept-language: it, en, fr, es, de\r\n"
            "accept-charset: utf-8\r\n"
            "x-up-calling-line-id: tok123\r\n"
            "Connection: Close\r\n\r\n");
}

TEST_F(HttpClient, TheTokenGoesOnlyToTheSetServer) {
  // The setting names another host than the one the request goes to, so the token must stay out.
  g_serverUrl = "http://mmsc.operator.invalid/";
  SetUaProf("");
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Get(server_.Url("/x")), 0u);
  Run();
  ASSERT_TRUE(server_.WaitRequests(1));
  const std::string request = server_.Requests()[0];
  EXPECT_EQ(request.find("X-token"), std::string::npos);
  EXPECT_EQ(request.find("X-Wap-Profile"), std::string::npos) << "an empty UAProf setting leaves the line out";
}

TEST_F(HttpClient, FullPiecesWaitForThePacingTimer) {
  // 2800 bytes are exactly two full pieces, the case in which an empty third one is asked for.
  g_pdu.assign(2800, 'q');
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Post(server_.Url()), 0u);
  // Pump is used instead of Run so that the pacing timer stays pending and can be looked at.
  Pump();
  ASSERT_EQ(g_timers.size(), 1u);
  EXPECT_EQ(g_timers[0].ms, kHttpPacingMs);
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{1400}));
  // An unknown timer id does not resume the body.
  MMS_POST_EVENT(ETSN_Timer, 0, 999, g_timers[0].record);
  Pump();
  EXPECT_EQ(g_pieces.size(), 1u);
  ASSERT_TRUE(FireTimer());
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{1400, 1400}));
  ASSERT_EQ(g_timers.size(), 1u);
  ASSERT_TRUE(FireTimer());
  EXPECT_EQ(g_pieces, (std::vector<uint32_t>{1400, 1400, 0})) << "an empty last piece";
  Run();
  EXPECT_EQ(Reports(), "start 7 0, end 7 0");
  ASSERT_TRUE(server_.WaitRequests(1));
  EXPECT_EQ(server_.Requests()[0].size() - server_.Requests()[0].find("\r\n\r\n") - 4, 2800u);
}

TEST_F(HttpClient, RequestsWaitTheirTurnAndCancelDropsOnlyItsOwn) {
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nA"}});
  // Two answers suffice for three requests, as /b is dropped before it reaches the server.
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nC"}});
  ASSERT_EQ(Get(server_.Url("/a"), 1), 0u);
  ASSERT_EQ(Get(server_.Url("/b"), 2), 0u);
  ASSERT_EQ(Get(server_.Url("/c"), 3), 0u);
  EXPECT_EQ(HT_TransQueueSize(&HTTPObject.queue), 3u);
  HTTP_CancelRequest(2);
  EXPECT_EQ(HT_TransQueueSize(&HTTPObject.queue), 2u);
  HTTP_CancelRequest(42);
  Run();
  EXPECT_EQ(Reports(), "start 1 0, data 1 1, end 1 0, start 3 0, data 3 1, end 3 0");
  ASSERT_TRUE(server_.WaitRequests(2));
  EXPECT_EQ(server_.Requests()[0].rfind("GET " + server_.Url("/a"), 0), 0u);
  EXPECT_EQ(server_.Requests()[1].rfind("GET " + server_.Url("/c"), 0), 0u);
}

TEST_F(HttpClient, CancellingTheRunningTransactionStartsTheNext) {
  g_pdu.assign(2800, 'q');
  // The cancelled POST's connection closes before its body is whole: the
  // server answers only the GET.
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nZ"}});
  ASSERT_EQ(Post(server_.Url(), 5), 0u);
  Pump();
  ASSERT_EQ(g_pieces.size(), 1u) << "waiting for the pacing timer";
  ASSERT_EQ(Get(server_.Url("/next"), 6), 0u);
  HTTP_CancelRequest(5);
  EXPECT_EQ(g_killed, std::vector<uint32_t>{g_timers.at(0).id}) << "its pacing timer is stopped";
  // The hook just recorded the stop, so the entry is removed by hand; otherwise Run would fire the
  // stopped timer.
  g_timers.clear();
  Run();
  EXPECT_EQ(Reports(), "start 6 0, data 6 1, end 6 0");
  EXPECT_EQ(g_pieces.size(), 1u);
}

TEST_F(HttpClient, ProxyPortWithAnEmptyAddressConnectsDirectly) {
  g_proxyPort = 8080;
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Get(server_.Url()), 0u);
  EXPECT_EQ(HTTPObject.nPort, server_.port());
  Run();
  EXPECT_EQ(Reports(), "start 9 0, end 9 0");
}

// A free loopback port on the address, for a program to bind.
uint16_t FreePort(const std::string& address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  // The port field is zero, which lets the system choose a free port; getsockname then tells
  // which. Closing the socket gives the port up for the program.
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

bool Accepts(const std::string& address, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  close(fd);
  return ok;
}

// Through tinyproxy: the client connects to the proxy with the absolute
// URL, the proxy reaches the server, and the token goes with the request.
TEST_F(HttpClient, ThroughARealProxy) {
  handset_testing::TempDir dir("mms-proxy");
  const std::string address = server_.address();
  const uint16_t port = FreePort(address);
  {
    std::ofstream conf(dir.path() + "/tinyproxy.conf");
    conf << "Port " << port << "\nListen " << address << "\nTimeout 20\nMaxClients 4\nAllow 127.0.0.0/8\n"
         << "DisableViaHeader Yes\nLogLevel Warning\n";
  }
  // -d keeps tinyproxy from detaching, so it stays the child that was started.
  handset_testing::Background proxy({"tinyproxy", "-d", "-c", dir.path() + "/tinyproxy.conf"}, dir.path() + "/log");
  bool up = false;
  // Waits up to about 5 seconds, 200 tries 25 ms apart, because the proxy needs time to bind its
  // port.
  for (int i = 0; i < 200 && !up; ++i) {
    up = Accepts(address, port);
    if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ASSERT_TRUE(up) << handset_testing::ReadWholeFile(dir.path() + "/log");
  g_proxy = address;
  g_proxyPort = port;
  g_pdu.assign(2000, 's');
  server_.Play(Script{{"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nconf"}});
  ASSERT_EQ(Post(server_.Url("/send")), 0u);
  // Port and server are the proxy's, while the URL still names the real server.
  EXPECT_EQ(HTTPObject.nPort, port);
  EXPECT_STREQ(HTTPObject.szServer, address.c_str());
  Run();
  EXPECT_EQ(Reports(), "start 7 0, data 7 4, end 7 0");
  EXPECT_EQ(g_body, "conf");
  ASSERT_TRUE(server_.WaitRequests(1));
  const std::string request = server_.Requests()[0];
  // The proxy turns the absolute URL into a path. The version's last digit is left open, since it
  // is the proxy's to choose.
  EXPECT_EQ(request.rfind("POST /send HTTP/1.", 0), 0u) << request;
  EXPECT_NE(request.find("X-token: tok123\r\n"), std::string::npos);
  EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), g_pdu);
}

TEST_F(HttpClient, RefusedUrlsAndAStoppedClient) {
  // These are refused by the call itself: another scheme, a letter in the port, and a host of 256
  // characters.
  EXPECT_EQ(Get("ftp://host/x"), EBadArgument);
  EXPECT_EQ(Get("http://host:80a/x"), EBadArgument);
  EXPECT_EQ(Get("http://" + std::string(256, 'h') + "/x"), EBadArgument);
  // A client that is shut down turns requests away. It is started again because TearDown shuts it
  // down once more.
  HT_InterfaceUninitialise();
  EXPECT_EQ(Get("http://host/x"), EOutOfMemory);
  EXPECT_EQ(HT_InterfaceInitialise(), 0);
}

TEST_F(HttpClient, AConnectionRefusedReportsTheFirstWaitingRequest) {
  // Nothing is expected to listen on port 1, so the connection is refused. The code comes in the
  // start report even though this is a GET.
  const std::string url = "http://" + server_.address() + ":1/x";
  ASSERT_EQ(Get(url), 0u);
  Run();
  EXPECT_EQ(Reports(), "start 9 1025");
  EXPECT_EQ(HTTPObject.httpsocketState, 1);
}

TEST(HttpUrl, Parsing) {
  struct {
    const char* url;
    int ok;
    uint16_t port;
    uint16_t hostLength;
    uint16_t hostPortLength;
    uint32_t pathLength;
  } cases[] = {
      {"http://mmsc.example.invalid/mms", 1, 80, 20, 20, 4},
      {"http://10.1.2.3:8080", 1, 8080, 8, 13, 0},
      {"http://h:8002/p?q=1", 1, 8002, 1, 6, 6},
      {"x http://h/p", 1, 80, 1, 1, 2},
      {"https://h/p", 0, 0, 0, 0, 0},
      {"http://h:80a/p", 0, 0, 0, 0, 0},
      {"http://h:/p", 0, 0, 0, 0, 0},
      {"http://h:65536/p", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // 99 is a marker: a refused URL must set the port to 0 rather than leave it.
    uint16_t port = 99;
    const char* host = nullptr;
    uint16_t hostLength = 0;
    uint16_t hostPortLength = 0;
    const char* path = nullptr;
    uint32_t pathLength = 0;
    EXPECT_EQ(_HTTP_ParseURL(c.url, &port, &host, &hostLength, &hostPortLength, &path, &pathLength), c.ok);
    EXPECT_EQ(port, c.port);
    if (c.ok == 0) continue;
    EXPECT_EQ(hostLength, c.hostLength);
    EXPECT_EQ(hostPortLength, c.hostPortLength);
    EXPECT_EQ(pathLength, c.pathLength);
  }
  const std::string longHost = "http://" + std::string(255, 'h') + "/p";
  EXPECT_EQ(_HTTP_ParseURL(longHost.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  const std::string tooLong = "http://" + std::string(256, 'h') + "/p";
  EXPECT_EQ(_HTTP_ParseURL(tooLong.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(HttpStatus, TranslationAndStatusLines) {
  // Codes just past the known ones, such as 207, 306, 418 and 506, give 20.
  const std::pair<uint32_t, uint32_t> table[] = {
      {200, 0},    {206, 0},    {207, 20},   {300, 911},  {305, 911},  {306, 20},   {400, 905},
      {401, 908},  {403, 908},  {404, 911},  {405, 1001}, {417, 1013}, {418, 20},   {500, 910},
      {501, 1014}, {505, 1018}, {506, 20},   {100, 20},
  };
  for (const auto& [http, engine] : table) EXPECT_EQ(_TranslateHTTPErrorCode(http), engine) << http;
  const auto code = [](const std::string& s) {
    return _ConvertHTTPCode(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint32_t>(s.size()));
  };
  EXPECT_EQ(code("HTTP/1.0 404 Not Found\r\n"), 911u);
  // The search must try again from the second H after the first one fails to match.
  EXPECT_EQ(code("HHTTP/1.1 200 OK"), 0u) << "found after a partial copy of its beginning";
  EXPECT_EQ(code("SIP/2.0 200 OK"), 20u);
  EXPECT_EQ(code("HTTP/1.1 2x0 OK"), 20u);
}

TEST(HttpChunked, Decoding) {
  // The result is 1 for a whole body, 0 when more input is needed and -1 for a malformed one.
  // Sizes are hexadecimal, so A stands for 10 bytes, and the trailer line is skipped. Nine F
  // digits do not fit in 32 bits.
  const struct {
    std::string in;
    int result;
    std::string out;
  } cases[] = {
      {"3\r\nabc\r\n0\r\n\r\n", 1, "abc"},
      {"A\r\n0123456789\r\n1\r\n!\r\n0\r\nX-Trailer: 1\r\n\r\n", 1, "0123456789!"},
      {"3\r\nab", 0, ""},
      {"3\r\nabc\r\n0\r\n", 0, ""},
      {"zz\r\n", -1, ""},
      {"3\r\nabcX", -1, ""},
      {"FFFFFFFFF\r\n", -1, ""},
  };
  for (const auto& c : cases) {
    // The decoder writes the joined chunks over its input, so it works on a copy.
    std::string data = c.in;
    uint32_t n = 0;
    EXPECT_EQ(_HTTP_DecodeChunked(reinterpret_cast<uint8_t*>(data.data()), static_cast<uint32_t>(data.size()), &n),
              c.result)
        << c.in;
    if (c.result == 1) {
      EXPECT_EQ(data.substr(0, n), c.out);
    }
  }
}

class HttpQueue : public ::testing::Test {
 protected:
  // Just the memory manager is started here, without the event layer or the HTTP interface. Its
  // success value is 1, not 0.
  void SetUp() override { ASSERT_EQ(MMS_MemMgr_Initialise(heap_.data(), kMmsClientHeapSize), 1); }
  std::vector<uint32_t> heap_ = std::vector<uint32_t>(kMmsClientHeapSize / 4);
};

TEST_F(HttpQueue, FifoAndRemoval) {
  HttpTransQueue q{};
  EXPECT_EQ(HT_TransQueuePush(nullptr, nullptr), 2);
  EXPECT_EQ(HT_TransQueuePush(nullptr, &q), 1) << "no first node";
  ASSERT_EQ(HT_TransQueInitialise(&q), 0);
  // Removal goes by the value that the entry's pMsgHandle points to, here 20 for the middle one.
  uint32_t cells[3] = {10, 20, 30};
  HttpGet gets[3] = {};
  HttpQueueEntry entries[3] = {};
  for (int i = 0; i < 3; ++i) {
    gets[i].pMsgHandle = &cells[i];
    entries[i] = HttpQueueEntry{nullptr, &gets[i], kHttpQueueGet};
    ASSERT_EQ(HT_TransQueuePush(&entries[i], &q), 0);
  }
  EXPECT_EQ(HT_TransQueueRemove(&q, 99), nullptr);
  EXPECT_EQ(HT_TransQueueRemove(&q, 20), &entries[1]);
  EXPECT_EQ(HT_TransQueueSize(&q), 2u);
  EXPECT_EQ(HT_TransQueuePop(&q), &entries[0]);
  EXPECT_EQ(HT_TransQueuePop(&q), &entries[2]);
  EXPECT_EQ(HT_TransQueuePop(&q), nullptr);
  ASSERT_EQ(HT_TransQueuePush(&entries[2], &q), 0) << "the kept first node takes it";
  EXPECT_EQ(HT_TransQueueRemove(&q, 30), &entries[2]);
  EXPECT_EQ(HT_TransQueueSize(&q), 0u);
  // The last entry removed keeps the tail right for the next push.
  ASSERT_EQ(HT_TransQueuePush(&entries[0], &q), 0);
  ASSERT_EQ(HT_TransQueuePush(&entries[1], &q), 0);
  EXPECT_EQ(HT_TransQueueRemove(&q, 20), &entries[1]);
  ASSERT_EQ(HT_TransQueuePush(&entries[2], &q), 0);
  EXPECT_EQ(HT_TransQueuePop(&q), &entries[0]);
  EXPECT_EQ(HT_TransQueuePop(&q), &entries[2]);
  // The first node outlives the last pop. Its entry is cleared because the entries are on this
  // stack and must not reach Destroy.
  q.first->entry = nullptr;
  EXPECT_EQ(HT_TransQueueDestroy(&q), 0);
}

}  // namespace
