// The handset booted whole by tools/run-handset with the browser's test
// peers: a browsing session started from the WAP menu goes to the deck
// lighttpd serves ("wap go" with its http: address); the page is shot and
// compared with its golden picture, and lighttpd's access log shows the
// handset's fetch. A service loading pushed over SMS (a DELIVER through the
// message centre's control socket) is refused by the device: the handset
// takes the message and fetches nothing. With the proxy set by the debug
// shell's "browserobj", the deck comes through tinyproxy. The deck's form
// sent by its post link shows the echo's reply. With the test CA in a user
// root slot (set by "browserobj dev"), the deck comes over https. A
// Basic-protected deck asks once for the password, which the wallet gives
// after a reset. With lighttpd stopped a deck's address ends on the
// no-response page, whose Retry fetches the deck once lighttpd is back. A
// management session through the provisioned proxy shows its confirmation.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/e2e/multi_tap.h"
#include "tests/support/board_keys.h"
#include "tests/support/run_tool.h"
#include "tests/support/smsc_control.h"

namespace {

using namespace handset_testing::board_keys;

// Sessions of tools/mmc_server through the provisioned proxy, with the
// setting "browser:client.id" first set to "lab-handset": the server
// checks every WBXML reply, and after a watchdog reset the record store
// holds what the session committed and nothing it dropped.
struct ManagementSession {
  const char* script;
  bool confirm;       // its confirmation page shows and is answered
  bool yes;
  const char* kept;   // in the record store after the reset
  const char* dropped;  // never there (none: not checked)
};
const ManagementSession kConfirmYes = {"confirm-yes", true, true, "lab-confirmed", nullptr};
const ManagementSession kConfirmNo = {"confirm-no", true, false, "lab-handset", "lab-denied"};
const ManagementSession kWriteDisconnect = {"write-disconnect", false, false, "lab-handset", "lab-temporary"};

class BrowserWebRun : public handset_testing::BootedScreensRun {
 protected:
  BrowserWebRun() : BootedScreensRun("e2e-browser-web") {}

