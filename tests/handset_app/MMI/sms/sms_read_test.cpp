// The header walk, the message types, the date and time texts, the number
// comparison and the service-link decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "handset_app/MMI/sms/sms_cburl.h"
#include "handset_app/MMI/sms/sms_read.h"

namespace {

using namespace sms;

// An 8-bit packet with a header and text after it.
std::vector<uint8_t> Packet(const std::vector<uint8_t>& udh, const std::string& text, uint8_t dcs = 0x04) {
  std::vector<uint8_t> p(kPacketSize, 0);
  p[kPkFirstOctet] = udh.empty() ? 0x04 : 0x44;
  p[kPkDcs] = dcs;
  size_t at = kPkUserData;
  for (uint8_t b : udh) p[at++] = b;
  for (char c : text) p[at++] = static_cast<uint8_t>(c);
  p[kPkUserDataLength] = static_cast<uint8_t>(at - kPkUserData);
  return p;
}

// Packs septets of ASCII text in the GSM default alphabet.
std::vector<uint8_t> Gsm7Packet(const std::string& text) {
  std::vector<uint8_t> p(kPacketSize, 0);
  p[kPkFirstOctet] = 0x04;
  p[kPkDcs] = 0x00;
  p[kPkUserDataLength] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t bit = i * 7;
    const unsigned v = static_cast<unsigned>(text[i]) & 0x7F;
    p[kPkUserData + bit / 8] |= static_cast<uint8_t>(v << (bit % 8));
    if (bit % 8 > 1) p[kPkUserData + bit / 8 + 1] |= static_cast<uint8_t>(v >> (8 - bit % 8));
  }
  return p;
}

