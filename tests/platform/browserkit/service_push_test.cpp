/*
 * Checks the parsers for SI and SL documents, which arrive either as XML text or compiled to
 * WBXML, and the token tables behind the compiled form. Outside tools act as the judge:
 * libwbxml2's programs compile and decode through temporary files, and tshark's dissector gives a
 * second reading. Some tests parse the same document in both forms and compare the fields; others
 * build WBXML by hand from the tables and compare the tools' reading with the names there. A tool
 * that cannot run gives an empty result, which the tests then report as a failure.
 */
#include "platform/browserkit/service_push.h"

#include <gtest/gtest.h>

#include "platform/browserkit/service_push_tokens.h"
#include "tests/support/tshark_wbxml.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The document type names the language, by which the compiler can choose the matching token
// tables.
const char kSiHead[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/si.dtd\">\n";
const char kSlHead[] =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE sl PUBLIC \"-//WAPFORUM//DTD SL 1.0//EN\" "
    "\"http://www.wapforum.org/DTD/sl.dtd\">\n";

// The document compiled by libwbxml2's xml2wbxml (with and without a string table).
std::vector<uint8_t> Compile(const std::string& xml, bool table) {
  // mkdtemp writes the chosen name over the X's, so this must be an array of its own and not a
  // pointer to a literal. Each call gets a new directory, so runs side by side do not meet.
  char dir[] = "/tmp/service_push_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the command reads it.
  std::ofstream(in) << xml;
  const std::string cmd = "xml2wbxml " + std::string(table ? "" : "-n ") + "-o " + out + " " + in + " >/dev/null 2>&1";
  std::vector<uint8_t> bytes;
  // Any other exit status leaves bytes empty, which is how callers learn of the failure.
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // A directory can be removed only when empty, so the two files go first.
  std::remove(dir);
  return bytes;
}

// Gives a view of the string's own bytes without a copy; the string must live as long as the
// pointer is used.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(ServicePush, SiReadAlikeAsTextAndCompiled) {
  struct Case {
    const char* body;
    SiAction action;
    const char* href;
    const char* id;
    const char* text;
    // Seconds since 1970 in UTC, with 0 for a date not given. For 2001-02-03T04:05:00Z, the year
    // starts at 978307200; 33 days add 2851200 and 4 hours 5 minutes add 14700, which makes
    // 981173100.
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
  // Each case is read three times: as text, compiled with a string table and compiled without. A
  // missing action must come out as medium, and "&amp;" as a plain "&" in both address and text.
  for (const Case& c : cases) {
    const std::string xml = std::string(kSiHead) + c.body;
    SiDocument text;
    ASSERT_TRUE(SiParse(Bytes(xml), xml.size(), false, &text)) << c.body;
    // The two compiled forms may hold the same string as a reference into the table or written in
    // place, so the parser has to handle both.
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
    // One letter for the action: H for execute-high, L for execute-low and C for cache. A document
    // without an action reads as L.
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
  // Each body breaks one rule: an unknown action, a date without its time, an unknown attribute,
  // the other language's root, no indication at all, and tags that do not close in order.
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
  // An address is required here, whereas an SI document may go without one, as the delete case
  // above does.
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
  // Refusing the document and reading it with the entity left out are both accepted; only text
  // taken from the named file fails.
  if (SiParse(Bytes(xxe), xxe.size(), false, &d)) {
    EXPECT_EQ(d.text, "");
  }
  // Compiled: every cut of a good document is refused or read whole.
  const std::vector<uint8_t> good = Compile(std::string(kSiHead) + "<si><indication href=\"http://www.acme.com/n\" "
                                            "created=\"1999-06-25T15:23:15Z\">News</indication></si>", true);
  ASSERT_FALSE(good.empty());
  // Starts with no bytes at all and stops one short of the whole, so every proper prefix must be
  // refused, wherever in a token, string or date it ends.
  for (size_t n = 0; n < good.size(); ++n) {
    SiDocument cut;
    EXPECT_FALSE(SiParse(good.data(), n, true, &cut)) << n;
  }
  // A date byte that is not two decimal digits.
  std::vector<uint8_t> badDate = good;
  // Dates are packed two decimal digits to a byte, so 1999 is 0x19 0x99. Changing the second byte
  // to 0x9A puts ten in its low half, which is no digit. If the pair were not found, the document
  // would stay good and the check below would fail.
  for (size_t i = 0; i + 1 < badDate.size(); ++i) {
    if (badDate[i] == 0x19 && badDate[i + 1] == 0x99) badDate[i + 1] = 0x9A;
  }
  EXPECT_FALSE(SiParse(badDate.data(), badDate.size(), true, &d));
}


// libwbxml2's wbxml2xml decoding of a compiled document.
std::string Decompile(const std::string& wbxml) {
  char dir[] = "/tmp/service_push_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.wbxml", out = std::string(dir) + "/out.xml";
  std::ofstream(in, std::ios::binary) << wbxml;
  std::string xml;
  if (std::system(("wbxml2xml -o " + out + " " + in + " >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream f(out);
    xml.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(dir);
  return xml;
}

// tshark's WBXML dissector over the document carried in an HTTP response:
// the right-hand column of its tag and attribute lines, blanks dropped.
std::vector<std::string> TsharkLines(const std::string& wbxml, const char* type) {
  std::vector<std::string> out;
  for (const std::string& line : handset_testing::TsharkWbxmlLines(wbxml, type)) {
    // Keeps only the lines for tags, attribute starts and attribute values; the dissector's other
    // lines have no counterpart in the tables.
    if (line.find("Known attrStart") == std::string::npos && line.find("Known attrValue") == std::string::npos &&
        line.find("| Tag ") == std::string::npos)
      continue;
    // The readable text is what follows the last bar of the line.
    std::string text = line.substr(line.rfind('|') + 1), clean;
    for (char c : text) {
      if (c != ' ' && c != '\n') clean += c;
    }
    // Added after the blanks are dropped, so the one in "value " stays. It keeps a value token
    // apart from an attribute start with the same text.
    if (line.find("Known attrValue") != std::string::npos) clean = "value " + clean;
    out.push_back(clean);
  }
  return out;
}

using service_push_tokens::AttrStart;
using service_push_tokens::ValueToken;

// A document of every attribute start (each with a one-character string,
// dates with one opaque date) and every value token, in the element that
// carries them.
template <size_t N, size_t M>
std::string EveryToken(uint8_t publicId, const std::string& open, const AttrStart (&starts)[N],
                       const ValueToken (&values)[M], const std::string& close) {
  // The WBXML header: version, public identifier, character set and a string table of length 0, so
  // every string has to be written in place.
  std::string b{'\x03', static_cast<char>(publicId), '\x6a', '\x00'};
  b += open;
  for (const AttrStart& a : starts) {
    b += static_cast<char>(a.token);
    if (std::string(a.name) == "created" || std::string(a.name) == "si-expires") {
      // The length is given because the bytes are not text. After the opaque marker and its length
      // of 7 come the date's packed digits: 20 01 02 03 04 05 06 is 2001-02-03T04:05:06.
      b += std::string("\xc3\x07\x20\x01\x02\x03\x04\x05\x06", 9);
    } else {
      // An inline string of one character. Its closing zero byte is part of the data, and without
      // the explicit length the constructor would stop before it.
      b += std::string("\x03x\x00", 3);
    }
  }
  // Value tokens need an attribute to stand in, so one more href start without a prefix is written
  // first. Its token differs between the languages, and the first row of the table tells which one
  // this is.
  b += static_cast<char>(starts[0].token == 0x05 && std::string(starts[0].prefix) == "execute-low" ? 0x08 : 0x0B);
  for (const ValueToken& v : values) b += static_cast<char>(v.token);
  // The end token closes the attribute list; the elements themselves are closed by what the caller
  // passes.
  b += "\x01" + close;
  return b;
}

template <size_t N, size_t M>
std::vector<std::string> OurTexts(const AttrStart (&starts)[N], const ValueToken (&values)[M]) {
  std::vector<std::string> out;
  for (const AttrStart& a : starts) {
    const std::string name(a.name), prefix(a.prefix);
    out.push_back(prefix.empty() ? name + "=" : name + "='" + prefix + "'");
  }
  out.push_back("href=");
  for (const ValueToken& v : values) out.push_back("value '" + std::string(v.text) + "'");
  return out;
}

std::vector<std::string> Without(std::vector<std::string> lines, const std::vector<std::string>& tags) {
  std::vector<std::string> rest;
  for (const std::string& l : lines) {
    bool tag = false;
    // rfind from position 0 can match only there, so this asks whether the line begins with the
    // tag.
    for (const std::string& t : tags) tag = tag || l.rfind(t, 0) == 0;
    if (!tag && l != ">") rest.push_back(l);
  }
  return rest;
}

// Our code pages against tshark's WBXML dissector: every tag, attribute
// start and value token reads as the same text.
TEST(ServicePush, CodePagesAsTsharkReadsThem) {
  using namespace service_push_tokens;
  // In a WBXML tag byte, 0x40 marks content and 0x80 attributes. So 0x45 opens an element with
  // content, 0xC6 one inside it with both, and the two end tokens at the close finish them.
  const std::string si = EveryToken(0x05, "\x45\xc6", kSiAttrs, kSiValues, "\x01\x01");
  std::vector<std::string> seen = TsharkLines(si, "application/vnd.wap.sic");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "<si>");
  EXPECT_EQ(seen[1], "<indication");
  EXPECT_EQ(Without(seen, {"<", "</"}), OurTexts(kSiAttrs, kSiValues));

  // 0x85 has attributes but no content, so the element ends with its attribute list and nothing is
  // left to close.
  const std::string sl = EveryToken(0x06, "\x85", kSlAttrs, kSlValues, "");
  seen = TsharkLines(sl, "application/vnd.wap.slc");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "<sl");
  EXPECT_EQ(Without(seen, {"<", "</", "/>"}), OurTexts(kSlAttrs, kSlValues));
}

// Each attribute start in a document of its own, decoded by wbxml2xml, reads
// as our name and prefix; and the test documents compiled by xml2wbxml read
// the same compiled and as wbxml2xml decodes them.
TEST(ServicePush, AttributeStartsAsWbxml2xmlDecodesThem) {
  using namespace service_push_tokens;
  struct Lang {
    uint8_t publicId;
    // The two tables differ in length and so in type; a pointer with a count lets one loop walk
    // both.
    const AttrStart* starts;
    size_t count;
    std::string open, close;
  };
  const Lang langs[] = {
      {0x05, kSiAttrs, std::size(kSiAttrs), "\x45\xc6", "\x01\x01"},
      {0x06, kSlAttrs, std::size(kSlAttrs), "\x85", ""},
  };
  for (const Lang& lang : langs) {
    // One document for each start, because several starts share an attribute name and XML does not
    // allow a name twice in one element.
    for (size_t i = 0; i < lang.count; ++i) {
      const AttrStart& a = lang.starts[i];
      const bool date = std::string(a.name) == "created" || std::string(a.name) == "si-expires";
      std::string doc{'\x03', static_cast<char>(lang.publicId), '\x6a', '\x00'};
      doc += lang.open + static_cast<char>(a.token) +
             (date ? std::string("\xc3\x07\x20\x01\x02\x03\x04\x05\x06", 9) : std::string("\x03x\x00", 3)) + "\x01" +
             lang.close;
      const std::string xml = Decompile(doc);
      // The blank in front keeps the name from matching the tail of a longer attribute name.
      const std::string key = std::string(" ") + a.name + "=\"";
      const size_t at = xml.find(key);
      // Must stop the test when the attribute is missing, since the position is used for
      // arithmetic just below.
      ASSERT_NE(at, std::string::npos) << a.name << " " << xml;
      const size_t start = at + key.size(), end = xml.find('"', start);
      EXPECT_EQ(xml.substr(start, end - start), date ? "2001-02-03T04:05:06Z" : std::string(a.prefix) + "x")
          << int(a.token);
    }
  }
  const char* const docs[] = {
      "<si><indication href=\"http://www.acme.com/news\" si-id=\"n1\" created=\"1999-06-25T15:23:15Z\" "
      "action=\"signal-high\">You have news</indication></si>",
      "<si><indication href=\"https://mail.example.org/in\">Mail</indication></si>",
  };
  for (const char* body : docs) {
    // The document goes from text to WBXML and back through the tools. Our parser then reads both
    // ends, a from the compiled bytes and b from the decoded text, so a token read differently
    // from libwbxml2 shows up as a field that differs.
    const std::vector<uint8_t> wbxml = Compile(std::string(kSiHead) + body, true);
    const std::string text = Decompile(std::string(wbxml.begin(), wbxml.end()));
    SiDocument a, b;
    ASSERT_TRUE(SiParse(wbxml.data(), wbxml.size(), true, &a)) << body;
    ASSERT_TRUE(SiParse(Bytes(text), text.size(), false, &b)) << text;
    EXPECT_EQ(a.href, b.href);
    EXPECT_EQ(a.siId, b.siId);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.created, b.created);
    EXPECT_EQ(a.action, b.action);
  }
  // The same round trip for an SL document, with an action other than the default so that a lost
  // attribute would be seen.
  const std::vector<uint8_t> wbxml =
      Compile(std::string(kSlHead) + "<sl href=\"https://www.acme.net/x\" action=\"cache\"/>", true);
  const std::string text = Decompile(std::string(wbxml.begin(), wbxml.end()));
  SlDocument a, b;
  ASSERT_TRUE(SlParse(wbxml.data(), wbxml.size(), true, &a));
  ASSERT_TRUE(SlParse(Bytes(text), text.size(), false, &b)) << text;
  EXPECT_EQ(a.href, b.href);
  EXPECT_EQ(a.urgency, b.urgency);
}

}  // namespace
