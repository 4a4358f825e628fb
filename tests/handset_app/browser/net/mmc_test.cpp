// Management documents, their methods and status replies, over documents
// written byte by byte from the code page tables; XML replies are parsed by
// libxml2 and multipart bodies by Python's email package.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handset_app/browser/net/devmgmt/mmc.h"
#include "handset_app/browser/net/devmgmt/mmc_tables.h"
#include "platform/browserkit/wbxml_reader.h"
#include "tests/support/temp_root.h"

namespace {

// A document builder: header with a numeric public id, then raw tokens.
struct Doc {
  // Bytes go out exactly as they are pushed, so a test can also build documents that break the
  // format.
  std::vector<uint8_t> b;
  // The public id is written as a two-byte multi-byte integer, seven bits per byte with the high
  // bit set on the first: 0x110C becomes 0xA2 0x0C. That form fits ids from 0x80 to 0x3FFF. The
  // charset byte and an empty string table follow, so the header is always five bytes long, and
  // tests that patch the root tag or swap the header count on that.
  explicit Doc(uint32_t publicId = 0x110C) { b = {0x03, static_cast<uint8_t>(0x80 | (publicId >> 7)),
                                                  static_cast<uint8_t>(publicId & 0x7F), 0x6A, 0x00}; }
  Doc& T(uint8_t t) { b.push_back(t); return *this; }
  // 0x03 starts an inline string, which runs to its zero byte, so the text itself must not contain
  // a zero.
  Doc& S(const std::string& s) { b.push_back(0x03); b.insert(b.end(), s.begin(), s.end()); b.push_back(0); return *this; }
};

// <mmc status-uri=...> ... </mmc> around methods given as attribute bytes.
std::vector<uint8_t> MmcDoc(const std::vector<std::vector<uint8_t>>& methods, const char* statusUri = "http://s/st",
                            uint32_t publicId = 0x110C) {
  Doc d(publicId);
  // 0xC5 is tag 0x05 with the flags for attributes (0x80) and content (0x40), so two END bytes are
  // owed: one for the attribute list and one for the content.
  d.T(0xC5);
  if (statusUri) d.T(0x1E).S(statusUri);
  d.T(0x01);
  for (const auto& m : methods) {
    // 0x86 is tag 0x06 with attributes but no content. The single END below closes the attribute
    // list and with it the whole element.
    d.T(0x86);
    d.b.insert(d.b.end(), m.begin(), m.end());
    d.T(0x01);
  }
  d.T(0x01);
  return d.b;
}

// One attribute with a free text value: the attribute's start token, then an inline string. The
// token is read on whichever code page is current at that point, which is page 0 unless the bytes
// before it switched.
std::vector<uint8_t> Attr(uint8_t token, const std::string& text) {
  std::vector<uint8_t> v{token, 0x03};
  v.insert(v.end(), text.begin(), text.end());
  v.push_back(0);
  return v;
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}
// These tokens carry the attribute's name and its whole value, so no string follows them.
const std::vector<uint8_t> kRead{0x10}, kWrite{0x0E}, kCommit{0x11}, kReportTrue{0x15};

// The settings as the object layer's stand-in sees them.
std::map<std::string, int16_t> gStatuses;
// Values are kept as the code hands them over, including a trailing zero byte. That is why the
// tests build them with an explicit length, as in std::string("1\0", 2).
std::map<std::string, std::string> gStore;
std::vector<MmcRequest> gRequests;
int gReverts = 0, gCommits = 0;

// A status scripted in gStatuses wins over everything else, for reads and writes alike, and leaves
// gStore untouched. A test can therefore tell a refused write by the missing or old entry. Without
// a script, a write creates or replaces the entry, while a read of a missing name gives
// kStsMMCUnknownObject.
int16_t Access(MMCElement* e, int write) {
  std::string name = e->object->c_str();
  auto s = gStatuses.find(name);
  if (s != gStatuses.end()) return s->second;
  if (write) {
    gStore[name] = e->value ? *e->value : std::string();
    return 0;
  }
  auto v = gStore.find(name);
  if (v == gStore.end()) return kStsMMCUnknownObject;
  e->value = v->second;
  return 0;
}

class MmcTest : public ::testing::Test {
 protected:
  // Several tests call this again in mid-test to start from a clean slate. The neighbours are
  // reset first because the assignments further down would otherwise be lost.
  void SetUp() override {
    MmcNeighboursReset();
    MMCContextClear();
    gStatuses.clear();
    gStore.clear();
    gRequests.clear();
    gReverts = gCommits = 0;
    gMmcNeighbours.ElementAccess = Access;
    gMmcNeighbours.ObjectsRevert = []() -> int16_t { ++gReverts; return 0; };
    gMmcNeighbours.ObjectsCommit = []() -> int16_t { ++gCommits; return 0; };
    // A fixed clock makes values derived from the time predictable, such as the mmcID "1000" in
    // the XML reply.
    gMmcNeighbours.Now = []() -> uint32_t { return 1000; };
    gMmcNeighbours.RequestSubmit = [](const MmcRequest& r) -> uint32_t {
      gRequests.push_back(r);
      // Ids follow from the number of requests recorded so far: the first is 41, the second 42.
      // Tests pass these numbers back as literals when they play the network's answers, so an
      // extra request shifts every later id.
      return static_cast<uint32_t>(gRequests.size() + 40);
    };
  }
  void TearDown() override {
    MMCContextClear();
    MmcNeighboursReset();
  }
  static MmcDocument Document(std::vector<uint8_t> bytes, const char* type = "application/vnd.rireride.mmc-wbxml") {
    MmcDocument d;
    d.entity = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // The trusted flag is needed for the document to be accepted; the test of unusable documents
    // replaces it to get a refusal.
    d.docFlags = kMmcDocTrusted;
    d.originalType = type;
    d.type = 2;
    return d;
  }
  // Runs a document and keeps the reply queue as it was posted.
  std::deque<MMCElement> Run(std::vector<uint8_t> bytes, const char* type = "application/vnd.rireride.mmc-wbxml") {
    std::deque<MMCElement> seen;
    // Acceptance is part of the check, so documents that should be refused must go to
    // MMCDocumentArrived directly. No multipart parts are passed along here.
    EXPECT_EQ(MMCDocumentArrived(Document(std::move(bytes), type), nullptr), 1);
    return seen;
  }
  // Cuts the first part out of a posted multipart body: from after the blank line that ends the
  // part's headers to the line break before the next boundary. A request that was never made fails
  // through at().
  static std::string PostedPart(size_t index = 0) {
    const std::string& body = gRequests.at(index).body;
    size_t start = body.find("\r\n\r\n") + 4;
    size_t end = body.find("\r\n----RE.Zizizur.Boundary", start);
    return body.substr(start, end - start);
  }
};

// The results of a WBXML reply, read back by the kit's reader: per detail,
// the result word ("ok", "error" or the status text).
std::vector<std::string> WbxmlResults(const std::string& reply, uint32_t* overallToken) {
  WbxmlReader r;
  std::vector<std::string> out;
  EXPECT_EQ(r.Open(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()), WbxmlStatus::kOk);
  // Later calls need an open reader. On this path overallToken is left alone, which is why callers
  // set it to 0 first.
  if (!r.IsOpen()) return out;
  EXPECT_EQ(r.TagIs(r.Root(), 0, 0x05), 1);
  WbxmlPos status = r.FirstChild(r.Root());
  EXPECT_EQ(r.TagIs(status, 0, 0x07), 1);
  *overallToken = r.Attribute(status, 0)->token;
  // Details are visited in document order, so the result list lines up with the order in which the
  // methods were reported.
  for (WbxmlPos d = r.FirstChild(status); d; d = r.NextSibling(d)) {
    const WbxmlElement* e = r.Element(d);
    for (uint32_t i = 0; i < e->attributeCount; ++i) {
      const WbxmlAttribute* a = r.Attribute(d, i);
      // Token numbers are reused from page to page, so 0x17 to 0x19 mean a result only on page 0.
      if (a->page != 0) continue;
      if (a->token == 0x18) out.push_back("ok");
      if (a->token == 0x19) out.push_back("error");
      if (a->token == 0x17) {
        // Token 0x17 leaves the value open, so the status text is the attribute's first part. It
        // is copied by length.
        const WbxmlPart* p = r.AttributePart(a, 0);
        out.emplace_back(reinterpret_cast<const char*>(p->data), p->length);
      }
    }
  }
  return out;
}

TEST(MmcTables, PagesHoldThePartsRows) {
  struct Row {
    uint8_t page, token;
    const char* text;
  } rows[] = {
      {0, 0x05, "valueref"}, {0, 0x1F, "mmc=warning"}, {0, 0x21, "object=phone:proxy.current"},
      {0, 0x27, "object=phone:proxy..2.address..1.wdp"}, {0, 0x30, "object=phone:proxy..2.bearer..2.name"},
      {0, 0x3F, "object=phone:proxy..2.bearer..1.ap..0.addrtype"},
      {0, 0x52, "object=phone:proxy..2.bearer..2.ap..1.addrtype"},
      {0, 0x53, "object=phone:proxy..0.bearer..0.ap..0.address"},
      {0, 0x7F, "object=phone:proxy..1.bearer..1.ap..0.username"},
      {1, 0x10, "object=phone:proxy..1.bearer..1.ap..1.username"},
      {1, 0x2A, "object=phone:proxy..2.bearer..2.ap..1.password"},
      {1, 0x3C, "object=phone:proxy..2.bearer..2.ap..1.script"}, {1, 0x5B, "object=browser:psa.idletime"},
      {1, 0x6D, "object=browser:proxy..2.presence.filter"}, {1, 0x6E, "object=browser:bearer.csd.prompt"},
      {2, 0x24, "object=phone:CALL_GROUP_TONE"}, {2, 0x60, "object=phone:gsm.li"}, {2, 0x74, "name=retry"},
      {0, 0xF2, ".result"}, {1, 0xC1, ".fragment"}, {1, 0xB6, "timestamp"}};
  // Tokens below 0x80 are attribute starts, which may include the beginning of the value after
  // "="; those from 0x80 up are pieces of values, such as ".result".
  for (const Row& row : rows) {
    const char* text = MmcAttrText(row.page, row.token);
    ASSERT_NE(text, nullptr) << int(row.page) << " " << int(row.token);
    EXPECT_STREQ(text, row.text);
  }
  // Gaps must give null rather than a neighbour's text. 0x40 is one of WBXML's global tokens and
  // can't name an attribute on any page.
  EXPECT_EQ(MmcAttrText(1, 0x55), nullptr);
  EXPECT_EQ(MmcAttrText(0, 0x40), nullptr);
}

TEST_F(MmcTest, FailedWriteReportsItsStatusAndAbortsTheRest) {
  // Neither read asks for a report, yet both appear in the reply, as does the failed write. The
  // last read would succeed if it ran, so its "Abort" shows that it was never tried.
  gStore["browser:a"] = std::string("1\0", 2);
  gStatuses["browser:b"] = kStsMMCBadData;
  Run(MmcDoc({Cat({Attr(0x1D, "1"), kRead, Attr(0x1A, "browser:a")}),
              Cat({Attr(0x1D, "2"), kWrite, Attr(0x1A, "browser:b"), Attr(0x0B, "x")}),
              Cat({Attr(0x1D, "3"), kRead, Attr(0x1A, "browser:a")})}));
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].kind, MmcRequest::kStatusPost);
  EXPECT_EQ(gRequests[0].url, "http://s/st");
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"ok", "BadData", "Abort"}));
  EXPECT_EQ(overall, 0x1Cu);
  // The id of the post is remembered so that its response can be matched to this session.
  EXPECT_EQ(MMCContext.statusPost, 41u);
}