  // From the idle screen to a browsing session (WAP menu, Browser).
  void StartSession() {
    WaitClock();
    StartBrowsing();
  }
  void OpenBrowser() {
    OpenWap();
    Key(kSelect);
  }
  // A watchdog reset, and a browsing session again once registered.
  void Reboot(bool session) {
    Line("board watchdog reset");
    Line("wait-boot boot: starting handset_app (boot 2)");
    if (!session) {
      Line("sleep 6");
      return;
    }
    Line("wait-count 2 ras send rcf");
    Line("wait-count 2 switch downlink ext=4711");
    Line("sleep 2");
    OpenBrowser();
    Line("sleep 8");
  }
  // The boot address set to the web peers' connectivity document, which is
  // then opened (and maps tinyproxy as the TRUST proxy).
  void Provision(const std::string& web) {
    const std::string doc = "http://" + web + ":8080/prov/lab-proxy.prov";
    Line("browserobj set browser:boot.url " + doc);
    Line("wap go " + doc);
    Line("sleep 4");
  }
  // The test CA, made before the peers start, set as the handset's first
  // user root once it is registered; the run takes the peers at `web`.
  void TrustTheTestCa(const std::string& web) {
    handset_testing::RunTool(dir_.path(), {HANDSET_TOP "/tools/web-peers", "--state", dir_.path() + "/state/web",
                                           "--address", web, "--pki-only"});
    handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", dir_.path() + "/root/data"});
    handset_testing::RunTool(dir_.path(),
                             {"/bin/cp", dir_.path() + "/state/web/pki/ca.der", dir_.path() + "/root/data/lab-ca.der"});
    extra_ = {"--web-peers", "--web-address", web};
    WaitClock();
    Line("browserobj dev tls.x509.rootcert..0 /data/lab-ca.der");
  }
  // One management session (see ManagementSession).
  void Play(const ManagementSession& c) {
    const std::string web = e2e::Loopback(e2e::TestNet(), 5);
    extra_ = {"--web-peers", "--web-address", web};
    StartSession();
    Line("browserobj set browser:client.id lab-handset");
    Provision(web);
    const std::string session = std::string(c.script);
    Line("wap go http://" + web + ":8090/mmc/" + session + "?conflict");
    Line("sleep 4");
    if (c.confirm) {
      Shot("e2e_browser_web_mmc_confirm_" + session, {}, "e2e_browser_web_mmc_confirm");
      // "Yes", the page's first link, has the focus; "No" is the next.
      if (!c.yes) Key(kDown);
      Key(kSelect);
    }
    Line("sleep 5");
    Reboot(false);
    ASSERT_TRUE(Run()) << out_;
    EXPECT_NE(out_.find("browserobj set browser:client.id: ok (0)"), std::string::npos) << out_;
    const std::string proxied = ReadLog("tinyproxy.log");
    EXPECT_NE(proxied.find("GET http://" + web + ":8090/mmc/" + session + "?conflict HTTP/1.1"), std::string::npos)
        << proxied;
    const std::string log = ReadLog("mmc-server.log");
    const size_t first = log.find("session " + session + ": reply to document 1");
    ASSERT_NE(first, std::string::npos) << log << "\n" << out_;
    EXPECT_NE(log.find("  check ok", first), std::string::npos) << log;
    EXPECT_EQ(log.find("check failed"), std::string::npos) << log;
    EXPECT_NE(log.find("session " + session + ": passed"), std::string::npos) << log;
    const std::string records = ReadFile(dir_.path() + "/root/data/wap/records.dat");
    EXPECT_NE(records.find(c.kept), std::string::npos) << c.kept;
    if (c.dropped != nullptr) {
      EXPECT_EQ(records.find(c.dropped), std::string::npos) << c.dropped;
    }
    CompareShots();
  }
  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string ReadLog(const std::string& name) { return ReadFile(dir_.path() + "/state/web/" + name); }
};

// A document compiled by libwbxml2's xml2wbxml; empty when it refused.
std::string Compile(const std::string& dir, const std::string& xml) {
  std::ofstream(dir + "/doc.xml") << xml;
  const std::string cmd = "xml2wbxml -o " + dir + "/doc.wbxml " + dir + "/doc.xml >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(dir + "/doc.wbxml", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A DELIVER from 4799 carrying a WSP push of a compiled SL (content type
// 0x30, application id 2, the browser) to the WAP push port 2948 in 8-bit
// data, as hexadecimal.
std::string SlDeliver(const std::string& sl) {
  std::vector<uint8_t> ud = {0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0, 0x01, 0x06, 0x03, 0xB0, 0xAF, 0x82};
  ud.insert(ud.end(), sl.begin(), sl.end());
  std::vector<uint8_t> t = {0x44, 4, 0x81, 0x74, 0x99, 0x00, 0x04, 0x03, 0x10, 0x40, 0x90, 0x03, 0x00, 0x00};
  t.push_back(static_cast<uint8_t>(ud.size()));
  t.insert(t.end(), ud.begin(), ud.end());
  std::string hex;
  char b[3];
  for (uint8_t v : t) {
    std::snprintf(b, sizeof b, "%02X", v);
    hex += b;
  }
  return hex;
}

TEST_F(BrowserWebRun, ADeckFromTheWebServerShowsOnTheScreen) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 3");
  Shot("e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  ASSERT_NE(out_.find("wap go: sent"), std::string::npos) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /wmlc/index.wmlc HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  CompareShots();
}

TEST_F(BrowserWebRun, AServiceLoadingPushedOverSmsIsRefusedAndFetchesNothing) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  const std::string target = "http://" + web + ":8080/next.wml?pushed=1";
  const std::string sl = Compile(dir_.path(), "<?xml version=\"1.0\"?>\n<!DOCTYPE sl PUBLIC \"-//WAPFORUM//DTD SL 1.0//EN\" "
                                              "\"http://www.wapforum.org/DTD/sl.dtd\">\n<sl href=\"" + target +
                                              "\" action=\"execute-high\"/>\n");
  ASSERT_FALSE(sl.empty());
  ASSERT_LE(sl.size(), 120u);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wait smsc deliver to=4711");
  Line("sleep 2");
  Line("sms_ack");
  Line("wait smsc receive_rsp from=4711 result=0");
  Line("sleep 4");
  // The DELIVER once the session is up.
  std::atomic<bool> done{false};
  std::string answer;
  std::thread injector([&] {
    for (int i = 0; i < 1800 && !done; ++i) {
      if (ReadFile(dir_.path() + "/stderr").find("MAPI_WCTR_ACTIVATE_HSER_CNF") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(5));
        answer = handset_testing::SmscControl(dir_.path() + "/state/smsc.sock", "deliver 4711 " + SlDeliver(sl));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool ran = Run();
  done = true;
  injector.join();
  const std::string centre = ReadFile(dir_.path() + "/state/call-server.log");
  ASSERT_TRUE(ran) << out_ << "\ncontrol: " << answer << "\n" << centre;
  EXPECT_EQ(answer, "ok\n") << out_;
  EXPECT_NE(centre.find("smsc receive_rsp from=4711 result=0"), std::string::npos) << centre;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_EQ(access.find("pushed=1"), std::string::npos) << access;
  const std::string proxied = ReadLog("tinyproxy.log");
  EXPECT_EQ(proxied.find("pushed=1"), std::string::npos) << proxied;
}

// The boot address set to the web peers' connectivity document naming
// tinyproxy: opening it maps the document (fetched directly, as no proxy
// is set yet), and the next deck goes through the provisioned proxy.
TEST_F(BrowserWebRun, TheBootAddressDocumentProvisionsTheProxyTheNextDeckTakes) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Provision(web);
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc?provisioned");
  Line("sleep 3");
  Shot("e2e_browser_web_provisioned", {}, "e2e_browser_web_deck");
  // The WAP control's proxy objects, built again at the start, leave the
  // provisioned proxy in place.
  Reboot(true);
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc?rebooted");
  Line("sleep 3");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(out_.find("browserobj set browser:boot.url: ok (0)"), std::string::npos) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /prov/lab-proxy.prov HTTP/1.1\" 200"), std::string::npos) << access;
  const std::string proxied = ReadLog("tinyproxy.log");
  EXPECT_EQ(proxied.find("/prov/lab-proxy.prov"), std::string::npos) << proxied;
  EXPECT_NE(proxied.find("GET http://" + web + ":8080/wmlc/index.wmlc?provisioned HTTP/1.1"), std::string::npos)
      << proxied << "\n" << out_;
  EXPECT_NE(proxied.find("GET http://" + web + ":8080/wmlc/index.wmlc?rebooted HTTP/1.1"), std::string::npos)
      << proxied << "\n" << access << "\n" << out_;
  CompareShots();
}

TEST_F(BrowserWebRun, WithTheProxySetByBrowserobjTheDeckComesThroughTinyproxy) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  const std::string px = "browserobj set browser:pxlogical..0.";
  Line(px + "proxy-id labproxy");
  Line(px + "pxphysical..0.physical-proxy-id labproxy0");
  Line(px + "pxphysical..0.pxaddr " + web);
  Line(px + "pxphysical..0.pxaddrtype IPV4");
  Line(px + "pxphysical..0.to-napid..0 INTERNET");
  Line(px + "port..0.portnbr 8888");
  Line(px + "port..0.service..0 HTTP");
  // The device's profile address, named in every request.
  const std::string profile = "http://" + web + ":8080/uaprof.xml";
  handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", dir_.path() + "/root/data"});
  {
    std::ofstream(dir_.path() + "/root/data/uaprof-url") << profile;
  }
  Line("browserobj dev uaprof..0.url /data/uaprof-url");
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc?proxied");
  Line("sleep 3");
  Shot("e2e_browser_web_proxied", {}, "e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(out_.find("browserobj set browser:pxlogical..0.port..0.portnbr: ok (0)"), std::string::npos) << out_;
  // The proxy is asked for the absolute URI; the server sees the handset's
  // user agent and its profile's address (which the proxy passes on).
  EXPECT_NE(ReadLog("tinyproxy.log").find("GET http://" + web + ":8080/wmlc/index.wmlc?proxied HTTP/1.1"),
            std::string::npos)
      << ReadLog("tinyproxy.log");
  const std::string access = ReadLog("lighttpd-access.log");
  const size_t line = access.find("\"GET /wmlc/index.wmlc?proxied HTTP/1.1\" 200");
  ASSERT_NE(line, std::string::npos) << access;
  const std::string entry = access.substr(line, access.find('\n', line) - line);
  EXPECT_EQ(entry.find("\"-\" \"-\" \"-\""), std::string::npos) << entry;
  EXPECT_NE(entry.find("\"\\\"" + profile + "\\\"\""), std::string::npos) << entry;
  CompareShots();
}

// The deck's "Send" link (its go posts the postfields, the query's
// variable filled in): the echo's reply shows, and the echo wrote the body
// it was given into lighttpd's error log.
TEST_F(BrowserWebRun, TheDecksFormPostedShowsTheReply) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 3");
  // Past the link, the field and the option to "Send".
  for (int i = 0; i < 4; ++i) Key(kDown);
  Key(kSelect);
  Line("sleep 3");
  Shot("e2e_browser_web_form_reply");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"POST /cgi-bin/echo HTTP/1.1\" 200"), std::string::npos) << access;
  EXPECT_NE(ReadLog("lighttpd-error.log").find("form echo: POST /cgi-bin/echo body b'q=ab&c='"), std::string::npos)
      << ReadLog("lighttpd-error.log");
  CompareShots();
}

