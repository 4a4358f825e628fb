// The handset booted whole by tools/run-handset with the browser's test
// peers: a browsing session started from the WAP menu goes to the deck
// lighttpd serves ("wap go" with its http: address); the page is shot and
// compared with its golden picture, and lighttpd's access log shows the
// handset's fetch.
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
};

TEST_F(BrowserWebRun, ADeckFromTheWebServerShowsOnTheScreen) {
  const std::string web = e2e::Loopback(e2e::TestNet(), 5);
  extra_ = {"--web-peers", "--web-address", web};
  WaitClock();
  Line("tracetxon WCTR");
  Key(kLeftSoft);
  for (int i = 1; i < 8; ++i) Key(kDown);
  Key(kSelect);
  Key(kSelect);
  Line("wait-in " + dir_.path() + "/stderr MAPI_WCTR_ACTIVATE_HSER_CNF");
  Line("sleep 4.5");
  Line("wap go http://" + web + ":8080/wmlc/index.wmlc");
  Line("sleep 3");
  Shot("e2e_browser_web_deck");
  ASSERT_TRUE(Run()) << out_;
  ASSERT_NE(out_.find("wap go: sent"), std::string::npos) << out_;
  std::ifstream log(dir_.path() + "/state/web/lighttpd-access.log");
  const std::string access((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(access.find("\"GET /wmlc/index.wmlc HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  CompareShots();
}

}  // namespace
