/*
 * Checks the SMS codec against literal octets in both directions, from single header fields up to
 * whole messages and user data. Decode runs spm2_5DecodeSms on a byte vector and returns the
 * record, whose status says whether the message could be decoded; several tests encode a decoded
 * record again and compare. Decoding a voice-mail message also leaves marks in
 * gv_spm_SpecialIndications, a per-thread table, so the tests that read it clear it first.
 */
#include "handset_app/PROT/spv/spvmsg/spm_codec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

spm::SmsDecodedRecord Decode(const Bytes& data) {
  spm::SmsDecodedRecord r;
  // The 0xAA fill makes a field that the decoder leaves unwritten stand out; without it a leftover
  // zero in status would read as kSmsStatusFree and pass for a refusal.
  std::memset(&r, 0xAA, sizeof r);
  spm2_5DecodeSms(data.data(), data.size(), &r, 255, 0);
  return r;
}

// SC +4412, DELIVER from 12345, PID 0, DCS 0, "hi" in 7 bits.
const Bytes kDeliver = {0x03, 0x91, 0x44, 0x21, 0x04, 0x05, 0x81, 0x21, 0x43, 0xF5, 0x00, 0x00,
                        0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 0x02, 0xE8, 0x34};

// pid[0] holds the low six bits of a PID from 0x40 to 0x7F and pid[1] the low five bits of one in
// the 0x20 range, with 0xFF for the half not used. So {0xFF, 0x12} gives 0x20 + 0x12 = 0x32, and
// two 0xFF give 0x00.
TEST(SpmPidDcs, Vectors) {
  uint8_t pid[2];
  spm2_11DecodePID(0x41, pid);
  EXPECT_EQ(pid[0], 1);
  EXPECT_EQ(pid[1], 0xFF);
  EXPECT_EQ(spm2_39EncodePID(pid), 0x41);
  const struct { uint8_t pid[2]; uint8_t encoded; } pids[] = {
      {{0xFF, 0x12}, 0x32}, {{0xFF, 0xFF}, 0x00}, {{0x3F, 0xFF}, 0x7F}, {{0x1F, 0xFF}, 0x5F}};
  for (const auto& c : pids) EXPECT_EQ(spm2_39EncodePID(c.pid), c.encoded);
  for (unsigned p : {0x00u, 0x32u, 0x40u, 0x47u, 0x5Fu, 0x7Cu, 0x7Eu, 0x7Fu}) {
    spm2_11DecodePID(static_cast<uint8_t>(p), pid);
    EXPECT_EQ(spm2_39EncodePID(pid), p) << p;
  }
  // Alphabet is 0 for 7-bit, 1 for 8-bit and 2 for UCS2; class 4 means that the octet names no
  // class. 0x19 is 0001 1001: bits 3 and 2 are 10, so UCS2, and the low two bits give class 1.
  const struct { uint8_t dcs; uint8_t alphabet, cls; } dcs[] = {
      {0xF6, 1, 2}, {0x00, 0, 4}, {0x10, 0, 0}, {0x08, 2, 4}, {0x0C, 0, 4},
      {0x19, 2, 1}, {0x40, 0, 4}, {0xC8, 0, 4}, {0xD0, 0, 4}, {0xE0, 2, 4}, {0xF1, 0, 1}};
  for (const auto& c : dcs) {
    uint8_t out[2];
    spm2_12DecodeDCS(c.dcs, out, 0);
    EXPECT_EQ(out[0], c.alphabet) << int(c.dcs);
    EXPECT_EQ(out[1], c.cls) << int(c.dcs);
  }
  // The encoder is not a strict inverse of the decoder: {0, 0} becomes 0x00, which decodes with
  // class 4.
  const struct { uint8_t in[2]; uint8_t dcs; } enc[] = {
      {{1, 2}, 0xF6}, {{0, 0}, 0x00}, {{2, 1}, 0x19}, {{0, 3}, 0xF3}, {{4, 4}, 0x04}, {{2, 4}, 0x08}};
  for (const auto& c : enc) EXPECT_EQ(spm2_40EncodeDCS(c.in), c.dcs);
}