TEST_F(MmcTest, StatusesGiveTheOverallWordAndResults) {
  gStore["browser:a"] = std::string("v\0", 2);
  // A known but empty object counts as a success and is reported as "ok".
  gStatuses["browser:c"] = kStsMMCKnownEmpty;
  Run(MmcDoc({Cat({Attr(0x1D, "1"), kRead, Attr(0x1A, "browser:a")}),
              Cat({Attr(0x1D, "2"), kRead, Attr(0x1A, "browser:none")}),
              Cat({Attr(0x1D, "3"), kRead, Attr(0x1A, "browser:c")})}));
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"ok", "UnknownObject", "ok"}));
  // 0x1F is the "mmc=warning" row of the table: an unknown object lowers the overall word but
  // doesn't stop the methods after it.
  EXPECT_EQ(overall, 0x1Fu);
}

TEST_F(MmcTest, InvalidMethodsAreSkippedAndCommitWithoutSessionIsRefused) {
  // The first method carries a result attribute, which belongs in replies, and the third has no
  // id. Both are dropped without a detail, so the only result left is that of the commit, which
  // has no earlier write or open to rely on.
  Run(MmcDoc({Cat({Attr(0x1D, "1"), kRead, Attr(0x1A, "browser:a"), Attr(0x17, "bogus")}),
              Cat({Attr(0x1D, "2"), kCommit, kReportTrue}),
              Cat({kRead, Attr(0x1A, "browser:a")})}));
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"NoSession"}));
  EXPECT_EQ(gCommits, 0);
}

