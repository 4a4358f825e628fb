// Push over SMS: segments made by make_segments.py (binary and "//WD"
// text) reassembled in every arrival order, the pool's eviction, the UDH
// parser's refusals, and the WSP Push PDU's headers against what tshark's
// WSP dissector reads of the same PDU (text2pcap on UDP 2948).
#include "handset_app/browser/push/push_sms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "handset_app/browser/core/base/neighbours.h"
#include "handset_app/browser/core/util/header_list.h"
#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

std::string Run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string Hex(const std::vector<uint8_t>& b) {
  std::string s;
  char x[3];
  for (uint8_t c : b) {
    std::snprintf(x, sizeof x, "%02x", c);
    s += x;
  }
  return s;
}

std::vector<uint8_t> Unhex(const std::string& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(h.substr(i, 2), nullptr, 16)));
  return out;
}

std::vector<std::vector<uint8_t>> Segments(const char* mode, int ref, const std::vector<uint8_t>& pdu) {
  std::string out = Run(std::string(HANDSET_PYTHON3) + " " + HANDSET_PUSH_TESTS + "/make_segments.py " + mode + " " +
                        std::to_string(ref) + " " + Hex(pdu));
  std::vector<std::vector<uint8_t>> segs;
  size_t p = 0;
  while (p < out.size()) {
    size_t e = out.find('\n', p);
    if (e == std::string::npos) e = out.size();
    if (e > p) {
      std::string line = out.substr(p, e - p);
      if (std::strcmp(mode, "text") == 0) {
        std::vector<uint8_t> raw = Unhex(line);
        segs.push_back(raw);
      } else {
        segs.push_back(Unhex(line));
      }
    }
    p = e + 1;
  }
  return segs;
}

// A WSP Push PDU: SI content type, wml.ua, Push-Flag 2, a Content-URI, body.
std::vector<uint8_t> PushPdu(uint8_t tid, size_t bodyLength, uint8_t pduType = 0x06) {
  std::vector<uint8_t> h = {0xAE, 0xAF, 0x82, 0xB4, 0x82, 0xB0};
  const char* uri = "http://push.example/si";
  h.insert(h.end(), uri, uri + std::strlen(uri) + 1);
  std::vector<uint8_t> pdu = {tid, pduType, static_cast<uint8_t>(h.size())};
  pdu.insert(pdu.end(), h.begin(), h.end());
  for (size_t i = 0; i < bodyLength; ++i) pdu.push_back(static_cast<uint8_t>(i * 7 + tid));
  return pdu;
}

struct Delivered {
  std::string type, app, uri, flag;
  std::vector<uint8_t> body;
  std::vector<uint8_t> origin;
};
std::vector<Delivered>* gDelivered = nullptr;

class PushSmsFixture : public KitHeapTest<1024 * 1024> {
 protected:
  void SetUp() override {
    KitHeapTest::SetUp();
    gDelivered = &delivered;
    BrowserNeighbours n;
    n.PushContentIndex = [](const char*) { return 5; };
    n.PushContentRun = [](int, HZN32MID headers, HZN32MID body, const uint8_t* origin) {
      Delivered d;
      HeaderListGet(headers, "Content-Type", &d.type);
      HeaderListGet(headers, "X-Wap-Application-Id", &d.app);
      HeaderListGet(headers, "X-Wap-Content-URI", &d.uri);
      HeaderListGet(headers, "Push-Flag", &d.flag);
      auto* p = static_cast<const uint8_t*>(HZN32GetMIDData(body));
      d.body.assign(p, p + HZN32GetMIDSize(body));
      if (origin != nullptr) d.origin.assign(origin, origin + kSmsSourceBytes);
      HZN32MemDecUseCount(body);
      gDelivered->push_back(d);
      return 1;
    };
    browser_InstallNeighbours(n);
    SegPoolReset(SegPoolBrowser());
  }
  void TearDown() override {
    SegPoolReset(SegPoolBrowser());
    browser_InstallNeighbours(BrowserNeighbours{});
    gDelivered = nullptr;
    KitHeapTest::TearDown();
  }
  void Deliver(const std::vector<uint8_t>& seg) { PushSmsDeliver(seg.data(), static_cast<uint32_t>(seg.size())); }
  std::vector<Delivered> delivered;
};

