// The push listener over the HTTP server layer, driven by push_client.py
// (Python's http.client) on a loopback socket the test gives the layer: the
// status table, OTA versions, both authentications, the CPI tag (hashlib and
// base64), SI, SL and CO bodies compiled by xml2wbxml reaching their rows,
// the trust table and the close after "last" on a virtual clock.
#include "handset_app/browser/push/push_apps.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/store/objects.h"
#include "handset_app/browser/core/store/store.h"
#include "handset_app/browser/core/util/header_list.h"
#include "handset_app/browser/push/push_content.h"
#include "platform/browserkit/http_server.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// The position plus one is the row number, used in both directions by RowOf and the
// PushContentTypeName hook. The list also goes to the Python client on its command line, so both
// sides work from the same order.
const char* const kTypes[] = {
    "application/vnd.wap.coc", "application/vnd.wap.connectivity-wbxml", "application/vnd.wap.multipart.mixed",
    "application/vnd.wap.multipart.related", "application/vnd.wap.sic", "application/vnd.wap.slc",
    "application/vnd.wap.wmlc", "application/vnd.wap.xhtml+xml", "multipart/mixed", "multipart/related",
    "text/plain", "text/vnd.wap.co", "text/vnd.wap.si", "text/vnd.wap.sl", "text/vnd.wap.wml"};

// What the hooks saw during one test. clockMs moves only when Serve() lets a close timer run out,
// so no real time has to pass.
struct Record {
  std::vector<std::string> rows;      // "row type"
  std::vector<std::string> stored;    // cached URLs
  std::vector<std::string> invalid;   // "type url"
  std::vector<uint32_t> timers;
  uint32_t clockMs = 0;
};
// Lets the hooks, lambdas without captures, and Serve() reach the running fixture's record. Set
// before the hooks are installed and cleared after they are gone.
Record* gRec = nullptr;

int RowOf(const char* type) {
  for (int i = 0; i < 15; ++i)
    if (strcasecmp(type, kTypes[i]) == 0) return i + 1;
  return 0;
}

class PushListener : public KitHeapTest<2 * 1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    gRec = &record;
    // Starts from the operations in place and replaces four of them, leaving the others as they
    // are.
    BrowserDevOps ops = browser_DevOps();
    // A type byte of 4 and fourteen digits, one per byte, which become the terminal id
    // 635201998765432 given to the client. The result is 0 on success and nonzero when the buffer
    // is too small.
    ops.DevGetClientID = [](uint8_t* buffer, size_t size, size_t* length) {
      const uint8_t id[15] = {4, 3, 5, 2, 0, 1, 9, 9, 8, 7, 6, 5, 4, 3, 2};
      if (size < sizeof id) return 1;
      std::memcpy(buffer, id, sizeof id);
      *length = sizeof id;
      return 0;
    };
    ops.DevGetModel = []() -> const char* { return "Handset/1.0"; };
    ops.DevGetLanguages = []() -> const char* const* {
      static const char* const langs[] = {"en", "fr", nullptr};
      return langs;
    };
    // Serves one object under its name with and without the "phone:" prefix. A null buffer asks
    // for the size; otherwise at most *length bytes are copied and *length is set to the number
    // copied, with no terminator added.
    ops.DevReadObject = [](const char* name, void* buffer, int32_t* length, int32_t) {
      static const std::string url = "http://profile.example/p.xml";
      if (std::strcmp(name, "uaprof..0.url") != 0 && std::strcmp(name, "phone:uaprof..0.url") != 0)
        return kStsMMCBadObject;
      if (buffer == nullptr) {
        *length = static_cast<int32_t>(url.size());
        return 0;
      }
      int32_t n = std::min<int32_t>(*length, static_cast<int32_t>(url.size()));
      std::memcpy(buffer, url.data(), static_cast<size_t>(n));
      *length = n;
      return 0;
    };
    browser_InstallDevOps(ops);
    StoreInit();
    // Written after StoreInit, since the password lives in the object store. The log is searched
    // for this text at the end of the test.
    ObjectWriteString(kPushPasswordKey, "tpass");
    BrowserNeighbours n;
    n.PushContentIndex = RowOf;
    n.PushContentTypeName = [](int row) -> const char* { return row >= 1 && row <= 15 ? kTypes[row - 1] : nullptr; };
    // Notes the call first, then passes cacheable rows, row 0 for unknown types included, to
    // PushCacheContentRow and rows 1 and 12 to CacheOpRow. Other rows end here, and then the body
    // has to be released in this hook.
    n.PushContentRun = [](int row, HZN32MID headers, HZN32MID body, const uint8_t* origin) {
      std::string type;
      HeaderListGet(headers, "Content-Type", &type);
      gRec->rows.push_back(std::to_string(row) + " " + type);
      if (row == 0 || row == 7 || row == 8 || row == 11 || row == 15) return PushCacheContentRow(headers, body, origin);
      if (row == 1 || row == 12) return CacheOpRow(headers, body, origin);
      HZN32MemDecUseCount(body);
      return 1;
    };
    // Records the URL in place of a cache and takes over the body, as a real store would. The
    // headers are left alone.
    n.PushCacheStore = [](const char* url, HZN32MID, HZN32MID body, uint16_t, uint32_t) {
      gRec->stored.push_back(url);
      HZN32MemDecUseCount(body);
      return 1;
    };
    n.CacheInvalidateUrl = [](const char* url, int type) { gRec->invalid.push_back(std::to_string(type) + " " + url); };
    browser_InstallNeighbours(n);
  }
  // Undoes SetUp with the hooks first, because they use gRec, and the heap last, after the store
  // has shut down.
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    StoreShutdown();
    gRec = nullptr;
    KitHeapTest::TearDown();
  }
  Record record;
};