TEST_F(MmcTest, UnusableDocumentsAreRefused) {
  // The variants below each differ from this document in one respect, so each refusal has a single
  // cause.
  std::vector<uint8_t> good = MmcDoc({Cat({Attr(0x1D, "1"), kRead, Attr(0x1A, "browser:a")})});
  std::vector<uint8_t> badId = MmcDoc({Cat({Attr(0x1D, "1"), kRead, Attr(0x1A, "browser:a")})}, "http://s", 0x1107);
  std::vector<uint8_t> trailing = good;
  trailing.push_back(0x43);  // a processing instruction's start after the root
  std::vector<uint8_t> badRoot = good;
  // Index 5 is the root tag, right after the five header bytes. 0xC6 keeps the flags but changes
  // the tag from 0x05 to 0x06.
  badRoot[5] = 0xC6;
  MmcDocument untrusted = Document(good);
  untrusted.docFlags = 0x80;
  EXPECT_EQ(MMCDocumentArrived(untrusted, nullptr), 0);
  EXPECT_EQ(MMCDocumentArrived(Document(badId), nullptr), 0);
  EXPECT_EQ(MMCDocumentArrived(Document(trailing), nullptr), 0);
  EXPECT_EQ(MMCDocumentArrived(Document(badRoot), nullptr), 0);
  EXPECT_TRUE(gRequests.empty());
  // The bytes the variants were made from do load, so the refusals above come from the changes.
  EXPECT_EQ(MMCLoadDocument(Document(good), nullptr), 1);
  MMCDocumentRelease();
  // The public id as a string-table reference: the reply gives it as a number.
  for (const char* text : {"-//RIRER.IDE//DTD MMC 1.0//EN", "-//RIRER.IDE//DTD MMC 1.0//EX"}) {
    const std::string table = std::string(text) + '\0';
    // A public id of 0 means that a string table index follows, here index 0. The table length
    // fits in one byte because the text and its zero come to 30.
    std::vector<uint8_t> doc{0x03, 0x00, 0x00, 0x6A, static_cast<uint8_t>(table.size())};
    doc.insert(doc.end(), table.begin(), table.end());
    // Skips the original five-byte header and keeps the body unchanged.
    doc.insert(doc.end(), good.begin() + 5, good.end());
    const bool known = std::string(text).back() == 'N';
    EXPECT_EQ(MMCDocumentArrived(Document(doc), nullptr), known ? 1 : 0) << text;
  }
  ASSERT_EQ(gRequests.size(), 1u);
  // 0xA2 0x06 decodes to 0x22 * 128 + 6 = 0x1106, the numeric form of the id given as text. The
  // single request comes from the "EN" document, since none of the refused ones may cause a post.
  EXPECT_EQ(PostedPart().substr(0, 3), std::string("\x01\xA2\x06", 3));
}

