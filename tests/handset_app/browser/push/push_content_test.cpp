// Push content: the multipart splitter (text and binary WSP multipart)
// handing parts to their rows with the outer headers, cache-operation
// documents compiled by xml2wbxml, and URL resolution of pushed links.
#include "handset_app/browser/push/push_content.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/header_list.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// The order matters: the position plus one is the row number that the tests expect, so
// text/vnd.wap.wml, the last entry, is row 15. Inserting a type shifts the rows behind it.
const char* const kTypes[] = {
    "application/vnd.wap.coc", "application/vnd.wap.connectivity-wbxml", "application/vnd.wap.multipart.mixed",
    "application/vnd.wap.multipart.related", "application/vnd.wap.sic", "application/vnd.wap.slc",
    "application/vnd.wap.wmlc", "application/vnd.wap.xhtml+xml", "multipart/mixed", "multipart/related",
    "text/plain", "text/vnd.wap.co", "text/vnd.wap.si", "text/vnd.wap.sl", "text/vnd.wap.wml"};

// Runs the external xml2wbxml tool on files in a fresh directory under /tmp and returns the
// compiled bytes. An empty string means that the directory could not be made or the tool failed,
// so callers check for it before relying on the document.
std::string Compile(const std::string& xml) {
  char dir[] = "/tmp/push_content_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  const std::string in = std::string(dir) + "/in.xml", out = std::string(dir) + "/out.wbxml";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the tool reads it.
  std::ofstream(in) << xml;
  std::string bytes;
  if (std::system(("xml2wbxml -o " + out + " " + in + " >/dev/null 2>&1").c_str()) == 0) {
    std::ifstream f(out, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  // A directory can be removed only once it is empty, hence after both files.
  std::remove(dir);
  return bytes;
}

// One call of PushContentRun. The values are copied into strings, so they outlive the handles they
// were read from.
struct Seen {
  int row;
  std::string type, uri, info, body;
};
struct World {
  std::vector<Seen> rows;
  std::vector<std::string> invalid;
};
// The hooks below are lambdas without captures and reach the running test's World through this
// pointer. It is valid only between SetUp and TearDown.
World* gW = nullptr;

// Copies the string, embedded zero bytes included, into a new heap block. The tests pass the
// handle on and do not free it afterwards.
HZN32MID Bytes(const std::string& s) {
  HZN32MID mid = HZN32AllocMID(static_cast<uint32_t>(s.size()), 0);
  if (!s.empty()) std::memcpy(HZN32GetMIDData(mid), s.data(), s.size());
  return mid;
}

class PushContent : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    gW = &world;
    BrowserNeighbours n;
    // Compares without regard to case, so TEXT/VND.WAP.SI finds row 13. 0 stands for a type
    // without a row.
    n.PushContentIndex = [](const char* type) {
      for (int i = 0; i < 15; ++i)
        if (strcasecmp(type, kTypes[i]) == 0) return i + 1;
      return 0;
    };
    // Plays the part of a row: it takes over the body and releases it, but leaves the headers to
    // the caller. Returning 1 reports the part as handled.
    n.PushContentRun = [](int row, HZN32MID headers, HZN32MID body, const uint8_t*) {
      Seen s{row, {}, {}, {}, {}};
      HeaderListGet(headers, "Content-Type", &s.type);
      HeaderListGet(headers, "X-Wap-Content-URI", &s.uri);
      HeaderListGet(headers, "X-Wap-Push-Info", &s.info);
      s.body.assign(static_cast<const char*>(HZN32GetMIDData(body)), HZN32GetMIDSize(body));
      HZN32MemDecUseCount(body);
      gW->rows.push_back(s);
      return 1;
    };
    n.CacheInvalidateUrl = [](const char* url, int type) { gW->invalid.push_back(std::to_string(type) + " " + url); };
    browser_InstallNeighbours(n);
  }
  void TearDown() override {
    // The hooks go first, since they would dereference gW.
    browser_InstallNeighbours(BrowserNeighbours{});
    gW = nullptr;
    KitHeapTest::TearDown();
  }
  // HeaderListSet returns the handle to go on with, and kNoMID starts a new list. The content URI
  // doubles as the base for relative links, which is why it ends in a slash.
  HZN32MID Outer(const char* type) {
    HZN32MID h = HeaderListSet(kNoMID, "Content-Type", type);
    h = HeaderListSet(h, "X-Wap-Content-URI", "http://outer.example/dir/");
    h = HeaderListSet(h, "X-Wap-Push-Info", "trusted");
    return h;
  }
  World world;
};