TEST(SmsHeader, ElementsAndBounds) {
  struct Case {
    std::vector<uint8_t> ud;
    uint8_t ok;
    uint8_t present;
    uint16_t reference;
    uint8_t total, sequence;
    uint16_t dest;
  };
  const Case cases[] = {
      {{5, 0x00, 3, 0x42, 3, 2}, 1, kUdhConcat8, 0x42, 3, 2, 0},
      {{6, 0x08, 4, 0x12, 0x34, 4, 4}, 1, kUdhConcat16, 0x1234, 4, 4, 0},
      {{6, 0x05, 4, 0x0B, 0x84, 0x23, 0xF0}, 1, kUdhPorts16, 0, 0, 0, 0x0B84},
      {{4, 0x04, 2, 0x10, 0x20}, 1, kUdhPorts8, 0, 0, 0, 0x10},
      {{4, 0x01, 2, 0x00, 0x03}, 1, kUdhSpecial, 0, 0, 0, 0},
      {{2, 0x09, 0}, 1, kUdhElement9, 0, 0, 0, 0},
      // Part 0, total 0 and a part above the total are ignored.
      {{5, 0x00, 3, 0x42, 3, 0}, 1, 0, 0, 0, 0, 0},
      {{5, 0x00, 3, 0x42, 0, 1}, 1, 0, 0, 0, 0, 0},
      {{5, 0x00, 3, 0x42, 2, 3}, 1, 0, 0, 0, 0, 0},
      // A wrong length skips the element.
      {{6, 0x00, 4, 1, 2, 1, 0}, 1, 0, 0, 0, 0, 0},
      // An element running past the header ends the walk.
      {{4, 0x05, 4, 0x0B, 0x84}, 0, 0, 0, 0, 0, 0},
      {{1, 0x05}, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    UdhSummary s{};
    EXPECT_EQ(ParseUdh(&s, c.ud.data(), c.ud.size()), c.ok) << int(c.ud[1]);
    EXPECT_EQ(s.present, c.present) << int(c.ud[1]);
    EXPECT_EQ(s.reference, c.reference);
    EXPECT_EQ(s.total, c.total);
    EXPECT_EQ(s.sequence, c.sequence);
    EXPECT_EQ(s.dest_port, c.dest);
  }
  // A length byte beyond what is readable, or above 160, parses nothing.
  const uint8_t short_ud[] = {10, 0x00, 3, 1, 2, 1};
  UdhSummary s{};
  EXPECT_EQ(ParseUdh(&s, short_ud, sizeof short_ud), 0);
  EXPECT_EQ(s.present, 0);
  std::vector<uint8_t> big(170, 0);
  big[0] = 161;
  EXPECT_EQ(ParseUdh(&s, big.data(), big.size()), 0);
}

TEST(SmsHeader, MessageTypes) {
  struct Case {
    std::vector<uint8_t> udh;
    std::string text;
    uint8_t type;
  };
  const Case cases[] = {
      {{}, "hello", kMsgText},
      {{6, 0x05, 4, 0x0B, 0x84, 0x23, 0xF0}, "", kMsgWap},
      {{6, 0x05, 4, 0x0A, 0x84, 0, 0}, "", kMsgWap},
      {{6, 0x05, 4, 0x11, 0x5D, 0, 0}, "", kMsgWap},
      {{6, 0x05, 4, 0x15, 0x81, 0, 0}, "", kMsgSmart8},
      {{6, 0x05, 4, 0x15, 0x82, 0, 0}, "", kMsgSmart7},
      {{6, 0x05, 4, 0x15, 0x8A, 0, 0}, "", kMsgSmart5},
      {{6, 0x05, 4, 0x15, 0x8B, 0, 0}, "", kMsgSmart6},
      {{2, 0x09, 0}, "", kMsgWap},
      // The special indication wins over the port.
      {{10, 0x05, 4, 0x0B, 0x84, 0, 0, 0x01, 2, 0x00, 1}, "", kMsgSpecial},
      {{}, "//CBURL Dpx", kMsgServiceLink},
      {{5, 0x00, 3, 1, 2, 1}, "//CBURL Dpx", kMsgServiceLink},
      {{}, "//CBURLx", kMsgText},
  };
  for (const Case& c : cases) {
    const auto p = Packet(c.udh, c.text);
    EXPECT_EQ(Classify(p.data()), c.type) << c.text;
  }
  EXPECT_EQ(Classify(Gsm7Packet("//CBURL 2p5M=hi").data()), kMsgServiceLink);
  EXPECT_EQ(IsText(Gsm7Packet("//CBURL 2p5M=hi").data()), 0);
  EXPECT_EQ(IsText(Gsm7Packet("hello").data()), 1);
}

TEST(SmsHeader, TextDecoding) {
  char text[500];
  DecodeText(Gsm7Packet("Hello @ world").data(), text, sizeof text);
  EXPECT_STREQ(text, "Hello \xC2\xA1 world");  // GSM 0x40 is the inverted exclamation mark
  auto ucs2 = Packet({}, std::string("\x00" "A" "\x00\xE9", 4), 0x08);
  DecodeText(ucs2.data(), text, sizeof text);
  EXPECT_STREQ(text, "A\xC3\xA9");
  // A length past the user data reads no further than the 140 octets.
  auto p = Gsm7Packet("abc");
  p[kPkUserDataLength] = 255;
  EXPECT_LE(DecodeText(p.data(), text, sizeof text), 160u * 3);
}

TEST(SmsFormat, NumbersAndClock) {
  struct Numbers {
    const char* a;
    const char* b;
    uint8_t same;
  };
  const Numbers numbers[] = {
      {"+441234567890", "01234567890", 1},  // 10 trailing digits, threshold 8
      {"12345", "012345", 0},               // short numbers need equal lengths
      {"12345", "12345", 1},
      {"", "12345", 0},
      {"+33612345678", "+33612345678", 1},
      {"0612345678", "0712345678", 1},   // 8 trailing digits reach the threshold of 6
      {"0612345678", "0612345670", 0},
      {"123456789", "1234", 0},
      {"5876543210", "12345876543210", 1},  // lengths 10 and 14: the shorter matches whole
      {"9876543210", "12345876543210", 0},   // 9 of 10 below the threshold of 10
  };
  for (const Numbers& n : numbers) EXPECT_EQ(sms3_CompareNumbers(n.a, n.b), n.same) << n.a << " " << n.b;

  struct Hours {
    const char* in;
    const char* out;
    uint8_t pm;
  };
  const Hours hours[] = {{"00", "12", 0}, {"12", "12", 1}, {"23", "11", 1}, {"09", "09", 0}, {"13", "01", 1}};
  for (const Hours& h : hours) {
    char out[3];
    uint8_t pm = 9;
    sms3_To12HourClock(h.in, out, &pm);
    EXPECT_STREQ(out, h.out);
    EXPECT_EQ(pm, h.pm);
  }

  // 2026-12-31 23:59:58 against 2027-01-01 00:00:00, in semi-octets.
  const uint8_t a[7] = {0x62, 0x21, 0x13, 0x32, 0x95, 0x85, 0};
  const uint8_t b[7] = {0x72, 0x10, 0x10, 0x00, 0x00, 0x00, 0};
  EXPECT_EQ(sms3_CompareSemiOctets(a, b, 6), -1);
  EXPECT_EQ(sms3_CompareSemiOctets(b, a, 6), 1);
  EXPECT_EQ(sms3_CompareSemiOctets(a, a, 6), 0);

  DateTimeTexts t{};
  TimeStampTexts(a, &t);
  char date[32], time[32];
  DateText(t, 0, date, sizeof date);
  EXPECT_STREQ(date, "31/12/2026");
  DateText(t, 1, date, sizeof date);
  EXPECT_STREQ(date, "2026/12/31");
  TimeText(t, 0, time, sizeof time);
  EXPECT_STREQ(time, "23:59:58");
  TimeText(t, 1, time, sizeof time);
  EXPECT_STREQ(time, "11:59:58 PM");
}

// Codes a text with the 72-character alphabet.
std::string Code(const std::string& plain) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789?&=/:;#%-.";
  std::string out;
  for (char c : plain) out += static_cast<char>(0x30 + alphabet.find(c));
  return out;
}