TEST_F(MmcTest, SecretsAreNotReadAndPredefinedTokensComeBack) {
  gStore["phone:prov.network.pin"] = std::string("1234\0", 5);
  Run(MmcDoc({Cat({Attr(0x1D, "1"), kRead, {0x20}, kReportTrue})}));
  const std::string reply = PostedPart();
  EXPECT_EQ(reply.find("1234"), std::string::npos);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(reply, &overall), (std::vector<std::string>{"WriteOnly"}));
  // The detail repeats the object token 0x20 rather than the name.
  EXPECT_NE(reply.find(std::string("\x20\x0B\x03", 3)), std::string::npos);
}

TEST_F(MmcTest, XmlReplyLinesAndEscaping) {
  // Holds all five characters that XML escapes, plus the terminating zero, which must not show up
  // in the reply.
  gStore["browser:a"] = std::string("<&\"'>\0", 6);
  Run(MmcDoc({Cat({Attr(0x1D, "7"), kRead, Attr(0x1A, "browser:a")})}), "application/vnd.rireride.mmc-xml");
  const std::string reply = PostedPart();
  EXPECT_EQ(reply,
            "<mmc>\n<status mmc=\"OK\" >\n<detail id=\"7\"\nname=\"read\"\nobject=\"browser:a\"\n"
            "value=\"&lt;&amp;&quot;&apos;&gt;\"\nresult=\"ok\"/>\n</status>\n</mmc>");
  xmlDocPtr doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), "reply.xml", nullptr, XML_PARSE_NONET);
  ASSERT_NE(doc, nullptr);
  // The reply's line breaks are text nodes, and the parser keeps them. Each "children->next" steps
  // over one: first to the status element, then to the detail.
  xmlNodePtr detail = xmlDocGetRootElement(doc)->children->next->children->next;
  xmlChar* value = xmlGetProp(detail, BAD_CAST "value");
  EXPECT_STREQ(reinterpret_cast<const char*>(value), "<&\"'>");
  // xmlGetProp returns a copy that the caller has to free.
  xmlFree(value);
  xmlFreeDoc(doc);
}

TEST_F(MmcTest, OpenSessionIdAndMultipartRelated) {
  // With the counter at 0 and the clock fixed at 1000, the generated ids are the same on every
  // run.
  MMCContext.counter = 0;
  gStore["browser:a"] = std::string("v\0", 2);
  // 0x00 0x02 switches to attribute page 2 for token 0x73, and 0x00 0x00 switches back. Without
  // the switch back, the report token that follows would be looked up on page 2.
  Run(MmcDoc({Cat({Attr(0x1D, "1"), {0x00, 0x02, 0x73, 0x00, 0x00}, kReportTrue}),
              Cat({Attr(0x1D, "2"), kRead, Attr(0x1A, "browser:a")})}),
      "application/vnd.rireride.mmc-xml");
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(PostedPart().substr(0, 43), "<mmc>\n<status mmc=\"OK\" mmcID=\"1000\"\n>\n<deta");
  const handset_testing::TempDir dir("mmc-multipart");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.path() + "/mmc_multipart.eml";
  {
    std::ofstream f(path, std::ios::binary);
    // Putting the content type in front as a header turns the posted body into a complete message
    // that the email package can parse.
    f << "Content-Type: " << gRequests[0].contentType << "\r\n\r\n" << gRequests[0].body;
  }
  // The "start" parameter must name the Content-Id of the part that holds the reply, because
  // multipart/related finds its root that way. The script prints both so they can be compared.
  const std::string cmd = "python3 -c \"import email,sys;m=email.message_from_binary_file(open(sys.argv[1],'rb'));"
                          "p=m.get_payload();print(m.get_content_type(),m.get_param('start'),len(p),"
                          "p[0].get_content_type(),p[0]['Content-Id'],p[0].get_payload().startswith('<mmc>'))\" " +
                          path;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
  pclose(pipe);
  EXPECT_STREQ(line,
               "multipart/related <element.1001@handset.mmc> 1 application/vnd.rireride.mmc-xml "
               "<element.1001@handset.mmc> True\n");
  // Posting the status doesn't end the session; that waits for the response to the post.
  EXPECT_EQ(gReverts, 0);
}