// The four slots are minutes, hours, days and weeks. Octet 143 is (143 + 1) * 5 = 720 minutes,
// thus 12 hours; 167 stays at 24 hours and is not carried into a day; 196 is 196 - 166 = 30 days,
// thus 4 weeks and 2 days; 197 is 197 - 192 = 5 weeks.
TEST(SpmTime, RelativeVectorsMapBack) {
  const struct { uint8_t vp; uint8_t t[4]; } cases[] = {
      {0, {5, 0, 0, 0}},   {143, {0, 12, 0, 0}}, {144, {30, 12, 0, 0}}, {167, {0, 24, 0, 0}},
      {168, {0, 0, 2, 0}}, {196, {0, 0, 2, 4}},  {197, {0, 0, 0, 5}},   {255, {0, 0, 0, 63}}};
  for (const auto& c : cases) {
    uint8_t t[4];
    spm2_19DecodeRelativeTime(c.vp, t);
    EXPECT_EQ(0, std::memcmp(t, c.t, 4)) << int(c.vp);
    EXPECT_EQ(spm2_44EncodeRelativeTime(t), c.vp);
  }
  // Running all 256 octets proves that no two decode to the same four slots, since the encoder
  // could then return just one of them.
  for (unsigned vp = 0; vp < 256; ++vp) {
    uint8_t t[4];
    spm2_19DecodeRelativeTime(static_cast<uint8_t>(vp), t);
    EXPECT_EQ(spm2_44EncodeRelativeTime(t), vp);
  }
}

TEST(SpmTime, AbsoluteVector) {
  // Semi-octets are swapped, so 0x30 reads as 03. A slot is two digits and a NUL, so seven slots
  // end at 21, where the sign stands. In the zone octet 0x8A the bit 0x08 is the minus sign; the
  // remaining 2 and 8 make 28 quarter hours.
  const uint8_t octets[7] = {0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A};
  uint8_t t[24];
  spm2_20DecodeAbsoluteTime(octets, t);
  const char* slots[] = {"03", "12", "15", "08", "36", "42", "28"};
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(reinterpret_cast<char*>(t + 3 * i), slots[i]) << i;
  EXPECT_EQ(t[21], '-');
  uint8_t back[7];
  spm2_45EncodeAbsoluteTime(t, back);
  EXPECT_EQ(0, std::memcmp(back, octets, 7));
}

TEST(SpmDecode, DeliverAndVoiceMailOriginator) {
  auto r = Decode(kDeliver);
  EXPECT_EQ(r.status, spm::kSmsStatusUnread);
  EXPECT_STREQ(r.service_centre.text, "+4412");
  EXPECT_STREQ(r.tpdu.address.text, "12345");
  EXPECT_EQ(r.tpdu.msg.user_data[0], 2);
  spm::SmsEncodedMessage m;
  ASSERT_TRUE(spm2_35EncodeSms(&r, &m, 0));
  ASSERT_EQ(m.length, kDeliver.size());
  EXPECT_EQ(0, std::memcmp(m.bytes, kDeliver.data(), kDeliver.size()));
  EXPECT_EQ(spm2_108GetLengthOfTpduSms(&m), kDeliver.size() - 4);

  Bytes vm = {0x00, 0x04, 0x04, 0xD0, 0x11, 0x00, 0x00, 0x00,
              0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 0x00};
  // Clearing the table first makes sure that the bits checked below come from this decoding. In
  // row 0 the top two bits hold the action and bits 3 and 2 the line.
  std::memset(gv_spm_SpecialIndications, 0, sizeof gv_spm_SpecialIndications);
  r = Decode(vm);
  EXPECT_EQ(r.status, spm::kSmsStatusUnread);
  EXPECT_EQ(r.tpdu.address.ton_npi, 0xD0);
  EXPECT_STREQ(r.tpdu.address.text, "");
  EXPECT_EQ(gv_spm_SpecialIndications[0][0] & 0xC0, 0x40);  // set
  EXPECT_EQ(gv_spm_SpecialIndications[0][0] & 0x0C, 0x04);  // line 1
}