// One connection: a push session per connection, open without gateway
// credentials when its first request asks for it.
void Serve(int fd) {
  // Requests on this connection are answered one after another until Next() fails or the close
  // timer falls due.
  httpsrv::Connection conn(fd);
  PushListenerSession session{};
  session.state = 1;
  session.user = "ppg";
  session.password = "secret";
  // A timer is not started but noted: its due time is written through owner into closeAt below.
  // Session and variable share this scope, so the pointer stays valid for as long as the session
  // can use it.
  session.setTimer = [](PushListenerSession* s, uint32_t ms) {
    gRec->timers.push_back(ms);
    *static_cast<uint32_t*>(s->owner) = gRec->clockMs + ms;
  };
  uint32_t closeAt = 0;
  session.owner = &closeAt;
  bool first = true;
  httpsrv::Request req;
  while (conn.Next(&req)) {
    // Only the first request can open the session with X-Test-Open. Later requests keep the mode
    // the connection began with.
    if (first) session.authorizationRequired = req.Header("X-Test-Open") == nullptr ? 1 : 0;
    first = false;
    // Cleared for each request, so a timer set for an earlier one cannot end the connection now.
    closeAt = 0;
    PushHttpAnswer a = PushListenerHandle(&session, req.method, req.path, req.headers, req.body);
    // The close timer runs on the virtual clock: past its due time the
    // session ends with the answer.
    bool close = false;
    // The clock stands still while a request is handled, so the difference is exactly the delay
    // asked for. A timer of another length is recorded but does not close.
    if (closeAt != 0 && closeAt - gRec->clockMs == kPushLastCloseMs) {
      gRec->clockMs += kPushLastCloseMs;
      close = true;
    }
    // Status 0 means that the listener has nothing to send. The close flag goes into the answer
    // itself, so the client is told before the socket closes.
    if (a.status != 0) conn.Answer(a.status, a.headers, a.body, close);
    if (close) break;
  }
  conn.Close();
}

