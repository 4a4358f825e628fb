/*
 * Checks how address records hold IPv4 endpoints, endpoint pairs and phone numbers by converting
 * in both directions and comparing the raw bytes in between. Record() lays out records by hand,
 * malformed ones included, and the encoders under test produce the rest. A KitRecorder gathers
 * error reports while it lives, and AssertLines() picks out the asserts, so a test can tell a
 * conversion that complains and still delivers from one that is silent. The digit codecs are tried
 * alone first, then through the phone addresses that pack digits the same way, and last through
 * the text form.
 */
#include "handset_app/browser/net/wdp_address.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tests/handset_app/browser/core/kit_recorder.h"

namespace {

// addrLen takes the full size of the vector while at most 25 bytes are copied, so a longer vector
// would give a record that claims more than it holds. The zeroed record leaves unused address
// bytes at 0.
WdpAddress Record(uint8_t bearer, uint16_t port, std::vector<uint8_t> bytes) {
  WdpAddress wdp{};
  wdp.bearerType = bearer;
  WdpSetPort(&wdp, port);
  wdp.addrLen = static_cast<uint8_t>(bytes.size());
  std::memcpy(wdp.address, bytes.data(), bytes.size() < 25 ? bytes.size() : 25);
  return wdp;
}

// Keeps reports of type kErrorAssert only, in the order they were recorded. The tests here use
// just the number of entries, not the line numbers themselves.
std::vector<uint16_t> AssertLines(const KitRecorder& rec) {
  std::vector<uint16_t> lines;
  for (const ErrorReport& r : rec.reports) {
    if (r.ErrorType == kErrorAssert) lines.push_back(r.lineNumber);
  }
  return lines;
}

TEST(WdpAddress, Ipv4ExtractionChecksTheRecordAndStillTakesItsBytes) {
  const std::set<int> ipv4 = {0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 21, 25};
  // Walks all 256 bearer values, so the gaps in the set, such as 16, 19 and 20, are checked to be
  // refused as well.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(WdpBearerCarriesIPv4(static_cast<uint8_t>(b)), ipv4.count(b) == 1) << b;
  struct Case {
    uint8_t bearer;
    std::vector<uint8_t> bytes;
    size_t asserts;
  };
  // The last column counts the asserts expected. Wrong length and wrong bearer are reported
  // separately: bearer 128 with five bytes fails both checks and gives 2, while six bytes on
  // bearer 0 fail only the length check.
  const Case cases[] = {
      {0, {10, 44, 1, 50}, 0},
      {17, {10, 44, 1, 50}, 0},
      {0, {10, 44, 1, 50, 7, 7}, 1},  // six bytes
      {1, {10, 44, 1, 50}, 1},        // IPv6
      {128, {10, 44, 1, 50, 0}, 2},
  };
  for (const Case& c : cases) {
    // A recorder for each case starts with an empty list, so the counts do not add up across
    // cases.
    KitRecorder rec;
    const WdpAddress wdp = Record(c.bearer, 9201, c.bytes);
    IpEndpoint ep{};
    WDP2IP(&ep, &wdp);
    EXPECT_EQ(ep.address, 0x0A2C0132u);
    EXPECT_EQ(ep.port, 9201);
    EXPECT_EQ(AssertLines(rec).size(), c.asserts) << int(c.bearer);
  }
}

TEST(WdpAddress, PairFormsRoundTrip) {
  KitRecorder rec;
  WdpAddress wdp{};
  WdpFromIpPair(&wdp, IpEndpointPair{0xC0A80001u, 2948, 80});
  EXPECT_EQ(wdp.addrLen, 6);
  EXPECT_EQ(wdp.bearerType, 0xFF);
  // The second port follows the address, high byte first: 2948 is 0x0B84. The other port, 80, is
  // not among the six bytes.
  EXPECT_EQ(std::vector<uint8_t>(wdp.address, wdp.address + 6), (std::vector<uint8_t>{192, 168, 0, 1, 0x0B, 0x84}));
  IpEndpointPair pair{};
  WdpToIpPair(&pair, &wdp);
  EXPECT_EQ(pair.address, 0xC0A80001u);
  EXPECT_EQ(pair.secondPort, 2948);
  EXPECT_EQ(pair.port, 80);
  // The alternative form differs in the bearer it writes, 4 instead of 0xFF.
  WdpFromIpPairAlt(&wdp, IpEndpointPair{1, 2, 3});
  EXPECT_EQ(wdp.bearerType, 4);

  // An IPv4 record in place: its port becomes the second port.
  WdpAddress v4 = Record(0, 9200, {10, 0, 0, 7});
  IpEndpoint direct{};
  WdpToIpEndpoint(&direct, &v4);
  EXPECT_EQ(direct.address, 0x0A000007u);
  EXPECT_EQ(direct.port, 9200);
  // The record grows from four to six bytes in place: port 9200 moves behind the address and the
  // record's own port becomes 0. The endpoint therefore has to be read before this call to see
  // 9200 as its port.
  ASSERT_EQ(WdpIPv4ToPairForm(&v4), 1);
  EXPECT_EQ(v4.addrLen, 6);
  EXPECT_EQ(v4.bearerType, 0xFF);
  EXPECT_EQ(WdpPort(v4), 0);
  WdpToIpPair(&pair, &v4);
  EXPECT_EQ(pair.secondPort, 9200);
  IpEndpoint viaPair{};
  // The same reader accepts the pair form, but takes the record's own port, now 0, and not the
  // second port 9200.
  WdpToIpEndpoint(&viaPair, &v4);
  EXPECT_EQ(viaPair.address, 0x0A000007u);
  EXPECT_EQ(viaPair.port, 0);
  EXPECT_TRUE(AssertLines(rec).empty());

  // Refused: not IPv4, or no room for two more bytes.
  WdpAddress notV4 = Record(1, 1, {1, 2, 3, 4});
  EXPECT_EQ(WdpIPv4ToPairForm(&notV4), 0);
  // 24 bytes plus the two of a port make 26, one more than the 25 address bytes. The refusal must
  // leave the length as it was.
  WdpAddress full = Record(0, 1, std::vector<uint8_t>(24, 9));
  EXPECT_EQ(WdpIPv4ToPairForm(&full), 0);
  EXPECT_EQ(full.addrLen, 24);
  WdpToIpPair(&pair, &notV4);  // IPv6 is no pair, nor are four bytes
  // The recorder has run since the start of the test and was empty before the refusals, so the
  // four asserts all come from the three refused calls, two of them from the last one.
  EXPECT_EQ(AssertLines(rec).size(), 4u);
}

TEST(WdpAddress, DigitCodecs) {
  uint8_t bytes[12];
  size_t n = 0;
  ASSERT_EQ(DigitsToBcd("1234567", bytes, sizeof bytes, &n), 1);
  // The first digit of each pair sits in the low half of the byte, so "12" becomes 0x21. Seven
  // digits leave one half over, which is filled with 0xF.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), (std::vector<uint8_t>{0x21, 0x43, 0x65, 0xF7}));
  char text[24];
  // The digit count is passed beside the byte count, so decoding stops after the seventh digit and
  // does not meet the filler. With a count of 4 only the first two bytes matter.
  ASSERT_EQ(BcdToDigits(bytes, n, 7, text, sizeof text), 1);
  EXPECT_STREQ(text, "1234567");
  ASSERT_EQ(BcdToDigits(bytes, n, 4, text, sizeof text), 1);
  EXPECT_STREQ(text, "1234");
  EXPECT_EQ(DigitsToBcd("12a4", bytes, sizeof bytes, &n), 0);
  const uint8_t badLow[] = {0x2A};
  const uint8_t badHigh[] = {0xA2, 0x11};
  EXPECT_EQ(BcdToDigits(badLow, 1, 2, text, sizeof text), 0);
  EXPECT_EQ(BcdToDigits(badHigh, 2, 4, text, sizeof text), 0);
  // Seven digits and the terminator need eight characters.
  EXPECT_EQ(BcdToDigits(bytes, n, 7, text, 4), 0);  // no room

  ASSERT_EQ(DialStringToDtmf("0*#19", bytes, sizeof bytes, &n), 1);
  // Here the digit 0 is coded as 0xA, * as 0xB and # as 0xC, low half first. That frees 0 to fill
  // the last half byte, as in 0x09 for the lone 9.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + n), (std::vector<uint8_t>{0xBA, 0x1C, 0x09}));
  ASSERT_EQ(DtmfToDialString(bytes, n, text, sizeof text), 1);
  EXPECT_STREQ(text, "0*#19");
  // A letter fails before anything is written.
  std::memset(bytes, 0xEE, sizeof bytes);
  EXPECT_EQ(DialStringToDtmf("12p", bytes, sizeof bytes, &n), 0);
  EXPECT_EQ(bytes[0], 0xEE);
  // A 0 in the low half with a further code behind it is no filler and is refused.
  const uint8_t zeroCode[] = {0x10};
  EXPECT_EQ(DtmfToDialString(zeroCode, 1, text, sizeof text), 0);
  const uint8_t unknownCode[] = {0xD1};
  EXPECT_EQ(DtmfToDialString(unknownCode, 1, text, sizeof text), 0);
}

// Copies up to the first zero byte and leaves room for the terminator, which the zeroed struct
// supplies. Raw IPv4 bytes can go through digits only because the address used has no zero byte.
PhoneAddress Phone(int ton, int npi, const char* digits, uint16_t port) {
  PhoneAddress p{};
  p.ton = ton;
  p.npi = npi;
  std::memcpy(p.digits, digits, std::min(std::strlen(digits), sizeof p.digits - 1));
  p.port = port;
  return p;
}

TEST(WdpAddress, PhoneAddressesByBearer) {
  struct Case {
    uint8_t bearer;
    PhoneAddress phone;
    int encoded;
    std::vector<uint8_t> bytes;
  };
  // On bearers 3 and 253 a digit count comes first, then 0x80 with ton in bits 4 to 6 and npi
  // below: ton 2, npi 9 gives 0xA9. On bearer 4 the type byte fits ton shifted by 5, npi shifted
  // by 1 and a low coding bit: 2 and 1 give 0x43. With npi 13 that bit is 0, and the count 5
  // covers the type byte and four address bytes.
  const Case cases[] = {
      {3, Phone(1, 1, "4711", 2948), 1, {4, 0x91, 0x74, 0x11}},
      {253, Phone(2, 9, "12345", 9200), 1, {5, 0xA9, 0x21, 0x43, 0xF5}},
      {4, Phone(2, 1, "12*", 2948), 1, {3, 0x43, 0x21, 0x0B}},
      {4, Phone(0, 13, "\x0a\x2c\x01\x32", 9200), 1, {5, 0x1A, 10, 44, 1, 50}},
      {4, Phone(1, 13, "\x0a\x2c\x01\x32", 9200), 0, {}},
      {7, Phone(1, 1, "4711", 2948), 0, {}},
      {5, Phone(1, 1, "47a1", 2948), 0, {}},
  };
  for (const Case& c : cases) {
    WdpAddress wdp{};
    // The fill pattern makes the clearing done for bearer 7 visible; a zeroed record would pass
    // without it.
    std::memset(wdp.address, 0x55, sizeof wdp.address);
    ASSERT_EQ(WdpEncodePhoneAddress(c.bearer, c.phone, &wdp), c.encoded) << int(c.bearer) << c.phone.digits;
    // Bearer and port are expected even where encoding is refused, so a return of 0 does not mean
    // an untouched record.
    EXPECT_EQ(wdp.bearerType, c.bearer);
    EXPECT_EQ(WdpPort(wdp), c.phone.port);
    if (c.bearer == 7) {
      EXPECT_EQ(wdp.address[0], 0);  // other bearers clear the address
    }
    if (!c.encoded) continue;
    EXPECT_EQ(std::vector<uint8_t>(wdp.address, wdp.address + wdp.addrLen), c.bytes);
    PhoneAddress back{};
    ASSERT_EQ(WdpDecodePhoneAddress(&back, &wdp), 1);
    EXPECT_EQ(back.ton, c.phone.ton);
    EXPECT_EQ(back.npi, c.phone.npi);
    EXPECT_EQ(std::memcmp(back.digits, c.phone.digits, std::strlen(c.phone.digits)), 0);
    EXPECT_EQ(back.port, c.phone.port);
  }
  // More than 20 BCD digits do not decode; a DTMF record without its coding bit neither.
  WdpAddress wdp{};
  // The encoder accepts 22 digits although the decoder stops at 20, so a successful encode does
  // not promise a decode.
  ASSERT_EQ(WdpEncodePhoneAddress(3, Phone(1, 1, "1234567890123456789012", 1), &wdp), 1);
  PhoneAddress back{};
  EXPECT_EQ(WdpDecodePhoneAddress(&back, &wdp), 0);
  WdpAddress dtmf = Record(4, 1, {3, 0x42, 0x21, 0x0B});
  EXPECT_EQ(WdpDecodePhoneAddress(&back, &dtmf), 0);
  // A code count past the record's length is refused.
  WdpAddress longCount = Record(4, 1, {24, 0x43, 0x21});
  EXPECT_EQ(WdpDecodePhoneAddress(&back, &longCount), 0);
}

TEST(WdpAddress, TextForm) {
  struct Case {
    WdpAddress wdp;
    size_t length;
    const char* text;
  };
  WdpAddress hostile = Record(0, 7, std::vector<uint8_t>(25, 1));
  // The length claims 200 bytes where 25 exist. The formatter has to stop at the 25 real ones,
  // which gives the 25 ones joined by dots below.
  hostile.addrLen = 200;
  // Kept in a named string because the case table stores only its c_str() pointer, which must stay
  // valid through the loop.
  const std::string ones = "0/7/1" + [] {
    std::string s;
    for (int i = 1; i < 25; ++i) s += ".1";
    return s;
  }();
  // The length includes the terminator: 12 leaves eleven characters, "0/9200/10.4", and 4 leaves
  // "0/9". Text is cut mid-number rather than dropped.
  const Case cases[] = {
      {Record(0, 9200, {10, 44, 1, 50}), 100, "0/9200/10.44.1.50"},
      {Record(3, 2948, {4, 0x91, 0x74, 0x11}), 100, "3/2948/TON(1),NPI(1),4711"},
      {Record(4, 2948, {3, 0x43, 0x21, 0x0B}), 100, "4/2948/TON(2),NPI(1),12*"},
      {Record(0, 9200, {10, 44, 1, 50}), 12, "0/9200/10.4"},
      {Record(0, 9200, {10, 44, 1, 50}), 4, "0/9"},
      {hostile, 100, ones.c_str()},
  };
  for (const Case& c : cases) {
    char buffer[100];
    // Without the fill, a terminator that was not written could go unnoticed.
    std::memset(buffer, 'x', sizeof buffer);
    WdpFormat(&c.wdp, buffer, c.length);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_STREQ(WdpFormatStatic(&cases[0].wdp), "0/9200/10.44.1.50");
  EXPECT_EQ(ResponseContentHook(), nullptr);
}

}  // namespace