TEST_F(PushSmsFixture, SingleSegmentIsDeliveredAtOnce) {
  std::vector<uint8_t> pdu = PushPdu(1, 40);
  auto segs = Segments("binary", 1, pdu);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(::PushSmsTest(segs[0].data(), static_cast<uint32_t>(segs[0].size())), 1);
  Deliver(segs[0]);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].type, "application/vnd.wap.sic");
  EXPECT_EQ(delivered[0].app, "2");
  EXPECT_EQ(delivered[0].uri, "http://push.example/si");
  EXPECT_EQ(delivered[0].flag, "2");
  EXPECT_EQ(delivered[0].body, std::vector<uint8_t>(pdu.end() - 40, pdu.end()));
  ASSERT_EQ(delivered[0].origin.size(), kSmsSourceBytes);
  EXPECT_EQ(delivered[0].origin[2], 0x0B);
  EXPECT_EQ(delivered[0].origin[3], 0x84);
}

TEST_F(PushSmsFixture, ThreeSegmentsInEveryOrder) {
  for (const char* mode : {"binary", "text"}) {
    std::vector<uint8_t> pdu = PushPdu(2, 260);
    auto segs = Segments(mode, 7, pdu);
    ASSERT_EQ(segs.size(), 3u) << mode;
    std::vector<int> order = {0, 1, 2};
    do {
      delivered.clear();
      for (size_t i = 0; i < order.size(); ++i) {
        Deliver(segs[static_cast<size_t>(order[i])]);
        EXPECT_EQ(delivered.size(), i + 1 == order.size() ? 1u : 0u) << mode;
      }
      ASSERT_EQ(delivered.size(), 1u);
      EXPECT_EQ(delivered[0].body, std::vector<uint8_t>(pdu.end() - 260, pdu.end())) << mode;
      EXPECT_EQ(SegPoolCount(SegPoolBrowser(), SegPoolBrowser()->freeHead), kSegSlots);
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST_F(PushSmsFixture, RepeatedSegmentIsNotCountedTwice) {
  std::vector<uint8_t> pdu = PushPdu(3, 200);
  auto segs = Segments("binary", 9, pdu);
  ASSERT_EQ(segs.size(), 2u);
  Deliver(segs[0]);
  Deliver(segs[0]);
  EXPECT_TRUE(delivered.empty());
  Deliver(segs[1]);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].body, std::vector<uint8_t>(pdu.end() - 200, pdu.end()));
}

TEST_F(PushSmsFixture, SixthMessageEvictsTheOldest) {
  std::vector<std::vector<std::vector<uint8_t>>> messages;
  for (int ref = 1; ref <= 6; ++ref) {
    messages.push_back(Segments("binary", ref, PushPdu(static_cast<uint8_t>(ref), 200)));
    ASSERT_EQ(messages.back().size(), 2u);
    Deliver(messages.back()[0]);
  }
  EXPECT_TRUE(delivered.empty());
  Deliver(messages[5][1]);
  ASSERT_EQ(delivered.size(), 1u);
  Deliver(messages[0][1]);  // its first half was evicted: a new partial message
  EXPECT_EQ(delivered.size(), 1u);
  Deliver(messages[1][1]);
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(delivered[0].body.front(), static_cast<uint8_t>(6));
  EXPECT_EQ(delivered[1].body.front(), static_cast<uint8_t>(2));
}

TEST_F(PushSmsFixture, OtherPduTypesAreDropped) {
  auto segs = Segments("binary", 1, PushPdu(4, 10, 0x07));
  Deliver(segs[0]);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(SegPoolCount(SegPoolBrowser(), SegPoolBrowser()->freeHead), kSegSlots);
}

struct HeaderCase {
  std::vector<uint8_t> udh;
  int error;
};

TEST_F(PushSmsFixture, HeaderElementsAndTheirErrors) {
  const HeaderCase cases[] = {
      {{0x06, 0x05, 0x04, 0x0B, 0x84, 0x23, 0xF0}, kSegOk},
      {{0x05, 0x05, 0x03, 0x0B, 0x84, 0x23}, kSegBadPort16},
      {{0x03, 0x04, 0x01, 0x05}, kSegBadPort8},
      {{0x05, 0x00, 0x03, 0x01, 0x02, 0x03}, kSegBadConcat8},   // number past total
      {{0x05, 0x00, 0x03, 0x01, 0x02, 0x00}, kSegBadConcat8},   // number 0
      {{0x06, 0x08, 0x04, 0x01, 0x02, 0x02, 0x03}, kSegBadConcat16},
      {{0x04, 0x00, 0x02, 0x01, 0x02}, kSegBadConcat8},
      {{0x06, 0x05, 0x04, 0x0B, 0x84}, kSegBadElement},        // the header passes the data
      {{0x03, 0x09, 0x05, 0x01}, kSegBadElement},              // an element passes the header
      {{0x04, 0x09, 0x02, 0xAA, 0xBB}, kSegOk},
  };
  for (const auto& c : cases) {
    SegInfo info;
    EXPECT_EQ(SegParseHeader(c.udh.data(), static_cast<uint32_t>(c.udh.size()), &info), c.error) << Hex(c.udh);
  }
  SegInfo info;
  const std::vector<uint8_t> e9 = {0x04, 0x09, 0x02, 0xAA, 0xBB};
  ASSERT_EQ(SegParseHeader(e9.data(), 5, &info), kSegOk);
  EXPECT_EQ(info.element9Length, 2);
  EXPECT_EQ(info.element9[0], 0xAA);
}

TEST_F(PushSmsFixture, AnotherTotalIsRefused) {
  SegPool pool;
  SegPoolInit(&pool, kSegBaseSize, kSegPerSegment);
  uint8_t source[kSmsSourceBytes] = {};
  std::vector<uint8_t> a = {0x0B, 0x05, 0x04, 0x0B, 0x84, 0xC0, 0x02, 0x00, 0x03, 0x05, 0x03, 0x01, 'x'};
  std::vector<uint8_t> b = {0x0B, 0x05, 0x04, 0x0B, 0x84, 0xC0, 0x02, 0x00, 0x03, 0x05, 0x02, 0x02, 'y'};
  EXPECT_EQ(SegPoolAdd(&pool, a.data(), static_cast<uint32_t>(a.size()), 0, source), kSegOk);
  EXPECT_EQ(SegPoolAdd(&pool, b.data(), static_cast<uint32_t>(b.size()), 0, source), kSegOtherTotal);
  EXPECT_EQ(SegPoolCount(&pool, pool.activeHead), 1);
  SegPoolReset(&pool);
  EXPECT_EQ(SegPoolCount(&pool, pool.freeHead), kSegSlots);
}

TEST(PushSmsRecognition, Markers) {
  const std::string wd = "//WDabc", pp = "//PP", other = "//XX";
  EXPECT_EQ(::PushSmsTest(reinterpret_cast<const uint8_t*>(wd.data()), 7), 1);
  EXPECT_EQ(::PushSmsTest(reinterpret_cast<const uint8_t*>(pp.data()), 4), 1);
  EXPECT_EQ(::PushSmsTest(reinterpret_cast<const uint8_t*>(other.data()), 4), 0);
  const uint8_t otherPort[] = {0x06, 0x05, 0x04, 0x0B, 0x85, 0x23, 0xF0};
  EXPECT_EQ(::PushSmsTest(otherPort, sizeof otherPort), 0);
  const uint8_t cut[] = {0x06, 0x05, 0x04, 0x0B};
  EXPECT_EQ(::PushSmsTest(cut, sizeof cut), 0);
}

// The fields tshark reads of a PDU sent to UDP port 2948.
std::vector<std::string> Tshark(const std::vector<uint8_t>& pdu) {
  char dir[] = "/tmp/push_sms_XXXXXX";
  if (mkdtemp(dir) == nullptr) return {};
  std::string txt = std::string(dir) + "/in.txt", pcap = std::string(dir) + "/in.pcap";
  FILE* f = std::fopen(txt.c_str(), "w");
  std::fprintf(f, "0000");
  for (uint8_t b : pdu) std::fprintf(f, " %02x", b);
  std::fprintf(f, "\n");
  std::fclose(f);
  std::string out = Run("text2pcap -q -u 40000,2948 " + txt + " " + pcap + " >/dev/null 2>&1 && tshark -r " + pcap +
                        " -T fields -E separator=';' -e wsp.pdu_type -e wsp.header.content_type"
                        " -e wsp.header.x_wap_application_id -e wsp.header.push_flag.trusted"
                        " -e wsp.header.content_uri 2>/dev/null");
  std::remove(txt.c_str());
  std::remove(pcap.c_str());
  std::remove(dir);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  std::vector<std::string> fields;
  size_t p = 0;
  while (true) {
    size_t e = out.find(';', p);
    fields.push_back(out.substr(p, e == std::string::npos ? std::string::npos : e - p));
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return fields;
}

TEST_F(PushSmsFixture, PduHeadersMatchTshark) {
  struct Pdu {
    std::vector<uint8_t> headers;
    const char* app;  // as tshark names it
  };
  const Pdu pdus[] = {
      {{0xAE, 0xAF, 0x82, 0xB4, 0x82}, "x-wap-application:wml.ua"},
      {{0xB0, 0xB4, 0x80, 0xAF, 0x81}, "x-wap-application:push.sia"},
      // A shift sequence to page 1 and a text header before the id.
      {{0x8C, 0x7F, 0x01, 'X', '-', 'A', 0, 'b', 0, 0xAF, 0x82}, "x-wap-application:wml.ua"},
      {{'a', 'p', 'p', 'l', 'i', 'c', 'a', 't', 'i', 'o', 'n', '/', 'v', 'n', 'd', '.', 'w', 'a', 'p', '.', 's', 'l', 'c', 0,
        0xAF, 0x02, 0x80, 0x10},
       ""},
  };
  for (const auto& p : pdus) {
    std::vector<uint8_t> pdu = {0x05, 0x06, static_cast<uint8_t>(p.headers.size())};
    pdu.insert(pdu.end(), p.headers.begin(), p.headers.end());
    pdu.push_back(0x42);
    std::vector<std::string> t = Tshark(pdu);
    ASSERT_EQ(t.size(), 5u) << Hex(pdu);
    HZN32MID headers = kNoMID, body = kNoMID;
    ASSERT_EQ(WspPushUnpack(pdu.data(), static_cast<uint32_t>(pdu.size()), &headers, &body), 1) << Hex(pdu);
    EXPECT_EQ(t[0], "0x06");
    std::string type, app, flag;
    HeaderListGet(headers, "Content-Type", &type);
    EXPECT_EQ(type, t[1]) << Hex(pdu);
    bool hasApp = HeaderListGet(headers, "X-Wap-Application-Id", &app);
    EXPECT_TRUE(hasApp);
    if (*p.app != '\0') {
      EXPECT_EQ(t[2], p.app);
    } else {
      EXPECT_EQ(app, "8010");  // a long integer, as hexadecimal text
    }
    bool trusted = HeaderListGet(headers, "Push-Flag", &flag) && (std::stoi(flag) & 2) != 0;
    EXPECT_EQ(trusted, !t[3].empty() && t[3] != "0" && t[3] != "False") << t[3];
    // The iterator finds the id on page 1 whatever comes before it.
    size_t typeLength = (p.headers[0] & 0x80) != 0 ? 1 : std::strlen(reinterpret_cast<const char*>(p.headers.data())) + 1;
    WspBlock block{pdu.data() + 3 + typeLength, static_cast<uint32_t>(p.headers.size() - typeLength)};
    EXPECT_FALSE(WspDescIsNone(WspFindField(block, 1, 0x2F))) << Hex(pdu);
    HeaderListFree(headers);
    HZN32MemDecUseCount(body);
  }
}

TEST(WspDesc, IterationTable) {
  // Accept-Charset short int, a shift to page 2 with a field, back by a
  // short-cut shift to page 1, a quoted-length value, a text value with a quote.
  const uint8_t block[] = {0x81, 0xEA, 0x7F, 0x02, 0x85, 0x81, 0x01, 0x83, 0x1F, 0x02, 'a', 'b',
                           0x89, 0x7F, 'x', 'y', 0x00};
  WspBlock b{block, sizeof block};
  struct Seen {
    uint8_t page, code;
    std::string value;
  };
  std::vector<Seen> seen;
  for (uint32_t d = WspDescFirst(b); !WspDescIsNone(d); d = WspDescNext(b, d)) {
    const uint8_t* v = nullptr;
    uint32_t n = 0;
    ASSERT_EQ(WspDescValue(b, d, &v, &n), 1);
    seen.push_back({static_cast<uint8_t>(d >> 24), static_cast<uint8_t>((d >> 16) & 0x7F),
                    std::string(reinterpret_cast<const char*>(v), n)});
  }
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].page, 1);
  EXPECT_EQ(seen[0].code, 1);
  EXPECT_EQ(seen[0].value, "\xEA");
  EXPECT_EQ(seen[1].page, 2);
  EXPECT_EQ(seen[1].code, 5);
  EXPECT_EQ(seen[1].value, "\x81");
  EXPECT_EQ(seen[2].page, 1);
  EXPECT_EQ(seen[2].value, "ab");
  EXPECT_EQ(seen[3].value, "xy");
  EXPECT_FALSE(WspDescIsNone(WspFindField(b, 2, 5)));
  EXPECT_TRUE(WspDescIsNone(WspFindField(b, 1, 5)));
  // A value running past the block ends the walk.
  const uint8_t cut[] = {0x81, 0x05, 0x01};
  EXPECT_TRUE(WspDescIsNone(WspDescFirst(WspBlock{cut, sizeof cut})));
}

TEST(SegBuild, SegmentsReadBackByTheParser) {
  std::vector<uint8_t> data(300);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
  SegBuildState state{kPushSmsPort, 0xC002, 0x1234, 0x01, 0, data.data(), static_cast<uint32_t>(data.size())};
  ASSERT_EQ(SegCount(state), 3u);
  std::vector<uint8_t> joined;
  for (uint32_t i = 0; i < 3; ++i) {
    uint8_t buf[160];
    uint32_t n = SegBuild(state, i, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    SegInfo info;
    ASSERT_EQ(SegParseHeader(buf, n, &info), kSegOk);
    EXPECT_EQ(info.reference, 0x1234);
    EXPECT_EQ(info.total, 3);
    EXPECT_EQ(info.number, i + 1);
    EXPECT_EQ(info.destPort, kPushSmsPort);
    joined.insert(joined.end(), buf + info.payloadOffset, buf + n);
  }
  EXPECT_EQ(joined, data);
  uint8_t small[100];
  EXPECT_EQ(SegBuild(state, 0, small, sizeof small), 0u);
  uint8_t buf[160];
  EXPECT_EQ(SegBuild(state, 3, buf, sizeof buf), 0u);
}

}  // namespace