TEST_F(MmcTest, CidValueWritesThePartAndMissingPartIsAnError) {
  auto parts = std::make_shared<const std::vector<MmcPart>>(std::vector<MmcPart>{{"p1", "text/plain", "hello"}});
  ASSERT_EQ(MMCDocumentArrived(Document(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:w"),
                                                     Attr(0x0A, "p1")})})),
                               parts),
            1);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].kind, MmcRequest::kPart);
  EXPECT_EQ(gRequests[0].url, "cid:p1");
  EXPECT_EQ(MMCContext.awaitingData, 1);
  // The part is delivered under the id of the request made for it, even though the document
  // arrived together with it.
  MMCPartFetched(41, 200, &(*parts)[0]);
  // The value is stored with a zero byte added, the same as one given inline.
  EXPECT_EQ(gStore["browser:w"], std::string("hello\0", 6));
  // Nothing reported: the session ends and the write is reverted.
  EXPECT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gReverts, 1);

  // Only the context is cleared, not the request list or gReverts. The next part request is
  // therefore 42, and the status post after it has index 2.
  MMCContextClear();
  ASSERT_EQ(MMCDocumentArrived(Document(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:w"),
                                                     Attr(0x0A, "gone")})})),
                               parts),
            1);
  MMCPartFetched(42, 404, nullptr);
  ASSERT_EQ(gRequests.size(), 3u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(2), &overall), (std::vector<std::string>{"error"}));
}

TEST_F(MmcTest, PhoneValueFromHttpIsWrittenChunkByChunk) {
  std::vector<uint32_t> offsets;
  // A captureless lambda can reach only static storage, so this static pointer leads it to the
  // local vector.
  static std::vector<uint32_t>* seen;
  seen = &offsets;
  gMmcNeighbours.ElementAccess = [](MMCElement* e, int write) -> int16_t {
    if (write) seen->push_back(e->offset);
    return 0;
  };
  ASSERT_EQ(MMCDocumentArrived(Document(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "phone:blob"),
                                                     Attr(0x13, "10"), Attr(0x06, "h/v"), kReportTrue})})),
                               nullptr),
            1);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].url, "http://h/v");
  EXPECT_EQ(gRequests[0].cacheFlags, 0x10);
  EXPECT_EQ(MMCFetchHeaders(41, 200, "application/x-blob"), 1);
  const uint8_t chunk[4] = {1, 2, 3, 4};
  EXPECT_EQ(MMCFetchData(41, chunk, 4), 1);
  EXPECT_EQ(MMCFetchData(41, chunk, 3), 1);
  MMCFetchEnd(41);
  // Each write starts where the previous chunk ended: the method asks for offset 10, and after
  // four bytes the next write is at 14.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{10, 14}));
  ASSERT_EQ(gRequests.size(), 2u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(1), &overall), (std::vector<std::string>{"ok"}));
  // The detail repeats the offset the method gave, 10, and not the position reached. The literal
  // is split because "\x0310" would be read as one long hex escape.
  EXPECT_NE(PostedPart(1).find(std::string("\x13\x03" "10", 4)), std::string::npos);
}

TEST_F(MmcTest, HttpValueIsGatheredThenWrittenWithItsSize) {
  ASSERT_EQ(MMCDocumentArrived(Document(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:x"),
                                                     Attr(0x07, "h/v"), kReportTrue})})),
                               nullptr),
            1);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(gRequests[0].url, "https://h/v");
  EXPECT_EQ(MMCFetchHeaders(41, 200, "text/plain"), 1);
  const uint8_t a[3] = {'a', 'b', 'c'}, b[2] = {'d', 'e'};
  EXPECT_EQ(MMCFetchData(41, a, 3), 1);
  // If these bytes were taken as well, the stored value would be "abcdede".
  EXPECT_EQ(MMCFetchData(99, b, 2), 0);  // not the fetch under way
  EXPECT_EQ(MMCFetchData(41, b, 2), 1);
  MMCFetchEnd(41);
  // Unlike the phone object's chunks, the pieces are joined and written once, after the end of the
  // fetch.
  EXPECT_EQ(gStore["browser:x"], std::string("abcde\0", 6));
  ASSERT_EQ(gRequests.size(), 2u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(1), &overall), (std::vector<std::string>{"ok"}));
  // The reported size is 6 for "abcde", since it counts the zero byte.
  EXPECT_NE(PostedPart(1).find(std::string("\x14\x03" "6", 3)), std::string::npos);

  // A failed download is reported and stops the document.
  SetUp();
  ASSERT_EQ(MMCDocumentArrived(Document(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:x"),
                                                     Attr(0x07, "h/v")}),
                                                Cat({Attr(0x1D, "2"), kRead, Attr(0x1A, "browser:x")})})),
                               nullptr),
            1);
  // Returning 0 turns the body down, and the failure is reported once the fetch ends. The write
  // didn't ask for a report but gets one because it failed.
  EXPECT_EQ(MMCFetchHeaders(41, 404, nullptr), 0);
  MMCFetchEnd(41);
  ASSERT_EQ(gRequests.size(), 2u);
  EXPECT_EQ(WbxmlResults(PostedPart(1), &overall), (std::vector<std::string>{"DownLoadFailed", "Abort"}));
  EXPECT_EQ(gStore.count("browser:x"), 0u);
}