// The client runs in a second thread while this one accepts and serves, because the listener's
// hooks and the heap belong to the fixture. The verdict comes from the client's output, followed
// by checks on what the hooks recorded.
TEST_F(PushListener, PythonGatewayAgainstTheListener) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(ls, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port in addr is 0, so the system picks a free one, and getsockname reads it back for the
  // command line. Listening starts before the client does, so its first connection is not refused.
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(ls, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(ls, reinterpret_cast<sockaddr*>(&addr), &len);
  std::string types;
  for (const char* t : kTypes) types += std::string(types.empty() ? "" : ",") + t;
  // Arguments are the port, the terminal id the client should expect and the list of types. Error
  // output is merged in, so a Python traceback also breaks the exact comparison with "0 failures".
  std::string command = std::string(HANDSET_PYTHON3) + " " + HANDSET_PUSH_TESTS + "/push_client.py " +
                        std::to_string(ntohs(addr.sin_port)) + " 635201998765432 " + types + " 2>&1";
  // Written by the client thread and read by the loop below, hence atomic. output needs no lock
  // because it is read only after join().
  std::atomic<bool> done{false};
  std::string output;
  std::thread client([&] {
    FILE* p = popen(command.c_str(), "r");
    char buf[1024];
    size_t n;
    while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
    if (p != nullptr) pclose(p);
    done = true;
  });
  while (!done) {
    pollfd pfd{ls, POLLIN, 0};
    // The wait is limited to 100 ms so that the loop notices the client's end even when no further
    // connection comes.
    if (poll(&pfd, 1, 100) == 1) {
      int fd = accept(ls, nullptr, nullptr);
      // Serves one connection to its end before accepting the next; others wait in the listen
      // queue meanwhile.
      if (fd >= 0) Serve(fd);
    }
  }
  client.join();
  close(ls);
  EXPECT_EQ(output, "0 failures\n");
  // Bodies reached their rows.
  auto has = [&](const std::vector<std::string>& v, const std::string& s) {
    for (const auto& x : v)
      if (x == s) return true;
    return false;
  };
  // The numbers are positions in kTypes plus one: 5, 6 and 1.
  EXPECT_TRUE(has(record.rows, "5 application/vnd.wap.sic"));
  EXPECT_TRUE(has(record.rows, "6 application/vnd.wap.slc"));
  EXPECT_TRUE(has(record.rows, "1 application/vnd.wap.coc"));
  EXPECT_TRUE(has(record.invalid, "0 http://c.example/x"));
  EXPECT_TRUE(has(record.invalid, "1 http://www.d.example/svc"));
  // The trust table.
  EXPECT_EQ(record.stored, (std::vector<std::string>{"http://t1.example/", "http://t2.example/", "http://t3.example/"}));
  // Only the last timer is looked at, and it must be 10000 ms. With no timer at all the text would
  // be "0" and the check would fail.
  EXPECT_TRUE(has(std::vector<std::string>(1, std::to_string(record.timers.empty() ? 0 : record.timers.back())),
                  "10000"));
  // The terminal's password never reaches the log.
  EXPECT_EQ(rec.log.find("tpass"), std::string::npos);
}

// The first byte of the id selects its kind and with it the leading digit of the result: 4 gives
// "6", 2 gives "4", 3 and 6 give "2", 5 gives "5". For kinds 2, 3, 5 and 6 the next three bytes
// are left out, so {2, 0, 0, 0, 1, 2, 3} becomes "4123". Kind 4 uses all fourteen bytes after the
// first. An unknown kind, an empty id or a value above 9 gives an empty string.
TEST(PushTerminalId, ClientIdTypes) {
  struct Case {
    std::vector<uint8_t> id;
    const char* want;
  };
  // Static, so the lambda can use it without a capture. It must point at the case before
  // PushTerminalId() runs.
  static const Case* current = nullptr;
  const Case cases[] = {
      {{4, 3, 5, 2, 0, 1, 9, 9, 8, 7, 6, 5, 4, 3, 2}, "635201998765432"},
      {{4, 3, 5}, ""},  // type 4 needs 15 bytes
      {{2, 0, 0, 0, 1, 2, 3}, "4123"},
      {{3, 0, 0, 0, 9}, "29"},
      {{6, 0, 0, 0, 9}, "29"},
      {{5, 0, 0, 0, 7, 7}, "577"},
      {{2, 0, 0, 0, 1, 10}, ""},  // not a digit
      {{7, 1}, ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    current = &c;
    BrowserDevOps ops;
    ops.DevGetClientID = [](uint8_t* buffer, size_t size, size_t* length) {
      if (current->id.size() > size) return 1;
      if (!current->id.empty()) std::memcpy(buffer, current->id.data(), current->id.size());
      *length = current->id.size();
      return 0;
    };
    browser_InstallDevOps(ops);
    EXPECT_EQ(PushTerminalId(), c.want);
  }
  // Takes out the last lambda, which would otherwise go on reading a case that no longer exists.
  browser_InstallDevOps(BrowserDevOps{});
}

TEST(PushApps, IndexTable) {
  // A missing id means the same as wml.ua, index 2, while an empty string is an unknown id and
  // gives 0. Names match without regard to case, and numeric ids are looked up rather than used as
  // the index: "8010" gives 3 and "4" gives 0.
  const std::pair<const char*, int> cases[] = {
      {nullptr, 2}, {"x-wap-application:wml.ua", 2}, {"X-WAP-Application:Push.SIA", 1}, {"1", 1}, {"2", 2},
      {"8010", 3},  {"4", 0},                        {"x-wap-application:other", 0},  {"", 0}};
  for (const auto& c : cases) EXPECT_EQ(PushAppIndex(c.first), c.second) << (c.first ? c.first : "(none)");
}

TEST(PushApps, SessionInitiationBodies) {
  std::vector<SiaContact> contacts;
  // Version 1; application ids; contact points; the points to use: 0x09
  // with a 9-byte address (bearer 0, port 4035), then 0xC5 with bearer 3
  // and port 9200; selectors 0, 2 (the second skipped); skipped; values.
  std::vector<uint8_t> body = {0x01, 0x00, 0x00};
  // The low bits of the first byte hold the address length, and the two top bits announce a bearer
  // and a port. 0x09 is therefore nine characters with neither, and 0xC5 is five characters after
  // bearer 3 and port 0x23F0, which is 9200.
  std::vector<uint8_t> use = {0x09, '1', '0', '.', '0', '.', '0', '.', '1', '0', 0xC5, 0x03, 0x23, 0xF0,
                              'h', 'o', 's', 't', 's'};
  // The field is 19 bytes long, so its length fits in a single byte.
  body.push_back(static_cast<uint8_t>(use.size()));
  body.insert(body.end(), use.begin(), use.end());
  body.insert(body.end(), {0x02, 0x00, 0x02, 0x00, 0x00});
  ASSERT_TRUE(SiaParse(body.data(), static_cast<uint32_t>(body.size()), &contacts));
  // The second contact has selector 2 and is left out. The first carries no bearer or port and
  // gets bearer 0 and the default port.
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].address, "10.0.0.10");
  EXPECT_EQ(contacts[0].bearer, 0);
  EXPECT_EQ(contacts[0].port, kSiaDefaultPort);
  // The body ends in 02 00 02 00 00, so the third byte from the end is the second selector.
  body[body.size() - 3] = 0x00;  // both selectors 0
  ASSERT_TRUE(SiaParse(body.data(), static_cast<uint32_t>(body.size()), &contacts));
  // Two and not three: the parser replaces the contents of the vector instead of adding to the
  // contact left from the first call.
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[1].bearer, 3);
  EXPECT_EQ(contacts[1].port, 9200);
  EXPECT_EQ(contacts[1].address, "hosts");
  // Version 0 is refused even though the rest of the body is unchanged.
  body[0] = 0;
  EXPECT_FALSE(SiaParse(body.data(), static_cast<uint32_t>(body.size()), &contacts));
  // A field running past the end.
  const uint8_t cut[] = {0x01, 0x05, 0x00};
  // The first field claims five bytes where only one is left.
  EXPECT_FALSE(SiaParse(cut, sizeof cut, &contacts));
}

}  // namespace