TEST_F(PushContent, TextMultipartPartsReachTheirRows) {
  // Four parts between a preamble and an epilogue, both to be ignored. The first has no content
  // URI of its own and inherits the outer one; the second brings its own, which wins. The nested
  // multipart and the unknown type reach no row, yet the split still returns 1.
  std::string body =
      "preamble\r\n--XyZ\r\nContent-Type: text/vnd.wap.wml\r\n\r\n<wml/>\r\n"
      "--XyZ\r\nContent-Type: TEXT/VND.WAP.SI\r\nX-Wap-Content-URI: http://inner.example/\r\n\r\n<si/>\r\n"
      "--XyZ\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n\r\nx\r\n--q--\r\n"
      "--XyZ\r\nContent-Type: application/unknown\r\n\r\n??\r\n"
      "--XyZ--\r\nepilogue";
  // The boundary is quoted in the header and bare in the body, so the quotes must be stripped
  // before matching.
  EXPECT_EQ(PushSplitMultipart(Outer("multipart/mixed; boundary=\"XyZ\""), Bytes(body), kNoMID), 1);
  ASSERT_EQ(world.rows.size(), 2u);
  EXPECT_EQ(world.rows[0].row, 15);
  EXPECT_EQ(world.rows[0].body, "<wml/>");
  EXPECT_EQ(world.rows[0].uri, "http://outer.example/dir/");
  EXPECT_EQ(world.rows[0].info, "trusted");
  EXPECT_EQ(world.rows[1].row, 13);
  EXPECT_EQ(world.rows[1].uri, "http://inner.example/");
  EXPECT_EQ(world.rows[1].body, "<si/>");
}

TEST_F(PushContent, BinaryMultipartEntries) {
  // Two entries: text/vnd.wap.wml (0x88) and application/vnd.wap.sic (0xAE).
  std::string body = std::string("\x02", 1);
  // Each entry is a header length, a data length, the headers and the data. Here one header byte,
  // the content type code, is followed by the six bytes of "<wml/>". The leading 0x02 is the
  // number of entries.
  body += std::string("\x01\x06\x88", 3) + "<wml/>";
  body += std::string("\x01\x03\xAE", 3) + "SIC";
  EXPECT_EQ(PushSplitMultipart(Outer("application/vnd.wap.multipart.mixed"), Bytes(body), kNoMID), 1);
  ASSERT_EQ(world.rows.size(), 2u);
  // The one-byte code has been expanded to the type's name before the row sees the headers.
  EXPECT_EQ(world.rows[0].type, "text/vnd.wap.wml");
  EXPECT_EQ(world.rows[0].body, "<wml/>");
  EXPECT_EQ(world.rows[1].row, 5);
  EXPECT_EQ(world.rows[1].body, "SIC");
}