TEST_F(MmcTest, RetryHeadersThatCarryIdentityAreRefused) {
  // Starts empty for each case, so "" means that no retry was made, while "none" would mean a
  // retry without an extra header.
  static std::string added;
  struct Case {
    const char* name;
    const char* value;
    int16_t status;
  } cases[] = {{"X-Try", "2", 0}, {"Cookie", "a=b", kStsMMCBadValue}, {"Bad Name", "v", kStsMMCBadValue},
               {"X-Ok", "a\r\nHost: x", kStsMMCBadValue}};
  for (const Case& c : cases) {
    SetUp();
    gMmcNeighbours.ActionRetry = [](uint32_t, const char* n, const char* v) {
      added = n ? std::string(n) + ":" + v : "none";
      return 0;
    };
    added.clear();
    // Has to come after SetUp, which clears the context. The request must no longer be pending
    // afterwards, whether the header was accepted or refused.
    MMCContext.pendingRequest = 7;
    // Tokens 0x74, 0x70 and 0x71 all lie on page 2, so the page switch before the first holds
    // until 0x00 0x00 returns to page 0 for the report token.
    Run(MmcDoc({Cat({Attr(0x1D, "1"), {0x00, 0x02, 0x74}, Attr(0x70, c.name), Attr(0x71, c.value), {0x00, 0x00},
                     kReportTrue})}));
    ASSERT_EQ(gRequests.size(), 1u) << c.name;
    uint32_t overall = 0;
    std::vector<std::string> want{c.status ? "BadValue" : "ok"};
    EXPECT_EQ(WbxmlResults(PostedPart(), &overall), want) << c.name;
    EXPECT_EQ(added, c.status ? "" : std::string(c.name) + ":" + c.value) << c.name;
    EXPECT_EQ(MMCContext.pendingRequest, 0u);
  }
}

TEST_F(MmcTest, AnotherSessionsDocumentIsAnsweredInvalidMmcId) {
  MMCContext.sessionId = "55";
  Doc d;
  // Built by hand because MmcDoc can put only the status address on the root. The session id "66"
  // is an attribute on page 2, and the last 0x01 ends the root's attributes.
  d.T(0xC5).T(0x1E).S("http://s/st").T(0x00).T(0x02).T(0x72).S("66").T(0x00).T(0x00).T(0x01);
  for (const char* id : {"1", "2"}) {
    d.T(0x86);
    d.b.push_back(0x1D);
    d.S(id).T(0x10).T(0x1A).S("browser:a").T(0x01);
  }
  d.T(0x01);
  // The document isn't run, which gives 0, yet its sender still gets a reply: the first method
  // carries the reason and the second is aborted.
  EXPECT_EQ(MMCStartDocument(Document(d.b), nullptr), 0);
  ASSERT_EQ(gRequests.size(), 1u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"InvalidMmcID", "Abort"}));
  // The reply carries the id the sender used, so the sender can match it, while the session in
  // progress keeps its own id "55".
  EXPECT_NE(PostedPart().find(std::string("\x72\x00\x00\x03" "66", 6)), std::string::npos);
  EXPECT_EQ(*MMCContext.sessionId, "55");
}

TEST_F(MmcTest, AFailedAccessForcesReportsOfLaterReadsAndWrites) {
  gStatuses["browser:long"] = kStsMMCInvalidSize;
  gStatuses["browser:gone"] = kStsMMCUnknownObject;
  // An unknown object does not stop the document, but from then on every
  // read and write is reported.
  Run(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:gone"), Attr(0x0B, "x")}),
              Cat({Attr(0x1D, "2"), kWrite, Attr(0x1A, "browser:ok"), Attr(0x0B, "y")}),
              Cat({Attr(0x1D, "3"), kWrite, Attr(0x1A, "browser:long"), Attr(0x0B, "zzzz")}),
              Cat({Attr(0x1D, "4"), kWrite, Attr(0x1A, "browser:ok"), Attr(0x0B, "w")})}));
  ASSERT_EQ(gRequests.size(), 1u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall),
            (std::vector<std::string>{"UnknownObject", "ok", "InvalidSize", "Abort"}));
  EXPECT_EQ(overall, 0x1Cu);
  // The last write would have stored "w". The earlier value shows that an invalid size stops the
  // document, whereas an unknown object does not.
  EXPECT_EQ(gStore["browser:ok"], std::string("y\0", 2));
}

