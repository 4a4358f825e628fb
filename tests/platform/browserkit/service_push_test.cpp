#include "platform/browserkit/service_push.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kSiHead[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/si.dtd\">\n";
const char kSlHead[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE sl PUBLIC \"-//WAPFORUM//DTD SL 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/sl.dtd\">\n";

// The document compiled by libwbxml2's xml2wbxml (with and without a string table).
std::vector<uint8_t> Compile(const std::string& xml, bool table) {
  char dir[] = "/tmp/service_push_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  std::ofstream(in) << xml;
  const std::string cmd = "xml2wbxml " + std::string(table ? "" : "-n ") + "-o " + out + " " + in + " >/dev/null 2>&1";
  std::vector<uint8_t> bytes;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(dir);
  return bytes;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ServicePush, SiReadAlikeAsTextAndCompiled) {
  struct Case {
    const char* body;
    SiAction action;
    const char* href;
    const char* id;
    const char* text;
    int64_t created, expires;
  };
  const Case cases[] = {
      {"<si><indication href=\"http://www.acme.com/news\" si-id=\"n1\" created=\"1999-06-25T15:23:15Z\" "
       "si-expires=\"2030-01-01T00:00:00Z\" action=\"signal-high\">You have news</indication></si>",
       SiAction::kSignalHigh, "http://www.acme.com/news", "n1", "You have news", 930324195, 1893456000},
      {"<si><indication href=\"https://mail.example.org/in?x=1&amp;y=2\">Mail &amp; more</indication>"
       "<info><item class=\"x\">extra</item></info></si>",
       SiAction::kSignalMedium, "https://mail.example.org/in?x=1&y=2", "", "Mail & more", 0, 0},
      {"<si><indication si-id=\"n1\" action=\"delete\"/></si>", SiAction::kDelete, "", "n1", "", 0, 0},
      {"<si><indication href=\"http://x.net/\" action=\"signal-none\" created=\"2001-02-03T04:05:00Z\">"
       "</indication></si>",
       SiAction::kSignalNone, "http://x.net/", "", "", 981173100, 0},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(kSiHead) + c.body;
    SiDocument text;
    ASSERT_TRUE(SiParse(Bytes(xml), xml.size(), false, &text)) << c.body;
    for (bool table : {true, false}) {
      const std::vector<uint8_t> wbxml = Compile(xml, table);
      ASSERT_FALSE(wbxml.empty()) << c.body;
      SiDocument compiled;
      ASSERT_TRUE(SiParse(wbxml.data(), wbxml.size(), true, &compiled)) << c.body;
      for (const SiDocument* d : {&text, &compiled}) {
        EXPECT_EQ(d->action, c.action) << c.body;
        EXPECT_EQ(d->href, c.href) << c.body;
        EXPECT_EQ(d->siId, c.id) << c.body;
        EXPECT_EQ(d->text, c.text) << c.body;
        EXPECT_EQ(d->created, c.created) << c.body;
        EXPECT_EQ(d->expires, c.expires) << c.body;
      }
    }
  }
}

TEST(ServicePush, SlReadAlikeAsTextAndCompiled) {
  struct Case {
    const char* body;
    const char* href;
    char urgency;
  };
  const Case cases[] = {
      {"<sl href=\"https://www.acme.org/x\" action=\"execute-high\"/>", "https://www.acme.org/x", 'H'},
      {"<sl href=\"http://www.acme.edu/\"/>", "http://www.acme.edu/", 'L'},
      {"<sl href=\"http://a.b/c.wml\" action=\"cache\"/>", "http://a.b/c.wml", 'C'},
      {"<sl href=\"wtai://wp/mc;4711\" action=\"execute-low\"/>", "wtai://wp/mc;4711", 'L'},
  };
  for (const Case& c : cases) {
    const std::string xml = std::string(kSlHead) + c.body;
    SlDocument text;
    ASSERT_TRUE(SlParse(Bytes(xml), xml.size(), false, &text)) << c.body;
    const std::vector<uint8_t> wbxml = Compile(xml, true);
    SlDocument compiled;
    ASSERT_TRUE(SlParse(wbxml.data(), wbxml.size(), true, &compiled)) << c.body;
    for (const SlDocument* d : {&text, &compiled}) {
      EXPECT_EQ(d->href, c.href);
      EXPECT_EQ(d->urgency, c.urgency);
    }
  }
}

TEST(ServicePush, MalformedDocumentsAreRefused) {
  const char* const badSi[] = {
      "<si><indication action=\"signal-loud\">x</indication></si>",
      "<si><indication created=\"1999-06-25\">x</indication></si>",
      "<si><indication colour=\"red\">x</indication></si>",
      "<sl href=\"http://x/\"/>",
      "<si><info/></si>",
      "<si><indication>unclosed</si>",
  };
  for (const char* body : badSi) {
    const std::string xml = std::string(kSiHead) + body;
    SiDocument d;
    EXPECT_FALSE(SiParse(Bytes(xml), xml.size(), false, &d)) << body;
  }
  const char* const badSl[] = {"<sl action=\"execute-high\"/>", "<sl href=\"http://x/\" action=\"later\"/>",
                               "<si><indication href=\"http://x/\"/></si>"};
  for (const char* body : badSl) {
    const std::string xml = std::string(kSlHead) + body;
    SlDocument d;
    EXPECT_FALSE(SlParse(Bytes(xml), xml.size(), false, &d)) << body;
  }
  // No external entity is read and no network is used.
  const std::string xxe =
      "<?xml version=\"1.0\"?><!DOCTYPE si [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
      "<si><indication href=\"http://x/\">&e;</indication></si>";
  SiDocument d;
  if (SiParse(Bytes(xxe), xxe.size(), false, &d)) {
    EXPECT_EQ(d.text, "");
  }
  // Compiled: every cut of a good document is refused or read whole.
  const std::vector<uint8_t> good = Compile(std::string(kSiHead) + "<si><indication href=\"http://www.acme.com/n\" "
                                            "created=\"1999-06-25T15:23:15Z\">News</indication></si>", true);
  ASSERT_FALSE(good.empty());
  for (size_t n = 0; n < good.size(); ++n) {
    SiDocument cut;
    EXPECT_FALSE(SiParse(good.data(), n, true, &cut)) << n;
  }
  // A date byte that is not two decimal digits.
  std::vector<uint8_t> badDate = good;
  for (size_t i = 0; i + 1 < badDate.size(); ++i) {
    if (badDate[i] == 0x19 && badDate[i + 1] == 0x99) badDate[i + 1] = 0x9A;
  }
  EXPECT_FALSE(SiParse(badDate.data(), badDate.size(), true, &d));
}

}  // namespace