namespace {

std::vector<std::string>* gStarts = nullptr;

// Replaces the session start with a hook that only writes down its arguments, so the tests see
// which sessions would be started. Whether a session is already pending is set through a static
// member.
class PushSia : public KitHeapTest<> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    gStarts = &starts;
    BrowserNeighbours n;
    n.PushSessionStartAt = [](const uint8_t* address, uint8_t length, uint16_t port, uint8_t bearer,
                              const uint8_t*, uint32_t) {
      // Built with the explicit length, since an address may be raw bytes with zeros among them.
      // The form is address:port/bearer.
      gStarts->push_back(std::string(reinterpret_cast<const char*>(address), length) + ":" + std::to_string(port) +
                         "/" + std::to_string(bearer));
      return 1;
    };
    n.PushSessionPending = [] { return pending; };
    browser_InstallNeighbours(n);
  }
  void TearDown() override {
    browser_InstallNeighbours(BrowserNeighbours{});
    gStarts = nullptr;
    KitHeapTest::TearDown();
  }
  HZN32MID Message(const char* type) { return HeaderListSet(kNoMID, "Content-Type", type); }
  // Expects a body that is not empty, as every caller here passes one. The handle goes to
  // PushAppSia, and no test frees it.
  HZN32MID Body(const std::vector<uint8_t>& b) {
    HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(b.size()), 0);
    std::memcpy(HZN32GetMIDData(mid), b.data(), b.size());
    return mid;
  }
  std::vector<std::string> starts;
  // Static because the hook has no capture. It outlives the fixture, so a test that sets it has to
  // reset it.
  static int pending;
};
int PushSia::pending = 0;