// A decoding in another thread (the debug shell's SUBMIT) leaves the
// indications this thread's last DELIVER left.
TEST(SpmDecode, AnotherThreadLeavesThisThreadsIndications) {
  const Bytes vm = {0x00, 0x04, 0x04, 0xD0, 0x11, 0x00, 0x00, 0x00,
                    0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 0x00};
  // SC +4477000001, SUBMIT asking for a report, to 4712, "hi".
  const Bytes submit = {0x06, 0x91, 0x44, 0x77, 0x00, 0x00, 0x10, 0x31, 0x09, 0x04, 0x81,
                        0x74, 0x21, 0x00, 0x00, 0xA7, 0x02, 0xE8, 0x34};
  std::memset(gv_spm_SpecialIndications, 0, sizeof gv_spm_SpecialIndications);
  ASSERT_EQ(Decode(vm).status, spm::kSmsStatusUnread);
  uint8_t before[4][2];
  std::memcpy(before, gv_spm_SpecialIndications, sizeof before);
  ASSERT_EQ(before[0][0] & 0xC0, 0x40);
  // theirs starts at 0xFF and status at the free value, so a thread that did nothing would fail
  // the checks. Both are read after join(), which orders the other thread's writes before them.
  uint8_t status = 0, theirs = 0xFF;
  std::thread other([&] {
    status = Decode(submit).status;
    theirs = gv_spm_SpecialIndications[0][0];
  });
  other.join();
  EXPECT_NE(status, spm::kSmsStatusFree);
  EXPECT_EQ(theirs & 0xC0, 0);  // its own table, reset by its decoding
  EXPECT_EQ(0, std::memcmp(before, gv_spm_SpecialIndications, sizeof before));
}

TEST(SpmEncode, SubmitSevenBitOctets) {
  // 7 septets are 49 bits and 8 are 56, so both fill 7 octets and the message is 17 bytes long
  // either way; the length octet at index 9 still tells them apart.
  for (int n : {7, 8}) {
    spm::SmsDecodedRecord r;
    std::memset(&r, 0, sizeof r);
    r.status = spm::kSmsStatusToSend;
    std::strcpy(r.tpdu.address.text, "+4712");
    r.tpdu.address.ton_npi = 0x91;
    r.tpdu.msg.pid[0] = r.tpdu.msg.pid[1] = 0xFF;
    r.tpdu.msg.dcs[1] = 4;
    r.tpdu.msg.user_data[0] = static_cast<uint8_t>(n);
    spm::SmsEncodedMessage m;
    ASSERT_TRUE(spm2_35EncodeSms(&r, &m, 0));
    // {0} SC, FO, MR, {4, 91, 74, 21}, PID, DCS, UDL, octets.
    EXPECT_EQ(m.length, 1 + 2 + 4 + 2 + 1 + 7);
    EXPECT_EQ(m.bytes[9], n);
    EXPECT_EQ(spm2_108GetLengthOfTpduSms(&m), m.length - 1u);
  }
}