TEST_F(PushContent, CacheOperationDocuments) {
  // The third link is relative, so it needs the X-Wap-Content-URI of the outer headers to become a
  // full URL.
  std::string co = Compile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE co PUBLIC \"-//WAPFORUM//DTD CO 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/co_1.0.dtd\">\n<co><invalidate-object uri=\"http://www.a.com/x\"/>"
      "<invalidate-service uri=\"https://b.org/svc\"/><invalidate-object uri=\"rel/page\"/></co>");
  ASSERT_FALSE(co.empty());
  EXPECT_EQ(CacheOpProcessWbxml(Outer("application/vnd.wap.coc"), Bytes(co), kNoMID), 1);
  // The number is the type given to the hook: 0 for invalidate-object, 1 for invalidate-service.
  // The document's order is kept.
  EXPECT_EQ(world.invalid, (std::vector<std::string>{"0 http://www.a.com/x", "1 https://b.org/svc",
                                                     "0 http://outer.example/dir/rel/page"}));
  // Emptied so that the last check shows the two refused documents invalidated nothing.
  world.invalid.clear();
  // An SI document compiles without trouble but is of another document type, so it must be refused
  // by what it contains, although the header still says CO.
  std::string si = Compile(
      "<?xml version=\"1.0\"?>\n<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
      "\"http://www.wapforum.org/DTD/si.dtd\">\n<si><indication href=\"http://a/\">x</indication></si>");
  EXPECT_EQ(CacheOpProcessWbxml(Outer("application/vnd.wap.coc"), Bytes(si), kNoMID), 0);
  // Two bytes end before any element could follow.
  EXPECT_EQ(CacheOpProcessWbxml(Outer("application/vnd.wap.coc"), Bytes("\x03\x01"), kNoMID), 0);
  EXPECT_TRUE(world.invalid.empty());
}

TEST_F(PushContent, DispatchAndResolution) {
  // Without a Content-Type no row runs and the result is 1. When a row does run, the result is 0,
  // although the row itself returns 1, so the two return values must not be confused.
  HZN32MID none = HeaderListSet(kNoMID, "X-Other", "1");
  EXPECT_EQ(PushDispatchContent(none, Bytes("x"), kNoMID), 1);
  EXPECT_EQ(PushDispatchContent(Outer("Text/Vnd.Wap.Sl"), Bytes("x"), kNoMID), 0);
  ASSERT_EQ(world.rows.size(), 1u);
  EXPECT_EQ(world.rows[0].row, 14);
  HZN32MID h = Outer("text/vnd.wap.si");
  // The explicit size of 9 keeps the terminating zero of the eight-character link in the body.
  HZN32MID url = PushResolveUrl(h, Bytes(std::string("page.wml\0", 9)));
  ASSERT_NE(url, kNoMID);
  EXPECT_STREQ(static_cast<const char*>(HZN32GetMIDData(url)), "http://outer.example/dir/page.wml");
  // The resolved URL is a new block that belongs to the caller. The header list also stays with
  // the caller and is freed at the end.
  HZN32MemDecUseCount(url);
  HZN32MID bare = HeaderListSet(kNoMID, "Content-Type", "text/vnd.wap.si");
  // A relative link without a content URI to resolve against yields kNoMID.
  EXPECT_EQ(PushResolveUrl(bare, Bytes(std::string("page.wml\0", 9))), kNoMID);
  HeaderListFree(bare);
  HeaderListFree(h);
}

TEST_F(PushContent, TrustNeedsTheGateway) {
  HZN32MID h = Outer("text/vnd.wap.wml");
  // The push info header alone does not count; the gateway must be authenticated too.
  EXPECT_EQ(PushIsTrusted(h), 0);
  PushSetGatewayAuthenticated(1);
  EXPECT_NE(PushIsTrusted(h), 0);
  // Removed so that Push-Flag alone decides from here on.
  HeaderListRemove(h, "X-Wap-Push-Info");
  // The bit of value 2 decides: 2 and 3 have it, 1 does not, and text that is no number counts as
  // unset.
  for (const auto& c : std::vector<std::pair<const char*, int>>{{"2", 1}, {"3", 1}, {"1", 0}, {"x", 0}}) {
    h = HeaderListSet(h, "Push-Flag", c.first);
    EXPECT_EQ(PushIsTrusted(h) != 0, c.second != 0) << c.first;
  }
  // The gateway state is not part of the fixture, so it has to be put back for later tests.
  PushSetGatewayAuthenticated(0);
  HeaderListFree(h);
}

}  // namespace