// The test CA, made before the peers start, set as the handset's first user
// root by "browserobj dev" before the browser starts: the deck served with
// the CA's certificate for the peers' address shows over https, and the
// slot keeps the CA's DER bytes.
TEST_F(BrowserWebRun, AnHttpsDeckSignedByTheTestCaAppears) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  TrustTheTestCa(web);
  ASSERT_FALSE(HasFailure());
  StartSession();
  Line("wap go https://" + web + ":8443/wmlc/index.wmlc?secure");
  Line("sleep 4");
  Shot("e2e_browser_web_secure", {}, "e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(out_.find("browserobj dev tls.x509.rootcert..0: "), std::string::npos) << out_;
  EXPECT_NE(out_.find(" bytes, ok (0)"), std::string::npos) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /wmlc/index.wmlc?secure HTTP/1.1\" 200"), std::string::npos) << access;
  EXPECT_EQ(ReadFile(dir_.path() + "/root/phone/wap/rootcerts/0.der"), ReadFile(dir_.path() + "/state/web/pki/ca.der"));
  CompareShots();
}

// A link of an https deck to a plain http address asks first: the dialog
// deck's confirmation with the secure-page message. "No" (the right soft
// key) keeps the secure deck and fetches nothing; asked again, "Yes" (the
// left one) goes on to the plain deck.
TEST_F(BrowserWebRun, AnHttpsDecksLinkToAPlainAddressAsksFirst) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  TrustTheTestCa(web);
  ASSERT_FALSE(HasFailure());
  StartSession();
  Line("wap go https://" + web + ":8443/wmlc/leave.wmlc");
  Line("sleep 4");
  Shot("e2e_browser_web_leave");
  Key(kSelect);
  Line("sleep 3");
  Shot("e2e_browser_web_leave_asks");
  Key(kEnd);
  Line("sleep 3");
  Shot("e2e_browser_web_leave_no", {}, "e2e_browser_web_leave");
  Key(kSelect);
  Line("sleep 3");
  Shot("e2e_browser_web_leave_asks_again", {}, "e2e_browser_web_leave_asks");
  Key(kLeftSoft);
  Line("sleep 4");
  Shot("e2e_browser_web_leave_yes", {}, "e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /wmlc/leave.wmlc HTTP/1.1\" 200"), std::string::npos) << access;
  // The plain deck fetched once, after the Yes.
  const std::string fetch = "\"GET /wmlc/index.wmlc?plain HTTP/1.1\" 200";
  const size_t plain = access.find(fetch);
  EXPECT_NE(plain, std::string::npos) << access;
  if (plain != std::string::npos) {
    EXPECT_EQ(access.find(fetch, plain + fetch.size()), std::string::npos) << access;
  }
  CompareShots();
}