// Received messages that break a bound: all undecodable.
TEST(SpmDecode, BoundsMakeItUndecodable) {
  const Bytes tpdu(kDeliver.begin() + 4, kDeliver.end());
  auto with_sc = [](Bytes t) {
    Bytes d = {0x00};
    d.insert(d.end(), t.begin(), t.end());
    return d;
  };
  struct Case { const char* what; Bytes data; };
  // Most cases set a length against the bytes present. For the element past the header, the header
  // length is 4, while its element needs 2 octets for id and length and claims 3 more.
  std::vector<Case> cases = {
      {"address field over 12", [] { Bytes d(30, 0x11); d[0] = 13; return d; }()},
      {"address field past the end", {0x05, 0x91, 0x44}},
      {"no TPDU", {0x00}},
      {"type 3", {0x00, 0x03, 0x00}},
      {"originator of 21 digits", with_sc({0x04, 0x15, 0x81, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0xF0, 0, 0,
                                           0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 0})},
      {"user data cut", with_sc(Bytes(tpdu.begin(), tpdu.end() - 1))},
      {"time stamp cut", with_sc(Bytes(tpdu.begin(), tpdu.begin() + 12))},
      {"7-bit length over 160", with_sc({0x04, 0x02, 0x81, 0x21, 0, 0, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24,
                                         0x8A, 161})},
      {"8-bit length over 140", [&] {
         Bytes t = {0x04, 0x02, 0x81, 0x21, 0, 0x04, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 141};
         t.resize(t.size() + 141, 0x41);
         return with_sc(t);
       }()},
      {"header longer than the user data",
       with_sc({0x44, 0x02, 0x81, 0x21, 0, 0x04, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 3, 5, 0, 3})},
      {"element past the header",
       with_sc({0x44, 0x02, 0x81, 0x21, 0, 0x04, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 5, 4, 0, 3, 1, 2})},
      {"submit validity cut", with_sc({0x19, 0x00, 0x02, 0x81, 0x21, 0, 0, 0x30, 0x21})},
      {"report cut", with_sc({0x02, 0x07, 0x02, 0x81, 0x21, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A, 0x30})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.data).status, spm::kSmsStatusFree) << c.what;
  }
}

TEST(SpmDecode, ConcatenationSummary) {
  struct Case { Bytes ie; uint8_t summary[4]; };
  // The summary is {1, reference, total, part}. A 16-bit reference keeps its low octet, 0x1234
  // giving 0x34. An impossible or single-part element leaves four zeros, and the message still
  // decodes.
  const Case cases[] = {
      {{0x00, 3, 0x42, 3, 2}, {1, 0x42, 3, 2}},
      {{0x08, 4, 0x12, 0x34, 2, 1}, {1, 0x34, 2, 1}},
      {{0x00, 3, 0x42, 3, 0}, {0, 0, 0, 0}},  // part 0
      {{0x00, 3, 0x42, 0, 1}, {0, 0, 0, 0}},  // total 0
      {{0x00, 3, 0x42, 2, 3}, {0, 0, 0, 0}},  // part over total
      {{0x00, 3, 0x42, 1, 1}, {0, 0, 0, 0}},  // one part
  };
  for (const auto& c : cases) {
    Bytes d = {0x00, 0x44, 0x02, 0x81, 0x21, 0, 0x04, 0x30, 0x21, 0x51, 0x80, 0x63, 0x24, 0x8A};
    d.push_back(static_cast<uint8_t>(c.ie.size() + 3));
    d.push_back(static_cast<uint8_t>(c.ie.size()));
    d.insert(d.end(), c.ie.begin(), c.ie.end());
    d.push_back('a');
    d.push_back('b');
    const auto r = Decode(d);
    ASSERT_EQ(r.status, spm::kSmsStatusUnread);
    EXPECT_EQ(0, std::memcmp(r.tpdu.msg.concat, c.summary, 4)) << int(c.ie[0]) << " " << int(c.ie.back());
  }
}