TEST_F(MmcTest, StatusPostResponsesContinueShowOrEndTheSession) {
  static std::vector<std::string> pages;
  pages.clear();
  gMmcNeighbours.ShowDocument = [](const MmcDocument* d, const char* error) {
    pages.push_back(d ? "page" : std::string("error ") + error);
  };
  // The report is asked for so that a status post is made. A document with nothing to report ends
  // its session at once and would leave no response to play.
  const std::vector<uint8_t> write = MmcDoc({Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:x"),
                                                  Attr(0x0B, "1"), kReportTrue})});
  // 1: the response is the session's next document, which is run at once.
  Run(write);
  ASSERT_EQ(gRequests.size(), 1u);
  MmcDocument next = Document(MmcDoc({Cat({Attr(0x1D, "9"), kCommit, kReportTrue})}));
  // The commit in this document succeeds only because the session of the first document, with its
  // write, is still open.
  MMCStatusPostDone(MMCContext.statusPost, 200, &next, nullptr);
  EXPECT_EQ(gCommits, 1);
  ASSERT_EQ(gRequests.size(), 2u);
  // 2: a plain success ends the session with a revert.
  MMCStatusPostDone(MMCContext.statusPost, 204, nullptr, nullptr);
  EXPECT_EQ(MMCContext.sessionOpen, 0);
  EXPECT_EQ(gReverts, 1);
  EXPECT_TRUE(pages.empty());
  // 3: a failed post shows the error page and ends the session.
  Run(write);
  MMCStatusPostDone(MMCContext.statusPost, 503, nullptr, nullptr);
  EXPECT_EQ(pages, (std::vector<std::string>{"error HTTP 503"}));
  EXPECT_EQ(MMCContext.sessionOpen, 0);
  // 4: an MMC document answering an untracked post is acknowledged: its
  // methods are reported as done without being run.
  const size_t before = gRequests.size();
  MmcDocument late = Document(MmcDoc({Cat({Attr(0x1D, "5"), kWrite, Attr(0x1A, "browser:y"), Attr(0x0B, "2"),
                                           kReportTrue})}));
  MMCStatusPostDone(999, 200, &late, nullptr);
  ASSERT_EQ(gRequests.size(), before + 1);
  EXPECT_EQ(gStore.count("browser:y"), 0u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(before), &overall), (std::vector<std::string>{"ok"}));
  // The acknowledgement is not tracked, so a response to it can't restart or end a session.
  EXPECT_EQ(MMCContext.statusPost, 0u);
}

TEST_F(MmcTest, DisconnectRevertsUncommittedWrites) {
  static std::vector<int> events;
  static std::map<std::string, std::string> settings;
  const std::vector<uint8_t> kDisconnect{0x12};
  struct Case {
    const char* name;
    std::vector<std::vector<uint8_t>> methods;
    int reverts;
    std::vector<int> events;
  } cases[] = {
      {"write, disconnect",
       {Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:x"), Attr(0x0B, "1")}),
        Cat({Attr(0x1D, "2"), kDisconnect, kReportTrue})},
       1, {}},
      {"write, commit, disconnect",
       {Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:x"), Attr(0x0B, "1")}),
        Cat({Attr(0x1D, "2"), kCommit}), Cat({Attr(0x1D, "3"), kDisconnect, kReportTrue})},
       0, {}},
      {"reset asked, commit, disconnect",
       {Cat({Attr(0x1D, "1"), kWrite, Attr(0x1A, "browser:reset"), Attr(0x0B, "1")}),
        Cat({Attr(0x1D, "2"), kCommit}), Cat({Attr(0x1D, "3"), kDisconnect, kReportTrue})},
       0, {88}},
  };
  // Whether a revert is due depends on writes made since the last commit. The first case reverts
  // its open write; the other two committed theirs before disconnecting.
  for (const Case& c : cases) {
    SetUp();
    events.clear();
    settings.clear();
    gMmcNeighbours.PostEvent = [](int e) { events.push_back(e); };
    gMmcNeighbours.SettingSet = [](const char* n, const char* v) { settings[n] = v; };
    gMmcNeighbours.SettingDelete = [](const char* n) { settings.erase(n); };
    // Any stored value other than "0" counts as true, so the "1" written by the third case asks
    // for the reset.
    gMmcNeighbours.SettingGetBool = [](const char* n) {
      auto it = settings.find(n);
      return it != settings.end() && it->second != "0" ? 1 : 0;
    };
    gMmcNeighbours.ElementAccess = [](MMCElement* e, int write) -> int16_t {
      // Copies the value into the settings as well, up to its zero byte, so that the code under
      // test finds the request when the session ends.
      if (std::string(e->object->c_str()) == "browser:reset") settings["browser:reset"] = e->value->c_str();
      return Access(e, write);
    };
    Run(MmcDoc(c.methods));
    EXPECT_EQ(gReverts, c.reverts) << c.name;
    EXPECT_EQ(events, c.events) << c.name;
    EXPECT_EQ(MMCContext.sessionOpen, 0) << c.name;
    // The request must be used up, or the next session would carry out the reset again.
    EXPECT_EQ(settings.count("browser:reset"), 0u) << c.name;
    // The report for the disconnect is posted even though the session is already closed.
    ASSERT_EQ(gRequests.size(), 1u) << c.name;
  }
}