// The peers' listener whose certificate, signed by the test CA, names
// another host: the handshake is refused and the certificate error page
// says why, and says it again after "Retry". The server logs no fetch.
TEST_F(BrowserWebRun, AWrongHostHttpsDeckShowsTheCertificateErrorPage) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  TrustTheTestCa(web);
  ASSERT_FALSE(HasFailure());
  StartSession();
  Line("wap go https://" + web + ":8445/wmlc/index.wmlc?other");
  Line("sleep 4");
  Shot("e2e_browser_web_wrong_host", {});
  // "Retry": the request is refused again, the same page.
  Key(kLeftSoft);
  Line("sleep 4");
  Shot("e2e_browser_web_wrong_host_retried", {}, "e2e_browser_web_wrong_host");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_EQ(access.find("index.wmlc?other"), std::string::npos) << access;
  CompareShots();
}

// A deck behind Basic authentication: the server's 401 opens the password
// page, which names the realm; the access log shows the one refused fetch.
TEST_F(BrowserWebRun, ABasicProtectedDeckAsksForThePassword) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wap go http://" + web + ":8080/basic/index.wml");
  Line("sleep 4");
  Shot("e2e_browser_web_password", {});
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /basic/index.wml HTTP/1.1\" 401"), std::string::npos) << access;
  CompareShots();
}