TEST(SpmEncode, NewServiceCentre) {
  auto r = Decode(kDeliver);
  spm::SmsEncodedMessage m;
  ASSERT_TRUE(spm2_35EncodeSms(&r, &m, 0));
  spm::SmsPhoneNumber sc{};
  sc.ton_npi = 0x91;
  sc.format = 0xFF;
  std::strcpy(sc.text, "+123456");
  ASSERT_TRUE(spm2_101EncodeNewScaInLengthAndMsgPdu(&m, &sc));
  const auto again = Decode(Bytes(m.bytes, m.bytes + m.length));
  EXPECT_STREQ(again.service_centre.text, "+123456");
  EXPECT_STREQ(again.tpdu.address.text, "12345");

  // An 8-bit length the air interface never carries: the TPDU fits the
  // message with an empty centre but not with a 20-digit one.
  Bytes big = {0x00, 0x01, 0x00, 0x02, 0x81, 0x21, 0x00, 0x04, 165};
  big.resize(big.size() + 165, 0x41);
  // The fill gives the bytes after the message a known value, since the final memcmp covers them
  // too and a refusal must change nothing. A 20-digit centre takes 1 + 1 + 10 = 12 bytes, which
  // with the 173-byte TPDU makes 185.
  std::memset(&m, 0xFF, sizeof m);
  m.length = static_cast<uint8_t>(big.size());
  std::memcpy(m.bytes, big.data(), big.size());
  std::strcpy(sc.text, "+12345678901234567890");
  const spm::SmsEncodedMessage before = m;
  EXPECT_EQ(spm2_108GetLengthOfTpduSms(&m), 173u);
  EXPECT_FALSE(spm2_101EncodeNewScaInLengthAndMsgPdu(&m, &sc));
  EXPECT_EQ(0, std::memcmp(&m, &before, sizeof m));
}

// The basic format into user data and back through the decoder: each
// alphabet gives its octets, and decodes to the text it came from.
TEST(SpmCodec, UserDataFromTheBasicFormat) {
  struct Case {
    const char* what;
    uint8_t alphabet;
    Bytes text;
    Bytes ud;
  };
  // In the basic format 7-bit text ends with a NUL, while the other two begin with two bytes
  // before the content: {0, 3} counts 3 octets, {0x80, 2} counts 2 characters. The length octet in
  // ud counts septets for 7-bit and octets otherwise, so those 2 characters become 4.
  const Case cases[] = {
      {"7-bit", 0, {'h', 'e', 'l', 'l', 'o', 0}, {5, 0xE8, 0x32, 0x9B, 0xFD, 0x06}},
      {"8-bit", 1, {0, 3, 0x01, 0x02, 0x03}, {3, 0x01, 0x02, 0x03}},
      {"UCS2", 2, {0x80, 2, 0x00, 0x41, 0x04, 0x10}, {4, 0x00, 0x41, 0x04, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t text[spm::kSmsUserDataSize] = {};
    std::memcpy(text, c.text.data(), c.text.size());
    uint8_t ud[spm::kSmsUserDataSize];
    ASSERT_EQ(spm4_005EncodeUDHAndUDFromBasicFormat(ud, c.alphabet, 0, text), 1);
    EXPECT_EQ(Bytes(ud, ud + c.ud.size()), c.ud);
    uint8_t concat[4], back[spm::kSmsUserDataSize];
    ASSERT_TRUE(spm4_100DecodeUDHAndUDInBasicFormat(ud, sizeof ud, c.alphabet, 1, 0, concat, back, 1));
    EXPECT_EQ(Bytes(back, back + c.text.size()), c.text);
  }
  // This UCS2 text starts with 0x41 instead of 0x80 and is refused; ud is uninitialised, so the
  // zero in ud[0] has to come from the encoder.
  uint8_t text[spm::kSmsUserDataSize] = {0x41, 1, 0, 0x41};
  uint8_t ud[spm::kSmsUserDataSize];
  EXPECT_EQ(spm4_021EncodeUserData(text, ud, 2), 0);
  EXPECT_EQ(ud[0], 0);
  // A long text stops at 160 septets in 140 octets.
  uint8_t longer[spm::kSmsUserDataSize];
  std::memset(longer, 'a', sizeof longer);
  longer[sizeof longer - 1] = 0;
  ASSERT_EQ(spm4_021EncodeUserData(longer, ud, 0), 1);
  EXPECT_EQ(ud[0], 160);
}

}  // namespace