// A confirmation page shown by a write of "browser:display.confirm"; the
// answer decides whether the rest of the document runs.
class MmcSessionTest : public MmcTest {
 protected:
  static inline std::vector<uint32_t> timers;
  static inline std::vector<std::string> shown;
  void SetUp() override {
    // The base has to run first, because it resets the neighbours and installs its own
    // ElementAccess, which is replaced below.
    MmcTest::SetUp();
    timers.clear();
    shown.clear();
    gMmcNeighbours.TimerSet = [](uint32_t ms) -> uint32_t {
      timers.push_back(ms);
      return 5;
    };
    gMmcNeighbours.TimerGetRemaining = [](uint32_t) -> uint32_t { return 1234; };
    gMmcNeighbours.ShowMessage = [](const std::string& text, int confirm) {
      shown.push_back(text + (confirm ? "?" : "!"));
      return 1;
    };
    gMmcNeighbours.ElementAccess = [](MMCElement* e, int write) -> int16_t {
      std::string name = e->object->c_str();
      // These two objects lead back into the code under test, as their write is an action and not
      // a stored value.
      if (name == "browser:display.confirm") return MMCShowMessage(e, 1);
      if (name == "browser:psa.idletime") return MMCSetIdleTime(e);
      return Access(e, write);
    };
  }
  void StartConfirmDocument() {
    // Only the commit asks for a report, so a successful run gives a single "ok", while a failure
    // makes the other methods appear too.
    Run(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, {0x00, 0x01, 0x5A, 0x00, 0x00}, Attr(0x0B, "Apply?")}),
                Cat({Attr(0x1D, "2"), kWrite, Attr(0x1A, "browser:x"), Attr(0x0B, "on")}),
                Cat({Attr(0x1D, "3"), kCommit, kReportTrue})}));
  }
};

TEST_F(MmcSessionTest, ConfirmYesRunsTheRestAndCommits) {
  StartConfirmDocument();
  EXPECT_EQ(shown, (std::vector<std::string>{"Apply??"}));
  EXPECT_EQ(timers, (std::vector<uint32_t>{900000}));
  EXPECT_EQ(MMCConfirmPending(), 1);
  EXPECT_EQ(MMCContinue(), 0);  // the page is still up
  EXPECT_TRUE(gRequests.empty());
  // A yes only records the answer; the remaining methods run at the next MMCContinue.
  MMCConfirmAnswer(1);
  EXPECT_EQ(MMCInteractionFilter(1, "http://elsewhere/", nullptr), 0);  // the answer's own navigation
  EXPECT_EQ(MMCContinue(), 1);
  EXPECT_EQ(gStore["browser:x"], std::string("on\0", 3));
  EXPECT_EQ(gCommits, 1);
  ASSERT_EQ(gRequests.size(), 1u);
  uint32_t overall = 0;
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"ok"}));
}

TEST_F(MmcSessionTest, ConfirmNoAndTimeOutAbortTheDocument) {
  StartConfirmDocument();
  // A no needs no MMCContinue: the reply is posted straight away.
  MMCConfirmAnswer(0);
  ASSERT_EQ(gRequests.size(), 1u);
  uint32_t overall = 0;
  // The confirm write is reported with its denial, the rest as aborted.
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"UserDenied", "Abort", "Abort"}));
  EXPECT_EQ(gStore.count("browser:x"), 0u);

  SetUp();
  StartConfirmDocument();
  // Suspending drops the timer but keeps the time left. Resuming sets a new one for that
  // remainder, here 1234, instead of the full 900000.
  MMCSuspend();
  EXPECT_EQ(MMCContext.timerId, 0u);
  MMCResume();
  EXPECT_EQ(timers, (std::vector<uint32_t>{900000, 1234}));
  // Running out of time ends the session as well as the document, so uncommitted writes are
  // reverted and the reply is sent without waiting for its response.
  MMCTimeoutCallback(0);
  ASSERT_EQ(gRequests.size(), 1u);
  EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{"Timeout", "Abort", "Abort"}));
  EXPECT_EQ(MMCContext.sessionOpen, 0);
  EXPECT_EQ(gReverts, 1);
  EXPECT_EQ(MMCContext.statusPost, 0u);  // the post is no longer tracked
}

TEST_F(MmcSessionTest, IdleTimeTakesDecimalSecondsUpTo900) {
  struct Case {
    const char* value;
    const char* result;
    // The value is in seconds and the timer in milliseconds, so 900 gives 900000. A value with
    // trailing letters or a sign is refused as a whole, not read up to the first bad character.
    uint32_t timer;
  } cases[] = {{"0", "ok", 0}, {"900", "ok", 900000}, {"901", "BadValue", 0}, {"12a", "BadValue", 0},
               {"-1", "BadValue", 0}};
  for (const Case& c : cases) {
    SetUp();
    Run(MmcDoc({Cat({Attr(0x1D, "1"), kWrite, {0x00, 0x01, 0x5B, 0x00, 0x00}, Attr(0x0B, c.value), kReportTrue})}));
    ASSERT_EQ(gRequests.size(), 1u) << c.value;
    uint32_t overall = 0;
    EXPECT_EQ(WbxmlResults(PostedPart(), &overall), (std::vector<std::string>{c.result})) << c.value;
    // The first timer is the one set when the session starts, so only a second entry can come from
    // the idle time. 0 stands for no such entry.
    const uint32_t last = timers.size() > 1 ? timers.back() : 0;
    EXPECT_EQ(last, c.timer) << c.value;
  }
}

}  // namespace