// A deck whose server is down: lighttpd stopped by its pid, the address
// ends on the no-response page (a refused connection: the server is not
// responding). lighttpd started again with the peers' own settings, the
// page's "Retry" sends the request again and the deck shows; the access
// log holds the one fetch.
TEST_F(BrowserWebRun, ADeckWhoseServerIsDownShowsTheErrorPageAndRetryFetchesIt) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wait-in " + dir_.path() + "/lighttpd-stopped stopped");
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 4");
  Shot("e2e_browser_web_server_down");
  Line("wait-in " + dir_.path() + "/lighttpd-started started");
  // Retry.
  Key(kLeftSoft);
  Line("sleep 4");
  Shot("e2e_browser_web_server_back", {}, "e2e_browser_web_deck");
  std::atomic<bool> done{false};
  pid_t again = -1;
  std::thread peers([&] {
    const std::string state = dir_.path() + "/state/web";
    auto waitFor = [&](const std::string& path) {
      for (int i = 0; i < 3000 && !done; ++i) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    };
    if (!waitFor(state + "/ready")) return;
    const long pid = std::strtol(ReadLog("lighttpd.pid").c_str(), nullptr, 10);
    if (pid <= 1) return;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    for (int j = 0; j < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++j)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream(dir_.path() + "/lighttpd-stopped") << "stopped\n";
    if (!waitFor(dir_.path() + "/e2e_browser_web_server_down.png")) return;
    // The peers' script has stopped the others once lighttpd went; the
    // same settings bring lighttpd back on its ports.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string conf = state + "/lighttpd.conf";
    char* const argv[] = {const_cast<char*>("lighttpd"), const_cast<char*>("-D"), const_cast<char*>("-f"),
                          const_cast<char*>(conf.c_str()), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&again, "/usr/sbin/lighttpd", &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
      again = -1;
      return;
    }
    for (int i = 0; i < 100 && !done; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(8080);
      ::inet_pton(AF_INET, web.c_str(), &to.sin_addr);
      const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
      ::close(fd);
      if (up) {
        std::ofstream(dir_.path() + "/lighttpd-started") << "started\n";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const bool ran = Run();
  done = true;
  peers.join();
  if (again > 0) {
    ::kill(again, SIGTERM);
    ::waitpid(again, nullptr, 0);
  }
  ASSERT_TRUE(ran) << out_;
  ASSERT_GT(again, 0) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  const std::string fetch = "\"GET /wmlc/index.wmlc HTTP/1.1\" 200";
  const size_t first = access.find(fetch);
  EXPECT_NE(first, std::string::npos) << access << "\n" << out_;
  if (first != std::string::npos) {
    EXPECT_EQ(access.find(fetch, first + fetch.size()), std::string::npos) << access;
  }
  CompareShots();
}

// The password field's blinking cursor after the typed password.
const std::vector<look_testing::MaskRect> kPasswordCursor = {{102, 88, 3, 18}};

// Every file under `dir` holding `text`, one a line.
std::string FilesHolding(const std::string& dir, const std::string& text) {
  std::string found;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.find(text) != std::string::npos) found += it->path().string() + "\n";
  }
  return found;
}

// The password asked once: the user name and password typed on the keys
// into the password page, whose OK sends the request again with the Basic
// credentials (lighttpd's access log names the user) and shows the deck,
// which sets a cookie. The browser closed and the handset reset, another
// deck of the realm is fetched with the wallet's credentials, nothing
// asked, and the cookie sent back; with lighttpd stopped the first deck
// shows from the cache. Neither the password nor the Basic credentials are
// in the run's output or in any file under the root folder.
TEST_F(BrowserWebRun, ABasicProtectedDeckAsksOnceAndTheWalletAnswersAfterAReboot) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  const std::string password = "walnut";
  handset_testing::RunTool(dir_.path(), {"/bin/mkdir", "-p", dir_.path() + "/state/web"});
  {
    std::ofstream(dir_.path() + "/state/web/password") << password << "\n";
  }
  ::chmod((dir_.path() + "/state/web/password").c_str(), 0600);
  extra_ = {"--web-peers", "--web-address", web};
  const std::string base = "http://" + web + ":8080/basic/";
  StartSession();
  Line("wap go " + base + "index.wml");
  Line("sleep 4");
  Shot("e2e_browser_web_password_asked", {}, "e2e_browser_web_password");
  // Select edits the user name field, "#" twice gives the small letters;
  // the down key goes on to the password field.
  Key(kSelect);
  Key(kHash);
  Key(kHash);
  for (const std::string& key : e2e::MultiTapKeys("tester")) Key(key.c_str());
  Line("sleep 2.5");
  Key(kDown);
  Key(kSelect);
  Key(kHash);
  Key(kHash);
  for (const std::string& key : e2e::MultiTapKeys(password)) Key(key.c_str());
  Line("sleep 2.5");
  Shot("e2e_browser_web_password_typed", kPasswordCursor);
  // OK.
  Key(kLeftSoft);
  Line("sleep 4");
  Shot("e2e_browser_web_basic_deck");
  // The power key closes the browser, which keeps its cookies and cache.
  Key("power");
  Line("sleep 3");
  Reboot(true);
  Line("wap go " + base + "next.wml");
  Line("sleep 4");
  Shot("e2e_browser_web_basic_next");
  Line("wait-in " + dir_.path() + "/lighttpd-stopped stopped");
  Line("wap go " + base + "index.wml");
  Line("sleep 4");
  Shot("e2e_browser_web_basic_cached", {}, "e2e_browser_web_basic_deck");
  // lighttpd stopped by its pid once the second deck is shot.
  std::atomic<bool> done{false};
  bool stopped = false;
  std::thread stopper([&] {
    for (int i = 0; i < 3000 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      struct stat st {};
      if (::stat((dir_.path() + "/e2e_browser_web_basic_next.png").c_str(), &st) != 0) continue;
      const long pid = std::strtol(ReadLog("lighttpd.pid").c_str(), nullptr, 10);
      if (pid <= 1) return;
      ::kill(static_cast<pid_t>(pid), SIGTERM);
      for (int j = 0; j < 100 && ::kill(static_cast<pid_t>(pid), 0) == 0; ++j)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      stopped = true;
      std::ofstream(dir_.path() + "/lighttpd-stopped") << "stopped\n";
      return;
    }
  });
  const bool ran = Run();
  done = true;
  stopper.join();
  ASSERT_TRUE(ran) << out_;
  EXPECT_TRUE(stopped);
  // Each deck refused once without credentials, then given to "tester";
  // the second with the first one's cookie. Nothing came after the stop.
  const std::string access = ReadLog("lighttpd-access.log");
  const size_t asked = access.find("\"GET /basic/index.wml HTTP/1.1\" 401");
  ASSERT_NE(asked, std::string::npos) << access;
  const size_t given = access.find("\"GET /basic/index.wml HTTP/1.1\" 200", asked);
  ASSERT_NE(given, std::string::npos) << access;
  EXPECT_NE(access.find("\" tester\n", given), std::string::npos) << access;
  const size_t next = access.find("\"GET /basic/next.wml HTTP/1.1\" 401", given);
  ASSERT_NE(next, std::string::npos) << access;
  const size_t answered = access.find("\"GET /basic/next.wml HTTP/1.1\" 200", next);
  ASSERT_NE(answered, std::string::npos) << access;
  const size_t end = access.find('\n', answered);
  ASSERT_NE(end, std::string::npos) << access;
  const std::string entry = access.substr(answered, end - answered);
  EXPECT_NE(entry.find("\"lab=basic\" tester"), std::string::npos) << entry;
  EXPECT_EQ(access.find("GET /basic/", end), std::string::npos) << access;
  // Base64 of "tester:walnut".
  for (const std::string& secret : {password, std::string("dGVzdGVyOndhbG51dA")}) {
    EXPECT_EQ(FilesHolding(dir_.path() + "/root", secret), "") << secret;
    EXPECT_EQ(out_.find(secret), std::string::npos) << secret;
  }
  CompareShots();
}

}  // namespace

// Yes lets the document go on and its commit keeps the setting.
TEST_F(BrowserWebRun, AManagementSessionsConfirmationYesCommitsTheSetting) { Play(kConfirmYes); }
// No answers "UserDenied" and aborts the rest: nothing is written.
TEST_F(BrowserWebRun, AManagementSessionsConfirmationNoWritesNothing) { Play(kConfirmNo); }
// A write then "disconnect": the next session reads the old value, and the
// record store never holds the new one.
TEST_F(BrowserWebRun, AManagementSessionsWriteThenDisconnectIsReverted) { Play(kWriteDisconnect); }