TEST_F(PushSia, StartsASessionPerContactPoint) {
  // Version 1, two empty fields, a five-byte field with the contact "host", then one selector, 0.
  // The fields after the selectors are absent, and the message is still processed. Port 4035 and
  // bearer 0 are the defaults.
  const std::vector<uint8_t> body = {0x01, 0x00, 0x00, 0x05, 0x04, 'h', 'o', 's', 't', 0x01, 0x00};
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sia"), Body(body), kNoMID), kPushProcessed);
  EXPECT_EQ(starts, (std::vector<std::string>{"host:4035/0"}));
  starts.clear();
  // An IPv4 address with zero bytes (10.0.0.2) reaches the start whole.
  const std::vector<uint8_t> ipv4 = {0x01, 0x00, 0x00, 0x05, 0x04, 10, 0, 0, 2, 0x01, 0x00};
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sia"), Body(ipv4), kNoMID), kPushProcessed);
  // The length of 4 is needed because a plain literal would end at the first zero byte.
  EXPECT_EQ(starts, (std::vector<std::string>{std::string("\x0a\x00\x00\x02", 4) + ":4035/0"}));
  starts.clear();
  std::vector<uint8_t> version0 = body;
  version0[0] = 0;
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sia"), Body(version0), kNoMID), kPushNotProcessed);
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sic"), Body(body), kNoMID), kPushNotProcessed);
  // From an SMS source: the porting layer refuses the session.
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sia"), Body(body), HZN32AllocMID(32, 0)), kPushNotProcessed);
  // The same body that was processed at the start is now refused, only because a session is
  // pending.
  pending = 1;
  EXPECT_EQ(PushAppSia(Message("application/vnd.wap.sia"), Body(body), kNoMID), kPushNotProcessed);
  pending = 0;
  // Nothing was started by any of the four refused messages.
  EXPECT_TRUE(starts.empty());
  // Every handle was released.
  EXPECT_EQ(HZN32CheckHeap(), 1);
}

// The answers the listener writes, read by tshark's HTTP dissector from a
// capture made by text2pcap (TCP port 4035): no malformed packet, no error.
TEST(PushHttpCapture, TsharkReadsTheAnswersCleanly) {
  // The fourth answer has line breaks inside a header name and a header value. Written out as they
  // are, the value would begin a header line of its own.
  std::vector<std::string> answers = {
      httpsrv::FormatResponse(204, {{"X-Wap-Push-OTA-Version", "1.0"}, {"X-Wap-Push-Status", "400"}}, "", false),
      httpsrv::FormatResponse(401, {{"WWW-Authenticate", "Basic realm=\"635201998765432\""}}, "", false),
      httpsrv::FormatResponse(200, {{"X-Wap-CPITag", "AbCdEf=="}}, "body", true),
      httpsrv::FormatResponse(204, {{"Bad\r\nHeader", "x"}, {"X-Ok", "a\r\nInjected: 1"}}, "", false)};
  EXPECT_EQ(answers[3].find("Injected"), std::string::npos);
  char dir[] = "/tmp/push_http_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string txt = std::string(dir) + "/in.txt", pcap = std::string(dir) + "/in.pcap";
  FILE* f = std::fopen(txt.c_str(), "w");
  for (const auto& a : answers) {
    // An offset of 0000 makes text2pcap begin a new packet, so each answer becomes one packet.
    std::fprintf(f, "0000");
    // unsigned char matters: a negative char would be widened and print as eight hex digits
    // instead of two.
    for (unsigned char c : a) std::fprintf(f, " %02x", c);
    std::fprintf(f, "\n\n");
  }
  std::fclose(f);
  // text2pcap adds TCP headers with ports 4035 and 40000, and tshark is told to read port 4035 as
  // HTTP. Reassembly is off, so each answer must stand alone as a packet. If the first tool fails,
  // the second does not run and the empty output fails the status checks below.
  std::string cmd = "text2pcap -q -T 4035,40000 " + txt + " " + pcap + " >/dev/null 2>&1 && tshark -r " + pcap +
                    " -o tcp.desegment_tcp_streams:FALSE -d tcp.port==4035,http -T fields -e http.response.code"
                    " -e _ws.malformed -e _ws.expert.severity 2>/dev/null";
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[1024];
  size_t n;
  while (p != nullptr && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  if (p != nullptr) pclose(p);
  std::remove(txt.c_str());
  std::remove(pcap.c_str());
  std::remove(dir);
  EXPECT_NE(out.find("204"), std::string::npos) << out;
  EXPECT_NE(out.find("401"), std::string::npos) << out;
  EXPECT_NE(out.find("200"), std::string::npos) << out;
  EXPECT_EQ(out.find("_ws.malformed"), std::string::npos) << out;
  // Severity 8388608 is an error (tshark's PI_ERROR).
  EXPECT_EQ(out.find("8388608"), std::string::npos) << out;
}

}  // namespace
