// The handset booted whole by tools/run-handset with the browser's test
// peers: a browsing session started from the WAP menu goes to the deck
// lighttpd serves ("wap go" with its http: address); the page is shot and
// compared with its golden picture, and lighttpd's access log shows the
// handset's fetch. With the proxy set by the debug shell's "browserobj",
// the deck comes through tinyproxy.
#include <fstream>
#include <iterator>
#include <string>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

class BrowserWebRun : public handset_testing::BootedScreensRun {
 protected:
  BrowserWebRun() : BootedScreensRun("e2e-browser-web") {}

  // A browsing session started from the WAP menu.
  void StartSession() {
    WaitClock();
    Line("tracetxon WCTR");
    Key(kLeftSoft);
    for (int i = 1; i < 8; ++i) Key(kDown);
    Key(kSelect);
    Key(kSelect);
    Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
    Line("sleep 4.5");
  }
  std::string Log(const std::string& name) {
    std::ifstream log(dir_.path() + "/state/web/" + name);
    return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
};

TEST_F(BrowserWebRun, ADeckFromTheWebServerShowsOnTheScreen) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  StartSession();
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 3");
  Shot("e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  ASSERT_NE(out_.find("wap go: sent"), std::string::npos) << out_;
  const std::string access = Log("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /wmlc/index.wmlc HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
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
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc?proxied");
  Line("sleep 3");
  Shot("e2e_browser_web_proxied", {}, "e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  EXPECT_NE(out_.find("browserobj set browser:pxlogical..0.port..0.portnbr: ok (0)"), std::string::npos) << out_;
  // The proxy is asked for the absolute URI; the server sees the handset's
  // user agent (which the proxy passes on).
  EXPECT_NE(Log("tinyproxy.log").find("GET http://" + web + ":8080/wmlc/index.wmlc?proxied HTTP/1.1"),
            std::string::npos)
      << Log("tinyproxy.log");
  const std::string access = Log("lighttpd-access.log");
  const size_t line = access.find("\"GET /wmlc/index.wmlc?proxied HTTP/1.1\" 200");
  ASSERT_NE(line, std::string::npos) << access;
  const std::string entry = access.substr(line, access.find('\n', line) - line);
  EXPECT_EQ(entry.find("\"-\" \"-\" \"-\""), std::string::npos) << entry;
  CompareShots();
}

}  // namespace
