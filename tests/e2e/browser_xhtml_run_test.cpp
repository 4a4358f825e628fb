// The handset booted whole by tools/run-handset with the browser's test
// peers: XHTML Mobile pages lighttpd serves under /xhtml/ opened in a
// browsing session ("wap go") and played on the board's keys. The lab page
// shows its heading, list, table, the picture floated right and its form;
// the form's field typed with multi-tap and left with Select, its select
// focused, its checkbox checked and "Send" pressed: the form is posted and
// the reply shows. The link's access key follows it, with the lab page as
// the referer. A page
// with a linked sheet that imports another shows as styled once both
// sheets have come, with its framed paragraph. A long page shows its
// first screen soon after the request and scrolls on. The pages' words
// and links are those lynx -dump reads in them.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/booted_screens_fixture.h"
#include "tests/e2e/e2e_addresses.h"
#include "tests/support/board_keys.h"

namespace {

using namespace handset_testing::board_keys;

// What `lynx` prints for a command line.
std::string Lynx(const std::string& args) {
  std::string out;
  FILE* p = popen(("lynx " + args + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// The words of lynx's dump of a page as the handset shows them: the
// pictures, which lynx shows by their alt texts, and the bullets are left
// out; a field's underscores and a checkbox's brackets are no words; a
// closed select is its option.
std::string ShownWords(const std::string& dump, const std::vector<std::string>& alts) {
  std::istringstream in(dump);
  std::string word, out;
  std::vector<std::string> left = alts;
  while (in >> word) {
    if (word == "*" || word == "[" || word == "]" || word.find_first_not_of('_') == std::string::npos) continue;
    if (!left.empty() && word == left.front()) {
      left.erase(left.begin());
      continue;
    }
    if (word.size() > 2 && word.front() == '[' && word.back() == ']') {
      word = word.substr(1, word.size() - 2);
      word.erase(word.find_last_not_of('_') + 1);
    }
    out += (out.empty() ? "" : " ") + word;
  }
  return out;
}

class BrowserXhtmlRun : public handset_testing::BootedScreensRun {
 protected:
  BrowserXhtmlRun() : BootedScreensRun("e2e-browser-xhtml"), web_(e2e::Loopback(e2e::TestNet(), 5)) {
    extra_ = {"--web-peers", "--web-address", web_};
  }

  // From the idle screen to a browsing session (WAP menu, Browser) showing
  // the page at `path` of the web peers.
  void Open(const std::string& path, const char* pause = "sleep 3") {
    WaitClock();
    StartBrowsing();
    Line("wap go " + Url(path));
    Line(pause);
  }
  std::string Url(const std::string& path) const { return "http://" + web_ + ":8080" + path; }
  std::string ReadLog(const std::string& name) {
    std::ifstream in(dir_.path() + "/state/web/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  const std::string web_;
};

// The page's first screen; Down scrolls to the link and then steps the
// focus through the field, the select and the checkbox.
TEST_F(BrowserXhtmlRun, TheLabPagesFieldTakesKeysAndItsCheckboxIsChecked) {
  Open("/xhtml/index.html");
  Shot("e2e_browser_xhtml_page");
  for (int i = 0; i < 4; ++i) Key(kDown);
  Line("sleep 1");
  Shot("e2e_browser_xhtml_field");
  // Select edits the field, which starts in capitals: "#" twice gives the
  // small letters; "a", committed by the multi-tap timer, then "b".
  Key(kSelect);
  Key(kHash);
  Key(kHash);
  Key("2");
  Line("sleep 2.5");
  Key("2");
  Key("2");
  Line("sleep 2.5");
  // The field's blinking cursor left out.
  Shot("e2e_browser_xhtml_typed", {{0, 84, 72, 24}});
  // Select ends the editing: the focus stays on the field.
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_browser_xhtml_edited");
  // Down leaves the field for the select (its value is not sent: it has
  // no name), and again for the checkbox, which Select checks.
  Key(kDown);
  Line("sleep 1");
  Shot("e2e_browser_xhtml_select");
  Key(kDown);
  Key(kSelect);
  Line("sleep 1");
  Shot("e2e_browser_xhtml_checked");
  // Right steps on to "Send" on the same line.
  Key("f13");
  Line("sleep 1");
  Shot("e2e_browser_xhtml_send");
  // Select on "Send" posts the form to its action; the echo's reply
  // shows.
  Key(kSelect);
  Line("sleep 3");
  Shot("e2e_browser_xhtml_reply");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /xhtml/index.html HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  EXPECT_NE(access.find("\"GET /xhtml/dot.png HTTP/1.1\" 200"), std::string::npos) << access;
  EXPECT_NE(access.find("\"POST /cgi-bin/echo HTTP/1.1\" 200"), std::string::npos) << access;
  EXPECT_NE(ReadLog("lighttpd-error.log").find("form echo: POST /cgi-bin/echo body b'q=ab&c=on'"),
            std::string::npos)
      << ReadLog("lighttpd-error.log");
  CompareShots();
}

// The link's access key "1" follows it from the page's first screen: the
// next page shows.
TEST_F(BrowserXhtmlRun, TheLinksAccessKeyFollowsIt) {
  Open("/xhtml/index.html");
  Key("1");
  Line("sleep 3");
  Shot("e2e_browser_xhtml_next");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  // The request line, status, size and then the Referer: the lab page.
  const size_t get = access.find("\"GET /xhtml/next.html HTTP/1.1\" 200 ");
  ASSERT_NE(get, std::string::npos) << access << "\n" << out_;
  const std::string line = access.substr(get, access.find('\n', get) - get);
  EXPECT_NE(line.find("\"" + Url("/xhtml/index.html") + "\""), std::string::npos) << line;
  CompareShots();
}

// The words of the lab page and the styled page, as their shots show
// them, are those lynx reads in the pages, in the same order; their links
// (the lab page's one, which its access key follows) are lynx's, in order.
TEST(BrowserXhtmlLynx, ThePagesWordsAndLinksAreLynxs) {
  struct Case {
    const char* page;
    std::vector<std::string> alts;
    const char* words;
    std::vector<std::string> links;
  };
  const Case cases[] = {
      {"index.html", {"dot"}, "Lab page Text beside the dot. First Second Wide A B Next page Red Send", {"next.html"}},
      {"styled.html",
       {"dot"},
       "Styled Floated by the sheet. A note in red, in a larger font. Plain text from the imported sheet. "
       "A framed note.",
       {}},
  };
  for (const Case& c : cases) {
    const std::string page = std::string(WEB_SITE_DIR) + "/xhtml/" + c.page;
    EXPECT_EQ(ShownWords(Lynx("-dump -nolist " + page), c.alts), c.words) << c.page;
    const std::string links = Lynx("-dump -listonly " + page);
    std::istringstream in(links);
    std::vector<std::string> refs, expected;
    for (std::string w; in >> w;)
      if (w.find("://") != std::string::npos) refs.push_back(w);
    for (const std::string& l : c.links) expected.push_back("file://" + std::string(WEB_SITE_DIR) + "/xhtml/" + l);
    EXPECT_EQ(refs, expected) << links;
  }
}

// The linked sheet and the sheet it imports, both fetched: colours, the
// larger font and the picture floated right.
TEST_F(BrowserXhtmlRun, AStyledPageShowsItsLinkedAndImportedSheets) {
  Open("/xhtml/styled.html", "sleep 6");
  Shot("e2e_browser_xhtml_styled");
  // The imported sheet's green text below.
  for (int i = 0; i < 3; ++i) Key(kDown);
  Shot("e2e_browser_xhtml_styled_down");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /xhtml/styled.css HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  EXPECT_NE(access.find("\"GET /xhtml/imported.css HTTP/1.1\" 200"), std::string::npos) << access;
  CompareShots();
}

// The long page's first screen a second after the request, and later
// screens after Down keys.
TEST_F(BrowserXhtmlRun, ALongPageShowsItsFirstScreenAtOnceAndScrolls) {
  Open("/gen/long.html", "sleep 1");
  Shot("e2e_browser_xhtml_long_first");
  for (int i = 0; i < 12; ++i) Key(kDown);
  Shot("e2e_browser_xhtml_long_down12");
  for (int i = 0; i < 40; ++i) Key(kDown);
  Shot("e2e_browser_xhtml_long_down52");
  ASSERT_TRUE(Run()) << out_;
  const std::string access = ReadLog("lighttpd-access.log");
  EXPECT_NE(access.find("\"GET /gen/long.html HTTP/1.1\" 200"), std::string::npos) << access << "\n" << out_;
  CompareShots();
}

}  // namespace