void Now2026(char out[21]) { std::strcpy(out, "2026-12-31T12:00:00Z"); }

TEST(SmsServiceLink, Decoder) {
  SetServiceLinkClock(Now2026);
  const std::string addr = "Dp" + Code("http://x.example/a?b=1");
  const std::string num = "2p" + Code("42");
  const std::string later = "4p" + Code("2027-01-01T00:00:00Z");
  const std::string earlier = "4p" + Code("2026-01-01T00:00:00Z");
  const std::vector<std::string> orders = {addr + "s" + num + "s" + later, later + "ss" + addr + "s" + num,
                                           "s" + num + "s" + later + "s" + addr + "s"};
  for (const std::string& fields : orders) {
    const std::string text = "//CBURL " + fields + "M=;;Hello there;rest";
    ServiceLink r{};
    ASSERT_EQ(sms5_10GetURLComponent(text.c_str(), text.size(), &r), 1);
    EXPECT_STREQ(r.address, "http://x.example/a?b=1");
    EXPECT_EQ(r.number, 42);
    EXPECT_EQ(r.expired, 0);
    EXPECT_STREQ(r.text, "Hello there");
  }
  ServiceLink r{};
  std::string text = "//CBURL " + earlier + "M=x";
  ASSERT_EQ(sms5_10GetURLComponent(text.c_str(), text.size(), &r), 1);
  EXPECT_EQ(r.expired, 1);
  text = "//CBURL" + addr;
  EXPECT_EQ(sms5_10GetURLComponent(text.c_str(), text.size(), &r), 0);

  // Over-long fields are cut; a field with a character outside the code is
  // dropped whole.
  text = "//CBURL Dp" + std::string(150, '0') + "M=" + std::string(100, 'y');
  ASSERT_EQ(sms5_10GetURLComponent(text.c_str(), text.size(), &r), 1);
  EXPECT_EQ(std::strlen(r.address), kLinkAddressMax);
  EXPECT_EQ(std::strlen(r.text), kLinkTextMax);
  text = "//CBURL Dp0\x7F" "0s2p" + Code("7") + "M=z";
  ASSERT_EQ(sms5_10GetURLComponent(text.c_str(), text.size(), &r), 1);
  EXPECT_STREQ(r.address, "");
  EXPECT_EQ(r.number, 7);
  SetServiceLinkClock(nullptr);
}

}  // namespace
